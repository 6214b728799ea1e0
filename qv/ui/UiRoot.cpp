// The root frame "Root": the parent of every other frame, and the owner of what belongs to the
// program's window: the window buttons, the Game frame, the global keys, opening URLs, the
// per-frame housekeeping of the lower systems and the window-mode preferences. One per run, on
// the main event context's thread.
#include <cstdlib>
#include <cstring>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/OsWindow.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Time.h"
#include "base/services/Url.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlInstance.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrPerf.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/CommCli.h"
#include "qv/download/Download.h"
#include "net/msg/MsgQueue.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiLang.h"
#include "qv/const/ConstTime.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/const/ConstKey.h"
#include "qv/chat/Ct.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/UiScreenshot.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Keys the root registers: command tokens, which the key bindings' remap table leads keys to, and
// raw keys of the frame system's table.
enum : uint32_t {
    UI_ROOT_KEY_SCREENSHOT = 174,
    UI_ROOT_KEY_LANGUAGE = 187,
    UI_ROOT_KEY_TOGGLE_UI = 72,
    UI_ROOT_KEY_DEBUG = 41,
};
// The commands win over the focus whatever the modifiers; the raw keys want their own.
constexpr uint32_t UI_ROOT_KEY_FLAGS_COMMAND = FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS;
constexpr uint32_t UI_ROOT_KEY_FLAGS_TOGGLE_UI = 0x29;
constexpr uint32_t UI_ROOT_KEY_FLAGS_DEBUG = 0x21;

// The options and quit keys: command tokens, any modifiers.
enum : uint32_t {
    UI_ROOT_KEY_QUIT = 135,
    UI_ROOT_KEY_OPTIONS = 141,
    UI_ROOT_KEY_OPTIONS_IN_GAME = 193,
};
// UiOptionsKeysProc registers and unregisters these from this one table, so the two stay in step.
// A key added here also needs its branch under FRAME_MSG_KEY_DOWN there.
static const uint32_t s_optionsKeys[] = {UI_ROOT_KEY_OPTIONS_IN_GAME, UI_ROOT_KEY_OPTIONS,
                                         UI_ROOT_KEY_QUIT};
// Each of these broadcasts has a case of its own in UiOptionsKeysProc.
static const uint32_t s_optionsMsgs[] = {UI_MSG_MISSION_ENTER_BEGIN, UI_MSG_OPEN_QUIT_DIALOG,
                                         UI_MSG_OPEN_OPTIONS};
constexpr uint32_t UI_ROOT_QUIT_STYLES = 0x354000;
constexpr uint32_t UI_ROOT_QUIT_STYLES_GAME = 0x1000;   // the third button: back to the characters
constexpr uint32_t UI_ROOT_OPTIONS_STYLES = 0x20;
constexpr uint32_t UI_ROOT_OPTIONS_STYLES_OUTSIDE_GAME = 0x1000;
constexpr uint32_t UI_ROOT_OPTIONS_STYLES_CUSTOMIZE = 0x2000;
constexpr uint32_t UI_ROOT_OPTIONS_DLG_FLAGS =
    UI_DLG_CLOSE_BUTTON | UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT | UI_DLG_TITLE_BAND;

enum : uint32_t {
    UI_ROOT_STRING_OK = 23,
    UI_ROOT_STRING_CANCEL = 24,
    UI_ROOT_STRING_QUIT = 25,
    UI_ROOT_STRING_QUIT_CANCEL = 26,
    UI_ROOT_STRING_QUIT_QUESTION = 1145,
    UI_ROOT_STRING_CHARACTER_SELECT = 58772,
    UI_ROOT_STRING_OPTIONS_TITLE = 1345,
    UI_ROOT_STRING_URL_SEPARATOR = 7,
    UI_ROOT_STRING_URL_WARNING = 68604,
    UI_ROOT_STRING_URL_DONT_ASK = 68605,
    UI_ROOT_STRING_URL_WIKI = 69099,
    UI_ROOT_STRING_CHAPTER_ACCESS = 87737,
    UI_ROOT_STRING_CHAT_LINE = 1643,
    UI_ROOT_STRING_CHAT_LINE_OBSERVED = 1644,
    UI_ROOT_STRING_NAME_SUFFIX = 2067,
    UI_ROOT_STRING_PLAY_TIME = 31476,
    UI_ROOT_STRING_PLAY_TIME_LONG = 31477,
};

enum : uint32_t {
    // These number the root's own timers, which all arrive as FRAME_MSG_TIMER and are told apart
    // by this code. The rating notice also uses timer 0, but on its own frame.
    UI_ROOT_TIMER_RATING = 0,
    UI_ROOT_TIMER_PLAY_TIME = 1,
    UI_ROOT_TIMER_NET_GRAPH = 2,
};

// Parameters of the chat line, the name with its suffix and the play-time notice.
enum : uint32_t {
    UI_ROOT_PARAM_NAME = TEXT_PARAM_STR_FIRST,          // the speaker or the name, literal
    UI_ROOT_PARAM_SUFFIX = TEXT_PARAM_STR_FIRST + 1,    // literal
    UI_ROOT_PARAM_SPEAKER = TEXT_PARAM_CODED_FIRST,     // the speaker, coded
    UI_ROOT_PARAM_LINE = TEXT_PARAM_CODED_FIRST + 1,    // coded
    UI_ROOT_PARAM_PLAY_TIME = TEXT_PARAM_CODED_FIRST,   // coded
};

constexpr float UI_ROOT_NET_GRAPH_SECONDS = 1.0f;
constexpr uint32_t UI_ROOT_ACCOUNT_TYPE_CPU_GRAPH = 1;
constexpr uint32_t UI_ROOT_COMM_OBSERVER = 11;
constexpr uint32_t UI_ROOT_COMM_NOTICE = 2;
// The play time is looked at every five minutes, while the notice is limited in minutes, so a
// notice can come up to about five minutes after its hour is over.
constexpr float UI_ROOT_PLAY_TIME_SECONDS = 300.0f;
constexpr uint32_t UI_ROOT_PLAY_NOTICE_MINUTES = 60;
constexpr uint32_t UI_ROOT_PLAY_LONG_MINUTES = 120;
// UiRootOnChatStart registers these. A message added here needs a case in UiRootProc and one in
// UiRootOnChat, or it never reaches the chat log.
static const uint32_t s_chatMsgs[] = {UI_MSG_CHAR_CHAT_TEXT, UI_MSG_CHAR_CHAT_LINE,
                                      UI_MSG_CHAR_CHAT_NAMED_LINE, UI_MSG_CHAR_CHAT_PLAYER_LINE};

