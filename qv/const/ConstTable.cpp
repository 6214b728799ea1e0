// The accessors of the constant tables and the two sorted views the initialisers build: the
// store's categories and the attributes by profession.
#include "qv/const/Const.h"

#include <iterator>
#include <utility>

#include "base/rtl/Assert.h"
#include "qv/const/ConstInt.h"

// Compile-time checks that tie each table's length to the constant used elsewhere as its bound.
// ConstTxtEmbGetString, for one, tests only against TEXTEMBS, and the store's view arrays are
// sized by CONST_STORE_ROWS, so a row added without changing the constant stops the build here.
static_assert(std::size(s_fileId) == CONST_TEXT_LANGUAGES);
static_assert(std::size(s_embeddedText) == TEXTEMBS);
static_assert(std::size(s_store) == CONST_STORE_ROWS);

// ---- texts and fonts ----

const uint32_t* ConstTextGetFileIds(uint32_t language) {
    ASSERT_TEXT(language < std::size(s_fileId), "index < arrsize(s_fileId)");
    return s_fileId[language];
}

const ConstFontData* ConstFontGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_font), "index < arrsize(s_font)");
    return &s_font[index];
}

const ConstFontCharRange* ConstFontGetCharRanges() {
    return s_fontCharRanges;
}

const ConstTextStyleData* ConstTextStyleGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_textStyle), "index < arrsize(s_textStyle)");
    return &s_textStyle[index];
}

uint32_t ConstChapterGetTextId0(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter][0];
}

uint32_t ConstChapterGetTextId1(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter][1];
}

uint32_t ConstChapterGetTextId2(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter][2];
}

const ConstEulaData* ConstEulaGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_eula), "index < arrsize(s_eula)");
    // Each row carries its own index in territory, so the table has to stay in that order; a row
    // moved or inserted out of place trips this on lookup.
    ASSERT(s_eula[index].territory == index);
    return &s_eula[index];
}

// ---- maps and worlds ----

const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t chapter) {
    ASSERT_TEXT(chapter < std::size(s_missionChapterData), "index < arrsize(s_missionChapterData)");
    return &s_missionChapterData[chapter];
}

const ConstMissionClientData* ConstMissionGetClientData(uint32_t mapId) {
    ASSERT_TEXT(mapId < std::size(s_missionClientData), "index < arrsize(s_missionClientData)");
    const ConstMissionClientData& row = s_missionClientData[mapId];
    // A row with the successor flag must name a real map, since MISSIONS stands for none there.
    // Rows without the flag may hold MISSIONS and pass.
    ASSERT_TEXT(!(row.flags & CONST_MISSION_FLAG_SUCCESSOR) || row.successor != MISSIONS,
                "MISSIONS != testMissionData.successor");
    return &row;
}

// The list's length comes back through count, which is written unconditionally and so must not be
// null.
const uint32_t* ConstMissionGetWorldMissions(uint32_t world, uint32_t* count) {
    ASSERT_TEXT(world < std::size(s_worldMissions), "index < arrsize(s_worldMissions)");
    *count = s_worldMissions[world].count;
    return s_worldMissions[world].ids;
}

const ConstWorldData* ConstWorldGetData(uint32_t world) {
    ASSERT(world < WORLDS);
    return &s_worldData[world];
}

