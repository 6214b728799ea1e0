// The render queue: batches as the back end receives them byte for byte, the group-16 pass, the
// sort orders and their tie-breaks, sequence numbers, batches split by light slots, and a steady
// frame that allocates nothing.
#include <bit>

#include "base/testing/TestHeapCount.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/tests/GrModelFixture.h"

namespace {

// Draws small models through the device, flushes, and compares what a fake back end recorded with
// values worked out by hand. A draw can be seen in two ways: Draw returns the items as they were
// drawn, and TakeBatches cuts the raw command bytes into batches. Taking also empties the record,
// so a test that draws twice takes in between. Most expectations rest on the numbers handed to
// Material (group, definition, collage, then flags) and on the z given to Geoset, which sets the
// depth. Counters and the heap count cover what the records cannot show.
struct CBatch {
    DdiCmdDrawBatch header;
    std::vector<uint8_t> bytes;      // the whole batch, header included
    std::vector<uint32_t> opcodes;   // of the records after the header
};

// The draw batches of every execution since the last take.
std::vector<CBatch> TakeBatches() {
    std::vector<CBatch> batches;
    for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
        const std::vector<uint8_t>& bytes = call.bytes;
        size_t offset = 0;
        // Stops when less than a record header is left, so a call with no bytes yields no batch.
        // The walk moves on by the size each record states and relies on that size not being zero.
        while (offset + sizeof(DdiCmdHeader) <= bytes.size()) {
            auto header = GrReadRecord<DdiCmdHeader>(bytes, offset);
            if (header.type != DDI_CMD_DRAW_BATCH) {
                offset += header.size;
                continue;
            }
            CBatch batch;
            batch.header = GrReadRecord<DdiCmdDrawBatch>(bytes, offset);
            // batchBytes counts the batch header and the records inside it. The copy takes that
            // whole span, and the outer walk later skips the same span, so inner records never
            // show up as top-level ones.
            batch.bytes.assign(bytes.begin() + long(offset),
                               bytes.begin() + long(offset + batch.header.batchBytes));
            // Offsets here are relative to the batch, starting just past its 16-byte header.
            for (size_t sub = sizeof(DdiCmdDrawBatch); sub < batch.bytes.size();) {
                auto record = GrReadRecord<DdiCmdHeader>(batch.bytes, sub);
                batch.opcodes.push_back(record.type);
                sub += record.size;
            }
            batches.push_back(std::move(batch));
            offset += batch.header.batchBytes;
        }
    }
    return batches;
}

// The indices are positions within a model and carry no model id, so the result is clear only when
// one model was drawn.
std::vector<uint32_t> DrawnSubmodels(const std::vector<GrFakeDrawnItem>& drawn) {
    std::vector<uint32_t> out;
    for (const GrFakeDrawnItem& item : drawn)
        out.push_back(item.item.submodel);
    return out;
}

uint32_t Counter(uint32_t counter) {
    return GrPerfGetCounter(counter, GR_PERIOD_CURRENT);
}

class GrQueueTest : public GrModelTest {
protected:
    // Draws and flushes; returns what the back end drew.
    std::vector<GrFakeDrawnItem> Draw(std::vector<HGrModel> models, uint32_t flags) {
        // The flush must come before the take, which reads what has reached the back end by then.
        // The raw call bytes stay recorded for a later TakeBatches.
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), flags);
        GrDeviceFlush(m_device);
        return GrFakeDdiTakeDrawn();
    }
};

}   // namespace

TEST_F(GrQueueTest, EmptyOrCulledListWritesNoBatchButCounts) {
    GrDeviceRenderModels(m_device, 0, nullptr, 0);
    // At z -10 the geoset lies behind the camera, so its submodel is culled instead of queued.
    HGrModel behind = Model({Geoset({{0}}, -10)}, Material(2));
    GrDeviceRenderModels(m_device, 1, &behind, 0);
    GrDeviceFlush(m_device);
    EXPECT_TRUE(TakeBatches().empty());
    // Calls, models and submodels are counted before culling. The two calls held 0 and 1 models,
    // which gives 2, 1 and 1, while the queued count stays 0.
    EXPECT_EQ(Counter(GR_COUNTER_RENDER_CALLS), 2u);
    EXPECT_EQ(Counter(GR_COUNTER_MODELS), 1u);
    EXPECT_EQ(Counter(GR_COUNTER_SUBMODELS), 1u);
    EXPECT_EQ(Counter(GR_COUNTER_SUBMODELS_QUEUED), 0u);
}

