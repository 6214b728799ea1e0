// The help guide dialog and the match frame drawn by the render cycle on the software device with
// the realm's art, read back headless: the guide with its search row, the fixed topics and the
// groups of a character with two quests, a guild and a few skills; the match frame's three teams
// on their circle once they have faded in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/services/Url.h"
#include "base/services/tests/support/UrlShellDouble.h"
#include "base/testing/TestGolden.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/tests/e2e/GmRealmForms.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/cinematic/tests/support/CineCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/tests/support/UiFake.h"

namespace {

constexpr Coord2u kGuideCapture = {1024, 768};
constexpr uint32_t kGuideClear = 0xFF283038;

struct CTeam {
    uint32_t token, party, rank, rating;
    const char16_t* name;
};
const CTeam s_teams[] = {{0x41414141, 5, 2, 1480, u"Ember Wardens"},
                         {0x42424242, 6, 1, 1620, u"Tide Callers"},
                         {0x43434343, 7, 0, 0, u"Late Arrivals"}};
const std::u16string s_quests[] = {u"The Lost Lantern", u"Bandits of the Ridge"};

// The character: two quests, a mission on the map, the first two bar slots filled.
struct GuideClient : CCharCliFake {
    bool CharCliSkillBarGet(uint32_t, uint32_t slot, uint32_t* skill, uint32_t*) override {
        *skill = slot < 2 ? slot + 1 : 0;
        return true;
    }
    void CharCliQuestGetTexts(uint32_t quest, CharCliQuestTexts* out) override {
        *out = {};
        out->name = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, s_quests[quest - 40].c_str(), 0);
    }
};

// Every module the guide and the match frame reach, scripted: game map 7 of type 3 with the
// three teams above, a character with a known guild.
struct CGuideFakes {
    CGuideFakes() {
        mission.map = 1;
        mission.mapId = 7;
        mission.mapType = 3;
        for (const CTeam& team : s_teams)
            mission.teams.push_back(
                {team.token, team.party, team.rank, team.rating, 2, team.party % 7 + 1, team.name});
        client.controlled = 10;
        client.levelTerm = 1;
        client.quests = {40, 41};
        client.missionQuests = 1;
        client.primary = 1;
        client.secondary = 2;
        guilds.names = {u"Lantern Keepers"};
    }
    CMissionCliFake mission;
    GuideClient client;
    CAvFake views;
    CCineCliFake cinematic;
    CGmFake gameUi;
    CGuildCliFake guilds;
    CUiFake ui;
};

class GmHelpGuideGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        // The realm's forms lay out the search row and the groups' headers.
        FrameSoftTest::SetUp();
        LoadRealmForms();
        ServeRealmArt();
        // The window has its size before any dialog opens, as in the program: the separator
        // under the search row is sized in its pixels.
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        PrefTestReset();   // the dialog skin reads the cancel key's preference
        PrefInitialize();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        HelpGuideContextCreate();
        UrlSetLanguage(0);         // the links show their pages' addresses
        UrlShellDoubleInstall();   // and the program can open them
        UseBuiltInFontAtCell();
        for (uint32_t style : {7u, 8u})
            FrameTextStyleRegister(style, 0, 0, style == 8 ? 0xFFFFE080 : 0xFFD0D0D0, nullptr);
    }
    void TearDown() override {
        UiArtSoftTest::TearDown();
        UrlShellDoubleRemove();
        HelpGuideContextDestroy();
        CFrameFakeDecoder::Remove();
        PrefTestReset();
    }
    CGuideFakes m_fakes;
    static void Mapped(uint32_t id, const char16_t* text) {
        CFrameFakeDecoder::Map(TextEncode(id), text);
    }
    static void Literal(const char16_t* text) {
        CFrameFakeDecoder::Map(TextEncodeParams(8, TEXT_PARAM_STR_FIRST, text, 0), text);
    }
};

