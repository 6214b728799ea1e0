// The input-method module over a scripted input method manager: messages go through the window
// procedure's queue and come out as input events, as in the client.
#include "base/os/win32/ime/Ime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/tests/support/ImeFakeImm.h"
#include "base/os/win32/ime/tests/support/ImeTestPayload.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"

namespace {

// The low word of a layout value is its language id (0x0411 Japanese, 0x0412 Korean, 0x0404 and
// 0x0804 the two Chinese ones), which picks the rules the module follows. The bits above it tell
// input methods of one language apart; StateEventsAndWindowCommands adds to them to get another
// sub id.
constexpr uintptr_t HKL_JPN = 0xE0010411;
constexpr uintptr_t HKL_KOR = 0xE0010412;
constexpr uintptr_t HKL_CHT = 0xE0010404;
constexpr uintptr_t HKL_CHS = 0xE00E0804;

intptr_t ImeTestProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return OsInputQueueWindowMessage(window, message, wParam, lParam);
}

using Composition = ImeTestComposition;
using Candidates = ImeTestCandidates;

// A test calls Start() first, because Open() and Compose() write to the script of m_imm, which is
// null until then. Changing language takes Stop() and another Start(), so the window is detached
// from the old double before the next one is built.
class ImeTest : public testing::Test {
protected:
    void SetUp() override {
        Win32WindowSetHeadless(true);
        Win32KeyboardReset();
        OsInputTestReset();
        (void)Win32RegisterClass(u"ImeTest", ImeTestProc);
        m_window = Win32CreateWindow(u"ImeTest", u"", 0, 0, 0, 100, 50, 0);
        ASSERT_NE(m_window, nullptr);
        // Creating the window may queue messages of its own. They are dispatched here and their
        // events dropped by the reset below, so that the event counts in the tests start from an
        // empty queue. The limit of 20 keeps a message that keeps coming back from hanging the
        // set-up.
        Win32Message message;
        for (int i = 0; i < 20 && Win32PeekMessage(&message, true); ++i)
            (void)Win32DispatchMessage(message);
        OsInputTestReset();
    }
    void TearDown() override {
        // Detaching needs a live window, so this comes before the window is destroyed.
        Stop();
        Win32DestroyWindow(m_window);
        OsInputTestReset();
        Win32KeyboardReset();
    }

    // The module on the double, with a layout of that language and input on.
    void Start(uintptr_t layout, const std::function<void(ImeFakeImmScript&)>& script = {}) {
        m_imm = std::make_unique<CImeFakeImm>(layout);
        // The script is filled in before the module starts, since the input method's file has to
        // be in place when ImeInitialize() and the first context message run.
        if (script)
            script(m_imm->m_script);
        if (!m_imm->m_script.imeFile.empty())
            m_imm->InstallImeFile();
        ImeInitialize();
        ImeAttachWindow(m_window);
        ImeEnable(m_window);
        Send(WM_IME_SETCONTEXT, 1, 0);   // the module learns the layout
    }
    void Stop() {
        // Nothing was started, or the test has stopped already; TearDown() relies on this being
        // harmless.
        if (!m_imm)
            return;
        // The module lets go of the window while the double still exists to take its calls.
        ImeDetachWindow(m_window);
        m_imm.reset();
    }

    // Hands the message straight to the queue's window procedure, keeps its return value in
    // m_eaten and drains the events it made. An event's data is the address of a block that now
    // belongs to the test, so events with a payload must be taken or freed.
    std::vector<OsInputEvent> Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        m_eaten = OsInputQueueWindowMessage(m_window, message, wParam, lParam);
        std::vector<OsInputEvent> events;
        OsInputEvent event;
        while (OsInputGetEvent(&event))
            events.push_back(event);
        return events;
    }

    static Composition TakeComposition(const OsInputEvent& event) {
        return ImeTestTakeComposition(event);
    }
    static Candidates TakeCandidates(const OsInputEvent& event) {
        return ImeTestTakeCandidates(event);
    }

    // The candidate list of one notification.
    Candidates Open(const std::vector<std::u16string>& strings, uint32_t selection,
                    uint32_t pageStart, uint32_t pageSize) {
        m_imm->m_script.candidates =
            CImeFakeImm::CandidateList(strings, selection, pageStart, pageSize);
        // The last argument is a bit mask of candidate lists: 1 is the first list, 2 would be the
        // second.
        std::vector<OsInputEvent> events = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
        EXPECT_EQ(m_eaten, 1);
        EXPECT_EQ(events.size(), 1u);
        // A function that returns a value cannot use ASSERT_, so the empty case is left by hand
        // before events[0] is read.
        if (events.empty())
            return {};
        EXPECT_EQ(events[0].type, OS_INPUT_IME_CAND_OPENED);
        return TakeCandidates(events[0]);
    }

    // Changes the script alone; the module sees the text when a WM_IME_COMPOSITION is sent.
    // Attributes and clauses keep what an earlier step gave them.
    void Compose(const std::u16string& text, int32_t cursor) {
        m_imm->m_script.composition = text;
        m_imm->m_script.cursor = cursor;
    }

    Win32Hwnd m_window = nullptr;
    std::unique_ptr<CImeFakeImm> m_imm;
    intptr_t m_eaten = 0;
};

