// The control framework: Tab navigation inside dialogs, dialogs handing out the focus, enabling a
// dialog's children, the instance template and the class procedure, the message wrappers and
// coded text in controls.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlText.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"

namespace {

// Builds small trees of bare controls and dialogs, with only the framework's own procedures behind
// them, so that what is seen comes from the framework and not from a particular control.
class CtlDefTest : public FrameTest {
protected:
    // A tab stop by default, since most tests need a control that can take the focus; styles of 0
    // give one that Tab and the dialogs pass over.
    FrameId Ctl(FrameId parent, uint32_t styles = CTL_STYLE_TAB_STOP) {
        return FrameCreate(parent, styles, 0, CtlDefProc, nullptr, nullptr);
    }
    FrameId Dialog(FrameId parent = FRAME_ID_ROOT, uint32_t styles = 0) {
        return FrameCreate(parent, styles, 0, CtlDefDlgProc, nullptr, nullptr);
    }
    // Sends the key straight to the given frame instead of through the key system. The caller sets
    // the focus first, because this does not depend on it or change it by itself.
    static void Key(FrameId frame, uint32_t token, uint32_t modifiers) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(frame, FRAME_MSG_KEY_DOWN, &key);
    }
};

}   // namespace

// The walk follows child order and goes down into groups, giving first, inGroup, last. Disabled,
// hidden and plain controls are skipped, Shift reverses the direction, and with Ctrl held Tab does
// not move the focus at all.
TEST_F(CtlDefTest, TabWalksTheDialogsFocusableControlsAndWraps) {
    FrameId dialog = Dialog();
    FrameId first = Ctl(dialog);
    FrameId disabled = Ctl(dialog, CTL_STYLE_TAB_STOP | FRAME_STYLE_DISABLED);
    FrameId hidden = Ctl(dialog, CTL_STYLE_TAB_STOP | FRAME_STYLE_HIDDEN);
    FrameId plain = Ctl(dialog, 0);
    // A group that is not itself a control: its controls take their turn in child order.
    FrameId group = Make(dialog, PROC_A);
    FrameId inGroup = Ctl(group);
    FrameId last = Ctl(dialog);
    (void)disabled, (void)hidden, (void)plain;

    struct Step {
        FrameId from;
        uint32_t modifiers;
        FrameId want;
    };
    const Step steps[] = {
        {first, 0, inGroup},
        {inGroup, 0, last},
        {last, 0, first},   // wraps inside the dialog
        {first, MODIFIER_SHIFT, last},
        {last, MODIFIER_SHIFT, inGroup},
        {first, MODIFIER_CTRL, first},
        {first, MODIFIER_CTRL | MODIFIER_SHIFT, first},
    };
    for (const Step& step : steps) {
        // Each step starts from its own focus, so a wrong result in one step does not carry over
        // into the next.
        FrameKeySetFocus(step.from);
        Key(step.from, KEY_TAB, step.modifiers);
        EXPECT_EQ(FrameKeyGetFocus(), step.want) << step.from << " mod " << step.modifiers;
    }
}

// Tab needs a dialog above the control. The second control under the root is there to show that a
// possible target alone is not enough.
TEST_F(CtlDefTest, TabOutsideADialogOrWithOneControlKeepsTheFocus) {
    FrameId loose = Ctl(FRAME_ID_ROOT);
    Ctl(FRAME_ID_ROOT);
    FrameKeySetFocus(loose);
    Key(loose, KEY_TAB, 0);
    EXPECT_EQ(FrameKeyGetFocus(), loose);

    FrameId dialog = Dialog();
    FrameId only = Ctl(dialog);
    Ctl(dialog, 0);
    FrameKeySetFocus(only);
    Key(only, KEY_TAB, 0);
    EXPECT_EQ(FrameKeyGetFocus(), only);
    Key(only, KEY_TAB, MODIFIER_SHIFT);
    EXPECT_EQ(FrameKeyGetFocus(), only);
    // The walk itself reports that it came back round.
    EXPECT_EQ(CtlDefMoveFocus(only, CTL_MOVE_FOCUS_SKIP_START, CtlDefTakeFocus, 0), only);
}

