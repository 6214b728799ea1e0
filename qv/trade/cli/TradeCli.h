// qv/trade/cli/TradeCli.h: the trade session client's getters. Main event context thread.
#pragma once
#include <cstdint>

// 1 when a trade partner is set and name equals the partner's name.
uint32_t TradeCliIsPartnerName(const char16_t* name);
