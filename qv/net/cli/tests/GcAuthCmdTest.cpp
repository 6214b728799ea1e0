// The machine id kept in the data archive: renewed when the computer name changed, but only
// while the stored record was renewed at most twice.
#include <gtest/gtest.h>

#include <cstring>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/File.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"

namespace {

// Checks the stored machine id against a scratch data archive, and a repeated hello against the
// loopback server. The fixture makes its archive the default one, so that the tested code and the
// Write and Read helpers reach the same stored record of id, renewal count and computer name hash.
// The id is also remembered in memory, and each case must therefore store its record first, reset
// the remembered id and only then ask for it.
struct MachineRecord {
    uint8_t id[16];
    uint32_t count;
    uint32_t hash;
};
static_assert(sizeof(MachineRecord) == 24);

class GcMachineId : public testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.Path("Qv.dat");
        m_archive =
            FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        FileSetDefaultArchive(m_archive);
        // Forgets an id remembered from an earlier test, which would otherwise hide the record in
        // this archive.
        GcAuthTestResetMachineId();
    }
    void TearDown() override {
        GcAuthTestResetMachineId();
        // Must come before the release, because the check needs the archive behind the handle.
        EXPECT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(m_archive))));
        HandleRelease(m_archive);
    }
    static void Write(const MachineRecord& record) {
        HFile file = FileOpenIdEx(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM,
                                  FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, &record, sizeof record));
        HandleRelease(file);
    }
    static bool Read(MachineRecord* record) {
        HFile file = FileOpenIdEx(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM,
                                  FILE_OPEN_READ, nullptr);
        if (!file)
            return false;
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        // A record of another length counts as unreadable, so a partly written one fails the
        // caller's assertion.
        bool ok = data && bytes == sizeof *record;
        if (ok)
            memcpy(record, data, sizeof *record);
        if (data)
            FileUnlock(file, data);
        HandleRelease(file);
        return ok;
    }

    CExeFileTestDir m_dir;
    std::u16string m_path;
    HArchive m_archive = nullptr;
};

}   // namespace

TEST_F(GcMachineId, RenewedForAnotherComputerOnlyWhileCountIsAtMostTwo) {
    char16_t name[256];
    OsGetComputerName(256, name);
    const uint32_t hash = StrHashI(name);
    struct Case {
        const char* what;
        bool stored;
        uint32_t count;
        uint32_t storedHash;
        bool kept;
        uint32_t countAfter;
    };
    // The value hash + 1 stands for another computer's name. With count 2 the id is renewed and
    // the count becomes 3; with count 3 the foreign record is kept, so renewing stops there. With
    // nothing stored the first record starts at 1.
    for (const Case& c :
         {Case{"none stored", false, 0, 0, false, 1}, Case{"same computer", true, 1, hash, true, 1},
          Case{"other computer, count 2", true, 2, hash + 1, false, 3},
          Case{"other computer, count 3", true, 3, hash + 1, true, 3}}) {
        SCOPED_TRACE(c.what);
        (void)FileDeleteId(nullptr, GC_MACHINE_ID_FILE_ID);
        MachineRecord stored{};
        memset(stored.id, 0x42, 16);
        stored.count = c.count;
        stored.hash = c.storedHash;
        if (c.stored)
            Write(stored);
        GcAuthTestResetMachineId();
        uint8_t id[16];
        GcGetMachineId(id);
        uint8_t again[16];
        GcGetMachineId(again);   // made once per run
        EXPECT_EQ(memcmp(id, again, 16), 0);
        EXPECT_EQ(memcmp(id, stored.id, 16) == 0, c.kept);
        MachineRecord after{};
        ASSERT_TRUE(Read(&after));
        EXPECT_EQ(after.count, c.countAfter);
        EXPECT_EQ(memcmp(after.id, id, 16), 0);
        // The hash is checked for renewed records alone: in the last case the kept record was
        // stored with the foreign hash.
        if (!c.kept) {
            EXPECT_EQ(after.hash, hash);
        }
    }
}

// The first hello starts the connection's opening commands. The second brings a new challenge and
// territory and must not start them again.
TEST_F(GcClientTest, LaterHelloOnlyUpdatesChallengeAndTerritory) {
    m_auth.SetHello(0x11, 2);
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    // Lets the opening commands arrive first, so that the counts at the end compare against a
    // finished start.
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_SERVER_FILE_CRC).empty(); }));
    CGcAuthServer::SendHello(*m_auth.Conn(0), 0x22, 6);
    ASSERT_TRUE(WaitEvent(GC_CODE_SERVER_TERRITORY, 2));
    EXPECT_EQ(Events(GC_CODE_SERVER_TERRITORY)[1].Word(0), 6u);
    uint32_t challenge = 0;
    Call([&] { challenge = GcAuthGetChallenge(); });
    EXPECT_EQ(challenge, 0x22u);
    // Gives repeated commands time to show up before they are counted.
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_SERVER_FILE_CRC).size(), 1u);
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE).size(), 1u);
}
