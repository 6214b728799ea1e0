// The constant tables: their shape, the rows the game fixes, the lookups beyond indexing and
// the sorted views the initialisers build.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "base/os/win32/OsSystemInfo.h"
#include "qv/const/Const.h"
#include "qv/const/ConstInt.h"
#include "qv/const/ConstTxtEmb.h"

namespace {
// The sorted views, built once as the program's initialisers build them.
class CConstIndexes : public testing::Environment {
    // Runs once before the first test. The ConstStore and ConstAttrib tests read the views built
    // here, so without this step they would see unsorted, unfilled indexes.
    void SetUp() override {
        ConstStoreBuildCategories();
        ConstAttribBuildIndex();
    }
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. The framework takes
// ownership of the object and deletes it, so nothing here may do so; the variable exists just to
// make the call.
[[maybe_unused]] testing::Environment* const s_indexes =
    testing::AddGlobalTestEnvironment(new CConstIndexes);
}   // namespace

// Pins the exact order of rows with equal keys, which a sort may otherwise choose freely.
// Replacing the algorithm with std::sort or std::stable_sort could reorder such rows: a stable
// sort would give ABCDE for the first case, not CBADE.
TEST(ConstSort, EqualKeysEndInTheOrderOfTheStartUpSort) {
    // Not a stable sort: the middle row is swapped to the front as the pivot.
    struct Row {
        char name;
        uint32_t key;
    };
    struct Case {
        uint32_t keys[5];
        const char* order;
    };
    for (const Case& c : {Case{{0, 0, 0, 0, 0}, "CBADE"}, Case{{1, 0, 1, 1, 0}, "BEADC"},
                          Case{{0, 0, 1, 0, 1}, "BDACE"}, Case{{1, 0, 1, 0, 1}, "BDACE"}}) {
        Row rows[5];
        const Row* sorted[5];
        for (uint32_t i = 0; i < 5; ++i) {
            // The letter records the row's starting place. For keys 1, 0, 1, 1, 0 the zeros B and
            // E come first, then A, D, C, with D ahead of C although it started behind it.
            rows[i] = {char('A' + i), c.keys[i]};
            sorted[i] = &rows[i];
        }
        // Just the pointers are moved; the rows stay where they are, so the key function must work
        // from a row pointer.
        ConstSortRows<Row>(sorted, 5, [](const Row* row) { return row->key; });
        std::string order;
        for (const Row* row : sorted)
            order += row->name;
        EXPECT_EQ(order, c.order);
    }
}

// Column 0 is the fallback for a pair that does not match. Code page 7 gives column 10 with
// Russian but 0 with Polish, and Korean needs code page 2. Code page 1 serves several languages,
// so neither value is enough by itself to find the column.
TEST(ConstTxtEmb, ColumnOnlyWhenCodePageAndLanguageAgree) {
    struct Case {
        uint32_t codePage, language, column;
    };
    for (const Case& c :
         {Case{1, OS_LANGUAGE_FRENCH, 2}, Case{1, OS_LANGUAGE_SPANISH, 5},
          Case{1, OS_LANGUAGE_KOREAN, 0}, Case{2, OS_LANGUAGE_KOREAN, 1},
          Case{3, OS_LANGUAGE_CHINESE_TRADITIONAL, 6}, Case{4, OS_LANGUAGE_CHINESE_SIMPLIFIED, 7},
          Case{5, OS_LANGUAGE_JAPANESE, 8}, Case{6, OS_LANGUAGE_POLISH, 9},
          Case{7, OS_LANGUAGE_RUSSIAN, 10}, Case{7, OS_LANGUAGE_POLISH, 0},
          Case{0, OS_LANGUAGE_GERMAN, 0}}) {
        SCOPED_TRACE(testing::Message() << c.codePage << "/" << c.language);
        EXPECT_EQ(ConstTxtEmbGetColumn(c.codePage, c.language), c.column);
    }
}

TEST(ConstTxtEmb, FixedRowsInEveryColumn) {
    EXPECT_STREQ(ConstTxtEmbGetString(2), "Internet Cafe Setup");
    EXPECT_STREQ(ConstTxtEmbGetString(6), "> Patch Quelvane");
    EXPECT_STREQ(ConstTxtEmbGetString(16), "Downloading...");
    EXPECT_STREQ(ConstTxtEmbGetString(71), "&View results");
    // The row number is used as the index, so each id must equal its position. The texts are
    // compared by content with column 0: a text changed in one language column has to be changed
    // in the others as well.
    for (uint32_t row = 0; row < TEXTEMBS; ++row) {
        EXPECT_EQ(s_embeddedText[row].id, row);
        for (uint32_t column = 0; column < TEXT_EMBEDDED_LANGUAGES; ++column)
            EXPECT_STREQ(s_embeddedText[row].texts[column], s_embeddedText[row].texts[0]);
    }
    EXPECT_DEATH(ConstTxtEmbGetString(TEXTEMBS), "textEmb < TEXTEMBS");
}

// A file id is 0x6000 + language * 0x80 + file. Language 3, file 98 gives 0x6000 + 0x180 + 0x62 =
// 0x61E2. A language without files has id 0, which a caller must not take for a real file, and 18
// is the first index past the table.
TEST(ConstText, StringFilesOfEachLanguage) {
    EXPECT_EQ(ConstTextGetFileIds(0)[0], 0x6000u);
    EXPECT_EQ(ConstTextGetFileIds(3)[98], 0x6000u + 3 * 0x80 + 98);
    EXPECT_EQ(ConstTextGetFileIds(17)[5], 0x6000u + 17 * 0x80 + 5);
    EXPECT_EQ(ConstTextGetFileIds(12)[0], 0u);   // no string files in that language
    EXPECT_DEATH(ConstTextGetFileIds(18), "index < arrsize\\(s_fileId\\)");
}

TEST(ConstFont, RowsNameTheRealmsFontFiles) {
    for (uint32_t index = 0; index < CONST_FONTS; ++index) {
        const ConstFontData* font = ConstFontGetData(index);
        ASSERT_LE(font->weight, 2u);
        ASSERT_LE(font->sizeStep, 7u);
        // The low four bits of a font's file id repeat the character range it covers, so a font's
        // files sit at fixed places within a block of 16. That scheme holds for at most 16 ranges.
        for (uint32_t range = 0; range < CONST_FONT_RANGES; ++range) {
            ASSERT_GE(font->fileIds[range], 0x5000u);
            ASSERT_LT(font->fileIds[range], 0x5140u);
            EXPECT_EQ(font->fileIds[range] & 0xF, range);
        }
    }
    EXPECT_EQ(ConstFontGetCharRanges()[12].last, 65511u);
    EXPECT_DEATH(ConstFontGetData(CONST_FONTS), "index < arrsize\\(s_font\\)");
}

TEST(ConstMission, MapsBelongToTheirWorldAndSuccessorsExist) {
    // Shared by all the worlds, so that a map listed under two of them is caught when its second
    // insert fails.
    std::set<uint32_t> listed;
    for (uint32_t world = 0; world < CONST_WORLD_MISSION_ROWS; ++world) {
        uint32_t count = 0;
        const uint32_t* maps = ConstMissionGetWorldMissions(world, &count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(ConstMissionGetClientData(maps[i])->world, world);
            EXPECT_TRUE(listed.insert(maps[i]).second);
        }
    }
    // No map was inserted twice, and the client data lookup ends the program on an id outside the
    // table. The matching size therefore means that each map is listed in exactly one world.
    EXPECT_EQ(listed.size(), size_t(MISSIONS));
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData* row = ConstMissionGetClientData(map);
        // The successor column is tested just where the flag is set; without the flag its value
        // has no promised meaning, so readers must check the flag first.
        if (row->flags & CONST_MISSION_FLAG_SUCCESSOR) {
            EXPECT_LT(row->successor, uint32_t(MISSIONS));
        }
    }
    EXPECT_EQ(ConstMissionGetChapterData(3)->mapIds[2], 514u);
    EXPECT_DEATH(ConstMissionGetClientData(MISSIONS), "index < arrsize\\(s_missionClientData\\)");
}

