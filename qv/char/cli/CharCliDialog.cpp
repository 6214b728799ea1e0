// The dialog messages of the character channel. They share one UI broadcast whose record starts
// {kind, dialog agent, word 2, flag}; the flag tells the dialog windows that the agent was named
// (message 195) since the last dialog broadcast.
#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Module-wide: every context shares the agent the server named last.
uint32_t s_dialogAgent;
uint32_t s_dialogAgentFlag;

constexpr uint32_t CHAR_DIALOG_OPTIONS = 10;
constexpr uint32_t CHAR_DIALOG_ENTRY3 = 12;
constexpr uint32_t CHAR_DIALOG_ENTRY2 = 13;

// The dialog record's four leading words; the caller fills the tail of the message's kind.
CharCliDialog DialogRecord(uint32_t kind, uint32_t word2) {
    return {kind, s_dialogAgent, word2, s_dialogAgentFlag, {}};
}

void DialogBroadcast(const CharCliDialog& record) {
    CharCliUi::Send<UI_MSG_DIALOG>(record);
    s_dialogAgentFlag = 0;
}

// Broadcasts the dialog record with `count` (at most 4) words of its own.
void CharCliDialogBroadcast(uint32_t kind, uint32_t word2, const uint32_t* words, uint32_t count) {
    CharCliDialog record = DialogRecord(kind, word2);
    std::copy(words, words + count, record.tail.words);
    DialogBroadcast(record);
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
    CharCliUi::Send<UI_MSG_DIALOG_NOTE>({w[1], w[2]});
    return 1;
}

int CharCliRecvDialogCloseNote(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliUi::Send<UI_MSG_DIALOG_CLOSE_NOTE>({w[1]});
    return 1;
}

int CharCliRecvDialogText(const void* record, void*) {
    struct Msg {
        uint32_t id, kind;
        char16_t text[122];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    auto& list = CharCliCtx().accumIntList[0];
    // The list's first word goes with the text; the rest follow as the record's words.
    if (CharCliServerCheck(!list.empty(), "CharCliRecvDialogText",
                           "context->accumIntList[0].Count() >= 1")) {
        CharCliDialog dialog = DialogRecord(msg.kind, 0);
        dialog.tail.text = {1.0f, uint32_t(list.size() - 1), list.data() + 1, msg.text, list[0]};
        DialogBroadcast(dialog);
    }
    list.clear();
    return 1;
}

int CharCliRecvDialogWords(const void* record, void*) {
    struct Msg {
        uint32_t id, kind, value, count, words[16];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (CharCliServerCheck(msg.count <= std::size(msg.words), "CharCliRecvDialogWords",
                           "count over 16")) {
        CharCliDialog dialog = DialogRecord(msg.kind, msg.value);
        dialog.tail.list = {msg.count, msg.words};
        DialogBroadcast(dialog);
    }
    return 1;
}

int CharCliRecvDialogFloat(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    auto& list = CharCliCtx().accumIntList[0];
    CharCliDialog dialog = DialogRecord(w[1], 0);
    dialog.tail.valued = {std::bit_cast<float>(w[2]), uint32_t(list.size()), list.data()};
    DialogBroadcast(dialog);
    list.clear();
    return 1;
}

// Kind 10 only: each list word is an option {word & 0x7FFFFFFF, top bit}. The list goes for
// every kind.
int CharCliRecvDialogOptions(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    auto& list = CharCliCtx().accumIntList[0];
    if (w[1] == CHAR_DIALOG_OPTIONS) {
        std::vector<uint32_t> options(list.size() * 2);
        for (size_t i = 0; i < list.size(); ++i) {
            options[2 * i] = list[i] & 0x7FFFFFFF;
            options[2 * i + 1] = list[i] >> 31;
        }
        CharCliDialog dialog = DialogRecord(w[1], 0);
        dialog.tail.list = {uint32_t(list.size()), options.data()};
        DialogBroadcast(dialog);
    }
    list.clear();
    return 1;
}

int CharCliRecvDialogEntry(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    if (w[1] == CHAR_DIALOG_ENTRY3)
        CharCliDialogBroadcast(w[1], 0, w + 2, 3);
    else if (w[1] == CHAR_DIALOG_ENTRY2)
        CharCliDialogBroadcast(w[1], 0, w + 2, 2);
    return 1;
}

const MsgRecvEntry s_dialogMsgs[] = {
    R(CHAR_MSG_DIALOG_VALUE_DEF, CharCliRecvDialogValue),
    R(CHAR_MSG_DIALOG_AGENT_DEF, CharCliRecvDialogAgent),
    R(CHAR_MSG_DIALOG_NOTE_DEF, CharCliRecvDialogNote),
    R(CHAR_MSG_DIALOG_PAIR_DEF, CharCliRecvDialogPair),
    R(CHAR_MSG_DIALOG_BYTE_DEF, CharCliRecvDialogByte),
    R(CHAR_MSG_DIALOG_CLOSE_NOTE_DEF, CharCliRecvDialogCloseNote),
    R(CHAR_MSG_DIALOG_TEXT_DEF, CharCliRecvDialogText),
    R(CHAR_MSG_DIALOG_WORDS_DEF, CharCliRecvDialogWords),
    R(CHAR_MSG_DIALOG_FLOAT_DEF, CharCliRecvDialogFloat),
    R(CHAR_MSG_DIALOG_OPTIONS_DEF, CharCliRecvDialogOptions),
    R(CHAR_MSG_DIALOG_ENTRY_DEF, CharCliRecvDialogEntry),
};

}   // namespace

const MsgRecvEntry* CharCliDialogMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_dialogMsgs));
    return s_dialogMsgs;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
