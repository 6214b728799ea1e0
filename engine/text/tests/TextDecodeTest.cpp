// Decoding through the text cache: string-file entries, polling of missing files, keyed entries,
// expiry, cancelling, and what damaged files and hostile coded strings come to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/crypt/Crypt.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The string files of the tests are in the file double by pseudo path, opened while present;
// the downloads the cache asks for are recorded.
std::vector<uint32_t>* s_downloads = nullptr;

// Notes the request and supplies nothing, so a file stays missing until the test itself calls Put.
void FakeDownload(uint32_t fileId) {
    s_downloads->push_back(fileId);
}

// The buffer holds two path characters and the terminator; the return converts it to a string that
// ends at the terminator.
std::u16string FilePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// File ids of the tests: language * 0x100 + 0x7000 + file index.
uint32_t FileId(uint32_t language, uint32_t file) {
    // Language 3, file 1 gives 0x7000 + 0x300 + 1 = 0x7301.
    return 0x7000 + language * 0x100 + file;
}

// Puts the six-byte header before the data. The size field counts the header too and is stored low
// byte first, as is the base: four data bytes give a size of 10, stored as 0A 00. Just the low 16
// bits of the size are kept, so the data must stay small enough for them.
Bytes Entry(uint16_t base, uint8_t bits, const Bytes& data) {
    uint32_t bytes = uint32_t(data.size()) + 6;
    Bytes entry(bytes);
    const uint8_t header[6] = {
        uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(base), uint8_t(base >> 8), bits, 0};
    std::copy(std::begin(header), std::end(header), entry.begin());
    std::copy(data.begin(), data.end(), entry.begin() + 6);
    return entry;
}

Bytes Utf16(const std::u16string& text) {
    Bytes data;
    for (char16_t ch : text) {
        data.push_back(uint8_t(ch));
        data.push_back(uint8_t(ch >> 8));
    }
    return Entry(0, 16, data);
}

// Codes of `bits` bits, least significant bit first.
Bytes Packed(uint16_t base, uint8_t bits, const std::vector<uint32_t>& codes) {
    // Rounds up to whole bytes: three 6-bit codes are 18 bits and take 3 bytes. The spare bits
    // stay zero.
    Bytes data((codes.size() * bits + 7) / 8);
    // Bit b of code i lands at bit i * bits + b of the stream, so a code may straddle two bytes:
    // at 6 bits, code 1 covers bits 6 to 11, the top two of byte 0 and the low four of byte 1.
    for (size_t i = 0; i < codes.size(); ++i)
        for (uint32_t b = 0; b < bits; ++b)
            if (codes[i] >> b & 1)
                data[(i * bits + b) / 8] |= uint8_t(1 << ((i * bits + b) % 8));
    return Entry(base, bits, data);
}

