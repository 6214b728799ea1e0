// The scripted stand-in for the outside path-finding library (FakePe.h). The FAKE_PE_NO_FACTORY
// build leaves the factory out, as a library that does not offer it.
#include "engine/map/pathengine/tests/fake/FakePe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/pathengine/PeLibrary.h"

// C linkage keeps the plain name that the lookup by name needs, and default visibility exports it
// even from a build that hides its symbols.
#define FAKE_PE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The line has a direction: its left side, where Side is positive, is the one a mover can run into
// it from.
struct Wall {
    int32_t line[4];
};

// What one mesh text asks for. The defaults describe an unbounded, flat mesh without walls; sized
// is kept apart from size so that any number, 0 and negatives included, can replace the true
// count.
struct MeshData {
    bool bounded = false;
    int32_t area[4] = {};
    float height = 0;
    std::vector<Wall> walls;
    std::vector<PePosition> vias;
    bool sized = false;
    int32_t size = 0;
    bool noPositions = false;
    bool refuse = false;
    std::string reportType, reportText;
};

// One script and one log serve every root made in this image, until FakePeControl replaces the
// script and clears the log.
FakePeScript s_script;
std::string s_log;

// Declared apart from its body to carry the attribute that has the compiler check arguments
// against the format. Logged names give the object and its slot number, with 0 for the destructor.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The line end is added after formatting, so an entry cut at 255 characters still ends its
    // line.
    s_log += line;
    s_log += '\n';
}

// > 0 left of the wall's line, 0 on it.
double Side(const int32_t line[4], double x, double y) {
    return (double(line[2]) - line[0]) * (y - line[1]) -
           (double(line[3]) - line[1]) * (x - line[0]);
}

// Holds a copy of its wall, so it does not depend on the mesh; whoever receives it deletes it, and
// the destructor's log line lets a test see that.
class Collision final : public IPeCollisionInfo {
public:
    explicit Collision(const Wall& wall) : m_wall(wall) {}
    ~Collision() override { Log("collision.0"); }
    void GetCollidingLine(int32_t line[4]) const override {
        Log("collision.2");
        memcpy(line, m_wall.line, sizeof(m_wall.line));
    }

private:
    Wall m_wall;
};

class Path final : public IPePath {
public:
    Path(std::vector<PePosition> positions, const MeshData& data)
        : m_positions(std::move(positions)), m_data(data) {}
    ~Path() override { Log("path.0"); }
    int32_t Size() const override {
        Log("path.2");
        // The scripted size may disagree with the stored positions. One larger than their number
        // belongs with nopositions, or a reader that goes by the size would run past the array.
        return m_data.sized ? m_data.size : int32_t(m_positions.size());
    }
    const PePosition* GetPositions() const override {
        Log("path.5");
        return m_data.noPositions ? nullptr : m_positions.data();
    }

private:
    std::vector<PePosition> m_positions;
    // Refers to the mesh's own data, so a path must be deleted before its mesh is released.
    const MeshData& m_data;
};

class Shape final : public IPeShape {};

class Mesh final : public IPeMesh {
public:
    explicit Mesh(MeshData data) : m_data(std::move(data)) {}

    // Gives back the query point itself rather than searching for a near one; the range in
    // query.cell is only logged. Points on the edge of the area count as inside.
    PePosition PositionNear(const PePosition& query) const override {
        Log("mesh.18(%d,%d,%d)", query.x, query.y, query.cell);
        const int32_t* a = m_data.area;
        const bool inside = !m_data.bounded || (query.x >= a[0] && query.x <= a[2] &&
                                                query.y >= a[1] && query.y <= a[3]);
        return {query.x, query.y, inside ? 0 : PE_CELL_NONE};
    }
    float HeightAt(const PePosition& position) const override {
        Log("mesh.30(%d,%d)", position.x, position.y);
        return m_data.height;
    }
    void PrepareCollision(IPeShape*, const char**) override { Log("mesh.44"); }
    void PreparePathfind(IPeShape*, const char**) override { Log("mesh.45"); }
    IPeCollisionInfo* FirstCollision(IPeShape*, const void*, const PePosition& from, int32_t toX,
                                     int32_t toY, int32_t* cell) const override {
        Log("mesh.63(%d,%d,%d,%d)", from.x, from.y, toX, toY);
        *cell = 0;
        const Wall* first = nullptr;
        // Above any real hit, since a crossing found below lies at most 1 along the move.
        double firstT = 2;
        const double dx = double(toX) - from.x, dy = double(toY) - from.y;
        for (const Wall& wall : m_data.walls) {
            const int32_t* l = wall.line;
            // Counts only a move from strictly left of the line to on or past it, so a mover that
            // already stands on the line does not collide with it.
            if (!(Side(l, from.x, from.y) > 0 && Side(l, toX, toY) <= 0))
                continue;
            const double lx = double(l[2]) - l[0], ly = double(l[3]) - l[1];
            const double den = dx * ly - dy * lx;
            if (den == 0)
                continue;
            // t is how far along the move the lines cross, u how far along the wall. For the wall
            // 50 -100 60 100 and the move (0, 0) to (100, 7), t is 11000 / 19930, about 0.55, and
            // u is 10350 / 19930, about 0.52, so the wall is hit.
            const double t = ((l[0] - from.x) * ly - (l[1] - from.y) * lx) / den;
            const double u = ((l[0] - from.x) * dy - (l[1] - from.y) * dx) / den;
            // The smallest t wins, and of equal ones the wall listed first.
            if (u >= 0 && u <= 1 && t < firstT) {
                first = &wall;
                firstT = t;
            }
        }
        return first ? new Collision(*first) : nullptr;
    }
    IPePath* FindShortestPath(IPeShape*, const void*, const PePosition& start,
                              const PePosition& goal) const override {
        Log("mesh.66(%d,%d,%d,%d)", start.x, start.y, goal.x, goal.y);
        // The path is the start, the scripted vias in their order, then the goal; walls play no
        // part in it.
        std::vector<PePosition> positions{start};
        positions.insert(positions.end(), m_data.vias.begin(), m_data.vias.end());
        positions.push_back(goal);
        return new Path(std::move(positions), m_data);
    }

private:
    MeshData m_data;
};

