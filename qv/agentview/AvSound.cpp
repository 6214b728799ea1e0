// The views' positioned sounds: footsteps by ground and step kind, armour rattle, impacts on armour
// with the occasional crowd sound, the sound running ahead of a projectile, the fixed effect
// sounds and the sounds a model file lists under a sound id. All of type 1.
#include <algorithm>
#include <bit>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Math.h"
#include "base/rtl/Rand.h"
#include "engine/sound/Snd.h"
#include "qv/agentview/AvInt.h"

namespace {
// Chooses a sound file for an event and plays it at a point in the world, either without a handle
// or as a sound whose script variables are set right after it starts. Files come from tables of
// file ids or from a model's own list, where one of several is drawn at random. Between calls the
// code keeps a sliding count of recent impacts, which decides whether the crowd may join in. A
// lookup that finds no file ends in silence, not in an error.
constexpr uint32_t SOUND_TYPE = 1;
constexpr uint32_t PLAIN_FLAGS = SOUND_TYPE | SND_FLAG_NO_HANDLE;
constexpr uint32_t IMPACT_CLASSES = 15;
constexpr uint32_t ARMOR_BITS = 10;
// The reciprocal below must be changed together with this, as CountImpact divides by multiplying
// with it.
constexpr float BUCKET_SECONDS = 1.5f;
constexpr float BUCKET_RECIPROCAL = 0.6666667f;
constexpr uint32_t CROWD_IMPACTS = 16;

// Impact classes 1..7 by armour bit number.
constexpr uint32_t IMPACT_FILES[7][ARMOR_BITS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// Entries left out are 0, meaning that the impact class has no crowd sound.
constexpr uint32_t CROWD_FILES[IMPACT_CLASSES] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
// Used when the per-bit table has nothing. The classes from 8 up have no row there, so they sound
// the same on whatever armour they hit.
constexpr uint32_t DEFAULT_FILES[IMPACT_CLASSES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860};
// Class 0 asks the model first: two ids per armour bit, then one for every bit.
constexpr uint32_t CLASS0_MODEL_SOUNDS[ARMOR_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299},
    {0x32F8E42D, 0x4C0EC2AB}, {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43},
    {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE}, {0x300F55E9, 0x314AC299},
    {0x4C0EC2AB, 0x32F8E42D},
};
constexpr uint32_t CLASS0_FALLBACK_SOUND = 0x371374D6;
constexpr uint32_t MODEL_SOUNDS[] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                     0x4FA575C2, 0x7F99CF5D, 0x3282286F};

constexpr uint32_t TILE_TYPES = 12;
constexpr uint32_t STEP_KINDS = 10;
// Indexed by tile type less one. The second and the twelfth type share a base and so sound alike.
constexpr uint32_t FOOTSTEP_BASES[TILE_TYPES] = {
    0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321, 0x3179E5CB, 0x4F1652C4,
    0x4FB099FD, 0x36EB9990, 0x5475D4DB, 0x36FB0255, 0xE5AC3288, 0x3634EAA8,
};
// Added to the base with wrap-around, by step kind less one and then by foot. In each row the
// second foot lies 0x8A above the first.
constexpr int32_t FOOTSTEP_OFFSETS[STEP_KINDS][2] = {
    {0x0, 0x8A},      {0x211, 0x29B},     {-0x211, -0x187}, {-0x1088, -0xFFE}, {-0x1299, -0x120F},
    {-0xE77, -0xDED}, {-0x16BB, -0x1631}, {0xE77, 0xF01},   {0x844, 0x8CE},    {0xC66, 0xCF0},
};

// Armour steps: the first set bit of this order picks the file of the kind.
constexpr uint32_t ARMOR_STEP_BITS[4] = {0x20, 0x2, 0x200, 0x40};
constexpr uint32_t ARMOR_STEP_FILES[2][4] = {
    {230139, 230040, 230106, 230073},
    {230128, 230029, 230095, 230062},
};