// Encrypts the entry's characters and leaves its six header bytes readable, so size, base and
// width can still be checked without the key. The key goes in low byte first and is folded before
// the cipher is made. RC4 keeps the length, so the result fits back over the plain data.
Bytes Keyed(const std::u16string& text, uint64_t key) {
    Bytes entry = Utf16(text);
    uint8_t keyBytes[8];
    for (int i = 0; i < 8; ++i)
        keyBytes[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> folded, out;
    CptKeyFold(CRYPT_RC4, 0, 8, keyBytes, &folded);
    HCryptKey cipher = CptKeyCreate(CRYPT_RC4, folded.Count(), folded.Ptr());
    CptKeyProcess(cipher, &out, uint32_t(entry.size() - 6), entry.data() + 6);
    HandleRelease(cipher);
    std::copy(out.begin(), out.end(), entry.begin() + 6);
    return entry;
}

// A whole file: the given entries by index in the file, empty ones elsewhere.
Bytes File(const std::map<uint32_t, Bytes>& entries) {
    // Entries lie back to back with no table of offsets, so each index needs an entry, if just an
    // empty one of six bytes; leaving one out would shift all later strings by one.
    Bytes file;
    for (uint32_t index = 0; index < TEXT_STRINGS_PER_FILE; ++index) {
        auto found = entries.find(index);
        Bytes entry = found != entries.end() ? found->second : Entry(0, 16, {});
        file.insert(file.end(), entry.begin(), entry.end());
    }
    return file;
}

// A coded string's words for a value (base 0x7F00, most significant digit first).
void PushValue(std::u16string* words, uint64_t value, bool key = false) {
    // Digits are collected from the least significant up and written out in reverse, each but the
    // last with WORD_BIT_MORE. The value 0x7F00 gives digits 0 and 1, written as 1 with the bit
    // and then 0 without it. The loop runs once even for zero, which so still gets a word.
    std::vector<char16_t> digits;
    do {
        digits.push_back(char16_t(value % 0x7F00));
        value /= 0x7F00;
    } while (value);
    if (key && digits.size() < 2)
        digits.push_back(0);   // a key always has a leading digit word
    for (size_t i = digits.size(); i-- > 0;)
        words->push_back(char16_t(WORD_VALUE_BASE + digits[i] + (i ? WORD_BIT_MORE : 0)));
}

// One delivery, with its own copy of the text so that it can be compared after the result function
// has returned.
struct CResult {
    uintptr_t param;
    std::u16string text;
};
// Points at the running fixture's m_results. Result functions are plain functions with no access
// to the fixture, so they reach it through this pointer, which is valid from SetUp to TearDown.
std::vector<CResult>* s_results = nullptr;

void Record(uintptr_t param, const char16_t* text) {
    s_results->push_back({param, text});
}

class TextDecodeTest : public testing::Test {
protected:
    // Leaves a clean cache in which languages 0 and 3 have three files each, all missing until Put
    // adds them. It doesn't empty m_downloads or m_results, which matters to a test that calls it
    // again.
    void SetUp() override {
        s_downloads = &m_downloads;
        s_results = &m_results;
        TextTestResetContext();
        TestFilesInstall();
        TextSetDownloadFunc(FakeDownload, TEXT_STRINGS_PER_FILE);
        for (uint32_t language : {0u, 3u}) {
            std::vector<std::u16string> paths;
            for (uint32_t file = 0; file < 3; ++file)
                paths.push_back(FilePath(FileId(language, file)));
            // The pointers are taken once all paths are in place; adding another path could move
            // the strings and leave earlier pointers dangling.
            std::vector<const char16_t*> table;
            for (const std::u16string& path : paths)
                table.push_back(path.c_str());
            TextSetLanguageFiles(language, uint32_t(table.size()), table.data());
        }
    }
    // The recording pointers are cleared last, because FakeDownload and Record use them without a
    // check.
    void TearDown() override {
        TextTestResetContext();
        TextRecycleBuffers();
        TestFilesRemove();
        s_downloads = nullptr;
        s_results = nullptr;
    }
    // The map's keys are indexes within the file, not string ids: with 1024 strings to a file, id
    // 1234 is index 210 of file 1.
    void Put(uint32_t language, uint32_t file, const std::map<uint32_t, Bytes>& entries) {
        TestFilesAdd(FilePath(FileId(language, file)), File(entries));
    }
    // Counts attempts, including those that find no file, which is what lets a test see the
    // polling.
    uint32_t Opens(uint32_t language, uint32_t file) {
        return TestFilesOpenCount(FilePath(FileId(language, file)));
    }
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const CResult& result : m_results)
            texts.push_back(result.text);
        return texts;
    }

    std::vector<uint32_t> m_downloads;
    std::vector<CResult> m_results;
};

// The file is there from the start, so the result arrives before TextDecode returns and no
// TextUpdate is needed.
TEST_F(TextDecodeTest, CachedStringIsDeliveredInsideTextDecode) {
    Put(0, 1, {{1234 - 1024, Utf16(u"Level %num1%")}});
    TextDecode(TextEncodeParams(1234, 1, 5u, 0), Record, 1);
    ASSERT_EQ(Texts(), std::vector<std::u16string>{u"Level 5"});
    // The download function is called for the file even though it could be opened at once.
    EXPECT_EQ(m_downloads, std::vector<uint32_t>{FileId(0, 1)});
    TextDecode(TextEncodeParams(1234, 1, 1234567u, 0), Record, 2);   // from the cache now
    ASSERT_EQ(m_results.size(), 2u);
    EXPECT_EQ(m_results[1].text, u"Level 1,234,567");
    // Still a single open after two decodes, so the second text was built from the cached template
    // with its own number.
    EXPECT_EQ(Opens(0, 1), 1u);
}