constexpr uint32_t UI_ROOT_URL_DIALOG_STYLES = 0x2b000;
constexpr uint32_t UI_ROOT_CHAPTER_DIALOG_STYLES = 0x89000;
// The first look comes one second after UI_MSG_RATING_TIMER_ON, the later ones an hour apart. A
// notice fades in for 0.25 seconds, starts to fade out 3.5 seconds after its creation and is
// invisible at about 3.75.
constexpr float UI_ROOT_RATING_TIMER_SECONDS = 1.0f;
constexpr float UI_ROOT_RATING_REPEAT_SECONDS = 3600.0f;
constexpr float UI_ROOT_RATING_SHOWN_SECONDS = 3.5f;
constexpr float UI_ROOT_RATING_FADE_SECONDS = 0.25f;
constexpr uint32_t UI_ROOT_RATING_STYLES = 0x20;
constexpr uint32_t UI_ROOT_RATING_ART = 106033;
constexpr uint32_t UI_ROOT_RATING_LAYER = 7;
constexpr int32_t UI_ROOT_RATING_TERRITORY = 1;
constexpr uint32_t UI_ROOT_FADE_IN = 4;
constexpr uint32_t UI_ROOT_FADE_OUT = 1;
static const char s_appName[] = "Quelvane";
constexpr uint32_t UI_ROOT_APP_FLAG_FILE_ID = 4;   // its presence is the window layer's flag

// One root frame per run; the frame system runs it on one thread only.
static uint32_t s_count;

// The root frame's state, in its instance slot from creation to destruction (CtlClassProc).
struct UiRootState {
    void Create(const FrameMsgHdr* hdr);
    void Destroy();

    // Kept from creation because Destroy gets no message header, yet needs the frame to kill the
    // graph timer.
    FrameId frame = 0;
    uint32_t debug = 0;   // the renderer's debug mode, toggled by UI_ROOT_KEY_DEBUG
    // The network graphs: made when the debug mode first turns on and kept until the root goes.
    // Only the traffic graph is certain; the others depend on the account and may fail to be
    // made.
    HGrPerfGraph netGraph = nullptr;
    // Made for game masters only, so it is tested before each update.
    HGrPerfGraph pingGraph = nullptr;
    // Made only for accounts of type UI_ROOT_ACCOUNT_TYPE_CPU_GRAPH, and likewise tested before
    // each update.
    HGrPerfGraph cpuGraph = nullptr;
    uint32_t uiHidden = 0;        // toggled by UI_ROOT_KEY_TOGGLE_UI
    uint32_t chapterAccess = 0;   // set by UI_MSG_CHAPTER_ACCESS and by accepting its dialog
};

// The cursors: art file and hot spot.
struct UiRootCursor {
    uint32_t fileId;
    int32_t hotX, hotY;
};
// The place in this table is the cursor number given to FrameSetSysCursorArt, so the order matters
// and a new cursor goes at the end.
static const UiRootCursor s_cursors[] = {
    {8957, 0, 0},     {134682, 8, 0},   {134688, 16, 16},
    {134690, 16, 16}, {134692, 16, 16}, {134694, 16, 16},
};

// Broadcasts of the game's life that the root follows only while no game screen is up.
static const uint32_t s_pregameMsgs[] = {FRAME_MSG_RENDER_BEGIN, UI_MSG_AGENT_INIT_REPORTING,
                                         AV_MSG_FOCUS_MARKER};

// The three go on and off together. FRAME_MSG_RENDER_BEGIN is among them, so UiRootOnFrame does
// not run from the time the game screens come up until UI_MSG_LEAVE_GAME registers them again.
static void UiRootReceivePregame(FrameId root, bool receive) {
    for (uint32_t msg : s_pregameMsgs) {
        if (receive)
            FrameMsgRegister(root, msg);
        else
            FrameMsgUnregister(root, msg);
    }
}

