// The heroes facet. Invariants:
// 1. The pool holds heroes 1 to 37 only, each once (HeroDataAdd); a pool record lives until the
//    reset.
// 2. An active record's hero is in the pool, whose record names the active record's agent
//    (HeroActivate); deactivation and forgetting clear it again.
// The server reports a hero's pool record before activating it; an activation of a hero not in
// the pool, like every duplicate or missing record, is logged and changes nothing.
#include "qv/char/cli/CharCliHero.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliHeroInt.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/Const.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Server records arrive at the stubs in s_heroMsgs, which unpack them and pass the fields to one
// operation each. The operations change two sorted vectors in the character client's context, the
// pool keyed by hero and the active list keyed by agent, and most then broadcast the changed
// record to the UI. Activation links the two lists through the agent stored in the pool record, so
// the pool record has to come first. The look section fills a hero's appearance from the player's
// own equipment, and the API section reads both lists.
static_assert(uint32_t(CONST_HEROES) == 38, "hero ids stop below HEROES");

static CharCliHeroes& CharHeroes() {
    return CharCliCtx().heroes;
}

// Binary search for the first record whose agent is not below the one asked for, so the result
// doubles as the insertion point. It may be the end or another agent's record, and callers compare
// before using it. With agents 5 and 9 active, asking for 7 gives the slot of 9, and inserting
// there keeps the order.
static std::vector<CharCliHeroActive>::iterator CharHeroActiveSlot(CharCliHeroes& heroes,
                                                                   uint32_t agent) {
    return std::lower_bound(heroes.active.begin(), heroes.active.end(), agent,
                            [](const CharCliHeroActive& h, uint32_t a) { return h.agent < a; });
}

static std::vector<CharCliHeroData>::iterator CharHeroPoolSlot(CharCliHeroes& heroes,
                                                               uint32_t hero) {
    return std::lower_bound(heroes.pool.begin(), heroes.pool.end(), hero,
                            [](const CharCliHeroData& h, uint32_t id) { return h.hero < id; });
}

// The pointer leads into the vector, so an insertion, an erasure or the reset can invalidate it.
// Use it at once and do not keep it.
static CharCliHeroActive* CharHeroActive(uint32_t agent) {
    CharCliHeroes& heroes = CharHeroes();
    auto it = CharHeroActiveSlot(heroes, agent);
    return it != heroes.active.end() && it->agent == agent ? &*it : nullptr;
}

static CharCliHeroData* CharHeroData(uint32_t hero) {
    CharCliHeroes& heroes = CharHeroes();
    auto it = CharHeroPoolSlot(heroes, hero);
    return it != heroes.pool.end() && it->hero == hero ? &*it : nullptr;
}

// The pool record an update names; a missing one is logged with the update's name.
static CharCliHeroData* CharHeroDataFor(uint32_t hero, const char* operation) {
    CharCliHeroData* data = CharHeroData(hero);
    if (!data)
        LogMsg(2, "%s (hero %d): Hero not in hero pool", operation, hero);
    return data;
}

static void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    CharCliHeroes& heroes = CharHeroes();
    auto it = CharHeroActiveSlot(heroes, agent);
    if (it != heroes.active.end() && it->agent == agent) {
        LogMsg(2,
               "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already "
               "activated",
               hero, agent, inventoryId, aiMode);
        return;
    }
    // This lookup leaves the active list alone, so the slot found above is still valid for the
    // insertion below.
    CharCliHeroData* data = CharHeroData(hero);
    if (!data) {
        LogMsg(2,
               "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero "
               "pool",
               hero, agent, inventoryId, aiMode);
        return;
    }
    // Linked before the broadcast, so that a listener looking the hero up in the pool already
    // finds its agent.
    data->agent = agent;
    // The insertion may move the vector's storage, so the iterator is taken anew from its result.
    // The point starts at infinity, meaning no order yet; plane, fourth and target start at 0.
    it = heroes.active.insert(
        it, CharCliHeroActive{hero, agent, inventoryId, aiMode, CHAR_INF, CHAR_INF, 0, 0, 0});
    CharCliUi::Send<UI_MSG_HERO_ACTIVATED>(*it);
}