TEST_F(TextDecodeTest, NestedStringsDecodeInSteps) {
    Put(0, 1, {{1, Utf16(u"[an] %str1% in %str2%")}, {2, Utf16(u"apple")}});
    Put(0, 2, {{0, Utf16(u"Town")}});
    // Ids 1026 and 2048 are index 2 of file 1 and index 0 of file 2, so one request draws on two
    // files. Parameters 10 and 11 fill %str1% and %str2%, and [an] is settled by the text that
    // follows it, here "apple".
    TextDecode(TextEncodeParams(1025, 10, TextEncode(1026), 11, TextEncode(2048), 0), Record, 1);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"an apple in Town"});
}

TEST_F(TextDecodeTest, MissingFileIsAskedForOnceAndPolledSlowerAfterAWhile) {
    TextDecode(TextEncode(5), Record, 1);
    // The 0 stands for the attempt made by TextDecode itself; the loop adds the later ones.
    std::vector<uint32_t> polledAt = {0};
    for (uint32_t ms = 1; ms <= 1024; ++ms) {
        // Stepping one millisecond at a time and comparing the open count around each update gives
        // the exact time of each poll.
        uint32_t before = Opens(0, 0);
        TextUpdate(1);
        if (Opens(0, 0) != before)
            polledAt.push_back(ms);
    }
    // The first update still finds the record unwaited; then 32-ms steps up to 256 ms of waiting,
    // 128-ms steps after.
    std::vector<uint32_t> want = {0,   1,   32,  64,  96,  128, 160, 192,
                                  224, 256, 384, 512, 640, 768, 896, 1024};
    EXPECT_EQ(polledAt, want);
    EXPECT_EQ(m_downloads, std::vector<uint32_t>{FileId(0, 0)});
    EXPECT_TRUE(m_results.empty());

    Put(0, 0, {{5, Utf16(u"Here")}});
    // The last poll was at 1024 ms and the next is due at 1152, so up to 128 updates may pass
    // before the new file is noticed.
    for (uint32_t ms = 0; ms < 128 && m_results.empty(); ++ms)
        TextUpdate(1);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Here"});
    EXPECT_EQ(m_downloads.size(), 1u);
}

TEST_F(TextDecodeTest, KeyedEntryReadsOnlyUnderItsKey) {
    const uint64_t key = 0x1122334455667788ull;
    Put(0, 1, {{1500 - 1024, Keyed(u"Secret %num1%", key)}});
    // Builds the coded string by hand: the id in one word, the 64-bit key in five, then parameter
    // 1 with the value 7 and the end mark. The key must come directly after the id it belongs to.
    std::u16string words;
    PushValue(&words, 1500);
    PushValue(&words, key, true);
    words += {char16_t(WORD_VALUE_BASE + 1), char16_t(WORD_VALUE_BASE + 7), TERM_FINAL};
    ASSERT_TRUE(TextValidateCoded(words.c_str()));
    TextDecode(words.c_str(), Record, 1);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Secret 7"});
}

