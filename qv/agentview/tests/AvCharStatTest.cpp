// Character stats, damage, status and death; equipment and link objects; attacks, casts and
// emotes: the stat arithmetic, the API on the stored and shown data, the effects that show them,
// and the timing of swings and casts against the blow events of the model's sequences.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "engine/model/MdlLoad.h"

#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliInt.h"
#include "base/rtl/Prop.h"
#include "qv/agentview/tests/AvCharTesting.h"
#include "qv/agentview/tests/AvPeriphTesting.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CCharStat;

namespace {
constexpr uint32_t ROW_BASE_WIND_UP = 0x3712868a;   // row 35
constexpr uint32_t ROW_BASE_ATTACK = 0x337c96c1;    // row 41
constexpr uint32_t ROW_BASE_CAST = 0x3176aba3;      // row 51
constexpr uint32_t ROW_BASE_FALL = 0x3001eff5;      // row 56
constexpr uint32_t ROW_BASE_GET_UP = 0x33d7112b;    // row 58
constexpr uint32_t DANCE_PLAIN = 0x31939cbb;
constexpr int32_t TICKS = 100000;   // a second of sequence time

uint32_t StatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// A sequence: its id, length and the events {seconds, kind} it carries.
struct SeqSpec {
    uint32_t id;
    float seconds;
    std::vector<std::pair<float, uint8_t>> events;
};

class AvStatTest : public AvPeriphTest {
protected:
    // An empty archive: the parts name archive files for their props, ghosts and projectiles.
    void SetUp() override {
        m_archive.Open(m_dir);
        AvPeriphTest::SetUp();
    }
    void TearDown() override {
        AvPeriphTest::TearDown();
        m_archive.Close();
    }
    AvScratchArchive m_archive;
    // A character whose body model has these sequences (weapon set 0).
    CharView* MakeBody(uint32_t agent, std::vector<SeqSpec> specs) {
        MdwModel m = Triangle();
        std::sort(specs.begin(), specs.end(),
                  [](const SeqSpec& a, const SeqSpec& b) { return a.id < b.id; });
        m.skeleton.sequences.clear();
        for (const SeqSpec& spec : specs) {
            MdwSequence sequence;
            sequence.id = spec.id;
            sequence.end = int32_t(std::lround(spec.seconds * TICKS));
            sequence.firstEvent = uint8_t(m.skeleton.seqEvents.size());
            for (const auto& [seconds, kind] : spec.events)
                m.skeleton.seqEvents.push_back({int32_t(std::lround(seconds * TICKS)), kind});
            sequence.endEvent = uint8_t(m.skeleton.seqEvents.size());
            m.skeleton.sequences.push_back(sequence);
        }
        m.skeleton.cylinders = {{0, 10, 50, 0}, {1, 20, 100, 0}, {2, 30, 150, 0}};
        s_bodyPath = ModelFile(("body" + std::to_string(agent) + ".mdl").c_str(), m);
        MakeBodiesFromTheFile();
        CharView* view = MakeChar(agent);
        s_body = nullptr;
        StubTakeCalls();
        return view;
    }
    // Bodies made from here on (a rebuild, a costume) are the last body file's.
    static void MakeBodiesFromTheFile() {
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
    }
    // A model file on the file double, which stands in for the disk while the sound system is up.
    static uint32_t Id(uint32_t base) { return AvCharAnimSequenceId(base, 0); }
    static void Fill(ActionChar* action, uint32_t code, std::initializer_list<uint32_t> params) {
        action->code = code;
        std::fill(std::begin(action->params), std::end(action->params), 0u);
        std::copy(params.begin(), params.end(), action->params);
    }
    static inline std::u16string s_bodyPath;
};

// The ghost files asked for ahead while it lives: the preload opens each one's expanded stream
// for reading (the file double counts the opens; finding none, the file is ready at once).
class CPreloads {
public:
    CPreloads() { TestFilesInstall(); }
    ~CPreloads() { TestFilesRemove(); }
    CPreloads(const CPreloads&) = delete;
    CPreloads& operator=(const CPreloads&) = delete;
    static uint32_t Asked(uint32_t fileId) {
        char16_t path[4];
        BuildArchiveFileStreamPath(fileId, MDL_STREAM_EXPANDED, path);
        return TestFilesOpenCount(path);
    }
};

// The effects queued on a view, taken off its queue, with their first five words.
std::vector<std::string> TakeEffects(CharView* view) {
    std::vector<std::string> out;
    while (IAgentView::EffectChar* effect = view->m_effectQueue.Head()) {
        std::string text = std::to_string(effect->agent) + "," + std::to_string(effect->code);
        for (uint32_t i = 0; i < 5; ++i)
            text += "," + std::to_string(effect->params[i]);
        out.push_back("Effect(" + text + ")");
        view->FreeEffect(effect);
    }
    return out;
}

// The view's pending triggers of these kinds in the order they were made: kind, delay from now,
// and their two words.
std::vector<std::string> Triggers(CharView* view, std::initializer_list<uint32_t> kinds) {
    std::vector<std::string> out;
    for (IAgentView::CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (!t->fired && std::find(kinds.begin(), kinds.end(), t->type) != kinds.end()) {
            char text[96];
            snprintf(text, sizeof text, "%u@%.4f(%u,%u)", t->type,
                     double(t->GetTime() - float(AvTriggerGetTime())), t->value, t->extra);
            out.push_back(text);
        }
    return out;
}

// The row playing, its sequence and how long it lasts as played.
std::string Row(CharView* view) {
    char text[96];
    snprintf(text, sizeof text, "%u:0x%x/%d %.4f", view->m_animRow, view->m_sequenceId,
             view->m_sequenceIndex, double(view->m_sequenceDuration / view->m_animSpeed));
    return text;
}

bool Logged(CTestLogLines& log, const char16_t* text) {
    for (const auto& line : log.Take())
        if (line.find(text) != std::u16string::npos)
            return true;
    return false;
}
}   // namespace

TEST(AvCharStat, AddFloorsAtZeroOrAtANegativeStartAndCapsAtOne) {
    struct Case {
        float start, amount, result, applied;
    };
    const Case cases[] = {
        {0.6f, -0.7f, 0.0f, -0.6f},    // floor 0 above 0
        {-0.1f, -0.2f, -0.1f, 0.0f},   // at or below 0 it never falls further
        {-0.1f, 0.3f, 0.2f, 0.3f},   {0.9f, 0.3f, 1.0f, 0.1f}, {0.0f, -0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float result = 9.0f, applied = 9.0f;
        CharStatAdd(c.start, c.amount, &result, &applied);
        EXPECT_NEAR(result, c.result, 1e-6f) << c.start << " " << c.amount;
        EXPECT_NEAR(applied, c.applied, 1e-6f) << c.start << " " << c.amount;
    }
    CCharStat stat{0.0f, 0.0f, 0.4f, 0.9f, 100};   // adjusts from the shown min(value, value2)
    CharStatAdjust(&stat, -0.1f);
    EXPECT_NEAR(stat.value2, 0.3f, 1e-6f);
}

TEST(AvCharStat, ARaisedMaximumKeepsThePointsLostAndSlowsTheRate) {
    CCharStat stat{0.02f, 0.01f, 1.0f, 0.75f, 400};   // 300 of 400 points
    CharStatSetMax(&stat, 480);
    EXPECT_EQ(stat.maximum, 480u);
    EXPECT_NEAR(stat.value2, 380.0f / 480.0f, 1e-6f);
    EXPECT_NEAR(stat.rate2, 0.01f * 400.0f / 480.0f, 1e-7f);
    EXPECT_NEAR(stat.value, 1.0f, 1e-6f);
    EXPECT_NEAR(stat.rate, 0.02f * 400.0f / 480.0f, 1e-7f);

    CharStatSetMax(&stat, 0);   // reset: full, no rates
    EXPECT_EQ(stat.maximum, 0u);
    EXPECT_EQ(stat.value, 1.0f);
    EXPECT_EQ(stat.value2, 1.0f);
    EXPECT_EQ(stat.rate, 0.0f);
    EXPECT_EQ(stat.rate2, 0.0f);

    CCharStat ticking{0.0f, -0.5f, 1.0f, 0.4f, 100};
    CharStatTick(&ticking, 1.0f);   // falls to the floor, never below
    EXPECT_EQ(ticking.value2, 0.0f);
}

TEST_F(AvStatTest, DamageChangesTheStoredDataAtOnceAndTheShownDataWhenItsEffectPlays) {
    CharView* view = MakeChar(3);
    AvCharSetStatMax(3, AV_CHAR_STAT_HEALTH, 200);
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum = 200;
    s_playerId = 1;
    s_playerAgent = 3;   // the own character: numbers show
    AvSetCamera({0, 0, -100}, {0, 0, 0});
    TakeEffects(view);
    s_broadcasts.clear();

    AvCharDamage(3, 9, -0.25f, 0, 0);
    EXPECT_NEAR(AvCharDataGet(3)->stats[AV_CHAR_STAT_HEALTH].value2, 0.75f, 1e-6f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2, 1.0f);
    const std::string queued = "Effect(3,2,9," + std::to_string(StatBits(-0.25f)) + "," +
                               std::to_string(StatBits(-0.25f)) + ",0,0)";
    EXPECT_EQ(TakeEffects(view), std::vector<std::string>{queued});

    const uint32_t params[8] = {9, StatBits(-0.25f), StatBits(-0.25f), 0, 0};
    AvCharPlayStatEffect(view, CHAR_EFFECT_DAMAGE, params, nullptr);
    EXPECT_NEAR(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2, 0.75f, 1e-6f);
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back().msgId, AV_MSG_NUMBER);
    EXPECT_TRUE(view->m_viewFlags & 0x2000);   // hit flash

    // Without a view only the stored data changes.
    AvCharDamage(4, 9, -0.5f, 0, 0);
    EXPECT_NEAR(AvCharDataGet(4)->stats[AV_CHAR_STAT_HEALTH].value2, 0.5f, 1e-6f);
}

TEST_F(AvStatTest, APositiveDamageAmountFromTheServerIsLoggedAndShownAsZero) {
    CharView* view = MakeChar(3);
    CTestLogLines log;
    AvCharDamage(3, 9, 0.5f, 0, 0);
    EXPECT_TRUE(Logged(log, u"positive"));
    EXPECT_EQ(AvCharDataGet(3)->stats[AV_CHAR_STAT_HEALTH].value2, 1.0f);
    EXPECT_EQ(TakeEffects(view), std::vector<std::string>{"Effect(3,2,9,0,0,0,0)"});
    const uint32_t params[8] = {9, StatBits(0.5f), StatBits(0.5f), 0, 0};
    AvCharPlayStatEffect(view, CHAR_EFFECT_DAMAGE, params, nullptr);
    EXPECT_TRUE(Logged(log, u"positive"));

    AvCharDamage(4, 9, 0.5f, 0, 0);   // no view: the stored data stays
    EXPECT_EQ(AvCharDataGet(4)->stats[AV_CHAR_STAT_HEALTH].value2, 1.0f);
}

TEST_F(AvStatTest, AnNpcHitByAnNpcShowsNoNumberButItsBarMoves) {
    CharView* view = MakeChar(3);
    AvSetCamera({0, 0, -100}, {0, 0, 0});
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum = 100;
    s_broadcasts.clear();
    AvCharShowDamage(view, 4, -0.3f, -0.3f, 0, 0);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_NEAR(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2, 0.7f, 1e-6f);

    s_playerId = 1;
    s_playerAgent = 4;   // the source is the own character: the number shows
    AvCharShowDamage(view, 4, -0.3f, -0.3f, 0, 0);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msgId, AV_MSG_NUMBER);
    EXPECT_NEAR(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2, 0.4f, 1e-6f);
}

