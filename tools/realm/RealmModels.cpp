// The realm's model files: the pregame scene's, a character of each profession and sex with a
// texture per profession, and the effect prop. Each model is served compressed (a chunk file of
// type 2; a character's of type 5, with its UI images), which the client expands into its streams
// when it stores it; each file is served under its own id, the id that names it inside the
// client. The characters list their footsteps, and the prop and the fight's projectile their
// impact, among their sounds. The fight's art comes with the models.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "net/filecli/srv/FcServer.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelComposite.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelGround.h"
#include "tools/model/ModelItems.h"
#include "tools/model/ModelProps.h"
#include "tools/model/ModelRealm.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmFightArt.h"
#include "tools/realm/RealmScene.h"
#include "tools/sound/SoundRealm.h"

namespace {

// The textures: one per profession after the first character file's id, then the prop's.
constexpr uint32_t REALM_MODEL_TEXTURE_BASE = CONST_CHAR_MODEL_FIRST_FILE_ID + 0x100;
constexpr uint32_t REALM_MODEL_PROP_TEXTURE = REALM_MODEL_EFFECT_PROP + 1;

uint32_t RealmProfessionTexture(uint32_t profession) {
    return REALM_MODEL_TEXTURE_BASE + profession;
}

std::u16string RealmModelPath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// Lists the sound files under their sound ids, each file named once.
MdwModel RealmModelWithSounds(MdwModel model,
                              const std::vector<std::pair<uint32_t, uint32_t>>& sounds) {
    for (const auto& [soundId, fileId] : sounds) {
        const std::u16string name = RealmModelPath(fileId);
        auto it = std::find(model.soundNames.begin(), model.soundNames.end(), name);
        if (it == model.soundNames.end())
            it = model.soundNames.insert(model.soundNames.end(), name);
        model.skeleton.soundFileEvents.push_back(
            {uint32_t(it - model.soundNames.begin()), 0, soundId});
    }
    return model;
}

// The map props' own textures: one plain colour each (ARGB), and the hut's dressing.
constexpr uint32_t REALM_MODEL_MAP_TEXTURE_BASE = 0x68218;
constexpr uint32_t REALM_MODEL_MAP_COLOURS[4] = {0xFF3E7A2E, 0xFF85817A, 0xFF8A5A32, 0xFFB08850};

std::vector<uint8_t> RealmPlainTexture(uint32_t argb) {
    constexpr uint32_t size = 64;
    return RealmTextureOf(std::vector<uint32_t>(size_t(size) * size, argb), size, false);
}

// A number from 0 to 255 that a texel's place gives, the same on every run.
uint32_t RealmPregameNoise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h & 0xFF;
}

// Noise over cells of `cell` texels, blended between the cells' corners, wrapping at size.
float RealmPregameSmoothNoise(uint32_t x, uint32_t y, uint32_t cell, uint32_t size, uint32_t seed) {
    const uint32_t cells = size / cell;
    const uint32_t cx = x / cell, cy = y / cell;
    const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [&](uint32_t i, uint32_t j) {
        return float(RealmPregameNoise(i % cells, j % cells, seed)) / 255.0f;
    };
    const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
    const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
    return top + (bottom - top) * fy;
}

uint32_t RealmPregameRgb(float r, float g, float b) {
    auto channel = [](float c) { return uint32_t(std::clamp(c, 0.0f, 255.0f)); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

constexpr uint32_t REALM_PREGAME_TEXTURE_SIZE = 128;
// The sky spreads over faces of 6000 units: finer, so that a star stays small.
constexpr uint32_t REALM_PREGAME_SKY_SIZE = 256;

// Heath: tufts of green and brown over dark earth, with pale flecks of stone.
std::vector<uint32_t> RealmPregameGround() {
    constexpr uint32_t size = REALM_PREGAME_TEXTURE_SIZE;
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float patch = RealmPregameSmoothNoise(x, y, 32, size, 1);
            const float tuft = RealmPregameSmoothNoise(x, y, 4, size, 2);
            const float grain = float(RealmPregameNoise(x, y, 3)) / 255.0f;
            float r = 120 + 60 * patch + 40 * tuft + 20 * grain;
            float g = 150 + 50 * (1 - patch) + 40 * tuft + 20 * grain;
            float b = 80 + 20 * tuft + 10 * grain;
            if (RealmPregameNoise(x, y, 4) > 250)
                r = g = b = 210;
            pixels[size_t(y) * size + x] = RealmPregameRgb(r, g, b);
        }
    }
    return pixels;
}

