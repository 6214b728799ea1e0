/*
 * Drives the device API against a fake back end and compares what reaches it with what is
 * expected. The fake logs one entry per execution, made of a device id and the raw record bytes,
 * and taking the log empties it, so a test takes it once to drop the set-up traffic and again
 * after the step under test. Calls go through the device's queues or straight to the back end, and
 * several tests also call the back end's callback table to read state from the other side. Tests
 * of refused calls first switch assertions to record mode, so that a failed check is counted
 * rather than fatal.
 */
#include "engine/gr/GrDevice.h"

#include "engine/gr/GrId.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/tests/GrTestFixture.h"

using Opcodes = std::vector<uint32_t>;

// Asking for the default interface costs an adapter query first, made under device id 0 because no
// device exists yet. The create record then goes out alone under the new id, without waiting for a
// flush or the end of a frame.
TEST_F(GrTest, CreateSendsOneCreateRecordAndFlushesAtOnce) {
    HGrDevice device =
        GrDeviceCreate(GR_INTERFACE_DEFAULT, 0, nullptr);   // the probe finds the fake
    ASSERT_TRUE(device);
    // The fixture's list holds the devices a test leaves alive; a test that releases one by hand
    // has to empty the list first.
    m_devices.push_back(device);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].device, 0u);   // the probe's adapter query
    EXPECT_EQ(GrFakeOpcodes(calls[0].bytes), Opcodes{DDI_CMD_ADAPTER_INFO});
    EXPECT_EQ(calls[1].device, GrDeviceGetCurrentId());
    // An exact size proves that nothing follows the create record. It has to be an ASSERT, because
    // the next line reads that many bytes.
    ASSERT_EQ(calls[1].bytes.size(), sizeof(DdiCmdCreateDevice));
    auto create = GrReadRecord<DdiCmdCreateDevice>(calls[1].bytes);
    EXPECT_EQ(create.size, sizeof(DdiCmdCreateDevice));
    EXPECT_EQ(create.type, DDI_CMD_CREATE_DEVICE);
    EXPECT_EQ(create.adapter, 0u);
    const DdiCallbacks* table = create.callbacks;   // a copy: the record holds it unaligned
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->DdiCbGetMetric && table->DdiCbMarkPresent && table->DdiCbNodeTransforms);
    EXPECT_NE(GrDeviceGetCurrentId(), 0u);
    // A null handle stands for the current device. The default that was asked for has been
    // resolved to DX9 by now.
    EXPECT_EQ(GrDeviceGetInterface(nullptr), uint32_t(GR_INTERFACE_DX9));
}

// A refused device is destroyed without a destroy record: the back end never had a context.
TEST_F(GrTest, CreationReturnsNullWhenTheBackEndRefuses) {
    GrFakeDdiFailOpcode(DDI_CMD_CREATE_DEVICE, DDI_FAILED);
    EXPECT_FALSE(GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr));
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    // Naming the interface skips the probe, so the refused create record is the single execution
    // in the log.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrFakeOpcodes(calls[0].bytes), Opcodes{DDI_CMD_CREATE_DEVICE});
    EXPECT_FALSE(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr));
    // Neither failed creation became the current device: the current id stays invalid and the
    // interface reads as none.
    EXPECT_FALSE(GrDeviceIsCreated());
    EXPECT_EQ(GrDeviceGetCurrentId(), DDI_INVALID_ID);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), uint32_t(GR_INTERFACE_NONE));
}

// The fallback answer is cached like a found one: the first probe costs one query, the second
// none. Both return DX9, so the call counts are what show the caching.
TEST_F(GrTest, ProbeSkipsAReferenceRasteriser) {
    GrFakeDdiSetAdapter(0x40000, 0, nullptr);
    EXPECT_EQ(GrDeviceProbeInterface(), uint32_t(GR_INTERFACE_DX9));   // the fallback
    EXPECT_EQ(GrFakeDdiTakeCalls().size(), 1u);
    EXPECT_EQ(GrDeviceProbeInterface(), uint32_t(GR_INTERFACE_DX9));   // cached
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
}

