// The small HUD frames, the letterbox and the damage monitor on the frame system's clock against a
// scripted map and character; the help guide's memory of maps and skills.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "base/services/Url.h"
#include "base/services/tests/support/UrlShellDouble.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlView.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/cinematic/CineCli.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/cinematic/tests/support/CineCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/tests/support/UiFake.h"

namespace {

// ---- Help guide ----

class HelpGuideTest : public FrameTest {
protected:
    // The listener is made and registered after the guide's context exists, and the log is emptied
    // last, so what the setup itself sent is not counted as a broadcast by the first call of
    // Broadcasts.
    void SetUp() override {
        FrameTest::SetUp();
        HelpGuideContextCreate();
        m_listener = Make(FRAME_ID_ROOT, PROC_A, 1);
        FrameMsgRegister(m_listener, GM_MSG_RECENT_MAPS_CHANGED);
        FrameMsgRegister(m_listener, GM_MSG_RECENT_SKILLS_CHANGED);
        TakeLog();
    }
    // The guide's context goes before the frame system does, the reverse of SetUp.
    void TearDown() override {
        HelpGuideContextDestroy();
        FrameTest::TearDown();
    }
    // How many change broadcasts the listener heard since the last call.
    uint32_t Broadcasts() { return uint32_t(TakeMessages(m_listener).size()); }
    // Packs each entry into one number, mission id times ten plus map kind, so a whole list
    // compares in one line: map 7 of kind 1 reads 71, map 11 of kind 1 reads 111. This holds while
    // the kind is a single digit.
    static std::vector<uint32_t> Maps() {
        HelpGuideMap maps[HELP_GUIDE_RECENT_MAPS];
        const uint32_t count = HelpGuideGetRecentMaps(maps, HELP_GUIDE_RECENT_MAPS);
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < count; ++i)
            ids.push_back(maps[i].missionId * 10 + maps[i].mapKind);
        return ids;
    }

    FrameId m_listener = 0;
};

TEST_F(HelpGuideTest, RecentMapsIgnoreARepeatMoveAKnownMapUpAndKeepFive) {
    HelpGuideRememberMap(7, 1);
    EXPECT_EQ(Broadcasts(), 1u);
    HelpGuideRememberMap(7, 1);   // the head again: nothing changes, nobody is told
    EXPECT_EQ(Broadcasts(), 0u);
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{71}));
    HelpGuideRememberMap(7, 0);   // the same map as an outpost is another entry
    // With 71 and 70 already listed these four would make six entries, so the oldest, 71, drops
    // out and 70 becomes the tail.
    for (uint32_t map : {8u, 9u, 10u, 11u})
        HelpGuideRememberMap(map, 1);
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{111, 101, 91, 81, 70}));
    HelpGuideRememberMap(9, 1);   // a known map moves to the head; nothing drops out
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{91, 111, 101, 81, 70}));
    // An unknown id is ignored without an assertion: the order stays and no broadcast goes out.
    HelpGuideRememberMap(877, 1);   // the server's id of a map the tables lack
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{91, 111, 101, 81, 70}));
    // Counted since the last call: one for 70, four for maps 8 to 11 and one for moving 9 to the
    // head. The unknown map adds none.
    EXPECT_EQ(Broadcasts(), 6u);
    HelpGuideContextReset();
    EXPECT_TRUE(Maps().empty());
}

TEST_F(HelpGuideTest, RecentSkillsListAtMostTenThatAreNotOnTheBar) {
    for (uint32_t skill = 1; skill <= 20; ++skill)
        HelpGuideRememberSkill(skill);
    // The buffer has two more places than the guide remembers, so the count returned shows the
    // guide's own limit and not the size of the buffer.
    uint32_t skills[HELP_GUIDE_RECENT_SKILLS + 2];
    ASSERT_EQ(HelpGuideGetRecentSkills(skills, std::size(skills)), HELP_GUIDE_RECENT_SKILLS);
    EXPECT_EQ(skills[0], 20u);
    EXPECT_EQ(skills[17], 3u);   // 1 and 2 dropped out
    EXPECT_EQ(Broadcasts(), 20u);

    // Zeros are empty slots. Of the remembered skills 20 down to 3, the bar takes out 20, 18 and
    // 17. Ten are found by the time 8 is reached, so skill 5 on the bar makes no difference here.
    const uint32_t bar[HELP_GUIDE_BAR_SLOTS] = {20, 0, 18, 5, 0, 0, 0, 17};
    uint32_t listed[HELP_GUIDE_LISTED_SKILLS];
    ASSERT_EQ(HelpGuideListRecentSkills(bar, listed), HELP_GUIDE_LISTED_SKILLS);
    EXPECT_EQ(std::vector<uint32_t>(listed, listed + 10),
              (std::vector<uint32_t>{19, 16, 15, 14, 13, 12, 11, 10, 9, 8}));
    // Unlike an unknown map, a skill id past the table is a caller's error and stops on the
    // assertion.
    EXPECT_DEATH(HelpGuideRememberSkill(3433), "skill < SKILLS");
}

