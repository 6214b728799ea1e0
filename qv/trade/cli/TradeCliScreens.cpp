// The trade client's own implementation of what the screens reach: each call forwards.
#include "qv/trade/cli/TradeCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/trade/cli/TradeCli.h"

namespace {

class CTradeCliProgram final : public TradeCliScreens {
public:
    // The game view cancels before it asks anew; a cancel refused while a request is pending
    // leaves the server to end the session.
    void TradeCliCancel() override { (void)::TradeCliCancel(); }
    void TradeCliRequest(uint32_t agent) override { ::TradeCliRequest(agent); }
};

CTradeCliProgram s_tradeCliProgram;
TInterfaceSlot<TradeCliScreens> s_tradeCliScreens{s_tradeCliProgram};

}   // namespace

TradeCliScreens& TradeCliGetScreens() {
    return s_tradeCliScreens.Get();
}

void TradeCliSetScreens(TradeCliScreens* screens) {
    s_tradeCliScreens.Set(screens);
}
