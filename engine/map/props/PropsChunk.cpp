// The Props chunk: its Bloated form read into a props object, and its Stripped form bloated
// (byte angles to axes, scale codes to floats, outline offsets to points, and the collision
// outlines of the props' models). Bloated placements are stored and read back on every open, so
// this arithmetic is kept free of contraction (see the map's compile options).
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Str.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/services/MsChunk.h"

namespace {

// The records stand in the chunk in the order of these values, and the readers below expect just
// that order; only the texture record may be absent.
enum : uint32_t {
    PROPS_TAG_PROPS = 0,
    PROPS_TAG_COLLISION_POINTS = 1,
    PROPS_TAG_POLYGON_OWNERS = 2,
    PROPS_TAG_PORTAL_POINTS = 3,
    PROPS_TAG_IDS = 4,
    PROPS_TAG_TEXTURES = 6,
    PROPS_TAG_END = 255,
};

// A read position that is checked before it moves. Has takes 64 bits so that callers can pass
// count times size without wrapping, and it compares with the bytes left, so no pointer is formed
// past the end.
struct PropsCursor {
    const uint8_t* p;
    const uint8_t* end;
    bool Has(uint64_t bytes) const { return bytes <= uint64_t(end - p); }
};

// Four bytes of signature and one of version. Versions 17 and 18 are read the same way; PropsBloat
// writes 17.
bool ReadSignature(PropsCursor& c) {
    if (!c.Has(5))
        return false;
    uint32_t signature = BytesGetLe32(c.p);
    uint8_t version = c.p[4];
    c.p += 5;
    return signature == PROPS_SIGNATURE && (version == 17 || version == 18);
}

// The Bloated record's header; the reader relies on the counts and sizes inside the body.
bool ReadHeader(uint32_t stage, PropsCursor& c, uint32_t tag) {
    return MsChunkReadRecord(stage, &c.p, c.end, tag, nullptr);
}

// On failure the props read so far stay in the object, and PropsImport destroys it whole.
bool PropsChunkReadProps(Props* props, PropsCursor& c, const TArray<const char16_t*>& names) {
    if (!ReadHeader(MAP_STAGE_BLOAT, c, PROPS_TAG_PROPS) || !c.Has(2))
        return false;
    uint32_t n = BytesGetLe16(c.p);
    c.p += 2;
    props->propArray.Reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!c.Has(PROPS_BLOATED_RECORD_BYTES))
            return false;
        const uint8_t* record = c.p;
        c.p += PROPS_BLOATED_RECORD_BYTES;
        uint32_t nameIndex = BytesGetLe16(record);
        // Both checks come before PropsCreateProp, which uses the name and the floats as they are.
        if (nameIndex >= names.Count() || !PropsRecordIsSound(record))
            return false;
        IProps::Prop* prop = PropsCreateProp(props, i, names[nameIndex], record);
        // Added before the outline is read, so that PropsDestroy finds the prop if the outline
        // turns out to be cut short.
        props->propArray.Add(prop);
        if (uint32_t m = record[47]) {
            if (!c.Has(uint64_t(m) * 8))
                return false;
            // The count is a single byte, so 255 points is the most there can be.
            Vector2 points[255];
            for (uint32_t k = 0; k < m; ++k)
                points[k] = {BytesGetLeF32(c.p + 8 * k), BytesGetLeF32(c.p + 8 * k + 4)};
            c.p += 8 * m;
            prop->outlineCount = m;
            prop->outlineFirst = PropsStoreOutline(props, points, m);
        }
    }
    return true;
}

// A u32 count of records of `size` bytes, checked against the bytes left.
bool ReadCounted(PropsCursor& c, uint32_t tag, uint32_t size, const uint8_t** first,
                 uint32_t* count) {
    if (!ReadHeader(MAP_STAGE_BLOAT, c, tag) || !c.Has(4))
        return false;
    *count = BytesGetLe32(c.p);
    c.p += 4;
    // The product is taken in 64 bits: a count of 0x20000001 with 8-byte records would wrap to 8
    // in 32 bits and pass.
    if (!c.Has(uint64_t(*count) * size))
        return false;
    *first = c.p;
    c.p += size_t(*count) * size;
    return true;
}

