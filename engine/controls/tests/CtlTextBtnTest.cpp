// The text button: when presses, releases and keys click it, its text in and out, decoding, and
// the kept models' colour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/CtlTextBtn.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Drives a text button through the messages the frame system would send it and checks what its
// parent hears. TakeNotes empties the recorded list, so every expectation covers only the
// notifications since the one before it, and a stray one surfaces at the next check. Coded text
// passes through the fake decoder, where a decode waits until Deliver is called, which lets a test
// look at the button before and after its text arrives. Models exist to be inspected in the layer
// only after Update.
class CtlTextBtnTest : public CtlSmallTest {
protected:
    // The coded text travels as the creation parameter; null makes a button that has no text yet.
    FrameId Btn(uint32_t styles = 0, const char16_t* coded = nullptr) {
        return Control(CtlTextBtnProc, styles, coded);
    }
};

// The steps a case drives the button through.
enum Input {
    ENTER_DOWN,
    ENTER_REPEAT,
    ENTER_UP,
    PRESS,
    // A press whose message has the double-click flag set; it still needs its own release.
    DOUBLE_PRESS,
    DRAG_OFF,
    DRAG_BACK,
    RELEASE_OVER,
    RELEASE_OUTSIDE,
    CLICK_MSG,
};
}   // namespace

TEST_F(CtlTextBtnTest, ClicksOnTheReleaseOverItOrOnThePressWithItsStyle) {
    struct Case {
        const char* name;
        uint32_t styles;
        std::vector<Input> steps;
        std::vector<CtlNote> want;
    };
    // Notification 6 is the click. Its p2 is 1 in just one case below, where a double press itself
    // makes the click; a click made by the release or by a key has 0 there.
    const CtlNote click = {6, 0, 0};
    // Each hold gives one click however often the key repeats. Whether a release counts depends on
    // where the pointer is at that moment, so dragging off and back still clicks. Message 70 gives
    // no click while the button is held down.
    const Case cases[] = {
        {"held Enter", 0, {ENTER_DOWN, ENTER_REPEAT, ENTER_REPEAT, ENTER_UP}, {click}},
        {"held Enter, on press",
         CTL_TEXTBTN_STYLE_CLICK_ON_PRESS,
         {ENTER_DOWN, ENTER_REPEAT, ENTER_UP},
         {click}},
        {"mouse", 0, {DOUBLE_PRESS, RELEASE_OVER}, {click}},
        {"mouse, on press",
         CTL_TEXTBTN_STYLE_CLICK_ON_PRESS,
         {DOUBLE_PRESS, RELEASE_OVER},
         {{6, 0, 1}}},
        {"released outside", 0, {PRESS, RELEASE_OUTSIDE}, {}},
        {"dragged off and released outside", 0, {PRESS, DRAG_OFF, RELEASE_OUTSIDE}, {}},
        {"dragged off and back", 0, {PRESS, DRAG_OFF, DRAG_BACK, RELEASE_OVER}, {click}},
        {"release without press", 0, {RELEASE_OVER, ENTER_UP}, {}},
        {"message 70", 0, {CLICK_MSG}, {click}},
        {"message 70 while pressed", 0, {PRESS, CLICK_MSG}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId btn = Btn(c.styles);
        for (Input step : c.steps) {
            switch (step) {
                case ENTER_DOWN:
                    Key(btn, FRAME_MSG_KEY_DOWN, KEY_ENTER);
                    break;
                case ENTER_REPEAT:
                    Key(btn, FRAME_MSG_KEY_DOWN, KEY_ENTER, 1);
                    break;
                case ENTER_UP:
                    Key(btn, FRAME_MSG_KEY_UP, KEY_ENTER);
                    break;
                case PRESS:
                    Mouse(btn, FRAME_MSG_MOUSE_DOWN, 0, 1, 1);
                    break;
                case DOUBLE_PRESS:
                    Mouse(btn, FRAME_MSG_MOUSE_DOWN, 0, 1, 1, 1);
                    break;
                case DRAG_OFF:
                    // A held move names no changed button, so it passes BUTTONS; the 0 after it
                    // says the pointer has left the control and the final 1 that the button is
                    // still down.
                    Mouse(btn, FRAME_MSG_MOUSE_MOVE, BUTTONS, 0, 1);
                    break;
                case DRAG_BACK:
                    Mouse(btn, FRAME_MSG_MOUSE_MOVE, BUTTONS, 1, 1);
                    break;
                case RELEASE_OVER:
                    Mouse(btn, FRAME_MSG_MOUSE_UP, 0, 1, 0);
                    break;
                case RELEASE_OUTSIDE:
                    Mouse(btn, FRAME_MSG_MOUSE_UP, 0, 0, 0);
                    break;
                case CLICK_MSG:
                    CtlMsg70(btn);
                    break;
            }
        }
        // Taken before the frame is destroyed, so the list is empty again for the next case and
        // its new button.
        EXPECT_EQ(TakeNotes(), c.want);
        FrameDestroy(btn);
    }
}

TEST_F(CtlTextBtnTest, OtherKeysAndButtonsDoNotClickAndSpaceAndKeypadEnterDo) {
    FrameId btn = Btn();
    Key(btn, FRAME_MSG_KEY_DOWN, KEY_ESCAPE);
    Key(btn, FRAME_MSG_KEY_UP, KEY_ESCAPE);
    // A complete press and release over the control, but with button 2 instead of button 0.
    Mouse(btn, FRAME_MSG_MOUSE_DOWN, 2, 1, 4);
    Mouse(btn, FRAME_MSG_MOUSE_UP, 2, 1, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
    for (uint32_t token : {uint32_t(KEY_SPACE), 105u}) {
        Key(btn, FRAME_MSG_KEY_DOWN, token);
        Key(btn, FRAME_MSG_KEY_UP, token);
    }
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{6, 0, 0}, CtlNote{6, 0, 0}));
}

