// The effect objects of a model made from geometry the model writer describes: which record
// field reaches which renderer call. The calls are recorded on their way to the real renderer,
// which runs on the recording back end and would end the test on a value it refuses by assertion.
#include "engine/model/MdlEffect.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/GrEffectTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "tools/model/ModelRealm.h"
#include "tools/model/ModelWriter.h"

namespace {

// Filled by RecordCall and cleared by SetUp and Build. It sits at namespace scope because the
// recorder's lambdas capture nothing and have no other way to reach a test's state.
std::vector<std::string> s_effectCalls;

// Formats like printf and appends one line to the log. Floats are passed as double and strings as
// c_str(); the temporary strings in a call live until the full expression ends, so their pointers
// stay valid here.
void RecordCall(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut, not overrun, so an expected text beyond that
    // length could not match.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_effectCalls.push_back(text);
}

// Joins the values with commas in %g form, which keeps six significant digits and drops trailing
// zeros: 0.5 and 2.0 become "0.5,2". A count of 0 gives an empty string and reads nothing from the
// pointer.
std::string Floats(const float* values, uint32_t count) {
    std::string text;
    char one[32];
    for (uint32_t i = 0; i < count; ++i) {
        snprintf(one, sizeof(one), "%s%g", i ? "," : "", double(values[i]));
        text += one;
    }
    return text;
}

// Integer counterpart of Floats, used with 16-bit indices and 32-bit words. It prints decimal, so
// a colour 0xFF102030 appears in the expected texts as 4279246896.
template <typename T>
std::string WordsText(const T* values, uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}

// Reads two floats starting at min, so the upper bound has to follow min directly in GrRange.
std::string Range(const GrRange* range) {
    return Floats(&range->min, 2);
}

// The initialisers are positional: the lambdas must stand in the order of the members of
// MdlEffectRenderer. Each one records first and forwards second, so a call that the real renderer
// stops on is already in the log, and the handles returned are real ones that later calls can use.
const MdlEffectRenderer s_recorder = {
    [](uint32_t transform, float scale, const float* force, const float* acceleration, float drag,
       const GrRange* lifetime, float rebirth, HGrCloud rebirthCloud, uint32_t flags) {
        // The rebirth cloud is logged as 0 or 1 for absent or present, because a handle's value
        // differs between runs and could not be compared with a fixed text.
        RecordCall(
            "cloud slot %u scale %g force %s acc %s drag %g life %s rebirth %g %d flags 0x%x",
            transform, double(scale), Floats(force, 3).c_str(), Floats(acceleration, 3).c_str(),
            double(drag), Range(lifetime).c_str(), double(rebirth), rebirthCloud != nullptr, flags);
        return GrCloudCreate(transform, scale, force, acceleration, drag, lifetime, rebirth,
                             rebirthCloud, flags);
    },
    [](HGrCloud cloud, uint32_t shape, float period, const GrRange* size, const float* velocity,
       const GrRange* inherit, const GrRange* outward, const GrRange* random, const GrRange* mass) {
        RecordCall("emitter shape %u period %g %s %s %s %s %s mass %s", shape, double(period),
                   Range(size).c_str(), Floats(velocity, 3).c_str(), Range(inherit).c_str(),
                   Range(outward).c_str(), Range(random).c_str(), Range(mass).c_str());
        return GrCloudAddEmitter(cloud, shape, period, size, velocity, inherit, outward, random,
                                 mass);
    },
    [](HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
       const float* drags) {
        // A plane takes four floats, while types and drags have one entry per obstacle; two
        // obstacles therefore log 8, 2 and 2 values.
        RecordCall("obstacles %u planes %s types %s drags %s", count,
                   Floats(planes, 4 * count).c_str(), WordsText(types, count).c_str(),
                   Floats(drags, count).c_str());
        GrCloudSetObstacles(cloud, count, planes, types, drags);
    },
    [](HGrCloud cloud, uint32_t x, uint32_t y, uint32_t start, uint32_t count, float fps) {
        RecordCall("flipbook %u %u %u %u %g", x, y, start, count, double(fps));
        GrCloudSetFlipbook(cloud, x, y, start, count, fps);
    },
    [](HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colors) {
        RecordCall("cloud colours %s: %s", Floats(times, count).c_str(),
                   WordsText(colors, count).c_str());
        GrCloudSetColorRamp(cloud, count, times, colors);
    },
    [](HGrCloud cloud, uint32_t count, const float* times, const float* scales) {
        RecordCall("cloud scales %s: %s", Floats(times, count).c_str(),
                   Floats(scales, count).c_str());
        GrCloudSetScaleRamp(cloud, count, times, scales);
    },
    [](HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t count,
       const uint32_t* submodels) {
        RecordCall("source emitter %u model %d submodels %s", emitter, model != nullptr,
                   WordsText(submodels, count).c_str());
        GrCloudSetEmitterModel(cloud, emitter, model, count, submodels);
    },
    [](uint32_t texCount, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
       const uint16_t* indices, uint32_t lockedCount, const uint32_t* vertexGroups,
       uint32_t groupCount, const uint32_t* groupTable, uint32_t transformCount,
       const uint32_t* transforms, uint32_t flags) {
        // The length of vertexGroups depends on the flags: one entry per vertex with soft lock,
        // otherwise one per locked vertex. For 4 vertices with 1 locked that is 4 or 1 entries;
        // using the larger count in both cases could read past the array.
        uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
        RecordCall(
            "cloth tex %u vertices %u indices %s locked %u groups %s table %s transforms %s "
            "flags 0x%x",
            texCount, vertexCount, WordsText(indices, indexCount).c_str(), lockedCount,
            WordsText(vertexGroups, groupEntries).c_str(),
            WordsText(groupTable, groupCount).c_str(),
            WordsText(transforms, transformCount).c_str(), flags);
        return GrClothCreate(texCount, vertexCount, vertices, indexCount, indices, lockedCount,
                             vertexGroups, groupCount, groupTable, transformCount, transforms,
                             flags);
    },
    [](HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
       const float* lengths) {
        // A constraint is a pair of vertex indices with one rest length, hence twice as many
        // indices as lengths.
        RecordCall("constraints %u: %s lengths %s", level, WordsText(pairs, 2 * count).c_str(),
                   Floats(lengths, count).c_str());
        GrClothSetConstraints(cloth, level, count, pairs, lengths);
    },
    [](HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
       const float* weights, const uint16_t* vertices) {
        // The call does not pass the number of dropped vertices, so it is worked out from the
        // cloth. The geometry counts two vertices for each cloth vertex: the square cloth has 8 /
        // 2 = 4, its second level keeps 3, and 1 is dropped. Each dropped vertex brings three
        // weights and three vertex indices.
        uint32_t dropped = GrEffectGeometry(cloth)->GetVertexCount() / 2 - vertexCount;
        RecordCall("lod %u indices %s weights %s vertices %s", vertexCount,
                   WordsText(indices, indexCount).c_str(), Floats(weights, 3 * dropped).c_str(),
                   WordsText(vertices, 3 * dropped).c_str());
        GrClothAddLod(cloth, vertexCount, indexCount, indices, weights, vertices);
    },
    [](HGrCloth cloth, uint32_t type, uint32_t transform, const float* point, const float* axis,
       float radius) {
        RecordCall("collider type %u transform %u %s %s %g", type, transform,
                   Floats(point, 3).c_str(), Floats(axis, 3).c_str(), double(radius));
        GrClothAddCollider(cloth, type, transform, point, axis, radius);
    },
    [](HGrCloth cloth, uint32_t count, const float* weights) {
        RecordCall("soft locks %s", Floats(weights, count).c_str());
        GrClothSetSoftLock(cloth, count, weights);
    },
    [](uint32_t transform, const GrRange* lifetime, float flicker, uint32_t segments, float scroll,
       float length, float halfWidth, float amplitude, uint32_t flags) {
        RecordCall("lightning slot %u life %s flicker %g segments %u %g %g %g %g flags %u",
                   transform, Range(lifetime).c_str(), double(flicker), segments, double(scroll),
                   double(length), double(halfWidth), double(amplitude), flags);
        return GrLightningCreate(transform, lifetime, flicker, segments, scroll, length, halfWidth,
                                 amplitude, flags);
    },
    [](HGrLightning lightning, uint32_t shape, float period, const GrRange* size,
       const float* position, uint32_t mask) {
        RecordCall("source shape %u period %g %s at %s mask %u", shape, double(period),
                   Range(size).c_str(), Floats(position, 3).c_str(), mask);
        return GrLightningAddSource(lightning, shape, period, size, position, mask);
    },
    [](HGrLightning lightning, uint32_t shape, const GrRange* size, const float* position) {
        RecordCall("target shape %u %s at %s", shape, Range(size).c_str(),
                   Floats(position, 3).c_str());
        GrLightningAddTarget(lightning, shape, size, position);
    },
    [](HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colors) {
        RecordCall("lightning colours %s: %s", Floats(times, count).c_str(),
                   WordsText(colors, count).c_str());
        GrLightningSetColorRamp(lightning, count, times, colors);
    },
    [](uint32_t transform) {
        RecordCall("streak slot %u", transform);
        return GrStreakCreate(transform);
    },
    [](HGrStreak streak, float life, float period, float scale, uint32_t flags) {
        RecordCall("streak emitter life %g period %g %g mode %u", double(life), double(period),
                   double(scale), flags);
        return GrStreakAddEmitter(streak, life, period, scale, flags);
    },
};

// A textureless material whose colours follow colour table 5 (its layer file flag 0x1000).
MdwLayeredMtl ColoredMaterial() {
    MdwLayeredMtl mtl;
    MdwLayer layer;
    layer.flags = 0x11 | 0x1000;
    mtl.layers.push_back(layer);
    mtl.colorTableId = 5;
    return mtl;
}

// Builds a scale or a colour table, since both hold 32-bit words here. Scales are passed as the
// bit patterns of floats: 0x3F800000 is 1 and 0x40000000 is 2.
MdwTable WordTable(uint32_t id, std::vector<int32_t> times, std::vector<uint32_t> colors) {
    MdwTable table;
    table.id = id;
    table.times = std::move(times);
    for (uint32_t color : colors) {
        // The table stores bytes, lowest first, so 0x3F800000 goes in as 00 00 80 3F.
        for (uint32_t b = 0; b < 4; ++b)
            table.values.push_back(uint8_t(color >> (8 * b)));
    }
    return table;
}

// Fixture for a round trip: a test describes a model, Read writes it to bytes and loads it back,
// and Build makes the effect objects while the recorder logs the renderer calls. Objects from
// Build stay in m_objects until they are released, even when a later Read replaces the geometry
// and skeleton.
class MdlEffectTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        s_effectCalls.clear();
        // The renderer setting outlives a single test, so the former one is kept and put back in
        // TearDown.
        m_previous = MdlEffectSetRenderer(&s_recorder);
    }
    void TearDown() override {
        // Goes first, because the objects belong to the real renderer and must be gone before the
        // base fixture is torn down.
        MdlReleaseEffectObjects(&m_objects);
        MdlEffectSetRenderer(m_previous);
        GrTest::TearDown();
    }

    // Reads both records; the build binds the materials' colour tables before effects are made.
    void Read(const MdwGeometry& g, const MdwSkeleton& s = MdwSkeleton{}) {
        // Both byte buffers are local to Read and stay alive through the two reads and the table
        // binding below.
        std::vector<uint8_t> geometry = MdwWriteGeometry(g), skeleton = MdwWriteSkeleton(s);
        m_geometry = std::make_unique<ModelGeometry>(u"fx.mdl");
        m_skeleton = std::make_unique<ModelSkeleton>(u"fx.mdl");
        // A failed ASSERT leaves only Read, not the calling test, which would then go on with an
        // incomplete model.
        ASSERT_EQ(
            MdlReadGeometry(m_geometry.get(), geometry.data(), geometry.data() + geometry.size()),
            MDL_LOAD_OK);
        ASSERT_EQ(
            MdlReadSkeleton(m_skeleton.get(), skeleton.data(), skeleton.data() + skeleton.size()),
            MDL_LOAD_OK);
        for (MdlLayeredMtl& mtl : m_geometry->m_layeredMtls) {
            for (uint32_t k = 0; k < m_skeleton->m_colorTables.count; ++k) {
                // A table record starts with its id. The index stored is the position plus one,
                // leaving 0 for no table: with tables 3 and 5, a material naming 5 gets index 2.
                // Id 0 is never bound, and if two tables share an id the last one wins.
                if (mtl.colorTableId &&
                    BytesGetLe32(m_skeleton->m_colorTables.records[k]) == mtl.colorTableId)
                    mtl.colorTableIndex = k + 1;
            }
        }
    }
    // Clears the log first, so it holds the calls of this build alone. The result is a copy; most
    // tests read s_effectCalls itself, since GrCountWarnings takes Build inside a lambda that
    // returns nothing.
    std::vector<std::string> Build() {
        s_effectCalls.clear();
        MdlBuildEffectObjects(m_geometry.get(), m_skeleton.get(), &m_objects);
        return s_effectCalls;
    }

    std::unique_ptr<ModelGeometry> m_geometry;
    std::unique_ptr<ModelSkeleton> m_skeleton;
    MdlEffectObjects m_objects;
    // Holds what MdlEffectSetRenderer returned in SetUp, not the recorder.
    const MdlEffectRenderer* m_previous = nullptr;
    GrEffectModelDouble m_models;
};

