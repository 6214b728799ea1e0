// engine/agent/AgentRecords.h: native records of the server's agent messages (30 to 47)
// for tests and fuzz targets, which drive agents the way the game server does, and the call
// that hands one to the agent module as the game channel would. Main context thread.
#pragma once
#include <cstdint>

#include "engine/agent/Agent.h"
#include "engine/agent/AgentMsg.h"

template <typename T>
inline void AgentTestSend(const T& record) {
    AgentMsgDispatch(&record, nullptr);
}

inline AgentMsgTime AgentRecTime(uint32_t time) {
    return {AGENT_MSG_TIME_ADVANCE, time};
}
inline AgentMsgTime AgentRecTimeSet(uint32_t time) {
    return {AGENT_MSG_TIME_SET, time};
}
// An agent standing at (x, y) on plane 0 facing +x: max speed 200, full move speed, facing mode
// 1 (along the movement), no radius, no team; fields may be changed before it is sent.
inline AgentMsgCreate AgentRecCreate(uint32_t agent, uint32_t agentDef, float x, float y) {
    AgentMsgCreate record = {};
    record.id = AGENT_MSG_CREATE;
    record.agent = agent;
    record.agentDef = agentDef;
    record.position[0] = x;
    record.position[1] = y;
    record.facing[0] = 1;
    record.facingMode = 1;
    record.maxSpeed = 200;
    record.moveSpeed = 1;
    record.targetPoint[0] = record.segmentPoint[0] = x;
    record.targetPoint[1] = record.segmentPoint[1] = y;
    return record;
}
// 33 remove, 40 stop, 45 stop rotation.
inline AgentMsgAgent AgentRecAgent(uint32_t id, uint32_t agent) {
    return {id, agent};
}
// 34 server event, 35 position check, 36 server value, 38 flags, 47 team token.
inline AgentMsgValue AgentRecValue(uint32_t id, uint32_t agent, uint32_t value) {
    return {id, agent, value};
}
inline AgentMsgFacing AgentRecFacing(uint32_t agent, float x, float y, uint32_t facingMode) {
    return {AGENT_MSG_FACING, agent, {x, y}, facingMode};
}
inline AgentMsgFloat AgentRecMaxSpeed(uint32_t agent, float maxSpeed) {
    return {AGENT_MSG_MAX_SPEED, agent, maxSpeed};
}
// 41 without a target agent, 42 with one.
inline AgentMsgMove AgentRecMove(uint32_t agent, float x, float y, uint32_t targetAgent = 0,
                                 uint32_t plane = 0) {
    return {targetAgent ? uint32_t(AGENT_MSG_MOVE_TO_AGENT) : uint32_t(AGENT_MSG_MOVE),
            agent,
            {x, y},
            plane,
            plane,
            targetAgent};
}
inline AgentMsgSpeed AgentRecSpeed(uint32_t agent, float moveSpeed, uint32_t facingMode) {
    return {AGENT_MSG_SPEED, agent, moveSpeed, facingMode};
}
inline AgentMsgTeleport AgentRecTeleport(uint32_t agent, float x, float y, uint32_t plane = 0) {
    return {AGENT_MSG_TELEPORT, agent, {x, y}, plane};
}
inline AgentMsgRotate AgentRecRotate(uint32_t agent, float targetAngle, float rate) {
    return {AGENT_MSG_ROTATE, agent, targetAngle, rate};
}

// The client world's time, which the client copies are drawn at (agent_testing).
uint32_t AgentTestClientTime();
// Where the server copy heads; invalid while it stands or is absent (agent_testing).
AgentPoint AgentTestServerTarget(uint32_t agent);

// Removes every agent (their owners hear of it) and sets both clocks to time.
inline void AgentTestReset(uint32_t time = 0) {
    AgentClearAll(1);
    AgentTestSend(AgentRecTimeSet(time));
}
