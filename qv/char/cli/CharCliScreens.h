// qv/char/cli/CharCliScreens.h: the character client as the game's screens reach it. One
// interface: its program implementation forwards to the client, the fake of
// qv/char/cli/tests/support scripts the answers and records the calls. Game view thread; the
// installed interface is not owned.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/agent/Agent.h"

struct CharCliAttrib;
struct CharCliHeroActive;
struct CharCliHeroData;
struct CharCliMarkerPos;
struct CharCliPetRecord;
struct CharCliQuestTexts;
struct CharCliTitle;
struct CharCliTitleTier;

class CharCliScreens {
public:
    // The controlled character's skills.
    virtual uint32_t CharCliAgentGetControlled() = 0;
    virtual bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill,
                                    uint32_t* copy) = 0;
    virtual uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent) = 0;
    virtual uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                                     uint32_t call) = 0;
    virtual void CharCliVote(const char16_t* name, uint32_t reason) = 0;
    // Slices of score history kept.
    virtual uint32_t CharCliScoreGetSliceCount() = 0;
    // The controlled character's local movement and its messages (go to a point c2s 60, steer
    // c2s 59, turn, facing, position sync c2s 69, move-to c2s 70).
    virtual uint32_t CharCliPlayerGetAgent(uint32_t player) = 0;
    // A player's name as the client keeps it (coded), or null.
    virtual const char16_t* CharCliPlayerGetName(uint32_t player) = 0;
    // The player of a name (plain), 0 when none is known.
    virtual uint32_t CharCliPlayerFindByName(const char16_t* name) = 0;
    // The player's active heroes: start with *cursor = 0, null after the last.
    virtual const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor) = 0;
    virtual void CharCliGoTo(const AgentPoint& point) = 0;
    virtual void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                              uint32_t send) = 0;
    virtual void CharCliTurn(float rotation) = 0;
    virtual uint32_t CharCliMove(const float direction[2]) = 0;
    virtual void CharCliGetMoveDirection(float out[2]) = 0;
    virtual uint32_t CharCliIsHalted() = 0;
    virtual void CharCliSyncPosition() = 0;
    virtual void CharCliSendMoveTo(const AgentPoint& point) = 0;
    // The camera's: the character turns to face its way unless the camera sits in it, a recent
    // move-to-agent order, a map marker's point.
    virtual void CharCliSetAutoFace(uint32_t flag) = 0;
    virtual uint32_t CharCliIsRecentlyMoved() = 0;
    virtual bool CharCliMarkerGet(uint32_t markerId, float* x, float* y, uint32_t* plane) = 0;
    // The compass's and the world map's: the party flag's point ((+inf, +inf) while none is
    // placed), the active quest and its map (0 without one), the unlocked maps (a bit per map
    // id) and the explored bitmap of the current world (its size in cells, its bits by rows).
    virtual void CharCliGetServerMarker(CharCliMarkerPos* out) = 0;
    virtual uint32_t CharCliQuestGetActive(uint32_t* questId, uint32_t* mapId) = 0;
    virtual const std::vector<uint32_t>& CharCliGetMapBits() = 0;
    // The location tags': the second array of the first pair, the alternate pair (mission mode),
    // the fifth map array and the completed quests (a bit per quest id).
    virtual const std::vector<uint32_t>& CharCliGetMapBits2() = 0;
    virtual const std::vector<uint32_t>& CharCliGetMapBitsAlt() = 0;
    virtual const std::vector<uint32_t>& CharCliGetMapBitsAlt2() = 0;
    virtual const std::vector<uint32_t>& CharCliGetBitArray5() = 0;
    virtual const std::vector<uint32_t>& CharCliGetQuestDoneBits() = 0;
    virtual const uint32_t* CharCliGetExploredDims() = 0;
    virtual const std::vector<uint32_t>& CharCliGetExploredBits() = 0;
    // Sends a hero (by agent) or the party to a flag; (+inf, +inf) has them follow again.
    virtual void CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point) = 0;
    virtual void CharCliPartyFlagSet(const AgentPoint& point) = 0;
    // The pointer's requests: watch an agent (c2s 64) or a player (c2s 66), call a target to the
    // party (33), drop an item (42), gold (45) or something onto a gadget (80).
    virtual void CharCliSetWatchedAgent(uint32_t agent) = 0;
    virtual void CharCliSetWatchedPlayer(uint32_t player) = 0;
    virtual void CharCliCallTarget(uint32_t kind, uint32_t agent) = 0;
    virtual void CharCliDropItem(uint32_t item, uint32_t quantity) = 0;
    virtual void CharCliDropGold(uint32_t amount) = 0;
    virtual void CharCliGadgetDrop(uint32_t gadget, uint32_t value) = 0;
    // The item windows' equip requests: the controlled character puts an item on (c2s 46) or a
    // hero (c2s 47); an equip slot's item taken off into a bag's slot by the controlled character
    // (c2s 77) or a hero (c2s 78). Bag is the bag's id.
    virtual void CharCliEquipItem(uint32_t item) = 0;
    virtual void CharCliHeroEquipItem(uint32_t agent, uint32_t item) = 0;
    virtual void CharCliUnequipItem(uint32_t equipSlot, uint32_t bag, uint32_t slot) = 0;
    virtual void CharCliHeroUnequipItem(uint32_t agent, uint32_t equipSlot, uint32_t bag,
                                        uint32_t slot) = 0;
    // What the view's answers to the broadcasts and its keys ask: names (coded, null when
    // unknown), an agent's allegiance, the player's flag bit 11 and the character's stats.
    virtual const char16_t* CharCliAgentGetName(uint32_t agent) = 0;
    virtual uint32_t CharCliAgentGetAllegiance(uint32_t agent) = 0;
    virtual const char16_t* CharCliPlayerGetPlainName(uint32_t player) = 0;
    virtual uint32_t CharCliPlayerTestFlagBit11() = 0;
    virtual uint32_t CharCliGetStat(uint32_t stat) = 0;
    virtual void CharCliQuestGetTexts(uint32_t questId, CharCliQuestTexts* out) = 0;
    // Drop the carried bundle; cancel the current action (c2s 38, unless dead).
    virtual uint32_t CharCliDropBundle() = 0;
    virtual void CharCliCancelAction() = 0;
    // Heroes: an activated hero's agent (0 without one), the hero of an agent (38 for an agent
    // that is no hero), a hero's data (null when unknown).
    virtual uint32_t CharCliHeroGetAgent(uint32_t hero) = 0;
    virtual uint32_t CharCliHeroFromAgent(uint32_t agent) = 0;
    virtual const CharCliHeroData* CharCliHeroGetData(uint32_t hero) = 0;
    // Pets by agent: the next one from *cursor = 0 (0 after the last), one pet (0 when unknown).
    virtual uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) = 0;
    virtual uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out) = 0;
    // A hero's skill bar and the skills its commander toggles, stops and uses.
    virtual bool CharCliSkillBarHas(uint32_t agent, uint32_t slot) = 0;
    virtual bool CharCliSkillIsCurrent(uint32_t agent, uint32_t slot) = 0;
    virtual void CharCliHeroSkillToggle(uint32_t agent, uint32_t slot) = 0;
    virtual void CharCliHeroStopSkill(uint32_t agent, uint32_t slot) = 0;
    virtual void CharCliHeroUseSkill(uint32_t agent, uint32_t slot, uint32_t target) = 0;
    // Attribute points of an agent: unspent and all.
    virtual uint32_t CharCliAttribGetPointsAvail(uint32_t agent) = 0;
    virtual uint32_t CharCliAttribGetPointsMax(uint32_t agent) = 0;
    // The skill windows' ranks: an agent's record of an attribute (null for an agent the server
    // gave no attributes), the titles the player holds (CharCliFacets.h) and their tiers (false
    // for a tier the server never described).
    virtual const CharCliAttrib* CharCliAttribGetState(uint32_t agent, uint32_t attribute) = 0;
    virtual uint32_t CharCliTitleEnum(uint32_t* iterator) = 0;
    virtual void CharCliTitleGet(uint32_t index, CharCliTitle* out) = 0;
    virtual bool CharCliTitleGetTier(uint32_t index, CharCliTitleTier* out) = 0;
    // The HUD's and the help guide's: the experience bounds of the step an amount lies in, the
    // quest log's quests and missions (iterator from 0, 0xFFFFFFFF at the end) and an agent's
    // professions.
    virtual void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* low,
                                                 uint32_t* high) = 0;
    virtual uint32_t CharCliQuestEnum(uint32_t* iterator) = 0;
    virtual uint32_t CharCliMissionQuestEnum(uint32_t* iterator) = 0;
    virtual uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) = 0;
    virtual uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) = 0;
    // Character creation: asks the server for a profession of a chapter (c2s 94).
    virtual void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) = 0;
    // The game view's party tags: the members of a player's group and whether the player leads
    // it; an observer's own choice of the observing camera (c2s 30).
    virtual uint32_t CharCliPlayerGetGroupSize(uint32_t player) = 0;
    virtual bool CharCliPlayerIsGroupLeader(uint32_t player) = 0;
    virtual void CharCliSendObserveAuto(uint32_t on) = 0;
    // The looks a character's server record stores (null without them): the packed appearance,
    // then equipment files 0..4 (file | variant << 16) and their colours. The controlled
    // character's equipment display flags.
    virtual const uint32_t* CharCliAgentGetAppearanceData(uint32_t agent) = 0;
    virtual uint32_t CharCliAgentGetEquipFile(uint32_t agent, uint32_t id) = 0;
    virtual uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t id) = 0;
    virtual uint32_t CharCliGetEquipFlags() = 0;
    // The bundle a character carries (0 when none).
    virtual uint32_t CharCliAgentGetBundle(uint32_t agent) = 0;
    // The world actions on an agent (attack, follow, interact, pick up, use), with the call flag
    // where they take one.
    virtual void CharCliSendCoreAction36(uint32_t agent, uint32_t call) = 0;
    virtual void CharCliSendCoreAction49(uint32_t agent) = 0;
    virtual void CharCliSendCoreAction55(uint32_t agent, uint32_t call) = 0;
    virtual void CharCliSendCoreAction61(uint32_t agent, uint32_t call) = 0;
    virtual void CharCliSendCoreAction79(uint32_t agent, uint32_t call) = 0;

protected:
    ~CharCliScreens() = default;
};

CharCliScreens& CharCliGetScreens();
// Tests install their fake; null puts the program's client back.
void CharCliSetScreens(CharCliScreens* screens);
