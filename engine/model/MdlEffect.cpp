// The effect objects of a model. The records keep the file's packed layout, so every field is
// copied out into aligned values before the renderer sees it.
#include "engine/model/MdlEffect.h"

#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrDevice.h"
#include "engine/model/MdlLoadInt.h"

namespace {

// Turns the cloud, cloth, lightning and streak records of a geometry into renderer objects,
// calling the renderer through the table s_renderer points to. MdlBuildEffectObjects runs the four
// builders, and each writes one slot per record, so a slot's index stays the record's index even
// when the object in it is null. Colour ramps of clouds and lightnings are found by way of the
// geometry's materials, whose table indices have to be bound to the skeleton first. Cloud
// obstacles and lightning sources and targets lie in arrays common to all records and are used up
// in record order. MdlReleaseEffectObjects undoes a build.
constexpr uint32_t EFFECT_CLOTH_COLLIDER_BYTES = 36;
constexpr uint32_t EMITTER_KIND_MODEL = 2;

// Device capability word; with this bit the device takes cloth normals as they come.
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t CAPS_CLOTH_NORMALS = 0x100;

// Materials whose colours follow a colour table have stage flag 1.
constexpr uint32_t MATERIAL_STAGE_COLOR = 0x1;

const MdlEffectRenderer s_default = {
    GrCloudCreate,         GrCloudAddEmitter,    GrCloudSetObstacles,    GrCloudSetFlipbook,
    GrCloudSetColorRamp,   GrCloudSetScaleRamp,  GrCloudSetEmitterModel, GrClothCreate,
    GrClothSetConstraints, GrClothAddLod,        GrClothAddCollider,     GrClothSetSoftLock,
    GrLightningCreate,     GrLightningAddSource, GrLightningAddTarget,   GrLightningSetColorRamp,
    GrStreakCreate,        GrStreakAddEmitter,
};
const MdlEffectRenderer* s_renderer = &s_default;

GrRange GetRange(const uint8_t* p) {
    return {MdlGetF32(p), MdlGetF32(p + 4)};
}

// Node -1 stands for the root, kept in the slot after the node references; MdlBuild.cpp gives that
// slot an identity matrix for root-bound geometry. With 12 references, -1 becomes 12 and 5 stays
// 5.
uint32_t RootSlot(const ModelGeometry* geometry, int32_t slot) {
    return slot == -1 ? geometry->m_nodeRefCount : uint32_t(slot);
}

// The keys of a keyed table: its times in seconds and its 4-byte values.
struct CKeys {
    // Both arrays have the same length and value i belongs to time i. The values stay raw bits,
    // colours or floats as the caller knows.
    std::vector<float> times;
    std::vector<uint32_t> values;
};

void ReadKeys(const uint8_t* table, CKeys* keys) {
    // The key count lies at byte 4, the times start at byte 8 and the values follow them: with 3
    // keys the values begin at byte 20.
    uint32_t n = BytesGetLe32(table + 4);
    const uint8_t* times = table + 8;
    const uint8_t* values = times + 4 * size_t(n);
    keys->times.resize(n);
    keys->values.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Times are stored as signed counts of 0.00001 seconds, so 150000 reads as 1.5.
        keys->times[i] = float(int32_t(BytesGetLe32(times + 4 * i))) * 0.00001f;
        keys->values[i] = BytesGetLe32(values + 4 * i);
    }
}

// The colour table of material mtlIndex when its colours follow one; false otherwise.
bool MaterialColorKeys(const ModelGeometry* geometry, const MdlRecords& colorTables,
                       uint32_t mtlIndex, CKeys* keys) {
    uint32_t stageFlags, tableIndex;
    // One index runs over both kinds of material, layered first. With 3 layered and 2 binary
    // materials, index 4 is binary material 1 and index 5 is out of range. The subtraction cannot
    // wrap, as smaller indices have gone to the first branch.
    if (mtlIndex < geometry->m_layeredMtlCount) {
        stageFlags = geometry->m_layeredMtls[mtlIndex].stageFlags;
        tableIndex = geometry->m_layeredMtls[mtlIndex].colorTableIndex;
    } else if (mtlIndex - geometry->m_layeredMtlCount < geometry->m_binaryMtls.mtlCount) {
        const MdlBinaryMtl& mtl =
            geometry->m_binaryMtls.mtls[mtlIndex - geometry->m_layeredMtlCount];
        stageFlags = mtl.stageFlags;
        tableIndex = mtl.colorTableIndex;
    } else {
        return false;
    }
    // Table index 0 means no table and the rest count from 1, hence the upper test with > and the
    // - 1 below.
    if (!(stageFlags & MATERIAL_STAGE_COLOR) || !tableIndex || tableIndex > colorTables.count)
        return false;
    ReadKeys(colorTables.records[tableIndex - 1], keys);
    // The renderer wants at least one key.
    return !keys->times.empty();
}

