// qv/chat/tests/support/CtFake.h: the chat unit as the screens' tests script it. Built, it stands
// in for the chat unit until destroyed; the last whisper partner is `lastWhisper` (null for none).
// A test that needs more derives and overrides.
#pragma once

#include "qv/chat/CtScreens.h"

class CCtFake : public CtScreens {
public:
    CCtFake() { CtSetScreens(this); }
    virtual ~CCtFake() { CtSetScreens(nullptr); }
    CCtFake(const CCtFake&) = delete;
    CCtFake& operator=(const CCtFake&) = delete;

    const char16_t* CtChatEditGetLastWhisperName() override { return lastWhisper; }

    const char16_t* lastWhisper = nullptr;
};
