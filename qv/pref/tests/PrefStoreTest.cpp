#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/services/Profile.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "qv/const/ConstKey.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefConst.h"
#include "qv/pref/PrefInt.h"
#include "qv/pref/tests/PrefAccountTestUtil.h"

namespace {

// The store asks adapter 0 for its graphics defaults; the recording back end answers for it, as
// an adapter that reports neither capabilities nor video memory unless a test describes one.
class PrefStoreTest : public testing::Test {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        m_account.StartStore();
    }
    void TearDown() override {
        m_account.StopStore();
        GrFakeDdiRemove();
    }

    CPrefTestAccount m_account;
};

std::u16string Str(uint32_t pref) {
    return PrefGetString(pref);
}

}   // namespace

// After start-up every preference holds the definitions' default; the languages follow the
// user's, the graphics settings those of an adapter that reports nothing.
TEST_F(PrefStoreTest, InitializeSetsEveryDefault) {
    uint32_t graphics[6];
    PrefGetRecommendedGraphics(0, graphics);
    PrefDefaults defaults;
    PrefGetDefaults(graphics, &defaults);
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        EXPECT_EQ(PrefGetFlag(pref), defaults.flags[pref]) << "flag " << pref;
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
        EXPECT_EQ(PrefGetEnum(pref), defaults.enums[pref]) << "enum " << pref;
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
        EXPECT_EQ(PrefGetValue(pref), defaults.values[pref]) << "value " << pref;
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        EXPECT_EQ(Str(pref), u"") << "string " << pref;
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow want, got;
        PrefGetWindowDefault(pref, &want);
        PrefGetWindow(pref, &got);
        EXPECT_EQ(memcmp(&want, &got, sizeof(want)), 0) << "window " << pref;
        EXPECT_EQ(PrefIsWindowDefault(pref), 1u);
    }
    EXPECT_EQ(memcmp(PrefGetKeys(), ConstKeyGetDefaultBindings(), KEYS * sizeof(uint32_t)), 0);

    // A few by hand, so that the definitions' table is not only compared with itself.
    EXPECT_EQ(PrefGetValue(14), 1024u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 75u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), 2u);   // no video memory known
    EXPECT_EQ(PrefGetEnumValue(3), 3u);
    EXPECT_EQ(PrefGetEnumValue(6), 0u);   // UiScale: value 0 is index 1
    EXPECT_EQ(PrefGetEnum(6), 1u);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_EQ(PrefGetFlag(49), 0u);
    EXPECT_EQ(PrefGetValue(0), 1u);   // first value of its mapping
    EXPECT_EQ(PrefGetValueStored(0), 0u);
    EXPECT_EQ(PrefGetWindowVisible(0), 1u);
    EXPECT_EQ(PrefGetWindowVisible(60), 0u);
}

TEST_F(PrefStoreTest, FlagsCountOnlyTheirTruth) {
    PrefSetFlag(0, 1);
    EXPECT_EQ(PrefGetFlag(0), 1u);
    PrefSetFlag(0, 2);   // still set: the stored dword stays
    EXPECT_EQ(PrefGetFlag(0), 1u);
    PrefSetFlag(0, 0);
    PrefSetFlag(0, 7);
    EXPECT_EQ(PrefGetFlag(0), 7u);
}

TEST_F(PrefStoreTest, EnumValuesMapToTheirIndex) {
    struct Case {
        uint32_t pref;
        int32_t value;
        uint32_t index;
        int32_t read;
    };
    for (const Case& c : {
             Case{6, -1, 0, -1},   // UiScale starts at -1
             Case{6, 2, 3, 2},
             Case{6, 9, 0, -1},   // not in the table: the first entry
             Case{4, 4, 4, 4},
             Case{4, 5, 0, 0},
         }) {
        SCOPED_TRACE(testing::Message() << c.pref << " " << c.value);
        PrefSetEnumValue(c.pref, uint32_t(c.value));
        EXPECT_EQ(PrefGetEnum(c.pref), c.index);
        EXPECT_EQ(int32_t(PrefGetEnumValue(c.pref)), c.read);
    }
}

