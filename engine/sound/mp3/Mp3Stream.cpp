// The stream interface over the frame decoder: open, decode frame by frame, restart and seek.
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/sound/mp3/Mp3.h"
#include "engine/sound/mp3/Mp3Int.h"

bool Mp3Open(Mp3Stream* stream, const void* data, uint32_t bytes, Mp3Format* format) {
    ASSERT_TEXT(Mp3Started(), "s_mp3Started");
    std::memset(stream, 0, sizeof *stream);
    stream->data = static_cast<const uint8_t*>(data);
    stream->bytes = data ? bytes : 0;
    if (!Mp3FindFrame(stream, 0))
        return false;
    stream->streamChannels = stream->header.mode == 3 ? 1 : 2;
    stream->nextPos = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = stream->streamChannels;
        format->samplesPerSec = stream->sampleRate;
        format->avgBytesPerSec = stream->sampleRate * stream->streamChannels * 2;
        format->blockAlign = uint16_t(stream->streamChannels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return true;
}

int Mp3Decode(Mp3Stream* stream, uint8_t** dst, uint32_t* dstBytes) {
    ASSERT_TEXT(Mp3Started(), "s_mp3Started");
    ASSERT_TEXT(stream, "mp");
    ASSERT_TEXT(dst, "dstPtr");
    ASSERT_TEXT(dstBytes, "dstBytes");
    stream->pcmBegin = 0;
    stream->pcmEnd = 0;
    uint32_t start = stream->readPos;
    if (stream->nextPos >= 0) {
        // A new position: what the reservoir holds belongs to other frames.
        start = uint32_t(stream->nextPos);
        stream->resFill = 0;
        stream->resBitPos = 0;
    }
    for (;;) {
        if (!Mp3FindFrame(stream, start))
            return 0;
        stream->nextPos = -1;
        // A frame whose main data lies before what the reservoir holds (the first frames after a
        // cut or a seek) is passed over: play resumes at the next whole frame.
        if (Mp3DecodeFrame(stream))
            break;
        start = stream->readPos;
    }
    uint32_t bytes = (stream->pcmEnd - stream->pcmBegin) * 2;
    if (*dstBytes < bytes)
        return -2;
    std::memcpy(*dst, stream->pcm + stream->pcmBegin, bytes);
    *dst += bytes;
    *dstBytes -= bytes;
    stream->pcmBegin = stream->pcmEnd;
    return bytes ? 1 : 0;
}

uint32_t Mp3FrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample) {
    ASSERT_TEXT(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERT_TEXT(bytesPerSample == 2, "bytesPerSample == 2");
    return (sampleRate < 32000 ? 576u : 1152u) * channels * bytesPerSample;
}