uint32_t EmitterShape(uint32_t kind) {
    // The position in this list is the file's kind, so entry 2 has to stay the model shape that
    // EMITTER_KIND_MODEL relies on. Kinds from 5 up become spheres.
    static const uint32_t s_shapes[] = {CLOUD_SHAPE_DISC, CLOUD_SHAPE_LINE, CLOUD_SHAPE_MODEL,
                                        CLOUD_SHAPE_SPHERE, CLOUD_SHAPE_RECT};
    return kind < 5 ? s_shapes[kind] : CLOUD_SHAPE_SPHERE;
}

// The arrays of a cloth record, copied out of its packed layout.
struct CCloth {
    uint32_t groupCount, transCount, flags, texCoordCount, vertexCount, indexCount, lockCount;
    uint32_t colliderCount, softLockCount, constraintCounts[2], lodVertexCount, lodIndexCount;
    uint32_t transitionCount;
    std::vector<uint32_t> groupTable, transforms, vertexGroups;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices, pairs[2], lodIndices, transitionVertices;
    std::vector<float> softLocks, lengths[2], barycentric;
    // Points into the file record itself, unlike the vectors, so it is good only while the record
    // is.
    const uint8_t* colliders;
};

template <typename T>
void Take(const uint8_t** at, uint32_t count, std::vector<T>* out) {
    // Copies count elements and moves the cursor past them, so the calls must follow the order of
    // the record. The copy is skipped for a count of 0, when data() may be null.
    out->resize(count);
    if (count)
        memcpy(out->data(), *at, sizeof(T) * size_t(count));
    *at += sizeof(T) * size_t(count);
}

void ReadCloth(const uint8_t* p, CCloth* c) {
    c->groupCount = BytesGetLe32(p);
    c->transCount = BytesGetLe32(p + 4);
    c->flags = p[12];
    c->texCoordCount = p[19];
    c->vertexCount = BytesGetLe16(p + 20);
    c->indexCount = BytesGetLe32(p + 22);
    c->lockCount = BytesGetLe32(p + 26);
    c->colliderCount = BytesGetLe32(p + 30);
    c->softLockCount = BytesGetLe16(p + 34);
    c->constraintCounts[0] = BytesGetLe16(p + 36);
    c->constraintCounts[1] = BytesGetLe16(p + 38);
    c->lodVertexCount = BytesGetLe16(p + 40);
    c->lodIndexCount = BytesGetLe32(p + 42);
    // Bit 0x02 says there is no second level. Otherwise each vertex that level drops needs a
    // transition: 100 vertices reduced to 60 leave 40, which take 120 weights and 120 vertex
    // indices below.
    c->transitionCount = (c->flags & 0x02) ? 0 : c->vertexCount - c->lodVertexCount;
    const uint8_t* at = p + MDL_CLOTH_HEADER_BYTES;
    Take(&at, c->groupCount, &c->groupTable);
    Take(&at, c->transCount, &c->transforms);
    Take(&at, (c->flags & 0x40) ? c->vertexCount : c->lockCount, &c->vertexGroups);
    // Counted in bytes: 12 for a vertex plus 8 for each set of texture coordinates, so 28 with two
    // sets.
    Take(&at, c->vertexCount * (12 + 8 * c->texCoordCount), &c->vertices);
    Take(&at, c->indexCount, &c->indices);
    c->colliders = at;
    at += size_t(c->colliderCount) * EFFECT_CLOTH_COLLIDER_BYTES;
    Take(&at, c->softLockCount, &c->softLocks);
    // Each level stores its pairs and then its lengths, one length to two vertex indices. Both
    // levels are read even with bit 0x02, because the cursor has to reach the data behind them.
    for (uint32_t level = 0; level < 2; ++level) {
        Take(&at, 2 * c->constraintCounts[level], &c->pairs[level]);
        Take(&at, c->constraintCounts[level], &c->lengths[level]);
    }
    Take(&at, c->lodIndexCount, &c->lodIndices);
    Take(&at, 3 * c->transitionCount, &c->barycentric);
    Take(&at, 3 * c->transitionCount, &c->transitionVertices);
}

