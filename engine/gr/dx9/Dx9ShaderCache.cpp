// The shader cache of a device context.
//
// Invariants:
// 1. Records of equal content share one entry and one id; a freed id is the next one given out.
// 2. A variant stays filed under the key it was asked for, also when the device only accepted
//    a lowered key, so the reduction runs once per key.
// 3. Direct3D objects are made once per entry and per variant; a refused pixel shader is asked
//    for again on its next use.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "base/rtl/Assert.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

namespace {

// The record as it lies in the data: self-relative offsets from the field that holds them.
struct CShaderRecordHeader {
    uint32_t tag;
    // Counts the bytes after the first two words, so a whole record spans size + 8 bytes.
    uint32_t size;
    uint32_t tokenCount;
    // Counts from this field's own position, byte 12: a value of 16 points to byte 28, the first
    // one past the header.
    int32_t tokenOffset;
    uint32_t constantCount;
    int32_t registerOffset;
    int32_t nameOffset;
};
// The header is copied straight out of the data and offsetof feeds the offset arithmetic, so
// padding or a new field would shift the positions read.
static_assert(sizeof(CShaderRecordHeader) == 28);

// One distinct record. The pixel or vertex table owns the entry; m_shaderData only finds it by id.
// The record is a private copy, so the caller's data may go away after ShaderCacheAdd.
struct CShaderEntry {
    std::atomic<uint32_t> refCount{0};
    uint32_t isPixelShader = 0;
    uint32_t id = 0;
    // Kept so that the last release finds the entry's place in its table without hashing the
    // content again.
    uint32_t hash = 0;
    std::vector<uint8_t> record;
    std::vector<uint32_t> bindings;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Separate from an empty bindings list, because a record without constants has a list that is
    // built and still empty.
    bool bound = false;
    // Not owned, since m_variants holds them; the list tells the last release which variants were
    // made from this record.
    std::vector<struct CShaderVariant*> variants;
};

// One vertex shader with the full key it was asked for. As a heap object it keeps its address when
// the table rehashes, so a bindings pointer handed out holds until the variant is destroyed.
struct CShaderVariant {
    uint32_t keyWord, vertexFormat;
    // The value -1 marks a generated program; otherwise this is the id of the vertex entry whose
    // tokens are used.
    int32_t vertexShaderId;
    uint32_t texGenCount;
    uint32_t texGen[8];
    std::vector<uint32_t> bindings;
    IDirect3DVertexShader9* shader = nullptr;
};

}   // namespace

class IDx9::CDxShaderCache {
public:
    IDirect3DDevice9* m_device;
    FDxShaderGenerate m_generate;
    // Scratch space for the generator, cleared before each attempt; as a member it keeps its
    // capacity between shaders.
    std::vector<uint32_t> m_tokens;
    std::unordered_multimap<uint32_t, CShaderVariant*> m_variants;
    // Indexed by id. A freed id leaves a null slot and the vector never shrinks, so the other ids
    // stay valid.
    std::vector<CShaderEntry*> m_shaderData;
    // Used as a stack: with ids 0 to 2 in use, releasing 1 and then 0 makes the next adds return
    // 0, 1 and then 3.
    std::vector<uint32_t> m_freeIds;
    std::unordered_multimap<uint32_t, CShaderEntry*> m_pixelShaders, m_vertexShaders;
};

// Copies instead of casting, because the record may start at an address that is not aligned for
// uint32_t.
static CShaderRecordHeader ShaderRecordHeader(const uint8_t* record) {
    CShaderRecordHeader header;
    memcpy(&header, record, sizeof(header));
    return header;
}

// The position a self-relative offset stored at field points to.
static int64_t ShaderRecordAt(size_t field, int32_t offset) {
    return (int64_t)field + offset;
}

