// qv/const/Const.h: the game's fixed tables (fonts, maps, worlds, the store, items, attributes,
// titles, heroes, effects, the start-up manifests, agreements, credits ...). Any thread: the rows
// are constant, and the two sorted views are built by initialisers before main. Every accessor
// asserts its index unless it says that it clamps.
#pragma once
#include <cstdint>

// Reserved values of the id columns.
enum : uint32_t {
    CONST_TEXT_NONE = 100298,   // also the number of string ids
    CONST_TEXT_LITERAL = 8,     // one literal parameter (the first string one): the text as it is
    CONST_TEXT_EMPTY = 1,       // the empty text
    CONST_TEXT_NUMBER = 4,      // one number parameter (the first): the number as it is
    MISSIONS = 877,             // no map
    CONST_SKILL_NONE = 3433,
    CONST_EFFECT_NONE = 2077,
};

enum : uint32_t {
    CONST_TEXT_LANGUAGES = 18,
    CONST_TEXT_FILES = 99,   // string files per language
    CONST_TEXT_STRINGS = 100298,
    CONST_FONTS = 120,
    CONST_FONT_RANGES = 13,
    CHAPTERS = 6,
    CONST_WORLD_MISSION_ROWS = 6,
    WORLDS = 9,
    CONST_WORLD_MAP_WORLDS = 7,   // worlds 7 and 8 have no map images
    CONST_ENERGIES = 19,
    CONST_TEXT_STYLES = 15,
    CONST_STORE_ROWS = 100,
    ITEM_PVP_ITEM_COUNT = 340,
    ITEM_PVP_UNLOCK_COUNT = 390,
    ITEM_ATTRIBUTES = 549,
    ITEM_BOOKS = 33,
    ITEM_MATERIALS = 50,
    ITEM_COLORS = 14,
    ITEM_DESCRIPTIONS = 355,
    ITEM_ELEMENTS = 41,
    ITEM_FORMULAS = 1498,
    ITEM_STARTER_TYPES = 6,
    ITEM_EQUIP_SLOTS = 9,   // of the equipped-items bag: 0 main hand, 1 off hand, 7 costume body,
                            // 8 costume headgear
    MISSION_CHAPTER_COUNT = 5,
    CHAR_PROFESSIONS = 11,
    CONST_ATTRIBS = 51,   // also "no attribute" and the end of an enumeration
    CONST_TITLES = 48,
    CONST_HEROES = 38,
    CONST_GUILD_EMBLEMS = 174,
    CONST_GUILD_EMBLEMS_VALID = 172,
    CONST_GUILD_EMBLEM_BACKGROUNDS = 9,
    CONST_GUILD_EMBLEM_COLORS = 32,
    CONST_GLOWS = 11,
    CONST_NPC_BANGS = 8,
    CONST_EFFECTS = 2077,
    CONST_AURAS = 44,   // also "no aura" in the costume tables
    CONST_MANIFESTS = 3,
    CONST_EULAS = 7,
    CONST_EULA_LANGUAGES = 11,
    CONST_CREDITS = 209,
    CONST_FEATS = 13,
    CONST_STREAK_CLASSES = 12,
    CONST_AGENT_SOUNDS = 10,
    COSTUME_BODY_COUNT = 23,
    COSTUME_BODY_SLOTS = 4,
    COSTUME_HAT_COUNT = 59,
    COSTUME_HAT_PROFESSIONS = 10,
    TEXT_EMBEDDED_LANGUAGES = 11,
};

// The models the agent views show where an item lies on the ground: its marker, and the effect
// of its drop.
constexpr uint32_t ITEM_GROUND_MARKER_FILE = 23098;
constexpr uint32_t ITEM_DROP_EFFECT_FILE = 84584;

// The program file id of this build.
constexpr uint32_t CONST_PROGRAM_FILE_ID = 381273;

struct ConstFontData {
    uint32_t face;       // 0, 1, 6, 7 or 8
    uint32_t weight;     // 0 to 2
    uint32_t sizeStep;   // 0 to 7
    uint32_t flag;
    uint32_t height;
    uint32_t height2;
    uint32_t fileIds[CONST_FONT_RANGES];   // one per character range; 0 = none
};

