// Player composites: the assets an appearance is built from, the pieces that costumes replace or
// hide, and which changes ask for new geometry or only new paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qv/composite/CpsPlayer.h"
#include "qv/composite/tests/CpsTesting.h"
#include "qv/const/CharData.h"
#include "tools/model/ModelComposite.h"

namespace {

// SetUp gives choice lists to this profession alone, so the tests for refused professions expect
// the character to end up with it.
constexpr uint32_t PROFESSION = 1;
constexpr uint32_t PLAYER_SKELETON_FILE = 900;
// The same id is also the body set's own piece for slot 5 in the table below, so it is both the
// item worn in slot 7 and one of the four pieces that it brings.
constexpr uint32_t COSTUME_BODY = 4160;   // costume body set 1 of the costume table
// The costume body set's pieces for profession 1, by equipment slot.
constexpr std::pair<uint32_t, uint32_t> s_costumePieces[] = {
    {2, 4163}, {3, 4161}, {5, 4160}, {6, 4162}};
// The items' own pieces, by equipment slot (types 14, 16, 15 and 18).
constexpr std::pair<uint32_t, uint32_t> s_ownPieces[] = {{2, 60}, {3, 61}, {5, 62}, {6, 63}};
// SetUp writes ordinary records for both, with flags 0 and the same two file slots as any other
// piece; besides id and type, nothing in that data says that they hide the head.
constexpr uint32_t FULL_BODY = 2801, FACE_HIDING_HAT = 2784;

// Fields that are not named stay 0, which lets the tests OR a hair colour, a hair style or sex 1
// into an appearance later without clearing bits first.
uint32_t Appearance(uint32_t race, uint32_t sex = 0, uint32_t profession = PROFESSION) {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearancePack(CHAR_APPEARANCE_RACE, race) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex);
}

// Fixture with a small set of composite data in which each record id is used once, so an id read
// back from a component tells which record was chosen. Player builds and settles a composite, and
// the tests then change it through m_handle and look at the player's fields.
class CpsPlayerTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        // The skeleton is the only model written here. The pieces' files, 500 and up, are not, so
        // the tests look at ids, masks and dirty bits and not at drawn geometry.
        WriteModel(PLAYER_SKELETON_FILE, ModelCompositeSkeleton(PROFESSION, 0));
        // Race sets 0 and 1 of profession 1; race 2 has no set.
        CpsTestData data;
        data.sets = 2;
        // The file stands in slots 0 and 5 so that one record serves both sexes; the first test
        // expects the sex 1 variant from these same records.
        const auto both = [](uint32_t file) {
            return std::vector<std::pair<uint32_t, uint32_t>>{{0, file}, {5, file}};
        };
        data.Put(10, 1, PROFESSION, 0, both(PLAYER_SKELETON_FILE));
        data.Put(11, 2, PROFESSION, 0, both(PLAYER_SKELETON_FILE));
        data.Put(20, 11, PROFESSION, 0, both(500));
        data.Put(21, 10, PROFESSION, 0, both(501));
        data.Put(30, 13, PROFESSION, 0, both(502));
        data.Put(31, 12, PROFESSION, 0, both(503));
        // Ids 40 to 43 carry types 3 to 6: for i = 1 this is id 41, type 4, file 511.
        for (uint32_t i = 0; i < 4; ++i)
            data.Put(40 + i, 3 + i, PROFESSION, 0, both(510 + i));
        data.Put(50, 9, PROFESSION, 0, both(520));
        // In the order of s_ownPieces: i = 2 gives id 62 for slot 5, type 15 and file 532. The
        // costume types below pair with s_costumePieces in the same way.
        const uint32_t ownTypes[] = {14, 16, 15, 18};
        for (uint32_t i = 0; i < 4; ++i)
            data.Put(s_ownPieces[i].second, ownTypes[i], PROFESSION, 0, both(530 + i));
        data.Put(70, 14, PROFESSION + 1, 0, both(540));   // another profession's piece
        data.Put(71, 14, PROFESSION, CPS_HEADER_DEV, both(541));
        data.Put(FACE_HIDING_HAT, 17, PROFESSION, 0, both(550));
        data.Put(FULL_BODY, 14, PROFESSION, 0, both(551));
        const uint32_t costumeTypes[] = {14, 16, 15, 18};
        for (uint32_t i = 0; i < 4; ++i)
            data.Put(s_costumePieces[i].second, costumeTypes[i], PROFESSION, 0, both(560 + i));
        // Both race sets list the same ids, so race 1 is built from the same pieces as race 0.
        for (uint32_t set = 0; set < 2; ++set) {
            data.Choose(set, PROFESSION, 1, {10});
            data.Choose(set, PROFESSION, 2, {11});
            data.Choose(set, PROFESSION, 11, {20});
            data.Choose(set, PROFESSION, 10, {21});
            data.Choose(set, PROFESSION, 13, {30});
            data.Choose(set, PROFESSION, 12, {31});
            for (uint32_t i = 0; i < 4; ++i)
                data.Choose(set, PROFESSION, 3 + i, {uint16_t(40 + i)});
            data.Choose(set, PROFESSION, 9, {50});
        }
        data.Load();
        // Items by id: the item id is the composite id.
        for (uint32_t id : {60u, 61u, 62u, 63u, COSTUME_BODY, FULL_BODY, FACE_HIDING_HAT})
            s_items[id] = {id, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    }

    // Pending work is done before the composite is returned, so dirty bits and m_pending seen
    // afterwards come from the test's own changes. A second call points m_handle at the newer
    // composite.
    CICompositePlayer* Player(uint32_t appearance, uint32_t flags = 0) {
        HModel model = nullptr;
        m_handle = KeepComposite(CpsPlayerCreate(flags, 0, appearance, 0, &model, nullptr));
        Keep(model);
        CpsProcessPending();
        return CpsPlayerFromHandle(m_handle);
    }
    // Whether a line logged so far holds the text; the lines stay for the next question.
    bool Logged(CTestLogLines& log, const std::string& line) {
        // Widens character by character, which is right only for ASCII text.
        const std::u16string wanted(line.begin(), line.end());
        // Taken lines are moved into m_lines, so a second question still finds a line that was
        // taken for the first one.
        for (std::u16string& taken : log.Take())
            m_lines.push_back(std::move(taken));
        const std::vector<std::u16string>& lines = m_lines;
        return std::any_of(lines.begin(), lines.end(), [&](const std::u16string& logged) {
            return logged.find(wanted) != std::u16string::npos;
        });
    }

    HCompositePlayer m_handle = nullptr;
    std::vector<std::u16string> m_lines;
};

