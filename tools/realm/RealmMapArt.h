// tools/realm/RealmMapArt.h: the world map's art: the position arrows, the trail's dot, the quest
// markers and the paper over the map. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds the world map's art files, with their sizes in texels, to files.
void RealmMapArtFiles(std::vector<RealmUiArtFile>& files);
// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmMapArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
