// Vertex formats: sizes, packing, the generic conversion and the registered fast paths, which
// are the same per-vertex code instantiated for constant formats, so that every component test
// folds away.
#include "engine/gr/GrFvf.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "base/rtl/Assert.h"

// Computes vertex layouts from a format word and converts vertex arrays between formats,
// optionally moving positions and vectors through matrices. ConvertFvf picks the route: a plain
// copy for equal formats, a routine from the fast-path table when the exact triple of destination,
// source and transform is listed, and the run-time loop otherwise. Both loops share the same
// per-component code, which walks the 16 format bits in ascending order, the order of components
// in memory. The size tables, the component byte table and that walk must therefore agree. The
// registry is the only shared state, and it is built on the first lookup.
static constexpr uint8_t s_sizeT[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
static constexpr uint8_t s_sizeU[8] = {0, 12, 12, 24, 12, 24, 24, 36};
static constexpr uint8_t s_sizeV[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};

// Adds up one table entry per nibble, so no loop over the bits is needed. For 0x0705 the sets
// nibble 7 gives 24 and the low nibble 5 gives 12 + 12, 48 bytes in all. Bit 0x0080 is masked off
// because it occupies no space.
uint32_t GrFvfVertexSize(uint32_t fvf) {
    return s_sizeT[(fvf >> 12) & 15] + s_sizeT[(fvf >> 8) & 15] + s_sizeU[(fvf >> 4) & 7] +
           s_sizeV[fvf & 15];
}

// Counts by the highest set bit, which is right only because sets are contiguous: 0x0700 has bit
// width 11, so 3 sets. Zero is handled apart, since subtracting 8 from it would wrap.
uint32_t GrFvfTexCoordCount(uint32_t fvf) {
    uint32_t sets = fvf & 0xFF00;
    return sets ? uint32_t(std::bit_width(sets)) - 8 : 0;
}

// A single group gets no group index in the vertex, so the size stays 4 bytes smaller and readers
// fall back to the first matrix.
void GrFvfBuild(bool hasNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
                uint32_t* size) {
    *fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount) |
           (hasNormal ? uint32_t(GR_FVF_NORMAL) : 0u) |
           (groupCount > 1 ? uint32_t(GR_FVF_GROUP) : 0u);
    *size = GrFvfVertexSize(*fvf);
}

uint32_t GrFvfPackVector(const Vector3& v) {
    auto pack = [](float c) {
        // The factor is just under one half so that 1 maps to 255.99, hence 255; an exact half
        // would give 256, which the mask turns into 0. -1 gives 0 and 0 gives 128.
        return uint32_t(std::floor(256.0f * (0.5f + 0.49999952f * c))) & 0xFF;
    };
    return pack(v.x) << 16 | pack(v.y) << 8 | pack(v.z);
}

namespace {

// Bytes of the component of each bit, in layout order.
constexpr uint32_t s_componentBytes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};

// Formats known at compile time (the fast paths) or at run time (the generic path).
template <uint32_t DEST, uint32_t SOURCE, uint32_t TRANSFORM>
struct CFvfFixed {
    // Static constexpr accessors let the shared code below see constants, while CFvfRuntime offers
    // the same names over fields.
    static constexpr uint32_t Dest() { return DEST; }
    static constexpr uint32_t Source() { return SOURCE; }
    static constexpr uint32_t Transform() { return TRANSFORM; }
    // Selects how the group index is read: all 32 bits here, only the low byte in the run-time
    // variant. The two routes agree for groups below 256.
    static constexpr bool WHOLE_GROUP = true;
    static constexpr bool FIXED = true;
};
struct CFvfRuntime {
    uint32_t m_dest, m_source, m_transform;
    uint32_t Dest() const { return m_dest; }
    uint32_t Source() const { return m_source; }
    uint32_t Transform() const { return m_transform; }
    static constexpr bool WHOLE_GROUP = false;
    static constexpr bool FIXED = false;
};

}   // namespace

