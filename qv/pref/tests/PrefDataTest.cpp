/*
 * Exercises the codec that packs a store's preferences into a versioned byte record, 8 for the
 * account and 5 for a character, and applies such a record back. Tests fill s_fakeStore directly,
 * Build pulls the values out through s_ops, and Read pushes decoded values back through the
 * setters, which change the same store and log each call. Other tests skip Build and lay out bytes
 * by hand with CRecord, to pin the wire format, damaged input and the conversion of older
 * versions. Since one store serves both directions, it has to be reset between building and
 * reading, or values left over from the setup would pass for decoded ones.
 */
#include "qv/pref/PrefData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qv/const/ConstKey.h"
#include "qv/pref/tests/PrefAccountTestUtil.h"

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

namespace {

// The store as the record codec sees it, recording every setter call.
struct CFakeStore {
    // The arrays are indexed by preference number, not by the key that stands for it in a record:
    // flag 0, for example, travels as key 72.
    uint32_t flags[PREF_FLAGS];
    uint32_t codes[PREF_VALUES];
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS];
    PrefWindow windows[PREF_WINDOWS];
    uint32_t keys[KEYS];
    // Setter calls in order. Tests that write the arrays directly leave no entry here, so an empty
    // log means that the reader applied nothing.
    Calls calls;

    // Flags, codes and strings go to zero, not to the definitions' defaults, while windows and
    // keys take their real defaults. A window or key that the record leaves out therefore still
    // compares equal after a reset and a read.
    void Reset() {
        memset(flags, 0, sizeof(flags));
        memset(codes, 0, sizeof(codes));
        memset(strings, 0, sizeof(strings));
        for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
            PrefGetWindowDefault(pref, &windows[pref]);
        memcpy(keys, ConstKeyGetDefaultBindings(), sizeof(keys));
        calls.clear();
    }
};

CFakeStore s_fakeStore;

// Holds no state of its own: each method works on s_fakeStore, so tests can prepare and inspect
// the data without going through the interface. The log texts built here are compared literally
// with the expected Calls, so a change of wording has to be made in both places.
class CFakeStoreOps final : public PrefStore {
public:
    uint32_t GetFlag(uint32_t pref) override { return s_fakeStore.flags[pref]; }
    uint32_t GetValueStored(uint32_t pref) override { return s_fakeStore.codes[pref]; }
    const char16_t* GetString(uint32_t pref) override { return s_fakeStore.strings[pref]; }
    void GetWindow(uint32_t pref, PrefWindow* out) override { *out = s_fakeStore.windows[pref]; }
    const uint32_t* GetKeys() override { return s_fakeStore.keys; }
    void SetFlag(uint32_t pref, uint32_t value) override {
        s_fakeStore.flags[pref] = value;
        s_fakeStore.calls.push_back("flag " + std::to_string(pref) + "=" + std::to_string(value));
    }
    // The table is logged as one entry however many bindings changed, since the reader hands over
    // a whole table and not single pairs.
    void SetKeys(uint32_t count, const uint32_t* table) override {
        memcpy(s_fakeStore.keys, table, count * sizeof(uint32_t));
        s_fakeStore.calls.push_back("keys");
    }
    void SetString(uint32_t pref, const char16_t* text) override {
        size_t chars = std::u16string(text).size();
        // A fatal assertion returns from this method, so a string that would not fit with its
        // terminator is neither copied nor logged.
        ASSERT_LT(chars, PREF_STRING_CHARS);
        // The extra character is the terminator; the factor 2 is the size of a char16_t in bytes.
        memcpy(s_fakeStore.strings[pref], text, (chars + 1) * 2);
        s_fakeStore.calls.push_back("string " + std::to_string(pref));
    }
    void SetValueStored(uint32_t pref, uint32_t code) override {
        s_fakeStore.codes[pref] = code;
        s_fakeStore.calls.push_back("value " + std::to_string(pref) + "=" + std::to_string(code));
    }
    void SetWindow(uint32_t pref, const PrefWindow& record) override {
        s_fakeStore.windows[pref] = record;
        s_fakeStore.calls.push_back("window " + std::to_string(pref));
    }
    void ResetWindow(uint32_t pref) override {
        PrefGetWindowDefault(pref, &s_fakeStore.windows[pref]);
        s_fakeStore.calls.push_back("reset " + std::to_string(pref));
    }
};

