// engine/agent/Av.h: the agent views, the visual side of the agents, as the client modules call
// them. Main context thread. A stand-in for now: every call is recorded (platform/stub/Stub.h).
#pragma once
#include <cstdint>

void AvCharCreateMonster(uint32_t agent, uint32_t classId);
void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvDestroy(uint32_t agent);
// Resets the stored character data of an agent (a player who left).
void AvCharDataReset(uint32_t agent);
void AvSetFocus(uint32_t agent);
void AvSetAllegiance(uint32_t agent, uint32_t category);
// Bit 0 of the view manager's mode flags.
uint32_t AvModeTest();
// The look that a player's record gives the character view (appearance slot 3 and a value).
void AvCharSetLook(uint32_t agent, uint32_t appearance, uint32_t value);
// The monster class the view shows in place of the agent's own (0: its own again).
void AvCharSetClass(uint32_t agent, uint32_t classId);
// Shows an item in, or clears, one of the view's nine equipment props.
void AvCharSetProp(uint32_t agent, uint32_t prop, uint32_t itemId);
void AvCharClearProp(uint32_t agent, uint32_t prop);
