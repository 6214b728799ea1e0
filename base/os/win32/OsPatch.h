// base/os/win32/OsPatch.h: self-patching: writing a new program image and starting a program in
// this process's place. Entry thread.
#pragma once
#include <cstdint>

// Writes data as a new program image when bytes is not 0, then starts it, or the program at path
// when that file exists, with this process's arguments (plus "-image" when imageFlag is set).
// Never fails: a failure ends the process.
void OsPatchRun(const void* data, uint32_t bytes, const char16_t* path, uint32_t imageFlag);
