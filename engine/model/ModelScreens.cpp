// The models' own implementation of what the screens reach: each call forwards.
#include "engine/model/ModelScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/model/Model.h"

namespace {

class CModelProgram final : public ModelScreens {
public:
    void ModelForceHighLod(uint32_t flag) override { ::ModelForceHighLod(flag); }
    int32_t ModelDisableImpostors(uint32_t flag) override { return ::ModelDisableImpostors(flag); }
};

CModelProgram s_modelProgram;
TInterfaceSlot<ModelScreens> s_modelScreens{s_modelProgram};

}   // namespace

ModelScreens& ModelGetScreens() {
    return s_modelScreens.Get();
}

void ModelSetScreens(ModelScreens* screens) {
    s_modelScreens.Set(screens);
}
