// qv/ui/game/chat/tests/support/GmChatFake.h: the chat as the other screens' tests script it.
// Built, it stands in for the chat until destroyed; each answer is a field.
#pragma once
#include "qv/ui/game/chat/GmChatScreens.h"

class CGmChatFake : public GmChatScreens {
public:
    CGmChatFake() { GmChatSetScreens(this); }
    virtual ~CGmChatFake() { GmChatSetScreens(nullptr); }
    CGmChatFake(const CGmChatFake&) = delete;
    CGmChatFake& operator=(const CGmChatFake&) = delete;

    bool GmChatIsAnnounceKeyDown() override { return announceKey; }

    bool announceKey = false;
};
