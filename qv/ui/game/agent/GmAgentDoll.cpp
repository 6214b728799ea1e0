// The agent doll: a character doll child (GmDollProc) given one agent's looks and kept dressed.
// Whose looks, first match wins: the controlled character (its own appearance), a character with
// a stored appearance (the appearance and its five equipment files), a hero or a pet (a composite
// from their two composite values), any other agent (a copy of its view's body). The items come
// from the agent's inventory; the equipment display flags only matter for the controlled
// character. The highlight overlay is a child made on first use.
#include "qv/ui/game/agent/GmAgentDoll.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsScreens.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/const/CharData.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/controls/GmItemHelpers.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// Turns frame messages into a dressed figure of one agent. GmAgentDollProc owns a CAgentDoll per
// frame and passes messages numbered above the inner doll's range to OnMessage, which handles the
// frame's own messages and leaves the rest to OnBroadcast. SetAgent empties the slots, then sends
// looks, emblem, hide flags and items to the inner doll; later broadcasts redo just the step they
// touch. The steps read the agent and the emblem copy from the shared state, so both must be
// stored before a step runs. Drags are answered first by DragQuery, and Drop acts on that answer.
constexpr uint32_t AGENT_DOLL_SLOTS = 9;
constexpr uint32_t AGENT_DOLL_EMBLEM_WORDS = 7;
constexpr uint32_t AGENT_DOLL_STORED_EQUIP_FILES = 5;
constexpr uint32_t AGENT_DOLL_HERO_NARROW = 16;   // the hero the doll shows with its narrow view
constexpr uint32_t AGENT_DOLL_HERO_NONE = 38;
// A set bit hides a part, so the two masks compare directly: all ones leaves no part, while
// 0xFFFFFF70 is the complement of 0x8F.
constexpr uint32_t AGENT_DOLL_HIDE_ALL_PARTS = 0xFFFFFFFF;
constexpr uint32_t AGENT_DOLL_HIDE_BELOW_HEAD = 0xFFFFFF70;   // the head framing keeps parts 0x8F
constexpr uint32_t AGENT_DOLL_FRAMING_HEAD = 3;

// Drags the doll takes: storage gold and an inventory item, and its answers.
enum : uint32_t {
    // Types and answers are separate number spaces: 5 is an item as a drag type but the gold
    // answer as a result, so the two groups must not be mixed.
    AGENT_DOLL_DRAG_STORAGE_GOLD = 4,
    AGENT_DOLL_DRAG_ITEM = 5,
    AGENT_DOLL_DROP_GOLD = 5,
    AGENT_DOLL_DROP_ITEM = 6,
};

// Overlay: the two highlights, their art and layers.
enum : uint32_t {
    // The message ids are private to the overlay child, the 0x1 and 0x2 values are bits in its
    // user data, and the layers are bit positions in the rebuild mask.
    AGENT_DOLL_OVERLAY_MSG_FIRST = 70,
    AGENT_DOLL_OVERLAY_MSG_SECOND = 71,
    AGENT_DOLL_OVERLAY_FIRST = 0x1,
    AGENT_DOLL_OVERLAY_SECOND = 0x2,
    AGENT_DOLL_OVERLAY_ART_FIRST = GM_AGENT_DOLL_ART_HIGHLIGHT,
    AGENT_DOLL_OVERLAY_ART_SECOND = GM_AGENT_DOLL_ART_HIGHLIGHT_2,
    AGENT_DOLL_OVERLAY_LAYER_FIRST = 5,
    AGENT_DOLL_OVERLAY_LAYER_SECOND = 0,
};

// Doll flags: the emblem off and slots 4, 7 and 8 hidden.
enum : uint32_t {
    // These bits travel in the second word of GM_DOLL_MSG_SET_FLAGS. A set bit hides, the reverse
    // of the equipment display flags, where a set bit shows.
    AGENT_DOLL_FLAG_NO_EMBLEM = 0x1,
    AGENT_DOLL_FLAG_HIDE_4 = 0x2,
    AGENT_DOLL_FLAG_HIDE_7 = 0x4,
    AGENT_DOLL_FLAG_HIDE_8 = 0x8,
};