// Weathered stone: blue-grey with patches of pale lichen.
std::vector<uint32_t> RealmPregameStone() {
    constexpr uint32_t size = REALM_PREGAME_TEXTURE_SIZE;
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float tone = RealmPregameSmoothNoise(x, y, 16, size, 5);
            const float grain = float(RealmPregameNoise(x, y, 6)) / 255.0f;
            const float lichen = RealmPregameSmoothNoise(x, y, 8, size, 7);
            const float v = 165 + 50 * tone + 25 * grain;
            float r = v - 14, g = v - 4, b = v + 14;
            if (lichen > 0.74f) {
                r = 170 + 30 * grain;
                g = 200 + 30 * grain;
                b = 150;
            }
            pixels[size_t(y) * size + x] = RealmPregameRgb(r, g, b);
        }
    }
    return pixels;
}

// Dusk by rows from the sky box's top to its bottom: deep blue overhead, violet, a warm glow at
// the horizon (a little below the middle, where the eye stands), then the dark below it.
std::vector<uint32_t> RealmPregameSky() {
    constexpr uint32_t size = REALM_PREGAME_SKY_SIZE;
    struct Stop {
        float v, r, g, b;
    };
    static const Stop s_stops[] = {
        {0.0f, 10, 14, 40},   {0.30f, 30, 34, 84}, {0.44f, 96, 70, 120}, {0.485f, 220, 140, 100},
        {0.50f, 120, 80, 80}, {0.52f, 24, 24, 40}, {1.0f, 17, 21, 35}};
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        const float v = (float(y) + 0.5f) / float(size);
        size_t k = 0;
        while (k + 2 < std::size(s_stops) && s_stops[k + 1].v < v)
            ++k;
        const Stop& a = s_stops[k];
        const Stop& b = s_stops[k + 1];
        const float t = std::clamp((v - a.v) / (b.v - a.v), 0.0f, 1.0f);
        for (uint32_t x = 0; x < size; ++x) {
            // Stars in the upper sky.
            const bool star = v < 0.35f && RealmPregameNoise(x, y, 9) > 253;
            pixels[size_t(y) * size + x] =
                star ? RealmPregameRgb(230, 230, 250)
                     : RealmPregameRgb(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t,
                                       a.b + (b.b - a.b) * t);
        }
    }
    return pixels;
}

ModelRealmPregameTextures RealmPregameTextures() {
    return {RealmModelPath(REALM_MODEL_PREGAME_GROUND), RealmModelPath(REALM_MODEL_PREGAME_STONE),
            RealmModelPath(REALM_MODEL_PREGAME_SKY)};
}

}   // namespace

std::vector<uint8_t> RealmCompositeSkeletonContent(uint32_t profession, uint32_t sex) {
    return MdwWriteCompressed(
        RealmModelWithSounds(ModelCompositeSkeleton(profession, sex), SoundRealmFootsteps()));
}

std::vector<uint32_t> RealmModelMapFileIds() {
    std::vector<uint32_t> ids = {REALM_MODEL_TREE, REALM_MODEL_ROCK, REALM_MODEL_HUT,
                                 REALM_MODEL_FENCE, REALM_MODEL_HUT_DRESS};
    for (uint32_t k = 0; k < 4; ++k)
        ids.push_back(REALM_MODEL_MAP_TEXTURE_BASE + k);
    ids.insert(ids.end(), {REALM_MODEL_GRASS, REALM_MODEL_FLOWER, REALM_MODEL_GRASS_TEXTURE,
                           REALM_MODEL_FLOWER_TEXTURE});
    ids.insert(ids.end(), {REALM_MODEL_FLAG, REALM_MODEL_FLAG_TEXTURE});
    ids.insert(ids.end(), {REALM_MODEL_GATE, REALM_MODEL_GATE_POST});
    return ids;
}

// The non-player characters stand in characters the start-up files hold.
static_assert(REALM_WANDERER_PROFESSION >= 1 &&
              REALM_WANDERER_PROFESSION <= MODEL_REALM_PROFESSIONS);
static_assert(REALM_GUARD_PROFESSION >= 1 && REALM_GUARD_PROFESSION <= MODEL_REALM_PROFESSIONS);

std::vector<uint32_t> RealmModelStartupFileIds() {
    std::vector<uint32_t> ids = ModelRealmPregameFileIds();
    ids.insert(ids.end(),
               {REALM_MODEL_PREGAME_GROUND, REALM_MODEL_PREGAME_STONE, REALM_MODEL_PREGAME_SKY});
    for (uint32_t profession = 1; profession <= MODEL_REALM_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex)
            ids.push_back(ConstCharGetModelFileId(profession, sex));
        ids.push_back(RealmProfessionTexture(profession));
    }
    return ids;
}

// The fight's projectile flies as the effect prop, under its effect's model file.
uint32_t RealmSceneProjectileFileId() {
    return ConstEffectGetData(REALM_SCENE_EFFECT)->fileId;
}