TEST_F(AvStatTest, DeathZeroesTheStatsAndWaitsForTheActionPumpAndResurrectionUndoesIt) {
    s_name = nullptr;   // a dead NPC's name is a coded text; the fixture's is plain
    CharView* view = MakeChar(3);
    AvCharSetStatRate2(3, AV_CHAR_STAT_ENERGY, 0.1f);
    AvCharSetStatus(3, AV_CHAR_STATUS_DEAD);
    EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_DEAD);   // at once
    EXPECT_EQ(AvCharDataGet(3)->stats[AV_CHAR_STAT_HEALTH].value2, 0.0f);
    EXPECT_EQ(AvCharDataGet(3)->stats[AV_CHAR_STAT_ENERGY].rate2, 0.0f);
    s_broadcasts.clear();
    const uint32_t dead[8] = {AV_CHAR_STATUS_DEAD};
    AvCharPlayStatEffect(view, CHAR_EFFECT_STATUS, dead, nullptr);
    EXPECT_TRUE(view->m_dataVisible.status & AV_CHAR_STATUS_DEAD);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2, 0.0f);
    EXPECT_TRUE(view->m_viewFlags & 0x10000);   // the pump shows it
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msgId, AV_MSG_STATUS);
    AvCharShowDeath(view);
    EXPECT_FALSE(view->m_viewFlags & 0x10000);
    EXPECT_EQ(view->m_animRow, 62u);

    CTestLogLines log;
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value2 = 0.5f;
    const uint32_t alive[8] = {0};
    AvCharPlayStatEffect(view, CHAR_EFFECT_STATUS, alive, nullptr);
    EXPECT_TRUE(Logged(log, u"Health non-zero on resurrect"));
    EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_DEAD);
    EXPECT_EQ(view->m_animRow, 34u);

    // Without a view the status report goes out at once, and later only when it changes.
    s_broadcasts.clear();
    AvCharSetStatusLater(5, 0x2);
    AvCharSetStatusLater(5, 0x2);
    EXPECT_EQ(Ids(), std::vector<uint32_t>{AV_MSG_STATUS});
}

