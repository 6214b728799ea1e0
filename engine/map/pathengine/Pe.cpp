// The adapter to the outside path-finding library. The library is another firm's code loaded at
// run time: every count, array, line and height it hands back is checked before it is used, and a
// coordinate it gives is used only within the range the rounding of map points covers.
#include "engine/map/pathengine/Pe.h"

#include <cmath>
#include <iterator>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/map/pathengine/PeLibrary.h"
#include "platform/win32/Win32Library.h"

namespace {

constexpr char16_t PE_LIBRARY_NAME[] = u"PathEngine.dll";
constexpr char PE_MESH_FORMAT[] = "tok";
// How far from a point the library may look for a position on its mesh.
constexpr int32_t PE_QUERY_RANGE = 50000;
// Map points and the library's coordinates are used within the range of the float-to-int
// rounding; anything beyond is no position.
constexpr double PE_COORD_MAX = 0x1FFFFF;

// The agent shape, in integer world units.
constexpr int32_t PE_SHAPE[] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t PE_SHAPE_VERTICES = int32_t(std::size(PE_SHAPE) / 2);

char16_t s_testFolder[MAX_PATH];

class PeErrorHandler final : public IPeErrorHandler {
public:
    int Report(const char* type, const char* description, const void*) override {
        LogMsgW(2, u"Path error (%S): %S", type ? type : "", description ? description : "");
        return 0;
    }
};

}   // namespace

struct PeObject {
    IPeRoot* root = nullptr;
    IPeMesh* mesh = nullptr;
    IPeShape* shape = nullptr;
    PeErrorHandler* errorHandler = nullptr;
    Win32Library* library = nullptr;
    FPeFactory factory = nullptr;
};

namespace {

bool PeInRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= PE_COORD_MAX;
}

// Rounds to the nearest integer, halves to even as the float-to-int rounding does.
int32_t RoundCoord(double value) {
    return int32_t(std::nearbyint(value));
}

// The library's position for a map point; false when the point or the answer is out of range or
// the library finds none.
bool Place(const PeObject* pe, double x, double y, PePosition* position) {
    if (!PeInRange(x) || !PeInRange(y))
        return false;
    *position = pe->mesh->PositionNear({RoundCoord(x), RoundCoord(y), PE_QUERY_RANGE});
    return position->cell != PE_CELL_NONE && PeInRange(position->x) && PeInRange(position->y);
}

void Append(int32_t x, int32_t y, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    if (*pathCount < maxCount)
        pathArray[(*pathCount)++] = {float(x), float(y), 0, 0};
}

// The unit step that moves a point off the wall line (dx, dy) toward the walkable side.
void WallNudge(double dx, double dy, double* x, double* y) {
    if (std::fabs(dx) < std::fabs(dy))
        *x += dy < 1 ? 1 : -1;
    else
        *y += dx < 0 ? -1 : 1;
}

bool BeyondLine(double x, double y, const int32_t line[4]) {
    return (x - line[0]) * (double(line[3]) - line[1]) >
           (y - line[1]) * (double(line[2]) - line[0]);
}

}   // namespace

static bool PeLoadLibrary(PeObject* pe) {
    char16_t folder[MAX_PATH];
    if (s_testFolder[0]) {
        StrCopy(folder, s_testFolder, MAX_PATH);
    } else {
        OsPathGetProgram(folder, MAX_PATH);
        if (!folder[0])
            return false;
        *OsPathGetFileName(folder) = 0;   // keeps the trailing backslash
    }
    const unsigned length = StrLen(folder);
    const char16_t* separator = length && folder[length - 1] != u'\\' ? u"\\" : u"";
    char16_t path[MAX_PATH];
    const int written = StrPrintf(path, MAX_PATH, u"%s%s%s", folder, separator, PE_LIBRARY_NAME);
    if (written + 1 >= int(MAX_PATH))
        return false;   // cut short: no such file to load

    pe->library = Win32LoadLibrary(path);
    if (!pe->library)
        return false;
    pe->factory =
        reinterpret_cast<FPeFactory>(Win32GetProcAddressOrdinal(pe->library, PE_FACTORY_ORDINAL));
    if (!pe->factory) {
        Win32FreeLibrary(pe->library);
        pe->library = nullptr;
        return false;
    }
    return true;
}

PeObject* PeCreate() {
    auto* pe = new PeObject;
    if (!PeLoadLibrary(pe))
        return pe;
    pe->errorHandler = new PeErrorHandler;
    pe->root = pe->factory(pe->errorHandler);
    if (pe->root)
        pe->shape = pe->root->NewShape(PE_SHAPE_VERTICES, PE_SHAPE);
    if (!pe->shape) {
        // A library that gives no root or no shape is as good as none.
        pe->root = nullptr;
        delete pe->errorHandler;
        pe->errorHandler = nullptr;
        Win32FreeLibrary(pe->library);
        pe->library = nullptr;
        pe->factory = nullptr;
    }
    return pe;
}

