// qv/ui/controls/tests/DnStatScript.h: the downloader and connection as a test scripts them for
// the download displays: what they answer, and counts of the calls that change their state.
#pragma once
#include <cstdint>

#include "qv/ui/controls/DnStat.h"

struct DnStatScript {
    // Answers.
    bool pending = false;
    uint32_t bytes = 0;   // the byte counter
    uint32_t counter = 1, percent = 0, state = 0, rate = 0;
    int32_t filesLeft = -1;
    uint32_t ping = 0, averagePing = 0;
    ExeAddr server = {};
    // Calls.
    uint32_t cancels = 0, prefetches = 0, begins = 0, ends = 0;
    uint32_t lastLoadingScreen = 0, lastDisplay = 0;

    static DnStatScript& Get() {
        static DnStatScript s_script;
        return s_script;
    }
    // Installs a fresh script as the displays' source; Remove restores the real one.
    static DnStatScript& Install() {
        Get() = DnStatScript{};
        static const DnStatSource s_source = {
            [] { ++Get().cancels; },
            [] { ++Get().prefetches; },
            [] { return Get().pending; },
            [](uint32_t* bytes) { *bytes = Get().bytes; },
            [](uint32_t* counter, uint32_t* percent, uint32_t* value, uint32_t* state,
               uint32_t* bytes, uint32_t* rate, int32_t* filesLeft) {
                const DnStatScript& s = Get();
                *counter = s.counter;
                if (percent)
                    *percent = s.percent;
                if (value)
                    *value = s.percent * 4096 / 100;
                *state = s.state;
                *bytes = s.bytes;
                *rate = s.rate;
                *filesLeft = s.filesLeft;
            },
            [](uint32_t loadingScreen, uint32_t display) {
                DnStatScript& s = Get();
                ++s.begins;
                s.lastLoadingScreen = loadingScreen;
                s.lastDisplay = display;
            },
            [] { ++Get().ends; },
            [](uint32_t* latest, uint32_t* average) {
                *latest = Get().ping;
                *average = Get().averagePing;
            },
            [](ExeAddr* out) { *out = Get().server; },
        };
        DnStatSetSource(&s_source);
        return Get();
    }
    static void Remove() { DnStatSetSource(nullptr); }
};
