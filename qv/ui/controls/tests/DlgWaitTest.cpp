// The timeout dialog's count, the network-wait dialog's delay, and the key-capture edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlEdit.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/text/Text.h"
#include "qv/const/ConstKey.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks three controls by stepping time or sending keys and then comparing what the parent window
// was told. The shared fixture records each child notification as an id and its first parameter,
// and taking the notes empties the list, so a check sees only what came since the last one. The
// timeout tests also record the coded texts set on the dialog, through a class pushed on top of
// it. The key tests read the edit's text back through a fake decoder, whose names must be mapped
// before a key is pressed.
struct Note {
    uint32_t id;
    uintptr_t p1;
    bool operator==(const Note&) const = default;
};

// Takes the length from the coded text itself and returns an owned copy, which can still be
// compared after the encoder's buffers are recycled.
std::u16string WaitCoded(const char16_t* coded) {
    return std::u16string(coded, TextCodedWords(coded));
}

class DlgWaitTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
        // The sender is not kept, so notes from different children with the same id and parameter
        // compare equal.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notes.push_back({notify.notifyId, notify.p1});
        });
    }
    void TearDown() override {
        UiCtlTest::TearDown();
        TextRecycleBuffers();
    }
    std::vector<Note> TakeNotes() {
        std::vector<Note> notes;
        // The swap leaves the member empty, ready for the next check.
        notes.swap(m_notes);
        return notes;
    }

    std::vector<Note> m_notes;
};

// The message texts the dialog shows, by the seconds they name.
class DlgTimeoutTest : public DlgWaitTest {
protected:
    void SetUp() override {
        DlgWaitTest::SetUp();
        m_message = WaitCoded(TextEncode(5000));
        m_dialog = FrameCreate(m_parent, 0, 0, DlgTimeoutProc, m_message.data(), nullptr);
        // A recorder on top sees the texts the dialog sets and passes everything it must on.
        FramePushClass(m_dialog, PROC_C, 0);
        On(PROC_C, DLG_MSG_MSG_SET_TEXT, [this](const FrameMsgHdr* hdr, void* payload, void* out) {
            // Copied before the message goes on, so the record does not depend on how long the
            // payload lives.
            m_texts.push_back(WaitCoded(static_cast<const char16_t*>(payload)));
            return FrameMsgCallBase(hdr, payload, out);
        });
        On(PROC_C, FRAME_MSG_TIMER, [](const FrameMsgHdr* hdr, void* payload, void* out) {
            return FrameMsgCallBase(hdr, payload, out);
        });
    }
    std::u16string Showing(uint32_t seconds) {
        // Builds the expected text the way the dialog must: parameter 10 is the message, parameter
        // 1 the seconds, and the last 0 ends the list.
        return WaitCoded(TextEncodeParams(DLG_TIMEOUT_TEXT, 10, m_message.c_str(), 1, seconds, 0));
    }
    std::vector<std::u16string> TakeTexts() {
        std::vector<std::u16string> texts;
        texts.swap(m_texts);
        return texts;
    }

    std::u16string m_message;
    FrameId m_dialog = 0;
    std::vector<std::u16string> m_texts;
};

