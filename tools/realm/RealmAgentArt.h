// tools/realm/RealmAgentArt.h: the art of the agent status bars and the target frame: condition
// dots, combo marks, the party member's ready mark, the target frame's close button and the agent
// doll's highlights. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds these art files, with their sizes in texels, to files.
void RealmAgentArtFiles(std::vector<RealmUiArtFile>& files);
// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmAgentArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
