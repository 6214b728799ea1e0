// qv/ui/game/vendor/tests/support/VendorFake.h: the vendor window as the view's tests script it.
// Built, it stands in for the window until destroyed: carried bags 0 to 4 have the preferences
// 61, 62, 63, 64 and 79, any other bag none (93). A test that needs more derives and overrides.
#pragma once
#include <cstdint>

#include "qv/ui/game/vendor/VendorScreens.h"

class CVendorFake : public VendorScreens {
public:
    CVendorFake() { VendorSetScreens(this); }
    virtual ~CVendorFake() { VendorSetScreens(nullptr); }
    CVendorFake(const CVendorFake&) = delete;
    CVendorFake& operator=(const CVendorFake&) = delete;

    uint32_t VnBagGetPrefFlag(uint32_t bag) override {
        static const uint32_t PREFS[] = {61, 62, 63, 64, 79};
        return bag < 5 ? PREFS[bag] : 93;
    }
};
