// tools/explored/ExploredWriter.h: writes an explored map, a bitmap of width x height cells (width
// a multiple of 32; cell (x, y) at bit x + y * width, least significant bit first in each u32), in
// the game server's compressed form: one block per 16 whole rows, each a u16 byte count and the
// lengths of its runs of equal bits (0s first), and splits it into the header message (138) and
// the data chunks (137). Any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

constexpr uint32_t EXPLORED_BLOCK_ROWS = 16;
constexpr uint32_t EXPLORED_CHUNK_WORDS = 64;

// The compressed data; none when the width is no multiple of 32, the bitmap holds fewer than
// width * height bits, or a block's runs need more than 65,535 bytes.
std::optional<std::vector<uint8_t>> ExploredEncode(uint32_t width, uint32_t height,
                                                   const std::vector<uint32_t>& bits);

// The server-to-client records of a compressed map, each {id, fields}: the header {138, width,
// height, byte count}, then the chunks {137, word count, words} of at most 64 words, the last
// padded with zero bytes.
std::vector<std::vector<uint32_t>> ExploredMessages(uint32_t width, uint32_t height,
                                                    const std::vector<uint8_t>& data);