// The emitters stand in reverse link point order, 4 before 1, so a build that kept file order
// would show in the log. The second emitter has a different value in each field, which makes
// swapped arguments visible; the first keeps its defaults apart from link point and kind.
MdwCloud TwoEmitterCloud() {
    MdwCloud cloud;
    cloud.flags = 0x1;
    cloud.slot = -1;
    cloud.scaleTableId = 7;
    cloud.scale = 2.0f;
    cloud.value = 0.5f;
    cloud.vectorA[0] = 1;
    cloud.vectorB[2] = -9;
    cloud.lifetime[0] = 1.5f;
    cloud.lifetime[1] = 2.5f;
    cloud.emitters.resize(2);
    cloud.emitters[0].linkPoint = 4;
    cloud.emitters[0].kind = 7;
    cloud.emitters[1].linkPoint = 1;
    cloud.emitters[1].kind = 3;
    cloud.emitters[1].period = 0.25f;
    // Only the upper bound is set here and in the ranges below. The lower bound keeps its default
    // of 1, so this one is logged as "1,2".
    cloud.emitters[1].range[1] = 2;
    cloud.emitters[1].vector[0] = 8;
    cloud.emitters[1].ranges[0][1] = 3;
    cloud.emitters[1].ranges[1][1] = 4;
    cloud.emitters[1].ranges[2][1] = 5;
    cloud.emitters[1].mass[1] = 6;
    cloud.obstacles.resize(1);
    // Sets the plane's fourth value only; the default normal gives "0,0,1,11" in the log.
    cloud.obstacles[0].plane[3] = 11;
    return cloud;
}

}   // namespace