constexpr uint32_t EFFECT_FILES[AV_SOUND_EFFECTS] = {230194};
constexpr uint32_t INCOMING_FILE = 301114;
constexpr uint32_t INCOMING_DELAY_KEY = 0xF604410C;
constexpr uint32_t MATERIAL_FILE = 276806;
constexpr uint32_t IMPACT_FLAG_A_KEY = 0xD2064289;
constexpr uint32_t IMPACT_FLAG_B_KEY = 0xD204D98E;

// Impacts counted over four buckets of 1.5 s on the view clock.
struct ImpactWindow {
    uint32_t counts[4] = {};
    uint32_t oldest = 0;
    float start = 0.0f;
    uint32_t total = 0;
};
ImpactWindow s_window;                         // main context thread only
TArray<const char16_t*> s_reusableFileArray;   // empty between calls

uint32_t Flags(uint32_t flags, bool priority) {
    return priority ? flags | SND_FLAG_PRIORITY : flags;
}

// A null file is silent, which lets callers pass the result of a failed pick straight on.
void PlayPlain(const char16_t* file, const Vector3& position, bool priority,
               float rangeScale = 0.0f) {
    if (file)
        SndPlay3d(file, Flags(PLAIN_FLAGS, priority), &position, rangeScale);
}

void PlayPlainId(uint32_t fileId, const Vector3& position, bool priority, float rangeScale = 0.0f) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    PlayPlain(path, position, priority, rangeScale);
}

// A scripted sound lives only as long as its variables take to set.
struct ScriptVar {
    uint32_t key;
    int32_t value;
};
// Needs a handle, unlike PlayPlain, because the variables are set on the running sound. It is
// detached before the handle is released, and after that the code can no longer reach it.
void PlayScripted(uint32_t fileId, const Vector3& position, float rangeScale, bool priority,
                  std::initializer_list<ScriptVar> vars) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HSound sound = SndPlay3d(path, Flags(SOUND_TYPE, priority), &position, rangeScale);
    for (const ScriptVar& var : vars)
        SndScriptSetVar(sound, var.key, var.value);
    SndDetach(sound);
    HandleRelease(sound);
}

// Counts the impact in the sliding window; true when the crowd may be heard.
bool CountImpact(float now) {
    ImpactWindow& w = s_window;
    const float d = now - w.start;
    uint32_t bucket;
    // After 12 seconds or more nothing in the window can still count, so it is restarted instead
    // of slid along step by step.
    if (d >= 8 * BUCKET_SECONDS) {
        w = ImpactWindow{};
        w.start = now;
        bucket = 0;
    } else {
        // A clock behind the window's start (a reset view clock) counts in the oldest bucket.
        const uint32_t g = d > 0.0f ? uint32_t(d * BUCKET_RECIPROCAL) : 0;
        if (g < 4) {
            bucket = (w.oldest + g) % 4;
        } else {
            for (uint32_t slide = 0; slide < g - 3; ++slide) {
                w.start += BUCKET_SECONDS;
                w.total -= w.counts[w.oldest];
                w.counts[w.oldest] = 0;
                w.oldest = (w.oldest + 1) % 4;
            }
            bucket = (w.oldest + 3) % 4;
        }
    }
    w.counts[bucket] += 1;
    w.total += 1;
    return w.total >= CROWD_IMPACTS;
}

// A uniform choice among the set bits; a single bit takes no random number.
uint32_t ChooseArmorBit(uint32_t armorBits) {
    const uint32_t n = uint32_t(std::popcount(armorBits));
    if (n > 1)
        for (uint32_t skip = RandUnsigned() % n; skip; --skip)
            armorBits &= armorBits - 1;
    return uint32_t(std::countr_zero(armorBits));
}

