// qv/ui/controls/UiCtlScreens.h: the product's controls as the game's screens reach them: the
// item icons' cache. One interface: its program implementation forwards to the controls, the fake
// of qv/ui/controls/tests/support records the calls. UI thread; the installed interface is not
// owned.
#pragma once
#include <cstdint>

class UiCtlScreens {
public:
    // An item's cached icon dropped, so that its next use makes it anew; the same followed by
    // the broadcast that the item changed.
    virtual void UiIconCacheRemove(uint32_t item) = 0;
    virtual void UiIconItemChanged(uint32_t item) = 0;

protected:
    ~UiCtlScreens() = default;
};

UiCtlScreens& UiCtlGetScreens();
// Tests install their fake; null puts the program's controls back.
void UiCtlSetScreens(UiCtlScreens* screens);