CFakeStoreOps s_ops;

// Record building in tests: little-endian pieces appended in order.
struct CRecord {
    Bytes bytes;
    // The version always comes first, so the blocks start at offset 2, which is where Payload
    // begins its walk.
    explicit CRecord(uint32_t version) { U16(version); }
    CRecord& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first: U16(0x012C) appends 0x2C and then 0x01. U8 drops the higher bits, so v needs
    // no mask.
    CRecord& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    CRecord& Raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // The length counts the payload alone, not the three header bytes: Block('f', {1, 0xFF, 0xFF})
    // gives 'f', 3, 0, 1, 0xFF, 0xFF. Old versions have no such length, so their records are put
    // together from U8 and U16 instead.
    CRecord& Block(char tag, const Bytes& payload) {
        return U8(uint8_t(tag)).U16(uint32_t(payload.size())).Raw(payload);
    }
};

Bytes Build(uint32_t location) {
    TArray<uint8_t> out;
    PrefDataBuild(location, s_ops, &out);
    return Bytes(out.begin(), out.end());
}

// Reads from an exact-size heap copy, so that a read past the end is caught.
int Read(uint32_t location, const Bytes& record) {
    // An empty record still gets one byte of storage, so the reader sees a valid pointer with size
    // 0. The null pointer is a case of its own in RecordsThatCannotBeReadChangeNothing.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[record.size() + !record.size()]);
    if (!record.empty())
        memcpy(copy.get(), record.data(), record.size());
    return PrefDataRead(location, uint32_t(record.size()), copy.get(), s_ops);
}

// The payload of the first block with the tag in a current-version record.
Bytes Payload(const Bytes& record, char tag) {
    // Walks from header to header: 3 bytes of tag and length, then the payload. Only the header is
    // checked against the end, so this is meant for complete records from Build and not for cut
    // ones.
    for (size_t pos = 2; pos + 3 <= record.size();) {
        size_t length = record[pos + 1] | record[pos + 2] << 8;
        if (record[pos] == uint8_t(tag))
            return Bytes(record.begin() + pos + 3, record.begin() + pos + 3 + length);
        pos += 3 + length;
    }
    // A missing block and a block with an empty payload look the same to the caller. A block with
    // an empty key set differs, as it still holds its count byte 0.
    return {};
}

// Coordinates are compared exactly. The codec carries rounded whole numbers, so expected windows
// have to be given in whole numbers too.
bool SameWindow(const PrefWindow& a, const PrefWindow& b) {
    // The default-placement bit is not carried: a read record never has it.
    const uint32_t carried = ~uint32_t(PREF_WINDOW_DEFAULT_PLACEMENT);
    return (a.flags & carried) == (b.flags & carried) && a.left == b.left && a.bottom == b.bottom &&
           a.right == b.right && a.top == b.top;
}

}   // namespace

class PrefDataTest : public testing::Test {
protected:
    void SetUp() override { s_fakeStore.Reset(); }
};

