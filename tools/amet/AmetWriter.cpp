// The effect-table writer. The file is laid out in one pass: header, keys, layered-effect records
// with their arrays, sources, replacement entries with theirs, constant names, textures, colours,
// constant values, and the strings last; offsets are patched once their targets are placed.
#include "tools/amet/AmetWriter.h"

#include <algorithm>
#include <cstring>

#include "tools/LeWriter.h"

namespace {

// Strings go last, each 4-byte aligned.
class CAmetOut : public CLeWriter {
public:
    void PointWide(size_t field, const std::u16string& text) { m_wide.push_back({field, text}); }
    void PointNarrow(size_t field, const std::string& text) { m_narrow.push_back({field, text}); }
    void WriteStrings() {
        for (const auto& [field, text] : m_wide) {
            Point(field, Here());
            for (char16_t c : text)
                U16(c);
            U16(0);
            Align4();
        }
        for (const auto& [field, text] : m_narrow) {
            Point(field, Here());
            Append(text.data(), text.size());
            U8(0);
            Align4();
        }
    }

private:
    std::vector<std::pair<size_t, std::u16string>> m_wide;
    std::vector<std::pair<size_t, std::string>> m_narrow;
};

// The five layer arrays of one record, in the record's field order.
std::vector<uint32_t> LayerColumn(const std::vector<AmetLayerDesc>& layers, int column) {
    std::vector<uint32_t> values;
    for (const AmetLayerDesc& layer : layers) {
        const uint32_t row[5] = {layer.op, layer.texType, layer.texIndex, layer.flags,
                                 uint32_t(layer.texArray)};
        values.push_back(row[column]);
    }
    return values;
}

// The count at countField and, at the word after it, the offset to the ids or to the paths'
// offsets; the count written.
uint32_t WriteIdsOrPaths(CAmetOut* out, size_t countField, bool fileIds,
                         const std::vector<uint32_t>& ids,
                         const std::vector<std::u16string>& paths) {
    uint32_t count = uint32_t(fileIds ? ids.size() : paths.size());
    out->Put32(countField, count);
    if (fileIds) {
        out->Point(countField + 4, out->Words(ids));
    } else {
        size_t offsets = out->Zeros(4 * size_t(count));
        out->Point(countField + 4, offsets);
        for (uint32_t i = 0; i < count; ++i)
            out->PointWide(offsets + 4 * i, paths[i]);
    }
    return count;
}

}   // namespace

