// The transform combiner: world-transform slots become one combined transform per vertex group
// (the mean of the group's one to four world transforms), and the submodels' bounds follow.
//
// The program, built once per geometry layout, has four sections for groups of 4, 3, 2 and 1
// transforms, each a run of {destination slot, source slots...} ended by 0xFFFFFFFF. A world
// transform that is the only member of a group is stored straight into that group's slot and
// needs no instruction; one that no group shares a slot with gets an extra slot past the groups.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrModelInt.h"

// Ends each section of the program. The executor rejects a source at or above the slot count, so a
// marker met where a source belongs stops the run.
constexpr uint32_t GR_COMBINE_END = 0xFFFFFFFF;
// Weight of one transform in a score of count times weight minus slot. While slots stay below 1 <<
// 24 the count decides first and the slot only breaks ties, and just a group of one can score this
// value or less.
constexpr uint32_t GR_COMBINE_SINGLE_SCORE = 1u << 24;
constexpr uint32_t GR_COMBINE_LOG_INSTRUCTIONS = 8;

namespace {

// The group tables of one submodel's geometry.
struct CIGrGroupTables {
    uint32_t transformCount;   // world transforms the geometry uses
    uint32_t groupCount;
    const uint32_t* groupTransformCount;
    // The groups' index lists lie end to end with no offsets, so a reader has to step past the
    // count of each group to reach the next one.
    const uint32_t* transformIndices;
};

}   // namespace

// Gives geosets and dynamic geometry one common view. The pointers refer to the geometry's own
// arrays, so the result must not outlive a change to them; callers fetch it afresh in each loop.
static CIGrGroupTables GrCombinerTables(const GrSubmodel& sub) {
    if (sub.geoset) {
        const CIGrGeosetData& data = *sub.geoset->m_data;
        return {data.m_transformCount, data.m_groupCountInUse, data.m_groupTransformCount.data(),
                data.m_transformIndices.data()};
    }
    ASSERT_TEXT(sub.dynamic, "geometry");
    const CIGrGeometry& geometry = *sub.dynamic;
    return {geometry.m_transformCount, geometry.m_groupCount, geometry.m_groupTransformCount.data(),
            geometry.m_transformIndices.data()};
}

