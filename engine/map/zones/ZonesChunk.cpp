// engine/map/zones/ZonesChunk.cpp: the Zones chunk. The Bloated stage is read into a zones object;
// the Stripped stage is bloated by building each zone's tree and coverage mask. The chunk comes
// from a file: every count is checked against the bytes left (without overflow), and a bad id,
// layer, index or mask fails the chunk, while a zone that cannot grow anything is left out.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/zones/ZonesInt.h"

using IZones::Def;
using IZones::Layer;
using IZones::MaskRect;

namespace {

// The tags of the records in the order both step tables handle them; the header before them is no
// record and has no tag.
enum : uint32_t {
    ZONES_RECORD_DEFS = 1,
    ZONES_RECORD_TEXTURES = 2,
    ZONES_RECORD_ZONES = 3,
    ZONES_RECORD_MASKS = 4,
    ZONES_RECORD_END = 255,
};
// A layer takes five four-byte columns, one pattern byte and a four-byte model count, 5 * 4 + 1 +
// 4 = 25; a model takes a float and a flags word.
constexpr uint32_t LAYER_BYTES = 25, MODEL_BYTES = 8;
// Reference heights are rounded to whole units; beyond this they are not a map's.
constexpr float ZONES_MAX_HEIGHT = 1000000.0f;
// Mask cells of 192 units: no map reaches this far.
constexpr int32_t ZONES_MAX_MASK_CELL = 1 << 24;

struct CReader {
    const uint8_t* cursor;
    const uint8_t* end;

    // Compares with the bytes left instead of adding to the cursor, so a huge length from the file
    // cannot wrap a pointer. It relies on the cursor never standing past the end.
    bool Has(uint64_t bytes) const { return uint64_t(end - cursor) >= bytes; }
    bool U8(uint32_t* value) {
        if (!Has(1))
            return false;
        *value = *cursor++;
        return true;
    }
    bool U16(uint32_t* value) {
        if (!Has(2))
            return false;
        *value = BytesGetLe16(cursor);
        cursor += 2;
        return true;
    }
    bool U32(uint32_t* value) {
        if (!Has(4))
            return false;
        *value = BytesGetLe32(cursor);
        cursor += 4;
        return true;
    }
    bool F32(float* value) {
        if (!Has(4))
            return false;
        *value = BytesGetLeF32(cursor);
        cursor += 4;
        return true;
    }
    // Hands out a view into the chunk, not a copy: the pointer is good as long as the chunk's
    // bytes are.
    bool Bytes(uint64_t bytes, const uint8_t** at) {
        if (!Has(bytes))
            return false;
        *at = cursor;
        cursor += bytes;
        return true;
    }
};

// A zone's polygon: at most 100 finite vertices are grown; more are left out with a warning.
bool ReadPolygon(CReader* reader, uint32_t* count, const uint8_t** vertices) {
    // The product is taken in 64 bits: a count of 0x20000001 would wrap to 8 bytes in 32 bits and
    // pass the check.
    return reader->U32(count) && reader->Bytes(uint64_t(*count) * 8, vertices);
}

// Expects ReadPolygon to have found count * 8 bytes; as a chunk's length has 32 bits, the products
// here stay within range.
bool PolygonIsFinite(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count * 2; ++i)
        if (!std::isfinite(BytesGetLeF32(bytes + 4 * i)))
            return false;
    return true;
}

void CopyPolygon(const uint8_t* bytes, uint32_t count, TArray<Vector2>* out) {
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = {BytesGetLeF32(bytes + 8 * i), BytesGetLeF32(bytes + 8 * i + 4)};
}

// Loading

bool MaskRectIsSound(const MaskRect& rect) {
    for (int32_t value : {rect.x0, rect.y0, rect.x1, rect.y1})
        if (value < -ZONES_MAX_MASK_CELL || value > ZONES_MAX_MASK_CELL)
            return false;
    return true;
}

// What the load steps share: the cursor in the chunk, the next unused name of the zones' own name
// list, and the mask ends that ReadZones leaves for ReadMasks.
struct CLoad {
    CReader reader;
    const char16_t* nextName;
    // Each loaded zone's mask, checked against record 4 once it is read.
    TArray<uint64_t> maskEnds;
};

bool ZonesReadHeader(CLoad* load, Zones*) {
    uint32_t signature = 0, version = 0;
    return load->reader.U32(&signature) && load->reader.U32(&version) &&
           signature == ZONES_SIGNATURE && version == ZONES_VERSION;
}

