// The skill image: its frame art and bar colour by skill, the requirement marks against scripted
// views and clients, and the effects it stacks over the icon as its owner drives it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "base/rtl/Prop.h"
#include "base/rtl/Rand.h"
#include "base/testing/TestFiles.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/tests/GmSkillRows.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/TextureCache.h"

namespace gmskillimage_test {
namespace {

// Tests the skill image at three levels: the art and colour lookups on hand-made rows, the
// requirement marks computed against faked views, items and mission, and the live control driven
// by messages on a recording renderer. The mark tests and the control tests share one scripted
// world, in which the controlled character's target is a foe. The control tests first create the
// image, then send it messages and look up its child frames by code, so an effect can be told to
// be absent, hidden or shown.
constexpr uint32_t CONTROLLED = 5, FOE = 40;
constexpr uint32_t INVENTORY = 3, WEAPON = 900;
constexpr uint32_t WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
constexpr uint32_t EFFECT = GM_CTL_SKILL_IMAGE_STYLE_EFFECT;

// A row of the table with the fields the image reads.
ConstSkillData Row(uint32_t type, bool elite, uint32_t profession = 0) {
    // Fields not set here keep the values of skill 1, so a case should set every field its result
    // depends on.
    ConstSkillData row = *ConstSkillGetData(1);
    row.type = type;
    // The flags are replaced whole, so none of skill 1's own flags reach the case.
    row.flags = elite ? uint32_t(SKILLFLAG_ELITE) : 0;
    row.profession = uint8_t(profession);
    return row;
}

TEST(GmSkillImageArt, TheFrameArtAndBarColourFollowTheSkillsTypeWithTheEffectStyle) {
    struct Case {
        std::optional<ConstSkillData> row;   // none: no skill
        uint32_t plain, effect;              // geoset without and with the effect style
        uint32_t color;                      // the duration bar's with the effect style
    };
    // With the effect style an elite takes the geoset after the plain one: type 6 with profession
    // 3 gives 2 and 3, with profession 10 it gives 10 and 11. Without the style only 8 and 9
    // occur, whatever the type.
    const Case cases[] = {
        {std::nullopt, 8, 8, 0xFFFFFFFF},      {Row(8, false), 8, 0, 0xFFDFB13E},
        {Row(8, true), 9, 1, 0xFFDFB13E},      {Row(6, false, 3), 8, 2, 0xFFA8D438},
        {Row(6, true, 3), 9, 3, 0xFFA8D438},   {Row(6, false, 10), 8, 10, 0xFFBE9F49},
        {Row(6, true, 10), 9, 11, 0xFFBE9F49}, {Row(4, false), 8, 4, 0xFFE93DB5},
        {Row(4, true), 9, 5, 0xFFE93DB5},      {Row(12, false), 8, 6, 0xFF4E9C49},
        {Row(12, true), 9, 7, 0xFF4E9C49},
    };
    for (const Case& c : cases) {
        // A null row stands for the empty slot, which the lookups must accept.
        const ConstSkillData* row = c.row ? &*c.row : nullptr;
        SCOPED_TRACE(testing::Message()
                     << "type " << (row ? row->type : 0) << " elite " << (row ? row->flags : 0));
        EXPECT_EQ(SkillImageGetGeosetIndex(row, 0), c.plain);
        // The extra bits must leave the art alone; only the effect style switches the set.
        EXPECT_EQ(SkillImageGetGeosetIndex(row, WARN | 0x80), c.plain);
        EXPECT_EQ(SkillImageGetGeosetIndex(row, EFFECT | 0x80), c.effect);
        EXPECT_EQ(SkillImageGetEffectColor(row, EFFECT), c.color);
        // Without the effect style the bar has one colour for every type, and the empty slot keeps
        // the colour it has with the style.
        EXPECT_EQ(SkillImageGetEffectColor(row, 0), row ? 0xFFC3C1BBu : 0xFFFFFFFFu);
    }
}

// The views, the clients and the controlled character's weapon as the marks read them.
struct FakeWorld {
    // The foe's stance is left unset, so a skill that needs combo state 1 starts out failing until
    // a test sets it.
    FakeWorld() {
        client.controlled = CONTROLLED;
        items.inventoryId = INVENTORY;
        views.valid = {CONTROLLED, FOE};
        views.target = FOE;
        views.agents[FOE].allegiance = 3;
    }
    // The weapon is found in two steps, from inventory 3 to item 900 and from the item to its
    // type. Clearing items.weapons is therefore enough to empty the hand, even though the item's
    // data stays.
    void Hold(uint8_t itemType) {
        items.weapons[INVENTORY] = WEAPON;
        items.data[WEAPON].type = itemType;
    }
    CCharCliFake client;
    CAvFake views;
    CItemCliFake items;
    CMissionCliFake mission;
};

class GmSkillImageMarksTest : public testing::Test {
protected:
    void SetUp() override { m_world.emplace(); }
    std::optional<FakeWorld> m_world;
};

// A row that needs the combo bits of its target and works with the weapons of compat.
ConstSkillData Needing(uint32_t comboBits, uint32_t compat) {
    ConstSkillData row = *ConstSkillGetData(1);
    // The high bits are set on purpose to show they are ignored: 0x2 is stored as 0xFFE2, and
    // masking with 0x1F gives 0x2 again.
    row.bits[0] = 0xFFE0 | comboBits;   // only bits 0-4 count
    row.attackCompat = compat;
    return row;
}

TEST_F(GmSkillImageMarksTest, AComboMarkShowsOnlyWhenItFailsWithTheWarnStyle) {
    FakeWorld& world = *m_world;
    const ConstSkillData row = Needing(0x2, 0);   // the target must be in combo state 1
    const ConstSkillData* skill = &row;
    GmSkillStipulations marks = SkillImageGetStipulations(skill, CONTROLLED, WARN);
    // The mark is the number of the needed state and not the mask: 0x2 has bit 1 set, so the mark
    // is 1.
    EXPECT_EQ(marks.requiredComboLink, 1u);
    EXPECT_EQ(marks.requirementsFailed, 1u);
    world.views.agents[FOE].stance = 1;
    marks = SkillImageGetStipulations(skill, CONTROLLED, WARN);
    EXPECT_EQ(marks.requiredComboLink, SKILL_STIPULATIONS_COMBO_NONE);
    EXPECT_EQ(marks.requirementsFailed, 0u);
    // Without the style the mark shows, satisfied or not, and nothing counts as failed.
    EXPECT_EQ(SkillImageGetStipulations(skill, CONTROLLED, 0).requiredComboLink, 1u);
    world.views.agents[FOE].stance = 0;
    marks = SkillImageGetStipulations(skill, CONTROLLED, 0);
    EXPECT_EQ(marks.requiredComboLink, 1u);
    EXPECT_EQ(marks.requirementsFailed, 0u);
    // A friend of the player's satisfies nothing; another agent than the controlled one has no
    // combo mark at all.
    world.views.agents[FOE].stance = 1;
    // The stance is the right one here, so the allegiance alone makes the requirement fail.
    world.views.agents[FOE].allegiance = 1;
    EXPECT_EQ(SkillImageGetStipulations(skill, CONTROLLED, WARN).requiredComboLink, 1u);
    EXPECT_EQ(SkillImageGetStipulations(skill, FOE, WARN).requiredComboLink,
              SKILL_STIPULATIONS_COMBO_NONE);
}

TEST_F(GmSkillImageMarksTest, TheWeaponMarkComesFromTheSkillsMaskAndFailsOnAnotherWeapon) {
    FakeWorld& world = *m_world;
    struct Case {
        uint32_t compat;
        uint8_t held;   // the item type in the weapon slot, 0 none
        uint32_t weapon, failed;
    };
    // The mark is neither the mask nor a bit number: 0x30 has bits 4 and 5 but gives mark 3. Held
    // type 35 satisfies that mask and 36 does not, and an empty hand fails 0x2 just as a wrong
    // weapon does.
    const Case cases[] = {
        {0x4, 0, SKILL_STIPULATIONS_WEAPON_TYPES, 0},   // no mark of its own: never a mark
        {0x2, 5, SKILL_STIPULATIONS_WEAPON_TYPES, 0},   // held: no warning
        {0x2, 2, 1, 1},
        {0x2, 0, 1, 1},
        {0xB9, 27, SKILL_STIPULATIONS_WEAPON_TYPES, 0},
        {0xBB, 22, 4, 1},
        {0x46, 26, SKILL_STIPULATIONS_WEAPON_TYPES, 0},
        {0x30, 35, SKILL_STIPULATIONS_WEAPON_TYPES, 0},
        {0x30, 36, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "compat " << c.compat << " holding " << +c.held);
        // No combo bits are asked for, so a failure counted below can only come from the weapon.
        const ConstSkillData row = Needing(0, c.compat);
        const ConstSkillData* skill = &row;
        // The world is shared by all cases; without this an empty-handed case would still hold the
        // weapon of the case before.
        world.items.weapons.clear();
        if (c.held)
            world.Hold(c.held);
        const GmSkillStipulations marks = SkillImageGetStipulations(skill, CONTROLLED, WARN);
        EXPECT_EQ(marks.requiredWeaponType, c.weapon);
        EXPECT_EQ(marks.requirementsFailed, c.failed);
        // Without the style no weapon mark ever shows.
        EXPECT_EQ(SkillImageGetStipulations(skill, CONTROLLED, 0).requiredWeaponType,
                  SKILL_STIPULATIONS_WEAPON_TYPES);
    }
    // An observer's weapon is not judged.
    world.items.weapons.clear();
    // The same mask with an empty hand failed in the table above, so the observer flag alone
    // accounts for the zero.
    world.mission.observer = true;
    const ConstSkillData sword = Needing(0, 0x2);
    EXPECT_EQ(SkillImageGetStipulations(&sword, CONTROLLED, WARN).requirementsFailed, 0u);
}

TEST_F(GmSkillImageMarksTest, TheProvidedComboMarkFollowsTheComboStateThenTheType) {
    struct Case {
        uint32_t state, type, mark;
    };
    EXPECT_EQ(SkillImageGetStipulations(nullptr, 0, 0).providedComboLink,
              SKILL_STIPULATIONS_COMBO_NONE);
    // For type 4 the states 1, 2 and 3 give marks 1, 2 and 0. With state 0 the type decides: 4
    // gives 4, 25 gives 5, and 12 gives none.
    for (const Case& c : {Case{1, 4, 1}, Case{2, 4, 2}, Case{3, 4, 0}, Case{0, 4, 4}, Case{5, 6, 3},
                          Case{0, 25, 5}, Case{0, 12, SKILL_STIPULATIONS_COMBO_NONE}}) {
        ConstSkillData row = Row(c.type, false);
        row.small[0] = uint8_t(c.state);
        // Agent 0 and no styles are enough: unlike the required marks, this one depends on the row
        // alone.
        EXPECT_EQ(SkillImageGetStipulations(&row, 0, 0).providedComboLink, c.mark)
            << c.state << " " << c.type;
    }
}

// The control on the renderer's recording back end, its art missing.
class GmSkillImageTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();
        m_archive.emplace();   // empty: the icons' files have not arrived
        // Set before the base SetUp runs, so that it is in place for whatever that creates.
        m_propFlags = PROP_CREATE_INTERACTIVE;
        FrameDrawTest::SetUp();
        // Fixed seeds keep random draws the same from run to run.
        RandSeed(7, 11);
        GcAuthMsgInitialize();   // the account's territory picks the icons
        m_world.emplace();
    }
    void TearDown() override {
        // The base goes first, while the fakes, the account state and the archive its frames may
        // use still exist.
        FrameDrawTest::TearDown();
        m_world.reset();
        GcAuthMsgShutdown();
        m_archive.reset();
        TestFilesRemove();
    }
    // Has to run before Send, Child or Shown, which all work on the m_image it stores.
    FrameId Image(uint32_t styles = 0) {
        m_image = FrameCreate(FRAME_ID_ROOT, styles, 0, GmCtlSkillImageProc, nullptr, nullptr);
        const Vector2 pos = {10, 10}, size = {56, 56};
        FrameSetRect(m_image, &pos, &size);
        Update();
        return m_image;
    }
    // The two overloads make a literal 0 ambiguous, since it converts equally well to an integer
    // and to a pointer. Callers write uintptr_t(0) for a zero word and nullptr for a missing
    // payload.
    void Send(uint32_t msgId, uintptr_t word) {
        FrameMsgSend(m_image, msgId, FrameMsgWord(word), nullptr);
    }
    void Send(uint32_t msgId, const void* payload) {
        FrameMsgSend(m_image, msgId, const_cast<void*>(payload), nullptr);
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_image, code); }
    // False both for a missing child and for a hidden one; a test that must tell them apart checks
    // Child as well.
    bool Shown(uint32_t code) const { return Child(code) && FrameIsShown(Child(code)); }

    std::optional<CTestDefaultArchive> m_archive;
    std::optional<FakeWorld> m_world;
    FrameId m_image = 0;
};

