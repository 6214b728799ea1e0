// tools/realm/RealmStartArt.h: the start menu's art (the bar's four states, the menu's panel, the
// shortcut icons) and the cursors its entries and icons show while dragged or hovered. Not part of
// the client.
#pragma once
#include <cstdint>
#include <vector>

// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmStartArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
