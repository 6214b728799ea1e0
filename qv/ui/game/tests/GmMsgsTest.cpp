// The game view's answers to UI broadcasts and its keys, against the fakes of the modules and the
// engine around it; each fake records into one list of calls and answers from one map of scripted
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/agent/tests/support/AgentFake.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/tests/support/GrFake.h"
#include "engine/map/tests/support/MapFake.h"
#include "engine/model/tests/support/ModelFake.h"
#include "engine/services/tests/support/PostProcFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/party/cli/PartyCli.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/msg/GmMsgsInt.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/tests/GmViewFake.h"
#include "qv/account/AccountCli.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/cinematic/CineCli.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/pref/Pref.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/chat/tests/support/CtFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/trade/cli/tests/support/TradeCliFake.h"
#include "qv/ui/controls/tests/support/UiCtlFake.h"
#include "qv/ui/tests/support/UiFake.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/hud/tests/support/GmHudFake.h"
#include "qv/ui/game/social/tests/support/GmSocialFake.h"
#include "qv/ui/game/start/tests/support/StartMenuFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/game/vendor/tests/support/VendorFake.h"
#include "qv/ui/game/view/tests/support/GmViewScreensFake.h"
#include "qv/ui/game/walk/tests/support/GmWalkFake.h"

namespace {

struct MsgsFakeWorld {
    std::vector<std::string> calls;
    std::map<std::string, uint32_t> answers;
    std::map<uint32_t, Vector3> agents;   // the valid agents
    std::set<uint32_t> filtered;          // agents that pass any filter
    std::vector<GmHeroCommanderRecord> commanders;
    std::vector<CharCliPetRecord> pets;
    std::map<uint32_t, uint32_t> players;                       // player id by agent
    std::vector<std::pair<uint32_t, uint32_t>> party;           // {kind, id}
    std::map<uint32_t, std::vector<uint32_t>> startMenuItems;   // by key command
    std::set<uint32_t> unavailableItems;
    std::vector<std::pair<uint32_t, std::u16string>> displayed;   // {comm type, coded text}
    std::vector<std::u16string> chatCommands;
    std::vector<const void*> dialogParams;
};
MsgsFakeWorld* s_msgsFake;

void Rec(const std::string& call) {
    s_msgsFake->calls.push_back(call);
}
std::string Num(uint32_t value) {
    return std::to_string(value);
}
std::string Num(int32_t value) {
    return std::to_string(value);
}
std::string Num(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%.4g", value);
    return text;
}
uint32_t Answer(const char* name) {
    const auto found = s_msgsFake->answers.find(name);
    return found == s_msgsFake->answers.end() ? 0 : found->second;
}

// The camera records its calls by name into the scripted world's list.
class MsgsCam : public CGmCamFake {
public:
    void GmCamSetMode(uint32_t mode, uint32_t on) override {
        Rec("GmCamSetMode " + Num(mode) + " " + Num(on));
    }
    uint32_t GmCamIsModeOn(uint32_t) override { return Answer("GmCamIsModeOn"); }
    void GmCamSetAgent(uint32_t agent) override { Rec("GmCamSetAgent " + Num(agent)); }
    void GmCamAgentRemoved(uint32_t agent) override { Rec("GmCamAgentRemoved " + Num(agent)); }
    void GmCamSetMarker(uint32_t marker) override { Rec("GmCamSetMarker " + Num(marker)); }
    void GmCamSetSecondAgent(uint32_t agent) override { Rec("GmCamSetSecondAgent " + Num(agent)); }
    void GmCamBuffAdd(const GmCamBuffNotice& buff) override {
        Rec("GmCamBuffAdd " + Num(buff.buffId));
    }
    void GmCamBuffRemove(uint32_t buffId) override { Rec("GmCamBuffRemove " + Num(buffId)); }
    void GmCamGetView(Vector3*, Vector3*, float*) override { Rec("GmCamGetView"); }
    void GmCamShake(float amplitude, float seconds) override {
        Rec("GmCamShake " + Num(amplitude) + " " + Num(seconds));
    }
    void GmCamShakeSmooth(float amplitude, float period, float seconds) override {
        Rec("GmCamShakeSmooth " + Num(amplitude) + " " + Num(period) + " " + Num(seconds));
    }
    void GmCamZoom(int32_t steps) override { Rec("GmCamZoom " + Num(steps)); }
    void GmCamSetReverse(uint32_t on) override { Rec("GmCamSetReverse " + Num(on)); }
    void GmCamSetFreeLook(uint32_t on) override { Rec("GmCamSetFreeLook " + Num(on)); }
    void GmCamSetInvertY(uint32_t on) override { Rec("GmCamSetInvertY " + Num(on)); }
    bool GmCamFreeFlyKeyDown(uint32_t token) override {
        Rec("GmCamFreeFlyKeyDown " + Num(token));
        return Answer("GmCamFreeFlyKeyDown") != 0;
    }
    bool GmCamFreeFlyKeyUp(uint32_t token) override {
        Rec("GmCamFreeFlyKeyUp " + Num(token));
        return Answer("GmCamFreeFlyKeyUp") != 0;
    }
    void GmCamFreeFlyRegisterKeys(uint32_t frame) override {
        Rec("GmCamFreeFlyRegisterKeys " + Num(frame));
    }
};

class MsgsWalk : public CGmWalkFake {
public:
    void WalkKeyDown(uint32_t key, uint32_t* handled) override {
        Rec("WalkKeyDown " + Num(key));
        *handled = Answer("WalkKeyDown");
    }
    void WalkKeyUp(uint32_t key, uint32_t* handled) override {
        Rec("WalkKeyUp " + Num(key));
        *handled = 0;
    }
    void WalkStop() override { Rec("WalkStop"); }
    void WalkStopAutorun() override { Rec("WalkStopAutorun"); }
    void WalkSetPlayer(uint32_t player) override { Rec("WalkSetPlayer " + Num(player)); }
    void WalkSetDoubleTap(bool on) override { Rec("WalkSetDoubleTap " + Num(on ? 1u : 0u)); }
    void WalkDevGoToMapPoint(uint32_t index) override { Rec("WalkDevGoToMapPoint " + Num(index)); }
    void WalkDevGoToScreenPoint(const Vector2&) override { Rec("WalkDevGoToScreenPoint"); }
};

// The terrain along every ray ends 600 units away; the prop the answer names lies before it,
// prop 1 under an archive file, the others under a path. Start points count as scripted.
class MsgsMap : public CMapFake {
public:
    uint32_t MapGetStartPointCount(uint32_t type) override {
        return type == 1 ? Answer("MapGetPointCount") : 0;
    }
    uint32_t MapGetPref(uint32_t) override { return Answer("MapGetPref"); }
    void MapSetPref(uint32_t pref, uint32_t value) override {
        Rec("MapSetPref " + Num(pref) + " " + Num(value));
    }
    bool MapTerrainIntersectSegment(const Vector3&, const Vector3&, float* distance) override {
        *distance = 600;
        return true;
    }
    bool MapIntersectPropsRender(const Vector3&, const Vector3&, float* distance,
                                 uint32_t* prop) override {
        Rec("MapIntersectPropsRender " + Num(*distance));
        *prop = Answer("MapIntersectPropsRender");
        return *prop != 0;
    }
    const char16_t* MapGetPropModelName(uint32_t prop) override {
        static char16_t pseudo[3];
        BuildArchiveFilePath(0x12345, pseudo);
        return prop == 1 ? pseudo : u"Props\\Tree.mdl";
    }
};

class MsgsModels : public CModelFake {
public:
    void ModelForceHighLod(uint32_t flag) override { Rec("ModelForceHighLod " + Num(flag)); }
    int32_t ModelDisableImpostors(uint32_t flag) override {
        Rec("ModelDisableImpostors " + Num(flag));
        return flag ? 1 : -1;
    }
};

// Sounds are named by their archive file ids.
class MsgsSounds : public CSndFake {
public:
    HSound SndPlay(const char16_t* file, uint32_t flags) override {
        Rec("SoundPlayFile " + Num(ExtractArchiveFileId(file, nullptr)) + " " + Num(flags));
        return nullptr;
    }
};

// Post-processing runs as scripted.
class MsgsPostProc : public CPostProcFake {
public:
    uint32_t PostProcGetSetting() override { return Answer("PostProcGetSetting"); }
    void PostProcFadeIn(float seconds) override { Rec("PostProcFadeIn " + Num(seconds)); }
    void PostProcFadeOut(float seconds) override { Rec("PostProcFadeOut " + Num(seconds)); }
    void PostProcSetEffectA(float alpha, float zoom) override {
        Rec("PostProcSetEffectA " + Num(alpha) + " " + Num(zoom));
    }
    void PostProcSetDistortion(float amplitude, float frequency, float speed) override {
        Rec("PostProcSetDistortion " + Num(amplitude) + " " + Num(frequency) + " " + Num(speed));
    }
    void PostProcSetEffectColor(float tint, uint32_t colour, float saturation) override {
        Rec("PostProcSetEffectColor " + Num(tint) + " " + Num(colour) + " " + Num(saturation));
    }
};

class MsgsIcons : public CUiCtlFake {
public:
    void UiIconCacheRemove(uint32_t item) override { Rec("UiIconCacheRemove " + Num(item)); }
    void UiIconItemChanged(uint32_t item) override { Rec("UiIconItemChanged " + Num(item)); }
};

class MsgsSocial : public CGmSocialFake {
public:
    void GmFriendAddRecent(uint32_t kind, const char16_t*) override {
        Rec("GmFriendAddRecent " + Num(kind));
    }
};

class MsgsAgents : public CAgentFake {
public:
    void AgentResyncFromServer() override { Rec("AgentResyncFromServer"); }
};

class MsgsMission : public CMissionCliFake {
public:
    bool MissionCliIsGameMaster() override { return Answer("MissionCliIsGameMaster") != 0; }
    bool MissionCliIsObserver() override { return Answer("MissionCliIsObserver") != 0; }
    uint32_t MissionCliGetMap() override { return Answer("MissionCliGetMap"); }
    uint32_t MissionCliGetMapId() override { return Answer("MissionCliGetMapId"); }
    uint32_t MissionCliGetMapType() override { return Answer("MissionCliGetMapType"); }
    uint32_t MissionCliGetMapFlags() override { return Answer("MissionCliGetMapFlags"); }
    uint32_t MissionCliGetMapWorld() override { return Answer("MissionCliGetMapWorld"); }
    bool MissionCliIsSealedDeckMap() override { return Answer("MissionCliIsSealedDeckMap") != 0; }
    uint32_t MissionCliGetPlayerId() override { return Answer("MissionCliGetPlayerId"); }
    uint32_t MissionCliGetDistrictLanguage() override { return 2; }
};

class MsgsViews : public CAvFake {
public:
    uint32_t AvValidate(uint32_t agent) override {
        return s_msgsFake->agents.count(agent) ? agent : 0;
    }
    void AvGetPosition(Vector3* out, uint32_t agent) override {
        *out = s_msgsFake->agents.at(agent);
    }
    uint32_t AvGetFocusAgent() override { return Answer("AvGetFocusAgent"); }
    uint32_t AvCharGetPlayerId(uint32_t agent) override {
        const auto found = s_msgsFake->players.find(agent);
        return found == s_msgsFake->players.end() ? 0 : found->second;
    }
    uint32_t AvMatches(uint32_t agent, uint32_t) override {
        return s_msgsFake->filtered.count(agent);
    }
    uint32_t AvSelectGetManual() override { return Answer("AvSelectGetManual"); }
    uint32_t AvSelectGetAuto() override { return Answer("AvSelectGetAuto"); }
    void AvSelectSetManual(uint32_t agent) override { Rec("AvSelectSetManual " + Num(agent)); }
    void AvTargetClear() override { Rec("AvTargetClear"); }
    uint32_t AvTargetSelectNearest(uint32_t filter) override {
        return Select("AvTargetSelectNearest", filter);
    }
    uint32_t AvTargetSelectNext(uint32_t filter) override {
        return Select("AvTargetSelectNext", filter);
    }
    uint32_t AvTargetSelectPrev(uint32_t filter) override {
        return Select("AvTargetSelectPrev", filter);
    }
    uint32_t AvTargetSelectScreenNext(uint32_t filter) override {
        return Select("AvTargetSelectScreenNext", filter);
    }
    uint32_t AvTargetSelectScreenPrev(uint32_t filter) override {
        return Select("AvTargetSelectScreenPrev", filter);
    }
    void AvSelectSetHighlight(uint32_t agent) override {
        Rec("AvSelectSetHighlight " + Num(agent));
    }
    void AvSetNameOption(uint32_t on) override { Rec("AvSetNameOption " + Num(on)); }
    void AvSelectSetAutoNearest(uint32_t on) override { Rec("AvSelectSetAutoNearest " + Num(on)); }
    void AvSelectSetAutoClosest(uint32_t on) override { Rec("AvSelectSetAutoClosest " + Num(on)); }
    void AvOverlaysHide() override { Rec("AvOverlaysHide"); }
    void AvOverlaysShow() override { Rec("AvOverlaysShow"); }
    bool AvIsCinematic() override { return Answer("AvIsCinematic") != 0; }
    bool AvCharIsDead(uint32_t) override { return Answer("AvCharIsDead") != 0; }
    void AvLogSave(const char16_t*) override { Rec("AvLogSave"); }

private:
    static uint32_t Select(const char* how, uint32_t filter) {
        Rec(how + (" " + Num(filter)));
        return Answer(how);
    }
};

class MsgsClient : public CCharCliFake {
public:
    uint32_t CharCliAgentGetControlled() override { return Answer("CharCliAgentGetControlled"); }
    const char16_t* CharCliAgentGetName(uint32_t) override { return nullptr; }
    uint32_t CharCliAgentGetAllegiance(uint32_t) override { return Answer("AvCharGetAllegiance"); }
    uint32_t CharCliPlayerGetAgent(uint32_t) override { return Answer("CharCliPlayerGetAgent"); }
    const char16_t* CharCliPlayerGetPlainName(uint32_t) override { return u"Aster Vale"; }
    uint32_t CharCliPlayerTestFlagBit11() override { return Answer("CharCliPlayerTestFlagBit11"); }
    uint32_t CharCliGetStat(uint32_t) override { return Answer("CharCliGetStat"); }
    void CharCliQuestGetTexts(uint32_t quest, CharCliQuestTexts* out) override {
        *out = {quest == 3 ? u"" : nullptr, nullptr, 0};
        if (quest == 4)
            out->name = TextEncode(50000);
    }
    void CharCliSyncPosition() override { Rec("CharCliSyncPosition"); }
    uint32_t CharCliDropBundle() override {
        Rec("CharCliDropBundle");
        return Answer("CharCliDropBundle");
    }
    void CharCliCancelAction() override { Rec("CharCliCancelAction"); }
    uint32_t CharCliHeroGetAgent(uint32_t hero) override { return hero + 1000; }
    uint32_t CharCliHeroFromAgent(uint32_t agent) override {
        return agent >= 1000 ? agent - 1000 : 38u;
    }
    const CharCliHeroData* CharCliHeroGetData(uint32_t) override { return nullptr; }
    uint32_t CharCliPetEnumNext(uint32_t* cursor, CharCliPetRecord* out) override {
        if (*cursor >= s_msgsFake->pets.size())
            return 0;
        *out = s_msgsFake->pets[(*cursor)++];
        return 1;
    }
    uint32_t CharCliPetFind(uint32_t agent, CharCliPetRecord* out) override {
        for (const CharCliPetRecord& pet : s_msgsFake->pets)
            if (pet.agent == agent)
                return *out = pet, 1;
        return 0;
    }
    bool CharCliSkillBarHas(uint32_t, uint32_t) override {
        return Answer("CharCliSkillBarHas") != 0;
    }
    bool CharCliSkillIsCurrent(uint32_t, uint32_t) override {
        return Answer("CharCliSkillIsCurrent") != 0;
    }
    void CharCliHeroSkillToggle(uint32_t agent, uint32_t slot) override {
        Rec("CharCliHeroSkillToggle " + Num(agent) + " " + Num(slot));
    }
    void CharCliHeroStopSkill(uint32_t agent, uint32_t slot) override {
        Rec("CharCliHeroStopSkill " + Num(agent) + " " + Num(slot));
    }
    void CharCliHeroUseSkill(uint32_t agent, uint32_t slot, uint32_t target) override {
        Rec("CharCliHeroUseSkill " + Num(agent) + " " + Num(slot) + " " + Num(target));
    }
    uint32_t CharCliAttribGetPointsAvail(uint32_t) override {
        return Answer("CharCliAttribGetPointsAvail");
    }
    uint32_t CharCliAttribGetPointsMax(uint32_t) override {
        return Answer("CharCliAttribGetPointsMax");
    }
};

// Item 9 is the only valid one; item ids are their types here.
class MsgsItems : public CItemCliFake {
public:
    uint32_t ItemCliValidate(uint32_t item) override { return item == 9 ? 1u : 0u; }
    uint32_t ItemCliGetQuantity(uint32_t) override { return 25; }
    const char16_t* ItemCliGetName(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    uint32_t ItemCliGetDataFlags(uint32_t) override { return Answer("ItemCliGetFlags"); }
    uint32_t ItemCliGetType(uint32_t item) override { return item; }
    uint32_t ItemCliGetFormula(uint32_t) override { return Answer("ItemCliGetFormula"); }
    uint32_t ItemCliGetToolType(uint32_t tool) override { return tool == 70 ? 3u : 1u; }
    uint32_t ItemCliGetOwnerInventoryId(uint32_t) override { return 2; }
    void ItemCliUpgradeStart(uint32_t item, uint32_t inventory) override {
        Rec("ItemCliUpgradeStart " + Num(item) + " " + Num(inventory));
    }
    void ItemCliUpgradeSelect(uint32_t a, uint32_t c) override {
        Rec("ItemCliUpgradeSelect " + Num(a) + " " + Num(c));
    }
    void ItemCliSalvageMaterials() override { Rec("ItemCliSalvageMaterials"); }
    void ItemCliSalvageCancel() override { Rec("ItemCliSalvageCancel"); }
};

class MsgsParty : public CPartyCliFake {
public:
    bool PartyCliIsLeader() override { return Answer("PartyCliIsLeader") != 0; }
    bool PartyCliIsEnterRequested() override { return Answer("PartyCliIsEnterRequested") != 0; }
    uint32_t PartyCliGetPlayerCount(uint32_t) override { return Answer("PartyCliGetPlayerCount"); }
    uint32_t PartyCliGetPlayerId(uint32_t, uint32_t index) override { return 100 + index; }
    uint32_t PartyCliGetEntryCount() override { return uint32_t(s_msgsFake->party.size()); }
    bool PartyCliGetEntry(uint32_t index, uint32_t* kind, uint32_t* id) override {
        if (index >= s_msgsFake->party.size())
            return false;
        *kind = s_msgsFake->party[index].first;
        *id = s_msgsFake->party[index].second;
        return true;
    }
    const PartySearchEntry* PartyCliGetSearchParty(uint32_t id) override {
        static const PartySearchEntry entry = [] {
            PartySearchEntry party{};
            party.searchId = 4;
            std::u16string(u"Brindle Ash").copy(party.leaderName, 11);
            return party;
        }();
        return id == 4 ? &entry : nullptr;
    }
};

class MsgsComm : public CCommCliFake {
public:
    void CommCliDisplayText(uint32_t commType, const char16_t* text) override {
        s_msgsFake->displayed.emplace_back(commType, std::u16string(text, TextCodedWords(text)));
    }
    void CommCliSendLine(const char16_t* line, uint32_t) override {
        s_msgsFake->chatCommands.push_back(line);
    }
};

class MsgsMenu : public CStartMenuFake {
public:
    uint32_t StartMenuIsItemAvailable(uint32_t item) override {
        return s_msgsFake->unavailableItems.count(item) == 0;
    }
    uint32_t StartMenuFindItemByKey(uint32_t key, uint32_t* cursor) override {
        const std::vector<uint32_t>& items = s_msgsFake->startMenuItems[key];
        return *cursor < items.size() ? items[(*cursor)++] : 17u;
    }
    void StartMenuBarToggle(FrameId) override { Rec("StartMenuBarToggle"); }
};

class MsgsGameUi : public CGmFake {
public:
    void GmItemMoveToBag(const GmItemMoveParam& move) override {
        Rec("GmItemMoveToBag " + Num(move.sourceItemId) + " " + Num(move.quantity) + " " +
            Num(move.targetBag) + " " + Num(move.targetSlot));
    }
    void GmItemEquipOnAgent(uint32_t item, uint32_t agent) override {
        Rec("GmItemEquipOnAgent " + Num(item) + " " + Num(agent));
    }
    const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) override {
        return *cursor < s_msgsFake->commanders.size() ? &s_msgsFake->commanders[(*cursor)++]
                                                       : nullptr;
    }
    const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) override {
        for (const GmHeroCommanderRecord& commander : s_msgsFake->commanders)
            if (commander.slotIndex == slot)
                return &commander;
        return nullptr;
    }
    const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) override {
        for (const GmHeroCommanderRecord& commander : s_msgsFake->commanders)
            if (commander.heroId == hero)
                return &commander;
        return nullptr;
    }
    void GmHeroCommanderAdd(uint32_t hero) override { Rec("GmHeroCommanderAdd " + Num(hero)); }
    void GmHeroCommanderRemove(uint32_t hero) override {
        Rec("GmHeroCommanderRemove " + Num(hero));
    }
    void GmHeroCommanderRefresh() override { Rec("GmHeroCommanderRefresh"); }
    void GmSkillListRefresh() override { Rec("GmSkillListRefresh"); }
    void GmSkillListOnAttribute(const void*) override { Rec("GmSkillListOnAttribute"); }
};