// The whole store is compared after the read, not just what was changed: flags of other locations
// must have stayed 0, and windows left out of the record must still match through their defaults.
// The window figures are whole numbers whose second wire values are not negative, so nothing is
// lost to rounding or to the cut at 0.
TEST_F(PrefDataTest, AccountRecordRoundTripsEveryAccountPreference) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        s_fakeStore.flags[pref] = pref % 3 == 0 ? 1 : 0;
    // Codes of every width class: 6, 10, 18 and 34 bits.
    const uint32_t codes[][2] = {{0, 1},  {3, 18}, {4, 200}, {5, 0xFFFF}, {6, 0x12345678},
                                 {16, 2}, {17, 7}, {18, 15}, {29, 70000}, {40, 0xFFFFFFFF}};
    // Each code travels behind a 2-bit width class, followed by 4, 8, 16 or 32 bits. So 1 takes 6
    // bits, 200 takes 10, 0xFFFF takes 18 and 70000 takes 34.
    for (const auto& code : codes)
        s_fakeStore.codes[code[0]] = code[1];
    std::u16string slots = u"Slot\u00e9 order";
    memcpy(s_fakeStore.strings[1], slots.c_str(), (slots.size() + 1) * 2);
    s_fakeStore.windows[0] = {0, 5, 6, 7, 8};   // hidden
    s_fakeStore.windows[5] = {PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_RIGHT | PREF_WINDOW_ANCHOR_TOP,
                              3000, 1200, 1000, -2000};
    s_fakeStore.windows[51] = {PREF_WINDOW_SHOWN, 1, 2, 3, 4};
    s_fakeStore.keys[0] = 7;
    s_fakeStore.keys[116] = CONST_KEY_TERM - 1;
    // The copy has to be taken before the reset below, which wipes the values that the read is
    // compared with.
    CFakeStore want = s_fakeStore;

    Bytes record = Build(PREF_LOCATION_ACCT);
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[0] | record[1] << 8, 8);
    EXPECT_LE(record.size(), size_t(PREF_DATA_ACCT_MAX));
    Bytes keys = Payload(record, 'K');
    // A 16-bit count of 2, then pairs of 16-bit index and code: index 0 with code 7, and index 116
    // with 0x0129, which is 297 or CONST_KEY_TERM - 1.
    EXPECT_EQ(keys, (Bytes{2, 0, 0, 0, 7, 0, 116, 0, 0x29, 0x01}));   // only the changed entries

    s_fakeStore.Reset();
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, record), 1);
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        bool account = PrefGetFlagInfo(pref)->location == PREF_LOCATION_ACCT;
        EXPECT_EQ(s_fakeStore.flags[pref], account ? want.flags[pref] : 0u) << "flag " << pref;
    }
    for (const auto& code : codes)
        EXPECT_EQ(s_fakeStore.codes[code[0]], code[1]) << "value " << code[0];
    EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), slots);
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (PrefGetWindowInfo(pref)->location == PREF_LOCATION_ACCT) {
            EXPECT_TRUE(SameWindow(s_fakeStore.windows[pref], want.windows[pref]))
                << "window " << pref;
        }
    }
    EXPECT_EQ(memcmp(s_fakeStore.keys, want.keys, sizeof(want.keys)), 0);
    // Windows shown at the default placement are not in the record and stay untouched.
    for (const std::string& call : s_fakeStore.calls)
        EXPECT_NE(call, "window 1");
}

