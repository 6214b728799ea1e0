// qv/ui/controls/tests/UiCtlTestFixture.h: the product controls' test fixture: the drawing
// fixture with art files that are all missing (placeholders draw), the built-in font, texts
// decoded at once, and an 800 by 600 parent window for the controls under test.
#pragma once
#include <string>
#include <vector>

#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "base/testing/TestFiles.h"
#include "qv/ui/Ui.h"

// The pages the shell is asked to open (UI_MSG_URL_OPEN) from now on, oldest first, as a frame
// under the root hears them.
inline std::vector<std::string>& UiCtlTestListenForUrls() {
    static std::vector<std::string> s_urls;
    s_urls.clear();
    const FrameId listener = FrameCreate(
        FRAME_ID_ROOT, 0, 0,
        [](const FrameMsgHdr* hdr, void* payload, void* out) {
            if (hdr->msgId == UI_MSG_URL_OPEN)
                s_urls.emplace_back(static_cast<const char*>(payload));
            return FrameDefProc(hdr, payload, out);
        },
        nullptr, nullptr);
    FrameMsgRegister(listener, UI_MSG_URL_OPEN);
    return s_urls;
}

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
