// base/rtl/Log.h: log lines and the log queue. Any thread.
// A line goes to every registered sink; the only sink is the log queue, which keeps lines for its
// readers: start-up opens a reader at the tail so every later line stays, and the crash report
// opens one at the head to print them all. A reader belongs to its creator until destroyed.
#pragma once
#include <cstdarg>
#include <cstdint>

enum : uint32_t {
    LOG_NUM_LOGTYPES = 4,   // severities are 0 .. LOG_NUM_LOGTYPES - 1
    LOG_TYPE_NONE = 4,      // LogQueueRead's severity when there is no line
};

enum : uint32_t {
    LOG_QUEUE_FROM_HEAD = 1,   // read every line still kept, not only later ones
};

constexpr uint32_t LOG_THROTTLE_MS = 10000;

void LogMsg(uint32_t severity, const char* format, ...);
void LogMsgW(uint32_t severity, const char16_t* format, ...);
void LogMsgV(uint32_t severity, const char16_t* format, va_list* argListPtr);
// Dropped when the same text came from the same call site (file compared by address) within
// LOG_THROTTLE_MS of the last time it was let through.
void LogMsgThrottled(uint32_t severity, const char* file, int line, const char* format, ...);
void LogMsgThrottledW(uint32_t severity, const char* file, int line, const char16_t* format, ...);

struct LogQueueReader;

LogQueueReader* LogQueueCreate(uint32_t flags);
// The next line for this reader and its severity, or null and LOG_TYPE_NONE when there is none.
// The text stays valid until the reader reads again or is destroyed.
const char16_t* LogQueueRead(LogQueueReader* reader, uint32_t* severity);
void LogQueueDestroy(LogQueueReader* reader);
