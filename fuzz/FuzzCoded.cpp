// Coded strings as the servers send them: {u16 words, little-endian}. A string the validator
// accepts is walked by every decoding walk: leaf ids, keys, substitution of each leaf with a
// template naming every placeholder, and the resolving of numeric parameters.
#include <cstdint>
#include <vector>

#include "engine/text/TextInt.h"
#include "fuzz/FuzzUtil.h"

static const char16_t* FuzzCodedName(uint32_t value) {
    return value & 1 ? TextEncode(value % 100298) : nullptr;
}

extern "C" int QV_FUZZ_ENTRY(coded)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    std::vector<char16_t> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    if (words.empty())
        return 0;
    const char16_t* start = words.data();
    const char16_t* term = start + words.size();
    if (CParser::Validate(start, term, false) != term)
        return 0;
    TArray<uint32_t> ids;
    CParser::CollectLeafIds(start, term, &ids);
    for (uint32_t id : ids) {
        (void)CParser::FindKey(start, term, id);
        TextBuffer dest;
        TArray<uint32_t> next;
        CParser::Substitute(start, term, id, u"%num1%%str1%%STR2%%num6%%%%str3", &dest, &next);
        if (CParser::Validate(dest.Ptr(), dest.Term(), false) != dest.Term())
            __builtin_trap();   // a substitution always validates
    }
    if (words.back() == TERM_FINAL && TextCodedWords(start) == words.size())
        (void)TextResolveParams(start, 1, 15, FuzzCodedName);
    TextRecycleBuffers();
    return 0;
}
