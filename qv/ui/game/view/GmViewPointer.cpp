// The game view's mouse, wheel, analog stick, drags and drops, the selection and interaction of
// agents, its children's notifications, the start menu's actions, the party window and the world
// map.
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "base/rtl/Time.h"
#include "engine/event/Event.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/controls/GmItemHelpers.h"
#include "qv/ui/game/chat/GmChatScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/party/PartyWnd.h"
#include "qv/ui/game/start/StartMenuScreens.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/walk/GmWalkScreens.h"

namespace {

// Turns the view's pointer messages into selections, walking, camera moves, drops and window
// changes. GmViewOnPointer routes each message: a press picks an agent and broadcasts its
// selection or walks to the ground, a drag is queried and then judged again by the same query when
// dropped, and a child's notification runs the action behind its button. Both selection entries
// end in GmViewInteract, which settles on one action. The handlers share GmViewState, above all
// its flags, hide masks and last pointer position, while prompts and the world map keep their own
// state as frame user data. Observers may pick and look around, but walking and interaction are
// withheld from them.
enum : uint32_t {
    BUTTON_LEFT = 0,
    BUTTON_MIDDLE = 1,
    BUTTON_RIGHT = 2,
    MASK_LEFT = 1,
    MASK_MIDDLE = 2,
    MASK_RIGHT = 4,
};

// GmCoreActionGetDefault's answer is compared with these values and handed on to
// GmCoreActionDoWorld, so the numbers have to agree with the action numbering used there.
enum : uint32_t {
    ACTION_ATTACK = 0,
    ACTION_MOVE_TO = 1,
    ACTION_INTERACT = 2,
    ACTION_PICK_UP = 3,
    ACTION_TRADE = 4,
    ACTION_USE_GADGET = 5,
    ACTION_NONE = 6,
};

enum : uint32_t {
    AGENT_TYPE_CHARACTER = 219,
    AGENT_TYPE_GADGET = 512,
    CHAR_FLAG_DEAD = 0x10,
    GADGET_FLAG_ACCEPTS_DROPS = 0x4,
    CAM_MODE_MOUSE_LOOK = 5,
    MAP_GAME = 1,
    MAP_NO_ATTACK_HINT = 0x40000,
    MAP_ID_NO_GROUND_WALK = 467,
    PREF_PARTY_SHOWN = 36,
    WINDOW_PREF_PARTY = 72,
    // Dialog numbers as DialogShow takes them. The child code is 18 higher, so dialog 42 is the
    // view's child 60.
    DLG_DECK_BUILDER_ROW = 10,
    DLG_PARTY_BATTLE_ROW = 27,
    DLG_SELECT_MISSION_ROW = 42,
    ITEM_FLAG_NO_DROP = 0x100,
};

// Drag kinds and the answers of the drag query.
constexpr uint32_t DRAG_COMPASS = 0;
constexpr uint32_t DRAG_GOLD = 3;
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_BAG_ITEM = 6;
constexpr uint32_t DRAG_GADGET = 15;
constexpr uint32_t DROP_ACCEPT = 5;

// Control messages of the children the view talks to.
enum : uint32_t {
    CHILD_MSG_SET = 70,              // world map show flag, compass drop, leader wait, target
    CHILD_MSG_TRADE_STATE = 71,      // trade dialog: nonzero while it reports its state
    CHILD_MSG_PARTY = 72,            // party frame: its party
    CHILD_MSG_SELECT_MISSION = 73,   // SelectMission: a party window exists
    CHILD_MSG_BUTTON_CONFIRM = 78,   // message dialog: confirm button's text
    CHILD_MSG_BUTTON_CANCEL = 76,    // message dialog: cancel button's text
};

enum : uint32_t {
    TEXT_DROP_WHILE_TRADING = 1111,
    TEXT_DROP_AFTER_TRADE_PROMPT = 1112,
    TEXT_SPLIT_TITLE = 806,
    TEXT_SPLIT_MESSAGE = 807,
    TEXT_GOLD_MESSAGE = 808,
    TEXT_GOLD_TITLE = 809,
    TEXT_LEAVE_OBSERVER = 830,
    TEXT_CONFIRM = 25,
    TEXT_CANCEL = 26,
    TEXT_ATTACK_HINT = 2243,
};

// The first three are phases kept as the world map frame's user data, from which
// GmViewShowWorldMap decides what a request in mid-fade does. WORLD_MAP_TIMER is the id of a timer
// on the view, not a phase, although it shares the value 1.
enum : uint32_t {
    WORLD_MAP_FADING_IN = 0,
    WORLD_MAP_FADING_OUT = 1,
    WORLD_MAP_SHOWN = 2,
    WORLD_MAP_TIMER = 1,
};
// Used for the fades and for the timer started beside the fade in, so that the timer runs out as
// that fade ends.
constexpr float WORLD_MAP_FADE = 0.3f;
constexpr uint32_t TRADE_PROMPT_MS = 59999;

// The two-text prompt's create parameter.
struct ConfirmParam {
    uint32_t titleText;
    uint32_t messageText;
};

// Dereferences the state without a null test, so it is meant for code that runs while the module
// state exists.
GmViewState& S() {
    return *GmViewGetState();
}

bool Observing() {
    return MissionCliGetScreens().MissionCliIsObserver();
}

// While this holds, GmViewInteract settles on no action, a press on the ground starts no walk, and
// a selection leaves the watched player or agent as it was.
bool ActionsSuppressed() {
    return S().flags & GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
}

// Mouse presses and the wheel wait while the world map covers the view or a cinematic runs.
bool WorldBlocked() {
    return (S().flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) || AvGetScreens().AvIsCinematic();
}

bool IsCharacter(uint32_t agent) {
    return AvGetScreens().AvGetType(agent) == AGENT_TYPE_CHARACTER;
}

// The type is tested first, so the character flags are not asked of a gadget or another kind of
// agent.
bool IsDeadCharacter(uint32_t agent) {
    return IsCharacter(agent) && (AvGetScreens().AvCharGetFlags(agent) & CHAR_FLAG_DEAD);
}

// What the words mean depends on the drag's kind; for kinds 5 and 6 word 0 is the item. The data
// can be null, so callers test the pointer before they index it.
const uint32_t* DragWords(const FrameDragMsg* drag) {
    return static_cast<const uint32_t*>(drag->data);
}

// Asks before a single item is dropped. The item id is left on the dialog as user data, where
// GmViewChildNotify finds it when the confirm button answers, so nothing has to be remembered in
// the view's state.
void AskDropItem(FrameId view, uint32_t item, uint32_t textId) {
    const char16_t* name = ItemCliGetScreens().ItemCliGetName(item, 3, 0);
    const char16_t* text =
        name ? TextEncodeParams(textId, TEXT_PARAM_CODED_FIRST, name, 0) : TextEncode(textId);
    // An earlier question is removed first, so that its late answer cannot drop the item it was
    // asked about.
    GmViewDestroyChild(view, CONTROL_ITEM_DROP_CONFIRM);
    const FrameId dialog = GmViewShowMessageDialog(view, CONTROL_ITEM_DROP_CONFIRM, 0x94000, text);
    if (dialog)
        FrameSetUserData(dialog, item);
}

void Hint(FrameId view) {
    (void)view;
    // The hint entry reads the text as a coded string, as it reads the server's.
    const UiMsgHint hint = {UiMsgHint::HINT_ID_BIT_CLIENT, TextEncode(TEXT_ATTACK_HINT), 0, 15000,
                            18};
    FrameBroadcastSend<UI_MSG_HINT>(hint);
}

// Counts attacks on the maps where a hint explains how to fight; every fifth shows it.
void CountAttack() {
    // Attacks count on map types 7 and 11 alone, and not even there when the map's flags have
    // 0x40000.
    const uint32_t type = MissionCliGetScreens().MissionCliGetMapType();
    if ((type != 7 && type != 11) ||
        (MissionCliGetScreens().MissionCliGetMapFlags() & MAP_NO_ATTACK_HINT))
        return;
    GmViewState& state = S();
    state.hintCounter += 1.0f;
    // The counter starts again before the mask is looked at, so attacks 5, 10 and 15 each use up a
    // round even if the hint is customized away.
    if (state.hintCounter < 5.0f)
        return;
    state.hintCounter = 0;
    // Tests one bit, 1 << 3 = 8, and not the whole mask: a mask of 2, set by a cinematic, still
    // lets the hint be sent, while 8 or 10 holds it back.
    if (!(state.hideMasks[CONTROL_HINT] & (1u << SHOW_TYPE_CUSTOMIZE)))
        Hint(state.frame);
}

// Any child with the code that is shown, other than `except`.
bool AnyShownChild(FrameId view, uint32_t code, FrameId except) {
    // The walk ends at a frame id of 0, so passing 0 as the exception excludes no child.
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(view, FRAME_REL_CHILD_NEXT, child))
        if (child != except && FrameGetChildCode(child) == code && FrameIsShown(child))
            return true;
    return false;
}

