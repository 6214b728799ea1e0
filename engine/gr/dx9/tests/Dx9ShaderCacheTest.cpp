// The shader cache: records shared by content with reused ids, checked before use; variants by
// key, the complexity reduction of refused generated shaders, and precompiled variants.
#include <cstring>

#include "engine/gr/dx9/tests/Dx9TestCore.h"

using ShaderCache = CDx9Test;

namespace {

// The packing puts the first register in the low half: `2 | 1 << 16` is one register starting at
// c2, and `0 | 4 << 16` is four registers from c0.
struct CRecordConstant {
    const char* name;
    uint32_t registers;   // first | count << 16
};

// Writes a shader record: header, tokens, register words, name offsets, names.
std::vector<uint8_t> ShaderRecordWrite(const std::vector<uint32_t>& tokens,
                                       const std::vector<CRecordConstant>& constants) {
    // The header is seven words. Offsets in it count from the offset field itself, not from the
    // start of the record, so a field can be filled in as soon as the part it points to is about
    // to be appended.
    std::vector<uint8_t> record(28);
    // The address is taken anew on each call because growing the vector may move its storage.
    auto put = [&](size_t at, uint32_t value) { memcpy(record.data() + at, &value, 4); };
    auto append = [&](uint32_t value) {
        record.resize(record.size() + 4);
        put(record.size() - 4, value);
    };
    put(8, (uint32_t)tokens.size());
    // The record is 28 bytes long here, so the stored offset is 28 - 12 = 16, from byte 12 to the
    // first token.
    put(12, (uint32_t)(record.size() - 12));
    for (uint32_t token : tokens)
        append(token);
    put(16, (uint32_t)constants.size());
    put(20, (uint32_t)(record.size() - 20));
    for (const CRecordConstant& constant : constants)
        append(constant.registers);
    put(24, (uint32_t)(record.size() - 24));
    // The table of name offsets is reserved in full before the first name is added; otherwise the
    // names would land between its entries.
    size_t offsets = record.size();
    record.resize(record.size() + 4 * constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        // A name's offset counts from its own table entry, so two entries pointing at one name
        // would hold different values.
        put(offsets + 4 * i, (uint32_t)(record.size() - (offsets + 4 * i)));
        record.insert(record.end(), constants[i].name,
                      constants[i].name + strlen(constants[i].name) + 1);
    }
    // Rounds up to whole words: a record of 63 bytes becomes 64.
    record.resize((record.size() + 3) & ~size_t(3));
    // The size leaves out the first eight bytes and is written last, as the padding belongs to it.
    put(4, (uint32_t)(record.size() - 8));
    return record;
}

// The body is mov r0, v0 between the ps_1_1 version token and the end token. The vertex stream
// below differs in its version and in writing oPos.
const std::vector<uint32_t> s_pixelTokens = {0xFFFF0101, 1, 0x800F0000, 0x90E40000, 0xFFFF};
const std::vector<uint32_t> s_vertexTokens = {0xFFFE0101, 1, 0xC00F0000, 0x90E40000, 0xFFFF};

// Shared by the tests of this program, so a test clears it before it counts on the contents.
std::vector<uint32_t> s_generatedKeys;

// Emits a valid shader for any key, and records the key.
void FakeGenerate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* bindings, uint32_t key,
                  uint32_t, uint32_t, const uint32_t*, uint32_t) {
    // Recording comes first and has no condition, so the list shows each attempt in order, whether
    // or not the device takes the shader afterwards.
    s_generatedKeys.push_back(key);
    *tokens = s_vertexTokens;
    // Bindings are pairs of a constant's id and its register word. This pair is constant 5 in four
    // registers from c0, the same that a record naming grWorldViewProj yields.
    bindings->assign({5, 0 | 4 << 16});
}

}   // namespace