TEST_F(AvStatTest, AShortKnockDownShortensTheFallAndTheGetUpAlike) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_FALL), 0.8f, {}}, {Id(ROW_BASE_GET_UP), 0.6f, {}}});
    const uint32_t params[8] = {StatBits(1.0f)};
    AvCharPlayStatEffect(view, CHAR_EFFECT_KNOCK_DOWN, params, nullptr);
    const float fall = 1.0f * 0.8f / 1.4f, up = 1.0f * 0.6f / 1.4f;
    char row[96], trigger[96];
    snprintf(row, sizeof row, "56:0x%x/0 %.4f", Id(ROW_BASE_FALL), double(fall));
    snprintf(trigger, sizeof trigger, "19@%.4f(%u,0)", double(fall), StatBits(up));
    EXPECT_EQ(Row(view), row);
    EXPECT_EQ(Triggers(view, {19}), std::vector<std::string>{trigger});

    MakeBody(4, {{Id(ROW_BASE_FALL), 0.8f, {}}});   // no get-up: it just gets up
    AvCharPlayStatEffect(AvManagerFindChar(4), CHAR_EFFECT_KNOCK_DOWN, params, nullptr);
    EXPECT_EQ(AvManagerFindChar(4)->m_animRow, 58u);
}

// Pieces worn past the held items go on the body's composite, and a rebuilt body wears them
// again; a slot past the nine changes nothing.
TEST_F(AvStatTest, TheBodysCompositeWearsItsPiecesThroughARebuild) {
    s_composed = true;
    CharView* view = MakeBody(3, {});
    const HHandle first = view->m_composite;
    ASSERT_NE(first, nullptr);
    s_worn[first][3] = 77;
    s_worn[first][6] = 78;
    AvCharEquip(view, 6, 0);
    EXPECT_EQ(s_worn[first][6], 0u);
    AvCharEquip(view, AV_CHAR_EQUIP_SLOTS, 0);
    MakeBodiesFromTheFile();
    AvCharRebuildBody(3, 0);
    const HHandle second = view->m_composite;
    ASSERT_NE(second, nullptr);
    std::array<uint32_t, AV_CHAR_EQUIP_SLOTS> worn = {};
    worn[3] = 77;
    EXPECT_EQ(s_worn[second], worn);
}

