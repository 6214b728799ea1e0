// qv/agentview/tests/AvCharTesting.h: what the character view's row and action tests look at:
// the pending triggers of a kind and the log lines.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/stub/Stub.h"
#include "qv/agentview/AvInt.h"

inline uint32_t AvPendingTriggers(const CharView* view, uint32_t kind) {
    uint32_t n = 0;
    for (auto* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        n += t->type == kind && !t->fired;
    return n;
}

inline bool AvLogged(const std::vector<std::u16string>& lines, const std::u16string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::u16string& line) { return line.find(text) != line.npos; });
}

// What the stats, the attacks and the ghosts play, as records beside the stand-ins' calls
// (AvCharSetPlayObserver): the call with its words, the stat effects' flags in hexadecimal.
inline void AvRecordPlay(const char* call, const uint32_t* words, uint32_t count) {
    std::string args;
    const bool stat = std::string(call) == "AvCharPlayStatEffect";
    for (uint32_t i = 0; i < count; ++i) {
        char word[16];
        snprintf(word, sizeof word, stat && i + 1 == count ? "0x%x" : "%u", words[i]);
        args += (i ? "," : "") + std::string(word);
    }
    StubRecordf(call, "%s", args.c_str());
}
