// qv/composite/Cps.h: the composite data's start and release. Main context thread.
#pragma once

// Initialises the composite data; called before the game client layer starts.
void CpsDataInit();
// Releases the composite cache, the controlled player's composite and the held handles.
void CpsReleaseAll();
