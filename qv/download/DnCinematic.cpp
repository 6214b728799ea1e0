// The cinematic mode flag: set by the cinematic client, read by the downloader.
#include "qv/download/Download.h"

namespace {
uint32_t s_cinematicMode;   // main event context thread only
}   // namespace

void DnSetCinematicMode(uint32_t on) {
    s_cinematicMode = on ? 1 : 0;
}

uint32_t DnGetCinematicMode() {
    return s_cinematicMode;
}
