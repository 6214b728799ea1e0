// The agent status bar: its health and energy stat bars refreshed every frame from the agent
// views, its name label coloured by the agent's state, its condition dots, the ready mark of a
// party member in an outpost, and the clicks that select the agent or call it to the party.
#include "qv/ui/game/agent/GmAgentStatus.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameImgList.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/game/GmAgentName.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"
#include "qv/ui/game/chat/GmChatScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// Bits of m_state. They are the bar's own and don't match the status bits the agent views report:
// 0x10 is STATE_SELECTED here but STATUS_DEAD there, so a status word has to be translated bit by
// bit and never copied in.
enum : uint32_t {
    STATE_DEAD = 0x1,
    STATE_DISABLED = 0x2,
    STATE_MOUSE_OVER = 0x4,
    STATE_ABSENT = 0x8,
    STATE_SELECTED = 0x10,
};

// Four unrelated sets share this enum: status bits of an agent, skins and team colours sent to a
// bar, and the kinds of call made to the party. Equal numbers across sets mean nothing, as with
// SKIN_NONE and COLOR_NONE, both 8.
enum : uint32_t {
    STATUS_DEAD = 0x10,
    STATUS_HEALTH_CAPPED = 0x20,
    STATUS_HEALTH_DEGEN = 0x40,
    STATUS_HEALTH_BLEEDING = 0x1,
    STATUS_HEALTH_POISONED = 0x400,
    SKIN_HEALTH = 5,
    SKIN_ENERGY = 3,
    SKIN_DISABLED = 2,
    SKIN_NONE = 8,
    SKIN_RESET = 9,
    COLOR_NONE = 8,
    COLOR_NO_VIEW = 7,
    TEXT_NUMBER = 4,   // number 1
    CALL_DEAD = 0,
    CALL_ENERGY = 1,
    CALL_HEALTH = 5,
};

// At an edge, centred on the other axis.
constexpr uint32_t CENTRED_LEFT = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
constexpr uint32_t CENTRED_RIGHT = FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
// Full scale of both bars. Fractions from 0 to 1 are multiplied by it before they are sent, so it
// has to stay equal to the maximum OnCreate gives each bar.
constexpr uint32_t BAR_RANGE = 2048;
constexpr uint32_t MOUSE_FLAGS = 17;
constexpr float BAR_HEIGHT = 22;         // without the proportional style
constexpr float BAR_ENERGY_STRIP = 12;   // the energy strip under a health bar

// Share of the bar left to health under STATUS_HEALTH_CAPPED: the marker goes to 0.8 * 2048,
// rounded to 1638, and the fill is scaled to stay below it.
constexpr float HEALTH_CAP = 0.8f;
// Points of change that make one rate arrow. A maximum of 30 with a rate of 0.033 changes by 0.99,
// which over 0.33 gives 3 arrows.
constexpr float ENERGY_RATE_DIVISOR = 0.33f;
constexpr float HEALTH_RATE_DIVISOR = 2.0f;

constexpr uint32_t NAME_WHITE = 0xffffffff;
constexpr uint32_t NAME_DISABLED = 0xff808080;
constexpr uint32_t NAME_DEAD = 0xffa0a0a0;
constexpr uint32_t NAME_ABSENT = 0xffc0c0c0;
constexpr uint32_t NAME_SELECTED = 0xffffeb46;

// One list shared by the ready marks of all bars. GmAgentStatusReadyProc makes it on its first use
// and releases it, so no bar instance owns it.
HFrameImageList s_readyImages;