// Index 0 is "ca", index 9 is "cj"; from index 26 on the strings repeat.
std::vector<std::u16string> Numbered(uint32_t count) {
    std::vector<std::u16string> strings;
    for (uint32_t i = 0; i < count; ++i)
        strings.push_back(u"c" + std::u16string(1, char16_t(u'a' + i % 26)));
    return strings;
}

TEST_F(ImeTest, CandidatePagesFollowTheLanguage) {
    Start(HKL_JPN);
    // Japanese: the page that holds the selection, by the list's page size.
    Candidates jpn = Open(Numbered(23), 13, 0, 9);
    EXPECT_EQ(jpn.info.vertical, 1u);
    EXPECT_EQ(jpn.info.count, 23u);
    EXPECT_EQ(jpn.info.selection, 13u);
    // Selection 13 with pages of 9 lies on the second page: 13 / 9 = 1, and 1 * 9 = 9. That page
    // covers 9 to 17 of the 23 strings, so it is full.
    EXPECT_EQ(jpn.info.pageStart, 9u);
    EXPECT_EQ(jpn.info.pageSize, 9u);
    EXPECT_EQ(jpn.info.curPageSize, 9u);
    EXPECT_EQ(jpn.strings.front(), u"cj");
    // Nine strings of two characters and a terminator, two bytes a character: 54 bytes.
    EXPECT_EQ(jpn.info.stringBytes, 9u * 3 * 2);
    // A page size of 0 keeps the list's page start.
    Candidates empty = Open(Numbered(23), 13, 4, 0);
    EXPECT_EQ(empty.info.pageStart, 4u);
    EXPECT_EQ(empty.info.curPageSize, 0u);
    Stop();

    // Simplified Chinese on an identified input method: pages of at most 9 characters.
    Start(HKL_CHS, [](ImeFakeImmScript& script) {
        script.imeFile = "PYJJ4.IME";
        script.reads = true;
        script.version[0] = 0x00060000;
    });
    // "aaaa" and "bbbb" make 8 characters and "ccc" would make 11, so a new page starts at index 2
    // and holds "ccc" and "dd". The list's own page size of 9 would have put the four strings on
    // one page from 0.
    Candidates chs = Open({u"aaaa", u"bbbb", u"ccc", u"dd"}, 2, 0, 9);
    EXPECT_EQ(chs.info.vertical, 0u);
    EXPECT_EQ(chs.info.pageStart, 2u);
    EXPECT_EQ(chs.info.pageSize, 2u);
    EXPECT_EQ(chs.strings, (std::vector<std::u16string>{u"ccc", u"dd"}));
    // The selection counts from the start of the whole list, not of the page, where it would be 0.
    EXPECT_EQ(chs.info.selection, 2u);
    Stop();

    // Korean shows no selection and lists across.
    Start(HKL_KOR);
    Candidates kor = Open(Numbered(5), 1, 0, 9);
    EXPECT_EQ(kor.info.vertical, 0u);
    EXPECT_EQ(kor.info.selection, 0xFFFFFFFFu);
}