// Items the item client knows, of a type each: an item client of the test's own stands in the
// current property context's item slot (the views' other modules keep theirs) while it lives.
class AvHeldItems {
public:
    AvHeldItems() {
        static const bool s_itemProps = (ItemCliRegisterProps(), true);
        (void)s_itemProps;
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        m_previous = PropGet(PROP_SLOT_ITEM);
        PropSet(PROP_SLOT_ITEM, m_context->slots[PROP_SLOT_ITEM]);
    }
    ~AvHeldItems() {
        PropSet(PROP_SLOT_ITEM, m_previous);
        PropContextDestroy(m_context);
    }
    AvHeldItems(const AvHeldItems&) = delete;
    AvHeldItems& operator=(const AvHeldItems&) = delete;
    static void Add(uint32_t item, uint8_t type) {
        ItemData data = {};
        data.fileId = 0x4000 + item;
        data.type = type;
        ItemCliItemSet(item, data, 0, 0, false);
    }

private:
    PropContext* m_context = nullptr;
    void* m_previous = nullptr;
};

// The hands' items are pieces of the composites too: in the hand they show on the body's
// composite; a holstered weapon that has a holster model, or a costume state's own weapon model,
// leaves its slot empty. A costume's composite holds the hands' items, and the body the costume
// gave way to wears its pieces again.
TEST_F(AvStatTest, HeldItemsShowOnTheCompositesUnlessAModelStandsInForThem) {
    AvHeldItems items;
    enum : uint32_t { SWORD = 50, SHIELD, BUNDLE, BOW, ODD, CHEST };
    for (auto [item, type] :
         {std::pair{SWORD, 2}, {SHIELD, 24}, {BUNDLE, 6}, {BOW, 5}, {ODD, 40}, {CHEST, 19}})
        AvHeldItems::Add(item, uint8_t(type));
    s_composed = true;
    struct Case {
        const char* what;
        uint32_t status, item0, item1, shown0, shown1;
    };
    const Case cases[] = {
        {"in the hands", 0, SWORD, SHIELD, SWORD, SHIELD},
        {"a holstered sword", 0x8000, SWORD, SHIELD, 0, SHIELD},
        {"a holstered bundle stays in the hand", 0x8000, BUNDLE, 0, BUNDLE, 0},
        {"a holstered kind without a holster changes nothing", 0x8000, ODD, 0, 0, 0},
        {"costume state 4 brings both its models", 4u << 16, SWORD, SHIELD, 0, 0},
        {"costume state 3 replaces a sword only", 3u << 16, SWORD, SHIELD, 0, SHIELD},
        {"costume state 3 leaves a bow", 3u << 16, BOW, 0, BOW, 0},
    };
    uint32_t agent = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharView* view = MakeBody(agent++, {});
        ASSERT_NE(view->m_composite, nullptr);
        view->m_dataVisible.status = c.status;
        AvCharEquip(view, 0, c.item0);
        AvCharEquip(view, 1, c.item1);
        EXPECT_EQ(s_worn[view->m_composite][0], c.shown0);
        EXPECT_EQ(s_worn[view->m_composite][1], c.shown1);
    }

    CharView* view = MakeBody(agent, {});
    AvCharEquip(view, 0, SWORD);
    AvCharEquip(view, 3, CHEST);
    const HHandle body = view->m_composite;
    MakeBodiesFromTheFile();
    AvCharWearCostume(view, 1);
    ASSERT_NE(view->m_costumeComposite, nullptr);
    EXPECT_EQ(s_worn[view->m_costumeComposite][0], SWORD);
    AvCharEquip(view, 1, SHIELD);
    EXPECT_EQ(s_worn[view->m_costumeComposite][1], SHIELD);
    EXPECT_EQ(s_worn[body][1], SHIELD);
    AvCharRemoveCostume(view);
    ASSERT_NE(view->m_composite, nullptr);
    std::array<uint32_t, AV_CHAR_EQUIP_SLOTS> worn = {};
    worn[0] = SWORD;
    worn[1] = SHIELD;
    worn[3] = CHEST;
    EXPECT_EQ(s_worn[view->m_composite], worn);
}

