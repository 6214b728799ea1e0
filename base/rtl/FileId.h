// base/rtl/FileId.h: archive file ids written as pseudo paths, so that path-taking functions can
// name an archive entry, and printable names of either kind of path. Any thread; no state.
#pragma once
#include <cstdint>

// Character 0 = (id - 1) mod 0xFF00 + 0x100, character 1 = (id - 1) / 0xFF00 + 0x100, then the
// NUL. Asserts a non-zero id.
void BuildArchiveFilePath(uint32_t fileId, char16_t dest[3]);
// As BuildArchiveFilePath; a stream other than 0 adds the character stream | 0x100.
void BuildArchiveFileStreamPath(uint32_t fileId, uint8_t stream, char16_t dest[4]);
// The id of a pseudo path (and its stream into *stream when given), 0 for any other text.
uint32_t ExtractArchiveFileId(const char16_t* path, uint8_t* stream);

// A printable name for logs: a pseudo path becomes its id as "%#08x", any other path a copy.
struct FileDisplayName {
    char16_t* text = nullptr;

    FileDisplayName() = default;
    FileDisplayName(const FileDisplayName&) = delete;
    FileDisplayName& operator=(const FileDisplayName&) = delete;
    ~FileDisplayName();
};
void FileDisplayNameInit(FileDisplayName* name, const char16_t* path);