TEST_F(ImeTest, CandidatesAreCutAndCheckedAgainstTheirBlock) {
    Start(HKL_JPN);
    std::u16string longOne(300, u'x');
    Candidates cut = Open({u"ab cd", longOne, u"z"}, 0, 0, 9);
    ASSERT_EQ(cut.strings.size(), 3u);
    // A candidate ends at its first space.
    EXPECT_EQ(cut.strings[0], u"ab");
    EXPECT_EQ(cut.strings[1], std::u16string(255, u'x'));

    // A count past the offsets the block holds, and an offset past its end.
    std::vector<uint8_t> list = CImeFakeImm::CandidateList({u"one", u"two"}, 0, 0, 9);
    uint32_t count = 1000, outside = 0x7FFFFFF0;
    // In a CANDIDATELIST the count is at byte 8 and the offsets start at byte 24, so byte 28 is
    // the offset of the second string.
    memcpy(list.data() + 8, &count, 4);
    memcpy(list.data() + 28, &outside, 4);
    m_imm->m_script.candidates = list;
    std::vector<OsInputEvent> events = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(events.size(), 1u);
    Candidates bad = TakeCandidates(events[0]);
    ASSERT_LE(bad.strings.size(), 9u);
    // The string with the bad offset stays in the list as an empty one, so the strings after it
    // keep their index.
    EXPECT_EQ(bad.strings[1], u"");

    // Only list 1 is shown: another list is neither built nor eaten.
    events = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(m_eaten, 0);
    events = Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_CAND_CLOSED);
}

TEST_F(ImeTest, CompositionsByLanguage) {
    Start(HKL_JPN);
    // The length counts the terminator: two characters give 3. The selection set next is empty and
    // lies between "a" and "b".
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    Compose(u"にほんご", 2);
    // One attribute a character, while the clauses are boundaries: 0, 2, 4 means characters 0 to 2
    // and 2 to 4. The composition starts at 1 in the field, so the runs come out as 1 to 3 and 3
    // to 5, and cursor 2 becomes caret 3.
    m_imm->m_script.attributes = {0, 0, 1, 1};
    m_imm->m_script.clauses = {0, 2, 4};
    std::vector<OsInputEvent> events = Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    EXPECT_EQ(m_eaten, 1);
    ASSERT_EQ(events.size(), 1u);
    Composition c = TakeComposition(events[0]);
    EXPECT_EQ(c.text, u"aにほんごb");
    EXPECT_EQ(c.info.compositionStart, 1u);
    EXPECT_EQ(c.info.compositionEnd, 5u);
    EXPECT_EQ(c.info.caret, 3u);
    EXPECT_EQ(c.info.composing, 1u);
    EXPECT_EQ(c.info.interim, 0u);
    ASSERT_EQ(c.runs.size(), 2u);
    EXPECT_EQ(c.runs[0].start, 1u);
    EXPECT_EQ(c.runs[0].end, 3u);
    EXPECT_EQ(c.runs[0].attribute, 0u);
    EXPECT_EQ(c.runs[1].start, 3u);
    EXPECT_EQ(c.runs[1].end, 5u);
    EXPECT_EQ(c.runs[1].attribute, 1u);

    // The result replaces the composition; the end leaves nothing composing.
    m_imm->m_script.result = u"日本語";
    // at(0) throws when no event came, so a missing event fails the test instead of reading past
    // the vector.
    c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR).at(0));
    EXPECT_EQ(c.text, u"a日本語b");
    EXPECT_EQ(c.info.composing, 0u);
    c = TakeComposition(Send(WM_IME_ENDCOMPOSITION, 0, 0).at(0));
    EXPECT_EQ(c.info.composing, 0u);
    EXPECT_EQ(c.info.runCount, 0u);
    EXPECT_EQ(c.info.caret, 0u);
    // The start moved from 1 past the three committed characters, so a further composition would
    // go between "語" and "b".
    EXPECT_EQ(c.info.compositionStart, 4u);
    Stop();

    Start(HKL_KOR);
    Compose(u"한", 1);
    c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR).at(0));
    EXPECT_EQ(c.info.interim, 1u);
    // The Japanese text is gone: a field's text does not outlive Stop() and Start().
    EXPECT_EQ(c.text, u"한");
    Stop();

    // Traditional Chinese on an input method it cannot identify: a reading, the text untouched.
    Start(HKL_CHT);
    Compose(u"ㄅㄆ", 2);
    events = Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_READING);
    const auto* reading = reinterpret_cast<const uint8_t*>(events[0].data);
    ImeReadingInfo info;
    memcpy(&info, reading, sizeof info);
    EXPECT_EQ(info.horizontal, 1u);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.errorIndex, 0xFFFFFFFFu);
    // The characters follow the header directly, but the second symbol is at index 2, not 1: the
    // symbols are not packed side by side.
    EXPECT_EQ(reinterpret_cast<const char16_t*>(reading + sizeof info)[2], u'ㄆ');
    MemFree(reinterpret_cast<void*>(events[0].data));
    EXPECT_EQ(TakeComposition(events[1]).text, u"");
}

