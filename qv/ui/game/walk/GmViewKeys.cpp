// The game view's keys: the key commands it registers and what each does, the held keys whose
// effect ends at their release, and the developer keys of game masters (ctrl and shift exactly).
#include "qv/ui/game/view/GmViewInt.h"

#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/agent/AgentScreens.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameForm.h"
#include "engine/gr/GrScreens.h"
#include "engine/map/MapScreens.h"
#include "engine/model/ModelScreens.h"
#include "engine/services/PostProcScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/chat/CtScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/const/ConstKey.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/pref/PrefScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/DlgDev.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/ui/game/start/StartMenuScreens.h"
#include "qv/ui/game/view/GmViewScreens.h"
#include "qv/ui/game/walk/GmWalkScreens.h"

namespace {

// Turns key presses and releases on the game view into actions on other modules: targets, camera,
// walking, dialogs, chat, party and heroes. GmViewRegisterKeys claims the keys that fit the
// player's role; GmViewKeyDown then passes each press through a fixed chain of handlers, where an
// earlier one can swallow it, and KeyCommand takes what is left. GmViewKeyUp undoes the effects
// that last only while a key is held. Presses and releases share the view's flag word, and the
// helpers reach other modules through their screens interfaces or by messages to HUD children and
// broadcasts.
enum : uint32_t {
    KEY_FLAGS_ANY = FRAME_KEY_ANY_MODIFIERS,
    KEY_FLAGS_DEV = FRAME_KEY_PRECEDENCE | FRAME_KEY_CTRL | FRAME_KEY_SHIFT,   // 0x29
    KEY_FLAGS_DEV_RELEASE = FRAME_KEY_PRECEDENCE | FRAME_KEY_ANY_MODIFIERS,    // 5
    // Count of the flag indexes 0 to 7 sent to the compass; the value 8 itself is sent for the
    // action cancel key.
    AV_FLAGS = 8,
    // A result at or above this from the start menu search means that no further item is bound to
    // the key.
    START_MENU_ITEMS = 17,
    // Marks a failed commander search in GmViewHeroSkillKey, so it must stay outside the ids that
    // real heroes use.
    HERO_NONE = 38,
    // Presets run from 0 to 8; the developer key steps through them and then fades out.
    SCREEN_EFFECTS = 9,
};

// The developer keys: operating-system keys with ctrl and shift exactly.
constexpr uint32_t KeyLetter(char letter) {
    // Takes capital letters and relies on the letter keys being numbered in sequence: 'D' gives
    // KEY_A + 3.
    return KEY_A + uint32_t(letter - 'A');
}
constexpr uint32_t KeyF(uint32_t number) {
    // Counts from one, as the key caps do: KeyF(5) gives KEY_F1 + 4.
    return KEY_F1 + number - 1;
}
// A value added here also needs an entry in DEV_TOKENS, or the key is not registered, and a case
// in GmViewDevKeyDown, or its press goes on as an ordinary key.
enum : uint32_t {
    DEV_KEY_MAP_POINT_PREV = KEY_PAGE_DOWN,
    DEV_KEY_MAP_POINT_NEXT = KEY_PAGE_UP,
    DEV_KEY_MAP_F2 = KeyF(2),
    DEV_KEY_HIGH_DETAIL = KeyF(3),
    DEV_KEY_MODEL_F4 = KeyF(4),
    DEV_KEY_SOUND_DIALOG = KeyF(5),
    DEV_KEY_TEXT_DIALOG = KeyF(6),
    DEV_KEY_SCREEN_EFFECT = KeyF(7),
    DEV_KEY_MAP_F8 = KeyF(8),
    DEV_KEY_RENDERER_SWITCH = KeyF(9),
    DEV_KEY_WRITE = KeyF(10),
    DEV_KEY_PROP_UNDER_POINTER = KeyF(11),
    DEV_KEY_AGENT_LOG = KeyLetter('A'),
    DEV_KEY_QUICK_TOGGLE = KeyLetter('D'),
    DEV_KEY_NOTHING = KeyLetter('E'),
    DEV_KEY_FREE_FLY = KeyLetter('F'),
    DEV_KEY_MAP_K = KeyLetter('K'),
    DEV_KEY_SKILL_LOG = KeyLetter('L'),
    DEV_KEY_MAP_O = KeyLetter('O'),
    DEV_KEY_MAP_P = KeyLetter('P'),
    DEV_KEY_UNHANDLED = KeyLetter('R'),   // registered, then an ordinary key
    DEV_KEY_AGENT_RESYNC = KeyLetter('S'),
    DEV_KEY_GO_TO_POINTER = KeyLetter('T'),
    DEV_KEY_MAP_V = KeyLetter('V'),
    DEV_KEY_HOTKEY = KeyLetter('Z'),
};

// The developer tools whose effect stays inside their module are named in the log.
void DevTool(const char* name) {
    LogMsg(1, "Developer tool: %s", name);
}

// Frame messages to the HUD children.
enum : uint32_t {
    // Numbers have a meaning only for the child that receives them, so they repeat: 70 picks a
    // weapon set on the weapon bar but closes the chat, and 74 starts a chat line but sets a flag
    // on the compass. Sending one to the wrong child gives a different action, not an error.
    MSG_WEAPON_SET = 70,
    MSG_WEAPON_FLAG = 71,
    MSG_INVENTORY_BAG = 72,
    MSG_CHAT_CLOSE = 70,
    MSG_CHAT_FOCUS = 71,
    MSG_CHAT_QUERY = 72,
    MSG_CHAT_OPEN = 73,
    MSG_CHAT_START = 74,
    MSG_CHAT_NAME = 75,
    MSG_COMPASS_FLAG = 74,
    MSG_COMPASS_CLEAR = 75,
};

bool Shift(const FrameMsgKey* key) {
    return key->modifiers & MODIFIER_SHIFT;
}

// Many keys behave differently on map value 1 than elsewhere; the foe and ally filters, the party
// window, item creation and hero skills all depend on this test.
bool GameMap() {
    return MissionCliGetScreens().MissionCliGetMap() == 1;
}

// Agent filters of the target keys.
enum : uint32_t {
    FILTER_FOE_GAME_MAP = 0x2008,
    FILTER_FOE_OUTPOST = 0x2000001,
    FILTER_ALLY_OUTPOST = 0xA0,
    FILTER_ALLY_OBSERVER = 0x8000093,
    FILTER_ALLY_PLAYER = 0xA000093,
    ITEM_FILTER = 0x1000600,
};

// Read again at each key press, so a change of map takes effect without registering the keys
// again.
uint32_t FoeFilter() {
    return GameMap() ? FILTER_FOE_GAME_MAP : FILTER_FOE_OUTPOST;
}

// Outside the game map observers and players share one filter; the observer test matters only on
// it.
uint32_t AllyFilter() {
    if (!GameMap())
        return FILTER_ALLY_OUTPOST;
    return MissionCliGetScreens().MissionCliIsObserver() ? FILTER_ALLY_OBSERVER
                                                         : FILTER_ALLY_PLAYER;
}

// A target chosen by hand wins over the automatic one. The result is 0 when neither is set, and
// callers pass that on as "no target".
uint32_t CurrentTarget() {
    if (const uint32_t manual = AvGetScreens().AvSelectGetManual())
        return manual;
    return AvGetScreens().AvSelectGetAuto();
}

// Does nothing when the child is not there, so the keys need not know which HUD parts are open.
void SendChild(FrameId frame, uint32_t code, uint32_t msgId, uintptr_t value) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameMsgSend(child, msgId, FrameMsgWord(value), nullptr);
}

void KeysSendChat(const char16_t* line) {
    CommCliGetScreens().CommCliSendLine(line, 0);
}

