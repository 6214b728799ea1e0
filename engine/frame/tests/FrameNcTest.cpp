#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// A window at (100, 100) sized 100 on the 800 by 600 screen (one unit per pixel); the element
// its hit test answers is set by the test. Message 41 is recorded as "click/track mask".
class FrameNcTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        On(PROC_A, FRAME_MSG_FRAME_HIT, [this](const FrameMsgHdr*, void* payload, void*) {
            auto* hit = static_cast<FrameMsgHitTest*>(payload);
            if (*hit->result)
                *hit->result = m_element;
            return 0u;
        });
        On(PROC_A, FRAME_MSG_NC_STATE, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* msg = static_cast<const FrameMsgNcState*>(payload);
            m_states.push_back(std::to_string(msg->clickElement) + "/" +
                               std::to_string(msg->trackElement) + " " +
                               std::to_string(msg->changed));
            return 0u;
        });
        m_frame = Window(0, PROC_A, {100, 100}, {100, 100});
        Update();
    }
    static EventMouse Evt(float x, float y, uint32_t button, uint32_t buttons) {
        return EventMouse{button, 0, x / 800.0f, y / 600.0f, buttons, 0};
    }
    // Hover, press, drag by (dx, dy) pixels, release; the window's rectangle after it.
    RectF Drag(uint32_t element, float dx, float dy) {
        m_element = element;
        FrameMouseMove(Evt(150, 150, BUTTONS, 0));
        FrameMouseDown(Evt(150, 150, 0, 1));
        FrameMouseMove(Evt(150 + dx, 150 + dy, BUTTONS, 1));
        Update();
        RectF rect = FrameGetFrameRect(m_frame);
        FrameMouseUp(Evt(150 + dx, 150 + dy, 0, 0));
        return rect;
    }
    std::vector<std::string> Messages(uint32_t first, uint32_t last) {
        std::vector<std::string> out;
        for (const std::string& line : TakeLog()) {
            uint32_t msg = uint32_t(std::stoul(line.substr(2)));
            if (msg >= first && msg <= last)
                out.push_back(line.substr(0, line.find(' ', 2)));
        }
        return out;
    }

    FrameId m_frame = 0;
    uint32_t m_element = 1;
    std::vector<std::string> m_states;
};
}   // namespace

TEST_F(FrameNcTest, TitleMovesTheFrameOnlyPastTheThresholdAndThenByTheWholeMovement) {
    m_element = 12;
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseDown(Evt(150, 150, 0, 1));
    TakeLog();
    FrameMouseMove(Evt(153, 150, BUTTONS, 1));
    Update();
    ExpectRectF(FrameGetFrameRect(m_frame), {100, 100, 200, 200});
    EXPECT_THAT(Messages(FRAME_MSG_MOVE_BEGIN, FRAME_MSG_RESIZE_END), IsEmpty());
    FrameMouseMove(Evt(155, 147, BUTTONS, 1));
    Update();
    ExpectRectF(FrameGetFrameRect(m_frame), {105, 97, 205, 197});
    EXPECT_TRUE(FrameGet(m_frame)->m_state & FRAME_STATE_MOVING);
    EXPECT_THAT(Messages(FRAME_MSG_MOVE_BEGIN, FRAME_MSG_RESIZE_END), ElementsAre("A 56"));
    FrameMouseUp(Evt(155, 147, 0, 0));
    EXPECT_THAT(Messages(FRAME_MSG_MOVE_BEGIN, FRAME_MSG_RESIZE_END), ElementsAre("A 57"));
    EXPECT_FALSE(FrameGet(m_frame)->m_state & FRAME_STATE_MOVING);
    // Hovered title, held title, released over it.
    EXPECT_THAT(m_states, ElementsAre("0/12 4097", "12/12 4097", "0/12 4097"));
}