void ShowSpawnedPartyFrames(FrameId view, bool show) {
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(view, FRAME_REL_CHILD_NEXT, child))
        if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
            FrameShow(child, show);
}

bool PartyUserHidden() {
    return S().hideMasks[CONTROL_PARTY_MAIN] & (1u << SHOW_TYPE_USER);
}

// Keeps the observer's party frames and the stored preference in step. A spawned frame that closes
// lowers the count, the main one is marked hidden by the user, and once neither kind is left on
// screen the preference is cleared so the parties count as closed.
void PartyFrameClosed(FrameId view, const FrameNotify* notify) {
    if (!Observing())
        return;
    GmViewState& state = S();
    if (notify->childCode == CONTROL_PARTY_SPAWNED) {
        // The count is unsigned; without this test a close at 0 would wrap it to 4294967295, and
        // PartyTearOff would then refuse further frames.
        if (state.spawnedPartyFrames)
            --state.spawnedPartyFrames;
    } else {
        GmViewSetShown(view, CONTROL_PARTY_MAIN, false, SHOW_TYPE_USER);
    }
    const FrameId party = FrameGetChild(view, CONTROL_PARTY_MAIN);
    const bool partyShown = party && FrameIsShown(party) && !PartyUserHidden();
    // The notifying frame is passed as the exception because it may still be a shown child while
    // it reports its closing; counted in, it would keep the preference set.
    if (!partyShown && !AnyShownChild(view, CONTROL_PARTY_SPAWNED, notify->childId))
        PrefSetFlag(PREF_PARTY_SHOWN, 0);
}

// Gives a party torn out of a party frame a frame of its own. The steps run in order: check the
// limit, create the frame, tell it its party, place it, and count it last, so a failed creation
// leaves the count alone.
void PartyTearOff(FrameId view, const FrameNotify* notify) {
    const auto* tear = reinterpret_cast<const GmViewPartyTearOff*>(notify->p1);
    if (!tear)
        return;
    GmViewState& state = S();
    const FrameId party = FrameGetChild(view, CONTROL_PARTY_MAIN);
    // Spawned frames count whether shown or hidden, the main one only while it is visible. With 3
    // parties, the main frame and 1 spawned frame make 2 and leave room for one more; at 3 the
    // next tear is refused.
    const uint32_t shown =
        state.spawnedPartyFrames + (party && FrameIsShown(party) && !PartyUserHidden() ? 1 : 0);
    if (shown >= MissionCliGetScreens().MissionCliGetPartyCount())
        return;
    const FrameId frame =
        FrameCreate(view, 32, CONTROL_PARTY_SPAWNED, PtFrameProc, nullptr, nullptr);
    if (!frame)
        return;
    uint32_t partyId = tear->party;
    FrameMsgSend(frame, CHILD_MSG_PARTY, &partyId, nullptr);
    // Centred on the torn entry, its bottom on the entry's bottom, as large as the frame it came
    // from.
    Vector2 size;
    FrameGetPosSize(notify->childId, nullptr, &size, nullptr, nullptr);
    // For an entry from x 100 to 300 and a frame 150 wide, the centre is 200 and the left edge 200
    // - 75 = 125.
    const Vector2 pos = {(tear->rect.x0 + tear->rect.x1) / 2 - size.x / 2, tear->rect.y0};
    FrameSetRect(frame, &pos, &size);
    int32_t defaultSize[2];
    FrameGetDefaultSize(notify->childId, defaultSize);
    FrameSetDefaultSize(frame, defaultSize);
    ++state.spawnedPartyFrames;
}

