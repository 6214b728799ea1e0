// The mission status area of the HUD: the score box, and up to three notices, each with an
// optional clock and buttons: a pending redirect or the wait for the party leader (entry 1), the
// next tournament match (entry 2) and the mission clock (entry 3). Driven entirely by the mission
// and party clients' broadcasts.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstTime.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/score/ScoreWnd.h"
#include "qv/ui/controls/UiCtlDistrict.h"
#include "qv/ui/game/msg/GmBroadcast.h"

// Declared ahead because CMissionStatus creates its entries with this procedure, while the
// definition needs the complete CMissionStatusEntry and so stands at the end.
uint32_t MissionStatusEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);

namespace {

enum : uint32_t {
    // Broadcasts the control follows.
    // Broadcasts of the buttons, with the entry's extra value.

    STATUS_MSG_LEADER_WAIT = FRAME_MSG_EX,   // to the control: {value}
    // Shares its number with STATUS_MSG_LEADER_WAIT. The two do not clash because they go to
    // different frames: MissionStatusProc reads the number one way, MissionStatusEntryProc the
    // other.
    STATUS_MSG_ENTRY_SET = FRAME_MSG_EX,     // to an entry: MissionStatusEntryMsg

    CHILD_SCORE = 0,
    CHILD_REDIRECT = 1,
    CHILD_TOURNAMENT = 2,
    CHILD_CLOCK_ENTRY = 3,
    STATUS_ENTRY_STYLES = 0x300,

    // Button codes 0 to 2 serve as child codes of the entry and as indexes into s_buttonTexts. The
    // clock and the text take 3 and 4, so the loop in BuildButtons that destroys codes below
    // ENTRY_BUTTONS leaves them alone.
    ENTRY_BUTTON_FIRST = 0,
    ENTRY_BUTTONS = 3,
    ENTRY_CHILD_CLOCK = 3,
    STATUS_ENTRY_CHILD_TEXT = 4,
    BUTTON_STYLES = 0x20300,
    CLOCK_STYLES = 0x80300,
    STATUS_TEXT_STYLES = 0x4300,
    ENTRY_TEXT_STYLE = 8,
    ENTRY_FONT_FLAGS = 8,

    // The button bits do not follow the button codes: 0x2 is button 0, 0x8 is button 1 and 0x40 is
    // button 2. ENTRY_FLAG_FLASH is worked out by UpdateClock from the time left; the senders
    // below do not set it.
    ENTRY_FLAG_ALERT = 0x1,
    ENTRY_FLAG_BUTTON_0 = 0x2,
    ENTRY_FLAG_FLASH = 0x4,
    ENTRY_FLAG_BUTTON_1 = 0x8,
    ENTRY_FLAG_TIP_LOOK = 0x10,
    ENTRY_FLAG_BUTTON_2 = 0x40,