TEST_F(GmSkillImageTest, ASkillHoldsItsIconInTheCacheWhileShownAndDrawsInOneModel) {
    Image();
    EXPECT_EQ(Layer(m_image, 5).size(), 1u);   // the empty slot's icon
    const uint32_t skill = 1;
    const uint32_t file = UiSkillGetIconFile(skill);
    auto references = [file] {
        uint32_t cursor = 0, found = 0, count = 0;
        // The cursor carries the position between calls. A file that is not in the cache falls
        // through to 0, the same answer as an unreferenced one.
        while (TextureCacheEnum(SkillImageGetIconCache(), &cursor, &found, &count))
            if (found == file)
                return count;
        return 0u;
    };
    Send(GM_SKILL_IMAGE_MSG_SET_SKILL, skill);
    Update();
    EXPECT_EQ(references(), 1u);
    // Still one model: the skill's icon replaces the empty slot's and is not stacked on it.
    ASSERT_EQ(Layer(m_image, 5).size(), 1u);
    // The file is not in the archive: the placeholder waits for it.
    EXPECT_TRUE(Child(GM_SKILL_IMAGE_CHILD_PLACEHOLDER));
    GmSkillImageModel clone = {};
    FrameMsgSend(m_image, GM_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &clone);
    EXPECT_TRUE(clone.model);
    EXPECT_FLOAT_EQ(clone.rect.x1, 1);
    // The model handed out is the caller's to release.
    HandleRelease(clone.model);
    Send(GM_SKILL_IMAGE_MSG_SET_SKILL, uintptr_t(0));
    EXPECT_EQ(references(), 0u);
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_PLACEHOLDER));
    // The skill is set again so that the destroy below has a reference to drop; destroying the
    // control must release it without a message first.
    Send(GM_SKILL_IMAGE_MSG_SET_SKILL, skill);
    FrameDestroy(m_image);
    EXPECT_EQ(references(), 0u);
}

