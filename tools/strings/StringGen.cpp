// The string-file writer: entries, whole files, the secured-id table and the search for marker
// names with a given hash.
#include "tools/strings/StringGen.h"

#include <algorithm>

#include "base/crypt/Crypt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/text/TextFile.h"

namespace {

// Encodes texts as string-file entries and searches for names that hash to a given value.
// StringGenEntry picks the narrowest code width for a text, packs it or falls back to raw UTF-16,
// enciphers the data if there is a key, and puts the six header bytes in front. StringGenFile
// joins one entry per id of a file and can spoil chosen headers afterwards, while
// StringGenSecurityBits marks the ids that have keys. StringGenFindName runs separately: it feeds
// a prefix through CHashState and lets a depth-first search complete it.
std::vector<uint8_t> StringGenHeader(uint32_t dataBytes, uint16_t base, uint8_t bits) {
    uint32_t bytes = dataBytes + uint32_t(sizeof(StringHeader));
    ASSERT(bytes <= 0xFFFF);   // the size field is 16 bits: a text of the table never comes near
    return {uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(base), uint8_t(base >> 8), bits, 0};
}

// The table code of a character, 0 when it has none.
uint32_t StringGenTableCode(char16_t ch) {
    // Starts at 1 because 0 is the answer for a character outside the table.
    for (uint32_t code = 1; code < TEXT_ENTRY_CODE_FIRST_BASED; ++code)
        if (g_textEntryChars[code] == ch)
            return code;
    return 0;
}

// Works in place: RC4 is a stream cipher, so the output is as long as the input. Each call makes a
// new cipher, so an entry can be read without the ones before it.
void StringGenEncipher(uint8_t* data, uint32_t bytes, uint64_t key) {
    uint8_t keyBytes[8];
    // Lowest byte of the key first, whatever the host's byte order.
    for (uint32_t i = 0; i < 8; ++i)
        keyBytes[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> folded;
    TArray<uint8_t> out;
    CptKeyFold(CRYPT_RC4, 0, sizeof keyBytes, keyBytes, &folded);
    HCryptKey cipher = CptKeyCreate(CRYPT_RC4, folded.Count(), folded.Ptr());
    CptKeyProcess(cipher, &out, bytes, data);
    HandleRelease(cipher);
    std::copy(out.begin(), out.end(), data);
}

// The search's copy of the hash's steps, so that the last character can be solved for; every
// name found is checked against StrHashI itself.
const uint32_t s_hashSteps[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Small enough to be copied at every level of the search, which is how a tried letter is undone.
struct CHashState {
    uint32_t h = 0xE2C15C9D;
    uint32_t acc = 0x2170A28A;
    uint32_t r = 0x325D1EAE;
    void Step(char16_t ch) {
        // Folds ASCII letters to upper case, so names differing only in that case hash alike.
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 0x20);
        h = (h << 3) ^ ch;
        acc += s_hashSteps[h & 15];
        r ^= acc + h;
    }
};

// The last character that takes the state to the hash, or 0.
char16_t StringGenSolveLast(const CHashState& state, uint32_t hash) {
    // The last step would set r to r ^ (acc' + h'), so the sum it needs follows from the wanted
    // hash.
    uint32_t sum = state.r ^ hash;   // acc' + h' must come to this
    // The step constant depends on the low four bits of the unknown h'. Each of the 16 values is
    // assumed in turn, and the guess stands only if the h' it leads to has those same bits.
    for (uint32_t low = 0; low < 16; ++low) {
        uint32_t h = sum - (state.acc + s_hashSteps[low]);
        if ((h & 15) != low)
            continue;
        // Undoes h' = (h << 3) ^ ch. The result may be any 32-bit value, so most solutions fail
        // the range check below.
        uint32_t ch = h ^ (state.h << 3);
        // One character from 0x100 up: a word character that no case folding touches; never
        // a surrogate or a non-character.
        if (ch >= 0x100 && ch <= 0xFFFD && (ch < 0xD800 || ch > 0xDFFF))
            return char16_t(ch);
    }
    return 0;
}

bool StringGenSearch(const CHashState& state, std::u16string* name, uint32_t lettersLeft,
                     uint32_t hash) {
    // Solving for the final character first spares a whole level of guessing, and ends a branch as
    // soon as it can be completed.
    if (char16_t last = StringGenSolveLast(state, hash)) {
        name->push_back(last);
        return true;
    }
    if (!lettersLeft)
        return false;
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        CHashState next = state;
        next.Step(letter);
        name->push_back(letter);
        if (StringGenSearch(next, name, lettersLeft - 1, hash))
            return true;
        // Takes the letter back, so a failed branch leaves the name as it found it.
        name->pop_back();
    }
    return false;
}

}   // namespace

