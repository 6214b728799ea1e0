// The look pages of character creation drawn by the render cycle on the software device with the
// realm's art and the realm's character pieces, read back headless: the appearance group in its
// state with the hair style picker's cells showing live characters beside the preview doll.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsData.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "tools/composite/CompositeTool.h"
#include "tools/ini/IniWriter.h"

namespace {

constexpr uint32_t kClear = 0xFF283038;

class CrLookGoldenTest : public UiArtSoftTest {
protected:
    static inline uint32_t s_random;

    static const CrContextProcs* ContextProcs() {
        static const CrContextProcs procs = {
            [] { return 10000u; },
            [] { return s_random++ * 0x9E3779B9u; },
            [](uint32_t msgId, void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); },
            [](uint32_t, uint32_t) {},
            [](uint32_t, uint32_t) {},
            [] { return 0u; },   // no starter items: the look alone
            [](uint32_t, uint32_t, uint32_t* item) {
                *item = 0;
                return false;
            },
            [](uint32_t) { return uint32_t(ITEM_EQUIP_SLOT_NONE); },
            [](uint32_t) {},
            [](int32_t, int32_t) {},
            [](uint32_t, uint32_t) {},
            [](uint32_t) {},
            CpsGetComponentChoices,
        };
        return &procs;
    }

    void SetUp() override {
        m_archive = std::make_unique<CTestDefaultArchive>();   // before the property context
        m_propFlags = PROP_CREATE_INTERACTIVE;
        UiArtSoftTest::SetUp();
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        UseBuiltInFontAtCell();
        // The realm's forms place the pages' children; they are read from disk, past the test
        // files, whose files cannot be read as text.
        m_archive->Dir().Write("forms.ini", IniFormsFile());
        const FileDoubleOps* testFiles = FileSetDouble(nullptr);
        FrameLoadForms(m_archive->Dir().Path("forms.ini").c_str());
        FileSetDouble(testFiles);
        // The texts the pages show.
        for (auto [id, text] :
             std::initializer_list<std::pair<uint32_t, const char16_t*>>{{385, u"Head"},
                                                                         {386, u"Torso"},
                                                                         {387, u"Legs"},
                                                                         {388, u"Hands"},
                                                                         {389, u"Feet"},
                                                                         {409, u"Show helm"},
                                                                         {415, u"Hair Style"},
                                                                         {416, u"Hair Colour"},
                                                                         {417, u"Skin Colour"},
                                                                         {419, u"Face"},
                                                                         {684, u"Loading..."}})
            CFrameFakeDecoder::Map(TextEncode(id), text);
        static const CpsOuterProcs cps = {
            [](uint32_t, CpsSlotItemData*) { return false; },
            [] { return 2u; },
            [](const char*, uint32_t value) { return value; },
        };
        CpsSetOuterProcs(&cps);
        // The realm's pieces as a client stores them when they arrive.
        const std::vector<uint8_t> data = CompositeToolDataFile();
        ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
        for (uint32_t fileId : CompositeToolFileIds()) {
            const std::vector<uint8_t> content = CompositeToolFileContent(fileId);
            HFile file = FileOpenIdEx(m_archive->Get(), fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
            HandleRelease(file);
            // The textures are read by their path, which the test files serve.
            char16_t path[3];
            BuildArchiveFilePath(fileId, path);
            TestFilesAdd(path, content);
        }
        s_random = 0;
        CrContextSetProcs(ContextProcs());
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, 0);
        CrContextBeginNormal(m_ctx);
        CrContextSetChapter(m_ctx, 1);
        CrContextSetProfession(m_ctx, 2);
    }

    void TearDown() override {
        FrameDestroyChildren(FRAME_ID_ROOT);
        CpsReleaseAll();
        CpsSetOuterProcs(nullptr);
        CpsDataFree();
        CFrameFakeDecoder::Remove();
        UiArtSoftTest::TearDown();
        CrContextDestroy(m_ctx);
        CrContextSetProcs(nullptr);
        m_archive.reset();
    }