TEST_F(TextDecodeTest, EntriesUnpackByWidthAndBase) {
    struct Case {
        const char* what;
        Bytes entry;
        std::u16string want;
    };
    // Codes from 32 up stand for base + code - 32: 0x41 over base 0 is 0x21, "!", and 40 over
    // 0x3040 is 0x3048. Lower codes come from a table, where 8, 9, 10 and 12 are s, t, r and u.
    // Width 16 with base 0 is plain UTF-16 if the data has an even size; the third case has three
    // bytes and is read as codes instead.
    const Case cases[] = {
        {"UTF-16", Utf16(u"Hi"), u"Hi"},
        {"empty", Entry(0, 16, {}), u""},
        {"16 bits, odd size: codes", Entry(0, 16, {0x41, 0x00, 0x00}), u"!"},
        {"7-bit table codes", Packed(0, 7, {8, 9, 10, 0}), u"str"},
        {"based code", Packed(0x3040, 6, {40}), u"\u3048"},
        {"ends at its first NUL", Packed(0, 5, {12, 0, 13}), u"u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted entry returns its full size, the distance to the next entry; a refused one
        // returns 0.
        ASSERT_EQ(TextEntryCheck(c.entry.data(), uint32_t(c.entry.size()), 0), c.entry.size());
        TArray<uint8_t> scratch;
        TextBuffer text;
        TextEntryDecode(c.entry.data(), 0, &scratch, &text);
        EXPECT_EQ(std::u16string(text.Ptr()), c.want);
    }
}

TEST_F(TextDecodeTest, InvalidEntriesAreRefusedWithoutStickingOrDividing) {
    struct Case {
        const char* what;
        Bytes entry;
        uint32_t available;   // bytes of the file from the entry on; 0: the entry's own
    };
    // Both start as sound empty entries of size 6. A size of 0 would keep a walk through the file
    // on the same entry for good, and 5 is less than the header itself.
    Bytes bytesZero = Entry(0, 16, {}), bytesFive = Entry(0, 16, {});
    bytesZero[0] = 0;
    bytesFive[0] = 5;
    // Widths outside 1 to 16 are refused. The last two entries are sound but cut short: "abc"
    // takes 12 bytes and has 9, and the bare header takes 6 and has 5.
    const Case cases[] = {
        {"width 0", Packed(0, 0, {}), 0},   {"width 17", Packed(0, 17, {1}), 0},
        {"bytes 0", bytesZero, 0},          {"bytes 5", bytesFive, 0},
        {"past the end", Utf16(u"abc"), 9}, {"header cut", Utf16(u""), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t available = c.available ? c.available : uint32_t(c.entry.size());
        EXPECT_EQ(TextEntryCheck(c.entry.data(), available, 0), 0u);
        if (c.available)
            continue;   // the entry itself is sound; only its file was too short

        // In a file: the walk stops there, logged, and the file's waiting requests stay waiting.
        TextTestResetContext();
        // Registers the language files and the download function anew, since the reset drops what
        // earlier cases cached or left waiting.
        SetUp();
        Put(0, 0, {{3, Utf16(u"Before")}, {5, c.entry}});
        CTestLogLines log;
        TextDecode(TextEncode(3), Record, 1);
        // String 3 lies before the damaged entry and was read, yet its request isn't answered in
        // this pass.
        EXPECT_TRUE(m_results.empty());
        std::vector<std::u16string> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(u"Invalid text string file data at language 0 string 5"),
                  std::u16string::npos);
        // A later request finds the entry read before the fault and answers both.
        TextDecode(TextEncode(3), Record, 2);
        EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Before", u"Before"}));
        // SetUp leaves the results alone, so they are emptied here for the next case.
        m_results.clear();
    }
}

TEST_F(TextDecodeTest, IdleStringsExpireAfterAMinute) {
    Put(0, 0, {{7, Utf16(u"Seven")}});
    TextDecode(TextEncode(7), Record, 1);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(TextTestCachedStrings(), 1u);
    // The limit is exact: after 60000 ms of idling the string is still held, and one more
    // millisecond drops it.
    TextUpdate(60000);
    EXPECT_EQ(TextTestCachedStrings(), 1u);
    TextUpdate(1);
    EXPECT_EQ(TextTestCachedStrings(), 0u);
}

// Cancels another request from inside a delivery, so the cache must cope with its list of requests
// changing while it works through it.
void CancelPairTwo(uintptr_t param, const char16_t* text) {
    Record(param, text);
    TextDecodeCancel(Record, 2);
    TextDecodeCancel(Record, 99);   // no such request
}

// All three requests wait on string 9, whose file is missing. Request 1 is cancelled from outside
// before the file arrives, and request 2 from inside the delivery of request 3.
TEST_F(TextDecodeTest, CancelledRequestsFinishSilently) {
    TextDecode(TextEncodeParams(9, 1, 1u, 0), Record, 1);
    TextDecode(TextEncodeParams(9, 1, 2u, 0), Record, 2);
    TextDecode(TextEncodeParams(9, 1, 3u, 0), CancelPairTwo, 3);
    TextDecodeCancel(Record, 1);
    TextDecodeCancel(Record, 42);   // no such request
    Put(0, 0, {{9, Utf16(u"n=%num1%")}});
    // One update of 32 ms is enough for the waiting file to be tried again.
    TextUpdate(32);
    // The requests of one string are answered last asked first: 3 cancels 2 before its turn.
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].param, 3u);
    EXPECT_EQ(m_results[0].text, u"n=3");
    // Cancelling the pair of a finished request is harmless too.
    TextDecode(TextEncodeParams(9, 1, 4u, 0), CancelPairTwo, 5);
    TextDecodeCancel(CancelPairTwo, 5);
    ASSERT_EQ(m_results.size(), 2u);
    EXPECT_EQ(m_results[1].text, u"n=4");
}

