// The game-server connection and the game-connect transaction. Client context thread only.
#include "qv/net/cli/GcGame.h"

#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Product.h"
#include "engine/agent/Agent.h"
#include "engine/event/Event.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"

// Drives the client's single game-server connection from one static state block, fed by socket
// events, server messages and a close timer. A game-connect transaction packs its request into the
// first bytes and passes them to GcGameConnect; the connected event then opens a message
// connection on the socket, and its status callback completes the transaction and hands the
// connection to the agents. GcGameLeave only starts the end: the closed event releases the
// connection, and until transId is cleared the next transaction can't connect.
struct CGcGameState {
    MsgConn* conn = nullptr;
    // Stays set after the transaction has completed, up to the closed event or a failed connect;
    // that is what holds back the next connect.
    uint32_t transId = 0;
    // The first cause wins: the handlers and GcGameLeave write it only while it is 0, so a
    // disconnect that follows a server error or a cancel doesn't replace it. GcGameConnect resets
    // it.
    uint32_t error = 0;
    bool entered = false;
    // A leave notice is still owed to the server. Set on entry and cleared when the notice is
    // sent, so leaving twice sends one notice.
    bool leavePending = false;
    bool closeTimer = false;
    uint32_t pings[GC_PING_HISTORY] = {};   // newest first
    float serverCpu = 0.0f;
};
static CGcGameState s_game;

// ---- Server messages ----
static int GcGameOnComplete(const void* record, void*) {
    uint32_t words[3];
    memcpy(words, record, sizeof words);
    (void)GcTransactionComplete(words[1], words[2]);
    return 1;
}

static int GcGameOnError(const void* record, void*) {
    uint32_t words[2];
    memcpy(words, record, sizeof words);
    // The code is only kept here; the disconnect event posts it with GC_CODE_GAME_LOST if the
    // server had been entered.
    if (!s_game.error)
        s_game.error = words[1];
    return 1;
}

// The renderer's frame counter (counter 4 over period 3).
// FIXME: the renderer core offers no performance counters yet; 0 answers the default 40.
static uint32_t GcGameFrameCounter() {
    return 0;
}

static int GcGameOnFrameTime(const void*, void*) {
    uint32_t counter = GcGameFrameCounter();
    uint32_t frameTime = counter ? 1000 / counter : 40;
    if (s_game.conn) {
        const uint32_t record[] = {GC_GAME_CMD_FRAME_TIME, frameTime};
        MsgConnSend(s_game.conn, sizeof record, record);
    }
    return 1;
}

static int GcGameOnPing(const void* record, void*) {
    uint32_t words[2];
    memcpy(words, record, sizeof words);
    // Moves the nine newest entries up one place, which drops the oldest; they overlap, hence
    // memmove. A report of 6000 leaves the history alone, but the event below is still posted.
    if (words[1] <= GC_PING_MAX_MS) {
        memmove(s_game.pings + 1, s_game.pings, sizeof s_game.pings - sizeof s_game.pings[0]);
        s_game.pings[0] = words[1];
    }
    (void)GcPost(GC_CODE_PING, nullptr, 0);
    return 1;
}

static int GcGameOnMessage(const void* record, void*) {
    struct Msg {
        uint32_t id, a, b;
        char16_t text1[256], text2[256];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // Zeroed first because the loops copy no terminator: a shorter text ends at a zero that is
    // already there.
    auto* notice = new GcServerMessageNotice{};
    notice->a = msg.a;
    notice->b = msg.b;
    for (uint32_t i = 0; i < 256 && msg.text1[i]; ++i)
        notice->text1[i] = msg.text1[i];
    for (uint32_t i = 0; i < 256 && msg.text2[i]; ++i)
        notice->text2[i] = msg.text2[i];
    (void)GcPost(GC_CODE_SERVER_MESSAGE, notice, sizeof *notice);
    delete notice;
    return 1;
}

static const MsgSendEntry s_gameCmds[] = {MSG_SEND_ENTRY(GC_GAME_CMD_LEAVE),
                                          MSG_SEND_ENTRY(GC_GAME_CMD_FRAME_TIME)};
static const MsgRecvEntry s_gameMsgs[] = {
    MSG_RECV_ENTRY(GC_GAME_MSG_COMPLETE, GcGameOnComplete),
    MSG_RECV_ENTRY(GC_GAME_MSG_ERROR, GcGameOnError),
    MSG_RECV_ENTRY(GC_GAME_MSG_FRAME_TIME, GcGameOnFrameTime),
    MSG_RECV_ENTRY(GC_GAME_MSG_PING, GcGameOnPing),
    MSG_RECV_ENTRY(GC_GAME_MSG_MESSAGE, GcGameOnMessage),
};
// The server's messages in send form, for GcGameGetMsgDef only; the channel itself is registered
// with the receive table.
static const MsgSendEntry s_msgDefs[] = {
    MSG_SEND_ENTRY(GC_GAME_MSG_COMPLETE), MSG_SEND_ENTRY(GC_GAME_MSG_ERROR),
    MSG_SEND_ENTRY(GC_GAME_MSG_FRAME_TIME), MSG_SEND_ENTRY(GC_GAME_MSG_PING),
    MSG_SEND_ENTRY(GC_GAME_MSG_MESSAGE)};

const uint32_t* GcGameGetCmdDef(uint32_t id, uint32_t* count) {
    return MsgDefFind(s_gameCmds, uint32_t(std::size(s_gameCmds)), id, count);
}

const uint32_t* GcGameGetMsgDef(uint32_t id, uint32_t* count) {
    return MsgDefFind(s_msgDefs, uint32_t(std::size(s_msgDefs)), id, count);
}

void GcGameRegisterChannel() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_gameCmds, uint32_t(uint32_t(std::size(s_gameCmds))),
                       s_gameMsgs, uint32_t(uint32_t(std::size(s_gameMsgs))));
}