// A map flag that hides the outer armour unless the second says otherwise.
constexpr uint32_t AGENT_DOLL_MAP_FLAG_HIDE_ARMOUR = 0x40000;
// Wins over the hide flag: a map with both bits set, 0x40040000, leaves slots 7 and 8 to the
// player's own display flags.
constexpr uint32_t AGENT_DOLL_MAP_FLAG_SHOW_ARMOUR = 0x40000000;

// Made on FRAME_MSG_CREATE and deleted on FRAME_MSG_DESTROY, with its pointer kept in the frame's
// param. It owns the emblem array, which is allocated with new[] and so must go with delete[].
struct CAgentDoll {
    FrameId frame = 0;
    uint32_t agent = 0;
    uint32_t* emblem = nullptr;   // a copy of AGENT_DOLL_EMBLEM_WORDS words, or null
};

// Looks the child up by its code on each call instead of keeping its id, so state.frame must be
// set before any of the send helpers is used.
FrameId Doll(const CAgentDoll& state) {
    return FrameGetChild(state.frame, GM_AGENT_DOLL_CHILD_DOLL);
}

// The payload is either a pointer to a record or a plain value packed by FrameMsgWord, so it must
// not be dereferenced here. Records live on the caller's stack and are good for the length of the
// send.
void SendDoll(const CAgentDoll& state, uint32_t msgId, const void* payload) {
    FrameMsgSend(Doll(state), msgId, const_cast<void*>(payload), nullptr);
}

// Item 0 empties the slot. SetAgent and the unequip broadcast both rely on that.
void SetItem(const CAgentDoll& state, uint32_t slot, uint32_t item) {
    const GmDollItem record = {item, slot, 0};
    SendDoll(state, GM_DOLL_MSG_SET_ITEM, &record);
}

// Sends the address of the handle, not the handle itself, so the receiver reads an HHandle through
// the payload. A null composite is a valid argument and is used before a packed appearance is
// sent.
void ShowComposite(const CAgentDoll& state, uint32_t msgId, HHandle composite) {
    SendDoll(state, msgId, &composite);
}

// The test for 0 comes first so that a doll without an agent does not match when there is no
// controlled character and that id is 0 too.
bool AgentDollIsControlled(uint32_t agent) {
    return agent && agent == CharCliGetScreens().CharCliAgentGetControlled();
}

