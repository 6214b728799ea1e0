// The texture ops and the texture-stage planner: a layer list becomes the stage records of any one
// pass, for any per-pass stage limit the device reports.
//
// Invariants of a planning run:
//   1. Planning is deterministic: pass k is found by replanning passes 0..k-1 with the stage
//      counts earlier calls returned; only pass k is written.
//   2. A chunk is a run of layers whose texture and argument ops can share the stages of one
//      pass (GrStageChunkLayers); a chunk may continue over several passes.
//   3. The bit sets hold the chunk's layers still to be emitted, bit i for layer firstLayer + i.
#include "engine/gr/GrMaterial.h"

#include <bit>

#include "base/rtl/Assert.h"
#include "engine/gr/GrMatInt.h"

namespace {

struct GrTexOpInfo {
    uint32_t reversed;   // the op with its operands exchanged; GR_TEXOPS when there is none
    // Needed for chaining only when the chunk's first layer is no load. With no argument flags,
    // ops 0, 4, 4 make one chunk of three layers, while 4, 4 stops after one, because op 4 chains
    // but is not commutative.
    bool commutative;
    bool chainable;
};

// Ops 0..15; effect ops have no entries.
const GrTexOpInfo s_texOps[GR_TEXOP_FIRST_EFFECT] = {
    {0, false, false},  {18, false, false}, {17, false, false}, {3, true, true},
    {20, false, true},  {19, false, false}, {6, false, true},   {22, false, false},
    {21, false, false}, {10, false, false}, {9, false, false},  {12, false, false},
    {11, false, false}, {13, true, true},   {14, false, false}, {GR_TEXOPS, false, false},
};

// A layer sits in texture or in identity, not in both. The nonCommutativeColor bit is also set in
// texture and opArg, and the three are cleared together when that layer is emitted.
struct GrPlanBits {
    uint32_t texture = 0;               // layers whose texture is still to be emitted
    uint32_t identity = 0;              // argument-only layers
    uint32_t opArg = 0;                 // layers whose argument op is still to be emitted
    uint32_t nonCommutativeColor = 0;   // at most one layer whose argument op cannot chain
};

struct GrPlanState {
    uint32_t layerCount = 0;
    const uint32_t* op = nullptr;
    const uint32_t* flags = nullptr;
    // In and out: holds the limit for the requested pass and the final counts of the passes before
    // it. Each count includes the terminator.
    uint32_t* stageCount = nullptr;
    GrStageDef* out = nullptr;
    uint32_t pass = 0;
    uint32_t currentPass = 0;
    uint32_t currentStage = 0;
    uint32_t firstLayer = 0;
    // Op written into the pass's terminator. It starts as the op of the pass's first layer, whose
    // own stage 0 is then a plain load.
    uint32_t passOp = 0;
    // Op for a load layer that has to follow a later layer already placed in stage 0; 0 when
    // nothing was exchanged.
    uint32_t loadReversedOp = 0;
    uint32_t carryCarry = 0;       // GR_TEXFLAG_CARRY once any emitted stage had it
    uint32_t carryNewPass = 0;     // GR_TEXFLAG_NEW_PASS once a stage of this pass had it
    uint32_t newPassPending = 0;   // the chunk stopped before a GR_TEXFLAG_NEW_PASS layer
    uint32_t n = 0;                // chunk size
    GrPlanBits bits;
};

}   // namespace

// The range test comes first because the table ends before the effect ops. Among table ops, 1, 2,
// 4, 5, 7 and 8 pass because their reversed op is an effect op; 11 and 12 reverse into each other
// and are named separately.
uint32_t GrTexOpLoadsAlpha(uint32_t op) {
    if (op >= GR_TEXOP_FIRST_EFFECT)
        return 1;
    if (s_texOps[op].reversed >= GR_TEXOP_FIRST_EFFECT)
        return 1;
    return op == 11 || op == 12;
}

static bool CheckLoadOp(uint32_t op) {
    return op == GR_TEXOP_LOAD || op == 1 || op == 2;
}

// The first matching flag wins, and GR_TEXOPS means the layer has no argument. Of the results, 3
// and 13 are chainable and may join a chunk's base op; 7 and 14 are not.
static uint32_t GrStageArgOp(uint32_t flags) {
    if (flags & GR_TEXFLAG_OP_ADD_ARG)
        return 3;
    if (flags & GR_TEXFLAG_DXTL)
        return 7;
    if (flags & GR_TEXFLAG_OP_MODULATE_ARG)
        return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOPS;
}

