/*
 * Checks the adapter against a scripted library, loaded from a scratch folder under the real
 * library's file name. A test installs an image, describes a mesh as lines of text, makes an
 * adapter from that text, and compares the answers and the log of calls kept inside the image. The
 * script and log belong to the loaded image and the folder to a static buffer of the adapter, so
 * all three outlive a single adapter. Install must therefore come before any look at the log, and
 * Reset separates the steps of one test.
 */
#include "engine/map/pathengine/Pe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/map/pathengine/tests/fake/FakePe.h"
#include "platform/win32/Win32Library.h"

namespace {

// Exact comparison works because the adapter writes whole numbers small enough for a float to hold
// without loss.
struct Point {
    float x, y;
    bool operator==(const Point&) const = default;
};

// Makes a failed comparison print coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// The fake library copied as "PathEngine.dll" into a scratch program folder, and held open by the
// test too, so that its script and call log outlive the adapters made on it.
class PeTest : public testing::Test {
protected:
    // The adapter copies the folder into its own buffer, so the temporary string may end with this
    // line.
    void SetUp() override { PeTestSetFolder(m_dir.Path("").c_str()); }

    void TearDown() override {
        PeTestSetFolder(nullptr);
        if (m_library)
            Win32FreeLibrary(m_library);
    }

    // Each image gets a program folder of its own: the loader knows a library by its path, and
    // may keep one loaded after it is freed.
    static void Copy(const char* image, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(image, folder / "PathEngine.dll");
        PeTestSetFolder(TestWinPath(folder).c_str());
    }

    // The ASSERT lines below leave only this helper, not the test that called it.
    void Install(const char* image, const FakePeScript& script = {}) {
        Copy(image, m_dir.Posix("fake"));
        // The path is the one the adapter will build, so both hold the same image and the script
        // set below is the one the adapter meets.
        m_library = Win32LoadLibrary(TestWinPath(m_dir.Posix("fake") / "PathEngine.dll").c_str());
        ASSERT_NE(m_library, nullptr);
        m_control =
            reinterpret_cast<FFakePeControl>(Win32GetProcAddress(m_library, "FakePeControl"));
        ASSERT_NE(m_control, nullptr);
        // Op 0 only reads through the pointer and keeps a copy, so a temporary script will do.
        m_control(0, const_cast<FakePeScript*>(&script));
    }

    // The default script, with the call log cleared.
    void Reset() {
        const FakePeScript script{};
        m_control(0, const_cast<FakePeScript*>(&script));
    }