TEST_F(ImeTest, SelectionIsWhatTheNextCompositionReplaces) {
    Start(HKL_JPN);
    ImeSetText(u"0123456789", 11);
    // Selects "234", positions 2 up to 5. The one composed character takes their place, so the
    // composition ends at 3 and the text shrinks from ten characters to eight.
    ImeSetSelection(5, 5, 2);
    Compose(u"か", 1);
    Composition c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR).at(0));
    EXPECT_EQ(c.text, u"01か56789");
    EXPECT_EQ(c.info.compositionStart, 2u);
    EXPECT_EQ(c.info.compositionEnd, 3u);
}

TEST_F(ImeTest, DataFromTheInputMethodIsChecked) {
    Start(HKL_JPN);
    // A string longer than the reading buffer is cut to it; a cursor past it stays at its end.
    Compose(std::u16string(400, u'あ'), 1000);
    m_imm->m_script.attributes.assign(400, 1);
    // Clauses that run past the composition or go back end the runs there.
    m_imm->m_script.clauses = {0, 100, 50, 255};
    Composition c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR).at(0));
    EXPECT_EQ(c.text.size(), 255u);
    EXPECT_EQ(c.info.caret, 255u);
    ASSERT_EQ(c.runs.size(), 1u);
    EXPECT_EQ(c.runs[0].end, 100u);
    // Attribute values past the table become "anything else".
    Compose(u"ab", 0);
    m_imm->m_script.attributes = {9, 9};
    m_imm->m_script.clauses = {0, 2};
    c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR).at(0));
    ASSERT_EQ(c.runs.size(), 1u);
    EXPECT_EQ(c.runs[0].attribute, IME_ATTR_OTHER);
}

TEST_F(ImeTest, KeysTheInputMethodPassesOnAreEaten) {
    Start(HKL_JPN);
    struct Case {
        bool ctrl, shift;
        uint32_t key;
        uint32_t eaten;
    };
    const Case cases[] = {
        {true, false, VK_SPACE, 1}, {false, true, 0x76, 1}, {true, true, 0x79, 1},
        {true, false, 0x08, 1},     {true, false, 'A', 0},  {false, false, 0x76, 0},
    };
    // The key state stays from one case to the next, so both modifiers are set every time. The
    // message itself carries just VK_PROCESSKEY; the real key is asked of the manager, here the
    // script. 0x76 shows that the modifier decides: eaten with Shift, passed on without.
    for (const Case& c : cases) {
        Win32KeyboardSetQueueKey(VK_CONTROL, c.ctrl);
        Win32KeyboardSetQueueKey(VK_SHIFT, c.shift);
        m_imm->m_script.virtualKey = c.key;
        ASSERT_TRUE(Win32PostMessage(m_window, WM_KEYDOWN, VK_PROCESSKEY, 0));
        Win32Message message;
        // Neither 0 nor 1, so the check fails if ImeGetMessage() leaves it unwritten.
        uint32_t eaten = 9;
        ASSERT_TRUE(ImeGetMessage(&message, &eaten));
        // An eaten key is still returned as a message; the flag alone tells the caller to ignore
        // it.
        EXPECT_EQ(message.message, uint32_t(WM_KEYDOWN));
        EXPECT_EQ(eaten, c.eaten) << c.key;
    }
    // An ordinary key is never looked at.
    m_imm->m_script.virtualKey = VK_SPACE;
    Win32KeyboardSetQueueKey(VK_CONTROL, true);
    ASSERT_TRUE(Win32PostMessage(m_window, WM_KEYDOWN, VK_SPACE, 0));
    Win32Message message;
    uint32_t eaten = 9;
    ASSERT_TRUE(ImeGetMessage(&message, &eaten));
    EXPECT_EQ(eaten, 0u);
}

TEST_F(ImeTest, StateEventsAndWindowCommands) {
    // Adds 3 to the sub id 1 of HKL_CHT, which makes it 4.
    Start(HKL_CHT + (3u << 16));
    std::vector<OsInputEvent> events = Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_STATUS);
    EXPECT_EQ(events[0].key, 1u | 4u << 16);   // sub id 4 is mode 4
    EXPECT_EQ(events[0].flags, uint32_t(IME_LANG_CHT));
    // Without native conversion a Chinese input method counts as closed.
    m_imm->m_script.conversion = 0;
    // The mode in the upper half goes too, not just the open bit.
    EXPECT_EQ(Send(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0).at(0).key, 0u);

    ImeCancelComposition(m_window);
    ImeCompleteComposition(m_window);
    ImeSelectCandidatePage(m_window, 1, 7);
    ImeCloseCandidates(m_window, 1);
    // One page selection makes two calls, with the same list and index. The comparison covers the
    // whole record in order, so it also shows that starting the module notified nothing.
    std::vector<ImeFakeImmCall> expected = {
        {NI_COMPOSITIONSTR, CPS_CANCEL, 0}, {NI_COMPOSITIONSTR, CPS_COMPLETE, 0},
        {NI_SELECTCANDIDATESTR, 1, 7},      {NI_SETCANDIDATE_PAGESTART, 1, 7},
        {NI_CLOSECANDIDATE, 1, 0},
    };
    EXPECT_EQ(m_imm->m_notifications, expected);
    // Attaching took the default context away; enabling and disabling switch the own one.
    ImeDisable(m_window);
    std::vector<Win32Himc> associations = m_imm->m_associations;
    // The three are attach, enable and disable; detaching comes later, in TearDown().
    ASSERT_EQ(associations.size(), 3u);
    EXPECT_EQ(associations[0], 0u);
    EXPECT_NE(associations[1], 0u);
    EXPECT_EQ(associations[2], 0u);
}