TEST_F(PrefDataTest, CharacterRecordHoldsOnlyCharacterPreferences) {
    s_fakeStore.flags[11] = 1;   // character
    s_fakeStore.flags[49] = 1;
    s_fakeStore.flags[0] = 1;   // account: not in the record
    s_fakeStore.windows[93] = {PREF_WINDOW_SHOWN, 1, 2, 3, 4};
    s_fakeStore.keys[3] = 1;
    Bytes record = Build(PREF_LOCATION_CHAR);
    EXPECT_EQ(record[0] | record[1] << 8, 5);
    EXPECT_TRUE(Payload(record, 'K').empty());
    EXPECT_EQ(Payload(record, 's'), Bytes{});
    // The value block is written even with nothing in it: its payload is the single count byte 0,
    // an empty key set.
    EXPECT_EQ(Payload(record, 'v'), Bytes{0});
    s_fakeStore.Reset();
    ASSERT_EQ(Read(PREF_LOCATION_CHAR, record), 1);
    EXPECT_EQ(s_fakeStore.flags[11], 1u);
    EXPECT_EQ(s_fakeStore.flags[49], 1u);
    EXPECT_EQ(s_fakeStore.flags[12], 0u);
    EXPECT_EQ(s_fakeStore.flags[0], 0u);
    EXPECT_TRUE(SameWindow(s_fakeStore.windows[93], {PREF_WINDOW_SHOWN, 1, 2, 3, 4}));

    // The character's message has room for 256 bytes: what is built is handed over as it is.
    static Bytes s_sent;
    // The sender is a plain function without captures, which is why s_sent is static. It is taken
    // out again after the write, since it is held outside this test and would otherwise still be
    // called by later ones.
    PrefSetCharacterDataSender([](uint32_t bytes, const void* data) {
        s_sent.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    });
    EXPECT_EQ(PrefDataWrite(PREF_LOCATION_CHAR, s_ops), 1u);
    PrefSetCharacterDataSender(nullptr);
    EXPECT_EQ(s_sent, Build(PREF_LOCATION_CHAR));
    CPrefTestAccount account;
    account.Open();
    EXPECT_EQ(PrefDataWrite(PREF_LOCATION_ACCT, s_ops), 1u);
    EXPECT_EQ(account.TakeSetData(), Build(PREF_LOCATION_ACCT));
    account.Close();
}

// A window record is a flag byte and two values per axis, horizontal first. Bit 0x20 says that the
// horizontal pair is in bytes, bit 0x40 the same for the vertical pair; without its bit a pair
// takes two 16-bit words.
TEST_F(PrefDataTest, CompactWindowRecordsTakeBytesOrWords) {
    struct Case {
        PrefWindow window;
        Bytes wire;
        PrefWindow back;   // what reading gives: a negative second value was written as 0
    };
    const uint32_t LB = PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM;
    const uint32_t RT = PREF_WINDOW_ANCHOR_RIGHT | PREF_WINDOW_ANCHOR_TOP;
    // With an anchored side the pair is that side and the distance to the other: left 10 and right
    // 110 give 10, 100. Without an anchor it is the near side and the sum of both: 10 and 30 give
    // 10, 40. In the third case right rounds to 300 and left to 500, so words 300 and 200 are
    // written; the vertical pair is top -100 as byte 0x9C, and the distance -200 + 100 = -100
    // becomes 0, so bottom reads back as -100. In the last, the sum -127 becomes 0, and reading
    // gives right = 0 + 127.
    const Case cases[] = {
        {{LB, 10, 20, 110, 70}, {0x67, 10, 100, 20, 50}, {LB, 10, 20, 110, 70}},
        {{PREF_WINDOW_SHOWN, 10, 20, 30, 40}, {0x61, 10, 40, 20, 60}, {1, 10, 20, 30, 40}},
        {{RT, 500.4f, -200, 299.6f, -100},
         {0x58, 0x2C, 0x01, 0xC8, 0x00, 0x9C, 0x00},
         {RT, 500, -100, 300, -100}},
        {{0, -127, 0, 0, 0}, {0x40, 0x81, 0xFF, 0, 0, 0, 0}, {0, -127, 0, 127, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.window.flags << " left " << c.window.left);
        s_fakeStore.Reset();
        s_fakeStore.windows[93] = c.window;
        Bytes payload = Payload(Build(PREF_LOCATION_CHAR), 'w');
        // One count byte, a 12-byte key set and one window record: the other character windows are
        // at their defaults and take no space.
        ASSERT_EQ(payload.size(), 1 + 12 + c.wire.size());
        EXPECT_EQ(payload[0], 12);   // keys up to 95
        // Window 93 travels as key 94, which is bit 6 of set byte 11, and so payload[12] == 0x40.
        EXPECT_EQ(payload[1 + 94 / 8], 1 << (94 % 8));
        EXPECT_EQ(Bytes(payload.begin() + 13, payload.end()), c.wire);
        s_fakeStore.Reset();
        ASSERT_EQ(Read(PREF_LOCATION_CHAR, CRecord(5).Block('w', payload).bytes), 1);
        EXPECT_TRUE(SameWindow(s_fakeStore.windows[93], c.back));
    }
}

// The count includes the terminator, so 3 characters give count 4 and an empty string gives 1. A
// byte holds at most 255, which leaves 254 characters: a text of 255 loses its last one and is
// still terminated.
TEST_F(PrefDataTest, StringsAreCountedAndCutToFitTheCountByte) {
    struct Case {
        size_t chars;
        uint8_t count;
        size_t back;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{3, 4, 3}, Case{254, 255, 254}, Case{255, 255, 254}}) {
        SCOPED_TRACE(c.chars);
        s_fakeStore.Reset();
        std::u16string text(c.chars, u'x');
        memcpy(s_fakeStore.strings[1], text.c_str(), (c.chars + 1) * 2);
        Bytes payload = Payload(Build(PREF_LOCATION_ACCT), 's');
        ASSERT_EQ(payload.size(), 1 + c.count * 2u);
        EXPECT_EQ(payload[0], c.count);
        EXPECT_EQ(payload[payload.size() - 2] | payload.back(), 0);   // terminated
        s_fakeStore.Reset();
        ASSERT_EQ(Read(PREF_LOCATION_ACCT, CRecord(8).Block('s', payload).bytes), 1);
        EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), std::u16string(c.back, u'x'));
    }
}

