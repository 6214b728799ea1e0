// tools/cine/CineAsm.h: the cinematic script assembler that the realm and the client's tests
// share. Statements go in as numbers and typed operands, in stream order, and come out as the
// script bytes the server sends. It writes what it is given: the statement's own operand list is
// the caller's to know, so a test can also write a script the client must refuse. Any thread, one
// writer each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/LeWriter.h"

class CCineAsm {
public:
    // grouped: every standard statement carries a group byte.
    explicit CCineAsm(bool grouped);

    // A standard statement's head: number, (group,) track and its time in milliseconds from the
    // start of its track. Its operands follow with the calls below.
    CCineAsm& Stmt(uint8_t number, uint8_t track, uint32_t ms, uint8_t group = 0);
    // Position tokens: 8 at a point, 9 on the ground under x, y.
    CCineAsm& Point(uint8_t key, int32_t x, int32_t y, int32_t z);
    CCineAsm& Ground(uint8_t key, int32_t x, int32_t y);

    CCineAsm& U8(uint32_t value);
    CCineAsm& U16(uint32_t value);
    CCineAsm& U32(uint32_t value);
    // Whole degrees as the angle operands carry them: 16 and 8 bits, two's complement.
    CCineAsm& Angle16(int32_t degrees) { return U16(uint32_t(degrees) & 0xFFFF); }
    CCineAsm& Angle8(int32_t degrees) { return U8(uint32_t(degrees) & 0xFF); }
    // A UTF-16 text with its terminator.
    CCineAsm& Text(const std::u16string& text);

    const std::vector<uint8_t>& Bytes() const { return m_out.bytes; }

private:
    CLeWriter m_out;
    bool m_grouped;
};

// The script bytes in the chunks the server sends them in: at most chunkBytes each, then the
// empty chunk that closes the script.
std::vector<std::vector<uint8_t>> CineAsmChunks(const std::vector<uint8_t>& bytes,
                                                size_t chunkBytes);
