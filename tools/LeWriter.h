// tools/LeWriter.h: the byte buffer the tools write their little-endian files into, with offset
// fields patched once their targets are placed. Header only; any thread, one writer each.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/rtl/Bytes.h"

inline void LeAppend16(std::vector<uint8_t>* out, uint32_t value) {
    out->resize(out->size() + 2);
    BytesPutLe16(out->data() + out->size() - 2, value);
}
inline void LeAppend32(std::vector<uint8_t>* out, uint32_t value) {
    out->resize(out->size() + 4);
    BytesPutLe32(out->data() + out->size() - 4, value);
}

// Each append answers where it wrote.
class CLeWriter {
public:
    std::vector<uint8_t> bytes;

    size_t Here() const { return bytes.size(); }
    size_t U8(uint32_t value) {
        bytes.push_back(uint8_t(value));
        return Here() - 1;
    }
    size_t U16(uint32_t value) {
        LeAppend16(&bytes, value);
        return Here() - 2;
    }
    size_t U32(uint32_t value) {
        LeAppend32(&bytes, value);
        return Here() - 4;
    }
    size_t F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    size_t F32s(const float* values, size_t count) {
        size_t at = Here();
        for (size_t i = 0; i < count; ++i)
            F32(values[i]);
        return at;
    }
    size_t Words(const std::vector<uint32_t>& values) {
        size_t at = Here();
        for (uint32_t value : values)
            U32(value);
        return at;
    }
    size_t Zeros(size_t count) {
        size_t at = Here();
        bytes.resize(bytes.size() + count, 0);
        return at;
    }
    size_t Append(const void* data, size_t count) {
        size_t at = Here();
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return at;
    }
    // Zeros up to the next multiple of 4.
    void Align4() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Put32(size_t at, uint32_t value) { BytesPutLe32(bytes.data() + at, value); }
    // The offset field at `field` points at `target`, which may lie before it.
    void Point(size_t field, size_t target) { Put32(field, uint32_t(target - field)); }
    std::vector<uint8_t> Take() { return std::move(bytes); }
};