TEST_F(CpsPlayerTest, BuildsTheBaseComponentsOfTheAppearance) {
    CICompositePlayer* player = Player(Appearance(1, 1));
    EXPECT_EQ(player->m_race, 1u);
    EXPECT_EQ(player->m_sex, 1u);
    // By component. Types 3, 4, 5 and 6 belong to components 3, 6, 4 and 5, so ids 40 to 43 appear
    // as 40, 42, 43, 41. Ids 20, 30 and 50 are in the choice lists too but fill no base component.
    const uint32_t want[COMPOSITE_COMPONENTS] = {21, 0, 31, 40, 42, 43, 41, 0};
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        EXPECT_EQ(player->m_componentBase[i].compositeId, want[i]) << i;
        if (want[i]) {
            EXPECT_EQ(player->m_componentBase[i].variant, CPS_VARIANT_SEX1);
        }
    }
    EXPECT_TRUE(player->m_componentBase[0].colorA.set);   // hair colour
    EXPECT_TRUE(player->m_componentBase[3].colorB.set);   // skin colour
    EXPECT_EQ(player->m_geometryDirty, 0);
    EXPECT_FALSE(player->m_pending);
}

TEST_F(CpsPlayerTest, RaceWithoutAssetsIsSubstitutedAndLogged) {
    CTestLogLines log;
    CICompositePlayer* player = Player(Appearance(2));
    EXPECT_EQ(player->m_race, 0u);
    // The substitute has real pieces: 40 is the type 3 choice of race set 0.
    EXPECT_EQ(player->m_componentBase[3].compositeId, 40u);
    EXPECT_TRUE(Logged(log, "Composite: Missing skeleton [race 2, sex 0, profession 1]"));
    EXPECT_TRUE(Logged(log, "Composite: Substituting [race 0, sex 0, profession 1]"));
}

// A server's appearance may hold any bits: professions and races without tables are refused
// with a log and the nearest character is built.
TEST_F(CpsPlayerTest, AppearanceOutOfRangeIsLoggedNotAsserted) {
    struct Case {
        uint32_t race, profession;
    };
    // Professions 0, 11 and 15 lie outside 1 to 10. Race 3 must give the out of range line, where
    // race 2 in the test above gives the missing skeleton line.
    for (const Case& c : {Case{0, 0}, Case{0, 11}, Case{0, 15}, Case{3, PROFESSION}}) {
        SCOPED_TRACE(testing::Message() << c.race << "/" << c.profession);
        CTestLogLines log;
        // Without this, a line kept from the previous case would satisfy the check of this one.
        m_lines.clear();
        CICompositePlayer* player = Player(Appearance(c.race, 0, c.profession));
        EXPECT_EQ(player->m_profession, PROFESSION);
        EXPECT_EQ(player->m_race, 0u);
        EXPECT_TRUE(Logged(log, "out of range"));
    }
}