TEST_F(ShaderCache, RecordsAreCheckedBeforeUse) {
    std::vector<uint8_t> good = ShaderRecordWrite(s_pixelTokens, {{"grTime", 2 | 1 << 16}});
    EXPECT_TRUE(ShaderRecordValid(good.data(), (uint32_t)good.size()));
    struct Case {
        const char* what;
        // The good record is 64 bytes: 28 of header, 20 of tokens, 4 of registers, 4 of name
        // offset, and "grTime" with its NUL padded to 8. An `at` of 99 lies outside, so nothing is
        // overwritten and the shorter length is the whole fault.
        size_t at;   // byte to overwrite, or past the end to cut the record
        uint32_t value;
        uint32_t bytes;
    };
    uint32_t size = (uint32_t)good.size();
    for (const Case& c : {
             // The end token is the fifth token, at byte 44, and the name offset is at byte 52.
             // The count 0x40000000 matters because times four it wraps to zero in 32 bits, so a
             // check that multiplies first would let it through. 27 bytes is one short of the
             // header.
             Case{"cut short", 99, 0, size - 4},
             Case{"size past the data", 4, size, size},
             Case{"tokens past the end", 8, 1000, size},
             Case{"no end token", 28 + 4 * 4, 0x12345678, size},
             Case{"constants past the end", 16, 0x40000000, size},
             Case{"name offset outside", 28 + 4 * 5 + 4, 0x7FFFFFF0, size},
             Case{"header only", 99, 0, 27},
         }) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.at + 4 <= bad.size())
            memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(ShaderRecordValid(bad.data(), c.bytes));
    }
    // A name whose NUL lies past the record's end.
    std::vector<uint8_t> open = good;
    // Padding adds at most three bytes after the NUL, so overwriting the last four is sure to hit
    // it.
    open.back() = 'x';
    open[open.size() - 2] = 'x';
    open[open.size() - 3] = 'x';
    open[open.size() - 4] = 'x';
    EXPECT_FALSE(ShaderRecordValid(open.data(), (uint32_t)open.size()));
}

TEST_F(ShaderCache, EqualRecordsShareAnIdAndFreedIdsAreReused) {
    CreateDevice();
    CDxShaderCache* cache = Context()->shaderCache;
    ASSERT_TRUE(cache);
    std::vector<uint8_t> pixel =
        ShaderRecordWrite(s_pixelTokens, {{"grModelColor", 0 | 1 << 16}, {"tint", 1 | 1 << 16}});
    // A separate buffer with the same bytes shows that sharing goes by content and not by address.
    std::vector<uint8_t> copy = pixel;
    // The tokens equal those of the first record and just the constants differ, so comparing the
    // tokens alone would wrongly share the id.
    std::vector<uint8_t> other = ShaderRecordWrite(s_pixelTokens, {{"grTime", 0 | 1 << 16}});
    uint32_t a = ShaderCacheAdd(cache, pixel.data());
    // The second add takes another reference to the same id, which is why `a` is released twice at
    // the end.
    EXPECT_EQ(ShaderCacheAdd(cache, copy.data()), a);
    uint32_t b = ShaderCacheAdd(cache, other.data());
    EXPECT_NE(a, b);
    Soft9LogEnable(true);
    // Throws away the calls made so far, so the count below starts at zero.
    Soft9LogTake();
    const std::vector<uint32_t>* bindings = nullptr;
    IDirect3DPixelShader9* shader = ShaderCacheGetPixelShader(cache, a, &bindings);
    EXPECT_TRUE(shader);
    EXPECT_EQ(ShaderCacheGetPixelShader(cache, a, &bindings), shader);
    EXPECT_EQ(Soft9LogCount("CreatePixelShader"), 1u);
    // Sorted by id: grModelColor 48, then the material constant 54 + 7.
    EXPECT_EQ(*bindings, (std::vector<uint32_t>{48, 0 | 1 << 16, 61, 1 | 1 << 16}));

    // `b` had a single reference, so this frees the id and the next new record gets it back. `a`
    // is still held and must not be handed out.
    ShaderCacheRelease(cache, b);
    std::vector<uint8_t> third = ShaderRecordWrite(s_pixelTokens, {{"grHazeColor", 0 | 1 << 16}});
    EXPECT_EQ(ShaderCacheAdd(cache, third.data()), b);
    ShaderCacheRelease(cache, b);
    ShaderCacheRelease(cache, a);
    ShaderCacheRelease(cache, a);
}