TEST_F(GrQueueTest, BatchIsWrittenAsTheBackEndReadsIt) {
    // half and half8 differ only in their collage, 7 against 8, so they share one definition
    // record. The last argument ends up in the item flags.
    HGrMaterial half = Material(2, 5, 7, 0x10, GR_MATERIAL_HALF_COLOR);
    HGrMaterial half8 = Material(2, 5, 8, 0x10, GR_MATERIAL_HALF_COLOR);
    HGrMaterial other = Material(4, 6, 9, 0x20, 0x1);
    HGrModel model =
        Model({Geoset({{0}}, 10), Geoset({{0}}, 30), Geoset({{0}}, 40)}, {half, half8, other});
    SetTranslation(model, 0, 0, 0, 5);
    // Half colour shifts each channel down one bit, alpha too: FF, 80, 40, C3 become 7F, 40, 20,
    // 61. The third submodel lacks the flag and keeps the colour whole.
    GrModelSetColor(model, 0xFF8040C3);
    const uint32_t value[4] = {1, 2, 3, 4};
    GrModelSetSubmodelConstant(model, 1, 9, value);
    std::vector<GrFakeDrawnItem> drawn = Draw({model}, 0);
    std::vector<CBatch> batches = TakeBatches();
    ASSERT_EQ(batches.size(), 1u);

    // The expected bytes take ids and depths from the model itself, read after the draw.
    CIGrModel* object = Object(model);
    const float depth0 = object->Submodel(0).depth;
    EXPECT_GT(depth0, 0.0f);
    EXPECT_LT(depth0, object->Submodel(1).depth);
    auto item = [&](uint32_t k, uint32_t color, uint32_t sequence) {
        const GrSubmodel& sub = object->Submodel(k);
        // Zeroed first, so that fields not set below compare as zero in the byte comparison.
        DdiCmdDrawItem record = {};
        record.modelId = object->GetId();
        record.submodel = k;
        record.geometryId = sub.geosetId;
        record.nodeId = sub.viewStateId;
        record.itemFlags = sub.materialFlags;
        record.color = color;
        record.groupKey = sequence;
        record.lightMask = 0;
        // The record holds the address of the submodel's constants, not a copy. The bytes
        // therefore match only while that array stays where it was during the draw.
        record.constants = reinterpret_cast<const DdiItemConstant*>(sub.constants->Ptr());
        record.constantCount = sub.constants->Count();
        return GrFakeRecord(DDI_CMD_DRAW_STATIC, record);
    };
    // Group 2 sorts nearest state first (one definition, one collage); group 4 back to front.
    std::vector<uint8_t> want = GrFakeJoin({
        GrFakeRecord(DDI_CMD_DRAW_BATCH, DdiCmdDrawBatch{{}, 0, 0}),
        GrFakeRecord(DDI_CMD_BATCH_DEFINITION, DdiCmdBatchDefinition{{}, 5, 0x10}),
        GrFakeRecord(DDI_CMD_BATCH_COLLAGE, DdiCmdBatchCollage{{}, 7, depth0}),
        item(0, 0x7F402061, 1),
        GrFakeRecord(DDI_CMD_BATCH_COLLAGE, DdiCmdBatchCollage{{}, 8, object->Submodel(1).depth}),
        item(1, 0x7F402061, 1),
        GrFakeRecord(DDI_CMD_BATCH_DEFINITION, DdiCmdBatchDefinition{{}, 6, 0x20}),
        GrFakeRecord(DDI_CMD_BATCH_COLLAGE, DdiCmdBatchCollage{{}, 9, object->Submodel(2).depth}),
        item(2, 0xFF8040C3, 2),
    });
    uint32_t total = uint32_t(want.size());
    // The batch length is known only once the records are joined, so the header starts with 0 and
    // the total is patched in at byte 12, where batchBytes lies.
    memcpy(want.data() + 12, &total, 4);
    EXPECT_EQ(batches[0].bytes, want);

    // The back end pulled each item: the constants, the owner and one transform each.
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_EQ(drawn[1].constants.size(), 1u);
    EXPECT_EQ(drawn[1].constants[0].id, 9u);
    // Twelve numbers make up one 3 x 4 transform.
    EXPECT_EQ(drawn[0].transforms.size(), 12u);
    // The camera's w row (z / far) seen from the submodel's transform, a move of 5 along z.
    ASSERT_EQ(drawn[0].depthPlanes.size(), 4u);
    EXPECT_EQ(drawn[0].depthPlanes[0], 0.0f);
    EXPECT_EQ(drawn[0].depthPlanes[1], 0.0f);
    // With far at 1000 the plane gives (z + 5) / 1000, so a local z of 10 comes out as 0.015.
    EXPECT_FLOAT_EQ(drawn[0].depthPlanes[2], 1.0f / 1000);
    EXPECT_FLOAT_EQ(drawn[0].depthPlanes[3], 5.0f / 1000);
    EXPECT_EQ(Counter(GR_COUNTER_SUBMODELS_QUEUED), 3u);
    // Three submodels of one triangle each, with three vertices per triangle.
    EXPECT_EQ(Counter(GR_COUNTER_TRIANGLES), 3u);
    EXPECT_EQ(Counter(GR_COUNTER_VERTICES), 9u);
}

