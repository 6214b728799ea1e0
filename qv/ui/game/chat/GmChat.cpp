// The chat window: the state button, the message and whisper-name boxes, the channel filters, the
// log and the channel tabs. It composes what the player types into a chat line (a channel
// designator, on the whisper tab the name and a comma, then the text), runs the few slash
// commands the client answers itself and hands everything else to the comm client. Received chat
// never passes through here: it reaches the log directly.
//
// State transitions (SetState performs every one):
// 1. unset (3) -> the stored state at creation (closed or open; typing in an outpost whose
//    first-chat hint is still due);
// 2. closed <-> open by the state button (typing -> closed too); messages 73 and 74 open from
//    closed to open and typing; message 70 closes;
// 3. tab hot keys, the chat command key and StartWhisper take closed to typing and keep the rest;
//    inserted text takes closed to open;
// 4. Escape and Enter in the typing state close.
#include <algorithm>
#include <cwctype>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/services/Url.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlEditAutoComplete.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/chat/Ct.h"
#include "qv/comm/CommCli.h"
#include "qv/const/Const.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/chat/GmChatInt.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/ui/UiScreens.h"

namespace {

constexpr uint32_t CHAT_CHANNEL_NONE = COMM_TYPES;
// One past the last tab, so it fails the tab < CHAT_TABS tests; it stands for no page chosen yet
// and for a key that is no hot key.
constexpr uint32_t CHAT_TAB_NONE = CHAT_TABS;
constexpr uint32_t CHAT_TAB_WHISPER = 5;
constexpr uint32_t CHAT_MESSAGE_CHARS = 122;   // designator, name, comma, text and terminator
constexpr uint32_t CHAT_TEXT_MAX = 120;
constexpr uint32_t CHAT_NAME_MAX = 20;

// The PAGE_DISABLED values are bits of a tab's pageFlags. KEY_FLAG_SHIFT goes with registering a
// key, MODIFIER_SHIFT_BIT tests a key that arrived.
enum : uint32_t {
    PREF_VALUE_CHAT_STATE = 1,
    PREF_VALUE_CHAT_TAB = 2,
    PREF_FLAG_FIRST_CHAT_HINT = 47,
    PAGE_DISABLED_OBSERVING = 1,
    PAGE_DISABLED_NO_GUILD = 2,
    KEY_CHAT_COMMAND = 192,
    KEY_CMD_ANNOUNCE = 148,
    KEY_PAD_ENTER = 105,
    KEY_FLAG_ANY = 4,
    KEY_FLAG_SHIFT = 0x20,
    MODIFIER_SHIFT_BIT = 4,
    CAPTURE_KEYS = 5,
    CHILD_WARNING = 0x1000000,
};

// Messages of the chat edit class and its notifications to the chat frame.
enum : uint32_t {
    EDIT_MSG_REDRAW = 84,
    EDIT_MSG_WARNING = 85,
    EDIT_NOTIFY_COLOR = 12,
    EDIT_NOTIFY_KEY = 13,
};

struct ChatTab {
    uint32_t channel;
    char16_t designator;
    uint32_t color;
    uint32_t pageFlags;
    uint32_t hotKey;
};
// Indexed by tab code. The pages are added in the order of s_pages, so moving a row here changes
// what a code means, not where its page stands, and a stored tab preference would then name
// another channel.
const ChatTab s_tabs[CHAT_TABS] = {
    {3, u'!', 0xFFFFFFFF, PAGE_DISABLED_OBSERVING, 49},
    {0, u'%', 0xFFFFC060, PAGE_DISABLED_NO_GUILD, 53},
    {9, u'@', 0xFF00FF60, PAGE_DISABLED_NO_GUILD, 50},
    {11, u'#', 0xFF80C0FF, 0, 51},
    {12, u'$', 0xFFFFC0C4, PAGE_DISABLED_OBSERVING, 52},
    {14, u'"', 0xFFE0E0E0, 0, 3},
};

// A page to add: its code indexes s_tabs, and titleObserving replaces title for an observer, which
// differs only for code 3 (724 in place of 725).
struct ChatPage {
    uint32_t code;
    uint32_t title;
    uint32_t titleObserving;
};
const ChatPage s_pages[CHAT_TABS] = {
    {0, 722, 722}, {2, 723, 723}, {3, 725, 724}, {4, 726, 726}, {1, 16194, 16194}, {5, 727, 727},
};

struct ChatFilter {
    uint32_t channel;
    uint32_t title;
    uint32_t titleObserving;
};
// Indexed by check box code, which is no tab code: box 1 filters channel 9 while tab 1 writes to
// channel 0, and the last box filters channel 6 while the last tab has 14.
const ChatFilter s_filters[CHAT_TABS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// Compared without the slash, as whole words and ignoring case; a match from any language works
// whatever language the game shows.
const char16_t* const s_helpWords[] = {
    u"help",         u"\uB3C4\uC6C0", u"\uB3C4\uC6C0\uC918", u"aide",  u"hilfe", u"aiuto", u"ayuda",
    u"\u5E6B\u52A9", u"\u5E2E\u52A9", u"\u30D8\u30EB\u30D7", u"pomoc",
};

// One per chat frame: GmChatProc allocates it on creation, keeps it in the frame's parameter and
// deletes it on destruction. SetState alone writes state; tab is also reset by RebuildTabs just
// before it calls SetState.
struct CChatWnd {
    FrameId frame = 0;
    uint32_t tabStored = 0;
    uint32_t state = GM_CHAT_UNSET;
    uint32_t tab = CHAT_TAB_NONE;
    uint32_t classSlot = 0;
    // What the last Validate found wrong; while it is not 0, Enter does not send and the typed
    // text is drawn white.
    uint32_t failureFlags = 0;
    uint32_t inGuild = 1;
};

bool IsBlank(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

bool IsDesignatorOrCommand(char16_t ch) {
    return std::u16string_view(u"!\"#$%/@").find(ch) != std::u16string_view::npos;
}

FrameId Child(const CChatWnd& wnd, uint32_t code) {
    return FrameGetChild(wnd.frame, code);
}

std::u16string EditText(FrameId edit) {
    if (!edit)
        return {};
    char16_t buffer[CHAT_MESSAGE_CHARS] = {};
    CtlEditGetText(edit, buffer, CHAT_MESSAGE_CHARS);
    return buffer;
}

uint32_t EditLength(FrameId edit) {
    uint32_t length = 0;
    if (edit)
        FrameMsgSend(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void EditSet(FrameId edit, const char16_t* text) {
    if (edit)
        CtlEditSetText(edit, text);
}

// A selection whose two ends both equal the length is empty and leaves the caret behind the last
// character.
void FocusEnd(FrameId edit) {
    FrameKeySetFocus(edit);
    const uint32_t length = EditLength(edit);
    CtlEditSetSelection(edit, length, length);
}

FrameId Tabs(const CChatWnd& wnd) {
    return Child(wnd, GM_CHAT_CHILD_TABS);
}

// The range test comes before the page calls, so CHAT_TAB_NONE and odd preference values may be
// passed in. False as well while there is no tab control.
bool PageUsable(const CChatWnd& wnd, uint32_t tab) {
    const FrameId tabs = Tabs(wnd);
    return tabs && tab < CHAT_TABS && CtlPageGetPageFrame(tabs, tab) && CtlPageIsEnabled(tabs, tab);
}

// Keeps the wanted tab if it can be used, otherwise takes the lowest usable code. An observer
// without a guild finds 0, 1 and 2 disabled and gets 3. RebuildTabs never disables 3 and 5, so the
// search ends once the pages exist.
uint32_t ChooseTab(const CChatWnd& wnd, uint32_t tab) {
    if (PageUsable(wnd, tab))
        return tab;
    uint32_t chosenTab = 0;
    while (chosenTab < CHAT_TABS && !PageUsable(wnd, chosenTab))
        ++chosenTab;
    ASSERT_TEXT(chosenTab != CHAT_TABS, "chosenTab != CHAT_TABS");
    return chosenTab;
}

bool FirstChatHintDue() {
    return MissionCliGetScreens().MissionCliGetMap() == 0 && PrefGetFlag(PREF_FLAG_FIRST_CHAT_HINT);
}

void SetMaxChars(const CChatWnd& wnd) {
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    if (!message)
        return;
    // Name and text share 120 on the whisper tab: a name of 8 leaves 112. The inner min keeps the
    // unsigned subtraction from wrapping, and the floor of 1 below keeps the limit from reaching
    // 0. The other tabs have no name and get 121.
    uint32_t max = CHAT_TEXT_MAX + 1;
    if (wnd.tab == CHAT_TAB_WHISPER)
        max = CHAT_TEXT_MAX - std::min(EditLength(Child(wnd, GM_CHAT_CHILD_NAME)), CHAT_TEXT_MAX);
    FrameMsgSend(message, CTL_EDIT_MSG_SET_MAX_CHARS, FrameMsgWord(std::max(max, 1u)), nullptr);
}

// With several flags set the first match wins, control before 4 before script. A flag outside
// these three gives no text, though Validate still records it and Enter stays blocked.
uint32_t WarningText(uint32_t flags) {
    if (flags & CHAT_FAIL_CONTROL)
        return 715;
    if (flags & 4)
        return 713;
    if (flags & CHAT_FAIL_SCRIPT)
        return 714;
    return CONST_TEXT_NONE;
}

// Runs a copy of the typed text through GmChatTextClean and compares the two; the box keeps what
// was typed and only gets marks and a warning. Call it after a change of text, since Enter goes by
// the failureFlags left here.
void Validate(CChatWnd& wnd) {
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    if (!message || wnd.tab >= CHAT_TABS)
        return;
    const std::u16string raw = EditText(message);
    MissionCliScreens& mission = MissionCliGetScreens();
    int mode = 1;
    const uint32_t channel = s_tabs[wnd.tab].channel;
    if ((channel == 3 || channel == 11 || channel == 12) && !mission.MissionCliIsObserver())
        mode = mission.MissionCliGetChatMapRule() ? 1 : 0;
    char16_t copy[CHAT_MESSAGE_CHARS] = {};
    uint32_t flags = 0;
    GmChatTextClean(copy, raw.c_str(), CHAT_MESSAGE_CHARS,
                    uint32_t(GcGetScreens().GcGetTerritory()), mode, &flags);
    const size_t copyLength = std::char_traits<char16_t>::length(copy);
    // One mark for each typed character, compared by position. With "abxd" cleaned to "ab" the
    // marks are 0, 0, 1, 1, because what lies past the end of the copy counts as changed.
    std::vector<uint32_t> marks(raw.size(), 0);
    bool anyMark = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        marks[i] = i >= copyLength || copy[i] != raw[i];
        anyMark |= marks[i] != 0;
    }
    // With no mark the list goes out as count 0 and a null pointer, so marks set for earlier text
    // do not linger.
    CtlEditCharKinds kinds = {anyMark ? uint32_t(marks.size()) : 0u,
                              anyMark ? marks.data() : nullptr};
    FrameMsgSend(message, CTL_EDIT_MSG_SET_CHAR_KINDS, &kinds, nullptr);
    // Sent only on a change: typing on under the same failure does not touch the bubble again.
    if (flags != wnd.failureFlags)
        FrameMsgSend(message, EDIT_MSG_WARNING, FrameMsgWord(WarningText(flags)), nullptr);
    wnd.failureFlags = flags;
}

uint32_t ChatPassProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ChatBareProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Works out what the wanted state and tab show, applies that to the children, and only then
// records both. Called with the current pair it returns at once; a caller that needs the work
// repeated must change the record first, as RebuildTabs does. Outside the closed state tab has to
// be a real tab code.
void SetState(CChatWnd& wnd, uint32_t state, uint32_t tab) {
    if (state == wnd.state && tab == wnd.tab)
        return;
    bool showFilters = false, showTabs = false, showMessage = false, showName = false;
    const char16_t* form = u"";
    const char16_t* hint = nullptr;
    if (state != GM_CHAT_CLOSED) {
        if (state != GM_CHAT_OPEN && state != GM_CHAT_TYPING) {
            LogMsg(2, "No valid case for switch variable 'state'");
            ASSERT_TEXT(false, "No valid case for switch variable 'state'");
            state = GM_CHAT_TYPING;
        }
        showFilters = state == GM_CHAT_OPEN;
        showTabs = showMessage = true;
        ASSERT_TEXT(tab < CHAT_TABS, "No valid case for switch variable 'tab'");
        if (tab == CHAT_TAB_WHISPER) {
            showName = true;
            form = u"GmChat-NameAndMessage";
            hint = TextEncode(729);
        } else {
            form = u"GmChat-MessageOnly";
            // The first-chat hint is offered on the tabs without a name box; the whisper tab has a
            // hint of its own. A null hint is sent too, which takes away the one of the previous
            // tab.
            if (FirstChatHintDue())
                hint = TextEncode(728);
        }
    }
    FrameShow(Child(wnd, GM_CHAT_CHILD_FILTERS), showFilters);
    FrameShow(Child(wnd, GM_CHAT_CHILD_MESSAGE), showMessage);
    FrameShow(Child(wnd, GM_CHAT_CHILD_NAME), showName);
    FrameShow(Child(wnd, GM_CHAT_CHILD_TABS), showTabs);
    const FrameId log = Child(wnd, GM_CHAT_CHILD_LOG);
    // Create hides the log, so the first SetState is what brings it out; it then stays shown in
    // the closed state too.
    FrameShow(log, 1);
    FrameMsgSend(log, GM_CHAT_LOG_MSG_FULL_VIEW, FrameMsgWord(showFilters), nullptr);

    FrameApplyForm(wnd.frame, form);
    // In the open state the pass-through class lets the frame art below draw; in the others the
    // bare class holds the rebuild back. The content is invalidated next so that the change shows.
    FrameSetClass(wnd.frame, wnd.classSlot, state == GM_CHAT_OPEN ? ChatPassProc : ChatBareProc, 0);
    FrameContentInvalidate(wnd.frame);
    FrameInvalidateLayout(wnd.frame);
    FrameMsgSend(Child(wnd, GM_CHAT_CHILD_STATE), GM_CHAT_STATE_MSG_SET, FrameMsgWord(state),
                 nullptr);
    FrameMsgSend(Tabs(wnd), GM_CHAT_PAGE_MSG_STATE, FrameMsgWord(state), nullptr);
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    FrameMsgSend(message, CTL_EDIT_MSG_SET_HINT, const_cast<char16_t*>(hint), nullptr);
    FrameMsgSend(message, EDIT_MSG_REDRAW, nullptr, nullptr);

    const uint32_t oldState = wnd.state, oldTab = wnd.tab;
    wnd.state = state;
    wnd.tab = tab;
    // Both read wnd.tab, so they have to follow the assignment: the limit depends on whether a
    // name shares the line, the check on the tab's channel.
    SetMaxChars(wnd);
    Validate(wnd);
    // The record is already updated here. If the tab control reports the page change,
    // OnChildNotify calls SetState with the same state and tab, and the test at the top ends it.
    if (tab != oldTab && Tabs(wnd))
        FrameMsgSend(Tabs(wnd), CTL_PAGE_MSG_SHOW_PAGE, FrameMsgWord(tab), nullptr);
    if (state != GM_CHAT_UNSET && state != oldState)
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
    // The first tab chosen, with no tab before it, is not stored as a preference; only a later
    // change is.
    if (oldTab != CHAT_TAB_NONE && tab != oldTab)
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
}

uint32_t OpenedState(const CChatWnd& wnd) {
    return wnd.state == GM_CHAT_CLOSED ? GM_CHAT_TYPING : wnd.state;
}

// Titles and disabled pages depend on observing and on the guild, so the tab control is destroyed
// and built anew, carrying over the selected page and whether it was shown. Create also calls
// this, while the state is still unset, to build the first one.
void RebuildTabs(CChatWnd& wnd) {
    uint32_t selected = CHAT_TAB_NONE;
    uint32_t shown = 1;
    if (const FrameId old = Tabs(wnd)) {
        FrameMsgSend(old, CTL_PAGE_MSG_GET_CURRENT, nullptr, &selected);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const FrameId tabs =
        FrameCreate(wnd.frame, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, nullptr, u"Tabs");
    FrameSetDepth(tabs, -1);
    FrameApplyForm(wnd.frame, u"GmChat");
    const bool observing = MissionCliGetScreens().MissionCliIsObserver();
    for (const ChatPage& page : s_pages) {
        const uint32_t title = observing ? page.titleObserving : page.title;
        CtlPageItem item = {TextEncode(title), 0, page.code, nullptr, nullptr};
        CtlPageAddPage(tabs, &item);
        // An observer loses tabs 0 and 4, a player out of the guild tabs 1 and 2.
        const uint32_t flags = s_tabs[page.code].pageFlags;
        if (((flags & PAGE_DISABLED_OBSERVING) && observing) ||
            ((flags & PAGE_DISABLED_NO_GUILD) && !wnd.inGuild))
            FrameMsgSend(tabs, CTL_PAGE_MSG_DISABLE_TAB, FrameMsgWord(page.code), nullptr);
    }
    if (PageUsable(wnd, selected))
        FrameMsgSend(tabs, CTL_PAGE_MSG_SHOW_PAGE, FrameMsgWord(selected), nullptr);
    FrameShow(tabs, shown);
    FrameMsgSend(tabs, GM_CHAT_PAGE_MSG_STATE, FrameMsgWord(wnd.state), nullptr);
    if (wnd.state != GM_CHAT_UNSET) {
        // The page shown may have been the one just disabled: select the chosen one again.
        const uint32_t tab = ChooseTab(wnd, wnd.tab);
        // With wnd.tab reset, SetState sees no earlier tab and stores no preference, so a forced
        // change of tab is stored here.
        const uint32_t keep = wnd.tab;
        wnd.tab = CHAT_TAB_NONE;   // SetState selects the page again
        SetState(wnd, wnd.state, tab);
        if (keep != tab)
            PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
    }
}

// Goes to the whisper tab with an empty message. The focus lands on the message as soon as a name
// is there: the one given, else the one already in the box, else the last one whispered to.
// Without any it lands on the name box. A null or empty name means none given.
void StartWhisper(CChatWnd& wnd, const char16_t* name) {
    if (!PageUsable(wnd, CHAT_TAB_WHISPER))
        return;
    SetState(wnd, OpenedState(wnd), CHAT_TAB_WHISPER);
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    const FrameId nameBox = Child(wnd, GM_CHAT_CHILD_NAME);
    EditSet(message, u"");
    if (name && *name) {
        char16_t plain[CHAT_NAME_MAX + 1] = {};
        CtCopyPlainName(plain, name, CHAT_NAME_MAX + 1);
        EditSet(nameBox, plain);
        FrameKeySetFocus(message);
    } else if (EditLength(nameBox) == 0) {
        if (const char16_t* last = CtChatEditGetLastWhisperName(); last && *last) {
            EditSet(nameBox, last);
            FrameKeySetFocus(message);
        } else {
            FrameKeySetFocus(nameBox);
        }
    } else {
        FrameKeySetFocus(message);
    }
    // Repeated because SetState ran its own limit and check before the name and the message
    // changed, or returned without doing either.
    SetMaxChars(wnd);
    Validate(wnd);
}

// Clears the message, unlike a click on a tab, which keeps the text. The whisper tab goes through
// StartWhisper so that a name is filled in when one is known.
void SwitchTab(CChatWnd& wnd, uint32_t tab) {
    if (!PageUsable(wnd, tab))
        return;
    if (tab == CHAT_TAB_WHISPER) {
        StartWhisper(wnd, nullptr);
        return;
    }
    SetState(wnd, OpenedState(wnd), tab);
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    EditSet(message, u"");
    FrameKeySetFocus(message);
    // The box was emptied after SetState made its check, so old marks and failure flags are
    // dropped here.
    Validate(wnd);
}

// The message as it goes to the server, and the text as typed.
std::u16string Compose(const CChatWnd& wnd, uint32_t tab, std::u16string* raw) {
    *raw = EditText(Child(wnd, GM_CHAT_CHILD_MESSAGE));
    // A prefix typed by the player beats the tab: "#hi" or "/help" goes out as it stands, on the
    // whisper tab even without the name.
    if (!raw->empty() && IsDesignatorOrCommand((*raw)[0]))
        return *raw;
    ASSERT_TEXT(s_tabs[tab].channel != CHAT_CHANNEL_NONE, "COMM_TYPES != commType");
    std::u16string message(1, s_tabs[tab].designator);
    // The comma ends the name: with Abc in the name box, hi becomes "Abc,hi with the quote mark in
    // front. On tab 3 it would be #hi.
    if (tab == CHAT_TAB_WHISPER) {
        message += EditText(Child(wnd, GM_CHAT_CHILD_NAME));
        message += u',';
    }
    return message + *raw;
}

// The lengths are compared first because std::equal with three iterators would otherwise read past
// a shorter second word.
bool SameWord(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return std::towlower(wchar_t(x)) == std::towlower(wchar_t(y));
           });
}

// The slash command's word and argument; false for a text that is no slash command.
bool SplitCommand(const std::u16string& raw, std::u16string* word, std::u16string* argument) {
    if (raw.empty() || raw[0] != u'/')
        return false;
    // "/wiki  gold" gives the word wiki and the argument gold. Only a space ends the word, while
    // the other blanks are skipped too before the argument. A lone slash, or one followed by a
    // space, leaves the word empty and is reported as no command.
    const std::u16string body = raw.substr(1, CHAT_MESSAGE_CHARS);
    const size_t end = body.find(u' ');
    *word = body.substr(0, end);
    argument->clear();
    if (end != std::u16string::npos) {
        size_t start = end;
        while (start < body.size() && IsBlank(body[start]))
            ++start;
        *argument = body.substr(start);
    }
    return !word->empty();
}

// True means the command was handled and nothing goes to the comm client; false passes the text
// on, first to RunPlayerCommand. The words begin with a dot, so the typed form is /.examine.
bool RunGameMasterCommand(const std::u16string& word, const std::u16string& argument) {
    if (!MissionCliGetScreens().MissionCliIsGameMaster())
        return false;
    if (SameWord(word, u".chatDump")) {
        CtChatLogDump();
        return true;
    }
    if (SameWord(word, u".examine")) {
        if (!AvGetScreens().AvSelectGetManual() || !argument.empty())
            return false;
        FrameBroadcastSend<GM_MSG_EXAMINE>();
        return true;
    }
    if (SameWord(word, u".toggleexamine")) {
        FrameBroadcastSend<GM_MSG_EXAMINE_MODE>();
        return true;
    }
    return false;
}

bool RunPlayerCommand(const CChatWnd& wnd, const std::u16string& word,
                      const std::u16string& argument) {
    if (SameWord(word, u"wiki")) {
        char url[256] = {};
        if (argument.empty())
            UrlGet(URL_ID_WIKI, sizeof(url), url);
        else
            UrlBuildSearch(argument.c_str(), sizeof(url), url);
        UiGetScreens().UiOpenUrlA(url);
        return true;
    }
    // Handled here only as a bare /report on the whisper tab with a name in its box; in other
    // cases the line goes on to the comm client.
    if (SameWord(word, u"report")) {
        const std::u16string name = EditText(Child(wnd, GM_CHAT_CHILD_NAME));
        if (!argument.empty() || wnd.tab != CHAT_TAB_WHISPER || name.empty())
            return false;
        FrameBroadcastSend<UI_MSG_VOTE>({0, name.c_str()});
        return true;
    }
    for (const char16_t* help : s_helpWords) {
        if (SameWord(word, help)) {
            FrameBroadcastSend<GM_MSG_HELP>();
            return true;
        }
    }
    return false;
}

void ClearFirstChatHint(const CChatWnd& wnd) {
    if (!FirstChatHintDue())
        return;
    PrefSetFlag(PREF_FLAG_FIRST_CHAT_HINT, 0);
    FrameMsgSend(Child(wnd, GM_CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_HINT, nullptr, nullptr);
}

// Sends nothing when the text is empty or only blanks follow the designator: with "!" and three
// spaces body reaches 4, the full length. The text joins the history before the commands run, so
// those handled here can be recalled as well. Emptying the box is left to Escape, which Enter
// calls next.
void Send(CChatWnd& wnd) {
    std::u16string raw;
    const std::u16string message = Compose(wnd, wnd.tab, &raw);
    size_t body = 1;
    while (body < message.size() && IsBlank(message[body]))
        ++body;
    if (!raw.empty() && body < message.size()) {
        CtChatEditAddSent(raw.c_str());
        std::u16string word, argument;
        bool consumed = false;
        if (SplitCommand(raw, &word, &argument))
            consumed =
                RunGameMasterCommand(word, argument) || RunPlayerCommand(wnd, word, argument);
        if (!consumed) {
            AvScreens& views = AvGetScreens();
            // Only slash lines carry a target, and only with a manual selection; raw is not empty
            // here, so its first character may be read.
            const uint32_t target =
                raw[0] == u'/' && views.AvSelectGetManual() ? views.AvSelectGetTarget() : 0;
            // SetState stores no preference for the tab the window starts on, so the first line
            // sent stores it once.
            if (!wnd.tabStored) {
                PrefSetValue(PREF_VALUE_CHAT_TAB, wnd.tab);
                wnd.tabStored = 1;
            }
            CommCliGetScreens().CommCliSendLine(message.c_str(), target);
        }
    }
    ClearFirstChatHint(wnd);
}

// Also the end of a successful Enter. Only the typing state closes; a window that was open stays
// open with an empty box.
void Escape(CChatWnd& wnd) {
    EditSet(Child(wnd, GM_CHAT_CHILD_MESSAGE), u"");
    CtChatEditRecallReset();
    FrameKeySetFocus(0);
    if (wnd.state == GM_CHAT_TYPING)
        SetState(wnd, GM_CHAT_CLOSED, wnd.tab);
}

uint32_t HotKeyTab(uint32_t token) {
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
        if (s_tabs[tab].hotKey == token)
            return tab;
    return CHAT_TAB_NONE;
}

void Recall(CChatWnd& wnd, const char16_t* text) {
    if (!text)
        return;
    EditSet(Child(wnd, GM_CHAT_CHILD_MESSAGE), text);
    Validate(wnd);
}

// Keys that the edit boxes report before they handle them.
void OnEditKey(CChatWnd& wnd, uint32_t code, const FrameMsgKey& key) {
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    const FrameId nameBox = Child(wnd, GM_CHAT_CHILD_NAME);
    const bool isName = code == GM_CHAT_CHILD_NAME;
    switch (key.token) {
        case KEY_ESCAPE:
            // In the name box Escape keeps the name; in the message box it clears the text and
            // resets the recall.
            if (isName) {
                FrameKeySetFocus(0);
                if (wnd.state == GM_CHAT_TYPING)
                    SetState(wnd, GM_CHAT_CLOSED, wnd.tab);
            } else {
                Escape(wnd);
            }
            return;
        case KEY_ENTER:
        case KEY_PAD_ENTER:
            if (isName) {
                // With no name yet Enter acts like Escape in this box; otherwise it moves on to
                // the message.
                if (EditLength(nameBox))
                    FrameKeySetFocus(message);
                else
                    OnEditKey(wnd, code, FrameMsgKey{KEY_ESCAPE, 0, 0});
                return;
            }
            if (wnd.failureFlags)
                return;
            Send(wnd);
            Escape(wnd);
            return;
        case KEY_TAB:
            FrameKeySetFocus(isName ? message : nameBox);
            return;
        case KEY_DOWN:
            Recall(wnd, CtChatEditRecallNewer());
            return;
        case KEY_UP:
            Recall(wnd, CtChatEditRecallOlder());
            return;
        default:
            break;
    }
    const uint32_t tab = HotKeyTab(key.token);
    // Shift with a hot key switches tabs only from empty boxes; once something is typed, the same
    // keys write their characters.
    if (tab < CHAT_TABS && (key.modifiers & MODIFIER_SHIFT_BIT) && EditLength(message) == 0 &&
        (!isName || EditLength(nameBox) == 0)) {
        SwitchTab(wnd, tab);
        // The key's character message is still to come and would land in the box just focused. The
        // capture brings it to the chat frame, where FRAME_MSG_CHAR drops it and ends the capture.
        FrameKeyRegisterCapture(wnd.frame, CAPTURE_KEYS);
    }
}

void OnChildNotify(CChatWnd& wnd, const FrameNotify& notify, void* out) {
    switch (notify.childCode) {
        case GM_CHAT_CHILD_STATE:
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
                return;
            if (wnd.state == GM_CHAT_CLOSED) {
                SetState(wnd, GM_CHAT_OPEN, wnd.tab);
            } else if (wnd.state == GM_CHAT_OPEN || wnd.state == GM_CHAT_TYPING) {
                SetState(wnd, GM_CHAT_CLOSED, wnd.tab);
            } else {
                ASSERT_TEXT(false, "No valid case for switch variable 'm_state'");
            }
            return;
        case GM_CHAT_CHILD_MESSAGE:
        case GM_CHAT_CHILD_NAME: {
            const bool isName = notify.childCode == GM_CHAT_CHILD_NAME;
            switch (notify.notifyId) {
                case CTL_EDIT_NOTIFY_CHANGED:
                    if (isName)
                        SetMaxChars(wnd);
                    Validate(wnd);
                    return;
                // Only the message box gets an answer. White stands for a refused text, a slash
                // command or no valid tab, otherwise the tab's colour is used; the name box leaves
                // the asker's 0 untouched and is drawn as it was.
                case EDIT_NOTIFY_COLOR:
                    if (!isName && out) {
                        const std::u16string text = EditText(notify.childId);
                        *static_cast<uint32_t*>(out) = wnd.failureFlags ||
                                                               (!text.empty() && text[0] == u'/') ||
                                                               wnd.tab >= CHAT_TABS
                                                           ? 0xFFFFFFFF
                                                           : s_tabs[wnd.tab].color;
                    }
                    return;
                case EDIT_NOTIFY_KEY:
                    OnEditKey(wnd, notify.childCode,
                              *reinterpret_cast<const FrameMsgKey*>(notify.p1));
                    return;
                default:
                    return;
            }
        }
        case GM_CHAT_CHILD_LOG:
            if (notify.notifyId == GM_CHAT_LOG_NOTIFY_NAME)
                StartWhisper(wnd, reinterpret_cast<const char16_t*>(notify.p1));
            return;
        case GM_CHAT_CHILD_TABS: {
            if (notify.notifyId != CTL_PAGE_NOTIFY_PAGE_CHANGED)
                return;
            const uint32_t page = uint32_t(notify.p1);
            ASSERT_TEXT(page < CHAT_TABS, "pageCode < CHAT_TABS");
            SetState(wnd, wnd.state, page);
            const FrameId nameBox = Child(wnd, GM_CHAT_CHILD_NAME);
            FrameKeySetFocus(page == CHAT_TAB_WHISPER && !EditLength(nameBox)
                                 ? nameBox
                                 : Child(wnd, GM_CHAT_CHILD_MESSAGE));
            return;
        }
        default:
            return;
    }
}

void InsertText(CChatWnd& wnd, const char16_t* text) {
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    if (!message || !text)
        return;
    const size_t length = std::char_traits<char16_t>::length(text);
    // 100 characters typed take 20 more; with 21 the whole insertion is refused and a notice
    // shown, nothing is cut off.
    if (EditLength(message) + length > CHAT_TEXT_MAX) {
        CommCliGetScreens().CommCliDisplayText(COMM_TYPE_FRIEND_NOTICE, TextEncode(63457));
        return;
    }
    if (wnd.state == GM_CHAT_CLOSED)
        SetState(wnd, GM_CHAT_OPEN, wnd.tab);
    const std::u16string joined = EditText(message) + text;
    // The box's limit may be below the joined length on the whisper tab: lift it for the write.
    FrameMsgSend(message, CTL_EDIT_MSG_SET_MAX_CHARS, FrameMsgWord(CHAT_MESSAGE_CHARS), nullptr);
    EditSet(message, joined.c_str());
    SetMaxChars(wnd);
    Validate(wnd);
}

// An empty name box comes first, if shown. With both boxes hidden, as in the closed state, the
// focus stays where it is.
void Focus(const CChatWnd& wnd) {
    const FrameId nameBox = Child(wnd, GM_CHAT_CHILD_NAME);
    if (nameBox && FrameIsShown(nameBox) && !EditLength(nameBox)) {
        FrameKeySetFocus(nameBox);
        return;
    }
    const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
    if (message && FrameIsShown(message))
        FrameKeySetFocus(message);
}

// Puts back what SaveFragment kept when the previous boxes were destroyed. An empty whisper
// fragment falls back to the last name whispered to; an empty message fragment leaves the box
// alone.
void RestoreFragment(FrameId edit, bool whisper) {
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
    if (whisper)
        CtChatEditGetWhisperFragment(&text, &hadFocus);
    else
        CtChatEditGetMessageFragment(&text, &hadFocus);
    const char16_t* chars = text.Count() ? text.Ptr() : u"";
    if (*chars) {
        EditSet(edit, chars);
        if (hadFocus)
            FocusEnd(edit);
    } else if (whisper) {
        if (const char16_t* last = CtChatEditGetLastWhisperName(); last && *last)
            EditSet(edit, last);
    }
}

// The chat unit keeps the names as coded literals one after another; the name box wants the
// plain names, each with its terminator.
void SendCandidates(const CChatWnd& wnd) {
    TArray<char16_t> coded;
    CtChatEditGetNameSet(&coded);
    std::u16string block;
    bool inLiteral = false, escaped = false;
    for (uint32_t i = 0; i < coded.Count(); ++i) {
        const char16_t word = coded[i];
        if (!inLiteral) {
            inLiteral = word == uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_STR_FIRST;
            continue;
        }
        // A backslash is dropped and the word after it is taken as it is, so two backslashes yield
        // one and an escaped terminator does not end the name.
        if (!escaped && word == u'\\') {
            escaped = true;
            continue;
        }
        if (!escaped && word == TERM_INTERMEDIATE) {
            block += u'\0';
            inLiteral = false;
            continue;
        }
        escaped = false;
        block += word;
    }
    // The block has terminators inside, so its size goes along: Ab and Cd make 6 words.
    CtlEditAutoCompleteStrings strings = {block.c_str(), 0, uint32_t(block.size())};
    FrameMsgSend(Child(wnd, GM_CHAT_CHILD_NAME), CTL_EDITAC_MSG_SET_STRINGS, &strings, nullptr);
}

void SaveFragment(FrameId edit, bool whisper) {
    const std::u16string text = EditText(edit);
    const uint32_t focused = FrameIsFocused(edit);
    if (whisper)
        (void)CtChatEditSetWhisperFragment(text.c_str(), focused);
    else
        (void)CtChatEditSetMessageFragment(text.c_str(), focused);
}

// The order matters: the fragments are restored before the tab is chosen, because a whisper tab
// without a name falls back to 0; the tabs exist before ChooseTab asks them; and classSlot is set
// before SetState uses it.
void Create(CChatWnd& wnd) {
    const FrameId frame = wnd.frame;
    FrameCreate(frame, 0x10000, GM_CHAT_CHILD_STATE, GmChatStateBtnProc, nullptr,
                u"BtnStateSwitch");
    const FrameId message = FrameCreate(frame, 0x2020000, GM_CHAT_CHILD_MESSAGE, UiCtlEditProc,
                                        nullptr, u"EditMessage");
    FramePushClass(message, GmChatEditProc, 0);
    const FrameId nameBox = FrameCreate(frame, 0x492E000, GM_CHAT_CHILD_NAME,
                                        CtlEditAutoCompleteProc, nullptr, u"EditName");
    FramePushClass(nameBox, UiCtlEditBoxProc, 0);
    FramePushClass(nameBox, GmChatEditProc, 0);
    FrameMsgSend(nameBox, CTL_EDIT_MSG_SET_MAX_CHARS, FrameMsgWord(CHAT_NAME_MAX + 1), nullptr);
    FrameMsgSend(nameBox, CTL_EDIT_MSG_SET_HINT, const_cast<char16_t*>(TextEncode(730)), nullptr);
    FrameCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFilterProc, nullptr, u"Filters");
    const FrameId log = FrameCreate(frame, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, nullptr, u"Log");
    FrameSetDepth(log, -1);
    FrameShow(log, 0);
    FrameApplyForm(frame, u"GmChat");

    RestoreFragment(message, false);
    RestoreFragment(nameBox, true);
    RebuildTabs(wnd);

    FramePushClass(frame, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_4);
    wnd.classSlot = FramePushClass(frame, ChatPassProc, 0);

    uint32_t state = PrefGetValue(PREF_VALUE_CHAT_STATE);
    // Stored values from the unset state upward are no state to start in.
    if (state >= GM_CHAT_UNSET)
        state = GM_CHAT_CLOSED;
    uint32_t tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
    if (tab == CHAT_TAB_WHISPER && !EditLength(nameBox))
        tab = 0;
    tab = ChooseTab(wnd, tab);
    if (state == GM_CHAT_CLOSED && FirstChatHintDue())
        state = GM_CHAT_TYPING;
    SetState(wnd, state, tab);
    SendCandidates(wnd);

    for (uint32_t tabIndex = CHAT_TABS; tabIndex-- > 0;)
        FrameKeyRegister(frame, s_tabs[tabIndex].hotKey, KEY_FLAG_SHIFT);
    FrameKeyRegister(frame, KEY_CHAT_COMMAND, KEY_FLAG_ANY);
    for (uint32_t msg : std::initializer_list<uint32_t>{
             UI_MSG_CHAT_NAME_SET, GUILD_UI_MSG_HALL_JOINED, GUILD_UI_MSG_HALL_LEFT,
             UI_MSG_PREF_FLAG, GM_MSG_INSERT_TEXT})
        FrameMsgRegister(frame, msg);
}

uint32_t ChatPassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

// The typing and closed states draw no background: the frame-art class below never builds.
uint32_t ChatBareProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            return 0;
        case FRAME_MSG_CLIENT_HIT:
        case FRAME_MSG_FRAME_HIT:
            return 0;
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

CChatWnd& Wnd(const FrameMsgHdr* hdr) {
    ASSERT(hdr->param && *hdr->param);
    return *static_cast<CChatWnd*>(*hdr->param);
}

}   // namespace

// Creates the window's record, saves the boxes' fragments as they go and then serves keys,
// notifications and messages from the record. Messages that come without a record, before creation
// or after destruction, pass to the base class.
uint32_t GmChatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* wnd = new CChatWnd;
        wnd->frame = hdr->frameId;
        *hdr->param = wnd;
        // The record is in the frame's parameter before Create runs, so notifications from the new
        // children already find it.
        Create(*wnd);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        // The boxes go after the window's record when the window is destroyed: their fragments
        // are saved without it.
        const auto& notify = *static_cast<const FrameNotify*>(payload);
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING &&
            (notify.childCode == GM_CHAT_CHILD_MESSAGE || notify.childCode == GM_CHAT_CHILD_NAME)) {
            SaveFragment(notify.childId, notify.childCode == GM_CHAT_CHILD_NAME);
            return 0;
        }
    }
    if (!hdr->param || !*hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    CChatWnd& wnd = Wnd(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            delete &wnd;
            *hdr->param = nullptr;
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_CHAR:
            FrameKeyUnregisterCapture(hdr->frameId);
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const auto& key = *static_cast<const FrameMsgKey*>(payload);
            const uint32_t tab = HotKeyTab(key.token);
            if (tab < CHAT_TABS) {
                SwitchTab(wnd, tab);
                return 1;
            }
            if (key.token == KEY_CHAT_COMMAND) {
                // The window keeps its tab, whisper included, since Compose sends a slash text
                // without the tab's prefix.
                SetState(wnd, OpenedState(wnd), wnd.tab);
                const FrameId message = Child(wnd, GM_CHAT_CHILD_MESSAGE);
                EditSet(message, u"/");
                FocusEnd(message);
                Validate(wnd);
                return 1;
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(wnd, *static_cast<const FrameNotify*>(payload), out);
            return 0;
        case FRAME_MSG_IDEAL_SIZE: {
            auto* query = static_cast<FrameMsgIdealSize*>(payload);
            *query->size = {query->availW, query->availH};
            return 0;
        }
        case GM_CHAT_MSG_CLOSE:
            SetState(wnd, GM_CHAT_CLOSED, wnd.tab);
            return 0;
        case GM_CHAT_MSG_FOCUS:
            Focus(wnd);
            return 0;
        case GM_CHAT_MSG_IS_CLOSED:
            if (out)
                *static_cast<uint32_t*>(out) = wnd.state == GM_CHAT_CLOSED;
            return wnd.state == GM_CHAT_CLOSED;
        case GM_CHAT_MSG_OPEN:
            if (wnd.state == GM_CHAT_CLOSED)
                SetState(wnd, GM_CHAT_OPEN, wnd.tab);
            return 0;
        case GM_CHAT_MSG_TYPE:
            if (wnd.state == GM_CHAT_CLOSED)
                SetState(wnd, GM_CHAT_TYPING, wnd.tab);
            return 0;
        case GM_CHAT_MSG_WHISPER:
            StartWhisper(wnd, static_cast<const char16_t*>(payload));
            return 0;
        case UI_MSG_CHAT_NAME_SET:   // the unit's own copy of the set carries its length
            SendCandidates(wnd);
            return 0;
        case GUILD_UI_MSG_HALL_JOINED:
        case GUILD_UI_MSG_HALL_LEFT:
            wnd.inGuild = hdr->msgId == GUILD_UI_MSG_HALL_JOINED;
            RebuildTabs(wnd);
            return 0;
        case UI_MSG_PREF_FLAG: {
            const uint32_t flag = FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref;
            if (flag == 4 || (flag >= 7 && flag <= 10))
                RebuildTabs(wnd);
            return 0;
        }
        case GM_MSG_INSERT_TEXT:
            InsertText(wnd, FrameBroadcastRead<GM_MSG_INSERT_TEXT>(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Pushed on both edit boxes: keys go to the chat frame first, the text takes the tab's colour, and
// a warning bubble says why the text is refused.
uint32_t GmChatEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN:
            // The frame acts first, then the base class handles the key too. The payload goes as a
            // pointer and is read during the call.
            FrameMsgNotify(hdr->frameId, EDIT_NOTIFY_KEY, reinterpret_cast<uintptr_t>(payload), 0);
            break;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            uint32_t color = 0;
            // OnChildNotify writes the colour through this pointer; a 0 left in it means draw the
            // text as requested.
            FrameMsgNotify(hdr->frameId, EDIT_NOTIFY_COLOR, 0, reinterpret_cast<uintptr_t>(&color));
            if (color) {
                FrameMsgText request = *static_cast<const FrameMsgText*>(payload);
                request.color = color;
                return FrameMsgCallBase(hdr, &request, out);
            }
            break;
        }
        case EDIT_MSG_REDRAW:
            FrameContentInvalidate(hdr->frameId);
            return 0;
        case EDIT_MSG_WARNING: {
            const uint32_t text = FrameMsgValue(payload);
            // At most one bubble per box: found by its code, reused for a new text, destroyed when
            // there is none.
            FrameId bubble = FrameGetChild(hdr->frameId, CHILD_WARNING);
            if (text == CONST_TEXT_NONE) {
                if (bubble)
                    FrameDestroy(bubble);
                return 0;
            }
            if (!bubble) {
                bubble = FrameCreate(hdr->frameId, 0x120, CHILD_WARNING, CtlTextMlProc, nullptr,
                                     nullptr);
                FramePushClass(bubble, UiCtlTipProc, 0);
            }
            CtlTextMlSetCodedText(bubble, TextEncode(text));
            // The layout handler below is what sizes and places the bubble, so a new text asks for
            // a layout.
            FrameInvalidateLayout(hdr->frameId);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            const FrameId bubble = FrameGetChild(hdr->frameId, CHILD_WARNING);
            if (!bubble)
                return result;
            const Vector2 maxSize = {400, 400};
            const Vector2 size = FrameGetIdealSize(bubble, &maxSize);
            const RectF box = FrameGetFrameRect(hdr->frameId);
            const Vector2 screen = FrameGetScreenSize();
            const float centreX = (box.x0 + box.x1) / 2, centreY = (box.y0 + box.y1) / 2;
            // Frame rectangles grow upward from the screen's bottom: the upper half is y above
            // the middle.
            const float x = centreX < screen.x / 2 ? box.x1 : box.x0 - size.x;
            // The bubble goes towards the middle of the screen. On a 1000 by 800 screen a box from
            // 0 to 300 across and 40 to 60 up has its centre at 150, 50, so the bubble's corner
            // lands at 300, 60, right of the box and above it.
            const float y = centreY > screen.y / 2 ? box.y0 - size.y : box.y1;
            const Vector2 corner = {x, y};
            const Vector2 local = FrameConvertPoint(0, &corner, hdr->frameId);
            FrameSetRect(bubble, &local, &size);
            return result;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The channel filters: one check box a channel; ticked shows the channel.
uint32_t GmChatFilterProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const bool observing = MissionCliGetScreens().MissionCliIsObserver();
            for (uint32_t code = CHAT_TABS; code-- > 0;) {
                const ChatFilter& filter = s_filters[code];
                const FrameId box =
                    FrameCreate(hdr->frameId, 0x8000, code, UiCtlBtnProc,
                                const_cast<char16_t*>(
                                    TextEncode(observing ? filter.titleObserving : filter.title)),
                                nullptr);
                // The preference says hidden, the tick says shown, so the value is inverted here
                // and again when a box changes.
                FrameMsgSend(box, CTL_BTN_MSG_SET_CHECKED,
                             FrameMsgWord(!CtChatChannelIsHidden(filter.channel)), nullptr);
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotify*>(payload);
            if (notify.childCode >= CHAT_TABS || (notify.notifyId != CTL_BTN_NOTIFY_CHECKED &&
                                                  notify.notifyId != CTL_BTN_NOTIFY_UNCHECKED))
                return 0;
            const uint32_t prefFilterFlag =
                CtChatChannelGetPref(s_filters[notify.childCode].channel);
            ASSERT_TEXT(PREF_FLAGS != prefFilterFlag, "PREF_FLAGS != prefFilterFlag");
            PrefSetFlag(prefFilterFlag, notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            const float width = layout->clientW, height = layout->clientH;
            RectF margins = {0, 0, width, height};
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
            // A sixth of the width each: 600 gives boxes 100 wide.
            params.inputW = width / CHAT_TABS;
            params.inputH = height;
            for (uint32_t code = 0; code < CHAT_TABS; ++code)
                if (const FrameId box = FrameGetChild(hdr->frameId, code))
                    FrameMarginsPlace(box, 0x94, &margins, &params);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A command may be bound to several keys. The enumerator advances index itself, and one key held
// down is enough; an observer gets false before any key is looked at.
bool GmChatIsAnnounceKeyDown() {
    if (MissionCliGetScreens().MissionCliIsObserver())
        return false;
    uint32_t index = 0, osKey = 0;
    while (FrameKeyEnumOsKeys(KEY_CMD_ANNOUNCE, &index, &osKey))
        if (FrameKeyIsDown(osKey))
            return true;
    return false;
}