bool PairsBelow(const std::vector<uint16_t>& pairs, uint32_t vertexCount) {
    for (uint16_t index : pairs) {
        if (index >= vertexCount)
            return false;
    }
    return true;
}

// What the renderer takes on trust: groups of at least one transform that add up to the
// transform list, constraints between vertices of their level, and a second level that keeps
// every locked vertex. Everything else it checks itself.
bool ClothFits(const CCloth& c) {
    // The sum is 64 bits wide so that it cannot wrap round to a matching value: two groups of
    // 0x80000000 would add up to 0 in 32 bits.
    uint64_t transforms = 0;
    for (uint32_t count : c.groupTable) {
        if (!count)
            return false;
        transforms += count;
    }
    if (c.groupCount && transforms != c.transCount)
        return false;
    if (!PairsBelow(c.pairs[0], c.vertexCount))
        return false;
    // A record with bit 0x02 skips these tests because BuildCloth hands over no second level for
    // it.
    return (c.flags & 0x02) ||
           (c.lodVertexCount >= c.lockCount && PairsBelow(c.pairs[1], c.lodVertexCount));
}

HGrCloth BuildCloth(const uint8_t* record, uint32_t caps) {
    const MdlEffectRenderer& gr = *s_renderer;
    CCloth c;
    ReadCloth(record, &c);
    if (!ClothFits(c)) {
        LogMsg(2, "Model: cloth dropped: its groups, constraints or detail level do not fit.");
        return nullptr;
    }
    // Only the two-sided bit passes through with its file value. The file's 0x40 is turned into
    // the renderer's own soft-lock flag.
    uint32_t flags = c.flags & GR_CLOTH_TWO_SIDED;
    if (c.flags & 0x40)
        flags |= GR_CLOTH_SOFT_LOCK;
    if (!(caps & CAPS_CLOTH_NORMALS))
        flags |= GR_CLOTH_NORMALIZE;
    // Without groups the renderer takes one group of one transform.
    HGrCloth cloth = gr.clothCreate(c.texCoordCount, c.vertexCount, c.vertices.data(), c.indexCount,
                                    c.indices.data(), c.lockCount, c.vertexGroups.data(),
                                    c.groupCount, c.groupCount ? c.groupTable.data() : nullptr,
                                    c.transCount, c.transforms.data(), flags);
    // A cloth the renderer refuses has been reported there; the model goes without it.
    if (!cloth)
        return nullptr;
    gr.clothSetConstraints(cloth, 0, c.constraintCounts[0], c.pairs[0].data(), c.lengths[0].data());
    // The second level is added before its constraints are set, since those are addressed to level
    // 1.
    if (!(c.flags & 0x02)) {
        gr.clothAddLod(cloth, c.lodVertexCount, c.lodIndexCount, c.lodIndices.data(),
                       c.barycentric.data(), c.transitionVertices.data());
        gr.clothSetConstraints(cloth, 1, c.constraintCounts[1], c.pairs[1].data(),
                               c.lengths[1].data());
    }
    for (uint32_t i = 0; i < c.colliderCount; ++i) {
        // A collider is 36 bytes: two words, the point at 8, the axis at 20 and a float at 32. The
        // word at 4 goes to the renderer ahead of the word at 0.
        const uint8_t* shape = c.colliders + size_t(i) * EFFECT_CLOTH_COLLIDER_BYTES;
        const Vector3 point = MdlGetVector3(shape + 8), axis = MdlGetVector3(shape + 20);
        gr.clothAddCollider(cloth, BytesGetLe32(shape + 4), BytesGetLe32(shape), &point.x, &axis.x,
                            MdlGetF32(shape + 32));
    }
    // The reader refused soft locks that do not cover every simulated vertex. A soft-locked cloth
    // whose file gave no weights still needs one per simulated vertex to be drawn; weight 0 draws
    // the simulation, as the slots no soft-lock record names.
    if (c.flags & 0x40) {
        // With 50 vertices and 10 locked ones this gives 40 weights.
        if (!c.softLockCount)
            c.softLocks.assign(c.vertexCount - c.lockCount, 0.0f);
        gr.clothSetSoftLock(cloth, uint32_t(c.softLocks.size()), c.softLocks.data());
    }
    return cloth;
}

}   // namespace

