// base/rtl/Bytes.h: integers in a fixed byte order at any byte address, for the disk and wire
// records whose layout does not follow the host's. Little-endian (Le) is the order of the
// archive, the game's files and its protocols; big-endian (Be) is that of a few foreign formats
// and digests. Any thread; no state.
#pragma once
#include <bit>
#include <cstdint>

// Assembled byte by byte: the compilers turn these into one load or store where the host order
// matches, and no caller has to care about alignment or aliasing.
inline uint16_t BytesGetLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t BytesGetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t BytesGetLe64(const uint8_t* p) {
    return BytesGetLe32(p) | uint64_t(BytesGetLe32(p + 4)) << 32;
}
inline void BytesPutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void BytesPutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void BytesPutLe64(uint8_t* p, uint64_t v) {
    BytesPutLe32(p, uint32_t(v));
    BytesPutLe32(p + 4, uint32_t(v >> 32));
}
// IEEE single floats stored as their little-endian bit pattern.
inline float BytesGetLeF32(const uint8_t* p) {
    return std::bit_cast<float>(BytesGetLe32(p));
}
inline void BytesPutLeF32(uint8_t* p, float v) {
    BytesPutLe32(p, std::bit_cast<uint32_t>(v));
}

inline uint16_t BytesGetBe16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t BytesGetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void BytesPutBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void BytesPutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