// The two walks treat a popup differently: Tab goes into it like into any group, while disabling
// the dialog stops at it, so the popup and its contents stay enabled.
TEST_F(CtlDefTest, APopupInsideTheDialogIsReachedButKeepsItsStateWhenTheDialogIsDisabled) {
    FrameId dialog = Dialog();
    FrameId first = Ctl(dialog);
    FrameId popup = Make(dialog, PROC_P, 0, FRAME_STYLE_POPUP);
    FrameId inPopup = Ctl(popup);
    FrameKeySetFocus(first);
    Key(first, KEY_TAB, 0);
    EXPECT_EQ(FrameKeyGetFocus(), inPopup);

    FrameEnable(dialog, 0);
    EXPECT_FALSE(FrameIsEnabled(first));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(inPopup));
    FrameEnable(dialog, 1);
    EXPECT_TRUE(FrameIsEnabled(first));
}

// A dialog does not keep the focus for itself. It passes it to the first child that can take it,
// here past the plain one, and with no such child the focus ends at 0.
TEST_F(CtlDefTest, ADialogHandsItsFocusToItsFirstControlOrGivesItUp) {
    FrameId dialog = Dialog();
    Ctl(dialog, 0);
    FrameId first = Ctl(dialog);
    FrameId second = Ctl(dialog);
    FrameKeySetFocus(dialog);
    EXPECT_EQ(FrameKeyGetFocus(), first);

    // Coming to the front keeps a focus already inside, else takes the first control.
    FrameKeySetFocus(second);
    // The word 1 stands for coming to the front and 0 for leaving it. Leaving must not touch the
    // focus, and coming back takes it only if it lies outside the dialog.
    Send(dialog, FRAME_MSG_POPUP_ACTIVATE, FrameMsgWord(1), nullptr);
    EXPECT_EQ(FrameKeyGetFocus(), second);
    FrameId outside = Ctl(FRAME_ID_ROOT);
    FrameKeySetFocus(outside);
    Send(dialog, FRAME_MSG_POPUP_ACTIVATE, FrameMsgWord(0), nullptr);
    EXPECT_EQ(FrameKeyGetFocus(), outside);
    Send(dialog, FRAME_MSG_POPUP_ACTIVATE, FrameMsgWord(1), nullptr);
    EXPECT_EQ(FrameKeyGetFocus(), first);

    FrameId empty = Dialog();
    Ctl(empty, 0);
    FrameKeySetFocus(empty);
    EXPECT_EQ(FrameKeyGetFocus(), 0u);
    EXPECT_FALSE(FrameIsFocused(empty));
}

// Both conditions are needed: the tab stop style and the left button. Each case lacks one of them
// except the last.
TEST_F(CtlDefTest, ALeftPressFocusesATabStopControlOnly) {
    FrameId tabStop = Ctl(FRAME_ID_ROOT);
    FrameId plain = Ctl(FRAME_ID_ROOT, 0);
    const struct {
        FrameId frame;
        uint32_t button;
        FrameId want;
    } cases[] = {{plain, 0, 0}, {tabStop, 2, 0}, {tabStop, 0, tabStop}};
    for (const auto& c : cases) {
        FrameKeySetFocus(0);
        // The mask holds the bit of the pressed button, 1 << 0 = 1 for the left and 1 << 2 = 4 for
        // button 2, to agree with the button field.
        FrameMouseMsg press = {c.button, 0, 0, 0, 0, 1u << c.button, 0};
        Send(c.frame, FRAME_MSG_MOUSE_DOWN, &press);
        EXPECT_EQ(FrameKeyGetFocus(), c.want);
    }
}