TEST_F(HelpGuideTest, MapTypeWordsFollowTheKindAndFallBackToTheUnknownWord) {
    struct Case {
        uint32_t type, kind, want;
    };
    // Type 0 has a word for each kind, 70143 for a game map and 70144 for an outpost. Types 2, 20
    // and 25 fall back to text 3, the unknown word. Type 16 with kind 5 shows that a kind other
    // than 0 or 1 still gets the type's word.
    for (const Case& c :
         {Case{0, 1, 70143}, Case{0, 0, 70144}, Case{12, 0, 70151}, Case{7, 1, 70148},
          Case{2, 0, 3}, Case{20, 1, 3}, Case{19, 0, 77604}, Case{16, 5, 70140}, Case{25, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << c.kind);
        EXPECT_EQ(HelpGuideGetMapTypeTextId(1, c.type, c.kind), c.want);
    }
}

// ---- Frames on the clock ----

// The scripted map and character the HUD frames read.
struct CHudScript {
    uint32_t map = 0;   // 0 outpost, 1 game map
    uint32_t mapId = 7;
    uint32_t displayType = 3;
    bool observer = false;
    uint32_t status = 0;   // the controlled character's status (0x10 dead)
    uint32_t experience = 0;
    // The bounds of the current level's step. A levelTerm of 0xFFFFFFFF stands for no further
    // step, as the fill test below uses it.
    uint32_t levelStart = 0, levelTerm = 1000;
    uint32_t barSkills[8] = {};
    // Written by the fakes and read by the tests, like urls below; the other fields go the
    // opposite way.
    uint32_t skipRequests = 0;
    uint32_t mapType = 3;
    struct Team {
        // A party of 0 is a token that no party has taken. The rating is handed out through
        // MissionCliPartyGetInfoFlags.
        uint32_t token, party, rank, rating;
    };
    std::vector<Team> teams;
    std::vector<std::pair<uint32_t, std::u16string>> quests;
    // A count: the quests' ids are then 0 up to this number less one.
    uint32_t missionQuests = 0;
    std::vector<std::u16string> guilds;
    uint32_t primary = 1, secondary = 0;
    std::vector<std::string> urls;
    uint32_t uncolouredParty = 0;   // a party without a team colour
    // Party 0 finds nothing even when a team has no party, because such teams are passed over. The
    // pointer goes into the vector, so it must not be kept across a change of teams.
    const Team* FindParty(uint32_t party) const {
        for (const Team& team : teams)
            if (team.party && team.party == party)
                return &team;
        return nullptr;
    }
};
// The fakes read through this pointer without a check, so it must be set before code under test
// calls them. GmHudTest does it in SetUp; a plain TEST sets it to a script of its own.
CHudScript* s_script;

// The modules' fakes answer from the script; a map's name is its row's in the constant tables.
struct HudMission : CMissionCliFake {
    // The value doubles as the map kind: 0 for an outpost, 1 for a game map.
    uint32_t MissionCliGetMap() override { return s_script->map; }
    uint32_t MissionCliGetMapId() override { return s_script->mapId; }
    bool MissionCliIsObserver() override { return s_script->observer; }
    uint32_t MissionCliGetMapType() override { return s_script->mapType; }
    void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens) override {
        for (const CHudScript::Team& team : s_script->teams)
            tokens->Add(team.token);
    }
    // A token has one party at most, so index 0 answers and a higher index gives 0, the same
    // answer as for an unknown token.
    uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n) override {
        for (const CHudScript::Team& team : s_script->teams)
            if (team.token == token && n == 0)
                return team.party;
        return 0;
    }
    const char16_t* MissionCliPartyGetName(uint32_t) override {
        return TextEncodeParams(8, TEXT_PARAM_STR_FIRST, u"Team", 0);
    }
    uint32_t MissionCliPartyGetRank(uint32_t party) override {
        const CHudScript::Team* team = s_script->FindParty(party);
        return team ? team->rank : 0;
    }
    uint32_t MissionCliPartyGetInfoFlags(uint32_t party) override {
        const CHudScript::Team* team = s_script->FindParty(party);
        return team ? team->rating : 0;
    }
    // The same value for each party; the match test expects the territory text of 2 because of it.
    uint32_t MissionCliPartyGetValue(uint32_t) override { return 2; }
    // The remainder plus one lies between 1 and 7, so 0 is left to mean no colour: party 6 gets 7
    // and party 7 gets 1.
    uint32_t MissionCliPartyGetTeamColor(uint32_t party) override {
        return party == s_script->uncolouredParty ? 0 : party % 7 + 1;
    }
};
struct HudClient : CCharCliFake {
    // Stat 0 is the experience; another stat reads 3 whatever the script says.
    uint32_t CharCliGetStat(uint32_t stat) override { return stat == 0 ? s_script->experience : 3; }
    void CharCliExperienceGetSkillBounds(uint32_t, uint32_t* low, uint32_t* high) override {
        *low = s_script->levelStart;
        *high = s_script->levelTerm;
    }
    uint32_t CharCliAgentGetControlled() override { return 10; }
    // An empty slot still answers true and gives skill 0, so callers have to test the skill and
    // not the result. The slot indexes an array of eight without a check.
    bool CharCliSkillBarGet(uint32_t, uint32_t slot, uint32_t* skill, uint32_t*) override {
        *skill = s_script->barSkills[slot];
        return true;
    }
    // The iterator is an index into the script's quests and moves on with each quest returned.
    // 0xffffffff ends the walk and leaves the iterator where it is.
    uint32_t CharCliQuestEnum(uint32_t* iterator) override {
        return *iterator < s_script->quests.size() ? s_script->quests[(*iterator)++].first
                                                   : 0xffffffffu;
    }
    // A quest the script does not list keeps text 1 as its name. A listed one gets its name as the
    // string parameter of text 8, which is the coded text the dialog test maps in the decoder.
    void CharCliQuestGetTexts(uint32_t quest, CharCliQuestTexts* out) override {
        *out = {};
        out->name = TextEncode(1);
        for (const auto& [id, name] : s_script->quests)
            if (id == quest)
                out->name = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, name.c_str(), 0);
    }
    uint32_t CharCliMissionQuestEnum(uint32_t* iterator) override {
        return *iterator < s_script->missionQuests ? (*iterator)++ : 0xffffffffu;
    }
    uint32_t CharCliAgentGetPrimaryProfession(uint32_t) override { return s_script->primary; }
    uint32_t CharCliAgentGetSecondaryProfession(uint32_t) override { return s_script->secondary; }
};
struct HudViews : CAvFake {
    uint32_t AvCharGetStatus(uint32_t) override { return s_script->status; }
};
struct HudCinematic : CCineCliFake {
    void CineCliRequestSkip() override { ++s_script->skipRequests; }
};
struct HudGameUi : CGmFake {
    uint32_t GmMapGetDisplayType(uint32_t) override { return s_script->displayType; }
};
struct HudGuilds : CGuildCliFake {
    // The pointer returned belongs to the script's string, so the list must stay unchanged while a
    // name is in use. Null ends the walk.
    const char16_t* GuildCliNextName(uint32_t* cursor) override {
        return *cursor < s_script->guilds.size() ? s_script->guilds[(*cursor)++].c_str() : nullptr;
    }
};
struct HudUi : CUiFake {
    void UiOpenUrlA(const char* url) override { s_script->urls.push_back(url); }
};
// Every module the HUD frames reach, scripted while it exists.
struct CHudFakes {
    HudMission mission;
    HudClient client;
    HudViews views;
    HudCinematic cinematic;
    HudGameUi gameUi;
    HudGuilds guilds;
    HudUi ui;
    CPrefFake prefs;
};

