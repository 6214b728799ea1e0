// The geometry chunk's expansion: sections are checked and copied, geosets rebuilt from their
// packed streams with two levels of detail made by mesh reduction. The chunk is downloaded data:
// every count is checked against what remains before it is used, every index against the
// vertices, and any fault fails the chunk (returns 0) rather than the program.
#include "engine/model/mdldecomp/MdlDecomp.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlFvf.h"
#include "engine/services/MeshReduce.h"

namespace IMdlDecompGeom {

constexpr uint32_t HEADER_BYTES = 48;
// The first 48 bytes repeat the packed header. The other 36 start at zero and receive the counts
// that ExpandSections reads in front of the sections, so a section that is absent keeps a zero
// count.
constexpr uint32_t EXPANDED_HEADER_BYTES = 84;
constexpr uint32_t DECOMP_GEOSET_HEADER_BYTES = 32;
// Only the leading u16 of a record, a vertex index, is interpreted here; the other 10 bytes are
// copied through.
constexpr uint32_t PINNED_RECORD_BYTES = 12;
constexpr uint32_t DECOMP_MAX_GEOSETS = 254;
// With at most 8 sets, the element count (vertices times sets) and its byte sizes stay far below
// the range of 64 bits.
constexpr uint32_t GEOM_MAX_TEXCOORD_SETS = 8;
// u16 indices reach no vertex beyond this many.
constexpr uint32_t MAX_INDEXED_VERTICES = 65536;

// Section flags of the header's word at 8.
enum : uint32_t {
    // The numeric order of these bits is not the order of the sections in the chunk.
    // ExpandSections fixes that order: for example, it reads 0x200 before 0x100, and 0x4 last.
    SECTION_FORCE_GROUP = 0x1,
    SECTION_LIGHTS = 0x2,
    SECTION_CLOUDS = 0x4,
    SECTION_GEOSETS = 0x8,
    SECTION_COLLISION = 0x10,
    SECTION_CLOTH = 0x20,
    SECTION_LIGHT_ANIMS = 0x40,
    SECTION_LIGHTNINGS = 0x80,
    SECTION_VIS_LISTS = 0x100,
    SECTION_STREAKS = 0x200,
    SECTION_VALUED_COLLISION = 0x400,
};

// Geoset flags.
enum : uint32_t {
    // The two NO_LEVEL bits set the matching reduction limit to zero for this geoset alone. The
    // next two announce optional code streams, so they also change where the later streams begin.
    GEOSET_NO_LEVEL1 = 0x2,
    GEOSET_NO_LEVEL2 = 0x4,
    GEOSET_TANGENTS = 0x8,
    GEOSET_BITANGENTS = 0x10,
    GEOSET_KEPT_FLAG = 0x20,
};

// A bounded read cursor: nothing is taken past the end.
class CReader {
public:
    CReader(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}
    const uint8_t* At() const { return m_at; }
    const uint8_t* End() const { return m_end; }
    bool AtEnd() const { return m_at == m_end; }
    // Takes back the position reached by a callee that worked on a plain pointer, as
    // IMdlDecompExpandGeoset does.
    void MoveTo(const uint8_t* at) {
        ASSERT(at >= m_at && at <= m_end);   // only forward, within the chunk
        m_at = at;
    }
    // On failure neither the cursor nor *out changes. Callers must compute `bytes` in 64 bits: a
    // product that wrapped in 32 bits would pass the test with too small a size.
    [[nodiscard]] bool Take(uint64_t bytes, const uint8_t** out) {
        // Compares with the bytes left instead of advancing first, since a pointer moved far past
        // the end is already undefined.
        if (bytes > uint64_t(m_end - m_at))
            return false;
        *out = m_at;
        m_at += bytes;
        return true;
    }
    [[nodiscard]] bool U32(uint32_t* value) {
        const uint8_t* p;
        if (!Take(4, &p))
            return false;
        *value = BytesGetLe32(p);
        return true;
    }
    // Widens to 32 bits so that counts of either width can be used in the same arithmetic.
    [[nodiscard]] bool U16(uint32_t* value) {
        const uint8_t* p;
        if (!Take(2, &p))
            return false;
        *value = BytesGetLe16(p);
        return true;
    }
    // A NUL-terminated narrow string that ends before the end.
    [[nodiscard]] bool SkipString() {
        // The search is limited to the bytes left, so an unterminated string fails, and so does a
        // reader already at the end, where the length searched is zero.
        const void* nul = std::memchr(m_at, 0, size_t(m_end - m_at));
        if (!nul)
            return false;
        m_at = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }

private:
    // m_at never exceeds m_end; the unsigned subtraction in Take relies on this.
    const uint8_t* m_at;
    const uint8_t* m_end;
};

static void Append(TArray<uint8_t>* out, const uint8_t* from, const uint8_t* to) {
    out->Append(from, uint32_t(to - from));
}
static void AppendU32(TArray<uint8_t>* out, uint32_t value) {
    BytesPutLe32(out->Grow(4), value);
}
static void AppendU16(TArray<uint8_t>* out, uint32_t value) {
    BytesPutLe16(out->Grow(2), value);
}

// `count` entries, each of `headerWords` u32 words (whose words at `sizeWords` must be nonzero)
// and a body of `bodyBytes(header)` bytes; the entries are copied as they stand.
template <typename BodyBytes>
static bool CopyEntries(CReader* reader, uint32_t count, uint32_t headerWords, uint32_t nonzeroMask,
                        BodyBytes bodyBytes, TArray<uint8_t>* out) {
    // No bound on `count` is needed for memory: each entry must supply its own header bytes, so a
    // huge count fails as soon as the data runs out.
    for (uint32_t entry = 0; entry < count; ++entry) {
        const uint8_t* start = reader->At();
        const uint8_t* header;
        if (!reader->Take(uint64_t(headerWords) * 4, &header))
            return false;
        // Room for the longest header in use, 6 words. A caller with a longer header must enlarge
        // this array. Words past headerWords stay zero.
        uint32_t words[6] = {};
        for (uint32_t w = 0; w < headerWords; ++w) {
            words[w] = BytesGetLe32(header + 4 * w);
            // Bit w of the mask stands for word w: mask 0x6 demands that words 1 and 2 be nonzero
            // and leaves word 0 free.
            if ((nonzeroMask >> w & 1) && !words[w])
                return false;
        }
        const uint8_t* body;
        if (!reader->Take(bodyBytes(words), &body))
            return false;
        // Header and body are contiguous in the input, so one append from the entry's start copies
        // both.
        Append(out, start, reader->At());
    }
    return true;
}

// Reads the sections in their one fixed order and appends each to `out` in that same order.
// `header` points into the packed input, not into `out`, so it stays valid while `out` grows.
// `base` is the offset of the expanded header within `out`.
static bool ExpandSections(CReader* reader, const uint8_t* header, size_t base,
                           TArray<uint8_t>* out) {
    uint32_t flags = BytesGetLe32(header + 8);
    uint32_t standardMtls = header[24], binaryMtls = header[25];
    uint32_t constants = BytesGetLe16(header + 26), textures = header[28];
    uint32_t binaryTextures = header[29], pairs = BytesGetLe16(header + 30);
    uint32_t addressColumn = BytesGetLe32(header + 32);
    float limit1 = BytesGetLeF32(header + 40), limit2 = BytesGetLeF32(header + 44);
    // The highest accepted values are 254 for either material count, 255 for constants and pairs,
    // 127 for textures and 7 for addressColumn.
    if (standardMtls == 255 || binaryMtls == 255 || constants > 255 || textures > 127 ||
        pairs > 255 || addressColumn > 7)
        return false;
    // These three fetch out->Ptr() on each call because every append may move the buffer; a
    // pointer saved before the sections were written could dangle.
    auto put8 = [&](uint32_t at, uint32_t value) { out->Ptr()[base + at] = uint8_t(value); };
    auto put16 = [&](uint32_t at, uint32_t value) { BytesPutLe16(out->Ptr() + base + at, value); };
    auto put32 = [&](uint32_t at, uint32_t value) { BytesPutLe32(out->Ptr() + base + at, value); };
    const uint8_t* p;
    uint32_t n;

    // The count word itself is not copied; it goes to byte 48 of the expanded header. At most 4
    // records of 28 bytes follow it.
    if (flags & SECTION_LIGHTS) {
        if (!reader->U32(&n) || n > 4 || !reader->Take(uint64_t(n) * 28, &p))
            return false;
        Append(out, p, reader->At());
        put8(48, n);
    }
    if (flags & SECTION_LIGHT_ANIMS) {
        auto bodyBytes = [](const uint32_t* h) {
            // One operand of each product or sum is widened first so that large words cannot wrap.
            // With h[2] = 2, h[3] = 1 and the other two zero, the body is 2 * 7 + 1 * 8 = 22 bytes
            // after the 24-byte header.
            return uint64_t(h[2]) * 7 + (uint64_t(h[3]) + h[4] + h[5]) * 8;
        };
        if (!reader->U32(&n) || n > 0xffff || !CopyEntries(reader, n, 6, 0, bodyBytes, out))
            return false;
        put16(80, n);
    }
    // No flag or count word precedes this section: its size follows from the chunk header alone.
    // For 2 materials and 3 textures with a nonzero addressColumn it is 16 + 27 + 3 = 46 bytes.
    // Without standard materials nothing is read, whatever `textures` says.
    if (standardMtls) {
        uint64_t bytes =
            uint64_t(standardMtls) * 8 + uint64_t(textures) * 9 + (addressColumn ? textures : 0);
        if (!reader->Take(bytes, &p))
            return false;
        Append(out, p, reader->At());
    }
    // Also sized from the chunk header, but in three steps, because the strings have no stored
    // length: the fixed part, one string for each constant, then 8 bytes for each pair. Only after
    // all three succeed is the whole span copied, from `start`.
    if (binaryMtls) {
        const uint8_t* start = reader->At();
        uint64_t bytes = uint64_t(binaryMtls) * 9 +
                         uint64_t(binaryTextures) * (addressColumn ? 4 : 3) +
                         uint64_t(constants) * 8;
        if (!reader->Take(bytes, &p))
            return false;
        // The strings must be walked one by one, as the pairs begin right after the last
        // terminator.
        for (uint32_t k = 0; k < constants; ++k) {
            if (!reader->SkipString())
                return false;
        }
        if (!reader->Take(uint64_t(pairs) * 8, &p))
            return false;
        Append(out, start, reader->At());
    }
    if (flags & SECTION_CLOTH) {
        uint32_t packedBytes, clothCount;
        // packedBytes covers only what follows the two words. A section that is flagged but holds
        // no cloth is refused.
        if (!reader->U32(&packedBytes) || !reader->U32(&clothCount) || !clothCount ||
            !reader->Take(packedBytes, &p))
            return false;
        // Kept as an offset, since the expansion may move the buffer. The size is unknown until
        // MdlClothExpand is done, so a zero holds its place.
        size_t sizeAt = out->Count();
        AppendU32(out, 0);
        AppendU32(out, clothCount);
        if (!MdlClothExpand(clothCount, p, p + packedBytes, out))
            return false;
        // The stored size leaves out the size and count words themselves: if the expansion adds
        // 100 bytes, the output has grown by 108 and 100 is written.
        BytesPutLe32(out->Ptr() + sizeAt, uint32_t(out->Count() - sizeAt - 8));
    }
    if (flags & SECTION_LIGHTNINGS) {
        uint32_t a, b, c;
        // The limit on `a` comes from its 16-bit slot at byte 82.
        if (!reader->U32(&a) || !reader->U32(&b) || !reader->U32(&c) || !a || !b || !c ||
            a > 0xffff || !reader->Take(uint64_t(a) * 48 + uint64_t(b) * 24 + uint64_t(c) * 16, &p))
            return false;
        Append(out, p, reader->At());
        put16(82, a);
    }
    if (flags & SECTION_GEOSETS) {
        if (!reader->U32(&n) || n > DECOMP_MAX_GEOSETS)
            return false;
        // Geosets have no stored length, so each one starts where the expansion of the previous
        // one stopped. The local cursor carries that position out of the call and back into the
        // reader.
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* cursor = reader->At();
            if (!IMdlDecompExpandGeoset(&cursor, reader->End(), out, flags & SECTION_FORCE_GROUP,
                                        limit1, limit2))
                return false;
            reader->MoveTo(cursor);
        }
        put32(68, n);
    }
    // For h[0] = 3 and h[1] = 4 this gives 6 + 48 = 54 bytes.
    auto layerBytes = [](const uint32_t* h) { return uint64_t(h[0]) * 2 + uint64_t(h[1]) * 12; };
    if (flags & SECTION_COLLISION) {
        // Mask 0x3 requires both header words to be nonzero, so no entry has an empty body.
        if (!reader->U32(&n) || n > 0xffff || !CopyEntries(reader, n, 2, 0x3, layerBytes, out))
            return false;
        put16(76, n);
    }
    if (flags & SECTION_VALUED_COLLISION) {
        // The header has one extra word in front; h + 1 skips it so that the same size rule
        // applies to words 1 and 2, the two that mask 0x6 checks.
        auto valuedBytes = [&](const uint32_t* h) { return layerBytes(h + 1); };
        if (!reader->U32(&n) || n > 0xffff || !CopyEntries(reader, n, 3, 0x6, valuedBytes, out))
            return false;
        put16(78, n);
    }
    if (flags & SECTION_STREAKS) {
        uint32_t streaks, emitters;
        // The upper limits also keep both counts within their one-byte slots at 49 and 50.
        if (!reader->U32(&streaks) || !reader->U32(&emitters) || streaks < 1 || streaks > 32 ||
            emitters < 1 || emitters > 255 ||
            !reader->Take(uint64_t(emitters) * 84 + uint64_t(streaks) * 16, &p))
            return false;
        Append(out, p, reader->At());
        put8(49, streaks);
        put8(50, emitters);
    }
    if (flags & SECTION_VIS_LISTS) {
        // An empty list is allowed here: it is copied as its count word alone.
        auto listBytes = [](const uint32_t* h) { return uint64_t(h[0]) * 8; };
        if (!reader->U32(&n) || !CopyEntries(reader, n, 1, 0, listBytes, out))
            return false;
        put32(72, n);
    }
    if (flags & SECTION_CLOUDS) {
        uint32_t bytes, a, b, c;
        if (!reader->U32(&bytes) || !reader->U32(&a) || !reader->U32(&b) || !reader->U32(&c) ||
            !a || !b || !reader->Take(bytes, &p))
            return false;
        // The four leading words are not copied with the data; they move to bytes 52 to 67 of the
        // expanded header.
        Append(out, p, reader->At());
        put32(52, bytes);
        put32(56, a);
        put32(60, b);
        put32(64, c);
    }
    return true;
}

