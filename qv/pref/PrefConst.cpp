/*
 * Describes every preference through constant tables, one each for flags, enums, strings, values
 * and windows, in which a preference is identified by its row number. Callers go from a row number
 * to its row, walk the rows of one location, or, for flags, values and windows, search from a key
 * back to a row. Value rows also carry the function that clamps a number or supplies its mapping
 * table. Defaults are built in two steps: PrefCalcGraphicsDefaults turns hardware figures into six
 * numbers, and PrefGetDefaults merges an array of that layout with the default tables and the
 * user's language. The tables are never written, so calls share no changing state.
 */
#include "qv/pref/PrefConst.h"

#include <iterator>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "qv/lang/LangApi.h"

static constexpr uint32_t ACCT = PREF_LOCATION_ACCT;
static constexpr uint32_t CHAR = PREF_LOCATION_CHAR;
static constexpr uint32_t LOCAL = PREF_LOCATION_LOCAL;

// The row position is the flag number, and s_flagDefault is indexed by the same number, so
// inserting or moving a row means changing both. The second column is the key that
// PrefFlagFindByKey searches for; it is independent of the position, as in row 44, which has key
// 1. Here the LOCAL rows have a name and the ACCT and CHAR rows have nullptr.
static const PrefFlagInfo s_flagInfo[] = {
    {nullptr, 72, ACCT},   // 0
    {nullptr, 73, ACCT},
    {nullptr, 17, ACCT},   // 2 and 3 hold the chat filter level
    {nullptr, 16, ACCT},
    {nullptr, 31, ACCT},
    {nullptr, 35, ACCT},   // 5
    {nullptr, 18, ACCT},
    {nullptr, 19, ACCT},
    {nullptr, 20, ACCT},
    {nullptr, 21, ACCT},
    {nullptr, 22, ACCT},   // 10
    {nullptr, 36, CHAR},
    {nullptr, 58, CHAR},
    {nullptr, 10, CHAR},
    {nullptr, 11, CHAR},
    {nullptr, 12, CHAR},   // 15
    {nullptr, 13, CHAR},
    {nullptr, 48, ACCT},
    {nullptr, 76, ACCT},
    {u"LanguageAudioMatchText", 49, LOCAL},
    {u"AutoHideUi", 40, LOCAL},   // 20
    {nullptr, 9, ACCT},
    {nullptr, 5, ACCT},
    {nullptr, 3, ACCT},
    {nullptr, 47, ACCT},
    {nullptr, 38, ACCT},   // 25
    {nullptr, 37, ACCT},
    {nullptr, 63, ACCT},
    {nullptr, 64, ACCT},
    {nullptr, 65, ACCT},
    {nullptr, 66, ACCT},   // 30
    {nullptr, 67, ACCT},
    {nullptr, 68, ACCT},
    {nullptr, 69, ACCT},
    {nullptr, 70, ACCT},
    {nullptr, 71, ACCT},   // 35
    {nullptr, 30, ACCT},
    {nullptr, 79, ACCT},
    {nullptr, 53, ACCT},
    {nullptr, 54, ACCT},
    {nullptr, 55, ACCT},   // 40
    {nullptr, 56, ACCT},
    {nullptr, 57, ACCT},
    {nullptr, 52, ACCT},
    {u"PostProcess", 1, LOCAL},
    {u"EmailAddress", 15, LOCAL},   // 45
    {u"Windowed", 2, LOCAL},
    {nullptr, 4, ACCT},
    {nullptr, 6, CHAR},
    {nullptr, 7, CHAR},
    {nullptr, 77, ACCT},   // 50
    {nullptr, 43, ACCT},
    {nullptr, 42, ACCT},
    {nullptr, 50, ACCT},
    {u"SoundEax", 34, LOCAL},
    {u"SoundGlobalFocus", 39, LOCAL},   // 55
    {u"SoundHardware3d", 33, LOCAL},
    {nullptr, 60, ACCT},
    {nullptr, 75, ACCT},
    {nullptr, 14, ACCT},
    {nullptr, 78, ACCT},   // 60
    {nullptr, 25, ACCT},
    {nullptr, 26, ACCT},
    {nullptr, 27, ACCT},
    {nullptr, 28, ACCT},
    {u"VerticalSync", 29, LOCAL},   // 65
    {nullptr, 8, ACCT},
    {u"WarnOnUrlLaunchGeneric", 61, LOCAL},
    {u"WarnOnUrlLaunchWiki", 62, LOCAL},
    {nullptr, 41, ACCT},
    {nullptr, 74, ACCT},   // 70
    {u"MarketplaceDelistWarning", 80, LOCAL},
    {u"MarketplaceOverdraftWarning", 81, LOCAL},
    {u"SealedC0", 82, LOCAL},
    {u"SealedC1", 83, LOCAL},
    {u"SealedC2", 84, LOCAL},   // 75
    {u"SealedC3", 85, LOCAL},
    {u"SealedC4", 86, LOCAL},
    {u"SoundOptimizeStereo", 87, LOCAL},
    {nullptr, 88, ACCT},
    {u"PortalAuth", 89, LOCAL},   // 80
    {u"DisablePortal", 90, LOCAL},
    {u"PlayerResolution", 91, LOCAL},
    {u"WindowedFullscreen", 92, LOCAL},
    {u"NoLod", 93, LOCAL},
    {nullptr, 94, ACCT},   // 85
    {nullptr, 95, ACCT},
    {nullptr, 96, ACCT},
    {nullptr, 97, ACCT},
    {nullptr, 98, ACCT},
    {nullptr, 99, ACCT},   // 90
    {nullptr, 100, ACCT},
    {nullptr, 101, ACCT},
};
// This catches a missing or extra row but not two swapped ones; the order has to be kept by hand.
static_assert(std::size(s_flagInfo) == PREF_FLAGS, "one row per flag");

