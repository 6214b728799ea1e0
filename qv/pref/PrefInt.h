// qv/pref/PrefInt.h: the store's internal workers, used by its resets and loaders and by the
// record codec. They store without scheduling a write unless markDirty asks for it; flags, enums
// and windows broadcast their changes like the public setters. Main event context's thread.
#pragma once
#include <cstdint>

#include "qv/pref/Pref.h"

struct PrefWindow;

void IPrefSetFlag(uint32_t pref, uint32_t value, uint32_t markDirty);
// An index at or beyond the enum's table is stored as the enum's default.
void IPrefSetEnumIndex(uint32_t pref, uint32_t index, uint32_t markDirty);
void IPrefSetEnumValue(uint32_t pref, uint32_t value, uint32_t markDirty);
void IPrefSetString(uint32_t pref, const char16_t* text, uint32_t markDirty);
// Neither broadcasts.
void IPrefSetValue(uint32_t pref, uint32_t value, uint32_t markDirty);
// A code missing from the value's mapping gives the mapping's first (default) value.
void IPrefSetValueStored(uint32_t pref, uint32_t code, uint32_t markDirty);
void IPrefSetWindow(uint32_t pref, const PrefWindow& record, uint32_t markDirty);
void IPrefResetWindow(uint32_t pref, uint32_t markDirty);
void IPrefSetKeys(uint32_t count, const uint32_t* table, uint32_t markDirty);

// The write of a location that its timer runs.
void IPrefFlush(uint32_t location);

// The event system's side of the delayed writes (PrefEvent.cpp).
// 1 when the calling thread runs an event context.
uint32_t IPrefEventHasContext();
uint32_t IPrefEventIsPlayback();
// Replaces the location's pending write timer by one due in delayMs.
void IPrefEventArm(uint32_t location, uint32_t delayMs);
void IPrefEventKill(uint32_t location);
// 1 while the calling thread has a frame tree to broadcast to.
uint32_t IPrefHasFrames();
void IPrefBroadcast(uint32_t msgId, void* payload);

// Test controls: back to the state at program load (not initialised, everything zero); the
// locations with a write pending (bit 1 << location).
void PrefTestReset();
uint32_t PrefTestGetDirtyFlags();