// Unsigned negation keeps only the lowest set bit, so 12 gives 4 and 0 gives 0. Taking the lowest
// bit first emits layers in list order.
static uint32_t GrLowBit(uint32_t bits) {
    return bits & (0u - bits);
}

// Accepts layers from firstLayer until one cannot join, and leaves that one to start the next
// chunk. Ops 0, 3, 3, 13 without argument flags give a base op of 3 and a chunk of three layers.
// Layer 0 passes every test, so n is at least 1 and the planner moves forward with each chunk.
static void GrStageChunkLayers(GrPlanState& state) {
    const uint32_t* op = state.op + state.firstLayer;
    const uint32_t* flags = state.flags + state.firstLayer;
    uint32_t m = state.layerCount - state.firstLayer;
    // A leading load only supplies the starting value, so the op that the chunk chains on is taken
    // from the layer after it. When the load is the last layer there is no base op, and no
    // argument can join.
    uint32_t skip = CheckLoadOp(op[0]) ? 1 : 0;
    uint32_t baseOp = skip < m ? op[skip] : GR_TEXOPS;
    GrPlanBits& bits = state.bits;
    bits = {};
    state.newPassPending = 0;
    bool failedToJoin = false;
    for (uint32_t i = 0;; ++i) {
        if (i > 0 && (flags[i] & GR_TEXFLAG_NEW_PASS)) {
            state.newPassPending = 1;
            break;
        }
        uint32_t argOp = GrStageArgOp(flags[i]);
        bool nonCommutative = false;
        if (argOp != GR_TEXOPS) {
            bool joins = skip < m && argOp == baseOp && argOp < GR_TEXOP_FIRST_EFFECT &&
                         s_texOps[argOp].chainable;
            // One layer per chunk may have an argument that does not join, since only stage 0 of a
            // pass can combine a texture with its argument on its own. A second such layer ends
            // the chunk, as does a later layer whose op has no reversed form, because it could not
            // be moved ahead of the first.
            if (!joins) {
                if (failedToJoin || (i > 0 && s_texOps[op[i]].reversed == GR_TEXOPS))
                    break;
                nonCommutative = true;
                failedToJoin = true;
            }
        }
        if (i > skip && (op[i] != baseOp || !s_texOps[op[i]].chainable ||
                         (skip == 0 && !s_texOps[op[i]].commutative)))
            break;
        uint32_t bit = 1u << i;
        // An argument-only layer takes a single stage without a texture, so it stays out of opArg;
        // otherwise its argument would be emitted twice.
        if (flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY) {
            ASSERT_TEXT(argOp != GR_TEXOPS, "colorOp != GR_TEXOPS");
            bits.identity |= bit;
        } else {
            bits.texture |= bit;
            if (argOp != GR_TEXOPS)
                bits.opArg |= bit;
            if (nonCommutative)
                bits.nonCommutativeColor |= bit;
        }
        state.n = i + 1;
        if (state.n == m)
            break;
    }
}

// Writes one stage at currentStage (only while planning the requested pass) and carries its bits.
static void GrStageEmit(GrPlanState& state, uint32_t colorOp, uint32_t alphaOp, int32_t texLayer,
                        uint32_t layer) {
    // The flags come from layer even when texLayer is -1, because an argument stage has no texture
    // but still needs its layer's flags.
    uint32_t layerFlags = state.flags[layer];
    if (state.currentPass == state.pass) {
        GrStageDef& record = state.out[state.currentStage];
        record = {};
        record.colorOp = int32_t(colorOp);
        record.alphaOp = int32_t(alphaOp);
        record.texFlags = layerFlags | state.carryNewPass | state.carryCarry;
        record.texLayer = texLayer;
        record.texArray = 0;
        record.texTransform = -1;
        record.pixelProgram = -1;
        record.vertexProgram = -1;
    }
    // The carries and the stage number advance in replayed passes too, or the requested pass would
    // start from a different state.
    state.carryCarry |= layerFlags & GR_TEXFLAG_CARRY;
    state.carryNewPass |= layerFlags & GR_TEXFLAG_NEW_PASS;
    ++state.currentStage;
}

