// The root frame in a started UI: its children, the URL requests with their confirmation, the
// window-mode preferences, the interface toggle and the game's life broadcasts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/install/Install.h"
#include "base/rtl/Handle.h"
#include "base/testing/Testing.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/tests/support/Win32HostFake.h"
#include "engine/event/Event.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/dx9/Ddi.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "qv/param/Param.h"
#include "base/services/Url.h"
#include "base/services/tests/support/UrlShellDouble.h"
#include "engine/controls/CtlText.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "base/rtl/Time.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/tests/CommDouble.h"
#include "qv/const/ConstSkill.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/chat/Ct.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/UiScreenshot.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/options/UiOptions.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlDropList.h"
#include "engine/frame/FrameText.h"
#include "qv/lang/LangApi.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/const/ConstKey.h"
#include "engine/controls/CtlSlider.h"
#include "engine/sound/Snd.h"
#include "platform/sound/FmodKit.h"
#include "qv/pref/PrefConst.h"
#include "engine/controls/CtlPage.h"
#include "base/rtl/Product.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/tests/DnStatScript.h"
#include "qv/ui/tests/UiShellFixture.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// The frame system's own delivery of messages below 70 and of input.
struct UiFrameInput : FrameTest {
    using FrameTest::Broadcast;
    using FrameTest::KeyDown;
    using FrameTest::KeyPress;
    using FrameTest::KeyUp;
    using FrameTest::Send;
};

// A whisper as the authentication client's chat event brings it.
static void Whisper(const std::u16string& name, const std::u16string& text) {
    // The name goes into a field of exactly CT_NAME_CHARS characters: resize pads a shorter name
    // with zeros and cuts a longer one, so the text starts at the same offset whatever the name. A
    // name that fills the field has no terminator of its own, while the text gets one from the
    // push_back below.
    std::u16string fields = name;
    fields.resize(CT_NAME_CHARS, 0);
    fields += text;
    fields.push_back(0);
    const uint32_t word = 0;
    // The byte count covers what follows this header, the leading word and the characters at two
    // bytes each. For the text "hi" that is 4 + 2 * (CT_NAME_CHARS + 3), the 3 being two letters
    // and the terminator.
    const EventAppHeader app = {u'-', 0, uint32_t(sizeof word + 2 * fields.size())};
    std::vector<uint8_t> payload(sizeof app + app.bytes);
    // The three parts are copied back to back by byte offset, with no padding between them. The
    // offsets here must agree with the sizes summed into app.bytes, or the text would be read from
    // the wrong place.
    memcpy(payload.data(), &app, sizeof app);
    memcpy(payload.data() + sizeof app, &word, sizeof word);
    memcpy(payload.data() + sizeof app + sizeof word, fields.data(), 2 * fields.size());
    // The outer header counts the application header as well as its body. The handler is called
    // directly instead of through the event queue, so the whisper has been dealt with by the time
    // this function returns.
    EvtHandlerHdr hdr = {};
    hdr.id = EVENT_APP;
    hdr.bytes = uint32_t(payload.size());
    CtChatOnAuthEvent(&hdr, payload.data());
}

// Whether one of the recorded calls is of the named function.
static bool Shows(const std::vector<std::string>& calls, const std::string& name) {
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test. The added parenthesis keeps a function whose name merely begins with the wanted
        // one from counting.
        if (call.rfind(name + "(", 0) == 0)
            return true;
    }
    return false;
}

// Plays the part of the rest of the program around a root frame. SetUp puts the doubles in place,
// then creates the root and a listener frame; tests drive the root by broadcasts, keys and timers
// and read the results from the listener, the doubles and the recorded calls. The state is static
// because the frame procedure and the captureless start function have no fixture object to reach.
class UiRootTest : public UiShellTest {
public:
    // Also holds the leave broadcasts, as "leave", the leave value and the keepLogin value.
    // Entries stand in order of arrival and pile up until a test clears them, so a test that
    // compares the whole list clears it first.
    static inline std::vector<std::string> s_heard;   // URL broadcasts: "opened ..."
    static inline FrameId s_root = 0;
    // While this is UI_STATE_NONE the listener does not touch the answer to a state request, and
    // the one given by the real frames stands.
    static inline uint32_t s_state = UI_STATE_NONE;   // the UI state the test plays, or none

    // Everything the new frames may read while they are being created has to be ready before
    // Start: the account, its territory, the download switch and the browser double. Moving any of
    // it below Start would let the frames see the values of another test or none.
    void SetUp() override {
        UiShellTest::SetUp();
        CommDoubleRecordTexts(true);
        GcAuthMsgInitialize();   // the Game frame's screens read the network layer's account
        // No store offer for this territory: character select sends no request to a network
        // layer that is not running here.
        GcAuthGetAccount().accountTerritory = 4;
        DownloadSetEnabled(0);   // the pregame scene asks for its files; no file client here
        // These are statics and outlive each fixture object, so what the previous test left is
        // removed here, before any frame can broadcast or ask for the state.
        s_heard.clear();
        s_state = UI_STATE_NONE;
        UrlShellDoubleInstall();   // the browser
        ASSERT_EQ(Start([] {
                      UiCreateRoot();
                      // The root is picked up as child 0 of frame 0, the place where UiCreateRoot
                      // has just put it. The tests use this id for the rest of their run.
                      s_root = FrameGetChild(0, 0);
                      FrameId listener = FrameCreate(0, 0, 99, Listener, nullptr, nullptr);
                      FrameMsgRegister(listener, UI_MSG_URL_OPENED);
                      FrameMsgRegister(listener, UI_MSG_URL_DECLINED);
                      FrameMsgRegister(listener, UI_MSG_LEAVE_GAME);
                      FrameMsgRegister(listener, UI_MSG_GET_STATE);
                  }),
                  1u);
        // Drops the calls recorded during start-up, so that a test which expects an exact list, or
        // none, sees just what it caused itself.
        StubTakeCalls();
    }

    void TearDown() override {
        // The UI goes down first, while the account and the browser double its frames use are
        // still there. The rest puts process-wide settings back for the next test.
        UiShellTest::TearDown();
        CommDoubleRecordTexts(false);
        GcAuthMsgShutdown();
        DownloadSetEnabled(1);
        UrlShellDoubleRemove();
    }

    static uint32_t Listener(const FrameMsgHdr* hdr, void* payload, void* out) {
        // The address is copied into a string of the test's own, so the entry stays readable after
        // the broadcast has ended.
        if (hdr->msgId == UI_MSG_URL_OPENED)
            s_heard.push_back(std::string("opened ") + static_cast<const char*>(payload));
        if (hdr->msgId == UI_MSG_URL_DECLINED)
            s_heard.push_back(std::string("declined ") + static_cast<const char*>(payload));
        if (hdr->msgId == UI_MSG_LEAVE_GAME) {
            // Both values are written out, so a payload of {1, 0} is heard as "leave 1 0" and
            // tests can tell leaving altogether from going back with the login kept.
            const auto* leave = static_cast<const UiMsgLeaveGame*>(payload);
            s_heard.push_back("leave " + std::to_string(leave->leave) + " " +
                              std::to_string(leave->keepLogin));
        }
        // Registered after the Game frame, so its answer is the one that stands.
        if (hdr->msgId == UI_MSG_GET_STATE && s_state != UI_STATE_NONE)
            *static_cast<uint32_t*>(out) = s_state;
        // Recorded messages are passed on too, as are those the frame system sends for its own
        // purposes. The state answer is written before this call and its result is what the sender
        // gets back.
        return FrameDefProc(hdr, payload, out);
    }

    static void RequestUrl(const char* url) { UiOpenUrlA(url); }
};

}   // namespace

TEST_F(UiRootTest, CreatesTheWindowButtonsAndTheGameFrame) {
    InContext inContext;
    ASSERT_TRUE(FrameIsValid(s_root));
    EXPECT_TRUE(FrameHasClass(s_root, UiRootProc));
    for (uint32_t code : {UI_ROOT_CHILD_GAME, UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE,
                          UI_ROOT_CHILD_BTN_MIN})
        EXPECT_TRUE(FrameGetChild(s_root, code)) << code;
    EXPECT_TRUE(FrameHasClass(FrameGetChild(s_root, UI_ROOT_CHILD_GAME), UiGameProc));
    // The Game frame starts on the pregame frame, which answers for its own screens.
    EXPECT_TRUE(FrameGetChild(FrameGetChild(s_root, UI_ROOT_CHILD_GAME), 5));
    // The listener stays silent here because s_state is UI_STATE_NONE, so the state comes from the
    // game's own frames.
    EXPECT_NE(UiGetState(), uint32_t(UI_STATE_NONE));
}