TEST_F(FrameNcTest, BorderResizesWithinTheMinimumAndTheFrameLimits) {
    struct Case {
        uint32_t element;
        float dx, dy;
        int16_t minWidth, maxHeight;
        RectF want;
    };
    const Case cases[] = {
        {11, 50, 0, 0, 0, {150, 100, 200, 200}},    // left edge in by 50
        {11, 95, 0, 0, 0, {190, 100, 200, 200}},    // stops at 10 units
        {11, 95, 0, 30, 0, {170, 100, 200, 200}},   // or at the default size
        {9, 50, 0, 0, 0, {100, 100, 250, 200}},     // right edge out
        {8, 0, 20, 0, 0, {100, 100, 200, 220}},     // top edge up
        {8, 0, 20, 0, 110, {100, 100, 200, 210}},   // up to the maximum
        {10, 0, 20, 0, 0, {100, 120, 200, 200}},    // bottom edge up
        {6, 20, -20, 0, 0, {100, 80, 220, 200}},    // bottom-right corner out
    };
    for (const Case& c : cases) {
        const int32_t defaults[2] = {c.minWidth, 0};
        const int32_t limits[2] = {0, c.maxHeight};
        FrameSetDefaultSize(m_frame, defaults);
        FrameSetMaxSize(m_frame, limits);
        Vector2 pos = {100, 100}, size = {100, 100};
        FrameSetRect(m_frame, &pos, &size);
        Update();
        TakeLog();
        ExpectRectF(Drag(c.element, c.dx, c.dy), c.want);
        EXPECT_THAT(Messages(FRAME_MSG_MOVE_BEGIN, FRAME_MSG_RESIZE_END),
                    ElementsAre("A 58", "A 59"))
            << c.element;
    }
}

// The element under the mouse, or the one held, picks the system cursor: the edges' and corners'
// arrows, the plain one elsewhere; the client area and leaving the frame give the plain one back.
TEST_F(FrameNcTest, ElementsChooseTheSystemCursor) {
    const uint32_t& chosen = FrameCtx().m_cursor.s_curSysCursor;
    struct Case {
        uint32_t element;
        uint32_t cursor;
    };
    const Case cases[] = {{4, 5},  {5, 4},  {6, 5},  {7, 4}, {8, 3}, {9, 2},
                          {10, 3}, {11, 2}, {12, 0}, {2, 0}, {1, 0}};
    for (const Case& c : cases) {
        m_element = c.element;
        FrameMouseMove(Evt(150, 150, BUTTONS, 0));
        EXPECT_EQ(chosen, c.cursor) << c.element;
    }
    m_element = 9;
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseDown(Evt(150, 150, 0, 1));
    m_element = 1;
    FrameMouseMove(Evt(160, 150, BUTTONS, 1));   // a held border keeps its cursor
    EXPECT_EQ(chosen, 2u);
    FrameMouseUp(Evt(160, 150, 0, 0));
    EXPECT_EQ(chosen, 0u);
    m_element = 8;
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseMove(Evt(700, 500, BUTTONS, 0));   // off the frame
    EXPECT_EQ(chosen, 0u);
}

TEST_F(FrameNcTest, CloseElementClosesOnlyWhenReleasedOverIt) {
    m_element = 2;
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseDown(Evt(150, 150, 0, 1));
    m_element = 1;
    FrameMouseUp(Evt(150, 150, 0, 0));
    EXPECT_TRUE(FrameIsValid(m_frame));
    m_element = 2;
    FrameMouseMove(Evt(151, 150, BUTTONS, 0));
    FrameMouseDown(Evt(151, 150, 0, 1));
    TakeLog();
    FrameMouseUp(Evt(151, 150, 0, 0));
    EXPECT_FALSE(FrameIsValid(m_frame));
    std::vector<std::string> log = TakeLog();
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0)
                return int(i);
        }
        return -1;
    };
    ASSERT_GE(at("A 7 "), 0);
    EXPECT_LT(at("A 7 "), at("A 47"));
    EXPECT_LT(at("A 47"), at("A 11 "));
}

