/*
 * Feeds server messages to the client modules' stubs within a single call. A native record is
 * packed by the receive definition its channel holds for the id, and the bytes then pass through
 * an unpacker whose hooks look up and dispatch on that same channel. The tables must be registered
 * before a driver is made; the registration guard does this for the game channel and undoes it
 * when it goes out of scope.
 */
#include "qv/net/cli/tests/support/GcTestDriver.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcConn.h"

CGcTestDriver::CGcTestDriver(uint32_t protocolId) {
    m_channel = MsgChannelAcquire(protocolId, 0, &m_maxRecvBytes);
    ASSERT(m_channel);   // the modules under test registered their tables first
}

CGcTestDriver::~CGcTestDriver() {
    MsgChannelDecRef(m_channel);
}

bool CGcTestDriver::Send(const CGcRecord& record) {
    uint32_t id;
    memcpy(&id, record.Data(), sizeof id);
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(m_channel, id);
    ASSERT(entry);   // a test sends only what the client's tables define
    std::vector<uint8_t> wire;
    MsgPackRecord(entry->cmds, entry->count, record.Data(), record.Size(), wire);
    // The flag sits in the high byte of the 16-bit id, which is the second byte on the wire, hence
    // the shift by 8.
    wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // server messages go without the flag
    return SendStream(wire);
}

bool CGcTestDriver::SendStream(const std::vector<uint8_t>& bytes) {
    struct CHooks {
        static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
            const MsgRecvEntry* entry = MsgChannelGetRecvMsg(static_cast<MsgChannel*>(param), id);
            if (!entry)
                return false;
            *cmds = entry->cmds;
            *count = entry->count;
            return true;
        }
        static bool Dispatch(void* param, const void* record) {
            uint32_t id;
            memcpy(&id, record, sizeof id);
            // No null check: Lookup has already found this id on the same channel.
            return MsgChannelGetRecvMsg(static_cast<MsgChannel*>(param), id)
                ->dispatch(record, nullptr);
        }
    };
    // Whole words keep the record aligned, and the extra one covers the rounding: 10 bytes give 10
    // / 4 + 1 = 3 words. The unpacker lives for this call alone, so a message cannot be continued
    // in the next one.
    std::vector<uint32_t> record(m_maxRecvBytes / 4 + 1);
    CMsgUnpacker unpacker(record.data(), m_maxRecvBytes,
                          MsgUnpackHooks{CHooks::Lookup, CHooks::Dispatch, m_channel});
    return unpacker.Feed(bytes.data(), uint32_t(bytes.size()));
}

CGcTestRegistration::CGcTestRegistration(uint32_t probeMsgId, void (*registerMessages)()) {
    MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, nullptr);
    // A null channel counts as not registered.
    const bool present = channel && MsgChannelGetRecvMsg(channel, probeMsgId);
    if (channel)
        MsgChannelDecRef(channel);
    if (!present) {
        registerMessages();
        m_registered = true;
    }
}

CGcTestRegistration::~CGcTestRegistration() {
    // Tables found already present belong to whoever registered them and stay.
    if (m_registered)
        MsgChannelRelease(GC_PROTOCOL_GAME, 0);
}
