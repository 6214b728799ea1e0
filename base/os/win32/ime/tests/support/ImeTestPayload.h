// base/os/win32/ime/tests/support/ImeTestPayload.h: the input-method events' payloads read back
// for tests (and freed, as their receiver does).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Mem.h"

struct ImeTestComposition {
    ImeCompositionInfo info;
    std::u16string text;   // without the final 0
    std::vector<ImeRun> runs;
};

struct ImeTestCandidates {
    ImeCandidateInfo info;
    std::vector<std::u16string> strings;
};

// Takes over the event's block and frees it, so an event can be taken only once. The block holds
// the info, the text with its final 0, then the runs. Without data an empty result comes back.
inline ImeTestComposition ImeTestTakeComposition(const OsInputEvent& event) {
    ImeTestComposition c = {};
    EXPECT_EQ(event.type, OS_INPUT_IME_COMP_STRING);
    if (!event.data)
        return c;
    const auto* block = reinterpret_cast<const uint8_t*>(event.data);
    memcpy(&c.info, block, sizeof c.info);
    const auto* text = reinterpret_cast<const char16_t*>(block + sizeof c.info);
    // textBytes counts the final 0, so it must be at least 2: for "abc" it is 8, and 8 / 2 - 1
    // gives 3 characters.
    c.text.assign(text, c.info.textBytes / 2 - 1);
    EXPECT_EQ(text[c.info.textBytes / 2 - 1], 0);
    c.runs.resize(c.info.runCount);
    // The vector is sized by runCount but filled by runBytes, so the two must agree.
    memcpy(c.runs.data(), block + sizeof c.info + c.info.textBytes, c.info.runBytes);
    MemFree(reinterpret_cast<void*>(event.data));
    return c;
}

inline ImeTestCandidates ImeTestTakeCandidates(const OsInputEvent& event) {
    ImeTestCandidates c = {};
    if (!event.data)
        return c;
    const auto* block = reinterpret_cast<const uint8_t*>(event.data);
    memcpy(&c.info, block, sizeof c.info);
    const auto* at = reinterpret_cast<const char16_t*>(block + sizeof c.info);
    // The strings lie back to back, each ended by a 0. After "ab" the pointer moves 3 units to
    // reach the next one.
    for (uint32_t i = 0; i < c.info.curPageSize; ++i) {
        c.strings.emplace_back(at);
        at += c.strings.back().size() + 1;
    }
    MemFree(reinterpret_cast<void*>(event.data));
    return c;
}