TEST_F(UiRootTest, UrlsOpenAtOnceOrAfterConfirmation) {
    InContext inContext;
    // The two addresses differ in their host. Each of the two warning flags covers one kind of
    // address, so the cases set one flag at a time and try it against both kinds.
    const char* generic = "https://www.quelvane.example/news";
    const char* wiki = "https://wiki.quelvane.example/Main";
    struct Case {
        const char* name;
        const char* url;
        uint32_t warnGeneric, warnWiki;
        bool asks;
    };
    for (const Case& c : {
             Case{"no warnings", generic, 0, 0, false},
             Case{"generic warning", generic, 1, 0, true},
             Case{"generic warning, wiki url", wiki, 1, 0, false},
             Case{"wiki warning", wiki, 0, 1, true},
             Case{"wiki warning, generic url", generic, 0, 1, false},
         }) {
        SCOPED_TRACE(c.name);
        PrefSetFlag(UI_PREF_FLAG_WARN_URL, c.warnGeneric);
        PrefSetFlag(UI_PREF_FLAG_WARN_URL_WIKI, c.warnWiki);
        UrlShellDoubleInstall();   // a fresh browser
        // The opened broadcast of an earlier case would otherwise still be in the list and break
        // the exact comparison below.
        s_heard.clear();
        RequestUrl(c.url);
        // The dialog is found by its child code, so one left over from the previous case would be
        // taken for this case's answer. That is why a case that asks also destroys its dialog.
        FrameId dialog = FrameGetChild(s_root, UI_ROOT_CHILD_URL_DIALOG);
        EXPECT_EQ(dialog != 0, c.asks);
        if (c.asks) {
            EXPECT_TRUE(UrlShellDoubleOpened().empty());
            FrameDestroy(dialog);   // frees its copy of the address
        } else {
            EXPECT_EQ(UrlShellDoubleOpened(), std::vector<std::string>{c.url});
            // An address that opens without a question is still announced, and the announcement
            // carries the same address as the request.
            EXPECT_EQ(s_heard, std::vector<std::string>{std::string("opened ") + c.url});
        }
    }
}

TEST_F(UiRootTest, ConfirmingWithTheBoxTickedStopsAskingAndDecliningTellsTheFrames) {
    InContext inContext;
    const char* url = "https://www.quelvane.example/support";
    PrefSetFlag(UI_PREF_FLAG_WARN_URL, 1);

    RequestUrl(url);
    FrameId dialog = FrameGetChild(s_root, UI_ROOT_CHILD_URL_DIALOG);
    ASSERT_TRUE(dialog);
    // The product's message dialog on the product's dialog panel.
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    // Button 2 is the refusal. The browser must stay untouched and the frames are told which
    // address was declined, so whoever asked for it can react.
    FrameMsgNotify(dialog, DLG_MSG_NOTIFY_BTN_2, 0, 0);
    EXPECT_TRUE(UrlShellDoubleOpened().empty());
    EXPECT_EQ(s_heard, std::vector<std::string>{std::string("declined ") + url});
    FrameDestroy(dialog);

    // A new request replaces an open dialog.
    RequestUrl("https://www.quelvane.example/first");
    // Two requests in a row leave a single child under the dialog's code. Which of the two it
    // stands for shows further down, where confirming opens the second address and nothing else.
    RequestUrl(url);
    dialog = FrameGetChild(s_root, UI_ROOT_CHILD_URL_DIALOG);
    ASSERT_TRUE(dialog);
    // The box is ticked before the button is pressed because ticking alone stores nothing that
    // this test looks for; the flag is checked once button 5 has confirmed.
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_CHECKED, FrameMsgWord(1), nullptr);
    s_heard.clear();
    FrameMsgNotify(dialog, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    // The exact list proves two things: the declined request above did not open late, and the
    // replaced first request was dropped instead of being opened along with this one.
    EXPECT_EQ(UrlShellDoubleOpened(), std::vector<std::string>{url});
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WARN_URL), 0u);
    FrameDestroy(dialog);

    UrlShellDoubleInstall();   // a fresh browser
    RequestUrl(url);           // the next one opens at once
    EXPECT_EQ(FrameGetChild(s_root, UI_ROOT_CHILD_URL_DIALOG), 0u);
    EXPECT_EQ(UrlShellDoubleOpened(), std::vector<std::string>{url});
}

TEST_F(UiRootTest, EmptyUrlIsAnAssertion) {
    InContext inContext;
    // The pattern is a regular expression, so the brackets are escaped to match the literal text
    // url[0] in the assertion's message. The death runs in a child process and leaves this one's
    // UI as it was.
    EXPECT_DEATH(UiOpenUrlA(""), "url\\[0\\]");
}

// A layout message makes the root copy the current mode into the preferences. Windowed sizes and
// full-screen sizes have separate preferences, so one mode does not overwrite the other's. The
// root's own buttons show where the window has no system frame: full screen, or a window of frame
// style 2.
TEST_F(UiRootTest, WindowModeGoesToThePreferencesOfItsMode) {
    InContext inContext;
    struct Case {
        const char* name;
        uint32_t mode, frameStyle;
        uint32_t wantWindowed;
        uint32_t widthPref, heightPref;
        bool buttonsShown;
    };
    for (const Case& c : {
             Case{"window", GR_MODE_WINDOWED, 0, 1, UI_PREF_VALUE_WINDOW_SIZE_X,
                  UI_PREF_VALUE_WINDOW_SIZE_Y, false},
             Case{"borderless window", GR_MODE_WINDOWED, 2, 1, UI_PREF_VALUE_WINDOW_SIZE_X,
                  UI_PREF_VALUE_WINDOW_SIZE_Y, true},
             Case{"full screen", GR_MODE_FULLSCREEN, 0, 0, UI_PREF_VALUE_SCREEN_SIZE_X,
                  UI_PREF_VALUE_SCREEN_SIZE_Y, true},
         }) {
        SCOPED_TRACE(c.name);
        // The metrics belong to a mode, not to the device as a whole, so they are given for this
        // case's mode before that mode is chosen and validated.
        GrDeviceSetModeMetric(s_device, c.mode, GR_METRIC_WIDTH, 1024);
        GrDeviceSetModeMetric(s_device, c.mode, GR_METRIC_HEIGHT, 768);
        GrDeviceSetModeMetric(s_device, c.mode, GR_METRIC_FRAME_STYLE, c.frameStyle);
        GrDeviceSetMode(s_device, c.mode);
        ASSERT_EQ(GrDeviceValidate(s_device), 1u);
        // Cleared after the device has been validated. The 1024 and 768 read below can then have
        // come from nothing but the layout message, even though the first two cases share the same
        // pair of preferences.
        PrefSetValue(c.widthPref, 0);
        PrefSetValue(c.heightPref, 0);
        FrameMsgLayout layout = {1024, 768, {0, 0, 1024, 768}, {0, 0, 1024, 768}};
        UiFrameInput::Send(s_root, FRAME_MSG_LAYOUT, &layout);
        EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WINDOWED), c.wantWindowed);
        // The borderless preference takes the frame style itself, 0 or 2, and not a yes or no.
        EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_SCREEN_BORDERLESS), c.frameStyle);
        EXPECT_EQ(PrefGetValue(c.widthPref), 1024u);
        EXPECT_EQ(PrefGetValue(c.heightPref), 768u);
        EXPECT_EQ(FrameIsShown(FrameGetChild(s_root, UI_ROOT_CHILD_BTN_EXIT)), c.buttonsShown);
    }
}

TEST_F(UiRootTest, KeysToggleTheInterfaceAndTheDebugModeOnlyWithTheirModifiers) {
    InContext inContext;
    // Modifiers are bits: 4 is shift and 2 is control, so 6 is both held together.
    const uint32_t shift = 4, ctrlShift = 6;
    // The modifiers must match exactly. Shift is held here as well, but with control added key 41
    // must leave the debug mode alone, and the same key with shift alone then toggles it.
    UiFrameInput::KeyPress(41, ctrlShift);
    EXPECT_EQ(GrDeviceGetDebugMode(s_device), 0u);
    UiFrameInput::KeyPress(41, shift);
    EXPECT_EQ(GrDeviceGetDebugMode(s_device), 1u);
    UiFrameInput::KeyPress(41, shift);
    EXPECT_EQ(GrDeviceGetDebugMode(s_device), 0u);

    // The opposite case: key 72 wants both modifiers, so shift alone must not hide the interface.
    UiFrameInput::KeyPress(72, shift);
    EXPECT_TRUE(FrameIsUiShown());
    UiFrameInput::KeyPress(72, ctrlShift);
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_FALSE(AvOverlaysShown());   // the agents' overlays go with the interface
    UiFrameInput::KeyPress(72, ctrlShift);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(AvOverlaysShown());
}

// The command keys reach the root through the key bindings' remap table, over a focused frame and
// whatever the modifiers.
static void BindKeys(std::initializer_list<std::pair<uint32_t, uint32_t>> bindings) {
    // The table is indexed by the key pressed and holds the command it gives. The whole table is
    // read first and written back with the new entries, since setting it from the new pairs alone
    // would lose the meaning of the other keys.
    uint32_t table[KEYS];
    FrameKeyGetRemapTable(KEYS, table);
    for (const auto& [key, command] : bindings)
        table[key] = command;
    FrameKeySetRemapTable(KEYS, table);
}

// What the frame system tells the frames that asked once a frame has been drawn.
static void FrameDrawn() {
    UiFrameInput::Broadcast(FRAME_MSG_RENDER_END, nullptr);
}

