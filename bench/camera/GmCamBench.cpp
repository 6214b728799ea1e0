// The camera's terrain push (a radius-50 sphere swept down onto the ground under the eye) over the
// development realm's heights, beside a general physics library sweeping the same sphere onto a
// heightfield of the same samples and diagonal. Counters of the yardstick's run: the share of
// queries whose contact (or miss) agrees within 0.05 units, and the largest difference.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/map/tests/support/MapFake.h"
#include "qv/ui/game/camera/GmCamInt.h"
#include "tools/map/TrnGenerate.h"
#include "tools/realm/Realm.h"

namespace {

constexpr float SPACING = GM_CAM_TERRAIN_SPACING;
constexpr float START = 10000;   // the sweep starts this far above the eye
constexpr uint32_t QUERIES = 4096;

struct Ground {
    uint32_t side = 0;
    std::vector<float> heights;   // row by row; z grows downward
    RectF rect = {};
};
Ground s_ground;

// The map as the camera sees it: the ground's rectangle and samples.
struct BenchMap : CMapFake {
    RectF MapGetRect() override { return s_ground.rect; }
    bool MapTerrainGetSampleRect(uint32_t rect[4]) override {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = s_ground.side;
        return true;
    }
    void MapTerrainGetHeights(const uint32_t rect[4], float* heights) override {
        for (uint32_t j = rect[1]; j < rect[3]; ++j)
            for (uint32_t i = rect[0]; i < rect[2]; ++i)
                *heights++ = s_ground.heights[size_t(j) * s_ground.side + i];
    }
};

// The realm's ground, sample (i, j) at (x0 + 96 i, y1 - 96 j), centred on the origin.
void LoadGround() {
    if (s_ground.side)
        return;
    TArray<uint8_t> body;
    TArray<float> decoded;
    if (!TrnWriteGenerated(REALM_MAP_SEED, REALM_MAP_CELLS, REALM_MAP_CELLS, &body, &decoded))
        abort();
    s_ground.side = REALM_MAP_CELLS;
    s_ground.heights.assign(decoded.Ptr(), decoded.Ptr() + decoded.Count());
    const float half = float(s_ground.side - 1) * SPACING / 2;
    s_ground.rect = {-half, -half, half, half};
}

// Eyes over the ground, from 60 units below to 40 above its nearest sample.
std::vector<Vector3> Queries() {
    LoadGround();
    std::mt19937 random(1234);
    const float span = float(s_ground.side - 1) * SPACING;
    std::uniform_real_distribution<float> along(1, span - 1), lift(-40, 60);
    std::vector<Vector3> eyes;
    for (uint32_t n = 0; n < QUERIES; ++n) {
        const float x = s_ground.rect.x0 + along(random);
        const float y = s_ground.rect.y1 - along(random);
        const uint32_t i = uint32_t(std::lround((x - s_ground.rect.x0) / SPACING));
        const uint32_t j = uint32_t(std::lround((s_ground.rect.y1 - y) / SPACING));
        eyes.push_back({x, y, s_ground.heights[size_t(j) * s_ground.side + i] + lift(random)});
    }
    return eyes;
}

// The yardstick's world is the camera's mirrored in y and z (a half turn about x): z up, the
// rows along +y. Its heightfield triangulates each cell across the same diagonal.
struct Yardstick {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<float> up;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    btCollisionObject object;
    btSphereShape sphere{GM_CAM_PUSH_RADIUS};

    Yardstick() {
        LoadGround();
        up.resize(s_ground.heights.size());
        std::transform(s_ground.heights.begin(), s_ground.heights.end(), up.begin(),
                       [](float z) { return -z; });
        const auto [low, high] = std::minmax_element(up.begin(), up.end());
        const int side = int(s_ground.side);
        shape = std::make_unique<btHeightfieldTerrainShape>(side, side, up.data(), 1.0f, *low,
                                                            *high, 2, PHY_FLOAT, false);
        shape->setLocalScaling(btVector3(SPACING, SPACING, 1));
        btTransform place;
        place.setIdentity();
        place.setOrigin(btVector3(0, 0, (*low + *high) / 2));
        object.setWorldTransform(place);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
        world.updateAabbs();
    }

    // The camera's answer for the eye: lifted to the contact, or unchanged.
    Vector3 Push(const Vector3& eye) {
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(eye.x, -eye.y, -eye.z + START));
        to.setOrigin(btVector3(eye.x, -eye.y, -eye.z));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        world.convexSweepTest(&sphere, from, to, result);
        if (!result.hasHit())
            return eye;
        return {eye.x, eye.y, eye.z - START + START * result.m_closestHitFraction};
    }
};

void BM_GmCamTerrainPush(benchmark::State& state) {
    const std::vector<Vector3> eyes = Queries();
    BenchMap map;
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GmCamTerrainPush(eyes[n], GM_CAM_PUSH_RADIUS));
        n = (n + 1) % eyes.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GmCamTerrainPush);

void BM_BulletSphereSweep(benchmark::State& state) {
    const std::vector<Vector3> eyes = Queries();
    Yardstick yardstick;
    // Agreement with the camera's own push, once, before the timing.
    BenchMap map;
    uint32_t agree = 0, contacts = 0;
    double largest = 0;
    for (const Vector3& eye : eyes) {
        const Vector3 mine = GmCamTerrainPush(eye, GM_CAM_PUSH_RADIUS);
        const Vector3 theirs = yardstick.Push(eye);
        const double diff = std::fabs(double(mine.z) - theirs.z);
        contacts += mine.z != eye.z;
        agree += diff <= 0.05;
        largest = std::max(largest, diff);
    }
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(yardstick.Push(eyes[n]));
        n = (n + 1) % eyes.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["contacts"] = double(contacts) / double(eyes.size());
    state.counters["agree"] = double(agree) / double(eyes.size());
    state.counters["max_diff"] = largest;
}
BENCHMARK(BM_BulletSphereSweep);

}   // namespace
