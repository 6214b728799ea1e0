// Debug modes: what the back end is told, the forced colour clear, and which debug material
// stands in for an item's.
#include <vector>

#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// Setting a mode and clearing only queue commands. The hook sees them when the queues are executed
// and keeps the clears and display switches for the tests to compare.
class GrDebugTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_device = CreateCleanDevice();
        GrFakeDdiSetRecordHook([this](uint32_t, uint32_t opcode, const uint8_t* record) {
            if (opcode == DDI_CMD_CLEAR) {
                DdiCmdClear clear;
                // The record is a plain byte pointer, so it is copied out instead of being read
                // through a cast.
                memcpy(&clear, record, sizeof(clear));
                m_clears.push_back(clear);
            } else if (opcode == DDI_CMD_PERF_DISPLAY) {
                DdiCmdPerfDisplay display;
                memcpy(&display, record, sizeof(display));
                m_displays.push_back(display.on);
            }
        });
    }
    void TearDown() override {
        // The hook holds this fixture's pointer, so it is removed before anything is torn down.
        GrFakeDdiSetRecordHook(nullptr);
        GrTest::TearDown();
        // Counted after the base class has torn down: before that the device may still hold the
        // materials and textures of its debug object.
        EXPECT_EQ(GrTestMaterialCount(), 0u);   // the device took its debug object along
        EXPECT_EQ(GrTestTextureCount(), 0u);
    }

    // Selects the mode and runs a depth-only clear through the back end.
    void SelectAndClear(uint32_t mode) {
        GrDeviceSetDebugMode(m_device, mode);
        // Only depth is asked for. A mode that needs a colour clear has to add the flag and
        // replace this colour, so both show in the record.
        GrDeviceClear(m_device, GR_CLEAR_DEPTH, 0xFF112233);
        EXPECT_EQ(GrDeviceExecuteQueues(m_device), 1u);
    }

    CGrDevice& Device() { return *IGrDeviceResolve(m_device); }

    HGrDevice m_device = nullptr;
    std::vector<DdiCmdClear> m_clears;
    std::vector<uint32_t> m_displays;
};

TEST_F(GrDebugTest, ModesTellTheBackEndAndForceTheClearsTheyNeed) {
    struct Case {
        uint32_t mode;
        bool object;
        uint32_t display;
        uint32_t clearFlags, clearColor;
    };
    // Modes 2 and 3 force the colour clear, mode 1 turns on the back end's display without an
    // object, and 4 and 5 have an object but leave the clear alone. Mode 0 comes last and must
    // undo it all.
    for (const Case& c : {
             Case{2, true, 0, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0x00000080},
             Case{3, true, 0, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0x00000080},
             Case{1, false, 1, GR_CLEAR_DEPTH, 0xFF112233},   // the back end's alone
             Case{4, true, 0, GR_CLEAR_DEPTH, 0xFF112233},
             Case{5, true, 0, GR_CLEAR_DEPTH, 0xFF112233},
             Case{0, false, 0, GR_CLEAR_DEPTH, 0xFF112233},
         }) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // The fixture's lists live through the whole loop; emptied here, they hold one case's
        // records.
        m_clears.clear();
        m_displays.clear();
        SelectAndClear(c.mode);
        EXPECT_EQ(GrDeviceGetDebugMode(m_device), c.mode);
        EXPECT_EQ(Device().m_debug != nullptr, c.object);
        // Modes 0 and 1 have no object, so this also checks that a null one answers no.
        EXPECT_EQ(IGrDebugLightsAll(Device().m_debug), c.object);
        // Each selection sends exactly one display record, also when the value is 0.
        EXPECT_EQ(m_displays, std::vector<uint32_t>{c.display});
        ASSERT_EQ(m_clears.size(), 1u);
        EXPECT_EQ(m_clears[0].flags, c.clearFlags);
        EXPECT_EQ(m_clears[0].color, c.clearColor);
    }
}