// Moves part of a stack once the split prompt is confirmed. The notification brings the item and
// count, but the destination stays with the prompt and is asked for by message, so this has to run
// while the prompt still exists.
void StackSplitMove(FrameId prompt, const FrameNotify* notify) {
    const auto* data = reinterpret_cast<const GmItemSplitResult*>(notify->p1);
    if (!data || !ItemCliGetScreens().ItemCliValidate(data->itemId))
        return;
    // The prompt fills in both words; where it writes nothing, they stay bag 0, slot 0.
    uint32_t target[2] = {0, 0};   // {bag, slot}
    FrameMsgSend(prompt, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, target);
    GmGetScreens().GmItemMoveToBag({data->itemId, data->count, target[0], target[1]});
}

}   // namespace

namespace {

// The agent becomes the manual target, the server learns whom the player watches, and the
// selection acts unless told not to.
void SelectAndInteract(uint32_t agent, uint32_t player, uint32_t flags) {
    // An agent that is not valid skips the targeting alone. The watch and camera steps below still
    // run, and GmViewInteract repeats the validity test for itself.
    if (AvGetScreens().AvValidate(agent))
        AvGetScreens().AvSelectSetManual(agent);
    // The player is tried first. If there is none, or that player is not watchable, the agent gets
    // its own test, and when both fail the earlier watch stays in place.
    if (!ActionsSuppressed()) {
        if (player && GmGetScreens().GmPlayerIsWatchable(player))
            CharCliGetScreens().CharCliSetWatchedPlayer(player);
        else if (GmGetScreens().GmAgentIsWatchable(agent))
            CharCliGetScreens().CharCliSetWatchedAgent(agent);
    }
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamGetScreens().GmCamNoteTarget();
    // GmViewInteract asserts that this flag is absent, so the test has to come before the call.
    if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
        GmViewInteract(agent, 0, flags);
}

}   // namespace

// Starts from an agent id and looks up the player behind it, so that the watch can go to the
// player. An agent that is not valid counts as having no player, and its id is not used for the
// lookup.
void GmViewSelectAgent(const UiMsgGameSelect& select) {
    const uint32_t agent = select.id;
    SelectAndInteract(
        agent, AvGetScreens().AvValidate(agent) ? AvGetScreens().AvCharGetPlayerId(agent) : 0,
        select.flags);
}

// Here select.id is a player id, whereas GmViewSelectAgent reads the same field as an agent id;
// mixing up the two messages would select the wrong target.
void GmViewSelectPlayer(const UiMsgGameSelect& select) {
    SelectAndInteract(CharCliGetScreens().CharCliPlayerGetAgent(select.id), select.id,
                      select.flags);
}

// Settles on one action in three steps: cases that forbid acting, a single click that merely
// selects certain characters, and otherwise the default action for the agent. Observers and agents
// that are not valid leave before any of this, so they do not reach the target call either.
void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) {
    ASSERT_TEXT(!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT),
                "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    ASSERT_TEXT(!((selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) &&
                  !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)),
                "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
                "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
    if (!AvGetScreens().AvValidate(agent) || Observing())
        return;
    // The low two bits are compared as a whole, so a double click is not a single click, and
    // neither is a selection that did not come from the mouse. Both can therefore act where a
    // plain click would just select.
    const bool singleClick = (selectFlags & 3) == UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    uint32_t action;
    // The controlled agent is tested for 0 before its flags are read, and its death forbids acting
    // as much as suppression does. Choosing the own character gives no action either.
    if (ActionsSuppressed() || (singleClick && (S().flags & GM_VIEW_FLAG_CLICK_NO_ACTION)) ||
        !controlled || (AvGetScreens().AvCharGetFlags(controlled) & CHAR_FLAG_DEAD) ||
        agent == controlled) {
        action = ACTION_NONE;
    } else if (singleClick && IsCharacter(agent) && [&] {
                   // A single click on a character of allegiance 1, 2, 4 or 5 stops at the
                   // selection; a double click on the same character goes on to its default
                   // action.
                   const uint32_t allegiance = AvGetScreens().AvCharGetAllegiance(agent);
                   return allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5;
               }()) {
        action = ACTION_NONE;
    } else {
        action = GmGetScreens().GmCoreActionGetDefault(agent);
        // A nonzero interact turns attack, interact, pick up and use gadget into walking up to the
        // agent. Trade is not in the list and stays as it is.
        if (interact && (action == ACTION_ATTACK || action == ACTION_INTERACT ||
                         action == ACTION_PICK_UP || action == ACTION_USE_GADGET))
            action = ACTION_MOVE_TO;
    }
    if (action == ACTION_NONE) {
        // A single click ends here. A double click or a selection made without the mouse may still
        // call the target while the announce key is down, which is how a target can be called even
        // when no action is open to the player.
        if (singleClick)
            return;
        if (GmChatGetScreens().GmChatIsAnnounceKeyDown())
            CharCliGetScreens().CharCliCallTarget(IsDeadCharacter(agent) ? 0 : 10, agent);
        return;
    }
    // Counted after the action is final, so an attack that interact has turned into a move does
    // not bring the hint nearer.
    if (action == ACTION_ATTACK)
        CountAttack();
    if (selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        GmCamGetScreens().GmCamNoteClick();
    GmGetScreens().GmCoreActionDoWorld(action, agent, singleClick);
}