static void UiRootOnWindowMoved(const EvtHandlerHdr* hdr, const void* payload) {
    // Only the place of a real window is remembered; a move reported in another mode would
    // overwrite it.
    if (GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(UI_PREF_VALUE_WINDOW_POS_X,
                 GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(UI_PREF_VALUE_WINDOW_POS_Y,
                 GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

static void UiRootMinimizeDevice() {
    OsWindowMinimize(OsHwnd(GrDeviceGetWindow(nullptr)));
}

// The device is tested for before its mode is asked, since a URL may be opened without one. The
// caller keeps the string, which must stay valid until the broadcast returns: UiRootOnUrlDialog
// passes its copy here and frees it later.
void UiRootOpenUrl(const char* url) {
    // A full-screen window would cover the browser.
    if (GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        UiRootMinimizeDevice();
    UrlOpenA(url);
    FrameBroadcastSend<UI_MSG_URL_OPENED>(url);
}

static void UiRootCreate(FrameId root) {
    // The count must be 0 before and is 1 afterwards. UiRootDestroy also changes it inside its
    // assertion, so the two steps must stay alike to balance.
    ASSERT(!s_count++);
    EventRegisterHandler(EVENT_WINDOW_MOVED, UiRootOnWindowMoved, 0);
    OsSetAppName(s_appName, FileIdExists(nullptr, UI_ROOT_APP_FLAG_FILE_ID, 0) > 0 ? 1 : 0);

    for (uint32_t cursor = 0; cursor < std::size(s_cursors); ++cursor) {
        char16_t art[3];
        BuildArchiveFilePath(s_cursors[cursor].fileId, art);
        FrameSetSysCursorArt(cursor, art, s_cursors[cursor].hotX, s_cursors[cursor].hotY);
    }

    FrameKeyRegister(root, UI_ROOT_KEY_SCREENSHOT, UI_ROOT_KEY_FLAGS_COMMAND);
    FrameKeyRegister(root, UI_ROOT_KEY_LANGUAGE, UI_ROOT_KEY_FLAGS_COMMAND);
    FrameKeyRegister(root, UI_ROOT_KEY_TOGGLE_UI, UI_ROOT_KEY_FLAGS_TOGGLE_UI);
    FrameKeyRegister(root, UI_ROOT_KEY_DEBUG, UI_ROOT_KEY_FLAGS_DEBUG);

    // The program starts outside the game, so the pregame broadcasts are on from the beginning.
    UiRootReceivePregame(root, true);
    // These stay registered while the game screens come and go, unlike the pregame ones:
    // UI_MSG_LEAVE_GAME, for one, has to be heard in the game to turn those on again.
    for (uint32_t msg : {UI_MSG_CHAT_START, UI_MSG_LEAVE_GAME, UI_MSG_RATING_TIMER_ON,
                         UI_MSG_RATING_TIMER_OFF, UI_MSG_CHAPTER_ACCESS, UI_MSG_GET_CHAPTER_ACCESS})
        FrameMsgRegister(root, msg);
    DnStatAllow(1);

    FrameCreate(root, 0x20000, UI_ROOT_CHILD_BTN_EXIT, UiWindowButtonProc, nullptr, u"BtnExit");
    FrameCreate(root, 0x1020000, UI_ROOT_CHILD_BTN_RESTORE, UiWindowButtonProc, nullptr,
                u"BtnRestore");
    FrameCreate(root, 0x820000, UI_ROOT_CHILD_BTN_MIN, UiWindowButtonProc, nullptr, u"BtnMin");
    FrameId game = FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, u"Game");
    FrameSetDepth(game, -1);

    // UiRootProc answers every key press itself. The options and quit keys work because this
    // class, pushed onto the root, sees the messages first and hands on what it does not want.
    FramePushClass(root, UiOptionsKeysProc, 0);
    // The form comes after the children it is to arrange have been created.
    FrameApplyForm(root, u"UiRoot");
    FrameMsgRegister(root, UI_MSG_URL_OPEN);
    FrameMsgRegister(root, FRAME_MSG_SCREEN_SIZE);
}

static void UiRootNetGraphRelease(FrameId root, UiRootState* state) {
    // The traffic graph stands for the whole set: without it UiRootNetGraphCreate makes neither
    // the other graphs nor the timer, so there is nothing to undo.
    if (!state->netGraph)
        return;
    for (HGrPerfGraph* graph : {&state->netGraph, &state->pingGraph, &state->cpuGraph}) {
        if (*graph)
            HandleRelease(*graph);
        *graph = nullptr;
    }
    // The timer must go with the graphs, because UiRootNetGraphUpdate asserts that the traffic
    // graph exists.
    FrameKillTimer(root, UI_ROOT_TIMER_NET_GRAPH);
}

// This takes back what would outlast the frame: the chat log, the graphs with their handles, and
// the window handler, which is registered with the event system and not with the root.
static void UiRootDestroy(UiRootState* state) {
    CtChatLogReset();
    UiRootNetGraphRelease(state->frame, state);
    EventUnregisterHandler(EVENT_WINDOW_MOVED, UiRootOnWindowMoved);
    ASSERT(!--s_count);
}

void UiRootState::Create(const FrameMsgHdr* hdr) {
    frame = hdr->frameId;
    UiRootCreate(frame);
}

void UiRootState::Destroy() {
    UiRootDestroy(this);
}

// The agent overlays have a switch of their own, so both calls are needed for the interface key to
// hide and show everything it covers.
static void UiRootShowUi(uint32_t show) {
    FrameShowUi(show);
    if (show)
        AvOverlaysShow();
    else
        AvOverlaysHide();
}

static void UiRootNetGraphUpdate(const UiRootState* state) {
    // The timer behind this runs only while the traffic graph exists; the other two graphs may be
    // null.
    ASSERT(state->netGraph);
    // The values follow the order of the series names in UiRootNetGraphCreate: rate 0 is drawn as
    // bytes in, rate 1 as bytes out.
    const float traffic[2] = {float(MsgPerfGetRate(0)), float(MsgPerfGetRate(1))};
    GrPerfGraphUpdate(state->netGraph, traffic);
    if (state->pingGraph) {
        uint32_t latest = 0, average = 0;
        GcGetPing(&latest, &average);
        // The latest value belongs to the series "Current", the second to "Average", so the order
        // must match the names.
        const float ping[2] = {float(latest), float(average)};
        GrPerfGraphUpdate(state->pingGraph, ping);
    }
    if (state->cpuGraph) {
        float cpu = 0.0f;
        GcGetServerCpu(&cpu);
        // The graph runs from 0 to 100, so the fraction becomes a percentage: 0.25 is drawn as 25.
        cpu *= 100.0f;
        GrPerfGraphUpdate(state->cpuGraph, &cpu);
    }
}

static void UiRootOnNetGraphTimer(FrameId root, const UiRootState* state) {
    UiRootNetGraphUpdate(state);
    // Each tick sets the timer for the next one. The first call comes straight from
    // UiRootNetGraphCreate, so the graphs have a sample at once and not a second later.
    FrameSetTimer(root, UI_ROOT_TIMER_NET_GRAPH, UI_ROOT_NET_GRAPH_SECONDS);
}

static void UiRootNetGraphCreate(FrameId root, UiRootState* state) {
    static const char16_t* const s_trafficSeries[] = {u"Bytes in", u"Bytes out"};
    static const uint32_t s_trafficColors[] = {0xffcdcd00, 0xff00cdcd};
    state->netGraph = GrPerfGraphCreate(u"Network Traffic", 2, s_trafficSeries, s_trafficColors,
                                        {0.0f, 2000.0f}, 0, nullptr);
    // With no traffic graph the rest is left out, and netGraph stays null, so the next time the
    // debug mode is turned on the whole creation is tried again.
    if (!state->netGraph)
        return;
    if (MissionCliIsGameMaster()) {
        static const char16_t* const s_pingSeries[] = {u"Current", u"Average"};
        static const uint32_t s_pingColors[] = {0xff00cdcd, 0xffffff00};
        state->pingGraph = GrPerfGraphCreate(u"Ping (ms)", 2, s_pingSeries, s_pingColors,
                                             {0.0f, 1000.0f}, 0, nullptr);
    }
    if (GcGetAccountType() == UI_ROOT_ACCOUNT_TYPE_CPU_GRAPH) {
        static const char16_t* const s_cpuSeries[] = {u"Last CPU"};
        static const uint32_t s_cpuColors[] = {0xffcdcd00};
        state->cpuGraph = GrPerfGraphCreate(u"Srv Context Cpu", 1, s_cpuSeries, s_cpuColors,
                                            {0.0f, 100.0f}, 0, nullptr);
    }
    UiRootOnNetGraphTimer(root, state);
}

static void UiRootOnKeyDown(FrameId root, UiRootState* state, const FrameMsgKey& key) {
    if (key.token == UI_ROOT_KEY_SCREENSHOT) {
        // Shift leaves the interface out of the picture. The shot is taken once that frame has
        // been drawn (FRAME_MSG_RENDER_END), which the root hears only while a shot waits.
        // A second key before that frame is drawn changes nothing.
        if (UiScreenshotBegin((key.modifiers & MODIFIER_SHIFT) ? 0 : 1))
            FrameMsgRegister(root, FRAME_MSG_RENDER_END);
    } else if (key.token == UI_ROOT_KEY_LANGUAGE) {
        UiLanguageToggleDefault();
    } else if (key.token == UI_ROOT_KEY_DEBUG && key.modifiers == MODIFIER_SHIFT) {
        // The modifiers must be exactly Shift: with Ctrl held as well nothing happens. Turning the
        // mode off leaves the graphs and their timer alone, so turning it on again finds them with
        // their history and makes no second set.
        state->debug = !state->debug;
        GrDeviceSetDebugMode(nullptr, state->debug);
        if (state->debug && !state->netGraph)
            UiRootNetGraphCreate(root, state);
    } else if (key.token == UI_ROOT_KEY_TOGGLE_UI &&
               key.modifiers == (MODIFIER_CTRL | MODIFIER_SHIFT)) {
        // Ctrl and Shift must both be held and nothing else, as the modifiers are compared for
        // equality. The state holds "hidden" while UiRootShowUi takes "show", hence the negation.
        state->uiHidden = !state->uiHidden;
        UiRootShowUi(!state->uiHidden);
    }
}

static void UiRootOnWindowButton(uint32_t childCode) {
    switch (childCode) {
        case UI_ROOT_CHILD_BTN_EXIT:
            // The button quits without asking; the question belongs to the quit key and
            // UI_MSG_OPEN_QUIT_DIALOG.
            EventQuit();
            break;
        case UI_ROOT_CHILD_BTN_RESTORE:
            // The button has two meanings. In windowed mode it is shown only over a borderless
            // window, and clearing the frame style brings the system's frame back; from full
            // screen it goes to windowed mode.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            break;
        case UI_ROOT_CHILD_BTN_MIN:
            UiRootMinimizeDevice();
            break;
        default:
            break;
    }
}

// The window buttons show over a full-screen or borderless window, where the system's own are
// missing; the size goes to the preferences of the mode it belongs to.
static void UiRootOnModeChanged(FrameId root) {
    // A value outside the known modes says nothing about the window, so neither the buttons nor
    // the preferences are touched.
    uint32_t mode = GrDeviceGetMode(nullptr);
    if (mode >= GR_MODES)
        return;
    uint32_t state = GrDeviceGetMetric(nullptr, GR_METRIC_FRAME_STYLE);
    // Full screen shows the buttons whatever the style; in a window they depend on it: style 0
    // hides them, any other value shows them.
    uint32_t show = (mode == GR_MODE_FULLSCREEN || state) ? 1 : 0;
    for (uint32_t code :
         {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN}) {
        // A button that does not exist is passed over, so a layout may come at any time in the
        // root's life.
        if (FrameId button = FrameGetChild(root, code))
            FrameShow(button, show);
    }
    PrefSetFlag(UI_PREF_FLAG_WINDOWED, mode == GR_MODE_WINDOWED ? 1 : 0);
    PrefSetValue(UI_PREF_VALUE_SCREEN_BORDERLESS, state);
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    bool fullScreen = mode == GR_MODE_FULLSCREEN;
    // Each mode has its own pair of sizes. With one pair, a stay in full screen would replace the
    // size the window should return to.
    PrefSetValue(fullScreen ? UI_PREF_VALUE_SCREEN_SIZE_X : UI_PREF_VALUE_WINDOW_SIZE_X, width);
    PrefSetValue(fullScreen ? UI_PREF_VALUE_SCREEN_SIZE_Y : UI_PREF_VALUE_WINDOW_SIZE_Y, height);
}

// Small screens keep the smallest interface size whatever the preference says.
static void UiRootOnScreenSize() {
    // -1 stands for the smallest size and holds unless both measures are above the limits. 800 by
    // 600 keeps it, and so does 1024 by 600, because 600 is not above 600; 1024 by 768 takes the
    // preference.
    int32_t wanted = -1;
    if (GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) > 800 &&
        GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT) > 600)
        wanted = int32_t(PrefGetEnumValue(UI_PREF_ENUM_UI_SCALE));
    // The scale is set only when it differs, so a repeated screen size message changes nothing.
    if (wanted != FrameGetScale())
        FrameSetScale(wanted);
}

static void UiRootOnFrame(float seconds) {
    // Seconds become whole milliseconds, rounded to the nearest: 0.0167 gives 16.7, plus 0.5 is
    // 17.2, cut to 17. Without the half it would be 16, and the services would fall behind the
    // clock.
    UiRunFrameServices(uint32_t(seconds * 1000.0f + 0.5f));
    SndUpdate();
}

static void UiRootOnChatStart(FrameId root, const UiMsgChatStart& start) {
    // The remains of the chat before go first, even when nothing new starts. If start.a and
    // start.b are both 0 it ends there, with no play-time timer running.
    CommCliFreeLines();
    FrameKillTimer(root, UI_ROOT_TIMER_PLAY_TIME);
    if (!start.a && !start.b)
        return;
    CtChatLogStart();
    for (uint32_t msg : s_chatMsgs)
        FrameMsgRegister(root, msg);
    // The time starts anew with every chat start, so the first look at the play time comes five
    // minutes after the latest one.
    FrameSetTimer(root, UI_ROOT_TIMER_PLAY_TIME, UI_ROOT_PLAY_TIME_SECONDS);
}

// Each kind of chat message is brought to one coded text and a channel, which is what CtChatLogAdd
// takes.
static void UiRootOnChat(uint32_t msgId, const void* payload) {
    switch (msgId) {
        case UI_MSG_CHAR_CHAT_TEXT: {
            const auto* chat = FrameBroadcastRead<UI_MSG_CHAR_CHAT_TEXT>(payload);
            CtChatLogAdd(chat->text, chat->channel);
            break;
        }
        case UI_MSG_CHAR_CHAT_LINE: {
            const auto* chat = FrameBroadcastRead<UI_MSG_CHAR_CHAT_LINE>(payload);
            // The parameters are pairs of an id and a value, and the closing 0 ends the list, so
            // it must stay last when a pair is added.
            CtChatLogAdd(TextEncodeParams(UI_ROOT_STRING_CHAT_LINE, UI_ROOT_PARAM_SPEAKER,
                                          chat->speaker, UI_ROOT_PARAM_LINE, chat->line, 0),
                         chat->channel);
            break;
        }
        case UI_MSG_CHAR_CHAT_NAMED_LINE: {
            const auto* chat = FrameBroadcastRead<UI_MSG_CHAR_CHAT_NAMED_LINE>(payload);
            const char16_t* line;
            // A null suffix and an empty one both mean that there is none.
            if (chat->suffix && chat->suffix[0]) {
                const char16_t* name =
                    TextEncodeParams(UI_ROOT_STRING_NAME_SUFFIX, UI_ROOT_PARAM_NAME, chat->name,
                                     UI_ROOT_PARAM_SUFFIX, chat->suffix, 0);
                // The name joined with its suffix is now a coded text, so it goes in as the coded
                // speaker.
                line = TextEncodeParams(UI_ROOT_STRING_CHAT_LINE, UI_ROOT_PARAM_SPEAKER, name,
                                        UI_ROOT_PARAM_LINE, chat->line, 0);
            } else {
                // The bare name is literal text and needs the literal parameter; passed as the
                // coded speaker it would be read as a code.
                line = TextEncodeParams(UI_ROOT_STRING_CHAT_LINE, UI_ROOT_PARAM_NAME, chat->name,
                                        UI_ROOT_PARAM_LINE, chat->line, 0);
            }
            CtChatLogAdd(line, chat->channel);
            break;
        }
        case UI_MSG_CHAR_CHAT_PLAYER_LINE: {
            const auto* chat = FrameBroadcastRead<UI_MSG_CHAR_CHAT_PLAYER_LINE>(payload);
            // The observer's wording needs both: the observer channel and a player who is
            // observing. On any other channel, or for a player who is not, the usual line is used.
            uint32_t stringId = chat->channel == UI_ROOT_COMM_OBSERVER && MissionCliIsObserver()
                                    ? UI_ROOT_STRING_CHAT_LINE_OBSERVED
                                    : UI_ROOT_STRING_CHAT_LINE;
            CtChatLogAdd(TextEncodeParams(stringId, UI_ROOT_PARAM_SPEAKER,
                                          CharCliPlayerGetName(chat->playerId), UI_ROOT_PARAM_LINE,
                                          chat->line, 0),
                         chat->channel);
            break;
        }
        default:
            break;
    }
}

// At most one notice an hour; after two hours of play it turns into the longer one.
static void UiRootOnPlayTime(FrameId root) {
    // The timer is set again before anything can return, or the first look that shows no notice
    // would be the last.
    FrameSetTimer(root, UI_ROOT_TIMER_PLAY_TIME, UI_ROOT_PLAY_TIME_SECONDS);
    UiContext* context = UiContextGet();
    uint32_t now = TimeGetMinutes();
    // With the last notice at minute 100, minute 159 gives 59 and returns, while minute 160 gives
    // 60 and shows the next one. The difference is unsigned, so it also holds when the minute
    // count wraps around.
    if (now - context->lastPlayNotice < UI_ROOT_PLAY_NOTICE_MINUTES)
        return;
    context->lastPlayNotice = now;
    uint32_t elapsed = now - context->playStart;
    // The play time must be above two hours: at 120 minutes the shorter notice still comes, at 121
    // the longer one.
    uint32_t stringId = elapsed > UI_ROOT_PLAY_LONG_MINUTES ? UI_ROOT_STRING_PLAY_TIME_LONG
                                                            : UI_ROOT_STRING_PLAY_TIME;
    // The elapsed minutes are multiplied by 60 because ConstTimeFormatElapsed takes seconds.
    CommCliDisplayText(UI_ROOT_COMM_NOTICE,
                       TextEncodeParams(stringId, UI_ROOT_PARAM_PLAY_TIME,
                                        ConstTimeFormatElapsed(elapsed * 60), 0));
}

static FrameId UiRootCreateDialog(FrameId root, uint32_t childCode, uint32_t styles,
                                  const char16_t* text) {
    // There is at most one dialog for each child code, and a new one replaces the old. When a URL
    // dialog goes this way, its FRAME_NOTIFY_DESTROYING makes UiRootOnUrlDialog free the URL it
    // held.
    if (FrameId old = FrameGetChild(root, childCode))
        FrameDestroy(old);
    // The product's message dialog in the product's dialog frame, as the quit dialog: the
    // engine's alone draws its text and buttons on no panel.
    FrameId dialog = FrameCreate(root, styles, childCode, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
    // Button 5 accepts and button 2 declines. UiRootOnUrlDialog and UiRootOnChapterDialog read the
    // answers by these numbers, so they must change together.
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_BTN_5,
                 const_cast<char16_t*>(TextEncode(UI_ROOT_STRING_OK)), nullptr);
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_BTN_2,
                 const_cast<char16_t*>(TextEncode(UI_ROOT_STRING_CANCEL)), nullptr);
    FramePushClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}

static void UiRootOnUrl(FrameId root, const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    bool wiki = UiIsWikiUrl(url) != 0;
    // Wiki addresses have a warning flag of their own, so turning off one warning keeps the other.
    // With the flag off the URL opens at once, without a dialog.
    if (!PrefGetFlag(wiki ? UI_PREF_FLAG_WARN_URL_WIKI : UI_PREF_FLAG_WARN_URL)) {
        UiRootOpenUrl(url);
        return;
    }
    const char16_t* text = TextEncode(UI_ROOT_STRING_URL_WARNING);
    // The wiki's extra line is joined on behind a separator, so both kinds of address share the
    // same first text.
    if (wiki) {
        text = TextConcat(text, UI_ROOT_STRING_URL_SEPARATOR);
        text = TextConcat(text, UI_ROOT_STRING_URL_WIKI);
    }
    FrameId dialog =
        UiRootCreateDialog(root, UI_ROOT_CHILD_URL_DIALOG, UI_ROOT_URL_DIALOG_STYLES, text);
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_CHECKED, FrameMsgWord(0), nullptr);
    FrameMsgSend(dialog, DLG_MSG_MSG_SET_CHECK_TEXT,
                 const_cast<char16_t*>(TextEncode(UI_ROOT_STRING_URL_DONT_ASK)), nullptr);
    // The dialog outlives the broadcast that brought the URL, so it gets its own copy.
    // UiRootOnUrlDialog frees it when the dialog is destroyed.
    FrameSetUserData(dialog, uintptr_t(strdup(url)));
}

