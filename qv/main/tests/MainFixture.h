// qv/main/tests/MainFixture.h: every stand-in and switch back to its default before each test,
// and helpers to read the recorded calls.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/OsInputStub.h"
#include "base/os/win32/OsUserLanguageStub.h"
#include "base/os/win32/install/InstallStub.h"
#include "engine/event/Event.h"
#include "engine/event/EventStub.h"
#include "engine/gr/GrStub.h"
#include "net/gamelib/GcStub.h"
#include "platform/stub/Stub.h"
#include "platform/win32/Win32Timer.h"
#include "qv/download/Download.h"
#include "qv/download/DownloadStub.h"
#include "qv/main/Main.h"
#include "qv/main/MainInt.h"
#include "qv/main/MainLoginInfo.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefStub.h"
#include "qv/ui/UiStub.h"

using Calls = std::vector<std::string>;

class MainTest : public testing::Test {
protected:
    void SetUp() override {
        ParamParseCommandLine();   // once: from now on only the setters change the store
        for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAG_COUNT; ++id)
            ParamSetFlag(id, 0);
        for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRING_COUNT; ++id)
            ParamSetString(id, u"");
        MainResetState();
        InstallStubReset();
        PrefStubReset();
        DownloadStubSetStartupResult(1);
        DownloadStubSetStartResult(1);
        DownloadStubSetSplashChoice(DN_SPLASH_CONTINUE);
        GcStubSetPortalResult(1);
        UiStubSetInitializeResult(1);
        GrStubSetMode(0);
        OsInputStubSetKeysDown(0);
        OsUserLanguageStubSet(0);
        EventStubSetHoldContext(false);
        EventStubSetPlayback(false);
        Win32TimerReset();
        StubTakeCalls();
    }

    void TearDown() override {
        EventStubEndContext();   // a held context ends; otherwise nothing is left
        EventStubSetHoldContext(false);
    }
};

// The recorded calls whose names start with one of the prefixes, in order.
inline std::vector<std::string> StubOnly(const std::vector<std::string>& calls,
                                         std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        for (const char* prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                kept.push_back(call);
                break;
            }
        }
    }
    return kept;
}

// The recorded calls without those whose names start with one of the prefixes.
inline std::vector<std::string> StubWithout(const std::vector<std::string>& calls,
                                            std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        bool drop = false;
        for (const char* prefix : prefixes)
            drop = drop || call.rfind(prefix, 0) == 0;
        if (!drop)
            kept.push_back(call);
    }
    return kept;
}