// Downloaded data may offer no character at all: the composite keeps an empty model and still
// takes appearance changes and item pieces.
TEST_F(CpsPlayerTest, CompositeWithoutAnyAssetsTakesLaterChanges) {
    CpsDataFree();
    CpsTestData none;
    // One item record and no Choose call: there is nothing to build a character from, but piece 60
    // can still be put on.
    none.Put(60, 14, PROFESSION, 0, {{0, 530}});
    none.Load();
    CTestLogLines log;
    CICompositePlayer* player = Player(Appearance(0, 1, 0));
    EXPECT_TRUE(Logged(log, "Failed to find any composite assets"));
    EXPECT_EQ(player->m_profession, PROFESSION);
    EXPECT_EQ(player->m_sex, 1u);
    const uint32_t hair = CharDataAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 2);
    // Starts from the stored appearance, whose profession was already corrected from 0 to 1, so
    // that only the hair colour changes.
    EXPECT_NE(CpsUpdateAppearance(m_handle, player->m_appearance | hair, nullptr), 0u);
    CpsSetItem(m_handle, 60, 0, 0);
    EXPECT_EQ(player->m_componentItem[ConstCompositeGetComponent(14)].compositeId, 60u);
    CpsProcessPending();
}

TEST_F(CpsPlayerTest, OnlyHairColourRepaintsFaceAndHairWithoutGeometry) {
    CICompositePlayer* player = Player(Appearance(0));
    const uint32_t before = player->m_appearance;
    const uint32_t after = before | CharDataAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 1);
    EXPECT_EQ(CpsUpdateAppearance(m_handle, after, nullptr), 1u);
    // Bits 0 and 2, the components of the face and the hair. Nothing is processed before the next
    // update, so the geometry bit checked below comes from the hair style alone.
    EXPECT_EQ(player->m_textureDirty, 0x5);
    EXPECT_EQ(player->m_geometryDirty, 0);
    EXPECT_TRUE(player->m_pending);

    // A new hair style rebuilds the hair's geometry; a new sex needs a new composite.
    const uint32_t style = after | CharDataAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, 1);
    EXPECT_EQ(CpsUpdateAppearance(m_handle, style, nullptr), 1u);
    EXPECT_EQ(player->m_geometryDirty, 0x4);
    // The result 0 means refused, and the stored appearance must stay as the last accepted update
    // left it.
    EXPECT_EQ(CpsUpdateAppearance(m_handle, style | Appearance(0, 1), nullptr), 0u);
    EXPECT_EQ(player->m_appearance, style);
}

TEST_F(CpsPlayerTest, CostumeBodyReplacesTheBodyPiecesUntilRemoved) {
    CICompositePlayer* player = Player(Appearance(0));
    // The own items go on first, so that taking the costume off has something to bring back.
    for (auto [slot, id] : s_ownPieces)
        CpsResolveSlot(m_handle, slot, id, 0);
    // Replaces SetUp's entry before slot 7 is resolved. The call passes dye 0, so the 0x21 and
    // material 3 expected below can only come from this entry.
    s_items[COSTUME_BODY] = {COSTUME_BODY, 0, 3, 0x21, 0, ITEM_FLAG_COMPOSITE};
    CpsResolveSlot(m_handle, 7, COSTUME_BODY, 0);
    CpsProcessPending();
    for (uint32_t i = 0; i < 4; ++i) {
        const auto [slot, piece] = s_costumePieces[i];
        SCOPED_TRACE(slot);
        // Slot 3, for example, now shows piece 4161 while its item id is still 61.
        EXPECT_EQ(player->m_slotItemData[slot].fileId, piece);
        EXPECT_EQ(player->m_slotItemData[slot].dye, 0x21);   // the costume's dye
        EXPECT_EQ(player->m_slotItemData[slot].material, 3);
        EXPECT_EQ(player->m_slotItemId[slot], s_ownPieces[i].second);   // the items stay
    }
    // Slot 2 holds type 14, which belongs to component 6; slot 3 is type 16 and component 4, slot
    // 5 type 15 and component 3, slot 6 type 18 and component 5.
    const uint32_t components[] = {6, 4, 3, 5};   // of the pieces of slots 2, 3, 5, 6
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(player->m_componentItem[components[i]].compositeId, s_costumePieces[i].second);

    // Only slot 7 is emptied. The own pieces must return from the item ids kept in the other
    // slots, without those being resolved again.
    CpsResolveSlot(m_handle, 7, 0, 0);
    CpsProcessPending();
    for (uint32_t i = 0; i < 4; ++i) {
        const auto [slot, own] = s_ownPieces[i];
        EXPECT_EQ(player->m_slotItemData[slot].fileId, own) << slot;
        EXPECT_EQ(player->m_componentItem[components[i]].compositeId, own) << slot;
    }
}

