// qv/net/cli/GcApiInt.h: what the portal adapter calls of the client API. Client context thread.
#pragma once
#include <cstdint>

// Creates and runs the login transaction with the portal user id and game token; the names come
// from what GcLogin gave the portal adapter (GcPortalGetLoginRequest).
void GcApiStartLogin(const uint8_t userId[16], const uint8_t gameToken[16]);
