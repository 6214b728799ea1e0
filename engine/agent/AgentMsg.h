// engine/agent/AgentMsg.h: the agents' share of the game channel: the native records of the
// server's messages 30 to 47 (u32 id, then one 4-byte slot per integer field and 8 bytes per
// pair), their definitions and handlers, and the client's messages 10 and 11. Main context
// thread. The agent module sits below the network layer, which registers these tables
// (AgentRegisterMessages, engine/agent/AgentChannel.h) and hands the module its send.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

struct MsgConn;

enum : uint32_t {
    AGENT_MSG_FIRST = AGENT_MSG_TIME_ADVANCE,
    AGENT_MSG_LAST = AGENT_MSG_TEAM_TOKEN,
};

struct AgentMsgTime {   // 30, 31
    uint32_t id;
    uint32_t time;
};
struct AgentMsgCreate {   // 32
    uint32_t id;
    uint32_t agent;
    uint32_t serverValue;
    uint32_t agentDef;
    uint32_t flags;
    float position[2];
    uint32_t plane;
    float facing[2];
    uint32_t facingMode;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t timeStopMovement;
    uint32_t timeStopRotation;
    uint32_t timeSegment;
    uint32_t detourCount;
    float velocity[2];
    float targetPoint[2];
    uint32_t targetPlane;
    uint32_t targetAgent;
    float segmentPoint[2];
    uint32_t segmentPlane;
};
static_assert(sizeof(AgentMsgCreate) == 116);
struct AgentMsgAgent {   // 33, 40, 45
    uint32_t id;
    uint32_t agent;
};
struct AgentMsgValue {   // 34, 35 (checksum), 36, 38 (flags), 47 (team token)
    uint32_t id;
    uint32_t agent;
    uint32_t value;
};
struct AgentMsgFacing {   // 37
    uint32_t id;
    uint32_t agent;
    float vector[2];
    uint32_t facingMode;
};
struct AgentMsgFloat {   // 39 (max speed)
    uint32_t id;
    uint32_t agent;
    float value;
};
struct AgentMsgMove {   // 41, 42 (with the target agent)
    uint32_t id;
    uint32_t agent;
    float point[2];
    uint32_t plane;
    uint32_t currentPlane;
    uint32_t targetAgent;
};
struct AgentMsgSpeed {   // 43
    uint32_t id;
    uint32_t agent;
    float moveSpeed;
    uint32_t facingMode;
};
struct AgentMsgTeleport {   // 44
    uint32_t id;
    uint32_t agent;
    float point[2];
    uint32_t plane;
};
struct AgentMsgRotate {   // 46
    uint32_t id;
    uint32_t agent;
    float targetAngle;
    float rate;
};

// The definition words of a server message (30..47) or a client message (10, 11); null when the
// id is none of them.
const uint32_t* AgentMsgGetDef(uint32_t id, uint32_t* count);
// The native record size of a server message's definition; 0 for another id.
uint32_t AgentMsgGetRecordBytes(uint32_t id);
// Handles one complete native record of 30..47; always 1: what the client refuses is logged.
int AgentMsgDispatch(const void* record, void* param);
// How c2s 10 and 11 leave: the network layer's send on the connection of AgentSetConnection.
using FAgentSend = void (*)(MsgConn* connection, uint32_t bytes, const void* record);
void AgentSetSendProc(FAgentSend send);