TEST_F(GrQueueTest, SecondPassWithFlag2DrawsExactlyTheGroup16Submodels) {
    HGrMaterial last = Material(16, 1, 1);
    HGrMaterial plain = Material(2, 2, 2);
    HGrModel model = Model({Geoset({{0}}), Geoset({{0}}), Geoset({{0}}), Geoset({{0}})},
                           {last, plain, last, plain});
    EXPECT_EQ(DrawnSubmodels(Draw({model}, 0)), std::vector<uint32_t>({1, 3}));
    std::vector<uint32_t> second = DrawnSubmodels(Draw({model}, GR_RENDER_LAST_GROUP));
    // Sorted because the order inside group 16 is not what is being tested, only which submodels
    // are drawn.
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, std::vector<uint32_t>({0, 2}));
}

TEST_F(GrQueueTest, BackToFrontTiesBreakByDefinitionCollageAndViewState) {
    // Has the highest ids and is passed last, yet must be drawn first: depth outranks the ids.
    HGrModel far = Model({Geoset({{0}}, 20)}, Material(4, 9, 9));
    // a has a lower collage than b but a higher definition. It must come after b, which shows that
    // the definition is compared before the collage.
    HGrModel a = Model({Geoset({{0}})}, Material(4, 2, 1));
    HGrModel b = Model({Geoset({{0}})}, Material(4, 1, 2));
    HGrModel c = Model({Geoset({{0}})}, Material(4, 1, 1));
    // The same camera again, under a new view state.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 0, 0});
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Equal to c in depth, definition and collage, so only the view state is left to order the
    // two.
    HGrModel d = Model({Geoset({{0}})}, Material(4, 1, 1));
    std::vector<GrFakeDrawnItem> drawn = Draw({a, d, b, c, far}, 0);
    ASSERT_EQ(drawn.size(), 5u);
    const uint32_t viewC = Object(c)->Submodel(0).viewStateId;
    const uint32_t viewD = Object(d)->Submodel(0).viewStateId;
    ASSERT_NE(viewC, viewD);
    std::vector<uint32_t> models;
    for (const GrFakeDrawnItem& item : drawn)
        models.push_back(item.item.modelId);
    // Which of the two view states has the lower id is not assumed; the lower one is expected
    // first.
    HGrModel first = viewC < viewD ? c : d;
    HGrModel second = viewC < viewD ? d : c;
    EXPECT_EQ(models, std::vector<uint32_t>({Object(far)->GetId(), Object(first)->GetId(),
                                             Object(second)->GetId(), Object(b)->GetId(),
                                             Object(a)->GetId()}));
    // Every item of a back-to-front group has a sequence number of its own.
    for (uint32_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].item.groupKey, i + 1);
}

