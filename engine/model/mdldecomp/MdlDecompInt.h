// engine/model/mdldecomp/MdlDecompInt.h: the chunk expanders behind MdlBloatFile, for the driver
// and the tests only. Each takes the compressed chunk's bytes [begin, end) from a server and
// returns 0 on any shortfall or rule violation, leaving the caller to empty its output.
#pragma once
#include <cstdint>

#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/services/Chunk.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "engine/services/MeshReduce.h"

// Compressed chunk ids of a downloaded model file.
enum : uint32_t {
    MDL_CHUNK_PACKED_GEOMETRY = 3000,
    MDL_CHUNK_PACKED_SKELETON = 3001,
    MDL_CHUNK_PACKED_PATH_POINTS = 3002,
    MDL_CHUNK_PACKED_TEXTURE_NAMES = 3003,
    MDL_CHUNK_PACKED_SOUND_NAMES = 3004,
    MDL_CHUNK_PACKED_ANIM_FILES = 3005,
    MDL_CHUNK_PACKED_CHUNK_4009 = 3006,
    MDL_CHUNK_PACKED_HULLS = 3007,
    MDL_CHUNK_PACKED_MATERIAL_NAMES = 3008,
    MDL_CHUNK_PACKED_SECOND_NAMES = 3009,
    MDL_CHUNK_UI_IMAGE = 4003,
    MDL_CHUNK_EXPANDED_4009 = 4009,
    MDL_CHUNK_UI_IMAGE_SECOND = 4010,
};
constexpr uint8_t MDL_STREAM_UI_IMAGE = 1;
constexpr uint8_t MDL_STREAM_UI_IMAGE_SECOND = 12;
constexpr uint32_t MDL_SKELETON_PACKED_HEADER_BYTES = 44;
constexpr uint32_t MDL_SKELETON_HEADER_BYTES = 88;
// Skeleton indices of merged sequences are one byte: the model and at most 255 animation files.
constexpr uint32_t MDL_SKELETON_MAX_FILES = 256;
// Sound events of this sequence id belong to no sequence.
constexpr uint32_t MDL_SOUND_EVENT_ANY_SEQUENCE = 0xd3bdf2c9u;

// The skeleton chunk (3001 into 4001) with the animation files its model lists in chunk 3005 of
// `input` merged in. Outputs: the class flags, the bounding cylinders (count and 16-byte records,
// for the collision file) and the combined animation files (count and NUL-terminated names, for
// chunk 4008).
[[nodiscard]] int IMdlDecompExpandSkeleton(const uint8_t* begin, const uint8_t* end,
                                           TArray<uint8_t>* out, const char16_t* modelName,
                                           uint32_t* classFlags, uint32_t* cylinderCount,
                                           HRiff input, TArray<uint8_t>* cylinders,
                                           uint32_t* animFileCount, TArray<uint8_t>* animNames);

// Every chunk of the downloaded `input` into the expanded and the collision file; 1 when every
// chunk converted.
[[nodiscard]] int IMdlDecompConvert(const char16_t* name, HRiff input, HRiff expanded,
                                    HRiff collision);

// Decodes `count` key times into *out (advanced); *cursor is advanced past the codes.
[[nodiscard]] int ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor,
                                                     const uint8_t* end, uint32_t count);
// One signed delta against `previous`, in 16-bit arithmetic.
[[nodiscard]] int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end,
                                             uint16_t* result, uint16_t previous);
// R rotation keys: the R times, then the R unit quaternions {x, y, z, w} kept on one hemisphere.
[[nodiscard]] int IMdlDecompExpandRotationKeys(const uint8_t** cursor, const uint8_t* end,
                                               uint32_t count, TArray<uint8_t>* out);

// Writes the UI images of a type-5 file's `input` to streams 1 and 12 of the id; 0 when it has
// no chunk 4003.
int IMdlDecompExtractUiImages(uint32_t fileId, HRiff input);
// The same from the downloaded file (stream 0) of the id; 0 when it cannot be read.
int IMdlDecompUnpackUiImpostor(uint32_t fileId);

// The diagnostic checksum logged with a failed chunk.
uint32_t IMdlDecompChecksum(const uint8_t* data, uint32_t bytes);

// A bounds-checked walk over untrusted bytes; every take fails rather than read past the end.
class CMdlDecompReader {
public:
    CMdlDecompReader(const uint8_t* begin, const uint8_t* end) : m_cursor(begin), m_end(end) {}

    const uint8_t* Cursor() const { return m_cursor; }
    const uint8_t* End() const { return m_end; }
    uint64_t Left() const { return uint64_t(m_end - m_cursor); }
    bool AtEnd() const { return m_cursor == m_end; }
    void Seek(const uint8_t* cursor) { m_cursor = cursor; }

