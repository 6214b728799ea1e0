// The composite textures the tabard views draw through, until the composite module provides them:
// a blank texture, and an emblem drawing that refuses the values the real one refuses and
// counts what it drew.
#include "qv/ui/controls/tests/CpsTextureDouble.h"

#include "engine/gr/GrTexture.h"

uint32_t g_cpsEmblemsDrawn = 0;

HGrTexture CpsCreateBlitTexture(uint32_t, uint32_t resolution, uint32_t flags) {
    const uint32_t side = resolution ? 64 : 128;
    return GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {side, side}, 0, flags);
}

bool CpsDrawEmblemTexture(HGrTexture texture, uint32_t, uint32_t teamColorId,
                          const CpsTabard* tabard) {
    if (!texture)
        return false;
    if (tabard) {
        if (tabard->pattern >= CPS_TABARD_PATTERNS || tabard->backgroundColor >= 256 ||
            tabard->emblemColor >= 256 || tabard->patternColor >= 256)
            return false;
    } else if (!teamColorId) {
        return false;
    }
    ++g_cpsEmblemsDrawn;
    return true;
}
