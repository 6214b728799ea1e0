// qv/comm/tests/support/CommCliFake.h: the comm client as the screens' tests script it.
// Built, it stands in until destroyed; the texts it is asked to show are recorded. A test that
// needs more derives and overrides.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "qv/comm/CommCliScreens.h"

class CCommCliFake : public CommCliScreens {
public:
    CCommCliFake() { CommCliSetScreens(this); }
    virtual ~CCommCliFake() { CommCliSetScreens(nullptr); }
    CCommCliFake(const CCommCliFake&) = delete;
    CCommCliFake& operator=(const CCommCliFake&) = delete;

    void CommCliDisplayText(uint32_t commType, const char16_t* codedText) override {
        shown.emplace_back(commType, codedText);
    }
    void CommCliSendLine(const char16_t* line, uint32_t value) override {
        sent.emplace_back(line, value);
    }

    std::vector<std::pair<uint32_t, std::u16string>> shown;   // channel, coded text
    std::vector<std::pair<std::u16string, uint32_t>> sent;    // line, target
};