struct ConstFontCharRange {
    uint32_t first;
    uint32_t last;
};

struct ConstMissionChapterData {
    uint32_t mapIds[3];   // MISSIONS = none
    uint32_t worldCount;
    const uint32_t* worlds;
};

// A point on the world map; 0 = none for the four further points.
struct ConstMapPoint {
    uint32_t x;
    uint32_t y;
};

// The flag word of a map's client row.
enum : uint32_t {
    CONST_MISSION_FLAG_HIDDEN = 0x20,             // not on the world map
    CONST_MISSION_FLAG_THROUGH_PORTS = 0x10000,   // reached through ports, never locked
    CONST_MISSION_FLAG_SUCCESSOR = 0x8000000,     // stands for its successor; tags of fixed design
    CONST_MISSION_FLAG_MISSION_MODE = 0x10000000,   // a portal tagged while the party's mode is on
};

struct ConstMissionClientData {
    uint32_t chapter;          // 0 to 5
    uint32_t world;            // row of s_worldData; the map is in s_worldMissions of it
    uint32_t loadingPicture;   // 1 to 26 pick a loading picture, others the default
    uint32_t type;             // 0 to 21
    uint32_t flags;            // CONST_MISSION_FLAG_*
    uint32_t fileId;           // 0 or an archive file id
    uint32_t small[4];         // 1 to 12
    uint32_t value11;          // 0 to 18
    uint32_t value12;          // 0, 1 or 4
    uint32_t value13;          // 1 or 20
    uint32_t value14;          // 10, 15 or 20
    uint32_t value15;          // 502 to 1440
    uint32_t successor;        // MISSIONS = none
    ConstMapPoint position;
    ConstMapPoint points[4];
    uint32_t textId;    // 0 = none
    uint32_t value28;   // 0 to 25
    uint32_t value29;   // 0 to 11
    uint32_t nameTextId;
    uint32_t descTextId;
};

struct ConstIdList {
    uint32_t count;
    const uint32_t* ids;
};

struct ConstTextStyleData {
    uint32_t id;
    uint32_t font;
    uint32_t flags;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    const char16_t* name;   // null: no name
};

struct ConstStoreData {
    uint32_t index;
    uint32_t kind;     // low byte: category; second byte 0 to 250
    uint32_t region;   // compared with ConstStoreGetRegion
    uint32_t nameTextId;
    uint32_t descTextId;
    uint32_t value6;   // 0 to 3
    uint32_t textId7;
    uint32_t textId8;
    uint32_t textId9;   // or 0
    uint32_t textId10;
    uint32_t textId11;   // or 0
};

// Both bounds inclusive, into the category index's row pointers.
struct ConstStoreCategory {
    const ConstStoreData* const* first;
    const ConstStoreData* const* last;
};

struct ConstItemPvp {
    uint32_t itemId;   // composite item id
    uint32_t nameTextId;
    uint32_t itemType;
    uint32_t value4;       // 0 to 33
    uint32_t profession;   // 11 = any
    uint32_t value6;       // 0 to 3
    uint32_t modifierSet;
    uint32_t value8;             // 0 to 6
    const uint32_t* modifiers;   // item modifier code, ended by 0xC0000000
};

struct ConstItemPvpUnlock {
    uint32_t value;
    uint32_t textId;
    uint32_t value3;   // 0 to 46
    uint32_t value4;   // 0, 2 or 3
    uint32_t flags;
    uint32_t value6;       // 0 to 2
    uint32_t profession;   // 11 = any
    uint32_t unlockId;     // 1000 upward
    uint32_t value9;       // 3 or 5
    const uint32_t* modifiers;
};

// Entries of four words each.
struct ConstItemBookList {
    uint32_t count;
    const uint32_t* words;
};

struct ConstItemBook {
    uint32_t id;
    uint32_t kind;     // 0 to 4
    uint32_t value3;   // 0 to 3
    uint32_t textId1;
    uint32_t textId2;
    const ConstItemBookList* list1;   // null when absent
    const ConstItemBookList* list2;
};

struct ConstItemColorMaterial {
    uint8_t bytes[5];
};

struct ConstItemElement {
    uint32_t textId;
    uint32_t kind;     // 0 to 3
    uint32_t value3;   // 0 to 37
};

