// engine/controls/tests/support/CtlFakeIme.h: a fake input method for tests of the edit control
// and its input-method windows. It posts the input method's records into the OS input queue as
// the platform's window code leaves them (a MemAlloc block per record), so the main context's
// next step translates them into events 15 to 23 and the frame system routes them to the focus.
// It records what the controls ask of the input method: the device requests (opcode 11 on the
// recording back end, which the test installs first), the text, selection and composition
// rectangle handed to the input-method module, and the paging keys sent to the focused window.
// Test thread only; one at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/Frame.h"
#include "platform/win32/Win32Window.h"

struct CtlFakeImeCandidates {
    uint32_t vertical = 0;
    uint32_t count = 0;
    uint32_t firstNumber = 1;
    uint32_t selection = 0xFFFFFFFFu;   // none
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
    uint32_t curPageSize = 0;
    std::vector<std::u16string> strings;   // the page's, each written with its terminator
};

struct CtlFakeImeClause {
    uint32_t min, max, kind;
};

struct CtlFakeImeComposition {
    uint32_t cursor = 0;
    uint32_t selection = 0;
    uint32_t composing = 1;
    uint32_t candidatesShown = 0;
    std::u16string text;   // the whole text of the field
    std::vector<CtlFakeImeClause> clauses;
};

struct CtlFakeImeRequest {
    uint32_t request;
    uint32_t list;
    uint32_t value;
    bool operator==(const CtlFakeImeRequest&) const = default;
};

struct CtlFakeImeSelection {
    uint32_t caret, start, end;
    bool operator==(const CtlFakeImeSelection&) const = default;
};

struct CtlFakeImeArea {
    int32_t x0, y0, x1, y1;
    bool operator==(const CtlFakeImeArea&) const = default;
};

class CCtlFakeIme {
public:
    CCtlFakeIme();
    ~CCtlFakeIme();
    CCtlFakeIme(const CCtlFakeIme&) = delete;
    CCtlFakeIme& operator=(const CCtlFakeIme&) = delete;

    // The record blocks as the platform lays them out.
    static std::vector<uint8_t> CandidateBlock(const CtlFakeImeCandidates& list);
    static std::vector<uint8_t> ReadingBlock(uint32_t horizontal, uint32_t selection,
                                             const std::vector<std::u16string>& strings);
    static std::vector<uint8_t> CompositionBlock(const CtlFakeImeComposition& comp);
    // The frame messages 22/24 and 27 that the frame system makes of a block (the block must
    // outlive the message).
    static FrameMsgImeCandidates CandidateMsg(const std::vector<uint8_t>& block);
    static FrameMsgImeReading ReadingMsg(const std::vector<uint8_t>& block);

    // Posted for the next step of the main context.
    void OpenCandidates(const CtlFakeImeCandidates& list);
    void ChangeCandidates(const CtlFakeImeCandidates& list);
    void CloseCandidates();
    void Reading(uint32_t horizontal, uint32_t selection,
                 const std::vector<std::u16string>& strings);
    void CloseReading();
    void Compose(const CtlFakeImeComposition& comp);
    void Notice(uint32_t cursor, uint32_t selection, uint32_t end);
    void Status(uint32_t state, uint32_t mode);
    // Any record, for blocks the builders would not make.
    void Post(uint32_t type, std::vector<uint8_t> block);

    // What was asked since the last take.
    std::vector<CtlFakeImeRequest> TakeRequests();
    // Key tokens of the paging keys (26 Page Down, 27 Page Up), pumping the thread's messages.
    std::vector<uint32_t> TakePageKeys();

    std::vector<std::u16string> m_texts;   // each as handed over, terminator included
    std::vector<CtlFakeImeSelection> m_selections;
    std::vector<CtlFakeImeArea> m_areas;

private:
    static intptr_t KeyWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);

    std::vector<CtlFakeImeRequest> m_requests;
    std::vector<uint32_t> m_pageKeys;
    Win32Hwnd m_window = nullptr;
    Win32Hwnd m_oldFocus = nullptr;
    bool m_wasHeadless = false;
};
