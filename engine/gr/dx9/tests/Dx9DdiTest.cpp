// The command walk: results, unknown opcodes, batch skipping and the thread binding.
#include <thread>

#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DdiWalk = CDx9Test;

TEST_F(DdiWalk, EmptyBufferRunsNothing) {
    EXPECT_EQ(DdiExecute(0, 0, nullptr), DDI_OK);
    EXPECT_EQ(DxContextCount(), 0u);
}

TEST_F(DdiWalk, ReturnsTheLastResultAndHidesLossAndResetRequests) {
    uint32_t width = 0;
    DdiCmdDisplayMode badMode = {{}, 0, 9999, &width, nullptr, nullptr, nullptr};
    DdiCmdDisplayMode goodMode = {{}, 0, 0, &width, nullptr, nullptr, nullptr};
    // A failing last command decides the result; a good one after a failure clears it.
    EXPECT_EQ(
        CDdiStream().Add(goodMode, DDI_CMD_DISPLAY_MODE).Add(badMode, DDI_CMD_DISPLAY_MODE).Run(),
        DDI_BAD_MODE_INDEX);
    EXPECT_EQ(
        CDdiStream().Add(badMode, DDI_CMD_DISPLAY_MODE).Add(goodMode, DDI_CMD_DISPLAY_MODE).Run(),
        DDI_OK);
    EXPECT_EQ(width, 640u);

    CreateDevice();
    Context()->devLost = 1;   // a lost device answers 2 to a read-back, reported as 0
    std::vector<uint32_t> pixels;
    EXPECT_EQ(ReadFrame(4, 4, &pixels), DDI_OK);
    Context()->devLost = 0;
}

TEST_F(DdiWalk, UnknownOpcodesAnswerNineAndTheWalkGoesOn) {
    CreateDevice();
    for (uint32_t unknown : {19u, 25u, 31u, 40u}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(CDdiStream().Bare(unknown).Run(), DDI_UNKNOWN);
        // The record after the unknown one still runs.
        EXPECT_EQ(CDdiStream()
                      .Bare(unknown)
                      .Add(DdiCmdViewport{{}, 0.0f, 0.25f, 1.0f, 1.0f, 0}, DDI_CMD_VIEWPORT)
                      .Run(),
                  DDI_OK);
        EXPECT_EQ(Context()->viewport[1], 0.25f);
        Context()->viewport[1] = 0.0f;
    }
}

TEST_F(DdiWalk, DrawBatchIsSkippedByItsTotal) {
    CreateDevice();
    // Sub-records inside the batch: walked by the header's size, the walk would meet them at the
    // top level, which ends the program. The program is unknown, so nothing is drawn.
    DdiCmdBatchDefinition shader = {{sizeof(shader), DDI_CMD_BATCH_DEFINITION}, 3, 0};
    DdiCmdBatchCollage material = {{sizeof(material), DDI_CMD_BATCH_COLLAGE}, 7, 0.0f};
    DdiCmdDrawItem item = {};
    item.size = sizeof(item);
    item.type = DDI_CMD_DRAW_STATIC;
    item.geometryId = 2;
    FakeCore().geosets[2].positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    FakeCore().geosets[2].indices = {0, 1, 2};
    DdiCmdDrawBatch batch = {
        {},
        0,
        (uint32_t)(sizeof(DdiCmdDrawBatch) + sizeof(shader) + sizeof(material) + sizeof(item))};
    uint32_t width = 0;
    CDdiStream stream;
    stream.Add(batch, DDI_CMD_DRAW_BATCH)
        .Raw(&shader, sizeof(shader))
        .Raw(&material, sizeof(material))
        .Raw(&item, sizeof(item));
    stream.Add(DdiCmdDisplayMode{{}, 0, 9999, &width, nullptr, nullptr, nullptr},
               DDI_CMD_DISPLAY_MODE);
    EXPECT_EQ(stream.Run(), DDI_BAD_MODE_INDEX);   // the record after the batch ran
}

TEST_F(DdiWalk, DrawSubRecordOutsideBatchIsFatal) {
    CreateDevice();
    DdiCmdBatchCollage material = {{}, 7, 0.0f};
    EXPECT_DEATH(CDdiStream().Add(material, DDI_CMD_BATCH_COLLAGE).Run(),
                 "Encountered draw command outside of draw batch");
}

TEST_F(DdiWalk, SecondThreadIsRefusedWhileBound) {
    CreateDevice();
    EXPECT_DEATH(
        {
            std::thread other([] { CDdiStream().Add(DdiCmdClear{{}, 1, 0}, DDI_CMD_CLEAR).Run(); });
            other.join();
        },
        "s_threadId == threadId");
}

TEST_F(DdiWalk, AdapterQueryBeforeAnyDeviceLeavesNoThreadBound) {
    char16_t text[64] = {};
    uint32_t flags = 0, memory = 0;
    DdiCmdAdapterInfo info = {{}, 0, 64, text, &flags, &memory};
    EXPECT_EQ(CDdiStream().Add(info, DDI_CMD_ADAPTER_INFO).Run(), DDI_OK);
    EXPECT_EQ(std::u16string(text), u"Quelvane Software Device");
    EXPECT_TRUE(flags & DEVCAPS_HAL);
    // Another thread may now make the next call.
    uint32_t result = 99;
    std::thread other([&] { result = CDdiStream().Add(info, DDI_CMD_ADAPTER_INFO).Run(); });
    other.join();
    EXPECT_EQ(result, DDI_OK);
    EXPECT_EQ(CDdiStream()
                  .Add(DdiCmdAdapterInfo{{}, 5, 0, nullptr, &flags, &memory}, DDI_CMD_ADAPTER_INFO)
                  .Run(),
              DDI_NO_DEVICE);
}

TEST_F(DdiWalk, NullInterfaceFailsEverything) {
    CDdiStream stream;
    stream.Add(DdiCmdCreateDevice{{}, 0, FakeCallbacks()}, DDI_CMD_CREATE_DEVICE);
    EXPECT_EQ(DdiNullExecute(0, (uint32_t)stream.m_bytes.size(), stream.m_bytes.data()),
              DDI_FAILED);
    EXPECT_EQ(DxContextCount(), 0u);
}

TEST_F(DdiWalk, LibraryMissingOrFaultingAnswersFive) {
    for (bool faults : {false, true}) {
        SCOPED_TRACE(faults);
        Soft9Config config = Soft9DefaultConfig();
        config.libraryMissing = !faults;
        config.createThrows = faults;   // caught around the start-up
        Soft9Configure(config);
        uint32_t flags = 0;
        EXPECT_EQ(
            CDdiStream()
                .Add(DdiCmdAdapterInfo{{}, 0, 0, nullptr, &flags, nullptr}, DDI_CMD_ADAPTER_INFO)
                .Run(),
            DDI_NO_D3D);
        EXPECT_FALSE(Dx9IsLoaded());
        // A device asked for then keeps its slot without Direct3D until destroyed.
        EXPECT_EQ(CDdiStream()
                      .Add(DdiCmdCreateDevice{{}, 0, FakeCallbacks()}, DDI_CMD_CREATE_DEVICE)
                      .Run(),
                  DDI_NO_D3D);
        DestroyDevice();
        EXPECT_EQ(DxContextCount(), 0u);
    }
}
