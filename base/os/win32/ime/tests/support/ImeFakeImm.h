// base/os/win32/ime/tests/support/ImeFakeImm.h: a scripted input method manager for tests of the
// input-method module. While it lives, "imm32.dll" loads as this double: one window's contexts,
// the open and conversion status, the composition and result strings, attributes and clauses
// (as raw blocks, so a test can hand over what a real manager never would), a candidate list,
// the virtual key behind VK_PROCESSKEY, and an input method's own file with its version and
// reading functions. It records the notifications and associations it was asked for. Test
// thread only; one at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32Imm.h"
#include "platform/win32/Win32Library.h"

struct ImeFakeImmScript {
    bool open = true;
    uint32_t conversion = IME_CMODE_NATIVE;
    std::u16string composition;
    std::u16string result;
    int32_t cursor = 0;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    std::vector<uint8_t> candidates;   // a whole list block (CandidateList); empty: none
    uint32_t virtualKey = 0;
    // The layout's input method file; empty: none. Registered as a library of that name with
    // "FileVersion" and, when reads is set, "GetReadingString" and "ShowReadingWindow".
    std::string imeFile;
    uint32_t version[2] = {0, 0};
    bool reads = false;
    std::u16string reading;
    int32_t readingError = -1;
    int readingVertical = 0;
};

struct ImeFakeImmCall {
    uint32_t action, index, value;
    bool operator==(const ImeFakeImmCall&) const = default;
};

class CImeFakeImm {
public:
    // layout: the keyboard layout id the thread reports while the double lives.
    explicit CImeFakeImm(uintptr_t layout);
    ~CImeFakeImm();
    CImeFakeImm(const CImeFakeImm&) = delete;
    CImeFakeImm& operator=(const CImeFakeImm&) = delete;

    // A list block: the header, the offsets, then the strings.
    static std::vector<uint8_t> CandidateList(const std::vector<std::u16string>& strings,
                                              uint32_t selection, uint32_t pageStart,
                                              uint32_t pageSize);
    // Makes "imm32.dll" impossible to load, as on a system without it.
    void Withdraw();
    // Registers the script's input method file (after setting imeFile).
    void InstallImeFile();

    ImeFakeImmScript m_script;
    std::vector<ImeFakeImmCall> m_notifications;
    std::vector<Win32Himc> m_associations;   // the context given at each association
    uint32_t m_readingWindowShows = 0;

private:
    FWin32LibraryLookup m_previous = nullptr;
};
