// The geometry chunk (4000) reader. Invariants the file must keep:
// 1. Every section is checked against the chunk end before anything is taken from it, and the
//    sections end exactly at the chunk end.
// 2. A count or index read from the file is checked before it selects anything: layer counts add
//    up, texture names exist, indices stay below their vertex count, emitters belong to clouds,
//    material indices name a material.
// 3. The first section that fails ends the read with its code; the caller frees what was taken.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/amet/Amet.h"
#include "engine/model/MdlLoadInt.h"

namespace {

// Sizes of the packed records as the file lays them out. They are byte counts, not sizeof of the
// structs here, because fields sit unaligned and are read one by one with the byte accessors. The
// header's 84 bytes end with the 16-bit lightning count at offset 82.
constexpr uint32_t GEOMETRY_HEADER_BYTES = 84;
constexpr uint32_t LIGHT_BYTES = 28;
// The light id is at 0 and four key counts are at 8, 12, 16 and 20. The key data follows directly
// after these 24 bytes.
constexpr uint32_t LIGHT_ANIM_HEADER_BYTES = 24;
constexpr uint32_t MAX_LIGHTNING_TARGETS = 32;
constexpr uint32_t GEOSET_HEADER_BYTES = 36;
// Flags, shader, a 4-byte colour table id, pixel shader and layer count: 1 + 1 + 4 + 1 + 1.
constexpr uint32_t LAYERED_MTL_BYTES = 8;
// Flags, file index, a 4-byte colour table id and three one-byte counts: 1 + 1 + 4 + 3.
constexpr uint32_t BINARY_MTL_BYTES = 9;
constexpr uint32_t MAX_GEOSETS = 254;
constexpr uint32_t MAX_LAYERS = 127;
constexpr uint32_t MAX_SLOT_COLUMN_FLAG = 7;
constexpr uint32_t MAX_PIXEL_SHADER = 2;   // 8 (binary materials only) and the rest are refused
constexpr uint32_t MAX_MTL_LAYERS = 15;
constexpr uint32_t TEXTURE_FLAG_NO_TEXTURE = 0x200000;
constexpr uint32_t TEXTURE_FLAG_GENERATED = 0x800;
// ConvertMaterialFlags can produce the same stage bit from file flag 0x20, so a set bit does not
// prove that a cloud uses the material.
constexpr uint32_t MATERIAL_STAGE_CLOUD = 0x8;
constexpr uint32_t SORT_CLOUD = 15;

// Sort order by shader number, the low seven bits of the material's shader byte. Shader 8 sorts at
// 11 and shader 10 at 15. ReadLayeredMaterials gives shaders past the end of the table order 0, so
// its bound must change together with the table's size.
const uint32_t s_shaderSort[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
// Indexed by the low five bits of a slot code: code 0 maps to 6, and codes 1 to 6 map to one less
// than themselves. MdlConvertTextureSlot refuses higher codes before it indexes.
const uint32_t s_textureSlot[7] = {6, 0, 1, 2, 3, 4, 5};

// The chunk header with its one, two and four byte fields widened to 32 bits. The values are as
// the file gives them; each section reader checks the counts it uses.
struct MdlGeometryHeader {
    uint32_t sectionFlags, wordA, wordB;
    uint32_t layeredMtlCount, binaryMtlCount, binaryConstCount, layerCount, binaryTexRefCount,
        binaryTexTransformCount, slotColumnFlag, classFlags;
    uint32_t lightCount, streakCount, streakEmitterCount;
    uint32_t cloudSectionBytes, cloudCount, emitterCount, obstacleCount, geosetCount, visListCount,
        collisionCount, extraCount, lightAnimCount, lightningCount;
};

// Needs 84 readable bytes at h, which MdlReadGeometry has taken from the cursor. It judges
// nothing: the bytes at 0 to 7, 20 to 23, 40 to 47 and 51 are passed over without notice.
MdlGeometryHeader ReadGeometryHeader(const uint8_t* h) {
    MdlGeometryHeader header;
    header.sectionFlags = BytesGetLe32(h + 8);
    header.wordA = BytesGetLe32(h + 12);
    header.wordB = BytesGetLe32(h + 16);
    header.layeredMtlCount = h[24];
    header.binaryMtlCount = h[25];
    header.binaryConstCount = BytesGetLe16(h + 26);
    header.layerCount = h[28];
    header.binaryTexRefCount = h[29];
    header.binaryTexTransformCount = BytesGetLe16(h + 30);
    header.slotColumnFlag = BytesGetLe32(h + 32);
    header.classFlags = BytesGetLe32(h + 36);
    header.lightCount = h[48];
    header.streakCount = h[49];
    header.streakEmitterCount = h[50];
    header.cloudSectionBytes = BytesGetLe32(h + 52);
    header.cloudCount = BytesGetLe32(h + 56);
    header.emitterCount = BytesGetLe32(h + 60);
    header.obstacleCount = BytesGetLe32(h + 64);
    header.geosetCount = BytesGetLe32(h + 68);
    header.visListCount = BytesGetLe32(h + 72);
    header.collisionCount = BytesGetLe16(h + 76);
    header.extraCount = BytesGetLe16(h + 78);
    header.lightAnimCount = BytesGetLe16(h + 80);
    header.lightningCount = BytesGetLe16(h + 82);
    return header;
}

// Keeps m_nodeRefCount one above the highest slot referred to, so slot 7 raises it to at least 8.
// Slot 0xFFFFFFFF means no slot and is split off first, since slot + 1 would wrap to 0; it sets
// the root-bound flag and asks for at least one node.
void RaiseNodeRefs(ModelGeometry* geometry, uint32_t slot) {
    if (slot == 0xFFFFFFFFu) {
        geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_BOUND;
        geometry->m_nodeRefCount = std::max(geometry->m_nodeRefCount, 1u);
    } else {
        geometry->m_nodeRefCount = std::max(geometry->m_nodeRefCount, slot + 1);
    }
}

// A {min, max} range the renderer takes: min not above max (NaN refused).
bool RangeOk(const uint8_t* p) {
    return MdlGetF32(p) <= MdlGetF32(p + 4);
}

// NaN fails here as well, because a comparison with NaN is false.
bool Positive(const uint8_t* p) {
    return MdlGetF32(p) > 0.0f;
}

// The values the renderer's cloud and emitter creation would refuse by assertion.
bool CloudOk(const uint8_t* cloud) {
    // Five words starting at offset 60. When the first is zero the other four must be zero too;
    // when it is set they are not looked at.
    const uint8_t* flipbook = cloud + 60;
    bool flipbookOk =
        BytesGetLe32(flipbook) || (!BytesGetLe32(flipbook + 4) && !BytesGetLe32(flipbook + 8) &&
                                   !BytesGetLe32(flipbook + 12) && !BytesGetLe32(flipbook + 16));
    // The pair at 52 is tested twice on purpose: a positive minimum and a maximum not below it
    // together make both ends positive.
    return MdlGetF32(cloud + 16) >= 0.0f && Positive(cloud + 52) && RangeOk(cloud + 52) &&
           flipbookOk;
}

// Checks one emitter record: five ranges of two floats each and the single value at 24. As with
// clouds, the range at 72 must also start above zero, so both of its ends are positive.
bool EmitterOk(const uint8_t* emitter) {
    return Positive(emitter + 24) && Positive(emitter + 72) && RangeOk(emitter + 28) &&
           RangeOk(emitter + 48) && RangeOk(emitter + 56) && RangeOk(emitter + 64) &&
           RangeOk(emitter + 72);
}

// Size of the one index space that cloths, lightnings, geosets, streaks and clouds use: layered
// materials come first, binary ones after them. The sum is right only once both material sections
// have been read, so those readers must run earlier.
uint32_t MaterialCount(const ModelGeometry* geometry) {
    return geometry->m_layeredMtlCount + geometry->m_binaryMtls.mtlCount;
}

// Spreads one file flag byte over render and stage bits. File bits 0x2 and 0x4 each set a render
// bit and set 0x40000 as well when both are present. File bits 0x10 and 0x20 move down to stage
// bits 0x4 and 0x8. For 0x16 the results are render 0xE0000 and stage 0x6. Stage bit 0x1 is never
// produced here; the callers add it.
void ConvertMaterialFlags(uint32_t f, uint32_t* renderFlags, uint32_t* stageFlags) {
    uint32_t render = 0;
    if (f & 0x1)
        render |= 0x80;
    if (f & 0x2)
        render |= 0x20000;
    if (f & 0x4)
        render |= 0x80000;
    if ((f & 0x6) == 0x6)
        render |= 0x40000;
    if (f & 0x8)
        render |= 0x40;
    *renderFlags = render;
    *stageFlags = (f & 0x2) | ((f >> 2) & 0xC);
}

// The low seven bits of the path word index the texture names, so 0x83 names texture 3; bit 0x80
// is left out. A layer flagged as having no texture passes with any index. The texture names must
// be in the geometry before this chunk is read.
bool TextureNameOk(const ModelGeometry* geometry, uint32_t pathWord, uint32_t flags) {
    return (flags & TEXTURE_FLAG_NO_TEXTURE) || (pathWord & 0x7F) < geometry->m_textureNames.count;
}

// Takes the fixed light records, then the variable-length light animations, and refuses an
// animation for a light that does not exist before it converts any key time.
uint32_t ReadLights(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    const uint8_t* lights = cursor->Take(uint64_t(h.lightCount) * LIGHT_BYTES);
    if (!lights)
        return MDL_LOAD_LIGHTS;
    geometry->m_lightCount = h.lightCount;
    geometry->m_lights.SetCount(h.lightCount);
    for (uint32_t i = 0; i < h.lightCount; ++i) {
        const uint8_t* p = lights + i * LIGHT_BYTES;
        geometry->m_lights[i] = {p[0],
                                 p[1],
                                 p[2],
                                 p[3],
                                 MdlGetF32(p + 4),
                                 MdlGetF32(p + 8),
                                 MdlGetF32(p + 12),
                                 MdlGetVector3(p + 16)};
    }
    // Bytes after an animation header. A colour key takes 7 bytes, a 4-byte time and 3 bytes of
    // value; a key of the three float tracks takes 8. Two colour keys and one float key make 14 +
    // 8 = 22 bytes. The conversion loop below steps by the same sizes, so the two must change
    // together.
    auto tail = [](const uint8_t* header) -> uint64_t {
        return 7 * uint64_t(BytesGetLe32(header + 8)) +
               8 * (uint64_t(BytesGetLe32(header + 12)) + BytesGetLe32(header + 16) +
                    BytesGetLe32(header + 20));
    };
    if (!MdlTakeRecords(cursor, h.lightAnimCount, LIGHT_ANIM_HEADER_BYTES, tail,
                        &geometry->m_lightAnims))
        return MDL_LOAD_LIGHTS;
    for (uint32_t i = 0; i < geometry->m_lightAnims.count; ++i) {
        uint32_t lightId = BytesGetLe32(geometry->m_lightAnims.records[i]);
        // Light ids count from one: with three lights, 1 to 3 are valid and 0 and 4 are refused.
        // With no lights, any animation fails the chunk.
        if (!lightId || lightId > h.lightCount)
            return MDL_LOAD_LIGHTS;
    }
    // Key times become ticks in place: the colour times, then each float track's times.
    for (uint32_t i = 0; i < geometry->m_lightAnims.count; ++i) {
        uint8_t* record = geometry->m_lightAnims.records[i];
        uint8_t* at = record + LIGHT_ANIM_HEADER_BYTES;
        // A track stores all its times first and its values after them, so only the first 4 * keys
        // bytes are rewritten. The byte accessors are needed because three colour keys take 21
        // bytes and leave the next track unaligned.
        for (uint32_t track = 0; track < 4; ++track) {
            uint32_t keys = BytesGetLe32(record + 8 + 4 * track);
            for (uint32_t k = 0; k < keys; ++k)
                BytesPutLe32(at + 4 * k, uint32_t(MdlSecondsToTicks(MdlGetF32(at + 4 * k))));
            // Steps over the times and the values together. Track 0 is the colour track with 7
            // bytes a key.
            at += size_t(keys) * (track ? 8 : 7);
        }
    }
    return MDL_LOAD_OK;
}

// The layers are stored as columns, one array per field, while the materials are whole records.
// The layers are decoded first because a material's stage flags depend on the flags of its layers.
uint32_t ReadLayeredMaterials(ModelGeometry* geometry, CMdlCursor* cursor,
                              const MdlGeometryHeader& h) {
    if (h.layeredMtlCount == 255 || h.layerCount > MAX_LAYERS ||
        h.slotColumnFlag > MAX_SLOT_COLUMN_FLAG)
        return MDL_LOAD_MATERIALS;
    // Flags 2, texture array 1, transform hash 4, operation 1 and path 1 make 9 bytes a layer. The
    // optional slot column adds one.
    uint32_t layerBytes = h.slotColumnFlag ? 10 : 9;
    const uint8_t* mtls = cursor->Take(uint64_t(h.layeredMtlCount) * LAYERED_MTL_BYTES);
    const uint8_t* columns = cursor->Take(uint64_t(h.layerCount) * layerBytes);
    if (!mtls || !columns)
        return MDL_LOAD_MATERIALS;
    geometry->m_layeredMtlCount = h.layeredMtlCount;
    geometry->m_layerCount = h.layerCount;
    geometry->m_slotColumnFlag = h.slotColumnFlag;
    uint32_t n = h.layerCount;
    geometry->m_layers.SetCount(n);
    // Column starts for n = 3: flags 0, texture array 6, hash 9, operation 21, path 24, slot 27,
    // with the end at 30. Without the slot column its pointer equals the end and is not read.
    const uint8_t* flagColumn = columns;
    const uint8_t* texArrayColumn = flagColumn + 2 * n;
    const uint8_t* hashColumn = texArrayColumn + n;
    const uint8_t* opColumn = hashColumn + 4 * n;
    const uint8_t* pathColumn = opColumn + n;
    const uint8_t* slotColumn = pathColumn + n;
    for (uint32_t i = 0; i < n; ++i) {
        MdlLayer& layer = geometry->m_layers[i];
        layer.flags = AmetConvertTextureFlags(BytesGetLe16(flagColumn + 2 * i));
        // The byte is signed: 0xFF is -1, and 0xFC, being -4, is refused.
        if (!MdlConvertTexArray(int8_t(texArrayColumn[i]), &layer.texArray))
            return MDL_LOAD_MATERIALS;
        layer.transformHash = BytesGetLe32(hashColumn + 4 * i);
        layer.matrixIndex = 0;
        layer.op = AmetConvertTextureOp(opColumn[i]);
        layer.pathWord = pathColumn[i];
        // Without the slot column a layer gets the no-slot value instead of a converted code.
        layer.slot = h.slotColumnFlag ? MdlConvertTextureSlot(slotColumn[i], layer.pathWord)
                                      : MODEL_TEX_SLOT_NONE;
        if (!TextureNameOk(geometry, layer.pathWord, layer.flags))
            return MDL_LOAD_MATERIALS;
        if (layer.texArray < 0 && !(layer.flags & TEXTURE_FLAG_GENERATED)) {
            // Generated coordinates without an animation of their own use the projection.
            if (layer.transformHash)
                return MDL_LOAD_MATERIALS;
            // One such layer is enough to set the flag for the whole geometry. Class flag 0x10000
            // sets the same flag in MdlReadGeometry.
            geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
    }
    geometry->m_layeredMtls.SetCount(h.layeredMtlCount);
    // Materials own consecutive runs of layers in file order; this is the start of the next run
    // and never passes n, because each count is checked before it is added.
    uint32_t firstLayer = 0;
    for (uint32_t m = 0; m < h.layeredMtlCount; ++m) {
        const uint8_t* p = mtls + m * LAYERED_MTL_BYTES;
        MdlLayeredMtl& mtl = geometry->m_layeredMtls[m];
        ConvertMaterialFlags(p[0], &mtl.renderFlags, &mtl.stageFlags);
        // The top bit of the shader byte is dropped before the lookup, so 0x88 sorts like shader
        // 8.
        uint32_t shader = p[1] & 0x7F;
        mtl.sortOrder = shader < 11 ? s_shaderSort[shader] : 0;
        mtl.colorTableId = BytesGetLe32(p + 2);
        mtl.colorTableIndex = 0;
        mtl.pixelShaderId = p[6];
        mtl.layerCount = p[7];
        // The check below compares the count with the layers still free, which cannot underflow as
        // firstLayer is at most n. With 5 layers and 3 used, a material asking for 3 is refused
        // because only 2 are left.
        mtl.firstLayer = firstLayer;
        // Materials compose from at most 15 layers and with shader variant 1 or 2 only.
        if (mtl.pixelShaderId > MAX_PIXEL_SHADER || mtl.layerCount > MAX_MTL_LAYERS ||
            mtl.layerCount > n - firstLayer)
            return MDL_LOAD_MATERIALS;
        for (uint32_t i = firstLayer; i < firstLayer + mtl.layerCount; ++i) {
            // One layer with either of the 0x60 bits sets stage bit 0x1 for the whole material.
            // Binary materials get that bit without a condition.
            if (geometry->m_layers[i].flags & 0x60)
                mtl.stageFlags |= 1;
        }
        firstLayer += mtl.layerCount;
    }
    // Leftover layers are an error too: runs of 2 and 2 over a header count of 5 fail.
    return firstLayer == n ? MDL_LOAD_OK : MDL_LOAD_MATERIALS;
}

// Takes the parts in file order: materials, reference flags, paths and optional slots, constant
// flags and ids, the constant names, then two arrays of transform words. The names have no stored
// length, so what follows them can be found only after they have been scanned.
uint32_t ReadBinaryMaterials(ModelGeometry* geometry, CMdlCursor* cursor,
                             const MdlGeometryHeader& h) {
    auto& binary = geometry->m_binaryMtls;
    uint32_t refs = h.binaryTexRefCount;
    uint32_t consts = h.binaryConstCount;
    uint32_t transforms = h.binaryTexTransformCount;
    const uint8_t* mtls = cursor->Take(uint64_t(h.binaryMtlCount) * BINARY_MTL_BYTES);
    const uint8_t* refFlags = cursor->Take(2 * uint64_t(refs));
    const uint8_t* refPaths = cursor->Take(refs);
    // Without the slot column nothing is taken. The current position only gives the combined null
    // test below something to test, and the slots are read under the same flag.
    const uint8_t* refSlots = h.slotColumnFlag ? cursor->Take(refs) : cursor->Pos();
    const uint8_t* constFlags = cursor->Take(4 * uint64_t(consts));
    const uint8_t* constIds = cursor->Take(4 * uint64_t(consts));
    if (!mtls || !refFlags || !refPaths || !refSlots || !constFlags || !constIds)
        return MDL_LOAD_MATERIALS;
    binary.mtlCount = h.binaryMtlCount;
    binary.texRefCount = refs;
    binary.constCount = consts;
    binary.texTransformCount = transforms;
    binary.slotColumnFlag = h.slotColumnFlag;

    // Constant names: NUL-terminated, each inside the chunk.
    binary.consts.SetCount(consts);
    const uint8_t* namesStart = cursor->Pos();
    for (uint32_t c = 0; c < consts; ++c) {
        // First pass over the names, only to find where they end. A name that runs to the chunk
        // end without a terminator has length equal to Left(), so taking length + 1 fails: 5 bytes
        // left without a NUL ask for 6. An empty name still takes its terminator.
        const uint8_t* name = cursor->Pos();
        uint64_t length = 0;
        while (length < cursor->Left() && name[length])
            ++length;
        if (!cursor->Take(length + 1))
            return MDL_LOAD_MATERIALS;
    }
    uint64_t nameBytes = uint64_t(cursor->Pos() - namesStart);
    // The names are copied as one block and the constants point into it. The block gets its full
    // size before the first pointer is handed out; resizing it later could leave those pointers
    // dangling.
    binary.names.SetCount(uint32_t(nameBytes));
    if (nameBytes)
        memcpy(binary.names.Ptr(), namesStart, nameBytes);
    const char* name = binary.names.Ptr();
    for (uint32_t c = 0; c < consts; ++c) {
        MdlBinaryConst& constant = binary.consts[c];
        constant.flags = BytesGetLe32(constFlags + 4 * c);
        constant.tableId = BytesGetLe32(constIds + 4 * c);
        constant.tableIndex = 0;
        constant.name = name;
        constant.shaderConstantId = 0;   // registered once the whole chunk has been read
        // strlen relies on the pass above, which has found a terminator for each name. Names lie
        // back to back, so the next starts one past it.
        name += strlen(name) + 1;
    }

    // The transforms are stored as two arrays, all first words and then all animation ids, not as
    // pairs.
    const uint8_t* firstWords = cursor->Take(4 * uint64_t(transforms));
    const uint8_t* secondWords = cursor->Take(4 * uint64_t(transforms));
    if (!firstWords || !secondWords)
        return MDL_LOAD_MATERIALS;
    binary.texTransforms.SetCount(transforms);
    for (uint32_t t = 0; t < transforms; ++t) {
        MdlBinaryTexTransform& transform = binary.texTransforms[t];
        transform.firstWord = BytesGetLe32(firstWords + 4 * t);
        transform.animationId = BytesGetLe32(secondWords + 4 * t);
        transform.matrixIndex = 0;
        // A transform with no animation needs the identity transform, so its place is reserved for
        // the geometry. Class flag 0x8000 asks for the same.
        if (!transform.animationId)
            geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }

    binary.texRefs.SetCount(refs);
    for (uint32_t r = 0; r < refs; ++r) {
        MdlBinaryTexRef& ref = binary.texRefs[r];
        ref.layerFlags = AmetConvertTextureFlags(BytesGetLe16(refFlags + 2 * r));
        ref.pathWord = refPaths[r];
        ref.slot = h.slotColumnFlag ? MdlConvertTextureSlot(refSlots[r], ref.pathWord)
                                    : MODEL_TEX_SLOT_NONE;
        if (!TextureNameOk(geometry, ref.pathWord, ref.layerFlags))
            return MDL_LOAD_MATERIALS;
    }

    // Each material takes the next references, constants and transforms; the sums must come
    // out at the header's counts, or a material would reach past its arrays.
    binary.mtls.SetCount(h.binaryMtlCount);
    // Running starts of the next material's share. Materials with 2 and 3 references get starts 0
    // and 2, and the header must then say 5. The totals are compared only after the loop, so the
    // ranges count as valid only when the function returns OK.
    uint32_t nextRef = 0, nextConst = 0, nextTransform = 0;
    for (uint32_t m = 0; m < h.binaryMtlCount; ++m) {
        const uint8_t* p = mtls + m * BINARY_MTL_BYTES;
        MdlBinaryMtl& mtl = binary.mtls[m];
        ConvertMaterialFlags(p[0], &mtl.renderFlags, &mtl.stageFlags);
        // Unlike for layered materials, this does not depend on the layer flags.
        mtl.stageFlags |= 1;
        mtl.fileIndex = p[1];
        mtl.colorTableId = BytesGetLe32(p + 2);
        mtl.colorTableIndex = 0;
        mtl.texRefCount = p[6];
        mtl.texTransformCount = p[8];
        mtl.firstTexRef = nextRef;
        mtl.firstConst = nextConst;
        // One past the material's last constant, so equal values mean it has none.
        mtl.endConst = nextConst + p[7];
        mtl.firstTexTransform = nextTransform;
        nextRef += p[6];
        nextConst += p[7];
        nextTransform += p[8];
    }
    if (nextRef != refs || nextConst != consts || nextTransform != transforms)
        return MDL_LOAD_MATERIALS;
    return MDL_LOAD_OK;
}

// Returns how many bytes follow a cloth header, or MDL_BAD_RECORD when its counts contradict each
// other. The counts are widened to 64 bits before they are multiplied, so large file values cannot
// wrap to a small size. One group, one transform, 10 vertices with 2 locked, one texture
// coordinate set, 24 indices and flags 0x02 give 16 + 200 + 48 = 264 bytes when the other counts
// are zero.
uint64_t ClothRecordTail(const uint8_t* p) {
    uint64_t groupCount = BytesGetLe32(p + 0);
    uint64_t transCount = BytesGetLe32(p + 4);
    uint32_t flags = p[12];
    uint64_t texCoordCount = p[19];
    uint64_t vertexCount = BytesGetLe16(p + 20);
    uint64_t indexCount = BytesGetLe32(p + 22);
    uint64_t lockCount = BytesGetLe32(p + 26);
    uint64_t colliderCount = BytesGetLe32(p + 30);
    uint64_t softLockCount = BytesGetLe16(p + 34);
    uint64_t constraints = uint64_t(BytesGetLe16(p + 36)) + BytesGetLe16(p + 38);
    uint64_t lodVertexCount = BytesGetLe16(p + 40);
    uint64_t lodIndexCount = BytesGetLe32(p + 42);
    // Locked and soft-locked vertices together may not exceed the vertices. The subtraction is
    // reached only when lockCount is no larger than vertexCount, so it cannot wrap.
    if (lockCount > vertexCount || softLockCount > vertexCount - lockCount)
        return MDL_BAD_RECORD;
    uint64_t transitions = 0;
    // With flag 0x02 clear, each vertex beyond the lower level's count has an 18-byte transition:
    // 10 vertices with 6 in the lower level store 4, or 72 bytes. With the flag set none are
    // stored and the two counts are not compared.
    if (!(flags & 0x02)) {
        if (lodVertexCount > vertexCount)
            return MDL_BAD_RECORD;
        transitions = vertexCount - lodVertexCount;
    }
    // Flag 0x40 stores a group for each vertex instead of for the locked ones only.
    uint64_t vertexGroups = (flags & 0x40) ? vertexCount : lockCount;
    return 4 * (groupCount + transCount + vertexGroups + softLockCount) +
           vertexCount * (12 + 8 * texCoordCount) + 2 * indexCount + 36 * colliderCount +
           8 * constraints + 2 * lodIndexCount + 18 * transitions;
}

// The section exists only when flag 0x20 is set; otherwise the cursor stays where it is. An 8-byte
// header comes first, with the record count in its second word.
uint32_t ReadCloths(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    if (!(h.sectionFlags & 0x20))
        return MDL_LOAD_OK;
    const uint8_t* header = cursor->Take(8);
    if (!header || !MdlTakeRecords(cursor, BytesGetLe32(header + 4), MDL_CLOTH_HEADER_BYTES,
                                   ClothRecordTail, &geometry->m_cloths))
        return MDL_LOAD_CLOTHS;
    for (uint32_t i = 0; i < geometry->m_cloths.count; ++i) {
        const uint8_t* cloth = geometry->m_cloths.records[i];
        uint32_t rigidness = cloth[17];
        uint32_t softLocks = BytesGetLe16(cloth + 34);
        // The vertices that are not locked. ClothRecordTail refuses more locks than vertices, so
        // this does not wrap. With flag 0x40, soft locks must be absent or cover exactly these: 10
        // vertices with 2 locked allow 0 or 8. Rigidness must lie between 1 and 31.
        uint32_t simulated = uint32_t(BytesGetLe16(cloth + 20)) - BytesGetLe32(cloth + 26);
        // The animation divides the wind by the mass.
        if (BytesGetLe32(cloth + 8) >= MaterialCount(geometry) || !rigidness || rigidness > 31 ||
            !(MdlGetF32(cloth + 13) > 0.0f) ||
            (softLocks && (cloth[12] & 0x40) && softLocks != simulated))
            return MDL_LOAD_CLOTHS;
    }
    return MDL_LOAD_OK;
}

// The section exists only when flag 0x80 is set. It holds the lightning records, then the sources
// of all lightnings, then the targets of all. Once flagged it must have at least one source and
// one target in total, so a count of zero lightnings fails.
uint32_t ReadLightnings(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    if (!(h.sectionFlags & 0x80))
        return MDL_LOAD_OK;
    const uint8_t* records = cursor->Take(uint64_t(h.lightningCount) * MDL_LIGHTNING_BYTES);
    if (!records)
        return MDL_LOAD_LIGHTNINGS;
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < h.lightningCount; ++i) {
        // The sums are 64-bit: at most 65535 records add 32-bit counts, which cannot overflow
        // them.
        sources += BytesGetLe32(records + i * MDL_LIGHTNING_BYTES + 40);
        targets += BytesGetLe32(records + i * MDL_LIGHTNING_BYTES + 44);
    }
    if (!sources || !targets || !cursor->Has(sources * MDL_LIGHTNING_SOURCE_BYTES))
        return MDL_LOAD_LIGHTNINGS;
    cursor->Take(sources * MDL_LIGHTNING_SOURCE_BYTES);
    if (!cursor->Take(targets * MDL_LIGHTNING_TARGET_BYTES))
        return MDL_LOAD_LIGHTNINGS;
    for (uint32_t i = 0; i < h.lightningCount; ++i) {
        const uint8_t* lightning = records + i * MDL_LIGHTNING_BYTES;
        // The material index is held below the combined material count, and a single lightning may
        // have at most 32 targets.
        if (BytesGetLe32(lightning + 4) >= MaterialCount(geometry) ||
            BytesGetLe32(lightning + 44) > MAX_LIGHTNING_TARGETS)
            return MDL_LOAD_LIGHTNINGS;
    }
    const uint8_t* sourceData = records + size_t(h.lightningCount) * MDL_LIGHTNING_BYTES;
    for (uint64_t i = 0; i < sources; ++i) {
        if (!RangeOk(sourceData + i * MDL_LIGHTNING_SOURCE_BYTES + 12))
            return MDL_LOAD_LIGHTNINGS;
    }
    const uint8_t* targetData = sourceData + sources * MDL_LIGHTNING_SOURCE_BYTES;
    for (uint64_t i = 0; i < targets; ++i) {
        if (!RangeOk(targetData + i * MDL_LIGHTNING_TARGET_BYTES + 8))
            return MDL_LOAD_LIGHTNINGS;
    }
    // The cursor now stands behind the targets, so the distance from the first record is the whole
    // section. It is copied only after all checks, and the three pointers below lead into that
    // copy, so the block must keep its size while they are in use.
    uint64_t bytes = uint64_t(cursor->Pos() - records);
    geometry->m_lightningBlock.SetCount(uint32_t(bytes));
    memcpy(geometry->m_lightningBlock.Ptr(), records, bytes);
    geometry->m_lightningCount = h.lightningCount;
    geometry->m_lightningSourceCount = uint32_t(sources);
    geometry->m_lightningTargetCount = uint32_t(targets);
    geometry->m_lightnings = geometry->m_lightningBlock.Ptr();
    geometry->m_lightningSources =
        geometry->m_lightnings + size_t(h.lightningCount) * MDL_LIGHTNING_BYTES;
    geometry->m_lightningTargets =
        geometry->m_lightningSources + sources * MDL_LIGHTNING_SOURCE_BYTES;
    geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_BOUND;
    return MDL_LOAD_OK;
}

// Returns how many bytes follow a geoset header. A detail level whose index count equals the level
// before it shares that level's list and stores nothing: counts of 36, 36 and 12 store 48 indices,
// or 96 bytes. MdlGetGeoset walks the record by the same rule, so both must change together. The
// first level, the vertices, the groups and the nodes may not be empty.
uint64_t GeosetTail(const uint8_t* p) {
    uint64_t counts[3] = {BytesGetLe32(p + 4), BytesGetLe32(p + 8), BytesGetLe32(p + 12)};
    uint64_t vertexCount = BytesGetLe32(p + 16);
    uint64_t groupCount = BytesGetLe32(p + 24);
    uint64_t nodeCount = BytesGetLe32(p + 28);
    if (!counts[0] || !vertexCount || !groupCount || !nodeCount)
        return MDL_BAD_RECORD;
    uint64_t indices = counts[0];
    if (counts[1] != counts[0])
        indices += counts[1];
    if (counts[2] != counts[1])
        indices += counts[2];
    // The vertex format is still in the file's encoding here. ReadGeosets later overwrites it with
    // the renderer's, so this function must not be run on a record after that.
    uint64_t stride = GrFvfVertexSize(MdlFvfToGrFvf(BytesGetLe32(p + 20)));
    return 2 * indices + vertexCount * stride + 4 * (groupCount + nodeCount) +
           12 * uint64_t(BytesGetLe32(p + 32));
}

// An index equal to the vertex count is already too high: with 4 vertices, 3 passes and 4 fails.
// An empty list passes.
bool IndicesBelow(const uint8_t* indices, uint32_t count, uint32_t vertexCount) {
    for (uint32_t i = 0; i < count; ++i) {
        if (BytesGetLe16(indices + 2 * i) >= vertexCount)
            return false;
    }
    return true;
}

uint32_t ReadGeosets(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    if (h.geosetCount > MAX_GEOSETS || !MdlTakeRecords(cursor, h.geosetCount, GEOSET_HEADER_BYTES,
                                                       GeosetTail, &geometry->m_geosets))
        return MDL_LOAD_GEOSETS;
    for (uint32_t i = 0; i < geometry->m_geosets.count; ++i) {
        uint8_t* record = geometry->m_geosets.records[i];
        // Must happen exactly once and before MdlGetGeoset, which takes the vertex size from the
        // converted format to find the groups and nodes behind the vertices.
        BytesPutLe32(record + 20, MdlFvfToGrFvf(BytesGetLe32(record + 20)));
        MdlGeoset geoset = MdlGetGeoset(geometry, i);
        if (geoset.materialIndex >= MaterialCount(geometry))
            return MDL_LOAD_GEOSETS;
        for (uint32_t level = 0; level < 3; ++level) {
            if (!IndicesBelow(geoset.indices[level], geoset.indexCounts[level], geoset.vertexCount))
                return MDL_LOAD_GEOSETS;
        }
        // Each group names its nodes in turn: the node counts must cover the node list exactly.
        uint64_t groupNodes = 0;
        for (uint32_t g = 0; g < geoset.groupCount; ++g)
            groupNodes += BytesGetLe32(geoset.groups + 4 * g);
        if (groupNodes != geoset.nodeCount)
            return MDL_LOAD_GEOSETS;
        for (uint32_t n = 0; n < geoset.nodeCount; ++n) {
            uint32_t node = BytesGetLe32(geoset.nodes + 4 * n);
            // Here 0xFFFFFFFF has no root meaning as it has in RaiseNodeRefs. It is refused,
            // because node + 1 would wrap to 0.
            if (node == 0xFFFFFFFFu)
                return MDL_LOAD_GEOSETS;
            geometry->m_nodeRefCount = std::max(geometry->m_nodeRefCount, node + 1);
        }
    }
    return MDL_LOAD_OK;
}

// The 16-bit indices come first and the 12-byte positions follow: 6 indices and 4 vertices make 12
// + 48 = 60 bytes. Neither may be empty.
uint64_t CollisionLayerTail(const uint8_t* p) {
    uint64_t indexCount = BytesGetLe32(p);
    uint64_t vertexCount = BytesGetLe32(p + 4);
    if (!indexCount || !vertexCount)
        return MDL_BAD_RECORD;
    return 2 * indexCount + 12 * vertexCount;
}

uint32_t ReadCollisionLayers(ModelGeometry* geometry, CMdlCursor* cursor,
                             const MdlGeometryHeader& h) {
    if (!MdlTakeRecords(cursor, h.collisionCount, 8, CollisionLayerTail,
                        &geometry->m_collisionLayers))
        return MDL_LOAD_GEOSETS;
    for (uint32_t i = 0; i < geometry->m_collisionLayers.count; ++i) {
        const uint8_t* record = geometry->m_collisionLayers.records[i];
        uint32_t indexCount = BytesGetLe32(record);
        uint32_t vertexCount = BytesGetLe32(record + 4);
        const uint8_t* indices = record + 8;
        if (!IndicesBelow(indices, indexCount, vertexCount))
            return MDL_LOAD_GEOSETS;
        // The renderer takes aligned arrays of its own.
        auto* ownIndices = static_cast<uint16_t*>(MEMALLOC(size_t(indexCount) * 2, 0));
        memcpy(ownIndices, indices, size_t(indexCount) * 2);
        auto* ownVertices = static_cast<float*>(MEMALLOC(size_t(vertexCount) * 12, 0));
        memcpy(ownVertices, indices + size_t(indexCount) * 2, size_t(vertexCount) * 12);
        // Both arrays are passed with the adopt flags, so they are not freed here after a
        // successful create.
        HGrGeoset geoset =
            GrGeosetCreate(vertexCount, GR_FVF_POSITION, ownVertices, indexCount, ownIndices,
                           GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
        if (!geoset)
            return MDL_LOAD_GEOSETS;
        // Added one at a time, so when a later layer fails the earlier geosets are already in this
        // array. Cleanup has to go by the array, because m_collisionCount is set only after the
        // whole loop.
        geometry->m_collisionGeosets.Add(geoset);
    }
    geometry->m_collisionCount = h.collisionCount;
    // The expansion may write a section of its own here and count it at 78; nothing reads it,
    // so it is stepped over by that count.
    auto extraTail = [](const uint8_t* p) -> uint64_t {
        // Sized like a collision layer, but behind a 12-byte header whose first word is not used:
        // counts of 6 and 4 again make 60 bytes.
        return 2 * uint64_t(BytesGetLe32(p + 4)) + 12 * uint64_t(BytesGetLe32(p + 8));
    };
    for (uint32_t i = 0; i < h.extraCount; ++i) {
        const uint8_t* header = cursor->Take(12);
        if (!header || !cursor->Take(extraTail(header)))
            return MDL_LOAD_GEOSETS;
    }
    return MDL_LOAD_OK;
}

// Streak records and their emitters form one block. Streaks without emitters are refused at once,
// and emitters without streaks fail the index check below, so either both are present or neither
// is.
uint32_t ReadStreaks(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    if (h.streakCount && !h.streakEmitterCount)
        return MDL_LOAD_STREAKS;
    uint64_t bytes = uint64_t(h.streakCount) * MDL_STREAK_BYTES +
                     uint64_t(h.streakEmitterCount) * MDL_STREAK_EMITTER_BYTES;
    const uint8_t* block = cursor->Take(bytes);
    if (!block)
        return MDL_LOAD_STREAKS;
    for (uint32_t i = 0; i < h.streakCount; ++i) {
        const uint8_t* streak = block + i * MDL_STREAK_BYTES;
        if (BytesGetLe32(streak + 4) >= MaterialCount(geometry))
            return MDL_LOAD_STREAKS;
        RaiseNodeRefs(geometry, BytesGetLe32(streak + 8));
    }
    const uint8_t* emitters = block + size_t(h.streakCount) * MDL_STREAK_BYTES;
    for (uint32_t i = 0; i < h.streakEmitterCount; ++i) {
        const uint8_t* emitter = emitters + i * MDL_STREAK_EMITTER_BYTES;
        // The word at 4 is the index of the emitter's streak. The floats at 68 and 72 must both be
        // above zero.
        if (BytesGetLe32(emitter + 4) >= h.streakCount || !Positive(emitter + 68) ||
            !Positive(emitter + 72))
            return MDL_LOAD_STREAKS;
    }
    // The two counts are easily confused: m_streakRecordCount holds the streak records, while
    // m_streakCount holds the emitters.
    geometry->m_streakRecordCount = h.streakCount;
    geometry->m_streakCount = h.streakEmitterCount;
    geometry->m_streakBlock.SetCount(uint32_t(bytes));
    // An empty section skips the copy, as memcpy may not be given a null pointer even for zero
    // bytes.
    if (bytes)
        memcpy(geometry->m_streakBlock.Ptr(), block, bytes);
    geometry->m_streaks = geometry->m_streakBlock.Ptr();
    geometry->m_streakEmitters = geometry->m_streaks + size_t(h.streakCount) * MDL_STREAK_BYTES;
    return MDL_LOAD_OK;
}

// Each list is a count followed by pairs of kind and index. Kinds run from 0 to 5; kind 0 picks a
// geoset, so its index is held below the geoset count, which is known only after ReadGeosets.
uint32_t ReadVisibilityLists(ModelGeometry* geometry, CMdlCursor* cursor,
                             const MdlGeometryHeader& h) {
    auto tail = [](const uint8_t* p) -> uint64_t { return 8 * uint64_t(BytesGetLe32(p)); };
    if (!MdlTakeRecords(cursor, h.visListCount, 4, tail, &geometry->m_visLists))
        return MDL_LOAD_VISIBILITY_LISTS;
    for (uint32_t i = 0; i < geometry->m_visLists.count; ++i) {
        const uint8_t* list = geometry->m_visLists.records[i];
        uint32_t n = BytesGetLe32(list);
        for (uint32_t e = 0; e < n; ++e) {
            uint32_t kind = BytesGetLe32(list + 4 + 8 * e);
            uint32_t index = BytesGetLe32(list + 8 + 8 * e);
            if (kind > 5 || (kind == 0 && index >= geometry->m_geosets.count))
                return MDL_LOAD_VISIBILITY_LISTS;
        }
    }
    return MDL_LOAD_OK;
}

uint32_t ReadClouds(ModelGeometry* geometry, CMdlCursor* cursor, const MdlGeometryHeader& h) {
    // A section of 0 bytes has no clouds, whatever the counts say: they have no records.
    if (!h.cloudSectionBytes)
        return MDL_LOAD_OK;
    if (!h.cloudCount || !h.emitterCount)
        return MDL_LOAD_CLOUDS;
    // An obstacle takes 24 bytes, in three separate arrays of plane, drag and type. The sum is
    // 64-bit, so oversized counts cannot wrap round to match the section size.
    uint64_t parts = uint64_t(h.cloudCount) * MDL_CLOUD_BYTES +
                     uint64_t(h.emitterCount) * MDL_EMITTER_BYTES +
                     uint64_t(h.obstacleCount) * (16 + 4 + 4);
    // Cloud and emitter indices are kept in bytes.
    if (parts != h.cloudSectionBytes || h.cloudCount > 256)
        return MDL_LOAD_CLOUDS;
    const uint8_t* section = cursor->Take(h.cloudSectionBytes);
    if (!section)
        return MDL_LOAD_CLOUDS;
    // The section is copied because obstacle types are rewritten below and the geometry keeps
    // pointers into it. The order inside is clouds, emitters, planes, drags, types.
    geometry->m_cloudSection.SetCount(h.cloudSectionBytes);
    uint8_t* copy = geometry->m_cloudSection.Ptr();
    memcpy(copy, section, h.cloudSectionBytes);
    uint8_t* clouds = copy;
    uint8_t* emitters = clouds + size_t(h.cloudCount) * MDL_CLOUD_BYTES;
    uint8_t* planes = emitters + size_t(h.emitterCount) * MDL_EMITTER_BYTES;
    uint8_t* drags = planes + size_t(h.obstacleCount) * 16;
    uint8_t* types = drags + size_t(h.obstacleCount) * 4;

    // Emitters belong to the clouds in file order; every one to exactly one cloud.
    TArray<uint8_t> owner;
    owner.SetCount(h.emitterCount);
    uint64_t emitterIndex = 0, obstacles = 0;
    for (uint32_t c = 0; c < h.cloudCount; ++c) {
        const uint8_t* cloud = clouds + c * MDL_CLOUD_BYTES;
        uint32_t n = BytesGetLe32(cloud + 80);
        // At most 256 emitters to a cloud, so that an ordinal of 0 to 255 fits its byte. The other
        // test cannot wrap, because emitterIndex never exceeds emitterCount. Clouds with 2 and 3
        // emitters give the owners 0, 0, 1, 1, 1.
        if (n > 256 || n > h.emitterCount - emitterIndex)
            return MDL_LOAD_CLOUDS;
        for (uint32_t e = 0; e < n; ++e)
            owner[uint32_t(emitterIndex++)] = uint8_t(c);
        obstacles += BytesGetLe32(cloud + 84);
    }
    // The emitters must add up exactly, but the clouds may claim fewer obstacles than the header
    // counts.
    if (emitterIndex != h.emitterCount || obstacles > h.obstacleCount)
        return MDL_LOAD_CLOUDS;

    // Check every record before marking any material.
    for (uint32_t c = 0; c < h.cloudCount; ++c) {
        const uint8_t* cloud = clouds + c * MDL_CLOUD_BYTES;
        if (BytesGetLe32(cloud + 8) >= MaterialCount(geometry) || !CloudOk(cloud))
            return MDL_LOAD_CLOUDS;
    }
    for (uint32_t e = 0; e < h.emitterCount; ++e) {
        if (!EmitterOk(emitters + e * MDL_EMITTER_BYTES))
            return MDL_LOAD_CLOUDS;
    }
    for (uint32_t c = 0; c < h.cloudCount; ++c) {
        const uint8_t* cloud = clouds + c * MDL_CLOUD_BYTES;
        RaiseNodeRefs(geometry, BytesGetLe32(cloud + 4));
        uint32_t mtlIndex = BytesGetLe32(cloud + 8);
        // Splits the combined index again: with 4 layered materials, index 6 is binary material 2.
        // Only layered materials have their sort order changed, and only from 0 or 11. Two clouds
        // sharing a material are harmless, since the second finds 15 and leaves it.
        if (mtlIndex < geometry->m_layeredMtlCount) {
            MdlLayeredMtl& mtl = geometry->m_layeredMtls[mtlIndex];
            mtl.stageFlags |= MATERIAL_STAGE_CLOUD;
            if (mtl.sortOrder == 0 || mtl.sortOrder == 11)
                mtl.sortOrder = SORT_CLOUD;
        } else {
            geometry->m_binaryMtls.mtls[mtlIndex - geometry->m_layeredMtlCount].stageFlags |=
                MATERIAL_STAGE_CLOUD;
        }
    }
    for (uint32_t o = 0; o < h.obstacleCount; ++o) {
        // An unknown obstacle type is turned into type 0 in the copy instead of failing the chunk.
        if (BytesGetLe32(types + 4 * o) >= 4)
            BytesPutLe32(types + 4 * o, 0);
    }

    // Emitters in link point order, each with its cloud and its ordinal among the cloud's
    // emitters counted in that order.
    TArray<uint32_t> order;
    order.SetCount(h.emitterCount);
    for (uint32_t e = 0; e < h.emitterCount; ++e)
        order[e] = e;
    // Sorts by the byte at offset 16. The sort must be stable so that emitters with the same value
    // keep their file order. Values 2, 0, 2, 1 give the order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [emitters](uint32_t a, uint32_t b) {
        return emitters[a * MDL_EMITTER_BYTES + 16] < emitters[b * MDL_EMITTER_BYTES + 16];
    });
    // The 32-bit product cannot overflow: the emitter bytes are part of a sum that was found equal
    // to the 32-bit section size.
    geometry->m_emitters.SetCount(h.emitterCount * MDL_EMITTER_BYTES);
    geometry->m_emitterClouds.SetCount(h.emitterCount);
    geometry->m_emitterOrdinals.SetCount(h.emitterCount);
    uint32_t ordinals[256] = {};
    for (uint32_t i = 0; i < h.emitterCount; ++i) {
        uint32_t e = order[i];
        memcpy(geometry->m_emitters.Ptr() + size_t(i) * MDL_EMITTER_BYTES,
               emitters + size_t(e) * MDL_EMITTER_BYTES, MDL_EMITTER_BYTES);
        geometry->m_emitterClouds[i] = owner[e];
        // The ordinal counts within the owner, in sorted order. For the order 1, 3, 0, 2 with
        // owners 0, 0, 1, 1, the ordinals come out as 0, 0, 1, 1. The cap of 256 clouds keeps the
        // index inside the array.
        geometry->m_emitterOrdinals[i] = uint8_t(ordinals[owner[e]]++);
    }
    geometry->m_cloudCount = h.cloudCount;
    geometry->m_emitterCount = h.emitterCount;
    geometry->m_obstacleCount = h.obstacleCount;
    // These point into m_cloudSection. The emitters there remain in file order; the sorted ones
    // are the separate copy in m_emitters.
    geometry->m_clouds = clouds;
    geometry->m_obPlanes = planes;
    geometry->m_obDrags = drags;
    geometry->m_obTypes = types;
    return MDL_LOAD_OK;
}

}   // namespace

