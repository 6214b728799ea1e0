// qv/net/srv/GcAuthServer.cpp: the loopback authentication server's scripts.
#include "qv/net/srv/GcAuthServer.h"

#include <algorithm>
#include <cstring>

#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"

// Answers the client's authentication commands from scripts that a test sets beforehand. Each
// received command reaches OnClientMessage, which drops the connection or runs the test's handler
// and then, unless the command is silenced, lets Answer choose the reply by command id. Replies
// repeat the transaction id, which sits at offset 4 of the record, behind the command id. The
// scripts are shared between the test thread and the connection threads, so they are read and
// written under m_scriptLock. A word that reaches past the end of the record reads as 0.
uint32_t GcRecordWord(const GcClientMessage& msg, uint32_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= msg.record.size())
        memcpy(&value, msg.record.data() + offset, 4);
    return value;
}

// Stops at a zero unit, at the end of the slot or at the end of the record, whichever comes first,
// so a full slot needs no terminator.
std::u16string GcRecordText(const GcClientMessage& msg, uint32_t offset, uint32_t slotChars) {
    std::u16string text;
    // Both bytes of a unit must lie inside the record: with offset 8 and 10 bytes, one unit is
    // read and the next would need 12.
    for (uint32_t i = 0; i < slotChars && offset + 2 * i + 2 <= msg.record.size(); ++i) {
        char16_t c = char16_t(msg.record[offset + 2 * i] | msg.record[offset + 2 * i + 1] << 8);
        if (!c)
            break;
        text += c;
    }
    return text;
}

std::vector<uint8_t> GcRecordBytes(const GcClientMessage& msg, uint32_t offset, uint32_t bytes) {
    // All or nothing: a field that reaches past the end gives an empty vector, not a shortened
    // one.
    if (offset + bytes > msg.record.size())
        return {};
    return std::vector<uint8_t>(msg.record.begin() + offset, msg.record.begin() + offset + bytes);
}

ExeAddr GcLoopback(uint16_t port) {
    ExeAddr address{};
    address.family = EXE_ADDR_FAMILY_INET;
    // Swaps the port into network byte order on a little-endian host: 0x1234 is stored as 0x3412.
    address.port = uint16_t(port >> 8 | port << 8);
    address.address = 0x0100007f;   // 127.0.0.1, first octet lowest in memory
    return address;
}

CGcAuthServer::CGcAuthServer() : CGcChannelServer(GC_PROTOCOL_AUTH) {
    // Handshake takes these bytes off the socket before it looks for the client's key message, so
    // the count must match what the client sends first.
    SetPrologueBytes(16);
}

void CGcAuthServer::SetHello(uint32_t challenge, uint32_t territory) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    // Also turns the hello back on after SetNoHello. A connection that has already been greeted
    // gets no second one.
    m_hello = true;
    m_challenge = challenge;
    m_territory = territory;
}

void CGcAuthServer::SetNoHello() {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_hello = false;
}

void CGcAuthServer::SendHello(CGcChannelConn& conn, uint32_t challenge, uint32_t territory) {
    CGcRecord(GC_AUTH_MSG_HELLO_DEF).U32(challenge).U32(territory).U32(0).U32(0).SendOn(conn);
}

// Called at the end of the handshake, on the connection's thread, before the first client command
// is read.
void CGcAuthServer::OnEncrypted(CGcChannelConn& conn) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    if (m_hello)
        SendHello(conn, m_challenge, m_territory);
}

void CGcAuthServer::SetLogin(const GcLoginScript& script) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_login = script;
}

void CGcAuthServer::SetMapServer(const ExeAddr& address, uint32_t a, uint32_t b, uint32_t c) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_mapAddress = address;
    m_mapWords[0] = a;
    m_mapWords[1] = b;
    m_mapWords[2] = c;
}

void CGcAuthServer::SetRefuse(uint32_t commandId, uint32_t error) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    // A later call for the same command replaces the error. Error 0 brings back the normal answer,
    // because Answer treats only a nonzero error as a refusal.
    m_refuse[commandId] = error;
}

void CGcAuthServer::SetDrop(uint32_t commandId) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_drop.insert(commandId);
}

void CGcAuthServer::SetDistrictCounts(const std::vector<std::pair<uint32_t, uint32_t>>& counts) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_districtCounts = counts;
}

void CGcAuthServer::SetSilent(uint32_t commandId) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_silent.insert(commandId);
}

void CGcAuthServer::SetCatalog(uint32_t entries, uint32_t currency, uint32_t discount) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_catalogEntries = entries;
    m_currency = currency;
    m_discount = discount;
}

