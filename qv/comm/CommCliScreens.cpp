// The program's implementation of what the screens reach: each call forwards.
#include "qv/comm/CommCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/comm/CommCli.h"

namespace {

class CCommCliProgram final : public CommCliScreens {
public:
    // The leading :: names the free function; without it the call would find this method again and
    // recurse without end.
    void CommCliDisplayText(uint32_t commType, const char16_t* codedText) override {
        ::CommCliDisplayText(commType, codedText);
    }
    void CommCliSendLine(const char16_t* line, uint32_t value) override {
        ::CommCliSendLine(line, value);
    }
};

CCommCliProgram s_commCliProgram;
// Defined after s_commCliProgram, since objects in one source file are constructed in order of
// definition.
TInterfaceSlot<CommCliScreens> s_commCliScreens{s_commCliProgram};

}   // namespace

CommCliScreens& CommCliGetScreens() {
    return s_commCliScreens.Get();
}

void CommCliSetScreens(CommCliScreens* screens) {
    s_commCliScreens.Set(screens);
}