// Returns 0, meaning no file, for classes without a row and for bits beyond the table.
uint32_t ImpactTableFile(uint32_t impactClass, uint32_t bit) {
    return impactClass >= 1 && impactClass <= 7 && bit < ARMOR_BITS
               ? IMPACT_FILES[impactClass - 1][bit]
               : 0;
}
}   // namespace

// Returns null if the model lists nothing under the id. A single file draws no random number. The
// scratch array holds pointers and not the strings, so the result does not depend on the array's
// contents after it is emptied.
const char16_t* AvSoundPickModelSound(HModel model, uint32_t soundId) {
    ASSERT_TEXT(!s_reusableFileArray.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, soundId, &s_reusableFileArray);
    const uint32_t count = s_reusableFileArray.Count();
    const char16_t* file = nullptr;
    if (count == 1)
        file = s_reusableFileArray[0];
    else if (count > 1)
        file = s_reusableFileArray[RandUnsigned() % count];
    s_reusableFileArray.SetCountLower(0);
    return file;
}

void AvSoundPlayFile(const char16_t* file, const Vector3& position, bool priority) {
    PlayPlain(file, position, priority);
}

void AvSoundPlayEffect(uint32_t effect, const Vector3& position, bool priority) {
    ASSERT_TEXT(effect < AV_SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    PlayPlainId(EFFECT_FILES[effect], position, priority);
}

void AvSoundPlayModelSound(HModel model, uint32_t index, const Vector3& position, bool priority) {
    if (!model || index >= std::size(MODEL_SOUNDS))
        return;
    PlayPlain(AvSoundPickModelSound(model, MODEL_SOUNDS[index]), position, priority);
}

// Gives 0 for input outside the tables, and step kind 0 is treated as kind 2. Tile type 1, kind 2
// and foot 1 give 0xD5197425 + 0x29B = 0xD51976C0.
uint32_t AvSoundFootstepId(uint32_t foot, uint32_t stepKind, uint32_t tileType) {
    const uint32_t kind = stepKind ? stepKind : 2;
    if (kind > STEP_KINDS || foot > 1 || !tileType || tileType > TILE_TYPES)
        return 0;
    return FOOTSTEP_BASES[tileType - 1] + uint32_t(FOOTSTEP_OFFSETS[kind - 1][foot]);
}

void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                         const Vector3& position, bool priority) {
    // The tile type comes from the map's data: none, or one beyond the tables, is silent.
    if (const uint32_t id = AvSoundFootstepId(foot, stepKind, tileType))
        PlayPlain(AvSoundPickModelSound(model, id), position, priority);
}

void AvSoundPlayArmorStep(uint32_t kind, uint32_t armorBits, const Vector3& position,
                          bool priority) {
    const int32_t quality = SndGetQuality();
    // At quality 1 only priority sounds are played, and at 0 or below there are none.
    if (quality <= 0 || (!priority && quality < 2) || kind > 1)
        return;
    for (uint32_t i = 0; i < std::size(ARMOR_STEP_BITS); ++i)
        if (armorBits & ARMOR_STEP_BITS[i]) {
            PlayPlainId(ARMOR_STEP_FILES[kind][i], position, priority);
            return;
        }
}

int32_t AvSoundIncomingDelayMs(float flightTime) {
    // Truncated towards zero, as the script expects whole milliseconds.
    const float ms = (flightTime - 0.22f) * 1000.0f;
    // A flight of 1.5 s gives about 1280 ms, and one of 0.3 s about 80, raised to 100. Values from
    // 1e9 up are replaced before the cast, because converting a float outside the integer's range
    // is undefined; NaN fails the comparison and takes the same way.
    return std::max(100, ms < 1e9f ? int32_t(ms) : int32_t(1e9f));
}