bool Outpost() {
    return MissionCliGetScreens().MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Holds which agent or player is shown plus a word of state bits, and pushes everything visible
// into child frames. SetAgent rebuilds the state from the agent views; broadcasts then change
// single bits, and each tick resends the bar values. Which children exist is decided once, in
// OnCreate, from the frame's styles, so the other methods look a child up by its code and do
// nothing when it isn't there.
class CGmAgentStatus : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId frame = ThisFrame();
        const bool hud = Styled(AGENT_STATUS_STYLE_HUD);
        if (Styled(AGENT_STATUS_STYLE_SHOW_ACTION))
            FrameCreate(frame, 0x100, GM_AGENT_STATUS_CHILD_ACTION, GmCoreActionProc, nullptr,
                        nullptr);
        const uint32_t barStyles = (Styled(AGENT_STATUS_STYLE_PROPORTIONAL) ? 0x18100 : 0x8100) |
                                   (Styled(AGENT_STATUS_STYLE_ALTERNATE) ? 0x20000 : 0);
        // A bar the styles don't ask for is never created, and RefreshBars and OnResize take the
        // missing child as the sign to skip it.
        for (const uint32_t code : {GM_AGENT_STATUS_CHILD_ENERGY, GM_AGENT_STATUS_CHILD_HEALTH}) {
            const uint32_t style = code == GM_AGENT_STATUS_CHILD_ENERGY
                                       ? AGENT_STATUS_STYLE_SHOW_ENERGY
                                       : AGENT_STATUS_STYLE_SHOW_HEALTH;
            if (!Styled(style))
                continue;
            const FrameId bar =
                FrameCreate(frame, barStyles, code, UiCtlProgressProc, nullptr, nullptr);
            FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, FrameMsgWord(BAR_RANGE), nullptr);
            // The name, dots and ready mark are laid out over the same area as the bars, so the
            // bars get a depth of their own.
            FrameSetDepth(bar, -1);
        }
        if (!hud && !Styled(AGENT_STATUS_STYLE_NO_DOT))
            FrameCreate(frame, 0x100, GM_AGENT_STATUS_CHILD_DOTS, GmAgentStatusDotProc, nullptr,
                        nullptr);
        if (!hud) {
            uint32_t nameStyles = Styled(AGENT_STATUS_STYLE_NO_DOT) ? 0x1100 : 0x100;
            if (Styled(AGENT_STATUS_STYLE_ALTERNATE))
                nameStyles |= 0x4000;
            if (Styled(AGENT_STATUS_STYLE_FULL_WHEN_ABSENT))
                nameStyles |= GM_AGENT_NAME_STYLE_CHARACTER;
            const FrameId name = FrameCreate(frame, nameStyles, GM_AGENT_STATUS_CHILD_NAME,
                                             GmAgentNameProc, nullptr, nullptr);
            FrameMsgSend(name, GM_AGENT_NAME_MSG_SET_EFFECTS, FrameMsgWord(0x10), nullptr);
        }
        // GmAgentStatusProc handles these four. The ready broadcast is not among them, because
        // SetPlayer registers it only while a ready mark exists.
        for (const uint32_t msg :
             {AV_MSG_VIEW_CREATED, AV_MSG_VIEW_DESTROYED, AV_MSG_STATUS, AV_MSG_SELECTION})
            FrameMsgRegister(frame, msg);
        // Only the bars need a refresh every frame, and OnTick asserts that one was asked for, so
        // this condition and that assertion have to change together.
        if (ShowsBars())
            FrameMsgRegister(frame, FRAME_MSG_TICK);
        // The create parameter is an agent id carried in the pointer's value, not an address. This
        // comes last because SetAgent sends its results to the children made above.
        SetAgent(uint32_t(uintptr_t(createParam)), 0);
    }
    void OnTick(const FrameMsgTick*) override {
        ASSERT_TEXT(ShowsBars(),
                    "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | "
                    "AGENT_STATUS_STYLE_SHOW_HEALTH))");
        RefreshBars();
    }
    void OnEnable(uint32_t enabled) override {
        FrameMouseSetFlags(ThisFrame(), enabled ? MOUSE_FLAGS : 0, enabled ? 0 : uint32_t(-1));
    }
    void OnMouseHover(uint32_t over) override {
        m_state = over ? m_state | STATE_MOUSE_OVER : m_state & ~STATE_MOUSE_OVER;
        RefreshHighlights();
    }
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        const bool twice = mouse->doubleClick & 1;
        uint32_t flags;
        // On a HUD bar a click never interacts, even when doubled. On other bars a double click
        // drops FLAG_NO_INTERACT, so only that one may go on to interact with the agent.
        if (Styled(AGENT_STATUS_STYLE_HUD)) {
            flags = UiMsgGameSelect::FLAG_NO_INTERACT | UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                    (twice ? uint32_t(UiMsgGameSelect::FLAG_DBL_CLICK) : 0u);
            CallToParty();
        } else {
            flags = twice ? UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK
                          : UiMsgGameSelect::FLAG_NO_INTERACT | UiMsgGameSelect::FLAG_DUE_TO_CLICK;
        }
        // A bar set by player selects by player id, since that player may have no agent here and
        // m_agent may then be 0.
        if (m_player)
            FrameBroadcastSend<GM_MSG_SELECT_PLAYER>(UiMsgGameSelect{flags, m_player});
        else
            FrameBroadcastSend<GM_MSG_SELECT_AGENT>(UiMsgGameSelect{flags, m_agent});
        // Sent on every left click in an outpost, also when the agent is already selected, whereas
        // UpdateSelection notifies only when the mark first appears.
        if (Outpost())
            FrameMsgNotify(ThisFrame(), GM_AGENT_STATUS_NOTIFY_SELECTED, 1, 0);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const float w = query->availW, h = query->availH;
        Vector2 size = {w, BAR_HEIGHT};
        // The longer side is kept and the thickness is 8 % of it, limited by the space available
        // but at least 4. An area of 200 by 40 gives 200 by 16, and 30 by 200 gives 16 by 200.
        // With only 2 of height the result is still 4, more than was offered.
        if (Styled(AGENT_STATUS_STYLE_PROPORTIONAL)) {
            if (w >= h)
                size = {w, std::max(std::min(0.08f * w, h), 4.0f)};
            else
                size = {std::max(std::min(0.08f * h, w), 4.0f), h};
        }
        // The strip is added on top of the health bar's own height, so 200 by 16 becomes 200 by
        // 28.
        if (Styled(AGENT_STATUS_STYLE_SHOW_ENERGY) && Styled(AGENT_STATUS_STYLE_SHOW_HEALTH))
            size.y += BAR_ENERGY_STRIP;
        *query->size = size;
    }
    // Works inwards on one rectangle: the action takes its width from the left, the bars fill what
    // remains, then the ready mark and the dots take width from either end and the name gets the
    // rest. The order of the calls is therefore the order on screen.
    void OnResize(FrameMsgLayout* layout) override {
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        if (const FrameId action = Shown(GM_AGENT_STATUS_CHILD_ACTION)) {
            FrameMarginsPlace(action, CENTRED_LEFT | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
            FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &margins);
        }
        const FrameId energy = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_ENERGY);
        const FrameId health = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_HEALTH);
        // The bars use a copy, because the energy strip eats into the rectangle from below. The
        // marks and name keep the full height and stay centred over both bars together.
        RectF bars = margins;
        if (energy) {
            const uint32_t fill = FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y;
            if (health) {
                // With both bars present energy gets a fixed strip of 12 at the bottom, and
                // consuming that height leaves the part above it for health.
                FrameMarginsParams strip = {
                    FrameMarginsParams::INPUT_HEIGHT, 0, BAR_ENERGY_STRIP, 0, 0, 0, 0};
                FrameMarginsPlace(
                    energy, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                    &bars, &strip);
            } else {
                RectF all = bars;
                FrameMarginsPlace(energy, fill, &all, nullptr);
            }
        }
        if (health) {
            RectF rest = bars;
            FrameMarginsPlace(health, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &rest, nullptr);
        }
        FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &margins);
        if (const FrameId ready = Shown(GM_AGENT_STATUS_CHILD_READY))
            FrameMarginsPlace(ready, CENTRED_LEFT | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        if (const FrameId dots = Shown(GM_AGENT_STATUS_CHILD_DOTS)) {
            FrameMarginsPlace(dots, CENTRED_RIGHT | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
            FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &margins);
        }
        if (const FrameId name = Shown(GM_AGENT_STATUS_CHILD_NAME)) {
            // The name is left-aligned when the agent has both a record and a view, or when the
            // style demands it, and centred otherwise. SetAgent invalidates the layout since
            // another agent can change this.
            const bool left =
                Styled(AGENT_STATUS_STYLE_FULL_WHEN_ABSENT) ||
                (AvGetScreens().AvCharExists(m_agent) && AvGetScreens().AvValidate(m_agent));
            if (left)
                FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &margins);
            FrameMarginsPlace(name, left ? CENTRED_LEFT : FRAME_MARGINS_CENTER, &margins, nullptr);
        }
    }

    bool Styled(uint32_t style) const { return FrameTestStyles(ThisFrame(), style); }
    bool ShowsBars() const {
        return Styled(AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH);
    }
    // Returns 0 for a hidden child as well as a missing one, so that hidden marks take no room in
    // OnResize.
    FrameId Shown(uint32_t code) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        return child && FrameIsShown(child) ? child : 0;
    }
    void SendChild(uint32_t code, uint32_t msgId, void* payload) const {
        if (const FrameId child = FrameGetChild(ThisFrame(), code))
            FrameMsgSend(child, msgId, payload, nullptr);
    }

    // Every change of agent goes through here, from creation, from a message or from SetPlayer.
    // The state word is completed first and then sent to the children, since the refresh calls
    // read m_state, m_agent and m_player rather than arguments.
    void SetAgent(uint32_t agent, uint32_t player) {
        AvScreens& views = AvGetScreens();
        // Only a real change of agent resets the look of the bars. Setting the same agent again
        // leaves it alone, and RefreshBars below sends the skin and colour that apply now in
        // either case.
        if (agent != m_agent) {
            for (const uint32_t code :
                 {GM_AGENT_STATUS_CHILD_ENERGY, GM_AGENT_STATUS_CHILD_HEALTH}) {
                SendChild(code, UI_PROGRESS_STAT_MSG_SKIN, FrameMsgWord(SKIN_RESET));
                SendChild(code, UI_PROGRESS_STAT_MSG_TEAM_COLOR, FrameMsgWord(COLOR_NONE));
            }
        }
        m_agent = agent;
        m_player = player;
        // Being disabled belongs to the bar and survives a change of agent. The other bits
        // describe the old agent or the mouse and are worked out again below.
        m_state &= STATE_DISABLED;
        if (agent && views.AvCharExists(agent) && (views.AvCharGetFlags(agent) & STATUS_DEAD))
            m_state |= STATE_DEAD;
        // Set before UpdateSelection runs below, so an outpost bar that is given the agent already
        // selected shows the mark without notifying its parent.
        if (agent && agent == views.AvSelectGetManual())
            m_state |= STATE_SELECTED;
        if (FrameIsMouseOver(ThisFrame()))
            m_state |= STATE_MOUSE_OVER;
        if (Styled(AGENT_STATUS_STYLE_TRACK_PRESENCE) && !views.AvValidate(agent))
            m_state |= STATE_ABSENT;
        RefreshHighlights();
        RefreshNameColor();
        SendChild(GM_AGENT_STATUS_CHILD_ACTION, GM_CORE_ACTION_MSG_SET_AGENT, FrameMsgWord(agent));
        // The name label is told either the player or the agent, never both, and the player wins
        // when there is one.
        if (player)
            SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_PLAYER,
                      FrameMsgWord(player));
        else
            SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_AGENT, FrameMsgWord(agent));
        SendChild(GM_AGENT_STATUS_CHILD_DOTS, GM_AGENT_DOT_MSG_SET_AGENT, FrameMsgWord(agent));
        if (const FrameId dots = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_DOTS))
            FrameShow(dots, !(m_state & STATE_DISABLED));
        FrameMouseSetFlags(ThisFrame(), MOUSE_FLAGS, 0);
        UpdateSelection(views.AvSelectGetManual());
        RefreshBars();
        FrameInvalidateLayout(ThisFrame());
    }
    // A party member's bar: the ready mark shows while the member is ready in the outpost.
    void SetPlayer(uint32_t player) {
        // SetAgent has to run first: it stores the player id that RefreshReady asks about and the
        // agent that the test below compares. Player 0 empties the bar.
        SetAgent(player ? CharCliGetScreens().CharCliPlayerGetAgent(player) : 0, player);
        const FrameId frame = ThisFrame();
        // The old mark is dropped whatever the new player is, and a new one is made only if the
        // conditions below hold, so there is never more than one.
        if (const FrameId ready = FrameGetChild(frame, GM_AGENT_STATUS_CHILD_READY))
            FrameDestroy(ready);
        PartyCliScreens& party = PartyCliGetScreens();
        uint32_t index = 0;
        // The mark is for a member of the own party in an outpost, but not for the agent the user
        // controls and not while observing. If one condition fails, the registration goes too, as
        // there is no mark left to update.
        const bool marked = player &&
                            party.PartyCliFindPlayer(party.PartyCliGetPartyId(), player, &index) &&
                            m_agent != CharCliGetScreens().CharCliAgentGetControlled() &&
                            Outpost() && !MissionCliGetScreens().MissionCliIsObserver();
        if (!marked) {
            FrameMsgUnregister(frame, PARTY_UI_MSG_PLAYER_READY);
            return;
        }
        const FrameId ready = FrameCreate(frame, 0, GM_AGENT_STATUS_CHILD_READY,
                                          GmAgentStatusReadyProc, nullptr, nullptr);
        FrameSetDepth(ready, 1);
        FrameMsgRegister(frame, PARTY_UI_MSG_PLAYER_READY);
        // The new mark has to match the current readiness at once, since the broadcast reports
        // only later changes.
        RefreshReady();
    }
    void RefreshReady() {
        if (const FrameId ready = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_READY))
            FrameShow(ready, PartyCliGetScreens().PartyCliIsPlayerReady(0, m_player) != 0);
    }
    void Enable(bool enabled) {
        // RefreshBars and RefreshNameColor read this bit, so it is changed before they run at the
        // end.
        m_state = enabled ? m_state & ~STATE_DISABLED : m_state | STATE_DISABLED;
        if (const FrameId dots = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_DOTS))
            FrameShow(dots, enabled);
        SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_LIVE, FrameMsgWord(enabled));
        // A disabled bar still takes the mouse in an outpost, so its member can be selected there.
        // Elsewhere disabling turns the mouse off.
        if (enabled || Outpost())
            FrameMouseSetFlags(ThisFrame(), MOUSE_FLAGS, 0);
        else
            FrameMouseSetFlags(ThisFrame(), 0, uint32_t(-1));
        RefreshBars();
        RefreshNameColor();
    }
    // Also reached by message from the owner. In an outpost this and a new SetAgent are the ways
    // to take the mark off again, as the selection broadcast only ever sets it there.
    void SetSelected(bool selected) {
        const uint32_t state = selected ? m_state | STATE_SELECTED : m_state & ~STATE_SELECTED;
        if (state == m_state)
            return;
        m_state = state;
        RefreshHighlights();
        RefreshNameColor();
    }
    // A mission map follows the selection both ways; an outpost keeps a bar marked once its
    // agent was selected, and tells the parent.
    void UpdateSelection(uint32_t manual) {
        const bool selected = m_agent && m_agent == manual;
        if (!Outpost()) {
            SetSelected(selected);
            return;
        }
        // The test of the old bit makes the notification go out once per marking, not with each
        // selection broadcast that names the same agent.
        if (selected && !(m_state & STATE_SELECTED)) {
            SetSelected(true);
            FrameMsgNotify(ThisFrame(), GM_AGENT_STATUS_NOTIFY_SELECTED, 1, 0);
        }
    }
    // Refreshes only the name colour, which is enough for STATE_DEAD and STATE_ABSENT. A bit that
    // the highlights show, such as STATE_SELECTED, needs RefreshHighlights too and goes through
    // SetSelected.
    void SetStateBit(uint32_t bit, bool on) {
        m_state = on ? m_state | bit : m_state & ~bit;
        RefreshNameColor();
    }

    // The first matching state wins, in the order disabled, dead, absent, selected. A dead agent
    // that is also selected keeps the dead grey, and the selected colour needs the highlight style
    // as well.
    void RefreshNameColor() {
        uint32_t color = NAME_WHITE;
        if (m_state & STATE_DISABLED)
            color = NAME_DISABLED;
        else if (m_state & STATE_DEAD)
            color = NAME_DEAD;
        else if (m_state & STATE_ABSENT)
            color = NAME_ABSENT;
        else if ((m_state & STATE_SELECTED) && Styled(AGENT_STATUS_STYLE_HIGHLIGHT))
            color = NAME_SELECTED;
        // The colour is passed as the address of a local, so the label has to take its value while
        // the message is being sent.
        SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_COLOR, &color);
    }
    void RefreshHighlights() {
        if (!Styled(AGENT_STATUS_STYLE_HIGHLIGHT))
            return;
        for (const uint32_t code : {GM_AGENT_STATUS_CHILD_ENERGY, GM_AGENT_STATUS_CHILD_HEALTH}) {
            SendChild(code, UI_PROGRESS_STAT_MSG_HIGHLIGHT,
                      FrameMsgWord((m_state & STATE_MOUSE_OVER) != 0));
            SendChild(code, UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME,
                      FrameMsgWord((m_state & STATE_SELECTED) != 0));
        }
    }
    // Chooses between real values and an empty bar for each bar. Disabled comes before everything
    // else, then whether the views hold a record of the agent. Called on each tick and directly
    // after a change, so a new agent's values don't wait for the next frame.
    void RefreshBars() {
        AvScreens& views = AvGetScreens();
        const bool disabled = m_state & STATE_DISABLED;
        const bool character = m_agent && views.AvCharExists(m_agent);
        if (const FrameId energy = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_ENERGY)) {
            if (disabled || !character) {
                ClearBar(energy, disabled ? SKIN_DISABLED : SKIN_NONE);
            } else {
                AvCharStat stat;
                views.AvCharGetEnergy(m_agent, &stat);
                SetBar(energy, SKIN_ENERGY, COLOR_NONE, stat, ENERGY_RATE_DIVISOR, 0, 1);
            }
        }
        const FrameId health = FrameGetChild(ThisFrame(), GM_AGENT_STATUS_CHILD_HEALTH);
        if (!health)
            return;
        if (disabled) {
            ClearBar(health, SKIN_DISABLED);
        } else if (character) {
            AvCharStat stat;
            views.AvCharGetStat(m_agent, &stat);
            uint32_t skin = SKIN_HEALTH, color = COLOR_NONE;
            float cap = 1;
            // A bar in team colour keeps the plain health skin and ignores the conditions and the
            // cap, so the colour is not mixed with theirs. An agent with a record but no view has
            // no team colour to read and gets COLOR_NO_VIEW.
            if (Styled(AGENT_STATUS_STYLE_TEAM_COLOR)) {
                color = views.AvValidate(m_agent) ? views.AvCharGetTeamColor(m_agent)
                                                  : uint32_t(COLOR_NO_VIEW);
            } else {
                skin = HealthSkin(stat.status);
                if (stat.status & STATUS_HEALTH_CAPPED)
                    cap = HEALTH_CAP;
            }
            SetBar(health, skin, color, stat, HEALTH_RATE_DIVISOR, 1, cap);
        } else if (Styled(AGENT_STATUS_STYLE_FULL_WHEN_ABSENT)) {
            const AvCharStat full = {1, 1, 0, 1, 0};
            SetBar(health, SKIN_HEALTH, COLOR_NONE, full, HEALTH_RATE_DIVISOR, 1, 1);
        } else {
            ClearBar(health, SKIN_NONE);
        }
    }
    // One skin stands for all conditions, so the order of the tests is their priority. A status of
    // 0x401, both bleeding and poisoned, gives the bleeding skin 0.
    static uint32_t HealthSkin(uint32_t status) {
        if (status & STATUS_HEALTH_DEGEN)
            return 7;
        if (status & STATUS_HEALTH_BLEEDING)
            return 0;
        if (status & STATUS_HEALTH_POISONED)
            return 1;
        return SKIN_HEALTH;
    }
    void SetBar(FrameId bar, uint32_t skin, uint32_t color, const AvCharStat& stat, float divisor,
                uint32_t minimumLabel, float cap) const {
        const GmAgentStatusBar values = GmAgentStatusBarValues(stat, divisor, minimumLabel, cap,
                                                               Styled(AGENT_STATUS_STYLE_HUD));
        // GmAgentStatusBarValues keeps to this: without a cap the fill comes from the lower of two
        // amounts and the marker from the current one, and with a cap the fill is at most the
        // whole capped part.
        ASSERT_TEXT(values.value <= values.marker, "progressCurr <= progressLowMax");
        FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgWord(values.value), nullptr);
        const char16_t* label =
            values.labelled ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, values.label, 0)
                            : nullptr;
        FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CODED_TEXT, const_cast<char16_t*>(label), nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_CAP, FrameMsgWord(values.marker), nullptr);
        // Arrows are signed, negative for a falling stat, and travel as the same 32 bits: -2 is
        // sent as 0xfffffffe.
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_ARROWS, FrameMsgWord(uint32_t(values.arrows)),
                     nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_TEAM_COLOR, FrameMsgWord(color), nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_SKIN, FrameMsgWord(skin), nullptr);
    }
    // Sends the same six settings as SetBar, so nothing of the previous agent stays behind. The
    // marker goes to the full range, which means no cap.
    static void ClearBar(FrameId bar, uint32_t skin) {
        FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgWord(0), nullptr);
        FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_CODED_TEXT, nullptr, nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_CAP, FrameMsgWord(BAR_RANGE), nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_ARROWS, FrameMsgWord(0), nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_SKIN, FrameMsgWord(skin), nullptr);
        FrameMsgSend(bar, UI_PROGRESS_STAT_MSG_TEAM_COLOR, FrameMsgWord(COLOR_NONE), nullptr);
    }
    // The call key held on a HUD bar calls the agent to the party: dead, or for health and
    // energy.
    void CallToParty() const {
        AvScreens& views = AvGetScreens();
        if (!ShowsBars() || !m_agent || !views.AvCharExists(m_agent) ||
            !GmChatGetScreens().GmChatIsAnnounceKeyDown())
            return;
        CharCliScreens& client = CharCliGetScreens();
        // A dead agent gets this one call alone. A living one gets a call for each bar shown,
        // health before energy.
        if (views.AvCharGetFlags(m_agent) & STATUS_DEAD) {
            client.CharCliCallTarget(CALL_DEAD, m_agent);
            return;
        }
        if (Styled(AGENT_STATUS_STYLE_SHOW_HEALTH))
            client.CharCliCallTarget(CALL_HEALTH, m_agent);
        if (Styled(AGENT_STATUS_STYLE_SHOW_ENERGY))
            client.CharCliCallTarget(CALL_ENERGY, m_agent);
    }

    // Agent shown, 0 for none. The broadcast handlers test for 0 before they compare ids.
    uint32_t m_agent = 0;
    // Player shown, or 0 when the bar was set by agent. It decides how a click selects and whose
    // ready broadcast counts.
    uint32_t m_player = 0;
    uint32_t m_state = 0;
};

}   // namespace

