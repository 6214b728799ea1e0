// The progress bar: timed runs towards the limits, values and percentages without overflow, the
// automatic captions, and the bar drawn horizontally and vertically.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/controls/CtlProgress.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// A skin over the progress bar: records the caption requests, then lets the bar draw them.
struct CProgressRequests {
    // Holds its own copies of the caption texts. The requests are copied as plain structs, so
    // tests read their other fields and take the text from here.
    std::vector<std::u16string> captions;
    std::vector<FrameMsgText> requests;
};
// Points at a recorder local to the running test; while it is null the skin records nothing.
CProgressRequests* s_requests = nullptr;

uint32_t ProgressSkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlProgressProc;
        return 0;
    }
    if (s_requests && hdr->msgId == CTL_PROGRESS_MSG_DRAW_TEXT) {
        const auto* req = static_cast<const FrameMsgText*>(payload);
        s_requests->captions.push_back(req->text);
        s_requests->requests.push_back(*req);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

class CtlProgressTest : public CtlSmallTest {
protected:
    // The test's local recorder is already gone when this runs. The pointer is cleared before the
    // base tears down, so that a caption drawn during that step cannot write to it.
    void TearDown() override {
        s_requests = nullptr;
        CtlSmallTest::TearDown();
    }
    FrameId Bar(uint32_t styles = 0, Vector2 size = {100, 20}) {
        return Control(ProgressSkinProc, styles, nullptr, size);
    }
    static void SetRate(FrameId bar, float rate) { CtlMsgSet73(bar, &rate); }
    static void Tick(float dt) {
        FrameMsgTick tick = {dt, dt};
        Broadcast(FRAME_MSG_TICK, &tick);
    }
    // The drawn bar's corners, with its model's transform applied.
    struct Vertex {
        // Must match the vertex layout of the bar's geoset, since BarRect copies the raw bytes
        // into it.
        float x, y, z, u, v;
    };
    // Takes the single model of layer 4, reads back the vertices the fake device recorded for it,
    // applies the model's transform and returns their bounding box. Failed checks return an empty
    // rectangle, as a fatal ASSERT cannot be used in a function that returns a value.
    RectF BarRect(FrameId bar) {
        const std::vector<HGrModel>& layer = Layer(bar, 4);
        EXPECT_EQ(layer.size(), 1u);
        if (layer.size() != 1)
            return {};
        CIGrModel* model = Model(layer[0]);
        const GrFakeGeoset* geoset =
            GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), model->Submodel(0).geosetId);
        EXPECT_TRUE(geoset);
        if (!geoset)
            return {};
        std::vector<Vertex> v(geoset->vertexCount);
        memcpy(v.data(), geoset->vertices.data(), v.size() * sizeof(Vertex));
        uint32_t count = 0;
        const GrMatrix& m = model->SubmodelTransforms(0, &count)[0];
        // Starts inside out, so the first vertex sets all four sides.
        RectF rect = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vertex& p : v) {
            float x = m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3];
            float y = m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3];
            rect = {std::min(rect.x0, x), std::min(rect.y0, y), std::max(rect.x1, x),
                    std::max(rect.y1, y)};
        }
        return rect;
    }
};
}   // namespace

TEST_F(CtlProgressTest, ATimedRunEndsAtItsLimitWithOneNotification) {
    struct Case {
        float rate;
        uint32_t start;
        uint32_t maximum;
        uint32_t end;
        float seconds;   // when the notification comes, to a tick
    };
    // The time is the distance over the rate: from 2 down to 0 at 2.5 a second takes 0.8 seconds,
    // and from 1 up to 3 at 4 a second takes 0.5. In the last case the value stays at 7 and is not
    // pulled down to the maximum.
    const Case cases[] = {
        {10, 0, 5, 5, 0.5f},      {-10, 5, 5, 0, 0.5f}, {4, 1, 3, 3, 0.5f},
        {-2.5f, 2, 100, 0, 0.8f}, {10, 7, 5, 7, 0.05f},   // above the maximum: stops at the first
                                                          // tick
    };
    const float dt = 0.05f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " from " << c.start);
        FrameId bar = Bar();
        CtlMsgSet74(bar, c.maximum);
        CtlMsgSet72(bar, c.start);
        SetRate(bar, c.rate);
        float ended = -1;
        // Runs for 2 seconds, well past the longest case, so that a second notification would be
        // seen.
        for (int i = 1; i <= 40; ++i) {
            Tick(dt);
            std::vector<CtlNote> notes = TakeNotes();
            if (!notes.empty()) {
                EXPECT_THAT(notes, ElementsAre(CtlNote{6, 0, 0}));
                EXPECT_LT(ended, 0.0f) << "a second notification";
                ended = float(i) * dt;
            }
        }
        // Allows one tick either way, as the end can be noticed only on a tick, plus a little for
        // rounding.
        EXPECT_NEAR(ended, c.seconds, dt + 0.001f);
        EXPECT_EQ(CtlMsgQuery70(bar), c.end);
        FrameDestroy(bar);
    }
}

