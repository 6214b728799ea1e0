// engine/gr/tests/support/GrFakeFiles.h: the renderer tests' names for the file double of
// base/testing, which serves file textures, material files and font files from memory: a file
// becomes ready after a number of polls, and a path never added is missing (an archive id pseudo
// path as much as a plain path). Test thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"

// Routes the files opened for reading through the double and forgets every file.
inline void GrFakeFilesInstall() {
    TestFilesInstall();
}
// Puts back the file objects.
inline void GrFakeFilesRemove() {
    TestFilesRemove();
}
inline void GrFakeFilesAdd(const std::u16string& name, std::vector<uint8_t> content,
                           uint32_t pollsUntilReady = 0) {
    TestFilesAdd(name, std::move(content), pollsUntilReady);
}
inline void GrFakeFilesDelete(const std::u16string& name) {
    TestFilesDelete(name);
}
inline uint32_t GrFakeFilesOpenCount(const std::u16string& name) {
    return TestFilesOpenCount(name);
}
inline uint32_t GrFakeFilesOpenNow() {
    return TestFilesOpenNow();
}