TEST(ConstWorldMap, FileOfAChunkAndWorldsWithoutImages) {
    const ConstWorldData* world = ConstWorldGetData(0);
    EXPECT_EQ(world->chunkCX, 16u);
    EXPECT_EQ(world->x1, 8192u);
    // Chunk files lie row by row: {3, 2} in a world 16 chunks wide is entry 2 * 16 + 3 = 35. World
    // 6's satellite grid is 2 wide, so {1, 3} is entry 3 * 2 + 1 = 7.
    const uint32_t* first = ConstWorldMapGetChunkFile(0, {0, 0});
    EXPECT_EQ(ConstWorldMapGetChunkFile(0, {3, 2}), first + 2 * 16 + 3);
    EXPECT_EQ(ConstWorldMapGetSatelliteFile(6, {1, 3}),
              ConstWorldMapGetSatelliteFile(6, {0, 0}) + 7);
    // Worlds 7 and 8 have no images: the chunk is not even looked at.
    EXPECT_EQ(ConstWorldMapGetChunkFile(7, {1000, 1000}), nullptr);
    // The null answer comes before the bounds checks, so callers must be ready for null in such
    // worlds. In worlds with images a chunk outside the grid ends the program, as the cases below
    // show.
    EXPECT_EQ(ConstWorldMapGetParchmentFile(8, {1000, 1000}), nullptr);
    EXPECT_DEATH(ConstWorldMapGetChunkFile(0, {16, 0}), "chunk.x < worldData.chunkCX");
    EXPECT_DEATH(ConstWorldMapGetParchmentFile(1, {0, 2}), "chunk.y < worldData.parchmentCY");
    EXPECT_DEATH(ConstWorldMapGetChunkFile(9, {0, 0}), "world < WORLDS");
}

