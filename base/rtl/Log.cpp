// Queue invariants, all under the log lock:
// 1. Lines and readers share one list, oldest first; a line before every reader is freed at once
//    (after each read and destroy), so the list never starts with a line for long.
// 2. A reader sits just before the next line it will return; while its returned flag is set,
//    the line right after it was already handed out and is kept alive for the caller.
#include "base/rtl/Log.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "base/os/win32/OsStr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/List.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"

// Severities are unsigned here; the check keeps the text callers know it by.
#define LOG_ASSERT_SEVERITY(severity) \
    ((severity) < LOG_NUM_LOGTYPES    \
         ? (void)0                    \
         : ErrAssertFailed("severity >= 0 && severity < LOG_NUM_LOGTYPES", __FILE__, __LINE__))

static constexpr unsigned LOG_TEXT_CHARS = 1024;
static constexpr const char* LOG_MEM_TAG = "base/rtl/log";

using FLogSink = void (*)(uint32_t severity, const char16_t* text);
static constexpr uint32_t LOG_SINK_SLOTS = 4;

// A line (type = severity) or a reader (type = LOG_TYPE_NONE).
struct ILogNode {
    TLink link;
    uint32_t type;
};

struct ILogLine : ILogNode {
    // The text with its NUL follows the record.
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

struct LogQueueReader : ILogNode {
    uint32_t returned;
};

struct ILogThrottle {
    TLink link;
    const char* file;
    int line;
    uint32_t time;
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

struct ILogState {
    std::recursive_mutex lock;   // guards everything below except the sink reads
    TList<ILogNode> queue{0};
    uint32_t readers = 0;
    // Read without the lock by every log call, written under it.
    std::atomic<FLogSink> sinks[LOG_SINK_SLOTS] = {};
    TList<ILogThrottle> throttle{0};
};

// Never destroyed: lines may be logged from other units' exit handlers.
static ILogState& LogState() {
    static ILogState* s_state =
        new (MemAlloc(sizeof(ILogState), 0, LOG_MEM_TAG, __LINE__)) ILogState;
    return *s_state;
}

static void LogQueueSink(uint32_t severity, const char16_t* text) {
    unsigned bytes = StrBytes(text);
    void* memory = MemAlloc(sizeof(ILogLine) + bytes, 0, LOG_MEM_TAG, __LINE__);
    auto* line = new (memory) ILogLine;
    line->type = severity;
    memcpy(line->Text(), text, bytes);
    ILogState& state = LogState();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    state.queue.LinkTail(line);
}

static void LogFreeNode(ILogNode* node) {
    node->~ILogNode();
    MemFree(node);
}

static void LogDropUnneeded(ILogState& state) {
    while (ILogNode* head = state.queue.Head()) {
        if (head->type == LOG_TYPE_NONE)
            break;
        state.queue.Unlink(head);
        LogFreeNode(head);
    }
}

static void LogDispatch(uint32_t severity, const char16_t* text) {
    for (std::atomic<FLogSink>& slot : LogState().sinks) {
        if (FLogSink sink = slot.load(std::memory_order_acquire))
            sink(severity, text);
    }
}

// True when the line may pass; a passing line is remembered for LOG_THROTTLE_MS.
static bool LogThrottleTest(const char* file, int line, const char16_t* text) {
    ILogState& state = LogState();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    uint32_t now = TimeGetMs();
    while (ILogThrottle* head = state.throttle.Head()) {
        if (now - head->time < LOG_THROTTLE_MS)
            break;
        state.throttle.Unlink(head);
        head->~ILogThrottle();
        MemFree(head);
    }
    for (ILogThrottle* seen = state.throttle.Tail(); seen; seen = state.throttle.Prev(seen)) {
        if (seen->file == file && seen->line == line && !StrCmp(seen->Text(), text))
            return false;
    }
    unsigned bytes = StrBytes(text);
    void* memory = MemAlloc(sizeof(ILogThrottle) + bytes, 0, LOG_MEM_TAG, __LINE__);
    auto* record = new (memory) ILogThrottle;
    record->file = file;
    record->line = line;
    record->time = now;
    memcpy(record->Text(), text, bytes);
    state.throttle.LinkTail(record);
    return true;
}

static void LogSubmitThrottled(uint32_t severity, const char* file, int line,
                               const char16_t* text) {
    if (LogThrottleTest(file, line, text))
        LogDispatch(severity, text);
}

// The line a format and its arguments make; a narrow format is ANSI text.
static void LogFormat(char16_t* text, const char* format, va_list args) {
    char narrow[LOG_TEXT_CHARS];
    StrPrintfVA(narrow, LOG_TEXT_CHARS, format, args);
    OsAnsiToWide(text, narrow, LOG_TEXT_CHARS);
}
static void LogFormat(char16_t* text, const char16_t* format, va_list args) {
    StrPrintfV(text, LOG_TEXT_CHARS, format, args);
}

// Formats one line and hands it on; a throttled one only when its source place has not logged
// the same text within LOG_THROTTLE_MS. The finished text is submitted as it is: a '%' in it is
// not formatted again.
template <class Char>
static void LogSubmitV(uint32_t severity, bool throttled, const char* file, int line,
                       const Char* format, va_list args) {
    ASSERT(format);
    LOG_ASSERT_SEVERITY(severity);
    char16_t text[LOG_TEXT_CHARS];
    LogFormat(text, format, args);
    if (throttled)
        LogSubmitThrottled(severity, file, line, text);
    else
        LogDispatch(severity, text);
}

void LogMsg(uint32_t severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogSubmitV(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgW(uint32_t severity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogSubmitV(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgV(uint32_t severity, const char16_t* format, va_list* argListPtr) {
    ASSERT(format);
    ASSERT(argListPtr);
    va_list args;
    va_copy(args, *argListPtr);
    LogSubmitV(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgThrottled(uint32_t severity, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogSubmitV(severity, true, file, line, format, args);
    va_end(args);
}

void LogMsgThrottledW(uint32_t severity, const char* file, int line, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogSubmitV(severity, true, file, line, format, args);
    va_end(args);
}

LogQueueReader* LogQueueCreate(uint32_t flags) {
    void* memory = MemAlloc(sizeof(LogQueueReader), 0, LOG_MEM_TAG, __LINE__);
    auto* reader = new (memory) LogQueueReader;
    reader->type = LOG_TYPE_NONE;
    reader->returned = 0;
    ILogState& state = LogState();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    if (flags & LOG_QUEUE_FROM_HEAD)
        state.queue.LinkHead(reader);
    else
        state.queue.LinkTail(reader);
    if (state.readers++ == 0) {
        // All four slots taken: the queue goes without lines, silently.
        for (std::atomic<FLogSink>& slot : state.sinks) {
            FLogSink empty = nullptr;
            if (slot.compare_exchange_strong(empty, LogQueueSink))
                break;
        }
    }
    return reader;
}

const char16_t* LogQueueRead(LogQueueReader* node, uint32_t* severity) {
    ASSERT(node);
    LogQueueReader* reader = node;
    ILogState& state = LogState();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    ILogLine* result = nullptr;
    for (ILogNode* node = state.queue.Next(reader); node; node = state.queue.Next(node)) {
        if (node->type == LOG_TYPE_NONE)
            continue;
        if (reader->returned) {
            reader->returned = 0;
            continue;
        }
        result = static_cast<ILogLine*>(node);
        break;
    }
    if (result)
        state.queue.Link(reader, LIST_LINK_BEFORE, result);
    else
        state.queue.LinkTail(reader);
    LogDropUnneeded(state);
    if (!result) {
        reader->returned = 0;
        *severity = LOG_TYPE_NONE;
        return nullptr;
    }
    reader->returned = 1;
    *severity = result->type;
    return result->Text();
}

void LogQueueDestroy(LogQueueReader* logQ) {
    ASSERT(logQ);
    LogQueueReader* reader = logQ;
    ILogState& state = LogState();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    state.queue.Unlink(reader);
    LogFreeNode(reader);
    LogDropUnneeded(state);
    ASSERT(state.readers);
    if (--state.readers == 0) {
        for (std::atomic<FLogSink>& slot : state.sinks) {
            FLogSink queueSink = LogQueueSink;
            if (slot.compare_exchange_strong(queueSink, nullptr))
                break;
        }
    }
}