// The three records are walked and checked whether or not they are kept, because the cursor must
// end up at the ids. Without keep their contents are dropped.
bool ReadPathData(Props* props, PropsCursor& c, bool keep) {
    const uint8_t* p;
    uint32_t count;
    if (!ReadCounted(c, PROPS_TAG_COLLISION_POINTS, PROPS_COLLISION_POINT_BYTES, &p, &count))
        return false;
    if (keep) {
        for (uint32_t i = 0; i < count; ++i, p += PROPS_COLLISION_POINT_BYTES) {
            // Two 16-bit fields read as one word, the low half first: 0x00020001 gives 1, then 2.
            uint32_t link = BytesGetLe32(p + 20);
            props->collisionPoints.Add(
                {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8), BytesGetLe32(p + 12),
                 BytesGetLe32(p + 16), uint16_t(link), uint16_t(link >> 16)});
        }
    }
    if (!ReadCounted(c, PROPS_TAG_POLYGON_OWNERS, 2, &p, &count))
        return false;
    if (keep)
        for (uint32_t i = 0; i < count; ++i)
            props->polygonOwners.Add(BytesGetLe16(p + 2 * i));
    if (!ReadCounted(c, PROPS_TAG_PORTAL_POINTS, 8, &p, &count))
        return false;
    if (keep)
        for (uint32_t i = 0; i < count; ++i)
            props->portalPoints.Add({BytesGetLeF32(p + 8 * i), BytesGetLeF32(p + 8 * i + 4)});
    return true;
}

// An id naming a prop that does not exist fails the chunk: it comes from the file.
bool ReadIds(Props* props, PropsCursor& c) {
    if (!ReadHeader(MAP_STAGE_BLOAT, c, PROPS_TAG_IDS) || !c.Has(2))
        return false;
    uint32_t count = BytesGetLe16(c.p);
    c.p += 2;
    if (!c.Has(uint64_t(count) * 4))
        return false;
    // Sized once, before the loop takes addresses: each prop's idRecord points into this array,
    // and growing it later would leave those pointers dangling.
    props->ids.resize(count);
    for (uint32_t i = 0; i < count; ++i, c.p += 4) {
        PropIdRecord& record = props->ids[i];
        record = {BytesGetLe16(c.p), BytesGetLe16(c.p + 2)};
        // Needs the props to have been read already. When two records name one prop, both enter
        // the table and the prop points to the later one.
        if (record.propIndex >= props->propArray.Count())
            return false;
        props->idTable.emplace(record.id, i);
        IProps::Prop* prop = props->propArray[record.propIndex];
        prop->idRecord = &record;
        // HAS_ID earns the prop an infinite detail distance in PropsMakeModel;
        // PROP_FLAG_ID_NO_DETAIL opts out of that while the id still works.
        if (!(prop->flags & PROP_FLAG_ID_NO_DETAIL))
            prop->flags |= PROP_FLAG_HAS_ID;
    }
    return true;
}

// The optional texture record: true with the cursor unmoved when another record follows.
bool NextIsTextures(uint32_t stage, const PropsCursor& c) {
    PropsCursor peek = c;
    uint32_t tag = 0;
    return MsChunkReadTag(stage, &peek.p, peek.end, &tag, nullptr) && tag == PROPS_TAG_TEXTURES;
}

bool ReadTextures(Props* props, PropsCursor& c, const TArray<const char16_t*>& names) {
    if (!NextIsTextures(MAP_STAGE_BLOAT, c))
        return true;
    // The body starts with a byte that must be 0, then a 16-bit count: 00 02 00 announces two
    // entries.
    if (!ReadHeader(MAP_STAGE_BLOAT, c, PROPS_TAG_TEXTURES) || !c.Has(3) || c.p[0] != 0)
        return false;
    uint32_t count = BytesGetLe16(c.p + 1);
    c.p += 3;
    if (!c.Has(uint64_t(count) * 4))
        return false;
    for (uint32_t i = 0; i < count; ++i, c.p += 4) {
        uint32_t propIndex = BytesGetLe16(c.p), nameIndex = BytesGetLe16(c.p + 2);
        if (propIndex >= props->propArray.Count() || nameIndex >= names.Count())
            return false;
        // Only the name is stored; PropsMakeModel loads the texture, so this has to happen before
        // the prop's model is made.
        props->propArray[propIndex]->textureName = names[nameIndex];
    }
    return true;
}

// ---- Bloat ----

struct PropsBloatWriter {
    PropsCursor c;
    TArray<uint8_t>* out;
    void F32(float f) { BytesPutLeF32(out->Grow(4), f); }
    void Vector(const double v[3]) {
        for (int i = 0; i < 3; ++i)
            F32(float(v[i]));
    }
};

