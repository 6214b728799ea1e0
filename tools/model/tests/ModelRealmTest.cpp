// The writer's files and the realm's models, read back through the client's model readers.
#include <algorithm>
#include <memory>

#include "base/rtl/Bytes.h"
#include "base/services/Chunk.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlLoad.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelProps.h"
#include "tools/model/ModelRealm.h"

namespace {

// The records of one written model, read as the loader reads them.
class CReadBack {
public:
    explicit CReadBack(const MdwModel& model) : m_image(MdwWriteCombined(model)) {
        m_riff = RiffOpen(RIFF_CREATE_NO_COPY, uint32_t(m_image.size()), m_image.data());
        EXPECT_NE(m_riff, nullptr);
        MdlReadNameList(m_riff, MDL_CHUNK_TEXTURE_NAMES, &m_geometry.m_textureNames);
        m_geometryCode = Read(MDL_CHUNK_GEOMETRY, [this](const uint8_t* p, const uint8_t* end) {
            return MdlReadGeometry(&m_geometry, p, end);
        });
        m_skeletonCode = Read(MDL_CHUNK_SKELETON, [this](const uint8_t* p, const uint8_t* end) {
            return MdlReadSkeleton(&m_skeleton, p, end);
        });
    }
    ~CReadBack() { HandleRelease(m_riff); }

    template <typename F>
    uint32_t Read(uint32_t chunk, F read) {
        uint32_t bytes = 0;
        const auto* p = static_cast<const uint8_t*>(RiffChunkLock(m_riff, chunk, &bytes));
        if (!p)
            return ~0u;
        EXPECT_EQ(BytesGetLe32(p), MDL_FILE_VERSION);
        uint32_t code = read(p, p + bytes);
        RiffChunkUnlock(m_riff, chunk);
        return code;
    }

    std::vector<uint8_t> m_image;
    HRiff m_riff = nullptr;
    ModelGeometry m_geometry{u"g"};
    ModelSkeleton m_skeleton{u"s"};
    uint32_t m_geometryCode = 0, m_skeletonCode = 0;
};

}   // namespace

class ModelRealmTest : public GrTest {};

TEST_F(ModelRealmTest, WritesTheSameBytesForTheSameModel) {
    EXPECT_EQ(MdwWriteCombined(ModelRealmHumanoid(3, 1, u"t")),
              MdwWriteCombined(ModelRealmHumanoid(3, 1, u"t")));
    EXPECT_NE(MdwWriteCombined(ModelRealmHumanoid(3, 1, u"t")),
              MdwWriteCombined(ModelRealmHumanoid(3, 0, u"t")));
    // Chunks without data are left out, as the container leaves them out.
    MdwModel bare;
    bare.hasGeometry = false;
    bare.collision.hasClassFlags = false;
    std::vector<uint8_t> image = MdwWriteCombined(bare);
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, uint32_t(image.size()), image.data());
    uint32_t bytes = 0;
    EXPECT_EQ(RiffChunkLock(riff, MDL_CHUNK_TEXTURE_NAMES, &bytes), nullptr);
    EXPECT_EQ(RiffGetFileType(riff), 2u);
    HandleRelease(riff);
}

