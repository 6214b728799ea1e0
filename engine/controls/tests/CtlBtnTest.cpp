// The button: clicks by mouse, keys and message, check boxes and radio groups, hot keys from the
// label, blinking, its ideal size and its checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A skin over the button: answers the box metrics query with s_box, records the label requests
// and passes everything on.
float s_box[3] = {};
struct Label {
    std::u16string text;
    RectF rect;
    uint32_t flags;
    int32_t style;
    uint32_t fontFlags;
};
// Shared by all skinned buttons, because a plain procedure has no access to the fixture. SetUp
// clears it, and a test that counts requests clears it again just before the part it wants to
// count.
std::vector<Label> s_labels;
// The class query names CtlBtnProc as the base, so FrameMsgCallBase at the end reaches the real
// button. The query itself is still passed on after its answer is filled in.
uint32_t SkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
    // Answers without calling the base, so the three floats in s_box (height, width, gap) are the
    // only box metrics the button sees. All zeros describe a box that takes no room.
    if (hdr->msgId == CTL_BTN_MSG_BOX_METRICS) {
        std::copy(std::begin(s_box), std::end(s_box), static_cast<float*>(out));
        return 0;
    }
    // Only records, then falls through to the base call. The default drawing therefore still
    // happens, and a test can check the request and the resulting layer together.
    if (hdr->msgId == CTL_BTN_MSG_DRAW_LABEL) {
        const auto* text = static_cast<const FrameMsgText*>(payload);
        s_labels.push_back({text->text,
                            {text->x0, text->y0, text->x1, text->y1},
                            text->flags,
                            text->style,
                            text->fontFlags});
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Puts buttons under a parent whose notifications are turned into text lines. The tests read them
// through Notes(), which must hand back only what came since the previous call: many checks expect
// an empty list right after an earlier one has read a click.
class CtlBtnTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        CFrameFakeDecoder::Install();
        // PROC_A serves as the parent's procedure so that the handler set below with On sees what
        // its buttons send up.
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {400, 300});
        std::fill(std::begin(s_box), std::end(s_box), 0.0f);
        s_labels.clear();
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Creating, moving or enabling a button may also notify the parent. Dropping ids below
            // FRAME_NOTIFY_EX keeps the expected lists down to what the control itself sends.
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own
            m_noteLines.push_back(Note(notify->childId, notify->notifyId));
            return 0u;
        });
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }
    // coded goes in as the create parameter, so a coded label is asked for during creation; null
    // leaves the button without a label. The const_cast is there only because that parameter is a
    // plain void pointer.
    FrameId Button(uint32_t styles = 0, const char16_t* coded = nullptr,
                   FFrameProc proc = CtlBtnProc) {
        FrameId id = FrameCreate(m_parent, styles, 0, proc, const_cast<char16_t*>(coded), nullptr);
        // With insets of 4 on each side, 100 by 30 leaves a client area of 92 by 22. The drawing
        // tests expect exactly these numbers, so a change here means changing their rectangles
        // too.
        const Vector2 pos = {10, 10}, size = {100, 30};
        FrameSetRect(id, &pos, &size);
        return id;
    }
    // The parent notes each notification as "f<button> n<id>".
    static std::string Note(FrameId child, uint32_t notifyId) {
        return "f" + std::to_string(child) + " n" + std::to_string(notifyId);
    }
    // over says whether the pointer lies on the button, whatever the fixed position 5, 5 suggests.
    // held is a mask with bit 1 << button, so 1 means the left button is down. A move concerns no
    // particular button and carries BUTTONS in that field; presses and releases carry 0, the left
    // one.
    static void Mouse(FrameId button, uint32_t msgId, uint32_t over, uint32_t held) {
        FrameMouseMsg msg = {msgId == FRAME_MSG_MOUSE_MOVE ? BUTTONS : 0, 0, 5, 5, over, held, 0};
        Send(button, msgId, &msg);
    }
    // The content size the button asks for in a large space (the frame system adds the insets).
    static Vector2 IdealSize(FrameId button) {
        // Starts at -1, which is no valid size, so a query that goes unanswered shows up as a
        // failed comparison.
        Vector2 size = {-1, -1};
        FrameMsgIdealSize query = {1000, 1000, &size};
        Send(button, FRAME_MSG_IDEAL_SIZE, &query);
        return size;
    }
    static uint32_t Checked(FrameId button) { return CtlMsgGet72(button); }
    static uint32_t Pushed(FrameId button) { return CtlMsgGet73(button); }
    // The flags of the button's registrations of key.
    static std::vector<uint32_t> KeyFlags(FrameId button, uint32_t key) {
        std::vector<uint32_t> flags;
        TList<CFrameKeyNode>& list = FrameCtx().m_key.m_keyTable[key];
        for (CFrameKeyNode* node = list.Head(); node; node = list.Next(node)) {
            if (node->m_frame->m_id == button)
                flags.push_back(node->m_flags & ~FRAME_KEY_REGISTERED);
        }
        return flags;
    }

    // The layer's models: where the first lies and each one's colour.
    RectF Extent(FrameId frame, uint32_t layer) {
        // Starts inside out, so the first vertex replaces all four sides. An empty layer returns
        // this inverted rectangle, which matches no real expectation.
        RectF extent = {1e9f, 1e9f, -1e9f, -1e9f};
        const auto& models = Layer(frame, layer);
        if (models.empty())
            return extent;
        for (const Vertex& v : Vertices(models[0]))
            extent = {std::min(extent.x0, v.x), std::min(extent.y0, v.y), std::max(extent.x1, v.x),
                      std::max(extent.y1, v.y)};
        return extent;
    }
    // Takes the colour of submodel 0 of each model, in layer order. A comparison with one element
    // therefore also proves that the layer holds a single model.
    std::vector<uint32_t> Colors(FrameId frame, uint32_t layer) {
        std::vector<uint32_t> colors;
        for (HGrModel model : Layer(frame, layer))
            colors.push_back(Model(model)->Submodel(0).color);
        return colors;
    }

    FrameId m_parent = 0;
};

}   // namespace

