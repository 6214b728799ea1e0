// engine/event/EventInt.h: the event system's own parts: queues, handler tables, timers, the
// context record and the input translation. Not for use outside engine/event (tests excepted).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/event/Event.h"

struct PropContext;

// ---- Queues ----
constexpr uint32_t EVT_SOURCE_FLAG = 0x8000;   // bit 15 of a queued message's id
constexpr uint32_t EVT_BLOCK_BYTES = 8192;
constexpr uint32_t EVT_MAX_PAYLOAD = 0xFFFF;   // the header's 16-bit length

struct EvtBlock;

enum : uint32_t {
    EVT_QUEUE_CLOSED = 1,
    EVT_QUEUE_SOURCE = 2,
};

struct EvtQueueReader;

// Any thread writes; the context's thread reads.
struct EvtQueue {
    std::recursive_mutex lock;   // guards every field
    uint32_t flags = 0;
    std::deque<EvtBlock*> filled;   // oldest first
    std::vector<EvtBlock*> freeBlocks;
    std::vector<EvtQueueReader*> readers;
};

struct EvtQueueReader {
    EvtQueue* queue = nullptr;   // null once detached
    std::deque<EvtBlock*> blocks;
    EvtBlock* last = nullptr;   // block of the message read last
    uint32_t lastOffset = 0;    // where that message starts
};

void EvtQueueDestroy(EvtQueue* queue);
// 0 when the queue is closed or the payload does not fit the 16-bit length.
[[nodiscard]] uint32_t EvtQueueWrite(EvtQueue* queue, uint32_t id, uint32_t bytes,
                                     const void* data);
[[nodiscard]] uint32_t EvtQueueWriteEx(EvtQueue* queue, uint32_t id, uint32_t bytes,
                                       const void* data, uint32_t bytes2, const void* data2);
[[nodiscard]] uint32_t EvtQueueWriteSource(EvtQueue* queue, uint32_t id, uint32_t bytes,
                                           const void* data, uint32_t source);
// EVENT_APP {code, source, total} + the parts.
[[nodiscard]] uint32_t EvtQueueWriteUser(EvtQueue* queue, uint32_t source, uint32_t code,
                                         uint32_t count, const uint32_t* sizes,
                                         const void* const* parts);
uint32_t EvtQueueIsEmpty(EvtQueue* queue);
uint32_t EvtQueueGetBytes(EvtQueue* queue);
void EvtQueueSetSource(EvtQueue* queue, uint32_t flag);
void EvtQueueReaderOpen(EvtQueueReader* reader, EvtQueue* queue);
// The next payload, null at the end.
const void* EvtQueueRead(EvtQueueReader* reader, uint32_t* id, uint32_t* bytes, uint32_t* source);
// Puts back the message read last.
void EvtQueueUnread(EvtQueueReader* reader, uint32_t id, uint32_t bytes, uint32_t source);
void EvtQueueReaderClose(EvtQueueReader* reader);
// Data capacities of the filled blocks, oldest first (tests).
std::vector<uint32_t> EvtQueueGetBlockSizes(EvtQueue* queue);

// ---- Handler tables ----
struct EvtHandlerNode {
    uint32_t marker;   // 0 handler, 1 the cursor of a dispatch in progress
    FEventHandler handler;
    int32_t priority;
    EvtHandlerNode* prev;
    EvtHandlerNode* next;
};

struct EvtDispatch {
    EvtHandlerNode* head[EVENTS] = {};
};

void EvtDispatchAdd(EvtDispatch* table, uint32_t id, FEventHandler handler, int32_t priority);
void EvtDispatchRemove(EvtDispatch* table, uint32_t id, FEventHandler handler);
void EvtDispatchSend(EvtDispatch* table, uint32_t hdrFlags, uint32_t id, uint32_t bytes,
                     const void* payload, void* param);
void EvtDispatchDestroy(EvtDispatch* table);

// ---- Timers ----
struct EvtTimer {
    FEventHandler handler;
    uintptr_t param;
    uint32_t start;
    uint32_t due;
};

struct EvtTimers {
    std::vector<EvtTimer*> nodes;
};

void EvtTimerAdd(EvtTimers* timers, uint32_t now, float seconds, FEventHandler handler,
                 uintptr_t param);
void EvtTimerPump(EvtTimers* timers, uint32_t now);
void EvtTimerRemove(EvtTimers* timers, FEventHandler handler, uintptr_t param);
uint32_t EvtTimerPeek(EvtTimers* timers, uint32_t* due);
void EvtTimerDestroy(EvtTimers* timers);

