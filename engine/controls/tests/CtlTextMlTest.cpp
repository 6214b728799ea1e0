// The markup text control: breaks and their heights, floating images and list bullets placed by
// the layout pass, anchors turned into buttons and reported, and the messages that change it.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "base/testing/TestFiles.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Expected positions below are worked out from this value: a list indent of 3 * H is 30, and a
// bullet gap of H / 2 is 5.
constexpr float H = 10;   // the fixture's font height

// Makes UTF-16 text printable in traces and searchable with HasSubstr. Each 16-bit unit gives one
// char, and units from 0x80 up become '?', so lengths stay the same. The text must be non-null and
// zero-terminated.
std::string NarrowMl(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// The position is the lower-left corner, as y grows upward: an image 24 high at the top of a
// 1000-high area has position.y 976.
struct PlacedImage {
    HGrMaterial material;
    Vector2 position;
    Vector2 size;
};

// What a layout pass driven by the test's own callbacks placed: images, and every text line.
std::vector<PlacedImage> s_images;
// The callbacks below are free functions without a context argument, so they hand their results to
// the tests through these statics. They only append, so a test that runs several passes has to
// clear both lists before each one.
std::vector<FrameTextLine> s_lines;

void RecordImage(const CtlTextMlStyle&, HGrMaterial material, const Vector2& position,
                 const Vector2& size, const Vector2&, const Vector2&, const Vector2&, FrameId) {
    s_images.push_back({material, position, size});
}

// Measures a run instead of drawing it. The pass's own bounds, count and pen go into the
// parameters, so whatever FrameTextMeasure writes there reaches the layout pass, which goes on
// from it.
void RecordRun(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen, RectF* bounds,
               uint32_t* count, const char16_t* text, FrameId frameId) {
    TArray<FrameTextLine> lines;
    // Copied first because count serves both ways: it holds the length to measure, and its address
    // is also given to FrameTextMeasure as an output.
    const uint32_t chars = *count;
    FrameTextParams params = {FrameTextParams::FLAG_BOUNDS | FrameTextParams::FLAG_CHARS |
                                  FrameTextParams::FLAG_LINES | FrameTextParams::FLAG_FLOW,
                              bounds, count, &lines, pen};
    FrameTextMeasure(frameId, text, chars, rect, 0, style.textStyle, style.textEffects, &params);
    for (const FrameTextLine& line : lines)
        s_lines.push_back(line);
}

class CtlTextMlTest : public CtlSmallTest {
protected:
    // Immediate decoding lets a control have its decoded text as soon as it is created; a test
    // that needs the state in between turns it off again. The two lists are static and outlive a
    // test, so they are emptied here.
    void SetUp() override {
        CtlSmallTest::SetUp();
        CFrameFakeDecoder::SetImmediate(true);
        s_images.clear();
        s_lines.clear();
        m_reader = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_reader);
        CtlSmallTest::TearDown();
    }

    // A null text makes a control that has nothing to decode and reports nothing until text is
    // set. An empty string is a text, one that measures {0, 0}.
    FrameId TextMl(const char16_t* coded, Vector2 size = {200, 200}, uint32_t styles = 0) {
        return Control(CtlTextMlProc, styles, coded, size);
    }

    // Reads until the queue returns null and so empties it: a second call gives just the lines
    // logged since the first. The tests that loop over cases rely on this to count one case's
    // messages at a time.
    std::vector<std::string> Diagnostics() {
        std::vector<std::string> lines;
        uint32_t severity = 0;
        while (const char16_t* line = LogQueueRead(m_reader, &severity))
            lines.push_back(NarrowMl(line));
        return lines;
    }

    // A layout pass with the recording callbacks within {0, 0, width, 1000}.
    void Markup(const char16_t* text, float width, const HGrMaterial* images = nullptr,
                uint32_t imageCount = 0) {
        // Layout runs from the top edge at y 1000 downward, so the first line has y1 1000 and, in
        // the default style, the next one starts at 990.
        const RectF bounds = {0, 0, width, 1000};
        CtlTextMl::Markup(CtlTextMlDefaultStyle(), H, bounds, nullptr, text, images, imageCount,
                          RecordImage, RecordRun, m_parent);
    }

    // Collects the direct children that have the given code, in sibling order. The wrapped anchor
    // test depends on that order to join the button texts and to compare their heights from top to
    // bottom.
    std::vector<FrameId> Children(FrameId frame, uint32_t childCode) {
        std::vector<FrameId> children;
        for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == childCode)
                children.push_back(child);
        return children;
    }

    // Owned by the fixture: created in SetUp and destroyed in TearDown, before the base class is
    // torn down.
    LogQueueReader* m_reader = nullptr;
};

}   // namespace