// The press alone must not notify: the click belongs to the release, and the pushed state has to
// be gone by then.
TEST_F(CtlBtnTest, AReleaseOverThePushedButtonClicksIt) {
    FrameId button = Button();
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
    EXPECT_EQ(Pushed(button), 1u);
    EXPECT_THAT(Notes(), IsEmpty());
    Mouse(button, FRAME_MSG_MOUSE_UP, 1, 0);
    EXPECT_EQ(Pushed(button), 0u);
    EXPECT_THAT(Notes(), ElementsAre(Note(button, CTL_BTN_NOTIFY_CLICKED)));

    // Other buttons neither push nor click.
    FrameMouseMsg right = {2, 0, 5, 5, 1, 4, 0};
    Send(button, FRAME_MSG_MOUSE_DOWN, &right);
    EXPECT_EQ(Pushed(button), 0u);
    right.buttonState = 0;
    Send(button, FRAME_MSG_MOUSE_UP, &right);
    EXPECT_THAT(Notes(), IsEmpty());
}

// Pushed follows the over flag for as long as the left button is held, so the state goes 1, 0, 1,
// 0 here. The release comes while the pointer is off the button and so produces no click.
TEST_F(CtlBtnTest, DraggingOffAndBackFollowsThePointerAndOnlyAReleaseOverItClicks) {
    FrameId button = Button();
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, 1);
    EXPECT_EQ(Pushed(button), 0u);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 1, 1);
    EXPECT_EQ(Pushed(button), 1u);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, 1);
    Mouse(button, FRAME_MSG_MOUSE_UP, 0, 0);
    EXPECT_EQ(Pushed(button), 0u);
    EXPECT_THAT(Notes(), IsEmpty());
    // A move without the left button held is only hover.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 1, 0);
    EXPECT_EQ(Pushed(button), 0u);
}

// A click needs a press that really pushed the button. Enabling it between press and release must
// not make up for the refused press, which is why the release over the enabled button stays
// silent.
TEST_F(CtlBtnTest, APressOnADisabledButtonDoesNotPushItNorDoesTheLaterRelease) {
    FrameId button = Button(FRAME_STYLE_DISABLED);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
    EXPECT_EQ(Pushed(button), 0u);
    FrameEnable(button, 1);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 1, 0);
    Mouse(button, FRAME_MSG_MOUSE_UP, 1, 0);
    EXPECT_THAT(Notes(), IsEmpty());
    // Disabled again while pushed: the pushed look goes with the pointer, the click does not come.
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
    // Disabling sends no pointer message here, so the next move is what brings the pushed state
    // down, although the pointer is still over the button with the left button held. Message 70 is
    // refused as well while the button is disabled.
    FrameEnable(button, 0);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 1, 1);
    EXPECT_EQ(Pushed(button), 0u);
    CtlMsg70(button);
    EXPECT_THAT(Notes(), IsEmpty());
}