    ALERT_TINT = 0x40FF0000,
    LEADER_WAIT_TEXT = 59834,
    UNKNOWN_NAME_TEXT = 3,
    CLOCK_TIMER = 0,
};

// Chooses where UpdateClock gets the time: a countdown starts from clockSeconds, a count-up starts
// from 0 and adds the elapsed time, and the mission clock is read from the mission client on each
// update.
enum : uint32_t {
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNTDOWN = 1,
    TIMER_TYPE_COUNTUP = 2,
    TIMER_TYPE_MISSION_CLOCK = 3,
};

constexpr uint32_t s_buttonTexts[ENTRY_BUTTONS] = {1210, 24, 63139};
// The clock shows whole seconds, so updating every quarter second keeps the shown value at most
// about a quarter second late.
constexpr float CLOCK_PERIOD = 0.25f;
constexpr float FLASH_PERIOD = 0.5f;
constexpr long FLASH_SECONDS = 30;
constexpr float TEXT_WIDTH_MAX = 300;
constexpr float ENTRY_GAP = 4;
constexpr float BESIDE_GAP = 5;
constexpr float STACK_GAP = 10;
// Stands for "no limit" in the layout code. IdealSize turns a width or height of this size or more
// into 0 before it asks the frame.
constexpr float UNBOUNDED = 100000.0f;

// Built on the sender's stack and read by CMissionStatusEntry::Set while the send runs. Set copies
// the flags, the extra value and the timer type and hands the text to the text control, so it
// keeps no pointer to the struct. Senders pass 0 for reserved, and Set does not read it.
struct MissionStatusEntryMsg {
    uint32_t clockSeconds;
    uint32_t reserved;
    uint32_t flags;
    const char16_t* text;
    uint32_t timerType;
    uint32_t extra;
};

// Width and height are handled apart: 800 by UNBOUNDED asks with {800, 0}.
Vector2 IdealSize(FrameId frame, float w, float h) {
    const Vector2 max = {w >= UNBOUNDED ? 0 : w, h >= UNBOUNDED ? 0 : h};
    return FrameGetIdealSize(frame, &max);
}

// The plain look of an entry without the tooltip look: insets only.
uint32_t MissionStatusEntryLookProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Answers the inset query and passes everything else to the base class, so pushing this class
    // changes nothing but the space around the content.
    if (hdr->msgId == FRAME_MSG_INSETS) {
        *static_cast<RectF*>(out) = {7, 9, 7, 9};
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- An entry ----
class CMissionStatusEntry : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameMouseSetFlags(ThisFrame(), 0, uint32_t(-1));
        // The broadcast arrives at MissionStatusEntryProc, which hands its value to
        // SetTournamentButton.
        FrameMsgRegister(ThisFrame(), GM_MSG_TOURNAMENT_BUTTON);
    }
    // The child code of the clicked button tells which one it was. Buttons 0 and 2 broadcast the
    // entry's extra value and leave the action to the listeners; button 1 acts here by cancelling
    // the party's entry.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify->childCode) {
            case 0: {
                FrameBroadcastSend<GM_MSG_STATUS_BUTTON_0>({m_extra});
                break;
            }
            case 1:
                // Disabled before the cancel goes out, so a second click on the same button cannot
                // send it again.
                FrameEnable(notify->childId, 0);
                PartyCliCancelEnter();
                break;
            case 2: {
                FrameBroadcastSend<GM_MSG_STATUS_BUTTON_2>({m_extra});
                break;
            }
            default:
                break;
        }
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code == CLOCK_TIMER)
            UpdateClock(timer->elapsed, false);
    }
    // Placing and measuring both go through Walk, so the two agree on order and gaps. Without an
    // occupied size Walk sets the children's places; with one it only adds up the room they take.
    void OnResize(FrameMsgLayout* layout) override {
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        Walk(&margins, nullptr);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        RectF margins = {0, 0, UNBOUNDED, UNBOUNDED};
        Vector2 occupied = {0, 0};
        Walk(&margins, &occupied);
        *query->size = occupied;
    }

    // Fills the entry from one message and may run again on an entry that already has content. The
    // flags are stored first because SetLook, UpdateClock and BuildButtons read them. Children the
    // new message has no use for are destroyed, and existing clock and text controls are kept and
    // updated.
    void Set(const MissionStatusEntryMsg& msg) {
        ASSERT_TEXT(msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE,
                    "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
        const FrameId frame = ThisFrame();
        m_flags = msg.flags;
        m_extra = msg.extra;
        SetLook();
        FrameInvalidateLayout(frame);
        // Stops the ticks of an earlier clock. UpdateClock starts the timer again if the new
        // message has a clock; otherwise the entry stays without one.
        FrameKillTimer(frame, CLOCK_TIMER);
        m_timerType = msg.timerType;
        if (m_timerType != TIMER_TYPE_NONE) {
            if (m_timerType == TIMER_TYPE_COUNTDOWN) {
                m_timeSec = double(msg.clockSeconds);
                // A countdown must start above zero. CMissionStatus keeps to this by choosing
                // TIMER_TYPE_NONE whenever a notice carries 0 seconds.
                ASSERT_TEXT(m_timeSec > 0, "m_timeSec > 0");
            } else {
                // Count-up starts here. For the mission clock the 0 is a placeholder that the
                // UpdateClock call below replaces with the client's time.
                m_timeSec = 0;
            }
            if (!FrameGetChild(frame, ENTRY_CHILD_CLOCK))
                CreateText(ENTRY_CHILD_CLOCK, CLOCK_STYLES);
            // Forced, because with no time elapsed the rounded second has not changed and the new
            // clock would get no text. The call also starts the timer, and it needs m_timerType
            // and m_timeSec already set.
            UpdateClock(0, true);
        } else if (const FrameId clock = FrameGetChild(frame, ENTRY_CHILD_CLOCK)) {
            FrameDestroy(clock);
        }
        // Null and empty text mean the same: no text child, and one left from an earlier message
        // is destroyed.
        if (msg.text && msg.text[0]) {
            FrameId text = FrameGetChild(frame, STATUS_ENTRY_CHILD_TEXT);
            if (!text)
                text = CreateText(STATUS_ENTRY_CHILD_TEXT, STATUS_TEXT_STYLES);
            CtlTextSetCodedText(text, msg.text);
        } else if (const FrameId text = FrameGetChild(frame, STATUS_ENTRY_CHILD_TEXT)) {
            FrameDestroy(text);
        }
        // Needed even after UpdateClock, which builds the buttons only when the flash state flips.
        // If it has just done so, this call replaces them, so no duplicates arise.
        BuildButtons();
        FrameInvalidateSize(frame);
    }
    // A nonzero flag disables button 2. Every entry registers for this broadcast, so one without
    // the button ignores it.
    void SetTournamentButton(uint32_t flag) {
        if (const FrameId button = FrameGetChild(ThisFrame(), 2))
            FrameEnable(button, flag == 0);
    }
    uint32_t Flags() const { return m_flags; }

private:
    // Shared by the clock and the text. The control starts empty; the caller sets its text
    // afterwards.
    FrameId CreateText(uint32_t code, uint32_t styles) {
        const FrameId text = FrameCreate(ThisFrame(), styles, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, ENTRY_TEXT_STYLE);
        FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(ENTRY_FONT_FLAGS), nullptr);
        return text;
    }

    // Keeps one look class pushed on the frame, either the tooltip look or the plain insets.
    // m_lookIndex 0 means none is pushed yet, and m_tipLook has a meaning only while the index is
    // nonzero.
    void SetLook() {
        const FrameId frame = ThisFrame();
        const bool tip = m_flags & ENTRY_FLAG_TIP_LOOK;
        // The old class is popped only if the look really changes, so setting the same look again
        // neither stacks a second class nor replaces the first.
        if (m_lookIndex && m_tipLook != tip) {
            FramePopClass(frame, m_lookIndex);
            m_lookIndex = 0;
            FrameInvalidateLayout(frame);
        }
        if (!m_lookIndex) {
            m_lookIndex = FramePushClass(frame, tip ? UiCtlTipProc : MissionStatusEntryLookProc, 0);
            m_tipLook = tip;
        }
        // The tint goes to the tooltip look alone. It is sent with 0 as well, so that an alert
        // tint from an earlier message does not stay.
        if (tip)
            FrameMsgSend(frame, UI_DLG_MSG_SET_TINT,
                         FrameMsgWord(m_flags & ENTRY_FLAG_ALERT ? uint32_t(ALERT_TINT) : 0u),
                         nullptr);
    }

    // Four times a second, the clock is read again; its text changes with the whole second.
    void UpdateClock(double elapsed, bool force) {
        double next = m_timeSec;
        switch (m_timerType) {
            case TIMER_TYPE_COUNTDOWN:
                // Stops at zero: with 0.1 seconds left and 0.25 elapsed the result is 0, not
                // -0.15. Negative time must not reach the conversion to uint32_t below, where -1
                // would become a huge number of seconds.
                next = std::max(0.0, m_timeSec - elapsed);
                break;
            case TIMER_TYPE_COUNTUP:
                next = m_timeSec + elapsed;
                break;
            case TIMER_TYPE_MISSION_CLOCK: {
                // Starts at 0, so the clock reads zero if the call writes no time.
                uint32_t ms = 0;
                (void)MissionCliClockGetTime(&ms);
                // Divided as a double to keep the fraction for rounding: 90500 ms gives 90.5,
                // which lround shows as 91 seconds.
                next = ms / 1000.0;
                break;
            }
            default:
                break;
        }
        // Compares the rounded seconds, so most ticks leave the text alone. From 30.60 to 30.35
        // the value goes from 31 to 30 and the text changes; from 30.35 to 30.10 it stays 30.
        const bool changed = std::lround(next) != std::lround(m_timeSec) || force;
        m_timeSec = next;
        if (changed) {
            if ((m_flags & ENTRY_FLAG_BUTTON_0) && m_timerType == TIMER_TYPE_COUNTDOWN) {
                // By the seconds shown: the button flashes as the clock reads 0:30.
                const uint32_t flash =
                    std::lround(m_timeSec) <= FLASH_SECONDS ? uint32_t(ENTRY_FLAG_FLASH) : 0u;
                // The buttons are rebuilt only when the flash state flips. During a countdown this
                // happens once, at 30 seconds; rebuilding on each new second would keep replacing
                // a button the player may be pressing.
                if ((m_flags & ENTRY_FLAG_FLASH) != flash) {
                    m_flags = (m_flags & ~ENTRY_FLAG_FLASH) | flash;
                    BuildButtons();
                }
            }
            if (const FrameId clock = FrameGetChild(ThisFrame(), ENTRY_CHILD_CLOCK))
                CtlTextSetCodedText(clock,
                                    ConstTimeFormatSeconds(uint32_t(std::lround(m_timeSec))));
        }
        // Set again on every update, including the forced one from Set, which is what starts the
        // clock running.
        FrameSetTimer(ThisFrame(), CLOCK_TIMER, CLOCK_PERIOD);
    }

    // Destroys whatever buttons exist and creates those the flags ask for. New buttons start with
    // default state, so the blink and the disabled state of button 2 have to be applied again
    // here.
    void BuildButtons() {
        const FrameId frame = ThisFrame();
        for (uint32_t code = ENTRY_BUTTON_FIRST; code < ENTRY_BUTTONS; ++code)
            if (const FrameId button = FrameGetChild(frame, code))
                FrameDestroy(button);
        if (m_flags & ENTRY_FLAG_BUTTON_2) {
            const FrameId button = CreateButton(2);
            uint32_t answer = 0;
            // A new button has missed earlier GM_MSG_TOURNAMENT_BUTTON broadcasts, so the current
            // state is asked for. The answer starts at 0, so the button stays enabled if nobody
            // replies.
            FrameBroadcastAsk<GM_MSG_TOURNAMENT_QUERY>(&answer);
            if (answer)
                FrameEnable(button, 0);
        }
        if (m_flags & ENTRY_FLAG_BUTTON_0) {
            const FrameId button = CreateButton(0);
            if (m_flags & ENTRY_FLAG_FLASH) {
                float period = FLASH_PERIOD;
                FrameMsgSend(button, CTL_BTN_MSG_SET_BLINK, &period, nullptr);
            }
        }
        if (m_flags & ENTRY_FLAG_BUTTON_1)
            CreateButton(1);
    }
    // The code must be below ENTRY_BUTTONS, since it also picks the caption from s_buttonTexts.
    FrameId CreateButton(uint32_t code) {
        return FrameCreate(ThisFrame(), BUTTON_STYLES, code, UiCtlBtnProc,
                           const_cast<char16_t*>(TextEncode(s_buttonTexts[code])), nullptr);
    }

    // From the bottom up, each child centred: the text (at most 300 wide), the clock, then the
    // buttons 2, 0 and 1, with a gap of 4 above the text and the clock.
    void Walk(RectF* margins, Vector2* occupied) {
        const FrameId frame = ThisFrame();
        // One helper serves both passes with the same flags; only the call differs. Each placed
        // child consumes height from the bottom of the margins, so the order of the calls is the
        // order upward on the screen.
        auto place = [&](FrameId child, FrameMarginsParams* params) {
            const uint32_t flags =
                FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER;
            if (occupied)
                FrameMarginsMeasure(child, flags, margins, occupied, params);
            else
                FrameMarginsPlace(child, flags, margins, params);
        };
        auto gap = [&] {
            if (occupied)
                FrameMarginsMeasureInset(ENTRY_GAP, FRAME_MARGINS_BOTTOM, margins, occupied);
            else
                FrameMarginsShrink(ENTRY_GAP, FRAME_MARGINS_BOTTOM, margins);
        };
        // Nothing is reserved for a missing child, not even its gap. With a text 40 high and a
        // clock 16 high, the text takes 0 to 40, the clock 44 to 60 and the first button starts at
        // 64; without the text the clock starts at 0.
        if (const FrameId text = FrameGetChild(frame, STATUS_ENTRY_CHILD_TEXT)) {
            FrameMarginsParams params = {
                FrameMarginsParams::INPUT_WIDTH_MAX, TEXT_WIDTH_MAX, 0, 0, 0, 0, 0};
            place(text, &params);
            gap();
        }
        if (const FrameId clock = FrameGetChild(frame, ENTRY_CHILD_CLOCK)) {
            place(clock, nullptr);
            gap();
        }
        // Button 2 ends up lowest, then 0, then 1, with no gap between them. The minimum width of
        // 100 keeps short captions from making narrow buttons.
        for (uint32_t code : {2u, 0u, 1u}) {
            if (const FrameId button = FrameGetChild(frame, code)) {
                FrameMarginsParams params = {
                    FrameMarginsParams::INPUT_WIDTH_MIN, 100, 0, 0, 0, 0, 0};
                place(button, &params);
            }
        }
    }

    uint32_t m_lookIndex = 0;
    bool m_tipLook = false;
    uint32_t m_extra = 0;
    uint32_t m_flags = 0;
    uint32_t m_timerType = TIMER_TYPE_MISSION_CLOCK;
    // Seconds left for a countdown, seconds run otherwise. Kept as a double so that the
    // quarter-second steps add up instead of being rounded away.
    double m_timeSec = 0;
};

