/*
 * Pins the preference definitions of PrefConst: keys, rows per location, clamps, stored codes and
 * defaults. The expected numbers are written out by hand, so a changed row fails here until its
 * number is changed too. The cases reach the rows through the getters, the searches by key and by
 * location, and the procedures the rows point to. The tests share no fixture, only the process
 * environment: language clamps and defaults follow LC_ALL, so a test that sets it has to put it
 * back or remove it.
 */
#include "qv/pref/PrefConst.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Keys identify preferences inside the stored records: a duplicate would mix two preferences.
TEST(PrefConst, KeysAreUniqueAndCoverTheirDocumentedRanges) {
    // One set for each kind, because keys need to be unique only within their kind: a flag and a
    // window may have the same number. insert().second is 0 for a key already present, which names
    // the second of two clashing rows.
    std::set<uint32_t> flagKeys, valueKeys, windowKeys;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        EXPECT_TRUE(flagKeys.insert(PrefGetFlagInfo(pref)->key).second) << "flag " << pref;
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
        EXPECT_TRUE(valueKeys.insert(PrefGetValueInfo(pref)->key).second) << "value " << pref;
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        EXPECT_TRUE(windowKeys.insert(PrefGetWindowInfo(pref)->key).second) << "window " << pref;
    // Holes in the flag numbering. With 0 below the range, eight holes remain within 1..101, which
    // leaves 93 keys: the 61, 8 and 24 flags that the next test counts by location.
    for (uint32_t unused : {0u, 23u, 24u, 32u, 44u, 45u, 46u, 51u, 59u})
        EXPECT_EQ(flagKeys.count(unused), 0u) << unused;
    EXPECT_EQ(*flagKeys.begin(), 1u);
    EXPECT_EQ(*flagKeys.rbegin(), 101u);
    EXPECT_EQ(*valueKeys.rbegin(), 40u);   // exactly 0..40
    // The windows have 102 rows; the 2 added are the holes at keys 2 and 41, checked on the next
    // line.
    EXPECT_EQ(windowKeys.size() + 2, 104u);
    EXPECT_EQ(windowKeys.count(2) + windowKeys.count(41), 0u);
}

TEST(PrefConst, FindByKeyAndIterationByLocation) {
    // Starts at a number that is not the row count, so the first failed search has to write
    // PREF_FLAGS itself to pass.
    uint32_t index = 7;
    PrefFlagInfo flag;
    for (uint32_t key : {0u, 23u, 500u}) {
        EXPECT_EQ(PrefFlagFindByKey(key, &index, &flag), 0);
        EXPECT_EQ(index, PREF_FLAGS);
    }
    // ASSERT rather than EXPECT, since the checks below read the row that a failed search would
    // not have found. Key 49 sits in row 19: a key is not an index.
    ASSERT_EQ(PrefFlagFindByKey(49, &index, &flag), 1);
    EXPECT_EQ(index, 19u);
    EXPECT_EQ(std::u16string(flag.name), u"LanguageAudioMatchText");
    PrefWindowInfo window;
    ASSERT_EQ(PrefWindowFindByKey(94, &index, &window), 1);
    EXPECT_EQ(index, 93u);
    EXPECT_EQ(window.location, PREF_LOCATION_CHAR);
    PrefValueInfo value;
    ASSERT_EQ(PrefValueFindByKey(37, &index, &value), 1);
    EXPECT_EQ(std::u16string(value.name), u"CameraRotationSpeed");

    // Counts per location, and every local preference has a profile name.
    struct Case {
        uint32_t location, flags, strings, values, windows;
    };
    for (const Case& c :
         {Case{PREF_LOCATION_ACCT, 61, 1, 10, 100}, Case{PREF_LOCATION_CHAR, 8, 0, 0, 1},
          Case{PREF_LOCATION_LOCAL, 24, 2, 31, 1}}) {
        SCOPED_TRACE(c.location);
        uint32_t count = 0;
        // The search starts at pref and leaves it on the row found, so the loop's own ++pref is
        // needed to get past that row; without it the same row would be found for ever.
        for (uint32_t pref = 0; PrefFlagNextInLocation(c.location, &pref, &flag); ++pref, ++count)
            EXPECT_EQ(flag.name != nullptr, c.location == PREF_LOCATION_LOCAL) << pref;
        EXPECT_EQ(count, c.flags);
        count = 0;
        PrefStringInfo string;
        for (uint32_t pref = 0; PrefStringNextInLocation(c.location, &pref, &string); ++pref)
            ++count;
        EXPECT_EQ(count, c.strings);
        count = 0;
        for (uint32_t pref = 0; PrefValueNextInLocation(c.location, &pref, &value); ++pref)
            ++count;
        EXPECT_EQ(count, c.values);
        count = 0;
        uint32_t pref = 0;
        for (; PrefWindowNextInLocation(c.location, &pref, &window); ++pref)
            ++count;
        EXPECT_EQ(count, c.windows);
        EXPECT_EQ(pref, PREF_WINDOWS);   // the end leaves the index at the row count
    }
    PrefEnumInfo enumInfo;
    index = 0;
    // The account has no enums, so a search from row 0 fails at once and leaves the index at the
    // end.
    EXPECT_EQ(PrefEnumNextInLocation(PREF_LOCATION_ACCT, &index, &enumInfo), 0);
    EXPECT_EQ(index, PREF_ENUMS);
}