// Defaults of the flags that a reset sets; the others start at 0 and stay there. Flag 44 comes
// from the graphics defaults.
static const uint8_t s_flagDefault[PREF_FLAGS] = {
    // 0-9
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 10-19
    0,
    1,
    1,
    1,
    1,
    1,
    1,
    0,
    1,
    1,
    // 20-29
    0,
    1,
    0,
    1,
    1,
    0,
    0,
    0,
    0,
    0,
    // 30-39
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 40-49
    0,
    0,
    0,
    0,
    0,
    1,
    1,
    1,
    1,
    0,
    // 50-59
    1,
    0,
    0,
    0,
    0,
    0,
    0,
    1,
    1,
    1,
    // 60-69
    0,
    1,
    1,
    1,
    1,
    1,
    0,
    1,
    1,
    0,
    // 70-79
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    0,
    1,
    // 80-89
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 90-92
    0,
    0,
    0,
};

// These arrays list the permitted values of each enum. Preferences hold the position in the array,
// not the value, so reordering an array changes what an existing index means.
static const int32_t s_enumCharSortOrder[] = {0, 1, 2};
static const int32_t s_enumMultiSample[] = {0, 1, 2, 3, 4};
static const int32_t s_enumReflections[] = {0, 1, 2, 3};
static const int32_t s_enumShaderQuality[] = {0, 1, 2, 3};
static const int32_t s_enumShadowQuality[] = {0, 1, 2, 3, 4};
static const int32_t s_enumTerrainQuality[] = {0, 1, 2, 3, 4};
// The one enum array where value and index differ: value -1 is index 0 and value 0 is index 1.
// Code that mixes up the two would go unnoticed with the other arrays but fail here.
static const int32_t s_enumUiScale[] = {-1, 0, 1, 2};
static const int32_t s_enumFpsLimit[] = {0, 1, 2, 3};

// Takes the count from the array itself, so a value added to an array is picked up by the lookups
// and range checks without another edit. The argument must be the array, as std::size does not
// accept a pointer.
#define PREF_ENUM_ROW(name, table, key) \
    { name, uint32_t(std::size(table)), table, key, LOCAL }