TEST_F(DlgTimeoutTest, CountsDownOncePerSecondAndGivesUpAtZero) {
    EXPECT_TRUE(FrameTestStyles(m_dialog, DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6) ==
                (DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6));
    EXPECT_TRUE(FrameHasClass(m_dialog, UiCtlDlgProc));
    DlgTimeoutStart(m_dialog, 15);
    // This first frame shows the full count; no second has been taken off yet.
    Step();
    std::vector<std::u16string> want = {Showing(15)};
    // Fourteen steps show 14 down to 1, which with the opening 15 makes fifteen texts. The loop
    // ends before zero because that step also notifies and closes the dialog, which is checked
    // apart.
    for (uint32_t left = 14; left >= 1; --left) {
        Step(1000);
        want.push_back(Showing(left));
    }
    EXPECT_EQ(TakeTexts(), want);
    EXPECT_THAT(TakeNotes(), IsEmpty());
    EXPECT_TRUE(FrameIsValid(m_dialog));
    Step(1000);
    EXPECT_THAT(TakeTexts(), ElementsAre(Showing(0)));
    EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_TIMEOUT_NOTIFY_EXPIRED, 0}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(DlgTimeoutTest, LongFrameSkipsTheSecondsItTook) {
    DlgTimeoutStart(m_dialog, 5);
    Step();
    Step(2600);   // 2.6 s rounds to 3
    Step(6000);   // never below zero
    // 5 less 3 leaves 2. The next 6 seconds exceed what is left, so the count stops at 0, and the
    // expiry is still notified just once.
    EXPECT_THAT(TakeTexts(), ElementsAre(Showing(5), Showing(2), Showing(0)));
    EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_TIMEOUT_NOTIFY_EXPIRED, 0}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(DlgTimeoutTest, ParentThatClosesOnTheNotificationIsNotDoubleDestroyed) {
    // The parent destroys the dialog from inside the notification, so the dialog's own closing
    // afterwards must cope with a frame that is already gone.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->notifyId == DLG_TIMEOUT_NOTIFY_EXPIRED)
            FrameDestroy(notify->childId);
        return 0u;
    });
    DlgTimeoutStart(m_dialog, 1);
    Step();
    Step(1000);
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(DlgWaitTest, NetworkWaitShowsAfterThreeSecondsOrAtOnceWithTheFlag) {
    // The second pass has the flag set and expects the dialog on the first frame instead of after
    // the delay.
    for (uint32_t flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        EXPECT_TRUE(ParamSetFlag(DLG_NET_CANCEL_PARAM_FLAG, flag));
        FrameId dlg = FrameCreate(m_parent, 0, 0, DlgNetCancelProc, nullptr, nullptr);
        // A recorder on top sees the focus arrive (and passes on what the dialog needs).
        FramePushClass(dlg, PROC_C, 0);
        for (uint32_t msg : {FRAME_MSG_TIMER, FRAME_MSG_CHILD_NOTIFY})
            On(PROC_C, msg, [](const FrameMsgHdr* hdr, void* payload, void* out) {
                return FrameMsgCallBase(hdr, payload, out);
            });
        EXPECT_TRUE(FrameHasClass(dlg, UiCtlDlgProc));
        EXPECT_FALSE(FrameIsShown(dlg));
        // Drops what creation logged, so that the focus checks see only later messages.
        TakeLog();
        Step();
        EXPECT_EQ(FrameIsShown(dlg), flag == 1);
        // Still short of three seconds; the 200 ms further down carry the wait past them.
        Step(2900);
        EXPECT_EQ(FrameIsShown(dlg), flag == 1);
        // With the flag set the focus has already arrived. It is left in the log here for the
        // check after the last step.
        if (!flag) {
            EXPECT_THAT(TakeMessages(dlg), testing::Not(testing::Contains(FRAME_MSG_FOCUS)));
        }
        Step(200);
        EXPECT_TRUE(FrameIsShown(dlg));
        EXPECT_THAT(TakeMessages(dlg), testing::Contains(uint32_t(FRAME_MSG_FOCUS)));
        // Its cancel button tells the parent; the parent closes it.
        FrameId cancel = FrameGetChild(dlg, DLG_MSG_CHILD_BTN_2);
        ASSERT_TRUE(cancel);
        CtlMsg70(cancel);
        EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_MSG_NOTIFY_BTN_2, 0}));
        // Unlike the timeout dialog, this one stays open after notifying, so the test destroys it
        // itself.
        EXPECT_TRUE(FrameIsValid(dlg));
        FrameDestroy(dlg);
    }
    // The last pass left the flag set, and it would carry over into later tests.
    EXPECT_TRUE(ParamSetFlag(DLG_NET_CANCEL_PARAM_FLAG, 0));
}