// The record's body as the reader; the caller's cursor moves past it.
bool EnterRecord(CReader* outer, uint32_t tag, CReader* inner) {
    uint32_t bytes;
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, &outer->cursor, outer->end, tag, &bytes))
        return false;
    *inner = {outer->cursor, outer->cursor + bytes};
    // The outer cursor moves by the record's full length, so bytes a step leaves unread at the end
    // of a record are skipped.
    outer->cursor += bytes;
    return true;
}

bool ReadDefinitions(CLoad* load, Zones* zones) {
    CReader r;
    uint32_t count;
    if (!EnterRecord(&load->reader, ZONES_RECORD_DEFS, &r) || !r.U32(&count))
        return false;
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id, n, m;
        const uint8_t* layers;
        const uint8_t* models;
        // The arrays' lengths are checked before anything of their size is allocated. The id is
        // handed on as a signed number, so one above 0x7FFFFFFF would turn negative and is
        // refused.
        if (!r.U32(&id) || !r.U32(&n) || !r.U32(&m) ||
            !r.Bytes(uint64_t(n) * LAYER_BYTES, &layers) ||
            !r.Bytes(uint64_t(m) * MODEL_BYTES, &models) || id > 0x7FFFFFFF)
            return false;
        Def* def = new Def();
        def->layers.SetCount(n);
        // The layers are stored by column, not one after another. For n = 2 the classes start at
        // byte 0, radii at 8, exclusions at 16, densities at 24, scales at 32, patterns at 40 and
        // model counts at 42, ending at 2 * 25 = 50. The last column may thus be unaligned and is
        // read through the byte helpers.
        const uint8_t* column = layers;
        for (uint32_t i = 0; i < n; ++i) {
            Layer& layer = def->layers[i];
            layer = {};
            layer.fadeClass = int32_t(BytesGetLe32(column + 4 * i));
            layer.radius = BytesGetLeF32(column + 4 * (n + i));
            layer.exclusion = BytesGetLeF32(column + 4 * (2 * n + i));
            layer.density = BytesGetLeF32(column + 4 * (3 * n + i));
            layer.scale = BytesGetLeF32(column + 4 * (4 * n + i));
            layer.pattern = column[20 * size_t(n) + i];
            layer.modelCount = BytesGetLe32(column + 21 * size_t(n) + 4 * i);
        }
        def->probability.SetCount(m);
        def->flags.SetCount(m);
        def->names.SetCount(m);
        for (uint32_t i = 0; i < m; ++i) {
            def->probability[i] = BytesGetLeF32(models + 4 * i);
            def->flags[i] = BytesGetLe32(models + 4 * (size_t(m) + i));
            // Names are taken strictly in order, one for each model across the definitions; the
            // empty name marks the end of the list.
            if (!*load->nextName) {   // the name list ran out
                delete def;
                return false;
            }
            def->names[i] = load->nextName;
            // Repeated names are added again, so a place in this list is a model's running number
            // over the definitions, which is how the texture record refers to it.
            zones->modelNames.Add(load->nextName);
            load->nextName += StrLen(load->nextName) + 1;
        }
        // Until this succeeds the definition belongs to this function, which is why the failing
        // paths delete it.
        if (!ZonesCreateDef(zones, int32_t(id), def)) {
            delete def;
            return false;
        }
    }
    return true;
}

// Reads a count byte, that many model indices, and size codes of four bits packed two to a byte.
// Three textures take 12 bytes of indices and (3 + 1) / 2 = 2 bytes of codes. It needs the model
// names ReadDefinitions has gathered.
bool ZonesReadTextures(CLoad* load, Zones* zones) {
    CReader r;
    uint32_t count;
    const uint8_t* indices;
    const uint8_t* sizes;
    if (!EnterRecord(&load->reader, ZONES_RECORD_TEXTURES, &r) || !r.U8(&count) ||
        !r.Bytes(uint64_t(count) * 4, &indices) || !r.Bytes((count + 1) / 2, &sizes))
        return false;
    zones->textures.SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = BytesGetLe32(indices + 4 * i);
        if (index >= zones->modelNames.Count())
            return false;
        const char16_t* name = zones->modelNames[index];
        bool present = false;
        for (const IZones::TextureEntry& entry : zones->textures)
            present |= !StrCmpI(entry.name, name);
        // A name met again in any case keeps its first entry; i still advances, so the later
        // textures keep their own size codes.
        if (present)
            continue;
        // Even textures use the low four bits, odd ones the high four. Code 3 gives 8 << 2 = 32 by
        // 8 << 1 = 16, code 4 gives 32 by 32. Entry numbers start at 1, leaving 0 to mean no
        // texture.
        const uint32_t code = (sizes[i / 2] >> (4 * (i & 1))) & 15;
        zones->textures.Add(
            {name, int32_t(zones->textures.Count() + 1), 8 << ((code + 1) / 2), 8 << (code / 2)});
    }
    return true;
}