// A player's body shows its emblem in its team colour once drawn; a colour of none drops the
// emblem rather than drawing one; a hidden team colour leaves it be. Other characters' bodies
// take no emblem.
TEST_F(AvStatTest, APlayersBodyShowsItsEmblemInItsTeamColour) {
    s_composed = true;
    CharView* player = MakeBody(3, {});
    CharView* other = MakeBody(4, {});
    ASSERT_NE(player->m_composite, nullptr);
    player->m_playerId = 7;
    for (CharView* view : {player, other})
        view->m_flags |= AV_VIEW_DRAWN;
    struct Step {
        const char* what;
        uint32_t colour;
        bool shown;
        uint32_t emblem;
    };
    const Step steps[] = {
        {"a team colour", 5, true, 5}, {"another", 2, true, 2},     {"none", 0, true, 0},
        {"hidden", 6, false, 0},       {"shown again", 6, true, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        AvCharSetTeamColorHidden(3, step.shown);
        AvCharSetTeamColor(3, uint8_t(step.colour));
        AvCharSetTeamColor(4, uint8_t(step.colour));
        ASSERT_TRUE(s_emblems.count(player->m_composite));
        EXPECT_EQ(s_emblems[player->m_composite], step.emblem);
        EXPECT_FALSE(s_emblems.count(other->m_composite));
    }
}

TEST(AvCharEquip, TheWeaponSetFollowsTheHeldKinds) {
    struct Case {
        uint32_t kind0, kind1, weaponSet, soundKind;
    };
    const Case cases[] = {
        {22, 24, 7, 0},   // two-handed beside a shield keeps its set
        {2, 24, 1, 2},    // one-handed with a shield
        {46, 46, 0, 0}, {5, 46, 4, 1}, {36, 24, 11, 6}, {42, 46, 5, 0}, {99, 46, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t sound = 99;
        EXPECT_EQ(AvCharWeaponSet(c.kind0, c.kind1, &sound), c.weaponSet) << c.kind0;
        EXPECT_EQ(sound, c.soundKind) << c.kind0;
    }
}

TEST_F(AvStatTest, LinkObjectsOfAKindAndKeyAreAddedOnceAndRemovedAtOnceWithoutParticles) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    const std::u16string prop = ModelFile("prop.mdl", Triangle());
    AvCharAttachLinkModel(view, 6, 0, prop.c_str(), 1.0f, 3);
    AvCharAttachLinkModel(view, 6, 0, prop.c_str(), 1.0f, 3);   // flags 0x1: one of a kind and key
    AvCharAttachLinkModel(view, 1, 7, prop.c_str(), 1.0f, 2);
    EXPECT_EQ(AvCharCountLinkObjects(view, 6), 1u);
    EXPECT_EQ(AvCharCountLinkObjects(view, 1), 1u);
    AvCharRemoveAllLinkObjects(view, false, 1);
    EXPECT_EQ(AvCharCountLinkObjects(view, 6), 0u);
    EXPECT_EQ(AvCharCountLinkObjects(view, 1), 1u);
    AvCharRemoveLinkObjects(view, 1, 7, false);
    EXPECT_EQ(AvCharCountLinkObjects(view, 1), 0u);

    view->m_dataVisible.status |= AV_CHAR_STATUS_DEAD;   // a dead body takes nothing
    AvCharAttachLinkModel(view, 6, 0, prop.c_str(), 1.0f, 3);
    EXPECT_EQ(AvCharCountLinkObjects(view, 6), 0u);
}

TEST_F(AvStatTest, ASwingLandsItsBlowAtHalfTheInterval) {
    // Blow at 0.2 s of a 1 s row: a wind-up row first, the attack row after 0.3 s.
    CharView* early =
        MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {{0.2f, 1}}}, {Id(ROW_BASE_WIND_UP), 1.0f, {}}});
    early->m_attackInterval = 1.0f;
    ActionChar attack;
    Fill(&attack, CHAR_ACTION_ATTACK, {4, 0, 0, 0});
    AvCharAttack(early, &attack);
    char windUp[96];
    snprintf(windUp, sizeof windUp, "4@0.3000(%u,%u)", Id(ROW_BASE_ATTACK),
             41u << 24 | 1u << 16 | 0u);
    EXPECT_EQ(
        Triggers(early, {2, 4, 6, 7, 8, 18}),
        (std::vector<std::string>{windUp, "18@0.4000(0,0)", "8@0.4500(0,0)", "6@0.5000(0,0)"}));
    EXPECT_EQ(early->m_animRow, 35u);

    // Blow at 0.8 s: the attack row at once, 0.5 / 0.8 of its length.
    CharView* late = MakeBody(4, {{Id(ROW_BASE_ATTACK), 1.0f, {{0.8f, 1}}}});
    late->m_attackInterval = 1.0f;
    Fill(&attack, CHAR_ACTION_ATTACK, {3, 0, 0, 0});
    AvCharAttack(late, &attack);
    char row[96];
    snprintf(row, sizeof row, "41:0x%x/0 0.6250", Id(ROW_BASE_ATTACK));
    EXPECT_EQ(Row(late), row);
}

