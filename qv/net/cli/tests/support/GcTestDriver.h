// qv/net/cli/tests/support/GcTestDriver.h: the game server's messages handed to the client
// modules' stubs without a connection, as the connection would hand them: each native record is
// packed by the client's receive definition of its id and the bytes run through the connection's
// unpacker, which calls the stub registered for the id. For tests of the client modules' game
// messages; the caller's thread, which must be the one whose modules receive.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/net/srv/GcAuthServer.h"

struct MsgChannel;

class CGcTestDriver {
public:
    // The channel of the protocol as registered now (the game channel unless given).
    explicit CGcTestDriver(uint32_t protocolId = 0);
    ~CGcTestDriver();
    CGcTestDriver(const CGcTestDriver&) = delete;
    CGcTestDriver& operator=(const CGcTestDriver&) = delete;

    // False when the unpacker refused the bytes or a stub reported a protocol failure.
    [[nodiscard]] bool Send(const CGcRecord& record);
    // Stream bytes as they came off the connection (several messages, or a broken one).
    [[nodiscard]] bool SendStream(const std::vector<uint8_t>& bytes);

private:
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxRecvBytes = 0;
};

// A module's game messages registered for one test: registered unless the game channel already
// has the probe message (another test left its tables), and then the channel released at the
// end, so that a later test may register the module again.
class CGcTestRegistration {
public:
    CGcTestRegistration(uint32_t probeMsgId, void (*registerMessages)());
    ~CGcTestRegistration();
    CGcTestRegistration(const CGcTestRegistration&) = delete;
    CGcTestRegistration& operator=(const CGcTestRegistration&) = delete;

private:
    bool m_registered = false;
};