TEST_F(ModelRealmTest, HumanoidsReadAsAnimatedCharactersWithTheirSequences) {
    for (uint32_t profession = 1; profession <= MODEL_REALM_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            SCOPED_TRACE(testing::Message() << profession << "/" << sex);
            CReadBack model(ModelRealmHumanoid(profession, sex, u"skin"));
            ASSERT_EQ(model.m_geometryCode, MDL_LOAD_OK);
            ASSERT_EQ(model.m_skeletonCode, MDL_LOAD_OK);
            const ModelSkeleton& s = model.m_skeleton;
            EXPECT_EQ(s.m_nodeCount, MODEL_REALM_HUMANOID_NODES);
            EXPECT_TRUE(s.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED);
            // The characters' animation index looks the sequences up by id.
            ASSERT_EQ(s.m_seqCount, 14u);
            for (uint32_t i = 1; i < s.m_seqCount; ++i)
                EXPECT_LT(s.m_sequences[i - 1].id, s.m_sequences[i].id);
            EXPECT_EQ(s.m_actionPoints[0].id, MODEL_REALM_HEAD_LINK_POINT);
            EXPECT_EQ(s.m_bounds[0].top, 72.0f);
            const ModelGeometry& g = model.m_geometry;
            EXPECT_EQ(g.m_wordA, s.m_wordA);
            EXPECT_EQ(g.m_layeredMtls[0].layerCount, 2u);
            EXPECT_EQ(g.m_layeredMtls[0].pixelShaderId, MODEL_REALM_BODY_PIXEL_SHADER);
            // Drawn in the opaque group, with depth writes: a translucent body shows the far
            // faces of its boxes over the near ones.
            EXPECT_EQ(g.m_layeredMtls[0].sortOrder, 2u);
            MdlGeoset geoset = MdlGetGeoset(&g, 0);
            EXPECT_EQ(geoset.groupCount, MODEL_REALM_HUMANOID_NODES);
            EXPECT_EQ(geoset.grFvf, 0x0107u);
            EXPECT_EQ(g.m_nodeRefCount, MODEL_REALM_HUMANOID_NODES);
        }
    }
    // The sexes differ, the professions too.
    EXPECT_NE(ModelRealmHumanoid(1, 0, u"a").skeleton.wordA,
              ModelRealmHumanoid(2, 0, u"a").skeleton.wordA);
}

namespace {

// A sequence's events {value, seconds into it}, found by id; false without the sequence.
bool SequenceEvents(const ModelSkeleton& s, uint32_t id,
                    std::vector<std::pair<uint32_t, float>>* events) {
    for (uint32_t i = 0; i < s.m_seqCount; ++i) {
        const MdlSequence& q = s.m_sequences[i];
        if (q.id != id)
            continue;
        for (uint32_t e = 0; e < q.eventCount; ++e)
            events->push_back({q.firstEvent[e].value, q.firstEvent[e].seconds});
        return true;
    }
    return false;
}

constexpr uint32_t Unarmed(uint32_t base) {
    return 23u * base + 19u - 0x20000000u;
}

}   // namespace

// The rows the realm's fight plays, each in the unarmed weapon set: the blow and the spell's
// release carry event 1 where they land, the walk and the run their feet (2 left, 6 right).
TEST_F(ModelRealmTest, HumanoidsCarryTheFightsRowsAndTheirEvents) {
    CReadBack model(ModelRealmHumanoid(2, 0, u"skin"));
    ASSERT_EQ(model.m_skeletonCode, MDL_LOAD_OK);
    using Events = std::vector<std::pair<uint32_t, float>>;
    const struct {
        uint32_t id;
        Events events;
    } cases[] = {
        {MODEL_REALM_IDLE, {}},
        {ModelRealmWalkId(), {{2, 0.25f}, {6, 0.75f}}},
        {ModelRealmRunId(), {{2, 0.165f}, {6, 0.495f}}},
        {Unarmed(0x337C96C1), {{1, 0.3f}}},   // attack
        {Unarmed(0x3712868A), {}},            // wind-up
        {Unarmed(0x3158BD67), {}},            // casting
        {Unarmed(0x3176ABA3), {{1, 0.4f}}},   // the cast's release
        {Unarmed(0x305009BE), {{1, 0.4f}}},   // other casts' releases
        {Unarmed(0x338019B5), {}},            // hit
        {Unarmed(0x3001EFF5), {}},            // knocked down
        {Unarmed(0x33E47BF0), {}},            // lying
        {Unarmed(0x33D7112B), {}},            // getting up, rising
        {Unarmed(0x30213BC4), {}},            // dying
        {0x31939CBB, {}},                     // the emote
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        Events events;
        ASSERT_TRUE(SequenceEvents(model.m_skeleton, c.id, &events));
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].first, c.events[i].first);
            EXPECT_NEAR(events[i].second, c.events[i].second, 1e-4f);
        }
    }
    // The weapon's trail runs between two points on the right hand.
    uint32_t streakPoints = 0;
    for (const auto& point : model.m_skeleton.m_actionPoints)
        if (point.id == MODEL_REALM_STREAK_POINT) {
            EXPECT_EQ(point.node, 12u);
            ++streakPoints;
        }
    EXPECT_EQ(streakPoints, 2u);
}