// Kind 0 chunk images, 1 parchment, 2 satellite.
static const uint32_t* ConstWorldMapGetFile(uint32_t world, uint32_t kind, ConstWorldChunk chunk) {
    ASSERT(world < WORLDS);
    // Worlds from CONST_WORLD_MAP_WORLDS up to WORLDS are valid but have no row in the map file
    // table. They give null before the chunk is looked at, so callers have to test the result.
    if (world >= CONST_WORLD_MAP_WORLDS)
        return nullptr;
    const ConstWorldData& worldData = s_worldData[world];
    uint32_t cx = 0;
    // The three kinds cut the same world into grids of different sizes, so the chunk is checked
    // against the grid of its own kind, and cx keeps that grid's width for the offset below.
    switch (kind) {
        case 0:
            ASSERT(chunk.x < worldData.chunkCX);
            ASSERT(chunk.y < worldData.chunkCY);
            cx = worldData.chunkCX;
            break;
        case 1:
            ASSERT(chunk.x < worldData.parchmentCX);
            ASSERT(chunk.y < worldData.parchmentCY);
            cx = worldData.parchmentCX;
            break;
        default:
            ASSERT(chunk.x < worldData.satelliteCX);
            ASSERT(chunk.y < worldData.satelliteCY);
            cx = worldData.satelliteCX;
            break;
    }
    const ConstIdList& files = s_worldMapFiles[world][kind];
    // Files are stored row by row. With cx = 4, chunk (1, 2) is entry 2 * 4 + 1 = 9. The x check
    // above matters because x = 5, y = 1 would also give 9 and silently fetch another chunk's
    // file. The assert that follows catches a list shorter than its grid.
    uint32_t offset = chunk.y * cx + chunk.x;
    ASSERT(offset < files.count);
    return &files.ids[offset];
}

const uint32_t* ConstWorldMapGetChunkFile(uint32_t world, ConstWorldChunk chunk) {
    return ConstWorldMapGetFile(world, 0, chunk);
}

const uint32_t* ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldChunk chunk) {
    return ConstWorldMapGetFile(world, 1, chunk);
}

const uint32_t* ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldChunk chunk) {
    return ConstWorldMapGetFile(world, 2, chunk);
}

const ConstFeatData* ConstFeatGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_featData), "index < arrsize(s_featData)");
    return &s_featData[index];
}

// ---- skills' energy, attributes, titles, heroes ----

uint32_t ConstSkillGetEnergy(uint32_t energyIndex) {
    ASSERT_TEXT(energyIndex < std::size(s_energyTable), "index < arrsize(s_energyTable)");
    return s_energyTable[energyIndex];
}

// The one bounds check shared by the four attribute accessors below. The reference points into the
// constant table, so it stays valid for the whole run.
static const ConstAttribData& ConstAttribRow(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_attrib), "index < arrsize(s_attrib)");
    return s_attrib[index];
}

uint32_t ConstAttribGetProfession(uint32_t index) {
    return ConstAttribRow(index).profession;
}

uint32_t ConstAttribGetNameTextId(uint32_t index) {
    return ConstAttribRow(index).nameTextId;
}

uint32_t ConstAttribGetDescTextId(uint32_t index) {
    return ConstAttribRow(index).descTextId;
}

uint32_t ConstAttribIsPrimary(uint32_t index) {
    return ConstAttribRow(index).primary;
}

// Written once by the initialiser before main, read-only afterwards.
static const ConstAttribData* s_attribByProfession[CONST_ATTRIBS];

// Points the view at every attribute row, then sorts the pointers by profession; the table itself
// keeps its order, so lookups by index still work. ConstAttribNextOfProfession relies on this sort
// for its binary search.
void ConstAttribBuildIndex() {
    for (uint32_t i = 0; i < CONST_ATTRIBS; ++i)
        s_attribByProfession[i] = &s_attrib[i];
    ConstSortRows<ConstAttribData>(s_attribByProfession, CONST_ATTRIBS,
                                   [](const ConstAttribData* row) { return row->profession; });
}

// Built before the program's entry point, so that no reader finds the index empty.
[[maybe_unused]] static const bool s_attribIndexBuilt = (ConstAttribBuildIndex(), true);

// Steps through the attributes of one profession, one per call. Start with *cursor at 0 and pass
// the same profession until CONST_ATTRIBS comes back. With sorted professions 0, 0, 1, 1, 1, 2 and
// profession 1, the search settles on position 2; three calls return rows 2, 3 and 4, and the
// fourth finds profession 2 at position 5 and ends.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor) {
    // Zero means not started. A walk that begins at position 0 is not restarted, because the first
    // hit already moves the cursor to 1. The loop finds the first row whose profession is not
    // below the wanted one.
    if (!*cursor) {
        uint32_t low = 0;
        uint32_t high = CONST_ATTRIBS;
        while (low < high) {
            uint32_t middle = (low + high) / 2;
            if (s_attribByProfession[middle]->profession < profession)
                low = middle + 1;
            else
                high = middle;
        }
        *cursor = low;
    }
    // The bound is tested first, since the search yields CONST_ATTRIBS when every row has a lower
    // profession. The cursor is left where it is at the end, so further calls keep reporting the
    // end.
    if (*cursor >= CONST_ATTRIBS || s_attribByProfession[*cursor]->profession != profession)
        return CONST_ATTRIBS;
    return s_attribByProfession[(*cursor)++]->attribute;
}

