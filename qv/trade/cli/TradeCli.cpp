// The trade session client: the session's flags, the one request awaiting the server's reply and
// both offers, driven by the request functions below and the server's messages 0 to 9 on the game
// channel. Transitions of `flags` (1 open, 2 own offer submitted, 4 partner's offer accepted) and
// `request`:
// 1. s2c 0 and s2c 5 (TradeOnAsked, TradeOnOpened) open the session; s2c 3 (TradeOnFlags) sets
//    the flags to the server's value; s2c 7 (TradeOnPartnerChanged) voids the acceptance.
// 2. A request function records its request (none may be pending) and sends it; accepting and
//    submitting show their flag at once (TradeCliAcceptOffer, TradeCliSubmitOffer).
// 3. Reply 0 or 1 (TradeReplyDone, TradeReplyRefused) ends the request and applies or takes back
//    its effect; reply 3 leaves it pending.
// 4. Reply 2, s2c 9 (TradeEnd) and TradeCliReset end the session: flags 0, no request, both offers
//    empty. The windows hear of every own offer item leaving first, so they unmark them.
// Server data is checked before it changes anything: a status other than 0 and offers past their
// cap are logged (severity 2, with the operation's name) and dropped.
#include "qv/trade/cli/TradeCli.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/frame/Frame.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/char/cli/CharCli.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/trade/cli/TradeCliInt.h"

namespace {

FTradeCliSend s_send;             // main context thread only; null: the game connection
FTradeCliBroadcast s_broadcast;   // main context thread only; null: FrameMsgBroadcast

void TradeCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}
using TradeUi = FrameBroadcastVia<TradeCliBroadcast>;

void TradeCliSend(const void* record, uint32_t bytes) {
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// The chat log and the leave sequence also run on property contexts made before the trade client
// registered its slot: such a context has no session and no partner.
TradeClientContext* TradeCtxOrNull() {
    return static_cast<TradeClientContext*>(PropGet(PROP_SLOT_TRADE));
}

void* TradeCliPropCreate() {
    return new TradeClientContext{};
}

void TradeCliPropDestroy(void* context) {
    delete static_cast<TradeClientContext*>(context);
}

void OfferEmpty(TradeOffer& offer) {
    offer.gold = 0;
    offer.entries.clear();
}

// False (logged) when the offer holds its most entries already.
bool OfferAppend(TradeOffer& offer, uint32_t item, uint32_t quantity, const char* operation) {
    if (offer.entries.size() >= TRADE_OFFER_ENTRIES_MAX) {
        LogMsg(2, "%s: offer full, item %u dropped", operation, item);
        return false;
    }
    if (offer.entries.size() == offer.entries.capacity())
        offer.entries.reserve(offer.entries.size() + TRADE_OFFER_GROWTH);
    offer.entries.push_back({item, quantity});
    return true;
}

// Records the request and sends its message; the caller has seen that none is pending.
uint32_t TradeRequest(uint32_t request, const uint32_t* record, uint32_t bytes, uint32_t arg1 = 0,
                      uint32_t arg2 = 0) {
    TradeClientContext& ctx = TradeCtx();
    ctx.request = request;
    ctx.requestArg1 = arg1;
    ctx.requestArg2 = arg2;
    TradeCliSend(record, bytes);
    return 1;
}

// A retraction of what the flag shows: refused unless the flag is set.
uint32_t TradeRetract(uint32_t flag, uint32_t request, uint32_t cmd) {
    TradeClientContext& ctx = TradeCtx();
    if (ctx.request || !(ctx.flags & flag))
        return 0;
    const uint32_t record[] = {cmd};
    return TradeRequest(request, record, sizeof record);
}

void TradeEnd(uint32_t endMsg) {
    TradeClientContext& ctx = TradeCtx();
    // A window may call back while it hears: the announcements go over a copy.
    const std::vector<TradeOfferEntry> own = ctx.own.entries;
    for (const TradeOfferEntry& entry : own)
        TradeUi::Send<TRADE_UI_MSG_ITEM_WITHDRAWN>({entry.item});
    if (endMsg == TRADE_UI_MSG_CLOSED)
        TradeUi::Send<TRADE_UI_MSG_CLOSED>();
    else
        TradeUi::Send<TRADE_UI_MSG_CANCELLED>();
    ctx.flags = 0;
    ctx.request = TRADE_REQUEST_NONE;
    OfferEmpty(ctx.own);
    OfferEmpty(ctx.partner);
}

void TradeReplyDone(TradeClientContext& ctx) {
    switch (ctx.request) {
        case TRADE_REQUEST_ADD_ITEM:
            if (OfferAppend(ctx.own, ctx.requestArg1, ctx.requestArg2, "TradeReplyDone"))
                TradeUi::Send<TRADE_UI_MSG_ITEM_OFFERED>({ctx.requestArg1});
            break;
        case TRADE_REQUEST_RETRACT_ACCEPT:
            ctx.flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
            break;
        case TRADE_REQUEST_REMOVE_ITEM: {
            // The quantity must match too: an entry the server changed meanwhile stays.
            auto& entries = ctx.own.entries;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->item == ctx.requestArg1 && it->quantity == ctx.requestArg2) {
                    entries.erase(it);
                    TradeUi::Send<TRADE_UI_MSG_ITEM_WITHDRAWN>({ctx.requestArg1});
                    break;
                }
            }
            break;
        }
        case TRADE_REQUEST_RETRACT_OFFER:
            ctx.flags &= ~TRADE_FLAG_SUBMITTED;
            break;
        case TRADE_REQUEST_SUBMIT:
            ctx.own.gold = ctx.requestArg1;
            break;
        default:
            break;
    }
    ctx.request = TRADE_REQUEST_NONE;
    ctx.requestArg1 = ctx.requestArg2 = 0;
    TradeUi::Send<TRADE_UI_MSG_DONE>();
}

