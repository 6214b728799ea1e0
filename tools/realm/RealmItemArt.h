// tools/realm/RealmItemArt.h: the item cells' art: the slot frames and overlays (four 52 x 64
// cells each), the badge and count digits (20 x 20 cells, the digits 0 to 9 first), the key labels
// (24 x 24 cells), the fixed art and the second badge. Each cell has a colour of its own, so a
// picture shows which cell was drawn. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds the item cells' art files, with their sizes in texels, to files.
void RealmItemArtFiles(std::vector<RealmUiArtFile>& files);

// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmItemArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