// A server's record is not trusted to terminate its strings or to hold what its counts say.
TEST_F(PrefDataTest, StringsFromARecordAreTerminatedByTheReader) {
    // The count covers three units with no terminator among them. The last one gives way to the
    // terminator, hence "ab" and not "abc".
    Bytes unterminated = {3, 'a', 0, 'b', 0, 'c', 0};
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, CRecord(8).Block('s', unterminated).bytes), 1);
    EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), u"ab");

    s_fakeStore.Reset();
    // Count 0 is not the empty string, which is written as count 1 with a lone terminator.
    Bytes keep = {0};   // count 0 leaves the string as it is
    memcpy(s_fakeStore.strings[1], u"old", 8);
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, CRecord(8).Block('s', keep).bytes), 1);
    EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), u"old");

    // The count asks for 400 bytes where 4 are left. There is no reset before this step, so "old"
    // from the step above shows that a failed read does not touch the string.
    Bytes overlong = {200, 'a', 0, 'b', 0};
    EXPECT_EQ(Read(PREF_LOCATION_ACCT, CRecord(8).Block('s', overlong).bytes), 0);
    EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), u"old");
}

// These records fail on their version or in a converter, before any setter is called. That differs
// from a damaged record of the current version, where the blocks already read stay applied.
TEST_F(PrefDataTest, RecordsThatCannotBeReadChangeNothing) {
    struct Case {
        uint32_t location;
        Bytes record;
        const char* why;
    };
    const Case cases[] = {
        {PREF_LOCATION_ACCT, {}, "empty"},
        {PREF_LOCATION_ACCT, {8}, "shorter than the version"},
        {PREF_LOCATION_ACCT, CRecord(9).Block('f', {1, 0xFF, 0xFF}).bytes, "newer"},
        {PREF_LOCATION_ACCT, CRecord(0).Block('f', {1, 0xFF, 0xFF}).bytes, "no converter"},
        {PREF_LOCATION_CHAR, CRecord(1).U8(0xFF).bytes, "no converter"},
        {PREF_LOCATION_CHAR, CRecord(6).bytes, "newer"},
        {PREF_LOCATION_ACCT, CRecord(1).U8('z').U16(0).bytes, "a converter refuses it"},
        {PREF_LOCATION_CHAR, CRecord(2).U8(7).U8(1).bytes, "half a pair"},
        {PREF_LOCATION_ACCT, CRecord(3).U8('f').U8(2).U16(0xFFFF).bytes, "short for its converter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        s_fakeStore.Reset();
        EXPECT_EQ(Read(c.location, c.record), 0);
        EXPECT_EQ(s_fakeStore.calls, Calls{});
    }
    EXPECT_EQ(PrefDataRead(PREF_LOCATION_ACCT, 4, nullptr, s_ops), 0);
}

TEST_F(PrefDataTest, DamagedBlocksStopTheReadingKeepingWhatCameBefore) {
    // Flag key 72 (flag 0) is set by the first block in each record.
    Bytes setFlag0(33, 0);
    // The count 16 is the size in bytes of each of the two key sets that follow, so the second set
    // starts at offset 17 and the payload is 33 bytes. Key 72 is bit 0 of byte 9 in both.
    setFlag0[0] = 16;
    setFlag0[1 + 72 / 8] = setFlag0[17 + 72 / 8] = 1 << (72 % 8);
    // Key 33 (value 29) with class 0 and code 5; key 21 is a local value, read and ignored.
    const Bytes value29 = {8, 0, 0, 0x20, 0, 0x02, 0, 0, 0, 0x14, 0x01};
    struct Case {
        Bytes record;
        int result;
        Calls calls;
        const char* why;
    };
    // Set bits are served in ascending key order and the value stream is read from the lowest bit
    // up. In value29, 0x14 holds class 0 and code 5 for key 21, which has no effect; its top two
    // bits are class 0 for key 33, and the low four bits of 0x01 are code 1, hence "value 29=1".
    // The result tells damage from tolerance: a known block that runs short gives 0, while an
    // unknown one, even with a length past the end, still gives 1. A bad key pair gives 0, yet the
    // pairs before it are handed over in a single "keys" call.
    const Case cases[] = {
        {CRecord(8)
             .Block('f', setFlag0)
             .Block('z', {1, 2, 3})
             .Block('v', {8, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x14})
             .bytes,
         1,
         {"flag 0=1"},
         "an unknown block is skipped; the value of key 46 belongs to nothing"},
        {CRecord(8)
             .Block('f', setFlag0)
             .Block('K', {3, 0, 1, 0, 5, 0, 2, 0, 6, 0, 117, 0, 9, 0})
             .Block('f', {1, 0xFF, 0})
             .bytes,
         0,
         {"flag 0=1", "keys"},
         "a key index of 117 ends the pairs and the reading"},
        {CRecord(8).Block('f', setFlag0).Block('f', {16, 1, 2}).Block('f', {1, 0xFF, 0}).bytes,
         0,
         {"flag 0=1"},
         "sets shorter than their count"},
        {CRecord(8).Block('f', setFlag0).Block('v', {8, 0, 0, 0x20}).bytes,
         0,
         {"flag 0=1"},
         "a key set past the end"},
        {CRecord(8).Block('f', setFlag0).Block('v', {8, 0, 0, 0x20, 0, 0, 0, 0, 0}).bytes,
         0,
         {"flag 0=1"},
         "the bit stream runs out"},
        {CRecord(8).Block('v', value29).Block('f', setFlag0).bytes,
         1,
         {"value 29=1", "flag 0=1"},
         "a value takes its bits and the next block follows its bytes"},
        {CRecord(8).Block('w', {4, 0x02, 0, 0, 0, 0x61, 1}).bytes, 0, {}, "a cut window record"},
        {CRecord(8).Block('f', setFlag0).U8('f').bytes, 0, {"flag 0=1"}, "a tag without length"},
        {CRecord(8).Block('f', setFlag0).U8('z').U16(500).U8(1).bytes,
         1,
         {"flag 0=1"},
         "an unknown block longer than the record ends it"},
        {CRecord(8).Block('f', {0}).Block('v', {0}).Block('w', {0}).bytes, 1, {}, "empty sets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        s_fakeStore.Reset();
        EXPECT_EQ(Read(PREF_LOCATION_ACCT, c.record), c.result);
        EXPECT_EQ(s_fakeStore.calls, c.calls);
    }
    EXPECT_EQ(s_fakeStore.keys[0], ConstKeyGetDefaultBindings()[0]);
}

TEST_F(PrefDataTest, KeyBindingsApplyOnlyToTheAccount) {
    const Bytes pairs = {2, 0, 1, 0, 5, 0, 2, 0, 6, 0};
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, CRecord(8).Block('K', pairs).bytes), 1);
    EXPECT_EQ(s_fakeStore.keys[1], 5u);
    EXPECT_EQ(s_fakeStore.keys[2], 6u);
    EXPECT_EQ(s_fakeStore.keys[3], ConstKeyGetDefaultBindings()[3]);
    s_fakeStore.Reset();
    // The same pairs in a character's record are passed over without an error: the read still
    // returns 1, but no setter is called.
    Bytes record = CRecord(5).Block('K', pairs).Block('k', {1, 4, 9}).bytes;
    ASSERT_EQ(Read(PREF_LOCATION_CHAR, record), 1);
    EXPECT_EQ(s_fakeStore.calls, Calls{});
}

