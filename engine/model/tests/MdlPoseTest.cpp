// Key-frame interpolation, the skeleton pass and the play states of sequences: the key interval
// of a time (with the ends exact and tracks from files taken as they come), the quaternion
// blend, looping and play-once advances, cross-fades, fallbacks and partial play, on models
// built from files in a scratch folder over the recording back end.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/SndInt.h"
#include "engine/sound/SndScript.h"
#include "engine/sound/tests/SndMuted.h"
#include "base/rtl/Bytes.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrMatrix.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlPose.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "platform/stub/Stub.h"
#include "tools/sndscript/SndScriptAsm.h"

namespace {

// A track of 3-vectors, or of quaternions with four values a key, as a file lays it out.
std::vector<uint8_t> Track(const std::vector<int32_t>& times, const std::vector<float>& values) {
    std::vector<uint8_t> bytes(4 * times.size() + 4 * values.size());
    for (size_t i = 0; i < times.size(); ++i)
        BytesPutLe32(&bytes[4 * i], uint32_t(times[i]));
    if (!values.empty())
        std::memcpy(&bytes[4 * times.size()], values.data(), 4 * values.size());
    return bytes;
}

float LerpX(const std::vector<int32_t>& times, const std::vector<float>& xs, int32_t time) {
    std::vector<float> values;
    for (float x : xs)
        values.insert(values.end(), {x, 0, 0});
    std::vector<uint8_t> track = Track(times, values);
    Vector3 out;
    KeyLerpVec3(track.data(), uint32_t(times.size()), time, &out);
    return out.x;
}

TEST(MdlPoseKeys, VectorKeysInterpolateWithExactEnds) {
    struct Case {
        std::vector<int32_t> times;
        std::vector<float> values;
        int32_t time;
        float expected;
    };
    const Case cases[] = {
        {{0, 1000}, {2, 4}, 500, 3.0f},
        {{0, 1000}, {2, 4}, 250, 2.5f},
        {{0, 1000}, {2, 4}, -7, 2.0f},
        {{0, 1000}, {2, 4}, 1000, 4.0f},
        {{0, 1000}, {2, 4}, 99999, 4.0f},
        // a + f(b - a) would give 0 here: the end key comes back as it stands.
        {{0, 1000}, {1, 1e-8f}, 1000, 1e-8f},
        {{0, 1000, 2000}, {1, 1e-8f, 5}, 1000, 1e-8f},
        // One key: constant, whatever the time.
        {{300}, {7}, 0, 7.0f},
        {{300}, {7}, 900, 7.0f},
        // Equal key times: fraction 0 on the later key.
        {{0, 500, 500, 1000}, {1, 2, 3, 4}, 500, 3.0f},
        {{500, 500}, {1, 2}, 500, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(LerpX(c.times, c.values, c.time), c.expected);
    }
}

TEST(MdlPoseKeys, SearchAndFloorStayInsideTheTrack) {
    std::vector<uint8_t> times = Track({0, 100, 300}, {});
    uint32_t index = 99;
    EXPECT_EQ(KeySearch(times.data(), 3, -5, &index), 0.0f);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(KeySearch(times.data(), 3, 300, &index), 1.0f);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(KeySearch(times.data(), 3, 200, &index), 0.5f);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(KeyFloor(times.data(), 3, -5), 0u);
    EXPECT_EQ(KeyFloor(times.data(), 3, 100), 1u);
    EXPECT_EQ(KeyFloor(times.data(), 3, 299), 1u);
    EXPECT_EQ(KeyFloor(times.data(), 3, 300), 2u);
    // Keys out of order (a damaged file) still give an interval of the track and a fraction in
    // 0..1.
    std::vector<uint8_t> jumbled = Track({0, 1000, 500, 2000}, {});
    for (int32_t time : {1, 499, 500, 700, 1500, 1999}) {
        float f = KeySearch(jumbled.data(), 4, time, &index);
        EXPECT_LE(index, 2u);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
}

TEST(MdlPoseKeys, NlerpTakesTheShortWayAndKeepsUnitLength) {
    // The identity against its negative stays the identity for every fraction.
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Vector4 q;
        QuatNlerp({0, 0, 0, 1}, {0, 0, 0, -1}, t, &q);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_EQ(q.w, 1.0f);
    }
    // Halfway to a quarter turn about z: an eighth turn, close to unit length (the approximation
    // covers lengths near 1, the square root the rest).
    const float h = std::sqrt(0.5f);
    Vector4 q;
    QuatNlerp({0, 0, 0, 1}, {0, 0, h, h}, 0.5f, &q);
    EXPECT_NEAR(q.z, std::sin(0.3926991f), 1e-3f);
    EXPECT_NEAR(q.w, std::cos(0.3926991f), 1e-3f);
    QuatNlerp({0, 0, 0, 3}, {0, 0, 0, 3}, 0.5f, &q);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // Rows of a quarter turn about z with a translation.
    float rows[3][4];
    QuatToRows({0, 0, h, h}, {1, 2, 3}, rows);
    const float expected[3][4] = {{0, 1, 0, 1}, {-1, 0, 0, 2}, {0, 0, 1, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(rows[i][j], expected[i][j], 1e-6f) << i << "," << j;
    // Rotation keys come back exactly at the ends, without renormalising.
    std::vector<uint8_t> track = Track({0, 10}, {0, 0, 0, 2, 0, 0, h, h});
    KeyLerpQuat(track.data(), 2, 0, &q);
    EXPECT_EQ(q.w, 2.0f);
}

// The node's matrix with the pivot taken back, in one multiplication, is the matrix of the
// separate steps.
TEST(MdlPoseKeys, BoundNodeMatchesTheStepByStepMatrix) {
    std::vector<uint8_t> block(6);
    BytesPutLe16(&block[0], 2);
    BytesPutLe16(&block[2], 2);
    BytesPutLe16(&block[4], 2);
    const float h = std::sqrt(0.5f);
    for (const std::vector<uint8_t>& track :
         {Track({0, 100}, {1, 2, 3, 5, 6, 7}), Track({0, 100}, {0, 0, 0, 1, h, 0, 0, h}),
          Track({0, 100}, {1, 1, 1, 2, 3, 4})})
        block.insert(block.end(), track.begin(), track.end());
    const MdlNode node = {{4, -2, 9}, 0, block.data()};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {10, 20, 30});
    GrTransformPush(GR_TRANSFORM_WORLD);
    NodeEvaluate(GR_TRANSFORM_WORLD, 40, node);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {-4, 2, -9});
    const GrMatrix steps = *GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    NodeEvaluateBound(GR_TRANSFORM_WORLD, 40, node);
    const GrMatrix bound = *GrTransformGet(GR_TRANSFORM_WORLD);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(bound.m[i][j], steps.m[i][j], 1e-4f) << i << "," << j;
}

// The humanoid's skeleton (nodes posed in one product, link points on turning nodes) with every
// other kind of node added: scaled, full and upright billboards, a link point on a node that only
// moves, a scaled one with a link point, a light, and a node whose sequence's skeleton has another
// pivot.
struct CPoseSkeleton {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<MdlNode> nodes, source;
    int32_t lastKey = 0;
};

CPoseSkeleton EveryKindOfNode() {
    std::vector<MdwNode> n = ModelRealmHumanoid(1, 0, u"skin").skeleton.nodes;
    const std::vector<MdwPositionKey> grow = {{0, {1, 1, 1}}, {400000, {2, 1.5f, 0.5f}}};
    n[3].scales = grow;
    n[5].flags |= 0x40000000;
    n[7].rotations.clear();
    n[7].positions = {{0, {0, 0, 0}}, {300000, {4, 5, 6}}};
    n[7].flags |= 1u << 8;
    n[9].scales = grow;
    n[9].flags |= 1u << 8;
    n[11].flags |= 0x80000000;
    n[15].flags |= 0x4000000;   // a light
    CPoseSkeleton s;
    for (const MdwNode& node : n) {
        s.blocks.push_back(MdwNodeTracks(node));
        for (const MdwRotationKey& key : node.rotations)
            s.lastKey = std::max(s.lastKey, key.time);
    }
    for (size_t i = 0; i < n.size(); ++i)
        s.nodes.push_back(
            {{n[i].pivot[0], n[i].pivot[1], n[i].pivot[2]}, n[i].flags, s.blocks[i].data()});
    s.source = s.nodes;
    s.source[13].pivot.z += 1.0f;
    s.source.pop_back();   // the last node follows its own tracks
    return s;
}

// Link points and lights sit in the frame before the pivot is taken back.
bool HasFrame(const MdlNode& node) {
    return ((node.flags >> 8) & 0x1F) || (node.flags & 0x4000000);
}

// The pass as the transform stack runs it, node by node.
uint32_t StackPose(const CPoseSkeleton& s, int32_t time, std::vector<GrMatrix>* world,
                   std::vector<GrMatrix>* frames) {
    uint32_t depth = 0, i = 0;
    for (; i < s.nodes.size(); ++i) {
        const MdlNode& node = s.nodes[i];
        if (!IModelNodeEnter(node.flags, &depth))
            break;
        const MdlNode& source = i < s.source.size() ? s.source[i] : node;
        const Vector3& p = node.pivot;
        if (!HasFrame(node) && std::memcmp(&source.pivot, &p, sizeof p) == 0) {
            NodeEvaluateBound(GR_TRANSFORM_WORLD, time, source);
        } else {
            NodeEvaluate(GR_TRANSFORM_WORLD, time, source);
            (*frames)[i] = *GrTransformGet(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, {-p.x, -p.y, -p.z});
        }
        (*world)[i] = *GrTransformGet(GR_TRANSFORM_WORLD);
    }
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
    return i;
}

class MdlPoseSkeletonTest : public MdlModelTest {};

// Frames at 60 a second through every sequence and beyond its keys, then a jump back: the pass
// into arrays, starting its key searches where the last frame's ended, holds what the transform
// stack would, to the bit, and leaves the stack at its root.
TEST_F(MdlPoseSkeletonTest, PassHoldsTheTransformStacksMatricesToTheBit) {
    CPoseSkeleton s = EveryKindOfNode();
    const uint32_t n = uint32_t(s.nodes.size());
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float h = std::sqrt(0.5f);
    const float turn[3][4] = {{h, h, 0, 100}, {-h, h, 0, -20}, {0, 0, 1, 5}};
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, turn[0], turn[1], turn[2]);
    const GrMatrix root = *GrTransformGet(GR_TRANSFORM_WORLD);
    std::vector<GrMatrix> world(n), frames(n), expectedWorld(n), expectedFrames(n);
    std::vector<uint16_t> keys(3 * n, 7);   // any start will do
    std::vector<int32_t> times;
    for (int32_t time = -2000; time < s.lastKey + 2000; time += 1667)
        times.push_back(time);
    times.push_back(123456);
    auto check = [&](int32_t time, uint32_t expectedCount) {
        std::vector<MdlPoseNode> plan(n);
        MdlPosePlanNodes({s.nodes.data(), n, s.source.data(), uint32_t(s.source.size())},
                         plan.data());
        const uint32_t count =
            MdlPoseSkeleton(plan.data(), n, time, root, world.data(), frames.data(), keys.data());
        ASSERT_EQ(std::memcmp(GrTransformGet(GR_TRANSFORM_WORLD), &root, sizeof root), 0);
        ASSERT_EQ(StackPose(s, time, &expectedWorld, &expectedFrames), count);
        ASSERT_EQ(count, expectedCount);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(std::memcmp(&world[i], &expectedWorld[i], sizeof(GrMatrix)), 0)
                << "time " << time << " node " << i;
            if (HasFrame(s.nodes[i])) {
                ASSERT_EQ(std::memcmp(&frames[i], &expectedFrames[i], sizeof(GrMatrix)), 0)
                    << "time " << time << " node " << i;
            }
        }
    };
    for (int32_t time : times)
        check(time, n);
    // Nesting that leaves the stack ends both passes at the same node.
    s.nodes.back().flags = (s.nodes.back().flags & ~0xFFu) | 30;
    check(times[times.size() / 2], n - 1);
}

