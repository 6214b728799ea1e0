/*
 * Turns archive file ids into short strings and back; display names ask the decoder first, and its
 * 0 means an ordinary path to copy.
 */
#include "base/rtl/FileId.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"

constexpr uint32_t PSEUDO_BASE = 0x100;
// The count of values from 0x100 to 0xFFFF, so a remainder plus the base fits 16 bits.
constexpr uint32_t PSEUDO_RADIX = 0xFF00;

// Every character lies at or above U+0100, so no operating-system path reads as a pseudo path.
void BuildArchiveFilePath(uint32_t fileId, char16_t dest[3]) {
    ASSERT(fileId);
    dest[0] = char16_t((fileId - 1) % PSEUDO_RADIX + PSEUDO_BASE);
    dest[1] = char16_t((fileId - 1) / PSEUDO_RADIX + PSEUDO_BASE);
    dest[2] = 0;
}

void BuildArchiveFileStreamPath(uint32_t fileId, uint8_t stream, char16_t dest[4]) {
    ASSERT(fileId);
    BuildArchiveFilePath(fileId, dest);
    if (stream) {
        dest[2] = char16_t(stream | PSEUDO_BASE);
        dest[3] = 0;
    }
}

uint32_t ExtractArchiveFileId(const char16_t* path, uint8_t* stream) {
    if (!path)
        ErrAssertFailed("data", __FILE__, __LINE__);
    // An empty path fails the first test, so path[1] is not read past its NUL.
    if (path[0] < PSEUDO_BASE || path[1] < PSEUDO_BASE)
        return 0;
    uint8_t found = 0;
    if (path[2]) {
        if (path[2] < PSEUDO_BASE || path[3])
            return 0;
        found = uint8_t(path[2]);
    }
    if (stream)
        *stream = found;
    // Id 0xFF01 is stored as 0x100, 0x101 and comes back as 0 + 1 * 0xFF00 + 1.
    return (path[0] - PSEUDO_BASE) + (path[1] - PSEUDO_BASE) * PSEUDO_RADIX + 1;
}

FileDisplayName::~FileDisplayName() {
    MemFree(text);
}

void FileDisplayNameInit(FileDisplayName* name, const char16_t* path) {
    // Frees before path is read, so path must not point into the old text.
    MemFree(name->text);
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        // Room for "0x", at most eight digits and the NUL.
        constexpr unsigned CHARS = 11;
        name->text = static_cast<char16_t*>(
            MemAlloc(CHARS * sizeof(char16_t), 0, "base/rtl/file", __LINE__));
        StrPrintf(name->text, CHARS, u"%#08x", fileId);
    } else {
        name->text =
            static_cast<char16_t*>(MemDup(path, StrBytes(path), 0, "base/rtl/file", __LINE__));
    }
}
