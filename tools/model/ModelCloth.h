// tools/model/ModelCloth.h: writes cloths in their downloaded (packed) form, which holds only what
// an artist made: the mesh, the vertex groups, the collision shapes and sparse soft-lock weights.
// The client derives the rest when it expands the file. Damaged variants for the tests. Any
// thread; no state.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/LeWriter.h"
#include "tools/model/ModelWriter.h"

struct MdwPackedCloth {
    struct SoftLock {
        uint16_t vertex = 0;   // a simulated vertex
        uint8_t weight = 0;    // 255: follows its locked pose fully
    };
    uint32_t materialIndex = 0;
    // 0x01 passed on to the renderer, 0x02 no second level of detail, 0x40 groups for every
    // vertex and soft locks in use.
    uint8_t flags = 0;
    float windDivisor = 1.0f;
    uint8_t rigidness = 8;
    uint8_t bendConstraints = 0;
    uint8_t texCoordCount = 1;
    std::vector<float> vertices;   // position, then texCoordCount pairs
    std::vector<uint16_t> indices;
    uint16_t lockCount = 0;   // the first vertices follow the skeleton
    std::vector<uint32_t> groupTable = {1};
    std::vector<uint32_t> transforms = {0};
    std::vector<uint32_t> vertexGroups = {};   // left empty: zeros
    std::vector<MdwClothCollider> colliders = {};
    std::vector<SoftLock> softLocks = {};
};

// Faults written into a packed record for the tests.
enum class MdwClothDamage {
    NONE,
    INDEX_PAST_VERTICES,       // the last index names the vertex after the last
    SOFT_LOCK_ON_LOCKED,       // a soft-lock record names locked vertex 0
    SOFT_LOCK_PAST_VERTICES,   // a soft-lock record names the vertex after the last
    COLLAPSED_TRIANGLE,        // the first triangle's second corner repeats its first
    VERTEX_COUNT_PAST_END,     // the header claims one vertex more than the record holds
};

// The packed form of an expanded cloth: the derived arrays are left out, soft-lock weights become
// records for the nonzero ones, and its flags are kept (0x02 set keeps its vertex order).
MdwPackedCloth MdwPackCloth(const MdwCloth& cloth);
// One packed record, appended.
void MdwWritePackedCloth(CLeWriter& out, const MdwPackedCloth& cloth,
                         MdwClothDamage damage = MdwClothDamage::NONE);
// The cloth section of a compressed geometry chunk: {u32 byte size of the records, u32 count},
// then the records.
std::vector<uint8_t> MdwWritePackedCloths(const std::vector<MdwPackedCloth>& cloths,
                                          MdwClothDamage damage = MdwClothDamage::NONE);