const ConstTitleClientData* ConstTitleGetClientData(uint32_t title) {
    ASSERT_TEXT(title < std::size(s_titleClientData), "index < arrsize(s_titleClientData)");
    return &s_titleClientData[title];
}

const ConstHeroClientData* ConstHeroGetClientData(uint32_t hero) {
    ASSERT_TEXT(hero < std::size(s_heroClientData), "index < arrsize(s_heroClientData)");
    return &s_heroClientData[hero];
}

// ---- the store ----

// Written once by the initialiser before main, read-only afterwards.
static const ConstStoreData* s_storeByCategory[CONST_STORE_ROWS];
// One entry more than there are rows: if every row had a category of its own, the closing null
// pair would still need a place.
static ConstStoreCategory s_storeCategory[CONST_STORE_ROWS + 1];
// Number of ranges in s_storeCategory without the closing null pair. It is 0 until
// ConstStoreBuildCategories has run, and until then ConstStoreGetCategory asserts for every index.
static uint32_t s_categories;

const ConstStoreData* ConstStoreGetData(uint32_t index) {
    ASSERT_TEXT(index < CONST_STORE_ROWS, "index < arrsize(s_store)");
    return &s_store[index];
}

// Sorts the caller's row pointers in place by category, the low byte of kind, and writes one
// first-to-last range for each category present. out needs room for count + 1 entries. The ranges
// point into rows, so that array must outlive them and keep its order.
uint32_t ConstStoreIndexRows(const ConstStoreData** rows, uint32_t count, ConstStoreCategory* out) {
    auto category = [](const ConstStoreData* row) { return row->kind & 0xFF; };
    ConstSortRows<ConstStoreData>(rows, count, category);
    uint32_t ranges = 0;
    uint32_t first = 0;
    // i runs up to count itself so that the last range is closed too; the i < count test keeps
    // rows[count] from being read. For categories 1, 1, 3 the range of rows 0 to 1 closes at i = 2
    // and that of row 2 at i = 3, giving 2. With count 0 the loop is skipped and only the null
    // pair is written.
    for (uint32_t i = 1; i <= count; ++i) {
        if (i < count && category(rows[i]) == category(rows[first]))
            continue;
        // The second pointer is the last row of the range, not one past it, so a loop over a
        // category has to include it.
        out[ranges++] = {&rows[first], &rows[i - 1]};
        first = i;
    }
    out[ranges] = {nullptr, nullptr};
    return ranges;
}

void ConstStoreBuildCategories() {
    for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i)
        s_storeByCategory[i] = &s_store[i];
    s_categories = ConstStoreIndexRows(s_storeByCategory, CONST_STORE_ROWS, s_storeCategory);
}

// category is a position among the ranges found, not the number held in kind: if only categories 1
// and 3 occur, position 1 is category 3.
const ConstStoreCategory* ConstStoreGetCategory(uint32_t category) {
    ASSERT(category < s_categories);
    return &s_storeCategory[category];
}

uint32_t ConstStoreGetCategoryCount() {
    return s_categories;
}

// Only territory 2 is split by language; every other territory is region 1 whatever the language.
// Within territory 2, languages 2, 3, 4 and 5 give 3, 5, 4 and 6, which is not a plain offset, and
// any other language falls back to region 2.
uint32_t ConstStoreGetRegion(uint32_t territory, uint32_t language) {
    if (territory != 2)
        return 1;
    switch (language) {
        case 2:
            return 3;
        case 3:
            return 5;
        case 4:
            return 4;
        case 5:
            return 6;
    }
    return 2;
}

// ---- items ----

