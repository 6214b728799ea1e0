// qv/ui/game/start/tests/support/StartMenuFake.h: the start menu as the view's tests see it.
// Built, it stands in for the menu until destroyed; every item is available, each shortcut placed
// or removed is recorded in `calls` ("place 2 116"). A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/game/start/StartMenuScreens.h"

class CStartMenuFake : public StartMenuScreens {
public:
    CStartMenuFake() { StartMenuSetScreens(this); }
    virtual ~CStartMenuFake() { StartMenuSetScreens(nullptr); }
    CStartMenuFake(const CStartMenuFake&) = delete;
    CStartMenuFake& operator=(const CStartMenuFake&) = delete;

    uint32_t StartMenuIsItemAvailable(uint32_t) override { return 1; }
    void StartMenuPlaceShortcut(uint32_t item, FrameId, uint32_t controlCode,
                                const void*) override {
        calls.push_back("place " + std::to_string(item) + " " + std::to_string(controlCode));
    }
    void StartMenuRemoveShortcut(uint32_t item, FrameId, uint32_t controlCode) override {
        calls.push_back("remove " + std::to_string(item) + " " + std::to_string(controlCode));
    }
    uint32_t StartMenuFindItemByKey(uint32_t, uint32_t*) override { return 17; }
    void StartMenuBarToggle(FrameId) override { calls.push_back("bar toggled"); }

    std::vector<std::string> calls;
};