TEST_F(ShaderCache, RefusedGeneratedKeysAreLoweredUntilNone) {
    CreateDevice();
    // A cache of its own is needed to plug in the recording generator; the context's cache keeps
    // its own one.
    CDxShaderCache* cache = ShaderCacheCreate(Device(), FakeGenerate);
    s_generatedKeys.clear();
    // The filter answers true to refuse a shader. The generated tokens are valid, so these
    // refusals are what drives the lowering.
    Soft9SetVertexShaderFilter([](const uint32_t*) { return true; });
    const std::vector<uint32_t>* bindings = nullptr;
    EXPECT_EQ(ShaderCacheGetVertexShader(cache, &bindings, -1, 0x13f, 0x12, 0, nullptr, 0),
              nullptr);
    std::vector<uint32_t> want;
    // Steps of 8 lower the count held above the low three bits: 0x13f, 0x137 and so on down to
    // 0x107, eight keys. Then the low three bits go from 6 to 0, seven keys.
    for (uint32_t key = 0x13f; key >= 0x107; key -= 8)
        want.push_back(key);
    for (uint32_t key = 0x106; key >= 0x100; --key)
        want.push_back(key);
    // The last attempt has both counts at zero and bit 0x80 set, which makes sixteen attempts in
    // total.
    want.push_back(0x180);
    EXPECT_EQ(s_generatedKeys, want);
    // On failure the bindings pointer is still set, to an empty list, so a caller can read it
    // without a null check.
    EXPECT_TRUE(bindings->empty());

    // A key the device takes after one lowering (one point light fewer) is filed under the key
    // asked for.
    s_generatedKeys.clear();
    // The first call sees 1 > 0 and refuses; later calls see zero or less and accept. Key 0x109
    // thus fails and 0x101 is taken.
    int refusals = 1;
    Soft9SetVertexShaderFilter([&](const uint32_t*) { return refusals-- > 0; });
    IDirect3DVertexShader9* shader =
        ShaderCacheGetVertexShader(cache, &bindings, -1, 0x109, 0x12, 0, nullptr, 0);
    EXPECT_TRUE(shader);
    EXPECT_EQ(s_generatedKeys, (std::vector<uint32_t>{0x109, 0x101}));
    EXPECT_EQ(ShaderCacheGetVertexShader(cache, &bindings, -1, 0x109, 0x12, 0, nullptr, 0), shader);
    // The repeated request for 0x109 ran no generator, so the result was found under the key asked
    // for.
    EXPECT_EQ(s_generatedKeys.size(), 2u);
    EXPECT_EQ(*bindings, (std::vector<uint32_t>{5, 0 | 4 << 16}));
    // The filter refers to a local variable, so it is removed before the test returns.
    Soft9SetVertexShaderFilter(nullptr);
    ShaderCacheDestroy(cache);
}