// Compares the indexed walk with a plain scan of the whole table. The cursor has to start at 0 and
// belongs to the caller; CONST_ATTRIBS is the end mark, and it keeps coming back if the walk is
// continued after the end.
TEST(ConstAttrib, EnumeratesEachProfessionThenEnds) {
    for (uint32_t profession = 0; profession <= 10; ++profession) {
        SCOPED_TRACE(profession);
        std::set<uint32_t> want;
        for (uint32_t index = 0; index < CONST_ATTRIBS; ++index)
            if (ConstAttribGetProfession(index) == profession)
                want.insert(index);
        std::set<uint32_t> got;
        uint32_t cursor = 0;
        for (uint32_t attribute;
             (attribute = ConstAttribNextOfProfession(profession, &cursor)) != CONST_ATTRIBS;)
            EXPECT_TRUE(got.insert(attribute).second);
        EXPECT_EQ(got, want);
        EXPECT_EQ(ConstAttribNextOfProfession(profession, &cursor), CONST_ATTRIBS);   // stays
    }
    uint32_t cursor = 0;
    // A profession past the table gives an empty walk instead of an assertion, unlike the indexed
    // tables here.
    EXPECT_EQ(ConstAttribNextOfProfession(11, &cursor), CONST_ATTRIBS);   // past the table
}

// Walks the ranges in order and counts rows. Strictly rising keys mean that no category is split
// over two ranges, and the total shows that no row fell between them.
TEST(ConstStore, CategoryRangesCoverEveryRowOnce) {
    uint32_t rows = 0;
    uint32_t previous = 0;
    for (uint32_t category = 0; category < ConstStoreGetCategoryCount(); ++category) {
        const ConstStoreCategory* range = ConstStoreGetCategory(category);
        uint32_t key = (*range->first)->kind & 0xFF;
        // The first category has no predecessor, and its key may be 0, so it is exempt from the
        // comparison.
        EXPECT_TRUE(category == 0 || key > previous);
        previous = key;
        // The last pointer belongs to the range, hence <=. Both ends point into the sorted array
        // of row pointers, which must stay alive as long as the ranges are used.
        for (const ConstStoreData* const* row = range->first; row <= range->last; ++row, ++rows)
            EXPECT_EQ((*row)->kind & 0xFF, key);
    }
    EXPECT_EQ(rows, CONST_STORE_ROWS);
    EXPECT_DEATH(ConstStoreGetCategory(ConstStoreGetCategoryCount()), "category < s_categories");
}

TEST(ConstStore, RowsOfOneCategoryMakeOneRange) {
    ConstStoreData rows[4] = {};
    const ConstStoreData* sorted[4];
    for (uint32_t i = 0; i < 4; ++i) {
        // The kinds are 0x003, 0x103, 0x203 and 0x303; with the low byte as the category they are
        // all 3 and must fall into one range.
        rows[i].kind = 3 | (i << 8);   // the second byte does not count
        sorted[i] = &rows[i];
    }
    // Five entries leave room for four one-row categories and the empty entry that is expected
    // after the last range.
    ConstStoreCategory ranges[5];
    ASSERT_EQ(ConstStoreIndexRows(sorted, 4, ranges), 1u);
    EXPECT_EQ(ranges[0].first, &sorted[0]);
    // The final range has no following key change to close it, so its end must be set when the
    // rows run out.
    EXPECT_EQ(ranges[0].last, &sorted[3]);
    EXPECT_EQ(ranges[1].first, nullptr);
    EXPECT_EQ(ranges[1].last, nullptr);
}

