// Stand-in for the outside music library: it records its calls and answers as absent.
#include "engine/sound/SndInt.h"
#include "platform/stub/Stub.h"

uint32_t SndArtistryStart(const uint32_t params[6]) {
    StubRecordf("SndArtistryStart", "%u", params[0]);
    return 0;
}

void SndArtistryStop(uint32_t instance) {}

int32_t SndArtistryGetVolume(uint32_t instance) {
    return 0;
}

HDecodeTask SndDecodeStartMusic(uint32_t instance) {
    return nullptr;
}

int32_t SndMusicLibraryState() {
    return 0;
}