// On the software device, with the window usable from the start: fades run with the clock.
class GmHudTest : public FrameSoftTest {
protected:
    // The order matters: the files are in place before frames can ask for art, the window has a
    // size before a frame is laid out, and the script pointer is set before a frame can call a
    // fake.
    void SetUp() override {
        TestFilesInstall();   // art files, all missing: placeholders draw
        FrameSoftTest::SetUp();
        // The window size arrives as an event would bring it, a header with the payload's byte
        // count and then width and height.
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        CFrameFakeDecoder::Install();
        // Texts decode at once, so a hint knows its length when it is added. The test that needs a
        // late text turns this off and delivers by hand.
        CFrameFakeDecoder::SetImmediate(true);
        s_script = &m_script;
        HelpGuideContextCreate();
        GcAuthMsgInitialize();   // skill icons depend on the account's territory
        UiIconInitOverlays();
        // The parent of the frames under test. Destroying it in TearDown takes down those a test
        // has left open.
        m_view = Make(FRAME_ID_ROOT, PROC_A, 6, FRAME_STYLE_FILL_PARENT);
        Step();
    }
    // The view goes first, while the help guide, the icon overlays and the account state that its
    // children may use are still there. The rest is undone after that.
    void TearDown() override {
        FrameDestroy(m_view);
        HelpGuideContextDestroy();
        UiIconShutdown();
        GcAuthMsgShutdown();
        FrameSoftTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
    }
    // Runs the frame loop for the given seconds in 50 ms steps.
    static void Run(float seconds) {
        // The sum of many 0.05 steps is not exact. The thousandth taken off the limit keeps a sum
        // that ends just short of it from running one step too many: Run(0.6f) is 12 steps, not
        // 13.
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Step(50);
    }
    // A missing frame reads -1, so a check for an opacity of 0 fails for it instead of passing as
    // hidden.
    static float Opacity(FrameId frame) { return frame ? FrameGetOpacity(frame) : -1; }

    // Declared before m_fakes and so destroyed after them: the script outlives the fakes that read
    // it.
    CHudScript m_script;
    CHudFakes m_fakes;
    FrameId m_view = 0;
};

// The times in the name count from LabelShowMapName. Each Run adds to the last, so the checks fall
// at 2.9, 3.5, 4.5, 8.9, 9.9 and 11.2 seconds.
TEST_F(GmHudTest, MapLabelShowsTheNameAtThreeTheSubLineAtFourAndGoesAtEleven) {
    m_script.map = 1;
    m_script.displayType = 2;
    LabelShowMapName(m_view);
    const FrameId label = FrameGetChild(m_view, 0);
    ASSERT_TRUE(label);
    const FrameId main = FrameGetChild(label, 0), sub = FrameGetChild(label, 1);
    TArray<char16_t> text;
    FrameMsgSend(main, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &text);
    // Coded texts are compared, not decoded ones, so the test depends on the text ids and not on
    // any language. 7 is the script's default map id.
    EXPECT_EQ(std::u16string(text.Ptr()),
              std::u16string(TextEncode(ConstMissionGetClientData(7)->nameTextId)));
    FrameMsgSend(sub, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), std::u16string(TextEncode(23681)));

    Run(2.9f);
    EXPECT_EQ(Opacity(main), 0);
    Run(0.6f);   // 3.5 s: the name fades in over 2 s, the sub line still waits
    EXPECT_GT(Opacity(main), 0);
    EXPECT_EQ(Opacity(sub), 0);
    Run(1.0f);   // 4.5 s
    EXPECT_GT(Opacity(sub), 0);
    Run(4.4f);   // 8.9 s: both shown in full
    // The two lines fade in on their own opacity, but the fade-out is that of the label that holds
    // them, which is why the later checks look at the label.
    EXPECT_FLOAT_EQ(Opacity(label), 1);
    Run(1.0f);   // 9.9 s: fading out
    EXPECT_LT(Opacity(label), 1);
    Run(1.3f);
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(LabelGetLiveCount(), 0u);
}

TEST_F(GmHudTest, MapLabelIsLeftOutWhereTheMapWantsNone) {
    struct Case {
        uint32_t map, mapId, displayType;
        bool label, sub;
    };
    // Map 646, and display type 1 on a game map, get no label at all. The outposts get a name
    // without a sub line, while type 18 on a game map gets both.
    for (const Case& c :
         {Case{0, 646, 0, false, false}, Case{1, 7, 1, false, false}, Case{1, 7, 18, true, true},
          Case{0, 7, 3, true, false}, Case{0, 7, 4, true, false}}) {
        SCOPED_TRACE(testing::Message() << "map " << c.mapId << " type " << c.displayType);
        m_script.map = c.map;
        m_script.mapId = c.mapId;
        m_script.displayType = c.displayType;
        LabelShowMapName(m_view);
        const FrameId label = FrameGetChild(m_view, 0);
        EXPECT_EQ(label != 0, c.label);
        if (label) {
            TArray<char16_t> sub;
            FrameMsgSend(FrameGetChild(label, 1), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &sub);
            // The count includes the terminator, so an empty sub line does not exceed 1.
            EXPECT_EQ(sub.Count() > 1, c.sub);
            // The next case looks for its label as child 0 too, so this one has to be gone first.
            FrameDestroy(label);
        }
    }
}

TEST_F(GmHudTest, ANewLabelFadesTheLiveOnesOutAndAHoldOfZeroKeepsFourSeconds) {
    LabelRequest request = {TextEncode(1), TextEncode(2), 1, 0, 0xFFFFFFFF};
    LabelShow(m_view, 0, request);
    const FrameId first = FrameGetChild(m_view, 0);
    Run(0.5f);
    LabelShow(m_view, 0, request);
    // The label that is fading out no longer counts as live; this is the new one.
    EXPECT_EQ(LabelGetLiveCount(), 1u);
    Run(1.1f);
    EXPECT_FALSE(FrameIsValid(first));   // faded out over 1 s
    // Both labels answer to child 0, so the second is fetched after the first has gone.
    const FrameId second = FrameGetChild(m_view, 0);
    ASSERT_TRUE(second);
    // That makes 3.8 s since the second LabelShow. The label is still full here and falling at 4.2
    // s, which puts the end of the hold between the two.
    Run(2.7f);
    EXPECT_FLOAT_EQ(Opacity(second), 1);
    Run(0.4f);   // 4.2 s after its main line started
    EXPECT_LT(Opacity(second), 1);
}

