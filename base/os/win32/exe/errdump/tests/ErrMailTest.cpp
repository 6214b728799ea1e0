/*
 * Sends crash reports to a CErrMailServer on loopback and checks the dialogue spoken, the message
 * built and the exit code. The plain fixture waits for each send in its own helper, while the
 * window fixture presses buttons and calls the timer by hand on a manual clock, with the sender
 * working in real time beside it. The dialog tests replace the dialog function by one that plays
 * back answers. Environment variables, account name, clock and recorded message boxes belong to
 * the whole process, so the fixture sets them before a test or puts them back after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/Err.h"
#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/os/win32/exe/errdump/srv/ErrMailServer.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32MsgBox.h"
#include "platform/win32/Win32Thread.h"

namespace {

// The size goes to the sender and the crash window next to the pointer to m_area, so it must stay
// equal to the size of that vector.
constexpr uint32_t AREA_BYTES = 524288;

// A sink on loopback, with the report service's host and port moved onto it.
class ErrMailTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 takes a free port, so runs side by side do not collide. The number is known only
        // once Start has returned, which is why the strings below are built after it.
        ASSERT_TRUE(m_sink.Start(0x7f000001, 0));
        m_service = "127.0.0.1:" + std::to_string(m_sink.Port());
        setenv("QV_HOSTS", "errors.quelvane.test=127.0.0.1", 1);
        // An entry reads wanted port, equals sign, real port: a connection meant for 6112 ends up
        // at the sink. The window tests name no service themselves and depend on this.
        setenv("QV_PORTS", ("6112=" + std::to_string(m_sink.Port())).c_str(), 1);
        // Send copies its text in without a terminator; the zeros behind it mark where the report
        // ends.
        m_area.assign(AREA_BYTES, 0);
        // The name outlives a test, so one set by an earlier test must not leak into this one.
        ErrReportSetAccountName("");
    }
    void TearDown() override {
        unsetenv("QV_HOSTS");
        unsetenv("QV_PORTS");
        // The window fixture hands the clock a pointer to its own member, which must be let go
        // before the fixture is destroyed.
        Win32ClockSetManual(nullptr);
        Win32MessageBoxReset();
    }

    // Sends synchronously; the exit code.
    uint32_t Send(const char* service, const char* notes, bool includeReply) {
        std::string report = "the report";
        std::copy(report.begin(), report.end(), m_area.begin());
        ErrMailSender* sender =
            ErrMailReport("Qv.exe", service, "Assertion", "C:\\src\\File.cpp", 12, notes,
                          AREA_BYTES, m_area.data(), true, includeReply);
        EXPECT_NE(sender, nullptr);
        // No case expects 99, so an exit code that was never filled in fails the caller's
        // comparison.
        uint32_t exitCode = 99;
        // EXPECT_NE does not stop the function, so the pointer is tested again before it is used.
        EXPECT_TRUE(sender && ErrMailEnded(sender, &exitCode));
        ErrMailClose(sender);
        return exitCode;
    }

    CErrMailServer m_sink;
    std::string m_service;
    std::vector<char> m_area;
};

TEST_F(ErrMailTest, MailsTheReportThroughTheWholeDialogue) {
    ErrReportSetAccountName("player@example.test");
    EXPECT_EQ(Send(m_service.c_str(), "it broke", true), 0u);
    // The subject keeps only the file name of the path and adds "(notes)" because notes were
    // given; the reply address is the account name, as includeReply is true.
    const std::string expectedData =
        "From: crash@quelvane.test <crash@quelvane.test>\r\n"
        "To: crash@quelvane.test; qa@quelvane.test\r\n"
        "Subject: Error:Assertion Qv.exe (File.cpp:12) (notes)\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\n"
        "\r\n"
        "the report\r\n"
        "*--> Email from <--*\r\n"
        "player@example.test\r\n"
        "\r\n"
        "User notes:\r\nit broke\r\n";
    // The message already ends in a line break, so the closing "\r\n.\r\n" puts an empty line
    // before the dot. Comparing the whole transcript also proves that nothing else was sent.
    EXPECT_EQ(m_sink.Transcript(),
              "\x08"
              "helo quelvane.test\r\n"
              "mail from:<crash@quelvane.test>\r\n"
              "rcpt to:<crash@quelvane.test>\r\n"
              "rcpt to:<qa@quelvane.test>\r\n"
              "data\r\n" +
                  expectedData + "\r\n.\r\nquit\r\n");
    std::vector<ErrMailReceived> mails = m_sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].leadingBackspace);
    EXPECT_EQ(mails[0].to, (std::vector<std::string>{"crash@quelvane.test", "qa@quelvane.test"}));
}

TEST_F(ErrMailTest, EmptyNotesAndNoReplyAddressLeaveTheirPartsOut) {
    ErrReportSetAccountName("player@example.test");
    // Without the reply address the crash address takes the place of the account name, while the
    // heading above it stays.
    EXPECT_EQ(Send(m_service.c_str(), "", false), 0u);
    std::vector<ErrMailReceived> mails = m_sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& data = mails[0].data;
    EXPECT_NE(data.find("Subject: Error:Assertion Qv.exe (File.cpp:12)\r\n"), std::string::npos);
    EXPECT_EQ(data.find("User notes:"), std::string::npos);
    EXPECT_NE(data.find("*--> Email from <--*\r\ncrash@quelvane.test\r\n\r\n"), std::string::npos);
    EXPECT_EQ(data.find("player@"), std::string::npos);
}

TEST_F(ErrMailTest, NotesAreCutOnACharactersBoundary) {
    // The notes come to one byte more than the limit. A cut at exactly the limit would keep 0xC3
    // without its second byte, so the whole character has to go and the letters alone remain.
    std::string notes(ERR_MAIL_NOTES_BYTES - 1, 'a');
    notes += "\xC3\xA9";   // a two-byte character across the limit
    EXPECT_EQ(Send(m_service.c_str(), notes.c_str(), true), 0u);
    std::vector<ErrMailReceived> mails = m_sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    std::string body = "User notes:\r\n" + std::string(ERR_MAIL_NOTES_BYTES - 1, 'a') + "\r\n";
    // Compares the tail of the message, which shows that nothing follows the shortened notes.
    EXPECT_EQ(mails[0].data.substr(mails[0].data.size() - body.size()), body);
}

TEST_F(ErrMailTest, ServiceWithoutAPortGetsPort25AndNoLeadingByte) {
    // Replaces the fixture's mapping, so that the sender's default port 25 leads to the sink.
    setenv("QV_PORTS", ("25=" + std::to_string(m_sink.Port())).c_str(), 1);
    EXPECT_EQ(Send("127.0.0.1", "", true), 0u);
    // Searching backwards from position 0 can match only at the very start, so a leading 0x08
    // would fail here.
    EXPECT_EQ(m_sink.Transcript().rfind("helo quelvane.test\r\n", 0), 0u);
}

TEST_F(ErrMailTest, TheServicesRepliesDecide) {
    struct Case {
        const char* name;
        ErrMailScript script;
        uint32_t exitCode;
        const char* lastSent;   // the transcript ends with it
    };
    // Each line is 53 bytes, so the loop stops after 31 lines with 1643 bytes. That is more than
    // the single line of 1500 bytes that fails below, yet it passes because every line ends and
    // can be dropped by itself.
    const std::string passedLines = [] {
        std::string lines;
        while (lines.size() < 1600)
            lines += "x-note: a line that is no reply at all, passed over\r\n";
        return lines;
    }();
    // The scripts are filled in field order: prelude, rejectReply, silent, closeAtOnce,
    // splitReplies. Reply 3 answers the first recipient, after helo (1) and mail (2); ~0u refuses
    // none.
    const Case cases[] = {
        {"a refused recipient stops before the next",
         {"", 3},
         1,
         "rcpt to:<crash@quelvane.test>\r\n"},
        {"refused greeting", {"", 0}, 1, "\x08"},
        {"closed at once", {"", ~0u, false, true}, 1, ""},
        {"replies split over two sends", {"", ~0u, false, false, true}, 0, "quit\r\n"},
        {"a full buffer of passed lines", {passedLines}, 0, "quit\r\n"},
        // The sender leaves unread replies behind, so the sink may lose what it sent: no ending.
        {"one line longer than the buffer", {std::string(1500, 'x')}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sink of its own for each case keeps the transcripts apart. The script must be set
        // before the send, as it holds for later connections only.
        CErrMailServer sink;
        ASSERT_TRUE(sink.Start(0x7f000001, 0));
        sink.SetScript(c.script);
        std::string service = "127.0.0.1:" + std::to_string(sink.Port());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Send(service.c_str(), "", true), c.exitCode);
        // A refusal ends the send at once rather than at the time limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        sink.Stop();
        std::string transcript = sink.Transcript();
        std::string last = c.lastSent;
        // Taking the smaller length keeps the start from wrapping below zero: 3 received bytes
        // against the 6 of "quit\r\n" start at 0 and simply differ. An empty ending matches
        // whatever was received.
        EXPECT_EQ(transcript.substr(transcript.size() - std::min(transcript.size(), last.size())),
                  last);
    }
}

// The crash window on a manual clock; its timer steps by 50 ms.
class ErrMailWindowTest : public ErrMailTest {
protected:
    void SetUp() override {
        ErrMailTest::SetUp();
        // The clock reads m_now through this pointer, so a test moves time by adding to the
        // member.
        Win32ClockSetManual(&m_now);
        ErrCrashWindowBuild(&m_window, "Qv.exe", "the report", m_area.data(), AREA_BYTES);
        // These three fields supply the title word and the "(File.cpp:12)" of the mail's subject.
        m_window.titleWord = "Assertion";
        m_window.file = "File.cpp";
        m_window.line = 12;
    }
    void TearDown() override {
        // The window goes first, while the manual clock and the redirected host and port are still
        // in place.
        ErrCrashWindowDestroy(&m_window);
        ErrMailTest::TearDown();
    }
    // Steps the timer until the window ends, the clock moving by 50 ms a step; the sender works
    // in real time meanwhile.
    void StepUntilEnded(uint32_t maxSteps) {
        // The short sleep gives the sender real time to work. A thousand steps move the manual
        // clock by 50 seconds, less than the countdown that starts near a minute, so the time
        // limit does not end the window here.
        for (uint32_t i = 0; i < maxSteps && !m_window.ended; ++i) {
            Win32Sleep(5);
            m_now += ERR_CRASH_TIMER_MS;
            ErrCrashWindowTimer(&m_window);
        }
    }

    uint64_t m_now = 1000000;
    ErrCrashWindow m_window;
};

TEST_F(ErrMailWindowTest, SendCountsDownAndTellsTheResult) {
    // Eleven characters are the ten of the text and its terminator.
    std::copy_n("the report", 11, m_area.begin());
    snprintf(m_window.notes, sizeof m_window.notes, "my notes");
    ErrCrashWindowCommand(&m_window, ERR_CTL_SEND);
    EXPECT_FALSE(ErrCrashWindowFind(&m_window, ERR_CTL_CANCEL)->visible);
    EXPECT_FALSE(ErrCrashWindowFind(&m_window, ERR_CTL_EMAIL_CHECK)->visible);
    EXPECT_TRUE(ErrCrashWindowFind(&m_window, ERR_CTL_NOTES)->disabled);
    m_now += ERR_CRASH_TIMER_MS;
    ErrCrashWindowTimer(&m_window);
    // The sender may already be done by now, so the countdown is checked only while the window is
    // open. One step of 50 ms leaves a little less than 60 whole seconds, shown as 59.
    if (!m_window.ended) {
        EXPECT_STREQ(ErrCrashWindowFind(&m_window, ERR_CTL_SEND)->text, "Cancel send:59");
    }
    ErrCrashWindowCommand(&m_window, ERR_CTL_SEND);   // a second press while it runs: nothing
    EXPECT_EQ(m_window.attempts, 1u);
    StepUntilEnded(1000);
    ASSERT_TRUE(m_window.ended);
    // Result text 6 reports success and 7 failure, as the message box below and the refusal test
    // show.
    EXPECT_EQ(m_window.resultText, 6);
    EXPECT_FALSE(ErrCrashWindowFind(&m_window, ERR_CTL_SEND)->visible);
    Win32MessageBoxCall call;
    ASSERT_TRUE(Win32MessageBoxGetCall(0, &call));
    EXPECT_EQ(std::u16string(call.caption), u"Qv.exe");
    EXPECT_EQ(std::u16string(call.text),
              u"Your error log has been sent to Tolmarch. Your help is appreciated!");
    std::vector<ErrMailReceived> mails = m_sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].data.find("(File.cpp:12) (notes)\r\n"), std::string::npos);
    EXPECT_NE(mails[0].data.find("User notes:\r\nmy notes\r\n"), std::string::npos);
}

TEST_F(ErrMailWindowTest, RefusalOrSilenceShowsTheFailure) {
    // Reply 1 is the answer to helo, so the greeting still succeeds and the refusal comes in the
    // dialogue.
    m_sink.SetScript({"", 1});
    ErrCrashWindowCommand(&m_window, ERR_CTL_SEND);
    StepUntilEnded(1000);
    EXPECT_EQ(m_window.resultText, 7);

    ErrMailScript silent;
    silent.silent = true;
    m_sink.SetScript(silent);
    // The first window has ended, so the second send needs a new one, which this test must destroy
    // itself.
    ErrCrashWindow window;
    ErrCrashWindowBuild(&window, "Qv.exe", "the report", m_area.data(), AREA_BYTES);
    ErrCrashWindowCommand(&window, ERR_CTL_SEND);
    // A silent sink leaves the time limit as the only end. One millisecond short of it the
    // countdown shows 0 with the window still open; the next millisecond ends it.
    m_now += ERR_MAIL_TIME_LIMIT_MS - 1;
    ErrCrashWindowTimer(&window);
    EXPECT_FALSE(window.ended);
    EXPECT_STREQ(ErrCrashWindowFind(&window, ERR_CTL_SEND)->text, "Cancel send:0");
    m_now += 1;
    ErrCrashWindowTimer(&window);
    EXPECT_TRUE(window.ended);
    EXPECT_EQ(window.resultText, 7);
    EXPECT_EQ(window.sender, nullptr);   // the sender was stopped and is gone
    ErrCrashWindowDestroy(&window);
}

// The crash window as a dialog, its presses scripted; the send then runs in real time.
struct ErrDialogScript {
    std::vector<Win32DialogSpec> shown;
    std::vector<int32_t> answers;
    std::u16string notes;
};
// Global because the dialog function is passed without any context of its own; the test clears it
// before use.
ErrDialogScript s_dialog;

int32_t ErrDialogAnswer(Win32DialogSpec* spec) {
    // The copy is taken before the notes are typed in, so typed text shows up only in the next
    // dialog, and only if the caller carried it over.
    s_dialog.shown.push_back(*spec);
    if (s_dialog.shown.size() == 2)
        spec->editText = s_dialog.notes;
    size_t index = s_dialog.shown.size() - 1;
    // Once the answers run out the dialog is cancelled, so a caller that keeps asking still comes
    // to an end.
    return index < s_dialog.answers.size() ? s_dialog.answers[index] : ERR_CTL_CANCEL;
}

TEST_F(ErrMailTest, CrashDialogSendsWhatWasTypedAndToldAndShowsTheResult) {
    std::copy_n("the report", 11, m_area.begin());
    ErrCrashWindow window;
    ErrCrashWindowBuild(&window, "Qv.exe", m_area.data(), m_area.data(), AREA_BYTES);
    window.titleWord = "Assertion";
    window.file = "File.cpp";
    window.line = 12;
    ErrReportSetAccountName("player@quelvane.test");
    s_dialog = {};
    // Three presses give three dialogs: open the details, clear the reply box, send. The notes are
    // typed in the second.
    s_dialog.answers = {ERR_CTL_DETAILS, ERR_CTL_EMAIL_CHECK, ERR_CTL_SEND};
    s_dialog.notes = u"it froze";
    ErrCrashDialogRunWith(&window, ErrDialogAnswer);
    // Destroyed before the checks, since a failed ASSERT returns from the test at once; ended and
    // resultText must therefore survive the destroy.
    ErrCrashWindowDestroy(&window);

    ASSERT_TRUE(window.ended);
    EXPECT_EQ(window.resultText, 6);
    ASSERT_EQ(s_dialog.shown.size(), 3u);
    const Win32DialogSpec& first = s_dialog.shown[0];
    EXPECT_EQ(first.caption, u"Qv.exe");
    EXPECT_EQ(first.text.find(u"the report"), std::u16string::npos);
    EXPECT_NE(first.text.find(u"A serious error has occurred"), std::u16string::npos);
    std::vector<std::u16string> buttons = {u"Show details >>", u"[x] Include email reply address",
                                           u"Send report to Tolmarch", u"Don't send"};
    EXPECT_EQ(first.buttons, buttons);
    // defaultButton is an index into the buttons, whereas cancelId is a control's id.
    EXPECT_EQ(first.buttons[first.defaultButton], u"Send report to Tolmarch");
    EXPECT_EQ(first.cancelId, ERR_CTL_CANCEL);
    // The details open in place of their button; the notes stay as typed; the box unchecked.
    EXPECT_NE(s_dialog.shown[1].text.find(u"the report"), std::u16string::npos);
    EXPECT_EQ(s_dialog.shown[1].buttons.size(), 3u);
    EXPECT_EQ(s_dialog.shown[2].editText, u"it froze");
    EXPECT_EQ(s_dialog.shown[2].buttons[0], u"[ ] Include email reply address");

    std::vector<ErrMailReceived> mails = m_sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].data.find("User notes:\r\nit froze\r\n"), std::string::npos);
    // The account name was set, but the box was cleared in the second dialog, so the address must
    // not be in the mail.
    EXPECT_EQ(mails[0].data.find("player@quelvane.test"), std::string::npos);
    Win32MessageBoxCall call;
    ASSERT_TRUE(Win32MessageBoxGetCall(0, &call));
    EXPECT_EQ(std::u16string(call.text),
              u"Your error log has been sent to Tolmarch. Your help is appreciated!");
}

int32_t ErrDialogUnavailable(Win32DialogSpec*) {
    return -1;
}

TEST_F(ErrMailTest, CrashDialogThatCannotComeUpWritesTheReportToTheErrorStream) {
    ErrCrashWindow window;
    ErrCrashWindowBuild(&window, "Qv.exe", "the report text", m_area.data(), AREA_BYTES);
    // The capture has to begin before the dialog runs, as the fallback writes while the call is
    // under way.
    testing::internal::CaptureStderr();
    ErrCrashDialogRunWith(&window, ErrDialogUnavailable);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("the report text"), std::string::npos);
    EXPECT_FALSE(window.ended);
    EXPECT_EQ(window.attempts, 0u);
    EXPECT_TRUE(m_sink.Mails().empty());
}

}   // namespace
