// MP3 sound data: {u16 seek offset, data}. Decodes it frame by frame, seeks and decodes again,
// decodes it whole with its header's lead and trail, and streams it looping.
#include <cstdint>
#include <vector>

#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/mp3/Mp3.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(mp3)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    Mp3Startup();
    CFuzzInput in(data, size);
    uint32_t seek = in.U16();
    std::vector<uint8_t> mp3 = in.Rest();
    static Mp3Stream s_stream;
    static CSndMp3Decode s_decode;
    static CSndMp3Stream s_ring;
    const uint32_t bytes = uint32_t(mp3.size());
    std::vector<uint8_t> pcm(4608);
    if (Mp3Open(&s_stream, mp3.data(), bytes, nullptr)) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 16; ++i) {
                uint8_t* p = pcm.data();
                uint32_t left = uint32_t(pcm.size());
                if (Mp3Decode(&s_stream, &p, &left) <= 0)
                    break;
            }
            s_stream.nextPos = int32_t(seek % (bytes + 1));
        }
    }
    if (s_decode.Open(mp3.data(), bytes)) {
        while (s_decode.Produce()) {
        }
    }
    // A looping stream, a few chunks at a time (a whole ring would be hundreds of frames).
    if (s_ring.Open(mp3.data(), bytes, true)) {
        std::vector<uint8_t> chunks(s_ring.ChunkBytes() * 3);
        uint32_t written;
        for (int i = 0; i < 3 && s_ring.Read(chunks.data(), uint32_t(chunks.size()), &written);
             ++i) {
        }
    }
    return 0;
}
