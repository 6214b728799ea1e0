// Skeleton nodes posed per second: 1,000 humanoids of the realm's generated skeleton, each at
// its own time of the walk and a frame (1/60 s) further on each round, through the model
// system's skeleton pass (key search, quaternion blend and parent products into an array of world
// matrices), beside the same tracks posed with glm (upper_bound, mix, slerp and 4 x 4 matrices).
// Both sides start each key search from the interval the humanoid's last frame found, and keep
// every node's world matrix. Goal: at least 1.5 times the glm rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/gr/GrMatrix.h"
#include "engine/model/MdlPose.h"
#include "tools/model/ModelRealm.h"
#include "tools/model/ModelWriter.h"

namespace {

constexpr uint32_t HUMANOIDS = 1000;
constexpr int32_t FRAME_TICKS = 1667;

struct PoseSkeleton {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<MdlNode> nodes;
    std::vector<MdwNode> source;
    int32_t start = 0, end = 0;
};

const PoseSkeleton& Humanoid() {
    static const PoseSkeleton skeleton = [] {
        PoseSkeleton s;
        MdwModel model = ModelRealmHumanoid(1, 0, u"skin");
        s.source = model.skeleton.nodes;
        for (const MdwSequence& seq : model.skeleton.sequences) {
            if (seq.id == ModelRealmWalkId()) {
                s.start = seq.start;
                s.end = seq.end;
            }
        }
        for (const MdwNode& node : s.source)
            s.blocks.push_back(MdwNodeTracks(node));
        for (size_t i = 0; i < s.source.size(); ++i) {
            const MdwNode& node = s.source[i];
            s.nodes.push_back(
                {{node.pivot[0], node.pivot[1], node.pivot[2]}, node.flags, s.blocks[i].data()});
        }
        return s;
    }();
    return skeleton;
}

int32_t TimeOf(const PoseSkeleton& s, uint32_t humanoid, uint32_t frame) {
    const uint64_t offset = uint64_t(humanoid) * 7919 + uint64_t(frame) * FRAME_TICKS;
    return s.start + int32_t(offset % uint32_t(s.end - s.start));
}

// The key interval of a time and the fraction in it, from the interval of the last frame (or the
// one after it) before upper_bound.
template <typename Key>
size_t Interval(const std::vector<Key>& keys, int32_t time, uint16_t* hint, float* f) {
    if (keys.size() < 2 || time <= keys.front().time) {
        *f = 0;
        return 0;
    }
    if (time >= keys.back().time) {
        *f = 1;
        return keys.size() - 2;
    }
    auto brackets = [&](size_t k) {
        return k + 1 < keys.size() && keys[k].time <= time && time < keys[k + 1].time;
    };
    size_t i = *hint;
    if (!brackets(i) && !brackets(++i)) {
        auto it = std::upper_bound(keys.begin(), keys.end(), time,
                                   [](int32_t t, const Key& k) { return t < k.time; });
        i = size_t(it - keys.begin()) - 1;
    }
    *hint = uint16_t(i);
    *f = float(time - keys[i].time) / float(keys[i + 1].time - keys[i].time);
    return i;
}

}   // namespace

static void BM_ModelPoseNodes(benchmark::State& state) {
    const PoseSkeleton& s = Humanoid();
    const uint32_t count = uint32_t(s.nodes.size());
    std::vector<GrMatrix> world(count), frames(count);
    std::vector<uint16_t> keys(size_t(HUMANOIDS) * 3 * count);
    GrMatrix root;
    GrMatrixIdentity(&root);
    // Gathered once, as a model does when its skeleton and the sequence's are paired.
    std::vector<MdlPoseNode> nodes(count);
    MdlPosePlanNodes({s.nodes.data(), count, s.nodes.data(), count}, nodes.data());
    int64_t posed = 0;
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t h = 0; h < HUMANOIDS; ++h) {
            posed += MdlPoseSkeleton(nodes.data(), count, TimeOf(s, h, frame), root, world.data(),
                                     frames.data(), &keys[size_t(h) * 3 * count]);
            benchmark::DoNotOptimize(world.data());
            benchmark::ClobberMemory();
        }
        ++frame;
    }
    state.counters["nodes/s"] = benchmark::Counter(double(posed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelPoseNodes);

static void BM_GlmPoseNodes(benchmark::State& state) {
    const PoseSkeleton& s = Humanoid();
    const size_t count = s.source.size();
    std::vector<glm::mat4> stack(64), world(count);
    std::vector<uint16_t> keys(size_t(HUMANOIDS) * 2 * count);
    int64_t posed = 0;
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t h = 0; h < HUMANOIDS; ++h) {
            const int32_t time = TimeOf(s, h, frame);
            uint16_t* hints = &keys[size_t(h) * 2 * count];
            uint32_t depth = 0;
            stack[0] = glm::mat4(1.0f);
            glm::mat4 current(1.0f);
            for (size_t n = 0; n < count; ++n) {
                const MdwNode& node = s.source[n];
                uint32_t pop = node.flags & 0xFF;
                if (pop)
                    depth -= pop - 1;
                else
                    stack[++depth] = current;
                glm::mat4 m = pop ? stack[depth] : current;
                glm::vec3 pivot(node.pivot[0], node.pivot[1], node.pivot[2]);
                glm::vec3 pos = pivot;
                float f;
                if (!node.positions.empty()) {
                    size_t i = Interval(node.positions, time, &hints[2 * n], &f);
                    const float* a = node.positions[i].value;
                    const float* b = node.positions[i + 1].value;
                    pos += glm::mix(glm::vec3(a[0], a[1], a[2]), glm::vec3(b[0], b[1], b[2]), f);
                }
                m = glm::translate(m, pos);
                if (!node.rotations.empty()) {
                    size_t i = Interval(node.rotations, time, &hints[2 * n + 1], &f);
                    const float* a = node.rotations[i].value;
                    const float* b = node.rotations[i + 1].value;
                    glm::quat q = glm::slerp(glm::quat(a[3], a[0], a[1], a[2]),
                                             glm::quat(b[3], b[0], b[1], b[2]), f);
                    m *= glm::mat4_cast(q);
                }
                current = glm::translate(m, -pivot);
                world[n] = current;
            }
            benchmark::DoNotOptimize(world.data());
            benchmark::ClobberMemory();
            posed += int64_t(count);
        }
        ++frame;
    }
    state.counters["nodes/s"] = benchmark::Counter(double(posed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlmPoseNodes);