// Row order is the enum number and must match s_enumDefaultValue and the PREF_ENUM constants used
// in PrefGetDefaults. The last macro argument is the key, which follows an order of its own.
static const PrefEnumInfo s_enumInfo[] = {
    PREF_ENUM_ROW(u"CharSortOrder", s_enumCharSortOrder, 7),
    PREF_ENUM_ROW(u"MultiSample", s_enumMultiSample, 3),
    PREF_ENUM_ROW(u"Reflections", s_enumReflections, 0),
    PREF_ENUM_ROW(u"ShaderQuality", s_enumShaderQuality, 6),
    PREF_ENUM_ROW(u"ShadowQuality", s_enumShadowQuality, 2),
    PREF_ENUM_ROW(u"TerrainQuality", s_enumTerrainQuality, 1),
    PREF_ENUM_ROW(u"UiScale", s_enumUiScale, 5),
    PREF_ENUM_ROW(u"FpsLimit", s_enumFpsLimit, 8),
};
static_assert(std::size(s_enumInfo) == PREF_ENUMS, "one row per enum");

#undef PREF_ENUM_ROW

// Default values of the enums (not indexes); 2, 4 and 5 come from the graphics defaults.
static const int32_t s_enumDefaultValue[PREF_ENUMS] = {0, 0, 0, 3, 0, 0, 0, 0};

// Keys are separate for each table: key 1 is SlotOrder here, PostProcess among the flags and
// Refresh among the values.
static const PrefStringInfo s_stringInfo[] = {
    {u"Email", 0, nullptr, 0, LOCAL},
    {u"SlotOrder", PREF_STRING_CASE_INSENSITIVE, nullptr, 1, ACCT},
    {u"SecurityCharacterName", PREF_STRING_CASE_INSENSITIVE, nullptr, 2, LOCAL},
};
static_assert(std::size(s_stringInfo) == PREF_STRINGS, "one row per string");

// The stored codes of the mapped values; the first pair is the default.
static const PrefValueMapping s_mapAutoTournPartySort[] = {{1, 0}, {0, 1}};
// The order of the pairs matters beyond lookup: PrefGetDefaults takes the first one, so {2, 2}
// stands ahead of {0, 0} to make the default 2. Sorting the pairs would change the default.
static const PrefValueMapping s_mapSkillListFilterRarity[] = {{2, 2}, {0, 0}, {1, 1}};
static const PrefValueMapping s_mapSkillListSortMethod[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6},
};
static const PrefValueMapping s_mapSkillListViewMode[] = {{2, 2}, {0, 0}, {1, 1}};

// The case numbers are row numbers of s_valueInfo and must be exactly the rows marked MAPPED
// there. If those rows move, these cases have to move with them. Both outputs are set on every
// path, and the tables handed out are static, so the caller must not free them.
static void IPrefGetValueMapping(uint32_t pref, const PrefValueMapping** table, uint32_t* count) {
    switch (pref) {
        case 0:
            *table = s_mapAutoTournPartySort;
            *count = uint32_t(std::size(s_mapAutoTournPartySort));
            break;
        case 16:
            *table = s_mapSkillListFilterRarity;
            *count = uint32_t(std::size(s_mapSkillListFilterRarity));
            break;
        case 17:
            *table = s_mapSkillListSortMethod;
            *count = uint32_t(std::size(s_mapSkillListSortMethod));
            break;
        case 18:
            *table = s_mapSkillListViewMode;
            *count = uint32_t(std::size(s_mapSkillListViewMode));
            break;
        // Reached when a row is marked MAPPED without a case here. The null table and zero count
        // then trip the assert in PrefGetDefaults as well.
        default:
            ASSERT_NO_CASE(pref);
            *table = nullptr;
            *count = 0;
            break;
    }
}

static constexpr uint32_t CHECK = PREF_VALUE_CHECK_CLIENT;
static constexpr FPrefClamp CLAMP = IPrefClampValue;
static constexpr FPrefGetMapping MAPPED = IPrefGetValueMapping;