TEST(MdlPoseKeys, PlayStatesLoopOrStopAtTheirEnd) {
    struct Case {
        int32_t start, end, loopStart;
        uint32_t flags;
        int32_t time, ticks;
        int32_t expectedTime;
        bool changed;
    };
    const Case cases[] = {
        // L = 2000: 2000 + (5200 - 2000) mod 3000.
        {1000, 5000, 1000, 0, 4900, 300, 2200, true},
        {1000, 5000, 1000, 0, 4900, 100, 5000, true},    // the end itself is kept
        {1000, 5000, 1000, 0, 1100, -300, 3800, true},   // backwards before the start
        // A loop start at or past the end loops the whole sequence.
        {1000, 5000, 4000, 0, 4900, 300, 1200, true},
        {1000, 5000, 9000, 0, 4900, 300, 1200, true},
        {1000, 5000, 0, MODEL_PLAY_ONCE, 4900, 300, 5000, true},
        {1000, 5000, 0, MODEL_PLAY_ONCE, 5000, 300, 5000, false},
        {1000, 5000, 0, MODEL_PLAY_HOLD, 2000, 300, 2000, true},
        {1000, 1000, 0, 0, 1000, 300, 1000, false},
        {1000, 1000, 0, MODEL_PLAY_HOLD, 1000, 300, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loopStart << " " << c.flags << " " << c.time);
        MdlSequence s = {1, 0, c.start, c.end, 1.0f, c.loopStart, 0, nullptr};
        MdlPlayState state = {c.flags, c.time, &s};
        EXPECT_EQ(IModelAdvanceState(nullptr, &state, c.ticks), c.changed);
        EXPECT_EQ(state.time, c.expectedTime);
    }
}