// Kind 0 is a player id and goes out as a player selection; other kinds are taken as agent ids.
// The flag asks for the selection without an interaction.
void SelectEntry(uint32_t kind, uint32_t id) {
    const UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, id};
    if (kind == 0)
        FrameBroadcastSend<GM_MSG_SELECT_PLAYER>(select);
    else
        FrameBroadcastSend<GM_MSG_SELECT_AGENT>(select);
}

// The name keys show or hide a group of names while held.
void InvertNames(uint32_t flag, uint32_t pref) {
    // Holding the key gives the opposite of the preference: names normally shown are hidden, names
    // normally hidden are shown. The flag is set from the preference and not flipped, so repeated
    // presses while the key is held change nothing more.
    if (PrefGetScreens().PrefGetFlag(pref))
        GmMsgsFlags() &= ~flag;
    else
        GmMsgsFlags() |= flag;
    // The flags alone change nothing on screen; the filter has to be worked out again from them.
    GmViewGetScreens().GmViewSetNameFilter();
}

// The mirror of InvertNames: the flag follows the preference again. The filter is left to the
// caller, which must apply it afterwards.
void RestoreNames(uint32_t flag, uint32_t pref) {
    if (PrefGetScreens().PrefGetFlag(pref))
        GmMsgsFlags() |= flag;
    else
        GmMsgsFlags() &= ~flag;
}

// Tries three steps and stops at the first that fits. A foe already chosen by hand moves on to the
// next foe, an automatic target that is a foe becomes the manual one, and otherwise the nearest
// foe is picked. The first press therefore confirms the foe the game suggests, and further presses
// walk through the others. A manual target that is not a foe does not count as a starting point.
void SmartTarget() {
    const uint32_t filter = FoeFilter();
    const uint32_t manual = AvGetScreens().AvSelectGetManual();
    if (manual && AvGetScreens().AvMatches(manual, filter)) {
        AvGetScreens().AvTargetSelectNext(filter);
        return;
    }
    const uint32_t automatic = AvGetScreens().AvSelectGetAuto();
    if (automatic && AvGetScreens().AvMatches(automatic, filter)) {
        AvGetScreens().AvSelectSetManual(automatic);
        return;
    }
    AvGetScreens().AvTargetSelectNearest(filter);
}

// Template keys: close an open window of the kind, then ask for the load, manage or save dialog.
void TemplateKey(uint32_t key) {
    // Indexed by the distance from the first template key, so the template run must not hold more
    // than these five keys. The fourth key, for example, has index 3 and kind 5, which asks for
    // the save dialog with 1 as its first value.
    static const uint32_t KINDS[] = {2, 3, 4, 5, 6};
    const uint32_t kind = KINDS[key - CONST_KEY_TEMPLATE_FIRST];
    // Kinds 2 and 5 are the ones sent with 1 in the load and save requests; without this player
    // flag their keys are ignored before any window is closed.
    if ((kind == 2 || kind == 5) && !CharCliGetScreens().CharCliPlayerTestFlagBit11())
        return;
    // Starts at 0 so that a query nobody answers reads as "not open". The close goes out before
    // the new request, and the request follows whether or not a window was open.
    uint32_t open = 0;
    FrameBroadcastAsk<GM_MSG_TEMPLATE_QUERY>(kind, &open);
    if (open)
        FrameBroadcastSend<GM_MSG_TEMPLATE_CLOSE>(kind);
    const uint32_t agent = CharCliGetScreens().CharCliAgentGetControlled();
    switch (kind) {
        case 2:
        case 3:
            FrameBroadcastSend<GM_MSG_TEMPLATE_LOAD>({kind == 2 ? 1u : 0u, agent});
            break;
        case 4:
            FrameBroadcastSend<GM_MSG_TEMPLATE_MANAGE>({2, agent});
            break;
        case 5:
        case 6:
            FrameBroadcastSend<GM_MSG_TEMPLATE_SAVE>({kind == 5 ? 1u : 0u, agent});
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable");
    }
}

// Must differ from every commander slot, which the keys number from 0 to 6.
constexpr uint32_t kPetOwn = 0xffffffff;

// The pet commander of the controlled character's first pet (kPetOwn), or of the first pet of
// the hero whose commander sits in the slot.
void TogglePet(uint32_t slot) {
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    uint32_t cursor = 0;
    CharCliPetRecord pet;
    // The cursor starts at 0 and is moved on by the enumeration itself. Only the first match is
    // toggled; if no pet matches, the key has no effect.
    while (CharCliGetScreens().CharCliPetEnumNext(&cursor, &pet)) {
        bool match;
        if (slot == kPetOwn) {
            match = pet.owner == controlled;
        } else {
            const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderFindByHero(
                CharCliGetScreens().CharCliHeroFromAgent(pet.owner));
            // The controlled character's own pets are ruled out here, since they have their own
            // key. An owner without a commander gives null, which is tested before the slot is
            // read.
            match = pet.owner != controlled && commander && commander->slotIndex == slot;
        }
        if (match) {
            FrameBroadcastSend<GM_MSG_PET_TOGGLE>(pet.agent);
            return;
        }
    }
}

// Names the prop under the pointer in the log: by its archive file id when its model name is
// an archive pseudo path, else by the name.
void LogPropUnderPointer(const Vector2& pointer) {
    // The pointer is unprojected twice, with the last argument false and then true, to get two
    // points on the line of sight. Their normalized difference is the direction of the ray that
    // starts at the first point.
    Vector3 nearPoint, farPoint, direction;
    GrGetScreens().GrTransformUnprojectPoint(&nearPoint, pointer.x, pointer.y, false);
    GrGetScreens().GrTransformUnprojectPoint(&farPoint, pointer.x, pointer.y, true);
    MathSub3d(&direction, farPoint, nearPoint);
    MathNormalize3d(&direction);
    // One distance variable goes by address to the terrain test and then to the prop test, so
    // whatever the terrain test leaves in it is the reach the prop search starts with. Swapping
    // the two calls would lose that.
    float distance = 25000;
    MapGetScreens().MapTerrainIntersectSegment(nearPoint, direction, &distance);
    uint32_t prop = 0;
    if (!MapGetScreens().MapIntersectPropsRender(nearPoint, direction, &distance, &prop)) {
        LogMsg(1, "No prop intersection found");
        return;
    }
    const char16_t* name = MapGetScreens().MapGetPropModelName(prop);
    // An archive pseudo path is exactly two characters, both 0x100 or above. The tests run left to
    // right, so the second and third characters are read only once the one before is known not to
    // be the terminator.
    if (name && name[0] >= 0x100 && name[1] >= 0x100 && !name[2]) {
        // The two characters are digits in base 0xFF00, low digit first, each offset by 0x100, and
        // ids start at 1. The characters 0x105 and 0x102 give 5 + 2 * 0xFF00 + 1 = 0x1FE06.
        const uint32_t fileId = uint32_t(name[0] - 0x100) + uint32_t(name[1] - 0x100) * 0xFF00 + 1;
        LogMsg(1, "Intersection with prop file 0x%x found", fileId);
    } else {
        LogMsgW(1, u"Intersection with prop file \"%s\" found", name ? name : u"");
    }
}

// Finds which hero's run holds the key and splits it into the hero's index, from 0 to 6, and the
// skill slot inside the run. The key CONST_KEY_HERO3_SKILL + 2 gives hero index 2 and slot 2. The
// runs need not touch each other; a key that falls between them does nothing.
void HeroSkillKeyFor(uint32_t key) {
    static const uint32_t STARTS[] = {
        CONST_KEY_HERO1_SKILL, CONST_KEY_HERO2_SKILL, CONST_KEY_HERO3_SKILL, CONST_KEY_HERO4_SKILL,
        CONST_KEY_HERO5_SKILL, CONST_KEY_HERO6_SKILL, CONST_KEY_HERO7_SKILL};
    for (uint32_t c = 0; c < std::size(STARTS); ++c) {
        if (key >= STARTS[c] && key < STARTS[c] + CONST_KEY_HERO_SKILLS) {
            GmViewHeroSkillKey(c, key - STARTS[c]);
            return;
        }
    }
}