// Depends on the geometry layout alone, not on transform values, so it must run again when a
// submodel's geometry is replaced. It discards the contents of the combined slots and leaves the
// model dirty.
void GrCombinerBuild(CIGrModel* model) {
    const uint32_t submodels = model->m_submodelCount;
    // 1. Ranges of group slots per submodel.
    uint32_t worldCount = 0;
    // Running sum with one extra entry: submodel k owns the slots from m_ranges[k] up to, but not
    // including, m_ranges[k + 1]. Group counts of 2 and 3 give 0, 2, 5.
    model->m_ranges.SetCount(submodels + 1);
    model->m_ranges[0] = 0;
    for (uint32_t k = 0; k < submodels; ++k) {
        CIGrGroupTables tables = GrCombinerTables(model->m_submodel[k]);
        // Submodels index the same world transforms, so the largest count is taken, not the sum:
        // geometries using 3 and 5 transforms need 5.
        worldCount = std::max(worldCount, tables.transformCount);
        model->m_ranges[k + 1] = model->m_ranges[k] + tables.groupCount;
    }
    const uint32_t combinedTransformRange = model->m_ranges[submodels];
    ASSERT(combinedTransformRange);

    // 2. Each world transform goes to the group with the fewest transforms that holds it (the
    // last of equals).
    TArray<uint32_t> score(16);
    score.SetCount(worldCount);
    TArray<uint32_t>& worldToCombined = model->m_worldToCombined;
    worldToCombined.SetCount(worldCount);
    for (uint32_t w = 0; w < worldCount; ++w) {
        score[w] = 0xFFFFFFFF;
        worldToCombined[w] = 0xFFFFFFFF;
    }
    uint32_t totalTransformCount = 0;
    uint32_t slot = 0;
    for (uint32_t k = 0; k < submodels; ++k) {
        CIGrGroupTables tables = GrCombinerTables(model->m_submodel[k]);
        const uint32_t* index = tables.transformIndices;
        for (uint32_t g = 0; g < tables.groupCount; ++g, ++slot) {
            uint32_t n = tables.groupTransformCount[g];
            ASSERT_TEXT(n, "transformCount");
            ASSERT_TEXT(n <= 4, "transformCount <= 4");
            totalTransformCount += n;
            for (uint32_t t = 0; t < n; ++t, ++index) {
                uint32_t w = *index;
                ASSERT_TEXT(w < worldCount, "index < transformCount");
                // The lowest score wins. A group of one in slot 3 scores 16777213 and a pair in
                // slot 5 scores 33554427, so the single group is chosen; among equal counts the
                // higher slot scores lower. This picks the group that the program runs last of
                // those holding w, which step 5 relies on.
                uint32_t u = n * GR_COMBINE_SINGLE_SCORE - slot;
                if (u < score[w]) {
                    score[w] = u;
                    worldToCombined[w] = slot;
                }
            }
        }
    }

    // 3. Slots of their own for transforms without one, or sharing one with a lower transform.
    uint32_t next = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t w = worldCount; w-- > 0;) {
        // Some group consists of this transform alone, so storing the transform already finishes
        // that group. No other transform can have chosen the same slot.
        if (score[w] <= GR_COMBINE_SINGLE_SCORE) {
            ++directPlacements;
            continue;
        }
        bool shared = false;
        // Going down from the highest index means the lower entries still hold their first choice,
        // so the lowest transform of a shared group keeps the slot and the others move past the
        // groups.
        for (uint32_t lower = 0; lower < w && !shared; ++lower)
            shared = worldToCombined[lower] == worldToCombined[w];
        if (worldToCombined[w] == 0xFFFFFFFF || shared)
            worldToCombined[w] = next++;
    }

    // 4. The combined transforms start as zero.
    model->m_combined.SetCount(next);
    // Also clears the matrix flags, so an unset slot counts as having no rotation or scale.
    memset(model->m_combined.Ptr(), 0, model->m_combined.Bytes());
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // 5. The program, by transform count.
    const uint32_t instructionCount =
        combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    // Each group takes a destination and its n sources, and there are four end markers; a directly
    // placed group saves its two words. Groups {0} and {0, 1} give 2 + 3 - 2 + 4 = 7 words.
    TArray<uint32_t>& program = model->m_program;
    program.SetCount(instructionCount);
    uint32_t instruction = 0;
    // Larger groups must run first, and slots in rising order, because a destination may still
    // hold a world transform that others read. With groups {0, 1, 2} in slot 0 and {0, 1} in slot
    // 1, transform 0 lives in slot 1: the triple reads it there before the pair overwrites it.
    for (uint32_t n = 4; n >= 1; --n) {
        slot = 0;
        for (uint32_t k = 0; k < submodels; ++k) {
            CIGrGroupTables tables = GrCombinerTables(model->m_submodel[k]);
            const uint32_t* index = tables.transformIndices;
            for (uint32_t g = 0; g < tables.groupCount; ++g, ++slot) {
                uint32_t count = tables.groupTransformCount[g];
                // A transform alone in several groups is stored in only one of them; the other
                // groups still need a copying instruction here.
                if (count == n && !(n == 1 && worldToCombined[index[0]] == slot)) {
                    ASSERT(instruction + n + 1 <= instructionCount);
                    program[instruction++] = slot;
                    for (uint32_t t = 0; t < n; ++t)
                        program[instruction++] = worldToCombined[index[t]];
                }
                // Advances for skipped groups too, or the indices of later groups would be
                // misread.
                index += count;
            }
        }
        ASSERT(instruction < instructionCount);
        program[instruction++] = GR_COMBINE_END;
    }
    ASSERT(instruction == instructionCount);

    // 6. Bounds in geometry space; dynamic geometry is read again on every run.
    model->m_combinedBound.SetCount(combinedTransformRange);
    model->m_combinedTransformedBound.SetCount(combinedTransformRange);
    model->m_dynasetToBound.SetCount(0);
    for (uint32_t k = 0; k < submodels; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        uint32_t first = model->m_ranges[k];
        uint32_t groups = model->m_ranges[k + 1] - first;
        if (sub.geoset) {
            IGrGeosetGetGroupBounds(*sub.geoset->m_data, &model->m_combinedBound[first]);
        } else {
            for (uint32_t g = 0; g < groups; ++g)
                model->m_combinedBound[first + g] = sub.dynamic->m_bound;
            // The list is refilled on each build so that its pointers match the submodels' present
            // geometry.
            model->m_dynasetToBound.Add({sub.dynamic, first});
        }
        // A submodel without groups owns no slot; its first index would belong to the next
        // submodel or lie past the end.
        if (groups) {
            const GrBound& bound = model->m_combinedBound[first];
            model->m_combinedTransformedBound[first] = {bound.m_center.x, bound.m_center.y,
                                                        bound.m_center.z, bound.m_sphereRadius};
        }
    }
    // 7.
    model->m_combinedDirty = 1;
}

