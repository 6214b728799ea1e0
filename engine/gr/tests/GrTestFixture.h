// engine/gr/tests/GrTestFixture.h: a renderer test on the recording back end, with the counters
// and transform stacks as at start-up, and helpers to read recorded command streams.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

// The record at byte `offset` of a recorded buffer.
template <typename T>
T GrReadRecord(const std::vector<uint8_t>& bytes, size_t offset = 0) {
    T record = {};
    if (offset + sizeof(T) <= bytes.size())
        memcpy(&record, bytes.data() + offset, sizeof(T));
    return record;
}

// The records of one opcode in every buffer the fake back end took since it was last asked, in
// order.
template <typename T>
std::vector<T> GrFakeTakeRecords(uint32_t opcode) {
    std::vector<T> records;
    for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
        size_t offset = 0;
        for (uint32_t recorded : GrFakeOpcodes(call.bytes)) {
            auto header = GrReadRecord<DdiCmdHeader>(call.bytes, offset);
            if (recorded == opcode)
                records.push_back(GrReadRecord<T>(call.bytes, offset));
            offset += header.size;
        }
    }
    return records;
}

// The 32-bit texel at (x, y) of a texture's top level; 0xDEADBEEF when the texture keeps no bits.
inline uint32_t GrTestTexel(HGrTexture texture, uint32_t x, uint32_t y) {
    uint32_t format, levels;
    Coord2u dims;
    uint8_t* const* bits;
    if (!GrTextureGetInfo(texture, &format, &dims, &levels, &bits))
        return 0xDEADBEEF;
    return reinterpret_cast<const uint32_t*>(bits[0])[y * dims.x + x];
}

class GrTest : public testing::Test {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        GrTestResetPerf();
        GrTestResetTransforms();
    }

    void TearDown() override {
        for (HGrDevice device : m_devices)
            HandleRelease(device);
        ErrAssertSetRecordMode(false);
        GrFakeDdiRemove();
    }

    // A device on the fake, released at the end of the test; the creation call is taken.
    HGrDevice CreateDevice() {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        EXPECT_TRUE(device);
        if (device)
            m_devices.push_back(device);
        GrFakeDdiTakeCalls();
        return device;
    }

    // A device whose pending state has been applied, so that nothing is queued or dirty.
    HGrDevice CreateCleanDevice() {
        HGrDevice device = CreateDevice();
        EXPECT_EQ(GrDeviceValidate(device), 1u);
        GrFakeDdiTakeCalls();
        return device;
    }

    static uint32_t DeviceId(HGrDevice device) {
        GrDeviceSetCurrent(device);
        return GrDeviceGetCurrentId();
    }

    std::vector<HGrDevice> m_devices;
};

// A renderer test on a clock the test moves: the thread runs an interactive property context of
// its own whose clock starts at 2001-01-01 and moves only by TimeAdvanceMs.
class GrClockTest : public GrTest {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
        GrTest::SetUp();
    }

    void TearDown() override {
        GrTest::TearDown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};