TEST_F(CtlProgressTest, ASlowRunKeepsTheRemainderOfEachTick) {
    FrameId bar = Bar();
    SetRate(bar, 3);
    // Each tick is worth 0.03 increments, so dropping the fraction would leave the bar at 0. The
    // 110 ticks add up to 3.3, which keeps the expected 3 clear of rounding at a whole number.
    for (int i = 0; i < 110; ++i)
        Tick(0.01f);   // no tick alone reaches a whole increment
    EXPECT_EQ(CtlMsgQuery70(bar), 3u);
    // A long stall moves at most to the limit.
    Tick(1e9f);
    // The stall is worth 3e9 increments, more than a signed 32-bit value holds. The limit is the
    // default maximum of 100, as none was set.
    EXPECT_EQ(CtlMsgQuery70(bar), 100u);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{6, 0, 0}));
}

TEST_F(CtlProgressTest, PercentagesOfLargeMaximumsDoNotWrap) {
    FrameId bar = Bar();
    struct Case {
        uint32_t maximum;
        uint32_t percent;
        uint32_t want;
    };
    // The share is rounded down: 50 percent of 3 is 1. For the large maximum the product
    // 4000000000 * 50 does not fit 32 bits, so a wrapped product would give a wrong value. One bar
    // serves all cases, so the maximum is set before the percentage that depends on it.
    for (const Case& c :
         {Case{100, 50, 50}, Case{3, 50, 1}, Case{0, 50, 0}, Case{4000000000u, 50, 2000000000u},
          Case{4000000000u, 100, 4000000000u}}) {
        CtlMsgSet74(bar, c.maximum);
        CtlMsgSet75(bar, c.percent);
        EXPECT_EQ(CtlMsgQuery70(bar), c.want) << c.maximum << " " << c.percent;
        EXPECT_EQ(CtlMsgQuery71(bar), c.maximum);
    }
    EXPECT_DEATH(FrameMsgSend(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, nullptr), "curr");
    EXPECT_DEATH(FrameMsgSend(bar, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, nullptr), "max");
    EXPECT_DEATH(FrameMsgSend(bar, CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC, nullptr, nullptr),
                 "incrementsPerSecond");
}

TEST_F(CtlProgressTest, AutomaticCaptionsShowTheShareOrTheCountAndNothingForAnEmptyRange) {
    CProgressRequests requests;
    s_requests = &requests;
    struct Case {
        uint32_t styles;
        uint32_t current;
        uint32_t maximum;
        std::vector<std::u16string> want;
    };
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 1, 3, {u"33%"}},
        {CTL_PROGRESS_STYLE_PERCENT, 3000000000u, 4000000000u, {u"75%"}},   // 64-bit product
        {CTL_PROGRESS_STYLE_PERCENT, 5, 0, {}},                             // no division by 0
        {CTL_PROGRESS_STYLE_COUNT, 7, 20, {u"7 / 20"}},
        {0, 7, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.maximum);
        FrameId bar = Bar(c.styles);
        CtlMsgSet74(bar, c.maximum);
        CtlMsgSet72(bar, c.current);
        // Empties the recorder in place, so s_requests stays valid and only the requests made by
        // the update below are counted.
        requests = {};
        Update();
        EXPECT_EQ(requests.captions, c.want);
        if (!requests.requests.empty()) {
            const FrameMsgText& req = requests.requests[0];
            EXPECT_EQ(req.flags, 0x15u);
            EXPECT_EQ(req.style, 16);
            EXPECT_EQ(req.charCount, 0xFFFFFFFFu);
            // The skin passes the request on to the progress bar, whose text lands in layer 6.
            EXPECT_FALSE(Layer(bar, 6).empty());
        }
        FrameDestroy(bar);
    }
}