static void UiRootOnUrlDialog(const FrameNotify& notify) {
    auto* url = reinterpret_cast<char*>(FrameGetUserData(notify.childId));
    // Only these three notifications need the URL. Others may arrive while the dialog is still
    // being set up, before UiRootOnUrl has stored the copy, so a null is accepted for them.
    bool ours = notify.notifyId == DLG_MSG_NOTIFY_BTN_5 ||
                notify.notifyId == DLG_MSG_NOTIFY_BTN_2 ||
                notify.notifyId == FRAME_NOTIFY_DESTROYING;
    ASSERT_TEXT(!ours || url, "url");
    switch (notify.notifyId) {
        case DLG_MSG_NOTIFY_BTN_5: {
            // The box counts only together with the accepting button: declining with it ticked
            // leaves the warning on. It clears the flag of the address's own kind, chosen by the
            // same test as in UiRootOnUrl.
            uint32_t checked = 0;
            FrameMsgSend(notify.childId, DLG_MSG_MSG_GET_CHECKED, nullptr, &checked);
            if (checked)
                PrefSetFlag(UiIsWikiUrl(url) ? UI_PREF_FLAG_WARN_URL_WIKI : UI_PREF_FLAG_WARN_URL,
                            0);
            UiRootOpenUrl(url);
            break;
        }
        case DLG_MSG_NOTIFY_BTN_2:
            FrameBroadcastSend<UI_MSG_URL_DECLINED>(url);
            break;
        case FRAME_NOTIFY_DESTROYING:
            // Every end of the dialog passes here, whether by a button or by a newer dialog taking
            // its place, so this is the one place that frees the copy. The button cases must not
            // free it, and the user data is cleared so that no dead pointer stays behind.
            free(url);
            FrameSetUserData(notify.childId, 0);
            break;
        default:
            break;
    }
}