// A fresh device still has its state pending, so ending its first frame validates in an execution
// of its own before the frame's records follow in a second one.
TEST_F(GrTest, FirstEndFrameOfAFreshDeviceMakesTwoExecutions) {
    CreateDevice();
    GrDeviceEndFrame(nullptr);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    DdiCmdValidate validate = {};
    // Each bit set except bit 19, since 0xFFFFFFFF less 0x80000 gives this value.
    validate.dirtyFlags = 0xFFF7FFFF;
    EXPECT_EQ(calls[0].bytes, GrFakeRecord(DDI_CMD_VALIDATE, validate));

    // The graph's id is not known beforehand, so the record is read back and used to build its own
    // expected bytes. The comparison therefore checks the header, the length and the order, with
    // an end record whose fields are zero right behind it.
    auto graph = GrReadRecord<DdiCmdPerfGraph>(calls[1].bytes);
    DdiCmdEndFrame end = {};
    EXPECT_EQ(calls[1].bytes, GrFakeJoin({GrFakeRecord(DDI_CMD_PERF_GRAPH, graph),
                                          GrFakeRecord(DDI_CMD_END_FRAME, end)}));
    // The record names the device's frame-time graph, which the overlay can read back.
    const char16_t* title = nullptr;
    const char16_t* const* names = nullptr;
    const uint32_t* colors = nullptr;
    const char16_t* const* toggles = nullptr;
    uint32_t series = 0, toggleCount = 0, toggleMask = 0;
    float minimum = 0, maximum = 0;
    // The callback answers through pointers into the graph's own data. The id from the record is
    // the one link between the back end and the graph, so a wrong id would show in the title and
    // the series count.
    GrFakeDdiCallbacks().DdiCbPerfGraph(graph.graphId, &title, &series, &names, &colors, &minimum,
                                        &maximum, &toggleCount, &toggles, &toggleMask);
    EXPECT_EQ(series, 2u);
    EXPECT_EQ(std::u16string(title), u"Frame time");
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 1u);
}

// The back end reports a reset in the middle of a frame: only that frame's end record says so.
TEST_F(GrTest, ResetReportedDuringAFrameShowsInThatFramesEndRecordOnly) {
    HGrDevice device = CreateCleanDevice();
    uint32_t id = GrDeviceGetCurrentId();
    // The hook runs as the fake walks the records, so the reset arrives while the device is
    // executing its queue. The callback takes the id handed to the hook, since the lambda captures
    // nothing.
    GrFakeDdiSetRecordHook([](uint32_t device, uint32_t opcode, const uint8_t*) {
        if (opcode == DDI_CMD_CLEAR)
            GrFakeDdiCallbacks().DdiCbDeviceReset(device);
    });
    GrDeviceClear(device, GR_CLEAR_COLOR, 0xFF000000);
    // The clear is executed here, before the frame ends. The reset it triggers does not make the
    // flush fail, and it has to be remembered until the end record is written.
    EXPECT_EQ(GrDeviceFlush(device), 1u);
    GrDeviceEndFrame(device);
    GrDeviceEndFrame(device);
    std::vector<uint32_t> noPresent;
    for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
        EXPECT_EQ(call.device, id);
        std::vector<uint32_t> opcodes = GrFakeOpcodes(call.bytes);
        // The end record closes its execution, so it is found by stepping back its own size from
        // the end of the bytes. The empty check comes first because back() on an empty vector is
        // undefined.
        if (!opcodes.empty() && opcodes.back() == DDI_CMD_END_FRAME) {
            noPresent.push_back(
                GrReadRecord<DdiCmdEndFrame>(call.bytes, call.bytes.size() - sizeof(DdiCmdEndFrame))
                    .noPresent);
        }
    }
    // The first end record carries the mark and clears it. Two frames ended but one clear was
    // executed, so the reset count is 1 as well.
    EXPECT_EQ(noPresent, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
}

