// The block decoder: {u32 output bytes, u32 old bytes, old data, coded block}. Both methods, with
// and without old data; the output is sized exactly so that any write past it is caught.
#include <cstdint>
#include <vector>

#include "base/compress/Cmp.h"
#include "fuzz/FuzzUtil.h"

constexpr uint32_t FUZZ_CMP_MAX_OUTPUT = 1u << 20;

extern "C" int QV_FUZZ_ENTRY(cmp)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t outputBytes = in.U32() % FUZZ_CMP_MAX_OUTPUT + 1;
    std::vector<uint8_t> old = in.Take(in.U32());
    std::vector<uint8_t> coded = in.Rest();
    if (coded.size() > outputBytes)
        return 0;   // callers never hand in more than the output (a stored copy at most)
    std::vector<uint8_t> output(outputBytes);
    (void)CmpGetMethod(coded.data(), uint32_t(coded.size()));
    (void)CmpDecompress(output.data(), outputBytes, coded.data(), uint32_t(coded.size()),
                        old.empty() ? nullptr : old.data(), uint32_t(old.size()));
    return 0;
}