// The button that went down chooses the branch, and the mask of held buttons decides between its
// cases. The left button alone selects or walks, left joined by another button walks, and middle
// or right starts the mouse look.
void GmViewMouseDown(FrameId frame, const FrameMouseMsg* mouse) {
    if (WorldBlocked())
        return;
    const bool observing = Observing();
    const Vector2 pointer = {mouse->x, mouse->y};
    const uint32_t mask = mouse->buttonState;
    if (mouse->button == BUTTON_LEFT) {
        // A lone left press has a mask of exactly 1. A position that is not finite fails here
        // before it reaches the picking, and the else branch asks for another mask so that such a
        // press is not taken for two buttons.
        if (mask == MASK_LEFT && std::isfinite(mouse->x) && std::isfinite(mouse->y)) {
            DialogCloseNpcInteract(frame);
            FrameKeySetFocus(0);
            // All three low modifier bits and a developer are needed to move the camera to an
            // agent. Anyone else pressing the same keys gets the ordinary pick below.
            if ((mouse->modifiers & 7) == 7 && MissionCliGetScreens().MissionCliIsDeveloper()) {
                const uint32_t agent = AvGetScreens().AvPick(PICK_DEVELOPER, pointer);
                if (AvGetScreens().AvValidate(agent))
                    GmCamGetScreens().GmCamSetAgent(agent);
            } else {
                const uint32_t agent =
                    AvGetScreens().AvPick(observing ? PICK_OBSERVER : PICK_PLAYER, pointer);
                if (AvGetScreens().AvValidate(agent)) {
                    UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK, agent};
                    if (mouse->doubleClick & 1)
                        select.flags |= UiMsgGameSelect::FLAG_DBL_CLICK;
                    FrameBroadcastSend<GM_MSG_SELECT_AGENT>(select);
                } else if (!observing &&
                           !(S().flags &
                             (GM_VIEW_FLAG_ACTIONS_SUPPRESSED | GM_VIEW_FLAG_NO_GROUND_WALK)) &&
                           MissionCliGetScreens().MissionCliGetMapId() != MAP_ID_NO_GROUND_WALK) {
                    // Reached when the pick found no valid agent, so a click on an agent does not
                    // also send the character walking. Observing, suppressed actions, the ground
                    // walk preference and map 467 each rule it out.
                    GmCamGetScreens().GmCamNoteClick();
                    GmWalkGetScreens().WalkPressGround(pointer);
                }
            }
        } else if (mask != MASK_LEFT && !observing) {
            // The left button joined one already held, for instance right (4) and left (1) for a
            // mask of 5.
            DialogCloseNpcInteract(frame);
            GmWalkGetScreens().WalkPressBoth();
        }
    } else if ((mouse->button == BUTTON_MIDDLE && !(mask & MASK_RIGHT)) ||
               (mouse->button == BUTTON_RIGHT && !(mask & MASK_MIDDLE))) {
        // Middle and right share one mouse look, and the second of them is ignored while the first
        // is held: right pressed with middle down gives 6, which fails the test for MASK_MIDDLE.
        // The cursor is locked for the button that began the look.
        GmCamGetScreens().GmCamSetMode(CAM_MODE_MOUSE_LOOK, 1);
        UiGetScreens().UiMouseLockCursor(mouse->button);
    }
    // Walking hears of every press that got this far, whichever button it was. A press refused by
    // WorldBlocked has returned earlier and is not reported.
    if (!observing)
        GmWalkGetScreens().WalkSetMouseButtons(mask, 1);
}

// Answers through the word that drag->result points at, and serves both the hover and the final
// Drop. Some paths write nothing, such as an unknown kind, so the caller has to set a refusal of
// its own beforehand, as Drop does with 0.
void GmViewDragQuery(const FrameDragMsg* drag) {
    auto* result = reinterpret_cast<uint32_t*>(drag->result);
    if (!result)
        return;
    const bool dropsHere =
        MissionCliGetScreens().MissionCliGetMap() == MAP_GAME && !AvGetScreens().AvIsCinematic();
    const uint32_t* words = DragWords(drag);
    switch (drag->type) {
        case DRAG_COMPASS:
            *result = 1;
            break;
        case DRAG_GOLD:
            *result = dropsHere ? DROP_ACCEPT : 0;
            break;
        case DRAG_ITEM:
            *result =
                dropsHere && words &&
                        !(ItemCliGetScreens().ItemCliGetDataFlags(words[0]) & ITEM_FLAG_NO_DROP)
                    ? DROP_ACCEPT
                    : 0;
            break;
        case DRAG_BAG_ITEM: {
            // Only an empty bag, in use as a bag, may be dropped.
            uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
            // bagSlot starts at ITEM_BAG_SLOTS, the mark for no slot. If the lookup is skipped or
            // finds no bag in use, the mark remains and the drop is refused even though count is
            // 0.
            if (dropsHere && words)
                ItemCliGetScreens().ItemCliBagItemGetSlot(words[0], &bagSlot, &count);
            *result = bagSlot != ITEM_BAG_SLOTS && count == 0 ? DROP_ACCEPT : 0;
            break;
        }
        case 7:
            *result = DROP_ACCEPT;
            break;
        case 8:
            // Writes an answer solely off map kind 1, and then not when the third word is 8.
            // Missing data counts as not being 8 and is accepted.
            if (!(words && words[2] == 8) && MissionCliGetScreens().MissionCliGetMap() != MAP_GAME)
                *result = DROP_ACCEPT;
            break;
        case 9:
        case 10:
            *result = drag->type;
            break;
        // Does the bookkeeping of a mouse move along with the answer: pointer, moved flag and both
        // over flags. Drop runs this query too, so these change at the release as well, and the
        // drag flag stays until the next mouse move clears it.
        case DRAG_GADGET: {
            GmViewState& state = S();
            if (state.pointer.x != drag->x || state.pointer.y != drag->y)
                state.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
            state.pointer = {drag->x, drag->y};
            state.flags |= GM_VIEW_FLAG_MOUSE_OVER | GM_VIEW_FLAG_DRAG_OVER;
            const uint32_t hover = AvGetScreens().AvSelectGetHighlight();
            // A valid agent under the pointer answers 15 or 0; without one the result is left as
            // the caller set it.
            if (AvGetScreens().AvValidate(hover))
                *result =
                    AvGetScreens().AvGetType(hover) == AGENT_TYPE_GADGET &&
                            (AvGetScreens().AvGadgetGetFlags(hover) & GADGET_FLAG_ACCEPTS_DROPS)
                        ? DRAG_GADGET
                        : 0;
            break;
        }
        default:
            break;
    }
}

