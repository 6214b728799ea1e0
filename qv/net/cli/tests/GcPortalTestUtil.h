// qv/net/cli/tests/GcPortalTestUtil.h: the client fixture with the fake portal library stored in
// the scratch archive as the portal image and written into the test's own folder.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qv/net/fakeportal/FakePortal.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "qv/net/cli/win32/GcPortal.h"

class GcPortalTest : public GcClientTest {
protected:
    void SetUp() override {
        GcClientTest::SetUp();
        GcPortalTestSetFolder(m_dir.Path("").c_str());
    }

    void TearDown() override {
        if (EventTestGetContextCount())
            Call([] { GcPortalUnload(); });
        else
            GcPortalUnload();
        GcPortalTestSetFolder(nullptr);
        GcClientTest::TearDown();
    }

    static const std::vector<uint8_t>& FakeImage() {
        static const std::vector<uint8_t> s_image = [] {
            std::ifstream in(QV_FAKE_PORTAL_PATH, std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }();
        return s_image;
    }

    static void WriteImage(const std::vector<uint8_t>& image) {
        HFile file = FileOpenIdEx(nullptr, GC_PORTAL_IMAGE_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, image.data(), uint32_t(image.size())));
        HandleRelease(file);
    }

    static FFakePortalControl Control() {
        auto control =
            reinterpret_cast<FFakePortalControl>(GcPortalTestGetProc("FakePortalControl"));
        EXPECT_NE(control, nullptr);
        return control;
    }

    static std::string FakeLog() {
        std::string log(FAKE_PORTAL_LOG_CHARS, '\0');
        if (FFakePortalControl control = Control())
            control(1, 0, log.data());
        log.resize(strlen(log.c_str()));
        return log;
    }

    static void SetScript(const FakePortalScript& script) {
        if (FFakePortalControl control = Control())
            control(0, 0, const_cast<FakePortalScript*>(&script));
    }

    // Sends a notification through the library to the handler it holds.
    static void Notify(uint32_t code, PortalNotifyRecord* record) {
        if (FFakePortalControl control = Control())
            control(2, code, record);
    }

    static FakePortalScript OneAccountScript() {
        FakePortalScript script = {};
        script.accountCount = 1;
        const std::u16string name = u"Game One";
        name.copy(script.accountNames[0], name.size());
        for (uint8_t i = 0; i < 16; ++i) {
            script.token[i] = uint8_t(0xA0 + i);
            script.userId[i] = uint8_t(0x10 + i);
        }
        return script;
    }

    // The layer against the loopback servers, with the fake library loaded and its handler
    // registered (a portal login registers it).
    void StartPortalClient() {
        WriteImage(FakeImage());
        StartClient();
        ASSERT_TRUE(WaitAuthCurrent());
        Call([] {
            bool needsElevation = false;
            ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
        });
    }
};
