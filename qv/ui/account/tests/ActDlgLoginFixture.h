// qv/ui/account/tests/ActDlgLoginFixture.h: the login screens' test fixture: the drawing fixture
// with the built-in font, texts that wait for decoding (so that the coded texts the screens ask
// for can be read), a scratch archive, default preferences and switches, the network layer's
// account without a connection, and a parent window that records its children's notifications.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlEdit.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "base/testing/TestFiles.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/param/Param.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActCtlLogin.h"

// Named apart from the grid-card fixture's note: both fixtures build into one test program,
// where two records of one name would share their inline members.
struct ActLoginNote {
    uint32_t childCode;
    uint32_t id;
    uintptr_t p1;
};

class ActLoginTest : public FrameDrawTest {
protected:
    void SetUp() override {
        InstallStubReset();
        ParamReset();
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        UiLanguageTestReset();
        GcAuthMsgInitialize();
        // The re-authentication dialog asks the mission client for the local player.
        MissionCliRegisterProps();
        m_propFlags = PROP_CREATE_INTERACTIVE;
        TestFilesInstall();   // art files by archive id, all missing: placeholders draw
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        StubTakeCalls();
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back({notify->childCode, notify->notifyId, notify->p1});
            if (m_onNote)
                m_onNote(*notify);
            return 0u;
        });
    }

    void TearDown() override {
        m_onNote = nullptr;
        FrameDrawTest::TearDown();
        TestFilesRemove();
        CFrameFakeDecoder::Remove();
        GcAuthMsgShutdown();
        TextRecycleBuffers();
        ParamReset();
        PrefTestReset();
    }

    // The coded texts asked for since the last take.
    static std::vector<std::u16string> TakeTexts() { return CFrameFakeDecoder::TakeTexts(); }
    static bool Shown(const std::vector<std::u16string>& texts, const std::u16string& text) {
        for (const std::u16string& shown : texts) {
            if (shown == text)
                return true;
        }
        return false;
    }

    std::vector<ActLoginNote> TakeNotes() {
        std::vector<ActLoginNote> notes;
        notes.swap(m_notes);
        return notes;
    }

    static std::u16string EditText(FrameId edit) {
        char16_t text[128] = {};
        CtlEditGetText(edit, text, 128);
        return text;
    }

    // A login result as the client posts it, delivered to the registered frames.
    static void PostResult(uint32_t code, const void* record, uint32_t bytes) {
        FrameMsgAppEvent event = {code, 0, bytes, record};
        Broadcast(FRAME_MSG_APP_EVENT, &event);
    }
    static void PostLogin(const GcLoginResult& result) {
        PostResult(GC_CODE_LOGIN, &result, sizeof result);
    }
    static void PostWord(uint32_t code, uint32_t word) { PostResult(code, &word, sizeof word); }

    CTestDefaultArchive m_archive;
    FrameId m_parent = 0;
    std::vector<ActLoginNote> m_notes;
    std::function<void(const FrameNotify&)> m_onNote;
};

// A login dialog (the login screen's or the re-authentication one) at the size the tests draw it,
// with its login control and that control's account-name page.
class ActDlgLoginBaseTest : public ActLoginTest {
protected:
    static constexpr uint32_t CHILD_CONTROL = 1;

    FrameId OpenDialog(uint32_t code, FFrameProc proc, const char16_t* name) {
        m_dialog = FrameCreate(m_parent, 0, code, proc, nullptr, name);
        const Vector2 pos = {200, 150}, size = {400, 300};
        FrameSetRect(m_dialog, &pos, &size);
        FrameLayoutUpdate();
        return m_dialog;
    }
    FrameId Control() const { return FrameGetChild(m_dialog, CHILD_CONTROL); }
    // The account-name page inside the control's page control.
    FrameId Page() const { return FrameGetChild(FrameGetChild(Control(), 0), 0); }

    FrameId m_dialog = 0;
};
