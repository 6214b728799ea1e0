// qv/trade/cli/tests/support/TradeCliFake.h: the trade session client as the screens' tests see
// it. Built, it stands in for the client until destroyed; each call is recorded in `calls`
// ("request 6"). A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/trade/cli/TradeCliScreens.h"

class CTradeCliFake : public TradeCliScreens {
public:
    CTradeCliFake() { TradeCliSetScreens(this); }
    virtual ~CTradeCliFake() { TradeCliSetScreens(nullptr); }
    CTradeCliFake(const CTradeCliFake&) = delete;
    CTradeCliFake& operator=(const CTradeCliFake&) = delete;

    void TradeCliCancel() override { calls.push_back("cancel"); }
    void TradeCliRequest(uint32_t agent) override {
        calls.push_back("request " + std::to_string(agent));
    }

    std::vector<std::string> calls;
};