// Column 3 holds the translation, which applies to points but not to the directions handled by
// GrFvfTransformVector.
static void GrFvfTransformPoint(float* out, const float* in, const GrMatrix& m) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + m.m[r][3];
}
static void GrFvfTransformVector(float* out, const float* in, const GrMatrix& m) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2];
}

// One component of one vertex (bit: its bit of the formats, a constant for the fast paths);
// moves dest and source past it. The vectors of the source are kept as they are read: the
// tangent frame, which comes after them, is packed from them after their transformation.
template <typename F, typename Bit>
static inline void GrFvfConvertComponent(uint8_t*& dest, const uint8_t*& source,
                                         const GrMatrix* matrix, float (&vectors)[3][3], const F& f,
                                         Bit bit) {
    const uint32_t destFvf = f.Dest(), sourceFvf = f.Source();
    const uint32_t mask = 1u << bit;
    const uint32_t bytes = s_componentBytes[bit];
    const bool inDest = destFvf & mask, inSource = sourceFvf & mask;
    // Four cases follow from the two flags: present in both is copied or transformed, only in the
    // destination is derived or zeroed, only in the source is skipped, and in neither costs
    // nothing.
    if (inSource && inDest) {
        if (matrix && bit == 0) {
            // Vertices are raw bytes with no alignment promise, so floats pass through memcpy
            // instead of a pointer cast.
            float in[3], out[3];
            memcpy(in, source, 12);
            GrFvfTransformPoint(out, in, *matrix);
            memcpy(dest, out, 12);
        } else if (matrix && (mask & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))) {
            float in[3], out[3];
            memcpy(in, source, 12);
            GrFvfTransformVector(out, in, *matrix);
            memcpy(dest, out, 12);
        } else {
            memcpy(dest, source, bytes);
        }
    } else if (inDest) {
        // The packed frame can be derived only when the source carries all three vectors;
        // otherwise it is zeroed like other missing components. By this bit they have already been
        // collected in vectors, because their bits are lower.
        if (mask == GR_FVF_TANGENT_FRAME &&
            (sourceFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)) ==
                (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)) {
            uint32_t packed[3];
            for (int i = 0; i < 3; ++i)
                packed[i] = GrFvfPackVector({vectors[i][0], vectors[i][1], vectors[i][2]});
            memcpy(dest, packed, 12);
        } else {
            memset(dest, 0, bytes);
        }
    }
    // Runs even when the destination drops the vector. Converting 0x0135 to 0x0141 writes no
    // normal, tangent or bitangent of its own, yet packs all three into the frame, shrinking a
    // vertex from 56 to 32 bytes.
    if (inSource && (mask & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))) {
        int slot = mask == GR_FVF_NORMAL ? 0 : mask == GR_FVF_TANGENT ? 1 : 2;
        float in[3];
        memcpy(in, source, 12);
        if (matrix)
            GrFvfTransformVector(vectors[slot], in, *matrix);
        else
            memcpy(vectors[slot], in, 12);
    }
    // Each cursor advances on its own format alone, which keeps them aligned with their layouts
    // when one side lacks the component.
    if (inSource)
        source += bytes;
    if (inDest)
        dest += bytes;
}