TEST_F(MdlEffectTest, CloudsTakeTheirFieldsAndEmittersTheirMappedKinds) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial()};
    g.clouds.push_back(TwoEmitterCloud());
    MdwCloud second;
    // The highest slot named in this model, which puts the root slot of the first cloud at 3.
    second.slot = 2;
    second.scaleTableId = 99;   // missing
    second.flipbook[0] = 4;
    second.flipbook[1] = 2;
    second.flipbook[2] = 1;
    second.flipbook[3] = 6;
    second.flipbookFps = 12;
    second.emitters.resize(1);
    second.emitters[0].linkPoint = 2;
    second.emitters[0].kind = 4;
    second.obstacles.resize(2);
    second.obstacles[0].plane[3] = 22;
    second.obstacles[1].plane[3] = 33;
    second.obstacles[1].type = 2;
    g.clouds.push_back(second);
    MdwSkeleton s;
    // Times in the file are whole numbers with 100000 to one unit: 50000 reaches the renderer as
    // 0.5, and 100000 in the colour table below as 1.
    s.scaleTables.push_back(WordTable(7, {0, 50000}, {0x3F800000, 0x40000000}));
    // Stands before table 5 so that the wanted table is not the first; taking the id or an
    // unshifted position as the index would pick the wrong colours.
    s.colorTables.push_back(WordTable(3, {0}, {0}));
    s.colorTables.push_back(WordTable(5, {0, 100000}, {0xFF102030, 0x80405060}));
    Read(g, s);

    uint32_t warnings = GrCountWarnings([&] { Build(); });
    // Emitters are added after both clouds exist and in link point order across them: 1 from the
    // first cloud, 2 from the second, 4 from the first again. The missing scale table 99 costs the
    // second cloud its scale ramp call, but not the cloud.
    const std::vector<std::string> expected = {
        // Slot -1: the root slot, above slot 2 of the second cloud.
        "cloud slot 3 scale 2 force 1,0,0 acc 0,0,-9 drag 0.5 life 1.5,2.5 rebirth 0 0 flags 0x1",
        "cloud scales 0,0.5: 1,2",
        "obstacles 1 planes 0,0,1,11 types 0 drags 0.5",
        // Cell count X 0 and the other fields 0: no flipbook.
        "cloud colours 0,1: 4279246896,2151698528",
        "cloud slot 2 scale 1 force 0,0,0 acc 0,0,0 drag 1 life 1,2 rebirth 0 0 flags 0x0",
        "obstacles 2 planes 0,0,1,22,0,0,1,33 types 0,2 drags 0.5,0.5",
        "flipbook 4 2 1 6 12",
        "cloud colours 0,1: 4279246896,2151698528",
        // Emitters by link point: kind 3 is the renderer's 4, kind 4 its 3, kind 7 its 4.
        "emitter shape 4 period 0.25 1,2 8,0,1 1,3 1,4 1,5 mass 1,6",
        "emitter shape 3 period 0.1 1,1 0,0,1 1,1 1,1 1,1 mass 1,1",
        "emitter shape 4 period 0.1 1,1 0,0,1 1,1 1,1 1,1 mass 1,1",
    };
    EXPECT_EQ(s_effectCalls, expected);
    EXPECT_EQ(warnings, 1u);   // "fx.mdl: missing cloud scale anim"
    ASSERT_EQ(m_objects.clouds.Count(), 2u);
    for (const MdlCloudSlot& slot : m_objects.clouds) {
        EXPECT_EQ(slot.enabled, 1u);
        EXPECT_NE(slot.cloud, nullptr);
    }
}