// An index that a profile or another version wrote beyond the table takes the enum's default
// rather than reading past the table.
TEST_F(PrefStoreTest, EnumIndexBeyondItsTableBecomesTheDefault) {
    IPrefSetEnumIndex(4, 3, 0);
    EXPECT_EQ(PrefGetEnum(4), 3u);
    struct Case {
        uint32_t pref;
        uint32_t index;
        uint32_t want;
    };
    for (const Case& c : {Case{4, 5, 1}, Case{3, 4, 3}, Case{6, 0xFFFFFFFF, 1}, Case{0, 3, 0}}) {
        SCOPED_TRACE(c.pref);
        IPrefSetEnumIndex(c.pref, c.index, 0);
        EXPECT_EQ(PrefGetEnum(c.pref), c.want);
    }
}

TEST_F(PrefStoreTest, ValuesAreClampedAndMapped) {
    // Without the caller check the clamp quietly applies (below the minimum or above the
    // maximum gives the minimum).
    PrefSetValue(14, 100);
    EXPECT_EQ(PrefGetValue(14), 640u);
    PrefSetValue(36, 200);
    EXPECT_EQ(PrefGetValue(36), 50u);
    PrefSetValue(36, 80);
    EXPECT_EQ(PrefGetValue(36), 80u);

    // Mapped values keep a stored code apart from their value only where the two differ.
    struct Case {
        uint32_t value;
        uint32_t code;
    };
    for (const Case& c : {Case{3, 7}, Case{4, 3}, Case{2, 2}, Case{7, 6}, Case{0, 0}}) {
        PrefSetValue(17, c.value);
        EXPECT_EQ(PrefGetValue(17), c.value);
        EXPECT_EQ(PrefGetValueStored(17), c.code);
    }
    PrefSetValue(0, 0);
    PrefSetValue(17, 3);
    EXPECT_EQ(PrefGetValueStored(0), 1u);
    EXPECT_EQ(PrefGetValueStored(17), 7u);
    PrefSetValue(0, 1);
    EXPECT_EQ(PrefGetValueStored(0), 0u);
    EXPECT_EQ(PrefGetValueStored(17), 7u);

    // Loading by code: unknown codes give the table's first value.
    IPrefSetValueStored(17, 3, 0);
    EXPECT_EQ(PrefGetValue(17), 4u);
    IPrefSetValueStored(16, 99, 0);
    EXPECT_EQ(PrefGetValue(16), 2u);
    IPrefSetValueStored(14, 800, 0);   // unmapped: the code is the value
    EXPECT_EQ(PrefGetValue(14), 800u);
}

TEST_F(PrefStoreTest, StringsCompareByTheirDefinition) {
    PrefSetString(PREF_STRING_SLOT_ORDER, u"Abc");
    PrefSetString(PREF_STRING_SLOT_ORDER, u"aBC");   // case-insensitive: no change
    EXPECT_EQ(Str(PREF_STRING_SLOT_ORDER), u"Abc");
    PrefSetString(PREF_STRING_EMAIL, u"Me@Example.org");
    PrefSetString(PREF_STRING_EMAIL, u"me@example.org");
    EXPECT_EQ(Str(PREF_STRING_EMAIL), u"me@example.org");
    std::u16string longText(400, u'x');
    PrefSetString(PREF_STRING_EMAIL, longText.c_str());
    EXPECT_EQ(Str(PREF_STRING_EMAIL), longText.substr(0, PREF_STRING_CHARS - 1));
}

