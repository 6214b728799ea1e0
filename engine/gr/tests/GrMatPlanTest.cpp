// The texture-stage planner: layer lists become the stage records of each pass, record for record,
// for the stage limit the device offers.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/GrMaterial.h"

namespace {

// {colorOp, alphaOp, texLayer}; a terminator is {frame-buffer op, GR_TEXOPS, -1}.
struct Rec {
    int32_t colorOp, alphaOp, texLayer;
    bool operator==(const Rec&) const = default;
};
constexpr int32_t T = GR_TEXOPS;

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.colorOp << "," << r.alphaOp << "," << r.texLayer << "}";
}

struct PlannedPass {
    std::vector<Rec> records;
    std::vector<uint32_t> texFlags;
    uint32_t isLast;
};

// Plans every pass with the same limit, as the back end asks for them.
std::vector<PlannedPass> PlanAll(const std::vector<uint32_t>& op,
                                 const std::vector<uint32_t>& flags, uint32_t limit) {
    std::vector<PlannedPass> passes;
    std::vector<uint32_t> stageCount;
    for (uint32_t pass = 0; pass < 8; ++pass) {
        stageCount.push_back(limit);
        std::vector<GrStageDef> out(limit);
        PlannedPass planned = {};
        GrStagePlanPass(uint32_t(op.size()), op.data(), flags.data(), pass, stageCount.data(),
                        out.data(), &planned.isLast);
        for (uint32_t i = 0; i < stageCount[pass]; ++i) {
            planned.records.push_back({out[i].colorOp, out[i].alphaOp, out[i].texLayer});
            planned.texFlags.push_back(out[i].texFlags);
        }
        passes.push_back(planned);
        if (planned.isLast)
            break;
    }
    return passes;
}