TEST_F(GmSkillImageTest, TheCoverHidesTheClockSparkleAndFillAndTheyReturnWhenItGoes) {
    Image();
    const GmSkillFxTimes recharge = {2, 4};
    const GmSkillImageAdrenaline fill = {1, 4};
    // Sent before the clock, to see the sparkle shown on its own before the clock hides it.
    Send(GM_SKILL_IMAGE_MSG_SPARKLE, 1);
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_SPARKLE));
    Send(GM_SKILL_IMAGE_MSG_CLOCK, &recharge);
    Send(GM_SKILL_IMAGE_MSG_ADRENALINE, &fill);
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_FALSE(Shown(GM_SKILL_IMAGE_CHILD_SPARKLE));   // under the clock
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_ADRENALINE));
    Send(GM_SKILL_IMAGE_MSG_COVER, 1);
    for (uint32_t code : {GM_SKILL_IMAGE_CHILD_CLOCK, GM_SKILL_IMAGE_CHILD_SPARKLE,
                          GM_SKILL_IMAGE_CHILD_ADRENALINE}) {
        EXPECT_TRUE(Child(code)) << code;   // kept, hidden
        EXPECT_FALSE(Shown(code)) << code;
    }
    Send(GM_SKILL_IMAGE_MSG_COVER, uintptr_t(0));
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_ADRENALINE));
    // The clock's end takes it away and shows the sparkle again.
    FrameMsgTick tick = {2.5f, 2.5f};
    // The tick of 2.5 outlasts the 2 of the recharge {2, 4}, so one tick ends the clock. The call
    // is qualified because the fixture's own Send hides the base's and only reaches m_image.
    FrameTest::Send(Child(GM_SKILL_IMAGE_CHILD_CLOCK), FRAME_MSG_TICK, &tick);
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_TRUE(Shown(GM_SKILL_IMAGE_CHILD_SPARKLE));
}