TEST_F(CtlTextMlTest, BreaksAdvanceByOneOneAndAHalfRoundedUpOrTwoFontHeights) {
    // The cases compare with a measured single line rather than with H, so they check what a break
    // adds and nothing about how high one line comes out.
    const float oneLine = IdealSize(TextMl(u"Hello"), 400, 300).y;
    ASSERT_GT(oneLine, 0.0f);
    struct Case {
        const char16_t* text;
        float extra;
    };
    // With H at 10 the breaks add 10, 1.5 * 10 = 15 before rounding, and 20. Two breaks in a row
    // add up to 10 + 10 = 20 although no text stands between them.
    const Case cases[] = {
        {u"Hello<br>World", H},
        {u"Hello<brx>World", FramePixelCeil(1.5f * H)},
        {u"Hello<p>World", 2 * H},
        {u"Hello<br><br>World", 2 * H},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(IdealSize(TextMl(c.text), 400, 300).y, oneLine + c.extra)
            << NarrowMl(c.text);
}

TEST_F(CtlTextMlTest, NothingIsMeasuredOrReportedBeforeTheTextIsDecoded) {
    // Holds the decoded text back until Deliver, which makes the waiting state visible: the coded
    // text can be read already, while the decoded text is empty and the ideal size is zero.
    CFrameFakeDecoder::SetImmediate(false);
    FrameId ctl = TextMl(u"Hello");
    ExpectVector2(IdealSize(ctl, 400, 300), {0, 0});
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"");
    CtlTextMlGetCodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Hello");
    CFrameFakeDecoder::Deliver();
    // The notes since the control's creation are taken here, so a single entry also shows that
    // nothing was reported while the decoding was pending.
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{9, 0, 0}));
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Hello");
    EXPECT_GT(IdealSize(ctl, 400, 300).x, 0.0f);

    // An empty decoded text measures nothing.
    ExpectVector2(IdealSize(TextMl(u""), 400, 300), {0, 0});
}

TEST_F(CtlTextMlTest, AWrappedAnchorBecomesOneButtonPerLineJoinedByItsText) {
    FrameId ctl = TextMl(u"See <a=7 text=target>alpha beta gamma delta epsilon</a> now", {60, 200});
    FrameLayoutUpdate();
    std::vector<FrameId> buttons = Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON);
    // A width of 60 is too narrow for the five words, but how many lines they take depends on the
    // glyph widths, so only a lower bound is checked.
    ASSERT_GE(buttons.size(), 2u);
    std::u16string joined;
    // Starts above every real coordinate so that the first button passes the comparison.
    float lastTop = 1e9f;
    for (FrameId button : buttons) {
        // An anchor button's user data is a pointer to its parameters, unlike an anchored image's,
        // which is the anchor id itself.
        const auto* param =
            reinterpret_cast<const CtlTextMl::AnchorParam*>(FrameGetUserData(button));
        EXPECT_EQ(param->anchorId, 7);
        char16_t part[64];
        CtlTextBtnGetText(button, part, 64);
        joined += part;
        const float top = FrameGetFrameRect(button).y1;
        EXPECT_LT(top, lastTop);   // each on a line of its own, going down
        lastTop = top;
    }
    char16_t text[128] = u"untouched";
    CtlTextMlGetAnchorText(ctl, 7, text, 128);
    // Compared with the joined button texts and not with the source string, so the test doesn't
    // depend on what happens to the spaces where the lines wrap.
    EXPECT_EQ(std::u16string(text), joined);
    EXPECT_THAT(NarrowMl(text), HasSubstr("alpha"));
    EXPECT_THAT(NarrowMl(text), HasSubstr("epsilon"));
    CtlTextMlGetAnchorTarget(ctl, 7, text, 128);
    EXPECT_EQ(std::u16string(text), u"target");
    // An id that no anchor has leaves the buffer alone; a short buffer is cut.
    CtlTextMlGetAnchorText(ctl, 8, text, 128);
    EXPECT_EQ(std::u16string(text), u"target");
    // Room for 4 characters means three of the text and the terminator.
    CtlTextMlGetAnchorText(ctl, 7, text, 4);
    EXPECT_EQ(std::u16string(text), joined.substr(0, 3));

    // A click on any of its buttons reports the anchor's id.
    TakeNotes();
    Send(buttons.back(), CTL_TEXTBTN_MSG_CLICK, nullptr);
    // The first 7 is the notification and the second the anchor id; they are equal by chance. The
    // last button was clicked, so a later piece of the anchor answers for the whole of it.
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{7, 7, 0}));
}

