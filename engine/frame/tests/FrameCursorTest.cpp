// engine/frame/tests/FrameCursorTest.cpp: which picture the cursor shows, the show counter and the
// hand-over of the hardware cursor, read from the cursor records the device receives.
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

class FrameCursorTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        GrFakeDdiSetAdapter(m_adapterFlags, 0, u"");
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

    uint32_t m_adapterFlags = 0x40;   // the device shows a hardware cursor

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
    FrameCursorUpdate();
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

// A new picture for the system cursor in use reaches the device with its hotspot.
TEST_F(FrameCursorTest, SystemPictureFromAFileReplacesTheShownOne) {
    FrameSetSysCursorIndex(2);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 2}}));
    FrameSetSysCursorArt(2, u"resize.tga", 4, 6);
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 4}}));
    EXPECT_EQ(Cursor().s_sysArt[2].hotY, 6);
}

TEST_F(FrameCursorTest, MisuseIsAnAssertion) {
    FrameId id = Make(FRAME_ID_ROOT, PROC_A);
    EXPECT_DEATH(FrameSetSysCursorArt(FRAME_CURSORS, u"a.tga", 0, 0), "cursor < FRAME_CURSORS");
    EXPECT_DEATH(FrameSetSysCursorArt(0, nullptr, 0, 0), "filename");
    EXPECT_DEATH(FrameSetSysCursor(id, FRAME_CURSORS), "cursor < arrsize\\(s_sysArt\\)");
    EXPECT_DEATH(FrameSetCursorTexture(id, nullptr), "texture");
    EXPECT_DEATH(FrameSetCursorFile(0, u"a.tga"), "frameId");
}

// The built-in arrow, read back from the system picture and decoded: the head's triangle, the base
// row and a two-pixel tail edged in black; every other pixel transparent.
TEST_F(FrameCursorTest, ArrowDecodesToItsPixels) {
    static const char* const s_arrow[] = {
        "b",         "bb",         "bwb",         "bwwb",       "bwwwb",       "bwwwwb",
        "bwwwwwb",   "bwwwwwwb",   "bwwwwwwwb",   "bwwwwwwwwb", "bwwwwwwwwwb", "bwwwwwwbbbbb",
        "wwb",       "bwwb",       " bwwb",       "  bwwb",     "   bwwb",     "    bwwb",
        "     bwwb", "      bwwb", "       bwwb",
    };
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    uint8_t* const* bits = nullptr;
    ASSERT_TRUE(GrTextureGetInfo(Cursor().s_sysArt[0].m_texture, &format, &dims, &levels, &bits));
    ASSERT_EQ(format, uint32_t(GR_FORMAT_DXT1));
    ASSERT_EQ(dims.x, 32u);
    ASSERT_EQ(dims.y, 32u);
    std::vector<uint32_t> argb(32 * 32);
    uint8_t* dest = reinterpret_cast<uint8_t*>(argb.data());
    ImgBlt(&dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, GR_FORMAT_DXT1, nullptr,
           dims, 1, 0, nullptr);
    for (uint32_t y = 0; y < 32; ++y) {
        std::string row = y < std::size(s_arrow) ? s_arrow[y] : "";
        for (uint32_t x = 0; x < 32; ++x) {
            char want = x < row.size() ? row[x] : ' ';
            uint32_t pixel = argb[y * 32 + x];
            char got = (pixel >> 24) == 0     ? ' '
                       : pixel == 0xff000000u ? 'b'
                       : pixel == 0xffffffffu ? 'w'
                                              : '?';
            EXPECT_EQ(got, want) << "x=" << x << " y=" << y;
        }
    }
}

// The device's capability bit chooses between handing the picture to the device and drawing it.
class FrameCursorSoftwareTest : public FrameCursorTest {
protected:
    void SetUp() override {
        m_adapterFlags = 0;
        FrameCursorTest::SetUp();
    }

    // Where the hotspot's pixel centre lies on the screen, in frame units.
    static Vector2 Hotspot(int32_t hotX, int32_t hotY) {
        uint32_t count = 0;
        const GrMatrix* world =
            FrameDrawTest::Model(Cursor().s_swCursorModel)->SubmodelTransforms(0, &count);
        EXPECT_EQ(count, 1u);
        float pixel = FrameGetUnitsPerPixel();
        return {world->m[0][3] + (float(hotX) + 0.5f) * pixel,
                world->m[1][3] + (32.0f - float(hotY) - 0.5f) * pixel};
    }
};

TEST_F(FrameCursorTest, HardwareDeviceGetsThePictureAndNoQuad) {
    EXPECT_EQ(Cursor().s_swCursorModel, nullptr);
    FrameId own = Make(FRAME_ID_ROOT, PROC_A);
    FrameSetSysCursor(own, 4);
    FrameCursorActivate(FrameGet(own));
    FrameCursorUpdate();
    EXPECT_EQ(Sent(), (Sends{{true, 4}}));
    FrameCursorDraw(0.016f);
    GrDeviceFlush(m_device);
    EXPECT_TRUE(GrFakeDdiTakeDrawn().empty());
}

TEST_F(FrameCursorSoftwareTest, QuadIsDrawnWhileVisibleAndTheDeviceGetsNothing) {
    ASSERT_NE(Cursor().s_swCursorModel, nullptr);
    struct Case {
        uint32_t show;   // a show or hide before the render steps
        size_t drawn;
    } cases[] = {{0, 0}, {1, 1}, {1, 1}};
    for (const Case& c : cases) {
        FrameShowCursor(c.show);
        FrameCursorDraw(0.016f);
        GrDeviceFlush(m_device);
        FrameCursorUpdate();
        EXPECT_EQ(GrFakeDdiTakeDrawn().size(), c.drawn) << c.show;
        EXPECT_TRUE(Sent().empty());
    }
}

// The hotspot stays on the cursor point through moves, a change of picture and window resizes
// that change the size of a pixel in frame units.
TEST_F(FrameCursorSoftwareTest, QuadKeepsItsHotspotOnTheCursorOverAResize) {
    Cursor().s_sysArt[3].hotY = 7;
    FrameId own = Make(FRAME_ID_ROOT, PROC_A);
    FrameSetSysCursor(own, 3);   // hotspot (3, 7)
    FrameCursorActivate(FrameGet(own));
    FrameCursorMove(0.25f, 0.5f);
    struct Case {
        uint32_t width, height;
    } cases[] = {{800, 600}, {640, 480}, {1600, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const uint32_t size[2] = {c.width, c.height};
        EvtHandlerHdr hdr = {};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        Vector2 screen = FrameGetScreenSize();
        Vector2 hot = Hotspot(3, 7);
        EXPECT_NEAR(hot.x, 0.25f * screen.x, 1e-3f);
        EXPECT_NEAR(hot.y, 0.5f * screen.y, 1e-3f);
        FrameCursorMove(0.75f, 0.125f);
        hot = Hotspot(3, 7);
        EXPECT_NEAR(hot.x, 0.75f * screen.x, 1e-3f);
        EXPECT_NEAR(hot.y, 0.125f * screen.y, 1e-3f);
        FrameCursorMove(0.25f, 0.5f);
    }
    FrameCursorActivate(nullptr);   // the chosen system cursor: picture 0, hotspot (0, 0)
    Vector2 screen = FrameGetScreenSize();
    Vector2 hot = Hotspot(0, 0);
    EXPECT_NEAR(hot.x, 0.25f * screen.x, 1e-3f);
    EXPECT_NEAR(hot.y, 0.5f * screen.y, 1e-3f);
}

}   // namespace