TEST_F(CtlBtnTest, ClickOnPressClicksOnceAtThePress) {
    FrameId button = Button(CTL_BTN_STYLE_CLICK_ON_PRESS);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
    EXPECT_THAT(Notes(), ElementsAre(Note(button, CTL_BTN_NOTIFY_CLICKED)));
    // While pushed, message 70 does not click.
    CtlMsg70(button);
    // The list read after this release covers both message 70 sent while pushed and the release
    // itself, so neither may add a second click to the one sent at the press.
    Mouse(button, FRAME_MSG_MOUSE_UP, 1, 0);
    EXPECT_THAT(Notes(), IsEmpty());
    CtlMsg70(button);
    EXPECT_THAT(Notes(), ElementsAre(Note(button, CTL_BTN_NOTIFY_CLICKED)));
}

// The state changes before the notifications go out in a fixed order: first which way it flipped,
// then the click. A parent that waits for the click can thus already rely on the new state.
TEST_F(CtlBtnTest, ACheckBoxFlipsOnEachClickAndSaysWhichWay) {
    FrameId box = Button(CTL_BTN_STYLE_TOGGLE);
    CtlMsg70(box);
    EXPECT_EQ(Checked(box), 1u);
    EXPECT_THAT(Notes(),
                ElementsAre(Note(box, CTL_BTN_NOTIFY_CHECKED), Note(box, CTL_BTN_NOTIFY_CLICKED)));
    CtlMsg70(box);
    EXPECT_EQ(Checked(box), 0u);
    EXPECT_THAT(Notes(), ElementsAre(Note(box, CTL_BTN_NOTIFY_UNCHECKED),
                                     Note(box, CTL_BTN_NOTIFY_CLICKED)));
    // Message 71 sets it quietly.
    CtlMsgSet71(box, 1u);
    EXPECT_EQ(Checked(box), 1u);
    EXPECT_THAT(Notes(), IsEmpty());
}

// Siblings in creation order form the groups, and CTL_BTN_STYLE_GROUP marks the first button of
// each. The clicked radio is the third of four, so the unchecking has to work in both directions:
// back to the group's first button and forward until the next group starts.
TEST_F(CtlBtnTest, ARadioClickChecksItAndUnchecksTheRestOfItsGroupOnly) {
    FrameId before = Button(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP);   // an earlier group
    FrameId radios[4];
    for (uint32_t i = 0; i < 4; ++i)
        radios[i] = Button(CTL_BTN_STYLE_RADIO | (i == 0 ? CTL_BTN_STYLE_GROUP : 0));
    FrameId next = Button(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP);
    // Message 71 sets one button and leaves its siblings alone, which allows the otherwise
    // impossible start of three checked radios in one group. Only radios[2] is left out.
    for (FrameId id : {before, radios[0], radios[1], radios[3], next})
        CtlMsgSet71(id, 1u);

    CtlMsg70(radios[2]);
    // The radios that lose their check send nothing; the list holds only the lines of the clicked
    // one.
    EXPECT_THAT(Notes(), ElementsAre(Note(radios[2], CTL_BTN_NOTIFY_CHECKED),
                                     Note(radios[2], CTL_BTN_NOTIFY_CLICKED)));
    const uint32_t want[] = {0, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Checked(radios[i]), want[i]) << i;
    EXPECT_EQ(Checked(before), 1u);
    EXPECT_EQ(Checked(next), 1u);

    // Clicking the checked one again only reports the click.
    CtlMsg70(radios[2]);
    EXPECT_THAT(Notes(), ElementsAre(Note(radios[2], CTL_BTN_NOTIFY_CLICKED)));
    EXPECT_EQ(Checked(radios[2]), 1u);
}

// second carries no group style, so by styles alone it would belong with first. The PROC_B frame
// between them cuts the group, and first keeps its check.
TEST_F(CtlBtnTest, AFrameThatIsNotAButtonEndsTheRadioGroup) {
    FrameId first = Button(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP);
    Make(m_parent, PROC_B);
    FrameId second = Button(CTL_BTN_STYLE_RADIO);
    CtlMsgSet71(first, 1u);
    CtlMsg70(second);
    EXPECT_EQ(Checked(first), 1u);
    EXPECT_EQ(Checked(second), 1u);
}