TEST_F(CtlTextMlTest, ImagesFloatLeftOrRightConsumeTheirHeightOrStandCentred) {
    HGrMaterial images[] = {m_material};
    const float width = 100;
    const char16_t* words = u"one two three four five six seven eight nine ten eleven twelve";
    struct Case {
        const char16_t* tag;
        float imageX;
        float besideX0;   // where text beside the image starts and ends
        float besideX1;
        bool textBeside;
    };
    // With a width of 100 and an image 16 wide, the left image leaves 16 to 100 for the text and
    // the right one stands at 84 and leaves 0 to 84. The centred one starts at 50 - 8 = 42. It and
    // the consumeV image push the text below themselves, so their last column is false.
    const Case cases[] = {
        {u"<img=0 size=(16,24)>", 0, 16, width, true},
        {u"<img=0 size=(16,24) halign=right>", width - 16, 0, width - 16, true},
        {u"<img=0 size=(16,24) consumeV=1>", 0, 16, width, false},
        {u"<img=0 size=(16,24) halign=center>", width / 2 - 8, 0, width, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowMl(c.tag));
        s_images.clear();
        s_lines.clear();
        Markup((std::u16string(c.tag) + words).c_str(), width, images, 1);
        ASSERT_EQ(s_images.size(), 1u);
        EXPECT_TRUE(s_images[0].material);
        // The image hangs from the top edge in every case, so its lower edge is at 1000 - 24 =
        // 976.
        ExpectVector2(s_images[0].position, {c.imageX, 1000 - 24});
        ASSERT_GE(s_lines.size(), 3u);
        const FrameTextLine& first = s_lines.front();
        if (c.textBeside) {
            EXPECT_GE(first.x0, c.besideX0);
            EXPECT_LE(first.x1, c.besideX1);
            EXPECT_FLOAT_EQ(first.y1, 1000);
        } else {
            EXPECT_LE(first.y1, 1000 - 24);
        }
        // Below the image the text has the whole width again.
        const FrameTextLine& last = s_lines.back();
        // The words have to run on past the image for the check of the full width to mean
        // something, hence a last line that starts below 976.
        EXPECT_LT(last.y1, 1000 - 24);
        EXPECT_FLOAT_EQ(last.x0, 0);
        for (const FrameTextLine& line : s_lines) {
            // Only lines that lie wholly within the image's height are compared with its sides. A
            // line from 980 down to 970 ends below 976 and is passed over.
            if (line.y0 < 1000 - 24)
                continue;
            EXPECT_GE(line.x0, c.besideX0);   // nothing on the image
            EXPECT_LE(line.x1, c.besideX1);
        }
    }
}

