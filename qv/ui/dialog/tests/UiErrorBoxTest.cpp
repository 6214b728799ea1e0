// The boxes: which box each code opens, with which styles and text; how each box answers its
// parent and goes; the help links; the re-authentication dialog's answers turned round.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActCtlLogin.h"
#include "base/services/Url.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/dialog/UiError.h"

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

// One notification as the parent received it: which child sent it and with what id. The defaulted
// comparison lets ElementsAre match whole notes.
struct BoxNote {
    uint32_t childCode;
    uint32_t id;
    bool operator==(const BoxNote&) const = default;
};

// The account screens' re-authentication dialog, as far as the box sees it.
uint32_t s_reauthCreated = 0;
uint32_t FakeReauthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        ++s_reauthCreated;
    return FrameMsgCallBase(hdr, payload, out);
}

constexpr uint32_t BOX_CODE = 16;

// Each test opens a box under m_parent, whose handler collects what the box reports. The fake
// decoder collects the coded texts the controls ask for. Both lists are emptied by taking them, so
// a check sees just what happened since the last take.
class UiErrorBoxTest : public FrameDrawTest {
protected:
    void SetUp() override {
        // Code 7 looks for the resume record; the default archive is set outside the frame
        // system's property block.
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();   // texts wait, so that the coded ones can be read
        UiErrorSetReauthDialogProc(FakeReauthProc);
        s_reauthCreated = 0;
        StubTakeCalls();
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        // The note is stored before the box may be destroyed. With m_destroyOnNote set, the box
        // disappears while its own notification is still being handled, which its procedure has to
        // survive.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notes.push_back({notify.childCode, notify.notifyId});
            if (m_destroyOnNote)
                FrameDestroy(notify.childId);
        });
    }
    // The base teardown runs first, so the decoder and the dialog procedure stay in place until
    // the frame system has finished with them.
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
        UiErrorSetReauthDialogProc(nullptr);
        TextRecycleBuffers();
    }

    // The coded texts the box's controls asked to show.
    static std::vector<std::u16string> TakeTexts() { return CFrameFakeDecoder::TakeTexts(); }
    // The layout is brought up to date before the key goes down, because the box has usually just
    // been created. Down and up together make one full press.
    static void Press(uint32_t key) {
        FrameLayoutUpdate();
        FrameKeyDown(key, 0, 0);
        FrameKeyUp(key, 0, 0);
    }
    // Swapping leaves m_notes empty, so a later check can't be satisfied by an old note.
    std::vector<BoxNote> TakeNotes() {
        std::vector<BoxNote> notes;
        notes.swap(m_notes);
        return notes;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives the
    // frame system on both sides.
    CTestDefaultArchive m_archive;
    FrameId m_parent = 0;
    std::vector<BoxNote> m_notes;
    bool m_destroyOnNote = false;
};

// With this mask a style comparison is exact: an unexpected extra bit fails it as well as a
// missing one.
constexpr uint32_t ALL_STYLES = 0xffffffff;