// The back end may call into the device while its records are being executed. A record appended
// then must not join the bytes under execution, or the first call would show two opcodes instead
// of one.
TEST_F(GrTest, RecordAppendedToTheQueueBeingExecutedWaitsInTheNextQueue) {
    HGrDevice device = CreateCleanDevice();
    GrFakeDdiSetRecordHook([](uint32_t, uint32_t opcode, const uint8_t*) {
        if (opcode != DDI_CMD_CLEAR)
            return;
        // GrDeviceAppend only hands out room in the queue. The caller writes the whole record,
        // header included, and the size in it is what a reader steps by.
        DdiCmdDisableCaps caps = {};
        caps.size = sizeof(caps);
        caps.type = DDI_CMD_DISABLE_CAPS;
        caps.disabledDevCaps = 0x8000;
        memcpy(GrDeviceAppend(GR_QUEUE_MAIN, sizeof(caps)), &caps, sizeof(caps));
    });
    GrDeviceClear(device, GR_CLEAR_DEPTH, 0);
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    GrFakeDdiSetRecordHook(nullptr);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrFakeOpcodes(calls[0].bytes), Opcodes{DDI_CMD_CLEAR});
    // The record held back is still queued and goes out now, by itself.
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrFakeOpcodes(calls[0].bytes), Opcodes{DDI_CMD_DISABLE_CAPS});
}

// Execution reports the last queue that held records; empty queues reach no back end.
TEST_F(GrTest, ExecutionReportsTheLastNonEmptyQueue) {
    HGrDevice device = CreateCleanDevice();
    // Executing with nothing queued counts as success, although no call is made.
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());

    GrFakeDdiFailOpcode(DDI_CMD_DESTROY_OBJECT, DDI_FAILED);
    GrFakeDdiFailOpcode(DDI_CMD_FOG, DDI_FAILED);
    // The record is written into the destroy queue by hand, which puts a failing record in a queue
    // that runs before the one the viewport goes to.
    DdiCmdDestroyObject destroy = {};
    destroy.size = sizeof(destroy);
    destroy.type = DDI_CMD_DESTROY_OBJECT;
    memcpy(GrDeviceAppend(GR_QUEUE_DESTROY, sizeof(destroy)), &destroy, sizeof(destroy));
    GrDeviceSetViewport(device, {0, 0, 1, 1});
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);   // queue 0 failed, queue 2 did not
    // Fog is now the only thing queued and its opcode fails, so the last queue with records is a
    // failed one and the result is 0.
    GrDeviceSetFog(device, 0, 1, 2);
    EXPECT_EQ(GrDeviceExecuteQueues(device), 0u);
    // One execution for each queue that held records: the destroy record, the viewport and the
    // fog.
    EXPECT_EQ(GrFakeDdiTakeCalls().size(), 3u);
}

// Push saves the current fog and haze, and the zeros written after it change only the live values.
// Pop has to bring back both and send them, because the back end has seen the zeros by then.
TEST_F(GrTest, PopFogStateResendsTheRestoredFogAndHaze) {
    HGrDevice device = CreateCleanDevice();
    GrDeviceSetFog(device, 0xFF102030, 10, 100);
    GrDeviceSetHazeRange(device, 5, 50);
    GrDevicePushFogState(device);
    GrDeviceSetFog(device, 0, 0, 0);
    GrDeviceSetHazeRange(device, 0, 0);
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    // Drops the records of the set-up, so that the next log holds just what the pop writes.
    GrFakeDdiTakeCalls();

    GrDevicePopFogState(device);
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    DdiCmdFog fog = {};
    fog.color = 0xFF102030;
    fog.start = 10;
    fog.end = 100;
    DdiCmdHaze haze = {};
    haze.start = 5;
    haze.end = 50;
    // Written outside a frame: inFrame 0, and the state is sent again at the next validation.
    EXPECT_EQ(calls[0].bytes,
              GrFakeJoin({GrFakeRecord(DDI_CMD_FOG, fog), GrFakeRecord(DDI_CMD_HAZE, haze)}));
    // Fog and haze share one dirty bit: both were restored, and the validation names GR_DIRTY_FOG
    // alone.
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrReadRecord<DdiCmdValidate>(calls[0].bytes).dirtyFlags, uint32_t(GR_DIRTY_FOG));

    // The bottom entry stays: popping it is refused and sends nothing.
    ErrAssertSetRecordMode(true);
    GrDevicePopFogState(device);
    // One push and one pop leave nothing above the bottom entry, so the check on m_count fails.
    // Record mode keeps the text of the failed condition, which the next line compares.
    EXPECT_EQ(ErrAssertRecordedCount(), 1u);
    EXPECT_STREQ(ErrAssertLastRecorded(), "m_count");
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
}

