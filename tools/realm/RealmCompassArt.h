// tools/realm/RealmCompassArt.h: the compass's art: its face (a rim, a dial with the four
// quarters and north marked, and the light over both), the hero-flag buttons, the flag icons and
// the cursors of a flag being placed. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds the compass's art files, with their sizes in texels, to files.
void RealmCompassArtFiles(std::vector<RealmUiArtFile>& files);
// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmCompassArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