// The key command table (CONST_KEY_FIRST to CONST_KEY_COMMAND_LAST).
void KeyCommand(FrameId frame, const FrameMsgKey* key) {
    // The switch takes single keys and short runs, and each of its cases returns. Only keys it
    // does not name reach the range tests at the end, so a key named in the switch wins over a
    // range that also spans it.
    const uint32_t k = key->token;
    const bool shift = Shift(key);
    // Read once, before any case changes the selection; it may be 0.
    const uint32_t target = CurrentTarget();
    switch (k) {
        // Differs from the move-to key only in the second argument, 0 here and 1 there.
        case CONST_KEY_INTERACT:
            GmViewGetScreens().GmViewInteract(target, 0, 0);
            return;
        case CONST_KEY_WEAPON_SET_FIRST:
        case CONST_KEY_WEAPON_SET_FIRST + 1:
        case CONST_KEY_WEAPON_SET_FIRST + 2:
        case CONST_KEY_WEAPON_SET_LAST:
            SendChild(frame, CONTROL_WEAPON_BAR, MSG_WEAPON_SET, k - CONST_KEY_WEAPON_SET_FIRST);
            return;
        case CONST_KEY_CLOSE_ALL_DIALOGS:
            GmViewGetScreens().DialogCloseAll(frame);
            return;
        // Shift picks the other direction by sending 0 instead of 1.
        case CONST_KEY_WEAPON_SET_CYCLE:
            SendChild(frame, CONTROL_WEAPON_BAR, MSG_WEAPON_FLAG, shift ? 0 : 1);
            return;
        // Without ctrl the chat is started and then given the focus. With ctrl the key whispers to
        // the current target, and does nothing unless that target is valid, is a player and has a
        // name.
        case CONST_KEY_CHAT:
            if (!(key->modifiers & MODIFIER_CTRL)) {
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_START, 0);
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_FOCUS, 0);
            } else if (AvGetScreens().AvValidate(target)) {
                if (const uint32_t player = AvGetScreens().AvCharGetPlayerId(target))
                    if (const char16_t* name =
                            CharCliGetScreens().CharCliPlayerGetPlainName(player))
                        GmViewChatWhisperTo(frame, name);
            }
            return;
        // The numbers 89 and 90 are the preferences behind the two name groups; the release in
        // GmViewKeyUp must use the same pairs of flag and preference.
        case CONST_KEY_NAMES_FIRST:
            InvertNames(GM_VIEW_FLAG_NAMES_FIRST, 89);
            return;
        case CONST_KEY_NAMES_SECOND:
            InvertNames(GM_VIEW_FLAG_NAMES_SECOND, 90);
            return;
        case CONST_KEY_ATTRIBUTES:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_ATTRIBUTES, nullptr);
            return;
        case CONST_KEY_INVENTORY:
            GmViewGetScreens().DialogToggle(frame, DLG_INVENTORY, nullptr);
            return;
        case CONST_KEY_QUEST_LOG:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_QUEST, nullptr);
            return;
        case CONST_KEY_DECK_BUILDER:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_DECK_BUILDER, nullptr);
            return;
        // Reverse view and free look last while the key is held; GmViewKeyUp passes 0 to end them.
        case CONST_KEY_CAMERA_REVERSE:
            GmCamGetScreens().GmCamSetReverse(1);
            return;
        case CONST_KEY_TARGET_NEAREST_FOE:
            AvGetScreens().AvTargetSelectNearest(FoeFilter());
            return;
        // Shift swaps next and previous on both foe keys, so either key alone can go both ways.
        case CONST_KEY_TARGET_NEXT_FOE:
            shift ? AvGetScreens().AvTargetSelectPrev(FoeFilter())
                  : AvGetScreens().AvTargetSelectNext(FoeFilter());
            return;
        case CONST_KEY_TARGET_PREV_FOE:
            shift ? AvGetScreens().AvTargetSelectNext(FoeFilter())
                  : AvGetScreens().AvTargetSelectPrev(FoeFilter());
            return;
        // Party entry 0 counts only when it is a player. Its id is a player id, so it is turned
        // into an agent first and then sent with a kind other than 0.
        case CONST_KEY_TARGET_PARTY_PLAYER: {
            uint32_t kind, id;
            if (PartyCliGetScreens().PartyCliGetEntry(0, &kind, &id) && kind == 0)
                SelectEntry(1, CharCliGetScreens().CharCliPlayerGetAgent(id));
            return;
        }
        case CONST_KEY_TARGET_SELF: {
            const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
            // The character may have no valid agent at the moment; the present target is then
            // kept.
            if (AvGetScreens().AvValidate(controlled))
                AvGetScreens().AvSelectSetManual(controlled);
            return;
        }
        // The chat is asked for its own state, since this code keeps none, and is then sent the
        // opposite.
        case CONST_KEY_CHAT_WINDOW:
            if (FrameId chat = FrameGetChild(frame, CONTROL_CHAT)) {
                const bool open = FrameMsgSend(chat, MSG_CHAT_QUERY, nullptr, nullptr);
                FrameMsgSend(chat, open ? MSG_CHAT_CLOSE : MSG_CHAT_OPEN, nullptr, nullptr);
            }
            return;
        // Cancels the action, syncs the position, stops walking and finally tells the compass,
        // where the key arrives as flag value 8.
        case CONST_KEY_ACTION_CANCEL:
            CharCliGetScreens().CharCliCancelAction();
            CharCliGetScreens().CharCliSyncPosition();
            GmWalkGetScreens().WalkStop();
            GmViewHeroFlagCommand(frame, k);
            return;
        case CONST_KEY_FREE_LOOK:
            GmCamGetScreens().GmCamSetFreeLook(1);
            return;
        case CONST_KEY_BAG_FIRST:
        case CONST_KEY_BAG_FIRST + 1:
        case CONST_KEY_BAG_FIRST + 2:
        case CONST_KEY_BAG_LAST:
            // With the inventory already open the key leaves it alone, and on a sealed deck map it
            // is not opened at all. Otherwise the dialog is opened first, because the bag number
            // is a message to the frame that DialogShow returns.
            if (DialogGetFrame(frame, DLG_INVENTORY) ||
                MissionCliGetScreens().MissionCliIsSealedDeckMap())
                return;
            if (FrameId inventory =
                    GmViewGetScreens().DialogShow(frame, DLG_INVENTORY, true, nullptr))
                FrameMsgSend(inventory, MSG_INVENTORY_BAG, FrameMsgWord(k - CONST_KEY_BAG_FIRST),
                             nullptr);
            return;
        case CONST_KEY_MAP_WINDOW:
            GmViewGetScreens().DialogToggle(frame, DLG_MAP_WINDOW, nullptr);
            return;
        case CONST_KEY_INV_AGGREGATE:
            GmViewGetScreens().DialogToggle(frame, DLG_INV_AGGREGATE, nullptr);
            return;
        case CONST_KEY_FRIENDS:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_FRIENDS, nullptr);
            return;
        case CONST_KEY_GUILD:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_GUILD, nullptr);
            return;
        case CONST_KEY_TARGET_NEAREST_ALLY:
            AvGetScreens().AvTargetSelectNearest(AllyFilter());
            return;
        case CONST_KEY_SCORE_CHART:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_SCORE_CHART, nullptr);
            return;
        // Without an earlier whisper there is nobody to answer, so a plain chat line is started
        // instead.
        case CONST_KEY_CHAT_REPLY:
            if (const char16_t* name = CtGetScreens().CtChatEditGetLastWhisperName())
                GmViewChatWhisperTo(frame, name);
            else
                SendChild(frame, CONTROL_CHAT, MSG_CHAT_START, 0);
            return;
        // One key, two meanings: the party window on the game map, the party search dialog
        // anywhere else.
        case CONST_KEY_PARTY_WINDOW:
            if (GameMap())
                GmViewGetScreens().GmViewTogglePartyWindow(frame);
            else
                GmViewGetScreens().DialogToggle(frame, GM_DLG_PARTY_SEARCH, nullptr);
            return;
        // Someone already observing gets the prompt to leave; others get the list of matches to
        // choose from.
        case CONST_KEY_OBSERVE:
            if (MissionCliGetScreens().MissionCliIsObserver())
                GmViewGetScreens().GmViewShowLeaveObserver(frame);
            else
                GmViewGetScreens().DialogToggle(frame, GM_DLG_OBSERVE_SELECT, nullptr);
            return;
        case CONST_KEY_TARGET_NEAREST_ITEM:
            AvGetScreens().AvTargetSelectNearest(ITEM_FILTER);
            return;
        // The comparison works as an exclusive or: next without shift and previous with shift both
        // go forward, the other two pairs go back.
        case CONST_KEY_TARGET_NEXT_ITEM:
        case CONST_KEY_TARGET_PREV_ITEM:
            ((k == CONST_KEY_TARGET_NEXT_ITEM) != shift)
                ? AvGetScreens().AvTargetSelectNext(ITEM_FILTER)
                : AvGetScreens().AvTargetSelectPrev(ITEM_FILTER);
            return;
        // The same exclusive or as for the item keys, giving the `forward` argument.
        case CONST_KEY_PARTY_MEMBER_NEXT:
        case CONST_KEY_PARTY_MEMBER_PREV:
            GmViewCyclePartyMember((k == CONST_KEY_PARTY_MEMBER_NEXT) != shift);
            return;
        case CONST_KEY_INTERACT_MOVE_TO:
            GmViewGetScreens().GmViewInteract(target, 1, 0);
            return;
        case CONST_KEY_DROP_BUNDLE:
            CharCliGetScreens().CharCliDropBundle();
            return;
        case CONST_KEY_ZOOM_IN:
            GmCamGetScreens().GmCamZoom(1);
            return;
        case CONST_KEY_ZOOM_OUT:
            GmCamGetScreens().GmCamZoom(-1);
            return;
        // Stays set until the release. Meanwhile GmViewHeroSkillKey toggles a hero's skill instead
        // of using it.
        case CONST_KEY_SUPPRESS_ACTIONS:
            GmMsgsFlags() |= GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
            return;
        case CONST_KEY_PVP_ITEM_CREATE:
            if (!GameMap() && CharCliGetScreens().CharCliPlayerTestFlagBit11())
                GmViewGetScreens().DialogToggle(frame, GM_DLG_PVP_ITEM_CREATE, nullptr);
            return;
        case CONST_KEY_COMMAND_HENCHMEN:
        case CONST_KEY_COMMAND_HERO1:
        case CONST_KEY_COMMAND_HERO2:
        case CONST_KEY_COMMAND_HERO3:
        case CONST_KEY_COMMAND_HERO4:
        case CONST_KEY_COMMAND_HERO5:
        case CONST_KEY_COMMAND_HERO6:
        case CONST_KEY_COMMAND_HERO7:
        case CONST_KEY_COMMAND_PARTY_CANCEL:
            GmViewHeroFlagCommand(frame, k);
            return;
        // The commander keys lie in two separate runs that together number the slots 0 to 6: the
        // first run gives 0 to 2, the second starts at 3. The comparison that tells them apart
        // needs the first run to have the lower key values. A slot without a commander is ignored.
        case CONST_KEY_HERO_COMMANDER_FIRST:
        case CONST_KEY_HERO_COMMANDER_FIRST + 1:
        case CONST_KEY_HERO_COMMANDER_LAST:
        case CONST_KEY_HERO_COMMANDER_MORE_FIRST:
        case CONST_KEY_HERO_COMMANDER_MORE_FIRST + 1:
        case CONST_KEY_HERO_COMMANDER_MORE_FIRST + 2:
        case CONST_KEY_HERO_COMMANDER_MORE_LAST:
            if (const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderGetBySlot(
                    k <= CONST_KEY_HERO_COMMANDER_LAST
                        ? k - CONST_KEY_HERO_COMMANDER_FIRST
                        : k - CONST_KEY_HERO_COMMANDER_MORE_FIRST + 3))
                FrameBroadcastSend<GM_MSG_COMMANDER_TOGGLE>(commander->heroId);
            return;
        case CONST_KEY_PET_COMMANDER_OWN:
            TogglePet(kPetOwn);
            return;
        // Split into two runs like the commander keys, with the same slots 0 to 6. TogglePet takes
        // the slot as the place of the hero's commander.
        case CONST_KEY_PET_COMMANDER_FIRST:
        case CONST_KEY_PET_COMMANDER_FIRST + 1:
        case CONST_KEY_PET_COMMANDER_LAST:
        case CONST_KEY_PET_COMMANDER_MORE_FIRST:
        case CONST_KEY_PET_COMMANDER_MORE_FIRST + 1:
        case CONST_KEY_PET_COMMANDER_MORE_FIRST + 2:
        case CONST_KEY_PET_COMMANDER_MORE_LAST:
            TogglePet(k <= CONST_KEY_PET_COMMANDER_LAST
                          ? k - CONST_KEY_PET_COMMANDER_FIRST
                          : k - CONST_KEY_PET_COMMANDER_MORE_FIRST + 3);
            return;
        case CONST_KEY_TARGET_CLEAR:
            AvGetScreens().AvSelectSetManual(0);
            return;
        case CONST_KEY_HELP_GUIDE:
            GmViewGetScreens().DialogToggle(frame, GM_DLG_HELP_GUIDE, nullptr);
            return;
        case CONST_KEY_PARTY_MINIONS:
            GmViewGetScreens().DialogToggle(frame, DLG_PARTY_MINIONS, nullptr);
            return;
        case CONST_KEY_TARGET_SMART:
            SmartTarget();
            return;
        // An automatic target is made the manual one before the camera uses it. With no target at
        // all the camera is given 0.
        case CONST_KEY_CAMERA_SECOND_AGENT: {
            uint32_t agent = AvGetScreens().AvSelectGetManual();
            if (!agent) {
                agent = AvGetScreens().AvSelectGetAuto();
                if (agent)
                    AvGetScreens().AvSelectSetManual(agent);
            }
            GmCamGetScreens().GmCamSetSecondAgent(agent);
            return;
        }
        // A first press drops a manual target; only when there is none does the key close the
        // dialogs.
        case CONST_KEY_TARGET_CLEAR_OR_CLOSE:
            if (AvGetScreens().AvSelectGetManual())
                AvGetScreens().AvTargetClear();
            else
                GmViewGetScreens().DialogCloseAll(frame);
            return;
        case CONST_KEY_START_MENU:
            if (FrameId bar = FrameGetChild(frame, CONTROL_START_MENU_BAR))
                StartMenuGetScreens().StartMenuBarToggle(bar);
            return;
        // Sets both name groups whatever the preferences say, unlike the two single name keys,
        // which invert them.
        case CONST_KEY_NAMES_ALL:
            GmMsgsFlags() |= GM_VIEW_FLAG_NAMES_FIRST | GM_VIEW_FLAG_NAMES_SECOND;
            GmViewGetScreens().GmViewSetNameFilter();
            return;
        case CONST_KEY_TARGET_SCREEN_NEXT:
            AvGetScreens().AvTargetSelectScreenNext(FoeFilter());
            return;
        case CONST_KEY_TARGET_SCREEN_PREV:
            AvGetScreens().AvTargetSelectScreenPrev(FoeFilter());
            return;
        default:
            break;
    }
    // What remains are long runs, turned into an index by subtracting their first key. The second
    // run of party members continues the first, so its first key stands for member 8. Skills are
    // used by the controlled character, with the slot counted from 0.
    if (k >= CONST_KEY_PARTY_MEMBER_FIRST && k <= CONST_KEY_PARTY_MEMBER_LAST)
        GmViewSelectPartyMember(k - CONST_KEY_PARTY_MEMBER_FIRST);
    else if (k >= CONST_KEY_PARTY_MEMBER_MORE_FIRST && k <= CONST_KEY_PARTY_MEMBER_MORE_LAST)
        GmViewSelectPartyMember(k - CONST_KEY_PARTY_MEMBER_MORE_FIRST + 8);
    else if (k >= CONST_KEY_SKILL_FIRST && k <= CONST_KEY_SKILL_LAST)
        GmViewGetScreens().GmSkillUse(CharCliGetScreens().CharCliAgentGetControlled(),
                                      k - CONST_KEY_SKILL_FIRST);
    else if (k >= CONST_KEY_TEMPLATE_FIRST && k <= CONST_KEY_TEMPLATE_LAST)
        TemplateKey(k);
    else if (k >= CONST_KEY_HERO_SKILL_FIRST && k <= CONST_KEY_HERO_SKILL_LAST)
        HeroSkillKeyFor(k);   // the keys between the runs are taken above
}