// A reset first executes what is queued, then sends its own record. The back end's error code
// comes back unchanged, and the count goes up even though the reset failed, so the count tells of
// attempts and not of successes.
TEST_F(GrTest, ResetCountsEvenWhenTheBackEndFails) {
    HGrDevice device = CreateCleanDevice();
    GrFakeDdiFailOpcode(DDI_CMD_RESET, DDI_NO_DEVICE);
    GrDeviceClear(device, GR_CLEAR_COLOR, 0);
    EXPECT_EQ(GrDeviceReset(device), uint32_t(DDI_NO_DEVICE));
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 2u);   // the queues first, then the reset on its own
    EXPECT_EQ(GrFakeOpcodes(calls[0].bytes), Opcodes{DDI_CMD_CLEAR});
    // The reset record is a bare header without fields of its own.
    EXPECT_EQ(calls[1].bytes, GrFakeRecord(DDI_CMD_RESET, DdiCmdHeader{}));
}

// Outside a frame, state records carry inFrame 0 and are folded into the pending state; inside
// a frame they carry 1 and leave it alone.
TEST_F(GrTest, StateWrittenOutsideAFrameIsAlsoPending) {
    HGrDevice device = CreateCleanDevice();
    const Plane planes[2] = {{1, 0, 0, 2}, {0, 1, 0, 3}};
    // Clip planes and the first viewport are written before anything is drawn, so each is sent as
    // a record and marked pending too.
    GrDeviceSetClipPlanes(device, 2, planes);
    GrDeviceSetViewport(device, {0, 0, 0.5f, 1});
    GrDeviceClear(device, GR_CLEAR_DEPTH, 0);   // opens the frame: the pending state goes first
    // The clear has opened the frame, so this viewport joins it in the same execution and is not
    // marked pending.
    GrDeviceSetViewport(device, {0.5f, 0, 1, 1});
    EXPECT_EQ(GrDeviceFlush(device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    DdiCmdClipPlanes clip = {};
    clip.count = 2;
    // GrFakeRecord builds only the fixed part of the record. The planes follow it directly, so the
    // bytes are extended by two planes and the size in the header is corrected to match.
    std::vector<uint8_t> clipBytes = GrFakeRecord(DDI_CMD_CLIP_PLANES, clip);
    clipBytes.resize(sizeof(clip) + sizeof(planes));
    memcpy(clipBytes.data() + sizeof(clip), planes, sizeof(planes));
    uint32_t clipSize = uint32_t(clipBytes.size());
    // The size is the first field of the header, hence the write at the very start of the bytes.
    memcpy(clipBytes.data(), &clipSize, sizeof(clipSize));
    DdiCmdViewport outside = {};
    outside.x1 = 0.5f;
    outside.y1 = 1;
    DdiCmdValidate validate = {};
    // One bit for each of the two states written outside the frame; the viewport written inside
    // adds nothing.
    validate.dirtyFlags = GR_DIRTY_CLIP_PLANES | GR_DIRTY_VIEWPORT;
    DdiCmdClear clear = {};
    clear.flags = GR_CLEAR_DEPTH;
    DdiCmdViewport inside = {};
    inside.x0 = 0.5f;
    inside.x1 = 1;
    inside.y1 = 1;
    inside.inFrame = 1;
    // The first execution holds the outside records in the order of the calls, followed by the
    // validation that repeats them. It has to come before the clear, which would otherwise draw
    // with old state.
    EXPECT_EQ(calls[0].bytes, GrFakeJoin({clipBytes, GrFakeRecord(DDI_CMD_VIEWPORT, outside),
                                          GrFakeRecord(DDI_CMD_VALIDATE, validate)}));
    EXPECT_EQ(calls[1].bytes, GrFakeJoin({GrFakeRecord(DDI_CMD_CLEAR, clear),
                                          GrFakeRecord(DDI_CMD_VIEWPORT, inside)}));
}

TEST_F(GrTest, MetricsModesAndTheirCallbacks) {
    HGrDevice device = CreateDevice();
    uint32_t id = GrDeviceGetCurrentId();
    const DdiCallbacks& cb = GrFakeDdiCallbacks();
    // The values 77 here and 9 further down are markers. A read that finds nothing leaves the 77
    // alone, while the constants callback overwrites the 9 with a count of 0.
    uint32_t value = 77;
    uint32_t mode = 77;
    // No mode yet: the back end's reads find nothing, and may ask before it sets one.
    EXPECT_EQ(cb.DdiCbGetMode(id, &mode), 0u);
    EXPECT_EQ(cb.DdiCbGetMetric(id, GR_METRIC_SHADER_QUALITY, &value), 0u);
    EXPECT_EQ(value, 77u);
    EXPECT_STREQ(cb.DdiCbWindowTitle(id), "Untitled");
    uint32_t constants = 9;
    const float* values = nullptr;
    cb.DdiCbDeviceConstants(id, &constants, &values);
    EXPECT_EQ(constants, 0u);
    const float constant[4] = {1, 2, 3, 4};
    GrDeviceSetShaderConstant(device, 2, constant);
    cb.DdiCbDeviceConstants(id, &constants, &values);
    // The count is the highest id set plus one, and each constant takes four floats. Id 2
    // therefore starts at float 8, and its last component, 4, is float 11.
    ASSERT_EQ(constants, 3u);   // ids 0 and 1 are zero
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[2 * 4 + 3], 4);

    // The back end picks the windowed mode on the first validation, without dirtying state.
    GrFakeDdiSetStartMode(GR_MODE_WINDOWED);
    // Asking for the mode is enough to run that first validation, so the mode the fake was told to
    // pick is already in place when the call returns.
    EXPECT_EQ(GrDeviceGetMode(device), uint32_t(GR_MODE_WINDOWED));
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY), 3u);   // valid from creation
    // The same query failed before a mode was set. It succeeds now and gives the value the device
    // itself reads.
    EXPECT_EQ(cb.DdiCbGetMetric(id, GR_METRIC_SHADER_QUALITY, &value), 1u);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_WIDTH), 0u);   // not set

    // Its capability reports set no dirty bit; the caller's settings of the current mode do.
    cb.DdiCbSetMetric(id, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x100000, 0);
    // Fullscreen is not the current mode, so its width is stored without a dirty bit, and the
    // validation below has nothing to send.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    GrFakeDdiTakeCalls();
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    GrDeviceSetTitle(device, u"Quelvane");
    // Reading a metric validates first: the pending width and title go out here, without an
    // explicit GrDeviceValidate, as the single call in the log.
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_CAPS), 0x100000u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrReadRecord<DdiCmdValidate>(calls[0].bytes).dirtyFlags, 0x2000u | GR_DIRTY_TITLE);
    // The title was set as UTF-16, and the callback hands it to the back end as narrow text.
    EXPECT_STREQ(cb.DdiCbWindowTitle(id), "Quelvane");

    // A mode change dirties everything; a template lends its metrics, mode and title.
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    HGrDevice copy = GrDeviceCreate(GR_INTERFACE_DX9, 0, device);
    ASSERT_TRUE(copy);
    m_devices.push_back(copy);
    // This width was set while the other mode was current, which shows that a template passes on
    // the metrics of modes it is not using.
    EXPECT_EQ(GrDeviceGetModeMetric(copy, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 800u);
    EXPECT_EQ(GrDeviceGetMode(copy), uint32_t(GR_MODE_FULLSCREEN));
    // Drops the calls made by creating the copy. The first device's own dirty bits are still
    // pending, as serving as a template does not use them up.
    GrFakeDdiTakeCalls();
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GrReadRecord<DdiCmdValidate>(calls[0].bytes).dirtyFlags, uint32_t(GR_DIRTY_ALL));

    // This metric may not be set by a caller. EXPECT_DEATH runs the statement in a child process,
    // so the device in this process is left as it was.
    EXPECT_DEATH(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
                 "metric != GR_METRIC_TEXTURE_MAX_CX");
}