// Turns an agent's stat into bar units: the fill, the marker, and for a HUD bar also a number and
// arrows. It reads no frame or view, so the result depends on the arguments alone.
GmAgentStatusBar GmAgentStatusBarValues(const AvCharStat& stat, float divisor,
                                        uint32_t minimumLabel, float cap, bool hud) {
    GmAgentStatusBar out = {};
    // Records kept without a view come as the server left them: never below 0, never past full.
    const float current = std::max(stat.value, 0.0f);
    // The fill follows the lower of the fraction and the current value, so a fraction of 0.75 with
    // a value of 0.5 fills half the bar.
    const float low = std::clamp(std::min(stat.fraction, current), 0.0f, 1.0f);
    if (hud) {
        out.labelled = true;
        // The number is rounded down, with 0.001 added so that a product like 239.9999 still reads
        // 240. With a minimum of 1, a living agent at 0.001 of 480 shows 1 and not 0.48 cut to 0,
        // while a dead one shows 0.
        out.label = (stat.status & STATUS_DEAD)
                        ? 0
                        : uint32_t(std::floor(
                              std::max(low * float(stat.maximum), float(minimumLabel)) + 0.001f));
        // A maximum of 480 falling at a rate of -0.0125 loses 6, which over the health divisor of
        // 2 gives -3 arrows.
        out.arrows = int32_t(std::lround(float(stat.maximum) * stat.rate2 / divisor));
    }
    // The fill is squeezed into the capped part: half health under a cap of 0.8 gives 819 of 2048
    // with the marker at 1638. Uncapped, a fraction of 0.5 with a value of 0.6 gives 1024 with the
    // marker at 1229.
    if (cap < 1) {
        out.value = uint32_t(std::lround(low * cap * float(BAR_RANGE)));
        out.marker = uint32_t(std::lround(cap * float(BAR_RANGE)));
    } else {
        out.value = uint32_t(std::lround(low * float(BAR_RANGE)));
        out.marker = uint32_t(std::lround(current * float(BAR_RANGE)));
    }
    return out;
}

