// Handler tables: one list per event id in non-increasing priority. A dispatch walks its list
// with a cursor node of its own, so handlers may add and remove handlers while it runs.
#include "base/rtl/Assert.h"
#include "engine/event/EventInt.h"

static void EvtListInsertBefore(EvtHandlerNode** head, EvtHandlerNode* node, EvtHandlerNode* at,
                                EvtHandlerNode* tail) {
    if (at) {
        node->next = at;
        node->prev = at->prev;
        if (at->prev)
            at->prev->next = node;
        else
            *head = node;
        at->prev = node;
    } else {
        node->next = nullptr;
        node->prev = tail;
        if (tail)
            tail->next = node;
        else
            *head = node;
    }
}

static void EvtListUnlink(EvtHandlerNode** head, EvtHandlerNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        *head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

void EvtDispatchAdd(EvtDispatch* table, uint32_t id, FEventHandler handler, int32_t priority) {
    ASSERT(id < EVENTS);
    auto* node = new EvtHandlerNode{0, handler, priority, nullptr, nullptr};
    EvtHandlerNode* tail = nullptr;
    EvtHandlerNode* at = table->head[id];
    for (; at; tail = at, at = at->next) {
        if (!at->marker && at->priority < priority)
            break;
    }
    EvtListInsertBefore(&table->head[id], node, at, tail);
}

void EvtDispatchRemove(EvtDispatch* table, uint32_t id, FEventHandler handler) {
    ASSERT(id < EVENTS);
    for (EvtHandlerNode* node = table->head[id]; node; node = node->next) {
        if (!node->marker && node->handler == handler) {
            EvtListUnlink(&table->head[id], node);
            delete node;
            return;
        }
    }
}

// The cursor lives on this function's stack and is always unlinked before it returns; the
// optimiser cannot see that and warns about its address being stored in the table.
#pragma GCC diagnostic push
#if !defined(__clang__)   // clang has no such warning
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void EvtDispatchSend(EvtDispatch* table, uint32_t hdrFlags, uint32_t id, uint32_t bytes,
                     const void* payload, void* param) {
    ASSERT(id < EVENTS);
    uint32_t stop = 0;
    EvtHandlerHdr hdr = {hdrFlags, id, bytes, &stop, param};
    EvtHandlerNode cursor = {1, nullptr, 0, nullptr, nullptr};
    EvtListInsertBefore(&table->head[id], &cursor, table->head[id], nullptr);
    for (;;) {
        EvtHandlerNode* node = cursor.next;
        // Another dispatch of this id in progress further out: its handlers are its own.
        if (!node || node->marker)
            break;
        EvtListUnlink(&table->head[id], &cursor);
        EvtListInsertBefore(&table->head[id], &cursor, node->next, node);
        node->handler(&hdr, payload);
        if (stop)
            break;
    }
    EvtListUnlink(&table->head[id], &cursor);
}
#pragma GCC diagnostic pop

void EvtDispatchDestroy(EvtDispatch* table) {
    for (EvtHandlerNode*& head : table->head) {
        while (head) {
            EvtHandlerNode* node = head;
            head = node->next;
            ASSERT(!node->marker);
            delete node;
        }
    }
}