constexpr uint32_t SEQ_WALK = 0x100, SEQ_RUN = 0x200, SEQ_IDLE = 0x300;

// Two nodes, the second moving along x from 0 to 10 over ticks 0..1000 with a link point on
// it; sequences idle, walk and run, a deformer set for walk on node 2.
MdwModel Walker() {
    MdwModel m = Triangle();
    MdwNode moving;
    moving.pivot[2] = 5;
    moving.flags = 1u << 8;   // one link point
    moving.positions = {{0, {0, 0, 0}}, {1000, {10, 0, 0}}};
    m.skeleton.nodes.push_back(moving);
    MdwLinkPoint point;
    point.id = 7;
    point.position[1] = 2;
    point.node = 1;
    m.skeleton.linkPoints.push_back(point);
    m.skeleton.sequences.clear();
    for (uint32_t id : {SEQ_WALK, SEQ_RUN, SEQ_IDLE}) {
        MdwSequence s;
        s.id = id;
        s.start = 0;
        s.end = id == SEQ_RUN ? 200000 : 100000;
        s.speed = float(id >> 8);
        m.skeleton.sequences.push_back(s);
    }
    // Steps of the walk at its start and half way.
    m.soundNames = {u"step.wav"};
    for (int32_t time : {0, 50000}) {
        MdwSoundEvent step;
        step.time = time;
        step.position[0] = 3;
        m.skeleton.soundEvents.push_back(step);
    }
    MdwDeformerSet set;
    set.words[1] = SEQ_WALK;
    set.nodes = {2};
    m.skeleton.deformerSets.push_back(set);
    return m;
}

