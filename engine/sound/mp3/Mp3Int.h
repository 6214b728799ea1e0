// Between the stream interface and the frame decoder.
#pragma once

#include <cstdint>

struct Mp3Stream;

bool Mp3Started();
// Finds the next acceptable frame header at or after start (within 4 KiB) and reads its side
// information; false when there is none or its side information is cut off.
bool Mp3FindFrame(Mp3Stream* stream, uint32_t start);
// Decodes the frame found last into the stream's PCM; false when it yields no samples.
bool Mp3DecodeFrame(Mp3Stream* stream);