// Decodes string 9 again from inside a delivery of string 9, and cancels its own pair.
void DecodeAgainAndCancelSelf(uintptr_t param, const char16_t* text) {
    // Only the call with 10 decodes again, and that inner request goes to Record, so the nesting
    // stops after one level. The cancel comes first, while the request being delivered is its own.
    Record(param, text);
    TextDecodeCancel(DecodeAgainAndCancelSelf, param);
    if (param == 10)
        TextDecode(TextEncodeParams(9, 1, 11u, 0), Record, 11);
}

// Request 10 was asked last and is answered first. Its inner decode finds the string cached and
// delivers "n=11" on the spot, before the outer pass goes on to request 1.
TEST_F(TextDecodeTest, ResultFunctionsMayDecodeTheSameStringAndCancelTheirOwnPair) {
    TextDecode(TextEncodeParams(9, 1, 1u, 0), Record, 1);
    TextDecode(TextEncodeParams(9, 1, 10u, 0), DecodeAgainAndCancelSelf, 10);
    Put(0, 0, {{9, Utf16(u"n=%num1%")}});
    TextUpdate(32);
    // Each request answered once: none is lost or answered twice by the nested delivery.
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"n=10", u"n=11", u"n=1"}));
    // Two decodes waiting at once still get requests of their own.
    m_results.clear();
    TextDecode(TextEncodeParams(2000, 1, 2u, 0), Record, 2);
    TextDecode(TextEncodeParams(2000, 1, 3u, 0), Record, 3);
    Put(0, 1, {{2000 - 1024, Utf16(u"m=%num1%")}});
    TextUpdate(32);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"m=3", u"m=2"}));
}

TEST_F(TextDecodeTest, DecodeKeepsTheLanguageItStartedIn) {
    // The request is made in language 0 while its file is missing. The switch to language 3 comes
    // before either file exists, so "Four" shows that the waiting request kept its own language.
    TextDecode(TextEncode(4), Record, 1);
    TextSetLanguage(3);
    Put(3, 0, {{4, Utf16(u"Vier")}});
    Put(0, 0, {{4, Utf16(u"Four")}});
    TextUpdate(32);
    TextDecode(TextEncode(4), Record, 2);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Four", u"Vier"}));
    EXPECT_EQ(TextGetLanguage(), 3u);
}

// A tab makes the whole text invalid, while a line feed is allowed. The last two log lines belong
// to the tab's string, so the second decode logged nothing after them.
TEST_F(TextDecodeTest, ControlCharactersDeliverEmptyTextAndAreDumped) {
    Put(0, 0, {{1, Utf16(u"a\tb")}, {2, Utf16(u"line\nbreak")}});
    CTestLogLines log;
    TextDecode(TextEncode(1), Record, 1);
    TextDecode(TextEncode(2), Record, 2);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"", u"line\nbreak"}));
    std::vector<std::u16string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(u"Invalid string:"), std::u16string::npos);
    EXPECT_NE(lines.back().find(u"0061 0009 0062 "), std::u16string::npos);
}