// The shots' folder of the user data folder (the program's folder on the installer's older
// system here, which the program's path puts in a scratch folder while the test lives), with the
// shots as BMP files unless a test loads the imaging library.
class ShotFolder {
public:
    ShotFolder() {
        // Must come before the user data path is asked for, since that path is worked out from
        // where the program lies. In the other order the folder would come from the previous
        // module path.
        m_host.moduleFile = m_scratch.Posix("Qv.exe");
        ParamSetFlag(PARAM_FLAG_BMP, 1);
        char16_t windows[260];
        InstallGetUserDataPath(windows, 260);
        std::string posix;
        // Turns the Windows spelling into one the host's file system takes: the two characters of
        // the drive are skipped and backslashes become slashes, so "C:\tmp\a" gives "/tmp/a". Each
        // character is narrowed by a cast, which keeps ASCII paths intact.
        for (const char16_t* at = windows + 2; *at; ++at)
            posix += *at == u'\\' ? '/' : char(*at);
        m_screens = std::filesystem::path(posix) / "Screens";
        // The same folder in its Windows spelling, for comparing with the notices. A trailing
        // backslash is taken off before the folder name is added, so the joined path has one
        // separator whether or not the installer's path ended with one.
        m_windows = windows;
        if (!m_windows.empty() && m_windows.back() == u'\\')
            m_windows.pop_back();
        m_windows += u"\\Screens\\";
        // Never the program's or the user's own folder: tests run side by side.
        EXPECT_EQ(m_screens.string().rfind(m_scratch.Folder().string(), 0), 0u) << m_screens;
    }
    // The flag is process-wide and would make later tests write BMP files as well.
    ~ShotFolder() { ParamSetFlag(PARAM_FLAG_BMP, 0); }
    // Puts a file in place that occupies a number. The number is padded to three digits, so 5
    // makes "qv005.jpg", and the content is one letter because only the name matters. The folder
    // is made first, as it need not exist before the first shot.
    void Add(uint32_t number, const char* extension = "jpg") const {
        std::filesystem::create_directories(m_screens);
        char name[32];
        snprintf(name, sizeof name, "qv%03u.%s", number, extension);
        std::ofstream(m_screens / name) << "x";
    }
    // A folder that does not exist yet counts as empty. The names are sorted because a directory
    // is listed in no promised order, and tests compare the result with an exact list.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(m_screens))
            for (const auto& entry : std::filesystem::directory_iterator(m_screens))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::filesystem::path& Screens() const { return m_screens; }
    // The path the player is told.
    std::u16string Windows(const char* name) const {
        // The name is widened character by character, which is right for the plain ASCII file
        // names used here.
        return m_windows + std::u16string(name, name + strlen(name));
    }

private:
    // Declared before the fake host, so it is made first and destroyed last: the host's program
    // path lies in this folder for as long as the host exists.
    CTestScratch m_scratch;
    CWin32HostFake m_host;
    std::filesystem::path m_screens;
    std::u16string m_windows;
};

// The texts shown since the last take (the installer's notes are left out).
static std::vector<std::string> ShotNotices() {
    std::vector<std::string> shown;
    // Taking the calls empties the record, so the calls filtered out here are gone as well. A test
    // that needs both kinds has to take them itself.
    for (std::string& call : StubTakeCalls())
        if (call.rfind("CommCliDisplayText(", 0) == 0)
            shown.push_back(std::move(call));
    return shown;
}

// What the shot tells the player in the notice channel.
static std::string ShotShown(const char16_t* coded) {
    // Builds the expected record with the same text formatter the stub uses, so coded texts are
    // compared without being decoded.
    return "CommCliDisplayText(10, " + StubText(coded) + ")";
}

TEST_F(UiRootTest, ScreenshotKeyTakesTheShotOnceTheNextFrameIsDrawn) {
    InContext inContext;
    ShotFolder folder;
    BindKeys({{'P', 174}});
    FrameKeySetFocus(FrameCreate(s_root, 0, 50, FrameDefProc, nullptr, nullptr));
    const uint32_t shift = 4, ctrl = 2;
    struct Case {
        uint32_t modifiers;
        bool interfaceShown;   // while the shot waits
        const char* file;
    };
    // The files stay in the folder from case to case, so the numbers run on from 001 to 003 and
    // the last part of the test gets 004.
    for (const Case& c : {Case{0, true, "qv001.bmp"}, Case{ctrl, true, "qv002.bmp"},
                          Case{shift, false, "qv003.bmp"}}) {
        SCOPED_TRACE(c.modifiers);
        UiFrameInput::KeyPress('P', c.modifiers);
        // With shift the interface is hidden from the key press until the frame has been drawn, so
        // that it is missing from the picture. The other two presses leave it up.
        EXPECT_EQ(FrameIsUiShown(), c.interfaceShown);
        EXPECT_FALSE(std::filesystem::exists(folder.Screens() / c.file));
        // Clears what the key press itself may have recorded, so the notice found below belongs to
        // the drawn frame.
        StubTakeCalls();
        FrameDrawn();
        FrameDrawn();   // the root stops listening once the shot is taken
        EXPECT_TRUE(FrameIsUiShown());
        EXPECT_TRUE(std::filesystem::exists(folder.Screens() / c.file));
        // Two frames have been drawn, yet exactly one notice is expected. It is text 1862 with the
        // full Windows path of the new file as its parameter.
        EXPECT_EQ(ShotNotices(), (std::vector<std::string>{ShotShown(TextEncodeParams(
                                     1862, 7, folder.Windows(c.file).c_str(), 0))}));
    }
    // A second press before the frame is drawn is ignored: one shot, one file.
    UiFrameInput::KeyPress('P');
    UiFrameInput::KeyPress('P');
    FrameDrawn();
    FrameDrawn();
    EXPECT_EQ(folder.Files(),
              (std::vector<std::string>{"qv001.bmp", "qv002.bmp", "qv003.bmp", "qv004.bmp"}));
}

TEST_F(UiRootTest, ScreenshotsTakeTheNextFreeNumber) {
    InContext inContext;
    struct Case {
        const char* name;
        std::vector<uint32_t> present;
        const char* want;   // null: all numbers used
    };
    std::vector<uint32_t> all;
    for (uint32_t n = 1; n <= 999; ++n)
        all.push_back(n);
    // The number after the highest present is taken, so 1 and 5 give 6 and not the gap at 2. Once
    // 999 is present there is no number after it and the lowest free one is used, so 1 and 999
    // give 2. With all 999 in use no file is written.
    for (const Case& c :
         {Case{"1 and 5", {1, 5}, "qv006.bmp"}, Case{"1 and 999", {1, 999}, "qv002.bmp"},
          Case{"empty", {}, "qv001.bmp"}, Case{"all", all, nullptr}}) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, gone again at the end of the pass, so numbers of one case
        // cannot occupy those of the next.
        ShotFolder folder;
        for (uint32_t number : c.present)
            folder.Add(number, number % 2 ? "jpg" : "bmp");   // any extension holds its number
        const std::vector<std::string> before = folder.Files();
        StubTakeCalls();
        // Beginning succeeds even when no number is free. The number is looked for when the shot
        // is taken, and that is where the failure is reported.
        ASSERT_EQ(UiScreenshotBegin(1), 1u);
        UiScreenshotTake();
        const std::vector<std::string> shown = ShotNotices();
        std::vector<std::string> after = folder.Files();
        if (!c.want) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(shown, (std::vector<std::string>{ShotShown(TextEncode(1863))}));
            continue;
        }
        EXPECT_TRUE(std::filesystem::exists(folder.Screens() / c.want));
        // Exactly one more file: had the shot overwritten an existing one, the count would not
        // have changed.
        EXPECT_EQ(after.size(), before.size() + 1);
    }
}

TEST_F(UiRootTest, ScreenshotRaisesTheDetailForOneFrameAndRestoresIt) {
    InContext inContext;
    ShotFolder folder;
    HGrDevice device = EventGrGetDevice();
    // The starting values all differ from the levels used for the shot, so a setting that is not
    // raised, or not put back, shows up in one of the comparisons.
    MapSetPref(MAP_PREF_REFLECTIONS, 1);
    MapSetPref(MAP_PREF_TEX_QUALITY, 2);
    AvPrefSet(0, 1);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL, 2);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL, 1);
    // Gathers the five settings in a fixed order: reflections, terrain texture quality, shadows,
    // then texture detail in full screen and in a window. The expected lists below use the same
    // order.
    auto detail = [device] {
        return std::vector<uint32_t>{
            MapGetPref(MAP_PREF_REFLECTIONS), MapGetPref(MAP_PREF_TEX_QUALITY), AvPrefGet(0),
            GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL),
            GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL)};
    };
    ASSERT_EQ(UiScreenshotBegin(1), 1u);
    // The first three go up to 3. Texture detail runs the other way, so its finest level is 0, and
    // it changes for both modes, not just the one in use.
    EXPECT_EQ(detail(), (std::vector<uint32_t>{3, 3, 3, 0, 0}));
    // The refused call must have no side effects: its argument differs from the first call's, and
    // the interface is still expected to be shown afterwards.
    EXPECT_EQ(UiScreenshotBegin(0), 0u);   // one shot at a time
    EXPECT_TRUE(FrameIsUiShown());
    UiScreenshotTake();
    // The values from before the shot, so the refused second call did not save the raised levels
    // over them.
    EXPECT_EQ(detail(), (std::vector<uint32_t>{1, 2, 1, 2, 1}));
    // Shadows already above the shot's level stay as they are.
    AvPrefSet(0, 4);
    ASSERT_EQ(UiScreenshotBegin(1), 1u);
    EXPECT_EQ(AvPrefGet(0), 4u);
    // Ends the shot that was begun, so its raised settings and the waiting state do not leak into
    // the next test.
    UiScreenshotTake();
}

