// The world actions on an agent and the action button of a status bar. What a target offers
// follows its kind and, for a character, its state and allegiance:
// - a gadget: move to, use (default use); an item: move to, pick up (default pick up);
// - a dead character or one of an unknown allegiance: move to (default move to, or none);
// - a foe (allegiance 2, 3): attack when a weapon is ready, move to (default the first);
// - allegiance 6: move to, interact (default interact);
// - allegiance 1, 4, 5: in an outpost a character of the talking class offers interact too.
// A player who is no foe can be traded with. The button's menu lists the default first, the rest
// in display order, and the call to the party last.
#include "qv/ui/game/agent/GmCoreAction.h"

#include "base/rtl/Assert.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentScreens.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/gr/GrMaterial.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"
#include "qv/ui/game/chat/GmChatScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/walk/GmWalkScreens.h"

namespace {

// Tested on the target and on the player's own character: a dead target keeps move to but loses
// attack and interact, and a dead player keeps only the call to the party.
constexpr uint32_t CORE_ACTION_CHAR_DEAD = 0x10;
constexpr uint32_t CORE_ACTION_WEAPON_FLAG = 1u << 25;   // the item strikes when held
// Counts the closing zero, so m_name holds at most 19 characters.
constexpr uint32_t CORE_ACTION_NAME_CHARS = 20;
// Calls to the party: a dead character, any other.
constexpr uint32_t CORE_ACTION_CALL_DEAD = 0;
constexpr uint32_t CORE_ACTION_CALL_AGENT = 10;
// Sent by GmCoreActionDoWorld after a move, whose own request carries no call.
constexpr uint32_t CORE_ACTION_CALL_MOVE = 3;

// Menu texts.
enum : uint32_t {
    CORE_ACTION_TEXT_ATTACK = 38887,
    CORE_ACTION_TEXT_CALL = 38888,
    CORE_ACTION_TEXT_NOTHING = 38889,
    CORE_ACTION_TEXT_FOLLOW = 38890,
    CORE_ACTION_TEXT_MOVE_TO = 38891,
    CORE_ACTION_TEXT_INTERACT = 38892,
    CORE_ACTION_TEXT_PICK_UP = 38893,
    CORE_ACTION_TEXT_TRADE = 38894,
    CORE_ACTION_TEXT_USE = 38895,
};

// The world actions after the default, in the menu's order.
constexpr uint32_t s_coreActionOrder[WORLD_ACTIONS] = {0, 3, 5, 1, 2, 4};

// The state pieces of the button: pressed and released backgrounds, highlight, pressed and
// released icons.
constexpr uint32_t s_coreActionPieceColors[5] = {0xff404040, 0xff808080, 0x80ffffff, 0x808080ff,
                                                 0x8080ff80};

AvScreens& Views() {
    return AvGetScreens();
}

bool IsCharacter(uint32_t agent) {
    return Views().AvGetType(agent) == AGENTVIEW_KIND_CHAR;
}

bool IsDeadCharacter(uint32_t agent) {
    // The kind is tested first, so character flags are read for characters only.
    return IsCharacter(agent) && (Views().AvCharGetFlags(agent) & CORE_ACTION_CHAR_DEAD);
}

bool InOutpost() {
    return MissionCliGetScreens().MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// A living character of allegiance 1, 4 or 5 the player may talk to.
bool IsTalkable(uint32_t agent) {
    // Tests neither life nor allegiance. CoreActionMask and GmCoreActionGetDefault both rule out
    // the dead and allegiances 2, 3 and 6 before they ask.
    return InOutpost() && Views().AvCharTestClassFlag(agent);
}

// Bit w of the result stands for world action w: 0b100010 is use (bit 5) and move to (bit 1),
// 0b1010 is pick up (bit 3) and move to. The branches must stay in step with
// GmCoreActionGetDefault, since GmCoreActionBuildList puts a default first only when its bit is
// set here.
uint32_t CoreActionMask(uint32_t target) {
    switch (Views().AvGetType(target)) {
        case AGENTVIEW_KIND_GADGET:
            return 0b100010;
        case AGENTVIEW_KIND_ITEM:
            return 0b1010;
        case AGENTVIEW_KIND_CHAR:
            break;
        default:
            // An agent of another kind can still be walked to, though it has no default action.
            return 0b10;
    }
    const uint32_t allegiance = Views().AvCharGetAllegiance(target);
    uint32_t mask = 0b10;
    // Death is tested before allegiance, so a dead foe loses attack even with a weapon ready.
    if (IsDeadCharacter(target) || allegiance < 1 || allegiance > 6)
        mask = 0b10;
    else if (allegiance == 2 || allegiance == 3)
        mask = GmCoreActionWeaponReady() ? 0b11 : 0b10;
    else if (allegiance == 6)
        mask = 0b110;
    else
        mask = IsTalkable(target) ? 0b110 : 0b10;
    if (Views().AvCharGetPlayerId(target) && allegiance != 3)
        mask |= 1u << WORLD_ACTION_TRADE;
    return mask;
}

uint32_t CoreActionText(uint32_t action, uint32_t target) {
    // Must come before the switch: the call is 3, and 3 - 24 wraps round to a huge unsigned number
    // that would land in the default and read as use.
    if (action == CORE_ACTION_CALL)
        return CORE_ACTION_TEXT_CALL;
    switch (action - CORE_ACTION_WORLD_FIRST) {
        case WORLD_ACTION_ATTACK:
            return CORE_ACTION_TEXT_ATTACK;
        case WORLD_ACTION_MOVE_TO:
            // The same test picks the way of moving in GmCoreActionDoWorld, so the text says
            // follow exactly when the action follows a living character.
            return IsCharacter(target) && !IsDeadCharacter(target) ? CORE_ACTION_TEXT_FOLLOW
                                                                   : CORE_ACTION_TEXT_MOVE_TO;
        case WORLD_ACTION_INTERACT:
            return CORE_ACTION_TEXT_INTERACT;
        case WORLD_ACTION_PICK_UP:
            return CORE_ACTION_TEXT_PICK_UP;
        case WORLD_ACTION_TRADE:
            return CORE_ACTION_TEXT_TRADE;
        default:
            return CORE_ACTION_TEXT_USE;
    }
}

// The button's target: an agent, a coded name or one of two further values; one kind at a time.
class CGmCoreAction : public UiCtlInstance {
public:
    // Rebuild finds this menu again as child 0. Its entries come from Fill, once the menu reports
    // that it has opened.
    void OnCreate(void*) override {
        const UiDropMenuCreate create = {UiCtlIconSlotProc, nullptr};
        FrameCreate(ThisFrame(), FRAME_STYLE_FILL_PARENT, 0, UiCtlDropMenuProc,
                    const_cast<UiDropMenuCreate*>(&create), nullptr);
    }
    void OnDestroy() override {
        // Pieces are made on first drawing, so the ones of kinds never drawn are still null here.
        for (HGrMaterial& material : m_pieces)
            HandleReleaseAndClear(&material);
    }
    // The state pieces in place of the icon slot's own.
    void BuildPiece(FrameContentBuildParams* params) {
        // Kinds run from 1 to 5, which GmCoreActionProc checks before it calls; kind 3 takes index
        // 2, the highlight. Each material is made the first time its kind is drawn and then kept
        // until OnDestroy.
        HGrMaterial& material = m_pieces[params->kind - 1];
        if (!material)
            material =
                GrMaterialCreateSolidEx(&s_coreActionPieceColors[params->kind - 1], 0x3e0, 0);
        const Vector2 dims = {1, 1}, pos = {0, 0};
        FrameContentAddMaterial(ThisFrame(), &params->rect, material, &dims, &pos, params->layer,
                                params->out);
    }
    // Filling on opening makes the entries follow the target's state at that moment, such as a
    // death or a change of weapon since the target was set. A chosen entry comes back as its core
    // action number.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId == UI_DROPMENU_NOTIFY_OPENED)
            Fill(notify->childId);
        else if (notify->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Perform(uint32_t(notify->p1));
    }

    // 0 leaves the button without a target (a status bar that lost its agent).
    void SetAgent(uint32_t agent) {
        // Worked out before the fields are overwritten. A leftover name or other value counts as a
        // change too, so going from a name to agent 0 still refills the menu, while setting the
        // same agent again does nothing.
        const bool changed = agent != m_agent || m_name[0] || m_other;
        m_agent = agent;
        m_name[0] = 0;
        m_other = 0;
        if (changed)
            Rebuild();
    }
    // A name from a server's list may run longer than a character's: it is cut.
    void SetName(const char16_t* name) {
        m_agent = 0;
        m_other = 0;
        uint32_t i = 0;
        // The bound leaves room for the closing zero. A null or empty name stops at once and
        // leaves the button without a target.
        for (; name && name[i] && i + 1 < CORE_ACTION_NAME_CHARS; ++i)
            m_name[i] = name[i];
        m_name[i] = 0;
        Rebuild();
    }
    void SetOther(uint32_t kind, uint32_t value) {
        m_agent = 0;
        m_name[0] = 0;
        // The kind goes in the top byte, so the value must fit in 24 bits: message 72 with value 5
        // gives 0x48000005. As the kind is not 0, m_other is set even for value 0, and SetAgent
        // can tell that there was a target.
        m_other = kind << 24 | value;
        Rebuild();
    }

private:
    void Rebuild() {
        if (const FrameId menu = FrameGetChild(ThisFrame(), 0))
            FrameMsgSend(menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
    }
    void Fill(FrameId menu) {
        // Room for the six world actions and the call, the most GmCoreActionBuildList writes.
        uint32_t actions[WORLD_ACTIONS + 1];
        // The count is 0 without an agent, and also when the agent is no longer valid or the
        // player is an observer. The menu then gets one disabled entry instead of staying empty.
        const uint32_t count = m_agent ? GmCoreActionBuildList(m_agent, actions) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            UiDropMenuEntry entry = {actions[i], nullptr, UiCtlIconSlotProc, nullptr,
                                     TextEncode(CoreActionText(actions[i], m_agent))};
            FrameMsgSend(menu, UI_DROPMENU_MSG_ADD, &entry, nullptr);
        }
        if (!count) {
            // CORE_ACTIONS is one past the last core action, so Perform would ignore this entry if
            // it were ever reported as chosen.
            UiDropMenuEntry entry = {CORE_ACTIONS, nullptr, nullptr, nullptr,
                                     TextEncode(CORE_ACTION_TEXT_NOTHING)};
            FrameMsgSend(menu, UI_DROPMENU_MSG_ADD_DISABLED, &entry, nullptr);
        }
    }
    void Perform(uint32_t action) {
        // The agent may have gone while the menu was open, so it is validated again before
        // anything is sent.
        if (m_agent && Views().AvValidate(m_agent) && action < CORE_ACTIONS)
            GmCoreActionDoCore(action, m_agent);
    }

    uint32_t m_agent = 0;
    char16_t m_name[CORE_ACTION_NAME_CHARS] = {};
    uint32_t m_other = 0;
    // Indexed by piece kind less 1; null until BuildPiece first needs the piece.
    HGrMaterial m_pieces[5] = {};
};

}   // namespace

bool GmCoreActionWeaponReady() {
    ItemCliScreens& items = ItemCliGetScreens();
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t inventory = items.ItemCliGetInventoryId();
    uint32_t item = 0;
    // No inventory, a failed lookup and an empty slot all count as not ready.
    if (!inventory || !items.ItemCliGetEquippedItem(inventory, 0, &item) || !item)
        return false;
    // A held bundle rules out a strike whatever is equipped.
    if (client.CharCliAgentGetBundle(client.CharCliAgentGetControlled()))
        return false;
    const ItemData* data = items.ItemCliGetData(item);
    return data && (data->flags & CORE_ACTION_WEAPON_FLAG);
}

// Takes the same decisions as CoreActionMask but returns a single action. A default added here
// needs its bit there as well, or the menu will not list it first.
uint32_t GmCoreActionGetDefault(uint32_t agent) {
    switch (Views().AvGetType(agent)) {
        case AGENTVIEW_KIND_GADGET:
            return WORLD_ACTION_USE_GADGET;
        case AGENTVIEW_KIND_ITEM:
            return WORLD_ACTION_PICK_UP;
        case AGENTVIEW_KIND_CHAR:
            break;
        default:
            return WORLD_ACTION_NONE;
    }
    // Comes before the allegiance checks, so a corpse defaults to move to even when its allegiance
    // is outside 1 to 6.
    if (IsDeadCharacter(agent))
        return WORLD_ACTION_MOVE_TO;
    const uint32_t allegiance = Views().AvCharGetAllegiance(agent);
    if (allegiance < 1 || allegiance > 6)
        return WORLD_ACTION_NONE;
    if (allegiance == 2 || allegiance == 3)
        return GmCoreActionWeaponReady() ? WORLD_ACTION_ATTACK : WORLD_ACTION_MOVE_TO;
    if (allegiance == 6)
        return WORLD_ACTION_INTERACT;
    return IsTalkable(agent) ? WORLD_ACTION_INTERACT : WORLD_ACTION_MOVE_TO;
}

// Builds the list from the mask and the default. A foe with a weapon ready has mask 0b11 and
// default 0, giving 24, 25, 3; a character who can be talked to has mask 0b110 and default 2,
// giving 26, 25, 3 unless it can also be traded with.
uint32_t GmCoreActionBuildList(uint32_t target, uint32_t actions[WORLD_ACTIONS + 1]) {
    if (!target || !Views().AvValidate(target) || MissionCliGetScreens().MissionCliIsObserver())
        return 0;
    uint32_t count = 0;
    const uint32_t controlled = CharCliGetScreens().CharCliAgentGetControlled();
    // For the player's own character, or when the player controls none or is dead, the world
    // actions are skipped and the call is the only entry.
    if (target != controlled && controlled &&
        !(Views().AvCharGetFlags(controlled) & CORE_ACTION_CHAR_DEAD)) {
        const uint32_t mask = CoreActionMask(target);
        const uint32_t first = GmCoreActionGetDefault(target);
        // WORLD_ACTION_NONE equals WORLD_ACTIONS and fails the range test, which also keeps it out
        // of the shift. Nothing is then put first and the loop below lists the whole mask.
        if (first < WORLD_ACTIONS && (mask & (1u << first)))
            actions[count++] = CORE_ACTION_WORLD_FIRST + first;
        for (const uint32_t world : s_coreActionOrder)
            if (world != first && (mask & (1u << world)))
                actions[count++] = CORE_ACTION_WORLD_FIRST + world;
    }
    actions[count++] = CORE_ACTION_CALL;
    return count;
}

void GmCoreActionDoWorld(uint32_t world, uint32_t target, bool suppress) {
    ASSERT(world < WORLD_ACTIONS);
    ASSERT(target);
    // Attack, interact, pick up and use send this flag along with their request; move to makes a
    // separate call, and trade ignores it.
    const uint32_t call = GmChatGetScreens().GmChatIsAnnounceKeyDown() && !suppress ? 1 : 0;
    CharCliScreens& client = CharCliGetScreens();
    switch (world) {
        case WORLD_ACTION_ATTACK:
            // Attack does nothing on any other kind of map.
            if (MissionCliGetScreens().MissionCliGetMap() != MISSION_MAP_GAME)
                break;
            client.CharCliSendCoreAction36(target, call);
            // Attacking a target that was selected automatically turns it into a manual selection.
            if (Views().AvSelectGetAuto() == target)
                Views().AvSelectSetManual(target);
            break;
        case WORLD_ACTION_MOVE_TO:
            // A living character may walk on, so the request names the agent. Anything else is
            // walked to at the position read now, and later movement is not followed.
            if (IsCharacter(target) && !IsDeadCharacter(target)) {
                client.CharCliSendCoreAction49(target);
            } else {
                AgentPoint point = {};
                AgentGetScreens().AgentGetPosition(&point, target);
                GmWalkGetScreens().GmWalkToPoint(point);
            }
            if (call)
                client.CharCliCallTarget(CORE_ACTION_CALL_MOVE, target);
            break;
        case WORLD_ACTION_INTERACT:
            client.CharCliSendCoreAction55(target, call);
            break;
        case WORLD_ACTION_PICK_UP:
            client.CharCliSendCoreAction61(target, call);
            break;
        case WORLD_ACTION_TRADE:
            // Trade sends no request from here: it is broadcast to the interface with the target's
            // id.
            FrameBroadcastSend<GM_MSG_TRADE_WITH_AGENT>(GmMsgWord(target));
            break;
        default:
            client.CharCliSendCoreAction79(target, call);
            break;
    }
}

void GmCoreActionDoCore(uint32_t action, uint32_t target) {
    if (action == CORE_ACTION_CALL) {
        CharCliGetScreens().CharCliCallTarget(
            IsDeadCharacter(target) ? CORE_ACTION_CALL_DEAD : CORE_ACTION_CALL_AGENT, target);
        return;
    }
    ASSERT(action >= CORE_ACTION_WORLD_FIRST &&
           action - CORE_ACTION_WORLD_FIRST < WORLD_ACTIONS);   // only the menu's actions
    // Passing false lets the announce key add a call to a menu choice as well.
    GmCoreActionDoWorld(action - CORE_ACTION_WORLD_FIRST, target, false);
}

uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Makes the icon slot the base class, so whatever the button does not handle itself
            // gets the slot's behaviour.
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlIconSlotProc;
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_CONTENT_BUILD: {
            auto* params = static_cast<FrameContentBuildParams*>(payload);
            // Other kinds, and a build while the frame has no instance, go on to the class
            // procedure below. A handled piece returns 0 without reaching it, which keeps the
            // slot's own piece from being drawn too.
            if (params->kind < 1 || params->kind > 5 || !hdr->param || !*hdr->param)
                break;
            UiCtlInstanceGet<CGmCoreAction>(hdr)->BuildPiece(params);
            return 0;
        }
        case GM_CORE_ACTION_MSG_SET_AGENT:
            UiCtlInstanceGet<CGmCoreAction>(hdr)->SetAgent(FrameMsgValue(payload));
            return 0;
        case GM_CORE_ACTION_MSG_SET_NAME:
            UiCtlInstanceGet<CGmCoreAction>(hdr)->SetName(static_cast<const char16_t*>(payload));
            return 0;
        case GM_CORE_ACTION_MSG_SET_TARGET_72:
        case GM_CORE_ACTION_MSG_SET_TARGET_73:
            // The message number itself serves as the kind, which keeps equal values of 72 and 73
            // apart.
            UiCtlInstanceGet<CGmCoreAction>(hdr)->SetOther(hdr->msgId, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CGmCoreAction>(hdr, payload, out);
}
