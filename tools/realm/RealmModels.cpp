// The realm's model files: the pregame scene's, a character of each profession and sex with a
// texture per profession, and the effect prop. Each model is served compressed (a chunk file of
// type 2; a character's of type 5, with its UI images), which the client expands into its streams
// when it stores it; each file is served under its own id, the id that names it inside the
// client. The characters list their footsteps, and the prop and the fight's projectile their
// impact, among their sounds. The fight's art comes with the models.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "net/filecli/tests/FcTestServer.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelComposite.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelGround.h"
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
    return ids;
}

std::vector<uint8_t> RealmModelContent(uint32_t fileId) {
    for (uint32_t pregame : ModelRealmPregameFileIds()) {
        if (fileId == pregame)
            return MdwWriteCompressed(ModelRealmPregameModel(fileId));
    }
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
    return RealmFightArtContent(fileId);
}

void RealmAddModels(CFcTestServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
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
