// The string-file writer: entries in their smallest form that read back as written, keyed
// entries, whole files with damaged entries on request, the secured ids and the speaker tags.
#include "tools/strings/StringGen.h"

#include <gtest/gtest.h>

#include "base/rtl/Str.h"
#include "engine/text/TextFixupTable.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"

namespace {

// Checks that the entry at offset 0 spans the whole vector, then decodes it with the key.
// EXPECT_EQ does not return, so decoding goes ahead even after a size mismatch. The default key 0
// is for entries made without a key.
std::u16string Read(const std::vector<uint8_t>& entry, uint64_t key = 0) {
    EXPECT_EQ(TextEntryCheck(entry.data(), uint32_t(entry.size()), 0), entry.size());
    TArray<uint8_t> scratch;
    TextBuffer text;
    TextEntryDecode(entry.data(), key, &scratch, &text);
    return std::u16string(text.Ptr());
}

TEST(StringGen, EntriesTakeTheirSmallestFormAndReadBack) {
    struct Case {
        std::u16string text;
        uint32_t bits;
        uint32_t base;
    };
    // The base is not simply the lowest character. The Hiragana case does expect its lowest,
    // 0x304C, but "Level %num1%" expects 76, the 'L', although the space, '%' and '1' lie below
    // it. The empty text and the one with U+FFFD expect 16 bits and base 0.
    for (const Case& c : {Case{u"", 16, 0}, Case{u"str", 4, 0}, Case{u"Level %num1%", 7, 76},
                          Case{u"\u3072\u3089\u304C\u306A", 7, 0x304C}, Case{u"A\uFFFD", 16, 0},
                          Case{u"\u30EC\u30D9\u30EB 12", 6, 0x30D9}}) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters");
        std::vector<uint8_t> entry = StringGenEntry(c.text);
        EXPECT_EQ(entry[4], c.bits);
        // The base is stored low byte first, so 0x304C is the bytes 4C 30.
        EXPECT_EQ(entry[2] | entry[3] << 8, int(c.base));
        EXPECT_EQ(Read(entry), c.text);
        EXPECT_EQ(Read(StringGenEntry(c.text, 0x0123456789ABCDEFull), 0x0123456789ABCDEFull),
                  c.text);
    }
    // Under another key (or none) a keyed entry reads as something else.
    std::vector<uint8_t> keyed = StringGenEntry(u"Secret words", 77);
    // Read's size check must still pass here: TextEntryCheck takes no key, so a keyed entry can be
    // measured without one.
    EXPECT_NE(Read(keyed), u"Secret words");
    EXPECT_NE(Read(keyed, 78), u"Secret words");
}

TEST(StringGen, FilesHoldEveryEntryOfTheirIdsAndDamageOnRequest) {
    // File 1 covers ids 1024 to 2047: 1030 is its entry 6, 2047 its last, and id 5 must stay out.
    std::vector<StringGenText> texts = {
        {1030, u"in file 1"}, {2047, u"last of file 1"}, {5, u"file 0"}};
    std::vector<uint8_t> file = StringGenFile(1, texts);
    uint32_t offset = 0;
    std::vector<std::u16string> read;
    for (uint32_t index = 0; index < TEXT_STRINGS_PER_FILE; ++index) {
        uint32_t bytes = TextEntryCheck(file.data(), uint32_t(file.size()), offset);
        // This has to be an ASSERT: a size of 0 means a rejected entry, and the offset would never
        // move on.
        ASSERT_NE(bytes, 0u);
        std::vector<uint8_t> entry(file.begin() + offset, file.begin() + offset + bytes);
        // An id without a text still takes an entry of 6 bytes, so only longer ones carry
        // characters.
        if (bytes > 6)
            read.push_back(Read(entry));
        offset += bytes;
    }
    EXPECT_EQ(offset, file.size());
    EXPECT_EQ(read, (std::vector<std::u16string>{u"in file 1", u"last of file 1"}));

    for (EStringGenDamage damage :
         {STRING_GEN_WIDTH_ZERO, STRING_GEN_WIDTH_17, STRING_GEN_SIZE_ZERO, STRING_GEN_PAST_END}) {
        SCOPED_TRACE(damage);
        std::vector<uint8_t> damaged = StringGenFile(1, texts, {{1030, damage}});
        uint32_t at = 0;
        for (uint32_t id = 1024; id < 1030; ++id)
            at += TextEntryCheck(damaged.data(), uint32_t(damaged.size()), at);
        // Ids 1024 to 1029 are empty entries of 6 bytes, which puts the damaged id 1030 at offset
        // 36. The entries before it must still check as good.
        EXPECT_EQ(at, 6u * 6);
        EXPECT_EQ(TextEntryCheck(damaged.data(), uint32_t(damaged.size()), at), 0u);
    }
}