std::vector<uint8_t> AmetWrite(const AmetTableDesc& table) {
    CAmetOut out;
    out.Zeros(AMET_FILE_HEADER_BYTES);
    memcpy(out.bytes.data(), "AMET", 4);
    out.Put32(4, AMET_FILE_VERSION);
    out.Put32(12, table.fileIds ? AMET_FILE_FLAG_FILE_IDS : 0);
    uint32_t effectCount = uint32_t(table.effects.size());
    out.Put32(16, effectCount);

    std::vector<uint32_t> keys;
    for (const AmetEffectDesc& effect : table.effects)
        keys.push_back(effect.key);
    out.Point(20, out.Words(keys));

    // Layered-effect records.
    size_t recordOffsets = out.Zeros(4 * size_t(effectCount));
    out.Point(28, recordOffsets);
    std::vector<size_t> records(effectCount);
    for (uint32_t e = 0; e < effectCount; ++e) {
        const AmetEffectDesc& effect = table.effects[e];
        bool shared = effect.layersOf >= 0 && uint32_t(effect.layersOf) < e;
        const AmetEffectDesc& owner = shared ? table.effects[size_t(effect.layersOf)] : effect;
        records[e] = out.Zeros(28);
        out.Point(recordOffsets + 4 * e, records[e]);
        out.Put32(records[e], effect.flags);
        out.Put32(records[e] + 4, uint32_t(owner.layers.size()));
        for (int column = 0; column < 5; ++column) {
            size_t field = records[e] + 8 + 4 * size_t(column);
            if (shared) {
                size_t ownerField = records[size_t(effect.layersOf)] + 8 + 4 * size_t(column);
                uint32_t ownerOffset = BytesGetLe32(&out.bytes[ownerField]);
                out.Point(field, ownerField + int32_t(ownerOffset));
            } else {
                out.Point(field, out.Words(LayerColumn(effect.layers, column)));
            }
        }
    }

    uint32_t sourceCount =
        WriteIdsOrPaths(&out, 32, table.fileIds, table.sourceIds, table.sourcePaths);

    // Replacement entries: each key's array of one entry per source.
    size_t entryArrays = out.Zeros(4 * size_t(effectCount));
    out.Point(40, entryArrays);
    for (uint32_t e = 0; e < effectCount; ++e) {
        const std::vector<AmetReplacementDesc>& entries = table.effects[e].replacements;
        size_t first = out.Zeros(AMET_FILE_ENTRY_BYTES * size_t(sourceCount));
        out.Point(entryArrays + 4 * e, first);
        for (uint32_t s = 0; s < sourceCount && s < entries.size(); ++s) {
            const AmetReplacementDesc& entry = entries[s];
            size_t at = first + AMET_FILE_ENTRY_BYTES * s;
            if (table.fileIds)
                out.Put32(at, entry.materialId);
            else
                out.PointWide(at, entry.materialPath);
            out.Put32(at + 4, uint32_t(entry.textures.size()));
            std::vector<uint32_t> types, indexes;
            for (const auto& [type, index] : entry.textures) {
                types.push_back(type);
                indexes.push_back(index);
            }
            out.Point(at + 8, out.Words(types));
            out.Point(at + 12, out.Words(indexes));
            out.Put32(at + 16, uint32_t(entry.constants.size()));
            std::vector<uint32_t> names, constTypes, values;
            for (const AmetConstantDesc& constant : entry.constants) {
                names.push_back(constant.nameIndex);
                constTypes.push_back(constant.type);
                values.push_back(constant.value);
            }
            out.Point(at + 20, out.Words(names));
            out.Point(at + 24, out.Words(constTypes));
            out.Point(at + 28, out.Words(values));
        }
    }

    size_t names = out.Zeros(4 * table.constantNames.size());
    out.Point(48, names);
    for (size_t n = 0; n < table.constantNames.size(); ++n)
        out.PointNarrow(names + 4 * n, table.constantNames[n]);

    WriteIdsOrPaths(&out, 52, table.fileIds, table.textureIds, table.texturePaths);

    out.Put32(60, uint32_t(table.colors.size()));
    out.Point(64, out.Words(table.colors));

    size_t values = out.Here();
    for (const std::array<float, 4>& value : table.constantValues)
        out.F32s(value.data(), value.size());
    out.Point(72, values);

    out.WriteStrings();
    // The size counts the bytes after the first three words, so it always lies below the length.
    out.Put32(8, uint32_t(out.bytes.size() - 12));
    return out.bytes;
}

AmetTableDesc AmetRealmTableDesc() {
    AmetTableDesc table;
    table.fileIds = true;
    table.sourceIds = {AMET_REALM_SOURCE_MATERIAL};
    table.colors = {AMET_REALM_HIGHLIGHT_COLOR};
    table.constantNames = {"mdlGlowColor"};
    table.constantValues = {{1.0f, 0.85f, 0.5f, 1.0f}};

    AmetEffectDesc highlight;
    highlight.key = AMET_REALM_HIGHLIGHT_EFFECT;
    // Tinted by the model's effect colour 0, so that the screens can colour the highlight.
    highlight.flags = 0x1;
    // File op 1 adds the colour over what lies below.
    highlight.layers = {{1, 0, 0, 0, 0}};
    AmetReplacementDesc replacement;
    replacement.materialId = AMET_REALM_HIGHLIGHT_MATERIAL;
    replacement.textures = {{2, 0}};   // the source material's own first texture
    replacement.constants = {{0, 3, 0}};
    highlight.replacements = {replacement};
    table.effects = {highlight};

    // Every combination of the world's effects, by its key: the ids in falling order from the
    // low byte. Keys are looked up by a binary search, so they are written in rising order.
    for (uint32_t mask = 1; mask < 1u << AMET_REALM_WORLD_EFFECTS; ++mask) {
        AmetEffectDesc effect;
        uint32_t shift = 0;
        for (uint32_t i = AMET_REALM_WORLD_EFFECTS; i-- > 0;) {
            if (!(mask & 1u << i))
                continue;
            effect.key |= AMET_REALM_WORLD_EFFECT_IDS[i] << shift;
            shift += 8;
            if (AMET_REALM_WORLD_EFFECT_IDS[i] == AMET_REALM_TEAM_EFFECT)
                effect.flags |= 0x1;
        }
        effect.replacements = {replacement};
        table.effects.push_back(effect);
    }
    std::sort(table.effects.begin(), table.effects.end(),
              [](const AmetEffectDesc& a, const AmetEffectDesc& b) { return a.key < b.key; });
    return table;
}

std::vector<uint8_t> AmetRealmTable() {
    return AmetWrite(AmetRealmTableDesc());
}
