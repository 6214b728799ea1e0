// engine/frame/tests/FrameCursorTest.cpp: which picture the cursor shows, the show counter and the
// hand-over of the hardware cursor, read from the cursor records the device receives.
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

class FrameCursorTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        FrameCtx().m_device = m_device;
        // Tell the system pictures apart by their hotspots.
        for (uint32_t i = 0; i < FRAME_CURSORS; ++i) {
            FrameSetSysCursorIndex(i);   // makes the pictures
            Cursor().s_sysArt[i].hotX = int32_t(i);
        }
        FrameSetSysCursorIndex(0);
        FrameCursorUpdate();
        GrFakeDdiTakeCalls();
    }

    void TearDown() override {
        FrameCtx().m_device = nullptr;
        FrameDrawTest::TearDown();
    }

    static CFrameCursorState& Cursor() { return FrameCtx().m_cursor; }

    // The cursor records sent since the last call: {texture sent, hotX}.
    std::vector<std::pair<bool, int32_t>> Sent() {
        std::vector<std::pair<bool, int32_t>> sent;
        for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
            std::vector<uint32_t> opcodes = GrFakeOpcodes(call.bytes);
            if (opcodes.empty() || opcodes.back() != DDI_CMD_SET_CURSOR)
                continue;
            auto record = GrReadRecord<DdiCmdSetCursor>(
                call.bytes, call.bytes.size() - sizeof(DdiCmdSetCursor));
            sent.emplace_back(record.textureId != DDI_INVALID_ID, record.hotX);
        }
        return sent;
    }
};

using Sends = std::vector<std::pair<bool, int32_t>>;

// Over a frame without a picture of its own the arrow (system picture 0) shows, never the chosen
// system cursor; the chosen one shows only over no frame.
TEST_F(FrameCursorTest, ActivePictureFollowsTheMouseFocus) {
    FrameId plain = Make(FRAME_ID_ROOT, PROC_A);
    FrameId own = Make(FRAME_ID_ROOT, PROC_B);
    FrameSetSysCursor(own, 4);
    FrameSetSysCursorIndex(2);
    struct Case {
        FrameId focus;
        int32_t hotX;
    } cases[] = {{0, 2}, {plain, 0}, {own, 4}, {0, 2}};
    for (const Case& c : cases) {
        FrameCursorActivate(c.focus ? FrameGet(c.focus) : nullptr);
        FrameCursorUpdate();
        EXPECT_EQ(Sent(), (Sends{{true, c.hotX}})) << c.focus;
        FrameCursorUpdate();   // handed over once
        EXPECT_TRUE(Sent().empty());
    }
}

// Clearing or destroying the frame whose picture shows falls back without a dangling picture.
TEST_F(FrameCursorTest, ClearingOrDestroyingTheShownPictureFallsBack) {
    FrameSetSysCursorIndex(3);
    FrameId id = Make(FRAME_ID_ROOT, PROC_A);
    FrameSetSysCursor(id, 5);
    FrameCursorActivate(FrameGet(id));
    FrameClearCursor(id);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 0}}));
    FrameSetSysCursor(id, 5);   // in use and new: shows at once
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 5}}));
    FrameDestroy(id);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 3}}));
}

// Hides and shows nest; only the first hide removes the device cursor and the picture comes back
// once as many shows as hides were made.
TEST_F(FrameCursorTest, ShowCounterNests) {
    FrameShowCursor(0);
    FrameShowCursor(0);
    EXPECT_EQ(Sent(), (Sends{{false, 0}}));
    FrameShowCursor(1);
    FrameCursorUpdate();
    EXPECT_TRUE(Sent().empty());
    FrameShowCursor(1);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 0}}));
}

// Frames naming one cursor file share one loaded texture, each with its own hotspot.
TEST_F(FrameCursorTest, OneFileIsLoadedOnce) {
    FrameId a = Make(FRAME_ID_ROOT, PROC_A);
    FrameId b = Make(FRAME_ID_ROOT, PROC_B);
    FrameSetCursor(a, u"hand.tga", 1, 1);
    FrameSetCursor(b, u"hand.tga", 2, 2);
    FrameSetCursorFile(a, u"hand.tga");
    EXPECT_EQ(Cursor().m_textures.size(), 1u);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 2}}));
}

}   // namespace