// Logs the whole program when it is shorter than eight words, otherwise up to eight words from the
// failing instruction on.
static void GrCombinerReportInvalid(CIGrModel* model, uint32_t at) {
    const TArray<uint32_t>& program = model->m_program;
    LogMsg(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", at,
           program.Count(), model->m_ownerId);
    TArray<char> line(128);
    auto append = [&line](const char* text) {
        for (; *text; ++text)
            line.Add(*text);
    };
    uint32_t first = 0;
    uint32_t end = program.Count();
    if (program.Count() < GR_COMBINE_LOG_INSTRUCTIONS) {
        append("GrCombiner: All instructions: ");
    } else {
        append("GrCombiner: Instructions: ");
        first = at;
        end = std::min(program.Count(), at + GR_COMBINE_LOG_INSTRUCTIONS);
    }
    for (uint32_t i = first; i < end; ++i) {
        char word[16];
        snprintf(word, sizeof(word), "%08x ", program[i]);
        append(word);
    }
    line.Add('\0');
    LogMsg(2, "%s", line.Ptr());
}

// Executes the program; false (with the failing instruction in *at) on an index out of range.
static bool GrCombinerExecute(CIGrModel* model, uint32_t* at) {
    const uint32_t* program = model->m_program.Ptr();
    const uint32_t count = model->m_program.Count();
    GrMatrix* combined = model->m_combined.Ptr();
    const uint32_t slots = model->m_combined.Count();
    static const float s_scale[5] = {0.0f, 1.0f, 0.5f, 0.33333334f, 0.25f};
    uint32_t pc = 0;
    for (uint32_t n = 4; n >= 1; --n) {
        for (;;) {
            *at = pc;
            if (pc >= count)
                return false;
            uint32_t dest = program[pc];
            if (dest == GR_COMBINE_END) {
                ++pc;
                break;
            }
            // The last source sits at pc + n and must lie inside the program. Destination and
            // sources are checked before anything is written, so a bad instruction changes no
            // slot, though earlier ones have already taken effect.
            if (pc + n >= count || dest >= slots)
                return false;
            const uint32_t* source = program + pc + 1;
            for (uint32_t t = 0; t < n; ++t) {
                if (source[t] >= slots)
                    return false;
            }
            // The destination may be one of the sources: build the result aside.
            GrMatrix result = combined[source[0]];
            if (n > 1) {
                for (uint32_t t = 1; t < n; ++t) {
                    const GrMatrix& add = combined[source[t]];
                    for (int r = 0; r < 3; ++r) {
                        for (int c = 0; c < 4; ++c)
                            result.m[r][c] += add.m[r][c];
                    }
                    // The blend counts as rotated or scaled as soon as one source is, which makes
                    // the bounds code use the full matrix.
                    result.flags |= add.flags;
                }
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 4; ++c)
                        result.m[r][c] *= s_scale[n];
                }
            }
            // If this slot also held a world transform, that transform is now replaced by the
            // blend, so running again without storing it anew would blend the result.
            combined[dest] = result;
            pc += n + 1;
        }
    }
    return true;
}

