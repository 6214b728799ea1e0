// The comm client. The ring of sent lines mirrors the server's count of the lines it received, so
// that the slot of a relay request names the line the server means.
#include "qv/comm/CommCli.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameScreens.h"
#include "engine/text/Text.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCli.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

struct CommLineRecord {
    uint32_t id;
    uint32_t value;
    char16_t line[COMM_LINE_CHARS];
};

struct CommForwardRecord {
    uint32_t id;
    int32_t slot;
};

std::optional<std::u16string> s_lines[COMM_LINES];   // empty: nothing sent into the slot
uint32_t s_ringPos;

int CommRecvForwardLine(const void* record, void*) {
    CommForwardRecord msg;
    memcpy(&msg, record, sizeof msg);
    // A negative slot is one of 16 or more: nothing to relay.
    CommCliForwardLine(uint32_t(msg.slot));
    return 1;
}

const MsgSendEntry s_cmds[] = {MSG_SEND_ENTRY(COMM_CMD_LINE)};
const MsgRecvEntry s_msgs[] = {MSG_RECV_ENTRY(COMM_MSG_FORWARD_LINE, CommRecvForwardLine)};

// Sends a broadcast with its declared payload through the frame system's interface.
template <uint32_t Id>
void CommSend(const FrameBroadcastType<Id>& payload) {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload));
}

}   // namespace

void CommCliRegisterMessages() {
    MsgChannelRegister(0, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

void CommCliDisplayText(uint32_t commType, const char16_t* codedText) {
    ASSERT_TEXT(TextValidateCoded(codedText), "TextValidateCoded(codedText)");
    CharCliChatText text = {
        commType, TextResolveParams(codedText, CHAR_PARAM_PLAYER_FIRST, CHAR_PARAM_PLAYER_LAST,
                                    CharCliPlayerGetName)};
    CommSend<UI_MSG_CHAR_CHAT_TEXT>(text);
}

void CommCliSendLine(const char16_t* line, uint32_t value) {
    CommLineRecord record = {COMM_CMD_LINE, value, {}};
    const unsigned chars = StrCopyLen(record.line, line ? line : u"", COMM_LINE_CHARS);
    s_lines[s_ringPos].emplace(record.line, chars);
    s_ringPos = (s_ringPos + 1) % COMM_LINES;
    GcGetScreens().GcSendGame(&record, sizeof record);
}

void CommCliForwardLine(uint32_t slot) {
    if (slot >= COMM_LINES || !s_lines[slot])
        return;
    GcGetScreens().GcSendText(s_lines[slot]->c_str());
}

uint32_t CommCliCodeText(uint32_t code) {
    struct Row {
        uint32_t code;
        uint32_t textId;
    };
    static const Row s_rows[] = {
        {2, 1646},  {118, 1646}, {23, 501},   {28, 715},   {31, 1275}, {36, 499},
        {37, 500},  {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921}, {55, 1918},
        {65, 1924}, {91, 502},   {117, 1919}, {123, 1294},
    };
    for (const Row& row : s_rows) {
        if (row.code == code)
            return row.textId;
    }
    return 0;
}

void CommCliFreeLines() {
    for (auto& line : s_lines)
        line.reset();
}

void CommCliClear() {
    CommCliFreeLines();
    s_ringPos = 0;
}
