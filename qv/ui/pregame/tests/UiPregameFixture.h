// qv/ui/pregame/tests/UiPregameFixture.h: a pregame frame on the recording renderer, with a
// scratch archive, downloads off and the network layer's account, and the messages the frame
// system and the Game frame would send it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/install/tests/InstallStub.h"
#include "base/rtl/File.h"
#include "base/testing/Testing.h"
#include "engine/event/EventInt.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "base/testing/TestFiles.h"
#include "platform/stub/Stub.h"
#include "qv/composite/tests/CpsDouble.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/pref/Pref.h"
#include "qv/param/Param.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/tests/DnStatScript.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/Ui.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/ui/pregame/UiPregameScene.h"
#include "qv/ui/pregame/tests/support/UiPregameScreensFake.h"

// Empty sub-screens that record their creation under the real procedure's name, so the frame is
// tested alone.
inline uint32_t UiPregameTestScreen(const char* name, const FrameMsgHdr* hdr, void* payload,
                                    void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord(name);
    return FrameDefProc(hdr, payload, out);
}
inline uint32_t UiPregameTestLogin(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiPregameTestScreen("ActFrLoginProc", hdr, payload, out);
}
inline uint32_t UiPregameTestSelect(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiPregameTestScreen("UiCharSelectProc", hdr, payload, out);
}
inline uint32_t UiPregameTestPvp(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiPregameTestScreen("UiPvpPvmPageProc", hdr, payload, out);
}

class UiPregameTest : public FrameDrawTest {
protected:
    void SetUp() override {
        // The login screen reads the installation, the parameters and the preferences.
        InstallStubReset();
        ParamReset();
        ParamParseText(u"");
        TestFilesInstall();   // art files by archive id, all missing: placeholders draw
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the character models draw random numbers
        FrameDrawTest::SetUp();
        CFrameFakeDecoder::Install();   // the login screen's texts
        // Logging out resets the chat log and the network layer, which keep event handlers.
        m_event = new EventContext;
        PropSet(PROP_SLOT_EVENT, m_event);
        DownloadSetEnabled(0);
        PrefTestReset();
        PrefInitialize();
        UiLanguageTestReset();
        GcAuthMsgInitialize();
        GcAuthGetAccount().accountTerritory = 4;   // no store offer: no request to send
        DnStatScript::Install();   // the download indicator asks no mission client here
        StubTakeCalls();
        m_materialMode = ModelGetMaterialMode();
    }

    void TearDown() override {
        DnStatScript::Remove();
        PropSet(PROP_SLOT_EVENT, nullptr);   // the frames' end needs no event context
        FrameDrawTest::TearDown();           // destroys the pregame frame with the others
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
        EvtDispatchDestroy(&m_event->handlers);
        EvtTimerDestroy(&m_event->timers);
        delete m_event;
        GcAuthMsgShutdown();
        PrefTestReset();
        DownloadSetEnabled(1);
        CpsDoubleSetManifestFiles(nullptr, 0);
        StubTakeCalls();
        // The scene draws its models in the second material mode and leaves it to the map to
        // choose again: the next test draws in the mode it found.
        ModelSetMaterialMode(m_materialMode);
    }

    // The Game frame's child 5: with a create parameter the login screen, else character select.
    FrameId Create(bool login) {
        static int s_loginParam;
        m_frame =
            FrameCreate(0, 0x80, 5, UiPregameProc, login ? &s_loginParam : nullptr, u"UiPregame");
        FrameLayoutUpdate();
        return m_frame;
    }
    static UiPregameScene& Scene() {
        UiPregameScene* scene = PregameSceneGet();
        EXPECT_NE(scene, nullptr);
        return *scene;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frame, code); }

    uint32_t State() const {
        uint32_t state = UI_STATE_NONE;
        FrameMsgSend(m_frame, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    void Class(uint32_t msgId, uintptr_t word = 0) const {
        FrameMsgSend(m_frame, msgId, FrameMsgWord(word), nullptr);
    }
    // A child's notification, as the child itself sends it.
    void Notify(uint32_t code, uint32_t notifyId, uintptr_t p1 = 0) const {
        ASSERT_NE(Child(code), 0u) << "child " << code;
        FrameMsgNotify(Child(code), notifyId, p1, 0);
    }

    void TickScene(float seconds) const {
        FrameMsgRenderUpdate update = {seconds};
        Send(m_frame, FRAME_MSG_RENDER_UPDATE, &update);
    }
    void Drag(float dx, float dy, uint32_t buttons) const {
        FrameMouseMsg mouse = {};
        mouse.button = 3;
        mouse.x = dx;
        mouse.y = dy;
        mouse.buttonState = buttons;
        Send(m_frame, FRAME_MSG_MOUSE_MOVE_LOCKED, &mouse);
    }
    void WheelBy(int32_t delta) const {
        FrameMouseMsg mouse = {};
        mouse.button = uint32_t(delta);
        Send(m_frame, FRAME_MSG_MOUSE_WHEEL, &mouse);
    }
    void Timer(uint32_t code) const {
        FrameMsgTimer timer = {code, 1.0f};
        Send(m_frame, FRAME_MSG_TIMER, &timer);
    }

    // A character of the account list with a summary of the appearance and items.
    static GcCharacterEntry Entry(const char16_t* name, uint32_t appearance,
                                  std::vector<uint32_t> items = {}, uint32_t statsFlag = 0) {
        CharSummaryData data = {};
        data.word0 = appearance;
        data.componentCount = uint32_t(items.size());
        for (uint32_t i = 0; i < items.size(); ++i) {
            data.compositeId[i] = items[i];
            data.color[i] = 2;
            data.extra[i] = 1;
        }
        data.flagB = statsFlag;
        TArray<uint8_t> bytes;
        MissionCliCharSummaryPack(data, &bytes);
        GcCharacterEntry entry = {};
        entry.summaryBytes = bytes.Count();
        memcpy(entry.summary, bytes.Ptr(), bytes.Count());
        for (uint32_t i = 0; name[i] && i + 1 < GC_NAME_CHARS; ++i)
            entry.name[i] = name[i];
        return entry;
    }
    // Character select's notification 7; the slot takes its own reference to the model.
    CharSelectModel* AddSlot(const GcCharacterEntry* entry) {
        CharSelectModel* model = entry ? new CharSelectModel : nullptr;
        if (model)
            model->AddRef();
        UiPregameSlotAdd add = {entry, model};
        Notify(1, 7, reinterpret_cast<uintptr_t>(&add));
        if (model)
            model->Release();
        return model;
    }

    static void WriteArchiveFile(uint32_t fileId) {
        HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        const uint8_t byte = 1;
        EXPECT_TRUE(FileWrite(file, &byte, 1));
        HandleRelease(file);
    }

    // The recorded calls of one function, with their arguments.
    static std::vector<std::string> Calls(const std::string& name) {
        std::vector<std::string> found;
        for (const std::string& call : StubTakeCalls()) {
            if (call.rfind(name + "(", 0) == 0 || call == name)
                found.push_back(call);
        }
        return found;
    }

    FrameId m_frame = 0;
    // The sub-screens: empty ones that record their creation, until a test puts a real one in.
    CUiPregameScreensFake m_screens{UiPregameTestLogin, UiPregameTestSelect, UiPregameTestPvp};

private:
    CTestDefaultArchive m_archive;
    EventContext* m_event = nullptr;
    uint32_t m_materialMode = 0;   // the models' material mode before the test
};
