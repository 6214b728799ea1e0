// The requests the edit sends the input method through the render device: on when it gains the
// focus, cancel, close and off when it loses it, and completion of an open composition before
// anything else changes the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/os/win32/OsClipboard.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"
#include "engine/gr/GrDevice.h"
#include "platform/win32/Win32Clipboard.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Checks which input-method commands an edit control sends, and in what order, as it is focused,
// composed into and changed. A hook on the fake device driver appends each command number to
// m_requests, and TakeRequests hands that list over and empties it. The tests play the input
// method themselves by sending status and composition messages straight to the edit. The numbers
// expected are 1 for on, 0 for off, 5 for cancel, 2 for closing the candidate list and 6 for
// completion. Gaining the focus already adds a 1, so a test drains the list before the step it
// measures.
class CtlEditImeRequestTest : public CtlSmallTest {
protected:
    void SetUp() override {
        CtlSmallTest::SetUp();
        Win32ClipboardReset();
        GrFakeDdiSetRecordHook([this](uint32_t, uint32_t opcode, const uint8_t* record) {
            if (opcode != DDI_CMD_INPUT_METHOD)
                return;
            DdiCmdInputMethod command;
            // The record arrives as raw bytes, so it is copied into a real struct instead of being
            // read through a cast pointer.
            memcpy(&command, record, sizeof(command));
            EXPECT_EQ(command.arg1, 0u);
            EXPECT_EQ(command.arg2, 0u);
            m_requests.push_back(command.command);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is; clearing it
        // first also keeps commands sent during the base teardown out of the list.
        GrFakeDdiSetRecordHook(nullptr);
        Win32ClipboardReset();
        CtlSmallTest::TearDown();
    }
    FrameId Edit(uint32_t styles = CTL_EDIT_STYLE_ENABLE_IME) {
        return Control(CtlEditProc, styles, nullptr);
    }
    std::vector<uint32_t> TakeRequests() {
        std::vector<uint32_t> requests;
        requests.swap(m_requests);
        return requests;
    }
    static void ImeStatus(FrameId edit, uint32_t state, uint32_t mode) {
        uint32_t words[2] = {state, mode};
        Send(edit, FRAME_MSG_IME_STATUS, words);
    }
    static void Compose(FrameId edit, const std::u16string& text, uint32_t composing,
                        uint32_t candidatesShown = 0) {
        FrameMsgImeComposition comp = {};
        // Both selection ends sit behind the last character, so nothing in the composition is
        // selected.
        comp.words[0] = uint32_t(text.size());
        comp.words[1] = uint32_t(text.size());
        comp.words[3] = composing;
        comp.words[4] = candidatesShown;
        // The message borrows the characters of text, which stay valid until this call returns.
        comp.string = text.c_str();
        comp.length = uint32_t(text.size());
        Send(edit, FRAME_MSG_IME_COMP_STRING, &comp);
    }
    static std::u16string Text(FrameId edit) {
        char16_t buffer[64] = {};
        CtlEditGetText(edit, buffer, 64);
        return buffer;
    }
    // A focused edit in the middle of a composition.
    FrameId Composing() {
        FrameId edit = Edit();
        FrameKeySetFocus(edit);
        // A non-zero mode has to come before the composition; CtlEditImeTest shows that mode 0
        // makes the edit ignore one.
        ImeStatus(edit, 3, 1);
        Compose(edit, u"ka", 1);
        TakeRequests();
        TakeNotes();
        return edit;
    }
    std::vector<uint32_t> m_requests;
};
}   // namespace

TEST_F(CtlEditImeRequestTest, FocusSwitchesTheInputMethodOnAndOff) {
    FrameId edit = Edit();
    ImeStatus(edit, 7, 0);
    CtlEditSetText(edit, u"abc");
    FrameKeySetFocus(edit);
    // The exact match also shows that setting the text without an open composition added no 6.
    EXPECT_THAT(TakeRequests(), ElementsAre(1u));
    EXPECT_EQ(EvtOsGetImeState(), 7u);
    EXPECT_EQ(EvtOsGetImeMode(), 5u);
    // Focus gained again without losing it in between does not switch it on twice.
    Send(edit, FRAME_MSG_FOCUS, FrameMsgWord(1));
    EXPECT_THAT(TakeRequests(), IsEmpty());

    FrameKeySetFocus(m_parent);
    EXPECT_THAT(TakeRequests(), ElementsAre(0u));
    EXPECT_EQ(EvtOsGetImeMode(), 0u);

    // Without the style the input method is left alone.
    FrameId plain = Edit(0);
    FrameKeySetFocus(plain);
    FrameKeySetFocus(m_parent);
    EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(CtlEditImeRequestTest, FocusLossCancelsTheCompositionAndClosesTheCandidateList) {
    struct Case {
        const char* name;
        bool composing;
        // Reaches the edit through Compose, so it takes effect there only together with composing.
        bool candidates;
        // Compared as a whole vector, so the order counts: cancel, then close the list, then off.
        std::vector<uint32_t> want;
    } cases[] = {
        {"idle", false, false, {0u}},
        {"composing", true, false, {5u, 0u}},
        {"candidates open", true, true, {5u, 2u, 0u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId edit = Edit();
        FrameKeySetFocus(edit);
        ImeStatus(edit, 3, 1);
        if (c.composing)
            Compose(edit, u"ka", 1, c.candidates);
        FrameId candidates = c.candidates ? Make(edit, PROC_B, 1, 0x120) : 0;
        // Made in the idle case too: losing the focus has to destroy the reading window even when
        // nothing is being composed.
        FrameId reading = Make(edit, PROC_C, 2, 0x120);
        TakeRequests();
        FrameKeySetFocus(m_parent);
        EXPECT_EQ(TakeRequests(), c.want);
        // Without a candidate window the id is 0 and the check passes without asking the frame
        // system.
        EXPECT_FALSE(candidates && FrameIsValid(candidates));
        EXPECT_FALSE(FrameIsValid(reading));
        // The composition is gone from the text's display, the text itself stays.
        EXPECT_EQ(Text(edit), c.composing ? u"ka" : u"");
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditImeRequestTest, ChangesToTheTextCompleteAnOpenCompositionFirst) {
    struct Case {
        const char* name;
        std::function<void(FrameId)> act;
    } cases[] = {
        {"typing",
         [](FrameId edit) {
             FrameMsgChar msg = {u'x', 0, 0, 0};
             Send(edit, FRAME_MSG_CHAR, &msg);
         }},
        {"paste",
         [](FrameId edit) {
             OsClipboardSetText(u"z");
             FrameMsgKey key = {u'V', 0, MODIFIER_CTRL};
             Send(edit, FRAME_MSG_KEY_DOWN, &key);
         }},
        {"new text", [](FrameId edit) { CtlEditSetText(edit, u"new"); }},
        {"read-only", [](FrameId edit) { CtlMsgSet75(edit, 1); }},
        {"click",
         [](FrameId edit) {
             FrameMouseMsg msg = {0, 0, 5, 6, 1, 1, 0};
             Send(edit, FRAME_MSG_MOUSE_DOWN, &msg);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each action needs a fresh composition, because the one before it has completed its own.
        // Draining in here also drops whatever destroying the previous edit may have sent.
        FrameId edit = Composing();
        c.act(edit);
        // One 6 and no 5: the composition is completed, not cancelled, and just once per action.
        EXPECT_THAT(TakeRequests(), ElementsAre(6u));
        FrameDestroy(edit);
    }
    // Without a composition nothing is completed.
    FrameId edit = Edit();
    FrameKeySetFocus(edit);
    TakeRequests();
    CtlEditSetText(edit, u"new");
    FrameMsgChar msg = {u'x', 0, 0, 0};
    Send(edit, FRAME_MSG_CHAR, &msg);
    EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(CtlEditImeRequestTest, NoRequestIsSentWithoutACurrentDevice) {
    FrameId edit = Edit();
    GrDeviceFlush(m_device);
    HandleRelease(m_device);
    // The handle has been given up above, so the fixture must not keep it for its own teardown.
    m_device = nullptr;
    // If another device were still current, the empty list at the end would prove nothing.
    ASSERT_FALSE(GrDeviceIsCreated());
    FrameKeySetFocus(edit);
    ImeStatus(edit, 3, 1);
    Compose(edit, u"ka", 1);
    FrameMsgChar msg = {u'x', 0, 0, 0};
    Send(edit, FRAME_MSG_CHAR, &msg);
    FrameKeySetFocus(m_parent);
    // With a device, the same steps would give 1 for the focus, 6 for the typed character and 0
    // for the focus loss.
    EXPECT_THAT(TakeRequests(), IsEmpty());
    // The edit went through its states all the same.
    EXPECT_EQ(EvtOsGetImeMode(), 0u);
}

TEST_F(CtlEditImeRequestTest, ACancelledCompositionLeavesATextWithinTheLimit) {
    FrameId edit = Edit();
    CtlMsgSet74(edit, 3);
    FrameKeySetFocus(edit);
    ImeStatus(edit, 3, 1);
    // The selected characters of a composition do not count against the limit while it lasts.
    FrameMsgImeComposition comp = {};
    comp.words[0] = 0;
    // The selection runs from 0 to 2, so of the four characters in "abcd" two are selected and two
    // count against the limit.
    comp.words[1] = 2;
    comp.words[3] = 1;
    comp.string = u"abcd";
    comp.length = 4;
    Send(edit, FRAME_MSG_IME_COMP_STRING, &comp);
    ASSERT_EQ(Text(edit), u"abcd");
    FrameKeySetFocus(m_parent);
    // Cancelling ends the exemption for selected characters, and the text is cut to the two that
    // fit under the limit of 3 set above.
    EXPECT_EQ(Text(edit), u"ab");
    // Typing into it again finds no room and does not fail.
    FrameKeySetFocus(edit);
    FrameMsgChar msg = {u'x', 0, 0, 0};
    Send(edit, FRAME_MSG_CHAR, &msg);
    // The typed character has replaced "ab" instead of being added to it.
    EXPECT_EQ(Text(edit), u"x");
}
