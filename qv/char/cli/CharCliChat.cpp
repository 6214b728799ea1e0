// Chat lines and speech from the character channel. Long texts arrive in pieces that join in an
// accumulator until the message that uses them; that message always empties it, so a bad line
// cannot spill into the next.
#include <iterator>
#include <string>

#include "base/rtl/Log.h"
#include "engine/text/Text.h"
#include "net/msg/MsgChannel.h"
#include "qv/const/CharData.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// A piece that uses all 122 characters carries no terminator, so code that reads the field must
// count against this bound.
constexpr uint32_t CHAR_TEXT_PIECE_CHARS = 122;
constexpr uint32_t CHAR_TEXT_SPEAKER_FEMALE = 10;
constexpr uint32_t CHAR_TEXT_SPEAKER_MALE = 11;
constexpr uint32_t CHAR_SPEAKER_CHARACTER = 1;

struct PieceMsg {
    uint32_t id;
    char16_t text[CHAR_TEXT_PIECE_CHARS];
};

// The piece joins the text over its terminator; a text that would outgrow its limit keeps what
// it has and the piece is refused.
void Append(std::u16string& text, const void* record, const char* operation) {
    const auto& msg = *static_cast<const PieceMsg*>(record);
    size_t chars = 0;
    // The bound is tested before the character is read, so a full piece ends at 122 without
    // reading past the array.
    while (chars < CHAR_TEXT_PIECE_CHARS && msg.text[chars])
        ++chars;
    // The 1 leaves room for a terminator: 200 characters held plus a full piece of 122 need (200 +
    // 122 + 1) * 2 = 646 bytes. The check runs before the append, so a refused piece leaves the
    // text as it was.
    if (!CharCliServerCheck((text.size() + chars + 1) * sizeof(char16_t) <= CHAR_ACCUM_MAX_BYTES,
                            operation, "text over 1 MiB"))
        return;
    text.append(msg.text, chars);
}

// Steps every chat line shares: the accumulated text, or null when there is none; false (logged)
// when it is no coded string. The accumulator is emptied either way by the caller.
bool TakeText(const char* operation, std::u16string* text) {
    *text = CharCliCtx().chatText;
    // Cleared before validation, so a text that fails the check is gone too.
    CharCliCtx().chatText.clear();
    // An empty text counts as success; a handler that needs one must test for it, as
    // CharCliRecvChatNamed does.
    if (text->empty())
        return true;
    if (!TextValidateCoded(text->c_str())) {
        LogMsg(2, "%s: Invalid coded string received from server", operation);
        return false;
    }
    return true;
}

const char16_t* Resolve(const std::u16string& text) {
    if (text.empty())
        return nullptr;
    return TextResolveParams(text.c_str(), CHAR_PARAM_PLAYER_FIRST, CHAR_PARAM_PLAYER_LAST,
                             CharCliPlayerGetName);
}

// A null or empty name matches nobody, and the friend list is not asked.
bool IsIgnored(const char16_t* name) {
    return name && *name && CharCliOuter().FriendIsIgnored(name);
}

// Steps 1 to 4 of a player's line: false when the line is dropped; an ignored player's silently.
bool PlayerLine(uint32_t playerId, const char* operation, std::u16string* text) {
    // The text is taken before the ignore test; the other way round, an ignored player's text
    // would stay behind and join the next line.
    if (!TakeText(operation, text))
        return false;
    if (playerId && IsIgnored(CharCliPlayerGetPlainName(playerId)))
        return false;
    return true;
}

// Returns 1 even when Append refuses the piece, as the other handlers do for lines they drop.
int CharCliRecvChatPiece(const void* record, void*) {
    Append(CharCliCtx().chatText, record, "CharCliRecvChatPiece");
    return 1;
}

// Speech has its own accumulator, so its pieces can arrive between chat pieces without mixing.
int CharCliRecvSpeechPiece(const void* record, void*) {
    Append(CharCliCtx().speechText, record, "CharCliRecvSpeechPiece");
    return 1;
}