TEST_F(UiErrorBoxTest, EachCodeOpensItsBoxWithTheCodeForSupport) {
    const char16_t* text = TextEncode(1257);
    struct Case {
        uint32_t code;
        FFrameProc proc;
        uint32_t boxStyles;
        uint32_t innerStyles;   // the message dialog's own styles
        std::u16string shown;
    };
    // The number is padded to three digits, so 7 shows as 007, while 1234 keeps all four. Code 227
    // adds 0x2000 to the box and 0x400000 to the inner dialog, the same bits that noHelp adds in
    // the next test. Code 104 opens the confirm box, which shows the text bare, without the
    // number.
    const Case cases[] = {
        {7, UiMsgBoxProc, 0xa0, 0x188000,
         TextEncodeParams(1240, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_STR_FIRST + 1, u"007", 0)},
        {1234, UiMsgBoxProc, 0xa0, 0x188000,
         TextEncodeParams(1240, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_STR_FIRST + 1, u"1234",
                          0)},
        {227, UiMsgBoxProc, 0x20a0, 0x588000,
         TextEncodeParams(1240, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_STR_FIRST + 1, u"227", 0)},
        {104, UiErrorConfirmProc, 0xa0, 0x49000, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const FrameId box = UiErrorBoxCreate(m_parent, BOX_CODE, text, c.code);
        ASSERT_EQ(FrameGetChild(m_parent, BOX_CODE), box);
        EXPECT_TRUE(FrameHasClass(box, c.proc));
        EXPECT_EQ(FrameTestStyles(box, ALL_STYLES), c.boxStyles);
        const FrameId inner = FrameGetChild(box, 0);
        ASSERT_TRUE(inner);
        EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgMsgProc));
        EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc));
        // The mask keeps bits 12 to 23, so the inner dialog's lower styles don't take part in the
        // comparison.
        EXPECT_EQ(FrameTestStyles(inner, 0xfff000), c.innerStyles);
        const std::vector<std::u16string> texts = TakeTexts();
        EXPECT_THAT(texts, Contains(c.shown));
        EXPECT_THAT(texts, Contains(std::u16string(TextEncode(23))));   // the OK slot
        // Compares two truths: the confirm box must ask for text 24, and the message boxes must
        // not.
        EXPECT_EQ(c.proc == UiErrorConfirmProc,
                  std::find(texts.begin(), texts.end(), TextEncode(24)) != texts.end());
        FrameDestroy(box);
    }
}

TEST_F(UiErrorBoxTest, MessageBoxStylesFollowItsArguments) {
    struct Case {
        uint32_t oneButton, noHelp;
        uint32_t boxStyles, innerStyles;
    };
    // The two arguments act independently. A nonzero oneButton adds 0x1000 to the box and takes
    // 0x80000 from the inner dialog (0x188000 becomes 0x108000); a nonzero noHelp adds 0x2000 and
    // 0x400000. The values 2 and 5 show that any nonzero value counts, not just 1.
    for (const Case& c : {Case{0, 0, 0xa0, 0x188000}, Case{1, 0, 0x10a0, 0x108000},
                          Case{0, 5, 0x20a0, 0x588000}, Case{2, 1, 0x30a0, 0x508000}}) {
        SCOPED_TRACE(testing::Message() << c.oneButton << "," << c.noHelp);
        const FrameId box =
            UiMsgBoxCreate(m_parent, BOX_CODE, TextEncode(5), c.oneButton, c.noHelp);
        EXPECT_EQ(FrameTestStyles(box, ALL_STYLES), c.boxStyles);
        EXPECT_EQ(FrameTestStyles(FrameGetChild(box, 0), 0xfff000), c.innerStyles);
        EXPECT_THAT(TakeTexts(), Contains(std::u16string(TextEncode(5))));
        FrameDestroy(box);
    }
}

