// The dialog messages of the character channel. They share one UI broadcast whose record starts
// {kind, dialog agent, word 2, flag}; the flag tells the dialog windows that the agent was named
// (message 195) since the last dialog broadcast.
#include <iterator>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliInt.h"

#define U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)

namespace {

// Module-wide: every context shares the agent the server named last.
uint32_t s_dialogAgent;
uint32_t s_dialogAgentFlag;

const uint32_t s_msg194[] = {CHAR_MSG_DIALOG_VALUE, U8, U32};
const uint32_t s_msg195[] = {CHAR_MSG_DIALOG_AGENT, U32};
const uint32_t s_msg197[] = {CHAR_MSG_DIALOG_NOTE, U32, U32};
const uint32_t s_msg199[] = {CHAR_MSG_DIALOG_PAIR, U8, U32, U32};
const uint32_t s_msg200[] = {CHAR_MSG_DIALOG_BYTE, U8, U8};
const uint32_t s_msg203[] = {CHAR_MSG_DIALOG_CLOSE_NOTE, U32};

// Broadcasts the dialog record: the four leading words, then `count` words of its own.
void CharCliDialogBroadcast(uint32_t kind, uint32_t word2, const uint32_t* words, uint32_t count) {
    uint32_t record[8] = {kind, s_dialogAgent, word2, s_dialogAgentFlag};
    for (uint32_t i = 0; i < count; ++i)
        record[4 + i] = words[i];
    CharCliBroadcast(UI_MSG_DIALOG, record);
    s_dialogAgentFlag = 0;
}

int CharCliRecvDialogAgent(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    if (CharCliCharacter* controlled = CharCliCtx().playerControlledChar)
        CharCliFaceAgent(controlled, w[1]);
    s_dialogAgent = w[1];
    s_dialogAgentFlag = 1;
    return 1;
}

int CharCliRecvDialogValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliDialogBroadcast(w[1], w[2], nullptr, 0);
    return 1;
}

int CharCliRecvDialogPair(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliDialogBroadcast(w[1], 0, w + 2, 2);
    return 1;
}

int CharCliRecvDialogByte(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliDialogBroadcast(w[1], 0, w + 2, 1);
    return 1;
}

int CharCliRecvDialogNote(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliBroadcast(UI_MSG_DIALOG_NOTE, w + 1);
    return 1;
}

int CharCliRecvDialogCloseNote(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliBroadcast(UI_MSG_DIALOG_CLOSE_NOTE, w + 1);
    return 1;
}

#define R(name, stub) \
    { name, uint32_t(std::size(name)), stub }
const MsgRecvEntry s_dialogMsgs[] = {
    R(s_msg194, CharCliRecvDialogValue), R(s_msg195, CharCliRecvDialogAgent),
    R(s_msg197, CharCliRecvDialogNote),  R(s_msg199, CharCliRecvDialogPair),
    R(s_msg200, CharCliRecvDialogByte),  R(s_msg203, CharCliRecvDialogCloseNote),
};
#undef R

}   // namespace

const MsgRecvEntry* CharCliDialogMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_dialogMsgs));
    return s_dialogMsgs;
}
