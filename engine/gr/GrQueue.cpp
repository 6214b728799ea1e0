// The render queue: GrDeviceRenderModels culls the models' submodels, spreads the visible ones
// over the 17 sort groups of their materials, sorts each group, gathers lights and writes draw
// batches into the device's main queue. Nothing is drawn here: the back end reads the records
// at the next flush and pulls geometry, transforms and passes back through its callbacks.
//
// Record order inside a batch, which the back end relies on:
//   1. DDI_CMD_DRAW_BATCH first; its batch bytes cover every record up to the next batch.
//   2. A definition record precedes the first item of each run of one definition, a collage
//      record the first item of each run of one collage; neither repeats an unchanged value.
//   3. Items keep group order 1..16, each group in its sorted order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Assert.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"

constexpr uint32_t GR_SORT_LAST = GR_SORTS - 1;   // drawn only in a second call with flag 0x2
constexpr uint32_t GR_QUEUE_DEFAULT_USAGE = 3;

// How each sort group orders its items.
enum : uint32_t {
    GR_SORT_TYPE_NONE = 0,
    GR_SORT_TYPE_NEAREST_STATE = 1,   // state used nearest the eye first
    GR_SORT_TYPE_BACK_TO_FRONT = 2,
    GR_SORT_TYPE_STATE = 3,
};

static const uint32_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

namespace {

// Working storage shared by every device and kept between calls, so that a steady frame
// allocates nothing. Rendering thread; not re-entrant.
struct CIGrRenderQueue {
    CIGrRenderQueue() {
        for (TArray<GrSubmodel*>& group : m_groups)
            group = TArray<GrSubmodel*>(64);
    }
    TArray<GrSubmodel*> m_groups[GR_SORTS];
    TArray<float> m_definitionDepth{64};   // nearest depth by definition DDI id
    TArray<float> m_collageDepth{64};      // nearest depth by collage DDI id
};

}   // namespace

static CIGrRenderQueue& IGrRenderQueue() {
    static CIGrRenderQueue* s_queue = new CIGrRenderQueue;   // lives as long as the process
    return *s_queue;
}

static void GrQueueCoverId(TArray<float>& table, uint32_t id, float fill) {
    if (id < table.Count())
        return;
    uint32_t old = table.Count();
    table.SetCount(id + 1);
    for (uint32_t i = old; i <= id; ++i)
        table[i] = fill;
}

// State keys, ascending: definition, collage, view state.
static bool GrQueueStateLess(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->definitionId != b->definitionId)
        return a->definitionId < b->definitionId;
    if (a->collageId != b->collageId)
        return a->collageId < b->collageId;
    return a->viewStateId < b->viewStateId;
}

static void GrQueueSortGroup(CIGrRenderQueue& queue, uint32_t sortGroup) {
    TArray<GrSubmodel*>& group = queue.m_groups[sortGroup];
    const float* definitionDepth = queue.m_definitionDepth.Ptr();
    const float* collageDepth = queue.m_collageDepth.Ptr();
    switch (s_sortType[sortGroup]) {
        case GR_SORT_TYPE_NEAREST_STATE:
            std::sort(group.begin(), group.end(), [=](const GrSubmodel* a, const GrSubmodel* b) {
                if (a->definitionId != b->definitionId) {
                    float da = definitionDepth[a->definitionId];
                    float db = definitionDepth[b->definitionId];
                    if (da != db)
                        return da < db;
                    return a->definitionId < b->definitionId;
                }
                if (a->collageId != b->collageId) {
                    float ca = collageDepth[a->collageId];
                    float cb = collageDepth[b->collageId];
                    if (ca != cb)
                        return ca < cb;
                    return a->collageId < b->collageId;
                }
                return a->viewStateId < b->viewStateId;
            });
            break;
        case GR_SORT_TYPE_BACK_TO_FRONT:
            std::sort(group.begin(), group.end(), [](const GrSubmodel* a, const GrSubmodel* b) {
                if (a->depth != b->depth)
                    return a->depth > b->depth;
                return GrQueueStateLess(a, b);
            });
            break;
        case GR_SORT_TYPE_STATE:
            std::sort(group.begin(), group.end(), GrQueueStateLess);
            break;
        default:
            ASSERT_NO_CASE(s_sortType[sortGroup]);
    }
}

// Triangles and vertices the submodel's geometry draws now.
static void GrQueueGeometryCounts(const GrSubmodel& sub, uint32_t* triangles, uint32_t* vertices) {
    if (sub.geoset) {
        const CIGrGeosetData& data = *sub.geoset->m_data;
        *triangles = uint32_t(data.m_indices.size()) / 3;
        *vertices = data.m_vertexCountInUse;
        return;
    }
    uint32_t indexCount = sub.dynamic->GetIndexCount();
    *vertices = sub.dynamic->GetVertexCount();
    *triangles = indexCount ? indexCount / 3 : *vertices / 3;
}

