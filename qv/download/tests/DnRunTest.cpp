// The start-up download in this process: DownloadStart's own loop drives headless windows that
// wait for the player, the file client talks to the loopback network of the file client's tests
// (manual clock), and an idle hook of the download windows plays the player and the network.
#include "qv/download/Download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/OsReg.h"
#include "base/os/win32/OsWindow.h"
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/tests/InstallStub.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "engine/event/EventTest.h"
#include "net/filecli/FileCli.h"
#include "net/filecli/srv/FcServer.h"
#include "platform/win32/Win32Window.h"
#include "qv/download/DnDlg.h"
#include "qv/download/DnInt.h"
#include "qv/download/DnManifest.h"
#include "qv/download/tests/support/DnManifestFake.h"

namespace {

constexpr uint32_t LOCALHOST = 0x7F000001;
constexpr uint32_t DEP_FILE = 0x11001;
constexpr uint32_t IDLE_LIMIT = 1000;   // far beyond any run below; ends a stuck run

// What the idle hook does and what it saw. The hook is a plain function: it reads this.
struct CRunScript {
    CFcLoopbackNet* net = nullptr;
    uint32_t okId = 0;         // the failure layout's button
    Win32Point labelAt = {};   // a point of the failure text
    Win32Point frameAt = {};   // a pixel of the failure panel's frame
    std::string failureText;   // the text at labelAt once the failure layout showed
    uint32_t framePixel = 0;
    bool clicked = false;
    bool gaveUp = false;
};
CRunScript* s_runScript = nullptr;

// The dependency table image: records {file id, base id, dependencies...}.
std::vector<uint8_t> DnRunTestTable(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint32_t> words = {0};
    for (const auto& record : records) {
        words.insert(words.end(), record.begin(), record.end());
        words.push_back(0);
    }
    std::vector<uint8_t> out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        FcPutU32(out.data() + 4 * i, words[i]);
    return out;
}

std::vector<uint8_t> DnRunTestContent(uint32_t fileId) {
    std::vector<uint8_t> out(3000 + (fileId & 0xFF) * 40);
    uint32_t seed = fileId;
    for (uint8_t& b : out) {
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    return out;
}

AlertCtl* DnRunTestFind(DnDialog* dlg, uint32_t id) {
    for (AlertCtl* control : dlg->m_controls)
        if (control->m_id == id)
            return control;
    return nullptr;
}

void DnRunTestIdle(DnDialog* dlg, uint32_t idleCount) {
    CRunScript& script = *s_runScript;
    if (idleCount >= IDLE_LIMIT) {
        script.gaveUp = true;
        OsWindowDestroy(dlg);
        return;
    }
    AlertCtl* ok = script.okId ? DnRunTestFind(dlg, script.okId) : nullptr;
    if (!ok || script.clicked) {
        script.net->Tick(300);   // lookups, connects, the connection's timer and the clock
        return;
    }
    // The failure layout is up (and painted): read it as the player sees it, then press "OK".
    ASSERT_STREQ(ok->Text(), DnText(DN_TEXT_OK));
    OsHwnd window = OsWindowGetHandle(dlg);
    script.failureText = AlertWindowFindAt(dlg, script.labelAt.x, script.labelAt.y)->Text();
    script.framePixel = Win32WindowReadPixel(window, script.frameAt.x, script.frameAt.y);
    int32_t x = (ok->m_rect.x0 + ok->m_rect.x1) / 2, y = (ok->m_rect.y0 + ok->m_rect.y1) / 2;
    Win32WindowInject(window, WM_LBUTTONDOWN, 1, intptr_t(Win32MakeLong(x, y)));
    Win32WindowInject(window, WM_LBUTTONUP, 0, intptr_t(Win32MakeLong(x, y)));
    script.clicked = true;
}

class DnRun : public testing::Test {
protected:
    void SetUp() override {
        Win32WindowSetHeadless(true);
        DownloadSetUnattended(0);   // the windows wait for the player: the hook answers them
        DownloadSetEnabled(1);
        InstallStubReset();
        // The installer's identity as the program's start-up sets it (the texts are kept).
        static const char* const s_texts[INSTALL_TEXTS] = {"Quelvane", "", "", "", "", "", "", "",
                                                           "",         "", "", "", "", "", ""};
        static const uint8_t s_identifier[INSTALL_IDENTIFIER_BYTES] = {1, 2,  3,  4,  5,  6,  7, 8,
                                                                       9, 10, 11, 12, 13, 14, 15};
        InstallSetIdentity(s_texts, s_identifier);
        DnArchiveSetPath(m_path.c_str());
        ASSERT_EQ(DnArchiveOpen(1), 1);
        m_server = m_net.AddServer(LOCALHOST, FCSRV_PORT_MAIN);
        m_server->SetHello(DEP_FILE, ConstGetProgramFileId());
        FileCliSetTransport(m_net.Transport());
        m_script.net = &m_net;
        s_runScript = &m_script;
        DnDialogSetIdleHook(DnRunTestIdle);
        m_windows = Win32WindowCount();
        // The start-up runs on the main event context, whose steps this thread takes.
        EventTestSetManualSchedule(true);
        EventTestSetQuitProc([] {});
        EventTestReset();
    }
    void TearDown() override {
        EventTestSetQuitProc(nullptr);
        EventTestSetManualSchedule(false);
        EventTestReset();
        DnDialogSetIdleHook(nullptr);
        s_runScript = nullptr;
        FileCliSetTransport(nullptr);
        DnArchiveRelease();
        DnArchiveSetPath(nullptr);
        DownloadSetUnattended(-1);
        InstallStubReset();
        EXPECT_EQ(Win32WindowCount(), m_windows) << "a download window outlived the run";
    }

    // The start-up's download to its end, in the first step of a fresh context as the program
    // runs it; afterwards the context ends (handing back the client context's files) and the
    // file client closes while the loopback network still answers. -1: it never ran.
    int Run(uint32_t notInstalled, uint32_t imageSwitch) {
        DnDialogSetIdleHook(DnRunTestIdle);   // restarts the idle count
        static uint32_t s_args[2];
        static int s_result;
        s_args[0] = notInstalled;
        s_args[1] = imageSwitch;
        s_result = -1;
        EventTestReset();   // the previous run's quit
        EventContextCreate(
            [](const EvtHandlerHdr*, const void*) {
                s_result = DownloadStart(s_args[0], s_args[1], 0, 0, 0);
            },
            0, nullptr, nullptr);
        for (uint32_t i = 0; i < 10 && s_result < 0; ++i)
            Step();
        EventQuit();
        for (uint32_t i = 0; i < 10 && EventTestGetContextCount(); ++i)
            Step();
        EXPECT_EQ(EventTestGetContextCount(), 0u);
        FileCliShutdown();
        return s_result;
    }
    void Step() {
        m_net.Advance(16);
        (void)EventSchedule(ExeTimeGetMs(), 1);
    }

    CExeFileTestDir m_dir;
    std::u16string m_path = m_dir.Path("Qv.dat");
    CFcLoopbackNet m_net;
    CFcServer* m_server = nullptr;
    CRunScript m_script;
    uint32_t m_windows = 0;
};

}   // namespace

// No file server answers (every name resolves to nothing): the window of either copy shows the
// connection failure with its "OK" button, and pressing it ends the start-up.
TEST_F(DnRun, ConnectFailureWaitsForOkThenEnds) {
    struct Case {
        const char* name;
        uint32_t notInstalled;
        uint32_t okId;
        Win32Point labelAt, frameAt;
    };
    const Case cases[] = {
        {"installed copy", 0, 6, {30, 190}, {21, 250}},
        {"installing copy", 1, 4, {40, 170}, {33, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script = CRunScript{};
        m_script.net = &m_net;
        m_script.okId = c.okId;
        m_script.labelAt = c.labelAt;
        m_script.frameAt = c.frameAt;
        EXPECT_EQ(Run(c.notInstalled, 0), 0);
        EXPECT_TRUE(m_script.clicked);
        EXPECT_FALSE(m_script.gaveUp) << "the button did not end the run";
        EXPECT_EQ(m_script.failureText, DnText(DN_TEXT_CONNECT_FAILED));
        EXPECT_EQ(m_script.framePixel, DN_COLOUR_PANEL & 0xFFFFFF);
        EXPECT_EQ(Win32WindowCount(), m_windows);
        EXPECT_FALSE(m_net.m_lookups.empty());
    }
}

// The servers announce this build's program: the installed copy fetches the start-up manifest
// with its dependencies and stores it. Without the image switch its window stays up for the
// game's interface and the start-up goes on; with it every file of the table is fetched and the
// program ends.
TEST_F(DnRun, InstalledCopyStoresTheManifestThenGoesOn) {
    const std::vector<std::vector<uint32_t>> table = {
        {0x13001, 0x3001, 0x3010}, {0x13002, 0x3002}, {0x13003, 0x3003},
        {0x13010, 0x3010},         {0x13099, 0x3099},
    };
    m_net.SetLookup(0, {LOCALHOST});
    m_server->AddFile(DEP_FILE, DnRunTestTable(table));
    for (const std::vector<uint32_t>& record : table)
        m_server->AddFile(record[0], DnRunTestContent(record[0]));
    CDnManifestFake manifests;
    manifests.manifests[0] = {0x3001, 0x3002, 0x3003};

    struct Case {
        uint32_t imageSwitch;
        int want;
        uint32_t windowsLeft;
        bool beyondManifest;
    };
    for (const Case& c : {Case{0, 1, 1, false}, Case{1, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "image switch " << c.imageSwitch);
        m_script = CRunScript{};
        m_script.net = &m_net;
        EXPECT_EQ(Run(0, c.imageSwitch), c.want);
        EXPECT_FALSE(m_script.gaveUp);
        EXPECT_EQ(Win32WindowCount(), m_windows + c.windowsLeft);
        DownloadCloseDialog();
        ExeArchive* archive = DnArchiveGetInterface();
        for (uint32_t fileId : {0x13001u, 0x13002u, 0x13003u, 0x13010u})
            EXPECT_TRUE(ExeArchiveFileExists(archive, fileId, 0)) << std::hex << fileId;
        EXPECT_EQ(ExeArchiveFileExists(archive, 0x13099, 0), c.beyondManifest);
    }
}

// Nobody can watch, and the server takes the connection but never answers: the start-up fails
// once nothing has moved for the stall limit, instead of waiting for ever.
TEST_F(DnRun, UnattendedStartUpWithoutProgressFailsAfterTheStallLimit) {
    m_net.SetLookup(0, {LOCALHOST});
    m_server->m_faults = FC_SERVER_FAULT_SILENT;
    DownloadSetUnattended(1);
    DnRunSetStallLimit(6000);
    DnClearFailure();
    EXPECT_EQ(Run(0, 0), 0);
    EXPECT_FALSE(m_script.gaveUp);
    EXPECT_TRUE(DownloadFailed());
    EXPECT_FALSE(m_net.m_connects.empty());
    DnRunSetStallLimit(0);
    DnClearFailure();
}

// Nobody can insert a disc without a display: the prompt ends the disc install at once, since
// its "OK" would only ask again, and the start-up fails.
TEST_F(DnRun, UnattendedDiscPromptEndsTheInstall) {
    char16_t key[128] = u"Software\\Tolmarch\\";
    StrAppend(key, ProductGetName(), 128);
    OsRegKey reg = OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, key, OS_REG_KEY_ALL_ACCESS);
    const std::u16string source = m_dir.Path("disc\\setup");   // no "..\CDROM.ini" there
    OsRegSetString(reg, u"CD", source.c_str());
    OsRegCloseKey(reg);
    char16_t cd[260];
    InstallGetCdPath(cd, 260);
    ASSERT_EQ(std::u16string(cd), source);
    DownloadSetUnattended(1);
    DnClearFailure();
    EXPECT_EQ(DnDiscInstall(), 0);
    EXPECT_TRUE(DownloadFailed());
    EXPECT_EQ(Win32WindowCount(), m_windows);
    DnClearFailure();
}