// The row number also indexes s_valueRange and s_valueDefault, and a few numbers are written out
// literally: the cases of IPrefGetValueMapping and 10 and 11 in PrefGetDefaults. A row has a clamp
// function or a mapping function, never both, and rows 3 to 6 have neither. Names are not unique,
// since rows 3 and 4 share one, as do 5 and 6, so the key is what tells rows apart.
static const PrefValueInfo s_valueInfo[] = {
    {u"AutoTournPartySort", 0, 27, ACCT, nullptr, MAPPED},   // 0
    {u"ChatState", 0, 16, LOCAL, CLAMP, nullptr},
    {u"ChatTab", 0, 14, LOCAL, CLAMP, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr},   // 5
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr},
    {u"FloaterScale", CHECK, 21, LOCAL, CLAMP, nullptr},
    {u"FullscreenGamma", 0, 15, LOCAL, CLAMP, nullptr},
    {u"InventoryBag", CHECK, 12, LOCAL, CLAMP, nullptr},
    {u"Language", CHECK, 0, LOCAL, IPrefClampLanguage, nullptr},   // 10
    {u"LanguageAudio", CHECK, 20, LOCAL, IPrefClampAudioLanguage, nullptr},
    {u"LastDevice", CHECK, 13, LOCAL, CLAMP, nullptr},
    {u"Refresh", 0, 1, LOCAL, CLAMP, nullptr},
    {u"ScreenSizeX", 0, 2, LOCAL, CLAMP, nullptr},
    {u"ScreenSizeY", 0, 3, LOCAL, CLAMP, nullptr},   // 15
    {u"SkillListFilterRarity", 0, 24, ACCT, nullptr, MAPPED},
    {u"SkillListSortMethod", 0, 25, ACCT, nullptr, MAPPED},
    {u"SkillListViewMode", 0, 26, ACCT, nullptr, MAPPED},
    {u"SoundQuality", CHECK, 17, LOCAL, CLAMP, nullptr},
    {u"StorageBagPage", 0, 23, LOCAL, CLAMP, nullptr},   // 20
    {u"Territory", 0, 22, LOCAL, CLAMP, nullptr},
    {u"TextureLod", 0, 4, LOCAL, CLAMP, nullptr},
    {u"TexFilterMode", 0, 28, LOCAL, CLAMP, nullptr},
    {u"VolBackground", CHECK, 9, LOCAL, CLAMP, nullptr},
    {u"VolDialog", CHECK, 18, LOCAL, CLAMP, nullptr},   // 25
    {u"VolEffect", CHECK, 10, LOCAL, CLAMP, nullptr},
    {u"VolMusic", CHECK, 11, LOCAL, CLAMP, nullptr},
    {u"VolUi", CHECK, 19, LOCAL, CLAMP, nullptr},
    {u"Vote", 0, 33, ACCT, CLAMP, nullptr},
    {u"WindowPosX", 0, 5, LOCAL, CLAMP, nullptr},   // 30
    {u"WindowPosY", 0, 6, LOCAL, CLAMP, nullptr},
    {u"WindowSizeX", 0, 7, LOCAL, CLAMP, nullptr},
    {u"WindowSizeY", 0, 8, LOCAL, CLAMP, nullptr},
    {u"SealedSeed", 0, 34, LOCAL, CLAMP, nullptr},
    {u"SealedCount", 0, 35, LOCAL, CLAMP, nullptr},   // 35
    {u"CameraFov", 0, 36, LOCAL, CLAMP, nullptr},
    {u"CameraRotationSpeed", 0, 37, LOCAL, CLAMP, nullptr},
    {u"ScreenBorderless", 0, 38, LOCAL, CLAMP, nullptr},
    {u"VolMaster", CHECK, 39, LOCAL, CLAMP, nullptr},
    {u"ClockMode", CHECK, 40, ACCT, CLAMP, nullptr},   // 40
};
static_assert(std::size(s_valueInfo) == PREF_VALUES, "one row per value");

// Both bounds are inclusive and compared as unsigned numbers. The minimum doubles as the
// replacement for a rejected value, so it must itself be an acceptable setting.
struct IPrefRange {
    uint32_t min;
    uint32_t max;
};
// The largest uint32_t, so no value can exceed it; together with a minimum of 0 the range lets
// everything through.
static constexpr uint32_t NO_MAX = 0xFFFFFFFF;