// The letter counts in upper case, as in "sa_ve" giving V, and only the first underscore matters,
// so "a_b_c" gives B and not C. A space, the end of the text or a letter without a key gives no
// hot key at all, and no later character is tried.
TEST_F(CtlBtnTest, ALabelsHotKeyIsTheLetterOrDigitAfterItsFirstUnderscore) {
    struct Case {
        const char16_t* label;
        uint32_t key;   // 0: none
    };
    const Case cases[] = {
        {u"_Save", 'S'}, {u"sa_ve", 'V'}, {u"_1st", '1'},         {u"a_b_c", 'B'},
        {u"_ x", 0},     {u"x_", 0},      {u"_\u00e9t\u00e9", 0},   // no key names that letter
        {u"plain", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        FrameId button = Button();
        CtlBtnSetText(button, c.label);
        // Goes through the whole table, so a stray registration under another key fails too. The
        // test on c.key keeps key 0 from counting as a match when no hot key is expected.
        for (uint32_t key = 0; key < KEYS; ++key) {
            if (c.key && key == c.key)
                EXPECT_THAT(KeyFlags(button, key), ElementsAre(0u, 3u));
            else
                EXPECT_THAT(KeyFlags(button, key), IsEmpty()) << key;
        }
        FrameDestroy(button);
    }
}

// The two registrations of a hot key differ in precedence: one answers with Alt ahead of the
// focused frame, the other answers the bare key only when nothing has the focus.
TEST_F(CtlBtnTest, TheHotKeyClicksAloneOrWithAltAndFollowsTheLabel) {
    FrameId focus = Make(m_parent, PROC_B);
    FrameKeySetFocus(focus);
    FrameId button = Button();
    CtlBtnSetText(button, u"_Save");
    // Alt+S goes before the focus; S alone only when no frame has the focus.
    struct Case {
        bool focused;
        uint32_t modifiers;
        bool clicks;
    };
    for (const Case& c : {Case{true, MODIFIER_ALT, true}, Case{true, 0, false},
                          Case{false, 0, true}, Case{false, MODIFIER_CTRL, false}}) {
        // Set anew for each case, since the cases switch between a focused frame and none. A full
        // press and release counts as one click at most.
        FrameKeySetFocus(c.focused ? focus : 0);
        FrameKeyDown('S', 0, c.modifiers);
        FrameKeyUp('S', 0, c.modifiers);
        EXPECT_EQ(Notes().size(), c.clicks ? 1u : 0u) << c.focused << " " << c.modifiers;
    }
    // A new label takes its own key and gives up the old one.
    CtlBtnSetText(button, u"_Quit");
    EXPECT_THAT(KeyFlags(button, 'S'), IsEmpty());
    EXPECT_THAT(KeyFlags(button, 'Q'), ElementsAre(0u, 3u));
}

// Until the decoder delivers, the label's text is unknown, so no key may be registered. The same
// holds on each later change: the old key goes at once and the new one comes with the text.
TEST_F(CtlBtnTest, ACodedLabelTakesItsHotKeyWhenDecodedAndAgainAfterAFontSetChange) {
    CFrameFakeDecoder::Map(u"\x8101", u"_Open");
    FrameId button = Button(0, u"\x8101");
    EXPECT_THAT(KeyFlags(button, 'O'), IsEmpty());   // pending
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(KeyFlags(button, 'O'), ElementsAre(0u, 3u));

    // The same code now stands for a text with two underscores. The first still decides, so O
    // comes back after the delivery.
    CFrameFakeDecoder::Map(u"\x8101", u"_Ouvrir _Fichier");
    CFrameFakeDecoder::Map(u"\x8102", u"_Load");
    FrameMsgFontSet fontSet = {1, 0};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    EXPECT_THAT(KeyFlags(button, 'O'), IsEmpty());   // dropped while decoding again
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(KeyFlags(button, 'O'), ElementsAre(0u, 3u));

    CtlBtnSetCodedText(button, u"\x8102");
    EXPECT_THAT(KeyFlags(button, 'O'), IsEmpty());
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(KeyFlags(button, 'L'), ElementsAre(0u, 3u));

    // A literal label is not decoded again.
    CtlBtnSetText(button, u"_Keep");
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    EXPECT_THAT(CFrameFakeDecoder::PendingDecodes(), IsEmpty());
    EXPECT_THAT(KeyFlags(button, 'K'), ElementsAre(0u, 3u));
}

// The default style takes Enter ahead of the focus but Space only when nothing has it, while the
// enter style gives way to the focus for all three keys. The cancel style reacts to Escape and not
// to Enter.
TEST_F(CtlBtnTest, StyleKeysClickWithOrWithoutPrecedenceOverTheFocus) {
    struct Case {
        uint32_t styles;
        uint32_t key;
        bool beside;   // clicks while another frame has the focus
        bool alone;    // clicks while no frame has it
    };
    const Case cases[] = {
        {CTL_BTN_STYLE_CANCEL, KEY_ESCAPE, true, true},
        {CTL_BTN_STYLE_CANCEL, KEY_ENTER, false, false},
        {CTL_BTN_STYLE_DEFAULT, KEY_ENTER, true, true},
        {CTL_BTN_STYLE_DEFAULT, 105, true, true},   // keypad Enter
        {CTL_BTN_STYLE_DEFAULT, KEY_SPACE, false, true},
        {CTL_BTN_STYLE_ENTER, KEY_ENTER, false, true},
        {CTL_BTN_STYLE_ENTER, 105, false, true},
        {CTL_BTN_STYLE_ENTER, KEY_SPACE, false, true},
        {0, KEY_ENTER, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles " << c.styles << " key " << c.key);
        FrameId button = Button(c.styles);
        FrameId focus = Make(m_parent, PROC_B);
        FrameKeySetFocus(focus);
        FrameKeyDown(c.key, 0, 0);
        FrameKeyUp(c.key, 0, 0);
        EXPECT_EQ(Notes().size(), c.beside ? 1u : 0u);
        FrameKeySetFocus(0);
        FrameKeyDown(c.key, 0, 0);
        FrameKeyUp(c.key, 0, 0);
        EXPECT_EQ(Notes().size(), c.alone ? 1u : 0u);
        // Both frames go before the next case, so that an older button with a matching style
        // cannot take the key and add its own click.
        FrameDestroy(focus);
        FrameDestroy(button);
    }
}

// Almost any key works on a focused button. Tab has to stay free for moving the focus and
// modifiers for combinations. The click on X at the end also shows that Tab left the focus where
// it was.
TEST_F(CtlBtnTest, AFocusedButtonClicksOnKeysButNotOnTabOrModifiers) {
    FrameId button = Button(CTL_STYLE_TAB_STOP);
    FrameKeySetFocus(button);
    for (uint32_t key : {uint32_t(KEY_TAB), uint32_t(KEY_SHIFT), uint32_t(KEY_CTRL)}) {
        FrameKeyDown(key, 0, key == KEY_SHIFT ? uint32_t(MODIFIER_SHIFT) : 0u);
        FrameKeyUp(key, 0, 0);
        EXPECT_THAT(Notes(), IsEmpty()) << key;
    }
    FrameKeyDown('X', 0, 0);
    FrameKeyUp('X', 0, 0);
    EXPECT_THAT(Notes(), ElementsAre(Note(button, CTL_BTN_NOTIFY_CLICKED)));
}

TEST_F(CtlBtnTest, TheLabelBlinksEveryPeriodUntilBlinkingStops) {
    FrameId button = Button(0);
    CtlBtnSetText(button, u"Blink");
    Update();
    ASSERT_FALSE(Layer(button, 6).empty());
    const float period = 0.5f;
    CtlMsgSet77(button, &period);
    Update();
    EXPECT_TRUE(Layer(button, 6).empty());
    for (bool shown : {true, false, true, false}) {
        FrameTimersAdvance(0.25f);
        Update();
        EXPECT_EQ(!Layer(button, 6).empty(), !shown) << "half a period on";
        FrameTimersAdvance(0.25f);
        Update();
        EXPECT_EQ(!Layer(button, 6).empty(), shown);
    }
    // Stopped while hidden: the label comes back and stays.
    CtlMsgSet77(button, static_cast<const float*>(nullptr));
    Update();
    EXPECT_FALSE(Layer(button, 6).empty());
    FrameTimersAdvance(1.0f);
    Update();
    EXPECT_FALSE(Layer(button, 6).empty());
}

TEST_F(CtlBtnTest, AZeroBlinkPeriodStopsBlinkingInsteadOfFlippingEveryFrame) {
    FrameId button = Button(0);
    CtlBtnSetText(button, u"Blink");
    const float period = 0.5f, zero = 0.0f;
    CtlMsgSet77(button, &period);
    // Zero has to act like null and not as a very short interval. Blinking had already begun and
    // hidden the label, so stopping must also bring it back.
    CtlMsgSet77(button, &zero);
    for (int i = 0; i < 3; ++i) {
        FrameTimersAdvance(0.5f);
        Update();
        EXPECT_FALSE(Layer(button, 6).empty()) << i;
    }
}

// The two style bits select one of four minimum widths and do not add up: 0x300000 gives 6 font
// heights, not 3 + 4.5. Without a label the width is just this minimum, and the height is one font
// height.
TEST_F(CtlBtnTest, IdealSizeHasAMinimumWidthByStyleAndRoomForTheBox) {
    const float font = FrameGetFontHeight(m_parent);
    struct Case {
        uint32_t styles;
        float width;
    };
    const Case cases[] = {
        {0, font},
        {0x100000, font * 3},
        {0x200000, font * 4.5f},
        {0x300000, font * 6},
    };
    for (const Case& c : cases) {
        FrameId button = Button(c.styles);
        Vector2 size = IdealSize(button);
        EXPECT_FLOAT_EQ(size.x, c.width) << c.styles;
        EXPECT_FLOAT_EQ(size.y, font) << c.styles;
    }

    // A skin's box (height 40, width 16, gap 4) widens a check box and may make it taller; a
    // box-less one ignores it.
    s_box[0] = 40, s_box[1] = 16, s_box[2] = 4;
    FrameId box = Button(CTL_BTN_STYLE_TOGGLE, nullptr, SkinProc);
    Vector2 size = IdealSize(box);
    // The box adds its width and gap, 16 + 4 = 20, to the minimum width. The height is the larger
    // of box and font, here 40, not their sum.
    EXPECT_FLOAT_EQ(size.x, font + 20);
    EXPECT_FLOAT_EQ(size.y, 40);
    FrameId noBox = Button(CTL_BTN_STYLE_TOGGLE | CTL_BTN_STYLE_NO_BOX, nullptr, SkinProc);
    size = IdealSize(noBox);
    EXPECT_FLOAT_EQ(size.x, font);
    EXPECT_FLOAT_EQ(size.y, font);

    // A label is measured on one line: its width grows with its text.
    FrameId labelled = Button();
    CtlBtnSetText(labelled, u"A rather long label");
    Vector2 wide = IdealSize(labelled);
    CtlBtnSetText(labelled, u"A");
    Vector2 narrow = IdealSize(labelled);
    EXPECT_GT(wide.x, narrow.x);
    EXPECT_FLOAT_EQ(wide.y, narrow.y);
}

TEST_F(CtlBtnTest, MissingOutPointersAndTextsAreFatal) {
    FrameId button = Button();
    // EXPECT_DEATH runs its statement in a child process, so the same button can serve all five
    // checks. The second argument is a pattern looked for in the error output, here the name of
    // the offending argument.
    EXPECT_DEATH(FrameMsgSend(button, CTL_BTN_MSG_GET_CHECKED, nullptr, nullptr), "checked");
    EXPECT_DEATH(FrameMsgSend(button, CTL_BTN_MSG_GET_PUSHED, nullptr, nullptr), "pushed");
    EXPECT_DEATH(CtlBtnSetText(button, nullptr), "text");
    EXPECT_DEATH(CtlBtnSetCodedText(button, nullptr), "codedText");
    EXPECT_DEATH(CtlBtnSetText(0, u"x"), "frameId");
}

// Checked and pushed share a colour and win over hover, while a disabled button looks like an idle
// one.
TEST_F(CtlBtnTest, TheLookTakesTheColourOfTheButtonsState) {
    enum : uint32_t { HOVER = 0x1, CHECKED = 0x2, PUSHED = 0x4, DISABLED = 0x8 };
    struct Case {
        uint32_t state;
        uint32_t look;
    };
    const Case cases[] = {
        {0, 0xFF404040},       {HOVER, 0xFF808080},
        {CHECKED, 0xFF8080FF}, {CHECKED | HOVER, 0xFF8080FF},
        {PUSHED, 0xFF8080FF},  {DISABLED, 0xFF404040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        FrameId button = Button();
        CtlBtnSetText(button, u"Look");
        if (c.state & HOVER) {
            // No real pointer moves here, so the frame's state is set by hand first and the button
            // is then told through the message.
            FrameSetState(FrameGet(button), FRAME_STATE_MOUSE_OVER, 0, 0);
            Send(button, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
        }
        if (c.state & CHECKED)
            CtlMsgSet71(button, 1u);
        if (c.state & PUSHED)
            Mouse(button, FRAME_MSG_MOUSE_DOWN, 1, 1);
        if (c.state & DISABLED)
            FrameEnable(button, 0);
        Update();
        EXPECT_THAT(Colors(button, 0), ElementsAre(c.look));
        // The label has its own layer, 6, apart from the look in layer 0, and is drawn in every
        // state, the disabled one included.
        EXPECT_EQ(Layer(button, 6).size(), 1u);
        // One unit inside the frame rectangle, which lies 4 units round the client.
        ExpectRectF(Extent(button, 0), {-3, -3, 95, 25});
    }
}

// The client area is 92 by 22. A box 20 high is centred at (22 - 20) / 2 = 1 and spans 1 to 21; an
// image 12 high starts at 5 and ends at 17. The label begins after the box and its gap, 16 + 4 =
// 20, or directly after the image at 24, and reaches to the right edge in each case.
TEST_F(CtlBtnTest, TheLabelIsDrawnBesideTheImageOrTheBoxThroughTheDrawRequest) {
    s_box[0] = 20, s_box[1] = 16, s_box[2] = 4;
    const uint32_t dims[2] = {24, 12};
    HFrameImageList images = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 1);
    ASSERT_TRUE(images);
    FrameImgListNewIndex(images);
    struct Case {
        uint32_t styles;
        bool image;
        float x0;
        uint32_t flags;
        RectF layer4;   // empty when nothing is drawn there
    };
    const Case cases[] = {
        {0, false, 0, FRAME_TEXT_CENTER_V | FRAME_TEXT_CENTER_H, {}},
        {CTL_BTN_STYLE_TOGGLE, false, 20, FRAME_TEXT_CENTER_V, {0, 1, 16, 21}},   // the box
        {CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_NO_BOX,
         false,
         0,
         FRAME_TEXT_CENTER_V | FRAME_TEXT_CENTER_H,
         {}},
        {0, true, 24, FRAME_TEXT_CENTER_V | FRAME_TEXT_CENTER_H, {0, 5, 24, 17}},   // the image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles " << c.styles << " image " << c.image);
        // Buttons of earlier cases stay alive, so the count of exactly one request also shows that
        // they are not drawn again.
        s_labels.clear();
        FrameId button = Button(c.styles, nullptr, SkinProc);
        CtlBtnSetText(button, u"Label");
        if (c.image) {
            // Message 75 hands over the list and message 74 then picks index 0, the entry made
            // above by FrameImgListNewIndex.
            CtlMsgSet75(button, images);
            CtlMsgSet74(button, 0u);
        }
        Update();
        ASSERT_EQ(s_labels.size(), 1u);
        const Label& label = s_labels[0];
        EXPECT_EQ(label.text, u"Label");
        ExpectRectF(label.rect, {c.x0, 0, 92, 22});
        EXPECT_EQ(label.flags, c.flags);
        EXPECT_EQ(label.style, 2);
        EXPECT_EQ(label.fontFlags, 0u);
        EXPECT_EQ(Layer(button, 6).size(), 1u);
        // An omitted rectangle is all zeros, so a right edge above 0 marks the cases that draw
        // something in layer 4.
        if (c.layer4.x1 > 0)
            ExpectRectF(Extent(button, 4), c.layer4);
        else
            EXPECT_TRUE(Layer(button, 4).empty());
    }
    HandleRelease(images);

    // While blinking the request still comes, marked hidden, and the default draws nothing.
    FrameId button = Button(0, nullptr, SkinProc);
    CtlBtnSetText(button, u"Label");
    const float period = 0.5f;
    CtlMsgSet77(button, &period);
    s_labels.clear();
    Update();
    ASSERT_EQ(s_labels.size(), 1u);
    // fontFlags 1 marks the label as hidden, against 0 in the cases above. A skin still gets the
    // request and can decide for itself what to draw in the hidden phase.
    EXPECT_EQ(s_labels[0].fontFlags, 1u);
    EXPECT_TRUE(Layer(button, 6).empty());
}
