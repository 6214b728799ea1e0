// The character client's own implementation of what the screens reach: each call forwards.
#include "qv/char/cli/CharCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliAttribInt.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"

namespace {

// Gives the game's screens their view of the character client by passing interface calls on to the
// client's free functions. The object holds no data of its own, so state lives in the client or in
// cursors the caller supplies. Most methods only forward, while a few adapt the result: they
// unpack a record, turn null into a number, or test a condition first. One static instance is the
// slot's default; screens reach the current implementation through CharCliGetScreens, and
// CharCliSetScreens swaps it.
class CCharCliProgram final : public CharCliScreens {
public:
    // The leading :: is essential wherever a method shares its name with the free function. Inside
    // the class the plain name finds the member, so without :: the method would call itself
    // without end.
    void CharCliSetAutoFace(uint32_t flag) override { ::CharCliSetAutoFace(flag); }
    uint32_t CharCliIsRecentlyMoved() override { return ::CharCliIsRecentlyMoved(); }
    bool CharCliMarkerGet(uint32_t markerId, float* x, float* y, uint32_t* plane) override {
        CharCliMarker marker;
        // The marker is fetched into a local first, so on failure the three outputs keep whatever
        // the caller had in them. On success all three are written, and none of the pointers may
        // be null.
        if (!::CharCliMarkerGet(markerId, &marker))
            return false;
        *x = marker.x;
        *y = marker.y;
        *plane = marker.plane;
        return true;
    }
    void CharCliGetServerMarker(CharCliMarkerPos* out) override { ::CharCliGetServerMarker(out); }
    void CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) override {
        ::CharCliHeroFlagSet(agent, point);
    }
    void CharCliPartyFlagSet(const AgentPoint& point) override { ::CharCliPartyFlagSet(point); }
    uint32_t CharCliQuestGetActive(uint32_t* questId, uint32_t* mapId) override {
        // The free function has a further output between the quest and the map. The interface does
        // not offer it, so null is passed in its place; keep the argument order in mind when
        // changing either signature.
        return ::CharCliQuestGetActive(questId, nullptr, mapId);
    }
    // This and the other bit arrays are handed out by reference, without a copy. Iterators or
    // element pointers taken from them go stale if the vector is resized, so don't keep them
    // across client updates.
    const std::vector<uint32_t>& CharCliGetMapBits() override { return ::CharCliGetMapBits(); }
    const std::vector<uint32_t>& CharCliGetMapBits2() override { return ::CharCliGetMapBits2(); }
    const std::vector<uint32_t>& CharCliGetMapBitsAlt() override {
        return ::CharCliGetMapBitsAlt();
    }
    const std::vector<uint32_t>& CharCliGetMapBitsAlt2() override {
        return ::CharCliGetMapBitsAlt2();
    }
    const std::vector<uint32_t>& CharCliGetBitArray5() override { return ::CharCliGetBitArray5(); }
    const std::vector<uint32_t>& CharCliGetQuestDoneBits() override {
        return ::CharCliGetQuestDoneBits();
    }
    const uint32_t* CharCliGetExploredDims() override { return ::CharCliGetExploredDims(); }
    const std::vector<uint32_t>& CharCliGetExploredBits() override {
        return ::CharCliGetExploredBits();
    }
    uint32_t CharCliAgentGetControlled() override { return ::CharCliAgentGetControlled(); }
    bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill,
                            uint32_t* copy) override {
        return ::CharCliSkillBarGet(agent, hotKey, skill, copy);
    }
    uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent) override {
        return ::CharCliTestTarget(targetType, targetAgent);
    }
    // All four parameters have the same type, so swapped arguments compile without complaint. The
    // order is the acting agent, its hot key, the target, then the call flag.
    uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                             uint32_t call) override {
        return ::CharCliUseSkill(agent, hotKey, target, call);
    }
    void CharCliVote(const char16_t* name, uint32_t reason) override {
        ::CharCliVote(name, reason);
    }
    uint32_t CharCliScoreGetSliceCount() override { return ::CharCliScoreGetSliceCount(); }
    uint32_t CharCliPlayerGetAgent(uint32_t player) override {
        return ::CharCliPlayerGetAgent(player);
    }
    const char16_t* CharCliPlayerGetName(uint32_t player) override {
        return ::CharCliPlayerGetName(player);
    }
    uint32_t CharCliPlayerFindByName(const char16_t* name) override {
        return ::CharCliPlayerFindByName(name);
    }
    // The cursor belongs to the caller, and this class remembers nothing between calls. A new loop
    // needs its own cursor set back to 0.
    const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor) override {
        return ::CharCliHeroEnum(cursor);
    }
    void CharCliGoTo(const AgentPoint& point) override { ::CharCliGoTo(point); }
    // An array parameter is really a pointer, so the compiler does not check the length: direction
    // must point to at least two floats.
    void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                      uint32_t send) override {
        ::CharCliSteer(direction, scale, a, b, send);
    }
    void CharCliTurn(float rotation) override { ::CharCliTurn(rotation); }
    uint32_t CharCliMove(const float direction[2]) override { return ::CharCliMove(direction); }
    // Needs room for two floats in out, which the declared size does not enforce.
    void CharCliGetMoveDirection(float out[2]) override { ::CharCliGetMoveDirection(out); }
    uint32_t CharCliIsHalted() override { return ::CharCliIsHalted(); }
    void CharCliSyncPosition() override { ::CharCliSyncPosition(); }
    void CharCliSendMoveTo(const AgentPoint& point) override { ::CharCliSendMoveTo(point); }
    // No :: is needed here because no member is called CharCliSendView64. The number in such names
    // matches the client-to-server message noted in the interface.
    void CharCliSetWatchedAgent(uint32_t agent) override { CharCliSendView64(agent); }
    // Takes a player number, not an agent id. Both are uint32_t, so mixing them up with the method
    // above goes unnoticed by the compiler.
    void CharCliSetWatchedPlayer(uint32_t player) override { CharCliSendView66(player); }
    void CharCliCallTarget(uint32_t kind, uint32_t agent) override {
        ::CharCliCallTarget(kind, agent);
    }
    // Item and gold drops use separate messages, 42 and 45; only the item drop carries an id
    // besides the amount.
    void CharCliDropItem(uint32_t item, uint32_t quantity) override {
        CharCliSendView42Ex(item, quantity);
    }
    void CharCliDropGold(uint32_t amount) override { CharCliSendView45(amount); }
    void CharCliGadgetDrop(uint32_t gadget, uint32_t value) override {
        CharCliSendView80(gadget, value);
    }
    void CharCliEquipItem(uint32_t item) override { CharCliSendItem46(item); }
    // The hero variants of the equip calls take the hero's agent as first argument, not the hero's
    // number. CharCliHeroGetAgent converts one to the other.
    void CharCliHeroEquipItem(uint32_t agent, uint32_t item) override {
        CharCliSendItem47(agent, item);
    }
    void CharCliUnequipItem(uint32_t equipSlot, uint32_t bag, uint32_t slot) override {
        // The source comes first, then the destination: the equip slot to empty, then the bag's id
        // and the slot within it.
        CharCliSendItem77(equipSlot, bag, slot);
    }
    void CharCliHeroUnequipItem(uint32_t agent, uint32_t equipSlot, uint32_t bag,
                                uint32_t slot) override {
        CharCliSendItem78(agent, equipSlot, bag, slot);
    }
    const char16_t* CharCliAgentGetName(uint32_t agent) override {
        return ::CharCliAgentGetName(agent);
    }
    uint32_t CharCliAgentGetAllegiance(uint32_t agent) override {
        return ::CharCliAgentGetAllegiance(agent);
    }
    const char16_t* CharCliPlayerGetPlainName(uint32_t player) override {
        return ::CharCliPlayerGetPlainName(player);
    }
    uint32_t CharCliPlayerTestFlagBit11() override { return ::CharCliPlayerTestFlagBit11(); }
    uint32_t CharCliGetStat(uint32_t stat) override { return ::CharCliGetStat(stat); }
    void CharCliQuestGetTexts(uint32_t questId, CharCliQuestTexts* out) override {
        ::CharCliQuestGetTexts(questId, out);
    }
    uint32_t CharCliDropBundle() override { return ::CharCliDropBundle(); }
    void CharCliCancelAction() override { CharCliSendAction38(); }
    uint32_t CharCliHeroGetAgent(uint32_t hero) override {
        const CharCliHeroData* data = ::CharCliHeroGetData(hero);
        // Turns a missing hero record into 0, so callers need no null test. If the record exists,
        // its agent field is returned as it stands.
        return data ? data->agent : 0;
    }
    uint32_t CharCliHeroFromAgent(uint32_t agent) override {
        const CharCliHeroActive* active = ::CharCliHeroFindByAgent(agent);
        // The value for "no hero" is 38 here, not 0 as in CharCliHeroGetAgent. Callers must
        // compare with 38; a plain truth test would take an ordinary agent for a hero.
        return active ? active->hero : 38;
    }
    const CharCliHeroData* CharCliHeroGetData(uint32_t hero) override {
        // Null passes straight through, unlike in the two conversions above, so the caller has to
        // test the pointer before using it.
        return ::CharCliHeroGetData(hero);
    }
    uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) override {
        return ::CharCliPetEnumNext(cursor, out);
    }
    uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out) override {
        return ::CharCliPetFind(agent, out);
    }
    bool CharCliSkillBarHas(uint32_t agent, uint32_t slot) override {
        return ::CharCliSkillBarHas(agent, slot);
    }
    bool CharCliSkillIsCurrent(uint32_t agent, uint32_t slot) override {
        return ::CharCliSkillIsCurrent(agent, slot);
    }
    void CharCliHeroSkillToggle(uint32_t agent, uint32_t slot) override {
        ::CharCliHeroSkillToggle(agent, slot);
    }
    // The hero skill commands return nothing, so a screen cannot learn from the call whether the
    // request had an effect.
    void CharCliHeroStopSkill(uint32_t agent, uint32_t slot) override {
        ::CharCliHeroStopSkill(agent, slot);
    }
    void CharCliHeroUseSkill(uint32_t agent, uint32_t slot, uint32_t target) override {
        ::CharCliHeroUseSkill(agent, slot, target);
    }
    uint32_t CharCliAttribGetPointsAvail(uint32_t agent) override {
        return ::CharCliAttribGetPointsAvail(agent);
    }
    uint32_t CharCliAttribGetPointsMax(uint32_t agent) override {
        return ::CharCliAttribGetPointsMax(agent);
    }
    const CharCliAttrib* CharCliAttribGetState(uint32_t agent, uint32_t attribute) override {
        // State is tested first, so the free function is called only for an agent that has
        // attributes. For others the screen gets null and must handle it.
        return CharCliAttribHasState(agent) ? ::CharCliAttribGetState(agent, attribute) : nullptr;
    }
    uint32_t CharCliTitleEnum(uint32_t* iterator) override { return ::CharCliTitleEnum(iterator); }
    // The title is assigned into the caller's object, so out must point to an existing
    // CharCliTitle. The index is passed on without a range test here, unlike the tier lookup
    // below.
    void CharCliTitleGet(uint32_t index, CharCliTitle* out) override {
        *out = ::CharCliTitleGet(index);
    }
    bool CharCliTitleGetTier(uint32_t index, CharCliTitleTier* out) override {
        // Valid tiers run from 0 to the count less one. With 5 tiers, index 4 is copied out and
        // returns true, while index 5 returns false and leaves *out untouched.
        if (index >= CharCliTitleGetTierCount())
            return false;
        *out = ::CharCliTitleGetTier(index);
        return true;
    }
    void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* low,
                                         uint32_t* high) override {
        ::CharCliExperienceGetSkillBounds(experience, low, high);
    }
    uint32_t CharCliQuestEnum(uint32_t* iterator) override { return ::CharCliQuestEnum(iterator); }
    uint32_t CharCliMissionQuestEnum(uint32_t* iterator) override {
        return ::CharCliMissionQuestEnum(iterator);
    }
    uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) override {
        return ::CharCliAgentGetPrimaryProfession(agent);
    }
    uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) override {
        return ::CharCliAgentGetSecondaryProfession(agent);
    }
    void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) override {
        ::CharCliCreateSetProfession(chapter, profession);
    }
    uint32_t CharCliPlayerGetGroupSize(uint32_t player) override {
        return ::CharCliPlayerGetGroupSize(player);
    }
    bool CharCliPlayerIsGroupLeader(uint32_t player) override {
        return ::CharCliPlayerIsGroupLeader(player);
    }
    // The interface name differs from the free function's, which carries the message number 30.
    void CharCliSendObserveAuto(uint32_t on) override { ::CharCliSendToggle30(on); }
    // The result may be null, for an agent without a stored look, so test it before reading words
    // from it.
    const uint32_t* CharCliAgentGetAppearanceData(uint32_t agent) override {
        return ::CharCliAgentGetAppearanceData(agent);
    }
    uint32_t CharCliAgentGetEquipFile(uint32_t agent, uint32_t id) override {
        return ::CharCliAgentGetEquipFile(agent, id);
    }
    uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t id) override {
        return ::CharCliAgentGetEquipColor(agent, id);
    }
    uint32_t CharCliGetEquipFlags() override { return ::CharCliGetEquipFlags(); }
    uint32_t CharCliAgentGetBundle(uint32_t agent) override {
        return ::CharCliAgentGetBundle(agent);
    }
    void CharCliSendCoreAction36(uint32_t agent, uint32_t call) override {
        ::CharCliSendCoreAction36(agent, call);
    }
    // Alone among these five world actions it takes no call flag.
    void CharCliSendCoreAction49(uint32_t agent) override { ::CharCliSendCoreAction49(agent); }
    void CharCliSendCoreAction55(uint32_t agent, uint32_t call) override {
        ::CharCliSendCoreAction55(agent, call);
    }
    void CharCliSendCoreAction61(uint32_t agent, uint32_t call) override {
        ::CharCliSendCoreAction61(agent, call);
    }
    void CharCliSendCoreAction79(uint32_t agent, uint32_t call) override {
        ::CharCliSendCoreAction79(agent, call);
    }
};

// Must stay above the slot. Statics in one source file are initialised in order of definition, and
// the slot's initialiser refers to this object; the reverse order at exit also destroys the slot
// first.
CCharCliProgram s_charCliProgram;
TInterfaceSlot<CharCliScreens> s_charCliScreens{s_charCliProgram};

}   // namespace

// Fetch the interface afresh for each use. A reference kept across CharCliSetScreens still names
// the earlier implementation.
CharCliScreens& CharCliGetScreens() {
    return s_charCliScreens.Get();
}

void CharCliSetScreens(CharCliScreens* screens) {
    // The slot does not take ownership, so an installed object must live until another one or null
    // replaces it. The interface's destructor is protected, so it cannot be deleted through this
    // pointer type either.
    s_charCliScreens.Set(screens);
}
