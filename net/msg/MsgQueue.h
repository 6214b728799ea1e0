// net/msg/MsgQueue.h: the send queue that coalesces the messages of one tick, the traffic
// counters behind the displayed byte rates. A queue is used by its connections' owner (one
// thread); the counters may be added to from any thread.
#pragma once
#include <cstdint>

struct MsgConn;
struct MsgQ;

// The first flush is due at once.
MsgQ* MsgQCreate(uint32_t intervalMs);
// Unlinks every connection (their buffers stay unwritten) and frees the queue; null is allowed.
void MsgQDestroy(MsgQ* queue);
void MsgQSetInterval(MsgQ* queue, uint32_t ms);
// Seconds until the next flush is due: +infinity with nothing to write, negative when overdue.
float MsgQGetTimeToFlush(const MsgQ* queue);
// Writes the buffers of the listed connections in the order of their latest sends.
void MsgQFlush(MsgQ* queue);

enum : uint32_t {
    MSG_PERF_RECEIVED = 0,
    MSG_PERF_SENT = 1,
    MSG_PERF_COUNTERS = 2,
};
// Each chunk counts MSG_PERF_OVERHEAD_BYTES more than it holds (packet headers).
inline constexpr uint32_t MSG_PERF_OVERHEAD_BYTES = 52;
void MsgPerfAdd(uint32_t counter, uint32_t bytes);
// Bytes per second over the last four seconds or so; 0 without a reference point.
uint32_t MsgPerfGetRate(uint32_t counter);