void CGcAuthServer::OnClientMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    bool drop, silent;
    {
        // The flags are copied and the lock released before the handler and Answer run: Answer
        // takes the same non-recursive mutex, and a handler may call the setters.
        std::lock_guard<std::mutex> guard(m_scriptLock);
        drop = m_drop.count(msg.id) != 0;
        silent = m_silent.count(msg.id) != 0;
    }
    // The test's handler does not run for a dropped command, but the message is already in the
    // server's list, since it is stored before this call.
    if (drop) {
        conn.Drop();
        return;
    }
    CGcChannelServer::OnClientMessage(conn, msg);   // a test's own handler comes first
    if (!silent)
        Answer(conn, msg);
}

void CGcAuthServer::Complete(CGcChannelConn& conn, uint32_t transId, uint32_t error) {
    CGcRecord(GC_AUTH_MSG_COMPLETE_DEF).U32(transId).U32(error).SendOn(conn);
}

void CGcAuthServer::SendAccount(CGcChannelConn& conn, uint32_t transId, const GcLoginScript& login,
                                const uint8_t characterId[16]) {
    // The length is given in bytes, not products: three products make 12.
    const auto productBytes = uint32_t(login.products.size() * 4);
    CGcRecord(GC_AUTH_MSG_ACCOUNT_DEF)
        .U32(transId)
        .U32(login.territory)
        .U32(login.word)
        .Bytes(&login.maskA, 8)
        .Bytes(&login.maskB, 8)
        .Bytes(login.accountId, 16)
        .Bytes(characterId, 16)
        .U32(login.accountType)
        .Counted(productBytes, login.products.data(), productBytes, 200)
        .U32(login.value)
        .U32(login.renameCount)
        .SendOn(conn);
}

// Sends the whole login sequence under one transaction id, with the completing record last. The
// script's error travels in that last record, after the data, whereas a refusal from SetRefuse
// sends a completion and no data.
void CGcAuthServer::AnswerLogin(CGcChannelConn& conn, uint32_t transId,
                                const GcLoginScript& login) {
    CGcRecord(GC_AUTH_MSG_AUTH_DATA_DEF)
        .U32(transId)
        .Counted(uint32_t(login.authData.size()), login.authData.data(),
                 uint32_t(login.authData.size()), 2048)
        .SendOn(conn);
    for (const GcServerCharacter& character : login.characters)
        CGcRecord(GC_AUTH_MSG_CHARACTER_DEF)
            .U32(transId)
            .Bytes(character.id, 16)
            .U32(character.value)
            .Text(character.name, 20)
            .Counted(uint32_t(character.summary.size()), character.summary.data(),
                     uint32_t(character.summary.size()), 64)
            .SendOn(conn);
    CGcRecord(GC_AUTH_MSG_EMAIL_STATUS_DEF).U32(transId).U32(login.emailStatus).SendOn(conn);
    SendAccount(conn, transId, login, login.characterId);
    if (login.extra)
        CGcRecord(GC_AUTH_MSG_LOGIN_EXTRA_DEF)
            .U32(transId)
            .Bytes(login.extraBytes, 12)
            .SendOn(conn);
    // The address record takes the place of the usual completion, so the return keeps the
    // transaction from being completed twice.
    if (login.completeWithAddress) {
        CGcRecord(GC_AUTH_MSG_ADDRESS_DEF)
            .U32(transId)
            .U32(login.value)
            .Address(login.address)
            .U32(login.error)
            .SendOn(conn);
        return;
    }
    CGcRecord(GC_AUTH_MSG_LOGIN_DONE_DEF)
        .U32(transId)
        .U32(login.a)
        .U32(login.b)
        .U32(login.error)
        .SendOn(conn);
}