std::vector<uint8_t> StringGenEntry(const std::u16string& text, uint64_t key) {
    // Codes: the table's where it has one, else base + code - 32 over the smallest base.
    uint32_t base = 0xFFFF;
    uint32_t highest = 0;
    bool outside = false;
    for (char16_t ch : text) {
        ASSERT(ch);   // a NUL would end the text early
        if (!StringGenTableCode(ch)) {
            outside = true;
            base = std::min<uint32_t>(base, ch);
            highest = std::max<uint32_t>(highest, ch);
        }
    }
    // With every character in the table no base is needed. The highest code then starts at 1, so
    // even an empty text gets a valid width.
    if (!outside)
        base = 0;
    uint32_t maxCode = outside ? highest - base + TEXT_ENTRY_CODE_FIRST_BASED : 1;
    for (char16_t ch : text)
        maxCode = std::max(maxCode, StringGenTableCode(ch));
    // The smallest width that holds the highest code: 31 needs 5 bits, 32 needs 6.
    uint32_t bits = 1;
    while (maxCode >> bits)
        ++bits;

    std::vector<uint8_t> data;
    // Rounded up to whole bytes: ten characters of 5 bits take 50 bits, so 7 bytes against 20 raw.
    uint32_t packedBytes = uint32_t((uint64_t(text.size()) * bits + 7) / 8);
    // Packing must be strictly smaller. At 16 bits it only equals the raw size, so a width of 16
    // in the header always means raw text. An empty text also goes the raw way and ends up as a
    // header alone.
    bool packed = bits <= 16 && packedBytes < text.size() * 2;
    if (packed) {
        data.assign(packedBytes, 0);
        uint64_t bit = 0;
        for (char16_t ch : text) {
            uint32_t code = StringGenTableCode(ch);
            if (!code)
                code = ch - base + TEXT_ENTRY_CODE_FIRST_BASED;
            // Lowest bit first, with codes running across byte borders. In 5 bits, code 3 followed
            // by code 1 makes a first byte of 0x23.
            for (uint32_t b = 0; b < bits; ++b, ++bit)
                if (code >> b & 1)
                    data[bit / 8] |= uint8_t(1u << (bit % 8));
        }
    } else {
        for (char16_t ch : text) {
            data.push_back(uint8_t(ch));
            data.push_back(uint8_t(ch >> 8));
        }
        base = 0;
        bits = 16;
    }
    // A key of 0 means plain text. The header is added afterwards and stays readable without the
    // key.
    if (key && !data.empty())
        StringGenEncipher(data.data(), uint32_t(data.size()), key);
    std::vector<uint8_t> entry =
        StringGenHeader(uint32_t(data.size()), uint16_t(base), uint8_t(bits));
    const size_t headerBytes = entry.size();
    entry.resize(headerBytes + data.size());
    std::copy(data.begin(), data.end(), entry.begin() + ptrdiff_t(headerBytes));
    return entry;
}

std::vector<uint8_t> StringGenFile(uint32_t file, const std::vector<StringGenText>& texts,
                                   const std::map<uint32_t, EStringGenDamage>& damaged) {
    uint32_t first = file * TEXT_STRINGS_PER_FILE;
    std::map<uint32_t, const StringGenText*> byId;
    // The first test keeps the subtraction from wrapping. If an id occurs twice, the later text
    // replaces the earlier.
    for (const StringGenText& text : texts)
        if (text.id >= first && text.id - first < TEXT_STRINGS_PER_FILE)
            byId[text.id] = &text;
    std::vector<uint8_t> out;
    // Ids without a text get an empty entry, because entries carry no id and are told apart by
    // their position alone.
    for (uint32_t id = first; id < first + TEXT_STRINGS_PER_FILE; ++id) {
        auto found = byId.find(id);
        std::vector<uint8_t> entry = found == byId.end()
                                         ? StringGenEntry(u"")
                                         : StringGenEntry(found->second->text, found->second->key);
        auto damage = damaged.find(id);
        // Only header bytes change, 4 for the width and 0 and 1 for the size. The entry keeps its
        // real length in the file, so a spoiled size no longer leads to the next entry.
        if (damage != damaged.end()) {
            switch (damage->second) {
                case STRING_GEN_WIDTH_ZERO:
                    entry[4] = 0;
                    break;
                case STRING_GEN_WIDTH_17:
                    entry[4] = 17;
                    break;
                case STRING_GEN_SIZE_ZERO:
                    entry[0] = entry[1] = 0;
                    break;
                case STRING_GEN_PAST_END:
                    entry[0] = entry[1] = 0xFF;
                    break;
            }
        }
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

std::vector<uint32_t> StringGenSecurityBits(uint32_t stringCount,
                                            const std::vector<StringGenText>& texts) {
    // Rounded up to whole words, so 33 strings take two. Id 37 is bit 5 of word 1.
    std::vector<uint32_t> bits((stringCount + 31) / 32);
    for (const StringGenText& text : texts)
        if (text.key && text.id < stringCount)
            bits[text.id / 32] |= 1u << (text.id % 32);
    return bits;
}

std::u16string StringGenFindName(uint32_t hash, const std::u16string& prefix) {
    CHashState state;
    for (char16_t ch : prefix)
        state.Step(ch);
    std::u16string name = prefix;
    // At most six letters and the solved character follow the prefix. An empty result means that
    // none of these names fits.
    if (!StringGenSearch(state, &name, 6, hash))
        return u"";
    ASSERT(StrHashI(name.c_str()) == hash);   // the search's copy of the hash still agrees
    return name;
}
