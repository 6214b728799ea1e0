/*
 * Sends two error reports through the mail sender to a running realm error service, then checks
 * both what the service prints and what it stores. Standard error is captured around the sending,
 * and the stored files are read once the service object has been destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/Err.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmErrors.h"

namespace {

// A file that can't be opened yields an empty string, so the searches on it fail as ordinary
// expectations.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(RealmErrors, KeepsEachMailedReportInTheReportsFolder) {
    // The random suffix keeps runs from sharing a folder, where older reports could upset the
    // expected numbers 0001 and 0002.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("qv-realm-errors-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    // The leading and trailing newlines require the entry to be a whole line of the table.
    EXPECT_NE(RealmHostTable().find("\nerrors.quelvane.test = 127.0.0.5\n"), std::string::npos);
    EXPECT_EQ(RealmErrorsPort(), 6112);
    {
        CRealmErrors errors;
        ASSERT_TRUE(errors.Start(folder.string(), REALM_ERRORS_ADDRESS, 0));
        std::string service = "127.0.0.5:" + std::to_string(errors.Port());
        ErrReportSetAccountName("player@example.test");
        testing::internal::CaptureStderr();
        for (const char* report : {"first report", "second report"}) {
            // The text sits at the front of a zero-filled area passed at its full size. For "first
            // report", 12 characters are followed by 65524 zeros, yet the stored mail must have
            // the closing marker's line straight after the text.
            std::vector<char> area(65536, 0);
            std::copy_n(report, strlen(report), area.begin());
            ErrMailSender* sender =
                ErrMailReport("Qv.exe", service.c_str(), "Exception", "x.cpp", 1, "",
                              uint32_t(area.size()), area.data(), true, true);
            // Starts as a failure value, so the later check for 0 passes only if the sender's
            // result was written.
            uint32_t exitCode = 1;
            ASSERT_TRUE(sender && ErrMailEnded(sender, &exitCode));
            ErrMailClose(sender);
            EXPECT_EQ(exitCode, 0u);
        }
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("realm: error report 0001 from player@example.test\n"),
                  std::string::npos);
        EXPECT_NE(printed.find("realm: error report 0002 from player@example.test\n"),
                  std::string::npos);
    }
    std::string first = ReadFile(folder / "reports" / "0001.txt");
    EXPECT_NE(first.find("Subject: Error:Exception Qv.exe (x.cpp:1)\r\n"), std::string::npos);
    // The empty line ends the mail headers, so this match also shows that the report opens the
    // body.
    EXPECT_NE(first.find("\r\n\r\nfirst report\r\n*--> Email from <--*\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "reports" / "0002.txt").find("second report"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}   // namespace
