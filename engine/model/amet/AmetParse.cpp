// Reading a material-effect table from its bytes. Every offset is self-relative and may point
// anywhere in the file, before its field as much as after, and several fields may point at one
// array: so every array is copied out and converted per record that names it (converting the
// file's words in place would convert a shared array once per record that shares it), and the
// work a file may ask for is bounded.
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "base/rtl/Bytes.h"
#include "base/rtl/Str.h"
#include "engine/model/amet/AmetInt.h"

namespace {

constexpr uint32_t AMET_SIGNATURE = 0x54454d41;   // "AMET"
constexpr uint32_t AMET_VERSION = 1;
constexpr uint32_t AMET_HEADER_BYTES = 76;
constexpr uint32_t AMET_RECORD_BYTES = 28;
constexpr uint32_t AMET_ENTRY_BYTES = 32;
constexpr uint32_t AMET_VALUE_BYTES = 16;
constexpr uint32_t AMET_FLAG_FILE_IDS = 0x1;

// The renderer's op for each file op below 13.
const uint32_t s_ametTextureOp[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
// The renderer's layer flag for each file flag bit.
const uint32_t s_ametTextureFlags[17] = {0x1,   0x2,    0x8,    0x20,    0x200000, 0x40000,
                                         0x800, 0x80,   0x100,  0x200,   0x400,    0x10,
                                         0x40,  0x4000, 0x8000, 0x20000, 0x80000};

class CAmetReader {
public:
    CAmetReader(const uint8_t* bytes, uint32_t length)
        : m_bytes(bytes), m_length(length), m_budget(uint64_t(length) + AMET_MAX_ELEMENTS) {}

    uint32_t U32(uint64_t at) const { return BytesGetLe32(m_bytes + at); }

    // Where the offset field at `field` points, when `count` elements of `bytes` each fit there
    // (an empty array may point anywhere).
    [[nodiscard]] bool Target(uint64_t field, uint64_t count, uint32_t bytes, uint64_t* at) const {
        int64_t target = int64_t(field) + int32_t(U32(field));
        *at = uint64_t(target);
        if (count == 0)
            return true;
        return target >= 0 && uint64_t(target) <= m_length &&
               count <= (m_length - uint64_t(target)) / bytes;
    }
    // Whether the element `index` of `bytes` each, of an array at `at` whose length the file does
    // not say, lies in the file.
    [[nodiscard]] bool Holds(int64_t at, uint64_t index, uint32_t bytes) const {
        return at >= 0 && uint64_t(at) <= m_length && index < (m_length - uint64_t(at)) / bytes;
    }
    // The NUL-terminated UTF-16 text the offset field points at.
    [[nodiscard]] bool Wide(uint64_t field, std::u16string* text) {
        uint64_t at = 0;
        if (!Target(field, 1, 2, &at))
            return false;
        text->clear();
        for (; at + 2 <= m_length; at += 2) {
            char16_t c = char16_t(BytesGetLe16(m_bytes + at));
            if (!c)
                return Spend(text->size());
            text->push_back(c);
        }
        return false;
    }
    [[nodiscard]] bool Narrow(uint64_t field, std::string* text) {
        uint64_t at = 0;
        if (!Target(field, 1, 1, &at))
            return false;
        const void* end = memchr(m_bytes + at, 0, m_length - at);
        if (!end)
            return false;
        text->assign(reinterpret_cast<const char*>(m_bytes + at),
                     static_cast<const uint8_t*>(end) - (m_bytes + at));
        return Spend(text->size());
    }
    // Counts elements against what the file may expand into.
    [[nodiscard]] bool Spend(uint64_t elements) {
        if (elements > m_budget)
            return false;
        m_budget -= elements;
        return true;
    }

private:
    const uint8_t* m_bytes;
    uint32_t m_length;
    uint64_t m_budget;
};

// Indexes of the public records' arrays while the vectors still grow; pointers are set last.
struct CAmetFixups {
    std::vector<uint32_t> effectFirstLayer;
    struct Entry {
        uint32_t path = UINT32_MAX;
        uint32_t firstTexRef = 0;
        uint32_t firstConstant = 0;
    };
    std::vector<Entry> entries;
    struct Constant {
        uint32_t name = 0;
        uint32_t vector = UINT32_MAX;
    };
    std::vector<Constant> constants;
};

class CAmetParser {
public:
    CAmetParser(const uint8_t* bytes, uint32_t length, CAmetParsed* out)
        : m_in(bytes, length), m_out(*out) {}

    [[nodiscard]] bool Run();

private:
    [[nodiscard]] bool ReadKeys();
    [[nodiscard]] bool ReadLayers(uint64_t record);
    [[nodiscard]] bool ReadEntries();
    [[nodiscard]] bool ReadEntry(uint64_t at);
    [[nodiscard]] bool ReadConstantName(uint32_t index, uint32_t* name);
    // An array of archive file ids or of offsets to paths, as the table's flag says.
    [[nodiscard]] bool ReadIdsOrPaths(uint64_t offsetField, uint32_t count, bool sorted,
                                      std::vector<uint32_t>* ids,
                                      std::vector<std::u16string>* paths);
    void Point();

    CAmetReader m_in;
    CAmetParsed& m_out;
    CAmetFixups m_fix;
    uint32_t m_sourceCount = 0;
    uint32_t m_textureCount = 0;
    uint32_t m_colorCount = 0;
    std::map<uint64_t, uint32_t> m_entryAt;   // replacement entries already read, by position
    std::map<uint32_t, uint32_t> m_nameOf;    // constant names already read, by index
    std::vector<uint32_t> m_slots;            // the entry of each key and source
};

bool CAmetParser::Run() {
    m_out = CAmetParsed();
    m_out.flags = m_in.U32(12);
    m_sourceCount = m_in.U32(32);
    m_textureCount = m_in.U32(52);
    m_colorCount = m_in.U32(60);
    uint64_t colors = 0;
    if (!m_in.Target(64, m_colorCount, 4, &colors))
        return false;
    for (uint32_t c = 0; c < m_colorCount; ++c)
        m_out.colors.push_back(m_in.U32(colors + 4 * uint64_t(c)));
    if (!ReadIdsOrPaths(56, m_textureCount, false, &m_out.textureIds, &m_out.texturePaths) ||
        !ReadKeys() ||
        !ReadIdsOrPaths(36, m_sourceCount, true, &m_out.sourceIds, &m_out.sourcePaths) ||
        !ReadEntries())
        return false;
    Point();
    return true;
}

bool CAmetParser::ReadIdsOrPaths(uint64_t offsetField, uint32_t count, bool sorted,
                                 std::vector<uint32_t>* ids, std::vector<std::u16string>* paths) {
    uint64_t first = 0;
    if (!m_in.Target(offsetField, count, 4, &first))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t field = first + 4 * uint64_t(i);
        // Sorted arrays are searched by binary search: ids in numeric order, paths
        // case-insensitively.
        if (m_out.flags & AMET_FLAG_FILE_IDS) {
            uint32_t id = m_in.U32(field);
            if (!id || (sorted && i && id < ids->back()))
                return false;   // no archive file has id 0
            ids->push_back(id);
        } else {
            std::u16string path;
            if (!m_in.Wide(field, &path) ||
                (sorted && i && StrCmpI(path.c_str(), paths->back().c_str()) < 0))
                return false;
            paths->push_back(std::move(path));
        }
    }
    return true;
}

bool CAmetParser::ReadKeys() {
    uint32_t count = m_in.U32(16);
    uint64_t keys = 0, records = 0;
    if (!m_in.Target(20, count, 4, &keys) || !m_in.Target(28, count, 4, &records))
        return false;
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t key = m_in.U32(keys + 4 * uint64_t(e));
        // Keys are found by binary search.
        if (e && key < m_out.keys.back())
            return false;
        m_out.keys.push_back(key);
        uint64_t record = 0;
        if (!m_in.Target(records + 4 * uint64_t(e), 1, AMET_RECORD_BYTES, &record) ||
            !ReadLayers(record))
            return false;
    }
    return true;
}