// Operations that need the back end's answer at once refuse to run inside a sub-frame.
TEST_F(GrTest, ImmediateOperationsAreRefusedInsideASubFrame) {
    HGrDevice device = CreateCleanDevice();
    // The same operations succeed first while no sub-frame is open, so the refusals below can only
    // come from the sub-frame.
    GrFakeDdiSetWindow(0x1234);
    EXPECT_EQ(GrDeviceGetWindow(device), uintptr_t(0x1234));
    EXPECT_EQ(GrDeviceWindowCommand(device, 3, 4, 5), 1u);
    GrFakeDdiTakeCalls();
    // Queuing a clear is what opens the sub-frame; it is not executed until later.
    GrDeviceClear(device, GR_CLEAR_COLOR, 0);
    ErrAssertSetRecordMode(true);
    EXPECT_EQ(GrDeviceValidate(device), 0u);
    EXPECT_EQ(GrDeviceWindowCommand(device, 3, 4, 5), 0u);
    EXPECT_EQ(GrDeviceGetWindow(device), uintptr_t(0));
    // One failed check for each of the three refused calls, which return 0 and send nothing. Not
    // even the queued clear is pushed out.
    EXPECT_EQ(ErrAssertRecordedCount(), 3u);
    EXPECT_STREQ(ErrAssertLastRecorded(), "!ptr->InSubFrame()");
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
}