static void UiRootOnChapterAccess(FrameId root, UiRootState* state, uint32_t value) {
    // The value is kept even when it is 0; it then just replaces the earlier one and asks nothing.
    state->chapterAccess = value;
    if (value)
        UiRootCreateDialog(root, UI_ROOT_CHILD_CHAPTER_DIALOG, UI_ROOT_CHAPTER_DIALOG_STYLES,
                           TextEncode(UI_ROOT_STRING_CHAPTER_ACCESS));
}

static void UiRootOnChapterDialog(UiRootState* state, const FrameNotify& notify) {
    // Declining changes nothing, so chapterAccess keeps the value that opened the dialog.
    if (notify.notifyId != DLG_MSG_NOTIFY_BTN_5)
        return;
    state->chapterAccess = 1;
    MissionCliResetChapterAccess();
    // The root hears this broadcast itself and then pauses the chat log and disconnects. The
    // second 1 is what the quit dialog also sends for going back to the characters.
    FrameBroadcastSend<UI_MSG_LEAVE_GAME>({1, 1});
}

// The rating notice: a picture that shows for a few seconds, then fades out and goes.
uint32_t UiRatingNoticeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameMouseSetFlags(frameId, 0, uint32_t(-1));
            // Set once and not again, so the fade-out starts a single time.
            FrameSetTimer(frameId, 0, UI_ROOT_RATING_SHOWN_SECONDS);
            // Nothing is drawn here: marking the layer brings FRAME_MSG_CONTENT_REBUILD, which
            // adds the picture.
            FrameContentInvalidateLayers(frameId, 1u << UI_ROOT_RATING_LAYER);
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The layers come as a bit mask: layer 7 is 1 << 7, or 0x80. A rebuild of other layers
            // alone adds no picture.
            if (params->layers & (1u << UI_ROOT_RATING_LAYER)) {
                const uint32_t dims[2] = {256, 128}, pos[2] = {0, 0};
                FrameContentAddArt(frameId, &params->clientRect, UiArtPath(UI_ROOT_RATING_ART).path,
                                   dims, pos, dims, 7, 18, UI_ROOT_RATING_LAYER, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_TIMER:
            // The timer only begins the fade; the notice stays a child of the root meanwhile, and
            // UiRootOnRatingTimer makes no second one while it exists.
            FrameFade(frameId, 1.0f, 0.0f, UI_ROOT_RATING_FADE_SECONDS, UI_ROOT_FADE_OUT);
            return 0;
        default:
            return FrameDefProc(hdr, payload, out);
    }
}