TEST_F(PrefStoreTest, WindowRecordsCompareByRoundedPlacement) {
    PrefWindow record;
    PrefGetWindow(0, &record);
    EXPECT_EQ(record.flags, PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT);

    struct Case {
        const char* name;
        PrefWindow record;
        uint32_t isDefault;
    };
    const uint32_t flags = record.flags;
    for (const Case& c : {
             Case{"rounds to 0", {flags, 0.4f, -0.4f, 0.2f, 0.0f}, 1},
             Case{"left moved", {flags, 1.0f, 0.0f, 0.0f, 0.0f}, 0},
             Case{"top moved", {flags, 0.0f, 0.0f, 0.0f, -2.0f}, 0},
             Case{"anchored", {flags | PREF_WINDOW_ANCHOR_TOP, 0, 0, 0, 0}, 0},
             Case{"hidden", {PREF_WINDOW_DEFAULT_PLACEMENT, 0, 0, 0, 0}, 0},
             Case{"beyond rounding", {flags, 3e9f, 0, 0, 0}, 0},
         }) {
        SCOPED_TRACE(c.name);
        PrefSetWindow(0, c.record);
        EXPECT_EQ(PrefIsWindowDefault(0), c.isDefault);
        PrefResetWindow(0);
        EXPECT_EQ(PrefIsWindowDefault(0), 1u);
    }

    PrefSetWindowVisible(60, 1);
    EXPECT_EQ(PrefGetWindowVisible(60), 1u);
    EXPECT_EQ(PrefIsWindowDefault(60), 0u);
    PrefSetWindowVisible(60, 0);
    EXPECT_EQ(PrefIsWindowDefault(60), 1u);

    // The character's record arrives: its window starts hidden.
    PrefSetWindowVisible(93, 1);
    PrefSetCharacterData(0, nullptr);
    EXPECT_EQ(PrefGetWindowVisible(93), 0u);
}

// A frame's placement goes into the record and comes back unchanged; the shown bit is the
// record's own.
TEST_F(PrefStoreTest, WindowRecordsConvertToAndFromFramePlacement) {
    struct Case {
        uint32_t placeFlags;
        uint32_t windowFlags;
    };
    for (const Case& c :
         {Case{0x1, PREF_WINDOW_DEFAULT_PLACEMENT},
          Case{0x2 | 0x4, PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP},
          Case{0x8 | 0x10, PREF_WINDOW_ANCHOR_RIGHT | PREF_WINDOW_ANCHOR_BOTTOM}, Case{0, 0}}) {
        SCOPED_TRACE(c.placeFlags);
        const FramePosition position = {c.placeFlags, {10.0f, 20.0f, 30.0f, 40.0f}};
        PrefWindow record;
        PrefWindowFromPosition(0, &position, &record);   // window 0 is shown
        EXPECT_EQ(record.flags, PREF_WINDOW_SHOWN | c.windowFlags);
        EXPECT_EQ(record.left, 10.0f);
        EXPECT_EQ(record.top, 20.0f);
        EXPECT_EQ(record.right, 30.0f);
        EXPECT_EQ(record.bottom, 40.0f);
        PrefWindowFromPosition(60, &position, &record);   // window 60 is hidden
        EXPECT_EQ(record.flags, c.windowFlags);
        FramePosition back;
        PrefWindowToPosition(&record, &back);
        EXPECT_EQ(memcmp(&back, &position, sizeof(back)), 0);
    }
}

// What the account's write sends is what a later login applies.
TEST_F(PrefStoreTest, AccountRecordRoundTrip) {
    PrefSetFlag(0, 1);
    PrefSetValue(17, 3);
    PrefSetString(PREF_STRING_SLOT_ORDER, u"3,1,2");
    PrefWindow record = {PREF_WINDOW_ANCHOR_LEFT, 12.0f, 34.0f, 56.0f, 78.0f};
    PrefSetWindow(5, record);
    IPrefFlush(PREF_LOCATION_ACCT);
    std::vector<uint8_t> data = m_account.TakeSetData();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(PrefTestGetDirtyFlags() & 1u, 0u);

    // The next login hands over what the client layer keeps as the server's copy.
    TArray<uint8_t> stored;
    GcGetAuthData(&stored);
    ASSERT_EQ(std::vector<uint8_t>(stored.Ptr(), stored.Ptr() + stored.Count()), data);
    PrefResetAccountAndCharacter();
    EXPECT_EQ(PrefGetFlag(0), 0u);
    PrefSetAccountData(stored.Count(), stored.Ptr());
    EXPECT_EQ(PrefGetFlag(0), 1u);
    EXPECT_EQ(PrefGetValue(17), 3u);
    EXPECT_EQ(Str(PREF_STRING_SLOT_ORDER), u"3,1,2");
    PrefWindow got;
    PrefGetWindow(5, &got);
    EXPECT_EQ(got.flags, record.flags);
    EXPECT_EQ(got.left, record.left);
    EXPECT_EQ(got.top, record.top);
    EXPECT_EQ(PrefTestGetDirtyFlags() & 1u, 0u);   // applying a record is no change to write

    // A damaged record changes nothing it cannot read.
    PrefResetAccountAndCharacter();
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PrefSetAccountData(sizeof(junk), junk);
    PrefSetAccountData(0, nullptr);
    EXPECT_EQ(PrefGetFlag(0), 0u);
}