// Checks the size, offsets, end token and names against the length given. The functions below take
// no length and follow the offsets untested, so a record has to pass here before it reaches them.
bool ShaderRecordValid(const void* data, uint32_t bytes) {
    const auto* record = static_cast<const uint8_t*>(data);
    if (!record || bytes < sizeof(CShaderRecordHeader))
        return false;
    CShaderRecordHeader header = ShaderRecordHeader(record);
    // The order matters: once size is known to be at most bytes - 8, adding 8 cannot wrap. With
    // bytes at 28 the one size accepted is 20.
    if (header.size > bytes - 8 || header.size + 8 < sizeof(CShaderRecordHeader))
        return false;
    uint64_t size = header.size + 8;
    // Compares the length with the room left instead of adding it to the start, so nothing
    // overflows. A start at the very end passes with length 0, as for an empty constant table; a
    // start inside the header is refused.
    auto inside = [&](int64_t at, uint64_t length) {
        return at >= (int64_t)sizeof(CShaderRecordHeader) && (uint64_t)at <= size &&
               length <= size - (uint64_t)at;
    };
    int64_t tokens = ShaderRecordAt(offsetof(CShaderRecordHeader, tokenOffset), header.tokenOffset);
    int64_t registers =
        ShaderRecordAt(offsetof(CShaderRecordHeader, registerOffset), header.registerOffset);
    int64_t names = ShaderRecordAt(offsetof(CShaderRecordHeader, nameOffset), header.nameOffset);
    // The 4ull widens the products to 64 bits, so a huge count cannot wrap round to a small
    // length.
    if (header.tokenCount < 2 || !inside(tokens, 4ull * header.tokenCount) ||
        !inside(registers, 4ull * header.constantCount) ||
        !inside(names, 4ull * header.constantCount))
        return false;
    uint32_t last;
    memcpy(&last, record + tokens + 4ull * (header.tokenCount - 1), 4);
    // This is Direct3D's end token. The device's create calls get no length and read until they
    // meet it.
    if (last != 0x0000FFFF)
        return false;
    for (uint32_t i = 0; i < header.constantCount; ++i) {
        int32_t offset;
        memcpy(&offset, record + names + 4ull * i, 4);
        // A name offset counts from its own slot, not from the start of the table: slot 2 of a
        // table at byte 40 lies at 48, so an offset of 12 means byte 60.
        int64_t name = ShaderRecordAt((size_t)names + 4ull * i, offset);
        // The terminator has to lie inside the record too, because ShaderRecordContent measures
        // names with strlen.
        if (!inside(name, 1) || !memchr(record + name, 0, size - (uint64_t)name))
            return false;
    }
    return true;
}

// Points into the record it was made from, so it must not outlive those bytes.
struct IShaderRecordView {
    CShaderRecordHeader header;
    const uint32_t* tokens;   // unaligned reads go through memcpy
    const uint8_t* registers;
    std::vector<const char*> names;
};

static IShaderRecordView ShaderRecordView(const uint8_t* record) {
    IShaderRecordView view;
    view.header = ShaderRecordHeader(record);
    view.tokens = reinterpret_cast<const uint32_t*>(
        record +
        ShaderRecordAt(offsetof(CShaderRecordHeader, tokenOffset), view.header.tokenOffset));
    view.registers = record + ShaderRecordAt(offsetof(CShaderRecordHeader, registerOffset),
                                             view.header.registerOffset);
    size_t names =
        (size_t)ShaderRecordAt(offsetof(CShaderRecordHeader, nameOffset), view.header.nameOffset);
    for (uint32_t i = 0; i < view.header.constantCount; ++i) {
        int32_t offset;
        memcpy(&offset, record + names + 4 * i, 4);
        view.names.push_back(
            reinterpret_cast<const char*>(record + ShaderRecordAt(names + 4 * i, offset)));
    }
    return view;
}

// The content the hash and the equality test cover: tokens, register words, names with NULs.
static std::vector<uint8_t> ShaderRecordContent(const uint8_t* record) {
    // Tag, size and offsets stay out of the content, so records that differ only in their layout
    // still count as equal.
    IShaderRecordView view = ShaderRecordView(record);
    std::vector<uint8_t> content;
    const auto* tokens = reinterpret_cast<const uint8_t*>(view.tokens);
    content.insert(content.end(), tokens, tokens + 4 * view.header.tokenCount);
    content.insert(content.end(), view.registers, view.registers + 4 * view.header.constantCount);
    for (const char* name : view.names)
        content.insert(content.end(), name, name + strlen(name) + 1);
    return content;
}