void GcGameReleaseChannel() {
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
}

void GcGameInitialize() {
    s_game = CGcGameState{};
}

// ---- Connection ----
static void GcGameCloseTimer(const EvtHandlerHdr*, const void*) {
    // The timer has fired, so the flag drops before the close; otherwise the closed event would
    // kill a timer that no longer runs.
    s_game.closeTimer = false;
    GcConnCloseKind(GC_PROTOCOL_GAME);
}

void GcGameShutdown() {
    // A timer left running would fire after the reset and close whatever game connection existed
    // by then.
    if (s_game.closeTimer)
        EventKillTimer(GcGameCloseTimer, 0);
    s_game = CGcGameState{};
}

static int GcGameOnStatus(void*, uint32_t code) {
    // Looked up before the completion below and afterwards only tested for null. A transaction
    // that no longer waits, or a nonzero code, refuses the connection and leaves entered false.
    GcTransaction* trans = GcTransactionFindWaiting(s_game.transId, 0);
    (void)GcTransactionComplete(s_game.transId, code);
    if (!trans || code)
        return 0;
    MsgConnSetNagle(s_game.conn, 0);
    MsgConnSetQueue(s_game.conn, GcGetMsgQueue());
    // From here on a disconnect is posted as a lost game, and leaving owes the server a notice.
    s_game.entered = true;
    s_game.leavePending = true;
    AgentSetConnection(s_game.conn);
    return 1;
}

bool GcGameOnSocket(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    uintptr_t*) {
    switch (code) {
        case GC_SOCKET_CONNECT_FAILED:
            if (!s_game.error)
                s_game.error = GC_ERROR_GAME_UNREACHABLE;
            // No connection was opened, so the owner is cleared here; otherwise Connect would go
            // on refusing.
            s_game.transId = 0;
            return false;
        case GC_SOCKET_CONNECTED: {
            // GcGameLeave may have recorded a cancel while the socket was still connecting; that
            // error refuses the late connection.
            if (s_game.error || s_game.conn)
                return false;
            const auto* notice = static_cast<const GcConnNotice*>(data);
            uint32_t paramBytes = 0;
            const void* params = MsgGetKeyExchangeParams(&paramBytes);
            s_game.conn = MsgConnOpen(socket, GC_PROTOCOL_GAME, GcGameOnStatus, paramBytes, params,
                                      GC_NOTICE_RANDOM_BYTES, notice->random);
            ASSERT(s_game.conn);   // the channel is registered before any connect
            return true;
        }
        case GC_SOCKET_DISCONNECTED:
            if (!s_game.error)
                s_game.error = GC_ERROR_CONNECTION_LOST;
            if (s_game.entered)
                (void)GcPost(GC_CODE_GAME_LOST, &s_game.error, 4);
            return false;
        case GC_SOCKET_CLOSED:
            if (s_game.conn) {
                MsgConnClose(s_game.conn, 0, 0);
                s_game.conn = nullptr;
            }
            // When the socket closes before the 4 seconds are up, the timer must go too, or it
            // would shut down the next connection.
            if (s_game.closeTimer) {
                EventKillTimer(GcGameCloseTimer, 0);
                s_game.closeTimer = false;
            }
            // error is left alone, so GcGameGetError still tells why the connection ended until
            // the next connect.
            s_game.transId = 0;
            s_game.entered = false;
            s_game.leavePending = false;
            AgentSetConnection(nullptr);
            return false;
        case GC_SOCKET_DATA:
            if (!s_game.conn)
                return false;
            return MsgConnReceive(s_game.conn, data, bytes, nullptr) != 0;
        default:
            ASSERT_NO_CASE(code);
            return false;
    }
}