// A queue entry as the game view makes one, on a queue of its own.
class GmHudQueueTest : public GmHudTest {
protected:
    FrameId Add(FFrameProc proc, const void* param) {
        // The queue is made on the first Add and shared by later ones in the same test. It is a
        // child of the view, so TearDown destroys it with the view.
        if (!m_queue)
            m_queue = FrameCreate(m_view, 0, 95, UiFrameQueueProc, FrameMsgWord(2), u"Hint");
        // The entry carries the bare pointer to the caller's parameter, so that has to be alive
        // during the call.
        UiFrameQueueEntry entry = {0, 1, proc, param};
        FrameId item = 0;
        FrameMsgSend(m_queue, UI_FRAME_QUEUE_MSG_ADD, &entry, &item);
        return item;
    }
    // Seconds from now until the item's opacity starts to fall, and until it is gone.
    static void Measure(FrameId item, float* shownFor, float* goneAfter) {
        // The first loop steps through the time before the fade-in, for 2 s at most, and the clock
        // for both results starts where it ends. The second watches the opacity until the item is
        // gone, or gives up at 30 s so that a stuck item fails instead of hanging.
        float t = 0;
        while (FrameIsValid(item) && t < 2 && FrameGetOpacity(item) == 0)
            Step(50), t += 0.05f;
        const float start = t;
        float peak = 0;
        while (FrameIsValid(item) && t < 30) {
            const float opacity = FrameGetOpacity(item);
            // The first fall below the highest opacity seen marks the start of the fade-out. It is
            // stored while *shownFor is still 0, so callers must pass it in as 0.
            if (opacity < peak && *shownFor == 0)
                *shownFor = t - start;
            peak = std::max(peak, opacity);
            Step(50), t += 0.05f;
        }
        *goneAfter = t - start;
    }
    FrameId m_queue = 0;
};

TEST_F(GmHudQueueTest, TimedTextsStayByTheirLengthWithAFloorForNotifyTexts) {
    struct Case {
        bool hint;
        uint32_t characters, ms;
        float shown;   // seconds from the start of the fade-in to the start of the fade-out
    };
    // A text is read for 1 s and 0.075 s a character, and the fade-in adds 1 s: 40 characters give
    // 1 + 3 + 1 = 5. A time given in ms replaces the reading time, so 2500 gives 3.5. For a notify
    // text 10 characters would give 2.75, which the floor lifts to 4, while 60 give 1 + 4.5 + 1 =
    // 6.5.
    for (const Case& c : {Case{true, 40, 0, 5}, Case{true, 10, 2500, 3.5f}, Case{false, 10, 0, 4},
                          Case{false, 60, 0, 6.5f}}) {
        SCOPED_TRACE(testing::Message() << (c.hint ? "hint " : "notify ") << c.characters);
        const std::u16string coded = TextEncode(5000 + c.characters);
        // The reading time goes by the decoded text, so the decoder is told to return exactly this
        // many characters. The coded text's own length plays no part.
        CFrameFakeDecoder::Map(coded, std::u16string(c.characters, u'x'));
        UiMsgHint hint = {7, coded.c_str(), 0, c.ms, 0};
        struct {
            const char16_t* text;
        } notify = {coded.c_str()};
        const FrameId item = c.hint ? Add(HintProc, &hint) : Add(NotifyTextProc, &notify);
        ASSERT_TRUE(item);
        float shownFor = 0, goneAfter = 0;
        Measure(item, &shownFor, &goneAfter);
        EXPECT_NEAR(shownFor, c.shown, 0.12f);
        // The fade-out takes one more second, after which the item destroys itself.
        EXPECT_NEAR(goneAfter, c.shown + 1, 0.15f);
    }
}

TEST_F(GmHudQueueTest, AHintShowsTheBarSkillItNamesAndWithAnEmptySlotOnlyItsText) {
    m_script.barSkills[2] = 55;
    const std::u16string coded = TextEncode(5001);
    // The last field is the image id: 8 names bar slot 2 and 9 names slot 3. The 3000 is the time
    // in ms, so the text's length does not matter here.
    UiMsgHint hint = {7, coded.c_str(), 0, 3000, 8};
    FrameId item = Add(HintProc, &hint);
    EXPECT_TRUE(FrameGetChild(item, 2));   // image id 8: bar slot 2
    FrameDestroy(item);
    hint = {8, coded.c_str(), 0, 3000, 9};   // slot 3 is empty: text only
    item = Add(HintProc, &hint);
    // The item itself is still made. Child 2 is the skill's image and child 0 the text.
    EXPECT_FALSE(FrameGetChild(item, 2));
    EXPECT_TRUE(FrameGetChild(item, 0));
}

TEST_F(GmHudQueueTest, ANotifyTextWithoutTextIsRefused) {
    struct {
        const char16_t* text;
    } notify = {u""};
    // An empty text fails the same assertion as a null one, before an item can show nothing.
    EXPECT_DEATH(Add(NotifyTextProc, &notify),
                 "notifyText.codedText && notifyText.codedText\\[0\\]");
}

// ---- Letterbox ----