bool CAmetParser::ReadLayers(uint64_t record) {
    uint32_t count = m_in.U32(record + 4);
    uint64_t column[5];
    for (uint32_t c = 0; c < 5; ++c) {
        if (!m_in.Target(record + 8 + 4 * c, count, 4, &column[c]))
            return false;
    }
    if (!m_in.Spend(count))
        return false;
    m_out.effects.push_back({m_in.U32(record), count, nullptr});
    m_fix.effectFirstLayer.push_back(uint32_t(m_out.layers.size()));
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = 4 * uint64_t(i);
        AmetLayer layer;
        layer.texOp = AmetConvertTextureOp(m_in.U32(column[0] + at));
        layer.texType = m_in.U32(column[1] + at);
        layer.texIndex = m_in.U32(column[2] + at);
        layer.flags = AmetConvertTextureFlags(m_in.U32(column[3] + at));
        layer.texArray = int32_t(m_in.U32(column[4] + at));
        if (layer.texArray < -3)
            return false;
        switch (layer.texType) {
            case AMET_TEX_COLOR:
                if (layer.texIndex >= m_colorCount)
                    return false;
                break;
            case AMET_TEX_TABLE:
                if (layer.texIndex >= m_textureCount)
                    return false;
                break;
            case AMET_TEX_NONE:
                break;
            default:
                return false;
        }
        m_out.layers.push_back(layer);
    }
    return true;
}