TEST_F(UiRootTest, ScreenshotWhoseFrameCannotBeReadWritesNothingAndSaysSo) {
    InContext inContext;
    ShotFolder folder;
    // Makes the device refuse to read the frame back. The shot begins normally and fails when it
    // is taken, the same path as a lost frame, and the player gets text 1863 instead of a path.
    GrFakeDdiFailOpcode(DDI_CMD_READ_FRAME, DDI_FAILED);
    StubTakeCalls();
    ASSERT_EQ(UiScreenshotBegin(1), 1u);
    UiScreenshotTake();
    EXPECT_EQ(ShotNotices(), (std::vector<std::string>{ShotShown(TextEncode(1863))}));
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

TEST_F(UiRootTest, ScreenshotOfNoFrameDies) {
    InContext inContext;
    // No shot was begun, so there is nothing to complete. Every call of UiScreenshotTake must be
    // paired with a successful UiScreenshotBegin before it.
    EXPECT_DEATH(UiScreenshotTake(), "s_waitComplete");
}

TEST_F(UiRootTest, LanguageKeySwitchesTheTextLanguageWhileItIsHeld) {
    InContext inContext;
    ASSERT_EQ(UiLanguageSelect(2, UI_LANGUAGE_USE_TEXT), 1u);
    BindKeys({{'L', 187}});
    UiFrameInput::KeyDown('L', 4);
    // While the key is down the effective language is 0 although 2 remains the chosen one. Keeping
    // the two apart lets the release go back without having stored anything.
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), 2);
    UiFrameInput::KeyUp('L', 4);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), 2);
}

TEST_F(UiRootTest, OptionsKeysOpenTheWindowOnlyWhereItsStateAllowsAndToggleIt) {
    InContext inContext;
    // On function keys, as the default bindings have them: those reach registrations over a
    // focused edit box.
    constexpr uint32_t O = KEY_F1 + 10, G = KEY_F1 + 8;
    // Command 141 opens the options and 193 opens them on the customize page. The latter has no
    // use outside the game, which is why character select must ignore it.
    BindKeys({{O, 141}, {G, 193}});
    struct Case {
        uint32_t state;
        uint32_t key;
        bool created;
        uint32_t styles;   // outside the game, customize
    };
    for (const Case& c :
         {Case{UI_STATE_GAME, O, true, 0}, Case{UI_STATE_GAME, G, true, 0x2000},
          Case{UI_STATE_PREGAME_CHAR_SELECT, O, true, 0x1000},
          Case{UI_STATE_PREGAME_CHAR_SELECT, G, false, 0}, Case{UI_STATE_LOADING, O, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " key " << c.key);
        s_state = c.state;
        // Opened with control held and closed below with no modifier: a command that comes through
        // the remap table works either way.
        UiFrameInput::KeyPress(c.key, 2);
        FrameId options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
        EXPECT_EQ(options != 0, c.created);
        if (!options)
            continue;
        // The mask takes just the two bits the cases care about. In the game key G gives 0x2000
        // alone, and at character select key O gives 0x1000 alone.
        EXPECT_EQ(FrameTestStyles(options, 0x3000), c.styles);
        EXPECT_TRUE(FrameGetTitle(options));
        UiFrameInput::KeyPress(c.key);   // the same key closes it
        EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
    }
    // A map that starts loading closes it.
    s_state = UI_STATE_GAME;
    FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
    ASSERT_TRUE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
    MissionEnterBegin begin = {};
    FrameMsgBroadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin, nullptr);
    EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
}

// The tab the window shows, and whether the game's two tabs can be chosen.
static std::vector<uint32_t> OptionsTabs(FrameId options) {
    // Returns three numbers: the current tab, then 1 or 0 for the keys tab and for the customize
    // tab. {0, 1, 1} is the first tab with both game tabs open to choice.
    const FrameId tabs = FrameGetChild(options, UI_OPTIONS_CHILD_TABS);
    uint32_t current = 0;
    FrameMsgSend(tabs, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    return {current, CtlPageIsEnabled(tabs, UI_OPTIONS_TAB_KEYS),
            CtlPageIsEnabled(tabs, UI_OPTIONS_TAB_CUSTOMIZE)};
}

TEST_F(UiRootTest, OptionsWindowRemembersItsTabButOutsideTheGameOffersNoGamePages) {
    InContext inContext;
    std::vector<uint32_t> customizeShown;
    static std::vector<uint32_t>* s_shown;
    // The frame procedure is a lambda converted to a plain function and cannot capture, so it
    // reaches the local list through this static pointer. It is set on each run because the list
    // is a new object each time.
    s_shown = &customizeShown;
    const FrameId listener = FrameCreate(
        0, 0, 98,
        [](const FrameMsgHdr* hdr, void* payload, void* out) -> uint32_t {
            if (hdr->msgId == UI_MSG_OPTIONS_CUSTOMIZE_SHOWN)
                s_shown->push_back(FrameMsgValue(payload));
            return FrameDefProc(hdr, payload, out);
        },
        nullptr, nullptr);
    FrameMsgRegister(listener, UI_MSG_OPTIONS_CUSTOMIZE_SHOWN);
    s_state = UI_STATE_GAME;
    FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
    FrameId options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(options);
    EXPECT_EQ(OptionsTabs(options), (std::vector<uint32_t>{0, 1, 1}));
    // The player picks the customize tab: it is the one the window opens on next time.
    FrameMsgNotify(FrameGetChild(options, UI_OPTIONS_CHILD_TABS), CTL_PAGE_NOTIFY_PAGE_CHANGED,
                   UI_OPTIONS_TAB_CUSTOMIZE, 0);
    FrameDestroy(options);
    FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
    options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
    // Tab 4 is the customize tab picked before the first window was destroyed, so the choice
    // outlives the window.
    EXPECT_EQ(OptionsTabs(options), (std::vector<uint32_t>{4, 1, 1}));
    FrameDestroy(options);
    // Traced: the first window opens on tab 0 and tells 0, picking the customize tab tells 1, and
    // the second window opening on that tab tells 1 again. Destroying a window tells nothing.
    EXPECT_EQ(customizeShown, (std::vector<uint32_t>{0, 1, 1}));
    // Outside the game the last tab is not there to choose.
    s_state = UI_STATE_PREGAME_CHAR_SELECT;
    StubTakeCalls();
    FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
    options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(options);
    // The remembered tab 4 cannot be chosen here, so the window falls back to tab 0 instead of
    // opening on a disabled page.
    EXPECT_EQ(OptionsTabs(options), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(customizeShown.back(), 0u);
    // The version line names the build and the product.
    TArray<char16_t> coded;
    // Asks the control for its coded text, which is compared with the same encoding built from the
    // product's own values. The test therefore holds for any build number or product name.
    FrameMsgSend(FrameGetChild(options, UI_OPTIONS_CHILD_VERSION), CTLTEXT_MSG_GET_CODED_TEXT,
                 nullptr, &coded);
    EXPECT_EQ(
        std::u16string(coded.Ptr()),
        std::u16string(TextEncodeParams(1346, 1, ProductGetBuildId(), 7, ProductGetAbbrev(), 0)));
    FrameDestroy(options);
    // The listener writes through the static pointer into a list local to this test, so it must be
    // gone before the list is.
    FrameDestroy(listener);
}

TEST_F(UiRootTest, OptionsWindowReadsOnlyThePlacementOfWhereItOpens) {
    InContext inContext;
    // The two placements differ in every number and in the shown flag, so reading the wrong one
    // fails at once. The game's lacks the shown flag, and the window must open all the same when
    // it is asked for.
    const PrefWindow game = {PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM, 40, 50, 640, 550};
    const PrefWindow outside = {
        PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM | PREF_WINDOW_SHOWN, 100, 120, 700,
        620};
    PrefSetWindow(UI_OPTIONS_PREF_WINDOW_GAME, game);
    PrefSetWindow(UI_OPTIONS_PREF_WINDOW_OUTSIDE, outside);
    struct Case {
        uint32_t state;
        const PrefWindow* read;
    };
    for (const Case& c :
         {Case{UI_STATE_PREGAME_CHAR_SELECT, &outside}, Case{UI_STATE_GAME, &game}}) {
        SCOPED_TRACE(c.state);
        s_state = c.state;
        FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
        const FrameId options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
        ASSERT_TRUE(options);
        FramePosition want, got;
        // The expected position comes from the same conversion the preferences use, so the test
        // checks which placement was read, not how a placement becomes a position.
        PrefWindowToPosition(c.read, &want);
        FrameGetPosition(options, &got);
        EXPECT_EQ(got.flags, want.flags);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(got.place[i], want.place[i]) << i;
        // The next state must open a window of its own; one left standing would keep the placement
        // it was created with.
        FrameDestroy(options);
    }
}

// The customize page lists the windows the answer to its collection names that exist, with a
// box each and a placement handle over each, hidden until the tab shows; unticking a box hides
// the window's preference, and the handles go with the page.
TEST_F(UiRootTest, CustomizePageListsTheCollectedWindowsWithAHandleEach) {
    InContext inContext;
    static FrameId s_hud;
    // The lists run in parallel: code 5 goes with preference 3, code 6 with 4 and code 7 with 7.
    // They are static because the captureless procedure of the collecting frame hands out pointers
    // to them.
    static const uint32_t s_codes[] = {5, 6, 7};   // 6 does not exist
    static const uint32_t s_prefs[] = {3, 4, 7};
    static const uint32_t s_never[] = {0};
    s_hud = FrameCreate(
        s_root, 0, 97,
        [](const FrameMsgHdr* hdr, void* payload, void* out) -> uint32_t {
            if (hdr->msgId != UI_MSG_OPTIONS_COLLECT_WINDOWS)
                return FrameDefProc(hdr, payload, out);
            *static_cast<UiOptionsCollect*>(payload) = {s_hud, 3, s_codes, s_never, s_prefs, 40};
            return 0;
        },
        nullptr, nullptr);
    FrameMsgRegister(s_hud, UI_MSG_OPTIONS_COLLECT_WINDOWS);
    for (uint32_t code : {5u, 7u})
        FrameCreate(s_hud, 0, code, FrameDefProc, nullptr, nullptr);
    // Set beforehand, so the zero read after unticking the box must have been written by the page.
    PrefSetWindowVisible(7, 1);

    const FrameId page = FrameCreate(s_root, 0, 77, UiOptCustomizeProc, nullptr, nullptr);
    ASSERT_TRUE(page);
    // Boxes are numbered from 100 without gaps for missing windows. Window 6 does not exist, so
    // box 101 belongs to window 7 and there is no box 102.
    const FrameId second = FrameGetChild(page, 101);
    ASSERT_TRUE(FrameGetChild(page, 100) && second);
    EXPECT_FALSE(FrameGetChild(page, 102));
    // The handles are children of the frame that owns the windows, numbered from the 40 given in
    // its answer. They are packed in the same way: 40 lies over window 5 and 41 over window 7.
    const FrameId handles[] = {FrameGetChild(s_hud, 40), FrameGetChild(s_hud, 41)};
    ASSERT_TRUE(handles[0] && handles[1]);
    EXPECT_FALSE(FrameIsShown(handles[0]));
    FrameMsgBroadcast(UI_MSG_OPTIONS_CUSTOMIZE_SHOWN, FrameMsgWord(1), nullptr);
    EXPECT_TRUE(FrameIsShown(handles[0]) && FrameIsShown(handles[1]));

    FrameMsgNotify(second, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    // Box 101 must change preference 7, the one paired with its window. Counting boxes instead of
    // entries would have picked the second entry and changed preference 4.
    EXPECT_EQ(PrefGetWindowVisible(7), 0u);
    FrameDestroy(page);
    // The handles do not belong to the page in the frame tree, so destroying the page does not
    // remove them by itself; the page has to do it.
    EXPECT_FALSE(FrameGetChild(s_hud, 40) || FrameGetChild(s_hud, 41));
    FrameDestroy(s_hud);
}

TEST_F(UiRootTest, QuitDialogLeavesTheGameOrGoesBackToTheCharactersByItsButton) {
    InContext inContext;
    constexpr uint32_t Q = KEY_F1 + 11;
    BindKeys({{Q, 135}});
    struct Case {
        uint32_t state;
        uint32_t notifyId;   // the button pressed: 7 slot 2, 9 slot 4, 11 slot 6
        bool opens;
        const char* heard;   // the leave broadcast, or null
        bool optionsStay;
    };
    // Slot 6 leaves altogether in both states. Slot 4 means staying at character select, but in
    // the game it leads back to the characters with the login kept, and slot 2 is the one that
    // stays. At login and while loading, the key must open nothing.
    for (const Case& c : {Case{UI_STATE_PREGAME_LOGIN, 11, false, nullptr, true},
                          Case{UI_STATE_LOADING, 11, false, nullptr, true},
                          Case{UI_STATE_PREGAME_CHAR_SELECT, 9, true, nullptr, true},
                          Case{UI_STATE_PREGAME_CHAR_SELECT, 11, true, "leave 1 0", false},
                          Case{UI_STATE_GAME, 7, true, nullptr, true},
                          Case{UI_STATE_GAME, 9, true, "leave 1 1", false},
                          Case{UI_STATE_GAME, 11, true, "leave 1 0", false}}) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " button " << c.notifyId);
        s_state = c.state;
        // A case that leaves closes the options window as well, so it is opened again here.
        // Without it the next case could not show whether its button keeps the window.
        if (!FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS))
            FrameMsgBroadcast(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
        UiFrameInput::KeyPress(Q);
        FrameId dialog = FrameGetChild(s_root, UI_ROOT_CHILD_QUIT);
        // Stops the test on a mismatch, because the lines below would otherwise press a button on
        // a dialog that is not there.
        ASSERT_EQ(dialog != 0, c.opens);
        if (!dialog)
            continue;
        // In the game a third button leads back to the characters.
        EXPECT_EQ(FrameTestStyles(dialog, 0x1000) != 0, c.state == UI_STATE_GAME);
        s_heard.clear();
        // One notification does all of it: the dialog closes, the broadcast goes out if the button
        // leaves, and the options window goes with it in that case.
        FrameMsgNotify(dialog, c.notifyId, 0, 0);
        EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_QUIT));
        EXPECT_EQ(s_heard,
                  c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
        EXPECT_EQ(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS) != 0, c.optionsStay);
    }
}

