// engine/model/mdlimpostor/MdlImpostor.h: impostors, the flat snapshots that stand in for distant
// models. Not built yet: the stand-in (ImpostorStub.cpp) records its calls and never enables them,
// so every model draws as itself. Main context thread.
#pragma once
#include <cstdint>

// The impostor manager's life, bracketed by the UI's start-up and shut-down.
void ModelImpostorsInitialize();
void ModelImpostorsShutdown();
// Whether impostors may be drawn at all (0: never).
uint32_t ModelImpostorIsEnabled();