// Fills the list with flat pairs of constant id and register word, in ascending order of id.
static void ShaderBindingsBuild(const uint8_t* record, std::vector<uint32_t>* bindings) {
    IShaderRecordView view = ShaderRecordView(record);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < view.header.constantCount; ++i) {
        uint32_t word;
        memcpy(&word, view.registers + 4 * i, 4);
        uint32_t id = ShaderConstantFind(view.names[i]);
        // This value marks a name that the core has to number; its number is added on top, which
        // places such ids from SHADER_BUILTIN_CONSTANTS upwards.
        if (id == SHADER_BUILTIN_CONSTANTS)
            id += DxCallbacks().DdiCbConstantId(view.names[i], word >> 16);
        pairs.push_back({id, word});
    }
    // A stable sort keeps constants that share an id in the order of the record.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bindings->clear();
    for (const auto& pair : pairs) {
        bindings->push_back(pair.first);
        bindings->push_back(pair.second);
    }
}

CDxShaderCache* ShaderCacheCreate(IDirect3DDevice9* device, FDxShaderGenerate generate) {
    auto* cache = new CDxShaderCache();
    cache->m_device = device;
    cache->m_generate = generate;
    return cache;
}

static void ShaderVariantDestroy(CShaderVariant* variant) {
    if (variant->shader)
        variant->shader->Release();
    delete variant;
}

static void ShaderEntryDestroy(CShaderEntry* entry) {
    if (entry->pixelShader)
        entry->pixelShader->Release();
    delete entry;
}

void ShaderCacheDestroy(CDxShaderCache* cache) {
    // Goes through m_variants, which also holds the generated shaders that belong to no entry. The
    // entries' own lists are not walked, or their variants would be deleted twice.
    for (auto& [hash, variant] : cache->m_variants)
        ShaderVariantDestroy(variant);
    for (auto* table : {&cache->m_pixelShaders, &cache->m_vertexShaders})
        for (auto& [hash, entry] : *table) {
            // The last release takes an entry out of its table, so one found here still has an
            // outstanding reference.
            ASSERT_TEXT(!entry->refCount, "!m_refCount");
            ShaderEntryDestroy(entry);
        }
    delete cache;
}

// Each call adds one reference, also when the content is already known, and needs its own
// ShaderCacheRelease.
uint32_t ShaderCacheAdd(CDxShaderCache* cache, const void* data) {
    const auto* record = static_cast<const uint8_t*>(data);
    CShaderRecordHeader header = ShaderRecordHeader(record);
    ASSERT_TEXT(header.tokenCount, "shader && shader->tokenCount");
    IShaderRecordView view = ShaderRecordView(record);
    uint32_t version;
    memcpy(&version, view.tokens, 4);
    // The high half of a Direct3D version token is 0xffff for pixel shaders, as in 0xffff0300 for
    // ps_3_0, and 0xfffe for vertex shaders.
    uint32_t isPixel = (version >> 16) == 0xffff;
    std::vector<uint8_t> content = ShaderRecordContent(record);
    uint32_t hash = HashData(content.data(), content.size());
    auto& table = isPixel ? cache->m_pixelShaders : cache->m_vertexShaders;
    CShaderEntry* found = nullptr;
    auto [first, last] = table.equal_range(hash);
    for (auto it = first; it != last && !found; ++it) {
        CShaderRecordHeader other = ShaderRecordHeader(it->second->record.data());
        // The counts are compared as well because the content has no separators: the same bytes
        // could otherwise be split differently between tokens and register words.
        if (other.tokenCount == header.tokenCount && other.constantCount == header.constantCount &&
            ShaderRecordContent(it->second->record.data()) == content)
            found = it->second;
    }
    if (!found) {
        found = new CShaderEntry();
        found->isPixelShader = isPixel;
        found->hash = hash;
        // A plain byte copy stays readable because the offsets are relative to their own fields.
        found->record.assign(record, record + header.size + 8);
        if (!cache->m_freeIds.empty()) {
            found->id = cache->m_freeIds.back();
            cache->m_freeIds.pop_back();
        } else {
            found->id = (uint32_t)cache->m_shaderData.size();
            cache->m_shaderData.push_back(nullptr);
        }
        cache->m_shaderData[found->id] = found;
        table.insert({hash, found});
    }
    ++found->refCount;
    return found->id;
}