// Culls and queues one model's submodels; returns how many were queued.
static uint32_t GrQueueModel(CIGrRenderQueue& queue, CGrDevice* device, CIGrModel* model,
                             uint32_t flags, uint32_t usage) {
    model->Prepare();
    ASSERT_TEXT(model->m_frustum, "m_frustum");
    uint32_t viewStateId;
    const Plane* planes;
    float viewDepth;
    uint32_t occluderPlaneCount;
    const Plane* occluders;
    GrViewStateGetInfo(model->m_frustum, &viewStateId, &planes, &viewDepth, &occluderPlaneCount,
                       &occluders);
    GrModelMaterials& materials = IGrModelMaterials();
    const bool lastGroupOnly = (flags & GR_RENDER_LAST_GROUP) != 0;
    uint32_t queued = 0;
    for (uint32_t k = 0; k < model->m_submodelCount; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        if (!sub.visible || !materials.IsReady(sub.material))
            continue;
        float depth;
        if (!GrBoundCullView(sub.bound, planes, viewDepth, occluderPlaneCount, occluders, &depth))
            continue;
        if (!(depth > 0.0f))
            depth = 0.0f;   // negative or NaN
        if (lastGroupOnly != (sub.sortOrder == GR_SORT_LAST))
            continue;
        uint32_t triangles, vertices;
        GrQueueGeometryCounts(sub, &triangles, &vertices);
        if (!triangles)
            continue;
        ASSERT_TEXT(vertices, "vertexCount");
        sub.depth = depth;
        sub.viewStateId = viewStateId;
        sub.lightZone = model->m_lightZone;
        sub.lightZone2 = model->m_lightZone2;
        ASSERT_TEXT(sub.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        queue.m_groups[sub.sortOrder].Add(&sub);
        materials.MarkTexturesUsed(sub.material, device->m_id, usage, depth);
        IGrPerfAdd(GR_COUNTER_TRIANGLES, triangles);
        IGrPerfAdd(GR_COUNTER_VERTICES, vertices);
        ++queued;
    }
    return queued;
}

static void GrQueueNearestDepths(CIGrRenderQueue& queue, uint32_t flags) {
    const bool keep = (flags & GR_RENDER_KEEP_DEPTHS) != 0;
    if (!keep) {
        for (float& depth : queue.m_definitionDepth)
            depth = std::numeric_limits<float>::infinity();
        for (float& depth : queue.m_collageDepth)
            depth = std::numeric_limits<float>::infinity();
    }
    // Kept tables only grow: a state first seen now sorts as nearest (0.0).
    const float fill = keep ? 0.0f : std::numeric_limits<float>::infinity();
    for (uint32_t sortGroup = GR_SORT_LAST; sortGroup >= 1; --sortGroup) {
        for (const GrSubmodel* sub : queue.m_groups[sortGroup]) {
            GrQueueCoverId(queue.m_definitionDepth, sub->definitionId, fill);
            GrQueueCoverId(queue.m_collageDepth, sub->collageId, fill);
            if (keep)
                continue;
            float& definition = queue.m_definitionDepth[sub->definitionId];
            definition = std::min(definition, sub->depth);
            float& collage = queue.m_collageDepth[sub->collageId];
            collage = std::min(collage, sub->depth);
        }
    }
}

namespace {

// Walks the queued items in group order 1..16.
struct CIGrQueueCursor {
    bool AtEnd() const { return group >= GR_SORTS; }
    GrSubmodel* Item(CIGrRenderQueue& queue) const { return queue.m_groups[group][index]; }
    void Advance(CIGrRenderQueue& queue) {
        ++index;
        Settle(queue);
    }
    // Moves past empty groups.
    void Settle(CIGrRenderQueue& queue) {
        while (group < GR_SORTS && index >= queue.m_groups[group].Count()) {
            ++group;
            index = 0;
        }
    }
    uint32_t group = 1;
    uint32_t index = 0;
};

}   // namespace

static bool GrQueueMayBeLit(const GrSubmodel& sub) {
    return sub.geoset || (sub.dynamic->GetVertexFvf() & GR_FVF_NORMAL);
}

// Writes the batches: each holds the items from its start whose lights all found device slots.
static void GrQueueWriteBatches(CIGrRenderQueue& queue, CGrDevice* device) {
    const uint32_t lightSet = GrLightGetSetValue();
    const uint32_t deviceId = device->m_id;
    CIGrQueueCursor cursor;
    cursor.Settle(queue);
    while (!cursor.AtEnd()) {
        // Lights: the batch ends before the first item (not the batch's first) that misses a slot.
        uint32_t usedMask = 0;
        CIGrQueueCursor end = cursor;
        for (bool first = true; !end.AtEnd(); first = false) {
            GrSubmodel& sub = *end.Item(queue);
            sub.lightMask = 0;
            if (GrQueueMayBeLit(sub) &&
                ((sub.definitionFlags & GR_SHADER_LIT) || device->m_debug)) {
                uint32_t found = GrLightZoneGatherLights(deviceId, sub.lightZone, sub.lightZone2,
                                                         &sub.bound, 1, &sub.lightMask, &usedMask);
                if (!found && !first)
                    break;
            }
            end.Advance(queue);
        }

        // The header's batch bytes are written once the batch's records are in. The queue may
        // move while it grows, so the field is found again by its offset.
        uint32_t queueIndex = GR_QUEUE_MAIN == device->m_queueFlushing
                                  ? (GR_QUEUE_MAIN + 1) % GR_QUEUES
                                  : GR_QUEUE_MAIN;
        TArray<uint8_t>& stream = device->m_queues[queueIndex];
        DdiCmdDrawBatch header = {};
        header.ambient = lightSet;
        device->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_DRAW_BATCH, header);
        const size_t batchStart = stream.Count() - sizeof(DdiCmdDrawBatch);
        const size_t batchBytesOffset = batchStart + sizeof(DdiCmdDrawBatch) - sizeof(uint32_t);
        ASSERT(batchBytesOffset);

        uint32_t previousDefinition = DDI_INVALID_ID;
        uint32_t previousCollage = DDI_INVALID_ID;
        uint32_t previousGroup = 0;
        uint32_t sequence = 0;
        for (; cursor.group != end.group || cursor.index != end.index; cursor.Advance(queue)) {
            const GrSubmodel& sub = *cursor.Item(queue);
            if (sub.definitionId != previousDefinition) {
                DdiCmdBatchDefinition definition = {};
                definition.programId = sub.definitionId;
                definition.shaderFlags = sub.definitionFlags;
                device->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_BATCH_DEFINITION, definition);
                previousDefinition = sub.definitionId;
            }
            if (sub.collageId != previousCollage) {
                DdiCmdBatchCollage collage = {};
                collage.materialId = sub.collageId;
                collage.lodBias = queue.m_collageDepth[sub.collageId];
                device->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_BATCH_COLLAGE, collage);
                previousCollage = sub.collageId;
            }
            if (cursor.group != previousGroup ||
                s_sortType[cursor.group] == GR_SORT_TYPE_BACK_TO_FRONT)
                ++sequence;
            previousGroup = cursor.group;
            DdiCmdDrawItem item = {};
            item.modelId = sub.modelId;
            item.submodel = sub.index;
            const bool dynamic = sub.dynamic != nullptr;
            item.geometryId = dynamic ? sub.dynamicId : sub.geosetId;
            item.nodeId = sub.viewStateId;
            item.itemFlags = sub.materialFlags;
            item.color = (sub.materialFlags & GR_MATERIAL_HALF_COLOR)
                             ? (sub.color >> 1) & 0x7F7F7F7F
                             : sub.color;
            item.groupKey = sequence;
            item.lightMask = sub.lightMask;
            item.constants = reinterpret_cast<const DdiItemConstant*>(sub.constants->Ptr());
            item.constantCount = sub.constants->Count();
            device->AppendRecord(GR_QUEUE_MAIN,
                                 dynamic ? DDI_CMD_DRAW_DYNAMIC : DDI_CMD_DRAW_STATIC, item);
        }
        uint32_t batchBytes = uint32_t(stream.Count() - batchStart);
        memcpy(stream.Ptr() + batchBytesOffset, &batchBytes, sizeof(batchBytes));
    }
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models,
                          uint32_t flags) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    ASSERT(models || !count);
    ptr->OpenForDrawing();
    IGrPerfAdd(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAdd(GR_COUNTER_MODELS, count);

    CIGrRenderQueue& queue = IGrRenderQueue();
    for (TArray<GrSubmodel*>& group : queue.m_groups)
        group.SetCount(0);

    // The texture usage level: the back end's shader quality of the current mode.
    uint32_t usage = GR_QUEUE_DEFAULT_USAGE;
    if (ptr->m_mode < GR_MODES &&
        (ptr->m_metricValid[ptr->m_mode] & (1u << GR_METRIC_SHADER_QUALITY)))
        usage = ptr->m_metrics[ptr->m_mode][GR_METRIC_SHADER_QUALITY];

    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = IGrModelFromHandle(models[i]);
        IGrModelQueueForRender(model, ptr->m_id);
        uint32_t queued = GrQueueModel(queue, ptr, model, flags, usage);
        IGrPerfAdd(GR_COUNTER_SUBMODELS, model->m_submodelCount);
        IGrPerfAdd(GR_COUNTER_SUBMODELS_QUEUED, queued);
        IGrPerfAdd(GR_COUNTER_TRANSFORMS,
                   model->m_worldToCombined.Count() + model->m_textureB.Count());
    }

    GrQueueNearestDepths(queue, flags);
    ASSERT_TEXT(!queue.m_groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    bool any = false;
    for (uint32_t sortGroup = 1; sortGroup < GR_SORTS; ++sortGroup) {
        if (queue.m_groups[sortGroup].Count()) {
            GrQueueSortGroup(queue, sortGroup);
            any = true;
        }
    }
    if (any)
        GrQueueWriteBatches(queue, ptr);
}