namespace {

// The model-space box of a node's vertex group, and the texture coordinates of the middle of its
// face towards +y (the character's front).
struct CBoxSeen {
    float min[3] = {1e9f, 1e9f, 1e9f}, max[3] = {-1e9f, -1e9f, -1e9f};
    float front[2] = {0, 0};
};
CBoxSeen SeeBox(const MdwModel& m, uint32_t node) {
    const MdwGeoset& g = m.geometry.geosets[0];
    CBoxSeen box;
    size_t first = 0;
    for (size_t group = 0; group < g.groupNodes.size(); ++group) {
        size_t end = first + g.groupVertexCounts[group];
        if (g.groupNodes[group][0] == node) {
            uint32_t fronts = 0;
            for (size_t v = first; v < end; ++v) {
                for (int a = 0; a < 3; ++a) {
                    box.min[a] = std::min(box.min[a], g.positions[3 * v + a]);
                    box.max[a] = std::max(box.max[a], g.positions[3 * v + a]);
                }
                if (g.normals[3 * v + 1] > 0.5f) {
                    box.front[0] += g.texCoords[0][2 * v] / 4;
                    box.front[1] += g.texCoords[0][2 * v + 1] / 4;
                    ++fronts;
                }
            }
            EXPECT_EQ(fronts, 4u);
        }
        first = end;
    }
    return box;
}

uint32_t SkinAt(const std::vector<uint32_t>& skin, const float uv[2]) {
    auto texel = [](float t) {
        return std::min(uint32_t(t * MODEL_REALM_SKIN_SIZE), MODEL_REALM_SKIN_SIZE - 1);
    };
    return skin[size_t(texel(uv[1])) * MODEL_REALM_SKIN_SIZE + texel(uv[0])] & 0xFFFFFF;
}

constexpr uint32_t HEAD = 4, CHEST = 2, RIGHT_HAND = 12, RIGHT_FOOT = 19;

}   // namespace

// The card portraits and the pregame scene aim at the head link point, the creation portraits at
// the chest's: each sits inside its box as the pose places it (its offset is in its node's frame,
// from the node's pivot).
TEST_F(ModelRealmTest, TheHeadAndChestLinkPointsSitInsideTheirBoxes) {
    struct Case {
        uint32_t index, id, node;
    };
    for (uint32_t sex = 0; sex < 2; ++sex) {
        MdwModel m = ModelRealmHumanoid(5, sex, u"skin");
        ASSERT_EQ(m.skeleton.linkPoints.size(), 4u);   // the weapon trail's two in between
        for (const Case& c : {Case{0, MODEL_REALM_HEAD_LINK_POINT, HEAD},
                              Case{3, MODEL_REALM_CHEST_LINK_POINT, CHEST}}) {
            const MdwLinkPoint& point = m.skeleton.linkPoints[c.index];
            EXPECT_EQ(point.id, c.id);
            ASSERT_EQ(point.node, c.node);
            EXPECT_EQ(m.skeleton.nodes[c.node].flags >> 8, 1u);   // the node's count of points
            CBoxSeen box = SeeBox(m, c.node);
            for (int a = 0; a < 3; ++a) {
                float at = m.skeleton.nodes[c.node].pivot[a] + point.position[a];
                EXPECT_GT(at, box.min[a]) << a;
                EXPECT_LT(at, box.max[a]) << a;
            }
        }
    }
}

