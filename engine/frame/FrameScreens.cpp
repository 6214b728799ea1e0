// The frame system's own implementation of what the screens reach: each call forwards.
#include "engine/frame/FrameScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/frame/Frame.h"

namespace {

class CFrameProgram final : public FrameScreens {
public:
    uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey) override {
        // The leading :: picks the free function; without it the name would find this member and
        // recurse.
        return ::FrameKeyEnumOsKeys(token, enumIndex, osKey);
    }
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        ::FrameMsgBroadcast(msgId, payload, nullptr);
    }
};

CFrameProgram s_frameProgram;
// Must stay below s_frameProgram, which it binds to: statics in one file are initialised in order
// of declaration.
TInterfaceSlot<FrameScreens> s_frameScreens{s_frameProgram};

}   // namespace

FrameScreens& FrameGetScreens() {
    return s_frameScreens.Get();
}

void FrameSetScreens(FrameScreens* screens) {
    s_frameScreens.Set(screens);
}