void MdlBuildClouds(const ModelGeometry* geometry, const ModelSkeleton* skeleton,
                    TArray<MdlCloudSlot>* out) {
    const MdlEffectRenderer& gr = *s_renderer;
    ASSERT(!out->Count());
    out->SetCount(geometry->m_cloudCount);
    // Start of the current cloud's share in the obstacle arrays. With counts of 2, 3 and 1, the
    // third cloud starts at 5.
    uint32_t obstacle = 0;
    for (uint32_t i = 0; i < geometry->m_cloudCount; ++i) {
        const uint8_t* p = geometry->m_clouds + size_t(i) * MDL_CLOUD_BYTES;
        const Vector3 force = MdlGetVector3(p + 28), acceleration = MdlGetVector3(p + 40);
        const GrRange lifetime = GetRange(p + 52);
        HGrCloud cloud = gr.cloudCreate(
            RootSlot(geometry, int32_t(BytesGetLe32(p + 4))), MdlGetF32(p + 16), &force.x,
            &acceleration.x, MdlGetF32(p + 24), &lifetime, 0.0f, nullptr, BytesGetLe32(p));
        (*out)[i] = {1, cloud};
        uint32_t obstacles = BytesGetLe32(p + 84);
        // The reader keeps lifetimes the renderer takes; this stays for the renderer's refusal.
        if (!cloud) {
            // A refused cloud still owns its obstacles, so they are passed over here; otherwise
            // the next cloud would take them.
            obstacle += obstacles;
            continue;
        }

        if (uint32_t scaleId = BytesGetLe32(p + 12)) {
            uint32_t table = skeleton ? MdlTableIndex(skeleton->m_scaleTables, scaleId) : 0;
            CKeys keys;
            if (table)
                ReadKeys(skeleton->m_scaleTables.records[table - 1], &keys);
            // A table that is found but holds no keys is passed over in silence; only an id
            // without a table is reported.
            if (!keys.times.empty()) {
                std::vector<float> scales(keys.values.size());
                // The scale values are floats stored as raw words, so their bits are copied, not
                // converted.
                memcpy(scales.data(), keys.values.data(), 4 * scales.size());
                gr.cloudSetScaleRamp(cloud, uint32_t(scales.size()), keys.times.data(),
                                     scales.data());
            } else if (!table) {
                FileDisplayName name;
                FileDisplayNameInit(&name, skeleton ? skeleton->m_name : geometry->m_name);
                LogMsg(2, "%S: missing cloud scale anim", name.text);
            }
        }

        std::vector<float> planes(4 * size_t(obstacles)), drags(obstacles);
        std::vector<uint32_t> types(obstacles);
        for (uint32_t o = 0; o < obstacles; ++o) {
            uint32_t k = obstacle + o;
            for (uint32_t j = 0; j < 4; ++j)
                planes[4 * o + j] = MdlGetF32(geometry->m_obPlanes + 16 * size_t(k) + 4 * j);
            drags[o] = MdlGetF32(geometry->m_obDrags + 4 * size_t(k));
            types[o] = BytesGetLe32(geometry->m_obTypes + 4 * size_t(k));
        }
        gr.cloudSetObstacles(cloud, obstacles, planes.data(), types.data(), drags.data());
        obstacle += obstacles;

        // The reader refused flipbook fields without a cell count.
        if (uint32_t cellsX = BytesGetLe32(p + 60))
            gr.cloudSetFlipbook(cloud, cellsX, BytesGetLe32(p + 64), BytesGetLe32(p + 68),
                                BytesGetLe32(p + 72), MdlGetF32(p + 76));

        CKeys colors;
        // The word at byte 8 is the cloud's material, the same one IModelSubmodelMaterials lists
        // for it. Without a skeleton there are no colour tables to follow.
        if (skeleton &&
            MaterialColorKeys(geometry, skeleton->m_colorTables, BytesGetLe32(p + 8), &colors))
            gr.cloudSetColorRamp(cloud, uint32_t(colors.times.size()), colors.times.data(),
                                 colors.values.data());
    }

    // Emitters come in a second pass because each names its cloud by index, so the clouds have to
    // exist by now. Emitters of a refused cloud are dropped.
    for (uint32_t i = 0; i < geometry->m_emitterCount; ++i) {
        HGrCloud cloud = (*out)[geometry->m_emitterClouds[i]].cloud;
        if (!cloud)
            continue;
        const uint8_t* e = geometry->m_emitters.Ptr() + size_t(i) * MDL_EMITTER_BYTES;
        const GrRange size = GetRange(e + 28), inherit = GetRange(e + 48);
        const GrRange outward = GetRange(e + 56), random = GetRange(e + 64);
        const GrRange mass = GetRange(e + 72);
        const Vector3 velocity = MdlGetVector3(e + 36);
        gr.cloudAddEmitter(cloud, EmitterShape(BytesGetLe32(e + 20)), MdlGetF32(e + 24), &size,
                           &velocity.x, &inherit, &outward, &random, &mass);
    }
}