// Drops an item by way of the questions it still needs. A stack asks how many, an open trade or a
// recent trade prompt asks for confirmation, and a single item free of both is dropped at once. A
// quantity of 0 means there is nothing to drop.
void GmViewDropItem(FrameId frame, uint32_t item) {
    const uint32_t quantity = ItemCliGetScreens().ItemCliGetQuantity(item);
    if (!quantity)
        return;
    if (quantity > 1) {
        // The split prompt's answer drops straight from GmViewChildNotify, so the trade questions
        // further down concern single items.
        GmViewDestroyChild(frame, CONTROL_STACK_SPLIT_A);
        // The parameter lives on this function's stack, so the prompt's procedure has to take what
        // it needs during creation.
        const GmItemSplitParam param = {item, TextEncode(TEXT_SPLIT_TITLE),
                                        TextEncode(TEXT_SPLIT_MESSAGE)};
        const FrameId prompt = FrameCreate(frame, 48, CONTROL_STACK_SPLIT_A, GmItemSplitProc,
                                           const_cast<GmItemSplitParam*>(&param), nullptr);
        if (prompt)
            FramePushClass(prompt, UiCtlDlgProc, 0);
        return;
    }
    const FrameId trade = FrameGetChild(frame, uint32_t(CONTROL_DIALOG_FIRST) + DLG_TRADE);
    if (trade && FrameMsgSend(trade, CHILD_MSG_TRADE_STATE, nullptr, nullptr)) {
        AskDropItem(frame, item, TEXT_DROP_WHILE_TRADING);
        return;
    }
    // Subtracting first gives the elapsed time even when the millisecond clock has wrapped in
    // between. At creation the stamp is now - 60000, and 60000 > 59999 drops without asking; 30000
    // ms after a prompt the question comes up.
    if (int32_t(TimeGetMs() - S().tradePromptTime) > int32_t(TRADE_PROMPT_MS))
        CharCliGetScreens().CharCliDropItem(item, 1);
    else
        AskDropItem(frame, item, TEXT_DROP_AFTER_TRADE_PROMPT);
}

namespace {

// Frame message 38: false when the base procedure takes the drop.
bool Drop(FrameId frame, const FrameDragMsg* drag, uint32_t* answer) {
    uint32_t result = 0;
    // The query works on a copy whose result points at the local word. The drop is thereby judged
    // afresh by the hover's rules, and the sender's own result word is not touched.
    FrameDragMsg query = *drag;
    query.result = reinterpret_cast<uintptr_t>(&result);
    GmViewDragQuery(&query);
    const uint32_t* words = DragWords(drag);
    switch (drag->type) {
        case DRAG_COMPASS:
            // The compass writes its reply into answer, which GmViewOnPointer hands back to the
            // frame. Without a compass the drop still counts as handled and the answer stays 0.
            if (const FrameId compass = FrameGetChild(frame, CONTROL_COMPASS))
                FrameMsgSend(compass, CHILD_MSG_SET, const_cast<FrameDragMsg*>(drag), answer);
            return true;
        case DRAG_GOLD:
            if (result != DROP_ACCEPT)
                return false;
            // The prompt opens where there is an amount to choose: 250 gold asks, a single coin is
            // dropped directly.
            if (ItemCliGetScreens().ItemCliGetGold() > 1) {
                GmViewDestroyChild(frame, CONTROL_GOLD_DROP);
                ConfirmParam param = {TEXT_GOLD_TITLE, TEXT_GOLD_MESSAGE};
                const FrameId prompt =
                    FrameCreate(frame, 0, CONTROL_GOLD_DROP, GmConfirmDlgProc, &param, nullptr);
                if (prompt)
                    FramePushClass(prompt, UiCtlDlgProc, 0);
            } else {
                CharCliGetScreens().CharCliDropGold(1);
            }
            return true;
        case DRAG_ITEM:
        case DRAG_BAG_ITEM:
            if (result != DROP_ACCEPT || !words)
                return false;
            GmViewDropItem(frame, words[0]);
            return true;
        case DRAG_GADGET: {
            // The query leaves 0 when no valid agent is under the pointer, so such a release goes
            // on to the base procedure.
            if (result != DRAG_GADGET || !words)
                return false;
            const uint32_t hover = AvGetScreens().AvSelectGetHighlight();
            if (AvGetScreens().AvValidate(hover))
                CharCliGetScreens().CharCliGadgetDrop(hover, words[0]);
            return true;
        }
        default:
            return false;
    }
}

void ShortcutNotify(FrameId frame, const FrameNotify* notify) {
    const uint32_t code = notify->childCode;
    // The subtraction is unsigned and relies on the caller having checked the range: codes 114 to
    // 130 give items 0 to 16.
    const uint32_t item = code - CONTROL_SHORTCUT_FIRST;
    switch (notify->notifyId) {
        case 6:
            GmViewDoStartMenuItem(frame, item);
            break;
        // Notification 9 gives the shortcut up, 11 places it anew with the position in p1. Both
        // destroy the present icon first, so the new one does not stand beside an old frame of the
        // same code.
        case 9:
            GmViewDestroyChild(frame, code);
            StartMenuGetScreens().StartMenuRemoveShortcut(item, frame, code);
            break;
        case 11:
            GmViewDestroyChild(frame, code);
            StartMenuGetScreens().StartMenuPlaceShortcut(item, frame, code,
                                                         reinterpret_cast<const void*>(notify->p1));
            break;
        default:
            break;
    }
}

}   // namespace