TEST_F(GrDebugTest, TheModeRecordGoesToItsOwnDeviceAndAnUnknownModeChangesNothing) {
    HGrDevice other = CreateCleanDevice();
    GrDeviceSetCurrent(other);
    GrDeviceSetDebugMode(m_device, 1);
    EXPECT_EQ(GrDeviceGetDebugMode(other), 0u);
    GrFakeDdiTakeCalls();
    // The other device is current, yet its queue must hold no display record; the record waits in
    // the queue of the device that was named.
    EXPECT_EQ(GrDeviceExecuteQueues(other), 1u);
    EXPECT_TRUE(m_displays.empty());
    EXPECT_EQ(GrDeviceExecuteQueues(m_device), 1u);
    EXPECT_EQ(m_displays, std::vector<uint32_t>{1});

    // Mode 2 has an object, so a refused mode that still dropped or rebuilt it would change the
    // pointer.
    GrDeviceSetDebugMode(m_device, 2);
    CRefObject* before = Device().m_debug;
    // In record mode a failed assertion is kept for the check below and the call returns, so the
    // test can go on to see that nothing changed.
    ErrAssertSetRecordMode(true);
    GrDeviceSetDebugMode(m_device, GR_DEBUGS);
    EXPECT_STREQ(ErrAssertLastRecorded(), "debugMode < GR_DEBUGS");
    EXPECT_EQ(GrDeviceGetDebugMode(m_device), 2u);
    EXPECT_EQ(Device().m_debug, before);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 0u);   // `other` is current and has no mode
}

TEST_F(GrDebugTest, ReselectingAModeRebuildsItsObject) {
    GrDeviceSetDebugMode(m_device, 5);
    CRefObject* first = Device().m_debug;
    // The extra reference also keeps the address from being used again, without which the rebuilt
    // object could have the same pointer.
    first->AddRef();   // kept alive to tell it from the rebuilt one
    GrDeviceSetDebugMode(m_device, 5);
    EXPECT_NE(Device().m_debug, first);
    EXPECT_EQ(first->GetRefCount(), 1);   // the device let go of it
    // The last reference: the old object must go before TearDown counts the materials and
    // textures.
    first->DecRef();
    EXPECT_EQ(GrDeviceGetDebugMode(m_device), 5u);
}

TEST_F(GrDebugTest, DebugMaterialsStandInByTheItemsFlags) {
    // Each entry's ids identify it; the item's flags pick the entry.
    auto choose = [this](uint32_t definitionFlags, uint32_t materialFlags) {
        // Values that the call has to overwrite; both ids and both flag words are passed by
        // pointer, and the changed material flags are read back.
        uint32_t definitionId = 0xFFFF, collageId = 0xFFFF;
        IGrDebugChooseMaterial(Device().m_debug, &definitionId, &definitionFlags, &collageId,
                               &materialFlags);
        return std::vector<uint32_t>{definitionId, collageId, materialFlags & 0x180};
    };

    GrDeviceSetDebugMode(m_device, 2);
    // In mode 2 the result always has 0x100 and takes over the item's 0x80: 0 gives 0x100, 0x80
    // gives 0x180.
    std::vector<uint32_t> plain = choose(0, 0), noCull = choose(0, 0x80);
    EXPECT_EQ(plain[2], 0x100u);
    EXPECT_EQ(noCull[2], 0x180u);
    EXPECT_EQ(choose(GR_SHADER_TRANSLUCENT, 0x20000), plain);   // pairs are a mode-5 matter
    EXPECT_EQ(plain[1], noCull[1]);                             // one texture under both

    GrDeviceSetDebugMode(m_device, 5);
    struct Case {
        uint32_t definitionFlags, materialFlags;
        uint32_t pair, second;
    };
    // In mode 5 the flags pick one of three pairs: 0 by default, 1 for translucent, 2 for 0x20000
    // or 0x40000, which win over translucent. 0x80 picks the second of the pair, so 0x40080 on a
    // translucent item gives pair 2, second 1.
    std::vector<std::vector<uint32_t>> seen;
    for (const Case& c :
         {Case{0, 0, 0, 0}, Case{0, 0x80, 0, 1}, Case{GR_SHADER_TRANSLUCENT, 0, 1, 0},
          Case{GR_SHADER_TRANSLUCENT, 0x80, 1, 1}, Case{0, 0x20000, 2, 0},
          Case{GR_SHADER_TRANSLUCENT, 0x40080, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "pair " << c.pair << " second " << c.second);
        std::vector<uint32_t> got = choose(c.definitionFlags, c.materialFlags);
        EXPECT_EQ(got[2], c.second ? 0x180u : 0x100u);
        seen.push_back(got);
    }
    // Six different materials, one per texture.
    for (size_t a = 0; a < seen.size(); ++a)
        for (size_t b = a + 1; b < seen.size(); ++b)
            EXPECT_NE(seen[a][1], seen[b][1]) << a << " " << b;
}

}   // namespace