TEST_F(AvStatTest, ASwingBeforeTheAttackTimingTakesOneSecondWithALog) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {{0.8f, 1}}}});
    view->m_attackModifier = 0.0f;   // neither set
    CTestLogLines log;
    ActionChar attack;
    Fill(&attack, CHAR_ACTION_ATTACK, {0, 0, 0, 0});
    AvCharAttack(view, &attack);
    EXPECT_TRUE(Logged(log, u"before its timing"));
    EXPECT_EQ(Triggers(view, {6, 8, 18}),
              (std::vector<std::string>{"18@0.4000(0,0)", "8@0.4500(0,0)", "6@0.5000(0,0)"}));
}

TEST_F(AvStatTest, ACastPlaysItsActivationUntilTheEventCanLandAtTheEnd) {
    // A 1 s cast on another agent: the event at 0.4 s plays the activation row 37 now and row 51
    // after 0.6 s; at 0.95 s row 51 plays at once, 1 / 0.95 of its length.
    char activation[96], atOnce[96];
    snprintf(activation, sizeof activation, "5@0.6000(%u,%u)", Id(ROW_BASE_CAST), 51u << 16);
    snprintf(atOnce, sizeof atOnce, "51:0x%x/0 %.4f", Id(ROW_BASE_CAST), double(1.0f / 0.95f));
    struct Case {
        uint32_t agent;
        float event;
        uint32_t row;
        std::vector<std::string> triggers;
    };
    const Case cases[] = {
        {3, 0.4f, 37, {activation, "6@1.0000(0,0)"}},
        {4, 0.95f, 51, {"6@1.0000(0,0)"}},
    };
    for (const Case& c : cases) {
        CharView* view = MakeBody(c.agent, {{Id(ROW_BASE_CAST), 1.0f, {{c.event, 1}}}});
        view->m_nextCastOverride = 1.0f;
        ActionChar cast;
        Fill(&cast, CHAR_ACTION_CAST_SKILL, {99, CONST_SKILLS + 5});
        s_broadcasts.clear();
        AvCharCastSkill(view, &cast);
        EXPECT_EQ(view->m_animRow, c.row) << c.event;
        if (c.row == 51) {
            EXPECT_EQ(Row(view), atOnce);
        }
        EXPECT_EQ(Triggers(view, {5, 6}), c.triggers) << c.event;
        EXPECT_EQ(Ids(), std::vector<uint32_t>{AV_MSG_SKILL_TIMES});
    }
}

TEST_F(AvStatTest, ADanceWithoutGhostOrPropPlaysThePlainDance) {
    CharView* view = MakeBody(3, {{DANCE_PLAIN, 2.0f, {}}});
    ActionChar emote;
    Fill(&emote, CHAR_ACTION_EMOTE, {0x43394f1d, 0x6, 0});
    AvCharPlayEmote(view, &emote);
    char row[96];
    snprintf(row, sizeof row, "12:0x%x/0 2.0000", DANCE_PLAIN);
    EXPECT_EQ(Row(view), row);
}

