// qv/ui/UiPendingStub.h: calls of the shell's neighbours that are being built beside it (text
// languages, elapsed-time texts, the window buttons' art, the chat log). Their stand-ins in
// UiPendingStub.cpp go when the real ones land; the names and arguments are theirs.
#pragma once
#include <cstdint>

struct FrameMsgHdr;

// 1 and the language set for the use (0 text, 1 districts) when allowed, else 0.
uint32_t UiLanguageSelect(int32_t language, uint32_t use);
// Registers every language's string files with the text system.
void UiLanguageRegisterStringFiles();

// A coded text naming an elapsed time.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);

// Frame proc of "BtnExit", "BtnRestore" and "BtnMin".
uint32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);

void CtChatLogStart();
void CtChatLogAdd(const char16_t* text, uint32_t commType);
void CtChatLogResume();
void CtChatLogPause();
void CtChatLogReset();
