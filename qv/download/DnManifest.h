// qv/download/DnManifest.h: the start-up manifests as the downloader reads them (the constant
// tables' ConstManifestGetFiles, or a test's replacement) and this build's program file id. Any
// thread; set only by tests before the downloader runs.
#pragma once
#include <cstdint>

constexpr uint32_t DN_MANIFESTS = 3;   // 0 start-up, 1 and 2 the game's first screens

// The base ids of manifest index (< DN_MANIFESTS) and their count.
const uint32_t* DnManifestGet(uint32_t index, uint32_t* count);
uint32_t ConstGetProgramFileId();

// Test seam: replace a manifest (ids copied, at most 64; count 0 goes back to the constant
// table's).
void DnManifestSetForTest(uint32_t index, const uint32_t* ids, uint32_t count);