TEST_F(UiErrorBoxTest, ErrorBoxWithTextUsesItForItsCodes) {
    struct Case {
        uint32_t code;
        const char16_t* text;
        std::u16string shown;
        FFrameProc proc;
    };
    // Codes 25 and 31 put the caller's text into their own, with null treated as an empty string.
    // Codes 7 and 104 ignore the name and use their fixed texts.
    const Case cases[] = {
        {25, u"Name", TextEncodeParams(1273, TEXT_PARAM_STR_FIRST, u"Name", 0), UiMsgBoxProc},
        {31, nullptr, TextEncodeParams(1275, TEXT_PARAM_STR_FIRST, u"", 0), UiMsgBoxProc},
        {7, u"Name", TextEncode(1257), UiMsgBoxProc},
        {104, u"Name", TextEncode(1246), UiErrorConfirmProc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const FrameId box = UiErrorBoxCreateWithText(m_parent, BOX_CODE, c.code, c.text);
        EXPECT_TRUE(FrameHasClass(box, c.proc));
        // Unlike UiErrorBoxCreate, this way of opening leaves 0x20 out, for both kinds of box.
        EXPECT_EQ(FrameTestStyles(box, ALL_STYLES), 0x80u);
        char16_t number[8];
        StrPrintf(number, 8, u"%03u", c.code);
        // Here the number follows the text for the confirm box too: code 104 shows 104 after its
        // text, where UiErrorBoxCreate shows none.
        EXPECT_THAT(
            TakeTexts(),
            Contains(std::u16string(TextEncodeParams(1240, TEXT_PARAM_CODED_FIRST, c.shown.c_str(),
                                                     TEXT_PARAM_STR_FIRST + 1, number, 0))));
        FrameDestroy(box);
    }
}

// Enter presses the default button (OK), Escape the cancel button.
TEST_F(UiErrorBoxTest, ButtonsTellTheParentAndTheBoxGoes) {
    struct Case {
        uint32_t code;
        uint32_t key;
        uint32_t note;
    };
    // A message box answers 6 for either key, since closing is its one outcome. The confirm box
    // tells them apart: 7 for OK and 6 for cancel.
    for (const Case& c : {Case{7, KEY_ENTER, 6}, Case{7, KEY_ESCAPE, 6}, Case{104, KEY_ENTER, 7},
                          Case{104, KEY_ESCAPE, 6}}) {
        // The box must be gone whether or not the parent destroyed it first, and exactly one note
        // may arrive in both cases.
        for (bool parentDestroys : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.code << " key " << c.key << " parent destroys " << parentDestroys);
            m_destroyOnNote = parentDestroys;
            const FrameId box = UiErrorBoxCreate(m_parent, BOX_CODE, TextEncode(5), c.code);
            Press(c.key);
            EXPECT_THAT(TakeNotes(), ElementsAre(BoxNote{BOX_CODE, c.note}));
            EXPECT_FALSE(FrameIsValid(box));
        }
    }
}

// Brought to the front again, the message box hands the front to its dialog.
TEST_F(UiErrorBoxTest, ActivatingTheMessageBoxBringsItsDialogToTheFront) {
    // The list runs from back to front, so its last entry is the front popup; 0 means there is
    // none.
    auto front = [] {
        std::vector<Frame*> popups;   // back to front
        FrameRelCollectPopups(&popups);
        return popups.empty() ? 0u : popups.back()->m_id;
    };
    const FrameId box = UiMsgBoxCreate(m_parent, BOX_CODE, TextEncode(5), 0, 0);
    const FrameId inner = FrameGetChild(box, 0);
    EXPECT_EQ(front(), inner);
    // A second popup has to take the front first. Without it the inner dialog would still be in
    // front and the activation below would prove nothing.
    const FrameId other = Window(FRAME_ID_ROOT, PROC_P, {0, 0}, {100, 100}, FRAME_STYLE_POPUP);
    FrameActivate(other);
    EXPECT_EQ(front(), other);
    FrameActivate(box);
    EXPECT_EQ(front(), inner);
}

TEST_F(UiErrorBoxTest, LinksInTheTextOpenTheirHelpPages) {
    const FrameId box = UiMsgBoxCreate(m_parent, BOX_CODE, TextEncode(5), 0, 0);
    const FrameId inner = FrameGetChild(box, 0);
    // The shell's URL requests reach the frames listening for them (the root frame).
    std::vector<std::string>& urls = UiCtlTestListenForUrls();
    // Five link numbers go in and three pages are expected, in order, so two of the numbers must
    // open nothing.
    for (uintptr_t link : {0u, 1u, 3u, 9u, 10u})
        FrameMsgNotify(inner, DLG_MSG_NOTIFY_LINK, link, 0);
    std::vector<std::string> expected;
    // The expected addresses are looked up by id, so the test keeps working when an address
    // changes.
    for (uint32_t urlId : {17u, 37u, 12u}) {
        char url[256];
        UrlGet(urlId, sizeof url, url);
        expected.emplace_back(url);
    }
    EXPECT_EQ(urls, expected);
    // Following a link is not an answer: the parent hears nothing and the box stays open.
    EXPECT_THAT(TakeNotes(), IsEmpty());
    EXPECT_TRUE(FrameIsValid(box));
}