TEST_F(AvStatTest, AHitSoundsAndSparksOnTheTargetTowardsTheAttacker) {
    CharView* attacker = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    CharView* target = MakeBody(4, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    attacker->m_position = {100, 0, 0};
    target->m_position = {0, 0, 0};   // radius 20, height 100
    struct Case {
        uint32_t flags;
        bool sound;
        uint32_t ghost;
        uint32_t asked;   // the ghost's file read ahead: not once its geometry is cached
    };
    const Case cases[] = {{0, true, 9172, 1}, {1, true, 80843, 1}, {0x40000, false, 9172, 0}};
    for (const Case& c : cases) {
        TakePlays();
        {
            CPreloads preloads;
            AvCharPlayHitReaction(attacker, 4, c.flags);
            EXPECT_EQ(preloads.Asked(c.ghost), c.asked) << c.flags;
        }
        EXPECT_EQ(!TakePlays().empty(), c.sound) << c.flags;
        ASSERT_TRUE(AvGhostNewest());
        const Vector3 at = AvGhostNewest()->m_position;   // half the radius out, 0.45 up
        EXPECT_EQ(at.x, 10.0f);
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_EQ(at.z, -45.0f);
    }
}

TEST_F(AvStatTest, AProjectileFliesFromAboveTheGroundToBelowTheTargetAndLandsOnItsKey) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    Vector3 ground;
    AvGroundPoint(&ground, {10, 20, 0, 0}, 0);
    view->m_position = {10, 20, ground.z + 50};   // no link points: from below the ground, raised
    ActionChar launch;
    Fill(&launch, 11, {StatBits(300.0f), StatBits(400.0f), 0, StatBits(1.5f), 6, 9});
    Vector3 start, end, target;
    ASSERT_TRUE(AvCharProjectileEnds(view, &launch, &start, &end));
    AvGroundPoint(&target, {300, 400, 0, 0}, 0);
    EXPECT_EQ(start.x, 10.0f);
    EXPECT_EQ(start.y, 20.0f);
    EXPECT_EQ(start.z, ground.z - 1.0f);
    EXPECT_EQ(end.x, 300.0f);
    EXPECT_EQ(end.y, 400.0f);
    EXPECT_EQ(end.z, target.z - 24.0f);
    AvCharLaunchProjectile(view, &launch);
    EXPECT_EQ(Triggers(view, {14}), std::vector<std::string>{"14@1.5000(9,0)"});

    // A target or flight time that is not a number flies nothing; the impact still comes.
    const uint32_t flying = AvProjCount();
    CTestLogLines log;
    Fill(&launch, 11, {StatBits(NAN), StatBits(400.0f), 0, StatBits(INFINITY), 6, 9});
    AvCharLaunchProjectile(view, &launch);
    EXPECT_EQ(Triggers(view, {14}), (std::vector<std::string>{"14@1.5000(9,0)", "14@0.0000(9,0)"}));
    EXPECT_EQ(AvProjCount(), flying);
    EXPECT_TRUE(Logged(log, u"projectile"));
}

TEST_F(AvStatTest, StatNumbersThatAreNotFiniteAreRefused) {
    MakeChar(3);
    CTestLogLines log;
    AvCharStatChange(3, 9, AV_CHAR_STAT_HEALTH, NAN, 0, 0);
    AvCharSetStatValueRate(3, AV_CHAR_STAT_HEALTH, 0.5f, INFINITY);
    AvCharSetStatValue2(3, AV_CHAR_STAT_ENERGY, NAN);
    AvCharSetStatRate2(3, 2, 0.1f);   // no such stat
    AvCharKnockDown(3, NAN);
    AvCharDamage(3, 9, -INFINITY, 0, 0);   // shown as 0
    EXPECT_EQ(TakeEffects(AvManagerFindChar(3)), std::vector<std::string>{"Effect(3,2,9,0,0,0,0)"});
    for (const auto& stat : AvCharDataGet(3)->stats) {
        EXPECT_EQ(stat.value, 1.0f);
        EXPECT_EQ(stat.value2, 1.0f);
        EXPECT_EQ(stat.rate, 0.0f);
        EXPECT_EQ(stat.rate2, 0.0f);
    }
    EXPECT_TRUE(Logged(log, u"refused"));
}

TEST_F(AvStatTest, ACostumeTakesItsOwnAnimationsAndItsRemovalRebuildsTheBody) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    const std::u16string prop = ModelFile("aura.mdl", Triangle());
    AvCharAttachLinkModel(view, 1, 4, prop.c_str(), 1.0f, 3);
    MakeBodiesFromTheFile();   // the costume's class looks alike
    AvCharSetCostume(3, 7);
    EXPECT_EQ(view->m_costume, 7u);
    EXPECT_TRUE(view->m_animSetOverride);
    EXPECT_EQ(view->AnimSet(), view->m_animSetOverride);
    EXPECT_EQ(AvCharCountLinkObjects(view, 1), 0u);   // removed at once
    EXPECT_EQ(view->m_animRow, 2u);                   // no row 15 in the costume: the rest row

    AvCharClearCostume(3);
    EXPECT_EQ(view->m_costume, 0u);
    EXPECT_FALSE(view->m_animSetOverride);
    EXPECT_TRUE(view->m_animSet);
    AvCharSetCostume(99, 7);   // no view: nothing
}

TEST_F(AvStatTest, LevelAnimationsPickTheirGhostByLevelWithinTheTables) {
    CharView* view = MakeChar(3);
    struct Case {
        uint32_t code, level;
        uint32_t ghost;   // none when 0
    };
    const Case cases[] = {
        {7, 1, 143808}, {7, 9, 151825}, {7, 30, 345363}, {8, 0, 0}, {8, 1, 344776}, {8, 40, 344825},
    };
    for (const Case& c : cases) {
        ActionChar action;
        Fill(&action, c.code, {0x12345, c.level});
        CPreloads preloads;
        AvCharPlayLevelAnim(view, &action);
        for (const Case& other : cases) {
            if (other.ghost) {
                EXPECT_EQ(preloads.Asked(other.ghost), other.ghost == c.ghost ? 1u : 0u)
                    << c.code << " " << c.level << " ghost " << other.ghost;
            }
        }
    }
}

