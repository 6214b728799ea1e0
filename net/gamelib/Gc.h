// net/gamelib/Gc.h: the game client layer: the portal library and the game connection.
// Called from the main event context's thread.
#pragma once
#include <cstdint>

// Starts the portal library and the game client layer with the file client's current server
// port. 0: the start-up must quit.
[[nodiscard]] int GcPortalStart(uint32_t fileServerPort);
// A dotted IPv4 address (default port 6112) for the authentication server; anything else keeps
// the default server.
void GcSetAuthServer(const char16_t* address);
// Closes the game connection, its transactions and the portal library.
void GcShutdown();
