// qv/ui/UiScreens.h: the UI services as the game's screens reach them. One interface: its program
// implementation forwards, the fake of qv/ui/tests/support records the calls. Game view thread;
// the installed interface is not owned.
#pragma once
#include <cstdint>

class UiScreens {
public:
    // A URL request for the root frame, which may ask the player first.
    virtual void UiOpenUrlA(const char* url) = 0;
    // Holds the cursor in place while the button drags the view (the mouse look).
    virtual void UiMouseLockCursor(uint32_t button) = 0;
    // Account features: a feature's kind (UI_ACCOUNT_FEATURE_KINDS and up: none told), a kind's
    // count and the text that names it.
    virtual uint32_t UiAccountFeatureKindOf(uint32_t feature) = 0;
    virtual uint32_t UiAccountFeatureGetCount(uint32_t kind) = 0;
    virtual uint32_t UiAccountFeatureGetNameTextId(uint32_t kind) = 0;
    // The district selector's: the district counts of a map and territory (UiDistrict.h says
    // what each answers), and the language the interface's texts are in (UiLang.h).
    virtual uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory) = 0;
    virtual void DistrictCountsRequest(uint32_t mission, int32_t territory) = 0;
    virtual uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language) = 0;
    virtual int32_t UiLanguageGetEffective(uint32_t use) = 0;
    // The game view's share of each rendered frame (UiRunFrameServices, qv/ui/Ui.h).
    virtual void UiRunFrameServices(uint32_t elapsedMs) = 0;

protected:
    ~UiScreens() = default;
};

UiScreens& UiGetScreens();
// Tests install their fake; null puts the program's services back.
void UiSetScreens(UiScreens* screens);