// ---- The control ----
class CMissionStatus : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        FrameMouseSetFlags(frame, 0, uint32_t(-1));
        // The score box is the one child made at creation. The entries come and go with the
        // broadcasts.
        FrameCreate(frame, STATUS_ENTRY_STYLES, CHILD_SCORE, ScoreBoxProc, nullptr, nullptr);
        // Each message registered here needs its case in OnBroadcast; MissionStatusProc swallows
        // those without one.
        const uint32_t msgs[] = {UI_MSG_MISSION_CLOCK_REMOVED, UI_MSG_MISSION_CLOCK_CHANGED,
                                 PARTY_UI_MSG_ENTER_WAIT,      PARTY_UI_MSG_REDIRECT_NOTICE,
                                 UI_MSG_TRAVEL_RESULT,         UI_MSG_MISSION_TOURN_NOTICE};
        for (uint32_t msg : msgs)
            FrameMsgRegister(frame, msg);
    }
    void OnResize(FrameMsgLayout* layout) override { Layout(layout->clientW, layout->clientH); }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = Measure(query->availW, query->availH);
    }

    // Turns a broadcast into a new entry or the removal of one. Entries are replaced whole, never
    // patched, so nothing of an earlier notice remains in a later one.
    void OnBroadcast(uint32_t msgId, const void* payload) {
        switch (msgId) {
            case UI_MSG_MISSION_CLOCK_REMOVED:
                RemoveEntry(CHILD_CLOCK_ENTRY);
                break;
            case UI_MSG_MISSION_CLOCK_CHANGED: {
                const MissionClockChanged* clock =
                    FrameBroadcastRead<UI_MSG_MISSION_CLOCK_CHANGED>(payload);
                // This message is built by hand rather than through SetEntry, because SetEntry
                // always adds the tooltip look and here flag0 decides it.
                uint32_t flags = clock->flag0 ? uint32_t(ENTRY_FLAG_TIP_LOOK) : 0u;
                // The cancel button appears only for the party leader, while the party is
                // entering, on an outpost map whose type is not 4.
                if (MissionCliGetMap() == MISSION_MAP_OUTPOST && MissionCliGetMapType() != 4 &&
                    PartyCliIsEnterInProgress() && PartyCliIsLeader())
                    flags |= ENTRY_FLAG_BUTTON_1;
                // flag1 leaves out the clock and shows the text alone. The seconds stay 0 because
                // the mission clock type reads its own time.
                const MissionStatusEntryMsg msg = {
                    0,
                    0,
                    flags,
                    clock->text,
                    clock->flag1 ? uint32_t(TIMER_TYPE_NONE) : uint32_t(TIMER_TYPE_MISSION_CLOCK),
                    0};
                ReplaceEntry(CHILD_CLOCK_ENTRY, msg);
                break;
            }
            case PARTY_UI_MSG_ENTER_WAIT:
                SetLeaderWait(FrameBroadcastRead<PARTY_UI_MSG_ENTER_WAIT>(payload)->value);
                break;
            case PARTY_UI_MSG_REDIRECT_NOTICE: {
                const MissionStatusRedirect* notice =
                    FrameBroadcastRead<PARTY_UI_MSG_REDIRECT_NOTICE>(payload);
                // A notice without text is the signal to take the entry away.
                if (!notice->text || !notice->text[0]) {
                    RemoveEntry(CHILD_REDIRECT);
                    break;
                }
                // Zero seconds select no clock at all, since Set asserts that a countdown starts
                // above zero.
                SetEntry(CHILD_REDIRECT, notice->text, notice->seconds,
                         notice->seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE,
                         notice->cancel ? uint32_t(ENTRY_FLAG_BUTTON_1) : 0u, 0);
                break;
            }
            case UI_MSG_TRAVEL_RESULT:
                // Only the value 0 is handled; any other result leaves the entries as they are.
                if (FrameBroadcastRead<UI_MSG_TRAVEL_RESULT>(payload)->value != 0)
                    break;
                // The redirect and the leader wait share child 1. The redirect goes first, and if
                // the party's request still stands the wait notice takes its place.
                RemoveEntry(CHILD_REDIRECT);
                if (PartyCliIsEnterRequested())
                    SetLeaderWait(1);
                break;
            case UI_MSG_MISSION_TOURN_NOTICE: {
                const MissionStatusTournament* notice =
                    FrameBroadcastRead<UI_MSG_MISSION_TOURN_NOTICE>(payload);
                if (!notice->text || !notice->text[0]) {
                    RemoveEntry(CHILD_TOURNAMENT);
                    break;
                }
                // Translates the notice's bits into entry flags. For example 0x5 gives the alert
                // tint with buttons 0 and 2, which is 0x43, and SetEntry adds the tooltip look to
                // make 0x53.
                uint32_t flags = 0;
                if (notice->flags & 0x2)
                    flags |= ENTRY_FLAG_BUTTON_1;
                if (notice->flags & 0x4)
                    flags |= ENTRY_FLAG_BUTTON_2;
                if (notice->flags & 0x1)
                    flags |= ENTRY_FLAG_ALERT | ENTRY_FLAG_BUTTON_0;
                SetEntry(CHILD_TOURNAMENT, notice->text, notice->seconds,
                         notice->seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, flags,
                         notice->extra);
                break;
            }
            default:
                break;
        }
    }

    // The other members wait for the leader while the party's entry request lasts.
    void SetLeaderWait(uint32_t value) {
        // The leader returns before the value is looked at, so for the leader this changes
        // nothing, not even removing an entry.
        if (PartyCliIsLeader())
            return;
        if (!value) {
            RemoveEntry(CHILD_REDIRECT);
            return;
        }
        // The party as the server last described it may lack its leader: the name is then unknown.
        const PartyPlayer* leader = PartyCliGetPlayer(0, 0);
        const char16_t* name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
        const char16_t* coded;
        // The two branches pass the name under different parameter codes: 7 for literal text, 10
        // for a text that is itself coded.
        if (name) {
            // Copied because the cleaning works in place and the client's name is const.
            std::u16string clean = name;
            TextCleanLiteral(clean.data(), "MissionStatusSetLeaderWait");
            coded = TextEncodeParams(LEADER_WAIT_TEXT, 7, clean.c_str(), 0);
        } else {
            coded = TextEncodeParams(LEADER_WAIT_TEXT, 10, TextEncode(UNKNOWN_NAME_TEXT), 0);
        }
        SetEntry(CHILD_REDIRECT, coded, 0, TIMER_TYPE_NONE, 0, 0);
    }

