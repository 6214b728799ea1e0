// fuzz/FuzzUtil.h: what the fuzz targets share: a little-endian reader over the input, a scratch
// folder of the process in Z:\ form, and the set-up every target needs once per process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/File.h"

// The entry point of the fuzz target NAME: the fuzzer's LLVMFuzzerTestOneInput where each target
// is a fuzzer of its own (QV_FUZZ), QvFuzzOne_NAME in the test tree, where one program links every
// target (fuzz_replay, whose table of entry points fuzz/CMakeLists.txt writes) and a batch of
// targets compiles as one unit. NAME is the target's name in fuzz/CMakeLists.txt.
#ifdef QV_FUZZ
#define QV_FUZZ_ENTRY(NAME) LLVMFuzzerTestOneInput
#else
#define QV_FUZZ_ENTRY(NAME) QvFuzzOne_##NAME
#endif

// Reads fields from the front of the input; reads past the end give zeros and empty spans.
class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t bytes) : m_data(data), m_bytes(bytes) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // At most bytes bytes; fewer at the end of the input.
    std::vector<uint8_t> Take(size_t bytes);
    std::vector<uint8_t> Rest() { return Take(Remaining()); }
    size_t Remaining() const { return m_bytes - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_bytes;
    size_t m_pos = 0;
};

// Once per process: the base folder (crash reports) and the scratch folder are one folder under
// /tmp, and windows are headless. Returns that folder in Z:\ form, with a trailing backslash.
const std::u16string& FuzzSetUp();
// Once per process: an empty archive "Qv.dat" of the scratch folder becomes the default archive,
// which archive names reach. False when it cannot be opened.
bool FuzzOpenDefaultArchive();
// Writes bytes to a file of the scratch folder; returns its Z:\ path.
std::u16string FuzzWriteFile(const char* name, const std::vector<uint8_t>& bytes);

// A file double under which every path opens the one file `content` holds.
class CFuzzOneFile final : public FileDouble {
public:
    void* Open(const char16_t*) override { return &content; }
    int IsReady(void*) override { return 1; }
    void* Lock(void*, uint32_t* bytes) override {
        *bytes = uint32_t(content.size());
        return content.data();
    }
    void Unlock(void*) override {}
    void Close(void*) override {}

    std::vector<uint8_t> content;
};