struct ConstItemMaterial {
    uint32_t material;
    uint32_t quantity;
};

struct ConstItemFormula {
    float cost;
    uint32_t value2;          // 1 to 15000
    uint32_t value3;          // 0, 1 or 15
    uint32_t materialCount;   // 1 to 4
    const ConstItemMaterial* materials;
};

struct ConstAttribData {
    uint32_t profession;
    uint32_t attribute;
    uint32_t nameTextId;
    uint32_t descTextId;
    uint32_t primary;
};

struct ConstTitleClientData {
    uint32_t titleId;
    uint32_t textId;
};

struct ConstHeroClientData {
    uint32_t heroId;
    uint32_t value2;   // 3000, 6000, 7777, 10000 or 999999
    uint32_t value3;
    uint32_t textIds[3];
};

struct ConstWorldData {
    uint32_t value1;   // 0 to 4
    uint32_t chunkCX;
    uint32_t chunkCY;
    uint32_t parchmentCX;
    uint32_t parchmentCY;
    uint32_t chunkPixels;   // 512
    uint32_t satelliteCX;
    uint32_t satelliteCY;
    uint32_t x0, y0, x1, y1;   // the world's rectangle in map pixels
};

struct ConstWorldChunk {
    uint32_t x;
    uint32_t y;
};

struct ConstGuildEmblemBackground {
    uint32_t fileIds[2];
};

struct ConstGlowData {
    uint32_t id;
    uint32_t color;   // 0x00RRGGBB
};

struct ConstNpcBangData {
    uint32_t id;
    uint32_t fileIds[3];
};

struct ConstEffectData {
    uint32_t id;
    uint32_t fileId;   // model file; 0 = none
    uint32_t value3;
    uint32_t value4;
};

struct ConstAuraData {
    uint32_t id;
    uint32_t fileId;
    uint32_t value3;
};

struct ConstEulaData {
    uint32_t territory;
    uint32_t version;   // 0 = no agreement
    uint32_t fileIds[CONST_EULA_LANGUAGES];
};

struct ConstCreditsData {
    uint32_t category;
    uint32_t textIds[4];
};

struct ConstFeatData {
    uint32_t id;
    uint32_t mapId;
    uint32_t textId;
    uint32_t value4;   // 50 or 100
};

struct ConstStreakClass {
    uint32_t value1;   // 0 or 128
    float value2;
    uint32_t fileId;
    uint32_t color;
};

struct ConstAgentSound {
    uint32_t kind;
    uint32_t hash;
};

struct ConstCostumeBody {
    uint32_t items[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];   // slot 0 is the head
    uint32_t aura;                                          // CONST_AURAS = none
};

struct ConstCostumeHat {
    uint32_t items[COSTUME_HAT_PROFESSIONS];
    uint32_t aura;
};

// The string file ids of a language (CONST_TEXT_FILES of them).
const uint32_t* ConstTextGetFileIds(uint32_t language);
// Bit array over the CONST_TEXT_STRINGS string ids: the strings that are secure.
const uint32_t* ConstTextGetSecurityBits();

const ConstFontData* ConstFontGetData(uint32_t index);
// All CONST_FONT_RANGES ranges.
const ConstFontCharRange* ConstFontGetCharRanges();

const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t chapter);
const ConstMissionClientData* ConstMissionGetClientData(uint32_t mapId);
const uint32_t* ConstMissionGetWorldMissions(uint32_t world, uint32_t* count);

uint32_t ConstSkillGetEnergy(uint32_t energyIndex);

const ConstTextStyleData* ConstTextStyleGetData(uint32_t index);

const ConstStoreData* ConstStoreGetData(uint32_t index);
const ConstStoreCategory* ConstStoreGetCategory(uint32_t category);
uint32_t ConstStoreGetCategoryCount();
// The region whose store rows an account of territory sees with the text language.
uint32_t ConstStoreGetRegion(uint32_t territory, uint32_t language);
// Builds the category index of the store from the rows; the initialiser calls it once.
void ConstStoreBuildCategories();

uint32_t ConstChapterGetTextId0(uint32_t chapter);
uint32_t ConstChapterGetTextId1(uint32_t chapter);
uint32_t ConstChapterGetTextId2(uint32_t chapter);

