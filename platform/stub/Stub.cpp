#include "platform/stub/Stub.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

// Construct-on-first-use: stand-ins may record from unit initialisers before main.
static std::mutex& StubLock() {
    static std::mutex s_lock;
    return s_lock;
}

static std::vector<std::string>& StubCalls() {
    static std::vector<std::string> s_calls;   // guarded by StubLock
    return s_calls;
}

void StubRecord(const char* call) {
    std::lock_guard<std::mutex> lock(StubLock());
    StubCalls().emplace_back(call);
}

void StubRecordf(const char* call, const char* argsFormat, ...) {
    char args[512];
    va_list list;
    va_start(list, argsFormat);
    vsnprintf(args, sizeof(args), argsFormat, list);
    va_end(list);
    std::string entry = std::string(call) + "(" + args + ")";
    std::lock_guard<std::mutex> lock(StubLock());
    StubCalls().push_back(std::move(entry));
}

std::vector<std::string> StubTakeCalls() {
    std::lock_guard<std::mutex> lock(StubLock());
    std::vector<std::string> calls;
    calls.swap(StubCalls());
    return calls;
}

std::string StubText(const char16_t* text) {
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text) {
        if (*text >= 0x20 && *text < 0x7f) {
            out += static_cast<char>(*text);
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(*text));
            out += escape;
        }
    }
    return out;
}