// Picks one source of looks and returns from its branch, so the order of the tests is the
// priority. It can run again for the same agent when a view or hero record turns up late, and it
// does not touch the inventory slots.
void ApplyComposite(const CAgentDoll& state) {
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t agent = state.agent;
    if (AgentDollIsControlled(agent)) {
        // The null composite goes ahead of the appearance word, here and in the stored branch,
        // because these two kinds of looks are sent as packed appearances and not as composites.
        ShowComposite(state, GM_DOLL_MSG_SHOW_COMPOSITE, nullptr);
        CpsSummary summary;
        CpsGetScreens().CpsGetSummary(&summary);
        SendDoll(state, GM_DOLL_MSG_SET_APPEARANCE, FrameMsgWord(summary.appearance));
        return;
    }
    if (const uint32_t* stored = client.CharCliAgentGetAppearanceData(agent)) {
        ShowComposite(state, GM_DOLL_MSG_SHOW_COMPOSITE, nullptr);
        SendDoll(state, GM_DOLL_MSG_SET_APPEARANCE, FrameMsgWord(stored[0]));
        for (uint32_t id = 0; id < AGENT_DOLL_STORED_EQUIP_FILES; ++id) {
            const uint32_t file = client.CharCliAgentGetEquipFile(agent, id);
            // The low half is the file and the high half travels beside it: 0x00030012 is sent as
            // {0x12, 3, colour}. An entry whose low half is 0 counts as empty, whatever its high
            // half holds.
            if (!(file & 0xFFFF))
                continue;
            const uint32_t item[3] = {file & 0xFFFF, file >> 16,
                                      client.CharCliAgentGetEquipColor(agent, id)};
            SendDoll(state, GM_DOLL_MSG_SET_COMPOSITE_ITEM, item);
        }
        return;
    }
    // AGENT_DOLL_HERO_NONE, 38, is the "not a hero" answer. Hero 0 therefore passes this test,
    // which a plain test for nonzero would turn away.
    const uint32_t hero = client.CharCliHeroFromAgent(agent);
    if (hero != AGENT_DOLL_HERO_NONE) {
        const CharCliHeroData* data = client.CharCliHeroGetData(hero);
        if (!data)
            return;   // activated before its pool record came
        // Words 5 and 6 of the pool record.
        HHandle composite = CpsGetScreens().CpsCreate(data->values[2], data->values[3]);
        ShowComposite(state,
                      hero == AGENT_DOLL_HERO_NARROW ? GM_DOLL_MSG_SHOW_COMPOSITE_NARROW
                                                     : GM_DOLL_MSG_SHOW_COMPOSITE,
                      composite);
        // CpsCreate's reference is dropped here once the message has been sent; the pet branch
        // below does the same.
        HandleReleaseSafe(composite);
        return;
    }
    CharCliPetRecord pet;
    if (client.CharCliPetFind(agent, &pet)) {
        HHandle composite = CpsGetScreens().CpsCreate(pet.value1, pet.value2);
        ShowComposite(state, GM_DOLL_MSG_SHOW_COMPOSITE, composite);
        HandleReleaseSafe(composite);
        return;
    }
    // The clone hands back a model as well as a composite. The doll needs just the composite, so
    // the model is released at once, before the early return, or it would leak when no composite
    // came.
    HHandle model = nullptr, composite = nullptr;
    AvGetScreens().AvCharCloneModel(agent, &model, &composite);
    HandleReleaseSafe(model);
    // An agent without a usable view leaves the doll as it was; AV_MSG_VIEW_CREATED for this agent
    // runs the whole choice again.
    if (!composite)
        return;
    ShowComposite(state, GM_DOLL_MSG_SHOW_COMPOSITE, composite);
    HandleRelease(composite);
}

// An emblem set by message takes precedence over the guild's. For an agent other than the
// controlled one and without a set emblem, the payload is null.
void ApplyEmblem(const CAgentDoll& state) {
    const uint32_t* emblem = state.emblem;
    // The guild's tabard is looked up afresh on each call and not stored in the state, so
    // state.emblem still tells a set emblem from a looked-up one, which ApplyDisplayFlags depends
    // on.
    if (!emblem && AgentDollIsControlled(state.agent)) {
        GuildCliScreens& guilds = GuildCliGetScreens();
        emblem = guilds.GuildCliGetTabard(guilds.GuildCliGetGuildId());
    }
    SendDoll(state, GM_DOLL_MSG_SET_EMBLEM, emblem);
}