// Start menu items bound to the key: when it has some and none of them is available, the key
// does nothing at all.
bool BlockedByStartMenu(uint32_t key) {
    // The cursor lets the search carry on after the last hit, since several items may share a key.
    // One available item is enough to let the key through, and a key with no items is not blocked.
    uint32_t cursor = 0;
    bool any = false;
    for (uint32_t item;
         (item = StartMenuGetScreens().StartMenuFindItemByKey(key, &cursor)) < START_MENU_ITEMS;) {
        any = true;
        if (StartMenuGetScreens().StartMenuIsItemAvailable(item))
            return false;
    }
    return any;
}

// Both ends of a range are included, so a single key is written as a pair of equal values. A range
// must not span keys meant to stay unregistered.
void RegisterList(FrameId frame, const uint32_t (*ranges)[2], size_t count) {
    for (size_t i = 0; i < count; ++i)
        for (uint32_t key = ranges[i][0]; key <= ranges[i][1]; ++key)
            FrameKeyRegister(frame, key, KEY_FLAGS_ANY);
}

// Runs of key commands, first to last, registered in this order.
const uint32_t PLAYER_KEYS[][2] = {
    {CONST_KEY_ACTION_CANCEL, CONST_KEY_ACTION_CANCEL},
    {CONST_KEY_INTERACT_MOVE_TO, CONST_KEY_INTERACT_MOVE_TO},
    {CONST_KEY_WEAPON_SET_FIRST, CONST_KEY_WEAPON_SET_LAST},
    {CONST_KEY_BAG_FIRST, CONST_KEY_BAG_LAST},
    {CONST_KEY_DROP_BUNDLE, CONST_KEY_DROP_BUNDLE},
    {CONST_KEY_WEAPON_SET_CYCLE, CONST_KEY_WEAPON_SET_CYCLE},
    {CONST_KEY_DECK_BUILDER, CONST_KEY_DECK_BUILDER},
    {CONST_KEY_ATTRIBUTES, CONST_KEY_ATTRIBUTES},
    {CONST_KEY_INVENTORY, CONST_KEY_INVENTORY},
    {CONST_KEY_OBSERVE, CONST_KEY_OBSERVE},
    {CONST_KEY_PARTY_MINIONS, CONST_KEY_PARTY_MINIONS},
    {CONST_KEY_QUEST_LOG, CONST_KEY_QUEST_LOG},
    {CONST_KEY_PARTY_MEMBER_NEXT, CONST_KEY_PARTY_MEMBER_NEXT},
    {CONST_KEY_PARTY_MEMBER_PREV, CONST_KEY_PARTY_MEMBER_PREV},
    {CONST_KEY_INV_AGGREGATE, CONST_KEY_INV_AGGREGATE},
    {CONST_KEY_CAMERA_SECOND_AGENT, CONST_KEY_CAMERA_SECOND_AGENT},
    {CONST_KEY_SKILL_FIRST, CONST_KEY_SKILL_LAST},
    {CONST_KEY_HERO1_SKILL, CONST_KEY_HERO3_SKILL + CONST_KEY_HERO_SKILLS - 1},
    {CONST_KEY_HERO4_SKILL, CONST_KEY_HERO_SKILL_LAST},
};
// These are registered for observers as well as players, so a command added here must make sense
// for somebody without a character of their own.
const uint32_t COMMON_KEYS[][2] = {
    {CONST_KEY_INTERACT, CONST_KEY_INTERACT},
    {CONST_KEY_FREE_LOOK, CONST_KEY_FREE_LOOK},
    {CONST_KEY_ZOOM_IN, CONST_KEY_ZOOM_IN},
    {CONST_KEY_ZOOM_OUT, CONST_KEY_ZOOM_OUT},
    {CONST_KEY_CLOSE_ALL_DIALOGS, CONST_KEY_CLOSE_ALL_DIALOGS},
    {CONST_KEY_WORLD_MAP, CONST_KEY_WORLD_MAP},
    {CONST_KEY_FRIENDS, CONST_KEY_FRIENDS},
    {CONST_KEY_GUILD, CONST_KEY_GUILD},
    {CONST_KEY_HELP_GUIDE, CONST_KEY_HELP_GUIDE},
    {CONST_KEY_OBSERVE, CONST_KEY_OBSERVE},
    {CONST_KEY_PARTY_WINDOW, CONST_KEY_PARTY_WINDOW},
    {CONST_KEY_SCORE_CHART, CONST_KEY_SCORE_CHART},
    {CONST_KEY_MAP_WINDOW, CONST_KEY_MAP_WINDOW},
    {CONST_KEY_TARGET_CLEAR_OR_CLOSE, CONST_KEY_TARGET_CLEAR_OR_CLOSE},
    {CONST_KEY_START_MENU, CONST_KEY_START_MENU},
    {CONST_KEY_TEMPLATE_FIRST, CONST_KEY_TEMPLATE_LAST},
    {CONST_KEY_CAMERA_REVERSE, CONST_KEY_CAMERA_REVERSE},
    {CONST_KEY_SUPPRESS_ACTIONS, CONST_KEY_SUPPRESS_ACTIONS},
    {CONST_KEY_PVP_ITEM_CREATE, CONST_KEY_PVP_ITEM_CREATE},
    {CONST_KEY_CHAT, CONST_KEY_CHAT},
    {CONST_KEY_CHAT_REPLY, CONST_KEY_CHAT_REPLY},
    {CONST_KEY_CHAT_WINDOW, CONST_KEY_CHAT_WINDOW},
    {CONST_KEY_NAMES_FIRST, CONST_KEY_NAMES_FIRST},
    {CONST_KEY_NAMES_SECOND, CONST_KEY_NAMES_SECOND},
    {CONST_KEY_NAMES_ALL, CONST_KEY_NAMES_ALL},
    {CONST_KEY_PARTY_MEMBER_FIRST, CONST_KEY_PARTY_MEMBER_LAST},
    {CONST_KEY_PARTY_MEMBER_MORE_FIRST, CONST_KEY_PARTY_MEMBER_MORE_LAST},
    {CONST_KEY_TARGET_NEAREST_FOE, CONST_KEY_TARGET_NEAREST_FOE},
    {CONST_KEY_TARGET_NEAREST_ALLY, CONST_KEY_TARGET_NEAREST_ALLY},
    {CONST_KEY_TARGET_NEAREST_ITEM, CONST_KEY_TARGET_NEAREST_ITEM},
    {CONST_KEY_TARGET_NEXT_FOE, CONST_KEY_TARGET_NEXT_FOE},
    {CONST_KEY_TARGET_CLEAR, CONST_KEY_TARGET_CLEAR},
    {CONST_KEY_TARGET_PREV_FOE, CONST_KEY_TARGET_PREV_FOE},
    {CONST_KEY_TARGET_NEXT_ITEM, CONST_KEY_TARGET_NEXT_ITEM},
    {CONST_KEY_TARGET_PREV_ITEM, CONST_KEY_TARGET_PREV_ITEM},
    {CONST_KEY_TARGET_PARTY_PLAYER, CONST_KEY_TARGET_PARTY_PLAYER},
    {CONST_KEY_TARGET_SELF, CONST_KEY_TARGET_SELF},
    {CONST_KEY_TARGET_SMART, CONST_KEY_TARGET_SMART},
    {CONST_KEY_TARGET_SCREEN_NEXT, CONST_KEY_TARGET_SCREEN_NEXT},
    {CONST_KEY_TARGET_SCREEN_PREV, CONST_KEY_TARGET_SCREEN_PREV},
    {CONST_KEY_COMMAND_HENCHMEN, CONST_KEY_COMMAND_HERO3},
    {CONST_KEY_COMMAND_HERO4, CONST_KEY_COMMAND_HERO7},
    {CONST_KEY_COMMAND_PARTY_CANCEL, CONST_KEY_COMMAND_PARTY_CANCEL},
    {CONST_KEY_HERO_COMMANDER_FIRST, CONST_KEY_HERO_COMMANDER_LAST},
    {CONST_KEY_HERO_COMMANDER_MORE_FIRST, CONST_KEY_HERO_COMMANDER_MORE_LAST},
    {CONST_KEY_PET_COMMANDER_OWN, CONST_KEY_PET_COMMANDER_LAST},
    {CONST_KEY_PET_COMMANDER_MORE_FIRST, CONST_KEY_PET_COMMANDER_MORE_LAST},
};
// GmViewRegisterDevKeys registers this list with ctrl and shift required.
const uint32_t DEV_TOKENS[] = {
    DEV_KEY_AGENT_LOG,
    DEV_KEY_QUICK_TOGGLE,
    DEV_KEY_NOTHING,
    DEV_KEY_FREE_FLY,
    DEV_KEY_MAP_K,
    DEV_KEY_SKILL_LOG,
    DEV_KEY_MAP_O,
    DEV_KEY_MAP_P,
    DEV_KEY_UNHANDLED,
    DEV_KEY_AGENT_RESYNC,
    DEV_KEY_GO_TO_POINTER,
    DEV_KEY_MAP_V,
    DEV_KEY_HOTKEY,
    DEV_KEY_MAP_F2,
    DEV_KEY_HIGH_DETAIL,
    DEV_KEY_MODEL_F4,
    DEV_KEY_SOUND_DIALOG,
    DEV_KEY_TEXT_DIALOG,
    DEV_KEY_SCREEN_EFFECT,
    DEV_KEY_MAP_F8,
    DEV_KEY_RENDERER_SWITCH,
    DEV_KEY_WRITE,
    DEV_KEY_PROP_UNDER_POINTER,
    DEV_KEY_MAP_POINT_PREV,
    DEV_KEY_MAP_POINT_NEXT,
};

}   // namespace

