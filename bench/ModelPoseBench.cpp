// Skeleton nodes posed per second: 1,000 humanoids of the realm's generated skeleton, each at
// its own time of the walk, through the model system's key search, quaternion blend and
// transform stack, beside the same tracks posed with glm (upper_bound, mix, slerp and 4 x 4
// matrices). Goal: at least 1.5 times the glm rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlPose.h"
#include "tools/model/ModelRealm.h"

namespace {

constexpr uint32_t HUMANOIDS = 1000;

struct PoseSkeleton {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<MdlNode> nodes;
    std::vector<MdwNode> source;
    int32_t start = 0, end = 0;
};

void Put(std::vector<uint8_t>* out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out->insert(out->end(), b, b + n);
}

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
        for (const MdwNode& node : s.source) {
            std::vector<uint8_t> block(6);
            BytesPutLe16(&block[0], uint32_t(node.positions.size()));
            BytesPutLe16(&block[2], uint32_t(node.rotations.size()));
            BytesPutLe16(&block[4], uint32_t(node.scales.size()));
            for (const MdwPositionKey& k : node.positions)
                Put(&block, &k.time, 4);
            for (const MdwPositionKey& k : node.positions)
                Put(&block, k.value, 12);
            for (const MdwRotationKey& k : node.rotations)
                Put(&block, &k.time, 4);
            for (const MdwRotationKey& k : node.rotations)
                Put(&block, k.value, 16);
            for (const MdwPositionKey& k : node.scales)
                Put(&block, &k.time, 4);
            for (const MdwPositionKey& k : node.scales)
                Put(&block, k.value, 12);
            s.blocks.push_back(std::move(block));
        }
        for (size_t i = 0; i < s.source.size(); ++i) {
            const MdwNode& node = s.source[i];
            s.nodes.push_back(
                {{node.pivot[0], node.pivot[1], node.pivot[2]}, node.flags, s.blocks[i].data()});
        }
        return s;
    }();
    return skeleton;
}

int32_t TimeOf(const PoseSkeleton& s, uint32_t humanoid) {
    return s.start + int32_t(uint64_t(humanoid) * 7919 % uint32_t(s.end - s.start));
}

template <typename Key>
size_t Interval(const std::vector<Key>& keys, int32_t time, float* f) {
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](int32_t t, const Key& k) { return t < k.time; });
    if (it == keys.begin()) {
        *f = 0;
        return 0;
    }
    if (it == keys.end()) {
        *f = 1;
        return keys.size() - 2;
    }
    size_t i = size_t(it - keys.begin()) - 1;
    *f = float(time - keys[i].time) / float(keys[i + 1].time - keys[i].time);
    return i;
}

}   // namespace

static void BM_ModelPoseNodes(benchmark::State& state) {
    const PoseSkeleton& s = Humanoid();
    int64_t nodes = 0;
    for (auto _ : state) {
        for (uint32_t h = 0; h < HUMANOIDS; ++h) {
            const int32_t time = TimeOf(s, h);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            uint32_t depth = 0;
            for (const MdlNode& node : s.nodes) {
                IModelNodeEnter(node.flags, &depth);
                NodeEvaluateBound(GR_TRANSFORM_WORLD, time, node);
                benchmark::DoNotOptimize(GrTransformGet(GR_TRANSFORM_WORLD));
            }
            GrTransformPop(GR_TRANSFORM_WORLD, depth);
            nodes += int64_t(s.nodes.size());
        }
    }
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelPoseNodes);

static void BM_GlmPoseNodes(benchmark::State& state) {
    const PoseSkeleton& s = Humanoid();
    int64_t nodes = 0;
    std::vector<glm::mat4> stack(64);
    for (auto _ : state) {
        for (uint32_t h = 0; h < HUMANOIDS; ++h) {
            const int32_t time = TimeOf(s, h);
            uint32_t depth = 0;
            stack[0] = glm::mat4(1.0f);
            glm::mat4 current(1.0f);
            for (const MdwNode& node : s.source) {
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
                    size_t i = Interval(node.positions, time, &f);
                    const float* a = node.positions[i].value;
                    const float* b = node.positions[i + 1].value;
                    pos += glm::mix(glm::vec3(a[0], a[1], a[2]), glm::vec3(b[0], b[1], b[2]), f);
                }
                m = glm::translate(m, pos);
                if (!node.rotations.empty()) {
                    size_t i = Interval(node.rotations, time, &f);
                    const float* a = node.rotations[i].value;
                    const float* b = node.rotations[i + 1].value;
                    glm::quat q = glm::slerp(glm::quat(a[3], a[0], a[1], a[2]),
                                             glm::quat(b[3], b[0], b[1], b[2]), f);
                    m *= glm::mat4_cast(q);
                }
                current = glm::translate(m, -pivot);
                benchmark::DoNotOptimize(current);
            }
            nodes += int64_t(s.source.size());
        }
    }
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlmPoseNodes);