// Ranges of IPrefClampValue; rows of values without that clamp are {0, NO_MAX} and unused.
static const IPrefRange s_valueRange[PREF_VALUES] = {
    {0, NO_MAX},     {0, NO_MAX},     {0, NO_MAX},  {0, NO_MAX},  {0, NO_MAX},     // 0-4
    {0, NO_MAX},     {0, NO_MAX},     {0, 100},     {0, 0x38000}, {0, 5},          // 5-9
    {0, NO_MAX},     {0, NO_MAX},     {0, 0xFFFF},  {0, NO_MAX},  {640, NO_MAX},   // 10-14
    {480, NO_MAX},   {0, NO_MAX},     {0, NO_MAX},  {0, NO_MAX},  {0, 4},          // 15-19
    {0, 7},          {0, 6},          {0, 2},       {0, NO_MAX},  {0, 100},        // 20-24
    {0, 100},        {0, 100},        {0, 100},     {0, 100},     {0, NO_MAX},     // 25-29
    {0, 0x7FFFFFFF}, {0, 0x7FFFFFFF}, {20, NO_MAX}, {20, NO_MAX}, {0, NO_MAX},     // 30-34
    {0, NO_MAX},     {50, 100},       {25, 175},    {0, NO_MAX},  {0, NO_MAX},     // 35-39
    {0, 2},                                                                        // 40
};

// Defaults of the values that a reset sets; 10 and 11 (the user's language) and 22 (graphics)
// are filled in by PrefGetDefaults, mapped values take their table's first value.
static const uint32_t s_valueDefault[PREF_VALUES] = {
    0, 0, 0,    18,  7,    18,  7,  50,  0,  1,     // 0-9
    0, 0, 0,    0,   1024, 768, 0,  0,   0,  2,     // 10-19
    0, 0, 0,    0,   75,   75,  75, 75,  75, 0,     // 20-29
    0, 0, 1024, 768, 0,    0,   75, 100, 2,  100,   // 30-39
    0,                                              // 40
};

// W rows start out shown and H rows hidden, which PrefGetWindowDefault reads from the last column.
// Both macros imply ACCT, so the two rows kept in another location, 70 and 93, are written out in
// full. The macros' argument is the key, not the row number: row 0 has key 49.
static const PrefWindowInfo s_windowInfo[] = {
#define W(key) \
    { nullptr, key, ACCT, PREF_WINDOW_INFO_SHOWN }
#define H(key) \
    { nullptr, key, ACCT, 0 }
    W(49),
    W(50),
    W(55),
    W(44),
    W(3),
    W(58),
    W(103),
    W(0),
    W(77),
    W(78),   // 0-9
    W(7),
    W(82),
    W(5),
    W(48),
    W(56),
    W(76),
    W(54),
    W(53),
    W(57),
    W(59),   // 10-19
    W(10),
    W(6),
    W(60),
    W(4),
    W(45),
    W(61),
    W(29),
    W(62),
    W(11),
    W(13),   // 20-29
    W(12),
    W(8),
    W(63),
    W(9),
    W(1),
    W(14),
    W(15),
    W(28),
    W(18),
    W(19),   // 30-39
    W(20),
    W(90),
    W(21),
    W(22),
    W(23),
    W(47),
    W(24),
    W(25),
    W(80),
    W(26),   // 40-49
    W(27),
    H(68),
    H(69),
    H(70),
    H(31),
    H(17),
    H(39),
    H(81),
    H(32),
    H(33),   // 50-59
    H(93),
    H(89),
    H(34),
    H(42),
    H(35),
    H(46),
    H(36),
    H(91),
    H(51),
    H(65),                     // 60-69
    {nullptr, 66, LOCAL, 0},   // 70
    H(85),
    H(30),
    H(16),
    H(84),
    H(86),
    H(87),
    H(88),
    H(79),
    H(37),   // 71-79
    H(64),
    H(38),
    H(92),
    H(52),
    H(83),
    H(71),
    H(72),
    H(73),
    H(74),
    H(75),   // 80-89
    H(40),
    H(67),
    H(43),                    // 90-92
    {nullptr, 94, CHAR, 0},   // 93
    H(95),
    H(96),
    H(97),
    H(98),
    H(99),
    H(100),
    H(101),
    H(102),   // 94-101
#undef W
#undef H
};
static_assert(std::size(s_windowInfo) == PREF_WINDOWS, "one row per window");