// The record's key codes reach every window that names a key: a code that the key-name tables do
// not hold is refused and the key keeps its binding, the codes beside it still count.
TEST_F(PrefStoreTest, KeyCodesTheNameTablesDoNotHoldAreRefused) {
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    struct Pair {
        uint16_t key, code;
        uint32_t want;
    };
    const Pair pairs[] = {
        {0, 117, defaults[0]},
        {1, 127, defaults[1]},
        {2, 298, defaults[2]},
        {3, 0xFFFF, defaults[3]},
        {4, 297, 297},
        {5, 128, 128},
        {6, 'Q', 'Q'},
        {7, 116, 116},
        {8, 0, 0},
    };
    std::vector<uint8_t> record = {8, 0, 'K', 2 + 4 * std::size(pairs), 0, std::size(pairs), 0};
    for (const Pair& pair : pairs) {
        for (uint32_t word : {uint32_t(pair.key), uint32_t(pair.code)}) {
            record.push_back(uint8_t(word));
            record.push_back(uint8_t(word >> 8));
        }
    }
    PrefSetAccountData(uint32_t(record.size()), record.data());
    const uint32_t* keys = PrefGetKeys();
    for (const Pair& pair : pairs)
        EXPECT_EQ(keys[pair.key], pair.want) << pair.key;
    // FIXME: the default table is a placeholder until the key tables are built, so only the
    // record's codes are checked against the tables' ranges; every key is named all the same.
    for (uint32_t key = 0; key < KEYS; ++key)
        EXPECT_TRUE(ConstKeyGetNameText(keys[key])[0]) << key;
}

TEST_F(PrefStoreTest, ChatFilterLevel) {
    struct Case {
        uint32_t level;
        uint32_t territory;
        uint32_t want;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 2}, Case{0, 5, 3}, Case{1, 6, 3},
                          Case{2, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.territory);
        m_account.SetTerritory(c.territory);
        PrefSetChatFilterLevel(c.level);
        EXPECT_EQ(PrefGetChatFilterLevel(), c.want);
    }
}

// Start-up takes the graphics settings from adapter 0's capabilities and video memory, with the
// adapter's recommended levels taken as 1; an adapter that does not answer is an unknown one.
TEST_F(PrefStoreTest, GraphicsDefaultsFollowAdapterZero) {
    const uint32_t MB = 1u << 20;
    const uint32_t SHADERS = 0x100 | 0x8000 | 0x800000;
    struct Case {
        const char* what;
        uint32_t caps, vram;
        bool answers;
        // PostProcess, then the values of Reflections, ShadowQuality, TerrainQuality, TextureLod.
        uint32_t post, reflections, shadow, terrain, lod;
    };
    const Case cases[] = {
        {"shader adapter, 256 MB", SHADERS, 256 * MB, true, 1, 2, 2, 3, 0},
        {"fails its query", SHADERS, 256 * MB, false, 0, 0, 1, 1, 2},
        {"rounds up to 64 MB", SHADERS, 64 * MB - 0x80000, true, 1, 2, 2, 3, 0},
        {"rounds down to 63 MB", SHADERS, 64 * MB - 0x80001, true, 0, 2, 2, 3, 0},
        {"4 GB does not wrap", SHADERS, 0xFFFFFFFF, true, 1, 2, 2, 3, 0},
        {"no vertex shaders", 0x100 | 0x8000, 256 * MB, true, 0, 2, 2, 3, 0},
        {"fixed function, 16 MB", 0x100, 16 * MB, true, 0, 0, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrFakeDdiSetAdapter(c.caps, c.vram, u"adapter");
        GrFakeDdiFailOpcode(DDI_CMD_ADAPTER_INFO, c.answers ? DDI_OK : DDI_NO_DEVICE);
        PrefTestReset();
        PrefInitialize();
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS), c.post);
        EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_REFLECTIONS), c.reflections);
        EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY), c.shadow);
        EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_TERRAIN_QUALITY), c.terrain);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), c.lod);
    }
}