// Maps a child's code and notification id to an action. Shortcut icons are a range of codes and
// are taken out first. An id has meaning only together with its child: 6 starts a trade from the
// trade button but carries an amount from the gold prompt. Pairs not listed are ignored.
void GmViewChildNotify(FrameId frame, const FrameNotify* notify) {
    const uint32_t code = notify->childCode;
    const uint32_t id = notify->notifyId;
    if (code >= CONTROL_SHORTCUT_FIRST && code <= CONTROL_SHORTCUT_LAST) {
        ShortcutNotify(frame, notify);
        return;
    }
    switch (code) {
        case 6:
            // The battle dialog opens for a party leader alone, since GmViewShowPartyBattle tests
            // that, while the mission status is told in either case.
            if (id == 6 && PartyCliGetScreens().PartyCliIsEnterRequested()) {
                GmViewShowPartyBattle(frame, true);
                if (const FrameId status = FrameGetChild(frame, CONTROL_MISSION_STATUS))
                    FrameMsgSend(status, CHILD_MSG_SET, FrameMsgWord(1), nullptr);
            }
            break;
        case CONTROL_LEVEL_PROGRESS:
            if (id == 6)
                DialogShow(frame, DLG_DECK_BUILDER_ROW, true, nullptr);
            break;
        case CONTROL_LEAVE_OBSERVER:
            if (id == 11)
                FrameBroadcastSend<UI_MSG_TRAVEL_RETURN>();
            break;
        case CONTROL_PARTY_MAIN:
        case CONTROL_PARTY_SPAWNED:
            if (id == 6)
                PartyFrameClosed(frame, notify);
            else if (id == 7)
                PartyTearOff(frame, notify);
            else if (id == 8 && code == CONTROL_PARTY_MAIN)
                DialogShow(frame, DLG_SELECT_MISSION_ROW, true,
                           reinterpret_cast<const void*>(notify->p1));
            break;
        case CONTROL_ITEM_DROP_CONFIRM:
            // The item is the one AskDropItem left in the dialog's user data. That question is
            // asked for single items, hence the count of 1.
            if (id == 11)
                CharCliGetScreens().CharCliDropItem(uint32_t(FrameGetUserData(notify->childId)), 1);
            break;
        case CONTROL_NOTIFY_TEXT:
            if (id == 11)
                EventQuit();
            break;
        case CONTROL_SALVAGE_CONFIRM_A:
        case CONTROL_SALVAGE_CONFIRM_B:
            // The two prompts differ in what confirming does; cancelling is the same call for
            // both.
            if (id == 11 && code == CONTROL_SALVAGE_CONFIRM_A)
                ItemCliGetScreens().ItemCliSalvageMaterials();
            else if (id == 11)
                ItemCliGetScreens().ItemCliSalvageAccept();
            else if (id == 9)
                ItemCliGetScreens().ItemCliSalvageCancel();
            break;
        case CONTROL_GOLD_DROP:
            if (id == 6) {
                // p1 is the amount itself here, not a pointer, and the prompt must not report 0.
                ASSERT_TEXT(notify->p1, "param.notifyData");
                CharCliGetScreens().CharCliDropGold(uint32_t(notify->p1));
            }
            break;
        case CONTROL_STACK_SPLIT_A:
            if (id == GM_ITEM_SPLIT_NOTIFY_OK) {
                const auto* data = reinterpret_cast<const GmItemSplitResult*>(notify->p1);
                // An item id is part of the prompt's contract and asserted. Whether the item still
                // exists is another matter, as it may have gone while the prompt was open, so that
                // is tested and a vanished item is passed over.
                ASSERT_TEXT(data && data->itemId, "notify.itemId");
                if (ItemCliGetScreens().ItemCliValidate(data->itemId))
                    CharCliGetScreens().CharCliDropItem(data->itemId, data->count);
            }
            break;
        case CONTROL_STACK_SPLIT_B:
            if (id == GM_ITEM_SPLIT_NOTIFY_OK)
                StackSplitMove(notify->childId, notify);
            break;
        case CONTROL_START_MENU_BAR:
            if (id == 9) {
                // For notification 9 p1 points at a placement, for 10 it is the item number
                // itself. Item 8 dragged from the bar becomes the icon with code 114 + 8 = 122.
                if (const auto* place = reinterpret_cast<const GmViewShortcutPlace*>(notify->p1))
                    StartMenuGetScreens().StartMenuPlaceShortcut(
                        place->item, frame, CONTROL_SHORTCUT_FIRST + place->item, place->placement);
            } else if (id == 10) {
                GmViewDoStartMenuItem(frame, uint32_t(notify->p1));
            }
            break;
        case CONTROL_BTN_TRADE:
            if (id == 6) {
                // The agent travels as the payload word, as the trade start reads it.
                FrameBroadcastSend<GM_MSG_TRADE_WITH_AGENT>(AvGetScreens().AvSelectGetTarget());
            }
            break;
        case CONTROL_WORLD_MAP:
            if (id == 6)
                GmViewShowWorldMap(frame, false);
            break;
        default:
            break;
    }
}

