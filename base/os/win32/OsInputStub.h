// base/os/win32/OsInputStub.h: test controls of the keyboard stand-in.
#pragma once
#include <cstdint>

// Keys held down from now on: bit n = key code n (none until set).
void OsInputStubSetKeysDown(uint32_t keyBits);
