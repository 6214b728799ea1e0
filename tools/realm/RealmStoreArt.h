// tools/realm/RealmStoreArt.h: the in-game store's art: its logo and top bar, the store buttons'
// four cells in each of their five styles (a glyph telling them apart), the category tabs' strip,
// the banners' panel, the cart rows' divider, the dialog pages' frames, the checkout's card logos
// and mark and the account choice page's picture. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds the store's art files, with their sizes in texels, to files.
void RealmStoreArtFiles(std::vector<RealmUiArtFile>& files);
// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmStoreArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