// Each profession's texture dresses the humanoid: skin at the face and hands whatever the
// profession, a tunic of the profession's own colour, and no texel strong enough to glow.
TEST_F(ModelRealmTest, TheSkinDressesTheHumanoidInItsProfessionsColour) {
    std::vector<uint32_t> tunics;
    for (uint32_t profession = 1; profession <= MODEL_REALM_PROFESSIONS; ++profession) {
        SCOPED_TRACE(profession);
        const std::vector<uint32_t> skin = ModelRealmSkin(profession);
        ASSERT_EQ(skin.size(), size_t(MODEL_REALM_SKIN_SIZE) * MODEL_REALM_SKIN_SIZE);
        EXPECT_EQ(skin, ModelRealmSkin(profession));
        for (uint32_t texel : skin)
            ASSERT_LE(texel >> 24, 0x7Fu);
        MdwModel m = ModelRealmHumanoid(profession, profession % 2, u"skin");
        const uint32_t face = SkinAt(skin, SeeBox(m, HEAD).front);
        const uint32_t hand = SkinAt(skin, SeeBox(m, RIGHT_HAND).front);
        const uint32_t tunic = SkinAt(skin, SeeBox(m, CHEST).front);
        const uint32_t boot = SkinAt(skin, SeeBox(m, RIGHT_FOOT).front);
        EXPECT_EQ(face, SkinAt(ModelRealmSkin(1), SeeBox(m, HEAD).front));
        // Skin is warm: red above green above blue.
        for (uint32_t c : {face, hand}) {
            EXPECT_GT(c >> 16 & 0xFF, c >> 8 & 0xFF) << std::hex << c;
            EXPECT_GT(c >> 8 & 0xFF, c & 0xFF) << std::hex << c;
        }
        EXPECT_NE(tunic, face);
        EXPECT_NE(boot, tunic);
        tunics.push_back(tunic);
    }
    std::sort(tunics.begin(), tunics.end());
    EXPECT_EQ(std::unique(tunics.begin(), tunics.end()), tunics.end());
}

TEST_F(ModelRealmTest, PregameFilesAndTheEffectPropReadClean) {
    ASSERT_EQ(ModelRealmPregameFileIds().size(), 9u);
    EXPECT_EQ(ModelRealmPregameFileIds()[0], 301007u);
    for (uint32_t fileId : ModelRealmPregameFileIds()) {
        SCOPED_TRACE(fileId);
        CReadBack model(ModelRealmPregameModel(fileId));
        EXPECT_EQ(model.m_geometryCode, MDL_LOAD_OK);
        EXPECT_EQ(model.m_skeletonCode, MDL_LOAD_OK);
        EXPECT_TRUE(model.m_geometry.HasParts());
        EXPECT_TRUE(model.m_skeleton.IsValid());
    }
    CReadBack ground(ModelRealmPregameModel(301007));
    ASSERT_EQ(ground.m_skeleton.m_actionPoints.Count(), 1u);
    EXPECT_EQ(ground.m_skeleton.m_actionPoints[0].id, MODEL_REALM_STAND_LINK_POINT);
    CReadBack post(ModelRealmPregameModel(229360));
    EXPECT_EQ(post.m_geometry.m_layers[0].slot, 5u);
    EXPECT_FALSE(ModelRealmPregameModel(1).hasGeometry);

    CReadBack prop(ModelRealmEffectProp(u"glow"));
    ASSERT_EQ(prop.m_geometryCode, MDL_LOAD_OK);
    ASSERT_EQ(prop.m_skeletonCode, MDL_LOAD_OK);
    const ModelGeometry& g = prop.m_geometry;
    EXPECT_EQ(g.m_lightCount, 1u);
    EXPECT_EQ(g.m_cloudCount, 1u);
    EXPECT_EQ(g.m_emitterCount, 2u);
    EXPECT_EQ(g.m_cloths.count, 1u);
    EXPECT_EQ(g.m_lightningCount, 1u);
    EXPECT_EQ(g.m_streakCount, 1u);
    EXPECT_EQ(g.m_geometryFlags & (MODEL_GEOMETRY_FLAG_ROOT_BOUND | MODEL_GEOMETRY_FLAG_EFFECTS),
              MODEL_GEOMETRY_FLAG_ROOT_BOUND | MODEL_GEOMETRY_FLAG_EFFECTS);

    // The fight's projectile flies through its sequence with a trail between its two ends.
    CReadBack bolt(ModelRealmProjectile(u"glow"));
    ASSERT_EQ(bolt.m_geometryCode, MDL_LOAD_OK);
    ASSERT_EQ(bolt.m_skeletonCode, MDL_LOAD_OK);
    ASSERT_EQ(bolt.m_skeleton.m_seqCount, 1u);
    EXPECT_EQ(bolt.m_skeleton.m_sequences[0].id, MODEL_REALM_PROJECTILE_FLIGHT);
    EXPECT_EQ(bolt.m_geometry.m_streakCount, 1u);
    ASSERT_EQ(bolt.m_skeleton.m_actionPoints.Count(), 2u);
    EXPECT_EQ(bolt.m_skeleton.m_actionPoints[1].id, MODEL_REALM_STREAK_POINT);
    // The ghosts (the caster's glow, sparks, dust) live as long as their one sequence; a model
    // without parts or a usable skeleton would draw as the loader's white stand-in.
    for (const MdwModel& ghost :
         {ModelRealmCastGlow(u"glow"), ModelRealmSparks(u"glow"), ModelRealmDust(u"glow")}) {
        CReadBack read(ghost);
        EXPECT_EQ(read.m_geometryCode, MDL_LOAD_OK);
        ASSERT_EQ(read.m_skeletonCode, MDL_LOAD_OK);
        EXPECT_TRUE(read.m_geometry.HasParts());
        EXPECT_TRUE(read.m_skeleton.IsValid());
        EXPECT_EQ(read.m_skeleton.m_seqCount, 1u);
    }
}

