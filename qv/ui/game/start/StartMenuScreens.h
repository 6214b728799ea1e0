// qv/ui/game/start/StartMenuScreens.h: the start menu as the view's pointer reaches it. One
// interface: its program implementation forwards to the menu, the fake of
// qv/ui/game/start/tests/support records the calls. Game view thread; the installed interface is
// not owned.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

class StartMenuScreens {
public:
    // Shown and enabled, and for the party search (item 14) a party to search with.
    virtual uint32_t StartMenuIsItemAvailable(uint32_t item) = 0;
    // The items bound to a key command: the cursor-th of them, the cursor advanced; 17 when none.
    virtual uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor) = 0;
    // The menu's bar opened or closed.
    virtual void StartMenuBarToggle(FrameId bar) = 0;
    // The menu's shortcut icons on the view.
    virtual void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode,
                                        const void* placement) = 0;
    virtual void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) = 0;

protected:
    ~StartMenuScreens() = default;
};

StartMenuScreens& StartMenuGetScreens();
// Tests install their fake; null puts the program's menu back.
void StartMenuSetScreens(StartMenuScreens* screens);
