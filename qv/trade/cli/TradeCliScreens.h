// qv/trade/cli/TradeCliScreens.h: the trade session client as the game's screens reach it. One
// interface: its program implementation forwards to the client, the fake of
// qv/trade/cli/tests/support records the calls. Main event context thread; the installed
// interface is not owned.
#pragma once
#include <cstdint>

class TradeCliScreens {
public:
    // The current trade cancelled; a trade asked of an agent's player.
    virtual void TradeCliCancel() = 0;
    virtual void TradeCliRequest(uint32_t agent) = 0;

protected:
    ~TradeCliScreens() = default;
};

TradeCliScreens& TradeCliGetScreens();
// Tests install their fake; null puts the program's client back.
void TradeCliSetScreens(TradeCliScreens* screens);
