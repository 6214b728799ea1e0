// qv/ui/char/tests/e2e/CharSoft.h: the screens before the game drawn by the render cycle on the
// software device with the realm's art and the realm's character pieces, as a client stores them
// when they arrive, and read back headless. CharSoftTest holds what every such screen needs: the
// archive of pieces, a listener frame that clears the screen before the frames draw and ends each
// device frame after them (so that the pieces' textures and materials load, as in the program).
// CharSelectSoftTest adds character select's selector with eight live portraits.
#pragma once
#include <memory>
#include <vector>

#include "base/testing/Testing.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"

class CharSelectModel;

class CharSoftTest : public UiArtSoftTest {
protected:
    static constexpr uint32_t kClear = 0xFF283038;

    void SetUp() override;
    void TearDown() override;

    // Frames of 16 ms; the top-left corner is read back at the end of the last render.
    std::vector<uint32_t> RenderFrames(Coord2u capture, uint32_t frames);
    // One frame of `ms`, read back nowhere.
    void Frame(uint32_t ms);
    // Frame and step of the models that no frame owns (none here; the selector's fixture has
    // its own), run before each render.
    virtual void StepModels(float seconds) { (void)seconds; }

    std::unique_ptr<CTestDefaultArchive> m_archive;

private:
    void Listen();

    FrameId m_listener = 0;
    Coord2u m_captureSize = {0, 0};
    std::vector<uint32_t> m_pixels;
};

class CharSelectSoftTest : public CharSoftTest {
protected:
    static constexpr uint32_t kCards = 8;

    void TearDown() override;
    void StepModels(float seconds) override;

    // The selector across the screen's lower part, as character select's form places it, with
    // one card for each of eight of the realm's characters (its two, in turn), the first chosen.
    FrameId MakeSelector();
    // The cards on the carousel's visible part: each draws a portrait every frame.
    uint32_t VisibleCards() const;

    FrameId m_selector = 0;
    std::vector<CharSelectModel*> m_models;   // one reference each, as the pregame scene holds
    // The light the pregame scene would give the characters: without one they draw black.
    HHandle m_light = nullptr;
};
