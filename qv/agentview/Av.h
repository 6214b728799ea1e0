// qv/agentview/Av.h: the agent views' calls the UI makes. Main event context thread.
#pragma once
#include <cstdint>

// The floating overlays over agents (names, bars), hidden with the interface.
void AvOverlaysHide();
void AvOverlaysShow();
// Agent-view preferences (0 shadows).
void AvSetPref(uint32_t pref, uint32_t value);
uint32_t AvGetPref(uint32_t pref);