TEST_F(CtlDefTest, AControlHasNoBackgroundOfItsOwn) {
    FrameId frame = Ctl(FRAME_ID_ROOT);
    HGrModel model = nullptr;
    // The last field points at model, which starts null, so a background built by the control
    // would show up there.
    FrameContentBuildParams params = {0, 0, {0, 0, 10, 10}, 0, &model};
    EXPECT_EQ(Send(frame, FRAME_MSG_CONTENT_BUILD, &params), 0u);
    EXPECT_EQ(model, nullptr);
}

// Instance template

namespace {
// Counters and log are static because the test never gets hold of the object itself; the template
// creates and frees it. They also outlive the object, so the count can be read after the frame is
// destroyed.
struct CCounted : CCtlInstance {
    static inline int s_live = 0;
    static inline int s_firstUses = 0;
    static inline std::string s_log;
    int m_created = 0;
    CCounted() { ++s_live; }
    ~CCounted() override { --s_live; }
    static void ClassFirstUse() { ++s_firstUses; }
    // The parameter is a small number carried in a pointer, turned back by way of uintptr_t. It is
    // never followed.
    void Create(const FrameMsgHdr*, void* createParam) override {
        m_created = int(reinterpret_cast<uintptr_t>(createParam));
    }
    // Returning true ends the message with *result as its answer; returning false sends it on.
    // Messages of the frame system arrive here, those of the control in CtlMsg, and the letters F
    // and C in the log tell them apart.
    bool FrameMsg(const FrameMsgHdr* hdr, void*, void*, uint32_t* result) override {
        s_log += "F" + std::to_string(hdr->msgId) + " ";
        // Answers a close query completely: the frame system's default never sees it.
        if (hdr->msgId == FRAME_MSG_CLOSE_QUERY) {
            *result = 77;
            return true;
        }
        return false;
    }
    bool CtlMsg(const FrameMsgHdr* hdr, void*, void* out, uint32_t* result) override {
        s_log += "C" + std::to_string(hdr->msgId) + " ";
        if (hdr->msgId == FRAME_MSG_EX + 1 && out)
            *static_cast<uint32_t*>(out) = uint32_t(m_created);
        *result = 5;
        return hdr->msgId == FRAME_MSG_EX + 1;
    }
};
}   // namespace

TEST_F(CtlDefTest, TheInstanceTemplateOwnsOneObjectFromCreateToDestroy) {
    // The statics last as long as the process, so the live count and the log start from a known
    // state here.
    CCounted::s_live = 0;
    CCounted::s_log.clear();
    FrameId frame = FrameCreate(FRAME_ID_ROOT, 0, 0, CtlInstanceProc<CCounted>,
                                reinterpret_cast<void*>(uintptr_t(42)), nullptr);
    EXPECT_EQ(CCounted::s_live, 1);
    EXPECT_EQ(CCounted::s_firstUses, 1);
    EXPECT_EQ(CtlMsgQuery71(frame), 42u);   // the object saw its create parameter
    EXPECT_EQ(Send(frame, FRAME_MSG_CLOSE_QUERY, nullptr), 77u);
    EXPECT_EQ(CtlMsg72(frame), 0u);   // not answered: on to the base, which answers 0
    EXPECT_NE(CCounted::s_log.find("C71 "), std::string::npos);
    EXPECT_NE(CCounted::s_log.find("F7 "), std::string::npos);
    EXPECT_NE(CCounted::s_log.find("C72 "), std::string::npos);
    FrameDestroy(frame);
    EXPECT_EQ(CCounted::s_live, 0);
}

namespace {
// A class whose styles choose its object, which sees its create parameter and tidies up before
// it is freed.
struct CProbe {
    // The class procedure answers the class query with this, which is how the frame comes to have
    // CtlDefProc as its base.
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    static inline std::string s_log;
    static inline int s_live = 0;