// Ends the agent's activation, broadcasting a copy of the record; false when it had none.
static bool CharHeroDeactivate(CharCliHeroes& heroes, uint32_t agent) {
    auto it = CharHeroActiveSlot(heroes, agent);
    if (it == heroes.active.end() || it->agent != agent)
        return false;
    // The erasure destroys the record, so the copy supplies both the hero for the pool lookup and
    // the payload of the broadcast, which goes out once the lists no longer show the activation.
    CharCliHeroActive copy = *it;
    auto data = CharHeroPoolSlot(heroes, copy.hero);
    if (data != heroes.pool.end() && data->hero == copy.hero)
        data->agent = 0;
    heroes.active.erase(it);
    CharCliUi::Send<UI_MSG_HERO_DEACTIVATED>(copy);
    return true;
}

// Only the server's message logs a missing activation. CharCliHeroForget shares the work but
// ignores the result, because a forgotten agent need not be a hero.
static void HeroDeactivate(uint32_t agent) {
    if (!CharHeroDeactivate(CharHeroes(), agent))
        LogMsg(2, "HeroDeactivate (agent %d): Hero not activated", agent);
}

static void HeroDataAdd(const CharCliHeroData& record) {
    CharCliHeroes& heroes = CharHeroes();
    if (record.hero == 0 || record.hero >= CONST_HEROES) {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): heroData", record.hero, record.level);
        return;
    }
    auto it = CharHeroPoolSlot(heroes, record.hero);
    if (it != heroes.pool.end() && it->hero == record.hero) {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): Hero already added", record.hero, record.level);
        return;
    }
    // Inserted at its sorted place, which the binary searches depend on. Records from the stubs
    // carry agent 0 here until HeroActivate fills it in.
    it = heroes.pool.insert(it, record);
    CharCliUi::Send<UI_MSG_HERO_ADDED>(*it);
}

// Changes the one flag bit and keeps the others. The broadcast goes out even if the hero was
// already in the requested state.
static void CharHeroSetDisabled(uint32_t hero, bool disabled) {
    CharCliHeroData* data = CharHeroDataFor(hero, disabled ? "HeroDisable" : "HeroEnable");
    if (!data)
        return;
    if (disabled)
        data->flags |= CHAR_HERO_FLAG_DISABLED;
    else
        data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    if (disabled)
        CharCliUi::Send<UI_MSG_HERO_DISABLED>(*data);
    else
        CharCliUi::Send<UI_MSG_HERO_ENABLED>(*data);
}

void HeroDisable(uint32_t hero) {
    CharHeroSetDisabled(hero, true);
}

static void HeroEnable(uint32_t hero) {
    CharHeroSetDisabled(hero, false);
}

static void CharCliHeroSetValue(uint32_t hero, uint32_t value) {
    CharCliHeroData* data = CharHeroDataFor(hero, "CharCliHeroSetValue");
    if (!data)
        return;
    data->values[3] = value;
    CharCliUi::Send<UI_MSG_HERO_VALUE>(*data);
}

// An agent without an activation is passed over without a log, since the stub offers the same
// message to the pets as well. The same holds for CharCliHeroSetTarget.
static void CharCliHeroSetAiMode(uint32_t agent, uint32_t mode) {
    if (CharCliHeroActive* active = CharHeroActive(agent)) {
        active->aiMode = mode;
        CharCliUi::Send<UI_MSG_HERO_AI_MODE>(*active);
    }
}

static void CharCliHeroSetTarget(uint32_t agent, uint32_t target) {
    if (CharCliHeroActive* active = CharHeroActive(agent)) {
        active->target = target;
        CharCliUi::Send<UI_MSG_HERO_TARGET>(*active);
    }
}

