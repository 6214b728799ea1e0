// qv/chat/tests/support/CtFake.h: the chat unit as the screens' tests script it. Built, it stands
// in for the chat unit until destroyed; the last whisper partner is `lastWhisper` (null for none),
// the chat edit's activations are recorded in `calls`. A test that needs more derives and
// overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/chat/CtScreens.h"

class CCtFake : public CtScreens {
public:
    CCtFake() { CtSetScreens(this); }
    virtual ~CCtFake() { CtSetScreens(nullptr); }
    CCtFake(const CCtFake&) = delete;
    CCtFake& operator=(const CCtFake&) = delete;

    const char16_t* CtChatEditGetLastWhisperName() override { return lastWhisper; }
    void CtChatEditActivate() override { calls.push_back("activate"); }
    void CtChatEditDeactivate() override { calls.push_back("deactivate"); }

    const char16_t* lastWhisper = nullptr;
    std::vector<std::string> calls;
};