TEST_F(GmSkillImageTest, AFullOrNullPayloadRemovesItsEffect) {
    Image();
    const GmSkillFxTimes times = {2, 4};
    struct Case {
        uint32_t msgId, child;
        const void* on;
        const void* off;
    };
    // The fill is an amount out of a total: 1 of 4 is drawn, while 4 of 4 counts as full and
    // removes the child just as a null payload does.
    const GmSkillImageAdrenaline partial = {1, 4}, full = {4, 4};
    for (const Case& c :
         {Case{GM_SKILL_IMAGE_MSG_ADRENALINE, GM_SKILL_IMAGE_CHILD_ADRENALINE, &partial, &full},
          Case{GM_SKILL_IMAGE_MSG_ADRENALINE, GM_SKILL_IMAGE_CHILD_ADRENALINE, &partial, nullptr},
          Case{GM_SKILL_IMAGE_MSG_CLOCK, GM_SKILL_IMAGE_CHILD_CLOCK, &times, nullptr},
          Case{GM_SKILL_IMAGE_MSG_DURATION, GM_SKILL_IMAGE_CHILD_DURATION, &times, nullptr}}) {
        SCOPED_TRACE(c.msgId);
        // Each case ends with its child gone, so the next one for the same message starts from a
        // bare icon.
        Send(c.msgId, c.on);
        EXPECT_TRUE(Child(c.child));
        Send(c.msgId, c.off);
        EXPECT_FALSE(Child(c.child));
    }
    // The key label goes with code 117; flags make and drop their children.
    Send(GM_SKILL_IMAGE_MSG_KEY, 49);
    EXPECT_TRUE(Child(GM_SKILL_IMAGE_CHILD_KEY));
    Send(GM_SKILL_IMAGE_MSG_KEY, GM_SKILL_FX_KEY_NONE);
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_KEY));
    Send(GM_SKILL_IMAGE_MSG_DROP_TARGET, 1);
    EXPECT_TRUE(Child(GM_SKILL_IMAGE_CHILD_DROP_TARGET));
    Send(GM_SKILL_IMAGE_MSG_DROP_TARGET, uintptr_t(0));
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_DROP_TARGET));
    // 117 is still accepted as the code for no key, so 118 is the first value to trip the check.
    // Death tests run the statement in a child process, which leaves the control here intact.
    EXPECT_DEATH(Send(GM_SKILL_IMAGE_MSG_KEY, 118), "key <= KEYS");
    EXPECT_DEATH(Send(GM_SKILL_IMAGE_MSG_SET_SKILL, CONST_SKILLS), "skillId < SKILLS");
    // Unlike the fill, the clock and the duration, the blink does not take null as a way to remove
    // it.
    EXPECT_DEATH(Send(GM_SKILL_IMAGE_MSG_ADRENALINE_BLINK, nullptr), "seconds");
}

