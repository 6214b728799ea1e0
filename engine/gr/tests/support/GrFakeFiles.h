// engine/gr/tests/support/GrFakeFiles.h: a file double for the renderer's file textures,
// material files and font files. Files live in memory under their names; each becomes ready after
// a number of polls, and a name that was never added is missing (an archive id pseudo path as much
// as a plain path). Test thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Routes the texture, material and font files through the double and forgets every file.
void GrFakeFilesInstall();
// Puts back the file objects.
void GrFakeFilesRemove();
// Adds (or replaces) a file that reports ready on the polls after the first `pollsUntilReady`.
void GrFakeFilesAdd(const std::u16string& name, std::vector<uint8_t> content,
                    uint32_t pollsUntilReady = 0);
void GrFakeFilesDelete(const std::u16string& name);
// Times the name was opened, successfully or not.
uint32_t GrFakeFilesOpenCount(const std::u16string& name);
// Files open now.
uint32_t GrFakeFilesOpenNow();
