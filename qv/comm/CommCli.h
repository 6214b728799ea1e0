// qv/comm/CommCli.h: the comm client: showing coded texts in the chat channels, the texts of
// chat result codes and the lines kept for relaying. Main event context thread. A stand-in for
// now (CommStub.cpp).
#pragma once
#include <cstdint>

// Shows a coded text in comm type commType (0 to 14).
void CommCliDisplayText(uint32_t commType, const char16_t* codedText);
// The string id of a chat result code, 0 for a code without one.
uint32_t CommCliCodeText(uint32_t code);
// Frees the lines kept for relaying (the chat's start and the UI's shut-down).
void CommCliFreeLines();
// The mission client's leave sequence clears the comm client.
void CommCliClear();