// Searches the whole table by pointer, since a variant does not store its hash.
static void ShaderVariantUnfile(CDxShaderCache* cache, CShaderVariant* variant) {
    for (auto it = cache->m_variants.begin(); it != cache->m_variants.end(); ++it)
        if (it->second == variant) {
            cache->m_variants.erase(it);
            return;
        }
}

void ShaderCacheRelease(CDxShaderCache* cache, uint32_t id) {
    CShaderEntry* entry = id < cache->m_shaderData.size() ? cache->m_shaderData[id] : nullptr;
    ASSERT_TEXT(entry, "ptr");
    if (entry->refCount == 1) {
        cache->m_shaderData[id] = nullptr;
        cache->m_freeIds.push_back(id);
        // Variants must leave the table together with the id. The id is given out again, and a
        // variant left behind would be returned for the next program that gets it.
        for (CShaderVariant* variant : entry->variants) {
            ShaderVariantUnfile(cache, variant);
            ShaderVariantDestroy(variant);
        }
        entry->variants.clear();
    }
    uint32_t prevCount = entry->refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1) {
        auto& table = entry->isPixelShader ? cache->m_pixelShaders : cache->m_vertexShaders;
        auto [first, last] = table.equal_range(entry->hash);
        // Looks for the pointer itself, as different contents can share a hash, and erases it
        // before the entry is deleted so that no later lookup meets freed memory.
        for (auto it = first; it != last; ++it)
            if (it->second == entry) {
                table.erase(it);
                break;
            }
        ShaderEntryDestroy(entry);
    }
}