bool CAmetParser::ReadEntries() {
    uint32_t count = uint32_t(m_out.keys.size());
    uint64_t arrays = 0;
    if (!m_in.Target(40, count, 4, &arrays) || !m_in.Spend(uint64_t(count) * m_sourceCount))
        return false;
    for (uint32_t e = 0; e < count; ++e) {
        uint64_t first = 0;
        if (!m_in.Target(arrays + 4 * uint64_t(e), m_sourceCount, AMET_ENTRY_BYTES, &first))
            return false;
        for (uint32_t s = 0; s < m_sourceCount; ++s) {
            uint64_t at = first + AMET_ENTRY_BYTES * uint64_t(s);
            auto found = m_entryAt.find(at);
            if (found == m_entryAt.end()) {
                if (!ReadEntry(at))
                    return false;
                found = m_entryAt.emplace(at, uint32_t(m_out.replacements.size() - 1)).first;
            }
            m_slots.push_back(found->second);
        }
    }
    return true;
}

bool CAmetParser::ReadEntry(uint64_t at) {
    AmetReplacement entry = {};
    CAmetFixups::Entry fix;
    if (m_out.flags & AMET_FLAG_FILE_IDS) {
        entry.materialId = m_in.U32(at);
    } else {
        std::u16string path;
        if (!m_in.Wide(at, &path))
            return false;
        fix.path = uint32_t(m_out.replacementPaths.size());
        m_out.replacementPaths.push_back(std::move(path));
    }

    entry.textureCount = m_in.U32(at + 4);
    uint64_t types = 0, indexes = 0;
    if (!m_in.Target(at + 8, entry.textureCount, 4, &types) ||
        !m_in.Target(at + 12, entry.textureCount, 4, &indexes) || !m_in.Spend(entry.textureCount))
        return false;
    fix.firstTexRef = uint32_t(m_out.texRefs.size());
    for (uint32_t t = 0; t < entry.textureCount; ++t) {
        AmetTexRef ref = {m_in.U32(types + 4 * uint64_t(t)), m_in.U32(indexes + 4 * uint64_t(t))};
        // A source texture reference's index is the model file's, checked where it is used.
        if (ref.type == AMET_TEX_TABLE ? ref.index >= m_textureCount : ref.type != AMET_TEX_SOURCE)
            return false;
        m_out.texRefs.push_back(ref);
    }

    entry.constantCount = m_in.U32(at + 16);
    uint64_t names = 0, constTypes = 0, values = 0;
    if (!m_in.Target(at + 20, entry.constantCount, 4, &names) ||
        !m_in.Target(at + 24, entry.constantCount, 4, &constTypes) ||
        !m_in.Target(at + 28, entry.constantCount, 4, &values) || !m_in.Spend(entry.constantCount))
        return false;
    fix.firstConstant = uint32_t(m_out.constants.size());
    // The constant values' array has no count in the file: each index is checked against the end.
    int64_t valueArray = int64_t(72) + int32_t(m_in.U32(72));
    for (uint32_t k = 0; k < entry.constantCount; ++k) {
        AmetConstant constant = {};
        CAmetFixups::Constant constantFix;
        constant.type = m_in.U32(constTypes + 4 * uint64_t(k));
        constant.value = m_in.U32(values + 4 * uint64_t(k));
        if (!ReadConstantName(m_in.U32(names + 4 * uint64_t(k)), &constantFix.name))
            return false;
        if (constant.type == AMET_CONST_NAMED) {
            if (!m_in.Holds(valueArray, constant.value, AMET_VALUE_BYTES))
                return false;
            constantFix.vector = uint32_t(m_out.constantValues.size());
            uint64_t vector = uint64_t(valueArray) + AMET_VALUE_BYTES * uint64_t(constant.value);
            for (uint32_t i = 0; i < 4; ++i)
                m_out.constantValues.push_back(std::bit_cast<float>(m_in.U32(vector + 4 * i)));
        } else if (constant.type != AMET_CONST_ANIMATED) {
            // An animated constant's index is relative to the model's material, checked there.
            return false;
        }
        m_out.constants.push_back(constant);
        m_fix.constants.push_back(constantFix);
    }
    m_out.replacements.push_back(entry);
    m_fix.entries.push_back(fix);
    return true;
}

