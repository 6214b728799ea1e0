// net/gamelib/GcStub.h: test controls of the network stand-in.
#pragma once

// What GcPortalStart returns from now on (1 until set).
void GcStubSetPortalResult(int result);