// Returns false for a malformed record, which ends the load, but passes over a zone with too many
// or too few vertices or a missing definition. A zone passed over leaves no mask end behind.
bool ReadZones(CLoad* load, Zones* zones) {
    CReader r;
    uint32_t count;
    if (!EnterRecord(&load->reader, ZONES_RECORD_ZONES, &r) || !r.U32(&count))
        return false;
    TArray<Vector2> polygon;
    for (uint32_t z = 0; z < count; ++z) {
        uint32_t defId, seed, vertexCount, offset;
        float height;
        const uint8_t* vertices;
        const uint8_t* rectBytes;
        if (!r.U32(&defId) || !r.U8(&seed) || !r.F32(&height) ||
            !ReadPolygon(&r, &vertexCount, &vertices) || !r.U32(&offset) ||
            !r.Bytes(16, &rectBytes))
            return false;
        // Tested after the zone's last field is read, so that the cursor already stands at the
        // next zone when this one is left out.
        if (vertexCount > ZONES_MAX_VERTICES) {
            LogMsg(2, "Zone vertex count exceeded 100");
            continue;
        }
        const MaskRect rect = {
            int32_t(BytesGetLe32(rectBytes)), int32_t(BytesGetLe32(rectBytes + 4)),
            int32_t(BytesGetLe32(rectBytes + 8)), int32_t(BytesGetLe32(rectBytes + 12))};
        // The differences are taken in 64 bits because the corners are still unchecked and could
        // overflow 32. A mask row holds four cells to a byte, hence a width that is a multiple of
        // 4.
        const int64_t width = int64_t(rect.x1) - rect.x0, rows = int64_t(rect.y1) - rect.y0;
        if (!PolygonIsFinite(vertices, vertexCount) || !std::isfinite(height) ||
            std::fabs(height) > ZONES_MAX_HEIGHT || width < 0 || rows < 0 || width % 4 ||
            offset > 0x7FFFFFFF || !MaskRectIsSound(rect))
            return false;
        Def* def = nullptr;
        // Id 0 means a zone without a definition, which is still created; another id must name one
        // that was loaded.
        if (defId) {
            def = defId < zones->defs.Count() ? zones->defs[defId] : nullptr;
            if (!def) {
                LogMsg(2, "Zones: zone definition %u missing", defId);
                continue;
            }
        }
        if (vertexCount < 3) {
            LogMsg(2, "Zones: zone of %u vertices", vertexCount);
            continue;
        }
        CopyPolygon(vertices, vertexCount, &polygon);
        ZonesCreateZone(zones, def, polygon.Ptr(), vertexCount, int32_t(seed),
                        std::nearbyint(height), &rect, int32_t(offset));
        // The first byte past the zone's mask: offset 100, 16 cells wide and 10 rows gives 100 + 4
        // * 10 = 140. The masks come in a later record, so it can be compared only then.
        load->maskEnds.Add(uint64_t(offset) + uint64_t(width / 4) * uint64_t(rows));
    }
    return true;
}

bool ReadMasks(CLoad* load, Zones* zones) {
    CReader r;
    if (!EnterRecord(&load->reader, ZONES_RECORD_MASKS, &r))
        return false;
    zones->masks.SetCount(0);
    zones->masks.Append(r.cursor, uint32_t(r.end - r.cursor));
    // Zones hold just an offset into the shared mask bytes, so a mask reaching past them must fail
    // the load here.
    for (uint64_t maskEnd : load->maskEnds)
        if (maskEnd > zones->masks.Count())
            return false;
    return true;
}

bool ReadEnd(CLoad* load, Zones*) {
    CReader r;
    return EnterRecord(&load->reader, ZONES_RECORD_END, &r);
}

using LoadStep = bool (*)(CLoad*, Zones*);
// The order is binding: textures index the names gathered with the definitions, zones look
// definitions up, and the masks are checked against the ends the zones left.
constexpr LoadStep LOAD_STEPS[] = {ZonesReadHeader, ReadDefinitions, ZonesReadTextures,
                                   ReadZones,       ReadMasks,       ReadEnd};

// Bloating

struct CBloat {
    CReader reader;
    TArray<uint8_t>* out;
};

void PutU32(TArray<uint8_t>* out, uint32_t value) {
    BytesPutLe32(out->Grow(4), value);
}

