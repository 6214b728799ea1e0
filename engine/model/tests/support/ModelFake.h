// engine/model/tests/support/ModelFake.h: the models' detail switches as the screens' tests see
// them. Built, it stands in for the models until destroyed; each flag is recorded in `highLod` and
// `noImpostors`, and disabling the impostors answers +1 for a set flag, -1 for a cleared one. A
// test that needs more derives and overrides.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/ModelScreens.h"

class CModelFake : public ModelScreens {
public:
    CModelFake() { ModelSetScreens(this); }
    virtual ~CModelFake() { ModelSetScreens(nullptr); }
    CModelFake(const CModelFake&) = delete;
    CModelFake& operator=(const CModelFake&) = delete;

    void ModelForceHighLod(uint32_t flag) override { highLod.push_back(flag); }
    int32_t ModelDisableImpostors(uint32_t flag) override {
        noImpostors.push_back(flag);
        return flag ? 1 : -1;
    }

    std::vector<uint32_t> highLod;
    std::vector<uint32_t> noImpostors;
};