TEST(GmCinematicBars, FrameAWidePictureWithinAnEighthAndAHalfOfTheScreen) {
    struct Case {
        float w, h, bar;
    };
    // The bar is half of what a picture of 1.85 to 1 leaves free: (768 - 1024 / 1.85) / 2 =
    // 107.24. Each bar is held between a sixteenth and a quarter of the height, both together
    // between an eighth and a half. At 2560 x 1024 the picture would need no bar, so the floor of
    // 64 applies; at 400 x 1000 the result of 392 is cut to 250.
    for (const Case& c : {Case{1024, 768, 107.24f}, Case{1280, 1024, 166.05f}, Case{2560, 1024, 64},
                          Case{400, 1000, 250}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_NEAR(GmCinematicGetBarHeight(c.w, c.h), c.bar, 0.01f);
    }
}

TEST_F(GmHudTest, TheLetterboxFollowsTheCinematicsStartAndEnd) {
    // The children go by fixed codes: 0 is the skip button, 1 and 2 the top and bottom bars, 3 the
    // black cover, 4 the title, and 5 a frame that appears once the count in CINE_NOTIFY is above
    // zero.
    const FrameId effects = FrameCreate(m_view, 128, 1, GmCinematicEffectsProc, nullptr, nullptr);
    FrameMsgBroadcast(UI_MSG_CINE_BEGIN, FrameMsgWord(1), nullptr);   // a loaded script: no title
    EXPECT_TRUE(FrameGetChild(effects, 1) && FrameGetChild(effects, 2));
    EXPECT_FALSE(FrameGetChild(effects, 4));
    EXPECT_FALSE(FrameGetChild(effects, 3));
    uint32_t count[2] = {0, 4};
    FrameMsgBroadcast(UI_MSG_CINE_NOTIFY, count, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(effects, 5)));
    count[0] = 2;
    FrameMsgBroadcast(UI_MSG_CINE_NOTIFY, count, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(effects, 5)));
    // The bars get their rectangles from the layout, which needs a step before they can be read.
    Step();
    // Bars of 107.24 units at the top and bottom edges of the 1024 x 768 screen.
    const RectF top = FrameGetFrameRect(FrameGetChild(effects, 1));
    const RectF bottom = FrameGetFrameRect(FrameGetChild(effects, 2));
    EXPECT_NEAR(top.y1 - top.y0, 107.24f, 0.01f);
    EXPECT_NEAR(top.y1, 768, 0.01f);
    EXPECT_NEAR(bottom.y0, 0, 0.01f);
    EXPECT_NEAR(bottom.y1, 107.24f, 0.01f);

    // The skip button asks once and is disabled.
    FrameMsgNotify(FrameGetChild(effects, 0), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(m_script.skipRequests, 1u);
    // Disabling the button keeps a second press from asking again while the first request is on
    // its way.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(effects, 0)));

    uint32_t hide = 0;
    FrameMsgBroadcast(UI_MSG_CINE_SHOW_BARS, &hide, nullptr);
    FrameMsgBroadcast(UI_MSG_CINE_SHOW_BARS, &hide, nullptr);   // hiding twice changes nothing
    EXPECT_FALSE(FrameGetChild(effects, 1));
    FrameMsgBroadcast(UI_MSG_CINE_END, nullptr, nullptr);
    // The end takes the skip button away too, although the bars were already hidden before it.
    EXPECT_FALSE(FrameGetChild(effects, 0));
    EXPECT_FALSE(FrameGetChild(effects, 1));

    // An empty start goes black at once and shows the title until the end.
    FrameMsgBroadcast(UI_MSG_CINE_BEGIN, FrameMsgWord(0), nullptr);
    // No step runs between the broadcast and this check, so the cover has to start at full opacity
    // and not fade in.
    EXPECT_FLOAT_EQ(Opacity(FrameGetChild(effects, 3)), 1);
    EXPECT_TRUE(FrameGetChild(effects, 4));
    FrameMsgBroadcast(UI_MSG_CINE_END, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(effects, 4));
    FrameDestroy(effects);
}

// ---- Damage monitor ----

class GmDamageMonitorTest : public GmHudTest {
protected:
    void SetUp() override {
        GmHudTest::SetUp();
        m_monitor = FrameCreate(m_view, 0, 14, GmDamageMonitorProc, nullptr, nullptr);
        const Vector2 pos = {10, 10}, size = {300, 400};
        // A rectangle of a known size, since the number of entries the monitor holds depends on
        // its height.
        FrameSetRect(m_monitor, &pos, &size);
        Step();
    }
    void Hit(uint32_t damage, uint32_t skill) {
        // The message's payload is two words, the damage and then the skill.
        uint32_t payload[2] = {damage, skill};
        FrameMsgBroadcast(AV_MSG_DAMAGE, payload, nullptr);
        Step();
    }
    std::vector<FrameId> Entries() const {
        FrameId entries[32];
        const uint32_t count = GmDamageMonitorGetEntries(m_monitor, entries, 32);
        // The count is cut to the array's size, so a larger number from the monitor cannot make
        // the copy read past the end.
        return std::vector<FrameId>(entries, entries + std::min(count, 32u));
    }
    FrameId m_monitor = 0;
};

TEST_F(GmDamageMonitorTest, RepeatedHitsOfASkillAddUpInOneEntry) {
    Hit(10, 55);
    Hit(20, 55);
    Hit(5, 55);
    Hit(7, 0);      // no skill: nothing
    Hit(7, 3433);   // a skill the tables lack: refused
    ASSERT_EQ(Entries().size(), 1u);
    const GmDamageEntryState state = GmDamageEntryGetState(Entries()[0]);
    EXPECT_EQ(state.skill, 55u);
    // 10 + 20 + 5. The two hits of 7 are missing from the sum, and from the count below.
    EXPECT_EQ(state.damage, 35u);
    EXPECT_EQ(state.count, 3u);
    TArray<char16_t> text;
    // Child 2 shows the number of hits, as text 55319 with 3 as its parameter.
    FrameMsgSend(FrameGetChild(Entries()[0], 2), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &text);
    EXPECT_EQ(std::u16string(text.Ptr()),
              std::u16string(TextEncodeParams(55319, TEXT_PARAM_NUM_FIRST, 3u, 0)));
    uint32_t skills[4];
    // A count of 1 also shows that neither skill 0 nor 3433 got as far as the guide, where the
    // second would have failed an assertion.
    ASSERT_EQ(HelpGuideGetRecentSkills(skills, 4), 1u);   // the guide remembers the skill
    EXPECT_EQ(skills[0], 55u);
}

TEST_F(GmDamageMonitorTest, EntriesFadeAfterTheirLastHitButNotWhileTheCharacterLiesDead) {
    Hit(10, 55);
    const FrameId entry = Entries()[0];
    Run(3.0f);
    Hit(10, 55);   // a new hit starts the age again
    // By now 7.5 s have passed since the first hit but 4.5 s since the second, so full opacity
    // proves that the age was started again.
    Run(4.5f);
    EXPECT_FLOAT_EQ(Opacity(entry), 1);
    m_script.status = 0x10;
    Run(1.0f);
    // About 5.5 s after the last hit the entry is still full, held by the dead status alone: once
    // the observer flag lifts the hold below, it is gone within 0.6 s.
    EXPECT_FLOAT_EQ(Opacity(entry), 1);
    m_script.observer = true;   // an observer's view fades whatever the character does
    Run(0.6f);
    EXPECT_LT(Opacity(entry), 0.05f);
    // A faded entry keeps its frame and is marked free by skill 0, which is why the same frame id
    // can be used again below.
    EXPECT_EQ(GmDamageEntryGetState(entry).skill, 0u);
    Hit(4, 56);   // the free entry is reused
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(GmDamageEntryGetState(entry).skill, 56u);
    EXPECT_EQ(GmDamageEntryGetState(entry).count, 1u);
}

