// qv/agentview/tests/AvCharTesting.h: what the character view's row and action tests look at:
// the pending triggers of a kind and the log lines.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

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