void CGcAuthServer::Answer(CGcChannelConn& conn, const GcClientMessage& msg) {
    // For a command without a transaction this word means something else, but those cases return
    // before it is used.
    uint32_t transId = TransId(msg);
    uint32_t error = 0;
    {
        // The guard ends with this block because several cases below lock the same mutex again.
        std::lock_guard<std::mutex> guard(m_scriptLock);
        auto it = m_refuse.find(msg.id);
        if (it != m_refuse.end())
            error = it->second;
    }
    auto complete = [&] { Complete(conn, transId, error); };
    switch (msg.id) {
        // Commands without a transaction: no answer.
        case GC_AUTH_CMD_KEEP_ALIVE:
        // A refusal set for one of these commands has no effect, since nothing is sent back.
        case GC_AUTH_CMD_HOST_NAMES:
        case GC_AUTH_CMD_VERSION:
        case GC_AUTH_CMD_LOGOUT:
        case GC_AUTH_CMD_PLAYER_STATUS:
        case GC_AUTH_CMD_SYSTEM_INFO:
        case GC_AUTH_CMD_TEXT:
        case GC_AUTH_CMD_LANGUAGE:
        case GC_AUTH_CMD_SERVER_FILE_CRC:
        case GC_AUTH_CMD_LOGIN_CHOICE:
            return;
        case GC_AUTH_CMD_LOGIN:
            if (error) {
                complete();
            } else {
                // Works on a copy, so a slow client does not hold up a test that sets the next
                // script.
                GcLoginScript login;
                {
                    std::lock_guard<std::mutex> guard(m_scriptLock);
                    login = m_login;
                }
                AnswerLogin(conn, transId, login);
            }
            return;
        case GC_AUTH_CMD_MAP_SERVER:
        case GC_AUTH_CMD_MAP_SERVER_EXTRA: {
            if (error) {
                complete();
                return;
            }
            // Held until the reply is sent, so the address and the three words come from the same
            // SetMapServer call.
            std::lock_guard<std::mutex> guard(m_scriptLock);
            CGcRecord(GC_AUTH_MSG_MAP_SERVER_DEF)
                .U32(transId)
                .U32(m_mapWords[0])
                .U32(m_mapWords[1])
                .Address(m_mapAddress)
                .U32(m_mapWords[2])
                .SendOn(conn);
            return;
        }
        case GC_AUTH_CMD_STORE_CATALOG:
        case GC_AUTH_CMD_STORE_CATALOG_ALT: {
            if (error) {
                complete();
                return;
            }
            uint32_t entries, currency, discount;
            {
                std::lock_guard<std::mutex> guard(m_scriptLock);
                entries = m_catalogEntries;
                currency = m_currency;
                discount = m_discount;
            }
            for (uint32_t i = 0; i < entries; ++i) {
                float blocks[12];
                // Gives each entry numbers of its own: entry 2 carries 200 to 211.
                for (uint32_t k = 0; k < 12; ++k)
                    blocks[k] = float(i * 100 + k);
                // Ids count up from 1000. The names run from itemA to itemZ and start again at the
                // 27th entry.
                CGcRecord(GC_AUTH_MSG_CATALOG_ENTRY_DEF)
                    .U32(transId)
                    .U32(1000 + i)
                    .Bytes(blocks, sizeof blocks)
                    .Text(u"item" + std::u16string(1, char16_t(u'A' + i % 26)), 16)
                    .SendOn(conn);
            }
            // Ends the transaction, and goes out even when there are no entries.
            CGcRecord(GC_AUTH_MSG_CATALOG_DEF)
                .U32(transId)
                .U32(discount)
                .U32(currency)
                .SendOn(conn);
            return;
        }
        case GC_AUTH_CMD_DISTRICT_COUNTS: {
            std::lock_guard<std::mutex> guard(m_scriptLock);
            // A refusal or an empty list leaves the switch for the plain completion at the end,
            // which then carries the error or 0.
            if (error || m_districtCounts.empty())
                break;
            constexpr uint32_t MAX_ITEMS = 11;
            // Pairs beyond the eleventh are left out.
            const auto count = uint32_t(std::min<size_t>(m_districtCounts.size(), MAX_ITEMS));
            CGcRecord record(GC_AUTH_MSG_DISTRICT_COUNTS_DEF);
            record.U32(transId).U32(count);
            for (uint32_t i = 0; i < count; ++i)
                record.U32(m_districtCounts[i].first).U32(m_districtCounts[i].second);
            // Pads the array to its fixed size at 8 bytes a pair: three pairs are followed by 8 *
            // 8 = 64 zero bytes.
            record.Zeros(8 * (MAX_ITEMS - count)).SendOn(conn);
            return;
        }
        case GC_AUTH_CMD_AUTH_DATA_SIZE: {
            std::lock_guard<std::mutex> guard(m_scriptLock);
            // Offset 8 is the first field behind the transaction id. A nonzero total is answered
            // only when the pieces add up to it; a zero total completes at once.
            m_authDataTotal = GcRecordWord(msg, 8);
            m_authDataGot = 0;
            if (m_authDataTotal)
                return;
            break;
        }
        case GC_AUTH_CMD_AUTH_DATA_PIECE: {
            std::lock_guard<std::mutex> guard(m_scriptLock);
            // With a total of 5000 and pieces of 2048, 2048 and 904, the sums 2048 and 4096 stay
            // unanswered and 5000 completes, under the last piece's transaction id.
            m_authDataGot += GcRecordWord(msg, 8);
            if (m_authDataGot < m_authDataTotal)
                return;
            break;
        }
        default:
            break;
    }
    // Reached by commands without a case of their own as well, so a client waiting on one of them
    // still gets its transaction completed.
    complete();
}
