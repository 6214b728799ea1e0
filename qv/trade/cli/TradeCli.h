// qv/trade/cli/TradeCli.h: the trade session client, the client's side of a player-to-player
// trade: one session at a time, the own offer (items and gold), the partner's offer (items) and
// at most one request awaiting the server's reply. Main event context thread, except the
// registrations; the context lives in property slot 22 and owns the offers.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// One offer entry: an item and its quantity.
struct TradeOfferEntry {
    uint32_t item;
    uint32_t quantity;
    bool operator==(const TradeOfferEntry&) const = default;
};
static_assert(sizeof(TradeOfferEntry) == 8);

// ---- Requests: each refuses (0, nothing sent) while another awaits its reply ----
// Cancels the session (c2s 1); 1 without sending when no session is open.
uint32_t TradeCliCancel();
// Accepts the partner's offer (c2s 7); the acceptance shows at once, a refusal takes it back.
uint32_t TradeCliAcceptOffer();
// Offers an item (c2s 2); it joins the own offer when the server agrees.
uint32_t TradeCliOfferItem(uint32_t item, uint32_t quantity);
// Retracts the acceptance (c2s 4); 0 when the partner's offer is not accepted.
uint32_t TradeCliRetractAccept();
// Takes an item out of the own offer (c2s 5); 0 when the offer does not hold it.
uint32_t TradeCliRemoveItem(uint32_t item);
// Retracts the submitted own offer (c2s 6); 0 when none is submitted.
uint32_t TradeCliRetractOffer();
// Submits the own offer with an amount of gold (c2s 3); 0 when it is submitted already.
uint32_t TradeCliSubmitOffer(uint32_t gold);
// Asks the player of an agent to trade: the character client's c2s 71, which the server answers
// by opening the session (s2c 5).
void TradeCliRequest(uint32_t agent);

// ---- Queries ----
uint32_t TradeCliIsRequestPending();
// The own and the partner's offers; the entries stay valid until the next trade message or
// request. The partner's gold is always 0: no message carries it.
void TradeCliGetSessionOffer(uint32_t* gold, uint32_t* count, const TradeOfferEntry** entries);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeOfferEntry** entries);
// Copies the partner's name; null forgets it.
void TradeCliSetPartnerName(const char16_t* name);
// 1 when a trade partner is set and name equals the partner's name.
uint32_t TradeCliIsPartnerName(const char16_t* name);

// The mission client's leave sequence resets the trade session: offers emptied, no session, no
// request, nothing broadcast.
void TradeCliReset();

// ---- Registration (unit initialisers) ----
// Registers the create and destroy procedures of the trade client's property slot
// (PROP_SLOT_TRADE). Entry thread, before the entry point.
void TradeCliRegisterProps();
// Files the trade client's messages in the game channel's tables; before any game connection.
void TradeCliRegisterMessages();

// Tests catch what the client sends and broadcasts; null restores the game connection and
// FrameMsgBroadcast.
using FTradeCliSend = void (*)(const void* record, uint32_t bytes);
void TradeCliSetSendProc(FTradeCliSend proc);
using FTradeCliBroadcast = void (*)(uint32_t msgId, void* payload);
void TradeCliSetBroadcastProc(FTradeCliBroadcast proc);

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    TRADE_UI_MSG_ITEM_OFFERED = 0x10000102,     // an item joined the own offer
    TRADE_UI_MSG_ITEM_WITHDRAWN = 0x10000103,   // an item left the own offer
    TRADE_UI_MSG_CLOSED = 0x1000015d,           // the server closed the session (reply 2)
    TRADE_UI_MSG_FLAGS = 0x1000015e,            // the server set the session's flags
    TRADE_UI_MSG_CANCELLED = 0x1000015f,        // the session was cancelled
    TRADE_UI_MSG_START = 0x10000160,
    TRADE_UI_MSG_NOTICE = 0x10000161,            // s2c 6
    TRADE_UI_MSG_PARTNER_CLEARED = 0x10000162,   // the partner's offer was emptied
    TRADE_UI_MSG_REPLY_WAIT = 0x10000163,        // reply 3: the request is still pending
    TRADE_UI_MSG_OFFER_COUNT = 0x10000164,
    TRADE_UI_MSG_REFUSED = 0x10000165,   // the pending request was refused
    TRADE_UI_MSG_DONE = 0x10000166,      // the pending request was done
};
// A trade with a player starts (prompt: the player asked for it).
struct TradeMsgStart {
    uint32_t prompt;
    uint32_t player;
};
static_assert(sizeof(TradeMsgStart) == 8);
struct TradeMsgItem {
    uint32_t item;
};
static_assert(sizeof(TradeMsgItem) == 4);
struct TradeMsgCount {
    uint32_t count;
};
static_assert(sizeof(TradeMsgCount) == 4);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_ITEM_OFFERED, TradeMsgItem);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_ITEM_WITHDRAWN, TradeMsgItem);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_CLOSED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_FLAGS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_CANCELLED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_START, TradeMsgStart);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_NOTICE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_PARTNER_CLEARED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_REPLY_WAIT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_OFFER_COUNT, TradeMsgCount);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_REFUSED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_DONE, FrameNoPayload);
