// engine/sound/tests/fake/FakeArtistry.h: a scripted stand-in for the outside music library, built
// as a shared object that the tests copy as "mw_Quelvane.dll" into a scratch folder the registry
// names. Its music is a ramp of 16-bit mono samples at 22,050 Hz (0, 1, 2, ... wrapping).
#pragma once
#include <cstdint>

struct FakeArtistryScript {
    bool failInitialize = false;
    bool failStart = false;
    bool failFormat = false;
    bool noData = false;      // every data call gives 0 bytes
    bool claimMore = false;   // every data call writes what was asked and claims 100 bytes more
    int32_t volume = 0;       // the piece's volume offset (mB)
};

struct FakeArtistryLog {
    uint32_t initialize, destroy, start, stop, getFormat, getData, getVolume;
    uint32_t params[6];   // the record of the last start
};

// Exported as "FakeArtistryControl": op 0 sets the script (arg = const FakeArtistryScript*) and
// clears the log; op 1 copies the log into arg (FakeArtistryLog*).
extern "C" using FFakeArtistryControl = void(*)(uint32_t op, void* arg);