void MdlBuildCloths(const ModelGeometry* geometry, TArray<HGrCloth>* out) {
    ASSERT(!out->Count());
    uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    out->SetCount(geometry->m_cloths.count);
    for (uint32_t i = 0; i < geometry->m_cloths.count; ++i)
        (*out)[i] = BuildCloth(geometry->m_cloths.records[i], caps);
}

void MdlBuildLightnings(const ModelGeometry* geometry, const MdlRecords& colorTables,
                        TArray<HGrLightning>* out) {
    const MdlEffectRenderer& gr = *s_renderer;
    ASSERT(!out->Count());
    out->SetCount(geometry->m_lightningCount);
    // These two run on through all lightnings and are not set back for each one: if the first has
    // 2 sources, the second begins at source record 2.
    const uint8_t* source = geometry->m_lightningSources;
    const uint8_t* target = geometry->m_lightningTargets;
    static const float s_sourceOffset[3] = {-100.0f, 0.0f, 0.0f};
    static const float s_targetOffset[3] = {100.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < geometry->m_lightningCount; ++i) {
        const uint8_t* p = geometry->m_lightnings + size_t(i) * MDL_LIGHTNING_BYTES;
        const GrRange lifetime = GetRange(p + 8);
        uint32_t flags = (BytesGetLe32(p) & 0x4) ? GR_LIGHTNING_RANDOM_OFFSET : 0;
        HGrLightning lightning = gr.lightningCreate(
            geometry->m_nodeRefCount, &lifetime, MdlGetF32(p + 16), BytesGetLe32(p + 20),
            MdlGetF32(p + 24), MdlGetF32(p + 28), MdlGetF32(p + 32), MdlGetF32(p + 36), flags);
        (*out)[i] = lightning;
        for (uint32_t s = BytesGetLe32(p + 40); s; --s, source += MDL_LIGHTNING_SOURCE_BYTES) {
            const GrRange size = GetRange(source + 12);
            gr.lightningAddSource(lightning, MdlLightningShape(BytesGetLe32(source + 4)),
                                  MdlGetF32(source + 8), &size, s_sourceOffset,
                                  BytesGetLe32(source + 20));
        }
        // The reader allows no lightning more targets than the renderer holds.
        for (uint32_t t = BytesGetLe32(p + 44); t; --t, target += MDL_LIGHTNING_TARGET_BYTES) {
            const GrRange size = GetRange(target + 8);
            gr.lightningAddTarget(lightning, MdlLightningShape(BytesGetLe32(target + 4)), &size,
                                  s_targetOffset);
        }
        CKeys colors;
        if (MaterialColorKeys(geometry, colorTables, BytesGetLe32(p + 4), &colors))
            gr.lightningSetColorRamp(lightning, uint32_t(colors.times.size()), colors.times.data(),
                                     colors.values.data());
    }
}

void MdlBuildStreaks(const ModelGeometry* geometry, const MdlRecords& colorTables,
                     TArray<HGrStreak>* out, TArray<MdlStreakState>* states) {
    const MdlEffectRenderer& gr = *s_renderer;
    ASSERT_TEXT(states && !states->Count(), "iStreaks&&!*iStreaks");
    ASSERT(!out->Count());
    out->SetCount(geometry->m_streakRecordCount);
    for (uint32_t i = 0; i < geometry->m_streakRecordCount; ++i) {
        const uint8_t* p = geometry->m_streaks + size_t(i) * MDL_STREAK_BYTES;
        (*out)[i] = gr.streakCreate(RootSlot(geometry, int32_t(BytesGetLe32(p + 8))));
    }
    // There is one state per emitter, not per streak: m_streakRecordCount counts the streaks and
    // m_streakCount their emitters.
    states->SetCount(geometry->m_streakCount);
    for (uint32_t i = 0; i < geometry->m_streakCount; ++i) {
        const uint8_t* e = geometry->m_streakEmitters + size_t(i) * MDL_STREAK_EMITTER_BYTES;
        // The reader keeps every emitter on a streak of the geometry.
        gr.streakAddEmitter((*out)[BytesGetLe32(e + 4)], MdlGetF32(e + 68), MdlGetF32(e + 72),
                            MdlGetF32(e + 76), BytesGetLe32(e) & 0x7);
        MdlStreakState& state = (*states)[i];
        state = {};
        // A streak emitter names its colour table by id directly rather than through a material;
        // index 0 again means none.
        state.colorTableIndex = MdlTableIndex(colorTables, BytesGetLe32(e + 80));
    }
}

