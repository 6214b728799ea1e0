// The main of the test programs: crash reports of death tests go to a temporary base folder of
// this run (never into the tree or the build folder), and fatal signals reach the crash report as
// they do in the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/testing/Testing.h"

static std::filesystem::path TestMakeBaseFolder() {
    std::random_device random;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvtest-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A "threadsafe" death test runs its statement in a fresh copy of the test program, which ends
// without returning here: it takes its parent's folder from the environment, and the parent
// removes the folder when the run ends.
static constexpr char TEST_BASE_VAR[] = "QV_TEST_BASE_FOLDER";

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    const char* inherited = getenv(TEST_BASE_VAR);
    const bool owner = !inherited || !*inherited;
    const std::filesystem::path folder =
        owner ? TestMakeBaseFolder() : std::filesystem::path(inherited);
    if (owner)
        setenv(TEST_BASE_VAR, folder.c_str(), 1);
    // The program sees Linux folders on drive Z:, in Windows form.
    std::u16string basePath = TestWinPath(folder) + u'\\';
    OsSetBasePath(basePath.c_str());
    ErrReportInstallHandler();

    const int result = RUN_ALL_TESTS();
    if (owner) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