TEST_F(CtlTextMlTest, FailedImagesAreReportedAndPlaceNothing) {
    HGrMaterial images[] = {m_material, m_material};
    struct Case {
        const char16_t* text;
        const char* diagnostic;
    };
    // Each case fails for a different reason: an index past the end (two images make 1 the
    // highest), neither index nor file ID, an unknown file ID, no size, and a size where one
    // dimension alone is zero.
    const Case cases[] = {
        {u"<img=5 size=(8,8)>after",
         "The image index of an image tag is 5, but only 2 image filenames have been specified "
         "(max image index = 1). Context: \"<img=5 size=(8,8)>"},
        {u"<img size=(8,8)>after", "Either the image index or file ID of an image tag"},
        {u"<img fileId=0 size=(8,8)>after",
         "The image file specified using file ID 0 does not exist in this client's archive."},
        {u"<img=1>after", "The placement size of an image tag must be specified."},
        {u"<img=1 size=(8,0)>after", "All size parameters must have dimensions greater than zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowMl(c.text));
        s_images.clear();
        s_lines.clear();
        Markup(c.text, 200, images, 2);
        EXPECT_THAT(s_images, IsEmpty());
        std::vector<std::string> logged = Diagnostics();
        // Exactly one message for each bad tag; the read above emptied the queue, so messages of
        // earlier cases are not counted.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_THAT(logged[0], HasSubstr(c.diagnostic));
        // The text after it starts at the top-left as if the tag were not there.
        ASSERT_EQ(s_lines.size(), 1u);
        EXPECT_FLOAT_EQ(s_lines[0].x0, 0);
        EXPECT_FLOAT_EQ(s_lines[0].y1, 1000);
    }
}

TEST_F(CtlTextMlTest, ListItemsStartNewIndentedLinesWithTheBulletHalfAFontHeightLeft) {
    const Vector2 art = {8, 8}, viewPos = {0, 0}, size = {6, 6}, offset = {0, 0};
    // The material is null here and the bullets are placed all the same; the call further down
    // that passes null for everything is what leaves the items without one. No frame is named, so
    // the setting holds for the following passes until the next call.
    CtlTextMlSetListBullet(nullptr, &art, &viewPos, &size, &offset);
    Markup(u"Intro<li>First</li><li>Second</li>", 400);
    ASSERT_EQ(s_lines.size(), 3u);
    ASSERT_EQ(s_images.size(), 2u);
    EXPECT_FLOAT_EQ(s_lines[0].x0, 0);
    for (int item = 1; item <= 2; ++item) {
        SCOPED_TRACE(item);
        const FrameTextLine& line = s_lines[item];
        EXPECT_FLOAT_EQ(line.x0, 3 * H);
        // The top of an item may touch the bottom of the line before it; the small tolerance
        // allows for float rounding there.
        EXPECT_LT(line.y1, s_lines[item - 1].y0 + 0.001f);   // a line of its own
        const PlacedImage& bullet = s_images[item - 1];
        ExpectVector2(bullet.size, size);
        // The indent is 30 and the gap 5, so the bullet's right edge is at 25 and a 6-wide bullet
        // starts at 19. Its top is level with the top of the line.
        EXPECT_FLOAT_EQ(bullet.position.x + bullet.size.x, 3 * H - H / 2);
        EXPECT_FLOAT_EQ(bullet.position.y + bullet.size.y, line.y1);
    }

    // A given size takes the place of the bullet's own; the offset moves it.
    const Vector2 moved = {1, 2};
    CtlTextMlSetListBullet(nullptr, &art, &viewPos, &size, &moved);
    s_images.clear();
    s_lines.clear();
    Markup(u"<li size=(4,4)>Item</li>", 400);
    ASSERT_EQ(s_images.size(), 1u);
    ExpectVector2(s_images[0].size, {4, 4});
    // x is 30 - 5 - 4 + 1 = 22. For y, the item goes down one font height even with nothing before
    // it, so its top is 990, and 990 - 4 + 2 gives 988.
    ExpectVector2(s_images[0].position, {3 * H - H / 2 - 4 + 1, 1000 - H - 4 + 2});

    // Without a bullet the item is indented all the same.
    CtlTextMlSetListBullet(nullptr, nullptr, nullptr, nullptr, nullptr);
    s_images.clear();
    s_lines.clear();
    Markup(u"<li>Item</li>", 400);
    EXPECT_THAT(s_images, IsEmpty());
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_FLOAT_EQ(s_lines[0].x0, 3 * H);
}

TEST_F(CtlTextMlTest, HiddenAnchorsTakeNoRoomAndAreReportedInTextOrder) {
    std::vector<std::pair<int32_t, std::u16string>> reported;
    // The list is read while the notification is being handled, and each text is copied into a
    // string that the test owns.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* note = static_cast<const FrameNotify*>(payload);
        if (note->notifyId == CTLTEXTML_NOTIFY_ANCHORS) {
            const auto* list = reinterpret_cast<const CtlTextMlAnchorList*>(note->p1);
            for (uint32_t i = 0; i < list->count; ++i)
                reported.emplace_back(list->entries[i].anchorId, list->entries[i].text);
        }
        return 0u;
    });
    const char16_t* text = u"Go <a=3>north</a> or <a=9>south</a>";
    FrameId hidden = TextMl(text, {400, 100}, CTLTEXTML_STYLE_HIDE_ANCHORS);
    // Checked before the layout update: the report comes with the decoded text and doesn't wait
    // for a layout pass.
    EXPECT_THAT(reported, ElementsAre(std::pair<int32_t, std::u16string>{3, u"north"},
                                      std::pair<int32_t, std::u16string>{9, u"south"}));
    FrameLayoutUpdate();
    EXPECT_THAT(Children(hidden, CTLTEXTML_CHILD_ANCHOR_BUTTON), IsEmpty());
    // The empty tag pair stands where the first anchor was, so both texts are split at the same
    // place and keep the same spaces. Equal widths then mean that the hidden anchors add nothing.
    EXPECT_FLOAT_EQ(IdealSize(hidden, 400, 100).x,
                    IdealSize(TextMl(u"Go <b></b> or "), 400, 100).x);

    // Without the style nothing is reported.
    reported.clear();
    TextMl(text);
    EXPECT_THAT(reported, IsEmpty());
}