TEST_F(CtlTextBtnTest, LiteralTextIsCutToItsLimitAndCopiedOutWithATerminator) {
    FrameId btn = Btn();
    char16_t buffer[8];
    // The '#' filling makes a missing or misplaced terminator visible in the comparison.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    CtlTextBtnGetText(btn, buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"");   // no text: an empty string

    // The limit counts characters of the source: 3 keeps "abc" of "abcdef", and the length read
    // back leaves out the terminator.
    CtlTextBtnSetText(btn, u"abcdef", 3);
    uint32_t length = 99;
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, &length);
    EXPECT_EQ(length, 3u);
    struct Case {
        uint32_t maxChars;
        std::u16string want;
    };
    // Here the limit is the buffer's size and includes the terminator, so 4 just holds "abc", 3
    // holds "ab" and 1 holds the terminator alone.
    for (const Case& c : {Case{8, u"abc"}, Case{4, u"abc"}, Case{3, u"ab"}, Case{1, u""}}) {
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CtlTextBtnGetText(btn, buffer, c.maxChars);
        EXPECT_EQ(std::u16string(buffer), c.want) << c.maxChars;
    }
    // No room at all: nothing is written.
    buffer[0] = u'#';
    CtlTextBtnGetText(btn, buffer, 0);
    EXPECT_EQ(buffer[0], u'#');
    // A death test runs its statement in a child process, so the assertion does not end this test.
    EXPECT_DEATH(CtlTextBtnSetText(btn, nullptr, 4), "text");
    EXPECT_DEATH(
        CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, static_cast<uint32_t*>(nullptr)),
        "textLen");
}

TEST_F(CtlTextBtnTest, CodedTextArrivesWithNotificationEightAndIsDecodedAgainOnAFontSet) {
    CFrameFakeDecoder::Map(u"\x8101", u"Open");
    FrameId btn = Btn(0, u"\x8101");
    EXPECT_THAT(TakeNotes(), IsEmpty());
    EXPECT_EQ(IdealSize(btn, 400, 300).x, 0.0f);   // nothing to show yet
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{8, 0, 0}));
    char16_t buffer[16];
    CtlTextBtnGetText(btn, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"Open");
    Vector2 size = IdealSize(btn, 400, 300);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);

    // The same code now maps to another word, so the text can change only if the button asks the
    // decoder again.
    CFrameFakeDecoder::Map(u"\x8101", u"Ouvrir");
    FrameMsgFontSet fontSet = {1, 1};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    CFrameFakeDecoder::Deliver();
    // p1 was 0 for the first text and is 1 for the one decoded again after the font set.
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{8, 1, 0}));
    CtlTextBtnGetText(btn, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"Ouvrir");

    // Literal text stays as it is.
    CtlTextBtnSetText(btn, u"Close", 16);
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    // Setting literal text replaced the coded text, so the font set leaves nothing to decode.
    EXPECT_THAT(CFrameFakeDecoder::PendingDecodes(), IsEmpty());
    EXPECT_DEATH(CtlTextBtnSetCodedText(btn, nullptr), "codedText");
}

TEST_F(CtlTextBtnTest, ColoursAreReadThroughThePayloadAndHoverIsReported) {
    FrameId btn = Btn();
    uint32_t color = 0;
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_GET_COLOR, &color);
    EXPECT_EQ(color, 0xFF64BEEBu);
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_GET_HOVER_COLOR, &color);
    EXPECT_EQ(color, 0xFF78D2FFu);
    const uint32_t red = 0xFFFF0000;
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &red);
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_GET_HOVER_COLOR, &color);
    EXPECT_EQ(color, red);

    Send(btn, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
    Send(btn, FRAME_MSG_MOUSE_OVER, FrameMsgWord(0));
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{7, 1, 0}, CtlNote{7, 0, 0}));
}

TEST_F(CtlTextBtnTest, KeptModelsShowTheirTextAndTakeTheModelColourWithoutANewLayout) {
    FrameId btn = Btn(CTL_TEXTBTN_STYLE_MODEL);
    CtlTextBtnSetText(btn, u"Link", 16);
    Update();
    ASSERT_FALSE(Layer(btn, 6).empty());
    // The handle is kept to tell later whether the model was only recoloured or built anew.
    HGrModel shown = Layer(btn, 6)[0];
    // Before any model colour is set the text is not tinted away.
    EXPECT_EQ(Model(shown)->Submodel(0).color, 0xFFFFFFFFu);
    const uint32_t tint = 0x80FF0000;
    CtlMsgSendValue(btn, CTL_TEXTBTN_MSG_SET_MODEL_COLOR, &tint);
    // Checked before the next Update: the message recolours the existing model at once.
    EXPECT_EQ(Model(shown)->Submodel(0).color, tint);
    Update();
    ASSERT_FALSE(Layer(btn, 6).empty());
    EXPECT_EQ(Layer(btn, 6)[0], shown);   // not laid out again
    // A new layout keeps the colour.
    CtlTextBtnSetText(btn, u"Other", 16);
    Update();
    ASSERT_FALSE(Layer(btn, 6).empty());
    EXPECT_EQ(Model(Layer(btn, 6)[0])->Submodel(0).color, tint);
    FrameDestroy(btn);   // releases the kept models
}
