// platform/win32/Win32ReadFile.h: reads a small file whole, for callers that need its bytes once
// (argument files) before the file objects exist. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the file named by a Windows-form path (Win32Fs.h) into *out. False, with the last error
// set, when it cannot be opened or read, is not a regular file, or holds more than maxBytes.
[[nodiscard]] bool Win32ReadWholeFile(const char16_t* path, size_t maxBytes,
                                      std::vector<uint8_t>* out);