namespace {
// Decodes wait until the test delivers them; a decoded text is the coded string marked with the
// font generation it was decoded in, so a text decoded again shows it.
struct CNcDecodes {
    struct Pending {
        FFrameTextResult result;
        uintptr_t param;
        std::u16string coded;
    };
    std::vector<Pending> pending;
    char16_t generation = u'0';
};
CNcDecodes& NcDecodes() {
    static CNcDecodes s_decodes;
    return s_decodes;
}
const FrameTextDecoder s_ncDecoder = {
    [](const char16_t* coded, FFrameTextResult result, uintptr_t param) {
        NcDecodes().pending.push_back({result, param, coded});
    },
    [](FFrameTextResult result, uintptr_t param) {
        std::erase_if(NcDecodes().pending, [&](const CNcDecodes::Pending& p) {
            return p.result == result && p.param == param;
        });
    },
};

class FrameNcTextTest : public FrameNcTest {
protected:
    void SetUp() override {
        FrameNcTest::SetUp();
        NcDecodes() = CNcDecodes{};
        FrameTextSetDecoder(&s_ncDecoder);
    }
    void TearDown() override {
        FrameNcTest::TearDown();
        FrameTextSetDecoder(nullptr);
    }
    static size_t Deliver() {
        std::vector<CNcDecodes::Pending> pending;
        pending.swap(NcDecodes().pending);
        for (const CNcDecodes::Pending& p : pending)
            p.result(p.param, (p.coded + u"#" + NcDecodes().generation).c_str());
        return pending.size();
    }
};
}   // namespace

// Set texts read "" until their decode arrives; then the frame's layers are rebuilt with it, and
// the frame's procedures never hear the decode as message 54.
TEST_F(FrameNcTextTest, TextsReadEmptyUntilDecodedThenTheFrameIsRedrawn) {
    FrameId plain = Make(FRAME_ID_ROOT, PROC_B);
    FrameSetTitle(m_frame, u"Inventory");
    FrameSetHotkeyText(m_frame, u"I");
    Update();
    TakeLog();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_frame)), u"");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_frame)), u"");
    EXPECT_EQ(std::u16string(FrameGetTitle(plain)), u"");   // no entry at all
    EXPECT_EQ(FrameGet(m_frame)->m_content.m_invalidLayers, 0u);
    EXPECT_EQ(Deliver(), 2u);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_frame)), u"Inventory#0");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_frame)), u"I#0");
    EXPECT_EQ(FrameGet(m_frame)->m_content.m_invalidLayers, 0x3ffu);
    EXPECT_THAT(Messages(FRAME_MSG_TEXT_DECODED, FRAME_MSG_TEXT_DECODED), IsEmpty());
    FrameSetTitle(m_frame, u"Bags");   // a new title waits for its own decode
    EXPECT_EQ(std::u16string(FrameGetTitle(m_frame)), u"");
    FrameDestroy(m_frame);   // its pending decode goes with it
    EXPECT_TRUE(NcDecodes().pending.empty());
}

TEST_F(FrameNcTextTest, FontSetChangeDecodesTitlesAgainButKeepsHotkeyTexts) {
    FrameId hotkeyOnly = Make(FRAME_ID_ROOT, PROC_B);
    FrameSetTitle(m_frame, u"Map");
    FrameSetHotkeyText(m_frame, u"M");
    FrameSetHotkeyText(hotkeyOnly, u"K");
    Deliver();
    NcDecodes().generation = u'1';
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_frame)), u"");   // back to its coded string
    EXPECT_EQ(Deliver(), 1u);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_frame)), u"Map#1");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_frame)), u"M#0");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(hotkeyOnly)), u"K#0");
}

// A short text lives inside its entry: other frames' entries coming must not move it.
TEST_F(FrameNcTextTest, ReadTextStaysWhileOtherFramesGetTitles) {
    FrameSetTitle(m_frame, u"T");
    Deliver();
    const char16_t* title = FrameGetTitle(m_frame);
    for (int i = 0; i < 32; ++i)
        FrameSetTitle(Make(FRAME_ID_ROOT, PROC_B), u"U");
    EXPECT_EQ(std::u16string(title), u"T#0");
}

TEST_F(FrameNcTextTest, MisuseIsAnAssertion) {
    FrameId hotkeyOnly = Make(FRAME_ID_ROOT, PROC_B);
    FrameSetHotkeyText(hotkeyOnly, u"K");
    EXPECT_DEATH(FrameGetTitle(hotkeyOnly), "ptr->title.Count\\(\\)");
    EXPECT_DEATH(FrameSetTitle(m_frame, nullptr), "encodedTitle");
    EXPECT_DEATH(FrameSetHotkeyText(m_frame, nullptr), "encodedHotkey");
    EXPECT_DEATH(FrameSetTitle(0, u"x"), "frameId");
}