// These queries name an interface and an adapter rather than a device, so they work before one is
// created. Adapters and display modes are indexed from 0, and an index past the last one returns
// false.
TEST_F(GrTest, DirectQueriesNeedNoDevice) {
    GrFakeDdiSetAdapter(0x40, 512, u"Soft adapter");
    GrFakeDdiSetDisplayModes({{1024, 768, 32, 60}});
    // Room for seven characters and the terminator: the twelve characters of the adapter's name
    // are cut to "Soft ad".
    char16_t text[8];
    uint32_t flags = 1, value = 1;
    EXPECT_TRUE(GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, 0, 8, text, &flags, &value));
    EXPECT_EQ(std::u16string(text), u"Soft ad");
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(value, 512u);
    EXPECT_FALSE(GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, 1, 8, text, &flags, &value));
    EXPECT_EQ(flags, 0u);   // zeroed before the query

    uint32_t width, height, bits, rate;
    EXPECT_TRUE(GrDeviceGetDisplayMode(GR_INTERFACE_DX9, 0, 0, &width, &height, &bits, &rate));
    // Folds both dimensions into one comparison, 10240768, which is unambiguous for heights below
    // 10000.
    EXPECT_EQ(width * 10000 + height, 1024u * 10000 + 768);
    EXPECT_FALSE(GrDeviceGetDisplayMode(GR_INTERFACE_DX9, 0, 1, &width, &height, &bits, &rate));
    ErrAssertSetRecordMode(true);
    // Outputs of the display mode query may not be null; the recorded text names the parameter
    // that was.
    EXPECT_FALSE(GrDeviceGetDisplayMode(GR_INTERFACE_DX9, 0, 0, &width, &height, &bits, nullptr));
    EXPECT_STREQ(ErrAssertLastRecorded(), "refreshRate");
    EXPECT_FALSE(GrDeviceGetAdapterInfo(GR_INTERFACE_NULL, 0, 0, nullptr, &flags, &value));
}

TEST_F(GrTest, DestroyingADeviceTellsTheBackEndAndClearsTheCurrentDevice) {
    HGrDevice first = CreateDevice();
    HGrDevice second = CreateDevice();
    // The first device created stays current when a second one is made.
    EXPECT_EQ(GrDeviceGetCurrentId(), DeviceId(first));
    // The test releases both devices itself, so the fixture must not hold them any longer.
    m_devices.clear();
    HandleRelease(first);
    // Releasing the current device leaves none current. The second device does not take its place
    // until GrDeviceSetCurrent is called below.
    EXPECT_FALSE(GrDeviceIsCreated());
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, GrFakeRecord(DDI_CMD_DESTROY_DEVICE, DdiCmdHeader{}));
    // Without a current device no overlay shows the frame time; the frame still ends.
    GrDeviceEndFrame(second);
    calls = GrFakeDdiTakeCalls();
    // The second device is fresh, so its pending state goes out first and the end record follows
    // in the second call, this time without a graph record before it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(GrFakeOpcodes(calls[1].bytes), Opcodes{DDI_CMD_END_FRAME});
    GrDeviceSetCurrent(second);
    EXPECT_TRUE(GrDeviceIsCreated());
    HandleRelease(second);
}