// Opens a pass with a layer's texture and argument combined in one stage. For ops 0, 4 where layer
// 1 has an add argument, stage 0 becomes op 3 on layer 1, and layer 0 follows in stage 1 with op
// 20, the reverse of 4. The operands are exchanged, so the result keeps its order.
static void GrStageEmitReversedLoad(GrPlanState& state) {
    GrPlanBits& bits = state.bits;
    if (state.currentStage != 0 || !(bits.texture & bits.opArg))
        return;
    uint32_t bit;
    if (bits.nonCommutativeColor) {
        ASSERT_TEXT(bits.nonCommutativeColor == GrLowBit(bits.nonCommutativeColor),
                    "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
        ASSERT_TEXT(bits.nonCommutativeColor & bits.texture,
                    "bits->nonCommutativeColor & bits->texture");
        bit = bits.nonCommutativeColor;
    } else {
        bit = GrLowBit(bits.texture & bits.opArg);
    }
    uint32_t layer = state.firstLayer + uint32_t(std::countr_zero(bit));
    if (layer != state.firstLayer && CheckLoadOp(state.op[state.firstLayer])) {
        uint32_t reversed = s_texOps[state.op[layer]].reversed;
        ASSERT_TEXT(reversed != GR_TEXOPS, "loadReversedOp != GR_TEXOPS");
        if (reversed >= GR_TEXOP_FIRST_EFFECT && state.stageCount[state.currentPass] < 2)
            return;
        state.loadReversedOp = reversed;
    }
    uint32_t argOp = GrStageArgOp(state.flags[layer]);
    bool loadsAlpha = (state.loadReversedOp != 0 && GrTexOpLoadsAlpha(state.loadReversedOp)) ||
                      GrTexOpLoadsAlpha(state.passOp);
    GrStageEmit(state, argOp, loadsAlpha ? argOp : 16, int32_t(layer), layer);
    bits.texture &= ~bit;
    bits.opArg &= ~bit;
    bits.nonCommutativeColor &= ~bit;
}

// Emits one leftover argument as a stage without a texture, once the chunk's other textures are
// out. The last slot is kept for the terminator.
static void GrStageEmitArgument(GrPlanState& state) {
    GrPlanBits& bits = state.bits;
    if (state.currentStage + 1 == state.stageCount[state.currentPass])
        return;
    if (bits.texture & ~bits.nonCommutativeColor)
        return;
    uint32_t candidates = bits.opArg & ~bits.nonCommutativeColor;
    // After an exchanged start, stage 1 belongs to the load layer that takes the reversed op, so
    // an argument must not get in between.
    if (!candidates || (state.loadReversedOp != 0 && state.currentStage == 1))
        return;
    uint32_t bit = GrLowBit(candidates);
    uint32_t layer = state.firstLayer + uint32_t(std::countr_zero(bit));
    uint32_t argOp = GrStageArgOp(state.flags[layer]);
    // The argument was cut off from its texture by the stage limit. It is loaded alone, and its op
    // becomes the pass op. Ops 0, 3 with add arguments on both layers need four slots; with three,
    // the second pass is a load of layer 1's argument with pass op 3.
    if (state.currentStage == 0) {
        state.passOp = argOp;
        GrStageEmit(state, GR_TEXOP_LOAD, GrTexOpLoadsAlpha(argOp) ? 0 : 16, -1, layer);
    } else {
        GrStageEmit(state, argOp, 16, -1, layer);
    }
    bits.identity &= ~bit;
    bits.opArg &= ~bit;
    bits.nonCommutativeColor &= ~bit;
}

// Replays the earlier passes from their stored counts, then writes the requested one and sets its
// count. If the list ends before that pass, it returns with isLast set and leaves out and that
// count untouched.
void GrStagePlanPass(uint32_t layerCount, const uint32_t op[], const uint32_t flags[],
                     uint32_t pass, uint32_t stageCount[], GrStageDef out[], uint32_t* isLast) {
    ASSERT(layerCount && layerCount <= GR_MATERIAL_MAX_LAYERS);
    ASSERT(op && flags && stageCount && out && isLast);
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        ASSERT(op[layer] < GR_TEXOP_FIRST_EFFECT);
    GrPlanState state;
    state.layerCount = layerCount;
    state.op = op;
    state.flags = flags;
    state.stageCount = stageCount;
    state.out = out;
    state.pass = pass;
    GrPlanBits& bits = state.bits;
    *isLast = 0;
    for (;;) {
        // A new chunk.
        GrStageChunkLayers(state);
        // A chunk that joins a running pass keeps the pass op that the pass began with.
        if (state.currentStage == 0)
            state.passOp = op[state.firstLayer];
        state.loadReversedOp = 0;
        for (;;) {
            // Stage steps until the pass ends. A step that emits nothing ends the pass rather
            // than spin: no layer list of the checked forms gets there.
            uint32_t stageBefore = state.currentStage;
            GrStageEmitReversedLoad(state);
            if (state.currentStage + 1 < stageCount[state.currentPass]) {
                // The layer with the non-joining argument is held back for stage 0 of a pass,
                // where GrStageEmitReversedLoad takes it.
                uint32_t candidates = (bits.texture | bits.identity) & ~bits.nonCommutativeColor;
                if (candidates) {
                    uint32_t bit = GrLowBit(candidates);
                    uint32_t layer = state.firstLayer + uint32_t(std::countr_zero(bit));
                    uint32_t colorOp = GR_TEXOP_LOAD;
                    if (state.currentStage != 0) {
                        ASSERT_TEXT(CheckLoadOp(op[layer]) || state.currentStage != 1 ||
                                        state.loadReversedOp == GR_TEXOP_LOAD,
                                    "CheckLoadOp(colorOp) || state->currentStage != 1 || "
                                    "state->loadReversedOp == GR_TEXOP_LOAD");
                        colorOp = op[layer] != GR_TEXOP_LOAD ? op[layer] : state.loadReversedOp;
                    }
                    uint32_t alphaOp =
                        (state.currentStage == 0 && GrTexOpLoadsAlpha(state.passOp)) ? 0 : 16;
                    bool hasTexture = (bits.texture & bit) != 0;
                    GrStageEmit(state, colorOp, alphaOp, hasTexture ? int32_t(layer) : -1, layer);
                    if (hasTexture)
                        bits.texture &= ~bit;
                    else
                        bits.identity &= ~bit;
                }
            }
            GrStageEmitArgument(state);

            uint32_t rem = bits.opArg | bits.texture;
            uint32_t next = state.currentStage + 1;
            bool chunkEnds = state.firstLayer + state.n == layerCount;
            // A pass ends when only the terminator's slot is left, when just the held-back layer
            // remains, or when a new-pass layer was emitted or is next. A pass op that is no load
            // also ends it once the chunk is used up, or after one round if that op is not
            // commutative; only a load pass can take in another chunk.
            bool ends =
                next == stageCount[state.currentPass] ||
                (bits.nonCommutativeColor && !(rem & ~bits.nonCommutativeColor)) ||
                (!CheckLoadOp(state.passOp) && (!s_texOps[state.passOp].commutative || !rem)) ||
                (chunkEnds && !rem) || (state.newPassPending && !rem) || state.carryNewPass ||
                state.currentStage == stageBefore;
            if (!ends) {
                if (bits.texture | bits.identity | bits.opArg | bits.nonCommutativeColor)
                    continue;
                // The tests above end the pass when the last chunk is used up, so firstLayer stays
                // below layerCount here. Ops 0, 3, 13 with five slots thus fit one pass: the chunk
                // of 0 and 3, then 13 in stage 2 and the terminator in slot 3.
                state.firstLayer += state.n;
                break;   // the next chunk continues this pass
            }

            // End of the pass.
            if (state.currentPass == pass) {
                GrStageDef& terminator = out[state.currentStage];
                terminator.args = GR_STAGE_TERMINATOR_ARGS;
                terminator.colorOp = int32_t(state.passOp);
                terminator.alphaOp = GR_TEXOPS;
                terminator.texFlags = state.carryNewPass | state.carryCarry;
                terminator.texLayer = -1;
                terminator.texArray = GR_STAGE_NO_TEXARRAY;
                terminator.texTransform = -1;
                terminator.pixelProgram = -1;
                terminator.vertexProgram = -1;
            }
            bits.identity &= ~1u;
            // A replayed pass has to stop exactly at its stored count; otherwise the requested
            // pass would start at the wrong layer.
            ASSERT_TEXT(state.currentPass == pass || next == stageCount[state.currentPass],
                        "(state.currentPass == state.pass) || (state.currentStage == "
                        "stageCount[state.currentPass])");
            ASSERT_TEXT(next <= stageCount[state.currentPass],
                        "state.currentStage <= stageCount[state.currentPass]");
            if (state.currentPass == pass)
                stageCount[pass] = next;
            state.currentStage = 0;
            state.loadReversedOp = 0;
            state.carryNewPass = 0;
            state.newPassPending = 0;
            // Matters only when the chunk goes on in the next pass; a new chunk sets the pass op
            // again from its own first layer.
            state.passOp = op[state.firstLayer + state.n - 1];
            bool done = !rem && chunkEnds;
            *isLast = done ? 1 : 0;
            uint32_t ended = state.currentPass++;
            if (ended == pass || done)
                return;
            if (bits.texture | bits.identity | bits.opArg | bits.nonCommutativeColor)
                continue;   // the chunk goes on in the next pass
            state.firstLayer += state.n;
            break;
        }
    }
}
