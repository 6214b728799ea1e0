// The packed cloth writer: the inverse of the client's cloth expansion.
#include "tools/model/ModelCloth.h"

#include <algorithm>
#include <cmath>

#include "tools/LeWriter.h"
#include "tools/model/ModelWriterInt.h"

MdwPackedCloth MdwPackCloth(const MdwCloth& cloth) {
    MdwPackedCloth packed;
    packed.materialIndex = cloth.materialIndex;
    packed.flags = cloth.flags;
    packed.windDivisor = cloth.mass;
    packed.rigidness = cloth.rigidness;
    packed.texCoordCount = cloth.texCoordCount;
    packed.vertices = cloth.vertices;
    packed.indices = cloth.indices;
    packed.lockCount = cloth.lockCount;
    packed.groupTable = cloth.groupTable;
    packed.transforms = cloth.transforms;
    packed.vertexGroups = cloth.vertexGroups;
    packed.colliders = cloth.colliders;
    // Slot 0 is the first vertex after the locked ones, so with lockCount 4 slot 2 names vertex 6.
    // Weights go from 0..1 to 0..255: 0.5 gives 127.5, stored as 128, while 0.001 rounds to 0 and
    // gets no record. Anything above 1 is held at 255 so that the byte cannot wrap.
    for (size_t slot = 0; slot < cloth.softLocks.size(); ++slot) {
        long weight = std::lround(cloth.softLocks[slot] * 255.0f);
        if (weight > 0)
            packed.softLocks.push_back(
                {uint16_t(cloth.lockCount + slot), uint8_t(std::min(weight, 255L))});
    }
    return packed;
}

void MdwWritePackedCloth(CLeWriter& out, const MdwPackedCloth& c, MdwClothDamage damage) {
    // Bytes per vertex: three position floats plus two for each coordinate set. With one set that
    // is 20, so 100 floats make 400 / 20 = 20 vertices; texCoordCount has to match the layout of
    // the vertices or this count is wrong.
    uint32_t stride = 12 + 8 * uint32_t(c.texCoordCount);
    uint32_t vertexCount = uint32_t(c.vertices.size() * 4 / stride);
    out.U32(uint32_t(c.groupTable.size()));
    out.U32(uint32_t(c.transforms.size()));
    out.U32(c.materialIndex);
    out.U8(c.flags);
    out.F32(c.windDivisor);
    out.U8(c.rigidness);
    out.U8(c.bendConstraints);
    out.U8(c.texCoordCount);
    out.U16(vertexCount + (damage == MdwClothDamage::VERTEX_COUNT_PAST_END ? 1 : 0));
    out.U32(uint32_t(c.indices.size()));
    out.U16(c.lockCount);
    out.U8(uint32_t(c.colliders.size()));
    out.U16(uint32_t(c.softLocks.size()));
    // Bit 0x40 widens the group list from the locked vertices to all of them. The true count is
    // used here even under VERTEX_COUNT_PAST_END, so only the header is off.
    MdwPutClothMesh(out, c.groupTable, c.transforms, c.vertexGroups,
                    (c.flags & 0x40) ? vertexCount : c.lockCount, c.vertices);
    for (size_t i = 0; i < c.indices.size(); ++i) {
        uint32_t index = c.indices[i];
        if (damage == MdwClothDamage::INDEX_PAST_VERTICES && i + 1 == c.indices.size())
            index = vertexCount;
        if (damage == MdwClothDamage::COLLAPSED_TRIANGLE && i == 1)
            index = c.indices[0];
        out.U16(index);
    }
    MdwPutClothColliders(out, c.colliders);
    for (size_t i = 0; i < c.softLocks.size(); ++i) {
        uint32_t vertex = c.softLocks[i].vertex;
        if (i == 0 && damage == MdwClothDamage::SOFT_LOCK_ON_LOCKED)
            vertex = 0;
        if (i == 0 && damage == MdwClothDamage::SOFT_LOCK_PAST_VERTICES)
            vertex = vertexCount;
        out.U16(vertex);
        out.U8(c.softLocks[i].weight);
    }
}

std::vector<uint8_t> MdwWritePackedCloths(const std::vector<MdwPackedCloth>& cloths,
                                          MdwClothDamage damage) {
    CLeWriter out;
    // Holds the place of the byte size, which is known only once the records are written; it is
    // patched at offset 0 at the end, less the 8 bytes of these two words.
    out.U32(0);
    out.U32(uint32_t(cloths.size()));
    for (size_t k = 0; k < cloths.size(); ++k)
        MdwWritePackedCloth(out, cloths[k], k == 0 ? damage : MdwClothDamage::NONE);
    out.Put32(0, uint32_t(out.Here() - 8));
    return out.Take();
}
