// qv/ui/game/charcreate/tests/e2e/CrLookSoft.h: character creation drawn on the software device
// with the realm's art, forms and character pieces: the fixture of the look pages' golden test and
// of the creation benchmark. It deals the creation context's random numbers from a counter, asks
// no server for anything and has no starter items: the look alone.
#pragma once
#include "base/rtl/tests/support/RandFake.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/char/tests/e2e/CharSoft.h"

struct CrContext;

class CrLookSoftTest : public CharSoftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The live cells of the appearance group, counted; each is told to show every piece, as the
    // cells themselves do.
    static uint32_t ShowWholeCells(FrameId group);

    // The random numbers dealt: the golden constant times a counter from 0.
    struct Random : CRandFake {
        uint32_t RandUnsigned() override { return count++ * 0x9E3779B9u; }
        uint32_t count = 0;
    };
    // Asked for nothing, the neighbours answer as the fakes do; the clock stands still.
    struct Clock : CEventFake {
        Clock() { now = 10000; }
    };
    Clock m_clock;
    Random m_random;
    CCharCliFake m_chars;
    CItemCliFake m_items;
    CSndFake m_sound;
    CPrefFake m_pref;

    // A context of chapter 1 and profession 2, for pages made on their own.
    CrContext* m_ctx = nullptr;
};