TEST_F(GrQueueTest, NearestStateFirstAndKeptDepthsPutNewCollagesFirst) {
    // Group 1: definition 3 is used nearer than definition 1, so it goes first.
    HGrModel near3 = Model({Geoset({{0}}, 5)}, Material(1, 3, 3));
    HGrModel far1 = Model({Geoset({{0}}, 50)}, Material(1, 1, 1));
    // Definition 1 counts as near as its nearest use, 30 rather than 50, which still puts it
    // behind definition 3 at 5.
    HGrModel near1 = Model({Geoset({{0}}, 30)}, Material(1, 1, 2));
    std::vector<GrFakeDrawnItem> drawn = Draw({far1, near1, near3}, 0);
    // Empties the record, so that the batch count further down covers the second draw alone.
    TakeBatches();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].item.modelId, Object(near3)->GetId());
    EXPECT_EQ(drawn[1].item.modelId, Object(near1)->GetId());   // collage 2 is nearer than 1
    EXPECT_EQ(drawn[2].item.modelId, Object(far1)->GetId());
    // One group, one sequence number.
    EXPECT_EQ(drawn[0].item.groupKey, 1u);
    EXPECT_EQ(drawn[2].item.groupKey, 1u);

    // Kept depths: a collage first seen now counts as nearest (0.0) within definition 1. The
    // tables live as long as the process, so the id is one no earlier draw used.
    static uint32_t s_freshCollage = 5000;
    // Counting up gives a new id when the test runs again in the same process; the first run uses
    // 5001.
    const uint32_t fresh = ++s_freshCollage;
    // At z 80 this lies behind far1 at 50 and would sort last by its true depth. Coming first
    // shows that the kept depth was used.
    HGrModel late = Model({Geoset({{0}}, 80)}, Material(1, 1, fresh));
    drawn = Draw({far1, late}, GR_RENDER_KEEP_DEPTHS);
    std::vector<CBatch> batches = TakeBatches();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].item.modelId, Object(late)->GetId());
    ASSERT_EQ(batches.size(), 1u);
    // The batch header and the definition record take 16 bytes each, so the first collage record
    // starts at 32.
    auto collage = GrReadRecord<DdiCmdBatchCollage>(batches[0].bytes, 16 + 16);
    EXPECT_EQ(collage.materialId, fresh);
    // The lodBias field carries the collage's depth, here the 0.0 of a collage not seen before.
    EXPECT_EQ(collage.lodBias, 0.0f);
}

TEST_F(GrQueueTest, StateRecordsOnlyWhereTheStateChanges) {
    HGrModel model =
        Model({Geoset({{0}}), Geoset({{0}}), Geoset({{0}}), Geoset({{0}})},
              {Material(12, 1, 1), Material(12, 1, 1), Material(12, 1, 2), Material(12, 2, 2)});
    std::vector<GrFakeDrawnItem> drawn = Draw({model}, 0);
    std::vector<CBatch> batches = TakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    const uint32_t D = DDI_CMD_BATCH_DEFINITION, C = DDI_CMD_BATCH_COLLAGE, S = DDI_CMD_DRAW_STATIC;
    // The first two items share their state and need one pair of records. Collage 2 then adds a C,
    // and definition 2 adds a D with no C after it, since the collage is still 2.
    EXPECT_EQ(batches[0].opcodes, std::vector<uint32_t>({D, C, S, S, C, S, D, S}));
    for (const GrFakeDrawnItem& item : drawn)
        EXPECT_EQ(item.item.groupKey, 1u);   // sorted by state: one sequence number
}

TEST_F(GrQueueTest, ItemsNeedingMoreThanTheLightSlotsSplitTheBatch) {
    const uint8_t white[3] = {255, 255, 255};
    HGrLightZone zones[2] = {Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT)),
                             Keep(GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT))};
    // Lights 0 to 16 go to the first zone and 17 to 32 to the second, which makes 17 and 16.
    // Either item fits in a batch alone, but together they need 33 slots.
    for (uint32_t i = 0; i < 33; ++i)
        Keep(GrLightCreateInZone(zones[i < 17 ? 0 : 1], GR_LIGHT_DIRECTIONAL, white, 1));
    HGrModel a = Model({Geoset({{0}})}, Material(2, 1, 1, GR_SHADER_LIT));
    HGrModel b = Model({Geoset({{0}})}, Material(2, 1, 2, GR_SHADER_LIT));
    GrModelArraySetLightZone(1, &a, zones[0]);
    GrModelArraySetLightZone(1, &b, zones[1]);
    // Passed in reverse: a has the lower collage at the same depth, so it is drawn first.
    std::vector<GrFakeDrawnItem> drawn = Draw({b, a}, 0);
    std::vector<CBatch> batches = TakeBatches();
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].item.modelId, Object(a)->GetId());
    EXPECT_EQ(std::popcount(drawn[0].item.lightMask), 17);
    EXPECT_EQ(std::popcount(drawn[1].item.lightMask), 16);
    // The second batch starts over: its own definition and collage records.
    EXPECT_EQ(batches[1].opcodes,
              std::vector<uint32_t>(
                  {DDI_CMD_BATCH_DEFINITION, DDI_CMD_BATCH_COLLAGE, DDI_CMD_DRAW_STATIC}));
}