TEST_F(CpsPlayerTest, FullBodyAndHatHideTheHeadUntilEachIsRemoved) {
    CICompositePlayer* player = Player(Appearance(0));
    CpsResolveSlot(m_handle, 7, FULL_BODY, 0);
    // Mask 0x7 covers components 0 to 2. The masks are read before any pending work is done, so
    // CpsResolveSlot itself must update them.
    EXPECT_EQ(player->m_baseVisible & 0x7, 0);
    EXPECT_EQ(player->m_itemVisible & 0x7, 0);
    // The hat hides only component 0, which the full body hides already. Removing one of the two
    // must not show what the other still hides.
    CpsResolveSlot(m_handle, 8, FACE_HIDING_HAT, 0);
    EXPECT_EQ(player->m_baseVisible & 0x7, 0);

    CpsResolveSlot(m_handle, 7, 0, 0);   // components 1 and 2 come back, the face stays hidden
    EXPECT_EQ(player->m_baseVisible & 0x7, 0x6);
    EXPECT_EQ(player->m_itemVisible & 0x7, 0x6);
    CpsResolveSlot(m_handle, 8, 0, 0);
    EXPECT_EQ(player->m_baseVisible & 0x7, 0x7);
    CpsProcessPending();
    EXPECT_FALSE(player->m_pending);
}

// Pieces come from the composite data and the server's items: those the character cannot wear
// are logged and left off.
TEST_F(CpsPlayerTest, PiecesTheCharacterCannotWearAreLoggedAndLeftOff) {
    CICompositePlayer* player = Player(Appearance(0));
    struct Case {
        uint32_t id;
        const char* line;
    };
    // Id 70 belongs to profession 2, 71 carries the DEV flag, 10 is a skeleton record whose type
    // has no component, and 100000 lies beyond the highest id loaded, 4163.
    for (const Case& c : {Case{70, "is not compatible with character profession 1"},
                          Case{71, "marked with DEV flag used in LIVE build"},
                          Case{10, "Undefined component for composite item 10"},
                          Case{100000, "past the composite data"}}) {
        SCOPED_TRACE(c.id);
        CTestLogLines log;
        m_lines.clear();
        CpsSetItem(m_handle, c.id, 0, 0);
        EXPECT_TRUE(Logged(log, c.line));
        // The player is shared by the cases, so a piece wrongly put on by an earlier one would
        // fail here as well.
        for (const CpsComponent& component : player->m_componentItem)
            EXPECT_EQ(component.compositeId, 0u);
    }
}

TEST_F(CpsPlayerTest, SummaryListsTheCompositeItemsOfTheBodySlots) {
    Player(Appearance(0));
    // Slot 3 is filled before slot 2 on purpose: the summary must follow slot order, not the order
    // of the calls.
    CpsResolveSlot(m_handle, 3, 61, 0);
    CpsResolveSlot(m_handle, 2, 60, 0x21);
    CpsSummary summary = {};
    ASSERT_TRUE(CpsGetSummary(m_handle, &summary));
    EXPECT_EQ(summary.count, 2u);
    EXPECT_EQ(summary.compositeIds[0], 60u);   // slot 2 before slot 3
    EXPECT_EQ(summary.compositeIds[1], 61u);
    EXPECT_EQ(summary.dyes[0], 0x21u);
    EXPECT_EQ(summary.materials[0], 43u);   // a mixed dye without a material
    EXPECT_EQ(summary.materials[1], 0u);
    EXPECT_FALSE(CpsGetSummary(nullptr, &summary));   // no controlled player
    // The count was 2 before the failed call, so failure must also clear it, and a reused struct
    // does not keep the old pieces.
    EXPECT_EQ(summary.count, 0u);
}

}   // namespace
