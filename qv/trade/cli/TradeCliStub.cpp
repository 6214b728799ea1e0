// Stand-in for the trade session client: no partner, with its calls recorded.
#include "qv/trade/cli/TradeCli.h"

#include <cstring>
#include <iterator>

#include "net/game/GcGameChannel.h"
#include "net/msg/MsgChannel.h"
#include "platform/stub/Stub.h"
#include "qv/net/cli/GcConn.h"

namespace {

// The server's trade messages, recorded and consumed until the session client takes them.
int TradeOnMessage(const void* record, void*) {
    // Ten rows share this handler, so the id in the record's first four bytes is all that tells
    // them apart in the recording. memcpy reads it without assuming that the record is aligned.
    uint32_t id;
    memcpy(&id, record, sizeof id);
    StubRecordf("TradeCliMessage", "%u", id);
    return 1;
}

// The rows are filed although no function here sends them.
constexpr MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(TRADE_CMD_ANSWER),         MSG_SEND_ENTRY(TRADE_CMD_CANCEL),
    MSG_SEND_ENTRY(TRADE_CMD_ADD_ITEM),       MSG_SEND_ENTRY(TRADE_CMD_SUBMIT),
    MSG_SEND_ENTRY(TRADE_CMD_RETRACT_ACCEPT), MSG_SEND_ENTRY(TRADE_CMD_REMOVE_ITEM),
    MSG_SEND_ENTRY(TRADE_CMD_RETRACT_OFFER),  MSG_SEND_ENTRY(TRADE_CMD_ACCEPT),
};
// Each row names the same handler, so a message is noted by its id and changes no trade state.
constexpr MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(TRADE_MSG_REQUESTED, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_REPLY, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_OFFER_COUNT, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_FLAGS, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_ITEM, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_OPENED, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_6, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_VOID, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_PARTNER_CLEARED, TradeOnMessage),
    MSG_RECV_ENTRY(TRADE_MSG_CANCELLED, TradeOnMessage),
};

}   // namespace

void TradeCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

// The answer is 0 whatever the name, so callers take their path for someone who is not the trade
// partner.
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