// Every skill of every profession's bar, the scene's first, shows its first effect on the caster
// as it casts: the model files of those effects, each once.
std::vector<uint32_t> RealmBarCastGlowFileIds() {
    std::vector<uint32_t> files;
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        if (!RealmCharProfessionPlays(profession))
            continue;
        for (uint32_t skill : RealmCharBarSkills(profession)) {
            const uint32_t effect = ConstSkillGetData(skill)->effects[0];
            const uint32_t file = effect < CONST_EFFECTS ? ConstEffectGetData(effect)->fileId : 0;
            if (file && file != RealmSceneProjectileFileId() &&
                std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
        }
    }
    return files;
}

bool RealmIsCastGlowFile(uint32_t fileId) {
    static const std::vector<uint32_t> s_files = RealmBarCastGlowFileIds();
    return std::find(s_files.begin(), s_files.end(), fileId) != s_files.end();
}

namespace {

// The quest complete frame's models: file, shape and the sequences it plays on them.
struct RealmQuestModel {
    uint32_t fileId;
    uint32_t shape;
    std::vector<uint32_t> sequences;
};
const std::vector<RealmQuestModel>& RealmQuestModels() {
    static const std::vector<RealmQuestModel> s_models = {
        {301094, MODEL_REALM_QUEST_MEDAL, {0x35E6AE29}},
        {301107, MODEL_REALM_QUEST_MEDAL, {0x35E6AE29}},
        {293044,
         MODEL_REALM_QUEST_BANNER,
         {0xD08981E2, 0xEED59343, 0x36375250, 0x3000A470, 0xEFFC3528}},
        {175190, MODEL_REALM_QUEST_TROPHY, {0x31E4DA33, 0x36375250, 0x3000A470}},
        {229493, MODEL_REALM_QUEST_TROPHY, {0x31E4DA33, 0x36375250, 0x3000A470}},
        {9179, MODEL_REALM_QUEST_MEDAL, {0xCB8A2E7F, 0xEED59343, 0xB23844D1, 0xEFFC3528}},
    };
    return s_models;
}

}   // namespace

std::vector<uint32_t> RealmModelLaterFileIds() {
    std::vector<uint32_t> ids = {REALM_MODEL_EFFECT_PROP, REALM_MODEL_PROP_TEXTURE,
                                 RealmSceneProjectileFileId()};
    for (uint32_t fileId : RealmBarCastGlowFileIds())
        ids.push_back(fileId);
    for (const RealmQuestModel& model : RealmQuestModels())
        ids.push_back(model.fileId);
    for (uint32_t fileId : RealmModelMapFileIds())
        ids.push_back(fileId);
    for (uint32_t fileId : RealmFightArtFileIds())
        ids.push_back(fileId);
    ids.insert(ids.end(), {ITEM_GROUND_MARKER_FILE, REALM_MODEL_ITEM_MARKER_TEXTURE});
    return ids;
}