bool BloatHeader(CBloat* bloat, Zones*) {
    uint32_t signature, version;
    // The Stripped header keeps its version in one byte, the Bloated one in four, so 5 bytes
    // become 8.
    if (!bloat->reader.U32(&signature) || !bloat->reader.U8(&version) ||
        signature != ZONES_SIGNATURE || version != ZONES_VERSION)
        return false;
    PutU32(bloat->out, ZONES_SIGNATURE);
    PutU32(bloat->out, ZONES_VERSION);
    return true;
}

// Asks for no length: a caller that needs one, as CopyRecord does, reads it from the bytes that
// follow.
bool StrippedTag(CReader* reader, uint32_t tag) {
    return MsChunkReadRecord(MAP_STAGE_STRIP, &reader->cursor, reader->end, tag, nullptr);
}

bool BloatDefinitions(CBloat* bloat, Zones*) {
    CReader& r = bloat->reader;
    uint32_t count, lengthOffset;
    if (!StrippedTag(&r, ZONES_RECORD_DEFS) || !r.U32(&count))
        return false;
    // The body's length is not known yet: the record is opened with 0 and closed by
    // MsChunkEndRecord once the definitions are written.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, ZONES_RECORD_DEFS, 0, &lengthOffset, bloat->out);
    PutU32(bloat->out, count);
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id, unit, n, m;
        if (!r.U32(&id))
            return false;
        do {   // the name stays behind
            if (!r.U16(&unit))
                return false;
        } while (unit);
        const uint8_t* arrays;
        if (!r.U32(&n) || !r.U32(&m) ||
            !r.Bytes(uint64_t(n) * LAYER_BYTES + uint64_t(m) * MODEL_BYTES, &arrays))
            return false;
        PutU32(bloat->out, id);
        PutU32(bloat->out, n);
        PutU32(bloat->out, m);
        // The arrays already have the column layout that ReadDefinitions expects. The 32-bit sum
        // cannot wrap, since the same sum in 64 bits was just found to fit the chunk.
        bloat->out->Append(arrays, n * LAYER_BYTES + m * MODEL_BYTES);
    }
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, bloat->out);
    return true;
}

// Records that keep their length in the Stripped stage go over unchanged.
bool CopyRecord(CReader* r, uint32_t tag, TArray<uint8_t>* out) {
    // Taken before the tag is read, so that the copy includes the tag and the length along with
    // the body.
    const uint8_t* start = r->cursor;
    uint32_t bytes;
    const uint8_t* body;
    if (!StrippedTag(r, tag) || !r->U32(&bytes) || !r->Bytes(bytes, &body))
        return false;
    out->Append(start, uint32_t(r->cursor - start));
    return true;
}

bool BloatTextures(CBloat* bloat, Zones*) {
    return CopyRecord(&bloat->reader, ZONES_RECORD_TEXTURES, bloat->out);
}

// Works in two passes, because the number of zones kept is written ahead of them and is known only
// after the whole record is read. Creating each zone in the scratch object also adds its mask
// there, for BloatMasks to write.
bool BloatZones(CBloat* bloat, Zones* scratch) {
    CReader& r = bloat->reader;
    uint32_t count;
    if (!StrippedTag(&r, ZONES_RECORD_ZONES) || !r.U32(&count))
        return false;
    struct CZoneRecord {
        uint32_t defId, seed;
        float height;
        uint32_t vertexCount;
        // Points into the Stripped chunk, which must outlive the second pass.
        const uint8_t* vertices;
        MaskRect rect;
        int32_t offset;
    };
    TArray<CZoneRecord> records;
    TArray<Vector2> polygon;
    for (uint32_t z = 0; z < count; ++z) {
        CZoneRecord record;
        // Sixteen bits spread over 50000 units from -25000: 0 gives -25000, 32768 gives 0 and
        // 65535 about 24999.24. The result is written unrounded; ReadZones rounds it.
        uint32_t quantised;
        if (!r.U32(&record.defId) || !r.U8(&record.seed) || !r.U16(&quantised) ||
            !ReadPolygon(&r, &record.vertexCount, &record.vertices) ||
            !PolygonIsFinite(record.vertices, record.vertexCount))
            return false;
        // 50000 / 65536 is exact in single precision, so the height is the same on every build.
        record.height = float(quantised) * (50000.0f / 65536.0f) - 25000.0f;
        if (record.vertexCount < 3)
            continue;   // no area to grow in
        if (record.vertexCount > ZONES_MAX_VERTICES) {
            // Loading leaves such a zone out; it gets no tree and an empty mask.
            record.rect = {0, 0, 0, 0};
            // With an empty rectangle this offset claims no bytes of the masks.
            record.offset = int32_t(scratch->masks.Count());
        } else {
            CopyPolygon(record.vertices, record.vertexCount, &polygon);
            const IZones::Zone* zone =
                ZonesCreateZone(scratch, nullptr, polygon.Ptr(), record.vertexCount,
                                int32_t(record.seed), record.height, nullptr, 0);
            if (!zone)
                return false;
            record.rect = zone->maskRect;
            record.offset = zone->maskOffset;
        }
        records.Add(record);
    }
    uint32_t lengthOffset;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, ZONES_RECORD_ZONES, 0, &lengthOffset, bloat->out);
    PutU32(bloat->out, records.Count());
    for (const CZoneRecord& record : records) {
        PutU32(bloat->out, record.defId);
        bloat->out->Add(uint8_t(record.seed));
        BytesPutLeF32(bloat->out->Grow(4), record.height);
        PutU32(bloat->out, record.vertexCount);
        bloat->out->Append(record.vertices, record.vertexCount * 8);
        PutU32(bloat->out, uint32_t(record.offset));
        for (int32_t value : {record.rect.x0, record.rect.y0, record.rect.x1, record.rect.y1})
            PutU32(bloat->out, uint32_t(value));
    }
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, bloat->out);
    return true;
}