// Axes from byte angles: 2 pi is taken as its float, the rest in double precision.
void AnglesToAxes(uint8_t a, uint8_t b, uint8_t c, double forward[3], double up[3]) {
    const double step = double(6.2831854820251465f) / 256.0;
    const double ra = a * step, rb = b * step, rc = c * step;
    const double sa = std::sin(ra), ca = std::cos(ra), sb = std::sin(rb), cb = std::cos(rb);
    const double sc = std::sin(rc), cc = std::cos(rc);
    forward[0] = sc * cb - cc * sa * sb;
    forward[1] = cc * ca;
    forward[2] = -sc * sb - cc * sa * cb;
    up[0] = -sb * ca;
    up[1] = -sa;
    up[2] = -cb * ca;
}

bool BloatProps(PropsBloatWriter& w, const TArray<const char16_t*>& names, MsProgress* progress,
                TArray<Vector3>* portalEnds, TArray<PathCollisionPoint>* points,
                TArray<uint16_t>* owners) {
    PropsCursor& c = w.c;
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &c.p, c.end, PROPS_TAG_PROPS, nullptr) || !c.Has(2))
        return false;
    uint32_t lengthOffset;
    // The length is not known yet, so 0 is written and MsChunkEndRecord fills it in through
    // lengthOffset at the end.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PROPS_TAG_PROPS, 0, &lengthOffset, w.out);
    uint32_t n = BytesGetLe16(c.p);
    c.p += 2;
    BytesPutLe16(w.out->Grow(2), uint16_t(n));
    // An offset and not a pointer, because the output may move as it grows.
    const uint32_t first = w.out->Count();
    w.out->Reserve(n * PROPS_BLOATED_RECORD_BYTES);
    for (uint32_t i = 0; i < n; ++i) {
        if (!c.Has(PROPS_STRIPPED_RECORD_BYTES))
            return false;
        const uint8_t* r = c.p;
        c.p += PROPS_STRIPPED_RECORD_BYTES;
        const float x = BytesGetLeF32(r + 2), y = BytesGetLeF32(r + 6), z = BytesGetLeF32(r + 10);
        double forward[3], up[3];
        AnglesToAxes(r[14], r[15], r[16], forward, up);
        // Code 0 gives 0.0078125, code 128 gives 1.00390625 and code 255 about 1.992. The added
        // constant keeps the scale above zero, as PropsRecordIsSound demands.
        const float scale = float(r[17] * (1.9921875 / 256) + 0.0078125);
        // From here to the outline count, the writes must follow the offsets that PropsCreateProp
        // reads: up comes before forward, although AnglesToAxes returns them the other way round.
        BytesPutLe16(w.out->Grow(2), BytesGetLe16(r));
        w.F32(x);
        w.F32(y);
        w.F32(z);
        w.Vector(up);
        w.Vector(forward);
        w.F32(scale);
        // A radius of 0 says that none is recorded; PropsPlacedRadius then picks one on import.
        w.F32(0);
        w.out->Add(r[18]);
        const uint32_t m = r[19];
        w.out->Add(uint8_t(m));
        if (!c.Has(uint64_t(m) * 4))
            return false;
        // Outline points are signed 16-bit offsets from the prop's position, stored as absolute
        // floats: x = 1000 with 0xFFF6 (-10) gives 990. Four bytes become eight.
        for (uint32_t k = 0; k < m; ++k, c.p += 4) {
            w.F32(x + float(int16_t(BytesGetLe16(c.p))));
            w.F32(y + float(int16_t(BytesGetLe16(c.p + 2))));
        }
    }
    // Runs once all props are written, since it reads their finished Bloated records and outlines
    // back from the output, starting at first.
    if (!PropCollisionBuild(n, w.out->Count() - first, w.out->Ptr() + first, names, progress,
                            points, owners, portalEnds))
        return false;
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, w.out);
    return true;
}

// The size is known here, so the record gets its final length at once: the 4-byte count plus the
// data.
void WriteCounted(TArray<uint8_t>* out, uint32_t tag, uint32_t count, const void* data,
                  uint32_t bytes) {
    MsChunkWriteRecord(MAP_STAGE_BLOAT, tag, 4 + bytes, nullptr, out);
    BytesPutLe32(out->Grow(4), count);
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (bytes)
        std::memcpy(out->Grow(bytes), data, bytes);
}