// Builds the hide bits from the player's equipment display flags and the kind of map. Any other
// agent gets 0, so the player's choices do not change how a hero or pet is drawn.
uint32_t DisplayFlags(const CAgentDoll& state) {
    if (!AgentDollIsControlled(state.agent))
        return 0;
    const uint32_t equip = CharCliGetScreens().CharCliGetEquipFlags();
    MissionCliScreens& mission = MissionCliGetScreens();
    uint32_t flags = 0;
    // Turns a "shown" bit into a "hide" bit. With equip 0x2A in an outpost, 0x2, 0x8 and 0x20 are
    // set and 0x80 is not, so flags becomes 0x8; on a game map the same 0x2A has none of 0x1, 0x4,
    // 0x10 and 0x40, so flags becomes 0xF.
    const auto hideUnless = [&](uint32_t shown, uint32_t bit) {
        if (!(equip & shown))
            flags |= bit;
    };
    // Each choice has two neighbouring bits, the lower for game maps and the higher for outposts.
    // A new choice needs a bit in both cases.
    switch (mission.MissionCliGetMap()) {
        case MISSION_MAP_OUTPOST:
            hideUnless(0x2, AGENT_DOLL_FLAG_NO_EMBLEM);
            hideUnless(0x8, AGENT_DOLL_FLAG_HIDE_4);
            hideUnless(0x20, AGENT_DOLL_FLAG_HIDE_7);
            hideUnless(0x80, AGENT_DOLL_FLAG_HIDE_8);
            break;
        case MISSION_MAP_GAME: {
            hideUnless(0x1, AGENT_DOLL_FLAG_NO_EMBLEM);
            hideUnless(0x4, AGENT_DOLL_FLAG_HIDE_4);
            hideUnless(0x10, AGENT_DOLL_FLAG_HIDE_7);
            hideUnless(0x40, AGENT_DOLL_FLAG_HIDE_8);
            const uint32_t mapFlags = mission.MissionCliGetMapFlags();
            // Adds to the player's choices and takes none away: slots already hidden stay hidden,
            // and a map with the show bit does not bring them back.
            if ((mapFlags & AGENT_DOLL_MAP_FLAG_HIDE_ARMOUR) &&
                !(mapFlags & AGENT_DOLL_MAP_FLAG_SHOW_ARMOUR))
                flags |= AGENT_DOLL_FLAG_HIDE_7 | AGENT_DOLL_FLAG_HIDE_8;
            break;
        }
        // On other kinds of map flags stays 0 and the display choices have no effect.
        default:
            break;
    }
    return flags;
}

// A set emblem has to be visible, so its hide bit is cleared and slots 7 and 8 are hidden instead.
// With flags 0x3 the result is 0xE: slot 4 keeps the player's choice.
void ApplyDisplayFlags(const CAgentDoll& state) {
    uint32_t flags = DisplayFlags(state);
    if (state.emblem)
        flags =
            (flags & ~AGENT_DOLL_FLAG_NO_EMBLEM) | AGENT_DOLL_FLAG_HIDE_7 | AGENT_DOLL_FLAG_HIDE_8;
    // The first word has all bits set and the second holds the values, so bits that are 0 in flags
    // are sent along too and an earlier hide can be undone.
    const uint32_t masks[2] = {0xFFFFFFFF, flags};
    SendDoll(state, GM_DOLL_MSG_SET_FLAGS, masks);
}

// The equipment in the agent's inventory; a stored appearance brings its own armour.
void Dress(const CAgentDoll& state) {
    // May be 0 for an agent without an inventory; the loop then sends item 0 for its slots.
    const uint32_t inventory = GmItemAgentGetInventory(state.agent);
    const bool stored = CharCliGetScreens().CharCliAgentGetAppearanceData(state.agent) != nullptr;
    ItemCliScreens& items = ItemCliGetScreens();
    // With a stored appearance just slots 0 and 1 come from the inventory. Going on to slot 8
    // would send item 0 or inventory armour over the equipment files that ApplyComposite has just
    // sent.
    for (uint32_t slot = 0; slot < (stored ? 2 : AGENT_DOLL_SLOTS); ++slot) {
        // Stays or returns to 0 when there is no inventory, the slot is not to be shown or the
        // lookup fails, so a slot is emptied instead of keeping its former item.
        uint32_t item = 0;
        if (!inventory || !items.ItemCliGetEquippedShown(inventory, slot) ||
            !items.ItemCliGetEquippedItem(inventory, slot, &item))
            item = 0;
        SetItem(state, slot, item);
    }
}