class MsgsPrefs : public CPrefFake {
public:
    uint32_t PrefGetFlag(uint32_t) override { return Answer("PrefGetFlag"); }
    void PrefSetFlag(uint32_t pref, uint32_t value) override {
        Rec("PrefSetFlag " + Num(pref) + " " + Num(value));
    }
    void PrefSetWindowVisible(uint32_t pref, uint32_t shown) override {
        Rec("PrefSetWindowVisible " + Num(pref) + " " + Num(shown));
    }
};

class MsgsTrade : public CTradeCliFake {
public:
    void TradeCliCancel() override { Rec("TradeCliCancel"); }
    void TradeCliRequest(uint32_t agent) override { Rec("TradeCliRequest " + Num(agent)); }
};

// Feature 44 is of kind 3; the others tell nothing.
class MsgsUi : public CUiFake {
public:
    uint32_t UiAccountFeatureKindOf(uint32_t feature) override { return feature == 44 ? 3u : 5u; }
    uint32_t UiAccountFeatureGetCount(uint32_t) override {
        return Answer("UiAccountFeatureGetCount");
    }
    uint32_t UiAccountFeatureGetNameTextId(uint32_t) override { return 2074; }
};

class MsgsView : public CGmViewScreensFake {
public:
    // Dialogs are plain children under their dialog codes, as the registry makes them.
    FrameId DialogShow(FrameId view, uint32_t dialog, bool show, const void* param) override {
        Rec("DialogShow " + Num(dialog) + " " + Num(show ? 1u : 0u));
        s_msgsFake->dialogParams.push_back(param);
        const uint32_t code = dialog + CONTROL_DIALOG_FIRST;
        FrameId frame = FrameGetChild(view, code);
        if (!show) {
            if (frame)
                FrameDestroy(frame);
            return 0;
        }
        return frame ? frame : FrameCreate(view, 0, code, PROC_A, nullptr, nullptr);
    }
    FrameId DialogToggle(FrameId, uint32_t dialog, const void*) override {
        Rec("DialogToggle " + Num(dialog));
        return 0;
    }
    void DialogCloseAll(FrameId) override { Rec("DialogCloseAll"); }
    void DialogCloseNpcInteract(FrameId) override { Rec("DialogCloseNpcInteract"); }
    void GmViewShowGroup(FrameId, uint32_t showType, bool show) override {
        Rec("GmViewShowGroup " + Num(showType) + " " + Num(show ? 1u : 0u));
    }
    void GmViewSetNameFilter() override { Rec("GmViewSetNameFilter"); }
    void GmViewApplyOverlayFilter() override { Rec("GmViewApplyOverlayFilter"); }
    void GmViewShowSpeech(FrameId, const GmViewSpeech& speech) override {
        Rec("GmViewShowSpeech " + Num(speech.agent) + " " + Num(speech.milliseconds) + " " +
            Num(speech.flag));
    }
    void GmViewShowPartyTag(FrameId, uint32_t player) override {
        Rec("GmViewShowPartyTag " + Num(player));
    }
    void GmViewToggleWorldMap(FrameId) override { Rec("GmViewToggleWorldMap"); }
    bool GmViewIsWorldMapShown(FrameId) override { return Answer("GmViewIsWorldMapShown") != 0; }
    void GmViewTogglePartyWindow(FrameId) override { Rec("GmViewTogglePartyWindow"); }
    void GmViewShowPartyWindow(FrameId, bool show) override {
        Rec("GmViewShowPartyWindow " + Num(show ? 1u : 0u));
    }
    FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t,
                                    const char16_t*) override {
        return FrameCreate(view, 0, code, PROC_B, nullptr, nullptr);
    }
    void GmViewShowLeaveObserver(FrameId) override { Rec("GmViewShowLeaveObserver"); }
    void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) override {
        Rec("GmViewInteract " + Num(agent) + " " + Num(interact) + " " + Num(selectFlags));
    }
    void GmViewSelectAgent(const UiMsgGameSelect& select) override {
        Rec("GmViewSelectAgent " + Num(select.flags) + " " + Num(select.id));
    }
    void GmViewSelectPlayer(const UiMsgGameSelect& select) override {
        Rec("GmViewSelectPlayer " + Num(select.flags) + " " + Num(select.id));
    }
    void GmSkillUse(uint32_t agent, uint32_t slot) override {
        Rec("GmSkillUse " + Num(agent) + " " + Num(slot));
    }
};

