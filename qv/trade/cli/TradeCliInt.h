// qv/trade/cli/TradeCliInt.h: the trade session client's context. Private to qv/trade/cli (and its
// tests). Main event context thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/game/GcGameChannel.h"   // the trade rows: TRADE_CMD_*, TRADE_MSG_*
#include "qv/trade/cli/TradeCli.h"

enum : uint32_t {
    TRADE_FLAG_OPEN = 0x1,
    TRADE_FLAG_SUBMITTED = 0x2,
    TRADE_FLAG_ACCEPTED = 0x4,
};

enum : uint32_t {
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_ACCEPT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_RETRACT_ACCEPT = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_RETRACT_OFFER = 6,
    TRADE_REQUEST_SUBMIT = 7,
};

enum : uint32_t {
    TRADE_RESULT_DONE = 0,
    TRADE_RESULT_REFUSED = 1,
    TRADE_RESULT_CLOSED = 2,
    TRADE_RESULT_WAIT = 3,
};

constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;
// A trade window shows a handful of items; a server that offers more would have us grow without
// end.
constexpr uint32_t TRADE_OFFER_ENTRIES_MAX = 1024;
constexpr size_t TRADE_OFFER_GROWTH = 32;

struct TradeOffer {
    uint32_t gold;
    std::vector<TradeOfferEntry> entries;
};

// In property slot 22, one per thread's property block.
struct TradeClientContext {
    uint32_t flags;
    uint32_t request;
    uint32_t requestArg1, requestArg2;
    TradeOffer own;
    TradeOffer partner;   // its gold stays 0: no message carries it
    std::u16string partnerName;
    bool hasPartnerName;
};

// The context of the calling thread's property block; asserts that it exists.
TradeClientContext& TradeCtx();
