// The static text control: empty, coded and literal texts, decoding again after a font-set
// change, its ideal size, and the model variant's recolouring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlText.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Creates static texts in a parent window and checks them from three sides: the strings they
// return, the notifications the parent logs, and the models in layer 6 after Update(). Coded
// strings go to a fake decoder that holds each request until Deliver(), so a test can look at a
// control both before and after its text arrives. Literal texts skip that step and show at once.
// The decoder must be installed before the first coded text is created.
class CtlTextTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        CFrameFakeDecoder::Install();
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {400, 300});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Without this filter the frame system's own notifications would mix into the lines
            // that tests compare exactly.
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own
            // One line per notification: frame 5 sending note 6 with parameter 1 gives "f5 n6 p1".
            m_noteLines.push_back("f" + std::to_string(notify->childId) + " n" +
                                  std::to_string(notify->notifyId) + " p" +
                                  std::to_string(notify->p1));
            return 0u;
        });
    }
    // The base goes first, the reverse of SetUp, so the decoder is still in place while the base
    // tears down.
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }
    // The coded string travels as the creation parameter, which is not const, hence the cast.
    FrameId Text(uint32_t styles = 0, const char16_t* coded = nullptr) {
        FrameId id =
            FrameCreate(m_parent, styles, 0, CtlTextProc, const_cast<char16_t*>(coded), nullptr);
        const Vector2 pos = {10, 10}, size = {200, 40};
        FrameSetRect(id, &pos, &size);
        return id;
    }
    // A count of at least 1 means that even an empty text carries its terminator, which the string
    // constructor relies on.
    static std::u16string Shown(FrameId text) {
        TArray<char16_t> chars(128);
        CtlTextGetDecodedText(text, &chars);
        EXPECT_GE(chars.Count(), 1u);
        return std::u16string(chars.Ptr());
    }
    // Returns the string before decoding; it is empty for a text that was set literally.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> chars(128);
        CtlMsgOut70(text, &chars);
        EXPECT_GE(chars.Count(), 1u);
        return std::u16string(chars.Ptr());
    }
    static Vector2 IdealSize(FrameId text, float availW = 1000, float availH = 1000) {
        // Starts at -1 so that a control which never writes its answer cannot pass for one that
        // asks for 0.
        Vector2 size = {-1, -1};
        FrameMsgIdealSize query = {availW, availH, &size};
        Send(text, FRAME_MSG_IDEAL_SIZE, &query);
        return size;
    }

    FrameId m_parent = 0;
};

}   // namespace

TEST_F(CtlTextTest, AnEmptyTextAsksForNoSizeButOneLineWithTheSingleLineStyle) {
    const float font = FrameGetFontHeight(m_parent);
    struct Case {
        uint32_t styles;
        float height;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{CTLTEXT_STYLE_SINGLE_LINE, font}}) {
        FrameId text = Text(c.styles);
        Vector2 size = IdealSize(text);
        EXPECT_FLOAT_EQ(size.x, 0);
        EXPECT_FLOAT_EQ(size.y, c.height);
        EXPECT_EQ(Shown(text), u"");
        EXPECT_EQ(Coded(text), u"");
        Update();
        // The single-line style reserves the height of a line but still draws nothing.
        EXPECT_TRUE(Layer(text, 6).empty());
    }
}

TEST_F(CtlTextTest, CodedTextIsDecodedAgainAfterAFontSetChangeAndLiteralTextIsNot) {
    CFrameFakeDecoder::Map(u"\x8101", u"Hello");
    FrameId coded = Text(0, u"\x8101");
    FrameId literal = Text();
    CtlTextSetText(literal, u"As is");
    EXPECT_EQ(Shown(coded), u"");   // pending
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Shown(coded), u"Hello");
    EXPECT_EQ(Coded(coded), u"\x8101");
    EXPECT_THAT(Notes(), ElementsAre("f" + std::to_string(coded) + " n6 p0"));

    // The broadcast's flag comes back as the notification's parameter.
    CFrameFakeDecoder::Map(u"\x8101", u"Bonjour");
    FrameMsgFontSet fontSet = {1, 1};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    // Two texts got the broadcast but only one decode is waiting, because a literal text has
    // nothing to decode again.
    EXPECT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 1u);
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Shown(coded), u"Bonjour");
    EXPECT_EQ(Shown(literal), u"As is");
    EXPECT_EQ(Coded(literal), u"");
    EXPECT_THAT(Notes(), ElementsAre("f" + std::to_string(coded) + " n6 p1"));

    // A text set later replaces the coded one, and the late decode is dropped.
    CtlTextSetCodedText(coded, u"\x8102");
    CtlTextSetText(coded, u"Typed");
    // Delivers after the literal text was set, so the result for the replaced coded string must
    // neither change the text nor send a notification.
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Shown(coded), u"Typed");
    EXPECT_THAT(Notes(), IsEmpty());
}

