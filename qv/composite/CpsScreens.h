// qv/composite/CpsScreens.h: the composites as the game's screens reach them: the choices the
// character pieces offer. One interface: its program implementation forwards to the composites,
// the fake of qv/composite/tests/support scripts the answers. Main event context thread; the
// installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

struct CpsTabard;
struct CpsSummary;

class CpsScreens {
public:
    // The face (types 10, 11) or hair style (12, 13) choices of a race set and profession.
    virtual uint32_t CpsGetComponentChoices(uint32_t type, uint32_t set, uint32_t profession) = 0;
    // The gadget client's team textures: a team or guild emblem drawn into a blit-2 texture
    // (CpsTexture.h says when nothing is drawn).
    virtual bool CpsDrawEmblemTexture(HHandle texture, uint32_t resolution, uint32_t teamColorId,
                                      const CpsTabard* tabard) = 0;
    // A composite of a monster-like look from its two composite values, standing at the origin
    // (null when the values name none); the caller releases it.
    virtual HHandle CpsCreate(uint32_t geometryFileId, uint32_t secondFileId) = 0;
    // The controlled player's appearance summary: false (zeroed) without a controlled player.
    virtual bool CpsGetSummary(CpsSummary* out) = 0;

protected:
    ~CpsScreens() = default;
};

CpsScreens& CpsGetScreens();
// Tests install their fake; null puts the program's composites back.
void CpsSetScreens(CpsScreens* screens);
