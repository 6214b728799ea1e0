// qv/ui/controls/tests/UiCtlTestFixture.h: the product controls' test fixture: the drawing
// fixture with art files that are all missing (placeholders draw), the built-in font, texts
// decoded at once, and an 800 by 600 parent window for the controls under test.
#pragma once
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "base/testing/TestFiles.h"

class UiCtlTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
    }

    FrameId m_parent = 0;
};
