// qv/ui/UiPendingStub.h: calls of the shell's neighbours that are not built yet (elapsed-time
// texts). Their stand-ins in UiPendingStub.cpp go when the real ones land; the names and
// arguments are theirs.
#pragma once
#include <cstdint>

// A coded text naming an elapsed time.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