class MsgsHud : public CGmHudFake {
public:
    void LabelShow(FrameId, uint32_t, const LabelRequest&) override { Rec("LabelShow"); }
    void LabelShowMapName(FrameId) override { Rec("LabelShowMapName"); }
    void LabelRemoveAll() override { Rec("LabelRemoveAll"); }
    void MatchCreate(FrameId) override { Rec("MatchCreate"); }
};

// The UI messages the view received, in order.
std::vector<uint32_t>* s_delivered;

uint32_t ViewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST && s_delivered)
        s_delivered->push_back(hdr->msgId);
    uint32_t result = 0;
    if (GmViewOnMessage(hdr, payload, out, &result))
        return result;
    if (hdr->msgId == FRAME_MSG_KEY_DOWN) {
        GmViewKeyDown(hdr->frameId, static_cast<const FrameMsgKey*>(payload));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_KEY_UP) {
        GmViewKeyUp(hdr->frameId, static_cast<const FrameMsgKey*>(payload));
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t MsgFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class GmMsgsTest : public FrameTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files of the skins, all missing: placeholders draw
        FrameTest::SetUp();
        CFrameFakeDecoder::Install();   // titles wait for their texts
        m_viewWorld.Install();          // the view's own operations ask it
        m_gr.nearZ = 0;                 // the pointer's ray runs from z 0 to z 1000
        m_gr.farZ = 1000;
        s_msgsFake = &m_fake;
        s_delivered = &m_handled;
        *GmViewGetState() = GmViewState{};
        GmViewGetState()->devEffectPreset = -1;
        m_view = FrameCreate(FRAME_ID_ROOT, 0, 6, ViewProc, nullptr, nullptr);
        GmViewGetState()->frame = m_view;
        GmViewRegisterMessages(m_view);
    }
    void TearDown() override {
        FrameDestroy(m_view);
        s_msgsFake = nullptr;
        s_delivered = nullptr;
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
    }
    uint32_t Msg(uint32_t msgId, void* payload = nullptr, void* out = nullptr) {
        return Send(m_view, msgId, payload, out);
    }
    void Key(uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    }
    void KeyRelease(uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(m_view, FRAME_MSG_KEY_UP, &key);
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(m_fake.calls);
        return calls;
    }
    bool Called(const std::string& call) {
        return std::count(m_fake.calls.begin(), m_fake.calls.end(), call) != 0;
    }
    uint32_t& ViewFlags() { return GmViewGetState()->flags; }

    GmViewFake m_viewWorld;
    MsgsMission m_mission;
    MsgsViews m_views;
    MsgsClient m_client;
    MsgsItems m_items;
    MsgsParty m_party;
    MsgsComm m_comm;
    MsgsMenu m_menu;
    MsgsGameUi m_gameUi;
    MsgsPrefs m_prefs;
    MsgsTrade m_trade;
    MsgsUi m_ui;
    MsgsView m_dialogs;
    MsgsHud m_hud;
    MsgsCam m_cam;
    MsgsWalk m_walk;
    MsgsMap m_map;
    MsgsAgents m_agents;
    CGrFake m_gr;
    MsgsModels m_models;
    MsgsSounds m_sounds;
    MsgsPostProc m_postProc;
    MsgsIcons m_icons;
    MsgsSocial m_social;
    CCtFake m_chat;         // no whisper partner yet
    CVendorFake m_vendor;   // bags 0 to 4 have merchant-list preferences
    MsgsFakeWorld m_fake;
    std::vector<uint32_t> m_handled;
    FrameId m_view = 0;
};

}   // namespace

