// qv/ui/tests/UiShellFixture.h: a main event context run step by step on the test's thread, on
// the recording renderer, with an empty scratch archive, default preferences and switches, and
// the alert boxes answered by the test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/tests/EventFixture.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/alert/Alert.h"
#include "qv/char/cli/CharCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/UiShell.h"

// Reads the box that a screen not built yet shows in place of itself, as the player presses its
// button (inside the context).
inline void ReadNotAvailableBox(FrameId screen, uint32_t boxCode) {
    const FrameId box = FrameGetChild(screen, boxCode);
    ASSERT_TRUE(box) << "no box " << boxCode;
    const FrameId dialog = FrameGetChild(box, 0);
    ASSERT_TRUE(dialog);
    FrameMsgNotify(dialog, DLG_MSG_NOTIFY_BTN_5, 0, 0);
}

// A box the UI showed: its first text, whether it asked, and its page.
struct UiShownBox {
    std::string text;
    bool question;
    uint32_t urlId;
};

class UiShellTest : public EventContextTest {
public:
    static inline std::vector<UiShownBox> s_boxes;
    static inline uint32_t s_answer = 1;
    static inline uint32_t s_result = 0;
    static inline HGrDevice s_device = nullptr;
    static inline UiStartupSettings s_settings = {};
    static inline PropContext* s_props = nullptr;   // the context's, for calls between steps

    void SetUp() override {
        EventContextTest::SetUp();
        InstallStubReset();   // the text languages read the installed territory
        GrFakeDdiInstall();
        MissionCliRegisterProps();   // the root frame leaves games through the mission client
        CharCliRegisterProps();      // the game view reads the player's heroes when it comes up
        ParamReset();
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        s_boxes.clear();
        s_answer = 1;
        s_settings = {};
        s_device = nullptr;
        AlertSetScript([](const char* first, const char* second, uint32_t urlId) {
            s_boxes.push_back({first, second != nullptr, urlId});
            return s_answer;
        });
        StubTakeCalls();
    }

    void TearDown() override {
        EventContextTest::TearDown();
        AlertSetScript(nullptr);
        GrFakeDdiRemove();
        ParamReset();
        PrefTestReset();
    }

    // A context whose creation starts the UI (then runs `then` when UiInitialize succeeded) and
    // whose end takes it down, as the main context's do. Returns UiInitialize's answer; the
    // context stays up until End.
    static uint32_t Start(void (*then)() = nullptr) {
        static void (*s_then)();
        s_then = then;
        s_onCreate = [] {
            EventRegisterHandler(
                EVENT_QUIT, [](const EvtHandlerHdr*, const void*) { UiDestroy(); }, 0);
            s_props = PropContextGet();
            s_result = UiInitialize(&s_device, &s_settings);
            // No file server answers here: string files are never asked for.
            TextSetDownloadFunc([](uint32_t) {}, 1024);
            if (s_result && s_then)
                s_then();
        };
        Create();
        Step();
        return s_result;
    }

    static void End() {
        EventQuit();
        for (uint32_t i = 0; i < 10 && EventTestGetContextCount(); ++i)
            Step(16, 1 + i % 2);
        ASSERT_EQ(EventTestGetContextCount(), 0u);
        EventTestReset();
    }

    // The test's calls reach the UI as the context's own handlers would, on its property block.
    struct InContext {
        InContext() { PropContextSet(s_props); }
        ~InContext() { PropContextSet(nullptr); }
    };

private:
    CTestDefaultArchive m_archive;
};
