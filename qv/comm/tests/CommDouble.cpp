#include "qv/comm/tests/CommDouble.h"

#include "engine/frame/FrameScreens.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// The frame system with the shown texts recorded in place of their broadcast; every other call
// goes on to the frame system installed before, the program's or a test's fake.
class CCommTextsDouble final : public FrameScreens {
public:
    uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey) override {
        return next->FrameKeyEnumOsKeys(token, enumIndex, osKey);
    }
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        if (msgId != UI_MSG_CHAR_CHAT_TEXT) {
            next->FrameMsgBroadcast(msgId, payload);
            return;
        }
        const auto* shown = static_cast<const CharCliChatText*>(payload);
        StubRecordf("CommCliDisplayText", "%u, %s", shown->channel, StubText(shown->text).c_str());
    }

    FrameScreens* next = nullptr;
};

CCommTextsDouble s_textsDouble;

}   // namespace

void CommDoubleRecordTexts(bool on) {
    if (on == (s_textsDouble.next != nullptr))
        return;
    if (on) {
        s_textsDouble.next = &FrameGetScreens();
        FrameSetScreens(&s_textsDouble);
    } else {
        FrameSetScreens(s_textsDouble.next);
        s_textsDouble.next = nullptr;
    }
}
