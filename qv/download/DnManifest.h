// qv/download/DnManifest.h: the start-up manifests as the downloader reads them (the constant
// tables' ConstManifestGetFiles, or a test's fake of qv/download/tests/support) and this build's
// program file id. Any thread; a fake is installed only while the downloader does not run.
#pragma once
#include <cstdint>

constexpr uint32_t DN_MANIFESTS = 3;   // 0 start-up, 1 and 2 the game's first screens

// Where the manifests come from: the constant tables, or a test's short ones.
class DnManifestSource {
public:
    // The base ids of manifest index (< DN_MANIFESTS) and their count.
    virtual const uint32_t* Files(uint32_t index, uint32_t* count) = 0;

protected:
    ~DnManifestSource() = default;
};
// Tests install their fake; null puts the constant tables back. Not owned.
void DnManifestSetSource(DnManifestSource* source);

// The base ids of manifest index (< DN_MANIFESTS) and their count.
const uint32_t* DnManifestGet(uint32_t index, uint32_t* count);
uint32_t ConstGetProgramFileId();