// A 16-bit count of `size`-byte entries copied unchanged, after `prefix` bytes.
bool CopyCounted(PropsBloatWriter& w, uint32_t size) {
    PropsCursor& c = w.c;
    if (!c.Has(2))
        return false;
    uint32_t count = BytesGetLe16(c.p);
    if (!c.Has(2 + uint64_t(count) * size))
        return false;
    // The count itself is copied along: three 4-byte entries make 14 bytes.
    const uint32_t bytes = 2 + count * size;
    std::memcpy(w.out->Grow(bytes), c.p, bytes);
    c.p += bytes;
    return true;
}

}   // namespace

Props* PropsImport(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names,
                   uint32_t keepPathData) {
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT_TEXT(body, "data");
    TArray<const char16_t*> nameIndex;
    PropsCollectNames(names, &nameIndex);
    Props* props = PropsCreate(rect);
    PropsCursor c = {static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + bytes};
    // The order is that of the chunk, and it matters: ids and textures refer to props by index, so
    // the props come first. The first step to fail stops the rest.
    bool ok = ReadSignature(c) && PropsChunkReadProps(props, c, nameIndex) &&
              ReadPathData(props, c, keepPathData != 0) && ReadIds(props, c) &&
              ReadTextures(props, c, nameIndex) &&
              MsChunkReadRecord(MAP_STAGE_BLOAT, &c.p, c.end, PROPS_TAG_END, nullptr);
    if (!ok) {
        PropsDestroy(props);
        return nullptr;
    }
    return props;
}

// Appends to dest as it goes and does not take anything back, so after a false return the caller
// must discard what was added.
bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest) {
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT_TEXT(body, "data");
    ASSERT_TEXT(dest, "buffer");
    TArray<const char16_t*> nameIndex;
    PropsCollectNames(names, &nameIndex);
    PropsBloatWriter w = {
        {static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + bytes}, dest};
    if (!ReadSignature(w.c))
        return false;
    BytesPutLe32(dest->Grow(4), PROPS_SIGNATURE);
    dest->Add(17);
    TArray<PathCollisionPoint> points{65536};
    TArray<uint16_t> owners{65536};
    TArray<Vector3> portalEnds{32};
    if (!BloatProps(w, nameIndex, progress, &portalEnds, &points, &owners))
        return false;
    // The points are copied as they lie in memory, so PathCollisionPoint has to match, field for
    // field, the layout that ReadPathData takes apart.
    WriteCounted(dest, PROPS_TAG_COLLISION_POINTS, points.Count(), points.Ptr(),
                 points.Count() * PROPS_COLLISION_POINT_BYTES);
    WriteCounted(dest, PROPS_TAG_POLYGON_OWNERS, owners.Count(), owners.Ptr(), owners.Count() * 2);
    // Only x and y of each portal end are stored; the height is dropped. That makes 8 bytes an
    // end, the size ReadPathData expects.
    TArray<uint8_t> portals;
    for (const Vector3& end : portalEnds) {
        BytesPutLeF32(portals.Grow(4), end.x);
        BytesPutLeF32(portals.Grow(4), end.y);
    }
    WriteCounted(dest, PROPS_TAG_PORTAL_POINTS, portalEnds.Count(), portals.Ptr(), portals.Count());

    // The Stripped chunk goes straight from the props to the ids. The three path records before
    // this point exist only in the Bloated form and were derived above.
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &w.c.p, w.c.end, PROPS_TAG_IDS, nullptr))
        return false;
    uint32_t lengthOffset;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PROPS_TAG_IDS, 0, &lengthOffset, dest);
    if (!CopyCounted(w, 4))
        return false;
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, dest);

    if (NextIsTextures(MAP_STAGE_STRIP, w.c)) {
        MsChunkReadRecord(MAP_STAGE_STRIP, &w.c.p, w.c.end, PROPS_TAG_TEXTURES, nullptr);
        MsChunkWriteRecord(MAP_STAGE_BLOAT, PROPS_TAG_TEXTURES, 0, &lengthOffset, dest);
        // The same leading zero byte that ReadTextures checks. It is copied by hand because
        // CopyCounted starts at the count.
        if (!w.c.Has(1) || *w.c.p != 0)
            return false;
        ++w.c.p;
        dest->Add(0);
        if (!CopyCounted(w, 4))
            return false;
        MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, dest);
    }
    // The end record must be present in the source as well, so a chunk cut short after its last
    // table is refused.
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &w.c.p, w.c.end, PROPS_TAG_END, nullptr))
        return false;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PROPS_TAG_END, 0, nullptr, dest);
    return true;
}