TEST_F(GmDamageMonitorTest, AFullFrameReusesItsOldestEntryAndShrinkingKeepsOneMore) {
    // The height of one entry: half the monitor's font height and 32 more. The sizes below are
    // built from it, so they fit a known number of entries whatever the font.
    const float entry = FrameGetFontHeight(m_monitor) / 2 + 32;
    const Vector2 pos = {10, 10}, size = {300, entry * 3};
    FrameSetRect(m_monitor, &pos, &size);
    Step();
    // The pause after each hit gives the entries different times, so that the oldest one is clear.
    // Without it the choice between them would be a tie.
    for (uint32_t skill = 60; skill < 63; ++skill) {
        Hit(1, skill);
        Run(0.2f);
    }
    ASSERT_EQ(Entries().size(), 3u);
    Hit(1, 70);   // full: the entry of skill 60 was set longest ago
    ASSERT_EQ(Entries().size(), 3u);
    // The new skill takes over the oldest entry's frame and with it the first place in the list.
    EXPECT_EQ(GmDamageEntryGetState(Entries()[0]).skill, 70u);

    const Vector2 small = {300, entry * 2 + 1};
    FrameSetRect(m_monitor, &pos, &small);
    Step();
    EXPECT_EQ(Entries().size(), 3u);   // two fit: n + 1 entries stay
    // One entry fits now, so by the same n + 1 rule two stay.
    const Vector2 tiny = {300, entry};
    FrameSetRect(m_monitor, &pos, &tiny);
    Step();
    EXPECT_EQ(Entries().size(), 2u);
}

// ---- Match ----

