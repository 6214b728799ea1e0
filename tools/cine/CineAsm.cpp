/*
 * Appends script bytes to a single growing buffer, each call returning the assembler so that a
 * statement's head and operands chain in stream order. The grouping chosen at construction is
 * written as the script's first byte and then decides the layout of every head, so the two agree.
 * A finished script is cut up separately for sending.
 */
#include "tools/cine/CineAsm.h"

#include <algorithm>

CCineAsm::CCineAsm(bool grouped) : m_grouped(grouped) {
    m_out.U8(grouped ? 1 : 0);
}

CCineAsm& CCineAsm::Stmt(uint8_t number, uint8_t track, uint32_t ms, uint8_t group) {
    m_out.U8(number);
    // An ungrouped script drops the group argument.
    if (m_grouped)
        m_out.U8(group);
    m_out.U8(track);
    m_out.U32(ms);
    return *this;
}

CCineAsm& CCineAsm::Point(uint8_t key, int32_t x, int32_t y, int32_t z) {
    m_out.U8(8);
    m_out.U8(key);
    m_out.U32(uint32_t(x));
    m_out.U32(uint32_t(y));
    m_out.U32(uint32_t(z));
    return *this;
}

CCineAsm& CCineAsm::Ground(uint8_t key, int32_t x, int32_t y) {
    m_out.U8(9);
    m_out.U8(key);
    m_out.U32(uint32_t(x));
    m_out.U32(uint32_t(y));
    return *this;
}

CCineAsm& CCineAsm::U8(uint32_t value) {
    m_out.U8(value);
    return *this;
}

CCineAsm& CCineAsm::U16(uint32_t value) {
    m_out.U16(value);
    return *this;
}

CCineAsm& CCineAsm::U32(uint32_t value) {
    m_out.U32(value);
    return *this;
}

CCineAsm& CCineAsm::Text(const std::u16string& text) {
    for (char16_t unit : text)
        m_out.U16(unit);
    m_out.U16(0);
    return *this;
}

std::vector<std::vector<uint8_t>> CineAsmChunks(const std::vector<uint8_t>& bytes,
                                                size_t chunkBytes) {
    std::vector<std::vector<uint8_t>> chunks;
    // chunkBytes must be above 0 for the loop to advance. Ten bytes in fours give 4, 4, 2 and the
    // empty chunk.
    for (size_t at = 0; at < bytes.size(); at += chunkBytes) {
        const size_t end = std::min(bytes.size(), at + chunkBytes);
        chunks.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(end));
    }
    chunks.emplace_back();
    return chunks;
}