// The low five bits choose the slot and bit 0x20 is carried over unchanged; higher bits are
// dropped. Code 0x23 gives table entry 3, which is 2, and so 0x22. Codes the table does not cover
// give the no-slot value, not an error.
uint32_t MdlConvertTextureSlot(uint32_t code, uint32_t pathWord) {
    uint32_t low = code & 0x1F;
    if (low >= 7)
        return MODEL_TEX_SLOT_NONE;
    // Slot code 5 is only for cube textures.
    if (low == 5 && !(pathWord & 0x80))
        return MODEL_TEX_SLOT_NONE;
    return s_textureSlot[low] | (code & 0x20);
}

// Accepts -3 and up. On failure the output is left as it was, so the caller must not use it.
bool MdlConvertTexArray(int32_t code, int32_t* texArray) {
    if (code < -3)
        return false;
    *texArray = code;
    return true;
}

// Returns a view of the record, with pointers into it and no copies, so it is good only as long as
// the record is. The vertex format must already have been converted by ReadGeosets.
MdlGeoset MdlGetGeoset(const ModelGeometry* geometry, uint32_t index) {
    ASSERT(index < geometry->m_geosets.count);
    const uint8_t* p = geometry->m_geosets.records[index];
    MdlGeoset geoset;
    // Only the low half of the word is the material index; the high half is dropped.
    geoset.materialIndex = BytesGetLe32(p) & 0xFFFF;
    for (uint32_t level = 0; level < 3; ++level)
        geoset.indexCounts[level] = BytesGetLe32(p + 4 + 4 * level);
    geoset.vertexCount = BytesGetLe32(p + 16);
    geoset.grFvf = BytesGetLe32(p + 20);
    geoset.groupCount = BytesGetLe32(p + 24);
    geoset.nodeCount = BytesGetLe32(p + 28);
    geoset.seamCount = BytesGetLe32(p + 32);
    const uint8_t* at = p + GEOSET_HEADER_BYTES;
    geoset.indices[0] = at;
    at += size_t(geoset.indexCounts[0]) * 2;
    for (uint32_t level = 1; level < 3; ++level) {
        // The comparison is with the level directly before, as in GeosetTail. Counts of 36, 12 and
        // 36 therefore store three lists, and the third does not share the first.
        if (geoset.indexCounts[level] == geoset.indexCounts[level - 1]) {
            geoset.indices[level] = geoset.indices[level - 1];
        } else {
            geoset.indices[level] = at;
            at += size_t(geoset.indexCounts[level]) * 2;
        }
    }
    geoset.vertices = at;
    at += size_t(geoset.vertexCount) * GrFvfVertexSize(geoset.grFvf);
    geoset.groups = at;
    at += size_t(geoset.groupCount) * 4;
    geoset.nodes = at;
    at += size_t(geoset.nodeCount) * 4;
    geoset.seams = at;
    return geoset;
}