private:
    // Adds the tooltip look that the redirect, wait and tournament notices share.
    void SetEntry(uint32_t code, const char16_t* text, uint32_t seconds, uint32_t timerType,
                  uint32_t flags, uint32_t extra) {
        const MissionStatusEntryMsg msg = {seconds, 0,         flags | ENTRY_FLAG_TIP_LOOK,
                                           text,    timerType, extra};
        ReplaceEntry(code, msg);
    }
    // The old entry is destroyed first so that its child code is free for the new one. The content
    // is sent straight after creation, and the score box is updated last, when the new child can
    // already be found.
    void ReplaceEntry(uint32_t code, const MissionStatusEntryMsg& msg) {
        const FrameId frame = ThisFrame();
        if (const FrameId old = FrameGetChild(frame, code))
            FrameDestroy(old);
        const FrameId entry =
            FrameCreate(frame, STATUS_ENTRY_STYLES, code, MissionStatusEntryProc, nullptr, nullptr);
        FrameMsgSend(entry, STATUS_MSG_ENTRY_SET, const_cast<MissionStatusEntryMsg*>(&msg),
                     nullptr);
        UpdateScoreBox();
    }
    // Removing an entry that does not exist is allowed; the score box and the size are still
    // refreshed.
    void RemoveEntry(uint32_t code) {
        if (const FrameId entry = FrameGetChild(ThisFrame(), code))
            FrameDestroy(entry);
        UpdateScoreBox();
    }
    // The score box gives way to the redirect and tournament notices, not to the clock.
    void UpdateScoreBox() {
        const FrameId frame = ThisFrame();
        if (const FrameId score = FrameGetChild(frame, CHILD_SCORE))
            FrameShow(score, !FrameGetChild(frame, CHILD_REDIRECT) &&
                                 !FrameGetChild(frame, CHILD_TOURNAMENT));
        // The requested size depends on which entries exist, so it must be asked for again after a
        // change.
        FrameInvalidateSize(frame);
    }

    FrameId Entry(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // Returns the size even while the score box is hidden, because Layout and Measure choose
    // between wide and tall by its shape. Whether it is drawn comes back separately in shown.
    Vector2 ScoreSize(float w, float h, bool* shown) const {
        const FrameId score = Entry(CHILD_SCORE);
        *shown = score && FrameIsShown(score);
        return score ? IdealSize(score, w, h) : Vector2{0, 0};
    }

    // Wide (the score box wider than tall): the entries side by side on the bottom edge around
    // the centre line, 1 to the left, then 3 and 2 to the right; tall: 1, 3 and 2 stacked upward.
    void Layout(float w, float h) {
        bool scoreShown = false;
        const Vector2 score = ScoreSize(w, h, &scoreShown);
        // 200 by 60 is wide, 60 by 200 is tall. Equal sides count as tall, and so does a missing
        // score box with its size of {0, 0}. Measure must make the same choice.
        const bool wide = score.y < score.x;
        float used = 0;
        const uint32_t order[] = {CHILD_REDIRECT, CHILD_CLOCK_ENTRY, CHILD_TOURNAMENT};
        if (wide) {
            uint32_t count = 0;
            for (uint32_t code : order)
                count += Entry(code) ? 1 : 0;
            // With w = 800 the right side starts at 405. A redirect 120 wide goes to 275 and ends
            // at 395, leaving 10 around the centre; a clock 100 wide takes 405 to 505, and the
            // tournament follows at 510.
            float right = w / 2 + BESIDE_GAP;   // where the next entry right of the centre starts
            float tallest = 0;
            for (uint32_t code : order) {
                const FrameId entry = Entry(code);
                if (!entry)
                    continue;
                const Vector2 size = IdealSize(entry, UNBOUNDED, UNBOUNDED);
                Vector2 pos = {0, 0};
                // A lone entry is centred: 120 wide in 800 starts at 340.
                if (count == 1) {
                    // Without a redirect the tournament takes the left side and the clock the
                    // right, so two entries always stand on both sides of the centre.
                    pos.x = (w - size.x) / 2;
                } else if (code == CHILD_REDIRECT ||
                           (code == CHILD_TOURNAMENT && !Entry(CHILD_REDIRECT))) {
                    pos.x = w / 2 - BESIDE_GAP - size.x;
                } else {
                    // Right of the centre; with all three, the tournament follows the clock.
                    pos.x = right;
                    right += size.x + BESIDE_GAP;
                }
                FrameSetRect(entry, &pos, &size);
                tallest = std::max(tallest, size.y);
            }
            // Height taken from the bottom edge, gap included. It is 0 without entries, so the
            // score box then sits on the edge itself.
            used = count ? tallest + STACK_GAP : 0;
        } else {
            RectF margins = {0, 0, w, h};
            for (uint32_t code : order) {
                const FrameId entry = Entry(code);
                if (!entry)
                    continue;
                // Also carries the result back: the placed height is read from params.h. Entries
                // 40 and 30 high take 0 to 40 and 50 to 80, and used ends at 90.
                FrameMarginsParams params = {};
                FrameMarginsPlace(
                    entry, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER,
                    &margins, &params);
                FrameMarginsShrink(STACK_GAP, FRAME_MARGINS_BOTTOM, &margins);
                used += params.h + STACK_GAP;
            }
        }
        if (scoreShown) {
            const Vector2 pos = {(w - score.x) / 2, used};
            FrameSetRect(Entry(CHILD_SCORE), &pos, &score);
        }
    }

    // Follows the cases of Layout without placing anything. It must be kept in step with it, or
    // the control asks for a size its own layout does not fit.
    Vector2 Measure(float w, float h) const {
        bool scoreShown = false;
        const Vector2 score = ScoreSize(w, h, &scoreShown);
        const bool wide = score.y < score.x;
        Vector2 size = {0, 0};
        uint32_t count = 0;
        for (uint32_t code : {CHILD_REDIRECT, CHILD_CLOCK_ENTRY, CHILD_TOURNAMENT}) {
            const FrameId entry = Entry(code);
            if (!entry)
                continue;
            const Vector2 one = IdealSize(entry, UNBOUNDED, UNBOUNDED);
            // The count before the increment is tested, so the first entry adds no gap. Stacked
            // entries of 100 by 40 and 120 by 30 give 120 by 80; a shown score box of 60 by 200
            // raises the height to 290.
            const float gap = count++ ? STACK_GAP : 0;
            if (wide) {
                size.x += one.x + gap;
                size.y = std::max(size.y, one.y);
            } else {
                size.x = std::max(size.x, one.x);
                size.y += one.y + gap;
            }
        }
        if (scoreShown) {
            size.x = std::max(size.x, score.x);
            size.y += score.y + STACK_GAP;
        }
        // The result is never below the offered size, so the control asks for at least all the
        // room it is given.
        return {std::max(size.x, w), std::max(size.y, h)};
    }
};

}   // namespace