TEST_F(MdlEffectTest, EmittersOfKindTwoEmitFromTheParentsGeosets) {
    MdwGeometry child;
    child.layeredMtls = {ColoredMaterial()};
    MdwCloud cloud = TwoEmitterCloud();
    cloud.emitters[0].kind = 2;   // link point 4: the cloud's second emitter
    // The copy gives a second emitter of kind 2, so the test shows that more than one emitter of a
    // cloud can receive the model.
    cloud.emitters.push_back(cloud.emitters[0]);
    cloud.emitters[2].linkPoint = 0;   // its first
    child.clouds.push_back(cloud);
    Read(child);
    Build();
    // Read replaces m_geometry, so the child's geometry is moved out before the parent is loaded.
    // The parent is only read, never built, and m_objects keeps the child's clouds.
    std::unique_ptr<ModelGeometry> childGeometry = std::move(m_geometry);

    MdwGeometry parent;
    parent.layeredMtls = {ColoredMaterial()};
    MdwGeoset geoset;
    geoset.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    geoset.indices[0] = {0, 1, 2};
    parent.geosets = {geoset, geoset, geoset};
    Read(parent);
    // Declared in the test body, so it is destroyed before TearDown releases the clouds.
    CGrFakeEffectModel model;

    s_effectCalls.clear();
    MdlSetCloudSources(m_geometry.get(), model.Handle(), childGeometry.get(), m_objects.clouds,
                       true);
    // Passing false sends a null model to the same emitters. The clouds must let go of the model
    // here, because they outlive it.
    MdlSetCloudSources(m_geometry.get(), model.Handle(), childGeometry.get(), m_objects.clouds,
                       false);
    // Emitter numbers follow link point order, not file order. The link points are 4, 1 and 0 in
    // the file, so they become emitters 2, 1 and 0; number 1 has kind 3 and gets no call. The
    // submodels are the parent's three geosets.
    const std::vector<std::string> expected = {
        "source emitter 0 model 1 submodels 0,1,2",
        "source emitter 2 model 1 submodels 0,1,2",
        "source emitter 0 model 0 submodels 0,1,2",
        "source emitter 2 model 0 submodels 0,1,2",
    };
    EXPECT_EQ(s_effectCalls, expected);
    EXPECT_EQ(model.references, 0);

    // A parent without geosets has nothing to emit from.
    s_effectCalls.clear();
    // The child's geometry stands in as the parent: it has clouds but no geosets, so not even an
    // empty submodel list may reach the renderer.
    MdlSetCloudSources(childGeometry.get(), model.Handle(), childGeometry.get(), m_objects.clouds,
                       true);
    EXPECT_TRUE(s_effectCalls.empty());
}