// Logged in again means "try again" (7) to the caller; cancelled means closed (6).
TEST_F(UiErrorBoxTest, ReauthenticationAnswersAreTurnedRound) {
    // Code 14 goes through the general error box and 0 stands for the direct call; both must give
    // the same box.
    for (uint32_t code : {14u, 0u}) {
        struct Case {
            uint32_t dialogNote;
            uint32_t boxNote;
        };
        // The dialog's 6 must reach the parent as 7, and its 7 as 6. Passing the dialog's number
        // straight on would report a successful login as a closed box.
        for (const Case& c : {Case{6, 7}, Case{7, 6}}) {
            SCOPED_TRACE(testing::Message() << code << ": " << c.dialogNote);
            const FrameId box = code ? UiErrorBoxCreate(m_parent, BOX_CODE, TextEncode(5), code)
                                     : UiErrorReauthBoxCreate(m_parent, BOX_CODE);
            EXPECT_TRUE(FrameHasClass(box, UiErrorReauthProc));
            EXPECT_EQ(FrameTestStyles(box, ALL_STYLES), 0x80u);
            const FrameId inner = FrameGetChild(box, 0);
            ASSERT_TRUE(inner);
            EXPECT_TRUE(FrameHasClass(inner, FakeReauthProc));
            EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc));
            EXPECT_EQ(FrameTestStyles(inner, ALL_STYLES), 0x30u);
            // The text given with code 14 is dropped, because the login dialog takes the place of
            // a message.
            EXPECT_THAT(TakeTexts(), Not(Contains(std::u16string(TextEncode(5)))));
            FrameMsgNotify(inner, 8, 0, 0);   // anything else: no answer yet
            EXPECT_THAT(TakeNotes(), IsEmpty());
            FrameMsgNotify(inner, c.dialogNote, 0, 0);
            EXPECT_THAT(TakeNotes(), ElementsAre(BoxNote{BOX_CODE, c.boxNote}));
            EXPECT_FALSE(FrameIsValid(box));
        }
    }
    // Two ways of opening times two answers make four dialogs.
    EXPECT_EQ(s_reauthCreated, 4u);
}

TEST_F(UiErrorBoxTest, TheAccountScreensDialogOpensOnceRegistered) {
    // The dialog fills its form from the network layer's account, the mission client and the
    // preferences.
    GcAuthMsgInitialize();
    PrefTestReset();
    PrefInitialize();
    PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    // Replaces the fake set by SetUp, which is why the creation counter has to stay at 0 below.
    UiErrorSetReauthDialogProc(ActDlgAuthProc);
    const FrameId box = UiErrorReauthBoxCreate(m_parent, BOX_CODE);
    const FrameId dialog = FrameGetChild(box, 0);
    EXPECT_TRUE(FrameHasClass(dialog, ActDlgAuthProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, 1), ActCtlLoginProc));   // its login control
    EXPECT_EQ(s_reauthCreated, 0u);
    // The box goes before the mission context, the preferences and the network layer, since its
    // dialog was built on all three.
    FrameDestroy(box);
    // The context is destroyed while the slot still holds it, because the slot is the only place
    // this test can get it from.
    MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
    PropSet(PROP_SLOT_MISSION, nullptr);
    PrefTestReset();
    GcAuthMsgShutdown();
}

TEST_F(UiErrorBoxTest, ResultBoxShowsTheResultCode) {
    // The sub-code is joined to the code as four more decimal digits: 175 * 10000 + 1100 =
    // 1751100.
    const uint32_t record[2] = {175, 1100};   // a store result with its sub-code
    const FrameId box = UiErrorBoxCreateForResult(m_parent, BOX_CODE, 55, record);
    EXPECT_THAT(
        TakeTexts(),
        Contains(std::u16string(TextEncodeParams(1240, TEXT_PARAM_CODED_FIRST, TextEncode(39464),
                                                 TEXT_PARAM_STR_FIRST + 1, u"1751100", 0))));
    FrameDestroy(box);
    // The box is found again through its child code, and its text is the one belonging to code
    // 104, shown without a number.
    UiErrorBoxCreateForCode(m_parent, BOX_CODE, 104);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_parent, BOX_CODE), UiErrorConfirmProc));
    EXPECT_THAT(TakeTexts(), Contains(std::u16string(TextEncode(1246))));
}

}   // namespace