TEST_F(GmHelpGuideGoldenTest, GuideMatchesItsGoldenImage) {
    for (auto [id, text] : std::initializer_list<std::pair<uint32_t, const char16_t*>>{
             {70138, u"Search"},
             {69096, u"Topics"},
             {70163, u"About Your Game"},
             {69095, u"Quests and Places"},
             {70159, u"Guilds"},
             {70160, u"Recently Visited"},
             {70161, u"Skills Seen Recently"},
             {70162, u"Your Character"},
             {69093, u"Getting Started"},
             {69091, u"Game Basics"},
             {70158, u"Professions"},
             {69090, u"Frequently Asked Questions"},
             {91435, u"Heroes"}})
        Mapped(id, text);
    for (const std::u16string& quest : s_quests)
        Literal(quest.c_str());
    Literal(u"Lantern Keepers");
    for (uint32_t skill : {1u, 2u, 3u, 4u})
        Mapped(ConstSkillGetData(skill)->nameTextId,
               (u"Skill " + std::u16string(1, char16_t(u'0' + skill))).c_str());
    TextBuffer mapName, mapType;
    const ConstMissionClientData* map = ConstMissionGetClientData(7);
    TextEncodeToBuffer(&mapName, map->nameTextId);
    TextEncodeToBuffer(&mapType, HelpGuideGetMapTypeTextId(7, map->type, 1));
    CFrameFakeDecoder::Map(TextEncodeParams(70139, TEXT_PARAM_CODED_FIRST, mapName.Ptr(),
                                            TEXT_PARAM_CODED_FIRST + 1, mapType.Ptr(), 0),
                           u"Realm Plateau (Mission)");
    for (uint32_t profession : {1u, 2u}) {
        TextBuffer name;
        TextEncodeToBuffer(&name, ConstCharGetProfessionNameTextId(profession));
        CFrameFakeDecoder::Map(TextEncodeParams(70157, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0),
                               profession == 1 ? u"Warrior (profession)" : u"Ranger (profession)");
    }
    for (uint32_t skill : {4u, 3u, 1u})
        HelpGuideRememberSkill(skill);   // skill 1 is on the bar: 4 and 3 are listed

    const FrameId guide = FrameCreate(FRAME_ID_ROOT, 0, 80, HelpGuideDlgProc, nullptr, nullptr);
    FramePushClass(guide, UiCtlDlgProc, UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND);
    Mapped(69097, u"Help Guide");
    FrameSetTitle(guide, TextEncode(69097));
    const Vector2 pos = {20, 120}, size = {340, 560};
    FrameSetRect(guide, &pos, &size);

    // The match frame beside it, just wide enough for three teams.
    const FrameId view = Make(FRAME_ID_ROOT, PROC_B, 6);
    const Vector2 viewPos = {376, 0}, viewSize = {648, 768};
    FrameSetRect(view, &viewPos, &viewSize);
    for (const CTeam& team : s_teams)
        Literal(team.name);
    Mapped(UiTerritoryGetTextId(2), u"Europe");
    Mapped(537, u"Unranked");
    for (const CTeam& team : s_teams) {
        TextBuffer rank;
        if (team.rank)
            TextEncodeParamsToBuffer(&rank, 4, TEXT_PARAM_NUM_FIRST, team.rank, 0);
        else
            TextEncodeToBuffer(&rank, 537);
        const std::u16string shown =
            team.rank ? u"Rank " + std::u16string(1, char16_t(u'0' + team.rank)) : u"Unranked";
        const uint32_t rating = team.rating ? team.rating : 1000;
        CFrameFakeDecoder::Map(TextEncodeParams(531, TEXT_PARAM_CODED_FIRST, rank.Ptr(),
                                                TEXT_PARAM_NUM_FIRST, rating, 0),
                               (shown + u" - Rating " +
                                [rating] {
                                    std::u16string digits;
                                    for (uint32_t v = rating; v; v /= 10)
                                        digits.insert(digits.begin(), char16_t(u'0' + v % 10));
                                    return digits;
                                }())
                                   .c_str());
    }
    MatchCreate(view);
    ASSERT_TRUE(FrameGetChild(view, 0));

    // Three seconds of 16 ms frames: all three teams have faded in.
    const FrameId listener = Make(FRAME_ID_ROOT, PROC_A, 999);
    std::vector<uint32_t> pixels = Render(listener, kGuideCapture, kGuideClear, 200);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kGuideCapture.x, kGuideCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "help-guide-match.png"));
    FrameDestroy(guide);
}

}   // namespace