TEST_F(ImeTest, PostedRecordsBecomeTheirEvents) {
    Start(HKL_JPN);
    struct Case {
        uint32_t message;
        uint32_t type;
        bool payload;
    };
    const Case cases[] = {
        {0x8002, OS_INPUT_IME_READING, true},         {0x8005, OS_INPUT_IME_COMP_STRING, true},
        {0x8006, OS_INPUT_IME_CAND_OPENED, true},     {0x8007, OS_INPUT_IME_CAND_CHANGED, true},
        {0x8008, OS_INPUT_IME_CAND_CLOSED, false},    {0x8009, OS_INPUT_IME_READING, true},
        {0x800A, OS_INPUT_IME_READING_CLOSED, false},
    };
    // Every kind is posted twice, with a block and with null. The five payload kinds pass the
    // block on and drop the null one. The two closing kinds give an event both times, without
    // data, and the second is read below so that the next case finds an empty queue.
    for (const Case& c : cases) {
        void* block = MEMALLOC(64, MEM_FLAG_ZERO);
        (void)OsInputQueueMessage({nullptr, c.message, 0, 0, reinterpret_cast<uintptr_t>(block)});
        (void)OsInputQueueMessage({nullptr, c.message, 0, 0, 0});
        OsInputEvent event;
        ASSERT_TRUE(OsInputGetEvent(&event)) << c.message;
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.data != 0, c.payload);
        if (event.data)
            MemFree(reinterpret_cast<void*>(event.data));
        bool more = OsInputGetEvent(&event);
        EXPECT_EQ(more, !c.payload) << "null data gives no event: " << c.message;
    }
    // 0x8004 carries a whole event.
    auto* inner = static_cast<OsInputEvent*>(MEMALLOC(sizeof(OsInputEvent), MEM_FLAG_ZERO));
    inner->type = OS_INPUT_IME_COMP_NOTICE;
    inner->x = 4;
    (void)OsInputQueueMessage({nullptr, 0x8004, 0, 0, reinterpret_cast<uintptr_t>(inner)});
    OsInputEvent event;
    ASSERT_TRUE(OsInputGetEvent(&event));
    EXPECT_EQ(event.type, OS_INPUT_IME_COMP_NOTICE);
    EXPECT_EQ(event.x, 4);
}

TEST_F(ImeTest, WithoutTheManagerNothingHappens) {
    // Start() is not used, because the manager has to be withdrawn before ImeInitialize() looks
    // for it. Setting m_imm still lets TearDown() detach the window.
    m_imm = std::make_unique<CImeFakeImm>(HKL_JPN);
    m_imm->Withdraw();
    ImeInitialize();
    ImeAttachWindow(m_window);
    ImeEnable(m_window);
    // Text and candidates are scripted all the same, so that any use of the double would show in
    // the events.
    Compose(u"か", 1);
    m_imm->m_script.candidates = CImeFakeImm::CandidateList({u"a"}, 0, 0, 9);
    std::vector<OsInputEvent> events = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(m_eaten, 0);
    events = Send(WM_IME_SETCONTEXT, 1, 0);
    // The status event still comes, reporting a closed input method and no language.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 0u);
    EXPECT_EQ(events[0].flags, 0u);
    Composition c = TakeComposition(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR).at(0));
    EXPECT_EQ(c.text, u"");
    EXPECT_EQ(c.info.composing, 0u);
    ImeCancelComposition(m_window);
    EXPECT_TRUE(m_imm->m_notifications.empty());
    EXPECT_TRUE(m_imm->m_associations.empty());
}

}   // namespace