TEST_F(CtlTextMlTest, OnlyAChangedValueLaysTheTextOutAgain) {
    FrameId ctl = TextMl(u"<a=1>link</a>");
    FrameLayoutUpdate();
    std::vector<FrameId> before = Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON);
    ASSERT_EQ(before.size(), 1u);
    uint32_t color = 0xFF64BEEB;   // the default
    // Sending the value that is already set must keep the existing button, which the comparison of
    // frame ids shows. A new layout makes new buttons, so the changed colour below gives a
    // different id.
    FrameMsgSend(ctl, CTLTEXTML_MSG_SET_LINK_COLOR, &color, nullptr);
    FrameLayoutUpdate();
    EXPECT_EQ(Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON), before);

    color = 0xFF102030;
    FrameMsgSend(ctl, CTLTEXTML_MSG_SET_LINK_COLOR, &color, nullptr);
    FrameLayoutUpdate();
    std::vector<FrameId> after = Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
    uint32_t buttonColor = 0;
    FrameMsgSend(after[0], CTL_TEXTBTN_MSG_GET_COLOR, &buttonColor, nullptr);
    EXPECT_EQ(buttonColor, color);
}

TEST_F(CtlTextMlTest, TheLayoutStopsWithTheLineThatReachesTheBottom) {
    const char16_t* text = u"one two three four five six seven eight nine ten eleven twelve";
    FrameId ctl = TextMl(text);
    const Vector2 full = IdealSize(ctl, 60, 1000);
    ASSERT_GT(full.y, 4 * H);
    // At a height of 15 the second line, from 10 to 20, still starts inside and is kept whole. The
    // accepted range is therefore above 5 and up to 27, well short of the full height of more than
    // 40.
    const Vector2 cut = IdealSize(ctl, 60, 15);
    EXPECT_GT(cut.y, 15.0f - H);
    EXPECT_LE(cut.y, 15.0f + H + 2);   // the last line may stand partly below
}

TEST_F(CtlTextMlTest, AFilteringParentRewritesEachDecodedTextAndCanAskForItAgain) {
    std::u16string replacement = u"Filtered";
    m_onNote = nullptr;
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* note = static_cast<const FrameNotify*>(payload);
        // Only p1 is recorded. In the filter notification p2 is the address of the text array,
        // which no expected note could name, so 0 is stored in its place.
        if (note->notifyId >= FRAME_NOTIFY_EX)
            m_notes.push_back({note->notifyId, note->p1, 0});
        if (note->notifyId == CTLTEXTML_NOTIFY_FILTER_DECODED) {
            auto* text = reinterpret_cast<TArray<char16_t>*>(note->p2);
            // The parent changes the control's array in place. It leaves no zero at the end, yet
            // the decoded text is read below as a terminated string, so the control has to see to
            // the terminator itself.
            text->SetCount(0);
            text->Append(replacement.data(), uint32_t(replacement.size()));   // no terminator
        }
        return 0u;
    });
    FrameId ctl = TextMl(nullptr);
    FrameMsgSend(ctl, CTLTEXTML_MSG_DECODE_AGAIN, nullptr, nullptr);   // no text: nothing
    EXPECT_THAT(TakeNotes(), IsEmpty());
    FrameMsgSend(ctl, CTLTEXTML_MSG_SET_FILTER_DECODED, FrameMsgWord(1), nullptr);
    CtlTextMlSetCodedText(ctl, u"Raw");
    // Note 8, the filter, comes before note 9, which reports the decoded text, so a parent that
    // reacts to 9 already finds the filtered text.
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{8, 0, 0}, CtlNote{9, 0, 0}));
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Filtered");

    replacement = u"Again";
    // Decoding again starts from the coded text, which the filter never touches: "Raw" can still
    // be read at the end, although the decoded text has been replaced twice.
    FrameMsgSend(ctl, CTLTEXTML_MSG_DECODE_AGAIN, nullptr, nullptr);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{8, 0, 0}, CtlNote{9, 0, 0}));
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Again");
    CtlTextMlGetCodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Raw");
}