// Changes the agent and rebuilds the doll from scratch. The new id is stored before the Apply
// steps and Dress because they read it from the state; agent 0 hides the doll and drops its tip.
void SetAgent(CAgentDoll& state, uint32_t agent) {
    // Sending the same agent again does no work, so this message cannot be used to force a
    // refresh.
    if (agent == state.agent)
        return;
    state.agent = agent;
    const FrameId doll = Doll(state);
    FrameShow(doll, agent != 0);
    if (!agent) {
        FrameClearTip(doll);
        return;
    }
    // All nine slots are emptied first because Dress fills just two for a stored appearance;
    // without this, slots 2 to 8 would still hold the previous agent's items.
    for (uint32_t slot = 0; slot < AGENT_DOLL_SLOTS; ++slot)
        SetItem(state, slot, 0);
    ApplyComposite(state);
    ApplyEmblem(state);
    ApplyDisplayFlags(state);
    Dress(state);
    if (!FrameTestStyles(state.frame, GM_AGENT_DOLL_STYLE_NAME_TIP))
        return;
    const char16_t* name = CharCliGetScreens().CharCliAgentGetName(agent);
    if (!name)
        return;
    // The size is in bytes: the coded length of the name in 16-bit words, times two.
    FrameSetTip(doll, 0, UiTipTextProc, const_cast<char16_t*>(name),
                uint32_t(TextCodedWords(name) * sizeof(char16_t)));
    const Vector2 offset = {0, 0};
    FrameSetTipPlacement(doll, 4, 2, &offset);
}

// Replaces the owned copy; null drops it and lets ApplyEmblem fall back to the guild tabard for
// the controlled character. The display flags are sent again because they depend on whether an
// emblem is set.
void SetEmblem(CAgentDoll& state, const uint32_t* emblem) {
    delete[] state.emblem;
    state.emblem = nullptr;
    if (emblem) {
        state.emblem = new uint32_t[AGENT_DOLL_EMBLEM_WORDS];
        memcpy(state.emblem, emblem, AGENT_DOLL_EMBLEM_WORDS * sizeof(uint32_t));
    }
    ApplyEmblem(state);
    ApplyDisplayFlags(state);
}

// Both the agent and the inventory must be nonzero; otherwise an event with inventory 0 would
// match an agent that has no inventory.
bool IsThisInventory(const CAgentDoll& state, uint32_t inventory) {
    return state.agent && inventory && inventory == GmItemAgentGetInventory(state.agent);
}

// Answers whether the doll would take the drag by writing to the result the drag points at. A
// refusal leaves that word untouched, so its earlier value stands.
void DragQuery(const CAgentDoll& state, const FrameDragMsg* drag) {
    auto* result = reinterpret_cast<uint32_t*>(drag->result);
    const auto* words = static_cast<const uint32_t*>(drag->data);
    // There is nowhere to write an answer without a result, and no one to receive the item without
    // an agent.
    if (!result || !state.agent)
        return;
    if (drag->type == AGENT_DOLL_DRAG_STORAGE_GOLD) {
        // Storage gold waits for the gold entry's withdrawal limit; the doll takes none yet.
        return;
    }
    if (drag->type != AGENT_DOLL_DRAG_ITEM || !words)
        return;
    ItemCliScreens& items = ItemCliGetScreens();
    const uint32_t item = words[0];
    if (!GmItemAgentGetInventory(state.agent) || !items.ItemCliIsEquippable(item))
        return;
    // A hero's armour is its own: it takes only weapons.
    const uint32_t slot = items.ItemCliGetEquipSlot(item);
    // Slots 0 and 1 pass for any agent. An item for slot 4 passes for an agent that is not a hero
    // and is refused for one that is.
    if (slot <= 1 || CharCliGetScreens().CharCliHeroFromAgent(state.agent) == AGENT_DOLL_HERO_NONE)
        *result = AGENT_DOLL_DROP_ITEM;
}

// Trusts the answer DragQuery left in the result and does not repeat its tests. The doll's slots
// are not changed here; it asks for the use by broadcast, and an ITEM_UI_MSG_EQUIPPED for its
// inventory is what alters them.
void Drop(const CAgentDoll& state, const FrameDragMsg* drag) {
    const auto* result = reinterpret_cast<const uint32_t*>(drag->result);
    const auto* words = static_cast<const uint32_t*>(drag->data);
    if (drag->type == AGENT_DOLL_DRAG_ITEM && result && *result == AGENT_DOLL_DROP_ITEM && words)
        FrameBroadcastSend<GM_MSG_USE_ITEM_ON_AGENT>(GmMsgUseItemOnAgent{words[0], state.agent});
}