// The number must be below PREF_FLAGS. The pointer refers to the static table, so it stays valid
// for the whole run and is not the caller's to free; the same holds for the four getters that
// follow.
const PrefFlagInfo* PrefGetFlagInfo(uint32_t pref) {
    ASSERT(pref < std::size(s_flagInfo) && "pref < arrsize(s_flagInfo)");
    return &s_flagInfo[pref];
}

const PrefEnumInfo* PrefGetEnumInfo(uint32_t pref) {
    ASSERT(pref < std::size(s_enumInfo) && "pref < arrsize(s_enumInfo)");
    return &s_enumInfo[pref];
}

const PrefStringInfo* PrefGetStringInfo(uint32_t pref) {
    ASSERT(pref < std::size(s_stringInfo) && "pref < arrsize(s_stringInfo)");
    return &s_stringInfo[pref];
}

const PrefValueInfo* PrefGetValueInfo(uint32_t pref) {
    ASSERT(pref < std::size(s_valueInfo) && "pref < arrsize(s_valueInfo)");
    return &s_valueInfo[pref];
}

const PrefWindowInfo* PrefGetWindowInfo(uint32_t pref) {
    ASSERT(pref < std::size(s_windowInfo) && "pref < arrsize(s_windowInfo)");
    return &s_windowInfo[pref];
}

// Finds the first row at or after *index that belongs to the location. The search includes *index
// itself, so a caller starts at 0 and must add one after each hit, or it gets the same row again.
// For LOCAL strings, 0 finds row 0, 1 finds row 2, and 3 ends the walk with a return of 0 and
// *index at 3. The array size N is deduced from the table. On failure *out is left untouched.
template <typename T, uint32_t N>
static int IPrefNextInLocation(const T (&rows)[N], uint32_t location, uint32_t* index, T* out) {
    for (uint32_t i = *index; i < N; ++i) {
        if (rows[i].location == location) {
            *out = rows[i];
            *index = i;
            return 1;
        }
    }
    *index = N;
    return 0;
}

// Unlike the location walk, this ignores the incoming *index and scans from the start. The first
// match wins, so a new row needs a key not yet used in its table. Flag key 1, for example, yields
// index 44. With no match it returns 0, sets *index to the row count, which is not a valid row,
// and leaves *out as it was.
template <typename T, uint32_t N>
static int IPrefFindByKey(const T (&rows)[N], uint32_t key, uint32_t* index, T* out) {
    for (uint32_t i = 0; i < N; ++i) {
        if (rows[i].key == key) {
            *out = rows[i];
            *index = i;
            return 1;
        }
    }
    *index = N;
    return 0;
}

int PrefFlagNextInLocation(uint32_t location, uint32_t* index, PrefFlagInfo* out) {
    return IPrefNextInLocation(s_flagInfo, location, index, out);
}

int PrefEnumNextInLocation(uint32_t location, uint32_t* index, PrefEnumInfo* out) {
    return IPrefNextInLocation(s_enumInfo, location, index, out);
}

int PrefStringNextInLocation(uint32_t location, uint32_t* index, PrefStringInfo* out) {
    return IPrefNextInLocation(s_stringInfo, location, index, out);
}

int PrefValueNextInLocation(uint32_t location, uint32_t* index, PrefValueInfo* out) {
    return IPrefNextInLocation(s_valueInfo, location, index, out);
}

int PrefWindowNextInLocation(uint32_t location, uint32_t* index, PrefWindowInfo* out) {
    return IPrefNextInLocation(s_windowInfo, location, index, out);
}

