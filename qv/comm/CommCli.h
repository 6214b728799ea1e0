// qv/comm/CommCli.h: the comm client: showing coded texts in the chat channels, sending the
// player's chat lines to the game server, keeping the last lines sent so that the server can have
// one relayed to the authentication server, and the texts of chat result codes. Main event
// context thread; nothing is locked.
#pragma once
#include "net/game/GcGameChannel.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include <cstdint>

constexpr uint32_t COMM_LINE_CHARS = 138;   // the line's slot, its terminator included
constexpr uint32_t COMM_LINES = 16;

// Registers the comm table of the game channel (c2s 98, s2c 261).
void CommCliRegisterMessages();

// Shows a coded text in comm type commType (0 to 14); the player names its parameters hold are
// filled in; it is broadcast as UI_MSG_CHAR_CHAT_TEXT with a CharCliChatText
// (qv/char/cli/CharCli.h). The text must be a valid coded string.
void CommCliDisplayText(uint32_t commType, const char16_t* codedText);
// Sends a chat line with its value (the target agent of a '/' command, else 0) and keeps a copy.
void CommCliSendLine(const char16_t* line, uint32_t value);
// Relays the line kept in slot to the authentication server; nothing for an empty slot or one of
// COMM_LINES or more.
void CommCliForwardLine(uint32_t slot);
// The string id of a chat result code, 0 for a code without one.
uint32_t CommCliCodeText(uint32_t code);
// Frees the lines kept for relaying (the chat's start and the UI's shut-down).
void CommCliFreeLines();
// Frees the lines and starts the ring again at slot 0 (the game connection closed).
void CommCliClear();