// Filters the registered broadcasts down to those that concern the current agent. A doll without
// an agent ignores them, since each case tests for one directly or through a helper.
void OnBroadcast(CAgentDoll& state, uint32_t msgId, void* payload) {
    switch (msgId) {
        case AV_MSG_VIEW_CREATED:
            if (state.agent && FrameBroadcastRead<AV_MSG_VIEW_CREATED>(payload) == state.agent)
                ApplyComposite(state);
            break;
        // The hero's record may arrive after SetAgent, where ApplyComposite gave up for want of
        // data; this is the second chance to show the hero.
        case UI_MSG_HERO_VALUE:
            if (state.agent && FrameBroadcastRead<UI_MSG_HERO_VALUE>(payload)->agent == state.agent)
                ApplyComposite(state);
            break;
        // Just the controlled character's flags depend on the display choices, so other dolls have
        // no reason to send theirs again.
        case UI_MSG_VISIBILITY:
            if (AgentDollIsControlled(state.agent))
                ApplyDisplayFlags(state);
            break;
        case GUILD_UI_MSG_HALL_JOINED:
        case GUILD_UI_MSG_HALL_LEFT:
        case GUILD_UI_MSG_TABARD:
            if (state.agent)
                ApplyEmblem(state);
            break;
        // The slot limit keeps out inventory slots the doll does not have. An item that is
        // equipped but not active is drawn as an empty slot.
        case ITEM_UI_MSG_EQUIPPED: {
            const auto* equipped = FrameBroadcastRead<ITEM_UI_MSG_EQUIPPED>(payload);
            if (IsThisInventory(state, equipped->inventory) &&
                equipped->equipSlot < AGENT_DOLL_SLOTS)
                SetItem(state, equipped->equipSlot, equipped->active ? equipped->item : 0);
            break;
        }
        case ITEM_UI_MSG_UNEQUIPPED: {
            const auto* removed = FrameBroadcastRead<ITEM_UI_MSG_UNEQUIPPED>(payload);
            if (IsThisInventory(state, removed->inventory) && removed->equipSlot < AGENT_DOLL_SLOTS)
                SetItem(state, removed->equipSlot, 0);
            break;
        }
        default:
            break;
    }
}