int PrefFlagFindByKey(uint32_t key, uint32_t* index, PrefFlagInfo* out) {
    return IPrefFindByKey(s_flagInfo, key, index, out);
}

int PrefValueFindByKey(uint32_t key, uint32_t* index, PrefValueInfo* out) {
    return IPrefFindByKey(s_valueInfo, key, index, out);
}

int PrefWindowFindByKey(uint32_t key, uint32_t* index, PrefWindowInfo* out) {
    return IPrefFindByKey(s_windowInfo, key, index, out);
}

// An out-of-range value becomes the minimum, even when it was too high; it is not moved to the
// nearest bound. For row 36, with range 50 to 100, 120 gives 50 while 100 is kept. The comparison
// is unsigned, so a negative window position stored in rows 30 or 31 exceeds 0x7FFFFFFF and
// becomes 0.
uint32_t IPrefClampValue(uint32_t pref, uint32_t value) {
    ASSERT(pref < PREF_VALUES);
    const IPrefRange& range = s_valueRange[pref];
    return value < range.min || value > range.max ? range.min : value;
}

// Works in two stages. A number outside 0 to 10, other than 17, is replaced by the user's system
// language; whatever results must then be supported, or 0 is returned. So 12 turns into the system
// language, while an unsupported number within 0 to 10 goes straight to 0 without asking the
// system. The pref argument is there to fit the clamp signature stored in s_valueInfo.
uint32_t IPrefClampLanguage(uint32_t pref, uint32_t value) {
    static constexpr uint32_t LANGUAGE_KEPT = 17;   // kept whatever the system says
    if (value != LANGUAGE_KEPT && (int32_t(value) < 0 || value > 10))
        value = OsGetUserLanguage();
    // This check applies to 17 and to the system's answer too, so neither gets through unless it
    // is supported.
    return LangIsSupported(value) ? value : 0;
}

// Keeps a valid language; otherwise it takes the audio default that belongs to the user's system
// language, rather than that language itself.
uint32_t IPrefClampAudioLanguage(uint32_t pref, uint32_t value) {
    return LangIsValid(value) ? value : LangGetDefault(OsGetUserLanguage());
}

// Clears the whole structure first, so that fields other than the flags are zero, then marks the
// placement as default. The flag in the table and the flag in the result are different constants,
// hence the test and set instead of a copy.
void PrefGetWindowDefault(uint32_t pref, PrefWindow* out) {
    const PrefWindowInfo* info = PrefGetWindowInfo(pref);
    *out = {};
    out->flags = PREF_WINDOW_DEFAULT_PLACEMENT;
    if (info->flags & PREF_WINDOW_INFO_SHOWN)
        out->flags |= PREF_WINDOW_SHOWN;
}