TEST(GrStagePlanPass, PlansEachLayerListRecordForRecord) {
    constexpr uint32_t ADD = GR_TEXFLAG_OP_ADD_ARG;
    constexpr uint32_t MOD = GR_TEXFLAG_OP_MODULATE_ARG;
    constexpr uint32_t CONST = GR_TEXFLAG_CONSTANT_COLOR;
    constexpr uint32_t NEW = GR_TEXFLAG_NEW_PASS;
    struct Case {
        const char* name;
        std::vector<uint32_t> op, flags;
        uint32_t limit;
        std::vector<std::vector<Rec>> passes;
    };
    const Case cases[] = {
        {"load then modulate", {0, 13}, {0, 0}, 8, {{{0, 16, 0}, {13, 16, 1}, {0, T, -1}}}},
        {"a blended layer loads its alpha", {7}, {0}, 8, {{{0, 0, 0}, {7, T, -1}}}},
        {"texture times constant in one stage", {0}, {MOD | CONST}, 8, {{{13, 16, 0}, {0, T, -1}}}},
        {"the layer with its constant comes first, the load joins by the reversed op",
         {0, 13},
         {0, ADD | CONST},
         8,
         {{{3, 16, 1}, {13, 16, 0}, {0, T, -1}}}},
        {"one stage a pass: later passes add onto the frame buffer",
         {0, 3, 3},
         {0, 0, 0},
         2,
         {{{0, 16, 0}, {0, T, -1}}, {{0, 16, 1}, {3, T, -1}}, {{0, 16, 2}, {3, T, -1}}}},
        {"a new-pass layer ends the pass before it and one after it",
         {0, 3, 3, 3},
         {0, 0, NEW, 0},
         8,
         {{{0, 16, 0}, {3, 16, 1}, {0, T, -1}},
          {{0, 16, 2}, {3, T, -1}},
          {{0, 16, 3}, {3, T, -1}}}},
        {"an argument-only last layer gets no stage of its own",
         {0, 13},
         {0, GR_TEXFLAG_TEXTURE_IDENTITY | MOD | CONST},
         8,
         {{{0, 16, 0}, {0, T, -1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlannedPass> passes = PlanAll(c.op, c.flags, c.limit);
        ASSERT_EQ(passes.size(), c.passes.size());
        for (size_t pass = 0; pass < passes.size(); ++pass) {
            EXPECT_EQ(passes[pass].records, c.passes[pass]) << "pass " << pass;
            EXPECT_EQ(passes[pass].isLast, pass + 1 == passes.size() ? 1u : 0u);
        }
    }
}

TEST(GrStagePlanPass, NewPassAndCarryBitsRideOnLaterStagesAndTerminators) {
    std::vector<PlannedPass> passes =
        PlanAll({0, 3, 3, 3}, {0, GR_TEXFLAG_CARRY, GR_TEXFLAG_NEW_PASS, 0}, 8);
    ASSERT_EQ(passes.size(), 3u);
    // Pass 0: the carry bit starts at layer 1 and reaches the terminator.
    EXPECT_EQ(passes[0].texFlags[0], 0u);
    EXPECT_EQ(passes[0].texFlags[1], GR_TEXFLAG_CARRY);
    EXPECT_EQ(passes[0].texFlags[2], GR_TEXFLAG_CARRY);
    // Pass 1: the new-pass layer's stage and its terminator carry both bits.
    EXPECT_EQ(passes[1].texFlags[0], GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_CARRY);
    EXPECT_EQ(passes[1].texFlags[1], GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_CARRY);
    // Pass 2: the new-pass bit does not outlive its pass; the carry bit does.
    EXPECT_EQ(passes[2].texFlags[0], GR_TEXFLAG_CARRY);
}

TEST(GrStagePlanPass, LaterPassesReplanTheEarlierOnesIdentically) {
    // Asking for pass 2 directly gives what asking pass by pass gave.
    const std::vector<uint32_t> op = {0, 3, 3};
    const std::vector<uint32_t> flags = {0, 0, 0};
    uint32_t stageCount[3] = {2, 2, 2};
    GrStageDef out[2] = {};
    uint32_t isLast = 0;
    GrStagePlanPass(3, op.data(), flags.data(), 2, stageCount, out, &isLast);
    EXPECT_EQ(stageCount[2], 2u);
    EXPECT_EQ(out[0].texLayer, 2);
    EXPECT_EQ(out[1].colorOp, 3);
    EXPECT_EQ(isLast, 1u);
}

TEST(GrStagePlanPass, APassPastTheLastWritesNothing) {
    const uint32_t op[2] = {0, 13};
    const uint32_t flags[2] = {};
    uint32_t stageCount[2] = {3, 8};   // what pass 0 returned
    GrStageDef out[8] = {};
    uint32_t isLast = 0;
    GrStagePlanPass(2, op, flags, 1, stageCount, out, &isLast);
    EXPECT_EQ(stageCount[1], 0u);
    EXPECT_EQ(isLast, 1u);
}

TEST(GrStagePlanPassDeathTest, EarlierPassWithAnotherStageCountFailsThePassCountCheck) {
    const uint32_t op[4] = {0, 3, 3, 3};
    const uint32_t flags[4] = {0, 0, GR_TEXFLAG_NEW_PASS, 0};
    // Pass 0 produced 3 records; an entry of 8 for it contradicts the replanning.
    uint32_t stageCount[2] = {8, 8};
    GrStageDef out[8];
    uint32_t isLast;
    EXPECT_DEATH(GrStagePlanPass(4, op, flags, 1, stageCount, out, &isLast),
                 "state.currentPass == state.pass");
}

TEST(GrTexOpLoadsAlpha, FollowsTheOpAndItsReversedOp) {
    // Alpha-blending ops and those without a same-result reversal load alpha; 3, 9 and 13 do not.
    const uint32_t loads[] = {1, 2, 4, 5, 7, 8, 11, 12, 15, 16, 23};
    const uint32_t keeps[] = {0, 3, 6, 9, 10, 13, 14};
    for (uint32_t op : loads)
        EXPECT_EQ(GrTexOpLoadsAlpha(op), 1u) << op;
    for (uint32_t op : keeps)
        EXPECT_EQ(GrTexOpLoadsAlpha(op), 0u) << op;
}

}   // namespace
