// The chat unit's own implementation of what the screens reach: each call forwards.
#include "qv/chat/CtScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/chat/Ct.h"

namespace {

class CCtProgram final : public CtScreens {
public:
    const char16_t* CtChatEditGetLastWhisperName() override {
        return ::CtChatEditGetLastWhisperName();
    }
    void CtChatEditActivate() override { ::CtChatEditActivate(); }
    void CtChatEditDeactivate() override { ::CtChatEditDeactivate(); }
};

CCtProgram s_ctProgram;
TInterfaceSlot<CtScreens> s_ctScreens{s_ctProgram};

}   // namespace

CtScreens& CtGetScreens() {
    return s_ctScreens.Get();
}

void CtSetScreens(CtScreens* screens) {
    s_ctScreens.Set(screens);
}
