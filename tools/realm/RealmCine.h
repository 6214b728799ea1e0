// tools/realm/RealmCine.h: the realm's cinematic, a 20-second cut-scene around the entering
// character: a fade from black, an eased orbit, look-ats at the character and at a point on the
// plateau, a text, and a white flash whose group repeats twice. The server sends it as the client
// expects: the script in two chunks of s2c 259 and the empty one that closes it, the character's
// token (257), the beginning (258), track 1 (255) and the end request (260) at once; the client
// ends the cinematic when the script's last statement, at 20 s, has run. A client that asks to
// skip (c2s 97) is answered with 253. Any thread: each call sends on the connection it is given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CGcChannelConn;
class CRealmGameServer;

constexpr uint32_t REALM_CINE_MS = 20000;
constexpr uint32_t REALM_CINE_TOKEN = 1;   // the character the cinematic is about

// The script's bytes, made from code: the same every time.
std::vector<uint8_t> RealmCineScript();
// The chunks of s2c 259: the script in two halves, then the empty chunk.
std::vector<std::vector<uint8_t>> RealmCineChunks();
// Sends the cinematic to a connection whose character's agent is agent (the gate calls it on the
// first pass; `realm --cinematic` on every entering).
void RealmCineStart(CGcChannelConn& conn, uint32_t agent, const std::u16string& name);
// Answers c2s 97 of every connection of the server; before it starts.
void RealmCineAttach(CRealmGameServer& server);
// `realm --cinematic`: every character that enters the world is shown the cinematic.
void RealmCineSetOnEnter(bool on);
void RealmCineOnEnter(CGcChannelConn& conn, uint32_t agent);