TEST_F(CtlTextMlTest, AStyleOfAnotherHeightStartsANewLine) {
    const uint32_t extents[2] = {20, 20};
    FrameFontRegister(0, 0, 1, 0, extents, 0, nullptr, nullptr);
    // The number in a font tag names a text style: 2 is registered only as a style. Style 1 is 20
    // high against the default 10, while style 2 differs just in colour.
    FrameTextStyleRegister(1, 1, 0, 0xFFFFFFFF, nullptr);
    ASSERT_FLOAT_EQ(FrameGetTextStyleHeight(1), 20);
    FrameTextStyleRegister(2, 0, 0, 0xFFFF0000, nullptr);   // the same height
    struct Case {
        const char16_t* text;
        bool newLine;
    };
    const Case cases[] = {
        {u"Small<font=1>Big</font>", true},
        {u"Small<font=2>Red</font>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowMl(c.text));
        s_lines.clear();
        Markup(c.text, 400);
        // Each stretch of one style is recorded as a run of its own, so there are two entries even
        // when both stand on the same line.
        ASSERT_EQ(s_lines.size(), 2u);
        if (c.newLine) {
            EXPECT_FLOAT_EQ(s_lines[1].x0, 0);
            EXPECT_FLOAT_EQ(s_lines[1].y1, 1000 - H);   // ended at the old height
        } else {
            EXPECT_NEAR(s_lines[1].x0, s_lines[0].x1, 1);   // on from the pen
            EXPECT_FLOAT_EQ(s_lines[1].y1, 1000);
        }
    }
}

TEST_F(CtlTextMlTest, ClicksOnAnchorButtonsAndAnchoredImagesReachTheParentAsTheAnchorId) {
    FrameId ctl = TextMl(u"<a=4>go</a>");
    FrameLayoutUpdate();
    std::vector<FrameId> buttons = Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON);
    ASSERT_EQ(buttons.size(), 1u);
    // The control tells its children apart by child code and user data, so bare frames do for
    // images here. The anchored one carries the anchor id 11 directly as its user data.
    FrameId anchored = FrameCreate(ctl, 0, CTLTEXTML_CHILD_ANCHOR_IMAGE, PROC_B, nullptr, nullptr);
    FrameSetUserData(anchored, 11);
    FrameId plain = FrameCreate(ctl, 0, CTLTEXTML_CHILD_IMAGE, PROC_B, nullptr, nullptr);
    TakeNotes();
    FrameMsgNotify(buttons[0], CTL_TEXTBTN_NOTIFY_CLICK, 0, 1);
    FrameMsgNotify(buttons[0], CTL_TEXTBTN_NOTIFY_HOVER, 1, 0);
    FrameMsgNotify(anchored, CTL_IMG_NOTIFY_PRESS, 0, 1);
    FrameMsgNotify(anchored, CTL_IMG_NOTIFY_HOVER, 1, 0);
    FrameMsgNotify(plain, CTL_IMG_NOTIFY_PRESS, 0, 1);
    // Five notifications go in and two come out: hovering and the press on the image without an
    // anchor are not passed on. The 1 sent with each click arrives as the third field.
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{7, 4, 1}, CtlNote{7, 11, 1}));
}

TEST_F(CtlTextMlTest, AFontSetChangeDecodesTheTextAgainWithItsFlag) {
    CFrameFakeDecoder::Map(u"\x8101", u"Hello");
    FrameId ctl = TextMl(u"\x8101");
    FrameId empty = TextMl(nullptr);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{9, 0, 0}));
    // The new mapping takes effect only when the control decodes its text again, so "Bonjour" at
    // the end shows that the font set message caused it. Note 9 then carries 1 where the first
    // decoding carried 0.
    CFrameFakeDecoder::Map(u"\x8101", u"Bonjour");
    FrameMsgFontSet fontSet = {1, 1};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{9, 1, 0}));   // the control without text is quiet
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ctl, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Bonjour");
    CtlTextMlGetCodedText(empty, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"");
    // Null is allowed when a control is created but not in this call. The death test runs the call
    // in a child process, so the test's own control is unaffected.
    EXPECT_DEATH(CtlTextMlSetCodedText(ctl, nullptr), "codedText");
}