// A shake from an agent loses 0.0032 per unit of 3D distance to the focus agent; from a ground
// point only the ground distance counts; a shake that fades to nothing, or whose source or
// focus is unknown, does not shake.
TEST_F(GmMsgsTest, DistantShakesFadeByDistance) {
    m_fake.answers["AvGetFocusAgent"] = 1;
    m_fake.agents = {{1, {0, 0, 0}}, {2, {60, 0, -80}}, {3, {400, 0, 0}}};
    struct Case {
        uint32_t source;
        const char* want;
    };
    for (const Case& c : {Case{2, "GmCamShake 0.68 2"}, Case{3, nullptr}, Case{9, nullptr}}) {
        SCOPED_TRACE(c.source);
        uint32_t payload[3] = {MsgFloatBits(1.0f), MsgFloatBits(2.0f), c.source};
        Msg(AV_MSG_SHAKE, payload);
        const std::vector<std::string> calls = Calls();
        if (c.want)
            EXPECT_EQ(calls, std::vector<std::string>{c.want});
        else
            EXPECT_TRUE(calls.empty());
    }
    // The ground point 100 units away (height ignored): 1 - 0.32.
    uint32_t point[4] = {MsgFloatBits(1.0f), MsgFloatBits(3.0f), MsgFloatBits(60.0f),
                         MsgFloatBits(80.0f)};
    m_fake.agents[1] = {0, 0, -500};
    Msg(UI_MSG_VIEW_PLACE, point);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GmCamShake 0.68 3"});
}

// A map that opens in a cinematic keeps the HUD and its label hidden until the cinematic ends;
// the monologue bubbles stop while it runs.
TEST_F(GmMsgsTest, CinematicHidesTheHudAndItsEndShowsHudAndDeferredLabel) {
    ViewFlags() = GM_VIEW_FLAG_CINEMATIC_PENDING | GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
    Msg(UI_MSG_CINE_BEGIN);
    EXPECT_EQ(ViewFlags(), GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GmCamSetMode 0 1", "WalkStopAutorun",
                                                 "GmViewShowGroup 1 0", "AvOverlaysHide",
                                                 "LabelRemoveAll"}));
    CharCliAgentSays says = {5, u"", {3000, 0}};
    Broadcast(UI_MSG_AGENT_SAYS, &says);
    EXPECT_TRUE(Calls().empty());

    Msg(UI_MSG_CINE_END);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"GmCamSetMode 0 0", "GmViewShowGroup 1 1", "MatchCreate",
                                        "AvOverlaysShow", "LabelShowMapName"}));
    EXPECT_EQ(ViewFlags(), GM_VIEW_FLAG_MATCH_CREATED);
    Broadcast(UI_MSG_AGENT_SAYS, &says);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GmViewShowSpeech 5 3000 0"});

    // A label still waiting for the guild hall's data stays hidden; the match frame comes once.
    ViewFlags() |= GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC | GM_VIEW_FLAG_LABEL_AFTER_GUILD_HALL;
    Msg(UI_MSG_CINE_END);
    EXPECT_FALSE(Called("LabelShowMapName"));
    EXPECT_FALSE(Called("MatchCreate"));
}

TEST_F(GmMsgsTest, MarkerFocusMovesTheCameraToTheMarker) {
    uint32_t marker[2] = {17, 0};
    Msg(AV_MSG_FOCUS_MARKER, marker);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GmCamSetMarker 17"});
}

// Strength 0 only fades out; effect 0 takes the strength as it is, the others its square.
TEST_F(GmMsgsTest, ScreenEffectsFadeOutAtZeroAndSquareTheStrengthBeyondPresetZero) {
    m_fake.answers["PostProcGetSetting"] = 1;
    struct Case {
        uint32_t index;
        float strength;
        std::vector<std::string> want;
    };
    for (const Case& c :
         {Case{3, 0, {"PostProcFadeOut 1"}},
          Case{0,
               0.5f,
               {"PostProcSetEffectA 0.3 1.005", "PostProcSetEffectColor 0.375 23807 1",
                "PostProcSetDistortion 0.0075 3.4 2", "PostProcFadeIn 1"}},
          Case{4,
               0.5f,
               {"PostProcSetEffectA 0.2 1.005", "PostProcSetEffectColor 0.25 1896696 1",
                "PostProcSetDistortion 0.01 1.2 2", "PostProcFadeIn 1"}}}) {
        SCOPED_TRACE(c.index);
        uint32_t payload[2] = {c.index, MsgFloatBits(c.strength)};
        Msg(UI_MSG_SERVER_VALUE_SCALED, payload);
        EXPECT_EQ(Calls(), c.want);
    }
    m_fake.answers["PostProcGetSetting"] = 0;
    uint32_t payload[2] = {1, MsgFloatBits(1.0f)};
    Msg(UI_MSG_SERVER_VALUE_SCALED, payload);
    EXPECT_TRUE(Calls().empty());
}

// The server's data never ends the program: an AI mode beyond the three known, an account
// feature beyond the known ones and the gadget client's unsettled dialog message are dropped.
TEST_F(GmMsgsTest, UnknownServerValuesAreLoggedAndIgnored) {
    CTestLogLines log;
    CharCliHeroActive hero = {};
    hero.hero = 4;
    hero.agent = 12;
    hero.aiMode = 3;
    Msg(UI_MSG_HERO_AI_MODE, &hero);
    EXPECT_TRUE(m_fake.displayed.empty());
    uint32_t feature[2] = {132, 1};
    Msg(ACCOUNT_UI_MSG_FEATURE, feature);
    uint32_t gadget[3] = {1, 2, 3};
    Msg(GADGET_UI_MSG_TEXT, gadget);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Take().size(), 2u);

    // Mode 2 names the hero with text 56361.
    m_fake.agents[12] = {};
    hero.aiMode = 2;
    Msg(UI_MSG_HERO_AI_MODE, &hero);
    ASSERT_EQ(m_fake.displayed.size(), 1u);
    EXPECT_EQ(m_fake.displayed[0].first, 11u);
    const char16_t* want = TextEncodeParams(1643, TEXT_PARAM_CODED_FIRST, TextEncode(3),
                                            TEXT_PARAM_CODED_FIRST + 1, TextEncode(56361), 0);
    EXPECT_EQ(m_fake.displayed[0].second, std::u16string(want, TextCodedWords(want)));
}

// A second trade start while the trade dialog is open replaces the dialog with the new payload.
TEST_F(GmMsgsTest, SecondTradeStartRecreatesTheTradeDialog) {
    const FrameId open = FrameCreate(m_view, 0, uint32_t(DLG_TRADE) + CONTROL_DIALOG_FIRST, PROC_A,
                                     nullptr, nullptr);
    uint32_t start[2] = {1, 44};
    Msg(TRADE_UI_MSG_START, start);
    EXPECT_FALSE(FrameIsValid(open));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SoundPlayFile 230194 64", "DialogShow 53 1"}));
    EXPECT_EQ(m_fake.dialogParams, std::vector<const void*>{start});
}

// Frames tied to an agent take the agent id into their child code, so an id past the range
// (from the server) is dropped rather than spilling into the next range.
TEST_F(GmMsgsTest, AgentTextsPastTheAgentRangeAreDropped) {
    uint32_t text[4] = {0x1000000, 0, 0, 0};
    Msg(AV_MSG_TEXT, text);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_AGENT_SPEECH_BASE), 0u);
    Msg(AV_MSG_TAG_ADDED, text);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_AGENT_PARTY_TAG_BASE), 0u);
    Msg(AV_MSG_TAG_CHANGED, text);

    text[0] = 5;
    Msg(AV_MSG_TEXT, text);
    Msg(AV_MSG_NUMBER, text);
    EXPECT_NE(FrameGetChild(m_view, CONTROL_AGENT_FLOATER_BASE + 5), 0u);
    Msg(AV_MSG_NUMBER_MODEL_END, FrameMsgWord(5));
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_AGENT_FLOATER_BASE + 5), 0u);
}

