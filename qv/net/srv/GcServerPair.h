// qv/net/srv/GcServerPair.h: the authentication server's side of the store's payment pair: the
// private half of the key the client encrypts it under (net/services/VrqEncrypt.h), which lives
// only here, with the loopback servers. Any thread.
#pragma once
#include <cstdint>
#include <string>

#include "net/services/VrqEncrypt.h"

// The UTF-8 text "first:second" of one VRQ_BLOCK_BYTES block; false when the block is not one
// the key made (its padding does not check), and *plain is then left empty.
bool GcServerDecryptPair(const uint8_t block[VRQ_BLOCK_BYTES], std::string* plain);