static bool PeLoadMesh(PeObject* pe, uint32_t bytes, const void* body) {
    if (pe->mesh) {
        pe->root->ReleaseMeshes();
        pe->mesh = nullptr;
    }
    if (!bytes || !pe->root)
        return true;
    pe->mesh = pe->root->LoadMesh(PE_MESH_FORMAT, static_cast<const char*>(body), bytes, nullptr);
    if (!pe->mesh)
        return false;
    pe->mesh->PrepareCollision(pe->shape, nullptr);
    pe->mesh->PreparePathfind(pe->shape, nullptr);
    return true;
}

PeObject* PeCreateFromData(uint32_t bytes, const void* body) {
    ASSERT(body || !bytes);
    PeObject* pe = PeCreate();
    if (PeLoadMesh(pe, bytes, body))
        return pe;
    PeDestroy(pe);
    return nullptr;
}

void PeDestroy(PeObject* pe) {
    if (!pe)
        return;
    if (pe->root)
        pe->root->ReleaseMeshes();
    delete pe->errorHandler;
    if (pe->library)
        Win32FreeLibrary(pe->library);
    delete pe;
}

bool PeHasMesh(const PeObject* pe) {
    return pe && pe->mesh;
}

bool PeQueryHeight(PeObject* pe, const PathPoint& point, float* height) {
    ASSERT(pe);
    ASSERT(height);
    *height = 0;
    PePosition position;
    if (!pe->mesh || !Place(pe, point.x, point.y, &position))
        return false;
    const float up = pe->mesh->HeightAt(position);
    if (!std::isfinite(up))
        return false;
    *height = -up;
    return true;
}

void PeTrace(PeObject* pe, const PathPoint& start, const float move[2], bool stop,
             uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(pe);
    ASSERT(move);
    ASSERT(pathCount);
    ASSERT(pathArray || !maxCount);
    *pathCount = 0;
    PePosition position;
    if (!pe->mesh || !Place(pe, start.x, start.y, &position))
        return;
    double vx = move[0], vy = move[1];
    for (int round = 0; round < 2; ++round) {
        const double targetX = std::nearbyint(position.x + vx);
        const double targetY = std::nearbyint(position.y + vy);
        if (!PeInRange(targetX) || !PeInRange(targetY))
            return;
        int32_t cell = PE_CELL_NONE;
        IPeCollisionInfo* collision = pe->mesh->FirstCollision(
            pe->shape, nullptr, position, int32_t(targetX), int32_t(targetY), &cell);
        if (!collision) {
            Append(int32_t(targetX), int32_t(targetY), maxCount, pathCount, pathArray);
            return;
        }
        int32_t line[4] = {};
        collision->GetCollidingLine(line);
        delete collision;

        const double lineX = double(line[2]) - line[0], lineY = double(line[3]) - line[1];
        const double stepX = targetX - position.x, stepY = targetY - position.y;
        const double h = lineX * stepY - lineY * stepX;
        double x = position.x, y = position.y;
        if (h != 0) {
            const double g = (stepX * (line[1] - position.y) - stepY * (line[0] - position.x)) / h;
            x = std::trunc(line[0] + g * lineX);
            y = std::trunc(line[1] + g * lineY);
        }
        if (BeyondLine(x, y, line))
            WallNudge(lineX, lineY, &x, &y);
        // A line that the move does not meet within the map's range is no answer to act on.
        if (!PeInRange(x) || !PeInRange(y))
            return;
        Append(int32_t(x), int32_t(y), maxCount, pathCount, pathArray);
        if (stop)
            return;

        const double lengthSquared = lineX * lineX + lineY * lineY;
        if (lengthSquared == 0 || !Place(pe, x, y, &position))
            return;
        const double along = (vx * lineX + vy * lineY) / lengthSquared;
        vx = along * lineX;
        vy = along * lineY;
        if (BeyondLine(position.x + std::nearbyint(vx), position.y + std::nearbyint(vy), line))
            WallNudge(lineX, lineY, &vx, &vy);
    }
}

void PeFindPath(PeObject* pe, const PathPoint& start, const PathPoint& goal, uint32_t maxCount,
                uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(pe);
    ASSERT(pathCount);
    ASSERT(pathArray || !maxCount);
    *pathCount = 0;
    PePosition from, to;
    if (!pe->mesh || !Place(pe, start.x, start.y, &from) || !Place(pe, goal.x, goal.y, &to))
        return;
    IPePath* path = pe->mesh->FindShortestPath(pe->shape, nullptr, from, to);
    if (!path)
        return;
    const int32_t size = path->Size();
    const PePosition* positions = path->GetPositions();
    if (size > 0 && positions) {
        const uint32_t count = uint32_t(size) < maxCount ? uint32_t(size) : maxCount;
        for (uint32_t i = 0; i < count; ++i)
            Append(positions[i].x, positions[i].y, maxCount, pathCount, pathArray);
    }
    delete path;
}

void PeTestSetFolder(const char16_t* folder) {
    StrCopy(s_testFolder, folder ? folder : u"", MAX_PATH);
}