// Depends on three things that can change: observer, game master and free flight mode. It only
// adds registrations, so when one of them changes the caller must first unregister all keys and
// then call it again, as the free flight key does. Walking and skill keys are left out for
// observers.
void GmViewRegisterKeys(FrameId frame) {
    if (!MissionCliGetScreens().MissionCliIsObserver()) {
        RegisterList(frame, PLAYER_KEYS, std::size(PLAYER_KEYS));
        WalkRegisterKeys(frame);
    }
    RegisterList(frame, COMMON_KEYS, std::size(COMMON_KEYS));
    if (MissionCliGetScreens().MissionCliIsGameMaster())
        GmViewRegisterDevKeys(frame);
    if (GmCamGetScreens().GmCamIsModeOn(2))
        GmCamGetScreens().GmCamFreeFlyRegisterKeys(frame);
}

// Must run only for game masters, a test left to the caller; GmViewDevKeyDown asserts it when a
// key arrives.
void GmViewRegisterDevKeys(FrameId frame) {
    for (uint32_t token : DEV_TOKENS)
        FrameKeyRegister(frame, token, KEY_FLAGS_DEV);
}

// The order of the tests decides who gets a key: developer keys, free flight, cinematics, the
// start menu, the world map, walking and last the command table. Moving a test changes which keys
// work in which state; developer keys, for example, still work during a cinematic because they
// come before that test.
void GmViewKeyDown(FrameId frame, const FrameMsgKey* key) {
    const uint32_t k = key->token;
    if (MissionCliGetScreens().MissionCliIsGameMaster() &&
        GmViewDevKeyDown(frame, k, key->modifiers))
        return;
    const bool freeFly = GmCamGetScreens().GmCamIsModeOn(2);
    // Free flight may refuse a key, which then goes on down the chain.
    if (freeFly && GmCamGetScreens().GmCamFreeFlyKeyDown(k))
        return;
    if (AvGetScreens().AvIsCinematic())
        return;
    if (BlockedByStartMenu(k))
        return;
    // Tested before the check for a shown map, so that the key that opened the map can also close
    // it. While the map is shown, the other keys stop at the next test.
    if (k == CONST_KEY_WORLD_MAP) {
        GmViewGetScreens().GmViewToggleWorldMap(frame);
        return;
    }
    if (GmViewGetScreens().GmViewIsWorldMapShown(frame))
        return;
    // Observers have no character to walk, and in free flight the movement belongs to the camera.
    // When walking takes the key, the conversation with an NPC is closed.
    if (!MissionCliGetScreens().MissionCliIsObserver() && !freeFly) {
        uint32_t handled = 0;
        GmWalkGetScreens().WalkKeyDown(k, &handled);
        if (handled) {
            GmViewGetScreens().DialogCloseNpcInteract(frame);
            return;
        }
    }
    // Other tokens, such as a developer key pressed by its letter without the right modifiers, end
    // here without effect.
    if (k >= CONST_KEY_FIRST && k <= CONST_KEY_COMMAND_LAST)
        KeyCommand(frame, key);
}