// Every cut of a full record is read without reading past its end.
TEST_F(PrefDataTest, EveryTruncationOfARecordIsReadSafely) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        s_fakeStore.flags[pref] = 1;
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
        s_fakeStore.codes[pref] = pref * 1000;
    memcpy(s_fakeStore.strings[1], u"abc", 8);
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        s_fakeStore.windows[pref] = {pref & 1, float(pref), 1, 2, 3};
    s_fakeStore.keys[5] = 1;
    const Bytes full = Build(PREF_LOCATION_ACCT);
    std::vector<size_t> boundaries;
    // Collects where each block starts, beginning with offset 2. A cut there leaves only whole
    // blocks and so reads as 1; the cut at 2 itself leaves a bare version, which is a valid record
    // with nothing in it.
    for (size_t pos = 2; pos < full.size(); pos += 3 + (full[pos + 1] | full[pos + 2] << 8))
        boundaries.push_back(pos);
    EXPECT_EQ(boundaries.size(), 5u);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        s_fakeStore.Reset();
        bool boundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        Bytes cutRecord(full.begin(), full.begin() + cut);
        EXPECT_EQ(Read(PREF_LOCATION_ACCT, cutRecord), boundary ? 1 : 0)
            << cut;   // a cut inside a block breaks it
        // 2 bytes of version, 3 of block header and 33 of flag payload. From there on the flags
        // have been applied, even if a later block is broken and the result is 0.
        if (cut > 2 + 3 + 33) {
            EXPECT_FALSE(s_fakeStore.calls.empty()) << cut;   // the whole flag block was applied
        }
    }
    s_fakeStore.Reset();
    EXPECT_EQ(Read(PREF_LOCATION_ACCT, full), 1);
}