class DlgKeyCaptureTest : public DlgWaitTest {
protected:
    void SetUp() override {
        DlgWaitTest::SetUp();
        m_edit = Window(m_parent, DlgKeyCaptureProc, {10, 10}, {200, 30});
        m_other = Window(m_parent, PROC_B, {10, 100}, {200, 30});
        FrameLayoutUpdate();
        FrameKeySetFocus(m_edit);
        // The names are mapped up front, because the edit shows a key's name as soon as the key is
        // captured.
        for (uint32_t key : {uint32_t('A'), 18u})
            (void)Name(key);
    }
    std::u16string EditText() {
        char16_t buffer[64] = {};
        // The first parameter tells the edit how many characters the buffer holds.
        FrameMsgSend(m_edit, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(64), buffer);
        return buffer;
    }
    // The key's name as the edit shows it: the fake decoder turns its coded text into "key N".
    static std::u16string Name(uint32_t key) {
        const std::string number = std::to_string(key);
        // Digits are plain ASCII, so widening them one by one is enough: key 65 becomes "key 65".
        const std::u16string name = u"key " + std::u16string(number.begin(), number.end());
        CFrameFakeDecoder::Map(ConstKeyGetNameText(key), name);
        return name;
    }

    // Only the capture's notifications; the edit tells of its own editing too.
    std::vector<Note> TakeCaptures() {
        // Takes all notes, so those of other ids are dropped for good and not left for a later
        // check.
        std::vector<Note> notes = TakeNotes();
        std::erase_if(notes, [](const Note& note) { return note.id != DLG_KEY_CAPTURE_NOTIFY; });
        return notes;
    }

    FrameId m_edit = 0;
    FrameId m_other = 0;
};

TEST_F(DlgKeyCaptureTest, CapturesAKeyShowsItsNameAndClearsOnTheClearKey) {
    // The edit starts empty, and this capture fills it. That is what makes the first press of key
    // 18 clear, while the second, on an empty edit, is captured as 18.
    KeyPress('A');
    EXPECT_THAT(TakeCaptures(), ElementsAre(Note{DLG_KEY_CAPTURE_NOTIFY, 'A'}));
    EXPECT_EQ(EditText(), Name('A'));
    // The clear key empties a filled edit, then is captured like any other key.
    KeyPress(18);
    EXPECT_THAT(TakeCaptures(), ElementsAre(Note{DLG_KEY_CAPTURE_NOTIFY, DLG_KEY_CAPTURE_CLEARED}));
    EXPECT_EQ(EditText(), u"");
    KeyPress(18);
    EXPECT_THAT(TakeCaptures(), ElementsAre(Note{DLG_KEY_CAPTURE_NOTIFY, 18}));
    EXPECT_EQ(EditText(), Name(18));
    // Key 116 and typed characters change nothing.
    KeyPress(116);
    Type(u'x');
    EXPECT_THAT(TakeCaptures(), IsEmpty());
    EXPECT_EQ(EditText(), Name(18));
}

TEST_F(DlgKeyCaptureTest, EscapeAndFunctionKeysAreCapturedOnlyWhileFocused) {
    for (uint32_t key : {uint32_t(KEY_ESCAPE), 32u, 43u}) {
        SCOPED_TRACE(key);
        KeyPress(key);
        EXPECT_THAT(TakeCaptures(), ElementsAre(Note{DLG_KEY_CAPTURE_NOTIFY, key}));
    }
    // Another frame's own registration wins back F1 once the edit lost the focus.
    FrameKeyRegister(m_other, 32, 0);
    FrameKeySetFocus(m_other);
    // Clears the log, so that a key-down found for the other frame must come from the press that
    // follows.
    TakeLog();
    KeyPress(32);
    EXPECT_THAT(TakeCaptures(), IsEmpty());
    EXPECT_THAT(TakeMessages(m_other), testing::Contains(uint32_t(FRAME_MSG_KEY_DOWN)));
}

TEST_F(DlgKeyCaptureTest, EditingKeysEditWhileThereIsText) {
    // The captured key's name fills the edit, which sets up the filled state the loop needs.
    KeyPress(KEY_TAB);   // empty: captured
    EXPECT_THAT(TakeCaptures(), ElementsAre(Note{DLG_KEY_CAPTURE_NOTIFY, uint32_t(KEY_TAB)}));
    for (uint32_t key : {20u, 22u}) {
        SCOPED_TRACE(key);
        KeyPress(key);   // filled: the edit's own keys
        EXPECT_THAT(TakeCaptures(), IsEmpty());
        // Gives the edit the focus again before the next key, wherever the last one left it.
        FrameKeySetFocus(m_edit);
    }
}

}   // namespace