namespace {

// Four vertices in a square, one texture set, locked vertex 0; a second level of vertices 0 to 2
// that rebuilds vertex 3 from them.
MdwCloth SquareCloth() {
    MdwCloth cloth;
    // Five floats per vertex, a position and one texture coordinate pair, which matches the single
    // texture set.
    cloth.vertices = {0, 0, 0, 0, 0, 10, 0, 0, 1, 0, 0, 10, 0, 0, 1, 10, 10, 0, 1, 1};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.lockCount = 1;
    cloth.flags = 0x01 | 0x40;
    // One group of two transforms. The group sizes add up to the length of the transform list,
    // here 5 and 6.
    cloth.groupTable = {2};
    cloth.transforms = {5, 6};
    // One entry per vertex, as flag 0x40 requires; without the flag only the entry of the locked
    // vertex is handed over.
    cloth.vertexGroups = {0, 0, 0, 0};
    cloth.colliders.resize(1);
    cloth.colliders[0].transform = 3;
    cloth.colliders[0].shape = 2;
    cloth.colliders[0].point[1] = 4;
    cloth.colliders[0].radius = 7;
    // One weight for each vertex that is not locked: 4 - 1 = 3.
    cloth.softLocks = {0.25f, 0.5f, 1.0f};
    // Two constraints, 0-1 and 1-3, both along sides of length 10. The second level's 1-2 is the
    // diagonal, about 14.
    cloth.pairs[0] = {0, 1, 1, 3};
    cloth.lengths[0] = {10, 10};
    cloth.pairs[1] = {1, 2};
    cloth.lengths[1] = {14};
    cloth.lodVertexCount = 3;
    cloth.lodIndices = {0, 1, 2};
    // One triple for the one vertex that the second level drops, with weights that add up to 1;
    // transitionVertices names the vertices they apply to.
    cloth.barycentric = {0.0f, 0.5f, 0.5f};
    cloth.transitionVertices = {0, 1, 2};
    return cloth;
}

// The same cloth with one level of detail.
MdwCloth SingleLevel(MdwCloth cloth) {
    cloth.flags = (cloth.flags & ~0x02) | 0x02;
    cloth.pairs[1].clear();
    cloth.lengths[1].clear();
    cloth.lodVertexCount = 0;
    cloth.lodIndices.clear();
    cloth.barycentric.clear();
    cloth.transitionVertices.clear();
    return cloth;
}

}   // namespace