// The options page's recommendation reads the current device's mode, levels included, and not
// the adapter; without a device every figure is 0.
TEST_F(PrefStoreTest, GraphicsDefaultsFromTheDeviceReadItsMode) {
    const uint32_t MB = 1u << 20;
    const uint32_t SHADERS = 0x100 | 0x8000 | 0x800000;
    GrFakeDdiSetAdapter(0, 0, u"adapter");
    uint32_t out[6];
    PrefGetRecommendedGraphics(1, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 0, 0, 1, 1, 2}));

    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DEFAULT, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    struct Case {
        uint32_t levelA, levelB;
        uint32_t want[6];
    };
    for (const Case& c : {Case{2, 2, {1, 1, 3, 2, 3, 0}}, Case{1, 0, {0, 1, 1, 1, 3, 0}},
                          Case{0, 0, {0, 0, 1, 1, 1, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.levelA << " " << c.levelB);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, SHADERS);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_VIDEO_MEMORY, 128 * MB);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_LEVEL_A, c.levelA);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_LEVEL_B, c.levelB);
        PrefGetRecommendedGraphics(1, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 6), std::vector<uint32_t>(c.want, c.want + 6));
    }
    HandleRelease(device);
}

TEST_F(PrefStoreTest, LoginResetsAccountAndCharacterOnly) {
    PrefSetFlag(0, 1);                  // account
    PrefSetFlag(11, 0);                 // character
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);   // local
    PrefSetValue(17, 3);
    PrefSetString(PREF_STRING_SLOT_ORDER, u"1,2");
    PrefSetWindowVisible(0, 0);
    uint32_t keys[KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[5] ^= 0xFF;
    PrefSetKeys(KEYS, keys);
    EXPECT_EQ(PrefGetKeys()[5], keys[5]);

    PrefResetAccountAndCharacter();
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 1u);
    EXPECT_EQ(PrefGetValue(17), 0u);
    EXPECT_EQ(PrefGetValueStored(17), 0u);
    EXPECT_EQ(Str(PREF_STRING_SLOT_ORDER), u"");
    EXPECT_EQ(PrefGetWindowVisible(0), 1u);
    EXPECT_EQ(memcmp(PrefGetKeys(), ConstKeyGetDefaultBindings(), sizeof(keys)), 0);
}