TEST(ConstStore, RegionOfTerritoryAndLanguage) {
    struct Case {
        uint32_t territory, language, region;
    };
    // Territory 2 is split by language, and not in step with it: language 3 gives region 5 and
    // language 4 gives region 4. Languages 0 and 9, which have no region of their own there, fall
    // back to region 2.
    for (const Case& c : {Case{0, 2, 1}, Case{2, 2, 3}, Case{2, 3, 5}, Case{2, 4, 4}, Case{2, 5, 6},
                          Case{2, 0, 2}, Case{2, 9, 2}})
        EXPECT_EQ(ConstStoreGetRegion(c.territory, c.language), c.region);
}

TEST(ConstManifest, RealmStartUpFilesFirstAtTheFixedCounts) {
    // One set for the three manifests, so a file listed twice is caught across them as well as
    // within one.
    std::set<uint32_t> all;
    const uint32_t counts[3] = {4711, 3659, 109};
    for (uint32_t manifest = 0; manifest < CONST_MANIFESTS; ++manifest) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGetFiles(manifest, &count);
        EXPECT_EQ(count, counts[manifest]);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_TRUE(all.insert(ids[i]).second) << ids[i];
    }
    uint32_t count = 0;
    EXPECT_EQ(ConstManifestGetFiles(0, &count)[0], 0x3001u);
    EXPECT_EQ(ConstManifestGetFiles(2, &count)[0], 0x3005u);
    EXPECT_EQ(ConstManifestGetSize(), 381273u);
    EXPECT_DEATH(ConstManifestGetFiles(3, &count), "No valid case for switch variable 'manifest'");
}

TEST(ConstEula, VersionsByTerritory) {
    // Indexed by territory. The table is sized by CONST_EULAS, so a larger count would leave the
    // added entries at 0, while a smaller one would not compile.
    const uint32_t versions[CONST_EULAS] = {17, 1, 23, 10, 0, 0, 0};
    for (uint32_t territory = 0; territory < CONST_EULAS; ++territory)
        EXPECT_EQ(ConstEulaGetData(territory)->version, versions[territory]);
    EXPECT_DEATH(ConstEulaGetData(CONST_EULAS), "index < arrsize\\(s_eula\\)");
}

TEST(ConstCredits, EnumeratesOneCategoryThenStops) {
    uint32_t total = 0;
    for (uint32_t category = 0; category < 13; ++category) {
        uint32_t cursor = 0;
        // The call returns null at the end of the category, which ends the loop; the row count
        // goes up once for each row returned.
        for (const ConstCreditsData* row; (row = ConstCreditsNext(category, &cursor)); ++total)
            EXPECT_EQ(row->category, category);
        EXPECT_EQ(ConstCreditsNext(category, &cursor), nullptr);
    }
    // A row whose category is 13 or more would be reached by none of the walks and leave the total
    // short.
    EXPECT_EQ(total, CONST_CREDITS);
}