void MdlBuildEffectObjects(const ModelGeometry* geometry, const ModelSkeleton* skeleton,
                           MdlEffectObjects* objects) {
    MdlBuildClouds(geometry, skeleton, &objects->clouds);
    MdlBuildCloths(geometry, &objects->cloths);
    static const MdlRecords s_noTables;
    const MdlRecords& colorTables = skeleton ? skeleton->m_colorTables : s_noTables;
    MdlBuildLightnings(geometry, colorTables, &objects->lightnings);
    MdlBuildStreaks(geometry, colorTables, &objects->streaks, &objects->streakStates);
}

void MdlReleaseEffectObjects(MdlEffectObjects* objects) {
    // Objects the renderer refused are null.
    for (const MdlCloudSlot& slot : objects->clouds)
        HandleReleaseSafe(slot.cloud);
    for (HGrCloth cloth : objects->cloths)
        HandleReleaseSafe(cloth);
    for (HGrLightning lightning : objects->lightnings)
        HandleReleaseSafe(lightning);
    for (HGrStreak streak : objects->streaks)
        HandleReleaseSafe(streak);
    // Emptying the arrays drops the released handles and lets the builders run again, which assert
    // that their output is empty.
    objects->clouds.Release();
    objects->cloths.Release();
    objects->lightnings.Release();
    objects->streaks.Release();
    objects->streakStates.Release();
}

// Gives the child's model-shaped emitters the parent's renderer model as their source, or null
// when attach is false.
void MdlSetCloudSources(const ModelGeometry* parentGeometry, HGrModel parentModel,
                        const ModelGeometry* childGeometry, const TArray<MdlCloudSlot>& childClouds,
                        bool attach) {
    uint32_t geosets = parentGeometry->m_geosets.count;
    if (!geosets)
        return;
    std::vector<uint32_t> submodels(geosets);
    // Submodel i is geoset i, because IModelBuild puts the geosets ahead of the effects. The list
    // therefore names every geoset of the parent and none of its effect objects.
    for (uint32_t i = 0; i < geosets; ++i)
        submodels[i] = i;
    for (uint32_t i = 0; i < childGeometry->m_emitterCount; ++i) {
        const uint8_t* e = childGeometry->m_emitters.Ptr() + size_t(i) * MDL_EMITTER_BYTES;
        uint32_t cloudIndex = childGeometry->m_emitterClouds[i];
        // The cloud array can be shorter than the geometry suggests: a child that became a
        // placeholder may have built no clouds.
        if (BytesGetLe32(e + 20) != EMITTER_KIND_MODEL || cloudIndex >= childClouds.Count() ||
            !childClouds[cloudIndex].cloud)
            continue;
        s_renderer->cloudSetEmitterModel(childClouds[cloudIndex].cloud,
                                         childGeometry->m_emitterOrdinals[i],
                                         attach ? parentModel : nullptr, geosets, submodels.data());
    }
}

const MdlEffectRenderer& MdlEffectRendererDefault() {
    return s_default;
}

// Null selects the default table. The old pointer is returned so that the caller can put it back;
// the table is not copied and must outlive its use.
const MdlEffectRenderer* MdlEffectSetRenderer(const MdlEffectRenderer* renderer) {
    const MdlEffectRenderer* previous = s_renderer;
    s_renderer = renderer ? renderer : &s_default;
    return previous;
}

// Unknown kinds fall back to the disc, whereas EmitterShape falls back to the sphere.
uint32_t MdlLightningShape(uint32_t kind) {
    return kind <= LIGHTNING_SHAPE_SPHERE ? kind : LIGHTNING_SHAPE_DISC;
}
