// qv/composite/tests/support/CpsFake.h: the composites as the screens' tests script them. Built,
// it stands in for them until destroyed; every type, set and profession offers `choices`, and each
// emblem drawn is recorded in `emblems` by its team colour. A test that needs more derives and
// overrides.
#pragma once
#include <utility>
#include <vector>

#include "qv/composite/Cps.h"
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
    // Records the two values and makes nothing.
    HHandle CpsCreate(uint32_t geometryFileId, uint32_t secondFileId) override {
        created.push_back({geometryFileId, secondFileId});
        return nullptr;
    }
    bool CpsGetSummary(CpsSummary* out) override {
        *out = {};
        out->appearance = appearance;
        return appearance != 0;
    }

    uint32_t choices = 0;
    uint32_t appearance = 0;   // the controlled player's; 0: none
    std::vector<std::pair<uint32_t, uint32_t>> created;
    std::vector<uint32_t> emblems;
};