// The scene behind the screens before the game: the camera looks from the positive y side over
// the place where the characters stand, so the backdrop lies beyond it (negative y). With
// textures named, the ground and the stones wear them lit and the sky wears its own unlit, its
// rows running from the box's top to its bottom; without, they stay plain.
TEST_F(ModelRealmTest, PregameSceneLiesBeforeTheCameraInItsTextures) {
    const ModelRealmPregameTextures textures = {u"ground", u"stone", u"sky"};
    for (uint32_t fileId : {300852u, 300851u, 301016u, 301026u}) {
        SCOPED_TRACE(fileId);
        const MdwModel m = ModelRealmPregameModel(fileId, textures);
        const std::vector<float>& p = m.geometry.geosets[0].positions;
        float sumY = 0;
        for (size_t i = 1; i < p.size(); i += 3)
            sumY += p[i];
        EXPECT_LT(sumY, 0.0f);
        EXPECT_EQ(m.textureNames, std::vector<std::u16string>{u"stone"});
        EXPECT_EQ(m.geometry.layeredMtls[0].layers[0].flags, 0xAu);
        EXPECT_TRUE(ModelRealmPregameModel(fileId).textureNames.empty());
    }
    const MdwModel ground = ModelRealmPregameModel(301007, textures);
    EXPECT_EQ(ground.textureNames, std::vector<std::u16string>{u"ground"});
    EXPECT_EQ(ground.geometry.layeredMtls[0].layers[0].flags, 0xAu);

    const MdwModel sky = ModelRealmPregameModel(301069, textures);
    EXPECT_EQ(sky.textureNames, std::vector<std::u16string>{u"sky"});
    EXPECT_EQ(sky.geometry.layeredMtls[0].layers[0].flags, 0u);
    const MdwGeoset& box = sky.geometry.geosets[0];
    for (size_t v = 0; v < box.positions.size() / 3; ++v) {
        const float z = box.positions[v * 3 + 2], tv = box.texCoords[0][v * 2 + 1];
        EXPECT_FLOAT_EQ(tv, z < 0 ? 0.0f : 1.0f) << "vertex " << v;
    }
    CReadBack read(sky);
    EXPECT_EQ(read.m_geometryCode, MDL_LOAD_OK);
}

