// engine/controls/tests/support/CtlFakeIme.cpp: the fake input method.
#include "engine/controls/tests/support/CtlFakeIme.h"

#include <cstring>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Mem.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "platform/win32/Win32Msg.h"

// Builds input-method records as byte blocks and pushes them into the OS input queue, while
// callbacks collect what the controls ask for in return. The constructor installs the observer,
// the record hook and a focused window, and the destructor takes them down again. A builder writes
// a header of 32-bit words and then the strings, and Post hands a heap copy to the queue. The
// record hook and the window procedure get no object pointer, so they find the instance through
// s_fake, and a second instance would take over the first one's callbacks.
static CCtlFakeIme* s_fake = nullptr;
// Static because ImeTestSetObserver is given its address, which must stay valid while the observer
// is installed.
static ImeTestObserver s_observer;

// Appends by resize and copy: GCC 12 at -O3 misreads a range insert into an empty vector.
static void CtlFakeImeAppend(std::vector<uint8_t>* block, const void* bytes, size_t count) {
    const size_t at = block->size();
    // The old size is taken first, as it is where the new bytes go. The data pointer is fetched
    // after the resize, which may move the buffer.
    block->resize(at + count);
    memcpy(block->data() + at, bytes, count);
}

static void CtlFakeImePut(std::vector<uint8_t>* block, uint32_t word) {
    CtlFakeImeAppend(block, &word, sizeof word);
}

static void CtlFakeImePutText(std::vector<uint8_t>* block, const std::u16string& text) {
    // Counts the terminator and two bytes per unit: "ab" takes 6 bytes, and an empty string still
    // takes 2.
    CtlFakeImeAppend(block, text.c_str(), (text.size() + 1) * 2);
}

static void CtlFakeImeSetWord(std::vector<uint8_t>* block, uint32_t index, uint32_t word) {
    // The index counts words, so index 7 overwrites bytes 28 to 31. The word must already be in
    // the block, as nothing grows here.
    memcpy(block->data() + index * 4, &word, 4);
}

CCtlFakeIme::CCtlFakeIme() {
    s_fake = this;
    // The lambdas capture nothing and so can serve as plain function pointers; the object comes
    // back to them as self.
    s_observer = {this,
                  [](void* self, const char16_t* text, uint32_t count) {
                      static_cast<CCtlFakeIme*>(self)->m_texts.emplace_back(text, count);
                  },
                  [](void* self, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                      static_cast<CCtlFakeIme*>(self)->m_areas.push_back({x0, y0, x1, y1});
                  },
                  [](void* self, uint32_t caret, uint32_t start, uint32_t end) {
                      static_cast<CCtlFakeIme*>(self)->m_selections.push_back({caret, start, end});
                  }};
    ImeTestSetObserver(&s_observer);
    GrFakeDdiSetRecordHook([](uint32_t, uint32_t opcode, const uint8_t* record) {
        if (opcode != DDI_CMD_INPUT_METHOD || !s_fake)
            return;
        DdiCmdInputMethod command;
        // Copied out because a byte pointer gives no promise of the alignment the struct needs.
        memcpy(&command, record, sizeof(command));
        s_fake->m_requests.push_back({command.command, command.arg1, command.arg2});
    });
    // The paging keys go to the focused window: a window of our own takes the focus and hears
    // them.
    m_wasHeadless = Win32WindowIsHeadless();
    // Headless mode goes on before the window is created, and the previous setting is kept for the
    // destructor.
    Win32WindowSetHeadless(true);
    (void)Win32RegisterClass(u"QvFakeImeKeys", KeyWindowProc);
    m_window = Win32CreateWindow(u"QvFakeImeKeys", u"", 0, 0, 0, 8, 8, 0);
    m_oldFocus = Win32SetFocus(m_window);
}

// Pending messages are pumped first, while the window and s_fake still exist. The focus goes back
// to its old owner before the window that holds it is destroyed, and s_fake is cleared last.
CCtlFakeIme::~CCtlFakeIme() {
    (void)TakePageKeys();
    if (m_window) {
        Win32SetFocus(m_oldFocus);
        Win32DestroyWindow(m_window);
    }
    Win32WindowSetHeadless(m_wasHeadless);
    GrFakeDdiSetRecordHook(nullptr);
    ImeTestSetObserver(nullptr);
    s_fake = nullptr;
}

intptr_t CCtlFakeIme::KeyWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
    if (message == WM_KEYDOWN && s_fake && (wParam == VK_NEXT || wParam == VK_PRIOR)) {
        s_fake->m_pageKeys.push_back(wParam == VK_NEXT ? 26u : 27u);
        // The paging keys end here; other keys and messages get the default handling.
        return 0;
    }
    return Win32DefWindowProc(window, message, wParam, lParam);
}

std::vector<uint8_t> CCtlFakeIme::CandidateBlock(const CtlFakeImeCandidates& list) {
    std::vector<uint8_t> block;
    // The eighth word is a placeholder for the byte length of the strings, patched in below. The
    // count comes from the list as given, not from the number of strings, so a test can show one
    // page of a longer list.
    for (uint32_t word : {list.vertical, list.count, list.firstNumber, list.selection,
                          list.pageStart, list.pageSize, list.curPageSize, 0u})
        CtlFakeImePut(&block, word);
    for (const std::u16string& text : list.strings)
        CtlFakeImePutText(&block, text);
    // The header's eight words take 32 bytes, so the strings "a" and "bc" leave 4 + 6 = 10 here.
    CtlFakeImeSetWord(&block, 7, uint32_t(block.size() - 32));
    return block;
}

