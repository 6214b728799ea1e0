// qv/ui/controls/DnStat.h: two small HUD frames: "DnStat", a 16 x 16 icon that shows while data
// files download in the background (or just arrived), coloured by the game connection's latency
// and explained in its tooltip, and "StClock", the time of day as the player chose it. Also the
// downloader and connection calls behind every download display (the indicator, the loading
// screen), which tests script. Main event context thread.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"
#include "engine/frame/Frame.h"

uint32_t DnStatProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Whether the indicator may show: the root frame allows it, the Game frame forbids it while a map
// loads. Forbidding it ends the background display it began.
void DnStatAllow(uint32_t allowed);

// Value preference "ClockMode": 1 the local time, 2 the server's time, anything else no clock.
constexpr uint32_t STCLOCK_PREF_MODE = 40;
uint32_t StClockProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The indicator's tooltip: what it knows when the text is made, the coded text (null: no tip) and
// the latency image it picks (DNSTAT_ICON_NONE without a ping).
constexpr uint32_t DNSTAT_ICON_NONE = 3;
struct DnStatTipFacts {
    uint32_t framesPerSecond;
    uint32_t ping;          // ms
    uint32_t averagePing;   // ms
    ExeAddr server;         // family 0 while the game server is not known
    uint32_t bytes;         // received since the display began
};
const char16_t* DnStatBuildTip(const DnStatTipFacts& facts, uint32_t* icon);

// The calls behind the download displays. Null restores the downloader's and the connection's own.
struct DnStatSource {
    void (*cancelAll)();
    void (*restartPrefetch)();
    bool (*hasPending)();
    void (*getBytes)(uint32_t* bytes);
    void (*getProgress)(uint32_t* counter, uint32_t* percent, uint32_t* value, uint32_t* state,
                        uint32_t* bytes, uint32_t* rate, int32_t* filesLeft);
    void (*beginDisplay)(uint32_t loadingScreen, uint32_t display);
    void (*endDisplay)();
    void (*getPing)(uint32_t* latest, uint32_t* average);
    void (*getServer)(ExeAddr* out);
};
void DnStatSetSource(const DnStatSource* source);
// The game server's address as the displays show it (the dotted address, at most
// DNSTAT_ADDRESS_CHARS with the terminator); false while the server is not known.
constexpr uint32_t DNSTAT_ADDRESS_CHARS = 32;
bool DnStatServerText(const ExeAddr& server, char16_t text[DNSTAT_ADDRESS_CHARS]);
const DnStatSource& DnStatGetSource();
