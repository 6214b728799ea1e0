// qv/trade/cli/TradeCli.h: the trade session client's getters and reset. Main event context
// thread, except TradeCliRegisterProps. A stand-in for now (TradeCliStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// 1 when a trade partner is set and name equals the partner's name.
uint32_t TradeCliIsPartnerName(const char16_t* name);

// The mission client's leave sequence resets the trade session.
void TradeCliReset();
// Cancels an open trade session (c2s 1).
void TradeCliCancel();
// Asks the player of an agent to trade.
void TradeCliRequest(uint32_t agent);
// Registers the trade session's rows of the game channel (s2c 0 to 9, c2s 0 to 7). Entry
// thread, before the entry point.
void TradeCliRegisterMessages();
// Registers the create and destroy procedures of the trade client's property slot
// (PROP_SLOT_TRADE). Entry thread, before the entry point.
void TradeCliRegisterProps();

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    TRADE_UI_MSG_START = 0x10000160,
};
// A trade with a player starts (prompt: the player asked for it).
struct TradeMsgStart {
    uint32_t prompt;
    uint32_t player;
};
static_assert(sizeof(TradeMsgStart) == 8);
FRAME_BROADCAST_PAYLOAD(TRADE_UI_MSG_START, TradeMsgStart);