TEST(PrefStoreDeathTest, CallerErrorsAreAssertions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PrefTestReset();
    EXPECT_DEATH((void)PrefGetFlag(0), "s_initialized");
    EXPECT_EQ(PrefGetEnum(0), 0u);   // answers before initialisation
    PrefInitialize();
    EXPECT_DEATH((void)PrefGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    EXPECT_DEATH((void)PrefGetValue(PREF_VALUES), "pref < PREF_VALUES");
    EXPECT_DEATH(PrefSetString(0, nullptr), "text");
    EXPECT_DEATH(PrefSetKeys(KEYS - 1, PrefGetKeys()), "count == KEYS");
    // A checked value out of its range is the caller's fault, not clamped away.
    EXPECT_DEATH(PrefSetValue(PREF_VALUE_VOL_BACKGROUND, 101), "clampedValue == clientValue");
    EXPECT_DEATH(IPrefSetValue(17, 8, 0), "mappingPtr != mappingTerm");
    PrefTestReset();
}

// ---------------------------------------------------------------------------------------------
// The local profile in the data archive

namespace {

class PrefLocalTest : public PrefStoreTest {
protected:
    void SetUp() override {
        m_archive = ExeFileTestOpenDefaultArchive(m_dir, &m_archivePath);
        ASSERT_NE(m_archive, nullptr);
        PrefStoreTest::SetUp();
        PrefSetArchiveOpen(1);
    }

    void TearDown() override {
        PrefStoreTest::TearDown();
        ASSERT_TRUE(ExeFileTestArchiveQuiet(m_archive));
        HandleRelease(m_archive);
        EXPECT_TRUE(ExeFileTestClosed(m_archivePath));
    }

    // A new start of the store, reading the profile.
    static void Restart() {
        PrefTestReset();
        PrefSetArchiveOpen(1);
        PrefInitialize();
    }

    static HProfile OpenProfile() {
        char16_t path[3];
        BuildArchiveFilePath(3, path);
        HProfile profile = ProfileCreate();
        EXPECT_EQ(ProfileAddFile(profile, path), 1);
        return profile;
    }

    CExeFileTestDir m_dir;
    std::u16string m_archivePath;
    HArchive m_archive = nullptr;
};

}   // namespace

TEST_F(PrefLocalTest, LocalPreferencesRoundTripThroughTheArchive) {
    PrefSetFlag(PREF_FLAG_NO_LOD, 5);
    PrefSetFlag(19, 0);
    PrefSetEnumValue(PREF_ENUM_SHADOW_QUALITY, 3);
    PrefSetEnumValue(6, uint32_t(-1));
    PrefSetValue(PREF_VALUE_VOL_MASTER, 42);
    PrefSetValue(32, 1920);
    PrefSetString(PREF_STRING_EMAIL, u"me@example.org");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Some Name");
    PrefSetFlag(0, 1);             // account: not local, not in the profile
    PrefSetWindowVisible(70, 1);   // local window: never in the profile
    PrefSaveLocal();

    HProfile profile = OpenProfile();
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"NoLod", 9, 0), 1u);   // saved as 0 or 1
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"ShadowQuality", 9, 0), 3u);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"UiScale", 9, 0), 0u);   // the index
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"Prefs", u"Email", u"-", 0)),
              u"me@example.org");
    HProfKeyEnum keys = ProfileEnumKeys(profile, u"Prefs");
    uint32_t count = 0;
    while (ProfileKeyEnumNext(keys))
        ++count;
    HandleRelease(keys);
    HandleRelease(profile);
    uint32_t local = 0, index;
    PrefFlagInfo flag;
    PrefEnumInfo enumInfo;
    PrefValueInfo value;
    PrefStringInfo string;
    for (index = 0; PrefFlagNextInLocation(PREF_LOCATION_LOCAL, &index, &flag); ++index)
        ++local;
    for (index = 0; PrefEnumNextInLocation(PREF_LOCATION_LOCAL, &index, &enumInfo); ++index)
        ++local;
    for (index = 0; PrefValueNextInLocation(PREF_LOCATION_LOCAL, &index, &value); ++index)
        ++local;
    for (index = 0; PrefStringNextInLocation(PREF_LOCATION_LOCAL, &index, &string); ++index)
        ++local;
    EXPECT_EQ(count, local);

    Restart();
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 1u);
    EXPECT_EQ(PrefGetFlag(19), 0u);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY), 3u);
    EXPECT_EQ(int32_t(PrefGetEnumValue(6)), -1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 42u);
    EXPECT_EQ(PrefGetValue(32), 1920u);
    EXPECT_EQ(Str(PREF_STRING_EMAIL), u"me@example.org");
    EXPECT_EQ(Str(PREF_STRING_SECURITY_CHARACTER_NAME), u"Some Name");
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetWindowVisible(70), 0u);

    // "prefresetlocal": the stored profile is ignored, and the next save replaces it.
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    Restart();
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(Str(PREF_STRING_EMAIL), u"");
    PrefSaveLocal();
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    Restart();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(Str(PREF_STRING_EMAIL), u"");
}

