// qv/composite/tests/support/CpsFake.h: the composites as the screens' tests script them. Built,
// it stands in for them until destroyed; every type, set and profession offers `choices`, and each
// emblem drawn is recorded in `emblems` by its team colour. A test that needs more derives and
// overrides.
#pragma once
#include <vector>

#include "qv/composite/CpsScreens.h"

class CCpsFake : public CpsScreens {
public:
    CCpsFake() { CpsSetScreens(this); }
    virtual ~CCpsFake() { CpsSetScreens(nullptr); }
    CCpsFake(const CCpsFake&) = delete;
    CCpsFake& operator=(const CCpsFake&) = delete;

    uint32_t CpsGetComponentChoices(uint32_t, uint32_t, uint32_t) override { return choices; }
    bool CpsDrawEmblemTexture(HHandle, uint32_t, uint32_t teamColorId, const CpsTabard*) override {
        emblems.push_back(teamColorId);
        return true;
    }

    uint32_t choices = 0;
    std::vector<uint32_t> emblems;
};