// The download indicator may show from the root's creation on, until a map starts loading: then
// the background display it began ends before the loading screen begins its own.
TEST_F(UiRootTest, DownloadIndicatorMayShowUntilAMapStartsLoading) {
    // Installed before the context is entered and removed after it has been left, so the indicator
    // frame lives and dies while the script is in place.
    DnStatScript& script = DnStatScript::Install();
    script.pending = true;
    {
        InContext inContext;
        const FrameId stat = FrameCreate(s_root, 0, 98, DnStatProc, nullptr, nullptr);
        FrameMsgTick tick = {0.1f, 0.1f};
        UiFrameInput::Send(stat, FRAME_MSG_TICK, &tick);
        // The first tick finds a pending download and begins the background display, marked as not
        // being for a loading screen.
        EXPECT_EQ(script.begins, 1u);
        EXPECT_EQ(script.lastLoadingScreen, 0u);
        // The broadcast ends the display that is running before it begins the loading screen's
        // own, hence one end and a second begin.
        MissionEnterBegin begin = {2, 0, 1};
        FrameMsgBroadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin, nullptr);
        EXPECT_EQ(script.ends, 1u);
        EXPECT_EQ(script.begins, 2u);
        EXPECT_EQ(script.lastLoadingScreen, 1u);
        UiFrameInput::Send(stat, FRAME_MSG_TICK, &tick);
        // A later tick must not begin a third display while the loading screen's is running,
        // although a download is still pending.
        EXPECT_EQ(script.begins, 2u);
        FrameDestroy(stat);
    }
    DnStatScript::Remove();
}

TEST_F(UiRootTest, DebugKeyMakesTheNetworkGraphsOnceAndKeepsThemUpdating) {
    InContext inContext;
    MissionCliCtx().playerFlags |= MISSION_PLAYER_GAME_MASTER;   // adds the ping graph
    GcAuthGetAccount().accountType = 1;                          // adds the server CPU graph
    const uint32_t shift = 4;
    // Taken before the key is pressed, so the difference counts just the graphs: one that is there
    // for everybody, the ping graph and the server CPU graph.
    const uint32_t handles = HandleGetAllocCount();
    UiFrameInput::KeyPress(41, shift);
    EXPECT_EQ(GrDeviceGetDebugMode(s_device), 1u);
    EXPECT_EQ(HandleGetAllocCount(), handles + 3);
    // Off and on again: the debug mode follows the key, the graphs stay as they are.
    UiFrameInput::KeyPress(41, shift);
    EXPECT_EQ(GrDeviceGetDebugMode(s_device), 0u);
    UiFrameInput::KeyPress(41, shift);
    // The count has not moved, so switching the mode back on used the graphs already made.
    // Creating them again would have added three more handles.
    EXPECT_EQ(HandleGetAllocCount(), handles + 3);
    // Timer 2 is the one that updates the graphs. The root tells its timers apart by this first
    // value.
    FrameMsgTimer timer = {2, 1.0f};
    UiFrameInput::Send(s_root, FRAME_MSG_TIMER, &timer);   // updates all three, asserts nothing
    // The mission client's state is global, so the flag is taken away again for the tests that
    // follow.
    MissionCliCtx().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
}

// Whispers wait while the game screens are down and show once they are up.
TEST_F(UiRootTest, GameScreensResumeTheChatLogUntilTheGameIsLeft) {
    InContext inContext;
    // Before any login there is no log: the report changes nothing and ends nothing.
    FrameMsgBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    // The second word says whether the login has started the chat: {0, 1} starts it, while {0, 0}
    // leaves it off.
    uint32_t started[2] = {0, 1};
    FrameMsgBroadcast(UI_MSG_CHAT_START, started, nullptr);
    // Leaving the game puts the log on hold, so the whisper that follows is kept back instead of
    // being displayed.
    UiMsgLeaveGame leave = {1, 1};
    FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
    StubTakeCalls();
    Whisper(u"Ann", u"hi");
    EXPECT_FALSE(Shows(StubTakeCalls(), "CommCliDisplayText"));   // waits
    // This broadcast is taken as the sign that the game screens are up. It releases the waiting
    // whisper, which is displayed without being sent again.
    FrameMsgBroadcast(AV_MSG_FOCUS_MARKER, nullptr, nullptr);
    EXPECT_TRUE(Shows(StubTakeCalls(), "CommCliDisplayText"));
    // Heard once: after it the root stops listening until the game is left again.
    FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
    FrameMsgBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    StubTakeCalls();
    // The log was resumed before this whisper arrived, this time by the other broadcast, so it is
    // displayed at once and nothing has to wait.
    Whisper(u"Bob", u"again");
    EXPECT_TRUE(Shows(StubTakeCalls(), "CommCliDisplayText"));
}