class GmMatchTest : public GmHudTest {
protected:
    void SetUp() override {
        GmHudTest::SetUp();
        // A match shows on a game map, and the script starts as an outpost.
        m_script.map = 1;
    }
    FrameId Match() const { return FrameGetChild(m_view, 0); }
    // Walks the match's children in their order, which is the order of the teams' ranks.
    std::vector<FrameId> Teams() const {
        std::vector<FrameId> teams;
        for (FrameId team = FrameGetRelative(Match(), FRAME_REL_CHILD_FIRST, 0); team;
             team = FrameGetRelative(Match(), FRAME_REL_CHILD_NEXT, team))
            teams.push_back(team);
        return teams;
    }
    static std::u16string CodedText(FrameId text) {
        TArray<char16_t> coded;
        FrameMsgSend(text, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        // Copied into a string on return, since the array that holds the text ends with this
        // function.
        return coded.Ptr();
    }
    static Vector2 Centre(FrameId frame) {
        const RectF rect = FrameGetFrameRect(frame);
        return {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    }
};

TEST_F(GmMatchTest, ShowsOnlyOnCompetitiveMapsWithTwoTeamsThatHaveParties) {
    using Team = CHudScript::Team;
    struct Case {
        const char* what;
        uint32_t map, mapType;
        std::vector<Team> teams;
        size_t shown;
    };
    // The first number is the team's token, which the team's frame later carries as its child
    // code.
    const std::vector<Team> two = {{0x41414141, 5, 1, 0}, {0x42424242, 6, 2, 0}};
    for (const Case& c : {
             Case{"outpost", 0, 3, two, 0},
             Case{"other type", 1, 4, two, 0},
             Case{"tournament", 1, 12, two, 2},
             Case{"one team", 1, 16, {two[0]}, 0},
             Case{"a token without a party leaves one", 1, 3, {two[0], {0x43434343, 0, 0, 0}}, 0},
             Case{"a token without a party is skipped",
                  1,
                  3,
                  {two[0], {0x43434343, 0, 0, 0}, two[1]},
                  2},
         }) {
        SCOPED_TRACE(c.what);
        m_script.map = c.map;
        m_script.mapType = c.mapType;
        m_script.teams = c.teams;
        MatchCreate(m_view);
        // An unsuitable map or too few teams leaves no match frame at all, not an empty one.
        EXPECT_EQ(Match() != 0, c.shown != 0);
        if (Match()) {
            EXPECT_EQ(Teams().size(), c.shown);
            // The next case looks for its match as child 0 again, so this one has to go.
            FrameDestroy(Match());
        }
    }
}

TEST_F(GmMatchTest, TwoTeamsStandBelowAndAboveTheCentreBestRankedFirst) {
    // The team of rank 2 is listed first, so the order checked below has to come from sorting and
    // not from the script.
    m_script.teams = {{0x42424242, 6, 2, 1500}, {0x43434343, 7, 1, 0}};
    MatchCreate(m_view);
    Step();
    const std::vector<FrameId> teams = Teams();
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(FrameGetChildCode(teams[0]), 0x43434343u);   // rank 1 first
    const Vector2 centre = Centre(Match()), first = Centre(teams[0]), second = Centre(teams[1]);
    EXPECT_NEAR(first.x, centre.x, 0.5f);
    EXPECT_NEAR(first.y, centre.y - 100, 0.5f);   // y grows upward: below the centre
    EXPECT_NEAR(second.y, centre.y + 100, 0.5f);
}

TEST_F(GmMatchTest, FiveTeamsAppearTwoTenthsApartAndTheFrameGoesWithTheLast) {
    // The ranks rise with the index, so teams[i] below is the team with token 0x41414141 + i.
    for (uint32_t i = 0; i < 5; ++i)
        m_script.teams.push_back({0x41414141 + i, 10 + i, i + 1, 0});
    MatchCreate(m_view);
    const FrameId match = Match();
    Step();
    const std::vector<FrameId> teams = Teams();
    ASSERT_EQ(teams.size(), 5u);
    const Vector2 centre = Centre(match);
    // The teams stand on a circle: each centre is 240 units from the match's centre. The index is
    // printed on a failure.
    for (size_t i = 0; i < teams.size(); ++i) {
        const Vector2 at = Centre(teams[i]);
        EXPECT_NEAR(std::hypot(at.x - centre.x, at.y - centre.y), 240, 0.5f) << i;
    }
    Run(2.1f);   // the first fades in at 2.0 s, the second waits for 2.2 s
    EXPECT_GT(Opacity(teams[0]), 0);
    EXPECT_EQ(Opacity(teams[1]), 0);
    Run(0.8f);   // 2.9 s: all five under way
    EXPECT_GT(Opacity(teams[4]), 0);
    // Each team begins to fade out 10 s after it began to fade in: the first at 12.0 s, and the
    // last, which began at 2.8 s, at 12.8 s.
    Run(10.2f);   // 13.1 s: the first has gone, the last fades from 12.8 s
    EXPECT_FALSE(FrameIsValid(teams[0]));
    EXPECT_TRUE(FrameIsValid(match));
    Run(0.6f);
    EXPECT_FALSE(FrameIsValid(teams[4]));
    // The match gets one more step to notice that its last team has gone and to follow it.
    Step();
    EXPECT_FALSE(FrameIsValid(match));
}

// The server may name a party without a team colour: its tabard keeps a clear background.
TEST_F(GmMatchTest, ATeamWithoutAColourStillShows) {
    m_script.teams = {{0x41414141, 5, 1, 0}, {0x42424242, 6, 2, 0}};
    m_script.uncolouredParty = 6;
    MatchCreate(m_view);
    Step();
    EXPECT_EQ(Teams().size(), 2u);
}

TEST_F(GmMatchTest, RankAndRatingReadTheLadderTextAndStandInsForNone) {
    struct Case {
        uint32_t mapType, rank, rating;
        std::u16string want;
    };
    // Map type 3 uses text 531 and type 16 text 61746, each with a rank text and a rating. A rank
    // of 4 becomes a text of its own, nested as a coded parameter. A rank of 0 reads text 537
    // instead, and a rating of 0 reads 1000.
    for (const Case& c : {
             Case{3, 4, 1200,
                  TextEncodeParams(531, TEXT_PARAM_CODED_FIRST,
                                   TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, 4u, 0),
                                   TEXT_PARAM_NUM_FIRST, 1200u, 0)},
             Case{16, 0, 0,
                  TextEncodeParams(61746, TEXT_PARAM_CODED_FIRST, TextEncode(537),
                                   TEXT_PARAM_NUM_FIRST, 1000u, 0)},
         }) {
        SCOPED_TRACE(testing::Message() << "map type " << c.mapType);
        m_script.mapType = c.mapType;
        // The second team is there because a match needs two; its own texts are not checked.
        m_script.teams = {{0x41414141, 5, c.rank, c.rating}, {0x42424242, 6, 9, 0}};
        MatchCreate(m_view);
        const FrameId team = FrameGetChild(Match(), 0x41414141);
        ASSERT_TRUE(team);
        EXPECT_EQ(CodedText(FrameGetChild(team, 2)), c.want);
        EXPECT_EQ(CodedText(FrameGetChild(team, 1)),
                  std::u16string(TextEncode(UiTerritoryGetTextId(2))));
        FrameDestroy(Match());
    }
}

// ---- Help guide dialog ----

class GmHelpGuideDlgTest : public GmHudTest {
protected:
    void SetUp() override {
        GmHudTest::SetUp();
        UrlSetLanguage(0);         // the links show their pages' addresses
        UrlShellDoubleInstall();   // and the program can open them
    }
    // The shell double goes first, as it was the last thing SetUp installed.
    void TearDown() override {
        UrlShellDoubleRemove();
        GmHudTest::TearDown();
    }
    void Open() {
        m_dialog = FrameCreate(m_view, 0, 80, HelpGuideDlgProc, nullptr, nullptr);
        const Vector2 pos = {100, 100}, size = {400, 500};
        FrameSetRect(m_dialog, &pos, &size);
        Step();
    }
    void Close() {
        FrameDestroy(m_dialog);
        m_dialog = 0;
    }
    FrameId Group(uint32_t type) const {
        // The groups sit on the page of the view in child 3, not on the dialog itself. Type 5 is
        // in the page's child 0, the other types in its child 1.
        FrameId page = 0;
        FrameMsgSend(FrameGetChild(m_dialog, 3), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return FrameGetChild(FrameGetChild(page, type == 5 ? 0 : 1), type);
    }
    // The display texts of a group's shown links, in list order.
    std::vector<std::u16string> Links(uint32_t type) const {
        std::vector<std::u16string> links;
        const FrameId list = FrameGetChild(Group(type), 1);
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item)) {
            // A link that is not in use may stay in the list as a hidden frame, so the hidden ones
            // are passed over.
            if (!FrameIsShown(item))
                continue;
            TArray<char16_t> text;
            FrameMsgSend(item, UI_WEBLINK_MSG_GET_TEXT, nullptr, &text);
            links.push_back(text.Count() ? text.Ptr() : u"");
        }
        return links;
    }
    FrameId m_dialog = 0;
};

TEST_F(GmHelpGuideDlgTest, GroupsListTheirLinksSortedByNameAndSkipWhatTheBarHolds) {
    // The names test the order: digits compare as numbers, so Quest 9 comes before Quest 10, where
    // a plain comparison by character would turn them round. The guild named twice is listed once.
    m_script.quests = {{30, u"Quest 10"}, {31, u"Quest 9"}};
    m_script.guilds = {u"Zeta", u"Alpha", u"Zeta"};
    // The links sort by their decoded names, so the decoder must know each coded name before the
    // dialog opens.
    for (const char16_t* name : {u"Quest 10", u"Quest 9", u"Zeta", u"Alpha"})
        CFrameFakeDecoder::Map(TextEncodeParams(8, TEXT_PARAM_STR_FIRST, name, 0), name);
    m_script.barSkills[0] = 5;
    for (uint32_t skill = 1; skill <= 14; ++skill)
        HelpGuideRememberSkill(skill);   // 14 first
    Open();
    EXPECT_EQ(Links(0), (std::vector<std::u16string>{u"Quest 9", u"Quest 10"}));
    EXPECT_EQ(Links(1), (std::vector<std::u16string>{u"Alpha", u"Zeta"}));
    EXPECT_EQ(Links(5).size(), 5u);
    EXPECT_EQ(Links(3).size(), 10u);        // 14 .. 6 and 4: skill 5 is on the bar
    EXPECT_EQ(Links(4).size(), 2u);         // the profession and the bar's one skill
    EXPECT_FALSE(FrameIsShown(Group(2)));   // no maps visited: no pages

    HelpGuideRememberMap(7, 1);   // the group follows the guide's memory
    // The dialog was open when the map was remembered: it follows the guide's broadcast, with no
    // need to be opened again.
    EXPECT_TRUE(FrameIsShown(Group(2)));
    EXPECT_EQ(Links(2).size(), 1u);
}