// The account's options, chosen on the login screen before any account's record is there, stay
// through the end of the program, reach the account that logs in next, and leave the profile
// then; a change in the world still waiting for its write goes out as the program ends.
TEST_F(PrefLocalTest, AccountOptionsChosenBeforeALoginSurviveTheEndAndReachTheAccount) {
    constexpr uint32_t COMPASS_LOCK = 92, CLOCK = 40;
    Restart();   // no account logged in yet
    PrefSetFlag(COMPASS_LOCK, 1);
    PrefSetValue(CLOCK, 2);
    PrefFlushLocal();   // the program ends, its window closed

    Restart();
    EXPECT_EQ(PrefGetFlag(COMPASS_LOCK), 1u);
    EXPECT_EQ(PrefGetValue(CLOCK), 2u);
    // An account logs in whose record knows neither: the player's choices win.
    PrefResetAccountAndCharacter();
    PrefSetAccountData(0, nullptr);
    EXPECT_EQ(PrefGetFlag(COMPASS_LOCK), 1u);
    EXPECT_EQ(PrefGetValue(CLOCK), 2u);
    PrefFlushAccount();
    const std::vector<uint8_t> record = m_account.TakeSetData();
    ASSERT_FALSE(record.empty()) << "the account's record was not written";
    PrefResetAccountAndCharacter();
    PrefSetAccountData(uint32_t(record.size()), record.data());
    EXPECT_EQ(PrefGetFlag(COMPASS_LOCK), 1u);
    EXPECT_EQ(PrefGetValue(CLOCK), 2u);

    // In the world the player unticks it and ends the program at once.
    PrefSetFlag(COMPASS_LOCK, 0);
    PrefFlushAccount();
    const std::vector<uint8_t> unticked = m_account.TakeSetData();
    ASSERT_FALSE(unticked.empty()) << "the pending write was lost at the end";
    PrefFlushLocal();
    // The profile carries nothing more: the next start before a login shows the defaults.
    Restart();
    EXPECT_EQ(PrefGetFlag(COMPASS_LOCK), 0u);
    EXPECT_EQ(PrefGetValue(CLOCK), 0u);
    PrefResetAccountAndCharacter();
    PrefSetAccountData(uint32_t(unticked.size()), unticked.data());
    EXPECT_EQ(PrefGetFlag(COMPASS_LOCK), 0u);
    EXPECT_EQ(PrefGetValue(CLOCK), 2u);
}

// A profile written by hand or by another version: what it lacks keeps its default, what is out
// of range is clamped or taken back to the default.
TEST_F(PrefLocalTest, DamagedProfileFallsBackToDefaults) {
    char16_t path[3];
    BuildArchiveFilePath(3, path);
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"Prefs", u"ShadowQuality", 5, 0);   // table of 5
    ProfileSetUnsigned(profile, u"Prefs", u"Reflections", 0xFFFFFFFF, 0);
    ProfileSetUnsigned(profile, u"Prefs", u"UiScale", 2, 0);           // fine: value 1
    ProfileSetUnsigned(profile, u"Prefs", u"VolBackground", 500, 0);   // 0..100
    ProfileSetUnsigned(profile, u"Prefs", u"ScreenSizeX", 10, 0);      // at least 640
    ProfileSetString(profile, u"Prefs", u"VolMusic", u"loud", 0);
    ProfileSetString(profile, u"Prefs", u"Email", std::u16string(300, u'e').c_str(), 0);
    ASSERT_EQ(ProfileSave(profile, path), 1);
    HandleRelease(profile);

    Restart();
    uint32_t graphics[6];
    PrefGetRecommendedGraphics(0, graphics);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY), graphics[3]);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_REFLECTIONS), graphics[2]);
    EXPECT_EQ(PrefGetEnumValue(6), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_BACKGROUND), 0u);
    EXPECT_EQ(PrefGetValue(14), 640u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 75u);
    EXPECT_EQ(Str(PREF_STRING_EMAIL), std::u16string(PREF_STRING_CHARS - 1, u'e'));
    EXPECT_EQ(PrefGetFlag(19), 1u);
}

// With no data archive there is nothing to read or write, and saying so is no failure.
TEST_F(PrefStoreTest, NoArchiveLeavesDefaults) {
    PrefSetValue(PREF_VALUE_VOL_MASTER, 10);
    PrefSaveLocal();
    PrefTestReset();
    PrefInitialize();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
}