TEST_F(CtlProgressTest, ACodedCaptionIsDecodedOnceAndNotWithAnAutomaticStyle) {
    CProgressRequests requests;
    s_requests = &requests;
    CFrameFakeDecoder::Map(u"\x8103", u"Loading");
    FrameId bar = Bar();
    CtlMsgSet76(bar, u"\x8103");
    CtlMsgSet76(bar, u"\x8103");   // the same text: ignored
    // Setting the same coded text twice must leave one decode waiting, not two.
    EXPECT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 1u);
    CFrameFakeDecoder::Deliver();
    Update();
    EXPECT_THAT(requests.captions, ElementsAre(u"Loading"));
    // Too low for the font, or vertical: no caption.
    requests = {};
    // The first bar is wide but only 8 high; the second is taller than it is wide and so counts as
    // vertical.
    FrameId low = Control(ProgressSkinProc, 0, nullptr, {100, 8});
    FrameId tall = Control(ProgressSkinProc, 0, nullptr, {20, 100});
    CtlMsgSet76(low, u"\x8103");
    CtlMsgSet76(tall, u"\x8103");
    CFrameFakeDecoder::Deliver();
    Update();
    // The first bar does not ask again either: nothing about it changed since its last drawing.
    EXPECT_THAT(requests.captions, IsEmpty());

    // A font-set change decodes both captions again; the new text replaces the old.
    CFrameFakeDecoder::Map(u"\x8103", u"Chargement");
    FrameMsgFontSet fontSet = {1, 0};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    // The low and the tall bar also decode their captions again, although they draw none, which
    // makes three with the first bar.
    EXPECT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 3u);
    CFrameFakeDecoder::Deliver();
    requests = {};
    Update();
    EXPECT_THAT(requests.captions, ElementsAre(u"Chargement"));

    requests = {};
    // A null text removes the caption, and its model leaves layer 6.
    CtlMsgSet76(bar, static_cast<const char16_t*>(nullptr));
    Update();
    EXPECT_THAT(requests.captions, IsEmpty());
    EXPECT_TRUE(Layer(bar, 6).empty());
    FrameId automatic = Bar(CTL_PROGRESS_STYLE_PERCENT);
    // A bar that writes its own caption accepts no text from outside.
    EXPECT_DEATH(CtlMsgSet76(automatic, u"x"),
                 "!FrameTestStyles\\(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK\\)");
}

TEST_F(CtlProgressTest, AHorizontalBarGrowsFromTheLeftAndAVerticalOneFromTheBottom) {
    struct Case {
        Vector2 size;
        uint32_t current;
        uint32_t maximum;
        RectF want;
    };
    // The filled length is the longer side times current over maximum: 25 of 100 on a side of 100
    // gives 25. The vertical bar fills from y 0, its bottom edge, and keeps its full width of 20.
    const Case cases[] = {
        {{100, 20}, 25, 100, {0, 0, 25, 20}},
        {{100, 20}, 5, 0, {0, 0, 0, 20}},   // an empty range draws an empty bar
        {{20, 100}, 25, 100, {0, 0, 20, 25}},
        {{20, 100}, 100, 100, {0, 0, 20, 100}},
    };
    // All bars live at once: the recording device keeps what it pulled by id.
    std::vector<FrameId> bars;
    for (const Case& c : cases) {
        bars.push_back(Bar(0, c.size));
        CtlMsgSet74(bars.back(), c.maximum);
        CtlMsgSet72(bars.back(), c.current);
    }
    Update();
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Upright rectangles can be expected for the vertical bars too, because BarRect has
        // applied the model's transform.
        ExpectRectF(BarRect(bars[i]), cases[i].want);
    }
}

TEST_F(CtlProgressTest, RotationHelpersTurnAVerticalRectangleOnItsSide) {
    EXPECT_TRUE(CtlProgressRectIsVertical({0, 0, 10, 11}));
    // A square counts as horizontal; the height must be strictly larger.
    EXPECT_FALSE(CtlProgressRectIsVertical({0, 0, 10, 10}));
    RectF rect = {1, 2, 5, 12};
    // A quarter turn takes (x, y) to (y, -x). The x range 1 to 5 becomes the y range -5 to -1, so
    // the corners stay in ascending order and the 4 by 10 rectangle becomes 10 by 4.
    CtlProgressRotateRect(&rect);
    ExpectRectF(rect, {2, -5, 12, -1});
    RectF flat = {0, 0, 10, 2};
    EXPECT_DEATH(CtlProgressRotateRect(&flat), "CtlProgressRectIsVertical");
    EXPECT_DEATH(CtlProgressRotateRect(nullptr), "rect");
}

TEST_F(CtlProgressTest, AsksForTheOfferedWidthAndOneAndAHalfLines) {
    FrameId bar = Bar();
    // The width is taken from the offer, while the height stays at 15 although 100 is offered.
    ExpectVector2(IdealSize(bar, 240, 100), {240, 15});
}