int CharCliRecvChatPlayer(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    std::u16string text;
    if (!PlayerLine(w[1], "CharCliRecvChatPlayer", &text))
        return 1;
    const char16_t* line = Resolve(text);
    const CharCliContext& context = CharCliCtx();
    // Id 0 falls back to the local player for the speaker's sex only; PlayerLine has already
    // skipped the ignore test for it.
    const uint32_t speaker = w[1] ? w[1] : context.localPlayerId;
    // Without text, or with a speaker outside the player array, the line goes out without the male
    // or female text added.
    if (line && speaker && speaker < context.players.size()) {
        const uint32_t appearance = context.players[speaker].data[3];
        line = TextConcat(line, CharDataAppearanceGet(CHAR_APPEARANCE_SEX, appearance) == 1
                                    ? CHAR_TEXT_SPEAKER_FEMALE
                                    : CHAR_TEXT_SPEAKER_MALE);
    }
    CharCliChatText msg = {w[2], line};
    CharCliUi::Send<UI_MSG_CHAR_CHAT_TEXT>(msg);
    return 1;
}

// Differs from CharCliRecvChatPlayer in handing the player id to the UI, 0 included, and adding no
// text for the speaker's sex.
int CharCliRecvChatPlayer2(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    std::u16string text;
    if (!PlayerLine(w[1], "CharCliRecvChatPlayer2", &text))
        return 1;
    CharCliChatPlayerLine msg = {w[2], Resolve(text), w[1]};
    CharCliUi::Send<UI_MSG_CHAR_CHAT_PLAYER_LINE>(msg);
    return 1;
}

// No ignore test is made for agents. The line points into the local speaker string, so that
// pointer ends with this call.
int CharCliRecvChatAgent(const void* record, void*) {
    struct Msg {
        uint32_t id, agent, channel;
        char16_t speaker[8];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    std::u16string text;
    if (!TakeText("CharCliRecvChatAgent", &text))
        return 1;
    const std::u16string speaker(msg.speaker, std::char_traits<char16_t>::length(msg.speaker));
    CharCliChatLine line = {msg.channel, Resolve(text), speaker.c_str(), msg.agent, 0};
    CharCliUi::Send<UI_MSG_CHAR_CHAT_LINE>(line);
    return 1;
}

int CharCliRecvChatNamed(const void* record, void*) {
    struct Msg {
        uint32_t id, channel;
        char16_t name[32];
        char16_t suffix[6];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    std::u16string text;
    if (!TakeText("CharCliRecvChatNamed", &text))
        return 1;
    // TakeText lets an empty text through, but a named line must have one.
    if (text.empty()) {
        LogMsg(2, "%s: Invalid coded string received from server", "CharCliRecvChatNamed");
        return 1;
    }
    if (IsIgnored(msg.name))
        return 1;
    // The name and suffix point into the received record and are valid only as long as it is.
    CharCliChatNamedLine line = {msg.channel, Resolve(text), msg.name, msg.suffix};
    CharCliUi::Send<UI_MSG_CHAR_CHAT_NAMED_LINE>(line);
    return 1;
}

int CharCliRecvSpeech(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliContext& context = CharCliCtx();
    if (context.playerControlledChar)
        CharCliFaceAgent(context.playerControlledChar, w[1]);
    // Copied first because the accumulator is emptied before the send; the copy lives until the
    // send returns. Unlike chat, speech is not checked as a coded string.
    const std::u16string text = context.speechText;
    context.speechText.clear();
    CharCliSpeech speech = {CHAR_SPEAKER_CHARACTER, w[1], text.empty() ? nullptr : text.c_str()};
    CharCliUi::Send<UI_MSG_SPEECH>(speech);
    return 1;
}

const MsgRecvEntry s_chatMsgs[] = {
    R(CHAR_MSG_CHAT_PIECE_DEF, CharCliRecvChatPiece),
    R(CHAR_MSG_CHAT_PLAYER_DEF, CharCliRecvChatPlayer),
    R(CHAR_MSG_CHAT_AGENT_DEF, CharCliRecvChatAgent),
    R(CHAR_MSG_CHAT_NAMED_DEF, CharCliRecvChatNamed),
    R(CHAR_MSG_CHAT_PLAYER2_DEF, CharCliRecvChatPlayer2),
    R(CHAR_MSG_SPEECH_PIECE_DEF, CharCliRecvSpeechPiece),
    R(CHAR_MSG_SPEECH_DEF, CharCliRecvSpeech),
};

}   // namespace

const MsgRecvEntry* CharCliChatMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_chatMsgs));
    return s_chatMsgs;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