TEST_F(PrefDataTest, OldAccountRecordsAreConverted) {
    // Version 1: a flag word (keys 3 to 6, key 6 inverted) and short key pairs.
    Bytes v1 = CRecord(1).U8('f').U16(0x18).U8('k').U8(1).U8(2).U8(9).bytes;
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, v1), 1);
    EXPECT_EQ(s_fakeStore.flags[23], 1u);   // key 3
    EXPECT_EQ(s_fakeStore.flags[47], 1u);   // key 4
    EXPECT_EQ(s_fakeStore.flags[22], 0u);   // key 5
    EXPECT_EQ(s_fakeStore.flags[48], 0u);   // key 6 is a character flag
    EXPECT_EQ(s_fakeStore.keys[2], 9u);

    // Version 3: windows 44 to 72 are hidden by the conversion; blocks gain their lengths.
    s_fakeStore.Reset();
    Bytes set(8, 0);
    set[49 / 8] |= 1 << (49 % 8);   // window 0
    set[23 / 8] |= 1 << (23 % 8);   // window 44
    CRecord v3(3);
    v3.U8('s').U8(2).U8('Q').U8(0).U8(0).U8(0);
    // Window records follow in key order, not in the order in which the bits were set above: the
    // first belongs to key 23 (window 44), the second to key 49 (window 0). Both have 0x61, so
    // both are stored as shown, and only window 44 loses that bit. Without an anchor the second
    // value is a sum: 1, 2, 3, 4 gives left 1, right 2 - 1 = 1, bottom 3 and top 4 - 3 = 1.
    v3.U8('w').U8(8).Raw(set).Raw({0x61, 1, 2, 3, 4}).Raw({0x61, 5, 6, 7, 8});
    ASSERT_EQ(Read(PREF_LOCATION_ACCT, v3.bytes), 1);
    EXPECT_EQ(std::u16string(s_fakeStore.strings[1]), u"Q");
    EXPECT_TRUE(SameWindow(s_fakeStore.windows[44], {0, 1, 3, 1, 1}));
    EXPECT_TRUE(SameWindow(s_fakeStore.windows[0], {PREF_WINDOW_SHOWN, 5, 7, 1, 1}));

    // Versions 4 to 7 reset the windows each of them got wrong.
    struct Case {
        uint32_t version;
        Calls resets;
    };
    // The resets do not add up over the versions: a record of version 4 resets 18 and 56 but not
    // window 7, which belongs to version 5.
    const Case cases[] = {
        {4, {"reset 18", "reset 56"}},
        {5, {"reset 7"}},
        {6, {"reset 73"}},
        {7, {"reset 55"}},
        {8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        s_fakeStore.Reset();
        ASSERT_EQ(Read(PREF_LOCATION_ACCT, CRecord(c.version).Block('f', {0}).bytes), 1);
        EXPECT_EQ(s_fakeStore.calls, c.resets);
    }
    // A record that breaks keeps its windows as read.
    s_fakeStore.Reset();
    // The flag block claims sets of 4 bytes and holds none, so the read fails. The resets belong
    // to a successful read and do not happen here.
    EXPECT_EQ(Read(PREF_LOCATION_ACCT, CRecord(4).Block('f', {4}).bytes), 0);
    EXPECT_EQ(s_fakeStore.calls, Calls{});
}