void AvSoundPlayIncoming(float flightTime, const Vector3& from, const Vector3& to, bool priority) {
    // The sound stands nine tenths of the way to the target: from x = 0 to x = 1000 it is placed
    // at 900.
    const Vector3 at = {from.x + 0.9f * (to.x - from.x), from.y + 0.9f * (to.y - from.y),
                        from.z + 0.9f * (to.z - from.z)};
    PlayScripted(INCOMING_FILE, at, 0.0f, priority,
                 {{INCOMING_DELAY_KEY, AvSoundIncomingDelayMs(flightTime)}});
}

void AvSoundPlayImpact(HModel model, uint32_t impactClass, uint32_t armorBits,
                       const Vector3& position, float rangeScale, bool flagA, bool flagB,
                       bool priority) {
    // CountImpact comes first so that every impact is counted, even one whose class has no crowd
    // sound. The random number is drawn only once the other conditions hold, and then one in six
    // is heard. The range test must stay ahead of the table access.
    if (CountImpact(float(AvTriggerGetTime())) && impactClass < IMPACT_CLASSES &&
        CROWD_FILES[impactClass] && RandUnsigned() % 6 == 0)
        PlayPlainId(CROWD_FILES[impactClass], position, false, rangeScale);

    ASSERT_TEXT(armorBits, "targets");
    // With several armour bits set, one is chosen at random and used for the rest of the call.
    const uint32_t bit = ChooseArmorBit(armorBits);
    const char16_t* modelFile = nullptr;
    uint32_t fileId = 0;
    if (impactClass == 0) {
        if (bit < ARMOR_BITS)
            for (uint32_t id :
                 {CLASS0_MODEL_SOUNDS[bit][0], CLASS0_MODEL_SOUNDS[bit][1], CLASS0_FALLBACK_SOUND})
                if (model && (modelFile = AvSoundPickModelSound(model, id)) != nullptr)
                    break;
        if (!modelFile)
            fileId = ImpactTableFile(3, bit);
    } else {
        fileId = ImpactTableFile(impactClass, bit);
        if (!fileId && impactClass < IMPACT_CLASSES)
            fileId = DEFAULT_FILES[impactClass];
    }
    // Declared outside the block because modelFile may point into it until the sound has been
    // started.
    char16_t path[3];
    if (!modelFile && fileId) {
        BuildArchiveFilePath(fileId, path);
        modelFile = path;
    }
    if (!modelFile)
        return;
    HSound sound = SndPlay3d(modelFile, Flags(SOUND_TYPE, priority), &position, rangeScale);
    if (flagA)
        SndScriptSetVar(sound, IMPACT_FLAG_A_KEY, 1);
    if (flagB)
        SndScriptSetVar(sound, IMPACT_FLAG_B_KEY, 1);
    SndDetach(sound);
    HandleRelease(sound);
}

void AvSoundPlayMaterial(uint32_t a, uint32_t armorBits, uint32_t c, const Vector3& position,
                         bool priority) {
    // The script receives the highest armour bit, unlike AvSoundPlayImpact, which picks one at
    // random: bits 0x42 pass 6.
    PlayScripted(MATERIAL_FILE, position, 0.0f, priority,
                 {{0x590BA63D, int32_t(a)},
                  {0x590BC47E, int32_t(c)},
                  {0x590BC668, int32_t(MathHighBitPos(armorBits))}});
}

// The types listed map to classes 8 to 14, which skip the per-armour table and use DEFAULT_FILES.
// The default, class 3, has a file for each armour bit.
uint32_t AvSoundImpactClass(uint32_t itemType) {
    switch (itemType) {
        case 3:
            return 9;
        case 4:
            return 12;
        case 5:
            return 13;
        case 6:
            return 8;
        case 7:
        case 13:
            return 10;
        case 8:
            return 14;
        case 11:
            return 11;
        default:
            return 3;
    }
}

void AvSoundInit() {
    // Forgets impacts counted earlier, along with the clock time their window started at.
    s_window = ImpactWindow{};
}

void AvSoundShutdown() {
    s_reusableFileArray.Release();
}