const ConstItemPvp* ConstItemPvpGetItem(uint32_t index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex);
uint32_t ConstItemGetAttributeTextId(uint32_t attribute);
const ConstItemBook* ConstItemGetBook(uint32_t book);
const ConstItemColorMaterial* ConstItemGetColorMaterial(uint32_t material, uint32_t color);
uint32_t ConstItemGetColorNameTextId(uint32_t color);
uint32_t ConstItemGetDescriptionTextId(uint32_t description);
const ConstItemElement* ConstItemGetElement(uint32_t element);
const ConstItemFormula* ConstItemGetFormula(uint32_t formula);
// The dye at a position of the character creation colours; 0 past the end.
uint32_t ConstItemGetCreateColor(uint32_t position);
// Chapters 1 to MISSION_CHAPTER_COUNT. The second column's value goes to second when given.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type,
                                 uint32_t* second);

uint32_t ConstAttribGetProfession(uint32_t index);
uint32_t ConstAttribGetNameTextId(uint32_t index);
uint32_t ConstAttribGetDescTextId(uint32_t index);
uint32_t ConstAttribIsPrimary(uint32_t index);
// The attributes of a profession in row order: start with *cursor = 0 and call until
// CONST_ATTRIBS comes back.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor);
// Builds the profession index of the attributes; the initialiser calls it once.
void ConstAttribBuildIndex();

const ConstTitleClientData* ConstTitleGetClientData(uint32_t title);
const ConstHeroClientData* ConstHeroGetClientData(uint32_t hero);

const ConstWorldData* ConstWorldGetData(uint32_t world);
// The image file of a chunk; null for the worlds without images (7 and 8).
const uint32_t* ConstWorldMapGetChunkFile(uint32_t world, ConstWorldChunk chunk);
const uint32_t* ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldChunk chunk);
const uint32_t* ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldChunk chunk);

// Clamping: an index out of range gives row 0.
uint32_t ConstGuildGetEmblem(uint32_t index);
uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetValidEmblemCount();
const ConstGuildEmblemBackground* ConstGuildGetEmblemBackground(uint32_t index);
uint32_t ConstGuildGetEmblemBackgroundCount();
uint32_t ConstGuildGetEmblemColor(uint32_t index);
uint32_t ConstGuildGetEmblemColorCount();

const ConstGlowData* ConstGlowGetData(uint32_t index);
const ConstNpcBangData* ConstNpcBangGetData(uint32_t index);
const ConstEffectData* ConstEffectGetData(uint32_t index);
const ConstAuraData* ConstAuraGetData(uint32_t index);

// The base ids of start-up manifest 0 (fetched first), 1 or 2 and their count.
const uint32_t* ConstManifestGetFiles(uint32_t manifest, uint32_t* count);
uint32_t ConstManifestGetSize();

const ConstEulaData* ConstEulaGetData(uint32_t index);
// The credits of a category in row order: start with *cursor = 0, null ends.
const ConstCreditsData* ConstCreditsNext(uint32_t category, uint32_t* cursor);
const ConstFeatData* ConstFeatGetData(uint32_t index);
const ConstStreakClass* ConstStreakGetClass(uint32_t index);
const ConstAgentSound* ConstAgentSoundGet(uint32_t index);

// Sets 1 to COSTUME_BODY_COUNT and 1 to COSTUME_HAT_COUNT; the finders return 0 for none.
const ConstCostumeBody* ConstCostumeGetBodyItem(uint32_t set);
uint32_t ConstCostumeGetBodySlotItem(uint32_t set, uint32_t slot, uint32_t profession);
uint32_t ConstCostumeFindBodySet(uint32_t item, uint32_t profession);
const ConstCostumeHat* ConstCostumeGetHatItem(uint32_t set);
uint32_t ConstCostumeGetHatProfessionItem(uint32_t set, uint32_t profession);
uint32_t ConstCostumeFindHatSet(uint32_t item, uint32_t profession);

// The music cues: the mode and theme of cue 0 .. MUSIC_CUES - 1; false for any other cue.
constexpr uint32_t MUSIC_CUES = 23;
bool ConstMusicCueGet(uint32_t cue, int32_t* mode, int32_t* theme);
