// engine/gr/GrTest.h: test controls of the renderer core. Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrInt.h"
#include "engine/gr/GrMatrix.h"

// Runs devices of that interface (and the probe) on `execute`; returns the previous function.
FGrExecute GrTestSetExecute(uint32_t interfaceId, FGrExecute execute);
// The next GrDeviceProbeInterface probes again.
void GrTestResetProbe();
// Replaces one of the per-frame steps; returns the previous one.
FGrFrameStep GrTestSetEndFrameStep(uint32_t step, FGrFrameStep proc);
// Counters to 0 and the frame window to one record at the current time, as at start-up; the
// frame-time smoothing starts over.
void GrTestResetPerf();
// Every transform stack back to its start-up state (identity at level 0).
void GrTestResetTransforms();
// The hidden stack's current matrix: the inverse of the current projection.
const GrMatrix* GrTestGetProjectionInverse();
