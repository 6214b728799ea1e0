// tools/composite/CompositeToolInt.h: the writer's table with what its files show, shared by its
// table (CompositeTool.cpp) and its file contents (CompositeToolContent.cpp).
#pragma once
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

#include "tools/composite/CompositeTool.h"

// The geometry files of a profession and sex: the skeleton, the humanoid's four parts and the
// emblem's plate on the back.
enum : uint32_t { GEO_SKELETON, GEO_HEAD, GEO_TORSO, GEO_ARMS, GEO_LEGS, GEO_EMBLEM, GEO_FILES };

// What a texture shows. Masks are white where a dye applies.
enum CompositeToolPaint : uint32_t {
    PAINT_FACE,     // variant: the face
    PAINT_HAIR,     // variant: the style
    PAINT_CLOTH,    // a body piece's undyed clothing
    PAINT_SKIN,     // the skin layer, coloured by the skin colour as a whole
    PAINT_OUTFIT,   // variant: the piece type of a starting outfit
    PAINT_MASK,     // variant: 0 all, 1 the top band (brows), 2 stripes (an outfit's cloth),
                    // 3 all but the face a hair texture carries
    PAINT_PLAIN,    // variant: the colour (ARGB), opaque
};
// A hair style's or a head outfit's variant bit: the texture carries the face where the head
// takes it from, for a sex whose face has no place in blit texture 1.
constexpr uint32_t PAINT_HAIR_WITH_FACE = 0x8;
// A face's top rows (of 64) are hair.
constexpr uint32_t COMPOSITE_TOOL_HAIR_BAND = 12;
// Where the emblem's plate shows blit texture 2: the square the emblem's design fills, in
// full-resolution pixels {x0, y0, x1, y1}.
constexpr uint32_t COMPOSITE_TOOL_EMBLEM_SQUARE[4] = {64, 0, 192, 128};
using CTextureKey = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // paint, variant, w, h

struct CCompositeToolBuild {
    CompositeToolTable table;
    std::map<CTextureKey, uint32_t> textureIds;
    std::map<uint32_t, CTextureKey> textures;   // by file id
    // By file id: profession, sex and kind.
    std::map<uint32_t, std::tuple<uint32_t, uint32_t, uint32_t>> geometry;
    // By file id: the item a whole model shows and its texture.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> itemModels;
};

const CCompositeToolBuild& CompositeToolGetBuild();

// The size of a texture that holds a component's rectangles in a blit texture: the sides of
// their bounding box rounded up to powers of two. {0, 0} when it has none.
std::pair<uint32_t, uint32_t> CompositeToolBox(uint32_t profession, uint32_t sex, uint32_t blit,
                                               uint32_t component);