// Reads nothing from the Stripped chunk, which has no mask record: the bytes are those gathered in
// the scratch object, and the offsets BloatZones wrote count from their start.
bool BloatMasks(CBloat* bloat, Zones* scratch) {
    MsChunkWriteRecord(MAP_STAGE_BLOAT, ZONES_RECORD_MASKS, scratch->masks.Count(), nullptr,
                       bloat->out);
    bloat->out->Append(scratch->masks);
    return true;
}

bool BloatEnd(CBloat* bloat, Zones*) {
    return CopyRecord(&bloat->reader, ZONES_RECORD_END, bloat->out);
}

using BloatStep = bool (*)(CBloat*, Zones*);
// The steps write in the order LOAD_STEPS reads; BloatMasks must follow BloatZones, which fills
// the masks.
constexpr BloatStep BLOAT_STEPS[] = {BloatHeader, BloatDefinitions, BloatTextures,
                                     BloatZones,  BloatMasks,       BloatEnd};

}   // namespace

// Returns a new object for the caller to destroy, or null when any step fails, with the
// half-loaded object already destroyed.
Zones* ZonesLoad(const RectF& rect, uint32_t paramFlags, uint32_t bytes, const void* body,
                 const char16_t* names) {
    ASSERT_TEXT(!bytes || body, "!bloatDataLength || bloatData");
    Zones* zones = ZonesCreateObject(rect, paramFlags, true);
    const uint8_t* data = static_cast<const uint8_t*>(body);
    // The names are the map's: the zones keep their own copy, up to the empty name that ends it.
    const char16_t* list = names ? names : u"";
    const char16_t* listEnd = list;
    // Steps from name to name until the empty one. For the names a and bc it stops at unit 5, and
    // 6 units are copied with the final zero; an empty list copies just that zero.
    while (*listEnd)
        listEnd += StrLen(listEnd) + 1;
    // Definitions, model names and texture entries point into this store, so it must not grow
    // after the load steps begin.
    zones->nameStore.Append(list, uint32_t(listEnd - list) + 1);
    CLoad load = {{data, data + bytes}, zones->nameStore.Ptr(), TArray<uint64_t>()};
    for (LoadStep step : LOAD_STEPS) {
        if (!step(&load, zones)) {
            ZonesDestroy(zones);
            return nullptr;
        }
    }
    // Needs the finished zones: only models of definitions that a zone uses go into the atlas.
    ZonesBuildAtlas(zones);
    zones->map.propsInvalid = 1;
    return zones;
}

// Appends the Bloated chunk to the buffer. On failure the buffer keeps what the earlier steps
// wrote, so the caller must not use it then.
bool ZonesBloat(const RectF& rect, uint32_t paramFlags, uint32_t bytes, const void* body,
                TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!bytes || body, "!stripDataLength || stripData");
    ASSERT_TEXT(buffer, "buffer");
    Zones* scratch = ZonesCreateObject(rect, paramFlags, false);
    const uint8_t* data = static_cast<const uint8_t*>(body);
    CBloat bloat = {{data, data + bytes}, buffer};
    bool bloated = true;
    for (BloatStep step : BLOAT_STEPS) {
        if (!step(&bloat, scratch)) {
            bloated = false;
            break;
        }
    }
    ZonesDestroy(scratch);
    return bloated;
}
