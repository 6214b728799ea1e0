// The MP3 side of the sound system's decode tasks, apart from the device: the optional "AMP"
// header of sound data, the choice between decoding whole and streaming, a whole decode with
// its lead and trail trimmed, and a stream that refills a ring buffer in whole chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound/mp3/Mp3.h"

enum : uint32_t {
    SND_AMP_HEADER_BYTES = 11,
    SND_STREAM_CHUNKS = 152,   // chunks in a stream's ring buffer
    SND_STREAM_GUARD = 32,     // bytes kept free before the play position
    SND_DECODE_CHUNK = 4608,   // bytes one whole-decode step adds
    SND_STREAM_WHOLE_LIMIT = 0x40000,
};

// With the header: header := {lead, trail}, the data and count move past it, true. Otherwise
// {0, 0} and false.
bool SndParseAmpHeader(const uint8_t** data, uint32_t* bytes, uint32_t header[2]);
// Whether data of this size and header is streamed rather than decoded whole; loops: the sound
// loops (SND_FLAG_LOOPING or SND_FLAG_TIMED_LOOP).
bool SndShouldStream(const uint8_t* data, uint32_t bytes, bool loops);

// A whole decode: Produce until it returns false, then Output holds the trimmed PCM (empty when
// the data had none, or when lead and trail take all of it).
class CSndMp3Decode {
public:
    [[nodiscard]] bool Open(const uint8_t* data, uint32_t bytes);
    bool Produce();
    const Mp3Format& Format() const { return m_format; }
    const std::vector<uint8_t>& Output() const { return m_output; }

private:
    void Trim();

    Mp3Stream m_stream;
    Mp3Format m_format = {};
    std::vector<uint8_t> m_output;
    uint32_t m_lead = 0;
    uint32_t m_trail = 0;
};

// A stream over the whole data, the header included; a looping one starts over at its end.
class CSndMp3Stream {
public:
    [[nodiscard]] bool Open(const uint8_t* data, uint32_t bytes, bool loops);
    const Mp3Format& Format() const { return m_format; }
    uint32_t ChunkBytes() const { return m_chunk; }
    uint32_t BufferBytes() const { return m_chunk * SND_STREAM_CHUNKS; }
    uint32_t WritePosition() const { return m_write; }

    // Fills dest: true while more data follows. At the end the rest of dest is zeroed.
    bool Read(uint8_t* dest, uint32_t bytes, uint32_t* written);
    // Fills the whole ring (the first fill of the buffer); false when the data ended in it.
    bool Fill(uint8_t* ring);
    // One refill of ring before the play position: the bytes written (whole chunks), with
    // *more false once the data has ended and the write reached the ring's end.
    uint32_t Refill(uint8_t* ring, uint32_t play, bool* more);

private:
    Mp3Stream m_stream;
    Mp3Format m_format = {};
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    bool m_loops = false;
    uint32_t m_chunk = 0;
    uint32_t m_write = 0;
};