// A carried bag in slots 0 to 4 turns on its merchant-list preference; others have none.
TEST_F(GmMsgsTest, PlacedBagTurnsOnItsMerchantListPreference) {
    for (const auto& [slot, want] : {std::pair<uint32_t, const char*>{1, "PrefSetFlag 62 1"},
                                     {4, "PrefSetFlag 79 1"},
                                     {7, nullptr}}) {
        SCOPED_TRACE(slot);
        uint32_t bag[3] = {1, slot, 900};
        Msg(ITEM_UI_MSG_BAG_ADDED, bag);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(calls.size(), want ? 1u : 0u);
        if (want) {
            EXPECT_EQ(calls[0], want);
        }
    }
}

TEST_F(GmMsgsTest, RegistersThePartyMessageOfItsModeAndTheSkillLogOnlyOnDemand) {
    FrameDestroy(m_view);
    for (bool observer : {false, true}) {
        SCOPED_TRACE(observer);
        m_fake.answers["MissionCliIsObserver"] = observer;
        m_view = FrameCreate(FRAME_ID_ROOT, 0, 6, ViewProc, nullptr, nullptr);
        GmViewRegisterMessages(m_view);
        Broadcast(PARTY_UI_MSG_CHANGED, FrameMsgWord(1));
        Broadcast(PARTY_UI_MSG_WINDOW_CHOICE, nullptr);
        uint32_t skill[3] = {0, 1, 0};
        Broadcast(AV_MSG_ACTION_DONE, skill);
        EXPECT_EQ(m_handled, std::vector<uint32_t>{observer ? PARTY_UI_MSG_WINDOW_CHOICE
                                                            : PARTY_UI_MSG_CHANGED});
        m_handled.clear();
        FrameDestroy(m_view);
    }
}

// The skill log writes a line for each activity; an interrupted cast carries only its agent, in
// the payload word itself, and its line names no skill.
TEST_F(GmMsgsTest, SkillLogTakesEachActivitysOwnPayload) {
    static uint32_t s_lines;
    s_lines = 0;
    const FrameId log = FrameCreate(
        FRAME_ID_ROOT, 0, 7,
        [](const FrameMsgHdr* hdr, void* payload, void* out) -> uint32_t {
            s_lines += hdr->msgId == UI_MSG_CHAR_CHAT_TEXT;
            return FrameDefProc(hdr, payload, out);
        },
        nullptr, nullptr);
    FrameMsgRegister(log, UI_MSG_CHAR_CHAT_TEXT);
    GmViewSetSkillLog(m_view, true);
    AvMsgSkill done = {5, 1};
    Broadcast(AV_MSG_ACTION_DONE, &done);
    Broadcast(AV_MSG_CAST_ENDED, FrameMsgWord(5));
    AvMsgSkillTimes warming = {5, 1, 0.5f, 2.0f};
    Broadcast(AV_MSG_SKILL_TIMES, &warming);
    EXPECT_EQ(s_lines, 3u);
    FrameDestroy(log);
}

// Key command 302 clears a manual target, and only without one closes the dialogs.
TEST_F(GmMsgsTest, EscapeClearsTheTargetBeforeClosingDialogs) {
    m_fake.answers["AvSelectGetManual"] = 8;
    Key(302);
    EXPECT_TRUE(Called("AvTargetClear"));
    EXPECT_FALSE(Called("DialogCloseAll"));
    Calls();
    m_fake.answers["AvSelectGetManual"] = 0;
    Key(302);
    EXPECT_FALSE(Called("AvTargetClear"));
    EXPECT_TRUE(Called("DialogCloseAll"));
}

// Developer keys act for game masters with exactly ctrl and shift; any other modifiers let the
// token go on as an ordinary key.
TEST_F(GmMsgsTest, DeveloperKeysNeedExactlyCtrlAndShift) {
    struct Case {
        bool master;
        uint32_t modifiers;
        bool acts;
    };
    for (const Case& c :
         {Case{true, MODIFIER_CTRL | MODIFIER_SHIFT, true},
          Case{true, MODIFIER_CTRL | MODIFIER_SHIFT | MODIFIER_ALT, false},
          Case{true, MODIFIER_CTRL, false}, Case{false, MODIFIER_CTRL | MODIFIER_SHIFT, false}}) {
        SCOPED_TRACE(testing::Message() << c.master << " " << c.modifiers);
        m_fake.answers["MissionCliIsGameMaster"] = c.master;
        m_fake.chatCommands.clear();
        Key(41, c.modifiers);   // F10
        Key(83, c.modifiers);   // S
        EXPECT_EQ(m_fake.chatCommands.size(), c.acts ? 1u : 0u);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "AgentResyncFromServer"), c.acts ? 1 : 0);
        // Unhandled, the tokens reach the walking keys like any other key.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "WalkKeyDown 41"), c.acts ? 0 : 1);
    }
}

// F5 and F6 open the developers' sound and text dialogs as the view's children 16 and 17, and a
// second press closes each.
TEST_F(GmMsgsTest, DeveloperDialogKeysOpenAndCloseTheirDialogs) {
    m_fake.answers["MissionCliIsGameMaster"] = 1;
    for (const auto& [token, child] : {std::pair{36u, 16u}, std::pair{37u, 17u}}) {
        SCOPED_TRACE(token);
        Key(token, MODIFIER_CTRL | MODIFIER_SHIFT);
        EXPECT_NE(FrameGetChild(m_view, child), 0u);
        Key(token, MODIFIER_CTRL | MODIFIER_SHIFT);
        EXPECT_EQ(FrameGetChild(m_view, child), 0u);
    }
}

// The quick toggle flips preference 50 at the press and back at the release, whatever
// modifiers are left at the release.
TEST_F(GmMsgsTest, QuickToggleFlipsThePreferenceForAsLongAsTheKeyIsHeld) {
    m_fake.answers["MissionCliIsGameMaster"] = 1;
    Key(68, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_TRUE(Called("PrefSetFlag 50 1"));
    EXPECT_TRUE(ViewFlags() & GM_VIEW_FLAG_QUICK_TOGGLE);
    Calls();
    m_fake.answers["PrefGetFlag"] = 1;
    KeyRelease(68);
    EXPECT_TRUE(Called("PrefSetFlag 50 0"));
    EXPECT_FALSE(ViewFlags() & GM_VIEW_FLAG_QUICK_TOGGLE);
}

// Start menu items bound to a key: none, or one available among them, let the key act; only
// unavailable ones swallow it, key command and all.
TEST_F(GmMsgsTest, KeysBoundOnlyToUnavailableStartMenuItemsDoNothing) {
    struct Case {
        std::vector<uint32_t> items;
        bool acts;
    };
    m_fake.unavailableItems = {3, 5};
    for (const Case& c : {Case{{}, true}, Case{{3, 9}, true}, Case{{3, 5}, false}}) {
        SCOPED_TRACE(c.items.size());
        m_fake.startMenuItems[228] = c.items;
        Key(228);
        EXPECT_EQ(Calls(), c.acts ? (std::vector<std::string>{"WalkKeyDown 228", "DialogToggle 16"})
                                  : std::vector<std::string>{});
    }
}

// Held keys act until their release: 208 suppresses actions, 137 inverts the first name group
// against its preference, 144 reverses the camera.
TEST_F(GmMsgsTest, HeldKeysEndTheirEffectAtTheRelease) {
    Key(208);
    Key(137);
    Key(144);
    EXPECT_EQ(ViewFlags(), GM_VIEW_FLAG_ACTIONS_SUPPRESSED | GM_VIEW_FLAG_NAMES_FIRST);
    EXPECT_TRUE(Called("GmCamSetReverse 1"));
    uint32_t out = 0;
    Msg(GM_MSG_ACTIONS_SUPPRESSED, nullptr, &out);
    EXPECT_EQ(out, 1u);
    KeyRelease(208);
    KeyRelease(137);
    KeyRelease(144);
    EXPECT_EQ(ViewFlags(), 0u);
    EXPECT_TRUE(Called("GmCamSetReverse 0"));
}

// Cycling from a target outside the party starts at the first member with a valid agent; with
// the controlled character dead the start entry is taken as it is.
TEST_F(GmMsgsTest, CyclingPartyMembersSkipsMembersWithoutAgents) {
    m_fake.party = {{1, 30}, {1, 31}, {1, 32}};
    m_fake.agents = {{7, {}}, {31, {}}, {99, {}}};
    m_fake.answers["CharCliAgentGetControlled"] = 7;
    m_fake.answers["AvSelectGetManual"] = 99;
    Key(202);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"WalkKeyDown 202", "GmViewSelectAgent 4 31"}));
    Key(203);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"WalkKeyDown 203", "GmViewSelectAgent 4 31"}));

    m_fake.answers["CharCliAgentGetControlled"] = 0;
    Key(202);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"WalkKeyDown 202", "GmViewSelectAgent 4 30"}));
}