TEST_F(CtlTextMlTest, TextOutsideAnchorsIsDrawnByTheControlAndAnchorTextByItsButtons) {
    struct Case {
        const char16_t* text;
        uint32_t styles;
        size_t ownModels;
        size_t buttons;
    };
    // The control has one model for each piece of text outside the anchors: "Plain" and "text"
    // make two, as do "One" and "two". An anchor on its own leaves it none, and hiding an anchor
    // removes the button without giving its text to the control.
    const Case cases[] = {
        {u"Plain<br>text", 0, 2, 0},
        {u"<a=1>link</a>", 0, 0, 1},
        {u"One <a=1>link</a> two", 0, 2, 1},
        {u"One <a=1>link</a> two", CTLTEXTML_STYLE_HIDE_ANCHORS, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowMl(c.text));
        FrameId ctl = TextMl(c.text, {400, 100}, c.styles);
        Update();
        EXPECT_EQ(Layer(ctl, 6).size(), c.ownModels);
        std::vector<FrameId> buttons = Children(ctl, CTLTEXTML_CHILD_ANCHOR_BUTTON);
        ASSERT_EQ(buttons.size(), c.buttons);
        for (FrameId button : buttons)
            EXPECT_FALSE(Layer(button, 6).empty());
        FrameDestroy(ctl);
    }
}

TEST_F(CtlTextMlTest, ImagesGivenWithTheTextBecomeChildrenAnchoredOrNotAndGoWithTheNextText) {
    TestFilesInstall();
    TestFilesAdd(u"pic.bmp", std::vector<uint8_t>(64));
    const char16_t* files[] = {u"pic.bmp"};
    const char16_t* text = u"<img=0 size=(16,16)>Text <a=2><img=0 size=(8,8)></a>";
    // Both image tags use index 0 and so share the one file; the 1 is the number of file names in
    // the array.
    CtlTextMlSetCodedMsg msg = {text, 1, files};
    FrameId ctl = TextMl(nullptr);
    FrameMsgSend(ctl, CTLTEXTML_MSG_SET_CODED, &msg, nullptr);
    FrameLayoutUpdate();
    std::vector<FrameId> plain = Children(ctl, CTLTEXTML_CHILD_IMAGE);
    std::vector<FrameId> anchored = Children(ctl, CTLTEXTML_CHILD_ANCHOR_IMAGE);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(anchored.size(), 1u);
    const RectF box = FrameGetFrameRect(ctl);
    const RectF first = FrameGetFrameRect(plain[0]);
    // Frame rectangles don't start at the control's corner, so the image is compared with the
    // control's own box: same left edge, same top edge.
    EXPECT_FLOAT_EQ(first.x0 - box.x0, 0);
    EXPECT_FLOAT_EQ(first.y1, box.y1);
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 16);
    EXPECT_EQ(FrameGetUserData(anchored[0]), 2u);
    // Only messages that mention CtlTextMl count; anything else logged while the file is loaded is
    // ignored.
    EXPECT_THAT(Diagnostics(), Not(Contains(HasSubstr("CtlTextMl"))));

    // Plain coded text drops the images: the tags now name none.
    CtlTextMlSetCodedText(ctl, text);
    // The old image children are looked for only after a new layout pass, which is also what logs
    // the message about the missing names. With the count back at 0, even index 0 is out of range.
    FrameLayoutUpdate();
    EXPECT_THAT(Children(ctl, CTLTEXTML_CHILD_IMAGE), IsEmpty());
    EXPECT_THAT(Children(ctl, CTLTEXTML_CHILD_ANCHOR_IMAGE), IsEmpty());
    EXPECT_THAT(Diagnostics(), Contains(HasSubstr("but only 0 image filenames")));
    // The control goes first, so nothing of it is left when the test files are removed.
    FrameDestroy(ctl);
    TestFilesRemove();
}