class MdlSeqTest : public MdlModelTest {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        m_model = Keep(ModelCreate(Loose("walker.mdl", Walker()).c_str(), {100, 0, 0}, 0, nullptr));
        ASSERT_EQ(ModelIsReady(m_model), 1u);
    }
    void TearDown() override {
        ModelSeqClearFallback();
        MdlModelTest::TearDown();
    }
    ModelInstance* Model() { return IModelFromHandle(m_model); }
    uint32_t MainIndex() {
        return uint32_t(Model()->m_mainPlay.sequence - Model()->m_skel->m_sequences.Ptr());
    }

    HModel m_model = nullptr;
};

TEST_F(MdlSeqTest, QueryAndFindReportTheTable) {
    uint32_t count = 9, first = 9;
    ModelSeqFind(m_model, SEQ_RUN, &count, &first);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 1u);
    ModelSeqFind(m_model, 0x250, &count, &first);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 2u);   // where it would go
    ModelSeqInfo info;
    ModelSeqQuery(m_model, 1, &info);
    EXPECT_EQ(info.animationId, SEQ_RUN);
    EXPECT_EQ(info.duration, 2.0f);
    EXPECT_EQ(info.speed, 2.0f);
    // Past the table: logged, and sequence 0 answers.
    ModelSeqQuery(m_model, 3, &info);
    EXPECT_EQ(info.animationId, SEQ_WALK);
    TArray<uint32_t> ids;
    ModelSeqGetIds(m_model, &ids);
    EXPECT_EQ(ids.Count(), 3u);
    EXPECT_EQ(ids[2], SEQ_IDLE);
}

