// qv/main/tests/MainFixture.h: every stand-in and switch back to its default before each test,
// helpers to read the recorded calls, and the main event context run step by step on the test's
// thread (the workers never run it here).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/install/tests/InstallStub.h"
#include "engine/event/Event.h"
#include "engine/event/EventTest.h"
#include "platform/stub/Stub.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"
#include "platform/win32/Win32Timer.h"
#include "qv/composite/CpsData.h"
#include "qv/download/Download.h"
#include "qv/download/tests/DownloadStub.h"
#include "qv/main/Main.h"
#include "qv/main/MainInt.h"
#include "qv/main/MainLoginInfo.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/tests/support/UiShellFake.h"

using Calls = std::vector<std::string>;

// The platform quit that the end of the last context calls, recorded.
inline void MainTestQuit() {
    StubRecord("ExeSignalShutdown");
    ExeSignalShutdown();
}

// The frame-rate limit the main context asked for in its creation step.
// The network layer's start as the start-up sees it: recorded, answering what a test set.
inline bool g_mainNetStartResult = true;
inline void MainTestSetNetStartResult(bool result) {
    g_mainNetStartResult = result;
}
class CMainTestGc final : public CGcFake {
public:
    bool GcInitialize(uint32_t port) override {
        StubRecordf("GcInitialize", "%u", port);
        return g_mainNetStartResult;
    }
};

inline uint32_t g_mainFrameRateLimit = 0;

// The UI as the main context sees it: recorded, its start answering what a test set. With no
// window to close, a run ends as soon as the root frame exists unless the test keeps it open.
inline uint32_t g_mainUiInitializeResult = 1;
inline bool g_mainUiStayOpen = false;
class CMainTestUiShell final : public CUiShellFake {
public:
    uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings) override {
        initializeResult = g_mainUiInitializeResult;
        return CUiShellFake::UiInitialize(device, settings);
    }
    void UiCreateRoot() override {
        stayOpen = g_mainUiStayOpen;
        CUiShellFake::UiCreateRoot();
    }
};
inline void MainTestSetUiInitializeResult(uint32_t result) {
    g_mainUiInitializeResult = result;
}
inline void MainTestSetUiStayOpen(bool stayOpen) {
    g_mainUiStayOpen = stayOpen;
}

// One step of the live context, if any. A frame-rate limit the context sets is noted and lifted,
// so that every call runs exactly one step without waiting for the frame period.
inline void MainStep() {
    EventSchedule(ExeTimeGetMs(), 1);
    if (uint32_t fps = EventTestGetFrameRateLimit()) {
        g_mainFrameRateLimit = fps;
        EventSetFrameRateLimit(0);
    }
}

// Steps until the context has ended.
inline void MainRunContext() {
    for (int i = 0; i < 100 && EventTestGetContextCount(); ++i)
        MainStep();
    EXPECT_EQ(EventTestGetContextCount(), 0u);
}

// The smallest valid character data file: no race sets, no records.
inline void MainTestAddCharacterData() {
    char16_t path[CPS_FILE_PATH_LENGTH];
    CpsDataGetFilePath(CPS_DATA_FILE_ID, path, CPS_FILE_PATH_LENGTH);
    TestFilesAdd(path, {0});
}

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
        PrefTestReset();   // preferences back to their state at program load
        DownloadStubSetStartupResult(1);
        DownloadStubSetStartResult(1);
        DownloadStubSetSplashChoice(DN_SPLASH_CONTINUE);
        MainTestSetNetStartResult(true);
        MainTestSetUiInitializeResult(1);
        Win32KeyboardReset();
        setenv("LC_ALL", "en_US.UTF-8", 1);   // the user's language: English
        PrefInitialize();   // defaults (no archive: no local profile); start-up's call is then a
                            // no-op
        MainTestSetUiStayOpen(false);
        EventTestSetManualSchedule(true);
        EventTestSetQuitProc(MainTestQuit);
        EventTestSetPlayback(false);
        EventTestReset();
        g_mainFrameRateLimit = 0;
        Win32TimerReset();
        // The sound's profiles are archive files; without an archive they are missing.
        TestFilesInstall();
        MainTestAddCharacterData();
        StubTakeCalls();
    }

    void TearDown() override {
        if (EventTestGetContextCount()) {   // a context a test left open ends
            EventQuit();
            MainRunContext();
        }
        EventTestSetPlayback(false);
        EventTestReset();
        MainTestSetUiStayOpen(false);
        TestFilesRemove();
    }

    // The network layer and the UI as the main context reaches them.
    CMainTestGc m_gc;
    CMainTestUiShell m_uiShell;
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