static void UiRootOnRatingTimer(FrameId root) {
    // Set again first, so the hourly look goes on even when this one shows nothing. A changed
    // preference then takes effect at the next hour.
    FrameSetTimer(root, UI_ROOT_TIMER_RATING, UI_ROOT_RATING_REPEAT_SECONDS);
    if (int32_t(GcGetAccountTerritory()) != UI_ROOT_RATING_TERRITORY ||
        !PrefGetFlag(UI_PREF_FLAG_RATING_NOTICE) || FrameGetChild(root, UI_ROOT_CHILD_RATING))
        return;
    FrameId notice = FrameCreate(root, UI_ROOT_RATING_STYLES, UI_ROOT_CHILD_RATING,
                                 UiRatingNoticeProc, nullptr, u"RatingKorea");
    FrameSetDepth(notice, 1);
    FrameFade(notice, 0.0f, 1.0f, UI_ROOT_RATING_FADE_SECONDS, UI_ROOT_FADE_IN);
    // The form was applied when the root was created, before this child existed, so it is applied
    // again to place the notice.
    FrameApplyForm(root, u"UiRoot");
}

// Notifications of the quit dialog do not get here: UiOptionsKeysProc answers them first.
static void UiRootOnChild(UiRootState* state, const FrameNotify& notify) {
    switch (notify.childCode) {
        case UI_ROOT_CHILD_BTN_EXIT:
        case UI_ROOT_CHILD_BTN_RESTORE:
        case UI_ROOT_CHILD_BTN_MIN:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                UiRootOnWindowButton(notify.childCode);
            break;
        case UI_ROOT_CHILD_URL_DIALOG:
            UiRootOnUrlDialog(notify);
            break;
        case UI_ROOT_CHILD_CHAPTER_DIALOG:
            UiRootOnChapterDialog(state, notify);
            break;
        default:
            break;
    }
}