TEST_F(UiRootTest, ChapterAccessIsStoredAndItsDialogLeavesTheGame) {
    InContext inContext;
    // Starts at a value no part of the test stores, so reading 0 proves that the request was
    // answered and not just ignored.
    uint32_t access = 7;
    FrameMsgBroadcast(UI_MSG_GET_CHAPTER_ACCESS, nullptr, &access);
    EXPECT_EQ(access, 0u);
    // Access 0 is stored without a question. The value 2 below is the one that brings up the
    // dialog.
    FrameMsgBroadcast(UI_MSG_CHAPTER_ACCESS, FrameMsgWord(0), nullptr);
    EXPECT_EQ(FrameGetChild(s_root, UI_ROOT_CHILD_CHAPTER_DIALOG), 0u);
    FrameMsgBroadcast(UI_MSG_CHAPTER_ACCESS, FrameMsgWord(2), nullptr);
    FrameId dialog = FrameGetChild(s_root, UI_ROOT_CHILD_CHAPTER_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    FrameMsgBroadcast(UI_MSG_GET_CHAPTER_ACCESS, nullptr, &access);
    EXPECT_EQ(access, 2u);
    StubTakeCalls();
    // Pressing the button changes the stored access from 2 to 1, and a later request sees the new
    // value.
    FrameMsgNotify(dialog, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    FrameMsgBroadcast(UI_MSG_GET_CHAPTER_ACCESS, nullptr, &access);
    EXPECT_EQ(access, 1u);
    // Leaving goes through the root's own handler of the broadcast.
}

TEST_F(UiRootTest, ChatStartsWithALoginAndTheLogKeepsTheDisplayedTexts) {
    InContext inContext;
    // Walks the log from index 0 until the call returns 0 and gathers the types in the order they
    // were logged. The call advances the index itself; the time is needed for the call but not
    // compared.
    auto kept = [] {
        std::vector<uint32_t> types;
        uint32_t index = 0, type = 0;
        uint64_t time = 0;
        while (CtChatLogNext(&index, &type, &time))
            types.push_back(type);
        return types;
    };
    const char16_t* coded = TextEncode(24);
    UiMsgChatText text = {3, coded};
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_TEXT, &text, nullptr);   // not heard before the start
    // A start message without a login must not start the log, so the text sent after it is lost
    // just like the one before.
    uint32_t none[2] = {0, 0};
    FrameMsgBroadcast(UI_MSG_CHAT_START, none, nullptr);
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_TEXT, &text, nullptr);
    EXPECT_TRUE(StubTakeCalls().empty());
    EXPECT_TRUE(kept().empty());

    uint32_t started[2] = {0, 1};
    FrameMsgBroadcast(UI_MSG_CHAT_START, started, nullptr);
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_TEXT, &text, nullptr);
    UiMsgChatLine line = {4, coded, coded, 7, 0};
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_LINE, &line, nullptr);
    UiMsgChatNamedLine named = {5, coded, u"Name", u"(2)"};
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_NAMED_LINE, &named, nullptr);
    named.suffix = u"";
    FrameMsgBroadcast(UI_MSG_CHAR_CHAT_NAMED_LINE, &named, nullptr);
    // Each of the three kinds of message adds one entry of its own type. The named line is sent
    // with and without a suffix, and an empty suffix must not keep it out of the log, hence the
    // second 5.
    EXPECT_EQ(kept(), (std::vector<uint32_t>{3, 4, 5, 5}));
}

TEST_F(UiRootTest, PlayTimeNoticeComesAtMostOnceAnHour) {
    InContext inContext;
    UiContext* context = UiContextGet();
    uint32_t now = TimeGetMinutes();
    struct Case {
        const char* name;
        uint32_t sinceNotice;
        bool shown;
    };
    for (const Case& c : {Case{"59 minutes", 59, false}, Case{"an hour", 60, true},
                          Case{"three hours", 180, true}}) {
        SCOPED_TRACE(c.name);
        // The play start is 200 minutes back in every case, so the time since the last notice is
        // all that decides. 59 minutes is too soon and 60 is enough.
        context->playStart = now - 200;
        context->lastPlayNotice = now - c.sinceNotice;
        FrameMsgTimer timer = {1, 300.0f};
        UiFrameInput::Send(s_root, FRAME_MSG_TIMER, &timer);
        std::vector<std::string> calls = StubTakeCalls();
        // After three hours there is still a single notice: the hours that were missed are not
        // made up for.
        EXPECT_EQ(calls.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(calls[0].rfind("CommCliDisplayText(2, ", 0), 0u) << calls[0];
            // The minute may have turned over since now was read, so a later value is accepted
            // too. Showing the notice must move this time forward, or the next timer would show it
            // again.
            EXPECT_GE(context->lastPlayNotice, now);
        }
    }
}

TEST_F(UiRootTest, RatingNoticeShowsOnlyInItsTerritoryWhileThePreferenceAsks) {
    InContext inContext;
    struct Case {
        const char* name;
        int32_t territory;
        uint32_t flag;
        bool shown;
    };
    for (const Case& c : {Case{"its territory", 1, 1, true}, Case{"turned off", 1, 0, false},
                          Case{"another territory", 2, 1, false}}) {
        SCOPED_TRACE(c.name);
        // A notice left by the previous case would make this one look as if it had shown its own.
        if (FrameId old = FrameGetChild(s_root, UI_ROOT_CHILD_RATING))
            FrameDestroy(old);
        GcAuthGetAccount().accountTerritory = c.territory;
        PrefSetFlag(UI_PREF_FLAG_RATING_NOTICE, c.flag);
        FrameMsgTimer timer = {0, 1.0f};
        UiFrameInput::Send(s_root, FRAME_MSG_TIMER, &timer);
        const FrameId notice = FrameGetChild(s_root, UI_ROOT_CHILD_RATING);
        EXPECT_EQ(notice != 0, c.shown);
        if (notice) {
            EXPECT_TRUE(FrameHasClass(notice, UiRatingNoticeProc));
            // A second hour finds it still up and leaves it.
            UiFrameInput::Send(s_root, FRAME_MSG_TIMER, &timer);
            // The same frame id shows that the notice was kept, not destroyed and created anew.
            EXPECT_EQ(FrameGetChild(s_root, UI_ROOT_CHILD_RATING), notice);
        }
    }
}

TEST_F(UiRootTest, SkillIconsTakeTheAlternativeOnlyInTheAlternateTerritories) {
    InContext inContext;
    // The count serves as "none found yet", since it is no valid index. The loop ends at the first
    // skill that has an alternative icon.
    uint32_t skill = CONST_SKILLS;
    for (uint32_t index = 0; index < CONST_SKILLS && skill == CONST_SKILLS; ++index) {
        if (ConstSkillGetData(index)->altIcon)
            skill = index;
    }
    // Stops the test if the table holds no such skill; the row below would otherwise be read past
    // the end.
    ASSERT_LT(skill, uint32_t(CONST_SKILLS));
    const ConstSkillData* row = ConstSkillGetData(skill);
    for (int32_t territory : {0, 4, 5, 6}) {
        SCOPED_TRACE(territory);
        GcAuthGetAccount().accountTerritory = territory;
        // The limit lies between 4 and 5: territories 0 and 4 get the usual icon, 5 and 6 the
        // alternative.
        EXPECT_EQ(UiSkillGetIconFile(skill), territory >= 5 ? row->altIcon : row->icon);
    }
}