void TradeReplyRefused(TradeClientContext& ctx) {
    if (ctx.request == TRADE_REQUEST_ACCEPT)
        ctx.flags &= ~TRADE_FLAG_ACCEPTED;
    else if (ctx.request == TRADE_REQUEST_SUBMIT)
        ctx.flags &= ~TRADE_FLAG_SUBMITTED;
    ctx.request = TRADE_REQUEST_NONE;
    ctx.requestArg1 = ctx.requestArg2 = 0;
    TradeUi::Send<TRADE_UI_MSG_REFUSED>();
}

// ---- Messages: a received native record has every integer field in a u32 slot ----
uint32_t Field(const void* record, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + 4 * index, sizeof value);
    return value;
}

int TradeOnAsked(const void* record, void*) {
    const uint32_t agent = Field(record, 1);
    TradeCtx().flags |= TRADE_FLAG_OPEN;
    const uint32_t answer[] = {TRADE_CMD_ANSWER, agent};
    TradeCliSend(answer, sizeof answer);
    TradeUi::Send<TRADE_UI_MSG_START>({1, agent});
    return 1;
}

int TradeOnReply(const void* record, void*) {
    TradeClientContext& ctx = TradeCtx();
    if (!(ctx.flags & TRADE_FLAG_OPEN))
        return 1;
    switch (Field(record, 1)) {
        case TRADE_RESULT_DONE:
            TradeReplyDone(ctx);
            break;
        case TRADE_RESULT_REFUSED:
            TradeReplyRefused(ctx);
            break;
        case TRADE_RESULT_CLOSED:
            TradeEnd(TRADE_UI_MSG_CLOSED);
            break;
        case TRADE_RESULT_WAIT:
            TradeUi::Send<TRADE_UI_MSG_REPLY_WAIT>();
            break;
        default:
            LogMsg(2, "TradeOnReply: result %u dropped", Field(record, 1));
            break;
    }
    return 1;
}

int TradeOnOfferCount(const void* record, void*) {
    const uint32_t status = Field(record, 1);
    if (status != TRADE_STATUS_OFFER_COUNT) {
        LogMsg(2, "TradeOnOfferCount: status %u dropped", status);
        return 1;
    }
    TradeUi::Send<TRADE_UI_MSG_OFFER_COUNT>({Field(record, 2)});
    return 1;
}