TEST_F(MdlSeqTest, MissingIdsFallBackOnceThenToTheFirstSequence) {
    const uint32_t pairs[][2] = {{0x999, SEQ_IDLE}, {0x998, 0x997}, {0x996, 0xFFFFFFFFu}};
    ModelSeqSetFallback(3, pairs);
    const std::pair<uint32_t, uint32_t> cases[] = {
        {SEQ_RUN, 1}, {0x999, 2}, {0x998, 0}, {0x996, 0}, {0x123, 0}};
    for (auto [id, expected] : cases) {
        ModelSeqPlayIndex(m_model, 1, MODEL_PLAY_NO_FADE);
        ModelSeqPlay(m_model, id, MODEL_PLAY_NO_FADE);
        EXPECT_EQ(MainIndex(), expected) << std::hex << id;
    }
    EXPECT_DEATH(ModelSeqSetFallback(3, pairs), "s_fallback");
}

TEST_F(MdlSeqTest, SecondPlaySoonAfterKeepsTheCrossFade) {
    ModelSeqPlay(m_model, SEQ_RUN, 0);
    EXPECT_EQ(IModelAdvanceSequences(Model(), 5000), 0.75f);
    // 0.05 s later the cross-fade still weighs 0.75: only the main state changes.
    ModelSeqPlay(m_model, SEQ_IDLE, 0);
    EXPECT_EQ(MainIndex(), 2u);
    EXPECT_EQ(Model()->m_secondPlay.sequence, &Model()->m_skel->m_sequences[0]);
    EXPECT_EQ(Model()->m_blendElapsed, 5000);
    // Past half way a new play starts a new cross-fade from the current main state.
    EXPECT_EQ(IModelAdvanceSequences(Model(), 6000), 0.45f);
    ModelSeqPlay(m_model, SEQ_WALK, 0);
    EXPECT_EQ(Model()->m_secondPlay.sequence, &Model()->m_skel->m_sequences[2]);
    EXPECT_EQ(Model()->m_blendElapsed, 0);
    // Without a fade the blend is gone at once.
    ModelSeqPlay(m_model, SEQ_RUN, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(IModelAdvanceSequences(Model(), 100000), 0.0f);
    // An overlay in progress refuses another one.
    ModelSeqPlayBlend(m_model, 2, 0.0f, 0.5f, 0.1f, 0.1f, 0.5f);
    EXPECT_EQ(Model()->m_blendTotal, 50000);
    ModelSeqPlayBlend(m_model, 0, 0.0f, 0.9f, 0.1f, 0.1f, 0.5f);
    EXPECT_EQ(Model()->m_blendTotal, 50000);
    EXPECT_EQ(Model()->m_secondPlay.sequence, &Model()->m_skel->m_sequences[2]);
}

TEST_F(MdlSeqTest, DeformersPlayOnTheirNodesUntilStopped) {
    ModelSeqPlayDeformers(m_model, SEQ_WALK, 2.0f, 0);
    ASSERT_EQ(Model()->m_partials.Count(), 1u);
    EXPECT_EQ(Model()->m_partials[0].node, 1u);
    EXPECT_EQ(Model()->m_partials[0].weight, 1.0f);
    ModelSeqSetDeformerTime(m_model, SEQ_WALK, 0.25f);
    EXPECT_EQ(Model()->m_partials[0].time, 25000);
    ModelSeqSetDeformerTime(m_model, SEQ_WALK, 7.0f);
    EXPECT_EQ(Model()->m_partials[0].time, 100000);
    ModelSeqStopDeformers(m_model, SEQ_WALK);
    EXPECT_EQ(Model()->m_partials.Count(), 0u);
    // No set for run: nothing starts.
    ModelSeqPlayDeformers(m_model, SEQ_RUN, 1.0f, 0);
    EXPECT_EQ(Model()->m_partials.Count(), 0u);
    // A play-once partial state that reaches its end is dropped.
    ModelSeqPlayDeformers(m_model, SEQ_WALK, 0.5f, MODEL_PLAY_ONCE);
    IModelAdvanceSequences(Model(), 100000);
    EXPECT_EQ(Model()->m_partials.Count(), 1u);
    IModelAdvanceSequences(Model(), 1);
    EXPECT_EQ(Model()->m_partials.Count(), 0u);
}

TEST_F(MdlSeqTest, PosePlacesLinkPointsFromTheInterpolatedTracks) {
    ModelSeqPlay(m_model, SEQ_WALK, MODEL_PLAY_NO_FADE);
    TArray<HGrModel> out;
    const int32_t ticks = MdlSecondsToTicks(0.005f);   // about half way along the track
    ModelUpdate(m_model, 0.005f, &out, 0);
    for (HGrModel part : out)
        HandleRelease(part);
    const MdlModelLinkPoint& point = Model()->m_actionPoints[0];
    EXPECT_EQ(point.linkId, 7u);
    // The link point sits relative to its node's pivot (z 5), moved with the node's track.
    EXPECT_NEAR(point.position.x, 100.0f + 10.0f * float(ticks) / 1000.0f, 1e-4f);
    EXPECT_NEAR(point.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(point.position.z, 5.0f, 1e-4f);
    EXPECT_NEAR(point.forward.y, 1.0f, 1e-6f);
}

// The nodes follow the tracks of the skeleton that holds the playing sequence: an heir whose run
// comes from an ancestor moving the node along y instead of x, played walk, run, walk.
TEST_F(MdlSeqTest, PoseFollowsTheSkeletonOfEachSequencePlayed) {
    MdwModel ancestor = Walker();
    ancestor.skeleton.nodes[1].positions = {{0, {0, 0, 0}}, {1000, {0, 10, 0}}};
    Loose("anc.mdl", ancestor);
    MdwModel heir = Walker();
    heir.lineage = {u"anc.mdl"};
    heir.skeleton.sequences[1].skeletonIndex = 1;   // run
    HModel model = Keep(ModelCreate(Loose("heir.mdl", heir).c_str(), {100, 0, 0}, 0, nullptr));
    ASSERT_EQ(ModelIsReady(model), 1u);
    for (uint32_t id : {SEQ_WALK, SEQ_RUN, SEQ_WALK}) {
        SCOPED_TRACE(id);
        ModelSeqPlay(model, id, MODEL_PLAY_NO_FADE);
        Update(model, 0.005f);
        const Vector3& at = IModelFromHandle(model)->m_actionPoints[0].position;
        if (id == SEQ_RUN) {
            EXPECT_EQ(at.x, 100.0f);
            EXPECT_GT(at.y, 2.5f);
        } else {
            EXPECT_GT(at.x, 100.5f);
            EXPECT_EQ(at.y, 2.0f);
        }
    }
}

TEST_F(MdlSeqTest, SoundEventsFireOnceInTheWindowTheyFallIn) {
    CSndMuted muted;
    ModelSeqPlay(m_model, SEQ_WALK, MODEL_PLAY_NO_FADE);
    StubTakeCalls();
    auto plays = [] {
        uint32_t n = 0;
        for (const std::string& call : StubTakeCalls())
            n += call.rfind("SndCachePlay(", 0) == 0;
        return n;
    };
    // The event at the old time fires, the one at the new time waits for the next frame.
    IModelAdvanceSequences(Model(), 50000);
    EXPECT_EQ(plays(), 1u);
    ASSERT_EQ(Model()->m_sounds.Count(), 1u);
    EXPECT_EQ(Model()->m_sounds[0].position.x, 3.0f);   // kept as the offset
    IModelAdvanceSequences(Model(), 1);
    EXPECT_EQ(plays(), 1u);
    // Past the end the loop wraps: the rest of the sequence, then its start again.
    IModelAdvanceSequences(Model(), 60000);
    EXPECT_EQ(plays(), 1u);
    // The files are missing, so the sounds have stopped: moving them drops them.
    IModelMoveSounds(Model());
    EXPECT_EQ(Model()->m_sounds.Count(), 0u);
}

// The step is a script that adds its local variable 5 to the sound variable MDL_TEST_SUM and
// clears it, every 10 ms: the sum tells how often a model's variable reached its sounds.
constexpr uint32_t MDL_TEST_SUM = 0x5e7a11;
uint32_t s_mdlTestNow = 1000;

TEST_F(MdlSeqTest, ASoundVariableReachesEveryEventSoundOnceAndTheSameValueNone) {
    CSndScriptAsm script;
    const uint16_t loop = script.Here();
    script.Push(5).Op(SND_OP_GET_LOCAL).Push(int32_t(MDL_TEST_SUM)).Op(SND_OP_GET_VAR);
    script.Op(SND_OP_ADD).Push(int32_t(MDL_TEST_SUM)).Op(SND_OP_SET_VAR);
    script.Push(0).Push(5).Op(SND_OP_SET_LOCAL);
    script.Push(10).Op(SND_OP_WAIT).Jump(SND_OP_JUMP, loop);
    m_dir.Write("step.wav", script.File({}));
    CSndMuted muted;
    SndSetClock([] { return s_mdlTestNow; });
    auto frame = [] {
        s_mdlTestNow += 20;
        SndUpdate();
        return SndGetVariable(MDL_TEST_SUM);
    };
    // Both events of the walk and the first again: three sounds that play on.
    ModelSeqPlay(m_model, SEQ_WALK, MODEL_PLAY_NO_FADE);
    IModelAdvanceSequences(Model(), 50000);
    IModelAdvanceSequences(Model(), 1);
    IModelAdvanceSequences(Model(), 60000);
    ASSERT_EQ(Model()->m_sounds.Count(), 3u);
    // The script file is read in the background; its sounds start once it is there. The clock
    // stands still meanwhile, so the wait costs the scripts no steps.
    for (int i = 0; i < 10000 && SndCacheGetBytes() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SndUpdate();
    }
    ASSERT_NE(SndCacheGetBytes(), 0u);
    frame();
    SndSetVariable(MDL_TEST_SUM, 0);
    ModelSetSoundVar(m_model, 5, 9);
    EXPECT_EQ(frame(), 27);
    EXPECT_EQ(frame(), 27);
    ModelSetSoundVar(m_model, 5, 9);
    EXPECT_EQ(frame(), 27);
    ModelSetSoundVar(m_model, 5, 4);
    EXPECT_EQ(frame(), 39);
    SndSetClock(nullptr);
}

}   // namespace