const ConstItemPvp* ConstItemPvpGetItem(uint32_t index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    return &s_itemPvp[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return &s_itemPvpUnlock[unlockIndex];
}

uint32_t ConstItemGetAttributeTextId(uint32_t attribute) {
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return s_itemAttribute[attribute];
}

const ConstItemBook* ConstItemGetBook(uint32_t book) {
    ASSERT(book < ITEM_BOOKS);
    return &s_itemBook[book];
}

// The material picks the row and the color the column, though the asserts test them the other way
// round.
const ConstItemColorMaterial* ConstItemGetColorMaterial(uint32_t material, uint32_t color) {
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    return &s_itemColorMaterial[material][color];
}

uint32_t ConstItemGetColorNameTextId(uint32_t color) {
    ASSERT(color < ITEM_COLORS);
    return s_itemColorName[color];
}

uint32_t ConstItemGetDescriptionTextId(uint32_t description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return s_itemDescription[description];
}

const ConstItemElement* ConstItemGetElement(uint32_t element) {
    ASSERT(element < ITEM_ELEMENTS);
    return &s_itemElement[element];
}

const ConstItemFormula* ConstItemGetFormula(uint32_t formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return &s_itemFormula[formula];
}

// Translates a position in the choice of colors to a color number: position 0 is color 9, position
// 1 is color 2. Positions past the eight entries give 0, which is not in the list, so a caller can
// tell the end from a real color.
uint32_t ConstItemGetCreateColor(uint32_t position) {
    static const uint32_t s_createColors[] = {9, 2, 3, 4, 5, 6, 7, 8};
    return position < std::size(s_createColors) ? s_createColors[position] : 0;
}

// Chapters count from 1 here, and 0 is refused. The return value is the first item; second may be
// null when the caller does not want the other one.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type,
                                 uint32_t* second) {
    ASSERT(chapter);
    ASSERT(chapter <= MISSION_CHAPTER_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    // Flattens chapter, type and profession, with profession varying fastest. The chapter is not
    // reduced by one, so the tables keep a block for chapter 0 in front. If there were 3 types and
    // 11 professions, chapter 1, type 2, profession 4 would be 33 + 22 + 4 = 59. Both starter
    // tables share this layout.
    uint32_t index =
        chapter * ITEM_STARTER_TYPES * CHAR_PROFESSIONS + type * CHAR_PROFESSIONS + profession;
    if (second)
        *second = s_itemStarter[1][index];
    return s_itemStarter[0][index];
}

// ---- guild emblems: clamping, the emblem window walks past the ends ----

uint32_t ConstGuildGetEmblem(uint32_t index) {
    // An index past the end gives entry 0 instead of an assert. Stepping below 0 wraps the
    // unsigned index to a huge value, which lands on entry 0 as well.
    return s_guildEmblem[index < CONST_GUILD_EMBLEMS ? index : 0];
}

uint32_t ConstGuildGetEmblemCount() {
    return CONST_GUILD_EMBLEMS;
}

// This count does not limit ConstGuildGetEmblem, which clamps by the full count only; a caller
// that wants valid emblems alone must apply this bound itself.
uint32_t ConstGuildGetValidEmblemCount() {
    return CONST_GUILD_EMBLEMS_VALID;
}

const ConstGuildEmblemBackground* ConstGuildGetEmblemBackground(uint32_t index) {
    return &s_guildEmblemBackground[index < CONST_GUILD_EMBLEM_BACKGROUNDS ? index : 0];
}

uint32_t ConstGuildGetEmblemBackgroundCount() {
    return CONST_GUILD_EMBLEM_BACKGROUNDS;
}

uint32_t ConstGuildGetEmblemColor(uint32_t index) {
    return s_guildEmblemColor[index < CONST_GUILD_EMBLEM_COLORS ? index : 0];
}

uint32_t ConstGuildGetEmblemColorCount() {
    return CONST_GUILD_EMBLEM_COLORS;
}

// ---- agent views ----

const ConstGlowData* ConstGlowGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_glow), "index < arrsize(s_glow)");
    return &s_glow[index];
}

const ConstNpcBangData* ConstNpcBangGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_npcBang), "index < arrsize(s_npcBang)");
    return &s_npcBang[index];
}

