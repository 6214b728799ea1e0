// Stand-in for the trade session client: no partner, with its lookups recorded.
#include "qv/trade/cli/TradeCli.h"

#include "platform/stub/Stub.h"

uint32_t TradeCliIsPartnerName(const char16_t* name) {
    StubRecordf("TradeCliIsPartnerName", "%s", StubText(name).c_str());
    return 0;
}
