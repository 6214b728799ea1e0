// The start menu's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/start/StartMenuScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

class CStartMenuProgram final : public StartMenuScreens {
public:
    uint32_t StartMenuIsItemAvailable(uint32_t item) override {
        // The leading :: picks the menu's free function; without it the name would find this
        // member again and call itself without end. The other forwards need it for the same
        // reason.
        return ::StartMenuIsItemAvailable(item);
    }
    void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode,
                                const void* placement) override {
        ::StartMenuPlaceShortcut(item, view, controlCode, placement);
    }
    void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) override {
        ::StartMenuRemoveShortcut(item, view, controlCode);
    }
    uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor) override {
        return ::StartMenuFindItemByKey(keyCommand, cursor);
    }
    void StartMenuBarToggle(FrameId bar) override { ::StartMenuBarToggle(bar); }
};

CStartMenuProgram s_startMenuProgram;
// Defined after s_startMenuProgram, which it takes as its starting interface, since objects in one
// file are initialised in order of definition.
TInterfaceSlot<StartMenuScreens> s_startMenuScreens{s_startMenuProgram};

}   // namespace

StartMenuScreens& StartMenuGetScreens() {
    // Fetch it afresh for each use: a reference kept across StartMenuSetScreens still names the
    // earlier object, perhaps a destroyed fake.
    return s_startMenuScreens.Get();
}

void StartMenuSetScreens(StartMenuScreens* screens) {
    s_startMenuScreens.Set(screens);
}