static void CommandMoveToPoint(uint32_t agent, float x, float y, uint32_t plane) {
    CharCliHeroActive* active = CharHeroActive(agent);
    if (!active) {
        LogMsg(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", agent, x, y);
        return;
    }
    active->x = x;
    active->y = y;
    active->plane = plane;
    active->fourth = 0;
    // The payload is built from the order itself and is not the active record, unlike the AI mode
    // and target broadcasts.
    CharCliUi::Send<UI_MSG_HERO_MOVE_ORDER>({agent, x, y, plane, 0});
}

// The level is kept in the pool record, so the agent is first resolved to its hero through the
// active list. No broadcast follows.
void CharCliHeroSetLevel(uint32_t agent, uint32_t level) {
    const CharCliHeroActive* active = CharHeroActive(agent);
    if (!active)
        return;
    if (CharCliHeroData* data = CharHeroData(active->hero))
        data->level = level;
}

// Drops both lists together without a deactivation broadcast for the heroes still active. Pointers
// handed out earlier are dead afterwards.
void CharCliHeroReset(CharCliHeroes& heroes) {
    heroes.active.clear();
    heroes.pool.clear();
}

void CharCliHeroForget(CharCliHeroes& heroes, uint32_t agent) {
    CharHeroDeactivate(heroes, agent);
}

// ---- The player's look ----
enum : uint32_t {
    CHAR_EQUIP_LOOK_FIRST = 2,   // equipment slots 2 to 6 give look words 1 to 5
    CHAR_EQUIP_COSTUME_BODY = 7,
    CHAR_EQUIP_COSTUME_HAT = 8,
    // Bits of CharCliGetEquipFlags. A costume is used only when its bit is set and its slot also
    // holds a known item.
    CHAR_EQUIP_FLAG_COSTUME_BODY = 0x10,
    CHAR_EQUIP_FLAG_COSTUME_HAT = 0x40,
};

// The look of the item in an equipment slot; false for an empty slot.
static bool CharHeroSlotLook(uint32_t slot, CharCliItemLook* look) {
    const CharCliOuterProcs& outer = CharCliOuter();
    const uint32_t item = outer.ItemCliGetEquippedItem(slot);
    // Item 0 means an empty slot and ends the test before the item client is asked. The look may
    // be unset when the result is false, so read it only after true.
    return item && outer.ItemCliGetData(item, look);
}

// Lays the player's costumes over look words already taken from the equipment; whatever has no
// costume keeps its equipment look.
static void CharHeroTakeCostumes(CharCliHeroData& data) {
    const uint32_t primary = CharCliAgentGetPrimaryProfession(CharCliAgentGetControlled());
    if (primary == 0 || primary >= CHAR_PROFESSIONS)
        return;   // costumes dress professions 1 to 10 only
    // The costume tables count professions from 0, so primary 1 becomes 0 and 10 becomes 9.
    const uint32_t profession = primary - 1;
    const uint32_t flags = CharCliGetEquipFlags();
    CharCliItemLook costume;
    if ((flags & CHAR_EQUIP_FLAG_COSTUME_BODY) &&
        CharHeroSlotLook(CHAR_EQUIP_COSTUME_BODY, &costume)) {
        // Set 0 means the item belongs to no body set, and the equipment look stays.
        if (const uint32_t set = ConstCostumeFindBodySet(costume.fileId, 0)) {
            // Look words 1, 2, 4 and 5 wear costume slots 3, 1, 0 and 2.
            static const uint32_t s_looks[][2] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
            for (const auto& [look, costumeSlot] : s_looks) {
                // The shift binds tighter than the bitwise or: file 0x1234 with dye 5 gives
                // 0x51234. The dye and colour come from the worn costume item, the file from the
                // set's piece for this profession.
                data.lookFiles[look] = ConstCostumeGetBodySlotItem(set, costumeSlot, profession) |
                                       costume.dyeByte << 16;
                data.lookColors[look] = costume.colour;
            }
        }
    }
    // The hat table covers COSTUME_HAT_PROFESSIONS professions, so the index is checked before it
    // is used there.
    if ((flags & CHAR_EQUIP_FLAG_COSTUME_HAT) && profession < COSTUME_HAT_PROFESSIONS &&
        CharHeroSlotLook(CHAR_EQUIP_COSTUME_HAT, &costume)) {
        if (const uint32_t set = ConstCostumeFindHatSet(costume.fileId, 0)) {
            // Index 2 is look word 3, the one the body costume leaves out, so the two costumes
            // never overwrite each other.
            data.lookFiles[2] = ConstCostumeGetHatProfessionItem(set, profession) | costume.dyeByte
                                                                                        << 16;
            data.lookColors[2] = costume.colour;
        }
    }
}

void CharCliHeroSetLook(uint32_t hero, uint32_t hasLook) {
    CharCliHeroData* data = CharHeroDataFor(hero, "CharCliHeroSetLook");
    if (!data)
        return;
    // Stored ahead of both early returns, so the flag is kept even when no look can be built.
    data->hasLook = hasLook;
    // Taking the look away clears files and colours but leaves the name in place, so readers must
    // test hasLook before using it.
    if (!hasLook) {
        std::fill(std::begin(data->lookFiles), std::end(data->lookFiles), 0);
        std::fill(std::begin(data->lookColors), std::end(data->lookColors), 0);
        return;
    }
    if (!CharCliOuter().ItemCliGetInventoryId())
        return;
    for (uint32_t look = 0; look < CHAR_HERO_LOOKS; ++look) {
        CharCliItemLook item;
        const bool worn = CharHeroSlotLook(CHAR_EQUIP_LOOK_FIRST + look, &item);
        // Look 0 reads slot 2 and look 4 reads slot 6. An empty slot writes 0, so nothing of an
        // earlier look remains.
        data->lookFiles[look] = worn ? item.fileId | item.dyeByte << 16 : 0;
        data->lookColors[look] = worn ? item.colour : 0;
    }
    // Must follow the loop, which writes all five look words and would otherwise overwrite the
    // costumes.
    CharHeroTakeCostumes(*data);
    const char16_t* name = CharCliPlayerGetPlainNameAlt(CharCliOuter().MissionCliGetPlayerId());
    StrCopy(data->name, name ? name : u"", CHAR_HERO_NAME_CHARS);
}

// ---- API ----
const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor) {
    // The cursor is a plain index into the vector. If the record just returned is erased during a
    // walk, the later ones move down and the next one is skipped.
    return CharCliEnumNext(CharHeroes().active, cursor);
}

