// engine/gr/fnt/FontDefaultData.h: the built-in font, run-length glyphs of the characters from
// 33 on in cell 18 x 21, made once by tools/fontgen from DejaVu Sans (licence beside it).
// Read-only data; any thread.
#pragma once
#include <cstdint>

// The glyph data; firstChar, bytes and the cell are written to the outputs.
const uint8_t* FontDefaultData(uint32_t* firstChar, uint32_t* bytes, uint32_t* cellWidth,
                               uint32_t* cellHeight);