// The entry owns both results, and they stay usable until its last release. The shader returned is
// null when the device refused it, while the bindings are filled in either case.
IDirect3DPixelShader9* ShaderCacheGetPixelShader(CDxShaderCache* cache, uint32_t id,
                                                 const std::vector<uint32_t>** bindings) {
    ASSERT_TEXT(id < cache->m_shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    CShaderEntry* entry = cache->m_shaderData[id];
    ASSERT_TEXT(entry && entry->id == id, "ptr->id == pixelShaderId");
    ASSERT_TEXT(entry->isPixelShader, "ptr->isPixelShader");
    if (!entry->pixelShader) {
        IShaderRecordView view = ShaderRecordView(entry->record.data());
        // The tokens are copied into a vector because the device needs aligned words and the
        // record does not promise them.
        std::vector<uint32_t> tokens(view.header.tokenCount);
        memcpy(tokens.data(), view.tokens, 4 * tokens.size());
        (void)cache->m_device->CreatePixelShader(tokens.data(), &entry->pixelShader);
    }
    if (!entry->bound) {
        ShaderBindingsBuild(entry->record.data(), &entry->bindings);
        entry->bound = true;
    }
    *bindings = &entry->bindings;
    return entry->pixelShader;
}

// The next simpler lighting word, or false when there is none.
static bool ShaderKeyLower(uint32_t* keyWord) {
    uint32_t key = *keyWord;
    // Bits 3 to 5 count down first, then bits 0 to 2, and last the low byte becomes 0x80 with the
    // bits above it kept. From 0x52 the steps are 0x4a, 0x42, 0x41, 0x40 and 0x80, where it ends.
    if (key & 0x38)
        key -= 0x8;
    else if (key & 0x7)
        key -= 0x1;
    else if (((key >> 6) & 3) == 2)
        return false;
    else
        key = (key & ~0xffu) | 0x80;
    *keyWord = key;
    return true;
}

IDirect3DVertexShader9* ShaderCacheGetVertexShader(CDxShaderCache* cache,
                                                   const std::vector<uint32_t>** bindings,
                                                   int32_t vertexShaderId, uint32_t keyWord,
                                                   uint32_t vertexFormat, uint32_t texGenCount,
                                                   const uint32_t* texGen, uint32_t boneCount) {
    if (vertexShaderId == -1) {
        ASSERT_TEXT(texGenCount <= 7, "texGenCount < arrsize(key.texGen)");
    } else {
        // The rest of the key means nothing to a precompiled program; clearing it gives each id
        // one variant, whatever state the caller passes.
        keyWord = vertexFormat = texGenCount = 0;
    }
    // The hash ignores the order of the texGen words and may collide, so the loop below compares
    // the full key.
    uint32_t hash = (uint32_t)vertexShaderId ^ vertexFormat ^ keyWord;
    for (uint32_t i = 0; i < texGenCount; ++i)
        hash ^= texGen[i];
    auto [first, last] = cache->m_variants.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        CShaderVariant* variant = it->second;
        if (variant->keyWord == keyWord && variant->vertexFormat == vertexFormat &&
            variant->vertexShaderId == vertexShaderId && variant->texGenCount == texGenCount &&
            std::equal(texGen, texGen + texGenCount, variant->texGen)) {
            *bindings = &variant->bindings;
            return variant->shader;
        }
    }
    auto* variant = new CShaderVariant();
    variant->keyWord = keyWord;
    variant->vertexFormat = vertexFormat;
    variant->vertexShaderId = vertexShaderId;
    variant->texGenCount = texGenCount;
    std::copy(texGen, texGen + texGenCount, variant->texGen);
    // Filed before the shader is made, so a failure is remembered too: later calls with this key
    // return null without asking the device again.
    cache->m_variants.insert({hash, variant});
    *bindings = &variant->bindings;
    if (vertexShaderId != -1) {
        CShaderEntry* data = (uint32_t)vertexShaderId < cache->m_shaderData.size()
                                 ? cache->m_shaderData[vertexShaderId]
                                 : nullptr;
        ASSERT(data);
        ASSERT_TEXT(!data->isPixelShader, "!vsData->isPixelShader");
        ASSERT_TEXT(data->id == (uint32_t)vertexShaderId, "data->id == vertexShaderId");
        data->variants.push_back(variant);
        ShaderBindingsBuild(data->record.data(), &variant->bindings);
        IShaderRecordView view = ShaderRecordView(data->record.data());
        std::vector<uint32_t> tokens(view.header.tokenCount);
        memcpy(tokens.data(), view.tokens, 4 * tokens.size());
        // The stream comes from data: one the device refuses leaves the variant without a
        // shader, and the precompiled program that brought it falls back (Dx9ShaderBinary.cpp).
        if (FAILED(cache->m_device->CreateVertexShader(tokens.data(), &variant->shader)))
            variant->shader = nullptr;
        return variant->shader;
    }
    // Only this copy is lowered; variant->keyWord keeps the word asked for, which the next lookup
    // compares.
    uint32_t lowered = keyWord;
    for (;;) {
        cache->m_tokens.clear();
        // Drops what a refused attempt left behind, so that the bindings match the tokens finally
        // accepted.
        variant->bindings.clear();
        if (cache->m_generate)
            cache->m_generate(&cache->m_tokens, &variant->bindings, lowered, vertexFormat,
                              texGenCount, texGen, boneCount);
        // No tokens: the key's constants did not fit below the bone palette; lower it as if
        // the device had refused.
        if (!cache->m_tokens.empty() &&
            !FAILED(cache->m_device->CreateVertexShader(cache->m_tokens.data(), &variant->shader)))
            break;
        LogMsg(2, "Failed to create vertex shader, reducing complexity.\n");
        // Each step lowers the word towards 0x80 in its low byte, so the loop ends even when no
        // attempt succeeds or no generator is set.
        if (!ShaderKeyLower(&lowered)) {
            variant->bindings.clear();
            break;
        }
    }
    return variant->shader;
}