TEST_F(GmSkillImageTest, TheIdleHighlightShowsOnlyOverABareIcon) {
    Image();
    Send(GM_SKILL_IMAGE_MSG_IDLE, 1);
    EXPECT_TRUE(Child(GM_SKILL_IMAGE_CHILD_IDLE));
    Send(GM_SKILL_IMAGE_MSG_COVER, 1);
    // The highlight is destroyed under the cover, not hidden like the clock. The idle flag is
    // remembered, so uncovering makes the child again without a new message.
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_IDLE));
    Send(GM_SKILL_IMAGE_MSG_COVER, uintptr_t(0));
    EXPECT_TRUE(Child(GM_SKILL_IMAGE_CHILD_IDLE));
    Send(GM_SKILL_IMAGE_MSG_IDLE, uintptr_t(0));
    EXPECT_FALSE(Child(GM_SKILL_IMAGE_CHILD_IDLE));
}

TEST_F(GmSkillImageTest, WithTheWarnStyleTheMarksFollowTheTargetAndTheWeapon) {
    FakeWorld& world = *m_world;
    // The match is exact, so the skill needs combo state 1 and no other state will do.
    const uint32_t skill = FindSkill([](const ConstSkillData& row) {
        return (ConstSkillGetComboRequirement(row) & 0x1F) == 0x2;
    });
    world.mission.observer = true;   // whatever weapon the skill needs
    Image(WARN);
    // Combo marks exist only for the controlled character, so without this agent nothing would be
    // counted.
    Send(GM_SKILL_IMAGE_MSG_SET_AGENT, CONTROLLED);
    Send(GM_SKILL_IMAGE_MSG_SET_SKILL, skill);
    auto failed = [this] {
        uint32_t failed = 0;
        // No marks child means nothing failed, so the count stays 0.
        if (const FrameId marks = Child(GM_SKILL_IMAGE_CHILD_STIPULATIONS))
            FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_FAILED, nullptr, &failed);
        return failed;
    };
    EXPECT_EQ(failed(), 1u);
    world.views.agents[FOE].stance = 1;
    EXPECT_EQ(failed(), 1u);   // not told yet
    AvMsgStance stance = {FOE, 1};
    // The control recomputes its marks when a broadcast arrives, not when the views change, so the
    // count drops only now.
    FrameMsgBroadcast(AV_MSG_STANCE, &stance, nullptr);
    EXPECT_EQ(failed(), 0u);
    // A status change counts only for the target.
    world.views.agents[FOE].stance = 0;
    AvMsgStatus status = {CONTROLLED, 0, 0};
    FrameMsgBroadcast(AV_MSG_STATUS, &status, nullptr);
    // The foe's stance is already wrong again, so an unchanged 0 shows that the message about
    // another agent caused no recount.
    EXPECT_EQ(failed(), 0u);
    status.agent = FOE;
    FrameMsgBroadcast(AV_MSG_STATUS, &status, nullptr);
    EXPECT_EQ(failed(), 1u);
}

}   // namespace
}   // namespace gmskillimage_test