// ---- The options and quit keys ----

// The quit dialog asks whether to quit the program or, in the game, to go back to the characters.
static void UiOptionsKeysOpenQuit(FrameId root) {
    // In these states the key and the message do nothing, and a dialog already open stays as it
    // is.
    const uint32_t state = UiGetState();
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN ||
        state == UI_STATE_LOADING || state == UI_STATE_GAME_FLAGGED)
        return;
    const bool game = state == UI_STATE_GAME;
    // A second press does not close the dialog but replaces it, so its buttons fit the present
    // state.
    if (FrameId old = FrameGetChild(root, UI_ROOT_CHILD_QUIT))
        FrameDestroy(old);
    FrameId dialog = FrameCreate(root, UI_ROOT_QUIT_STYLES | (game ? UI_ROOT_QUIT_STYLES_GAME : 0),
                                 UI_ROOT_CHILD_QUIT, UiCtlDlgMsgProc, nullptr, nullptr);
    auto set = [dialog](uint32_t msg, uint32_t stringId) {
        FrameMsgSend(dialog, msg, const_cast<char16_t*>(TextEncode(stringId)), nullptr);
    };
    set(DLG_MSG_MSG_SET_TEXT, UI_ROOT_STRING_QUIT_QUESTION);
    set(DLG_MSG_MSG_SET_BTN_6, UI_ROOT_STRING_QUIT);
    // Button 4 has two meanings: in the game it leads to the characters and button 2 cancels,
    // elsewhere it cancels itself. UiOptionsKeysOnQuitDialog must read it by the same rule.
    if (game) {
        set(DLG_MSG_MSG_SET_BTN_4, UI_ROOT_STRING_CHARACTER_SELECT);
        set(DLG_MSG_MSG_SET_BTN_2, UI_ROOT_STRING_QUIT_CANCEL);
    } else {
        set(DLG_MSG_MSG_SET_BTN_4, UI_ROOT_STRING_QUIT_CANCEL);
    }
    FramePushClass(dialog, UiCtlDlgProc, 0);
}

// The options window toggles; its key for the game opens it only there.
static void UiOptionsKeysToggleOptions(FrameId root, bool inGameKey) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    uint32_t styles = UI_ROOT_OPTIONS_STYLES;
    // In the game the plain key gives style 0x20 and the in-game key 0x2020. Outside it the plain
    // key gives 0x1020 and the in-game key does nothing.
    if (state == UI_STATE_GAME) {
        if (inGameKey)
            styles |= UI_ROOT_OPTIONS_STYLES_CUSTOMIZE;
    } else {
        if (inGameKey)
            return;
        styles |= UI_ROOT_OPTIONS_STYLES_OUTSIDE_GAME;
    }
    // An open window is closed whichever of the two keys is pressed, so the in-game key does not
    // switch a window opened by the plain one to its own style.
    if (FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(open);
        return;
    }
    FrameId options =
        FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, UiOptionsProc, nullptr, u"Options");
    FramePushClass(options, UiCtlDlgProc, UI_ROOT_OPTIONS_DLG_FLAGS);
    FrameSetTitle(options, TextEncode(UI_ROOT_STRING_OPTIONS_TITLE));
    uint32_t index = 0, osKey = 0;
    // The window shows the first key bound to the plain options command, even when the other key
    // opened it. With no key bound it gets no hotkey text.
    if (FrameKeyEnumOsKeys(UI_ROOT_KEY_OPTIONS, &index, &osKey))
        FrameSetHotkeyText(options, ConstKeyGetNameText(osKey));
    // The window is a child of the root, so its form is applied to the root and not to the window.
    FrameApplyForm(root, u"UiOptions");
}

static void UiOptionsKeysOnQuitDialog(FrameId root, const FrameNotify& notify) {
    // The state is read again, as it may have changed since the dialog opened. In these states no
    // button has an effect.
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_FLAGGED)
        return;
    // Button 4 means the characters only in the game; in any other state it falls to the
    // cancelling branch below.
    const bool characters = notify.notifyId == DLG_MSG_NOTIFY_BTN_4 && state == UI_STATE_GAME;
    if (notify.notifyId == DLG_MSG_NOTIFY_BTN_2 ||
        (notify.notifyId == DLG_MSG_NOTIFY_BTN_4 && !characters)) {
        FrameDestroy(notify.childId);
        return;
    }
    // Other notifications are ignored, among them the one that the dialog's own destruction sends.
    if (notify.notifyId != DLG_MSG_NOTIFY_BTN_6 && !characters)
        return;
    FrameDestroy(notify.childId);
    // The second value tells the listeners where to go: 1 back to the characters, 0 out of the
    // program.
    FrameBroadcastSend<UI_MSG_LEAVE_GAME>({1, characters ? 1u : 0u});
    if (characters)
        MissionCliResetChapterAccess();
    // The options window belongs to the screen being left, so it is closed along with it.
    if (FrameId options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS))
        FrameDestroy(options);
}