// The merchant: a small one takes every new kind as a refresh, the big one (kinds 8 and 9)
// replaces a small one, kind 6 is an NPC interaction, and a reopen starts over.
TEST_F(GmMsgsTest, MerchantDialogIsReusedReplacedOrReopenedByKind) {
    m_fake.agents[4] = {};
    uint32_t small[4] = {1, 4, 0, 0};
    Msg(UI_MSG_DIALOG, small);
    const FrameId vendor = DialogGetFrame(m_view, DLG_VENDOR);
    ASSERT_NE(vendor, 0u);
    EXPECT_EQ(FrameGetUserData(vendor), 0u);
    EXPECT_EQ(TakeMessages(vendor).back(), 70u);   // after its creation

    uint32_t other[4] = {2, 4, 0, 0};
    Msg(UI_MSG_DIALOG, other);
    EXPECT_EQ(DialogGetFrame(m_view, DLG_VENDOR), vendor);
    EXPECT_EQ(TakeMessages(vendor), std::vector<uint32_t>{70});

    uint32_t big[4] = {8, 4, 0, 0};
    Msg(UI_MSG_DIALOG, big);
    EXPECT_FALSE(FrameIsValid(vendor));
    const FrameId bigVendor = DialogGetFrame(m_view, DLG_VENDOR);
    ASSERT_NE(bigVendor, 0u);
    EXPECT_EQ(FrameGetUserData(bigVendor), 1u);
    Msg(UI_MSG_DIALOG, other);
    EXPECT_EQ(DialogGetFrame(m_view, DLG_VENDOR), bigVendor);

    Calls();
    uint32_t reopen[4] = {1, 4, 0, 1};
    Msg(UI_MSG_DIALOG, reopen);
    EXPECT_FALSE(FrameIsValid(bigVendor));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"DialogCloseNpcInteract", "DialogShow 54 1"}));
    uint32_t npc[4] = {6, 4, 0, 0};
    Msg(UI_MSG_DIALOG, npc);
    EXPECT_EQ(Calls(), std::vector<std::string>{"DialogShow 55 1"});
}

// F7 steps through the nine presets at full strength, then fades out and starts over.
TEST_F(GmMsgsTest, ScreenEffectKeyStepsThroughThePresetsAndBackToNone) {
    m_fake.answers["MissionCliIsGameMaster"] = 1;
    for (int press = 0; press < 9; ++press)
        Key(38, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_EQ(GmViewGetState()->devEffectPreset, 8);
    Calls();
    Key(38, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_EQ(Calls(), std::vector<std::string>{"PostProcFadeOut 1"});
    EXPECT_EQ(GmViewGetState()->devEffectPreset, -1);
    Key(38, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_EQ(Calls().front(), "PostProcSetEffectA 0.6 1.01");
}

// Trading with the current partner only refreshes the open dialog; another agent cancels that
// trade and asks the new one.
TEST_F(GmMsgsTest, TradeRequestTowardTheCurrentPartnerRefreshesTheDialog) {
    m_fake.agents = {{5, {}}, {6, {}}};
    m_fake.players = {{5, 77}, {6, 78}};
    On(PROC_A, 72, [](const FrameMsgHdr*, void*, void*) { return 77u; });
    const FrameId trade = FrameCreate(m_view, 0, uint32_t(DLG_TRADE) + CONTROL_DIALOG_FIRST, PROC_A,
                                      nullptr, nullptr);
    TakeMessages(trade);
    Msg(GM_MSG_TRADE_WITH_AGENT, FrameMsgWord(5));
    EXPECT_EQ(TakeMessages(trade), (std::vector<uint32_t>{72, 70}));
    EXPECT_TRUE(Calls().empty());
    Msg(GM_MSG_TRADE_WITH_AGENT, FrameMsgWord(6));
    EXPECT_FALSE(FrameIsValid(trade));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TradeCliCancel", "TradeCliRequest 6"}));
}

// An observer's view has no NPC dialogue or hint queues: the server's lines and hints for it
// are dropped; with the queues they are queued, a hint only once.
TEST_F(GmMsgsTest, NpcLinesAndHintsWithoutTheirQueuesAreDropped) {
    CharCliAgentText line = {5, nullptr, u"", 0, 1};
    UiMsgHint hint = {77, u"", 0, 0, 0};
    Msg(UI_MSG_AGENT_TEXT, &line);
    Msg(UI_MSG_HINT, &hint);

    const FrameId dialogue =
        FrameCreate(m_view, 0, CONTROL_NPC_DIALOGUE_1, PROC_A, nullptr, nullptr);
    const FrameId hints = FrameCreate(m_view, 0, CONTROL_HINT, PROC_B, nullptr, nullptr);
    uint32_t queued = 0;
    On(PROC_B, 77, [&queued](const FrameMsgHdr*, void*, void* out) {
        *static_cast<FrameId*>(out) = queued;   // the queued hint's frame, 0 for none
        return 0u;
    });
    On(PROC_B, 75, [&queued](const FrameMsgHdr*, void*, void*) { return queued = 1; });
    TakeMessages(dialogue);
    TakeMessages(hints);
    Msg(UI_MSG_AGENT_TEXT, &line);
    Msg(UI_MSG_HINT, &hint);
    Msg(UI_MSG_HINT, &hint);
    EXPECT_EQ(TakeMessages(dialogue), std::vector<uint32_t>{75});
    EXPECT_EQ(TakeMessages(hints), (std::vector<uint32_t>{77, 75, 77}));
}

// A template key closes an open template window of its kind before asking for the dialog again;
// the keys of the equipment kinds need the player's flag.
TEST_F(GmMsgsTest, TemplateKeysCloseTheOpenWindowBeforeAskingAgain) {
    m_fake.answers["MissionCliGetMap"] = 0;
    FrameCreate(m_view, 0, DialogFromTemplateKind(4) + CONTROL_DIALOG_FIRST, PROC_A, nullptr,
                nullptr);
    Key(211);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"WalkKeyDown 211", "DialogShow 50 0", "DialogShow 50 1"}));
    Key(209);
    EXPECT_EQ(Calls(), std::vector<std::string>{"WalkKeyDown 209"});
    m_fake.answers["CharCliPlayerTestFlagBit11"] = 1;
    Key(209);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"WalkKeyDown 209", "DialogShow 48 1"}));
}

// A commander key toggles the commander of the hero in that slot, which opens on that hero's
// agent; the hero skill keys reach the hero whose roster index the key's range names.
TEST_F(GmMsgsTest, CommanderKeysToggleTheSlotsHeroCommander) {
    m_fake.commanders = {{1, 0, 12}, {0, 4, 15}};
    Key(295);   // slot 4
    const FrameId commander = DialogGetFrame(m_view, 4);
    ASSERT_NE(commander, 0u);
    EXPECT_EQ(TakeMessages(commander).back(), 70u);
    Key(295);
    EXPECT_FALSE(FrameIsValid(commander));
    Key(221);   // slot 1: none
    EXPECT_EQ(DialogGetFrame(m_view, 1), 0u);

    Calls();
    m_fake.answers["MissionCliGetMap"] = 1;
    m_fake.answers["CharCliSkillBarHas"] = 1;
    Key(237 + 3);   // roster index 1, skill slot 3
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"WalkKeyDown 240", "CharCliHeroUseSkill 1012 3 0"}));
    ViewFlags() |= GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
    Key(229);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"WalkKeyDown 229", "CharCliHeroSkillToggle 1015 0"}));
}

// Pet keys open the commander of the player's own pet, or of the pet of the hero in a commander
// slot; closing a pet closes the dialogs that report it.
TEST_F(GmMsgsTest, PetKeysToggleThePetCommanderOfItsOwner) {
    m_fake.answers["CharCliAgentGetControlled"] = 7;
    m_fake.commanders = {{0, 2, 12}};
    m_fake.pets = {{50, 1012, nullptr, 0, 0, 0, 0}, {51, 7, nullptr, 0, 0, 0, 0}};
    // The pet dialogs answer message 70 with their pet, as the pet commanders do.
    On(PROC_A, 70, [](const FrameMsgHdr* hdr, void*, void*) {
        return uint32_t(FrameGetChildCode(hdr->frameId) == 30 + CONTROL_DIALOG_FIRST ? 51 : 50);
    });
    Key(223);
    EXPECT_NE(DialogGetFrame(m_view, 30), 0u);
    Key(226);   // slot 2: hero 12's pet
    EXPECT_NE(DialogGetFrame(m_view, 33), 0u);
    Key(224);   // slot 0: no hero there
    EXPECT_EQ(DialogGetFrame(m_view, 31), 0u);
    Msg(GM_MSG_PET_CLOSE, FrameMsgWord(50));
    EXPECT_EQ(DialogGetFrame(m_view, 33), 0u);
    EXPECT_NE(DialogGetFrame(m_view, 30), 0u);
}

// Flag preferences reach the view's flags, the camera, walking and the name filter at once.
TEST_F(GmMsgsTest, FlagPreferencesFollowIntoTheView) {
    struct Case {
        uint32_t pref, value, flags;
        std::vector<std::string> calls;
    };
    for (const Case& c :
         {Case{21, 0, GM_VIEW_FLAG_CLICK_NO_ACTION, {}}, Case{21, 1, 0, {}},
          Case{23, 0, GM_VIEW_FLAG_NO_GROUND_WALK, {}}, Case{22, 1, 0, {"GmCamSetInvertY 1"}},
          Case{66, 1, 0, {"WalkSetDoubleTap 1"}},
          Case{90, 1, GM_VIEW_FLAG_NAMES_SECOND, {"GmViewSetNameFilter"}}}) {
        SCOPED_TRACE(c.pref);
        ViewFlags() = 0;
        uint32_t payload[2] = {c.pref, c.value};
        Msg(UI_MSG_PREF_FLAG, payload);
        EXPECT_EQ(ViewFlags(), c.flags);
        EXPECT_EQ(Calls(), c.calls);
    }
}

