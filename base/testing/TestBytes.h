// base/testing/TestBytes.h: records built by hand, little-endian, for the tests of the readers
// that must take them apart or refuse them.
#pragma once
#include <cstdint>
#include <vector>

inline void TestPutLe16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

inline void TestPutLe32(std::vector<uint8_t>* out, uint32_t value) {
    TestPutLe16(out, value & 0xFFFF);
    TestPutLe16(out, value >> 16);
}
