// base/testing/TestFiles.h: the file double of the tests, behind the file layer (FileSetDouble).
// While installed, files opened for reading alone live in memory under their paths: each becomes
// ready after a number of polls, and a path that was never added is missing (an archive id pseudo
// path as much as a plain path). Opens for writing still reach the disk and the archive.
// Test thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sets the double and forgets every file.
void TestFilesInstall();
// Puts back the archive and the disk.
void TestFilesRemove();
// Adds (or replaces) a file that reports ready on the polls after the first `pollsUntilReady`.
void TestFilesAdd(const std::u16string& path, std::vector<uint8_t> content,
                  uint32_t pollsUntilReady = 0);
void TestFilesDelete(const std::u16string& path);
// Times the path was opened, successfully or not.
uint32_t TestFilesOpenCount(const std::u16string& path);
// Files open now.
uint32_t TestFilesOpenNow();