uint32_t GmAgentStatusProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Until the instance exists there is nothing for the cases below to work on, so these
    // messages, creation among them, go straight to the class procedure.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY || !hdr->param || !*hdr->param)
        return UiCtlInstanceClassProc<CGmAgentStatus>(hdr, payload, out);
    CGmAgentStatus* bar = UiCtlInstanceGet<CGmAgentStatus>(hdr);
    switch (hdr->msgId) {
        case GM_AGENT_STATUS_MSG_SET_AGENT:
            bar->SetAgent(FrameMsgValue(payload), 0);
            return 0;
        case GM_AGENT_STATUS_MSG_ENABLE:
            bar->Enable(FrameMsgValue(payload) != 0);
            return 0;
        case GM_AGENT_STATUS_MSG_SET_PLAYER:
            bar->SetPlayer(FrameMsgValue(payload));
            return 0;
        case GM_AGENT_STATUS_MSG_SET_SELECTED:
            bar->SetSelected(FrameMsgValue(payload) != 0);
            return 0;
        case GM_AGENT_STATUS_MSG_SET_NAME:
            bar->SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_NAME, payload);
            return 0;
        case GM_AGENT_STATUS_MSG_SET_PROFESSIONS:
            bar->SendChild(GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_NAME_MSG_SET_PROFESSIONS, payload);
            return 0;
        case AV_MSG_VIEW_CREATED:
        case AV_MSG_VIEW_DESTROYED:
            // One reader serves both broadcasts, so created and destroyed have to carry the same
            // payload, the agent id. The message id alone decides whether the bit is set or
            // cleared.
            if (bar->m_agent && bar->Styled(AGENT_STATUS_STYLE_TRACK_PRESENCE) &&
                FrameBroadcastRead<AV_MSG_VIEW_CREATED>(payload) == bar->m_agent)
                bar->SetStateBit(STATE_ABSENT, hdr->msgId == AV_MSG_VIEW_DESTROYED);
            return 0;
        case AV_MSG_STATUS: {
            const AvMsgStatus* status = FrameBroadcastRead<AV_MSG_STATUS>(payload);
            // The changed mask says which bits moved, so a broadcast about some other condition
            // doesn't cause a needless refresh of the name.
            if (bar->m_agent && status->agent == bar->m_agent && (status->changed & STATUS_DEAD))
                bar->SetStateBit(STATE_DEAD, status->status & STATUS_DEAD);
            return 0;
        }
        case AV_MSG_SELECTION:
            bar->UpdateSelection(FrameBroadcastRead<AV_MSG_SELECTION>(payload)->manual);
            return 0;
        case PARTY_UI_MSG_PLAYER_READY: {
            const PartyMsgPlayer* ready = FrameBroadcastRead<PARTY_UI_MSG_PLAYER_READY>(payload);
            // Party 0 is also the one RefreshReady asks about. The broadcast may carry no player,
            // hence the test before its id is read.
            if (ready->party == 0 && ready->player && ready->player->playerId == bar->m_player)
                bar->RefreshReady();
            return 0;
        }
        default:
            return UiCtlInstanceClassProc<CGmAgentStatus>(hdr, payload, out);
    }
}

// Makes a list of square cells cut from one piece of art: a side of 32 in art of 128 by 32 gives
// four cells. The list must be empty on entry, or the handle it holds would be lost.
void GmAgentImagesMake(HFrameImageList* list, uint32_t art, uint32_t side, uint32_t artW,
                       uint32_t artH) {
    ASSERT_TEXT(!*list, "!s_imageList");
    const uint32_t imgDims[2] = {side, side}, artDims[2] = {artW, artH};
    *list = FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(art).path, 4);
}

// The ready mark: image 1 of its list over the whole mark.
uint32_t GmAgentStatusReadyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // First use and release make and free the shared list, and both still go on to the base
    // procedure. Only the size query is answered here in full.
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            GmAgentImagesMake(&s_readyImages, GM_AGENT_ART_READY, 32, 128, 32);
            break;
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&s_readyImages);
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & 1)
                FrameContentAddImage(hdr->frameId, &params->clientRect, s_readyImages, 1, 0,
                                     nullptr);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {24, 24};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