// Serves both the start menu bar and the shortcut icons. Availability is tested here, so an icon
// left over for an item that is not available at the moment does nothing.
void GmViewDoStartMenuItem(FrameId frame, uint32_t item) {
    if (!StartMenuGetScreens().StartMenuIsItemAvailable(item))
        return;
    // Items opening a floating dialog: their rows; the others below.
    static const uint32_t DIALOGS[] = {19, 8,  10, 0, 13, 14, 16, 17, 0,
                                       23, 26, 0,  0, 0,  29, 39, 41};
    // The table is indexed by item: item 0 opens dialog 19, item 9 dialog 23. Its zeros stand at
    // items 3, 8, 11, 12 and 13, which have cases of their own; removing such a case without
    // filling in its row would toggle dialog 0. Items from 17 on lie past the table and are
    // ignored.
    switch (item) {
        case 3:
            FrameBroadcastSend<UI_MSG_OPEN_QUIT_DIALOG>();
            break;
        case 8:
            GmViewToggleWorldMap(frame);
            break;
        case 11:
            GmViewShowLeaveObserver(frame);
            break;
        case 12:
            FrameBroadcastSend<UI_MSG_OPEN_OPTIONS>();
            break;
        case 13:
            GmViewTogglePartyWindow(frame);
            break;
        default:
            if (item < std::size(DIALOGS))
                DialogToggle(frame, DIALOGS[item], nullptr);
            break;
    }
}

// A dialog already open is replaced, not joined by a second one. Leaving happens later, when the
// confirm button's notification 11 reaches GmViewChildNotify.
void GmViewShowLeaveObserver(FrameId frame) {
    GmViewDestroyChild(frame, CONTROL_LEAVE_OBSERVER);
    GmViewShowMessageDialog(frame, CONTROL_LEAVE_OBSERVER, 0x254000,
                            TextEncode(TEXT_LEAVE_OBSERVER));
}

// For anyone but the leader, hiding does nothing either.
void GmViewShowPartyBattle(FrameId frame, bool show) {
    if (PartyCliGetScreens().PartyCliIsLeader())
        DialogShow(frame, DLG_PARTY_BATTLE_ROW, show, nullptr);
}

// Creates, raises or destroys the main party window; hiding here removes the frame, unlike the
// observer's toggle, which changes its mask.
void GmViewShowPartyWindow(FrameId frame, bool show) {
    // Opening needs a party to show, which for a player is a party id other than 0 and for an
    // observer a flag of the party client. Closing is not subject to this test.
    if (show && !(Observing() ? PartyCliGetScreens().PartyCliTestFlag100()
                              : PartyCliGetScreens().PartyCliGetPartyId() != 0))
        return;
    const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (party) {
        if (show)
            FrameActivate(party);
        else
            FrameDestroy(party);
        return;
    }
    if (!show)
        return;
    const FrameId created =
        FrameCreate(frame, 32, CONTROL_PARTY_MAIN, PtFrameProc, nullptr, u"Party");
    if (!created)
        return;
    // The window is created even if the user has hidden it and is hidden afterwards, so that
    // lifting the mask later finds a frame to show.
    if (PartyUserHidden())
        FrameShow(created, 0);
    if (const FrameId select =
            FrameGetChild(frame, uint32_t(CONTROL_DIALOG_FIRST) + DLG_SELECT_MISSION))
        FrameMsgSend(select, CHILD_MSG_SELECT_MISSION, FrameMsgWord(1), nullptr);
    // The form comes before the window preference, so that the saved placement has the last word.
    FrameApplyForm(created, u"GmView-Party");
    // Placed from its window preference; it keeps its own height.
    DialogApplyWindowPref(created, true, false, WINDOW_PREF_PARTY);
}

// Players and observers toggle by different means. A player's window is created or destroyed, and
// off map kind 1 it can just be brought forward. An observer's main window and all spawned frames
// are shown or hidden together, and the choice is stored as a preference.
void GmViewTogglePartyWindow(FrameId frame) {
    const FrameId party = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (!Observing()) {
        if (MissionCliGetScreens().MissionCliGetMap() == MAP_GAME)
            GmViewShowPartyWindow(frame, !party);
        else if (party)
            FrameActivate(party);
        return;
    }
    // Both states are read before anything changes, since GmViewSetShown alters the mask and
    // ShowSpawnedPartyFrames alters which frames are shown.
    const bool show = PartyUserHidden();
    const bool spawnedShown = AnyShownChild(frame, CONTROL_PARTY_SPAWNED, 0);
    GmViewSetShown(frame, CONTROL_PARTY_MAIN, show, SHOW_TYPE_USER);
    PrefSetFlag(PREF_PARTY_SHOWN, show ? 1 : 0);
    ShowSpawnedPartyFrames(frame, show);
    // With no main window and no spawned frame on screen beforehand, lifting the mask might show
    // nothing, so the main window is created.
    if (show && !spawnedShown && !party)
        GmViewShowPartyWindow(frame, true);
}

// A map that is fading out counts as closed, so a second toggle in mid-fade brings it back.
void GmViewToggleWorldMap(FrameId frame) {
    const FrameId map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    GmViewShowWorldMap(frame, !map || FrameGetUserData(map) == WORLD_MAP_FADING_OUT);
}

