#include "engine/sound/SndDecodeMp3.h"

#include <cstddef>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

bool SndParseAmpHeader(const uint8_t** data, uint32_t* bytes, uint32_t header[2]) {
    ASSERT_TEXT(bytes, "srcBytes");
    // An empty file may come without a pointer.
    ASSERT_TEXT(data && (*data || !*bytes), "srcPtr");
    ASSERT_TEXT(header, "header");
    const uint8_t* p = *data;
    if (*bytes <= 10 || p[0] != 'A' || p[1] != 'M' || p[2] != 'P') {
        header[0] = header[1] = 0;
        return false;
    }
    // A header cut short after its letters claims nothing.
    if (*bytes < SND_AMP_HEADER_BYTES) {
        header[0] = header[1] = 0;
        *data += *bytes;
        *bytes = 0;
        return true;
    }
    header[0] = BytesGetLe32(p + 3);
    header[1] = BytesGetLe32(p + 7);
    *data += SND_AMP_HEADER_BYTES;
    *bytes -= SND_AMP_HEADER_BYTES;
    return true;
}

bool SndShouldStream(const uint8_t* data, uint32_t bytes, bool loops) {
    if (bytes <= SND_STREAM_WHOLE_LIMIT)
        return false;
    uint32_t header[2];
    bool has = SndParseAmpHeader(&data, &bytes, header);
    if (!has || (header[0] == 0 && header[1] == 0))
        return true;
    // A seamless loop needs the whole trimmed data.
    return !loops;
}

bool CSndMp3Decode::Open(const uint8_t* data, uint32_t bytes) {
    uint32_t header[2];
    SndParseAmpHeader(&data, &bytes, header);
    m_lead = header[0];
    m_trail = header[1];
    m_output.clear();
    // The decoder starts after the header, so lead bytes that look like a frame header cannot
    // swallow the first frame.
    if (!Mp3Open(&m_stream, data, bytes, &m_format))
        return false;
    m_output.reserve(bytes < 0x1000000 / 16 ? size_t(bytes) * 16 : 0x1000000);
    return true;
}

bool CSndMp3Decode::Produce() {
    size_t size = m_output.size();
    m_output.resize(size + SND_DECODE_CHUNK);
    uint8_t* dst = m_output.data() + size;
    uint32_t left = SND_DECODE_CHUNK;
    int r = Mp3Decode(&m_stream, &dst, &left);
    m_output.resize(size + SND_DECODE_CHUNK - left);
    if (r > 0)
        return true;
    Trim();
    return false;
}

void CSndMp3Decode::Trim() {
    // Lead and trail count 16-bit values; in a stereo stream an odd count would move the right
    // channel into the left one, so each rounds down to whole sample frames.
    uint32_t block = m_format.blockAlign ? m_format.blockAlign : 2;
    uint64_t lead = uint64_t(m_lead) * 2 / block * block;
    uint64_t trail = uint64_t(m_trail) * 2 / block * block;
    if (lead + trail == 0)
        return;
    if (lead + trail >= m_output.size()) {
        m_output.clear();
        return;
    }
    m_output.erase(m_output.begin(), m_output.begin() + std::ptrdiff_t(lead));
    m_output.resize(m_output.size() - size_t(trail));
}

bool CSndMp3Stream::Open(const uint8_t* data, uint32_t bytes, bool loops) {
    uint32_t header[2];
    SndParseAmpHeader(&data, &bytes, header);
    m_data = data;
    m_bytes = bytes;
    m_loops = loops;
    m_write = 0;
    if (!Mp3Open(&m_stream, m_data, m_bytes, &m_format))
        return false;
    m_chunk = Mp3FrameBytes(m_format.samplesPerSec, m_format.channels, 2);
    return true;
}

bool CSndMp3Stream::Read(uint8_t* dest, uint32_t bytes, uint32_t* written) {
    ASSERT_TEXT(dest, "dest");
    *written = bytes;
    uint8_t* p = dest;
    uint32_t left = bytes;
    bool producedSinceOpen = true;
    while (left) {
        int r = Mp3Decode(&m_stream, &p, &left);
        if (r > 0) {
            producedSinceOpen = true;
            continue;
        }
        // The end: a looping sound starts over, unless the data it starts over on yields
        // nothing, which would otherwise reopen it for ever.
        if (r == 0 && m_loops && producedSinceOpen &&
            Mp3Open(&m_stream, m_data, m_bytes, nullptr)) {
            producedSinceOpen = false;
            continue;
        }
        std::memset(p, 0, left);
        return false;
    }
    return true;
}

bool CSndMp3Stream::Fill(uint8_t* ring) {
    uint32_t written;
    m_write = 0;
    return Read(ring, BufferBytes(), &written);
}

uint32_t CSndMp3Stream::Refill(uint8_t* ring, uint32_t play, bool* more) {
    *more = true;
    uint32_t size = BufferBytes();
    if (play >= size)
        return 0;
    uint32_t space = play >= m_write ? play - m_write : play + size - m_write;
    if (space <= m_chunk + SND_STREAM_GUARD)
        return 0;
    uint32_t n = space - SND_STREAM_GUARD;
    n -= n % m_chunk;
    if (n == 0 || n > size)
        return 0;
    // The span may wrap at the ring's end: two parts.
    uint32_t first = n < size - m_write ? n : size - m_write;
    uint32_t written;
    bool data = Read(ring + m_write, first, &written);
    if (data && n > first)
        data = Read(ring, n - first, &written);
    else if (n > first)
        std::memset(ring, 0, n - first);
    if (data || m_write + n < size) {
        m_write = (m_write + n) % size;
        return n;
    }
    // The data has ended and the write reached the ring's end: the buffer plays out once more.
    *more = false;
    return n;
}
