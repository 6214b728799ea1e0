// tools/realm/RealmGate.h: the gate south of the start points. A map prop (a gate whose door
// lifts) with a gadget beside it, the gate's post, which the server names. A character that comes
// within REALM_GATE_OPEN_RANGE of the gate opens it for its own connection (the post turns on,
// the door lifts, the blocker opens and the post says REALM_GATE_LINE in the chat); one that goes
// beyond REALM_GATE_CLOSE_RANGE closes it again. Not locked: its owner (the realm's character)
// holds its lock around every call.
#pragma once
#include <cstdint>
#include <map>

class CGcChannelConn;

constexpr uint32_t REALM_GATE_PROP = 3;   // the prop's id on the realm's map
constexpr float REALM_GATE_X = -1500, REALM_GATE_Y = 900;
constexpr uint8_t REALM_GATE_YAW = 64;   // a quarter turn: the door runs along y
constexpr uint32_t REALM_GATE_AGENT = 30;
constexpr uint32_t REALM_GATE_CLASS = 0;
constexpr float REALM_GATE_POST_X = REALM_GATE_X, REALM_GATE_POST_Y = REALM_GATE_Y - 170;
constexpr float REALM_GATE_OPEN_RANGE = 200;
constexpr float REALM_GATE_CLOSE_RANGE = 240;
constexpr char16_t REALM_GATE_LINE[] = u"The old gate creaks open.";
// The prop animation table's entries the gate plays: the open and the idle animation.
constexpr uint32_t REALM_GATE_ANIM_OPEN = 1;
constexpr uint32_t REALM_GATE_ANIM_IDLE = 9;

class CRealmGate {
public:
    // The post's class, the post and its name; the gate stands closed.
    void Enter(CGcChannelConn& conn);
    // The connection's character stands at (x, y): the gate opens or closes for it. True when
    // this is the character's first pass through the open gate.
    [[nodiscard]] bool Near(CGcChannelConn& conn, float x, float y);
    void Leave(CGcChannelConn& conn);
    bool IsOpen(const CGcChannelConn& conn) const;

private:
    struct Seen {
        bool open = false;
        bool passed = false;   // the character went through the gate
        bool placed = false;   // x holds where it stood last
        float x = 0;
    };
    void Open(CGcChannelConn& conn);
    void Close(CGcChannelConn& conn);
    std::map<const CGcChannelConn*, Seen> m_seen;
};