// True for rotation or scale only; a pure translation gives false and is handled by adding the
// offset.
static bool GrCombinerMoves(const GrMatrix& m) {
    return (m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE)) != 0;
}

// Call only when the model is dirty or has dynamic geometry. In the second case alone the program
// is not run, and just the bounds are refreshed from the existing matrices.
void GrCombiner(CIGrModel* model) {
    ASSERT_TEXT(model->m_combinedDirty || model->m_dynasetToBound.Count(),
                "m_combinedDirty || m_dynasetToBound.Count()");
    if (model->m_combinedDirty) {
        // Cleared before the run because the rebuild after a failure sets it again; clearing it
        // later would lose that request. The bounds then wait for the next call.
        model->m_combinedDirty = 0;
        uint32_t at = 0;
        if (!GrCombinerExecute(model, &at)) {
            GrCombinerReportInvalid(model, at);
            GrCombinerBuild(model);
            return;
        }
    }
    for (const CIGrModel::DynamicBound& pair : model->m_dynasetToBound)
        model->m_combinedBound[pair.slot] = pair.geometry->m_bound;

    ASSERT_TEXT(model->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
    ASSERT_TEXT(model->m_combinedTransformedBound.Count() == model->m_combinedBound.Count(),
                "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    // Covers the group slots only; extra slots past them hold source transforms and have no
    // bounds.
    for (uint32_t i = model->m_combinedBound.Count(); i-- > 0;) {
        const GrBound& bound = model->m_combinedBound[i];
        const GrMatrix& m = model->m_combined[i];
        Vector4& sphere = model->m_combinedTransformedBound[i];
        const Vector3& c = bound.m_center;
        if (!GrCombinerMoves(m)) {
            sphere = {c.x + m.m[0][3], c.y + m.m[1][3], c.z + m.m[2][3], bound.m_sphereRadius};
        } else {
            sphere = {m.m[0][0] * c.x + m.m[0][1] * c.y + m.m[0][2] * c.z + m.m[0][3],
                      m.m[1][0] * c.x + m.m[1][1] * c.y + m.m[1][2] * c.z + m.m[1][3],
                      m.m[2][0] * c.x + m.m[2][1] * c.y + m.m[2][2] * c.z + m.m[2][3],
                      bound.m_sphereRadius * GrMatrixGetScale(m)};
        }
    }
    for (uint32_t k = 0; k < model->m_submodelCount; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        uint32_t first = model->m_ranges[k];
        uint32_t count = model->m_ranges[k + 1] - first;
        // One group without rotation or scale keeps its bound exactly, moved by the translation.
        // Otherwise the bound is rebuilt from the group spheres. The count is tested first, so a
        // submodel without groups never reads a matrix.
        if (count == 1 && !GrCombinerMoves(model->m_combined[first])) {
            const GrMatrix& m = model->m_combined[first];
            sub.bound = model->m_combinedBound[first];
            sub.bound.m_center.x += m.m[0][3];
            sub.bound.m_center.y += m.m[1][3];
            sub.bound.m_center.z += m.m[2][3];
        } else {
            // The cast requires Vector4 to be four packed floats, in the order centre x, y, z,
            // radius.
            GrBoundFromSpheres(&sub.bound, count,
                               reinterpret_cast<const float(*)[4]>(
                                   model->m_combinedTransformedBound.Ptr() + first));
        }
    }
}