TEST_F(MdlEffectTest, ClothsTakeTheirArraysAndDropWhatTheRendererCannotTake) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial()};
    g.cloths.push_back(SquareCloth());
    MdwCloth plain = SingleLevel(SquareCloth());
    // Replaces the flags outright, which takes 0x40 away while the three soft-lock weights stay in
    // the record. That lets the test show that the flag, not the presence of weights, decides
    // whether they are handed over.
    plain.flags = 0x02;
    plain.colliders.clear();
    g.cloths.push_back(plain);
    MdwCloth wrong = SquareCloth();
    wrong.pairs[0][3] = 4;   // beyond the vertices
    g.cloths.push_back(wrong);
    // The other arrays are fitted to the new counts, so that only the locking rule is broken: two
    // dropped vertices need two triples, and one unlocked vertex needs one soft-lock weight.
    MdwCloth unlocking = SquareCloth();
    unlocking.lockCount = 3;   // the second level keeps only two of them...
    unlocking.lodVertexCount = 2;
    unlocking.lodIndices = {};
    unlocking.barycentric = {0, 0, 1, 0, 0, 1};
    unlocking.transitionVertices = {0, 1, 1, 0, 1, 1};
    unlocking.pairs[1] = {0, 1};
    unlocking.softLocks = {1};
    g.cloths.push_back(unlocking);
    MdwCloth emptyGroup = SquareCloth();
    // The transform list is emptied too, so the sizes still add up and the empty group is the only
    // fault in the record.
    emptyGroup.groupTable = {0};
    emptyGroup.transforms = {};
    g.cloths.push_back(emptyGroup);
    Read(g);
    GrFakeDdiSetStartMode(0);
    // Set before the device is created; the assertion below confirms that the new device reports
    // the value.
    GrFakeDdiSetMetric(19, 0x100);
    HGrDevice device = CreateCleanDevice();
    ASSERT_EQ(GrDeviceGetMetric(device, 19), 0x100u);

    uint32_t warnings = GrCountWarnings([&] { Build(); });
    // The dropped cloths leave no line at all, so they have to be refused before the renderer is
    // asked to create anything.
    const std::vector<std::string> expected = {
        // Flag 0x40 gives soft lock and groups for every vertex; the device's bit 0x100 no
        // normalising.
        "cloth tex 1 vertices 4 indices 0,1,2,1,3,2 locked 1 groups 0,0,0,0 table 2 transforms "
        "5,6 flags 0x5",
        "constraints 0: 0,1,1,3 lengths 10,10",
        "lod 3 indices 0,1,2 weights 0,0.5,0.5 vertices 0,1,2", "constraints 1: 1,2 lengths 14",
        "collider type 2 transform 3 0,4,0 0,0,1 7", "soft locks 0.25,0.5,1",
        // Without flag 0x40 its soft locks are not handed over.
        "cloth tex 1 vertices 4 indices 0,1,2,1,3,2 locked 1 groups 0 table 2 transforms 5,6 "
        "flags 0x0",
        "constraints 0: 0,1,1,3 lengths 10,10",
        // The next three are dropped: a constraint beyond the vertices, a second level without
        // every locked vertex, a group of no transforms.
    };
    EXPECT_EQ(s_effectCalls, expected);
    EXPECT_EQ(warnings, 3u);
    // A dropped cloth keeps its place as a null entry, so a position in the list still matches the
    // cloth's position in the geometry. Users of the list must expect null.
    ASSERT_EQ(m_objects.cloths.Count(), 5u);
    EXPECT_NE(m_objects.cloths[0], nullptr);
    EXPECT_NE(m_objects.cloths[1], nullptr);
    EXPECT_EQ(m_objects.cloths[2], nullptr);
    EXPECT_EQ(m_objects.cloths[3], nullptr);
    EXPECT_EQ(m_objects.cloths[4], nullptr);
}

