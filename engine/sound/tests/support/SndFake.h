// engine/sound/tests/support/SndFake.h: the sound system as the screens' tests script it. Built,
// it stands in for it until destroyed; each call is recorded in `calls` ("music 4 12"). A test
// that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "engine/sound/SndScreens.h"

class CSndFake : public SndScreens {
public:
    CSndFake() { SndSetScreens(this); }
    virtual ~CSndFake() { SndSetScreens(nullptr); }
    CSndFake(const CSndFake&) = delete;
    CSndFake& operator=(const CSndFake&) = delete;

    void SndSetMusicVars(int32_t mode, int32_t theme) override {
        calls.push_back("music " + std::to_string(mode) + " " + std::to_string(theme));
    }

    std::vector<std::string> calls;
};