TEST_F(GrQueueTest, UnreadyMaterialsAndEmptyGeometryAreLeftOutAndUsageIsTheShaderQuality) {
    HGrMaterial waiting = Material(2, 1, 1);
    GrFakeMaterialDescOf(waiting).ready = false;
    HGrDynaset empty = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    // Submodel 0 waits for its material and submodel 2 has no vertices, which leaves 1.
    HGrModel model = Model({Geoset({{0}}), Geoset({{0}}), empty},
                           {waiting, Material(2, 1, 1), Material(2, 1, 1)});
    EXPECT_EQ(DrawnSubmodels(Draw({model}, 0)), std::vector<uint32_t>({1}));
    EXPECT_EQ(GrFakeMaterialLastUsage(), 3u);   // no mode: the default level

    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY, 1);
    GrFakeMaterialDescOf(waiting).ready = true;
    // Submodel 0 is drawn now that its material is ready; the empty one is still left out, so two
    // remain.
    EXPECT_EQ(DrawnSubmodels(Draw({model}, 0)).size(), 2u);
    EXPECT_EQ(GrFakeMaterialLastUsage(), 1u);
}

TEST_F(GrQueueTest, SteadyFrameAllocatesNothing) {
    const uint8_t white[3] = {255, 255, 255};
    Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1));
    std::vector<HGrModel> models;
    for (uint32_t i = 0; i < 40; ++i) {
        // Groups run from 1 to 16, and models 15 and 31 fall in group 16, so both passes of a
        // frame have work.
        const uint32_t group = 1 + i % 16;
        HGrModel model = Model({Geoset({{0}, {0, 1}}, 10 + float(i)), Geoset({{1}})},
                               Material(group, 1 + i % 5, 1 + i % 7, GR_SHADER_LIT));
        const uint32_t value[4] = {i, 0, 0, 0};
        GrModelSetSubmodelConstant(model, 0, 1, value);
        models.push_back(model);
    }
    // Setting the translations again makes a frame include the transform updates as well as the
    // two passes.
    auto frame = [&] {
        for (HGrModel model : models)
            SetTranslation(model, 0, 0.5f, 0, 0);
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(),
                             GR_RENDER_LAST_GROUP);
        // A flush, not a frame end: the performance window keeps one record per frame of the
        // last second, which a test's frames all fall in.
        GrDeviceFlush(m_device);
    };
    // The first frames may allocate while buffers grow to the size this scene needs. Only the
    // third is measured.
    frame();
    frame();
    // Guards against an empty success: frames that draw nothing would allocate nothing either.
    ASSERT_FALSE(TakeBatches().empty());
    GrFakeDdiTakeDrawn();
    GrFakeDdiSetQuiet(true);   // the fake's own records would count
    const uint32_t items = GrFakeDdiItemCount();
    // Declared outside the scope so the count outlives the heap counter, and the expectations,
    // which may allocate themselves, run after counting has ended.
    uint64_t blocks;
    {
        CTestHeapCounter heap;
        frame();
        blocks = heap.Count();
    }
    GrFakeDdiSetQuiet(false);
    EXPECT_EQ(blocks, 0u);
    // The item count still rises in quiet mode. 38 models in the first pass and 2 in the second,
    // with 2 submodels each, make 76 + 4 = 80.
    EXPECT_EQ(GrFakeDdiItemCount() - items, 80u);
}

TEST_F(GrQueueTest, RealMaterialsGiveTheStateRecordsTheirDrawInformation) {
    GrFakeMaterialRemove();   // the material unit's own operations
    HGrTexture texture = Keep(GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    const uint32_t op = GR_TEXOP_LOAD;
    // The final argument, 3, is the sort order that IGrMaterialGetDrawInfo returns below.
    HGrMaterial material =
        Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 3));
    HGrModel model = Model({Geoset({{0}})}, material);
    std::vector<GrFakeDrawnItem> drawn = Draw({model}, 0);
    std::vector<CBatch> batches = TakeBatches();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(batches.size(), 1u);
    uint32_t definitionId, definitionFlags, collageId, materialFlags, sortOrder;
    IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &definitionId, &definitionFlags,
                           &collageId, &materialFlags, &sortOrder);
    EXPECT_EQ(sortOrder, 3u);
    // The definition record follows the 16-byte batch header, and the collage record follows it at
    // 32.
    auto definition = GrReadRecord<DdiCmdBatchDefinition>(batches[0].bytes, 16);
    EXPECT_EQ(definition.programId, definitionId);
    EXPECT_EQ(definition.shaderFlags, definitionFlags);
    EXPECT_EQ(GrReadRecord<DdiCmdBatchCollage>(batches[0].bytes, 32).materialId, collageId);
    EXPECT_EQ(drawn[0].item.itemFlags, materialFlags);
    GrFakeMaterialInstall();   // TearDown removes it again
}