// Has none of the early exits of GmViewKeyDown: a key pressed before a cinematic or the world map
// began must still end its effect on release, or the flag or camera state would stay on.
void GmViewKeyUp(FrameId frame, const FrameMsgKey* key) {
    const uint32_t k = key->token;
    uint32_t& flags = GmMsgsFlags();
    // Tests the flag and not the modifiers, because ctrl or shift may already be up. Without the
    // flag, the release of a plain D would change the preference.
    if (k == DEV_KEY_QUICK_TOGGLE && (flags & GM_VIEW_FLAG_QUICK_TOGGLE) &&
        MissionCliGetScreens().MissionCliIsGameMaster()) {
        LogMsg(1, "Disengaging quick-toggle of concise skill descriptions.");
        // Flipping the preference a second time brings back the value it had before the press.
        PrefGetScreens().PrefSetFlag(50, !PrefGetScreens().PrefGetFlag(50));
        flags &= ~GM_VIEW_FLAG_QUICK_TOGGLE;
        // Returns to the ctrl and shift registration that GmViewDevKeyDown replaced. The flags
        // given to the unregister call are those the key was last registered with.
        FrameKeyUnregister(frame, DEV_KEY_QUICK_TOGGLE, KEY_FLAGS_DEV_RELEASE);
        FrameKeyRegister(frame, DEV_KEY_QUICK_TOGGLE, KEY_FLAGS_DEV);
    }
    switch (k) {
        case CONST_KEY_NAMES_FIRST:
            RestoreNames(GM_VIEW_FLAG_NAMES_FIRST, 89);
            GmViewGetScreens().GmViewSetNameFilter();
            break;
        case CONST_KEY_NAMES_SECOND:
            RestoreNames(GM_VIEW_FLAG_NAMES_SECOND, 90);
            GmViewGetScreens().GmViewSetNameFilter();
            break;
        // Clears only the groups whose preference is off. The press had set both flags, so a group
        // whose preference is on already has the right value.
        case CONST_KEY_NAMES_ALL:
            if (!PrefGetScreens().PrefGetFlag(89))
                flags &= ~GM_VIEW_FLAG_NAMES_FIRST;
            if (!PrefGetScreens().PrefGetFlag(90))
                flags &= ~GM_VIEW_FLAG_NAMES_SECOND;
            GmViewGetScreens().GmViewSetNameFilter();
            break;
        case CONST_KEY_CAMERA_REVERSE:
            GmCamGetScreens().GmCamSetReverse(0);
            break;
        case CONST_KEY_FREE_LOOK:
            GmCamGetScreens().GmCamSetFreeLook(0);
            break;
        case CONST_KEY_SUPPRESS_ACTIONS:
            flags &= ~GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
            break;
        default:
            break;
    }
    // Called whether or not free flight is on, so a movement key still held when the mode ended
    // gets its release.
    GmCamGetScreens().GmCamFreeFlyKeyUp(k);
    if (!MissionCliGetScreens().MissionCliIsObserver()) {
        uint32_t handled = 0;
        GmWalkGetScreens().WalkKeyUp(k, &handled);
    }
}