    // Renders as the event context drives it and ends each device frame, as the program does,
    // so that the pieces' textures and materials load; the top-left corner is read back at the
    // end of the last render.
    std::vector<uint32_t> RenderFrames(Coord2u capture, uint32_t frames) {
        std::vector<uint32_t> pixels(capture.x * capture.y, 0xDEADDEAD);
        const FrameId listener = Make(FRAME_ID_ROOT, PROC_A, 999);
        FrameMsgRegister(listener, FRAME_MSG_RENDER_UPDATE);
        FrameMsgRegister(listener, FRAME_MSG_RENDER_END);
        On(PROC_A, FRAME_MSG_RENDER_UPDATE, [this](const FrameMsgHdr*, void*, void*) {
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, kClear);
            return 0u;
        });
        On(PROC_A, FRAME_MSG_RENDER_END, [&](const FrameMsgHdr*, void*, void*) {
            GrDeviceFlush(m_device);
            EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, capture, pixels.data()),
                      1u);
            GrDeviceEndFrame(m_device);
            return 0u;
        });
        for (uint32_t frame = 0; frame < frames; ++frame)
            Step(16);
        return pixels;
    }

    std::unique_ptr<CTestDefaultArchive> m_archive;
    CrContext* m_ctx = nullptr;
};

TEST_F(CrLookGoldenTest, AppearancePickersShowLiveCharacters) {
    const FrameId doll = FrameCreate(FRAME_ID_ROOT, 0, 4, CrAppearanceDollProc, m_ctx, u"Doll");
    ASSERT_TRUE(doll);
    const FrameId group = FrameCreate(FRAME_ID_ROOT, 0, 0, CrAppearanceProc, m_ctx, u"Appearance");
    ASSERT_TRUE(group);
    const Vector2 pos = {0, 768 - 480}, size = {680, 480};
    FrameSetRect(group, &pos, &size);
    CrContextSetState(m_ctx, 3);
    // The cells hide all but the head's pieces; the realm's pieces carry the head's geometry on a
    // body piece, which that would hide too: here the cells show every piece.
    for (uint32_t pick = 0; pick < 4; ++pick)
        for (uint32_t cell = 0; cell < CR_APPEARANCE_CELLS; ++cell)
            FrameMsgSend(FrameGetChild(FrameGetChild(group, pick), 3 + cell),
                         GM_DOLL_MSG_HIDE_PARTS, FrameMsgWord(0), nullptr);

    // Two seconds of 16 ms frames: the cells have filled and faded in.
    const Coord2u capture = {680, 480};
    std::vector<uint32_t> pixels = RenderFrames(capture, 120);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                  std::filesystem::path(CR_GOLDEN_DIR) / "appearance.png"));
}

// The equipment colour group as state 4 opens it (the head's picker bright, the others resting)
// beside a colour grid of the creation colours at a large size, the third chosen: each swatch
// is the base cloth tone dyed with its colour.
TEST_F(CrLookGoldenTest, EquipmentColoursShowTheirDyes) {
    const FrameId group = FrameCreate(FRAME_ID_ROOT, 0, 5, CrItemColorProc, m_ctx, u"ItemColor");
    ASSERT_TRUE(group);
    const Vector2 pos = {0, 768 - 480}, size = {340, 480};
    FrameSetRect(group, &pos, &size);
    CrContextSetState(m_ctx, 4);

    std::vector<uint32_t> colors;
    for (uint32_t i = 0; const uint32_t color = ConstItemGetCreateColor(i); ++i)
        colors.push_back(color);
    ASSERT_GE(colors.size(), 3u);
    const GmCtlColorPickCreate create = {colors.data(), 0, 0, uint32_t(colors.size()), 2, 2};
    const FrameId grid = FrameCreate(FRAME_ID_ROOT, 0, 6, GmCtlColorPickProc,
                                     const_cast<GmCtlColorPickCreate*>(&create), u"Colors");
    ASSERT_TRUE(grid);
    const Vector2 gridPos = {360, 768 - 140}, gridSize = {256, 128};
    FrameSetRect(grid, &gridPos, &gridSize);

    const Coord2u capture = {640, 480};
    std::vector<uint32_t> pixels = RenderFrames(capture, 60);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                  std::filesystem::path(CR_GOLDEN_DIR) / "equipment-colors.png"));
}

}   // namespace
