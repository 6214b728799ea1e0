// qv/chat/tests/CtTestSupport.h: the chat unit's test fixture: a frame context in the test's own
// property block with a clock the test moves, an event context record whose handler table the
// unit registers in, preferences and the account record initialised, and a user data folder
// inside a scratch folder (HOME points there for the test). Test thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os/win32/install/Install.h"
#include "base/rtl/Path.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/event/EventInt.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "platform/stub/Stub.h"
#include "qv/chat/Ct.h"
#include "qv/chat/CtInt.h"
#include "qv/comm/tests/CommDouble.h"
#include "qv/mission/MissionCli.h"
#include "qv/char/cli/CharCli.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"

class ChatTest : public FrameTest {
protected:
    // The slots' procedures run, so the block has its clock (and the character and mission
    // contexts that the whisper rules read).
    ChatTest() { m_propFlags = PROP_CREATE_INTERACTIVE; }

    void SetUp() override {
        const char* home = getenv("HOME");
        m_home = home ? home : "";
        m_hadHome = home != nullptr;
        setenv("HOME", m_scratch.Folder().c_str(), 1);
        CharCliRegisterProps();
        MissionCliRegisterProps();
        FrameTest::SetUp();
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
        m_event = new EventContext;
        PropSet(PROP_SLOT_EVENT, m_event);
        ParamParseCommandLine();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefTestReset();
        PrefInitialize();
        // The shipped phrase list lives in the data archive, which these tests do not open.
        PrefSetChatFilterLevel(0);
        GcAuthMsgInitialize();
        CtFilterTestReset();
        CommDoubleRecordTexts(true);
        (void)StubTakeCalls();
    }

    void TearDown() override {
        CommDoubleRecordTexts(false);
        CtChatEditTestReset();   // inactive first, so the reset broadcasts nothing
        CtChatTestReset();
        CtFilterTestReset();
        GcAuthMsgShutdown();
        PrefTestReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        PropSet(PROP_SLOT_EVENT, nullptr);
        EvtDispatchDestroy(&m_event->handlers);
        EvtTimerDestroy(&m_event->timers);   // the preferences' save timers
        delete m_event;
        TimeUseSystemClock();
        FrameTest::TearDown();
        if (m_hadHome)
            setenv("HOME", m_home.c_str(), 1);
        else
            unsetenv("HOME");
    }

    // The user data folder as the unit finds it, in its Windows form and on Linux.
    static std::u16string UserData() {
        char16_t path[CT_PATH_CHARS];
        InstallGetUserDataPath(path, CT_PATH_CHARS);
        return path;
    }
    static std::u16string UserData(const char16_t* name) {
        char16_t path[CT_PATH_CHARS];
        PathJoin(path, UserData().c_str(), name, CT_PATH_CHARS);
        return path;
    }
    static std::filesystem::path UserDataPosix(const char* name = nullptr) {
        std::u16string windows = UserData();
        std::string posix;
        for (size_t at = 2; at < windows.size(); ++at)
            posix += windows[at] == u'\\' ? '/' : char(windows[at]);
        std::filesystem::path path(posix);
        return name ? path / name : path;
    }

    // The stand-ins' calls since the last take whose name starts with prefix.
    static std::vector<std::string> TakeCalls(const std::string& prefix) {
        std::vector<std::string> kept;
        for (std::string& call : StubTakeCalls()) {
            if (call.rfind(prefix, 0) == 0)
                kept.push_back(std::move(call));
        }
        return kept;
    }

    // The record a shown coded text leaves in a comm type (CommDouble.h).
    static std::string Shown(uint32_t commType, const char16_t* coded) {
        return "CommCliDisplayText(" + std::to_string(commType) + ", " + StubText(coded) + ")";
    }

    EventContext* m_event = nullptr;
    CTestScratch m_scratch;

private:
    std::string m_home;
    bool m_hadHome = false;
};