TEST_F(PrefDataTest, OldCharacterRecordsAreConverted) {
    // Key 6 is flag 48 and key 7 flag 49 of the character.
    struct Case {
        Bytes record;
        uint32_t flag48, flag49;
    };
    // In version 2 a flag byte is followed directly by key pairs; 7 covers three flags, none of
    // them key 6 or 7. In version 3 the word 0xC0 holds both keys. Version 4 has two words, and
    // key 7 is in 0xC0 but not in 0x40, so only flag 48 ends up as 1.
    const Case cases[] = {
        {CRecord(2).U8(7).U8(1).U8(2).bytes, 0, 0},   // its flags are keys 3 to 5
        {CRecord(3).U8('f').U16(0xC0).U8('k').U8(1).U8(1).U8(2).bytes, 1, 1},
        {CRecord(4)
             .U8('f')
             .U16(0xC0)
             .U16(0x40)
             .U8('k')
             .U8(1)
             .U8(1)
             .U8(2)
             .U8('w')
             .U8(1)
             .U8(0)
             .Raw({0x60, 1, 2, 3, 4})
             .bytes,
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record[0]);
        s_fakeStore.Reset();
        ASSERT_EQ(Read(PREF_LOCATION_CHAR, c.record), 1);
        EXPECT_EQ(s_fakeStore.flags[48], c.flag48);
        EXPECT_EQ(s_fakeStore.flags[49], c.flag49);
        // rfind with position 0 can match only at the start, so this tests for the prefix "flag ".
        for (const std::string& call : s_fakeStore.calls)
            EXPECT_EQ(call.rfind("flag ", 0), 0u) << call;   // keys and windows are dropped
    }
    s_fakeStore.Reset();
    EXPECT_EQ(Read(PREF_LOCATION_CHAR, CRecord(4).U8('z').bytes), 0);
}