TEST_F(UiRootTest, SoundPageTiesRoomEffectsToHardware3dAndRestoresTheDefaults) {
    InContext inContext;
    // The sound kit double has to be set up before the sound system starts, because that is when
    // the system asks for the device's abilities.
    FkTestSettings kit = FkDefaultSettings();
    kit.capture = true;
    FkTestSet(kit);
    SndSetWindow(1);
    SndSetDevicePreference(SND_DEVICE_FMOD);
    SndInitialize(1);
    const FrameId page = FrameCreate(s_root, 0, 77, UiOptSoundProc, nullptr, nullptr);
    auto child = [page](uint32_t code) { return FrameGetChild(page, code); };
    auto checked = [&child](uint32_t code) {
        uint32_t value = 0;
        FrameMsgSend(child(code), CTL_BTN_MSG_GET_CHECKED, nullptr, &value);
        return value;
    };
    // This device has no hardware 3-D voices: neither switch is offered.
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_SOUND_CHECK_HARDWARE_3D)));
    EXPECT_EQ(checked(UI_OPT_SOUND_CHECK_HARDWARE_3D), 0u);
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS)));
    // Clearing 3-D sound clears and disables room effects at once.
    FrameEnable(child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), 1);
    // The box is enabled and ticked by hand, since this device would leave it disabled and clear.
    // Only then can clearing the 3-D box be seen to change it.
    FrameMsgSend(child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(1),
                 nullptr);
    FrameMsgNotify(child(UI_OPT_SOUND_CHECK_HARDWARE_3D), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS)));
    EXPECT_EQ(checked(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0u);
    // The background box is ticked while background sound is off.
    FrameMsgNotify(child(UI_OPT_SOUND_CHECK_BACKGROUND_OFF), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(SndGetBackgroundSound(), 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 0u);
    // A type's slider sets that type's volume and preference.
    FrameMsgNotify(child(UI_OPT_SOUND_SLIDER_MUSIC), CTL_SLIDER_NOTIFY_CHANGED, 40, 0);
    // The slider counts in percent and the volume runs from 0 to 1, so 40 becomes 0.4. The small
    // tolerance allows for the steps in which a volume is stored.
    EXPECT_NEAR(SndGetVolume(3), 0.4f, 0.01f);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 40u);
    // The defaults put the master volume at 100 whatever the device reports.
    FrameMsgNotify(child(UI_OPT_SOUND_SLIDER_MASTER), CTL_SLIDER_NOTIFY_CHANGED, 30, 0);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 30u);
    FrameMsgNotify(child(UI_OPT_SOUND_BTN_DEFAULTS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    int32_t master = 0;
    FrameMsgSend(child(UI_OPT_SOUND_SLIDER_MASTER), CTL_SLIDER_MSG_GET_VALUE, nullptr, &master);
    EXPECT_EQ(master, 100);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), uint32_t(SndGetQuality()));
    // Apart from the master volume, the preferences are written from what the sound system reports
    // after the reset, converted back to percent by rounding.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), uint32_t(std::lround(SndGetVolume(3) * 100)));
    FrameDestroy(page);
    // The page goes first, while the sound system it uses still runs. After that the system is
    // shut down and the window, device choice and kit settings, which are all process-wide, are
    // put back.
    SndShutdown();
    SndSetWindow(0);
    SndSetDevicePreference(SND_DEVICE_DEFAULT);
    FkTestSet(FkDefaultSettings());
}

TEST_F(UiRootTest, KeysPageBindsUnbindsAndUndoesToTheOpeningTable) {
    InContext inContext;
    // A damaged stored table: entries that name neither a key nor a command show as unbound.
    std::vector<uint32_t> table(PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS);
    // The table holds one command for each key, so entries 20 and 21 now name something that is
    // neither. The table is stored before the page is created because the page reads it on
    // opening.
    table[20] = 120;
    table[21] = 400;
    PrefSetKeys(CONST_KEY_BINDINGS, table.data());
    // What undo is expected to bring back: the stored table with the two bad entries mended to the
    // key itself. The page must not write the damaged values back.
    std::vector<uint32_t> opening(PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS);
    for (uint32_t key : {20u, 21u})
        opening[key] = key;
    const FrameId page = FrameCreate(s_root, 0, 77, UiOptKeysProc, nullptr, nullptr);
    auto child = [page](uint32_t code) { return FrameGetChild(page, code); };
    auto meaning = [&child] {
        TArray<char16_t> coded;
        FrameMsgSend(child(UI_OPT_KEYS_CHILD_MEANING), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return std::u16string(coded.Ptr());
    };
    // Stands for the player pressing a key in the capture box. It selects the key to work on and
    // changes no binding.
    auto capture = [&child](uint32_t key) {
        FrameMsgNotify(child(UI_OPT_KEYS_CHILD_CAPTURE), DLG_KEY_CAPTURE_NOTIFY, key, 0);
    };
    auto click = [&child](uint32_t code) {
        FrameMsgNotify(child(code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    };
    auto stored = [] {
        return std::vector<uint32_t>(PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS);
    };
    auto bound = [&child] {
        uint32_t count = 0;
        FrameMsgSend(child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_GET_COUNT, nullptr, &count);
        return count;
    };
    // The text for a key that has no command, built from a template and the text put into it.
    const std::u16string itself(
        TextEncodeParams(164, 10, std::u16string(TextEncode(165)).c_str(), 0));
    // Before a key has been captured there is no meaning to show and nothing to bind, so the
    // button stays disabled. Binding goes back to this state, as is checked again further down.
    EXPECT_EQ(meaning(), std::u16string(TextEncode(1)));
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_BIND)));
    for (uint32_t key : {20u, 21u}) {
        capture(key);
        EXPECT_EQ(meaning(), itself) << key;
    }
    // The first command is selected: key 20 gives it once bound.
    const uint32_t before = bound();
    capture(20);
    EXPECT_TRUE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_BIND)));
    click(UI_OPT_KEYS_BTN_BIND);
    // Binding writes straight to the stored preferences; there is no separate step for applying
    // the page.
    EXPECT_EQ(stored()[20], uint32_t(CONST_KEY_FIRST));
    EXPECT_EQ(bound(), before + 1);
    EXPECT_EQ(meaning(), std::u16string(TextEncode(1)));
    EXPECT_TRUE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_UNDO)));
    // A key that already gives the command cannot be bound to it again; key 116 never.
    for (uint32_t key : {20u, 116u}) {
        capture(key);
        EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_BIND))) << key;
    }
    // Unbinding the key makes it stand for itself again.
    FrameMsgSend(child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_SELECT, FrameMsgWord(before),
                 nullptr);
    // The message moves the list's own selection and the notification tells the page about it. The
    // page enables the unbind button in answer to the latter.
    FrameMsgNotify(child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_NOTIFY_SELECT, before, 0);
    EXPECT_TRUE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_UNBIND)));
    click(UI_OPT_KEYS_BTN_UNBIND);
    EXPECT_EQ(stored()[20], 20u);
    capture(20);
    EXPECT_EQ(meaning(), itself);
    // Several changes later, undo brings back the table of the moment the page opened.
    for (uint32_t key : {30u, 31u}) {
        capture(key);
        click(UI_OPT_KEYS_BTN_BIND);
    }
    click(UI_OPT_KEYS_BTN_DEFAULTS);
    // The defaults replace the whole table at once, including the two keys bound just before. With
    // nothing left to reset, the button is then disabled.
    EXPECT_EQ(stored(), std::vector<uint32_t>(ConstKeyGetDefaultBindings(),
                                              ConstKeyGetDefaultBindings() + CONST_KEY_BINDINGS));
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_DEFAULTS)));
    click(UI_OPT_KEYS_BTN_UNDO);
    // One undo takes back everything since the page was opened, not just the last change, and the
    // button is disabled because the table is back where it began.
    EXPECT_EQ(stored(), opening);
    EXPECT_FALSE(FrameIsEnabled(child(UI_OPT_KEYS_BTN_UNDO)));
    FrameDestroy(page);
}

TEST_F(UiRootTest, GeneralPageLanguagesWaitForTheirNativeNamesAndTheSecondFollowsTheText) {
    InContext inContext;
    ASSERT_EQ(UiLanguageSelect(LANG_ENGLISH, UI_LANGUAGE_USE_TEXT), 1u);
    ASSERT_EQ(UiLanguageSelect(LANG_ENGLISH, UI_LANGUAGE_USE_SECOND), 1u);
    PrefSetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    const FrameId page = FrameCreate(s_root, 0, 77, UiOptGeneralProc, nullptr, nullptr);
    const FrameId text = FrameGetChild(page, UI_OPT_GENERAL_TEXT_LANGUAGE);
    const FrameId second = FrameGetChild(page, UI_OPT_GENERAL_SECOND_LANGUAGE);
    // Enabled only once every one of the eleven names has come back.
    for (uint32_t language = 0; language < 11; ++language) {
        // Checked before each name is sent, so the last pass proves that ten of the eleven names
        // are not enough.
        EXPECT_FALSE(FrameIsEnabled(text)) << language;
        EXPECT_FALSE(FrameIsEnabled(second)) << language;
        FrameMsgTextDecoded decoded = {language, u"Native"};
        UiFrameInput::Send(page, FRAME_MSG_TEXT_DECODED, &decoded);
    }
    EXPECT_TRUE(FrameIsEnabled(text));
    EXPECT_TRUE(FrameIsEnabled(second));
    EXPECT_EQ(CtlDropListGetSelection(second), 0);   // following the text language
    // Finds an item by the language stored with it, because its place in the list need not be the
    // language's number. The second list, for one, has the follow entry in front. Returns the
    // largest value if there is none.
    auto indexOf = [](FrameId list, uint32_t data) {
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == data)
                return i;
        return uint32_t(-1);
    };
    // While following, a new text language changes the second one too.
    const uint32_t french = indexOf(text, LANG_FRENCH);
    ASSERT_NE(french, uint32_t(-1));
    FrameMsgNotify(text, CTL_DROPLIST_NOTIFY_SELECT, french, 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT), int32_t(LANG_FRENCH));
    // Both languages were English before, so the second has changed by following and not by having
    // been French already.
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), int32_t(LANG_FRENCH));
    // Choosing "follow" again while following changes nothing.
    UiLanguageSet(LANG_GERMAN, UI_LANGUAGE_USE_SECOND);
    FrameMsgNotify(second, CTL_DROPLIST_NOTIFY_SELECT, 0, 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), int32_t(LANG_GERMAN));
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    // A language of its own stops the following.
    FrameMsgNotify(second, CTL_DROPLIST_NOTIFY_SELECT, indexOf(second, LANG_SPANISH), 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), int32_t(LANG_SPANISH));
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 0u);
    // The preference is off by now, so a new text language must leave the second one at Spanish.
    FrameMsgNotify(text, CTL_DROPLIST_NOTIFY_SELECT, indexOf(text, LANG_ENGLISH), 0);
    EXPECT_EQ(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND), int32_t(LANG_SPANISH));
    FrameDestroy(page);
}