// Keeps its whole state as two bits in the frame's user data, so it needs no allocation and no
// cleanup on destroy. The two messages change the bits, and the content rebuild draws from them.
uint32_t GmAgentDollOverlayProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            FrameSetUserData(hdr->frameId, 0);
            break;
        case AGENT_DOLL_OVERLAY_MSG_FIRST:
        case AGENT_DOLL_OVERLAY_MSG_SECOND: {
            const uint32_t bit = hdr->msgId == AGENT_DOLL_OVERLAY_MSG_FIRST
                                     ? AGENT_DOLL_OVERLAY_FIRST
                                     : AGENT_DOLL_OVERLAY_SECOND;
            const uint32_t old = uint32_t(FrameGetUserData(hdr->frameId));
            // With both highlights on, bits is 0x3; turning the first off leaves 0x2. Repeating a
            // state gives the same bits, and then the content is not invalidated.
            const uint32_t bits = FrameMsgValue(payload) ? old | bit : old & ~bit;
            if (bits != old) {
                FrameSetUserData(hdr->frameId, bits);
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        // A rebuild may ask for some of the layers only, so each highlight needs both its layer
        // bit in the mask (1 << 0 or 1 << 5) and its own state bit. The art reaches 4 units beyond
        // the client on each side.
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const uint32_t bits = uint32_t(FrameGetUserData(hdr->frameId));
            const RectF& client = params->clientRect;
            const RectF rect = {client.x0 - 4, client.y0 - 4, client.x1 + 4, client.y1 + 4};
            const uint32_t dims[2] = {32, 32};
            if ((params->layers & (1u << AGENT_DOLL_OVERLAY_LAYER_SECOND)) &&
                (bits & AGENT_DOLL_OVERLAY_SECOND))
                FrameContentAddArtFrame(hdr->frameId, &rect,
                                        UiArtPath(AGENT_DOLL_OVERLAY_ART_SECOND).path, dims, 7, 26,
                                        AGENT_DOLL_OVERLAY_LAYER_SECOND, nullptr);
            if ((params->layers & (1u << AGENT_DOLL_OVERLAY_LAYER_FIRST)) &&
                (bits & AGENT_DOLL_OVERLAY_FIRST))
                FrameContentAddArtFrame(hdr->frameId, &rect,
                                        UiArtPath(AGENT_DOLL_OVERLAY_ART_FIRST).path, dims, 14, 26,
                                        AGENT_DOLL_OVERLAY_LAYER_FIRST, nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The first highlight message creates the overlay, even one that turns a highlight off; later
// messages find it by its child code. The payload is passed on unread.
void Highlight(CAgentDoll& state, uint32_t msgId, void* payload) {
    FrameId overlay = FrameGetChild(state.frame, GM_AGENT_DOLL_CHILD_OVERLAY);
    if (!overlay) {
        overlay = FrameCreate(state.frame, 0x80, GM_AGENT_DOLL_CHILD_OVERLAY,
                              GmAgentDollOverlayProc, nullptr, nullptr);
        FrameSetDepth(overlay, 2);
    }
    FrameMsgSend(overlay, msgId, payload, nullptr);
}

// Stores the frame id first, as the helpers find the doll through it. The children get depths 0
// for the doll and 1 for the frame art, and Highlight later puts the overlay at 2.
void Create(FrameId frame, CAgentDoll& state) {
    state.frame = frame;
    if (FrameTestStyles(frame, GM_AGENT_DOLL_STYLE_FRAME_ART)) {
        const FrameId art =
            FrameCreate(frame, 0x80, GM_AGENT_DOLL_CHILD_FRAME_ART, FrameDefProc, nullptr, nullptr);
        FramePushClass(art, UiCtlFrameArtProc, UI_FRAME_ART_NO_INSETS);
        FrameSetDepth(art, 1);
        FrameMouseSetFlags(art, 0, uint32_t(-1));
    }
    // The two creation styles differ by 0x1000, the same value as the outer frame's background
    // style: 0x4080 without it, 0x5080 with it.
    const bool background = FrameTestStyles(frame, AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    const FrameId doll = FrameCreate(frame, background ? 0x5080 : 0x4080, GM_AGENT_DOLL_CHILD_DOLL,
                                     GmDollProc, nullptr, nullptr);
    FrameSetDepth(doll, 0);
    // Stays hidden until SetAgent gets a nonzero agent.
    FrameShow(doll, 0);
    FrameMouseSetFlags(frame, 8, 0);
    // This list must match the cases in OnBroadcast: a case whose message is not registered here
    // would not be told of that broadcast.
    for (const uint32_t msg : {uint32_t(AV_MSG_VIEW_CREATED), uint32_t(UI_MSG_HERO_VALUE),
                               uint32_t(UI_MSG_VISIBILITY), uint32_t(GUILD_UI_MSG_HALL_JOINED),
                               uint32_t(GUILD_UI_MSG_HALL_LEFT), uint32_t(GUILD_UI_MSG_TABARD),
                               uint32_t(ITEM_UI_MSG_EQUIPPED), uint32_t(ITEM_UI_MSG_UNEQUIPPED)})
        FrameMsgRegister(frame, msg);
}

// Broadcasts arrive through the same path as the frame's own messages, so ids not known here go on
// to OnBroadcast instead of being dropped.
void OnMessage(CAgentDoll& state, uint32_t msgId, void* payload) {
    switch (msgId) {
        case GM_AGENT_DOLL_MSG_SET_AGENT:
            SetAgent(state, FrameMsgValue(payload));
            break;
        // The inner doll gets its background bit at creation and not later, so the style must
        // already be on the frame when it is made.
        case GM_AGENT_DOLL_MSG_BACKGROUND:
            ASSERT_TEXT(FrameTestStyles(state.frame, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                        "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
            SendDoll(state, GM_DOLL_MSG_BACKGROUND_COLOR, payload);
            if (!state.agent) {
                // The default figure, all of it hidden: the background alone.
                SendDoll(state, GM_DOLL_MSG_SET_APPEARANCE,
                         FrameMsgWord(CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 1)));
                SendDoll(state, GM_DOLL_MSG_HIDE_PARTS, FrameMsgWord(AGENT_DOLL_HIDE_ALL_PARTS));
            }
            break;
        case GM_AGENT_DOLL_MSG_HIGHLIGHT:
            Highlight(state, AGENT_DOLL_OVERLAY_MSG_FIRST, payload);
            break;
        case GM_AGENT_DOLL_MSG_HIGHLIGHT_2:
            Highlight(state, AGENT_DOLL_OVERLAY_MSG_SECOND, payload);
            break;
        case GM_AGENT_DOLL_MSG_SET_CONTROL:
            SendDoll(state, GM_DOLL_MSG_SET_CONTROL, payload);
            break;
        case GM_AGENT_DOLL_MSG_SET_EMBLEM:
            SetEmblem(state, static_cast<const uint32_t*>(payload));
            break;
        // Sends the framing and then a matching parts mask: {3, 1} sends 0xFFFFFF70, while {3, 0}
        // or any other row sends 0. The payload must hold two words and may not be null.
        case GM_AGENT_DOLL_MSG_SET_FRAMING: {
            const auto* framing = static_cast<const uint32_t*>(payload);
            SendDoll(state, GM_DOLL_MSG_SET_FRAMING, framing);
            const bool head = framing[0] == AGENT_DOLL_FRAMING_HEAD && framing[1];
            SendDoll(state, GM_DOLL_MSG_HIDE_PARTS,
                     FrameMsgWord(head ? AGENT_DOLL_HIDE_BELOW_HEAD : 0));
            break;
        }
        default:
            OnBroadcast(state, msgId, payload);
            break;
    }
}

}   // namespace

// The state is null before create and after destroy, so the cases test it before use. Own messages
// and broadcasts still reach the base procedure after they are handled.
uint32_t GmAgentDollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* state = static_cast<CAgentDoll*>(hdr->param ? *hdr->param : nullptr);
    // Messages in the inner doll's range must go through this frame's own messages; sent here
    // directly they stop at the assertion instead of being passed on.
    ASSERT_TEXT(
        !(hdr->msgId >= GM_DOLL_MSG_HOLD_ANIMATION && hdr->msgId <= GM_DOLL_MSG_SET_COMPOSITE_ITEM),
        "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            state = new CAgentDoll;
            *hdr->param = state;
            Create(hdr->frameId, *state);
            return 0;
        case FRAME_MSG_DESTROY:
            // The emblem goes first, as CAgentDoll has no destructor to free it. The param is then
            // cleared so that a later message sees no state instead of a freed one.
            if (state) {
                delete[] state->emblem;
                delete state;
                *hdr->param = nullptr;
            }
            break;
        case FRAME_MSG_DROP:
            if (state)
                Drop(*state, static_cast<const FrameDragMsg*>(payload));
            return 0;
        case FRAME_MSG_DRAG_OVER:
            if (state)
                DragQuery(*state, static_cast<const FrameDragMsg*>(payload));
            return 0;
        // Relays the inner doll's press and hover to the parent under this frame's own ids with p1
        // unchanged. Its other notifications end here, while those of the other children go to the
        // base.
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode != GM_AGENT_DOLL_CHILD_DOLL)
                break;
            if (notify->notifyId == GM_DOLL_NOTIFY_MOUSE_DOWN)
                FrameMsgNotify(hdr->frameId, GM_AGENT_DOLL_NOTIFY_PRESSED, notify->p1, 0);
            else if (notify->notifyId == GM_DOLL_NOTIFY_HOVER)
                FrameMsgNotify(hdr->frameId, GM_AGENT_DOLL_NOTIFY_HOVER, notify->p1, 0);
            return 0;
        }
        default:
            // Own ids start at 84 and must stay above the inner doll's last id, or they would
            // never get past this test. Lower ids go straight to the base.
            if (state && hdr->msgId > GM_DOLL_MSG_SET_COMPOSITE_ITEM)
                OnMessage(*state, hdr->msgId, payload);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
