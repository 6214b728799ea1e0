// The message boxes' shared image list inside a live event context: each box's icon shows the
// image its style chooses, a new list replaces the old one, and the context's quit releases it.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Handle.h"
#include "engine/controls/CtlImg.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/tests/EventFixture.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

namespace {

class DlgMsgImageListTest : public EventContextTest {
public:
    static inline HGrDevice s_device = nullptr;
    static inline std::vector<uint32_t> s_quitCounts;   // handle records at the quit handlers

    void SetUp() override {
        GrFakeDdiInstall();
        EventContextTest::SetUp();
        s_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(s_device);
        GrDeviceValidate(s_device);
        s_quitCounts.clear();
    }
    void TearDown() override {
        EventContextTest::TearDown();
        HandleRelease(s_device);
        s_device = nullptr;
        GrFakeDdiRemove();
    }

    // The frame system on the context's thread, drawing with the built-in font.
    static void StartFrames() {
        FrameInitialize(s_device);
        FrameRectSetScreen(800, 600, 1);
        const uint32_t extents[2] = {10, 10};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
    }
    static HFrameImageList ThreeImages() {
        const uint32_t dims[2] = {16, 16};
        HFrameImageList list = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 3);
        EXPECT_TRUE(list);
        for (uint32_t i = 0; i < 3; ++i)
            FrameImgListNewIndex(list);
        return list;
    }
    // The material the frame drew its image with, after layout and content.
    static CIGrMaterial* DrawnMaterial(FrameId frame) {
        FrameLayoutUpdate();
        FrameContentUpdate(0.016f);
        for (const std::vector<HGrModel>& layer : FrameGet(frame)->m_content.m_layers) {
            if (!layer.empty())
                return IGrModelFromHandle(layer[0])->Submodel(0).material;
        }
        return nullptr;
    }
    // An image control showing the list's image as the reference.
    static CIGrMaterial* ReferenceMaterial(HFrameImageList list, uint32_t index) {
        Vector2 texDims = {};
        Vector2 texPos = {};
        HGrMaterial material = FrameImgListGetImage(list, index, &texDims, &texPos);
        CtlImgImage image = {material, texDims.x, texDims.y, texPos.x, texPos.y, 16, 16};
        FrameId reference = FrameCreate(FRAME_ID_ROOT, 0, 0, CtlImgProc, &image, nullptr);
        HandleRelease(material);
        const Vector2 pos = {0, 0};
        const Vector2 size = {16, 16};
        FrameSetRect(reference, &pos, &size);
        CIGrMaterial* drawn = DrawnMaterial(reference);
        FrameDestroy(reference);
        return drawn;
    }
    static void CountHandles(const EvtHandlerHdr*, const void*) {
        s_quitCounts.push_back(HandleGetAllocCount());
    }
};

}   // namespace

TEST_F(DlgMsgImageListTest, IconsShowTheStylesImageUntilTheContextQuits) {
    static uint32_t s_quitHandlers = 0;
    s_onCreate = [] {
        StartFrames();
        EventContext* context = EventContextGetActive();
        const uint32_t handlers = EventTestCountHandlers(context, EVENT_QUIT);

        HFrameImageList first = ThreeImages();
        DlgMsgSetImageList(first);
        HandleRelease(first);   // the boxes keep their own
        EventRegisterHandler(EVENT_QUIT, CountHandles, 0);
        HFrameImageList second = ThreeImages();
        DlgMsgSetImageList(second);   // runs after CountHandles from now on
        EventRegisterHandler(EVENT_QUIT, CountHandles, 0);
        s_quitHandlers = EventTestCountHandlers(context, EVENT_QUIT) - handlers;

        struct Case {
            uint32_t styles;
            uint32_t image;
        };
        for (const Case& c :
             {Case{DLG_MSG_STYLE_ICON_0, 0}, Case{DLG_MSG_STYLE_ICON_1, 1},
              Case{DLG_MSG_STYLE_ICON_2, 2}, Case{DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1, 0},
              Case{DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_0, 2}}) {
            SCOPED_TRACE(testing::Message() << "styles " << std::hex << c.styles);
            FrameId box = FrameCreate(FRAME_ID_ROOT, c.styles, 0, DlgMsgProc, nullptr, nullptr);
            const Vector2 pos = {100, 100};
            const Vector2 size = {400, 200};
            FrameSetRect(box, &pos, &size);
            CIGrMaterial* drawn = DrawnMaterial(FrameGetChild(box, DLG_MSG_CHILD_ICON));
            FrameDestroy(box);
            ASSERT_TRUE(drawn);
            EXPECT_EQ(drawn, ReferenceMaterial(second, c.image));
            EXPECT_NE(drawn, ReferenceMaterial(second, (c.image + 1) % 3));
        }
        HandleRelease(second);
    };
    Create();
    Step();
    EXPECT_EQ(s_quitHandlers, 3u);   // one of the boxes', however often the list was set

    EventQuit();
    for (uint32_t i = 0; i < 10 && EventTestGetContextCount(); ++i)
        Step(16, 1 + i % 2);
    // Between the two counters the boxes' list went, and with its last reference its pages.
    ASSERT_EQ(s_quitCounts.size(), 2u);
    EXPECT_GT(s_quitCounts[0], s_quitCounts[1]);
}

TEST(DlgMsgImageListDeathTest, ANullListIsFatal) {
    EXPECT_DEATH(DlgMsgSetImageList(nullptr), "imageList");
}