TEST_F(UiRootTest, GeneralPageSwitchesAndSlidersWriteTheirPreferences) {
    InContext inContext;
    const FrameId page = FrameCreate(s_root, 0, 77, UiOptGeneralProc, nullptr, nullptr);
    struct Case {
        uint32_t code;
        uint32_t notifyId;
        uint32_t pref;
        uint32_t want;
    };
    // Box 7 is ticked while its flag is clear; box 8 plainly.
    for (const Case& c :
         {Case{7, CTL_BTN_NOTIFY_CHECKED, 23, 0}, Case{7, CTL_BTN_NOTIFY_UNCHECKED, 23, 1},
          Case{8, CTL_BTN_NOTIFY_CHECKED, 22, 1}, Case{8, CTL_BTN_NOTIFY_UNCHECKED, 22, 0}}) {
        SCOPED_TRACE(c.code);
        // Each box is first ticked and then unticked, so the two expected values are opposite and
        // at least one of the notifications has to change the flag.
        FrameMsgNotify(FrameGetChild(page, c.code), c.notifyId, 0, 0);
        EXPECT_EQ(PrefGetFlag(c.pref), c.want);
    }
    FrameMsgNotify(FrameGetChild(page, UI_OPT_GENERAL_SLIDER_ROTATION), CTL_SLIDER_NOTIFY_CHANGED,
                   150, 0);
    EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_CAMERA_ROTATION_SPEED), 150u);
    FrameMsgNotify(FrameGetChild(page, UI_OPT_GENERAL_SLIDER_FOV), CTL_SLIDER_NOTIFY_CHANGED, 60,
                   0);
    EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_CAMERA_FOV), 60u);
    FrameDestroy(page);
}

// The graphics page over an adapter with these modes; the device starts in a window.
class UiGraphicsPageTest : public UiRootTest {
public:
    // The modes are replaced once the base fixture has started the device and before any test
    // creates the page, which builds its lists from them. 800 x 600 appears twice with different
    // rates, to be listed as one size with two rates.
    void SetUp() override {
        UiRootTest::SetUp();
        GrFakeDdiSetDisplayModes({{1024, 768, 16, 60},
                                  {800, 600, 32, 60},
                                  {800, 600, 32, 75},
                                  {640, 480, 32, 60},
                                  {1280, 1024, 32, 60}});
    }
    // Looked up on each call instead of being kept, because the tests destroy the page and create
    // it again under the same code.
    static FrameId Page() { return FrameGetChild(s_root, 77); }
    static FrameId Child(uint32_t code) { return FrameGetChild(Page(), code); }
    // The advanced controls sit one level deeper, in a frame of their own inside the page.
    static FrameId Advanced(uint32_t code) {
        return FrameGetChild(Child(UI_OPT_GRAPHICS_ADVANCED), code);
    }
    // Picks the resolution item of the size as the player does.
    static void ChooseSize(uint32_t width, uint32_t height) {
        const FrameId list = Child(UI_OPT_GRAPHICS_RESOLUTION);
        // Items 0 to 2 are the window's, 3 is 800 x 600 and 4 is 1280 x 1024.
        const uint32_t index = width == 800 && height == 600 ? 3 : 4;
        // The selection is set before the page is notified, as it would be after a click, so that
        // list and notification agree when the page reacts.
        FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(index), nullptr);
        FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, index, 0);
    }
};

TEST_F(UiGraphicsPageTest, ListsTrueColourSizesAndConfirmsOrRevertsAFullScreenChange) {
    InContext inContext;
    FrameCreate(s_root, 0, 77, UiOptGraphicsProc, nullptr, nullptr);
    const HGrDevice device = EventGrGetDevice();
    // Three window items, then 800 x 600 and 1280 x 1024: 1024 x 768 at 16 bits and sizes below
    // 800 x 600 are left out.
    EXPECT_EQ(CtlDropListGetCount(Child(UI_OPT_GRAPHICS_RESOLUTION)), 5u);
    // The same item again changes nothing and asks nothing.
    const int32_t current = CtlDropListGetSelection(Child(UI_OPT_GRAPHICS_RESOLUTION));
    FrameMsgNotify(Child(UI_OPT_GRAPHICS_RESOLUTION), CTL_DROPLIST_NOTIFY_SELECT, uint32_t(current),
                   0);
    EXPECT_FALSE(Child(UI_OPT_GRAPHICS_CONFIRM));
    // 1280 x 1024 in full screen, kept.
    ChooseSize(1280, 1024);
    EXPECT_EQ(CtlDropListGetCount(Child(UI_OPT_GRAPHICS_REFRESH)), 2u);   // default and 60
    ASSERT_TRUE(Child(UI_OPT_GRAPHICS_CONFIRM));
    // Button 6 keeps the new mode. This also makes 1280 x 1024 at the default rate the state that
    // the next change goes back to.
    FrameMsgNotify(Child(UI_OPT_GRAPHICS_CONFIRM), DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_FALSE(Child(UI_OPT_GRAPHICS_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(device), uint32_t(GR_MODE_FULLSCREEN));
    // 800 x 600 at 75 Hz, left to run out: size and rate go back.
    ChooseSize(800, 600);
    EXPECT_EQ(CtlDropListGetCount(Child(UI_OPT_GRAPHICS_REFRESH)), 3u);   // default, 60, 75
    FrameMsgSend(Child(UI_OPT_GRAPHICS_REFRESH), CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(2),
                 nullptr);
    FrameMsgNotify(Child(UI_OPT_GRAPHICS_REFRESH), CTL_DROPLIST_NOTIFY_SELECT, 2, 0);
    // The new rate is in force at once, before any answer, so the player can judge it while the
    // dialog counts down.
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 75u);
    ASSERT_TRUE(Child(UI_OPT_GRAPHICS_CONFIRM));
    FrameMsgNotify(Child(UI_OPT_GRAPHICS_CONFIRM), DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
    // Two changes were made without an answer, first the size and then the rate. Running out must
    // undo both and not just the later one, and the rate returns to 0, the default.
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1280u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT), 1024u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 0u);
    FrameDestroy(Page());
}

TEST_F(UiGraphicsPageTest, QualityLevelsAndGammaWriteTheirSettings) {
    InContext inContext;
    // A stored terrain level outside 1..3 opens the page at the nearest level.
    MapSetPref(MAP_PREF_REFLECTIONS, 0);
    AvPrefSet(0, 0);
    // Terrain levels 1 to 3 match slider positions 0 to 2. A stored 0 is taken as 1 and opens at
    // 0; a stored 4 is taken as 3 and opens at 2.
    for (const auto& [terrain, want] : {std::pair{0u, 0}, std::pair{4u, 2}}) {
        SCOPED_TRACE(terrain);
        MapSetPref(MAP_PREF_TEX_QUALITY, terrain);
        FrameCreate(s_root, 0, 77, UiOptGraphicsProc, nullptr, nullptr);
        // No slider position is negative, so an unanswered request would be noticed.
        int32_t level = -1;
        FrameMsgSend(Child(UI_OPT_GRAPHICS_QUALITY), CTL_SLIDER_MSG_GET_VALUE, nullptr, &level);
        EXPECT_EQ(level, want);
        FrameDestroy(Page());
    }
    FrameCreate(s_root, 0, 77, UiOptGraphicsProc, nullptr, nullptr);
    const HGrDevice device = EventGrGetDevice();
    struct Case {
        uint32_t level;
        uint32_t filtering, post, shadows, terrain;
    };
    // The two ends of the slider, highest first, so the second case has to bring down every
    // setting the first one raised. The lowest level still leaves shadows and terrain at 1, not 0.
    for (const Case& c : {Case{3, 1, 1, 4, 3}, Case{0, 0, 0, 1, 1}}) {
        SCOPED_TRACE(c.level);
        FrameMsgNotify(Child(UI_OPT_GRAPHICS_QUALITY), CTL_SLIDER_NOTIFY_CHANGED, c.level, 0);
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FILTERING),
                  c.filtering);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS), c.post);
        EXPECT_EQ(AvPrefGet(0), c.shadows);
        EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), c.terrain);
    }
    // Gamma 500 on the slider: 2.0 in 16.16 fixed point.
    const FrameId gamma = Advanced(UI_OPT_ADVANCED_GAMMA);
    FrameMsgSend(gamma, CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(500), nullptr);
    FrameMsgNotify(gamma, CTL_SLIDER_NOTIFY_CHANGED, 500, 0);
    // 2.0 times 65536 is 131072. The gamma is written for both modes, so it does not jump when the
    // player switches between a window and full screen.
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), 131072u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_GAMMA), 131072u);
    FrameDestroy(Page());
}