    // Reading does not clear the log: a later call returns the earlier lines again, plus the new
    // ones.
    std::vector<std::string> Calls() {
        std::string log(FAKE_PE_LOG_CHARS, '\0');
        m_control(1, log.data());
        std::vector<std::string> lines;
        // Going through c_str() stops at the first null and drops the unused rest of the buffer.
        std::istringstream in(log.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The mesh text goes over with its length and without its closing null, as stored map data
    // would.
    static PeObject* Load(const std::string& mesh) {
        return PeCreateFromData(uint32_t(mesh.size()), mesh.data());
    }

    // The filled array and the count of 99 expose anything PeTrace leaves unwritten, and the
    // start's 3 and 7 would show up in Points if they were copied into a result. The array holds 8
    // points, so maxCount must not exceed 8.
    static std::vector<Point> Trace(PeObject* pe, Point start, Point move, bool stop,
                                    uint32_t maxCount = 8) {
        PathPoint points[8];
        memset(points, 0xCD, sizeof(points));
        uint32_t count = 99;
        const float vector[2] = {move.x, move.y};
        PeTrace(pe, {start.x, start.y, 3, 7}, vector, stop, maxCount, &count, points);
        return Points(points, count);
    }

    static std::vector<Point> Find(PeObject* pe, Point start, Point goal, uint32_t maxCount = 8) {
        PathPoint points[8];
        memset(points, 0xCD, sizeof(points));
        uint32_t count = 99;
        PeFindPath(pe, {start.x, start.y, 3, 7}, {goal.x, goal.y, 3, 7}, maxCount, &count, points);
        return Points(points, count);
    }

    // EXPECT_LE does not stop the test, so the loop keeps its own bound of 8 against a wrong
    // count.
    static std::vector<Point> Points(const PathPoint* points, uint32_t count) {
        EXPECT_LE(count, 8u);
        std::vector<Point> result;
        for (uint32_t i = 0; i < count && i < 8; ++i) {
            EXPECT_EQ(points[i].plane, 0u);
            EXPECT_EQ(points[i].extra, 0u);
            result.push_back({points[i].x, points[i].y});
        }
        return result;
    }

    // Matches whole log lines, so a call must be spelled with its exact arguments to be counted.
    static size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
        return size_t(std::count(calls.begin(), calls.end(), call));
    }

    CTestScratch m_dir;
    Win32Library* m_library = nullptr;
    FFakePeControl m_control = nullptr;
};

}   // namespace

// Without a usable library every mesh loads as no mesh and every query finds nothing, so the map
// answers from its own path maps.
TEST_F(PeTest, WithoutAUsableLibraryMeshesLoadAsNone) {
    const auto expectNoMesh = [this](const char* what) {
        SCOPED_TRACE(what);
        PeObject* pe = Load("height 5\n");
        ASSERT_NE(pe, nullptr);
        EXPECT_FALSE(PeHasMesh(pe));
        // Starts at 1 so that the 0 expected below has to be written by the query.
        float height = 1;
        EXPECT_FALSE(PeQueryHeight(pe, {1, 2, 0, 0}, &height));
        EXPECT_EQ(height, 0);
        EXPECT_EQ(Trace(pe, {0, 0}, {10, 0}, false), std::vector<Point>{});
        EXPECT_EQ(Find(pe, {0, 0}, {10, 0}), std::vector<Point>{});
        PeDestroy(pe);
    };
    expectNoMesh("no file in the test folder");
    PeTestSetFolder(nullptr);
    expectNoMesh("no file beside the test program");
    PeTestSetFolder(m_dir.Path("").c_str());

    // Here the file does load, but the factory lookup gives null and the adapter frees the library
    // again.
    Copy(QV_FAKE_PE_NOFACTORY_PATH, m_dir.Posix("nofactory"));
    expectNoMesh("no factory export");

    Install(QV_FAKE_PE_PATH, {.failFactory = true});
    expectNoMesh("a factory that fails");
    // The adapter stops at the null root, so no shape, mesh or release call follows the factory.
    EXPECT_EQ(Calls(), std::vector<std::string>{"factory"});
    PeDestroy(nullptr);
}

TEST_F(PeTest, AMeshIsLoadedPreparedAndReleased) {
    Install(QV_FAKE_PE_PATH);
    PeObject* pe = Load("height 5\n");
    ASSERT_NE(pe, nullptr);
    EXPECT_TRUE(PeHasMesh(pe));
    PeDestroy(pe);
    // The order matters: the shape exists before the mesh because both prepare calls take it. The
    // 9 is the byte count of "height 5" with its line end, and the single root.18 comes from
    // PeDestroy, since a first load has no earlier mesh to release.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"factory", "root.8(6:0,10,10,3,10,-3,0,-10,-10,-3,-10,3)",
                                        "root.9(tok,9,0)", "mesh.44", "mesh.45", "root.18"}));

    // An empty mesh is no mesh, and the library is not asked.
    Reset();
    pe = PeCreateFromData(0, nullptr);
    ASSERT_NE(pe, nullptr);
    EXPECT_FALSE(PeHasMesh(pe));
    PeDestroy(pe);
    EXPECT_EQ(CountOf(Calls(), "root.9(tok,0,0)"), 0u);

    // A mesh the library refuses fails the load.
    Reset();
    EXPECT_EQ(Load("refuse\n"), nullptr);
    // The refusal makes PeCreateFromData destroy its adapter before returning null, so the release
    // is the last call.
    EXPECT_EQ(Calls().back(), "root.18");
}

