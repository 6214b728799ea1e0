// The realm's character's chat: coded lines on the map's channels and to one character, and the
// votes on another character.
#include "tools/realm/RealmCharacter.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/AgentMsg.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/comm/CommCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacterInt.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmPath.h"

void RealmCharSendLine(CGcChannelConn& conn, const std::u16string& coded,
                       const std::u16string& name) {
    SendCoded(conn, coded);
    CGcRecord(CHAR_MSG_CHAT_NAMED)
        .U32(REALM_CHAR_CHAT_CHANNEL)
        .Text(name, 32)
        .Text(u"", 6)
        .SendOn(conn);
}

std::u16string RealmCharCodedLiteral(const std::u16string& text) {
    TextBuffer buffer;
    TextEncodeParamsToBuffer(&buffer, TEXT_PLAYER_NAME, TEXT_PARAM_STR_FIRST, text.c_str(), 0);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharCodedChatLine(const std::u16string& name, const std::u16string& text) {
    TextBuffer buffer;
    TextEncodeParamsToBuffer(&buffer, TEXT_CHAT_LINE, TEXT_PARAM_CODED_FIRST,
                             RealmCharCodedLiteral(name).c_str(), TEXT_PARAM_CODED_FIRST + 1,
                             RealmCharCodedLiteral(text).c_str(), 0);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharCodedId(uint32_t stringId) {
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, stringId);
    return std::u16string(buffer.Ptr());
}

std::u16string RealmCharGreeting(const std::u16string& name) {
    return RealmCharCodedLiteral(u"Welcome to the realm, " + name + u".");
}

// A chat line {value, text}: a terminated line of text characters. Without a designator it goes
// to every connection on the map as the player's line on the local channel; with one, to its
// channel under the sender's name; a whisper only to the character it names.
void CRealmCharacter::OnChat(Body& body, const GcClientMessage& msg) {
    static const char s_op[] = "RealmCharacterChat";
    std::u16string line;
    bool terminated = false;
    for (uint32_t i = 0; i < COMM_LINE_CHARS; ++i) {
        char16_t c;
        memcpy(&c, msg.record.data() + 8 + i * 2, 2);
        if (!c) {
            terminated = true;
            break;
        }
        line += c;
    }
    if (!terminated || line.empty())
        return Refuse(s_op, "a line that is empty or not terminated");
    if (std::any_of(line.begin(), line.end(), [](char16_t c) { return c < STRING_CHAR_FIRST; }))
        return Refuse(s_op, "a line with control characters");
    // A channel's designator: the line goes to that channel under the sender's name; a whisper
    // ('"', the name, ',', the text) only to the character of that name.
    static const std::u16string s_designators = u"%!@#$\"";
    static const uint32_t s_channels[] = {0, 3, 9, 11, 12, REALM_CHAR_WHISPER_CHANNEL};
    const size_t designator = s_designators.find(line[0]);
    if (designator == std::u16string::npos) {
        const std::u16string coded = RealmCharCodedLiteral(line);
        for (const Body& other : m_bodies) {
            if (!other.conn || other.conn->Closed())
                continue;
            SendCoded(*other.conn, coded);
            CGcRecord(CHAR_MSG_CHAT_PLAYER)
                .U32(body.player)
                .U32(REALM_CHAR_CHAT_CHANNEL)
                .SendOn(*other.conn);
        }
        return;
    }
    const uint32_t channel = s_channels[designator];
    std::u16string text = line.substr(1);
    const Body* only = nullptr;
    if (channel == REALM_CHAR_WHISPER_CHANNEL) {
        const size_t comma = text.find(u',');
        if (comma == std::u16string::npos || comma == 0 || comma > REALM_CHAR_NAME_CHARS)
            return Refuse(s_op, "a whisper without a name");
        const std::u16string name = text.substr(0, comma);
        text = text.substr(comma + 1);
        for (const Body& other : m_bodies)
            if (other.conn && !other.conn->Closed() && name == other.name)
                only = &other;
        if (!only)
            return Refuse(s_op, "a whisper to no character on the map");
    }
    if (text.empty())
        return Refuse(s_op, "a line without text");
    const std::u16string coded = RealmCharCodedChatLine(body.name, text);
    for (const Body& other : m_bodies) {
        if (!other.conn || other.conn->Closed() || (only && &other != only))
            continue;
        SendCoded(*other.conn, coded);
        CGcRecord(CHAR_MSG_CHAT_PLAYER).U32(body.player).U32(channel).SendOn(*other.conn);
    }
}

// A vote {name, reason} against another character on the map: the realm has no party to ask, so
// it logs a vote that names a character there for a reason that exists, and refuses the rest.
void CRealmCharacter::OnVote(const Body& body, const GcClientMessage& msg) {
    static const char s_op[] = "RealmCharacterVote";
    std::u16string name;
    bool terminated = false;
    for (uint32_t i = 0; i < VOTE_NAME_CHARS; ++i) {
        char16_t c;
        memcpy(&c, msg.record.data() + 4 + i * 2, 2);
        if (!c) {
            terminated = true;
            break;
        }
        name += c;
    }
    const uint32_t reason = GcRecordWord(msg, 4 + VOTE_NAME_CHARS * 2);
    if (!terminated || name.empty() || name.size() >= REALM_CHAR_NAME_CHARS)
        return Refuse(s_op, "a name that is empty, too long or not terminated");
    if (reason >= VOTE_REASONS)
        return Refuse(s_op, "a reason that is none");
    const Body* target = nullptr;
    for (const Body& other : m_bodies)
        if (&other != &body && other.conn && !other.conn->Closed() && name == other.name)
            target = &other;
    if (!target)
        return Refuse(s_op, "a vote on no other character on the map");
    ++m_votes;
    LogMsgW(1, u"RealmCharacterVote: %s votes on %s for reason %u", body.name.c_str(),
            target->name.c_str(), reason);
}