// Reads the header and then each section from one shared cursor. On any code but MDL_LOAD_OK the
// geometry may be partly filled.
uint32_t MdlReadGeometry(ModelGeometry* geometry, const uint8_t* data, const uint8_t* end) {
    CMdlCursor cursor(data, end);
    const uint8_t* headerBytes = cursor.Take(GEOMETRY_HEADER_BYTES);
    if (!headerBytes)
        return MDL_LOAD_SHORT;
    MdlGeometryHeader h = ReadGeometryHeader(headerBytes);
    geometry->m_wordA = h.wordA;
    geometry->m_wordB = h.wordB;
    geometry->m_classFlags = h.classFlags;
    using FRead = uint32_t (*)(ModelGeometry*, CMdlCursor*, const MdlGeometryHeader&);
    // This order is both the file's and the order of dependencies: materials come before whatever
    // names one, and geosets before the visibility lists. An entry cannot be moved without
    // breaking both.
    static const FRead s_sections[] = {
        ReadLights,  ReadLayeredMaterials, ReadBinaryMaterials, ReadCloths,          ReadLightnings,
        ReadGeosets, ReadCollisionLayers,  ReadStreaks,         ReadVisibilityLists, ReadClouds};
    for (FRead read : s_sections) {
        if (uint32_t code = read(geometry, &cursor, h))
            return code;
    }
    // Bytes left over mean the counts did not describe the whole chunk, so they count as a failure
    // even though each section passed.
    if (cursor.Left())
        return MDL_LOAD_SPARE_BYTES;
    // The renderer keeps registered names for good: only a geometry that loads adds any.
    for (MdlBinaryConst& constant : geometry->m_binaryMtls.consts)
        constant.shaderConstantId = GrMaterialConstantGet(constant.name);
    // Set when at least one cloud, cloth or lightning was read. Streaks alone do not set it.
    if (geometry->m_cloudCount || geometry->m_cloths.count || geometry->m_lightningCount)
        geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    if (h.classFlags & 0x1000)
        geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    // This class bit and the next reserve the transforms even when no layer or binary transform
    // has asked for them.
    if (h.classFlags & 0x10000)
        geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (h.classFlags & 0x8000)
        geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    return MDL_LOAD_OK;
}

// Whole size of a cloth record, header included. It must be given a record that ReadCloths
// accepted: for contradictory counts the tail is the MDL_BAD_RECORD marker, and adding the header
// size to it gives no usable length.
uint64_t MdlClothRecordBytes(const uint8_t* record) {
    return MDL_CLOTH_HEADER_BYTES + ClothRecordTail(record);
}