// F5 and F6: the developers' sound and text dialogs, each opened or closed in turn.
static void ToggleDevDialog(FrameId view, uint32_t child) {
    if (const FrameId open = FrameGetChild(view, child)) {
        FrameDestroy(open);
        return;
    }
    // The two dialogs get their window in different ways: the sound dialog has the dialog class
    // pushed onto its frame, the text dialog has a named form applied. Both steps are skipped if
    // the frame could not be created. The `else if` belongs to this outer test, not to the
    // creation inside it.
    if (child == CONTROL_DEV_A) {
        if (const FrameId dialog = FrameCreate(view, 32, child, DlgDevSoundProc, nullptr, nullptr))
            FramePushClass(dialog, UiCtlDlgProc, 65);
    } else if (const FrameId dialog =
                   FrameCreate(view, 0, child, DlgDevTextProc, nullptr, u"DevText")) {
        FrameApplyForm(dialog, u"GmView-Dialog");
    }
}

// Returns true when the key is used up, also when there was nothing to do, and false when
// GmViewKeyDown should go on with it. The caller must have checked for a game master.
bool GmViewDevKeyDown(FrameId frame, uint32_t token, uint32_t modifiers) {
    ASSERT_TEXT(MissionCliGetScreens().MissionCliIsGameMaster(), "MissionCliIsGameMaster()");
    // An exact comparison: a further modifier beside ctrl and shift makes it an ordinary key.
    if (modifiers != (MODIFIER_CTRL | MODIFIER_SHIFT))
        return false;
    GmViewState* state = GmViewGetState();
    switch (token) {
        case DEV_KEY_MAP_POINT_PREV:
        case DEV_KEY_MAP_POINT_NEXT: {
            // With no start points the key is still used up; going on would wrap the index around
            // an empty list.
            const uint32_t count = MapGetScreens().MapGetStartPointCount(1);
            if (!count)
                return true;
            // Wraps at both ends. With 4 points, previous from 0 goes to 3 and next from 3 goes to
            // 0.
            if (token == DEV_KEY_MAP_POINT_PREV)
                state->devMapPoint = state->devMapPoint ? state->devMapPoint - 1 : count - 1;
            else
                state->devMapPoint = state->devMapPoint + 1 >= count ? 0 : state->devMapPoint + 1;
            GmWalkGetScreens().WalkDevGoToMapPoint(state->devMapPoint);
            return true;
        }
        case DEV_KEY_MAP_F2:
            DevTool("MapDevKeyF2");
            return true;
        case DEV_KEY_HIGH_DETAIL:
            // Forced detail and disabled impostors are switched together from one state, so they
            // cannot drift apart.
            state->devHighDetail = !state->devHighDetail;
            ModelGetScreens().ModelForceHighLod(state->devHighDetail);
            ModelGetScreens().ModelDisableImpostors(state->devHighDetail);
            return true;
        case DEV_KEY_MODEL_F4:
            DevTool("ModelDevKeyF4");
            return true;
        case DEV_KEY_SOUND_DIALOG:
        case DEV_KEY_TEXT_DIALOG:
            ToggleDevDialog(frame,
                            token == DEV_KEY_SOUND_DIALOG ? CONTROL_DEV_A : CONTROL_DEV_TEXT);
            return true;
        case DEV_KEY_SCREEN_EFFECT:
            // The state -1 means no preset. From there nine presses apply presets 0 to 8; on the
            // tenth 8 + 1 reaches the limit, the state goes back to -1 and the effect fades out.
            if (state->devEffectPreset + 1 >= int32_t(SCREEN_EFFECTS)) {
                state->devEffectPreset = -1;
                PostProcGetScreens().PostProcFadeOut(1);
            } else {
                GmViewApplyScreenEffect(uint32_t(++state->devEffectPreset), 1);
            }
            return true;
        case DEV_KEY_MAP_F8:
            DevTool("MapDevKeyF8");
            return true;
        case DEV_KEY_RENDERER_SWITCH:
            state->devRenderer = !state->devRenderer;
            DevTool("GrDevSetSwitch");
            return true;
        case DEV_KEY_WRITE:
            KeysSendChat(u"/.write");
            return true;
        case DEV_KEY_PROP_UNDER_POINTER:
            LogPropUnderPointer(state->pointer);
            return true;
        case DEV_KEY_AGENT_LOG:
            AvGetScreens().AvLogSave(u"AvError.log");
            return true;
        case DEV_KEY_QUICK_TOGGLE:
            // The flag lets only the first press through. Repeated presses while the key is held
            // would otherwise flip the preference again and again, and the release would not bring
            // back the old value.
            if (!(state->flags & GM_VIEW_FLAG_QUICK_TOGGLE)) {
                LogMsg(1, "Engaging quick-toggle of concise skill descriptions.");
                PrefGetScreens().PrefSetFlag(50, !PrefGetScreens().PrefGetFlag(50));
                state->flags |= GM_VIEW_FLAG_QUICK_TOGGLE;
                // Registered again for any modifiers so that the release arrives even when ctrl
                // or shift went up first.
                FrameKeyUnregister(frame, DEV_KEY_QUICK_TOGGLE, KEY_FLAGS_DEV);
                FrameKeyRegister(frame, DEV_KEY_QUICK_TOGGLE, KEY_FLAGS_DEV_RELEASE);
            }
            return true;
        case DEV_KEY_NOTHING:
            return true;
        case DEV_KEY_FREE_FLY:
            // The mode has to change before the keys are registered again, because
            // GmViewRegisterKeys reads it to decide on the flight keys. Unregistering everything
            // in between removes the keys of the old mode.
            GmCamGetScreens().GmCamSetMode(2, !GmCamGetScreens().GmCamIsModeOn(2));
            FrameKeyUnregisterAll(frame);
            GmViewRegisterKeys(frame);
            return true;
        case DEV_KEY_MAP_K:
            DevTool("MapDevKeyK");
            return true;
        case DEV_KEY_SKILL_LOG: {
            // The new state is worked out before the call, and the flag is then set or cleared
            // from the same value, so the log and the flag agree.
            const bool on = !(state->flags & GM_VIEW_FLAG_SKILL_LOG);
            GmViewSetSkillLog(frame, on);
            state->flags =
                on ? state->flags | GM_VIEW_FLAG_SKILL_LOG : state->flags & ~GM_VIEW_FLAG_SKILL_LOG;
            return true;
        }
        case DEV_KEY_MAP_O:
            DevTool("MapDevKeyO");
            return true;
        case DEV_KEY_MAP_P:
            DevTool("MapDevKeyP");
            return true;
        case DEV_KEY_AGENT_RESYNC:
            AgentGetScreens().AgentResyncFromServer();
            return true;
        case DEV_KEY_GO_TO_POINTER:
            GmWalkGetScreens().WalkDevGoToScreenPoint(state->pointer);
            return true;
        case DEV_KEY_MAP_V:
            // Switches between 0 and 1; any value other than 1 becomes 1.
            MapGetScreens().MapSetPref(0, MapGetScreens().MapGetPref(0) == 1 ? 0 : 1);
            DevTool("MapDevKeyV");
            return true;
        case DEV_KEY_HOTKEY:
            KeysSendChat(u"/.hotkey 1 4");
            return true;
        default:
            return false;   // DEV_KEY_UNHANDLED and the rest go on as ordinary keys
    }
}

