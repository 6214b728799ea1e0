#include "qv/comm/tests/CommDouble.h"

#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/CommCli.h"

static void CommDoubleRecord(uint32_t, void* payload) {
    const auto* shown = static_cast<const CharCliChatText*>(payload);
    StubRecordf("CommCliDisplayText", "%u, %s", shown->channel, StubText(shown->text).c_str());
}

void CommDoubleRecordTexts(bool on) {
    const CommCliProcs procs = {CommDoubleRecord, nullptr, nullptr};
    CommCliSetProcs(on ? &procs : nullptr);
}
