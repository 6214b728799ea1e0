// The realm's cinematic and the server's half of its messages.
#include "tools/realm/RealmCine.h"

#include <atomic>

#include "qv/cinematic/CineCli.h"
#include "tools/cine/CineAsm.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmGameServer.h"

namespace {

std::atomic<bool> s_onEnter{false};

// Statement numbers the realm's script uses.
enum : uint8_t {
    FADE_IN = 10,
    FADE_OUT = 11,
    FADE_COLOR = 12,
    ANGLE = 23,
    ANGLE_START = 24,
    FOV = 25,
    LOOK_CHAR = 29,
    LOOK_POINT = 30,
    TEXT = 34,
    REPEAT = 90,
    MARK = 1,
};

constexpr uint8_t TRACK = 1;
constexpr uint8_t GROUP_FLASH = 2;
constexpr uint8_t POINT_PLATEAU = 1;
constexpr uint8_t ORBIT_UP_EASED = 0x14;   // move, yaw increasing, root easing
constexpr uint8_t MOVE_SHORT = 0x01;       // move, the short way round
constexpr uint8_t MOVE = 0x01;             // look-at and field of view: move, linear
constexpr uint8_t MOVE_CUBIC = 0x08;
constexpr uint8_t FADE_ROW_WHITE = 8;

}   // namespace

std::vector<uint8_t> RealmCineScript() {
    CCineAsm s(true);
    // A point on the plateau ahead of where the characters start.
    s.Ground(POINT_PLATEAU, int32_t(REALM_CHAR_START_X) + 500, int32_t(REALM_CHAR_START_Y) + 150);
    // From black, looking at the character from where the game camera was.
    s.Stmt(FADE_OUT, TRACK, 0).U16(0);
    s.Stmt(FADE_IN, TRACK, 0).U16(1500);
    s.Stmt(LOOK_CHAR, TRACK, 0).U8(REALM_CINE_TOKEN).U8(0);
    s.Stmt(ANGLE_START, TRACK, 0).U8(0);
    s.Stmt(FOV, TRACK, 0).Angle8(70).U8(0);
    // The game camera's angle held for four seconds, an orbit that eases out, twice, and back.
    s.Stmt(ANGLE_START, TRACK, 4000).U8(0);
    s.Stmt(ANGLE, TRACK, 8000).U16(520).Angle16(120).Angle8(25).U8(ORBIT_UP_EASED);
    s.Stmt(ANGLE, TRACK, 13000).U16(420).Angle16(-120).Angle8(15).U8(ORBIT_UP_EASED);
    s.Stmt(ANGLE_START, TRACK, 18000).U8(MOVE_SHORT);
    s.Stmt(FOV, TRACK, 10000).Angle8(50).U8(MOVE_CUBIC);
    s.Stmt(FOV, TRACK, 18000).Angle8(70).U8(MOVE);
    // The look stays on the character for four seconds, moves over to the plateau and back.
    s.Stmt(LOOK_CHAR, TRACK, 4000).U8(REALM_CINE_TOKEN).U8(0);
    s.Stmt(LOOK_POINT, TRACK, 8000).U8(POINT_PLATEAU).U8(MOVE);
    s.Stmt(LOOK_CHAR, TRACK, 14000).U8(REALM_CINE_TOKEN).U8(MOVE);
    s.Stmt(TEXT, TRACK, 2000).Text(u"The plateau remembers those who cross it.").U8(4);
    // A white flash, played three times: at 4 s, 8.5 s and 13 s.
    s.Stmt(FADE_COLOR, TRACK, 4000, GROUP_FLASH).U16(150).U8(FADE_ROW_WHITE);
    s.Stmt(FADE_IN, TRACK, 4200, GROUP_FLASH).U16(300);
    s.Stmt(REPEAT, TRACK, 4500, GROUP_FLASH).U8(2);
    // To black and back as the cinematic ends; the last statement marks its length.
    s.Stmt(FADE_OUT, TRACK, 19000).U16(800);
    s.Stmt(FADE_IN, TRACK, REALM_CINE_MS).U16(500);
    s.Stmt(MARK, TRACK, REALM_CINE_MS).U32(0);
    return s.Bytes();
}

std::vector<std::vector<uint8_t>> RealmCineChunks() {
    const std::vector<uint8_t> bytes = RealmCineScript();
    return CineAsmChunks(bytes, (bytes.size() + 1) / 2);
}

void RealmCineStart(CGcChannelConn& conn, uint32_t agent, const std::u16string& name) {
    static const uint8_t s_none = 0;
    for (const std::vector<uint8_t>& chunk : RealmCineChunks())
        CGcRecord(CINE_MSG_DATA)
            .Counted(uint32_t(chunk.size()), chunk.empty() ? &s_none : chunk.data(),
                     uint32_t(chunk.size()), CINE_CHUNK_MAX_BYTES)
            .SendOn(conn);
    CGcRecord(CINE_MSG_ADD_TOKEN)
        .U32(REALM_CINE_TOKEN)
        .U32(agent)
        .Text(name, CINE_TOKEN_NAME_UNITS)
        .SendOn(conn);
    CGcRecord(CINE_MSG_BEGIN).SendOn(conn);
    CGcRecord(CINE_MSG_PLAY_TRACK).U32(TRACK).SendOn(conn);
    CGcRecord(CINE_MSG_END).SendOn(conn);
}

void RealmCineAttach(CRealmGameServer& server) {
    server.OnMessage(CINE_CMD_SKIP, [](CGcChannelConn& conn, const GcClientMessage&) {
        CGcRecord(CINE_MSG_SKIP).SendOn(conn);
    });
}

void RealmCineSetOnEnter(bool on) {
    s_onEnter.store(on);
}

void RealmCineOnEnter(CGcChannelConn& conn, uint32_t agent) {
    if (s_onEnter.load())
        RealmCineStart(conn, agent, u"");
}
