// The explored map's compressed form: blocks of 16 rows, each a sequence of run lengths, a length
// being bytes that add up to it (255 meaning "and more"); every run after a block's first is
// written one shorter, since no run but the first can be empty.
#include "tools/explored/ExploredWriter.h"

#include <algorithm>
#include <cstring>

// ExploredEncode walks the bitmap block by block, measures alternating runs with BitAt and stores
// each through PutLength; ExploredMessages then cuts the bytes into records. A length ends at its
// first byte below 255, so 300 becomes 255, 45 and exactly 255 becomes 255, 0.
static void PutLength(std::vector<uint8_t>* out, uint64_t length) {
    for (; length >= 255; length -= 255)
        out->push_back(255);
    out->push_back(uint8_t(length));
}

static uint32_t BitAt(const std::vector<uint32_t>& bits, uint64_t bit) {
    return (bits[bit / 32] >> (bit % 32)) & 1;
}

std::optional<std::vector<uint8_t>> ExploredEncode(uint32_t width, uint32_t height,
                                                   const std::vector<uint32_t>& bits) {
    const uint64_t cells = uint64_t(width) * height;
    if (width % 32 || bits.size() * 32 < cells)
        return std::nullopt;
    std::vector<uint8_t> out;
    const uint64_t blockBits = uint64_t(width) * EXPLORED_BLOCK_ROWS;
    // The division drops a partial block: a height of 40 gives two blocks, rows 0 to 31.
    for (uint32_t block = 0; block < height / EXPLORED_BLOCK_ROWS; ++block) {
        std::vector<uint8_t> runs;
        const uint64_t start = block * blockBits, end = start + blockBits;
        uint32_t value = 0;
        bool first = true;
        for (uint64_t at = start; at < end;) {
            uint64_t next = at;
            while (next < end && BitAt(bits, next) == value)
                ++next;
            // A block starting with a set bit opens with an empty run of 0s, so the bits 1 1 1 0 0
            // give 0, 2, 1.
            PutLength(&runs, first ? next - at : next - at - 1);
            first = false;
            at = next;
            value ^= 1;
        }
        if (runs.size() > 0xFFFF)
            return std::nullopt;
        // The byte count goes low byte first, ahead of its runs.
        out.push_back(uint8_t(runs.size()));
        out.push_back(uint8_t(runs.size() >> 8));
        out.insert(out.end(), runs.begin(), runs.end());
    }
    return out;
}

std::vector<std::vector<uint32_t>> ExploredMessages(uint32_t width, uint32_t height,
                                                    const std::vector<uint8_t>& data) {
    std::vector<std::vector<uint32_t>> messages;
    messages.push_back({138, width, height, uint32_t(data.size())});
    for (size_t at = 0; at < data.size(); at += EXPLORED_CHUNK_WORDS * 4) {
        const size_t bytes = std::min<size_t>(data.size() - at, EXPLORED_CHUNK_WORDS * 4);
        // The words start as zero, which provides the padding: 45 remaining bytes take 12 words,
        // the last 3 bytes staying 0.
        std::vector<uint32_t> chunk(2 + (bytes + 3) / 4);
        chunk[0] = 137;
        chunk[1] = uint32_t(chunk.size() - 2);
        memcpy(chunk.data() + 2, data.data() + at, bytes);
        messages.push_back(std::move(chunk));
    }
    return messages;
}