// A feature of a counted kind prints the kind's count and text; silent features and empty
// counts print nothing.
TEST_F(GmMsgsTest, AccountFeatureChangesPrintTheirKindsCount) {
    uint32_t silent[2] = {1, 0};
    Msg(ACCOUNT_UI_MSG_FEATURE, silent);
    uint32_t counted[2] = {44, 0};
    Msg(ACCOUNT_UI_MSG_FEATURE, counted);
    EXPECT_TRUE(m_fake.displayed.empty());
    m_fake.answers["UiAccountFeatureGetCount"] = 54;
    Msg(ACCOUNT_UI_MSG_FEATURE, counted);
    ASSERT_EQ(m_fake.displayed.size(), 1u);
    EXPECT_EQ(m_fake.displayed[0].first, 10u);
    const char16_t* want = TextEncodeParams(1728, TEXT_PARAM_NUM_FIRST, 54u, TEXT_PARAM_CODED_FIRST,
                                            TextEncode(2074), 0);
    EXPECT_EQ(m_fake.displayed[0].second, std::u16string(want, TextCodedWords(want)));
}

// A quest with a name becomes a notify text; one without a name does not.
TEST_F(GmMsgsTest, NamedQuestsAreAnnouncedInTheNotifyQueue) {
    const FrameId queue = FrameCreate(m_view, 0, CONTROL_NOTIFY_TEXT, PROC_A, nullptr, nullptr);
    TakeMessages(queue);
    for (uint32_t quest : {2u, 3u, 4u}) {
        uint32_t payload[7] = {quest};
        Msg(UI_MSG_QUEST_ADDED, payload);
    }
    EXPECT_EQ(TakeMessages(queue), std::vector<uint32_t>{75});
}

// A plain move takes the whole stack; a split move asks how many in the split prompt.
TEST_F(GmMsgsTest, ItemMovesTakeTheWholeStackUnlessSplit) {
    uint32_t plain[4] = {9, 2, 5, 0};
    Msg(GM_MSG_MOVE_ITEM, plain);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GmItemMoveToBag 9 25 2 5"});
    uint32_t split[4] = {9, 2, 5, 1};
    Msg(GM_MSG_MOVE_ITEM, split);
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(FrameGetChild(m_view, CONTROL_STACK_SPLIT_B), 0u);
}

// Error lines pop up over the view, each replacing the last; other channels stay in the chat.
TEST_F(GmMsgsTest, ErrorLinesReplaceTheErrorNotice) {
    UiMsgChatText other = {5, TextEncode(2516)};
    Msg(UI_MSG_CHAR_CHAT_TEXT, &other);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_TXT_ERROR), 0u);
    UiMsgChatText error = {7, TextEncode(2516)};
    Msg(UI_MSG_CHAR_CHAT_TEXT, &error);
    const FrameId first = FrameGetChild(m_view, CONTROL_TXT_ERROR);
    ASSERT_NE(first, 0u);
    Msg(UI_MSG_CHAR_CHAT_TEXT, &error);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(FrameGetChild(m_view, CONTROL_TXT_ERROR), 0u);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"SoundPlayFile 230194 64", "SoundPlayFile 230194 64"}));
}

// A joining hero reminds of its unspent attribute points only when more than 9 and more than
// half of all its points are unspent.
TEST_F(GmMsgsTest, JoiningHeroRemindsOfManyUnspentPoints) {
    struct Case {
        uint32_t unspent, all;
        bool reminds;
    };
    for (const Case& c : {Case{12, 20, true}, Case{12, 24, false}, Case{9, 10, false}}) {
        SCOPED_TRACE(c.unspent);
        m_fake.displayed.clear();
        m_fake.answers["CharCliAttribGetPointsAvail"] = c.unspent;
        m_fake.answers["CharCliAttribGetPointsMax"] = c.all;
        CharCliHeroActive hero = {};
        hero.hero = 3;
        hero.agent = 12;
        Msg(UI_MSG_HERO_ACTIVATED, &hero);
        EXPECT_EQ(m_fake.displayed.size(), c.reminds ? 1u : 0u);
    }
}

// A skill tome replaces the open tome dialog, and only a known tome opens it again.
TEST_F(GmMsgsTest, SkillTomeStartsOverForAKnownTome) {
    uint32_t tome[3] = {9, 4, 5};
    Msg(ITEM_UI_MSG_SKILL_TOME, tome);
    const FrameId first = DialogGetFrame(m_view, GM_DLG_SKILL_TOME);
    ASSERT_NE(first, 0u);
    Msg(ITEM_UI_MSG_SKILL_TOME, tome);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(DialogGetFrame(m_view, GM_DLG_SKILL_TOME), 0u);
    uint32_t unknown[3] = {8, 4, 5};
    Msg(ITEM_UI_MSG_SKILL_TOME, unknown);
    EXPECT_EQ(DialogGetFrame(m_view, GM_DLG_SKILL_TOME), 0u);
}

// Salvage by item and tool: plain items break into materials at once, unsalvageable ones say so
// and end the salvage, the rest ask first or open the salvage dialog.
TEST_F(GmMsgsTest, SalvageChoosesMaterialsConfirmationOrDialogByItemAndTool) {
    struct Case {
        uint32_t tool, formula, flags;
        std::vector<std::string> calls;
        uint32_t confirmation;
    };
    for (const Case& c : {Case{60, 100, 0, {"ItemCliSalvageMaterials"}, 0},
                          Case{60, 1498, 0, {"ItemCliSalvageCancel"}, 0},
                          Case{60, 1498, 0x10000, {"DialogShow 40 1"}, 0},
                          Case{60, 100, 0x800000, {}, CONTROL_SALVAGE_CONFIRM_B},
                          Case{70, 100, 0x10000, {"ItemCliSalvageMaterials"}, 0},
                          Case{70, 100, 0x20000, {}, CONTROL_SALVAGE_CONFIRM_A}}) {
        SCOPED_TRACE(testing::Message() << c.tool << " " << c.formula << " " << c.flags);
        uint32_t tool[2] = {c.tool, 0};
        Msg(ITEM_UI_MSG_SALVAGE_TOOL, tool);
        m_fake.answers["ItemCliGetFormula"] = c.formula;
        m_fake.answers["ItemCliGetFlags"] = c.flags;
        m_fake.displayed.clear();
        uint32_t start[2] = {5, 0};
        Msg(ITEM_UI_MSG_SALVAGE_START, start);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(m_fake.displayed.size(), c.formula == 1498 && !c.flags ? 1u : 0u);
        for (uint32_t code : {CONTROL_SALVAGE_CONFIRM_A, CONTROL_SALVAGE_CONFIRM_B}) {
            const FrameId confirmation = FrameGetChild(m_view, code);
            EXPECT_EQ(confirmation != 0, code == c.confirmation);
            if (confirmation)
                FrameDestroy(confirmation);
        }
    }
}

// An upgrade keeps its four words from the inventory and the item client and opens with them.
TEST_F(GmMsgsTest, UpgradeOpensWithTheWordsItGathered) {
    uint32_t begin[4] = {0, 11, 12, 13};
    Msg(GM_MSG_UPGRADE_BEGIN, begin);
    uint32_t selected[3] = {0, 14, 0};
    Msg(ITEM_UI_MSG_UPGRADE_SELECTED, selected);
    Msg(ITEM_UI_MSG_UPGRADE_READY);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliUpgradeStart 12 2",
                                                 "ItemCliUpgradeSelect 11 13", "DialogShow 22 1"}));
}

// F11 names the prop under the pointer nearer than the terrain: by file id for an archive file,
// by path otherwise.
TEST_F(GmMsgsTest, PropKeyLogsThePropUnderThePointer) {
    m_fake.answers["MissionCliIsGameMaster"] = 1;
    CTestLogLines log;
    for (uint32_t prop : {0u, 1u, 2u}) {
        m_fake.answers["MapIntersectPropsRender"] = prop;
        Key(42, MODIFIER_CTRL | MODIFIER_SHIFT);
    }
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "MapIntersectPropsRender 600"),
              3);
    const std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(u"No prop intersection found"), std::u16string::npos);
    EXPECT_NE(lines[1].find(u"Intersection with prop file 0x12345 found"), std::u16string::npos);
    EXPECT_NE(lines[2].find(u"Intersection with prop file \"Props\\Tree.mdl\" found"),
              std::u16string::npos);
}