// One command per line; unknown ones are passed over. Walls and vias add up, while a repeated
// area, height or size replaces the one before.
MeshData Parse(const char* data, uint32_t bytes) {
    MeshData mesh;
    // Bounded by the byte count, because the data has no closing null.
    std::istringstream in(std::string(data, bytes));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "area") {
            mesh.bounded = true;
            words >> mesh.area[0] >> mesh.area[1] >> mesh.area[2] >> mesh.area[3];
        } else if (command == "height") {
            // Read as a word and given to strtof, since stream extraction into a float does not
            // accept nan or inf.
            std::string value;
            words >> value;
            mesh.height = strtof(value.c_str(), nullptr);
        } else if (command == "wall") {
            Wall wall;
            words >> wall.line[0] >> wall.line[1] >> wall.line[2] >> wall.line[3];
            mesh.walls.push_back(wall);
        } else if (command == "via") {
            PePosition via{0, 0, 0};
            words >> via.x >> via.y;
            mesh.vias.push_back(via);
        } else if (command == "size") {
            mesh.sized = true;
            words >> mesh.size;
        } else if (command == "nopositions") {
            mesh.noPositions = true;
        } else if (command == "report") {
            words >> mesh.reportType;
            // Skips the blank after the type, then takes the rest of the line, spaces included, as
            // the text.
            std::getline(words >> std::ws, mesh.reportText);
        } else if (command == "refuse") {
            mesh.refuse = true;
        }
    }
    return mesh;
}

// Owns its shapes and meshes and hands out bare pointers, which stay valid as the vectors grow
// because each object has its own allocation.
class Root final : public IPeRoot {
public:
    explicit Root(IPeErrorHandler* handler) : m_handler(handler) {}

    IPeShape* NewShape(int32_t vertexCount, const int32_t* coordinates) override {
        std::string points;
        for (int32_t i = 0; i < 2 * vertexCount; ++i) {
            if (i)
                points += ',';
            points += std::to_string(coordinates[i]);
        }
        Log("root.8(%d:%s)", vertexCount, points.c_str());
        m_shapes.push_back(std::make_unique<Shape>());
        return m_shapes.back().get();
    }
    IPeMesh* LoadMesh(const char* format, const char* data, uint32_t bytes,
                      const char** options) override {
        Log("root.9(%s,%u,%s)", format, bytes, options ? "options" : "0");
        MeshData mesh = Parse(data, bytes);
        // Reports before the refusal is looked at, so one mesh text can ask for both.
        if (!mesh.reportType.empty())
            m_handler->Report(mesh.reportType.c_str(), mesh.reportText.c_str(), nullptr);
        if (mesh.refuse)
            return nullptr;
        m_meshes.push_back(std::make_unique<Mesh>(std::move(mesh)));
        return m_meshes.back().get();
    }
    void ReleaseMeshes() override {
        Log("root.18");
        // Ends every mesh pointer handed out so far; the shapes stay, as the interface promises.
        m_meshes.clear();
    }

private:
    // Belongs to the adapter and is used only during LoadMesh, while the adapter still exists;
    // this root may outlive it.
    IPeErrorHandler* m_handler;
    std::vector<std::unique_ptr<Shape>> m_shapes;
    std::vector<std::unique_ptr<Mesh>> m_meshes;
};

// Each factory call makes a root of its own, kept until the library unloads.
std::vector<std::unique_ptr<Root>> s_roots;

}   // namespace

#ifndef FAKE_PE_NO_FACTORY
// The factory, exported under the name that stands for its ordinal.
FAKE_PE_EXPORT IPeRoot* Ordinal1(IPeErrorHandler* handler) {
    // Ties the exported name to the constant: a changed ordinal stops the build here instead of
    // making the lookup fail at run time.
    static_assert(PE_FACTORY_ORDINAL == 1);
    // Logged before the scripted failure, so a test can tell a factory that failed from one never
    // called.
    Log("factory");
    if (s_script.failFactory)
        return nullptr;
    s_roots.push_back(std::make_unique<Root>(handler));
    return s_roots.back().get();
}
#endif

// Op 0 takes a script, copies it and clears the log; op 1 writes the log to a buffer that must
// hold FAKE_PE_LOG_CHARS characters, cutting what does not fit. Other values do nothing.
FAKE_PE_EXPORT void FakePeControl(uint32_t op, void* arg) {
    if (op == 0) {
        s_script = *static_cast<const FakePeScript*>(arg);
        s_log.clear();
    } else if (op == 1) {
        snprintf(static_cast<char*>(arg), FAKE_PE_LOG_CHARS, "%s", s_log.c_str());
    }
}