    // Runs before Create and gets only the header, so a choice based on the styles belongs here.
    // It keeps them so that the test can ask for them later.
    static CProbe* New(const FrameMsgHdr* hdr) {
        auto* probe = new CProbe();
        probe->m_styles = hdr->styles;
        return probe;
    }
    CProbe() { ++s_live; }
    ~CProbe() {
        --s_live;
        s_log += "free ";
    }
    void Create(const FrameMsgHdr*, void* createParam) {
        m_param = uint32_t(reinterpret_cast<uintptr_t>(createParam));
    }
    // Runs while the object is still whole; the destructor follows. Both write to the same log, so
    // their order can be checked as "destroy free ".
    void Destroy() { s_log += "destroy "; }

    uint32_t m_styles = 0;
    uint32_t m_param = 0;
};

// CtlClassProc goes first and handles the object's lifetime. An empty answer means the message is
// left to this procedure. Both queries write through out without a check, so a caller has to
// supply it, and they then go on to the base.
uint32_t CtlProbeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CProbe>(hdr, payload, out))
        return *answer;
    if (hdr->msgId == FRAME_MSG_EX + 1)
        *static_cast<uint32_t*>(out) = CtlInstanceState<CProbe>(hdr)->m_param;
    if (hdr->msgId == FRAME_MSG_EX + 2)
        *static_cast<uint32_t*>(out) = CtlInstanceState<CProbe>(hdr)->m_styles;
    return FrameMsgCallBase(hdr, payload, out);
}
}   // namespace

TEST_F(CtlDefTest, TheClassProcedureOwnsOneObjectFromCreateToDestroy) {
    CProbe::s_log.clear();
    const uint32_t styles = CTL_STYLE_TAB_STOP | 0x4000;
    FrameId frame = FrameCreate(FRAME_ID_ROOT, styles, 0, CtlProbeProc,
                                reinterpret_cast<void*>(uintptr_t(42)), nullptr);
    EXPECT_EQ(CProbe::s_live, 1);
    EXPECT_TRUE(FrameHasClass(frame, CtlDefProc));   // the class query named the base
    EXPECT_EQ(CtlMsgGet71(frame), 42u);              // the object saw its create parameter
    EXPECT_EQ(CtlMsgGet72(frame), styles);           // and New saw the styles
    FrameDestroy(frame);
    EXPECT_EQ(CProbe::s_live, 0);
    EXPECT_EQ(CProbe::s_log, "destroy free ");
}

// Creating over a slot that is already in use would lose the first object, so each control stops
// instead. Which text appears depends on how the control manages its object.
TEST_F(CtlDefTest, ASecondCreateOnAFilledSlotFailsWithTheControlsOwnText) {
    struct Case {
        FFrameProc proc;
        const char* text;
    };
    // The texts are patterns, so the star in "!*hdr" has to be escaped to stand for itself.
    const Case cases[] = {
        {CtlEditProc, "!obj"},      {CtlListProc, "!obj"},        {CtlPageProc, "!obj"},
        {CtlImageListProc, "!obj"}, {CtlBtnProc, "!\\*hdr"},      {CtlTextProc, "!\\*hdr"},
        {CtlScrollProc, "!\\*hdr"}, {CtlDropListProc, "!\\*hdr"}, {CtlProbeProc, "!\\*hdr"},
    };
    for (const Case& c : cases) {
        int filled = 0;
        void* slot = &filled;
        const FrameMsgHdr hdr = {1, FRAME_MSG_CREATE, &slot, 0, 0, 0};
        EXPECT_DEATH(c.proc(&hdr, nullptr, nullptr), c.text);
    }
}

// The base procedure leaves the result untouched, so the wrappers must start it at zero. Otherwise
// the caller would read an undefined value.
TEST_F(CtlDefTest, GetWrappersReadZeroFromAControlThatWritesNothing) {
    FrameId frame = Ctl(FRAME_ID_ROOT);
    EXPECT_EQ(CtlMsgGet71(frame), 0u);
    EXPECT_EQ(CtlMsgQuery74(frame), 0u);
}

// Coded text