// Chat lines float over the speaker on the nearby channels (players' also on channel 3), never
// when the sender skips it or in a game map that silences heads.
TEST_F(GmMsgsTest, ChatLinesFloatOverTheSpeakerOnNearbyChannels) {
    m_fake.answers["CharCliPlayerGetAgent"] = 8;
    struct Case {
        bool player;
        uint32_t channel, skip, map, flags;
        bool bubble;
    };
    for (const Case& c : {Case{false, 1, 0, 0, 0, true}, Case{false, 11, 0, 1, 0x20000, true},
                          Case{false, 3, 0, 0, 0, false}, Case{false, 1, 1, 0, 0, false},
                          Case{false, 1, 0, 1, 0x40000, false}, Case{false, 1, 0, 0, 0x40000, true},
                          Case{true, 3, 0, 0, 0, true}, Case{true, 5, 0, 0, 0, false},
                          Case{true, 11, 0, 1, 0x40000, false}}) {
        SCOPED_TRACE(testing::Message() << c.player << " " << c.channel << " " << c.map);
        m_fake.answers["MissionCliGetMap"] = c.map;
        m_fake.answers["MissionCliGetMapFlags"] = c.flags;
        if (c.player) {
            UiMsgChatPlayerLine line = {c.channel, u"", 4};
            Msg(UI_MSG_CHAR_CHAT_PLAYER_LINE, &line);
        } else {
            UiMsgChatLine line = {c.channel, u"", nullptr, 8, c.skip};
            Msg(UI_MSG_CHAR_CHAT_LINE, &line);
        }
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(calls.size(), c.bubble ? 1u : 0u);
        if (c.bubble) {
            EXPECT_EQ(calls[0],
                      c.player ? "GmViewShowSpeech 8 3000 1" : "GmViewShowSpeech 8 3000 0");
        }
    }
}

// The item client's words: an item leaving a bag {inventory, item, bag slot, slot} and an item
// that went (its id alone) drop the cached icon; a new look or newly arrived files reload it.
TEST_F(GmMsgsTest, ItemBroadcastsDropOrReloadTheItemsIcon) {
    uint32_t leftBag[4] = {2, 9, 1, 4};
    Msg(ITEM_UI_MSG_BAG_ITEM_REMOVED, leftBag);
    Msg(ITEM_UI_MSG_ITEM_GONE, FrameMsgWord(9));
    Msg(ITEM_UI_MSG_ITEM_CHANGED, FrameMsgWord(9));
    Msg(ITEM_UI_MSG_ITEM_ICON_B, FrameMsgWord(9));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UiIconCacheRemove 9", "UiIconCacheRemove 9",
                                                 "UiIconItemChanged 9", "UiIconItemChanged 9"}));
}

// The windows the modules ask for come once under their own codes with their procedures; a
// second request finds them there (the redirect offer is made anew).
TEST_F(GmMsgsTest, ModuleWindowsComeUnderTheirCodes) {
    struct Case {
        uint32_t msgId;
        uint32_t code;
        const char* proc;
        bool renewed;
    };
    uint32_t report[4] = {5, 0, 0, 0};
    for (const Case& c :
         {Case{AV_MSG_ANIM_MONITOR, CONTROL_ANIM_MONITOR, "GmAnimMonitorProc", false},
          Case{ITEM_UI_MSG_BOOK, CONTROL_BOOK, "BookReaderProc", false},
          Case{PARTY_UI_MSG_REDIRECT, CONTROL_REDIRECT, "PtRedirectProc", true},
          Case{UI_MSG_GAME_CREDITS, CONTROL_SKILL_POPUP_B, "GmCtlCreditsProc", false},
          Case{UI_MSG_MISSION_SKILL_WINDOW, CONTROL_SKILL_POPUP_A, "GmCtlCreditsProc", false}}) {
        SCOPED_TRACE(c.proc);
        StubTakeCalls();
        Msg(c.msgId, report);
        const FrameId first = FrameGetChild(m_view, c.code);
        ASSERT_NE(first, 0u);
        EXPECT_EQ(StubTakeCalls()[0], std::string(c.proc) + "(create " + Num(c.code) + ")");
        Msg(c.msgId, report);
        EXPECT_EQ(FrameIsValid(first), !c.renewed);
        EXPECT_NE(FrameGetChild(m_view, c.code), 0u);
    }
    // A book read in an NPC's conversation ends the conversation.
    EXPECT_TRUE(Called("DialogCloseNpcInteract"));
}

// The monitor's reports come to the view directly: it does not listen for them.
TEST_F(GmMsgsTest, AnimationReportsAreNotListenedFor) {
    uint32_t report[4] = {5, 0, 0, 0};
    Broadcast(AV_MSG_ANIM_MONITOR, report);
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_ANIM_MONITOR), 0u);
}

// The first pick-up in the home world opens the inventory at its first bag and is not told
// again; bundles (6) and gold (20) leave the preference set; other worlds only clear it.
TEST_F(GmMsgsTest, FirstPickUpOpensTheInventoryInTheHomeWorld) {
    struct Case {
        uint32_t world, item;
        std::vector<std::string> want;
    };
    for (const Case& c :
         {Case{1, 6, {}}, Case{1, 20, {}}, Case{1, 30, {"DialogShow 17 1", "PrefSetFlag 48 0"}},
          Case{2, 30, {"PrefSetFlag 48 0"}}}) {
        SCOPED_TRACE(c.item);
        m_fake.answers["PrefGetFlag"] = 1;
        m_fake.answers["MissionCliGetMapWorld"] = c.world;
        Msg(AV_MSG_ITEM_PICKED_UP, FrameMsgWord(c.item));
        EXPECT_EQ(Calls(), c.want);
        if (const FrameId inventory = FrameGetChild(m_view, CONTROL_DIALOG_FIRST + 17)) {
            EXPECT_EQ(TakeMessages(inventory).back(), 72u);
            FrameDestroy(inventory);
        }
    }
    m_fake.answers["PrefGetFlag"] = 0;
    m_fake.answers["MissionCliGetMapWorld"] = 1;
    Msg(AV_MSG_ITEM_PICKED_UP, FrameMsgWord(30));
    EXPECT_TRUE(Calls().empty());
}

// Invitations of the three kinds say so with the guild's name, and its tag for guests and
// members; an unknown kind is silent.
TEST_F(GmMsgsTest, GuildInvitationsAreToldByKind) {
    GuildInvitation invite = {};
    std::u16string(u"Lantern Moss").copy(invite.guildName, 12);
    std::u16string(u"LM").copy(invite.tag, 2);
    struct Case {
        uint32_t kind;
        const char16_t* want;
    };
    for (const Case& c :
         {Case{0, TextEncodeParams(32919, TEXT_PARAM_STR_FIRST, u"Lantern Moss", 0)},
          Case{1, TextEncodeParams(1844, TEXT_PARAM_STR_FIRST, u"LM", TEXT_PARAM_STR_FIRST + 1,
                                   u"Lantern Moss", 0)},
          Case{2, TextEncodeParams(32920, TEXT_PARAM_STR_FIRST, u"LM", TEXT_PARAM_STR_FIRST + 1,
                                   u"Lantern Moss", 0)},
          Case{3, nullptr}}) {
        SCOPED_TRACE(c.kind);
        const std::u16string want = c.want ? std::u16string(c.want, TextCodedWords(c.want)) : u"";
        m_fake.displayed.clear();
        invite.kind = c.kind;
        Msg(GUILD_UI_MSG_INVITE, &invite);
        if (!c.want) {
            EXPECT_TRUE(m_fake.displayed.empty());
            continue;
        }
        ASSERT_EQ(m_fake.displayed.size(), 1u);
        EXPECT_EQ(m_fake.displayed[0], std::make_pair(10u, want));
    }
}

// A request from a search party names its leader; the party client names only parties it holds.
TEST_F(GmMsgsTest, SearchPartyRequestsNameTheParty) {
    uint32_t request[2] = {4, 1};
    Msg(PARTY_UI_MSG_SEARCH_REQUEST, request);
    const char16_t* want = TextEncodeParams(57793, TEXT_PARAM_STR_FIRST, u"Brindle Ash", 0);
    ASSERT_EQ(m_fake.displayed.size(), 1u);
    EXPECT_EQ(m_fake.displayed[0], std::make_pair(7u, std::u16string(want, TextCodedWords(want))));
    uint32_t unknown[2] = {5, 1};
    EXPECT_DEATH(Msg(PARTY_UI_MSG_SEARCH_REQUEST, unknown), "searchParty");
}

// Every hero that joins refreshes the skill list; the player's own get their commander.
TEST_F(GmMsgsTest, JoiningHeroesOfThePlayerGetACommander) {
    m_fake.answers["MissionCliGetPlayerId"] = 3;
    PartyHero own{}, other{};
    own.agent = 20, own.ownerPlayer = 3, own.heroId = 7;
    other.agent = 21, other.ownerPlayer = 4, other.heroId = 8;
    PartyCliHeroAdded ownAdded = {0, &own}, otherAdded = {0, &other};
    Msg(PARTY_UI_MSG_HERO_ADDED, &ownAdded);
    Msg(PARTY_UI_MSG_HERO_ADDED, &otherAdded);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GmSkillListRefresh", "GmHeroCommanderAdd 7",
                                                 "GmSkillListRefresh"}));
}

// Hero 16 that joins on a map whose flags have 0x40000 adds its note.
TEST_F(GmMsgsTest, HeroSixteenJoiningAddsItsNoteOnItsMaps) {
    for (uint32_t flags : {0u, 0x40000u}) {
        SCOPED_TRACE(flags);
        m_fake.displayed.clear();
        m_fake.answers["MissionCliGetMapFlags"] = flags;
        CharCliHeroActive hero = {};
        hero.hero = 16;
        hero.agent = 12;
        Msg(UI_MSG_HERO_ACTIVATED, &hero);
        ASSERT_EQ(m_fake.displayed.size(), flags ? 1u : 0u);
        if (flags) {
            const char16_t* want =
                TextEncodeParams(82876, TEXT_PARAM_CODED_FIRST, TextEncode(82779), 0);
            EXPECT_EQ(m_fake.displayed[0],
                      std::make_pair(10u, std::u16string(want, TextCodedWords(want))));
        }
    }
}