// An index past the party's entries fails the lookup and leaves the selection as it is, so the
// keys need not know the party's size.
void GmViewSelectPartyMember(uint32_t member) {
    uint32_t kind, id;
    if (PartyCliGetScreens().PartyCliGetEntry(member, &kind, &id))
        SelectEntry(kind, id);
}

// Steps from the reference agent to the next or previous party entry and selects it. A living
// character steps from the current target and skips members without a valid agent; a dead or
// absent one steps from the focus agent and takes the first entry it comes to.
void GmViewCyclePartyMember(bool forward) {
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    const bool alive = controlled && AvGetScreens().AvValidate(controlled) &&
                       !AvGetScreens().AvCharIsDead(controlled);
    const uint32_t reference = alive ? CurrentTarget() : AvGetScreens().AvGetFocusAgent();
    const uint32_t count = PartyCliGetScreens().PartyCliGetEntryCount();
    if (!count)
        return;
    const uint32_t referencePlayer = reference ? AvGetScreens().AvCharGetPlayerId(reference) : 0;
    // The value `count` means that the reference is not in the party, which the start computation
    // below relies on.
    uint32_t position = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind, id;
        const bool found = PartyCliGetScreens().PartyCliGetEntry(i, &kind, &id);
        ASSERT_TEXT(found, "slot");
        // Player entries are compared by player id. Other entries hold agent ids and are compared
        // only when the reference is not a player, since a player's agent id could not identify
        // such an entry.
        const bool match = kind == 0 ? (referencePlayer && id == referencePlayer)
                                     : (!referencePlayer && id == reference);
        if (match) {
            position = i;
            break;
        }
    }
    // Starts beside the reference and wraps. With 4 entries, forward from 3 gives 0 and backward
    // from 0 gives 3. A reference outside the party has position 4, so forward begins at 0 and
    // backward at 3.
    uint32_t start;
    if (forward)
        start = position + 1 >= count ? 0 : position + 1;
    else
        start = position == 0 || position >= count ? count - 1 : position - 1;
    // Goes round the party once at most. With 4 entries and the reference at 1, forward tries 2,
    // 3, 0 and then 1 itself. If no entry is valid the selection stays as it was. The do-while
    // form is needed because `at` equals `start` on the first pass.
    uint32_t at = start;
    do {
        uint32_t kind, id;
        const bool found = PartyCliGetScreens().PartyCliGetEntry(at, &kind, &id);
        ASSERT_TEXT(found, "slot");
        const uint32_t agent = kind == 0 ? CharCliGetScreens().CharCliPlayerGetAgent(id) : id;
        if (!alive || AvGetScreens().AvValidate(agent)) {
            SelectEntry(kind, id);
            return;
        }
        at = forward ? (at + 1 >= count ? 0 : at + 1) : (at == 0 ? count - 1 : at - 1);
    } while (at != start);
}

// Translates a command key into a message for the compass; without a compass nothing is sent, and
// the key is not checked either. Accepts the hero command keys, the party cancel key and the
// action cancel key; others trip the assertion.
void GmViewHeroFlagCommand(FrameId frame, uint32_t key) {
    const FrameId compass = FrameGetChild(frame, CONTROL_COMPASS);
    if (!compass)
        return;
    if (key == CONST_KEY_COMMAND_PARTY_CANCEL) {
        FrameMsgSend(compass, MSG_COMPASS_CLEAR, FrameMsgWord(0), nullptr);
        return;
    }
    // Henchmen give 0 and heroes 1 to 3 give 1 to 3; the second run starts at 4 with hero 4 and
    // ends at 7 with hero 7. The initial 8 remains only for the action cancel key, which the two
    // assertions check.
    uint32_t avFlag = AV_FLAGS;
    if (key >= CONST_KEY_COMMAND_HENCHMEN && key <= CONST_KEY_COMMAND_HERO3)
        avFlag = key - CONST_KEY_COMMAND_HENCHMEN;
    else if (key >= CONST_KEY_COMMAND_HERO4 && key <= CONST_KEY_COMMAND_HERO7)
        avFlag = key - CONST_KEY_COMMAND_HERO4 + 4;
    else
        ASSERT_TEXT(key == CONST_KEY_ACTION_CANCEL,
                    "key == 175 || key == 214..217 || key == 219 || key == 258..261");
    ASSERT_TEXT(avFlag < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL,
                "avFlag < AV_FLAGS || key == CONST_KEY_ACTION_CANCEL");
    FrameMsgSend(compass, MSG_COMPASS_FLAG, FrameMsgWord(avFlag), nullptr);
}

// Looks the hero up by roster index, not by the commander slot that the commander and pet keys
// use. Stops without effect if no commander has that index, the hero has no agent, or the skill
// slot is empty.
void GmViewHeroSkillKey(uint32_t commanderSlot, uint32_t skillSlot) {
    uint32_t hero = HERO_NONE;
    uint32_t cursor = 0;
    while (const GmHeroCommanderRecord* commander = GmGetScreens().GmHeroCommanderEnum(&cursor)) {
        if (commander->rosterIndex == commanderSlot) {
            hero = commander->heroId;
            break;
        }
    }
    if (hero == HERO_NONE)
        return;
    const uint32_t agent = CharCliGetScreens().CharCliHeroGetAgent(hero);
    if (!agent || !CharCliGetScreens().CharCliSkillBarHas(agent, skillSlot))
        return;
    // Comes before the test of the map, so a skill can be toggled outside the game map too, while
    // using one cannot.
    if (GmMsgsFlags() & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) {
        CharCliGetScreens().CharCliHeroSkillToggle(agent, skillSlot);
        return;
    }
    if (!GameMap())
        return;
    // Pressing the key of the skill in progress stops it; otherwise the skill is used on the
    // player's current target, which may be 0.
    if (CharCliGetScreens().CharCliSkillIsCurrent(agent, skillSlot))
        CharCliGetScreens().CharCliHeroStopSkill(agent, skillSlot);
    else
        CharCliGetScreens().CharCliHeroUseSkill(agent, skillSlot, CurrentTarget());
}

// The line is started before the name is sent, the same start message the plain chat key uses. The
// cast is there only because the message parameter is not const; the name remains the caller's.
void GmViewChatWhisperTo(FrameId frame, const char16_t* name) {
    const FrameId chat = FrameGetChild(frame, CONTROL_CHAT);
    if (!chat)
        return;
    FrameMsgSend(chat, MSG_CHAT_START, nullptr, nullptr);
    FrameMsgSend(chat, MSG_CHAT_NAME, const_cast<char16_t*>(name), nullptr);
}