TEST(StringGen, KeyedTextsAreTheSecuredIds) {
    std::vector<StringGenText> texts = StringGenLanguageTexts(0);
    std::vector<uint32_t> bits = StringGenSecurityBits(100298, texts);
    // One bit per id, rounded up to whole words: 100298 ids need 3135. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(bits.size(), (100298u + 31) / 32);
    uint32_t set = 0;
    for (uint32_t word : bits)
        set += uint32_t(__builtin_popcount(word));
    EXPECT_EQ(set, 1u);
    // Id n is bit n % 32 of word n / 32. Together with the count of one, this proves that no other
    // id is marked.
    EXPECT_TRUE(bits[STRING_ID_SECRET / 32] >> (STRING_ID_SECRET % 32) & 1);
}

TEST(StringGen, SpeakerTagsAreFoundByTheirHashesAndDriveTheFeminineForm) {
    const std::u16string& feminine = StringGenSpeakerFeminine();
    const std::u16string& notFeminine = StringGenSpeakerNotFeminine();
    EXPECT_EQ(StrHashI(feminine.c_str()), 0x0477E01Au);
    EXPECT_EQ(StrHashI(notFeminine.c_str()), 0x7E23DCAAu);
    // Hashes are compared, not spellings, because the name found need only share the hash of
    // "plur".
    EXPECT_EQ(StrHashI(StringGenFindName(StrHashI(u"plur"), u"zz").c_str()), StrHashI(u"plur"));

    // Wraps plain text as a coded literal, opened by CONCAT_LITERAL and closed by
    // TERM_INTERMEDIATE, before TextFixUp expands its bracketed tags.
    auto fixUp = [](const std::u16string& text, uint32_t gender) {
        std::u16string source =
            std::u16string(1, CONCAT_LITERAL) + text + char16_t(TERM_INTERMEDIATE);
        TextBuffer dest;
        TextFixUp(&dest, source.c_str(), 0, gender);
        return std::u16string(dest.Ptr());
    };
    const std::u16string variant = u"I am the keeper[f:\"keeper's wife\"].";
    // The tag outweighs the gender argument: feminine wins over 0 here, and not feminine wins over
    // 1 on the next line. Without a tag, gender 1 alone picks the [f:...] form, which replaces the
    // word "keeper" before it.
    EXPECT_EQ(fixUp(u"[" + feminine + u"]" + variant, 0), u"I am the keeper's wife.");
    EXPECT_EQ(fixUp(u"[" + notFeminine + u"]" + variant, 1), u"I am the keeper.");
    EXPECT_EQ(fixUp(variant, 1), u"I am the keeper's wife.");
    // The source table's {she} is the tag itself.
    for (const StringGenText& text : StringGenLanguageTexts(0)) {
        if (text.id == STRING_ID_SPEAKER) {
            // Position 0 requires the tag to open the text, not merely occur in it.
            EXPECT_EQ(text.text.find(u"[" + feminine + u"]"), 0u);
        }
    }
}

// Texts 10 and 11 are what screens append to a line about a character of either sex: the tag
// alone, which shows nothing.
TEST(StringGen, SexMarkersAreTheSpeakerTagsAlone) {
    // A marker whose id is not found stays empty and fails the comparisons below, which expect at
    // least the brackets.
    std::u16string markers[2];
    for (const StringGenText& text : StringGenLanguageTexts(0)) {
        if (text.id == STRING_ID_MARKER_FEMININE)
            markers[0] = text.text;
        else if (text.id == STRING_ID_MARKER_NOT_FEMININE)
            markers[1] = text.text;
    }
    EXPECT_EQ(markers[0], u"[" + StringGenSpeakerFeminine() + u"]");
    EXPECT_EQ(markers[1], u"[" + StringGenSpeakerNotFeminine() + u"]");
    for (const std::u16string& marker : markers) {
        std::u16string source =
            std::u16string(1, CONCAT_LITERAL) + marker + char16_t(TERM_INTERMEDIATE);
        TextBuffer dest;
        TextFixUp(&dest, source.c_str(), 0, 0);
        EXPECT_EQ(std::u16string(dest.Ptr()), u"");
    }
}

}   // namespace