TEST_F(CtlTextTest, TheSingleLineStyleKeepsALongTextOnOneLine) {
    const float font = FrameGetFontHeight(m_parent);
    FrameId wrapped = Text();
    FrameId oneLine = Text(CTLTEXT_STYLE_SINGLE_LINE);
    for (FrameId text : {wrapped, oneLine})
        CtlTextSetText(text, u"several words that cannot fit in a narrow space");
    // Half a line of slack proves at least a second line without fixing where the words break.
    EXPECT_GT(IdealSize(wrapped, 60).y, font * 1.5f);
    EXPECT_FLOAT_EQ(IdealSize(oneLine, 60).y, font);
    Update();
    // Drawing uses the width of 200 given in Text(), not the 60 asked about above; the wrapped
    // text still needs more models there.
    EXPECT_GT(Layer(wrapped, 6).size(), Layer(oneLine, 6).size());
}

TEST_F(CtlTextTest, TheColourIsKeptAndATextStyleColourIsTheDefault) {
    FrameId text = Text();
    // 0 is what a text reports before a colour has been set.
    EXPECT_EQ(CtlMsgGet71(text), 0u);
    const uint32_t red = 0xFFFF0000;
    CtlMsgSet74(text, &red);
    EXPECT_EQ(CtlMsgGet71(text), red);
}

TEST_F(CtlTextTest, TheModelVariantRecoloursItsDrawnTextWithoutANewLayout) {
    FrameId text = Text(CTLTEXT_STYLE_MODEL);
    CtlTextSetText(text, u"Colour me");
    Update();
    // A copy of the handles, kept to show later that recolouring reused the same models.
    std::vector<HGrModel> drawn = Layer(text, 6);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(Model(drawn[0])->Submodel(0).color, 0xFFFFFFFFu);

    const uint32_t green = 0xFF00FF00;
    CtlMsgSetPtr73(text, green);   // the payload points at the colour
    // Checked before Update(), which could clear the mark: recolouring must not ask for any layer
    // to be drawn again.
    EXPECT_EQ(FrameGet(text)->m_content.m_invalidLayers, 0u);
    Update();
    // Equal handles mean the drawn models were changed in place, not rebuilt.
    EXPECT_EQ(Layer(text, 6), drawn);
    EXPECT_EQ(Model(drawn[0])->Submodel(0).color, green);

    // A new layout keeps the model colour.
    CtlTextSetText(text, u"Again");
    Update();
    ASSERT_FALSE(Layer(text, 6).empty());
    // The layer is fetched again, as the new text may have new models; the colour has to come from
    // the control, not from the old ones.
    EXPECT_EQ(Model(Layer(text, 6)[0])->Submodel(0).color, green);
}

TEST_F(CtlTextTest, RecolouringModelsOfATextWithoutTheModelStyleIsFatal) {
    FrameId text = Text();
    const uint32_t green = 0xFF00FF00;
    // The pattern is a regular expression, so the brackets of the asserted call are escaped.
    EXPECT_DEATH(CtlMsgSetPtr73(text, green),
                 "FrameTestStyles\\(hdr.frameId, CTLTEXT_STYLE_MODEL\\)");
    // Null is fatal in the setters and the getters alike, and each pattern is the argument name
    // expected in the message.
    EXPECT_DEATH(CtlTextSetText(text, nullptr), "text");
    EXPECT_DEATH(CtlTextSetCodedText(text, nullptr), "codedText");
    EXPECT_DEATH(CtlTextGetDecodedText(text, nullptr), "decodedText");
    EXPECT_DEATH(CtlMsgOut70(text, nullptr), "codedText");
}