TEST_F(TextDecodeTest, DamagedTemplateEndsItsRequestWithEmptyText) {
    // Code 32 over base 1 is the character 1, which would end a literal run early.
    Put(0, 0, {{1, Packed(1, 6, {8, 32, 9})}, {2, Utf16(u"ok")}});
    CTestLogLines log;
    // String 2 is sound, but it shares the request with the damaged string 1, and the result is
    // empty as a whole, without its "ok".
    TextDecode(TextConcat(TextEncode(2), 1), Record, 1);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u""});
    std::vector<std::u16string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(u"Invalid string:"), std::u16string::npos);
    EXPECT_NE(lines.back().find(u"0073 0001 0074 "), std::u16string::npos);
}

TEST_F(TextDecodeTest, ATextEndingInABackslashDeliversEmptyTextInEveryLanguage) {
    // Server text as it comes: a literal segment and a literal parameter whose text ends in an
    // unescaped backslash, and a string file's template that does.
    std::u16string segment;
    // The first string is id 2 followed by a literal segment, the second is id 3 with the literal
    // text as parameter 7, which fills %str1%. In both, the backslash stands right before the mark
    // that should end the literal.
    PushValue(&segment, 2);
    segment += {CONCAT_LITERAL, u'C', u':', u'\\', TERM_INTERMEDIATE, TERM_FINAL};
    std::u16string parameter;
    PushValue(&parameter, 3);
    parameter += {char16_t(WORD_VALUE_BASE + 7), u'C', u':', u'\\', TERM_INTERMEDIATE, TERM_FINAL};
    const std::pair<const char*, const char16_t*> coded[] = {
        {"template", TextEncode(1)},
        {"literal segment", segment.c_str()},
        {"literal parameter", parameter.c_str()},
    };
    // Each language is tried because the outcome must not depend on its own text handling.
    // Languages other than 0 and 3 get a table with a single file, enough for ids 1 to 3.
    for (uint32_t language : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 17u}) {
        const std::u16string path = FilePath(FileId(language, 0));
        const char16_t* table[] = {path.c_str()};
        if (language != 0 && language != 3)   // the fixture's languages have theirs
            TextSetLanguageFiles(language, 1, table);
        Put(language, 0,
            {{1, Utf16(u"Saved to C:\\")},
             {2, Utf16(u"Saved to")},
             {3, Utf16(u"Saved to %str1%")}});
        TextSetLanguage(language);
        for (const auto& [what, words] : coded) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", " << what);
            ASSERT_TRUE(TextValidateCoded(words));
            m_results.clear();
            // Made anew for each decode, so the lines checked below come from this one.
            CTestLogLines log;
            TextDecode(words, Record, 1);
            EXPECT_EQ(Texts(), std::vector<std::u16string>{u""});
            // The dump ends with the colon and the word the backslash escaped.
            std::vector<std::u16string> lines = log.Take();
            // The dump is long enough here to take two lines, which puts its heading third from
            // the end.
            ASSERT_GE(lines.size(), 3u);
            EXPECT_NE(lines[lines.size() - 3].find(u"Invalid string:"), std::u16string::npos);
            EXPECT_NE(lines.back().find(u"003a 0001 "), std::u16string::npos);
        }
    }
}

// A string nested `depth` levels deep: string 5 with its nested parameter 1 holding the next.
std::u16string Nested(uint32_t depth) {
    // Depth 1 gives string 5, parameter 10, string 5, one intermediate end and the final end.
    // There are depth + 1 strings in all, and one intermediate end closes each nested one.
    std::u16string words;
    for (uint32_t level = 0; level < depth; ++level)
        words += {char16_t(WORD_VALUE_BASE + 5), char16_t(WORD_VALUE_BASE + 10)};
    words += char16_t(WORD_VALUE_BASE + 5);
    words.append(depth, TERM_INTERMEDIATE);
    words += TERM_FINAL;
    return words;
}

TEST_F(TextDecodeTest, StringsNestedTooDeeplyAreRefusedAndTheDeepestAcceptedOneDecodes) {
    EXPECT_FALSE(TextValidateCoded(Nested(100000).c_str()));
    EXPECT_FALSE(TextValidateCoded(Nested(TEXT_NESTING_MAX + 1).c_str()));
    const std::u16string deepest = Nested(TEXT_NESTING_MAX);
    ASSERT_TRUE(TextValidateCoded(deepest.c_str()));
    Put(0, 0, {{5, Utf16(u"(%str1%)")}});
    TextDecode(deepest.c_str(), Record, 1);
    // TEXT_NESTING_MAX levels hold one string more than that, hence the + 1 pairs of parentheses.
    // The innermost string has no parameter, so its %str1% adds nothing.
    EXPECT_EQ(Texts(), std::vector<std::u16string>{std::u16string(TEXT_NESTING_MAX + 1, u'(') +
                                                   std::u16string(TEXT_NESTING_MAX + 1, u')')});
}

