// qv/comm/CommCli.h: the comm client's calls the UI shell makes. Main event context thread.
#pragma once
#include <cstdint>

// Shows a coded text in the chat under a comm type (0 to 14).
void CommCliDisplayText(uint32_t commType, const char16_t* codedText);
// Frees the lines kept for relaying (the chat's start and the UI's shut-down).
void CommCliFreeLines();
