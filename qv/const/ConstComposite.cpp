// The composite textures' layout. The rectangles come from tools/constgen (ConstDataChar.cpp).
#include "qv/const/ConstComposite.h"

#include <iterator>

#include "qv/const/ConstInt.h"

namespace {

// Indexed by piece type; several types share a component, as types 0 to 2 share 8.
const uint32_t s_components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// The array takes its length from its values, so this catches an entry added or dropped by
// mistake.
static_assert(std::size(s_components) == 20, "one component per piece type");
// Blit ids 3 to 5 have zero dimensions, so callers must be ready for {0, 0} before dividing by or
// allocating from them.
const ConstCompositeDims s_dims[COMPOSITE_BLIT_IDS] = {{512, 256}, {512, 512}, {256, 128},
                                                       {0, 0},     {0, 0},     {0, 0}};
const uint32_t s_format[COMPOSITE_BLIT_IDS] = {15, 19, 19, 23, 23, 23};
const uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

}   // namespace

uint32_t ConstCompositeGetComponent(uint32_t type) {
    ASSERT_TEXT(type < std::size(s_components), "type < arrsize(s_components)");
    return s_components[type];
}

const ConstCompositeDims* ConstCompositeGetDims(uint32_t blitId) {
    ASSERT_TEXT(blitId < std::size(s_dims), "blitId < arrsize(s_dims)");
    return &s_dims[blitId];
}

uint32_t ConstCompositeGetFormat(uint32_t blitId) {
    ASSERT_TEXT(blitId < std::size(s_format), "blitId < arrsize(s_format)");
    return s_format[blitId];
}

const ConstCompositeRect* ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                 uint32_t component, uint32_t* count) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_TEXT(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERT_TEXT(blitId < COMPOSITE_BLIT_IDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT_TEXT(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERT_TEXT(count, "count");
    // Rectangles of all components lie in one array, and start holds where each begins. Starts of
    // 4 and 7 give a count of 3, rectangles 4 to 6. Reading component + 1 means start needs one
    // entry more than there are components.
    const ConstCompositeBlits& blits = s_compositeBlits[profession][sex][blitId];
    *count = blits.start[component + 1] - blits.start[component];
    // With a count of 0 the pointer is still formed but has no rectangle of this component behind
    // it, so check count first.
    return blits.rects + blits.start[component];
}

uint32_t ConstCompositeGetScale(uint32_t resolution) {
    ASSERT_TEXT(resolution < std::size(s_scaleR), "resolution < arrsize(s_scaleR)");
    return s_scaleR[resolution];
}