// Fills six numbers whose positions are a contract with PrefGetDefaults: 1 is the post-process
// flag, 2 reflections, 3 shadow quality, 4 terrain quality and 5 texture LOD. Entries 2 to 4 are
// enum values, not indexes. With all three caps bits, 64 MB and both metrics at 1, the result is
// {0, 1, 2, 2, 3, 0}.
void PrefCalcGraphicsDefaults(uint32_t caps, uint32_t vram, uint32_t metric20, uint32_t metric21,
                              uint32_t out[6]) {
    static constexpr uint32_t CAPS_A = 0x100;
    static constexpr uint32_t CAPS_B = 0x8000;
    static constexpr uint32_t CAPS_C = 0x800000;
    // Rounds bytes to the nearest megabyte by adding half of one before the shift, so 31.5 MB
    // counts as 32 and meets the limits below. The sum is 64 bits wide because a size close to 4
    // GB would wrap in 32 bits and come out as 0; 0xFFFFFFFF gives 4096.
    uint32_t mb = uint32_t((uint64_t(vram) + 0x80000) >> 20);
    bool capsAll = (caps & CAPS_B) && (caps & CAPS_C);
    out[0] = capsAll && metric20 >= 2 ? 1 : 0;
    out[1] = capsAll && mb >= 64 && metric20 >= 1 ? 1 : 0;
    out[2] = 0;
    // Without the caps bit or with less than 32 MB the level stays 0. Otherwise metric21 values of
    // 0, 1 and 2 or more give levels 1, 2 and 3.
    if ((caps & CAPS_A) && mb >= 32)
        out[2] = metric21 < 1 ? 1 : metric21 >= 2 ? 3 : 2;
    // Strictly more than 32 here, unlike the test above: a 32 MB card gets 1, and 33 MB with
    // metric21 of at least 1 gets 2.
    out[3] = mb > 32 && metric21 >= 1 ? 2 : 1;
    out[4] = 1;
    // Level 1 is the floor. One nonzero metric is enough to leave it, and level 3 further needs
    // more than 32 MB and the second caps bit.
    if (mb >= 16 && (caps & CAPS_A) && (metric20 || metric21))
        out[4] = mb > 32 && (caps & CAPS_B) ? 3 : 2;
    // Runs opposite to the other entries: less memory gives a higher number. Up to 8 MB gives 2, 9
    // to 16 gives 1, and more gives 0, which stays within the 0 to 2 range of value row 22.
    out[5] = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

// Turns an enum value into its position in the value array. A UiScale value of 0 gives index 1. An
// unknown value gives 0, which cannot be told apart from a match on the first entry.
uint32_t PrefEnumIndexOfValue(uint32_t pref, int32_t value) {
    const PrefEnumInfo* info = PrefGetEnumInfo(pref);
    for (uint32_t i = 0; i < info->count; ++i) {
        if (info->values[i] == value)
            return i;
    }
    return 0;
}

// Fills flags, enums and values, with enums stored as indexes. The graphics array must have six
// entries in the order PrefCalcGraphicsDefaults writes them. Apart from the two languages no
// default passes through a clamp, so an edit to s_valueDefault must be checked against
// s_valueRange by hand.
void PrefGetDefaults(const uint32_t graphics[6], PrefDefaults* out) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        out->flags[pref] = s_flagDefault[pref];
    out->flags[PREF_FLAG_POST_PROCESS] = graphics[1];

    // Enum defaults are gathered as values first, because the graphics entries are values too.
    // Converting to indexes has to wait until those three are in place.
    int32_t enumValues[PREF_ENUMS];
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
        enumValues[pref] = s_enumDefaultValue[pref];
    enumValues[PREF_ENUM_REFLECTIONS] = int32_t(graphics[2]);
    enumValues[PREF_ENUM_SHADOW_QUALITY] = int32_t(graphics[3]);
    enumValues[PREF_ENUM_TERRAIN_QUALITY] = int32_t(graphics[4]);
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
        out->enums[pref] = PrefEnumIndexOfValue(pref, enumValues[pref]);

    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& info = s_valueInfo[pref];
        uint32_t value = s_valueDefault[pref];
        // A mapped row ignores its entry in s_valueDefault; changing the default of such a row
        // means reordering its mapping table.
        if (info.getMappingProc) {
            const PrefValueMapping* table;
            uint32_t count;
            info.getMappingProc(pref, &table, &count);
            ASSERT(table && count);
            value = table[0].value;
        }
        out->values[pref] = value;
    }
    // These assignments must follow the loop, which writes every value row and would otherwise
    // overwrite them. The language goes through both clamps, so a system language that the program
    // does not support still ends as a usable number.
    uint32_t language = OsGetUserLanguage();
    out->values[10] = IPrefClampLanguage(10, language);
    out->values[11] = IPrefClampAudioLanguage(11, language);
    out->values[PREF_VALUE_TEXTURE_LOD] = graphics[5];
}

// Guards an index, not an enum value. FpsLimit has four entries, so 3 is kept and 4 falls back to
// the default index. The defaults must already have been filled by PrefGetDefaults, and their
// entry is returned without a further check.
uint32_t PrefEnumIndexOrDefault(uint32_t pref, uint32_t index, const PrefDefaults& defaults) {
    return index < PrefGetEnumInfo(pref)->count ? index : defaults.enums[pref];
}