TEST_F(AvStatTest, DamageAtTheBlowShowsTheReactionUnlessItWasShownAlready) {
    CharView* attacker = MakeChar(3);
    CharView* target = MakeChar(4);
    (void)target;
    ActionChar blow;
    Fill(&blow, 0, {});
    blow.agent = 3;
    struct Case {
        uint32_t flags;
        bool reaction;
    };
    for (const Case& c : {Case{0, true}, Case{0x20000, false}}) {
        const uint32_t params[8] = {3, StatBits(-0.1f), StatBits(-0.1f), 0, c.flags};
        CPreloads preloads;
        AvCharPlayStatEffect(AvManagerFindChar(4), CHAR_EFFECT_DAMAGE, params, &blow);
        EXPECT_TRUE(attacker->m_viewFlags & CHAR_VIEW_COMBAT) << c.flags;
        EXPECT_EQ(preloads.Asked(9172), c.reaction ? 1u : 0u) << c.flags;   // the hit ghost
    }
}

TEST_F(AvStatTest, TheBlowShowsTheReactionOnceAndNoneWhenTheTargetFallsWithIt) {
    struct Case {
        bool fall;
        const char* flags;   // of the damage as it plays
    };
    uint32_t agent = 3;
    for (const Case& c : {Case{false, "0x20000"}, Case{true, "0x30000"}}) {
        CharView* attacker = MakeChar(agent);
        MakeChar(agent + 1);
        attacker->m_flags |= AV_VIEW_DRAWN;
        AvCharQueueAction(agent, 0, {});
        AvCharQueueEffect(agent + 1, CHAR_EFFECT_DAMAGE,
                          {agent, StatBits(-0.1f), StatBits(-0.1f), 0, 0});
        if (c.fall)
            AvCharQueueEffect(agent + 1, CHAR_EFFECT_KNOCK_DOWN, {StatBits(1.0f)});
        attacker->UpdateActions();
        AvCharSetPlayObserver(AvRecordPlay);
        StubTakeCalls();
        AvTriggerUpdate(0.0);   // the blow, then the completion that plays the results
        AvTriggerUpdate(0.0);
        AvCharSetPlayObserver(nullptr);
        uint32_t sparks = 0;
        std::string damage;
        for (const std::string& call : StubTakeCalls()) {
            sparks += call.rfind("AvCharGhostFile(9172,", 0) == 0;
            if (call.rfind("AvCharPlayStatEffect(" + std::to_string(agent + 1) + ",2,", 0) == 0)
                damage = call;
        }
        EXPECT_EQ(sparks, 1u) << c.fall;
        EXPECT_NE(damage.find(std::string(",") + c.flags + ")"), std::string::npos) << damage;
        agent += 2;
    }
}

TEST_F(AvStatTest, StatusBitsShowTheirMarkerAndReportOnlyWhatChanged) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    struct Case {
        uint32_t status;
        uint32_t markers;   // link objects of kind 6
        bool reported;      // a status broadcast
    };
    const Case cases[] = {
        {0x200, 1, false},                      // the marker; 0x200 is not reported
        {0x202, 1, true},  {0x202, 1, false},   // no change, no report
        {0x2, 0, false},                        // the marker goes
        {0x8002, 0, true},
    };
    for (const Case& c : cases) {
        s_broadcasts.clear();
        const uint32_t params[8] = {c.status};
        AvCharPlayStatEffect(view, CHAR_EFFECT_STATUS, params, nullptr);
        EXPECT_EQ(AvCharCountLinkObjects(view, 6), c.markers) << c.status;
        EXPECT_EQ(view->m_dataVisible.status, c.status);
        const std::vector<uint32_t> ids = Ids();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), AV_MSG_STATUS), c.reported ? 1 : 0)
            << c.status;
    }
}

TEST_F(AvStatTest, AnNpcShowsOneIconAtATime) {
    CharView* view = MakeBody(3, {{Id(ROW_BASE_ATTACK), 1.0f, {}}});
    AvCharShowNpcIcon(3, 1);
    AvCharShowNpcIcon(3, 2);   // the first goes
    EXPECT_EQ(AvCharCountLinkObjects(view, 3), 1u);
    EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_NPC_ICON);
    AvCharShowNpcIcon(3, 99);   // past the table: nothing
    EXPECT_EQ(AvCharCountLinkObjects(view, 3), 1u);
    AvCharHideNpcIcon(3);
    EXPECT_EQ(AvCharCountLinkObjects(view, 3), 0u);
    EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_NPC_ICON);
}