template <typename F>
static inline void GrFvfConvertVertex(uint8_t* dest, const uint8_t* source,
                                      const GrMatrix* matrices, const F& f) {
    // The matrix is chosen once per vertex, before the walk, because the position precedes the
    // group index in memory yet already needs it.
    const uint32_t sourceFvf = f.Source();
    const GrMatrix* matrix = nullptr;
    if (f.Transform()) {
        uint32_t group = 0;
        if (sourceFvf & GR_FVF_GROUP) {
            // The group index follows the position, so its offset is 12 with a position and 0
            // without; this relies on the position flag having the value 1.
            memcpy(&group, source + 12 * (sourceFvf & GR_FVF_POSITION), 4);
            if (!F::WHOLE_GROUP)
                group &= 0xFF;
        }
        // A source without groups keeps group 0 and takes the first matrix. With a transform
        // requested, matrices must therefore hold an entry for each group named.
        matrix = &matrices[group];
    }
    float vectors[3][3] = {};   // normal, tangent, bitangent of the source, transformed
    // The comma fold evaluates left to right, giving the same ascending bit order as the loop in
    // the other branch; the cursors depend on it.
    if constexpr (F::FIXED) {
        // A copy of the component code per bit: a loop over the bits is not unrolled by the
        // compiler, and its tests and variable-sized copies then cost as much as the generic
        // path's.
        [&]<uint32_t... BIT>(std::integer_sequence<uint32_t, BIT...>) {
            (GrFvfConvertComponent(dest, source, matrix, vectors, f,
                                   std::integral_constant<uint32_t, BIT>{}),
             ...);
        }
        (std::make_integer_sequence<uint32_t, 16>{});
    } else {
        for (uint32_t bit = 0; bit < 16; ++bit)
            GrFvfConvertComponent(dest, source, matrix, vectors, f, bit);
    }
}

template <typename F>
static void GrFvfConvertLoop(uint8_t* dest, const uint8_t* source, uint32_t count,
                             const GrMatrix* matrices, const F& f) {
    // Each vertex starts at index times stride, so the cursors moved inside GrFvfConvertVertex are
    // local copies and never carry over to the next vertex.
    const uint32_t destSize = GrFvfVertexSize(f.Dest()), sourceSize = GrFvfVertexSize(f.Source());
    for (uint32_t i = 0; i < count; ++i)
        GrFvfConvertVertex(dest + size_t(i) * destSize, source + size_t(i) * sourceSize, matrices,
                           f);
}

using FFvfFastPath = void (*)(uint8_t* dest, uint8_t* destTerm, const uint8_t* source,
                              uint32_t count, const GrMatrix* matrices);

// The end pointer does not bound the loop; it only lets the assertion catch a caller whose vertex
// size differs from this instantiation's.
template <uint32_t DEST, uint32_t SOURCE, uint32_t TRANSFORM>
static void GrFvfFastPath(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, uint32_t count,
                          const GrMatrix* matrices) {
    GrFvfConvertLoop(dest, source, count, matrices, CFvfFixed<DEST, SOURCE, TRANSFORM>{});
    ASSERT_TEXT(dest + size_t(count) * GrFvfVertexSize(DEST) == destTerm, "dest == destTerm");
}