TEST(PrefConst, RowAccessOutOfRangeIsAnAssertion) {
    // The index is the first one past the table. The pattern is a regular expression matched
    // against the assertion's text, hence the escaped brackets; renaming the table or the
    // parameter means changing it here.
    EXPECT_DEATH(PrefGetFlagInfo(PREF_FLAGS), "pref < arrsize\\(s_flagInfo\\)");
    EXPECT_DEATH(PrefGetWindowInfo(PREF_WINDOWS), "pref < arrsize\\(s_windowInfo\\)");
}

TEST(PrefConst, ClampsGiveTheMinimumOutsideTheRange) {
    struct Case {
        uint32_t pref, value, want;
    };
    // Too large a value falls to the minimum, not to the maximum: 101 for value 24 gives 0, and
    // 176 for value 37 gives 25 while 175 is kept.
    const Case cases[] = {
        {24, 101, 0},         {24, 100, 100},   // a volume
        {36, 40, 50},         {36, 200, 50},
        {36, 75, 75},   // CameraFov
        {37, 20, 25},         {37, 176, 25},
        {37, 175, 175},   // CameraRotationSpeed
        {14, 640, 640},       {14, 100000, 100000},
        {14, 639, 640},   // ScreenSizeX: no maximum
        {32, 19, 20},         {8, 0x38001, 0},
        {30, 0x80000000u, 0}, {13, 0xFFFFFFFFu, 0xFFFFFFFFu},   // no limits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.pref << " = " << c.value);
        const PrefValueInfo* info = PrefGetValueInfo(c.pref);
        ASSERT_NE(info->clampProc, nullptr);
        EXPECT_EQ(info->clampProc(c.pref, c.value), c.want);
    }
    // These rows have no clamp at all, unlike values 30 and 13 above, whose clamp exists and keeps
    // everything. A caller has to test the pointer before the call.
    for (uint32_t pref : {0u, 3u, 4u, 5u, 6u, 16u, 17u, 18u})
        EXPECT_EQ(PrefGetValueInfo(pref)->clampProc, nullptr) << pref;
}