// This class sits on the root above UiRootProc. What it answers stops here, and everything else
// goes down through FrameMsgCallBase.
uint32_t UiOptionsKeysProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId root = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t key : s_optionsKeys)
                FrameKeyRegister(root, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : s_optionsMsgs)
                FrameMsgRegister(root, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            // The flags must be the same as at registration. The message then goes on, because the
            // root has its own state to destroy.
            for (uint32_t key : s_optionsKeys)
                FrameKeyUnregister(root, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : s_optionsMsgs)
                FrameMsgUnregister(root, msg);
            break;
        case FRAME_MSG_KEY_DOWN: {
            // The keys of the table are answered with 1. Any other key leaves the switch and
            // reaches UiRootProc, which handles the screenshot, language, interface and debug
            // keys.
            const uint32_t token = static_cast<const FrameMsgKey*>(payload)->token;
            if (token == UI_ROOT_KEY_QUIT)
                UiOptionsKeysOpenQuit(root);
            else if (token == UI_ROOT_KEY_OPTIONS || token == UI_ROOT_KEY_OPTIONS_IN_GAME)
                UiOptionsKeysToggleOptions(root, token == UI_ROOT_KEY_OPTIONS_IN_GAME);
            else
                break;
            return 1;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotify*>(payload);
            // Only the quit dialog is handled here; the window buttons and the other dialogs are
            // left to UiRootOnChild.
            if (notify.childCode != UI_ROOT_CHILD_QUIT)
                break;
            UiOptionsKeysOnQuitDialog(root, notify);
            return 0;
        }
        case UI_MSG_OPEN_QUIT_DIALOG:
            UiOptionsKeysOpenQuit(root);
            return 0;
        case UI_MSG_OPEN_OPTIONS:
            // The message acts like the plain options key, so sending it while the window is open
            // closes the window.
            UiOptionsKeysToggleOptions(root, false);
            return 0;
        case UI_MSG_MISSION_ENTER_BEGIN:
            // A map starts loading: neither window outlives the screen they were opened on.
            for (uint32_t code : {UI_ROOT_CHILD_QUIT, UI_ROOT_CHILD_OPTIONS}) {
                if (FrameId child = FrameGetChild(root, code))
                    FrameDestroy(child);
            }
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiRootProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class helper answers creation and destruction by calling the state's Create and Destroy.
    // An empty result means that the message is for the switch below, where the state exists.
    if (const auto answer = CtlClassProc<UiRootState>(hdr, payload, out))
        return *answer;
    FrameId root = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN:
            UiRootOnKeyDown(root, CtlInstanceState<UiRootState>(hdr),
                            *static_cast<const FrameMsgKey*>(payload));
            // Every key press that comes this far counts as handled, even one whose modifiers did
            // not fit.
            return 1;
        case FRAME_MSG_KEY_UP:
            // The language lasts as long as its key is held.
            if (static_cast<const FrameMsgKey*>(payload)->token == UI_ROOT_KEY_LANGUAGE)
                UiLanguageRestore();
            return 1;
        case FRAME_MSG_RENDER_END:
            // Unregistered first, so one key press gives one picture; the next press registers it
            // again.
            FrameMsgUnregister(root, FRAME_MSG_RENDER_END);
            UiScreenshotTake();
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            UiRootOnChild(CtlInstanceState<UiRootState>(hdr),
                          *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_LAYOUT:
            // The message still goes on to the base afterwards, unlike most cases here, so the
            // layout itself is carried out.
            UiRootOnModeChanged(root);
            break;
        case FRAME_MSG_SCREEN_SIZE:
            UiRootOnScreenSize();
            return 0;
        case FRAME_MSG_RENDER_BEGIN:
            UiRootOnFrame(static_cast<const FrameMsgRenderBegin*>(payload)->dt);
            return 0;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(payload)->code == UI_ROOT_TIMER_PLAY_TIME)
                UiRootOnPlayTime(root);
            else if (static_cast<const FrameMsgTimer*>(payload)->code == UI_ROOT_TIMER_RATING)
                UiRootOnRatingTimer(root);
            else if (static_cast<const FrameMsgTimer*>(payload)->code == UI_ROOT_TIMER_NET_GRAPH)
                UiRootOnNetGraphTimer(root, CtlInstanceState<UiRootState>(hdr));
            return 0;
        case UI_MSG_CHAT_START:
            UiRootOnChatStart(root, *FrameBroadcastRead<UI_MSG_CHAT_START>(payload));
            return 0;
        case UI_MSG_CHAR_CHAT_TEXT:
        case UI_MSG_CHAR_CHAT_LINE:
        case UI_MSG_CHAR_CHAT_NAMED_LINE:
        case UI_MSG_CHAR_CHAT_PLAYER_LINE:
            // Only these four reach UiRootOnChat, so its default branch has nothing to do.
            UiRootOnChat(hdr->msgId, payload);
            return 0;
        case UI_MSG_AGENT_INIT_REPORTING:
        case AV_MSG_FOCUS_MARKER:
            // The game screens are up: whispers that waited are shown now.
            UiRootReceivePregame(root, false);
            CtChatLogResume();
            return 0;
        case UI_MSG_LEAVE_GAME:
            CtChatLogPause();
            MissionCliDisconnect();
            // With the game gone the root follows the pregame broadcasts again, so its per-frame
            // work resumes and it hears when the next game's screens are up.
            UiRootReceivePregame(root, true);
            return 0;
        case UI_MSG_RATING_TIMER_ON:
            // Killing the timer first makes a repeated message start the second over, whatever was
            // left of the hour.
            FrameKillTimer(root, UI_ROOT_TIMER_RATING);
            FrameSetTimer(root, UI_ROOT_TIMER_RATING, UI_ROOT_RATING_TIMER_SECONDS);
            return 0;
        case UI_MSG_RATING_TIMER_OFF:
            FrameKillTimer(root, UI_ROOT_TIMER_RATING);
            return 0;
        case UI_MSG_URL_OPEN:
            UiRootOnUrl(root, FrameBroadcastRead<UI_MSG_URL_OPEN>(payload));
            return 0;
        case UI_MSG_CHAPTER_ACCESS:
            UiRootOnChapterAccess(root, CtlInstanceState<UiRootState>(hdr),
                                  FrameBroadcastRead<UI_MSG_CHAPTER_ACCESS>(payload));
            return 0;
        case UI_MSG_GET_CHAPTER_ACCESS:
            *FrameBroadcastReadOut<UI_MSG_GET_CHAPTER_ACCESS>(out) =
                CtlInstanceState<UiRootState>(hdr)->chapterAccess;
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
