// Stand-in for the trade session client: no partner, with its calls recorded.
#include "qv/trade/cli/TradeCli.h"

#include "platform/stub/Stub.h"

uint32_t TradeCliIsPartnerName(const char16_t* name) {
    StubRecordf("TradeCliIsPartnerName", "%s", StubText(name).c_str());
    return 0;
}

void TradeCliCancel() {
    StubRecord("TradeCliCancel");
}

void TradeCliRequest(uint32_t agent) {
    StubRecordf("TradeCliRequest", "%u", agent);
}

void TradeCliReset() {
    StubRecord("TradeCliReset");
}

void TradeCliRegisterProps() {
    StubRecord("TradeCliRegisterProps");
}
