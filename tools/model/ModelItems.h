// tools/model/ModelItems.h: the realm's items as whole models, for where they lie on the ground:
// small still props of boxes over one texture. Model space as the props': x to the side, y
// forward, z down, lying on z = 0. Not part of the client. Any thread.
#pragma once
#include <cstdint>
#include <string>

#include "tools/model/ModelWriter.h"

enum class EModelItem : uint32_t { SWORD, SHIELD, BACKPACK, POUCH, MOSS, DYE, BOOK, COUNT };

MdwModel ModelItem(EModelItem item, const std::u16string& textureName);
// The plain colour (ARGB) the item's texture is painted in.
uint32_t ModelItemColour(EModelItem item);
// The marker under an item lying on the ground: a thin plate a little wider than the items, and
// its colour.
MdwModel ModelItemMarker(const std::u16string& textureName);
constexpr uint32_t MODEL_ITEM_MARKER_COLOUR = 0xFFE8C860;