int TradeOnFlags(const void* record, void*) {
    TradeCtx().flags = Field(record, 1);
    TradeUi::Send<TRADE_UI_MSG_FLAGS>();
    return 1;
}

int TradeOnPartnerItem(const void* record, void*) {
    (void)OfferAppend(TradeCtx().partner, Field(record, 1), Field(record, 2), "TradeOnPartnerItem");
    return 1;
}

int TradeOnOpened(const void* record, void*) {
    TradeCtx().flags |= TRADE_FLAG_OPEN;
    TradeUi::Send<TRADE_UI_MSG_START>({0, Field(record, 1)});
    return 1;
}

int TradeOnNotice(const void*, void*) {
    TradeUi::Send<TRADE_UI_MSG_NOTICE>();
    return 1;
}

int TradeOnPartnerChanged(const void*, void*) {
    TradeClientContext& ctx = TradeCtx();
    OfferEmpty(ctx.partner);
    ctx.flags &= ~TRADE_FLAG_ACCEPTED;   // what was accepted is gone
    TradeUi::Send<TRADE_UI_MSG_PARTNER_CLEARED>();
    return 1;
}

int TradeOnPartnerCleared(const void*, void*) {
    OfferEmpty(TradeCtx().partner);
    TradeUi::Send<TRADE_UI_MSG_PARTNER_CLEARED>();
    return 1;
}

int TradeOnCancelled(const void*, void*) {
    TradeEnd(TRADE_UI_MSG_CANCELLED);
    return 1;
}

const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(TRADE_MSG_ASKED, TradeOnAsked),
    MSG_RECV_ENTRY(TRADE_MSG_REPLY, TradeOnReply),
    MSG_RECV_ENTRY(TRADE_MSG_OFFER_COUNT, TradeOnOfferCount),
    MSG_RECV_ENTRY(TRADE_MSG_FLAGS, TradeOnFlags),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_ITEM, TradeOnPartnerItem),
    MSG_RECV_ENTRY(TRADE_MSG_OPENED, TradeOnOpened),
    MSG_RECV_ENTRY(TRADE_MSG_NOTICE, TradeOnNotice),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_CHANGED, TradeOnPartnerChanged),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_CLEARED, TradeOnPartnerCleared),
    MSG_RECV_ENTRY(TRADE_MSG_CANCELLED, TradeOnCancelled),
};
const MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(TRADE_CMD_ANSWER),         MSG_SEND_ENTRY(TRADE_CMD_CANCEL),
    MSG_SEND_ENTRY(TRADE_CMD_ADD_ITEM),       MSG_SEND_ENTRY(TRADE_CMD_SUBMIT_OFFER),
    MSG_SEND_ENTRY(TRADE_CMD_RETRACT_ACCEPT), MSG_SEND_ENTRY(TRADE_CMD_REMOVE_ITEM),
    MSG_SEND_ENTRY(TRADE_CMD_RETRACT_OFFER),  MSG_SEND_ENTRY(TRADE_CMD_ACCEPT),
};

}   // namespace