std::vector<uint8_t> RealmModelContent(uint32_t fileId) {
    for (uint32_t pregame : ModelRealmPregameFileIds()) {
        if (fileId == pregame)
            return MdwWriteCompressed(ModelRealmPregameModel(fileId, RealmPregameTextures()));
    }
    if (fileId == REALM_MODEL_PREGAME_GROUND)
        return RealmTextureOf(RealmPregameGround(), REALM_PREGAME_TEXTURE_SIZE, false);
    if (fileId == REALM_MODEL_PREGAME_STONE)
        return RealmTextureOf(RealmPregameStone(), REALM_PREGAME_TEXTURE_SIZE, false);
    if (fileId == REALM_MODEL_PREGAME_SKY)
        return RealmTextureOf(RealmPregameSky(), REALM_PREGAME_SKY_SIZE, false);
    for (uint32_t profession = 1; profession <= MODEL_REALM_PROFESSIONS; ++profession) {
        if (fileId == RealmProfessionTexture(profession))
            return RealmTextureOf(ModelRealmSkin(profession), MODEL_REALM_SKIN_SIZE, true);
        for (uint32_t sex = 0; sex < 2; ++sex) {
            if (fileId != ConstCharGetModelFileId(profession, sex))
                continue;
            // A character carries its UI images: its profession's skin stands in for both.
            MdwCompressedExtras images;
            images.uiImage =
                RealmTextureOf(ModelRealmSkin(profession), MODEL_REALM_SKIN_SIZE, true);
            images.uiImageSecond = images.uiImage;
            return MdwWriteCompressed(
                RealmModelWithSounds(
                    ModelRealmHumanoid(profession, sex,
                                       RealmModelPath(RealmProfessionTexture(profession))),
                    SoundRealmFootsteps()),
                5, images);
        }
    }
    if (fileId == REALM_MODEL_EFFECT_PROP)
        return MdwWriteCompressed(
            RealmModelWithSounds(ModelRealmEffectProp(RealmModelPath(REALM_MODEL_PROP_TEXTURE)),
                                 {{SOUND_REALM_IMPACT_SOUND_ID, SOUND_REALM_IMPACT}}));
    if (RealmIsCastGlowFile(fileId))
        return MdwWriteCompressed(ModelRealmCastGlow(RealmModelPath(REALM_MODEL_PROP_TEXTURE)));
    if (fileId == RealmSceneProjectileFileId())
        return MdwWriteCompressed(
            RealmModelWithSounds(ModelRealmProjectile(RealmModelPath(REALM_MODEL_PROP_TEXTURE)),
                                 {{SOUND_REALM_IMPACT_SOUND_ID, SOUND_REALM_IMPACT}}));
    if (fileId == REALM_MODEL_PROP_TEXTURE)
        return RealmTexture(fileId);
    for (const RealmQuestModel& model : RealmQuestModels())
        if (fileId == model.fileId)
            return MdwWriteCompressed(ModelRealmQuestModel(
                model.shape, model.sequences, RealmModelPath(REALM_MODEL_PROP_TEXTURE)));
    using FMapProp = MdwModel (*)(const std::u16string&);
    static const FMapProp s_mapProps[4] = {ModelPropsTree, ModelPropsRock, ModelPropsHut,
                                           ModelPropsFence};
    for (uint32_t k = 0; k < 4; ++k) {
        if (fileId == REALM_MODEL_TREE + k)
            return MdwWriteCompressed(
                s_mapProps[k](RealmModelPath(REALM_MODEL_MAP_TEXTURE_BASE + k)));
        if (fileId == REALM_MODEL_MAP_TEXTURE_BASE + k)
            return RealmPlainTexture(REALM_MODEL_MAP_COLOURS[k]);
    }
    if (fileId == REALM_MODEL_HUT_DRESS)
        return RealmTexture(fileId);
    if (fileId == REALM_MODEL_GRASS)
        return MdwWriteCompressed(ModelGroundGrass(RealmModelPath(REALM_MODEL_GRASS_TEXTURE)));
    if (fileId == REALM_MODEL_FLOWER)
        return MdwWriteCompressed(ModelGroundFlower(RealmModelPath(REALM_MODEL_FLOWER_TEXTURE)));
    // The ground cover's textures in the atlas's own format with every level, so that they copy
    // into it as they are.
    if (fileId == REALM_MODEL_GRASS_TEXTURE || fileId == REALM_MODEL_FLOWER_TEXTURE) {
        const std::vector<uint32_t> pixels = fileId == REALM_MODEL_GRASS_TEXTURE
                                                 ? ModelGroundGrassTexture()
                                                 : ModelGroundFlowerTexture();
        TArray<uint8_t> file;
        const bool made =
            AtexToolEncode(pixels.data(), {MODEL_GROUND_TEXTURE_SIZE, MODEL_GROUND_TEXTURE_SIZE},
                           GR_FORMAT_DXT3, 0, ATEX_MAGIC, &file);
        ASSERT(made);
        return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
    }
    if (fileId == REALM_MODEL_FLAG)
        return MdwWriteCompressed(ModelPropsFlag(RealmModelPath(REALM_MODEL_FLAG_TEXTURE)));
    if (fileId == REALM_MODEL_FLAG_TEXTURE)
        return RealmPlainTexture(0xFFB02828);
    if (fileId == REALM_MODEL_GATE)
        return MdwWriteCompressed(ModelPropsGate(RealmModelPath(REALM_MODEL_MAP_TEXTURE_BASE + 2)));
    if (fileId == REALM_MODEL_GATE_POST)
        return MdwWriteCompressed(
            ModelPropsGatePost(RealmModelPath(REALM_MODEL_MAP_TEXTURE_BASE + 2),
                               RealmModelPath(REALM_MODEL_PROP_TEXTURE)));
    if (fileId == ITEM_GROUND_MARKER_FILE)
        return MdwWriteCompressed(ModelItemMarker(RealmModelPath(REALM_MODEL_ITEM_MARKER_TEXTURE)));
    if (fileId == REALM_MODEL_ITEM_MARKER_TEXTURE)
        return RealmPlainTexture(MODEL_ITEM_MARKER_COLOUR);
    return RealmFightArtContent(fileId);
}

void RealmAddModels(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    std::vector<uint32_t> ids = RealmModelStartupFileIds();
    for (uint32_t fileId : RealmModelLaterFileIds())
        ids.push_back(fileId);
    for (uint32_t fileId : ids) {
        // No other realm file has the id a model is named by.
        ASSERT(known.insert(fileId).second && !server.m_files.count(fileId));
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, RealmModelContent(fileId));
    }
}
