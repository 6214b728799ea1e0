// The sex page of character creation drawn by the render cycle on the software device with the
// realm's art and character pieces, read back headless: each card shows its sex's character, live
// in front of the still portrait, drawn into the page's own textures every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsData.h"
#include "qv/item/ItemCli.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "tools/composite/CompositeTool.h"

namespace {

class CrSexGoldenTest : public UiArtSoftTest {
protected:
    static const CrContextProcs* ContextProcs() {
        static const CrContextProcs procs = {
            [] { return 10000u; },
            [] { return 7u; },
            [](uint32_t msgId, void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); },
            [](uint32_t, uint32_t) {},
            [](uint32_t, uint32_t) {},
            [] { return 0u; },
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
        m_propFlags = PROP_CREATE_INTERACTIVE;                 // the models deal random idles
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        UseBuiltInFontAtCell();
        CFrameFakeDecoder::Map(TextEncode(420), u"Female");
        CFrameFakeDecoder::Map(TextEncode(421), u"Male");
        static const CpsOuterProcs cps = {
            [](uint32_t, CpsSlotItemData*) { return false; },
            [] { return 2u; },
            [](const char*, uint32_t value) { return value; },
        };
        CpsSetOuterProcs(&cps);
        // The realm's pieces as the start-up files bring them: models from the archive, textures
        // by their paths.
        const std::vector<uint8_t> data = CompositeToolDataFile();
        ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
        for (uint32_t fileId : CompositeToolFileIds()) {
            std::vector<uint8_t> content = CompositeToolFileContent(fileId);
            HFile file = FileOpenIdEx(m_archive->Get(), fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
            HandleRelease(file);
            char16_t path[3];
            BuildArchiveFilePath(fileId, path);
            TestFilesAdd(path, std::move(content));
        }
        CrContextSetProcs(ContextProcs());
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, 0);
        CrContextBeginNormal(m_ctx);
        CrContextSetChapter(m_ctx, 1);
        CrContextSetProfession(m_ctx, 2);
        CrContextSetSex(m_ctx, 1);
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

    std::unique_ptr<CTestDefaultArchive> m_archive;
    CrContext* m_ctx = nullptr;
};

// The female card chosen in front, the male beside it, a second after the page opened: the
// pieces have loaded and the cards have faded in.
TEST_F(CrSexGoldenTest, TheCardsShowEachSexLive) {
    const FrameId page = FrameCreate(FRAME_ID_ROOT, FRAME_STYLE_FILL_PARENT, CHAR_CREATE_CHILD_SEX,
                                     CrSexProc, m_ctx, u"Sex");
    ASSERT_TRUE(page);
    // Each render assembles the characters whose pieces have come, as the pregame scene under the
    // page does, and clears the screen; its device frame ends as the program ends it, so that the
    // pieces' textures load. The last render is read back.
    const Coord2u capture = {kScreenW, kScreenH};
    std::vector<uint32_t> pixels(capture.x * capture.y, 0xDEADDEAD);
    const FrameId listener = Make(FRAME_ID_ROOT, PROC_A, 999);
    FrameMsgRegister(listener, FRAME_MSG_RENDER_UPDATE);
    FrameMsgRegister(listener, FRAME_MSG_RENDER_END);
    On(PROC_A, FRAME_MSG_RENDER_UPDATE, [this](const FrameMsgHdr*, void*, void*) {
        CpsProcessPending();
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF283038);
        return 0u;
    });
    On(PROC_A, FRAME_MSG_RENDER_END, [&](const FrameMsgHdr*, void*, void*) {
        GrDeviceFlush(m_device);
        EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, capture, pixels.data()), 1u);
        GrDeviceEndFrame(m_device);
        return 0u;
    });
    EvtHandlerHdr hdr = {};
    const uint32_t size[2] = {kScreenW, kScreenH};
    hdr.bytes = sizeof(size);
    FrameOnWindowSize(&hdr, size);
    for (uint32_t frame = 0; frame < 60; ++frame)
        Step(16);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                  std::filesystem::path(CR_GOLDEN_DIR) / "sex-live.png"));
}

}   // namespace