TradeClientContext& TradeCtx() {
    auto* ctx = static_cast<TradeClientContext*>(PropGet(PROP_SLOT_TRADE));
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

// ---- Requests ----
uint32_t TradeCliCancel() {
    TradeClientContext& ctx = TradeCtx();
    if (ctx.request)
        return 0;
    if (!(ctx.flags & TRADE_FLAG_OPEN))
        return 1;
    const uint32_t record[] = {TRADE_CMD_CANCEL};
    return TradeRequest(TRADE_REQUEST_CANCEL, record, sizeof record);
}

uint32_t TradeCliAcceptOffer() {
    TradeClientContext& ctx = TradeCtx();
    if (ctx.request)
        return 0;
    ctx.flags |= TRADE_FLAG_ACCEPTED;
    const uint32_t record[] = {TRADE_CMD_ACCEPT};
    return TradeRequest(TRADE_REQUEST_ACCEPT, record, sizeof record);
}

uint32_t TradeCliOfferItem(uint32_t item, uint32_t quantity) {
    if (TradeCtx().request)
        return 0;
    const uint32_t record[] = {TRADE_CMD_ADD_ITEM, item, quantity};
    return TradeRequest(TRADE_REQUEST_ADD_ITEM, record, sizeof record, item, quantity);
}

uint32_t TradeCliRetractAccept() {
    return TradeRetract(TRADE_FLAG_ACCEPTED, TRADE_REQUEST_RETRACT_ACCEPT,
                        TRADE_CMD_RETRACT_ACCEPT);
}

uint32_t TradeCliRemoveItem(uint32_t item) {
    TradeClientContext& ctx = TradeCtx();
    if (ctx.request)
        return 0;
    for (const TradeOfferEntry& entry : ctx.own.entries) {
        if (entry.item == item) {
            const uint32_t record[] = {TRADE_CMD_REMOVE_ITEM, item, entry.quantity};
            return TradeRequest(TRADE_REQUEST_REMOVE_ITEM, record, sizeof record, item,
                                entry.quantity);
        }
    }
    return 0;
}

uint32_t TradeCliRetractOffer() {
    return TradeRetract(TRADE_FLAG_SUBMITTED, TRADE_REQUEST_RETRACT_OFFER, TRADE_CMD_RETRACT_OFFER);
}

uint32_t TradeCliSubmitOffer(uint32_t gold) {
    TradeClientContext& ctx = TradeCtx();
    if (ctx.request || (ctx.flags & TRADE_FLAG_SUBMITTED))
        return 0;
    ctx.flags |= TRADE_FLAG_SUBMITTED;
    const uint32_t record[] = {TRADE_CMD_SUBMIT_OFFER, gold};
    return TradeRequest(TRADE_REQUEST_SUBMIT, record, sizeof record, gold);
}

void TradeCliRequest(uint32_t agent) {
    (void)CharCliSendView71(agent);   // refused while the player is dead
}

// ---- Queries ----
uint32_t TradeCliIsRequestPending() {
    return TradeCtx().request != TRADE_REQUEST_NONE;
}

static void TradeGetOffer(const TradeOffer& offer, uint32_t* gold, uint32_t* count,
                          const TradeOfferEntry** entries) {
    ASSERT(gold && count && entries);
    *gold = offer.gold;
    *count = uint32_t(offer.entries.size());
    *entries = offer.entries.data();
}

void TradeCliGetSessionOffer(uint32_t* gold, uint32_t* count, const TradeOfferEntry** entries) {
    TradeGetOffer(TradeCtx().own, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeOfferEntry** entries) {
    TradeGetOffer(TradeCtx().partner, gold, count, entries);
}

void TradeCliSetPartnerName(const char16_t* name) {
    TradeClientContext& ctx = TradeCtx();
    ctx.hasPartnerName = name != nullptr;
    ctx.partnerName = name ? name : u"";
}

uint32_t TradeCliIsPartnerName(const char16_t* name) {
    const TradeClientContext* ctx = TradeCtxOrNull();
    return ctx && ctx->hasPartnerName && name && StrCmp(ctx->partnerName.c_str(), name) == 0;
}

void TradeCliReset() {
    TradeClientContext* found = TradeCtxOrNull();
    if (!found)
        return;
    TradeClientContext& ctx = *found;
    OfferEmpty(ctx.own);
    OfferEmpty(ctx.partner);
    ctx.flags = 0;
    ctx.request = TRADE_REQUEST_NONE;
    ctx.requestArg1 = 0;
}

// ---- Registration ----
void TradeCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_TRADE, TradeCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_TRADE, TradeCliPropDestroy);
}

void TradeCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

void TradeCliSetSendProc(FTradeCliSend proc) {
    s_send = proc;
}

void TradeCliSetBroadcastProc(FTradeCliBroadcast proc) {
    s_broadcast = proc;
}
