// String files as the archive or a file server hands them over: {u64 key, u16 string index,
// file bytes}. Every entry the check lets in is unpacked in the clear and under the key, and one
// string of the file is decoded through the text cache, damaged templates included.
#include <cstdint>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "fuzz/FuzzUtil.h"

namespace {

CFuzzOneFile s_file;   // every path opens the one file the input holds

void FuzzStrDownload(uint32_t) {}
void FuzzStrResult(uintptr_t, const char16_t* text) {
    for (const char16_t* ch = text; *ch; ++ch)
        if (*ch < 32 && *ch != u'\n')
            __builtin_trap();   // control characters never reach a caller
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(strfile)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput input(data, size);
    uint64_t key = input.U32();
    key |= uint64_t(input.U32()) << 32;
    uint32_t index = input.U16() % TEXT_STRINGS_PER_FILE;
    s_file.content = input.Rest();

    const uint8_t* bytes = s_file.content.data();
    uint32_t total = uint32_t(s_file.content.size());
    uint32_t offset = 0;
    TArray<uint8_t> scratch;
    TextBuffer text;
    for (uint32_t entry = 0; entry < TEXT_STRINGS_PER_FILE; ++entry) {
        uint32_t entryBytes = TextEntryCheck(bytes, total, offset);
        if (!entryBytes)
            break;
        uint32_t bits = bytes[offset + 4];
        uint32_t maxChars = (entryBytes - 6) * 8 / bits + 1;
        for (uint64_t entryKey : {uint64_t(0), key}) {
            TextEntryDecode(bytes + offset, entryKey, &scratch, &text);
            if (!text.Count() || text.Top() || text.Count() > maxChars + 1)
                __builtin_trap();   // one NUL at the end, no more codes than the data holds
        }
        offset += entryBytes;
    }

    TextTestResetContext();
    FileSetDouble(&s_file);
    TextSetDownloadFunc(FuzzStrDownload, TEXT_STRINGS_PER_FILE);
    char16_t path[3];
    BuildArchiveFilePath(0x6000, path);
    const char16_t* table[] = {path};
    TextSetLanguageFiles(0, 1, table);
    TextDecode(TextEncodeParams(index, 1, 1234u, 7, u"x[y", 0), FuzzStrResult, 0);
    TextUpdate(16);
    TextRecycleBuffers();
    return 0;
}