// The cursor record carries the texture's id and the hotspot; no texture removes the cursor.
TEST_F(GrTest, SetCursorSendsTheTextureAndHotspotAtOnce) {
    HGrDevice device = CreateCleanDevice();
    HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {32, 32}, 0, GR_TEXTURE_CURSOR);
    GrDeviceSetCursor(device, texture, 3, 7);
    GrDeviceSetCursor(device, nullptr, 0, 0);
    HandleRelease(texture);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    std::vector<DdiCmdSetCursor> sent;
    // The texture may cause traffic of its own, so only executions that end in a cursor record are
    // looked at. A cursor record that waited for later records would not be the last one and would
    // be missed.
    for (const GrFakeDdiCall& call : calls) {
        std::vector<uint32_t> opcodes = GrFakeOpcodes(call.bytes);
        if (!opcodes.empty() && opcodes.back() == DDI_CMD_SET_CURSOR)
            sent.push_back(GrReadRecord<DdiCmdSetCursor>(
                call.bytes, call.bytes.size() - sizeof(DdiCmdSetCursor)));
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].textureId, DDI_INVALID_ID);
    EXPECT_EQ(sent[0].hotX, 3);
    EXPECT_EQ(sent[0].hotY, 7);
    EXPECT_EQ(sent[1].textureId, DDI_INVALID_ID);
}

// The texture id of the first switch to a render target among the executions.
static uint32_t IdOfFirstTarget(const std::vector<GrFakeDdiCall>& calls) {
    for (const GrFakeDdiCall& call : calls) {
        // Records lie back to back and differ in length, so the offset has to advance by the size
        // in each header, past records of other kinds too.
        size_t offset = 0;
        for (uint32_t opcode : GrFakeOpcodes(call.bytes)) {
            if (opcode == DDI_CMD_SET_RENDER_TARGET)
                return GrReadRecord<DdiCmdSetRenderTarget>(call.bytes, offset).textureId;
            offset += GrReadRecord<DdiCmdHeader>(call.bytes, offset).size;
        }
    }
    // No switch among the executions: the answer is the same invalid id that a switch to the
    // screen carries.
    return DDI_INVALID_ID;
}