TEST_F(GmHelpGuideDlgTest, GroupsWithoutPagesHideAndACollapsedGroupStaysCollapsed) {
    UrlShellDoubleRemove();   // nothing can open a page: no link has one
    Open();
    for (uint32_t type = 0; type < 6; ++type)
        EXPECT_FALSE(FrameIsShown(Group(type))) << type;
    Close();

    // Needed for the links below, and it also leaves a double in place for TearDown to remove.
    UrlShellDoubleInstall();
    Open();
    EXPECT_TRUE(FrameIsShown(Group(4)));
    // Sent as the group's header would send it: child 0 is the header and child 1 the list that it
    // folds away.
    FrameMsgNotify(FrameGetChild(Group(4), 0), UI_GROUPHEADER_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(4), 1)));
    Close();
    Open();
    // The collapsed state outlives the dialog that set it and belongs to this one group: group 3
    // opens unfolded.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(4), 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(3), 1)));
}

TEST_F(GmHelpGuideDlgTest, SearchOpensTheWikiOrItsSearchPage) {
    Open();
    const FrameId button = FrameGetChild(m_dialog, 0), box = FrameGetChild(m_dialog, 1);
    // The box is still empty, so the button opens the wiki's own page. With text in the box, Enter
    // opens the search page instead.
    FrameMsgSend(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    FrameMsgSend(box, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(u"fire storm"), nullptr);
    FrameMsgNotify(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    char wiki[256], search[256];
    UrlGet(URL_ID_WIKI, sizeof(wiki), wiki);
    UrlBuildSearch(u"fire storm", sizeof(search), search);
    // HudUi records the addresses in the order they were opened, so this checks the two pages and
    // their order at once.
    EXPECT_EQ(m_script.urls, (std::vector<std::string>{wiki, search}));
}

// ---- Perf line ----

TEST(PerfLine, ShowsTheServersLoadAsAPercentageWithTwoDecimals) {
    // The load is a fraction of one: 0.1234 reads 12.34%, and 1 reads 100.00% with no cap below
    // it.
    const std::u16string line = PerfBuildLine(1, 2, 3, 0.1234f);
    EXPECT_NE(line.find(u"12.34%"), std::u16string::npos);
    EXPECT_NE(line.find(u" SrvCpu"), std::u16string::npos);
    EXPECT_NE(std::u16string(PerfBuildLine(1, 2, 3, 1)).find(u"100.00%"), std::u16string::npos);
}

// ---- Experience bar ----

TEST(LevelProgress, IsEightPercentOfItsLengthThickAndNeverBelowFour) {
    struct Case {
        float w, h, wantW, wantH;
    };
    // The longer side is the length and keeps its size. The other becomes 8% of it, at least 4 and
    // at most what was given: 500 gives 40, but 20 where 20 is all there is, and 30 gives 2.4,
    // raised to 4. At 100 x 300 the bar stands upright, 24 wide.
    for (const Case& c : {Case{500, 100, 500, 40}, Case{500, 20, 500, 20}, Case{30, 30, 30, 4},
                          Case{20, 300, 20, 300}, Case{100, 300, 24, 300}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const Vector2 size = LevelProgressMeasure(c.w, c.h);
        EXPECT_FLOAT_EQ(size.x, c.wantW);
        EXPECT_FLOAT_EQ(size.y, c.wantH);
    }
}

TEST(LevelProgress, FillsBetweenTheStepsBoundsClampedAndFullPastTheLast) {
    // There is no fixture here, so the test brings its own script and fakes. The script comes
    // first and so outlives them.
    CHudScript script;
    s_script = &script;
    CHudFakes fakes;
    struct Case {
        uint32_t experience, start, term, value, maximum;
    };
    // The value is the experience above the step's start and the maximum the step's width: 1500
    // between 1000 and 3000 gives 500 of 2000. Below the start it is 0, and above the end it stays
    // at 2000. With an end of 0xFFFFFFFF there is no next step, and the bar is full at 1 of 1.
    for (const Case& c : {Case{1500, 1000, 3000, 500, 2000}, Case{900, 1000, 3000, 0, 2000},
                          Case{3500, 1000, 3000, 2000, 2000}, Case{7, 5, 0xFFFFFFFF, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "experience " << c.experience);
        script.levelStart = c.start;
        script.levelTerm = c.term;
        uint32_t value = 0, maximum = 0;
        LevelProgressGetFill(c.experience, &value, &maximum);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(maximum, c.maximum);
    }
}

// A hint activated before its reading time is known stays hidden and keeps its place; once its
// text decodes it shows for that time, its timer covering the fade-in (t + 1 s).
TEST_F(GmHudQueueTest, AHintWaitsForItsTextBeforeItShows) {
    CFrameFakeDecoder::SetImmediate(false);
    const std::u16string coded = TextEncode(5010);
    CFrameFakeDecoder::Map(coded, std::u16string(10, u'x'));
    // A time of 0 ms leaves the hint to work out its reading time from the text, which it cannot
    // do before the text is decoded.
    UiMsgHint hint = {7, coded.c_str(), 0, 0, 0};
    const FrameId item = Add(HintProc, &hint);
    ASSERT_TRUE(item);
    // Forty steps of 50 ms are 2 s, longer than the hint would need to start showing if it did not
    // wait.
    for (int i = 0; i < 40; ++i)
        Step(50);
    EXPECT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 0);
    CFrameFakeDecoder::Deliver();
    float shownFor = 0, goneAfter = 0;
    Measure(item, &shownFor, &goneAfter);
    // Read for 1 s and 0.075 s a character; held until the timer at that time + 1 s.
    EXPECT_NEAR(shownFor, 2.75f, 0.12f);
    // 1 + 10 × 0.075 = 1.75 s of reading and 1 s more give 2.75, and the fade-out adds the last
    // second.
    EXPECT_NEAR(goneAfter, 3.75f, 0.15f);
}

}   // namespace
