// qv/ui/game/charcreate/tests/e2e/CrLookSoft.h: character creation drawn on the software device
// with the realm's art, forms and character pieces: the fixture of the look pages' golden test and
// of the creation benchmark. It deals the creation context's random numbers from a counter, asks
// no server for anything and has no starter items: the look alone.
#pragma once
#include "qv/ui/char/tests/e2e/CharSoft.h"

struct CrContext;
struct CrContextProcs;

class CrLookSoftTest : public CharSoftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The live cells of the appearance group, counted; each is told to show every piece, as the
    // cells themselves do.
    static uint32_t ShowWholeCells(FrameId group);

    static const CrContextProcs* ContextProcs();
    static inline uint32_t s_random;

    // A context of chapter 1 and profession 2, for pages made on their own.
    CrContext* m_ctx = nullptr;
};