    [[nodiscard]] bool Take(uint64_t bytes, const uint8_t** data) {
        if (Left() < bytes)
            return false;
        *data = m_cursor;
        m_cursor += bytes;
        return true;
    }
    [[nodiscard]] bool U32(uint32_t* value) {
        const uint8_t* data = nullptr;
        if (!Take(4, &data))
            return false;
        *value = BytesGetLe32(data);
        return true;
    }
    // `count` entries of a header of `headerBytes` whose u32 at `countOffset` gives the number of
    // `itemBytes` items that follow it.
    [[nodiscard]] bool Entries(uint64_t count, uint32_t headerBytes, uint32_t countOffset,
                               uint32_t itemBytes) {
        if (Left() / headerBytes < count)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* header = nullptr;
            const uint8_t* items = nullptr;
            if (!Take(headerBytes, &header) ||
                !Take(uint64_t(BytesGetLe32(header + countOffset)) * itemBytes, &items))
                return false;
        }
        return true;
    }

private:
    const uint8_t* m_cursor;
    const uint8_t* m_end;
};

inline void MdlDecompPut32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    BytesPutLe32(bytes, value);
    out->Append(bytes, 4);
}

// One file of a skeleton's lineage: the model itself (index 0, pointing into the data being
// built) or an animation file whose expanded skeleton is held open while the sequences merge.
struct MdlSkeletonRef {
    std::u16string name;       // as listed
    std::u16string fullName;   // as opened: a repeat of it is a cycle
    HFile file = nullptr;
    HRiff riff = nullptr;
    void* data = nullptr;
    bool chunkLocked = false;
    uint32_t index = 0;
    const uint8_t* header = nullptr;
    const uint8_t* seqEvents = nullptr;   // i32 times, then u8 values
    uint32_t seqEventCount = 0;
    const uint8_t* sequences = nullptr;   // 23-byte records
    uint32_t sequenceCount = 0;
};
using MdlSkeletonList = std::vector<MdlSkeletonRef>;

// Adds the animation files listed in chunk 3005 of `riff` (and those they list) to `list`,
// their names to `names` (chunk 4008's form) and their number to *count. A file that cannot be
// combined is logged and left out.
int IMdlDecompCombineAnimFiles(const char16_t* listingName, const char16_t* topName, HRiff riff,
                               uint32_t modelSignature, uint32_t visSignature, uint32_t animCount,
                               MdlSkeletonList* list, uint32_t* count, TArray<uint8_t>* names);
[[nodiscard]] int IMdlDecompParsePartialSkeleton(const uint8_t* data, const uint8_t* end,
                                                 MdlSkeletonRef* ref);
void IMdlDecompReleaseSkeletonRef(MdlSkeletonRef* ref);
// Merges the sequences of every file of the list (the first file's win for a repeated id) and
// appends the merged sequence events and sequences; their counts go to the two outputs.
[[nodiscard]] int IMdlDecompMergeSkeletons(const MdlSkeletonList& list, TArray<uint8_t>* events,
                                           uint32_t* eventCount, TArray<uint8_t>* sequences,
                                           uint32_t* sequenceCount);

// Cloth records: the expanded header's size and the flags the expansion reads or sets.
constexpr uint32_t MDL_CLOTH_RECORD_HEADER_BYTES = 46;
constexpr uint32_t MDL_CLOTH_FLAG_NO_LOD = 0x02;      // no second level of detail
constexpr uint32_t MDL_CLOTH_FLAG_SOFT_LOCK = 0x40;   // groups for every vertex, soft locks in use

// The distance constraints of a cloth's triangle list: every distinct edge not between two locked
// vertices, in order of first use, and with `bend` the edge between the far corners of two
// triangles across each shared edge (from the exact neighbours of `adjacency`). Pairs are written
// smaller index first, with the edge's length. False when an index lies past the vertices or an
// edge is no longer than 0.001 or infinite.
[[nodiscard]] bool MdlClothBuildConstraints(uint32_t vertexCount, uint32_t stride,
                                            const uint8_t* vertices, uint32_t indexCount,
                                            const uint16_t* indices, uint32_t lockCount,
                                            const MeshAdjacency& adjacency, bool bend,
                                            TArray<uint16_t>* pairs, TArray<float>* lengths);
// The reduced level of a cloth (half its triangles, locked vertices kept) and the new vertex
// order: locked vertices, then those of the reduced level, then those only the full level uses
// (remap[old] = new; both lists and the vertex buffer renumbered). Each vertex the reduced level
// drops gets the barycentric weights and corners of its nearest reduced triangle. False when a
// simulated vertex is used by no triangle. Indices must lie below vertexCount.
[[nodiscard]] bool MdlClothBuildLod(uint32_t vertexCount, uint32_t stride, uint32_t fvf,
                                    const uint8_t* vertices, uint32_t indexCount,
                                    const uint16_t* indices, uint32_t lockCount,
                                    const MeshAdjacency& adjacency, uint32_t* lodVertexCount,
                                    TArray<uint8_t>* vertexBuffer, TArray<uint16_t>* indexBuffer0,
                                    TArray<uint16_t>* indexBuffer1, TArray<uint16_t>* remap,
                                    TArray<float>* barycentric,
                                    TArray<uint16_t>* barycentricVertIndex);
// True when every edge of the triangle list is joined through edges to one of the first
// lockCount vertices and each of those is used; the first edge that is not is logged.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* index,
                      uint32_t lockCount);
