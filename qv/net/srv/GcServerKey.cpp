// qv/net/srv/GcServerKey.cpp: the servers' private exponent z of the
// key-exchange record (server value = 2 ^ z mod prime). z is 64 bytes of openssl rand -hex 64,
// made together with the record; it lives only here, with the loopback servers.
#include "qv/net/srv/GcChannelServer.h"

namespace {
constexpr uint32_t s_private[16] = {
    0x45498b57, 0xca83ad66, 0xa0481d5c, 0x1e851889, 0xb03b4257, 0xe7019837, 0xf960ce02, 0x6926a978,
    0x8a193690, 0x793bc06d, 0x9558741e, 0x2e731103, 0x39dada64, 0x13896f0d, 0x34b7150e, 0x10fcdba6,
};
}   // namespace

const uint32_t* GcServerPrivateKey(uint32_t* words) {
    *words = 16;
    return s_private;
}