TEST_F(TextDecodeTest, ServerReferencesTheClientCannotHoldDecodeAsIdZero) {
    Put(0, 0, {{0, Utf16(u"?")}, {1, Utf16(u"<%str1%>")}});
    struct Case {
        const char* what;
        uint64_t id;
        uint64_t key;   // 0: none
        bool keyTooWide;
    };
    // Ids run from 0 to 3 * TEXT_STRINGS_PER_FILE - 1, so the first case is the lowest id past the
    // files. In the third the id is fine, but six digits in base 0x7F00 come to far more than 64
    // bits.
    for (const Case& c :
         {Case{"past the files", 3 * TEXT_STRINGS_PER_FILE, 0, false},
          Case{"over 32 bits", 0x100000000ull, 0, false}, Case{"key over 64 bits", 1, 0, true}}) {
        SCOPED_TRACE(c.what);
        m_results.clear();
        std::u16string words;
        PushValue(&words, c.id);
        if (c.keyTooWide)
            words +=
                {char16_t(0x8100 + 0x7EFF), char16_t(0x8100 + 0x7EFF), char16_t(0x8100 + 0x7EFF),
                 char16_t(0x8100 + 0x7EFF), char16_t(0x8100 + 0x7EFF), char16_t(0x0100)};
        words += TERM_FINAL;
        // Validation looks at the form of the words and accepts these; it is decoding that turns
        // the reference down.
        ASSERT_TRUE(TextValidateCoded(words.c_str()));
        CTestLogLines log;
        // Nested too: the outer string still decodes around the refused one.
        TextDecode(TextEncodeParams(1, 10, words.c_str(), 0), Record, 1);
        EXPECT_EQ(Texts(), std::vector<std::u16string>{u"<?>"});
        std::vector<std::u16string> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        // The text alone wouldn't prove a refusal: 0x100000000 cut to 32 bits is 0 as well and
        // would give the same "?".
        EXPECT_NE(lines[0].find(u"refused"), std::u16string::npos);
    }
}

TEST_F(TextDecodeTest, ValidateCodedNeverAsserts) {
    EXPECT_FALSE(TextValidateCoded(nullptr));
    EXPECT_FALSE(TextValidateCoded(u""));
    // The first array opens with a concatenation that has no string before it; the second ends
    // inside literal parameter 7, before the mark that closes it.
    const char16_t startsWithConcat[] = {CONCAT_CODED, 0x0105, 0};
    EXPECT_FALSE(TextValidateCoded(startsWithConcat));
    const char16_t unfinishedLiteral[] = {0x0105, 0x0107, u'a', 0};
    EXPECT_FALSE(TextValidateCoded(unfinishedLiteral));
    EXPECT_TRUE(TextValidateCoded(TextEncodeParams(5, 7, u"x", 0)));
}

}   // namespace

namespace {

using TextDecodeDeathTest = TextDecodeTest;

TEST_F(TextDecodeDeathTest, MisuseByTheClientItselfEndsTheProgram) {
    // Three words hold 96 bits, so it isn't the array that rules out a count of 65.
    static const uint32_t bits[3] = {};
    TextSetSecurityBits(64, bits);
    EXPECT_DEATH(TextSetSecurityBits(65, bits), "stringCount");
    TextSetSecurityBits(0, nullptr);
    // With no files the language has no valid ids, so even id 5 fails the index check.
    // EXPECT_DEATH matches its second argument as a regular expression, which is why the asserted
    // condition is escaped.
    TextSetLanguage(11);   // a language without string files
    EXPECT_DEATH(TextDecode(TextEncode(5), Record, 1),
                 "index < m_stringsPerFile \\* m_fileArray\\[language\\]\\.Count\\(\\)");
}

}   // namespace