TEST(PrefConst, LanguageClampsAskTheSystemForUnknownLanguages) {
    const char* saved = getenv("LC_ALL");
    // Copied before the first setenv, which may invalidate the pointer getenv returned; afterwards
    // saved only tells whether the variable existed.
    std::string restore = saved ? saved : "";
    struct Case {
        const char* locale;
        uint32_t value, text, audio;
    };
    // The two clamps fall back differently. Under de_DE, text 7 goes straight to 0 although the
    // system's language, 3, has texts; audio 17 lacks voices and does take the system's 3. Only
    // the unknown 12 sends both to the system's language.
    const Case cases[] = {
        {"de_DE", 17, 17, 3},   // 17 is kept as it is; no voices: the user's language
        {"de_DE", 7, 0, 7},     // simplified Chinese has voices but no texts
        {"de_DE", 12, 3, 3},          {"zh_CN", 12, 0, 7},   // the system's language has no texts
        {"fr_FR", 0xFFFFFFFFu, 2, 2}, {"ja_JP", 4, 4, 4},
        {"ja_JP", 6, 6, 0},   // Japanese voices are missing: English
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.value);
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(PrefGetValueInfo(10)->clampProc(10, c.value), c.text);
        EXPECT_EQ(PrefGetValueInfo(11)->clampProc(11, c.value), c.audio);
    }
    // An absent variable is removed again, not set to empty, since getenv tells the two apart. The
    // checks in the loop are EXPECTs, so a failed one still gets here.
    if (saved)
        setenv("LC_ALL", restore.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(PrefConst, MappedValuesStoreTheirCodes) {
    struct Case {
        uint32_t pref;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
    };
    // Pairs of value and stored code, in table order. The order counts: the first value is the one
    // an unknown code gives, and the first values here, 1, 2, 0 and 2, are also the defaults
    // checked further down. Codes need not equal values: in value 17, value 3 is stored as 7 and
    // value 4 as 3.
    const Case cases[] = {
        {0, {{1, 0}, {0, 1}}},
        {16, {{2, 2}, {0, 0}, {1, 1}}},
        {17, {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
        {18, {{2, 2}, {0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const PrefValueInfo* info = PrefGetValueInfo(c.pref);
        ASSERT_NE(info->getMappingProc, nullptr);
        const PrefValueMapping* table = nullptr;
        uint32_t count = 0;
        info->getMappingProc(c.pref, &table, &count);
        // Stops the test on a wrong count, before the loop could index past the shorter of the two
        // lists.
        ASSERT_EQ(count, c.pairs.size());
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(table[i].value, c.pairs[i].first);
            EXPECT_EQ(table[i].code, c.pairs[i].second);
        }
    }
}

TEST(PrefConst, GraphicsDefaultsFollowCapabilitiesAndVideoMemory) {
    const uint32_t MB = 1u << 20;
    struct Case {
        uint32_t caps, vram, m20, m21;
        uint32_t want[6];
    };
    // Much memory alone does not give the top levels: with 256 MB the last row gets 1 at index 2,
    // while the row before it, with one more capability bit and m21 at 2, gets 3.
    const Case cases[] = {
        {0, 8 * MB, 1, 1, {0, 0, 0, 1, 1, 2}},
        {0x100, 16 * MB, 1, 1, {0, 0, 0, 1, 2, 1}},
        {0x100, 32 * MB - 0x80000, 0, 0, {0, 0, 1, 1, 1, 0}},   // rounds to 32 MiB
        {0x100 | 0x8000 | 0x800000, 64 * MB, 1, 1, {0, 1, 2, 2, 3, 0}},
        {0x100 | 0x8000 | 0x800000, 256 * MB, 2, 2, {1, 1, 3, 2, 3, 0}},
        {0x100 | 0x8000, 256 * MB, 2, 0, {0, 0, 1, 1, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " " << c.vram);
        // Left uninitialised on purpose of the check: the function has to write all six entries
        // itself.
        uint32_t out[6];
        PrefCalcGraphicsDefaults(c.caps, c.vram, c.m20, c.m21, out);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], c.want[i]) << i;
    }
}

TEST(PrefConst, DefaultsOfEveryKind) {
    // Fixes the system's language for the call below, as the defaults of values 10 and 11 follow
    // it; here both must be 4. It can go right after the call because d holds the results.
    setenv("LC_ALL", "it_IT.UTF-8", 1);
    const uint32_t graphics[6] = {1, 1, 2, 2, 3, 1};
    PrefDefaults d;
    PrefGetDefaults(graphics, &d);
    unsetenv("LC_ALL");
    struct Flag {
        uint32_t pref, want;
    };
    for (const Flag& f :
         {Flag{0, 0}, Flag{11, 1}, Flag{18, 1}, Flag{19, 1}, Flag{44, 1}, Flag{45, 1}, Flag{49, 0},
          Flag{65, 1}, Flag{73, 1}, Flag{78, 0}, Flag{79, 1}, Flag{92, 0}}) {
        EXPECT_EQ(d.flags[f.pref], f.want) << "flag " << f.pref;
    }
    // These are indices into each enum's table, not the values themselves.
    const uint32_t enums[PREF_ENUMS] = {0, 0, 2, 3, 2, 3, 1, 0};   // UiScale 0 is index 1
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
        EXPECT_EQ(d.enums[pref], enums[pref]) << "enum " << pref;
    struct Value {
        uint32_t pref, want;
    };
    for (const Value& v :
         {Value{0, 1},   Value{3, 18},   Value{4, 7},     Value{7, 50},   Value{9, 1},
          Value{10, 4},  Value{11, 4},   Value{14, 1024}, Value{15, 768}, Value{16, 2},
          Value{17, 0},  Value{18, 2},   Value{19, 2},    Value{22, 1},   Value{24, 75},
          Value{36, 75}, Value{37, 100}, Value{38, 2},    Value{39, 100}, Value{21, 0}}) {
        EXPECT_EQ(d.values[v.pref], v.want) << "value " << v.pref;
    }
    // Every default is a value its own clamp keeps.
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo* info = PrefGetValueInfo(pref);
        // Rows without a clamp are passed over, and so are the languages, whose clamps may ask the
        // system and have their own test above.
        if (info->clampProc && pref != 10 && pref != 11) {
            EXPECT_EQ(info->clampProc(pref, d.values[pref]), d.values[pref]) << pref;
        }
    }

    PrefWindow window;
    PrefGetWindowDefault(0, &window);
    // Compares the whole word, so any further bit set by default fails too.
    EXPECT_EQ(window.flags, PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT);
    PrefGetWindowDefault(51, &window);
    EXPECT_EQ(window.flags, PREF_WINDOW_DEFAULT_PLACEMENT);
    EXPECT_EQ(window.left + window.bottom + window.right + window.top, 0.0f);
}

// A stored enum index is trusted only inside its table.
TEST(PrefConst, EnumIndexBeyondItsTableBecomesTheDefault) {
    const uint32_t graphics[6] = {0, 0, 1, 1, 1, 0};
    PrefDefaults d;
    PrefGetDefaults(graphics, &d);
    struct Case {
        uint32_t pref, index, want;
    };
    // An index past the table gives the default, not the last entry: enum 6 keeps 3 but turns 4
    // into 1. The default comes from d, so it can follow the graphics levels: enum 2 falls back to
    // 1 here, while the levels of the previous test made its default 2.
    for (const Case& c : {Case{6, 3, 3}, Case{6, 4, 1}, Case{6, 0xFFFFFFFFu, 1}, Case{3, 9, 3},
                          Case{2, 4, 1}, Case{1, 4, 4}}) {
        EXPECT_EQ(PrefEnumIndexOrDefault(c.pref, c.index, d), c.want)
            << "enum " << c.pref << " index " << c.index;
    }
    // A value missing from the table gives index 0, not the default index, which is 1 for this
    // enum.
    EXPECT_EQ(PrefEnumIndexOfValue(6, -1), 0u);
    EXPECT_EQ(PrefEnumIndexOfValue(6, 7), 0u);   // absent
    EXPECT_EQ(PrefEnumIndexOfValue(6, 2), 3u);
}
