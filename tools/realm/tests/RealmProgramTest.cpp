// The program image the realm serves: one that a file server cannot send is refused, with its
// size, when the realm is made, so that a run or a test fails at once instead of a client waiting
// for a download that never comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/Testing.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/srv/FcServer.h"
#include "tools/realm/Realm.h"

namespace {

// A file of this many zero bytes (sparse: no disk space is spent).
void MakeImage(const std::filesystem::path& path, uintmax_t bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    std::filesystem::resize_file(path, bytes);
}

TEST(RealmProgram, ImageIsServedUpToTheFileServersLimitAndRefusedWithItsSizeBeyond) {
    CTestScratch dir;
    struct Case {
        const char* name;
        uintmax_t bytes;    // UINTMAX_MAX: no file
        const char* says;   // null: served
    };
    const std::string limit = std::to_string(FCMSG_MAX_FILE_BYTES);
    for (const Case& c : {
             Case{"at the limit", FCMSG_MAX_FILE_BYTES, nullptr},
             Case{"one byte more", FCMSG_MAX_FILE_BYTES + 1ull, "has 66060289 bytes"},
             Case{"empty", 0, "has 0 bytes"},
             Case{"missing", UINTMAX_MAX, "cannot read"},
         }) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Posix(c.name);
        if (c.bytes != UINTMAX_MAX) {
            ASSERT_NO_FATAL_FAILURE(MakeImage(path, c.bytes));
        }
        std::string error;
        const std::vector<uint8_t> image = RealmReadProgram(path.string(), &error);
        if (!c.says) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(image.size(), c.bytes);
            continue;
        }
        EXPECT_TRUE(image.empty());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        if (c.bytes != UINTMAX_MAX) {
            EXPECT_NE(error.find(limit), std::string::npos) << error;
        }
    }
}

// The realm made with an image it cannot serve says why; without one it has nothing to say.
TEST(RealmProgram, RealmNamesTheImageItCannotServe) {
    CTestScratch dir;
    RealmOptions options;
    options.port = 0;
    EXPECT_EQ(CRealm(options).Error(), "");
    ASSERT_NO_FATAL_FAILURE(MakeImage(dir.Posix("Qv.exe"), FCMSG_MAX_FILE_BYTES + 1ull));
    options.programImage = dir.Posix("Qv.exe").string();
    EXPECT_NE(CRealm(options).Error().find("has 66060289 bytes"), std::string::npos);
}

// The realm's cache: what one server served comes back whole into the next; a file cut short,
// changed or naming a coded form of a file it lacks is refused and leaves the server as it was.
TEST(RealmProgram, CacheKeepsTheServedFilesAndRefusesADamagedOne) {
    CTestScratch dir;
    CFcServer made(0x7F000001, FCSRV_PORT_MAIN);
    made.AddFile(7, {1, 2, 3});
    made.AddFile(9, std::vector<uint8_t>(5000, 0x5a));
    made.AddCoded(9, 0, {4, 5});
    made.AddCoded(9, 7, {6});
    const std::string path = dir.Posix("cache.bin").string();
    ASSERT_TRUE(RealmCacheWrite(path, made));
    CFcServer read(0x7F000001, FCSRV_PORT_MAIN);
    ASSERT_TRUE(RealmCacheRead(path, read));
    EXPECT_EQ(read.m_files, made.m_files);
    EXPECT_EQ(read.CodedForms(), made.CodedForms());

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> whole(std::istreambuf_iterator<char>(in), {});
    const auto refused = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CFcServer server(0x7F000001, FCSRV_PORT_MAIN);
        server.AddFile(1, {8});
        return !RealmCacheRead(path, server) && server.m_files.size() == 1 &&
               server.CodedForms().empty();
    };
    // Its CRC made again over the changed bytes, so that only the parse can refuse them.
    const auto sealed = [](std::vector<uint8_t> bytes) {
        BytesPutLe32(bytes.data() + bytes.size() - 4,
                     CrcCompute(0, bytes.data(), bytes.size() - 4));
        return bytes;
    };
    EXPECT_TRUE(refused(std::vector<uint8_t>(whole.begin(), whole.end() - 1)));
    std::vector<uint8_t> changed = whole;
    changed[20] ^= 1;
    EXPECT_TRUE(refused(changed));
    // The last coded form's file id (after the files and two forms' headers) made one it lacks.
    std::vector<uint8_t> stray = whole;
    const size_t lastForm = whole.size() - 4 - 1 - 12;
    ASSERT_EQ(BytesGetLe32(stray.data() + lastForm), 9u);
    BytesPutLe32(stray.data() + lastForm, 8);
    EXPECT_TRUE(refused(sealed(stray)));
    // A size beyond the file's end.
    std::vector<uint8_t> longer = whole;
    BytesPutLe32(longer.data() + lastForm + 8, 2);
    EXPECT_TRUE(refused(sealed(longer)));
    EXPECT_FALSE(refused(whole));
}

}   // namespace