const ConstEffectData* ConstEffectGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_effect), "index < arrsize(s_effect)");
    return &s_effect[index];
}

const ConstAuraData* ConstAuraGetData(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_aura), "index < arrsize(s_aura)");
    return &s_aura[index];
}

const ConstStreakClass* ConstStreakGetClass(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_streakClass), "index < arrsize(s_streakClass)");
    return &s_streakClass[index];
}

// Checked like the other accessors: an agent's sound index comes from its view, and a bad one
// read past the table.
const ConstAgentSound* ConstAgentSoundGet(uint32_t index) {
    ASSERT_TEXT(index < std::size(s_agentSound), "index < arrsize(s_agentSound)");
    return &s_agentSound[index];
}

// ---- manifests ----

const uint32_t* ConstManifestGetFiles(uint32_t manifest, uint32_t* count) {
    switch (manifest) {
        case 0:
        case 1:
        case 2:
            *count = s_manifest[manifest].count;
            return s_manifest[manifest].ids;
    }
    // Any manifest number other than 0 to 2 ends here with *count unwritten. No return follows, so
    // the function relies on this assert not coming back.
    ASSERT_NO_CASE(manifest);
}

uint32_t ConstManifestGetSize() {
    return CONST_PROGRAM_FILE_ID;
}

// ---- credits ----

const ConstCreditsData* ConstCreditsNext(uint32_t category, uint32_t* cursor) {
    // Walks one category with the same cursor protocol as ConstAttribNextOfProfession, but
    // searches the table directly rather than a sorted view. The rows of s_credits must therefore
    // be stored in ascending category; one out of place could be skipped or cut a walk short. The
    // end is null.
    if (!*cursor) {
        uint32_t low = 0;
        uint32_t high = CONST_CREDITS;
        while (low < high) {
            uint32_t middle = (low + high) / 2;
            if (s_credits[middle].category < category)
                low = middle + 1;
            else
                high = middle;
        }
        *cursor = low;
    }
    if (*cursor >= CONST_CREDITS || s_credits[*cursor].category != category)
        return nullptr;
    return &s_credits[(*cursor)++];
}

// ---- costumes ----

const ConstCostumeBody* ConstCostumeGetBodyItem(uint32_t set) {
    // Sets count from 1. For set 0 the subtraction wraps to the largest uint32_t, so this single
    // comparison rejects both 0 and numbers past the end.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return &s_costumeBody[set - 1];
}

// Each set keeps its own eleven professions' four slots: no profession reads into the next set.
uint32_t ConstCostumeGetBodySlotItem(uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    ASSERT_TEXT(slot < COSTUME_BODY_SLOTS, "slot < 4");
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_costumeBody[set - 1].items[profession][slot];
}

// The reverse lookup compares only slot 0 of each set, so an item from another slot is not found
// through it. Unlike the getters it does not assert: an unknown item or a profession out of range
// gives 0, which is never a set number. If sets share an item, the lowest set wins.
uint32_t ConstCostumeFindBodySet(uint32_t item, uint32_t profession) {
    if (profession >= CHAR_PROFESSIONS)
        return 0;
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
        if (s_costumeBody[set - 1].items[profession][0] == item)
            return set;
    return 0;
}

const ConstCostumeHat* ConstCostumeGetHatItem(uint32_t set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return &s_costumeHat[set - 1];
}

uint32_t ConstCostumeGetHatProfessionItem(uint32_t set, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    // Hats have a profession bound of their own, so a check against CHAR_PROFESSIONS does not
    // replace this one.
    ASSERT(profession < COSTUME_HAT_PROFESSIONS);
    return s_costumeHat[set - 1].items[profession];
}

// Works like ConstCostumeFindBodySet, except that a hat has a single item per profession and so
// every item of that profession can be found.
uint32_t ConstCostumeFindHatSet(uint32_t item, uint32_t profession) {
    if (profession >= COSTUME_HAT_PROFESSIONS)
        return 0;
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set)
        if (s_costumeHat[set - 1].items[profession] == item)
            return set;
    return 0;
}