bool CAmetParser::ReadConstantName(uint32_t index, uint32_t* name) {
    if (auto found = m_nameOf.find(index); found != m_nameOf.end()) {
        *name = found->second;
        return true;
    }
    int64_t table = int64_t(48) + int32_t(m_in.U32(48));
    std::string text;
    if (!m_in.Holds(table, index, 4) || !m_in.Narrow(uint64_t(table) + 4 * uint64_t(index), &text))
        return false;
    *name = uint32_t(m_out.constantNames.size());
    m_out.constantNames.push_back(std::move(text));
    m_nameOf.emplace(index, *name);
    return true;
}

void CAmetParser::Point() {
    for (size_t e = 0; e < m_out.effects.size(); ++e)
        m_out.effects[e].layers = m_out.layers.data() + m_fix.effectFirstLayer[e];
    for (size_t k = 0; k < m_out.constants.size(); ++k) {
        const CAmetFixups::Constant& fix = m_fix.constants[k];
        m_out.constants[k].name = m_out.constantNames[fix.name].c_str();
        m_out.constants[k].vector =
            fix.vector == UINT32_MAX ? nullptr : m_out.constantValues.data() + fix.vector;
    }
    for (size_t r = 0; r < m_out.replacements.size(); ++r) {
        const CAmetFixups::Entry& fix = m_fix.entries[r];
        AmetReplacement& entry = m_out.replacements[r];
        entry.materialPath =
            fix.path == UINT32_MAX ? nullptr : m_out.replacementPaths[fix.path].c_str();
        entry.textures = m_out.texRefs.data() + fix.firstTexRef;
        entry.constants = m_out.constants.data() + fix.firstConstant;
    }
    // The slots refer to entries by index: the table keeps them beside the entries.
    m_out.slots = std::move(m_slots);
}

}   // namespace

uint32_t AmetConvertTextureOp(uint32_t fileOp) {
    return fileOp < std::size(s_ametTextureOp) ? s_ametTextureOp[fileOp] : 0;
}

uint32_t AmetConvertTextureFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (uint32_t bit = 0; bit < std::size(s_ametTextureFlags); ++bit) {
        if (fileFlags & (1u << bit))
            flags |= s_ametTextureFlags[bit];
    }
    // Contradicting pairs cancel out, and blending bits mean nothing without an argument bit.
    if ((flags & 0x3) == 0x3)
        flags &= ~0x3u;
    if ((flags & 0x28) == 0x28)
        flags &= ~0x28u;
    if ((flags & 0x50) == 0x50)
        flags &= ~0x50u;
    if (!(flags & 0x3))
        flags &= ~0x78u;
    if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

bool AmetParse(const uint8_t* bytes, uint32_t length, CAmetParsed* out) {
    // The size word must lie below the length; the offsets of the whole header are read.
    if (length <= 12 || BytesGetLe32(bytes) != AMET_SIGNATURE ||
        BytesGetLe32(bytes + 4) != AMET_VERSION || BytesGetLe32(bytes + 8) >= length ||
        length < AMET_HEADER_BYTES)
        return false;
    CAmetParser parser(bytes, length, out);
    return parser.Run();
}