TEST(ConstCostume, HeadItemsFindTheirOwnSet) {
    // Set numbers start at 1 because 0 is the answer for an item that belongs to no set. Slot 0
    // holds the head item, and finding the same set again requires that a profession's head item
    // differs from set to set.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
            ASSERT_EQ(ConstCostumeFindBodySet(ConstCostumeGetBodySlotItem(set, 0, profession),
                                              profession),
                      set);
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set)
        ASSERT_EQ(ConstCostumeFindHatSet(ConstCostumeGetHatProfessionItem(set, 9), 9), set);
    EXPECT_EQ(ConstCostumeFindBodySet(0xFFFFFFFF, 3), 0u);
    // The check subtracts first: 0 - 1 wraps to the largest unsigned value, so one comparison
    // rejects both 0 and numbers that are too large.
    EXPECT_DEATH(ConstCostumeGetBodySlotItem(0, 0, 0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_DEATH(ConstCostumeGetBodySlotItem(1, 4, 0), "slot < 4");
}

TEST(ConstAccessors, ClampingAndCheckedIndexes) {
    EXPECT_EQ(ConstSkillGetEnergy(18), 0xFFFFFFFFu);
    EXPECT_EQ(ConstSkillGetEnergy(12), 25u);
    // The emblem lookups treat an index past the end as 0 instead of asserting, so a bad index
    // shows the first entry.
    EXPECT_EQ(ConstGuildGetEmblem(CONST_GUILD_EMBLEMS), ConstGuildGetEmblem(0));
    EXPECT_EQ(ConstGuildGetEmblemColor(1000), ConstGuildGetEmblemColor(0));
    EXPECT_EQ(ConstGuildGetEmblemBackground(9), ConstGuildGetEmblemBackground(0));
    EXPECT_EQ(ConstTextStyleGetData(9)->blue, 160u);
    uint32_t second = 0;
    // The largest arguments reach index 6 * 66 - 1 = 395. The return value comes from the first
    // column of the table and the second item from the other column at the same index.
    EXPECT_EQ(ConstItemGetStarterItem(5, 10, 5, &second), s_itemStarter[0][6 * 66 - 1]);
    EXPECT_EQ(second, s_itemStarter[1][6 * 66 - 1]);
    EXPECT_DEATH(ConstItemGetStarterItem(0, 0, 0, nullptr), "chapter");
    // The agent sound index comes from agent views: checked like every other table.
    EXPECT_DEATH(ConstAgentSoundGet(CONST_AGENT_SOUNDS), "index < arrsize\\(s_agentSound\\)");
    EXPECT_DEATH(ConstEffectGetData(CONST_EFFECTS), "index < arrsize\\(s_effect\\)");
    EXPECT_DEATH(ConstSkillGetEnergy(19), "index < arrsize\\(s_energyTable\\)");
}

// The generated content stays within each column's range and every pointer column is sound.
TEST(ConstContent, ColumnsWithinTheirRanges) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData* row = ConstMissionGetClientData(map);
        ASSERT_LE(row->chapter, 5u);
        ASSERT_LE(row->loadingPicture, 27u);
        ASSERT_LE(row->type, 21u);
        ASSERT_GE(row->value15, 502u);
        ASSERT_LE(row->value15, 1440u);
    }
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        ASSERT_LE(row->chapter, 5u);
        ASSERT_LE(row->type, 29u);
        ASSERT_LE(row->profession, 10u);
        // Here the count itself is allowed, and likewise for linkedSkill below. A reader must test
        // for it before indexing, since ConstSkillGetData ends the program on CONST_SKILLS.
        ASSERT_LE(row->attribute, CONST_ATTRIBS);
        ASSERT_LT(row->energyIndex, CONST_ENERGIES);
        ASSERT_LE(row->linkedSkill, CONST_SKILLS);
        for (uint32_t effect : row->effects)
            ASSERT_LE(effect, CONST_EFFECT_NONE);
    }
    for (uint32_t formula = 0; formula < ITEM_FORMULAS; ++formula) {
        const ConstItemFormula* row = ConstItemGetFormula(formula);
        // The count is asserted before the loop uses it as its limit, so a wrong count stops the
        // test instead of reading past the materials. Entries beyond the count are not checked.
        ASSERT_GE(row->materialCount, 1u);
        ASSERT_LE(row->materialCount, 4u);
        for (uint32_t i = 0; i < row->materialCount; ++i)
            ASSERT_LT(row->materials[i].material, ITEM_MATERIALS);
    }
    // Modifier codes end with the terminator, and no word before it equals it.
    auto codeEnds = [](const uint32_t* code) {
        // The search gives up after 64 words, so a missing terminator fails the test instead of
        // running on through memory. A terminator in first place fails too, because a code must
        // hold at least one word before it.
        for (uint32_t i = 0; i < 64; ++i)
            if (code[i] == 0xC0000000)
                return i > 0;
        return false;
    };
    for (uint32_t item = 0; item < ITEM_PVP_ITEM_COUNT; ++item)
        ASSERT_TRUE(codeEnds(ConstItemPvpGetItem(item)->modifiers)) << item;
    for (uint32_t unlock = 0; unlock < ITEM_PVP_UNLOCK_COUNT; ++unlock)
        ASSERT_TRUE(codeEnds(ConstItemPvpGetUnlock(unlock)->modifiers)) << unlock;
    // Either list of a book may be null. A list that exists must have at least one entry and a
    // words pointer, so readers need to check just the list pointer.
    for (uint32_t book = 0; book < ITEM_BOOKS; ++book)
        for (const ConstItemBookList* list :
             {ConstItemGetBook(book)->list1, ConstItemGetBook(book)->list2})
            ASSERT_TRUE(!list || (list->count >= 1 && list->words));
}