MsgConn* GcGameGetConnection() {
    return s_game.conn;
}

uint32_t GcGameGetError() {
    return s_game.error;
}

uint32_t GcGameGetTransId() {
    return s_game.transId;
}

void GcGameConnect(uint32_t transId, const ExeAddr* address, const void* firstBytes,
                   uint32_t byteCount) {
    ASSERT(!s_game.transId);
    // Set before the connect starts, because the status callback completes the transaction by this
    // id.
    s_game.transId = transId;
    s_game.error = 0;
    GcConnConnectGame(GC_PROTOCOL_GAME, address, firstBytes, byteCount);
}

// Leaving at 0 s sends the notice and sets the timer; a second call at 2 s does neither, and the
// socket is shut down at 4 s unless it closed earlier. With no message connection yet, a pending
// connect is cancelled at once.
void GcGameLeave() {
    if (!s_game.error)
        s_game.error = GC_ERROR_CANCELLED;
    if (s_game.leavePending && s_game.conn) {
        s_game.leavePending = false;
        const uint32_t record[] = {GC_GAME_CMD_LEAVE};
        MsgConnSend(s_game.conn, sizeof record, record);
        MsgConnFlush(s_game.conn);
    }
    if (s_game.conn) {
        if (!s_game.closeTimer) {
            s_game.closeTimer = true;
            EventSetTimer(GC_GAME_CLOSE_SECONDS, GcGameCloseTimer, 0);
        }
    } else {
        GcConnCloseKind(GC_PROTOCOL_GAME);
    }
}

void GcGetPing(uint32_t* latest, uint32_t* average) {
    uint32_t sum = 0, count = 0;
    // The first zero ends the history: {80, 100, 0, ...} averages 180 / 2 = 90, and {30, 0, 50,
    // ...} gives 30. The count test comes first to keep the index in range.
    while (count < GC_PING_HISTORY && s_game.pings[count])
        sum += s_game.pings[count++];
    if (latest)
        *latest = s_game.pings[0];
    if (average)
        *average = count ? sum / count : 0;
}

void GcGetServerCpu(float* out) {
    ASSERT(out);
    *out = s_game.serverCpu;
}

void GcSetServerCpu(float value) {
    s_game.serverCpu = value;
}

// ---- The game-connect transaction ----
class CGcConnectGameTrans : public GcTransaction {
public:
    CGcConnectGameTrans() : GcTransaction(GC_KIND_CONNECT_GAME, GC_PROTOCOL_GAME) {
        // m_result serves both ways: GcConnectGame fills in the request, Connect reads it, and the
        // base class gets it as the reply buffer.
        m_reply = &m_result;
        m_replyBytes = sizeof m_result;
    }

    bool Connect() override {
        // Refuses while an earlier connection, even one that is leaving, still owns the state.
        // Nothing has been changed yet, so the attempt can be repeated.
        if (s_game.transId)
            return false;
        memset(s_game.pings, 0, sizeof s_game.pings);
        const GcAccount& account = GcAuthGetAccount();
        uint8_t first[GC_GAME_FIRST_BYTES] = {};
        // Six words fill bytes 0 to 23, the two ids 24 to 39 and 40 to 55, then d at 56 and e at
        // 60, which ends exactly at GC_GAME_FIRST_BYTES (64).
        const uint32_t head[] = {GC_GAME_HELLO, ProductGetBuildId(), ProductGetProgramId(),
                                 m_result.a,    m_result.b,          m_result.c};
        memcpy(first, head, sizeof head);
        memcpy(first + 24, account.accountId, 16);
        memcpy(first + 40, account.characterId, 16);
        memcpy(first + 56, &m_result.d, 4);
        memcpy(first + 60, &m_result.e, 4);
        GcGameConnect(m_transId, &m_result.gameAddress, first, sizeof first);
        return true;
    }

    // Nothing to send: the request already travelled in the first bytes given to Connect.
    void Send() override {}

    void Complete() override { PostResult(GC_CODE_CONNECT_GAME); }

    GcConnectGameResult m_result{};
};

void GcConnectGame(uint32_t a, uint32_t b, const ExeAddr* address, uint32_t c, uint32_t d,
                   uint32_t e) {
    // Runs before the new transaction exists, so the cancel can't reach it.
    GcCancelTransactions(GC_KIND_FLAG_MAP | GC_KIND_FLAG_LEAVE_GAME);
    auto* trans = new CGcConnectGameTrans;
    trans->m_result.a = a;
    trans->m_result.b = b;
    // Copied, so the caller's address needn't outlive the call; it must not be null. All fields
    // are set before the pump, which may start the connect that reads them.
    trans->m_result.gameAddress = *address;
    trans->m_result.c = c;
    trans->m_result.d = d;
    trans->m_result.e = e;
    GcTransactionPump();
}