namespace {

// The three formats repeat the template arguments of the routine, so that a lookup can compare
// them at run time.
struct CFvfFastPath {
    uint32_t destFvf, sourceFvf, transform;
    FFvfFastPath routine;
};

// The macro takes source first, while the struct and the template take destination first. An entry
// (0x0007, 0x0005, 1) thus reads grouped vertices and writes ungrouped ones.
#define GR_FVF_FAST(source, dest, transform)                            \
    CFvfFastPath {                                                      \
        dest, source, transform, GrFvfFastPath<dest, source, transform> \
    }

const CFvfFastPath s_fastPaths[] = {
    GR_FVF_FAST(0x0005, 0x0001, 0), GR_FVF_FAST(0x0001, 0x0005, 0), GR_FVF_FAST(0x0007, 0x0005, 1),
    GR_FVF_FAST(0x0105, 0x0101, 0), GR_FVF_FAST(0x0101, 0x0105, 0), GR_FVF_FAST(0x0105, 0x0105, 1),
    GR_FVF_FAST(0x0103, 0x0101, 1), GR_FVF_FAST(0x0107, 0x0105, 1), GR_FVF_FAST(0x0305, 0x0301, 0),
    GR_FVF_FAST(0x0301, 0x0305, 0), GR_FVF_FAST(0x0305, 0x0305, 1), GR_FVF_FAST(0x0307, 0x0305, 1),
    GR_FVF_FAST(0x0705, 0x0701, 0), GR_FVF_FAST(0x0701, 0x0705, 0), GR_FVF_FAST(0x0705, 0x0705, 1),
    GR_FVF_FAST(0x0707, 0x0705, 1), GR_FVF_FAST(0x0f05, 0x0f01, 0), GR_FVF_FAST(0x0f01, 0x0f05, 0),
    GR_FVF_FAST(0x0f05, 0x0f05, 1), GR_FVF_FAST(0x0f07, 0x0f05, 1), GR_FVF_FAST(0x0105, 0x0005, 0),
    GR_FVF_FAST(0x0305, 0x0005, 0), GR_FVF_FAST(0x0705, 0x0005, 0), GR_FVF_FAST(0x0f05, 0x0005, 0),
    GR_FVF_FAST(0x0107, 0x0005, 1), GR_FVF_FAST(0x0307, 0x0005, 1), GR_FVF_FAST(0x0707, 0x0005, 1),
    GR_FVF_FAST(0x0f07, 0x0005, 1), GR_FVF_FAST(0x0105, 0x0705, 0), GR_FVF_FAST(0x0305, 0x0705, 0),
    GR_FVF_FAST(0x0305, 0x0105, 0), GR_FVF_FAST(0x0105, 0x0705, 1), GR_FVF_FAST(0x0305, 0x0705, 1),
    GR_FVF_FAST(0x0305, 0x0105, 1), GR_FVF_FAST(0x0135, 0x0141, 0), GR_FVF_FAST(0x0335, 0x0341, 0),
    GR_FVF_FAST(0x0337, 0x0341, 1), GR_FVF_FAST(0x0337, 0x0343, 0), GR_FVF_FAST(0x0735, 0x0741, 0),
    GR_FVF_FAST(0x0737, 0x0741, 1), GR_FVF_FAST(0x0737, 0x0743, 0), GR_FVF_FAST(0x0f37, 0x0f41, 1),
    GR_FVF_FAST(0x0f37, 0x0f43, 0), GR_FVF_FAST(0x0f35, 0x0f41, 0),
};
// Must be changed together with the table when an entry is added or removed.
static_assert(std::size(s_fastPaths) == 44);

// The key is a hash, not an identity: destination 0x0005 from source 0x0001 gives 2 ^ 5 = 7, and
// destination 0x000d from 0x0005 gives 10 ^ 13 = 7 as well.
uint32_t GrFvfKey(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return (sourceFvf * 2) ^ (destFvf >> 4) ^ transform ^ destFvf;
}

// Filled once, on first use, from the table above; read-only afterwards.
const std::unordered_multimap<uint32_t, const CFvfFastPath*>& GrFvfRegistry() {
    // Initialising a local static is thread-safe in C++, so concurrent first conversions build the
    // map once. It is never deleted and stays usable during static destruction; its pointers refer
    // to the static table.
    static const auto* s_registry = [] {
        auto* registry = new std::unordered_multimap<uint32_t, const CFvfFastPath*>;
        for (const CFvfFastPath& path : s_fastPaths) {
            // ConvertFvf forces the transform when groups are dropped, so an entry that drops them
            // without one could not be reached from there.
            ASSERT_TEXT(
                path.transform || (path.destFvf & GR_FVF_GROUP) || !(path.sourceFvf & GR_FVF_GROUP),
                "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
            registry->emplace(GrFvfKey(path.destFvf, path.sourceFvf, path.transform), &path);
        }
        return registry;
    }();
    return *s_registry;
}

const CFvfFastPath* GrFvfFind(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    auto range = GrFvfRegistry().equal_range(GrFvfKey(destFvf, sourceFvf, transform));
    for (auto it = range.first; it != range.second; ++it) {
        const CFvfFastPath* path = it->second;
        // Equal keys do not imply equal formats, so the whole triple is compared before a routine
        // is returned.
        if (path->destFvf == destFvf && path->sourceFvf == sourceFvf &&
            path->transform == transform)
            return path;
    }
    return nullptr;
}

}   // namespace

// Answers for the exact triple given. Source 0x0007 to 0x0005 with transform 0 is false here,
// although ConvertFvf would raise the transform to 1 and find a path.
bool GrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return GrFvfFind(destFvf, sourceFvf, transform) != nullptr;
}

void GrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                         uint32_t count, const GrMatrix* matrices, uint32_t transform) {
    // Uses the transform as passed and does not force it for a source that loses its groups; that
    // step belongs to ConvertFvf.
    GrFvfConvertLoop(static_cast<uint8_t*>(dest), static_cast<const uint8_t*>(source), count,
                     matrices, CFvfRuntime{destFvf, sourceFvf, transform});
}

void ConvertFvf(void* dest, uint32_t destStart, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices, uint32_t transform) {
    uint32_t destSize = GrFvfVertexSize(destFvf);
    uint8_t* out = static_cast<uint8_t*>(dest) + size_t(destStart) * destSize;
    // Without a transform, equal formats need no per-component work, and matrices are not read.
    if (!transform && destFvf == sourceFvf) {
        memcpy(out, source, size_t(count) * destSize);
        return;
    }
    // Once the index is dropped, nothing later could tell which matrix a vertex needs, so it is
    // applied now. Matrices must be supplied here even if the caller passed transform 0.
    if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP))
        transform = 1;
    // A transformed vertex must not keep its index, or it could be moved through its group's
    // matrix a second time.
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    if (const CFvfFastPath* path = GrFvfFind(destFvf, sourceFvf, transform)) {
        path->routine(out, out + size_t(count) * destSize, static_cast<const uint8_t*>(source),
                      count, matrices);
        return;
    }
    GrFvfConvertGeneric(out, destFvf, source, sourceFvf, count, matrices, transform);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t start, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix& matrix) {
    ASSERT_TEXT(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const float(*m)[4] = matrix.m;
    // Zero flags mean that only the translation is used below, so a zero translation leaves
    // nothing to change.
    if (!count || (!matrix.flags && m[0][3] == 0.0f && m[1][3] == 0.0f))
        return;
    uint32_t size = GrFvfVertexSize(fvf);
    // Sets follow all other components. For 0x0305 and set 1 the offset is 8 + 24 = 32 within a
    // 40-byte vertex.
    uint32_t offset = texCoord * 8 + GrFvfVertexSize(fvf & 0xFF);
    uint8_t* vertex = static_cast<uint8_t*>(vertices) + size_t(start) * size + offset;
    for (uint32_t i = 0; i < count; ++i, vertex += size) {
        float uv[2];
        memcpy(uv, vertex, 8);
        float u = uv[0], v = uv[1];
        // The flags pick the cheapest sufficient form. With scaling only, u = 0.25, factor 2 and
        // offset 0.5 give 1.0. The general form needs the old u and v for both results, hence the
        // local copies.
        if (!matrix.flags) {
            uv[0] = u + m[0][3];
            uv[1] = v + m[1][3];
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            uv[0] = u * m[0][0] + m[0][3];
            uv[1] = v * m[1][1] + m[1][3];
        } else {
            uv[0] = u * m[0][0] + v * m[0][1] + m[0][3];
            uv[1] = u * m[1][0] + v * m[1][1] + m[1][3];
        }
        memcpy(vertex, uv, 8);
    }
}

// Expects the position at the start of each vertex, so the format must include it. Row (0, 1, 0,
// -3) and point (5, 7, 1) give 7 - 3 = 4.
void GrFvfPlaneDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                         const float* planeRows) {
    uint32_t size = GrFvfVertexSize(fvf);
    auto* vertex = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, vertex += size) {
        float p[3];
        memcpy(p, vertex, 12);
        const float* row = planeRows;
        if (fvf & GR_FVF_GROUP) {
            uint32_t group;
            // The whole 32-bit index is used here, and group 2 reads floats 8 to 11, so planeRows
            // must cover the highest group present.
            memcpy(&group, vertex + 12, 4);
            row = planeRows + size_t(group) * 4;
        }
        out[i] = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
    }
}

// Passes transform 0, so the matrices matter only when a grouped source loses its groups and
// ConvertFvf turns the transform on.
void GrFvfConvertCallback(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const void* matrices) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, static_cast<const GrMatrix*>(matrices),
               0);
}
