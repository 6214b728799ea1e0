// base/rtl/Crc32.h: the standard reflected CRC-32 (polynomial 0xEDB88320, initial value and final
// XOR all ones) of archive checksums, downloads and network checks. Any thread; no state.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC of `bytes` bytes continuing from `crc`: start with 0, and
// CrcCompute(CrcCompute(0, a), b) is the CRC of a followed by b.
uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes);
// The same values by the table method alone, the one CrcCompute falls back on where the processor
// lacks carry-less multiplication.
uint32_t CrcComputeTables(uint32_t crc, const void* data, size_t bytes);