// Bytes of the realm's models changed at random, a few at a time: every read ends in a code,
// inside the chunk (the sanitizers watch the reads).
TEST_F(ModelRealmTest, DamagedRealmChunksAreRefusedOrReadInsideTheChunk) {
    MdwModel prop = ModelRealmEffectProp(u"glow");
    MdwModel humanoid = ModelRealmHumanoid(4, 1, u"skin");
    const std::vector<uint8_t> chunks[] = {
        MdwWriteGeometry(prop.geometry), MdwWriteSkeleton(prop.skeleton),
        MdwWriteGeometry(humanoid.geometry), MdwWriteSkeleton(humanoid.skeleton)};
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint32_t refused = 0;
    for (uint32_t round = 0; round < 4000; ++round) {
        uint32_t which = round % 4;
        std::vector<uint8_t> chunk = chunks[which];
        for (uint32_t n = 1 + next() % 3; n; --n) {
            uint32_t at = next() % uint32_t(chunk.size());
            // Mostly small changes of counts and sizes, sometimes any byte.
            chunk[at] = next() % 4 ? uint8_t(chunk[at] + 1 + next() % 3) : uint8_t(next());
        }
        chunk.resize(chunk.size() - (next() % 8 == 0 ? next() % chunk.size() : 0));
        uint32_t code;
        if (which % 2 == 0) {
            ModelGeometry geometry(u"g");
            code = MdlReadGeometry(&geometry, chunk.data(), chunk.data() + chunk.size());
        } else {
            ModelSkeleton skeleton(u"s");
            code = MdlReadSkeleton(&skeleton, chunk.data(), chunk.data() + chunk.size());
        }
        refused += code != MDL_LOAD_OK;
    }
    EXPECT_GT(refused, 1000u);
}

// The gate's door hangs on a node of its own, which its open animation lifts and its idle one
// leaves down.
TEST_F(ModelRealmTest, TheGateReadsWithItsDoorOnItsOwnNodeAndBothAnimations) {
    const MdwModel gate = ModelPropsGate(u"wood");
    CReadBack model(gate);
    ASSERT_EQ(model.m_geometryCode, MDL_LOAD_OK);
    ASSERT_EQ(model.m_skeletonCode, MDL_LOAD_OK);
    const ModelSkeleton& s = model.m_skeleton;
    EXPECT_EQ(s.m_nodeCount, 2u);
    // In ascending ids, as the model looks them up (out of order, the open one was not found and
    // the door stayed down), the still one first.
    ASSERT_EQ(s.m_seqCount, 3u);
    EXPECT_EQ(s.m_sequences[0].id, 0u);
    EXPECT_EQ(s.m_sequences[1].id, MODEL_PROPS_GATE_OPEN);
    EXPECT_EQ(s.m_sequences[2].id, MODEL_PROPS_GATE_IDLE);
    EXPECT_EQ(MdlGetGeoset(&model.m_geometry, 0).groupCount, 4u);
    const CBoxSeen door = SeeBox(gate, 1);
    EXPECT_EQ(door.min[2], -110.0f);
    EXPECT_EQ(gate.skeleton.nodes[1].positions.back().value[2], -MODEL_PROPS_GATE_LIFT);
    EXPECT_FALSE(gate.collision.pathPoints.empty());
}

// The map's props and the gate's post stand in the world's light: each box's texture is multiplied
// by the lit diffuse colour in the opaque group. A texture with the constant colour added instead
// drew them pale, unshaded and see-through.
TEST_F(ModelRealmTest, MapPropsModulateTheirTextureByTheLitDiffuseColour) {
    using FProp = MdwModel (*)(const std::u16string&);
    // (The flag's pole too, but its cloth reads only once the download has expanded it.)
    const FProp post = [](const std::u16string& wood) { return ModelPropsGatePost(wood, u"glow"); };
    for (FProp make : {FProp(ModelPropsTree), FProp(ModelPropsRock), FProp(ModelPropsHut),
                       FProp(ModelPropsFence), FProp(ModelPropsGate), post}) {
        CReadBack model(make(u"wood"));
        ASSERT_EQ(model.m_geometryCode, MDL_LOAD_OK);
        const ModelGeometry& g = model.m_geometry;
        ASSERT_GE(g.m_layeredMtls.Count(), 1u);
        const MdlLayeredMtl& mtl = g.m_layeredMtls[0];
        EXPECT_EQ(mtl.sortOrder, 2u);
        ASSERT_EQ(mtl.layerCount, 1u);
        const MdlLayer& layer = g.m_layers[mtl.firstLayer];
        EXPECT_EQ(layer.flags, GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_DIFFUSE_COLOR);
        ASSERT_LT(layer.pathWord & 0x7F, g.m_textureNames.count);
        EXPECT_EQ(std::u16string(g.m_textureNames.names[layer.pathWord & 0x7F]), u"wood");
    }
}

