// engine/map/terrain/TrnDxt.h: the terrain's work on compressed blocks: layer stacks of DXT3
// blocks merged into one DXT1 colour block, 2 x 2 colour blocks shrunk into one, and the DXT5
// blocks of the light maps. Integer arithmetic only; the tables are built once at start-up
// (TrnDxtFitTablesInit) and read-only afterwards, so any thread may use them.
#pragma once
#include <cstdint>

constexpr uint32_t TRN_DXT_KEY_RANGE = 440;   // blue + 5 green + 3 red, 0..439

void TrnDxtFitTablesInit();

// Three 16-byte layer blocks, bottom to top, into one 8-byte colour block.
void TrnDxtMergeLayers(const uint8_t* const layers[3], uint8_t* out);
// The listed layers [first, end) blended over the first, whose alpha is ignored.
void TrnDxtBlendLayers(const uint8_t* const* first, const uint8_t* const* end, uint8_t* out);
// The colour block at `blocks`, its right neighbour and the two below them (blocksPerRow blocks
// further) into one block of half the resolution.
void TrnDxtDownsample(const uint8_t* blocks, uint32_t blocksPerRow, uint8_t* out);
// 16 texel values into a DXT5 block: alpha the darkness (255 - value), colour `colour565`.
void TrnDxtEncodeLightBlock(const uint8_t values[16], uint16_t colour565, uint8_t* out);
