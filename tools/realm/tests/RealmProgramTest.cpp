// The program image the realm serves: one that a file server cannot send is refused, with its
// size, when the realm is made, so that a run or a test fails at once instead of a client waiting
// for a download that never comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/testing/Testing.h"
#include "net/filecli/FcInt.h"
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

}   // namespace