// Records queued before a switch go to the old target: the switch to a texture executes them
// first, and the switch back to the screen ends the sub-frame the texture's drawing opened.
TEST_F(GrTest, RenderTargetSwitchesKeepEachTargetsRecordsApart) {
    HGrDevice device = CreateCleanDevice();
    HGrTexture texture = GrTextureCreateRenderTarget({128, 128}, false);
    ASSERT_TRUE(texture);
    GrDeviceSetRenderTarget(device, texture, 0);
    HandleRelease(texture);   // the device draws into it until the next switch
    // The first drawing after the switch. It opens the sub-frame that the switch back has to end.
    GrDeviceClear(device, GR_CLEAR_COLOR, 0xFF00FF00);
    (void)GrDeviceExecuteQueues(device);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    // The device holds the texture while it draws into it, and only then.
    const uint32_t textureId = IdOfFirstTarget(calls);
    // The test's own handle is already released, so an id that is still valid proves that the
    // device holds a reference.
    EXPECT_TRUE(GrIdManagerIsValid(DDI_ID_TEXTURE, textureId));
    // The switch back both sends its record and drops that reference, which ends the texture's
    // life and makes the id invalid.
    GrDeviceSetRenderTarget(device, nullptr, 1);
    EXPECT_FALSE(GrIdManagerIsValid(DDI_ID_TEXTURE, textureId));
    for (GrFakeDdiCall& call : GrFakeDdiTakeCalls())
        calls.push_back(call);

    std::vector<Opcodes> executions;
    std::vector<DdiCmdSetRenderTarget> targets;
    for (const GrFakeDdiCall& call : calls) {
        // Keeps just the target switches and the clears of each execution, so that other records
        // do not disturb the comparison. Executions with neither are left out below.
        Opcodes kept;
        size_t offset = 0;
        for (uint32_t opcode : GrFakeOpcodes(call.bytes)) {
            if (opcode == DDI_CMD_SET_RENDER_TARGET)
                targets.push_back(GrReadRecord<DdiCmdSetRenderTarget>(call.bytes, offset));
            if (opcode == DDI_CMD_SET_RENDER_TARGET || opcode == DDI_CMD_CLEAR)
                kept.push_back(opcode);
            offset += GrReadRecord<DdiCmdHeader>(call.bytes, offset).size;
        }
        if (!kept.empty())
            executions.push_back(kept);
    }
    // The switch and the clear share an execution in that order, so the clear lands in the
    // texture. The switch to the screen comes in a later one.
    EXPECT_EQ(executions, (std::vector<Opcodes>{{DDI_CMD_SET_RENDER_TARGET, DDI_CMD_CLEAR},
                                                {DDI_CMD_SET_RENDER_TARGET}}));
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].textureId, textureId);
    EXPECT_EQ(targets[0].useDepth, 0u);
    EXPECT_EQ(targets[1].textureId, DDI_INVALID_ID);
    EXPECT_EQ(targets[1].useDepth, 1u);
    EXPECT_EQ(targets[0].frameOnly, 0u);
    // Back on the screen no sub-frame is open: immediate operations run again.
    EXPECT_EQ(GrDeviceValidate(device), 1u);

    // A texture that every frame draws anew says so to the back end; the screen does not.
    HGrTexture frame = GrTextureCreateRenderTarget({64, 64}, true);
    GrDeviceSetFrameTarget(device, frame, 1);
    GrDeviceSetRenderTarget(device, nullptr, 1);
    HandleRelease(frame);
    // The list still holds the two switches from the first half, which would spoil the count
    // below.
    targets.clear();
    for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
        size_t offset = 0;
        for (uint32_t opcode : GrFakeOpcodes(call.bytes)) {
            if (opcode == DDI_CMD_SET_RENDER_TARGET)
                targets.push_back(GrReadRecord<DdiCmdSetRenderTarget>(call.bytes, offset));
            offset += GrReadRecord<DdiCmdHeader>(call.bytes, offset).size;
        }
    }
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].textureId, DDI_INVALID_ID);
    EXPECT_EQ(targets[0].useDepth, 1u);
    // frameOnly follows the second argument given when the texture was created: false for the
    // first texture, true for this one.
    EXPECT_EQ(targets[0].frameOnly, 1u);
    EXPECT_EQ(targets[1].textureId, DDI_INVALID_ID);
    EXPECT_EQ(targets[1].frameOnly, 0u);
}

TEST_F(GrTest, RenderTargetSwitchesThatCannotWorkAreFaults) {
    HGrDevice device = CreateCleanDevice();
    HGrTexture texture = GrTextureCreateRenderTarget({64, 64}, true);
    // The screen cannot be chosen without its depth buffer. The pipes are escaped because
    // EXPECT_DEATH matches the text as a regular expression.
    EXPECT_DEATH(GrDeviceSetRenderTarget(device, nullptr, 0), "texture \\|\\| useDepthBuffer");
    // Inside a sub-frame the records queued so far would land in the texture.
    GrDeviceClear(device, GR_CLEAR_COLOR, 0);
    GrFakeDdiTakeCalls();
    ErrAssertSetRecordMode(true);
    GrDeviceSetRenderTarget(device, texture, 1);
    EXPECT_STREQ(ErrAssertLastRecorded(), "!ptr->InSubFrame()");
    // The refused switch sent neither its own record nor the queued clear.
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
    // Assertions are fatal again from here on, and the flush then ends the sub-frame before the
    // texture is released.
    ErrAssertSetRecordMode(false);
    GrDeviceFlush(device);
    HandleRelease(texture);
}
