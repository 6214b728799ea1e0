// qv/ui/game/vendor/VendorScreens.h: the vendor window as the game view's answers to the
// broadcasts reach it: the merchant lists' bag preferences. One interface: its program
// implementation forwards to the window, the fake of qv/ui/game/vendor/tests/support scripts the
// answers. Game view thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class VendorScreens {
public:
    // The flag preference that remembers whether the merchant's lists show a carried bag's
    // items; 93 for a bag without one.
    virtual uint32_t VnBagGetPrefFlag(uint32_t bag) = 0;

protected:
    ~VendorScreens() = default;
};

VendorScreens& VendorGetScreens();
// Tests install their fake; null puts the program's window back.
void VendorSetScreens(VendorScreens* screens);
