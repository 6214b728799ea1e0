// The tooltip classes: their width limits by style, and the content tip that rebuilds its text
// only when its content asks, from the broadcasts it registered for.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/CtlTextMl.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

constexpr uint32_t kAsked = FRAME_MSG_BROADCAST_FIRST + 0x500, kNotAsked = kAsked + 1;

std::u16string ChildText(FrameId tip) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// A content whose text is a counter; it asks for a rebuild on every other asked broadcast.
struct CCounterContent : UiTipContent {
    static inline int s_live = 0, s_messages = 0;
    CCounterContent() { ++s_live; }
    ~CCounterContent() override { --s_live; }
    const char16_t* GetText() override {
        m_text = u"count " + std::u16string(1, char16_t(u'0' + m_rebuilds));
        return m_text.c_str();
    }
    uint32_t OnMessage(const FrameMsgHdr* hdr, void*, void*) override {
        if (hdr->msgId != kAsked && hdr->msgId != kNotAsked)
            return 0;
        ++s_messages;
        if (++m_seen % 2)
            return 0;
        ++m_rebuilds;
        return 1;
    }
    void GetMessageIds(TArray<uint32_t>* ids) override { ids->Add(kAsked); }
    int m_seen = 0, m_rebuilds = 0;
    std::u16string m_text;
};

struct CCounterParam : UiTipFactoryParam {
    int extra;
};

class UiTipTest : public UiCtlTest {};

TEST_F(UiTipTest, WidthIsLimitedByTheTipStyles) {
    // A line far wider than any limit: the text wraps to the tip's width.
    std::u16string line;
    for (int i = 0; i < 120; ++i)
        line += u"word ";
    struct Case {
        uint32_t styles;
        float limit;
    };
    for (const Case& c :
         {Case{0, 400}, Case{UI_TIP_STYLE_NARROW, 200}, Case{UI_TIP_STYLE_WIDE, 600},
          Case{UI_TIP_STYLE_NARROW | UI_TIP_STYLE_WIDE, 200}}) {
        SCOPED_TRACE(c.styles);
        FrameId tip = FrameCreate(m_parent, c.styles, 1, UiTipTextProc,
                                  const_cast<char16_t*>(line.c_str()), nullptr);
        ASSERT_TRUE(tip);
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
        EXPECT_EQ(ChildText(tip), line);
        // The skin's borders come on top of the text's width.
        const RectF insets = FrameGetInsets(tip);
        const float borders = insets.x0 + insets.x1;
        const Vector2 offered = {800, 600};
        const Vector2 size = FrameGetIdealSize(tip, &offered);
        EXPECT_LE(size.x, c.limit + borders);
        EXPECT_GT(size.x, c.limit + borders - 40);
        // A narrower offer wins over the limit.
        const Vector2 narrow = {150, 600};
        EXPECT_LE(FrameGetIdealSize(tip, &narrow).x, 150 + borders);
        FrameDestroy(tip);
    }
}

TEST_F(UiTipTest, ContentTipRebuildsOnlyWhenItsContentAsks) {
    CCounterContent::s_messages = 0;
    CCounterParam param = {};
    param.factory = [](const UiTipFactoryParam* p) -> UiTipContent* {
        EXPECT_EQ(static_cast<const CCounterParam*>(p)->extra, 7);   // the whole record arrives
        return new CCounterContent();
    };
    param.extra = 7;
    FrameId tip = FrameCreate(m_parent, 0, 1, UiTipFactoryProc, &param, nullptr);
    ASSERT_TRUE(tip);
    EXPECT_EQ(CCounterContent::s_live, 1);
    EXPECT_EQ(ChildText(tip), u"count 0");

    FrameMsgBroadcast(kNotAsked, nullptr, nullptr);   // never reaches it
    EXPECT_EQ(CCounterContent::s_messages, 0);
    FrameMsgBroadcast(kAsked, nullptr, nullptr);   // the content declines
    EXPECT_EQ(ChildText(tip), u"count 0");
    FrameMsgBroadcast(kAsked, nullptr, nullptr);
    EXPECT_EQ(ChildText(tip), u"count 1");
    EXPECT_EQ(CCounterContent::s_messages, 2);

    FrameDestroy(tip);
    EXPECT_EQ(CCounterContent::s_live, 0);
}

TEST_F(UiTipTest, TipsWithoutTheirParameterDie) {
    EXPECT_DEATH(FrameCreate(m_parent, 0, 1, UiTipTextProc, nullptr, nullptr), "msg.createParam");
    UiTipFactoryParam empty = {};
    EXPECT_DEATH(FrameCreate(m_parent, 0, 1, UiTipFactoryProc, &empty, nullptr),
                 "createParam.factory");
}

}   // namespace
