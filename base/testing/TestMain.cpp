// The main of the test programs: crash reports of death tests go to a temporary base folder of
// this run (never into the tree or the build folder), and fatal signals reach the crash report as
// they do in the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>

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

// Whether a name matches one of GoogleTest's patterns, "*" standing for any text and "?" for any
// character, several joined by ':'.
static bool TestNameMatches(std::string_view name, std::string_view patterns) {
    while (true) {
        const size_t end = patterns.find(':');
        const std::string_view pattern = patterns.substr(0, end);
        // Matches the pattern against the name, going back to the last '*' on a mismatch.
        size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
        bool matched = true;
        while (n < name.size()) {
            if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
                ++n;
                ++p;
            } else if (p < pattern.size() && pattern[p] == '*') {
                star = p++;
                resume = n;
            } else if (star != std::string_view::npos) {
                p = star + 1;
                n = ++resume;
            } else {
                matched = false;
                break;
            }
        }
        while (matched && p < pattern.size() && pattern[p] == '*')
            ++p;
        if (matched && p == pattern.size())
            return true;
        if (end == std::string_view::npos)
            return false;
        patterns.remove_prefix(end + 1);
    }
}

// The test programs of a layer are linked as one executable (cmake/Qv.cmake): "--qv_tests_of=a.cpp,
// b.cpp" keeps the tests that those sources define (and that the filter given keeps), so each
// program runs, lists and shards its own tests alone. A test whose source is not a .cpp file (a
// test defined in a header) would belong to no program: it is refused rather than dropped.
static bool TestKeepProgram(int argc, char** argv) {
    static constexpr char OPTION[] = "--qv_tests_of=";
    std::set<std::string, std::less<>> sources;
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], OPTION, sizeof(OPTION) - 1) != 0)
            continue;
        given = true;
        std::string_view list = argv[i] + sizeof(OPTION) - 1;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            sources.emplace(list.substr(0, comma));
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    }
    if (!given)
        return true;
    const std::string filter = GTEST_FLAG_GET(filter);
    const size_t dash = filter.find('-');
    const std::string positive = dash == 0 ? "*" : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    std::string kept;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string_view file = test.file();
            if (file.size() < 4 || file.substr(file.size() - 4) != ".cpp") {
                fprintf(stderr, "%s.%s is defined in %s, which no test program owns\n",
                        test.test_suite_name(), test.name(), test.file());
                return false;
            }
            if (sources.find(file) == sources.end())
                continue;
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            if (!TestNameMatches(name, positive.empty() ? "*" : positive) ||
                (!negative.empty() && TestNameMatches(name, negative)))
                continue;
            if (!kept.empty())
                kept += ':';
            kept += name;
        }
    }
    // A filter that keeps nothing: a name no test has.
    GTEST_FLAG_SET(filter, kept.empty() ? std::string("-*") : kept);
    return true;
}

// A "threadsafe" death test runs its statement in a fresh copy of the test program, which ends
// without returning here: it takes its parent's folder from the environment, and the parent
// removes the folder when the run ends.
static constexpr char TEST_BASE_VAR[] = "QV_TEST_BASE_FOLDER";

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!TestKeepProgram(argc, argv))
        return 1;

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