// Every face of the realm's box models winds the same way round its outward normal, so that
// culling keeps exactly the faces turned towards the eye, whichever side it looks from.
TEST_F(ModelRealmTest, BoxFacesWindAroundTheirOutwardNormals) {
    using FProp = MdwModel (*)(const std::u16string&);
    const FProp humanoid = [](const std::u16string& skin) {
        return ModelRealmHumanoid(1, 0, skin);
    };
    for (FProp make : {FProp(ModelPropsTree), FProp(ModelPropsRock), FProp(ModelPropsHut),
                       FProp(ModelPropsFence), FProp(ModelPropsGate), humanoid}) {
        const MdwModel model = make(u"wood");
        uint32_t triangles = 0, inward = 0;
        for (const MdwGeoset& g : model.geometry.geosets) {
            if (g.normals.size() != g.positions.size())
                continue;
            for (size_t i = 0; i + 2 < g.indices[0].size(); i += 3) {
                const float* p[3];
                float n[3] = {};
                for (int k = 0; k < 3; ++k) {
                    p[k] = &g.positions[3 * size_t(g.indices[0][i + k])];
                    for (int c = 0; c < 3; ++c)
                        n[c] += g.normals[3 * size_t(g.indices[0][i + k]) + c];
                }
                const float e[2][3] = {{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                                       {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]}};
                const float cross[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1],
                                        e[0][2] * e[1][0] - e[0][0] * e[1][2],
                                        e[0][0] * e[1][1] - e[0][1] * e[1][0]};
                inward += !(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] > 0.0f);
                ++triangles;
            }
        }
        EXPECT_GE(triangles, 12u);
        EXPECT_EQ(inward, 0u) << "of " << triangles;
    }
}

// The quest frame plays its models' sequences in its own order; the files list them by id (the
// model halves the list to find one), each with its own turn of the track.
TEST_F(ModelRealmTest, QuestModelsListTheirSequencesByIdEachWithItsTurn) {
    const std::vector<uint32_t> played = {0xD08981E2, 0xEED59343, 0x36375250, 0x3000A470};
    CReadBack model(ModelRealmQuestModel(MODEL_REALM_QUEST_BANNER, played, u"t"));
    ASSERT_EQ(model.m_skeletonCode, MDL_LOAD_OK);
    const ModelSkeleton& s = model.m_skeleton;
    ASSERT_EQ(s.m_seqCount, played.size());
    for (uint32_t i = 0; i < s.m_seqCount; ++i) {
        if (i) {
            EXPECT_LT(s.m_sequences[i - 1].id, s.m_sequences[i].id) << i;
        }
        const size_t turn =
            std::find(played.begin(), played.end(), s.m_sequences[i].id) - played.begin();
        ASSERT_LT(turn, played.size());
        const int32_t length = s.m_sequences[i].end - s.m_sequences[i].start;
        EXPECT_EQ(s.m_sequences[i].start, int32_t(turn) * length) << i;
    }
}

// A writer handed sequences out of id order stops: the model would not find them.
TEST(ModelWriterDeathTest, SequencesOutOfIdOrderAreRefused) {
    MdwModel m = ModelRealmQuestModel(MODEL_REALM_QUEST_MEDAL, {2, 1}, u"t");
    std::swap(m.skeleton.sequences[0], m.skeleton.sequences[1]);
    EXPECT_DEATH(MdwWriteCombined(m), "sequences sorted by id");
    EXPECT_DEATH(MdwWriteCompressed(m), "sequences sorted by id");
}