// The run-coded integer parts of one coordinate: each run gives its integer part to its length
// of elements, in element order.
struct CRuns {
    // Two parallel arrays of `count` u16 values, both pointing into the packed chunk, which must
    // outlive this struct. `run` is the current run and `used` the number of its elements already
    // given out.
    const uint8_t* lengths;
    const uint8_t* integers;
    uint32_t count;
    uint32_t run = 0, used = 0;
    // The current element's integer part, or false when the runs have run out.
    [[nodiscard]] bool Next(int32_t* integer) {
        if (run >= count)
            return false;
        *integer = int16_t(BytesGetLe16(integers + 2 * run));
        if (++used == BytesGetLe16(lengths + 2 * run)) {
            ++run;
            used = 0;
        }
        return true;
    }
};

}   // namespace IMdlDecompGeom

using namespace IMdlDecompGeom;

// Each vector takes 4 bytes: x in 16 bits, y in the low 15 bits of the second word and the sign of
// z in its top bit. The size of z is recovered from unit length. Tangents and bitangents use the
// same code. `out` must hold 3 * count floats.
void IMdlDecompDecodeNormals(uint32_t count, const uint8_t* packed, float* out) {
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t a = BytesGetLe16(packed + 4 * k), b = BytesGetLe16(packed + 4 * k + 2);
        // Maps 0..65535 onto -1..1; the next line does the same for 0..32767.
        float x = float(a * 3.051804378628731e-05 - 1.0);
        float y = float((b & 0x7fff) * 6.103701889514923e-05 - 1.0);
        float s = x * x + y * y;
        // Codes near the corners of the square lie outside the unit circle: x = y = 1 gives s = 2,
        // and the square root below would be NaN. Only s is clamped; x and y are written as
        // decoded.
        if (s > 1.0f)
            s = 1.0f;
        float z = std::sqrt(1.0f - s);
        if (b & 0x8000)
            z = -z;
        float magXyzSq = z * z + s;
        ASSERT_TEXT(std::fabs(magXyzSq - 1.0f) < 0.14f, "fabs(magXyzSq - 1.0f) < 0.14f");
        out[3 * k] = x;
        out[3 * k + 1] = y;
        out[3 * k + 2] = z;
    }
}