// ---- Record files ----
// The recorder writes the events a context processes; the playback reader feeds a recording to
// a playback context (EvtRec.cpp, EvtFile.cpp). Context thread only.
constexpr uint32_t EVT_REC_IDS = EVENT_IDS;   // the dispatchable ids, the mark and the result
constexpr uint32_t EVT_REC_ID_FLAG_SOURCE = 0x80;
constexpr uint32_t EVT_REC_SIGNATURE = 0x65767472;   // "rtve"
constexpr uint32_t EVT_REC_UNLIMITED = 0xFFFFFFFF;
constexpr uint32_t EVT_REC_CONTEXT_LIMIT = 0x500000;

struct EvtRecHeader {
    uint32_t signature;
    uint32_t buildId;
};
static_assert(sizeof(EvtRecHeader) == 8, "the record file's header");

struct EvtRecBlock {
    uint32_t used = 0;
    uint32_t capacity = 0;
    std::unique_ptr<uint8_t[]> data;
};

struct EvtRec {
    uint32_t total = 0;                   // bytes recorded so far
    uint32_t limit = EVT_REC_UNLIMITED;   // the largest total allowed
    std::vector<EvtRecBlock> blocks;      // in recording order
};

void EvtRecInit(EvtRec* rec);
void EvtRecSetLimit(EvtRec* rec, uint32_t bytes);
// 1 written; 0 when the limit is reached or a variable payload passes the 16-bit length.
[[nodiscard]] uint32_t EvtRecWrite(EvtRec* rec, uint32_t id, uint32_t bytes, const void* data,
                                   uint32_t source);
void EvtRecClear(EvtRec* rec);
// 1 when the whole file was written.
uint32_t EvtRecSave(const EvtRec* rec, const char16_t* filename);
// The payload of the record at *ptr, which moves past it; null with *ptr unchanged when no whole
// record starts there (or its id is out of range, which is logged).
const void* EvtRecParse(const uint8_t** ptr, const uint8_t* term, uint32_t* id, uint32_t* bytes,
                        uint32_t* source);
// 1 when a header with the signature and this program's build id starts at *ptr; *ptr moves past
// any whole header, *buildId takes the stored id when the signature is right.
uint32_t EvtRecParseHeader(const uint8_t** ptr, const uint8_t* term, uint32_t* buildId);

struct EventContext;

// The playback reader. Open reads the whole file while the context is made; the first Pump hands
// every record to the context's stream queue and answers 1, the next answers 0; Destroy frees it.
class EvtFile {
public:
    virtual void Destroy() = 0;
    virtual void Open(EventContext* context) = 0;
    virtual uint32_t Pump(uint32_t budget) = 0;

protected:
    ~EvtFile() = default;
};
EvtFile* EvtFileCreate(const char16_t* filename);

// ---- Contexts ----
enum : uint32_t {
    EVT_CONTEXT_INTERACTIVE = 0x1,
    EVT_CONTEXT_PLAYBACK = 0x4,
    EVT_CONTEXT_END_EXHAUSTED = 0x10,
    EVT_CONTEXT_CLOCK_STARTED = 0x40,
    EVT_CONTEXT_QUITTING = 0x80,
    EVT_CONTEXT_REPLAYED = 0x100,
    EVT_CONTEXT_SOURCE = 0x200,
};

constexpr uint32_t EVT_RECORD_FILE_CHARS = 260;

struct EventContext {
    uint32_t flags = 0;
    PropContext* properties = nullptr;
    EvtDispatch handlers;
    EvtQueue queue;
    EvtQueue stream;
    EvtTimers timers;
    bool scheduled = false;   // in the scheduler queue (under the scheduler lock)
    uint32_t wake = 0;
    uint32_t serial = 0;
    uint32_t renderResult[2] = {};
    uint32_t time = 0;
    uint32_t startTime = 0;
    uint32_t tickTime = 0;
    int64_t lastRunUs = 0;
    uint32_t mapId = 0;
    std::mutex lock;   // guards marks and waitMark
    std::vector<uint32_t> marks;
    uint32_t waitMark = 0;
    uint32_t ownerThread = 0;
    char16_t recordFile[EVT_RECORD_FILE_CHARS] = {};   // empty: not recording
    EvtRec fileRec;
    EvtFile* reader = nullptr;   // a playback context's, until its recording is queued
};

// ---- Input translation (context thread) ----
// Translates pending window input into the queue; true when the window asked to quit.
bool EvtOsPump(EvtQueue* queue);
void EvtOsNote(uint32_t id, const void* payload, uint32_t bytes);
void EvtOsLockCursor(uint32_t button, EvtQueue* queue);
// Forgets both input pictures (a new interactive context, tests).
void EvtOsReset();
