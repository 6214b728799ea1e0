// Client transactions: one list in creation order; only its head acts. Client context thread.
#include "qv/net/cli/GcTrans.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcSrv.h"

// Keeps the pending requests in a doubly linked list and moves the first one through its states.
// Constructors append and destructors unlink, so being listed and being alive are the same thing.
// GcTransactionPump runs the head until it has to wait; replies, cancellation and connection loss
// only set a state or an error, which a later run turns into completion and deletion. The list has
// no lock and relies on its single thread.
struct CGcTransState {
    GcTransaction* head = nullptr;
    GcTransaction* tail = nullptr;
    uint32_t count = 0;
    uint32_t lastId = 0;
};
static CGcTransState s_trans;

GcTransaction::GcTransaction(uint32_t kind, uint32_t protocol)
    : m_kind(kind), m_protocol(protocol) {
    // Id 0 is skipped: after 0xFFFFFFFF the increment gives 0, and the second one gives 1.
    if (++s_trans.lastId == 0)
        ++s_trans.lastId;
    m_transId = s_trans.lastId;
    m_prev = s_trans.tail;
    if (s_trans.tail)
        s_trans.tail->m_next = this;
    else
        s_trans.head = this;
    s_trans.tail = this;
    ++s_trans.count;
}

// Works for a transaction anywhere in the list; a missing neighbour means that head or tail has to
// move instead.
GcTransaction::~GcTransaction() {
    if (m_prev)
        m_prev->m_next = m_next;
    else
        s_trans.head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    else
        s_trans.tail = m_prev;
    --s_trans.count;
}

// Returns true without knowing the outcome; a failed connect shows up later as the status read in
// the connecting state.
bool GcTransaction::Connect() {
    GcConnConnectAuth(1, GcLoadPreferredAuthServer());
    return true;
}

void GcTransaction::ReceiveText(const char16_t*) {}

void GcTransaction::ReceiveAddress(const ExeAddr*, uint32_t) {}

// The error word is written over the first four bytes just before posting, so m_error wins over
// whatever a reply put there.
void GcTransaction::PostResult(uint32_t code) {
    ASSERT(m_reply && m_replyBytes >= 4);
    memcpy(m_reply, &m_error, 4);
    (void)GcPost(code, m_reply, m_replyBytes);
}

// Status of the transaction's connection: 0 ready, -1 wait, else an error.
static int32_t GcTransConnStatus(GcTransaction* trans, uint32_t* connId) {
    if (trans->m_protocol == GC_PROTOCOL_AUTH)
        return GcAuthGetStatus(connId);
    *connId = 0;
    return int32_t(GcGameGetError());   // 0 keeps a game connect waiting
}

// Complete must not delete the transaction, since its error and kind are read afterwards. The
// character state is posted after the result.
static void GcTransFinish(GcTransaction* trans) {
    trans->Complete();
    if (trans->m_error == GC_ERROR_LOGIN_REFUSED || (trans->m_kind & GC_KIND_FLAG_NOTIFY))
        GcAuthPostCharacterState();
    delete trans;
}

// One run of a transaction: returns when it waits or after it was destroyed.
static void GcTransRun(GcTransaction* trans) {
    if (trans->m_protocol != GC_PROTOCOL_AUTH && trans->m_protocol != GC_PROTOCOL_GAME) {
        ASSERT_NO_CASE(protocol);
        GcAuthPostCharacterState();
        delete trans;
        return;
    }
    for (;;) {
        // Tested before the state, so a transaction cancelled while still new ends without
        // connecting or sending.
        if (trans->m_error || trans->m_state == GC_TRANS_DONE) {
            GcTransFinish(trans);
            return;
        }
        uint32_t oldState = trans->m_state;
        if (trans->m_state == GC_TRANS_NEW) {
            if (!trans->Connect())
                return;
            trans->m_state = GC_TRANS_CONNECTING;
        } else if (trans->m_state == GC_TRANS_CONNECTING) {
            int32_t status = GcTransConnStatus(trans, &trans->m_connId);
            // The state stays at connecting, so the next pump asks for the status again without a
            // second Connect.
            if (status == -1)
                return;
            if (status) {
                trans->m_error = uint32_t(status);
            } else {
                // m_connId now names the connection in use; the waiting state compares against it
                // to notice a replacement. GcTransactionFindWaiting finds the transaction only
                // after Send has returned.
                trans->Send();
                trans->m_state = GC_TRANS_WAITING;
            }
        } else {
            uint32_t connId = 0;
            int32_t status = GcTransConnStatus(trans, &connId);
            if (status == 0 && connId == trans->m_connId)
                return;
            // The connection the request went out on is gone. Once it is lost the connection
            // module reports "no server reachable" (58) until the next connect, but the request
            // did reach a server: it ends as lost. A game connection's own error stays.
            if (trans->m_protocol == GC_PROTOCOL_AUTH || status == 0 || status == -1)
                trans->m_error = GC_ERROR_CONNECTION_LOST;
            else
                trans->m_error = uint32_t(status);
        }
        // Each pass that doesn't return must set an error or change the state, or the loop would
        // spin forever.
        if (!(trans->m_error || trans->m_state != oldState))
            ErrAssertFailed("m_error || (m_state != oldState)", __FILE__, __LINE__);
    }
}

// Each round either deletes the head and goes on with the next one, or returns because the head
// waits.
void GcTransactionPump() {
    while (GcTransaction* head = s_trans.head) {
        GcTransRun(head);
        if (s_trans.head == head)
            return;   // it waits
    }
}

// Only marks: deletion is left to the pump, which keeps this walk over the list valid. Mask
// 0x40000000 reaches 0xC000000F through the shared bit, and mask 0x0000001D reaches 0x8000001D by
// number.
void GcCancelTransactions(uint32_t mask) {
    for (GcTransaction* trans = s_trans.head; trans; trans = trans->m_next)
        if ((trans->m_kind & mask & 0xFFFF0000) ||
            trans->KindNumber() == (mask & GC_KIND_NUMBER_MASK))
            trans->m_error = GC_ERROR_CANCELLED;
    if (mask & GC_KIND_FLAG_LEAVE_GAME)
        GcGameLeave();
}

// Doesn't run the pump, so the transaction is still listed on return. A late reply for a deleted
// or already finished one finds nothing and gives false.
bool GcTransactionComplete(uint32_t transId, uint32_t error) {
    GcTransaction* trans = GcTransactionFindWaiting(transId, 0);
    if (!trans)
        return false;
    trans->m_state = GC_TRANS_DONE;
    trans->m_error = error;
    return error == 0;
}

GcTransaction* GcTransactionFind(uint32_t transId) {
    for (GcTransaction* trans = s_trans.head; trans; trans = trans->m_next)
        if (trans->m_transId == transId)
            return trans;
    return nullptr;
}

GcTransaction* GcTransactionFindWaiting(uint32_t transId, uint32_t kindNumber) {
    GcTransaction* trans = GcTransactionFind(transId);
    if (!trans || trans->m_state != GC_TRANS_WAITING)
        return nullptr;
    if (kindNumber && trans->KindNumber() != (kindNumber & GC_KIND_NUMBER_MASK))
        return nullptr;
    return trans;
}

// The destructor moves head to the next entry, which is what ends the loop.
void GcTransactionDestroyAll() {
    while (s_trans.head)
        delete s_trans.head;
}

uint32_t GcTransactionGetCount() {
    return s_trans.count;
}

void GcTransactionSetLastId(uint32_t lastId) {
    s_trans.lastId = lastId;
}