std::vector<uint8_t> CCtlFakeIme::ReadingBlock(uint32_t horizontal, uint32_t selection,
                                               const std::vector<std::u16string>& strings) {
    std::vector<uint8_t> block;
    for (uint32_t word : {horizontal, uint32_t(strings.size()), selection, 0u})
        CtlFakeImePut(&block, word);
    for (const std::u16string& text : strings)
        CtlFakeImePutText(&block, text);
    // Same scheme with a header of four words, 16 bytes; with no strings the length is 0.
    CtlFakeImeSetWord(&block, 3, uint32_t(block.size() - 16));
    return block;
}

std::vector<uint8_t> CCtlFakeIme::CompositionBlock(const CtlFakeImeComposition& comp) {
    const uint32_t clauseBytes = uint32_t(comp.clauses.size() * sizeof(CtlFakeImeClause));
    // Both lengths are known beforehand, so nothing is patched later. The text "ab" with one
    // clause gives 6 and 12 bytes, and the block is 32 + 6 + 12 = 50 bytes long.
    const uint32_t textBytes = uint32_t(comp.text.size() + 1) * 2;
    std::vector<uint8_t> block;
    for (uint32_t word : {comp.cursor, comp.selection, 0u, comp.composing, comp.candidatesShown,
                          uint32_t(comp.clauses.size()), textBytes, clauseBytes})
        CtlFakeImePut(&block, word);
    CtlFakeImePutText(&block, comp.text);
    for (const CtlFakeImeClause& clause : comp.clauses) {
        for (uint32_t word : {clause.min, clause.max, clause.kind})
            CtlFakeImePut(&block, word);
    }
    return block;
}

FrameMsgImeCandidates CCtlFakeIme::CandidateMsg(const std::vector<uint8_t>& block) {
    FrameMsgImeCandidates msg = {};
    memcpy(msg.header, block.data(), sizeof(msg.header));
    // The header is copied but the list points into the block, which must hold at least the whole
    // header.
    msg.list = block.data() + sizeof(msg.header);
    return msg;
}

FrameMsgImeReading CCtlFakeIme::ReadingMsg(const std::vector<uint8_t>& block) {
    FrameMsgImeReading msg = {};
    memcpy(msg.words, block.data(), sizeof(msg.words));
    msg.string = block.data() + sizeof(msg.words);
    return msg;
}

void CCtlFakeIme::Post(uint32_t type, std::vector<uint8_t> block) {
    OsInputEvent event = {};
    event.type = type;
    // An empty block leaves event.data at 0, which is how the two closing records are posted.
    if (!block.empty()) {
        void* copy = MemAlloc(block.size(), 0, __FILE__, __LINE__);
        memcpy(copy, block.data(), block.size());
        event.data = reinterpret_cast<uintptr_t>(copy);   // the translation frees it
    }
    OsInputTestPushEvent(event);
}

void CCtlFakeIme::OpenCandidates(const CtlFakeImeCandidates& list) {
    Post(OS_INPUT_IME_CAND_OPENED, CandidateBlock(list));
}

void CCtlFakeIme::ChangeCandidates(const CtlFakeImeCandidates& list) {
    Post(OS_INPUT_IME_CAND_CHANGED, CandidateBlock(list));
}

void CCtlFakeIme::CloseCandidates() {
    Post(OS_INPUT_IME_CAND_CLOSED, {});
}

void CCtlFakeIme::Reading(uint32_t horizontal, uint32_t selection,
                          const std::vector<std::u16string>& strings) {
    Post(OS_INPUT_IME_READING, ReadingBlock(horizontal, selection, strings));
}

void CCtlFakeIme::CloseReading() {
    Post(OS_INPUT_IME_READING_CLOSED, {});
}

void CCtlFakeIme::Compose(const CtlFakeImeComposition& comp) {
    Post(OS_INPUT_IME_COMP_STRING, CompositionBlock(comp));
}

void CCtlFakeIme::Notice(uint32_t cursor, uint32_t selection, uint32_t end) {
    // This record has no block: its three values travel in the event's own fields.
    OsInputEvent event = {};
    event.type = OS_INPUT_IME_COMP_NOTICE;
    event.x = int32_t(cursor);
    event.key = selection;
    event.flags = end;
    OsInputTestPushEvent(event);
}

void CCtlFakeIme::Status(uint32_t state, uint32_t mode) {
    OsInputEvent event = {};
    event.type = OS_INPUT_IME_STATUS;
    event.key = state;
    event.flags = mode;
    OsInputTestPushEvent(event);
}

std::vector<CtlFakeImeRequest> CCtlFakeIme::TakeRequests() {
    std::vector<CtlFakeImeRequest> requests;
    // The swap leaves the member empty, so the next take starts afresh.
    requests.swap(m_requests);
    return requests;
}

std::vector<uint32_t> CCtlFakeIme::TakePageKeys() {
    Win32Message message;
    // The keys wait in the message queue until they are dispatched to KeyWindowProc, which fills
    // m_pageKeys, so the pump must run before the swap.
    while (Win32PeekMessage(&message, true))
        Win32DispatchMessage(message);
    std::vector<uint32_t> keys;
    keys.swap(m_pageKeys);
    return keys;
}