TEST_F(ShaderCache, PrecompiledVertexShaderVariantIgnoresTheFormat) {
    CreateDevice();
    CDxShaderCache* cache = Context()->shaderCache;
    std::vector<uint8_t> vertex =
        ShaderRecordWrite(s_vertexTokens, {{"grWorldViewProj", 0 | 4 << 16}});
    uint32_t id = ShaderCacheAdd(cache, vertex.data());
    Soft9LogEnable(true);
    Soft9LogTake();
    const std::vector<uint32_t>* bindings = nullptr;
    IDirect3DVertexShader9* first =
        ShaderCacheGetVertexShader(cache, &bindings, (int32_t)id, 0x100, 0x12, 0, nullptr, 0);
    EXPECT_TRUE(first);
    // Both the key and the format differ from the first request. With a precompiled id neither may
    // lead to a second variant.
    EXPECT_EQ(ShaderCacheGetVertexShader(cache, &bindings, (int32_t)id, 0x3, 0x152, 0, nullptr, 0),
              first);
    EXPECT_EQ(Soft9LogCount("CreateVertexShader"), 1u);
    EXPECT_EQ(*bindings, (std::vector<uint32_t>{5, 0 | 4 << 16}));
    ShaderCacheRelease(cache, id);
}

TEST_F(ShaderCache, GeneratedKeysGetTheGeneratorsShaderOrNoneWhenEveryLoweringIsRefused) {
    CreateDevice();
    CDxShaderCache* cache = Context()->shaderCache;
    std::vector<uint32_t> keys;
    // The same sequence of lowerings as with the recording generator, this time followed through
    // the real one.
    for (uint32_t key = 0x13f; key >= 0x107; key -= 8)
        keys.push_back(key);
    for (uint32_t key = 0x106; key >= 0x100; --key)
        keys.push_back(key);
    keys.push_back(0x180);
    // The largest keys already break the vs_1_1 limits and never reach the filter; the ones
    // that do are seen in the order of the lowering.
    std::vector<std::vector<uint32_t>> seen;
    Soft9SetVertexShaderFilter([&](const uint32_t* tokens) {
        // The copy includes the end token, since the loop tests the word after storing it; the
        // comparison with the generator's output relies on that.
        std::vector<uint32_t> stream;
        do
            stream.push_back(*tokens);
        while (*tokens++ != 0x0000FFFF);
        seen.push_back(stream);
        return true;
    });
    Soft9LogEnable(true);
    Soft9LogTake();
    const std::vector<uint32_t>* bindings = nullptr;
    EXPECT_EQ(ShaderCacheGetVertexShader(cache, &bindings, -1, 0x13f, 0x12, 0, nullptr, 0),
              nullptr);
    EXPECT_TRUE(bindings->empty());
    // Refused creations are logged too, so this counts the attempts, including those that the
    // filter did not see.
    EXPECT_EQ(Soft9LogCount("CreateVertexShader"), keys.size());
    ASSERT_GE(seen.size(), 8u);
    ASSERT_LE(seen.size(), keys.size());
    // The streams seen are matched with the tail of the key list. If ten of the sixteen keys reach
    // the filter, `first` is 6 and stream 0 belongs to keys[6].
    size_t first = keys.size() - seen.size();
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << keys[first + i]);
        std::vector<uint32_t> tokens, constants;
        Dx9VertexShaderGenerate(&tokens, &constants, keys[first + i], 0x12, 0, nullptr, 0);
        EXPECT_EQ(seen[i], tokens);
    }

    // Accepted at once: the generated shader with the generator's constants, made once.
    Soft9SetVertexShaderFilter(nullptr);
    IDirect3DVertexShader9* shader =
        ShaderCacheGetVertexShader(cache, &bindings, -1, 0x181, 0x12, 0, nullptr, 0);
    EXPECT_TRUE(shader);
    std::vector<uint32_t> tokens, constants;
    Dx9VertexShaderGenerate(&tokens, &constants, 0x181, 0x12, 0, nullptr, 0);
    EXPECT_EQ(*bindings, constants);
    // Empties the log of the creation above, so that a count of zero proves the second request was
    // served from the cache.
    Soft9LogTake();
    EXPECT_EQ(ShaderCacheGetVertexShader(cache, &bindings, -1, 0x181, 0x12, 0, nullptr, 0), shader);
    EXPECT_EQ(Soft9LogCount("CreateVertexShader"), 0u);
}