const CharCliHeroData* CharCliHeroPoolEnum(uint32_t* cursor) {
    return CharCliEnumNext(CharHeroes().pool, cursor);
}

uint32_t CharCliHeroCount() {
    return uint32_t(CharHeroes().active.size());
}

uint32_t CharCliHeroPoolCount() {
    return uint32_t(CharHeroes().pool.size());
}

const CharCliHeroData* CharCliHeroGetData(uint32_t hero) {
    return CharHeroData(hero);
}

const CharCliHeroActive* CharCliHeroFindByAgent(uint32_t agent) {
    return CharHeroActive(agent);
}

// Answers 0 or 1, and 0 also for a hero not in the pool.
uint32_t CharCliHeroTestDisabled(uint32_t hero) {
    const CharCliHeroData* data = CharHeroData(hero);
    return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

// ---- Message stubs ----

// The words of 114, which 115 begins with.
struct CharHeroMsgAdd {
    // Laid directly over the received record, so the order and width of these nine words must
    // match the message definition.
    uint32_t id, hero, level, values[5], disabled;
};

static CharCliHeroData CharHeroRecord(const CharHeroMsgAdd& msg) {
    // Zeroing leaves the agent at 0, the look words clear and the name empty, which is all that
    // message 114 needs.
    CharCliHeroData record = {};
    record.hero = msg.hero;
    record.level = msg.level;
    memcpy(record.values, msg.values, sizeof record.values);
    // Any nonzero word becomes the single flag bit; the raw value is not stored.
    record.flags = msg.disabled ? uint32_t(CHAR_HERO_FLAG_DISABLED) : 0u;
    return record;
}

static int CharHeroRecvAiMode(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // Word 0 is the message id, so the arguments start at w[1] in this and the other stubs.
    CharCliHeroSetAiMode(w[1], w[2]);
    CharCliPetSetAiMode(w[1], w[2]);   // a pet's mode arrives the same way
    return 1;
}

static int CharHeroRecvTarget(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliHeroSetTarget(w[1], w[2]);
    CharCliPetSetTarget(w[1], w[2]);
    return 1;
}

static int CharHeroRecvMoveTo(const void* record, void*) {
    // A struct instead of a word array, because the point arrives as floats.
    struct Msg {
        uint32_t id, agent;
        float x, y;
        uint32_t plane;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CommandMoveToPoint(msg.agent, msg.x, msg.y, msg.plane);
    return 1;
}

static int CharHeroRecvActivate(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    HeroActivate(w[1], w[2], w[3], w[4]);
    return 1;
}

static int CharHeroRecvAdd(const void* record, void*) {
    HeroDataAdd(CharHeroRecord(*static_cast<const CharHeroMsgAdd*>(record)));
    return 1;
}

static int CharHeroRecvAddLook(const void* record, void*) {
    struct Msg {
        CharHeroMsgAdd add;
        uint32_t hasLook, files[CHAR_HERO_LOOKS], colours[CHAR_HERO_LOOKS];
        char16_t name[32];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliHeroData data = CharHeroRecord(msg.add);
    data.hasLook = msg.hasLook;
    memcpy(data.lookFiles, msg.files, sizeof data.lookFiles);
    memcpy(data.lookColors, msg.colours, sizeof data.lookColors);
    // The record's name field has 32 units but the hero's only 20, so the copy is bounded by the
    // destination. Without a look the name stays empty, though files and colours are copied either
    // way.
    if (data.hasLook)
        StrCopy(data.name, msg.name, CHAR_HERO_NAME_CHARS);
    HeroDataAdd(data);
    return 1;
}

static int CharHeroRecvDeactivate(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    HeroDeactivate(w[1]);
    return 1;
}

static int CharHeroRecvDisable(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    HeroDisable(w[1]);
    return 1;
}

static int CharHeroRecvEnable(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    HeroEnable(w[1]);
    return 1;
}

static int CharHeroRecvValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliHeroSetValue(w[1], w[2]);
    return 1;
}

// Each row joins a message definition, its length and its stub. R takes the length with std::size,
// so a definition must be visible here as an array, not a pointer.
static const MsgRecvEntry s_heroMsgs[] = {
    R(CHAR_MSG_HERO_AI_MODE_DEF, CharHeroRecvAiMode),
    R(CHAR_MSG_HERO_TARGET_DEF, CharHeroRecvTarget),
    R(CHAR_MSG_HERO_MOVE_TO_DEF, CharHeroRecvMoveTo),
    R(CHAR_MSG_HERO_ACTIVATE_DEF, CharHeroRecvActivate),
    R(CHAR_MSG_HERO_ADD_DEF, CharHeroRecvAdd),
    R(CHAR_MSG_HERO_ADD_LOOK_DEF, CharHeroRecvAddLook),
    R(CHAR_MSG_HERO_DEACTIVATE_DEF, CharHeroRecvDeactivate),
    R(CHAR_MSG_HERO_DISABLE_DEF, CharHeroRecvDisable),
    R(CHAR_MSG_HERO_ENABLE_DEF, CharHeroRecvEnable),
    R(CHAR_MSG_HERO_VALUE_DEF, CharHeroRecvValue),
};

// The table is static, so the pointer stays valid for the whole run; the count, 10 here, is
// deduced from the array and follows added rows.
const MsgRecvEntry* CharCliHeroMsgTable(uint32_t* count) {
    return CharCliRecvTable(s_heroMsgs, count);
}

#include "qv/char/cli/CharCliFieldsEnd.h"