TEST_F(MdlEffectTest, ClothNormalsAreNormalisedUnlessTheDeviceSaysOtherwise) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial()};
    MdwCloth cloth = SingleLevel(SquareCloth());
    // With neither 0x40 nor 0x01 set, the renderer flags 0x2 can come only from the normalising
    // that a device without metric bit 0x100 gets. The cloth test above sets that bit and expects
    // 0x0 for the same flags.
    cloth.flags = 0x02;
    cloth.softLocks.clear();
    g.cloths.push_back(cloth);
    Read(g);
    CreateCleanDevice();
    Build();
    // Guards the access to the first call below, which would be undefined on an empty log.
    ASSERT_FALSE(s_effectCalls.empty());
    EXPECT_NE(s_effectCalls[0].find("locked 1 groups 0 table"), std::string::npos)
        << s_effectCalls[0];
    EXPECT_NE(s_effectCalls[0].find("flags 0x2"), std::string::npos) << s_effectCalls[0];
}

TEST_F(MdlEffectTest, LightningsTakeTheirSourcesAndTargetsInFileOrder) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial(), ColoredMaterial()};
    // Id 0 means no colour table, so the second lightning gets no colour ramp call.
    g.layeredMtls[1].colorTableId = 0;
    MdwLightning first;
    // The file flags add up to 7 but reach the renderer as 1, so they are translated and not
    // passed through.
    first.flags = 0x4 | 0x3;
    first.lifetime[0] = 0.5f;
    first.lifetime[1] = 0.75f;
    first.flickerRate = 3;
    first.segments = 6;
    first.values[0] = 1;
    first.values[1] = 2;
    first.values[2] = 3;
    first.values[3] = 4;
    first.sourceCount = 2;
    // Shape 5 is outside what the renderer takes and arrives as 0; target shape 9 below is treated
    // the same way.
    first.sources = {{1, 0.5f, {1, 2}, 3}, {5, 0.25f, {0, 0}, 1}};
    first.targets = {{2, 0, {4, 5}, 0}};
    g.lightnings.push_back(first);
    MdwLightning second;
    second.materialIndex = 1;
    second.targetCount = 2;
    second.sources = {{2, 1, {0, 1}, 7}};
    second.targets = {{0, 0, {1, 1}, 0}, {9, 0, {2, 3}, 0}};
    g.lightnings.push_back(second);
    MdwSkeleton s;
    // The first time is negative and must keep its sign: -50000 becomes -0.5.
    s.colorTables.push_back(WordTable(5, {-50000, 0, 25000}, {1, 2, 3}));
    Read(g, s);

    Build();
    // Each lightning is finished before the next one starts: creation, sources, targets, then
    // colours. Clouds differ, as their emitters wait until all clouds exist.
    const std::vector<std::string> expected = {
        "lightning slot 0 life 0.5,0.75 flicker 3 segments 6 1 2 3 4 flags 1",
        "source shape 1 period 0.5 1,2 at -100,0,0 mask 3",
        "source shape 0 period 0.25 0,0 at -100,0,0 mask 1",
        "target shape 2 4,5 at 100,0,0",
        "lightning colours -0.5,0,0.25: 1,2,3",
        "lightning slot 0 life 0,0 flicker 0 segments 0 0 0 0 0 flags 0",
        "source shape 2 period 1 0,1 at -100,0,0 mask 7",
        "target shape 0 1,1 at 100,0,0",
        "target shape 0 2,3 at 100,0,0",
    };
    EXPECT_EQ(s_effectCalls, expected);
    ASSERT_EQ(m_objects.lightnings.Count(), 2u);
    EXPECT_NE(m_objects.lightnings[1], nullptr);
}