uint32_t MissionStatusEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The instance pointer is empty before creation is handled. Until then messages go to the
    // class procedure, which owns creating and freeing the instance.
    if (hdr->param && *hdr->param) {
        auto* entry = UiCtlInstanceGet<CMissionStatusEntry>(hdr);
        if (hdr->msgId == STATUS_MSG_ENTRY_SET) {
            entry->Set(*static_cast<const MissionStatusEntryMsg*>(payload));
            return 0;
        }
        if (hdr->msgId == GM_MSG_TOURNAMENT_BUTTON) {
            entry->SetTournamentButton(
                FrameBroadcastRead<GM_MSG_TOURNAMENT_BUTTON>(payload)->disabled);
            return 0;
        }
    }
    return UiCtlInstanceClassProc<CMissionStatusEntry>(hdr, payload, out);
}

uint32_t MissionStatusProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Once the instance exists, every message from FRAME_MSG_EX upward ends here, known or not;
    // lower ones go to the class procedure.
    if (hdr->param && *hdr->param && hdr->msgId >= FRAME_MSG_EX) {
        auto* status = UiCtlInstanceGet<CMissionStatus>(hdr);
        if (hdr->msgId == STATUS_MSG_LEADER_WAIT) {
            status->SetLeaderWait(FrameMsgValue(payload));
            return 0;
        }
        status->OnBroadcast(hdr->msgId, payload);
        return 0;
    }
    return UiCtlInstanceClassProc<CMissionStatus>(hdr, payload, out);
}