// Runs the world map through its phases. Showing reuses a map that is still fading out or creates
// one, then starts the fade and the timer; hiding undoes what the current phase had set up and
// fades out.
void GmViewShowWorldMap(FrameId frame, bool show) {
    FrameId map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    if (show) {
        // A map that is fading in or fully shown needs nothing, and restarting its fade would make
        // it flicker.
        if (map && FrameGetUserData(map) != WORLD_MAP_FADING_OUT)
            return;
        if (!map) {
            map =
                FrameCreate(frame, 160, CONTROL_WORLD_MAP, GmMapWorldProc,
                            FrameMsgWord(MissionCliGetScreens().MissionCliGetMapWorld()), nullptr);
            if (!map)
                return;
            // Fully transparent from the start, so the new map is not seen at full strength before
            // its fade begins.
            FrameSetOpacity(map, 0);
        }
        FrameSetUserData(map, WORLD_MAP_FADING_IN);
        FrameFade(map, 0, 1, WORLD_MAP_FADE, 0);
        // The timer belongs to the view, not to the map frame. The flag for a shown map is not
        // raised here, so by itself this call does not yet block presses on the world.
        FrameSetTimer(frame, WORLD_MAP_TIMER, WORLD_MAP_FADE);
        FrameMsgSend(map, CHILD_MSG_SET, FrameMsgWord(1), nullptr);
        return;
    }
    if (!map)
        return;
    switch (FrameGetUserData(map)) {
        case WORLD_MAP_FADING_IN:
            // Closed before the fade in was over: the pending timer is stopped so that it does not
            // fire for a map on its way out.
            FrameKillTimer(frame, WORLD_MAP_TIMER);
            break;
        case WORLD_MAP_SHOWN:
            // The flag and the hidden group belong to the fully shown phase, so they are taken
            // back here. Doing it before the fade out gives the view its children and its mouse
            // presses back at once.
            S().flags &= ~GM_VIEW_FLAG_WORLD_MAP_SHOWN;
            GmViewShowGroup(frame, SHOW_TYPE_WORLD_MAP, true);
            break;
        case WORLD_MAP_FADING_OUT:
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable");
            break;
    }
    FrameMsgSend(map, CHILD_MSG_SET, FrameMsgWord(0), nullptr);
    FrameSetUserData(map, WORLD_MAP_FADING_OUT);
    FrameFade(map, 1, 0, WORLD_MAP_FADE, 1);
}

// Reads the flag and not the frame, so it can be false while a fading map still exists as a child.
bool GmViewIsWorldMapShown(FrameId frame) {
    (void)frame;
    return S().flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN;
}

// A message dialog under the view with the confirm and cancel buttons.
FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t styles,
                                const char16_t* text) {
    const FrameId dialog =
        FrameCreate(view, styles, code, UiCtlDlgMsgProc, const_cast<char16_t*>(text), nullptr);
    if (!dialog)
        return 0;
    FrameMsgSend(dialog, CHILD_MSG_BUTTON_CONFIRM, const_cast<char16_t*>(TextEncode(TEXT_CONFIRM)),
                 nullptr);
    FrameMsgSend(dialog, CHILD_MSG_BUTTON_CANCEL, const_cast<char16_t*>(TextEncode(TEXT_CANCEL)),
                 nullptr);
    return dialog;
}

// Removes one child per call, the one FrameGetChild finds. Code 134 is shared by all spawned party
// frames, so a single call does not clear those.
bool GmViewDestroyChild(FrameId frame, uint32_t controlCode) {
    const FrameId child = FrameGetChild(frame, controlCode);
    if (!child)
        return false;
    FrameDestroy(child);
    return true;
}

// True means the message is dealt with and *result is its answer, false leaves it to others. The
// answer is 0 for every message except a drop, where the compass may write its own.
bool GmViewOnPointer(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    (void)out;
    const FrameId frame = hdr->frameId;
    *result = 0;
    switch (hdr->msgId) {
        case GM_VIEW_MSG_ANALOG: {
            const auto* analog = static_cast<const GmViewAnalog*>(payload);
            GmCamGetScreens().GmCamSetRotationRate(analog->rotation);
            GmWalkGetScreens().WalkSetAnalog(analog->walk);
            return true;
        }
        case FRAME_MSG_MOUSE_DOWN:
            GmViewMouseDown(frame, static_cast<const FrameMouseMsg*>(payload));
            return true;
        // Releases are not held back by WorldBlocked as presses are. A button let go after the
        // world map or a cinematic came up therefore still ends the walk and the mouse look, which
        // would otherwise carry on.
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            const bool observing = Observing();
            if (mouse->button == BUTTON_LEFT) {
                if (!observing)
                    GmWalkGetScreens().WalkReleaseLeft();
            } else if (mouse->button == BUTTON_MIDDLE || mouse->button == BUTTON_RIGHT) {
                GmCamGetScreens().GmCamSetMode(CAM_MODE_MOUSE_LOOK, 0);
            }
            if (!observing)
                GmWalkGetScreens().WalkSetMouseButtons(mouse->buttonState, 0);
            return true;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            GmViewState& state = S();
            // The comparison has to come before the new position is stored; afterwards the two
            // would be equal and the hover highlight would not be told of the move.
            if (state.pointer.x != mouse->x || state.pointer.y != mouse->y)
                state.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
            state.pointer = {mouse->x, mouse->y};
            if (mouse->value)
                state.flags |= GM_VIEW_FLAG_MOUSE_OVER;
            else
                state.flags &= ~GM_VIEW_FLAG_MOUSE_OVER;
            // A plain move means no drag is going on, which ends the state set by the drag query.
            state.flags &= ~GM_VIEW_FLAG_DRAG_OVER;
            if (!Observing())
                GmWalkGetScreens().WalkMouseMove(state.pointer);
            return true;
        }
        // With the cursor locked the motion turns the camera and the stored pointer is left alone,
        // so the last free position stays valid for the view.
        case FRAME_MSG_MOUSE_MOVE_LOCKED: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            GmCamGetScreens().GmCamMouseMove(mouse->buttonState, {mouse->x, mouse->y});
            return true;
        }
        case FRAME_MSG_MOUSE_WHEEL: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // The wheel's travel arrives in the button field in units of 120 per notch. The cast
            // must come before the division so that backward turns stay negative: -240 gives -2.
            // Less than a notch, such as 60, gives 0.
            if (!WorldBlocked())
                GmCamGetScreens().GmCamZoom(int32_t(mouse->button) / 120);
            return true;
        }
        case FRAME_MSG_DRAG_OVER:
            GmViewDragQuery(static_cast<const FrameDragMsg*>(payload));
            return true;
        // The one message here whose return value depends on its content: a refused or unknown
        // drop returns false.
        case FRAME_MSG_DROP:
            return Drop(frame, static_cast<const FrameDragMsg*>(payload), result);
        case FRAME_MSG_CHILD_NOTIFY:
            GmViewChildNotify(frame, static_cast<const FrameNotify*>(payload));
            return true;
        default:
            return false;
    }
}