// Both levels are reduced from the full index list, not one from the other. On return, count1
// equal to the full count means no separate first list, and count2 equal to count1 means that the
// second level shares the first's list. The caller decides from these counts which lists to write,
// so a list may be filled and still not be used.
void IMdlDecompBuildLods(float limit1, float limit2, uint32_t vertexCount, uint32_t grFvf,
                         uint32_t stride, const void* vertices, const TArray<uint16_t>& indices,
                         TArray<uint16_t>* lod1, TArray<uint16_t>* lod2, uint32_t* count1,
                         uint32_t* count2, uint32_t pinnedCount, const uint8_t* pinned) {
    uint32_t indexCount = indices.Count();
    *count1 = *count2 = indexCount;
    // With both limits zero, the adjacency, which only the reduction needs, is not built.
    if (limit1 == 0.0f && limit2 == 0.0f)
        return;
    // The reduction takes a plain array of vertex indices, so the leading u16 is pulled out of
    // each 12-byte record. The caller has already checked these indices against vertexCount.
    std::vector<uint16_t> locked(pinnedCount);
    for (uint32_t k = 0; k < pinnedCount; ++k)
        locked[k] = BytesGetLe16(pinned + PINNED_RECORD_BYTES * k);
    uint32_t reachable = vertexCount < MAX_INDEXED_VERTICES ? vertexCount : MAX_INDEXED_VERTICES;
    MeshAdjacency adjacency;
    (void)MeshBuildAdjacency(stride, reachable, vertices, indexCount, indices.Ptr(), 0.1f,
                             &adjacency);
    // A level is worth its list when it saves a tenth of the indices; one too long for the
    // renderer's index lists keeps the full list instead.
    auto reduce = [&](float limit, TArray<uint16_t>* list, uint32_t* count) {
        MeshReduceByCost(grFvf, reachable, vertices, indexCount, indices.Ptr(), pinnedCount,
                         locked.data(), adjacency, limit, 100.0f, 100.0f, list);
        // With 300 indices the threshold is 270: a list of 267 is accepted, one of 270 is not.
        if (list->Count() < MDLEXP_GEOSET_MAX_TRIS && double(list->Count()) < 0.9 * indexCount)
            *count = list->Count();
    };
    if (limit1 != 0.0f)
        reduce(limit1, lod1, count1);
    *count2 = *count1;
    // If this level is switched off or its list is rejected, count2 keeps the first level's count
    // set just above.
    if (limit2 != 0.0f)
        reduce(limit2, lod2, count2);
}

