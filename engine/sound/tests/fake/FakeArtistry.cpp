// The scripted stand-in for the outside music library (FakeArtistry.h).
#include "engine/sound/tests/fake/FakeArtistry.h"

#include <cstring>

// C linkage keeps the exported names unmangled and default visibility keeps them in the dynamic
// symbol table, so a lookup by plain name finds them.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#pragma pack(push, 2)
// Packed to 2 bytes the record is 18 bytes long; natural alignment would pad it to 20.
struct WaveFormat {
    uint16_t formatTag, channels;
    uint32_t samplesPerSec, avgBytesPerSec;
    uint16_t blockAlign, bitsPerSample, extraSize;
};
#pragma pack(pop)

FakeArtistryScript s_script = {};
FakeArtistryLog s_log = {};
uint16_t s_next = 0;   // the ramp's next sample
// True while the high byte of a sample, held in s_pending, is still owed to the next data call.
bool s_oddByte = false;
uint8_t s_pending = 0;

}   // namespace

FAKE_EXPORT void FakeArtistryControl(uint32_t op, void* arg) {
    if (op == 0) {
        s_script = *static_cast<const FakeArtistryScript*>(arg);
        // Only the log is cleared here; the ramp's position stays until ArtistryStart rewinds it.
        s_log = {};
    } else {
        *static_cast<FakeArtistryLog*>(arg) = s_log;
    }
}

FAKE_EXPORT int32_t ArtistryInitialize() {
    ++s_log.initialize;
    return s_script.failInitialize ? 0 : 1;
}

FAKE_EXPORT void ArtistryDestroy() {
    ++s_log.destroy;
}

FAKE_EXPORT void ArtistrySetLogging() {}

FAKE_EXPORT int32_t ArtistryStart(const uint32_t* params) {
    ++s_log.start;
    std::memcpy(s_log.params, params, sizeof s_log.params);
    s_next = 0;
    s_oddByte = false;
    return s_script.failStart ? 0 : 1;
}

FAKE_EXPORT void ArtistryStop() {
    ++s_log.stop;
}

FAKE_EXPORT int32_t ArtistryGetFormat(WaveFormat* format) {
    ++s_log.getFormat;
    if (s_script.failFormat)
        return 0;
    *format = {1, 1, 22050, 44100, 2, 16, 0};
    return 1;
}

FAKE_EXPORT uint32_t ArtistryGetData(uint8_t* dest, uint32_t bytes) {
    ++s_log.getData;
    if (s_script.noData)
        return 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        // Low byte first, and a sample may straddle two calls: after a start, a request for 3
        // bytes gives 0, 0, 1 and the next call opens with the 0 that completes sample 1.
        if (!s_oddByte) {
            s_pending = uint8_t(s_next >> 8);
            dest[i] = uint8_t(s_next++);
        } else {
            dest[i] = s_pending;
        }
        s_oddByte = !s_oddByte;
    }
    return s_script.claimMore ? bytes + 100 : bytes;
}

FAKE_EXPORT int32_t ArtistryGetVolume(uint32_t instance) {
    ++s_log.getVolume;
    return s_script.volume;
}
