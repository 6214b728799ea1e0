// qv/agentview/Av.h: the agent views, the visual side of the agents, as the client modules and
// the UI call them. Main event context thread. A stand-in for now (AvStub.cpp): every call is
// recorded (platform/stub/Stub.h).
#pragma once
#include <cstdint>
#include <initializer_list>

// The floating overlays over agents (names, bars), hidden with the interface.
void AvOverlaysHide();
void AvOverlaysShow();
// Agent-view preferences (0 shadows).
void AvSetPref(uint32_t pref, uint32_t value);
uint32_t AvGetPref(uint32_t pref);

// ---- The character client's views of its agents ----
void AvCharCreateMonster(uint32_t agent, uint32_t classId);
void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvDestroy(uint32_t agent);
// Resets the stored character data of an agent (a player who left).
void AvCharDataReset(uint32_t agent);
void AvSetFocus(uint32_t agent);
// Focuses a map marker, as AvSetFocus focuses an agent.
void AvSetFocusMarker(uint32_t markerId);
// Shows a statistic gain on the controlled agent: the first display, and the second with its kind
// (0 to 3).
void AvCharShowGain(uint32_t agent, uint32_t delta);
void AvCharShowGainKind(uint32_t agent, uint32_t kind, uint32_t delta);
// Runs fn(arg) with the agent views' deferred events, or at once while they keep none.
void AvQueueCallback(void (*fn)(void* arg), void* arg);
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
// Plays an archive file as a sound at the character.
void AvCharPlaySound(uint32_t agent, const char16_t* path, uint32_t flags);
// The manually selected agent, 0 for none; setting 0 clears it.
void AvSelectSetManual(uint32_t agent);
uint32_t AvSelectGetManual();
// The display mannequins by number: built from composite data with count items (their dyes and
// flags), cleared, or placed at a position facing a direction.
void AvMannequinSet(uint32_t number, const uint32_t composite[2], uint32_t count,
                    const uint32_t* itemIds, const uint32_t* dyes, const uint32_t* itemFlags);
void AvMannequinClear(uint32_t number);
void AvMannequinPlace(uint32_t number, const float position[3], const float facing[2]);
// The effect of an agent value, status or view message on the character view: the handler is the
// value kind (or "22a" to "22d", "aura", "appearance", "status1", "status2", a message id) and
// the arguments its values, floats as they are.
void AvCharHandler(const char* handler, uint32_t agent, std::initializer_list<double> args);

// ---- The Game frame and the mission client ----
// The agent when it has a view, else 0.
uint32_t AvValidate(uint32_t agent);
void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);
// Drops every view for a new map.
void AvResetViews();
// The music state that a map message sets.
void AvSetMusicState(uint32_t value);