namespace {
// A minimal control around CCtlCodedText that passes it the messages it depends on. Accepted texts
// go into a static list that all holders share, since the test cannot reach the objects.
struct CTextHolder : CCtlInstance {
    CCtlCodedText m_text;
    static inline std::vector<std::u16string> s_shown;
    void Create(const FrameMsgHdr* hdr, void*) override {
        // Needed for the broadcast of a font set change to reach the frame; the text could not be
        // asked for again without it.
        FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
    }
    bool FrameMsg(const FrameMsgHdr* hdr, void* payload, void*, uint32_t*) override {
        // OnDecoded reports whether the text was taken. Only then is Display recorded, so a
        // refused delivery leaves no entry.
        if (hdr->msgId == FRAME_MSG_TEXT_DECODED &&
            m_text.OnDecoded(static_cast<FrameMsgTextDecoded*>(payload)))
            s_shown.push_back(m_text.Display());
        if (hdr->msgId == FRAME_MSG_FONT_SET)
            m_text.OnFontSet(hdr->frameId, 0);
        return false;
    }
    bool CtlMsg(const FrameMsgHdr* hdr, void* payload, void*, uint32_t*) override {
        auto* text = static_cast<const char16_t*>(payload);
        // The first control message sets a coded text and the next one a literal text. Only the
        // coded form needs the frame id, because its text comes back later as a message to that
        // frame.
        if (hdr->msgId == FRAME_MSG_EX)
            m_text.SetCoded(hdr->frameId, text, 0);
        else if (hdr->msgId == FRAME_MSG_EX + 1)
            m_text.SetLiteral(text);
        return false;
    }
};
}   // namespace

// Both holders get the font set change, but only the coded one may ask again. The shared list ends
// as Hello, Bonjour, with no entry from the literal holder.
TEST_F(CtlDefTest, CodedTextIsDecodedAgainAfterAFontSetChangeAndLiteralTextIsNot) {
    CFrameFakeDecoder::Install();
    CTextHolder::s_shown.clear();
    FrameId coded =
        FrameCreate(FRAME_ID_ROOT, 0, 0, CtlInstanceProc<CTextHolder>, nullptr, nullptr);
    FrameId literal =
        FrameCreate(FRAME_ID_ROOT, 0, 0, CtlInstanceProc<CTextHolder>, nullptr, nullptr);
    CFrameFakeDecoder::Map(u"\x8101", u"Hello");
    CtlMsgSendValue(coded, FRAME_MSG_EX, u"\x8101");
    CtlMsgSendValue(literal, FRAME_MSG_EX + 1, u"As is");
    EXPECT_TRUE(CTextHolder::s_shown.empty());   // pending until the text arrives
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(CTextHolder::s_shown, std::vector<std::u16string>{u"Hello"});

    // Mapping the same code to another text stands for a change of language, so that the second
    // decoding can be told from the first.
    CFrameFakeDecoder::Map(u"\x8101", u"Bonjour");
    FrameMsgFontSet fontSet = {1, 0};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    ASSERT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 1u);   // the literal asks for nothing
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(CTextHolder::s_shown, (std::vector<std::u16string>{u"Hello", u"Bonjour"}));
    CFrameFakeDecoder::Remove();
}

TEST(CtlCodedText, ATextArrivingAfterLiteralTextReplacedTheCodedOneIsDropped) {
    CCtlCodedText text;
    EXPECT_TRUE(text.IsLiteral());
    EXPECT_EQ(std::u16string(text.Display()), u"");
    // Pending state without a frame: as SetCoded leaves it.
    FrameMsgTextDecoded late = {0, u"late"};
    text.SetLiteral(u"typed");
    // While the text is literal a delivery must be refused, or it would overwrite what was typed.
    // The false result tells the control that nothing has changed and no redraw is due.
    EXPECT_FALSE(text.OnDecoded(&late));
    EXPECT_EQ(std::u16string(text.Display()), u"typed");
    EXPECT_EQ(text.Coded(), nullptr);
}
