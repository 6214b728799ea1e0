// qv/const/ConstComposite.h: where the pieces of a character are painted in its model's composite
// textures: the size and format of each blit texture, the rectangles of each component per
// profession, sex and blit texture, and the size divisor of each resolution. Any thread: the
// tables are constant.
#pragma once
#include <cstdint>

enum : uint32_t {
    COMPOSITE_COMPONENTS = 8,
    COMPOSITE_BLIT_IDS = 6,   // the model's blit textures (MODEL_NUM_TEX_BLITIDS)
    COMPOSITE_RESOLUTIONS = 2,
    CHAR_APPEARANCE_SEXES = 2,
};

struct ConstCompositeDims {
    uint32_t width;
    uint32_t height;
};
// In full-resolution pixels, ends excluded.
struct ConstCompositeRect {
    uint32_t x0, y0, x1, y1;
};

// The component a piece type (0 to 19) is painted as; COMPOSITE_COMPONENTS for the skeletons
// (types 0 to 2), which have none.
uint32_t ConstCompositeGetComponent(uint32_t type);
// Blit textures 3 to 5 are 0 x 0 (never painted).
const ConstCompositeDims* ConstCompositeGetDims(uint32_t blitId);
// The renderer's texture format of a blit texture.
uint32_t ConstCompositeGetFormat(uint32_t blitId);
// The rectangles a component is painted into: the first, and their count (0: none).
const ConstCompositeRect* ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                 uint32_t component, uint32_t* count);
// What sizes and rectangles are divided by at a resolution (0 full, 1 low).
uint32_t ConstCompositeGetScale(uint32_t resolution);