TEST_F(PeTest, TheLibrarysErrorsAreLogged) {
    Install(QV_FAKE_PE_PATH);
    // Must stand before Load, because the library reports from inside the mesh load.
    CTestLogLines log;
    PeObject* pe = Load("report Mesh the triangle at 3 is folded\n");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(log.Take(),
              std::vector<std::u16string>{u"Path error (Mesh): the triangle at 3 is folded"});
    PeDestroy(pe);
}

TEST_F(PeTest, HeightsAreTheLibrarysNegatedWhereItPlacesThePoint) {
    Install(QV_FAKE_PE_PATH);
    struct Case {
        const char* mesh;
        PathPoint point;
        bool found;
        float height;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Points are rounded before the library is asked: 100.4 becomes 100, still inside the
    // inclusive area, while 100.6 becomes 101 and is outside. The last two points are out of the
    // coordinate range and are turned down before rounding; nan and inf heights are turned down
    // after the library answers.
    const Case cases[] = {
        {"height 12.5\n", {10.4f, 20.6f, 0, 0}, true, -12.5f},
        {"height -3\narea 0 0 100 100\n", {100.4f, 0, 0, 0}, true, 3},
        {"height 12.5\narea 0 0 100 100\n", {100.6f, 0, 0, 0}, false, 0},   // unplaceable
        {"height nan\n", {1, 1, 0, 0}, false, 0},
        {"height inf\n", {1, 1, 0, 0}, false, 0},
        {"height 1\n", {inf, 0, 0, 0}, false, 0},
        {"height 1\n", {0, 3e9f, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mesh) + std::to_string(c.point.x));
        PeObject* pe = Load(c.mesh);
        ASSERT_NE(pe, nullptr);
        // A failed query has to overwrite this with 0.
        float height = 99;
        EXPECT_EQ(PeQueryHeight(pe, c.point, &height), c.found);
        EXPECT_EQ(height, c.height);
        PeDestroy(pe);
    }
    Reset();
    PeObject* pe = Load("height 1\n");
    float height;
    PeQueryHeight(pe, {10.4f, 20.6f, 0, 0}, &height);
    const std::vector<std::string> calls = Calls();
    // The third number is the search range, which travels in the cell field of the query position.
    EXPECT_EQ(CountOf(calls, "mesh.18(10,21,50000)"), 1u);
    EXPECT_EQ(CountOf(calls, "mesh.30(10,21)"), 1u);
    PeDestroy(pe);
}

// A start the library cannot place gives no points, for walks and paths alike.
TEST_F(PeTest, AnUnplaceableEndGivesNoPoints) {
    Install(QV_FAKE_PE_PATH);
    PeObject* pe = Load("area -100 -100 100 100\n");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(Trace(pe, {150, 0}, {-100, 0}, false), std::vector<Point>{});
    EXPECT_EQ(Trace(pe, {0, 1e30f}, {1, 0}, false), std::vector<Point>{});
    EXPECT_EQ(Find(pe, {150, 0}, {0, 0}), std::vector<Point>{});
    EXPECT_EQ(Find(pe, {0, 0}, {0, -150}), std::vector<Point>{});
    EXPECT_EQ(Find(pe, {0, 0}, {NAN, 0}), std::vector<Point>{});
    // An end that cannot be placed stops the adapter before it asks for a path; this is the line
    // such a request would have logged.
    EXPECT_EQ(CountOf(Calls(), "mesh.66(0,0,0,-150)"), 0u);
    // The walk ends where the move would leave the range of map coordinates.
    EXPECT_EQ(Trace(pe, {0, 0}, {3e9f, 0}, false), std::vector<Point>{});
    PeDestroy(pe);
}

// One straight move, then (unless stopped) one slide along the wall it met; a point the cut lands
// beyond the wall is moved back by one unit.
TEST_F(PeTest, WalksStopAtTheWallOrSlideAlongIt) {
    Install(QV_FAKE_PE_PATH);
    struct Case {
        const char* wall;
        Point move;
        bool stop;
        uint32_t maxCount;
        std::vector<Point> points;
    };
    // With the wall 50 -100 60 100 and the move (100, 7) from (0, 0), the lines cross near (55.19,
    // 3.86), cut to (55, 3). Projecting the move on the wall gives about (0.6, 11.97). That would
    // round to (56, 15), beyond the wall, so x is nudged by -1 and the slide ends at (55, 15). In
    // the last case the slide runs past the wall's end at x = 100.
    const Case cases[] = {
        {"wall 50 -100 60 100", {30, 100}, false, 8, {{30, 100}}},   // misses the wall
        {"wall 50 -100 60 100", {100, 7}, true, 8, {{55, 3}}},
        {"wall 50 -100 60 100", {100, 7}, false, 8, {{55, 3}, {55, 15}}},
        {"wall 50 -100 60 100", {100, 7}, false, 1, {{55, 3}}},
        {"wall 50 -100 60 100", {100, 7}, false, 0, {}},
        {"wall -100 31 10 -40", {-104, 7}, true, 8, {{-58, 4}}},   // nudged along y
        {"wall -100 31 10 -40", {-104, 7}, false, 8, {{-58, 4}, {-135, 54}}},
        {"wall 90 -44 -27 82", {-21, 119}, true, 8, {{-12, 65}}},   // nudged along x
        {"wall 90 -44 -27 82", {-21, 119}, false, 8, {{-12, 65}, {-81, 139}}},
        {"wall 100 -3 -100 60", {100, 7}, false, 8, {{74, 5}, {163, -23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wall) + (c.stop ? " stop" : " slide"));
        Reset();
        PeObject* pe = Load(std::string(c.wall) + "\n");
        ASSERT_NE(pe, nullptr);
        // The start rounds to (0, 0), so each expected point can be worked out from the origin.
        EXPECT_EQ(Trace(pe, {0.3f, -0.2f}, c.move, c.stop, c.maxCount), c.points);
        const std::vector<std::string> calls = Calls();
        // Every collision whose line was read must also have been deleted; both counts are 0 when
        // the move misses.
        EXPECT_EQ(CountOf(calls, "collision.0"), CountOf(calls, "collision.2"));
        PeDestroy(pe);
    }
}

TEST_F(PeTest, PathsAreTheLibrarysCutToTheCountAndChecked) {
    Install(QV_FAKE_PE_PATH);
    struct Case {
        const char* mesh;
        uint32_t maxCount;
        std::vector<Point> points;
    };
    // The last two cases give a negative size, and a huge size with no array behind it; neither
    // may yield a point.
    const Case cases[] = {
        {"", 8, {{0, 0}, {40, -30}}},
        {"via 10 0\nvia 20 -10\n", 8, {{0, 0}, {10, 0}, {20, -10}, {40, -30}}},
        {"via 10 0\nvia 20 -10\n", 3, {{0, 0}, {10, 0}, {20, -10}}},
        {"via 10 0\nsize 2\n", 8, {{0, 0}, {10, 0}}},
        {"size -1\n", 8, {}},
        {"size 2000000000\nnopositions\n", 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        Reset();
        // The leading height line keeps the text from being empty, which would load as no mesh at
        // all.
        PeObject* pe = Load(std::string("height 0\n") + c.mesh);
        ASSERT_NE(pe, nullptr);
        // The ends round to (0, 0) and (40, -30), the first and last points of the uncut paths.
        EXPECT_EQ(Find(pe, {0.2f, -0.4f}, {39.6f, -30.4f}, c.maxCount), c.points);
        // The path object is deleted even when its size or array was turned down.
        EXPECT_EQ(CountOf(Calls(), "path.0"), 1u);
        PeDestroy(pe);
    }
}