// Expands one geoset in three stages: locate every stream, check and decode, then append. All
// failures come before the first append, so a rejected geoset adds nothing to `out` and leaves
// *cursor where it was.
int IMdlDecompExpandGeoset(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out,
                           uint32_t forcedGroup, float limit1, float limit2) {
    CReader reader(*cursor, end);
    const uint8_t* header;
    if (!reader.Take(DECOMP_GEOSET_HEADER_BYTES, &header))
        return 0;
    uint32_t flags = BytesGetLe32(header);
    uint32_t indexCount = BytesGetLe32(header + 8), vertexCount = BytesGetLe32(header + 12);
    uint32_t setCount = BytesGetLe32(header + 16), groupCount = BytesGetLe32(header + 20);
    uint32_t nodeCount = BytesGetLe32(header + 24), pinnedCount = BytesGetLe32(header + 28);
    // An empty mesh is refused, and the limit on setCount must hold before it enters the element
    // count below.
    if (!indexCount || !vertexCount || setCount > GEOM_MAX_TEXCOORD_SETS)
        return 0;
    bool tangents = flags & GEOSET_TANGENTS, bitangents = flags & GEOSET_BITANGENTS;
    // Every pointer is set by the reader before use; the optimiser cannot see that through the
    // short-circuited reads.
    const uint8_t *indices = nullptr, *positions = nullptr, *normals = nullptr,
                  *tangentCodes = nullptr, *bitangentCodes = nullptr;
    uint32_t runCountU = 0, runCountV = 0;
    const uint8_t *runLengthU = nullptr, *runLengthV = nullptr, *integerU = nullptr,
                  *integerV = nullptr, *fractions = nullptr;
    const uint8_t *groupVertexCounts = nullptr, *groupWords = nullptr, *nodes = nullptr,
                  *pinned = nullptr;
    // Widened here so that the byte sizes below are computed in 64 bits.
    uint64_t vertices = vertexCount, elements = vertices * setCount;
    // The order of these reads is the layout of the packed geoset and must not change. They all
    // succeed before anything is allocated, so the index, position and texture buffers below are
    // sized by counts the chunk has backed with data.
    if (!reader.Take(uint64_t(indexCount) * 2, &indices) ||
        !reader.Take(vertices * 12, &positions) || !reader.Take(vertices * 4, &normals) ||
        (tangents && !reader.Take(vertices * 4, &tangentCodes)) ||
        (bitangents && !reader.Take(vertices * 4, &bitangentCodes)) || !reader.U16(&runCountU) ||
        !reader.U16(&runCountV) || !reader.Take(uint64_t(runCountU) * 2, &runLengthU) ||
        !reader.Take(uint64_t(runCountV) * 2, &runLengthV) ||
        !reader.Take(uint64_t(runCountU) * 2, &integerU) ||
        !reader.Take(uint64_t(runCountV) * 2, &integerV) ||
        !reader.Take(elements * 4, &fractions) ||
        !reader.Take(uint64_t(groupCount) * 2, &groupVertexCounts) ||
        !reader.Take(groupCount, &groupWords) || !reader.Take(nodeCount, &nodes) ||
        !reader.Take(uint64_t(pinnedCount) * PINNED_RECORD_BYTES, &pinned))
        return 0;

    TArray<uint16_t> indexList;
    indexList.SetCount(indexCount);
    for (uint32_t k = 0; k < indexCount; ++k) {
        indexList[k] = BytesGetLe16(indices + 2 * k);
        // The reduction uses these indices to reach vertices, so none may pass this point
        // unchecked.
        if (indexList[k] >= vertexCount)
            return 0;
    }
    if (flags & GEOSET_NO_LEVEL1)
        limit1 = 0.0f;
    if (flags & GEOSET_NO_LEVEL2)
        limit2 = 0.0f;
    // Tested after the geoset's own flags have been applied: a geoset that is not to be reduced
    // may have an index count that is no multiple of 3.
    if (limit1 != 0.0f || limit2 != 0.0f) {
        // The reduction needs whole triangles and pinned vertices that exist.
        if (indexCount % 3)
            return 0;
        for (uint32_t k = 0; k < pinnedCount; ++k) {
            if (BytesGetLe16(pinned + PINNED_RECORD_BYTES * k) >= vertexCount)
                return 0;
        }
    }

    uint32_t mdlFvf, mdlVertexStride;
    // The result describes the vertex twice: mdlFvf is what the output stores, grFvf is what the
    // interleaving and the reduction work with. Both must give the same stride, or the stored
    // format would not match the vertex bytes.
    MdlFvfBuild(true, tangents, bitangents, forcedGroup != 0, setCount, groupCount, &mdlFvf,
                &mdlVertexStride);
    uint32_t grFvf = MdlFvfToGrFvf(mdlFvf);
    uint32_t grVertexStride = GrFvfVertexSize(grFvf);
    ASSERT_TEXT(mdlVertexStride == grVertexStride, "mdlVertexStride==grVertexStride");

    std::vector<float> position(vertices * 3), normal(vertices * 3), tangent, bitangent;
    std::memcpy(position.data(), positions, position.size() * 4);
    IMdlDecompDecodeNormals(vertexCount, normals, normal.data());
    if (tangents) {
        tangent.resize(vertices * 3);
        IMdlDecompDecodeNormals(vertexCount, tangentCodes, tangent.data());
    }
    if (bitangents) {
        bitangent.resize(vertices * 3);
        IMdlDecompDecodeNormals(vertexCount, bitangentCodes, bitangent.data());
    }
    std::vector<float> texCoords(elements * 2);
    CRuns runsU{runLengthU, integerU, runCountU}, runsV{runLengthV, integerV, runCountV};
    // Elements run through all vertices of set 0, then all of set 1, and so on. The u and v runs
    // advance separately, and a run may cross from one set into the next.
    for (uint64_t k = 0; k < elements; ++k) {
        int32_t u, v;
        if (!runsU.Next(&u) || !runsV.Next(&v))
            return 0;   // the runs miss elements
        // The fraction is a u16 scaled by 1/65535 and added to the signed integer part: integer -1
        // with fraction 16384 gives about -0.75.
        texCoords[2 * k] =
            float(BytesGetLe16(fractions + 4 * k) * 1.5259021893143654e-05 + double(u));
        texCoords[2 * k + 1] =
            float(BytesGetLe16(fractions + 4 * k + 2) * 1.5259021893143654e-05 + double(v));
    }
    std::vector<const float*> sets(setCount);
    // Set s starts after s * vertexCount pairs of floats, matching the element order above.
    for (uint32_t s = 0; s < setCount; ++s)
        sets[s] = texCoords.data() + size_t(s) * vertexCount * 2;
    std::vector<uint32_t> groupRuns(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        groupRuns[g] = BytesGetLe16(groupVertexCounts + 2 * g);
    std::vector<uint8_t> interleaved(vertices * grVertexStride);
    MdlFvfInterleave(interleaved.data(), grFvf, grVertexStride, vertexCount, position.data(),
                     normal.data(), tangents ? tangent.data() : nullptr,
                     bitangents ? bitangent.data() : nullptr, sets.data(), groupCount,
                     groupRuns.data());

    TArray<uint16_t> lod1, lod2;
    uint32_t count1, count2;
    IMdlDecompBuildLods(limit1, limit2, vertexCount, grFvf, grVertexStride, interleaved.data(),
                        indexList, &lod1, &lod2, &count1, &count2, pinnedCount, pinned);

    // The fixed part of an expanded geoset is 36 bytes: two u16 values, then eight u32 values.
    // Only the low 16 bits of the packed word at 4 are kept.
    AppendU16(out, BytesGetLe16(header + 4));
    AppendU16(out, (flags & GEOSET_KEPT_FLAG) ? 1 : 0);
    for (uint32_t value :
         {indexCount, count1, count2, vertexCount, mdlFvf, groupCount, nodeCount, pinnedCount})
        AppendU32(out, value);
    auto appendIndices = [&](const TArray<uint16_t>& list) {
        for (uint16_t index : list)
            AppendU16(out, index);
    };
    appendIndices(indexList);
    // Mirrors the counts from IMdlDecompBuildLods: with counts 300, 150 and 150, the full list and
    // one reduced list are written, and the second level uses the first's.
    if (count1 != indexCount)
        appendIndices(lod1);
    if (count2 != count1)
        appendIndices(lod2);
    out->Append(interleaved.data(), uint32_t(interleaved.size()));
    // Group words and nodes are single bytes in the packed form and become u32 here.
    for (uint32_t g = 0; g < groupCount; ++g)
        AppendU32(out, groupWords[g]);
    for (uint32_t k = 0; k < nodeCount; ++k)
        AppendU32(out, nodes[k]);
    Append(out, pinned, pinned + size_t(pinnedCount) * PINNED_RECORD_BYTES);
    *cursor = reader.At();
    return 1;
}

// Copies the header, reserves the zeroed count area and lets ExpandSections fill both it and the
// rest. `out` may already hold data, since all header offsets are relative to `base`. After a
// failure `out` can hold a partial result.
int IMdlDecompExpandGeometry(const uint8_t* begin, const uint8_t* end, TArray<uint8_t>* out,
                             uint32_t* classFlags) {
    *classFlags = 0;
    uint64_t bytes = begin ? uint64_t(end - begin) : 0;
    // A missing chunk or one of at most 4 bytes counts as having no geometry: success, no output
    // and zero class flags. From 5 to 47 bytes the header is cut short and the chunk fails.
    if (bytes <= 4)
        return 1;
    if (bytes < HEADER_BYTES)
        return 0;
    *classFlags = BytesGetLe32(begin + 36);
    size_t base = out->Count();
    out->Append(begin, HEADER_BYTES);
    std::memset(out->Grow(EXPANDED_HEADER_BYTES - HEADER_BYTES), 0,
                EXPANDED_HEADER_BYTES - HEADER_BYTES);
    CReader reader(begin + HEADER_BYTES, end);
    if (!ExpandSections(&reader, begin, base, out))
        return 0;
    // Bytes left over after the last flagged section also fail the chunk, because they mean that
    // the flags and counts do not describe the data.
    return reader.AtEnd() ? 1 : 0;
}