TEST_F(MdlEffectTest, StreakEmittersKeepTheirColourTablePositions) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial()};
    g.streaks = {{0, 0, -1, 0}, {0, 0, 6, 0}};
    // The first field is cut to its low three bits on the way to the renderer, so 0xF is logged as
    // mode 7, while 0x2 and 0x1 pass unchanged. The last field is the colour table id, which is
    // kept in the streak state and causes no renderer call.
    g.streakEmitters = {{0xF, 1, 0.5f, 0.125f, 3.0f, 0},
                        {0x2, 0, 1.0f, 0.25f, 1.0f, 8},
                        {0x1, 1, 2.0f, 0.5f, 0.5f, 9}};
    MdwSkeleton s;
    // Puts table 8 in second place, so the expected index 2 differs from both the id and the
    // zero-based position.
    s.colorTables.push_back(WordTable(4, {0}, {0}));
    s.colorTables.push_back(WordTable(8, {0}, {0}));
    Read(g, s);

    Build();
    const std::vector<std::string> expected = {
        // Slot -1: the root slot, above slot 6.
        "streak slot 7",
        "streak slot 6",
        "streak emitter life 0.5 period 0.125 3 mode 7",
        "streak emitter life 1 period 0.25 1 mode 2",
        "streak emitter life 2 period 0.5 0.5 mode 1",
    };
    EXPECT_EQ(s_effectCalls, expected);
    ASSERT_EQ(m_objects.streakStates.Count(), 3u);
    // Id 0: none; id 8: the second table; id 9: not there.
    EXPECT_EQ(m_objects.streakStates[0].colorTableIndex, 0u);
    EXPECT_EQ(m_objects.streakStates[1].colorTableIndex, 2u);
    EXPECT_EQ(m_objects.streakStates[2].colorTableIndex, 0u);
    // TearDown releases the same objects again, so a second release must cope with the emptied
    // lists.
    MdlReleaseEffectObjects(&m_objects);
    EXPECT_EQ(m_objects.streaks.Count(), 0u);
    EXPECT_EQ(m_objects.streakStates.Count(), 0u);
}

TEST_F(MdlEffectTest, TheRealmsEffectPropBuildsEveryObjectOnTheRenderer) {
    // Takes the recorder out, so this test checks the objects and the warning count instead of the
    // log. TearDown still puts the former renderer back.
    MdlEffectSetRenderer(nullptr);
    MdwModel prop = ModelRealmEffectProp(u"post.tga");
    // Without its name list the reader would refuse the textured materials.
    for (MdwLayeredMtl& mtl : prop.geometry.layeredMtls)
        mtl = ColoredMaterial();
    Read(prop.geometry, prop.skeleton);
    CreateCleanDevice();
    uint32_t warnings = GrCountWarnings([&] { Build(); });
    EXPECT_EQ(warnings, 0u);
    ASSERT_EQ(m_objects.clouds.Count(), 1u);
    EXPECT_NE(m_objects.clouds[0].cloud, nullptr);
    ASSERT_EQ(m_objects.cloths.Count(), 1u);
    EXPECT_NE(m_objects.cloths[0], nullptr);
    ASSERT_EQ(m_objects.lightnings.Count(), 1u);
    EXPECT_NE(m_objects.lightnings[0], nullptr);
    ASSERT_EQ(m_objects.streaks.Count(), 1u);
    EXPECT_NE(m_objects.streaks[0], nullptr);
    EXPECT_EQ(m_objects.streakStates.Count(), 1u);
}

TEST_F(MdlEffectTest, ASoftLockedClothWithoutWeightsDrawsItsSimulation) {
    MdwGeometry g;
    g.layeredMtls = {ColoredMaterial()};
    MdwCloth cloth = SingleLevel(SquareCloth());
    cloth.flags = 0x40 | 0x02;   // groups for every vertex, but no soft-lock records
    // Leaves no weights for the three unlocked vertices. The build has to supply a zero for each,
    // because the renderer is still told that the cloth is soft-locked.
    cloth.softLocks.clear();
    g.cloths.push_back(cloth);
    Read(g);
    Build();
    EXPECT_EQ(s_effectCalls.back(), "soft locks 0,0,0");
    ASSERT_NE(m_objects.cloths[0], nullptr);
    const GrMatrix identity = GrTestTranslation(0, 0, 0);
    // Two matrices, one for each transform in the cloth's only group.
    const GrMatrix transforms[2] = {identity, identity};
    GrEffectDraw draw = GrDrawEffect(GrEffectGeometry(m_objects.cloths[0]), transforms, identity);
    // Drawing uses the cloth's own 4 vertices, although the geometry counts two for each of them.
    EXPECT_EQ(draw.vertexCount, 4u);
}
