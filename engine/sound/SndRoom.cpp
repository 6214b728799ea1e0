// Room effects and occlusion: the room records of the room profile, the blend of the rooms that
// the nearest scripts name, and each 3D sound's sends and its damping when the map blocks the
// line to the listener. Main event context thread only.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Rand.h"
#include "base/services/Profile.h"
#include "engine/sound/SndInt.h"

// Mixes room settings for the device and works out how much each 3D sound is damped. SndLoadRooms
// turns each profile section into a record, scripted sounds join a list, and SndRoomBlend mixes
// the rooms of the first four in it. SndRoomStep advances the room fade and renews the frame's
// allowance of sight tests, which SndComputeOcclusion then spends. Records hold raw 32-bit slots,
// some integer and some float, which have to be read and written through the value tables. Until
// sight procedures are set here, no sound counts as blocked.
static const SndSightProcs* s_sight = nullptr;

void SndSetSightProcs(const SndSightProcs* procs) {
    s_sight = procs;
}

namespace {

// Says how one 32-bit slot is to be read, as a float's bit pattern or as a signed integer. The
// limits and the default are floats in both cases.
struct CValue {
    const char16_t* key;
    uint32_t index;   // of a multi-value key
    bool isFloat;
    float min, max, fallback;
};

// The row order is the slot order of SndRoomProps, and SndRoomOff relies on the first three. Rows
// that share a key read successive elements of one profile entry.
constexpr CValue ROOM_VALUES[23] = {
    {u"RoomEffect", 0, false, -10000, 0, -1000},
    {u"RoomEffectHF", 0, false, -10000, 0, -100},
    {u"RoomEffectLF", 0, false, -10000, 0, 0},
    {u"RoomRolloffFactor", 0, true, 0, 10, 0},
    {u"DecayTime", 0, true, 0.1f, 20.1f, 1.49f},
    {u"DecayHFRatio", 0, true, 0.1f, 2, 0.83f},
    {u"DecayLFRatio", 0, true, 0.1f, 2, 1},
    {u"Reflections", 0, false, -10000, 1000, -2602},
    {u"ReflectionsDelay", 0, true, 0, 0.3f, 0.007f},
    {u"ReflectionsPan", 0, true, -1, 1, 0},
    {u"ReflectionsPan", 1, true, -1, 1, 0},
    {u"ReflectionsPan", 2, true, -1, 1, 0},
    {u"EchoTime", 0, true, 0.075f, 0.25f, 0.25f},
    {u"EchoDepth", 0, true, 0, 1, 0},
    {u"ModulationTime", 0, true, 0.04f, 4, 0.25f},
    {u"ModulationDepth", 0, true, 0, 1, 0},
    {u"Reverb", 0, false, -10000, 2000, 200},
    {u"ReverbDelay", 0, true, 0, 1, 0.011f},
    {u"ReverbPan", 0, true, -1, 1, 1},
    {u"ReverbPan", 1, true, -1, 1, 0},
    {u"ReverbPan", 2, true, -1, 1, 0},
    {u"EnvironmentDiffusion", 0, true, 0, 1, 0},
    {u"AirAbsorptionHF", 0, true, -100, 0, -5},
};

// Occlusion values: {isFloat, min, max, default}; value 6 is never clamped.
constexpr CValue OCCLUSION_VALUES[12] = {
    {nullptr, 0, false, -10000, 1000, 0}, {nullptr, 0, false, -10000, 0, 0},
    {nullptr, 0, false, -10000, 1000, 0}, {nullptr, 0, false, -10000, 0, 0},
    {nullptr, 0, true, 0, 10, 0},         {nullptr, 0, false, -10000, 0, 0},
    {nullptr, 0, true, 0, 0, 1.5f},       {nullptr, 0, true, 0, 1, 0.25f},
    {nullptr, 0, false, -10000, 0, 0},    {nullptr, 0, true, 0, 1, 0.25f},
    {nullptr, 0, false, -10000, 0, 0},    {nullptr, 0, true, 0, 1, 1},
};
// The limits of slot 6 are both 0, so clamping it would turn its default of 1.5 into 0.
constexpr uint32_t OCC_ROOM = 2, OCC_ROOM_HF = 3, OCC_UNCLAMPED = 6, OCC_OCCLUSION = 8;

constexpr float SIGHT_MIN_DISTANCE_SQ = 240.0f * 240.0f;
constexpr float LISTENER_DROP = 120;

uint32_t Encode(const CValue& v, float value) {
    // Integer slots keep the two's complement bits: -100 is stored as 0xffffff9c.
    return v.isFloat ? std::bit_cast<uint32_t>(value) : uint32_t(int32_t(value));
}

float Decode(const CValue& v, uint32_t bits) {
    return v.isFloat ? std::bit_cast<float>(bits) : float(int32_t(bits));
}

// Leaves the slot at index skip alone; passing count as skip clamps them all.
void Clamp(const CValue* values, uint32_t count, uint32_t* bits, uint32_t skip) {
    for (uint32_t i = 0; i < count; ++i)
        if (i != skip) {
            const CValue& v = values[i];
            if (v.isFloat)
                bits[i] = Encode(v, std::clamp(Decode(v, bits[i]), v.min, v.max));
            else
                bits[i] = uint32_t(std::clamp(int32_t(bits[i]), int32_t(v.min), int32_t(v.max)));
        }
}

// The list borrows its sounds, so each must be taken out with SndRoomRemoveSound before it is
// destroyed.
struct CRooms {
    std::vector<SndRoomProps> records;
    SndRoomProps current = {};
    SndFader fader;
    std::vector<CSoundImp*> list;   // scripted sounds that named a room, in order of joining
    uint32_t testsThisFrame = 0;
};

CRooms& Rooms() {
    static CRooms rooms;
    return rooms;
}

SndRoomProps Defaults() {
    SndRoomProps props = {};
    for (uint32_t i = 0; i < 23; ++i)
        props.values[i] = Encode(ROOM_VALUES[i], ROOM_VALUES[i].fallback);
    return props;
}

}   // namespace

bool SndLoadRooms(const char16_t* path) {
    CRooms& rooms = Rooms();
    // The fader returns to full level even when no rooms get loaded.
    rooms.fader.StartFade(1.0f, 0, SndGetNow());
    if (!path)
        return false;
    HProfile profile = SndProfileOpen(path, "eax");
    if (!profile)
        return false;
    // Cleared after the profile has opened, so a failed open keeps the rooms loaded before.
    rooms.records.clear();
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        SndRoomProps props = {};
        for (uint32_t i = 0; i < 23; ++i) {
            const CValue& v = ROOM_VALUES[i];
            props.values[i] =
                v.isFloat ? Encode(v, ProfileGetFloat(profile, section, v.key, v.fallback, v.index))
                          : uint32_t(ProfileGetInt(profile, section, v.key, int32_t(v.fallback),
                                                   v.index));
        }
        // The order of the sections gives each room its index, the number that
        // SndSoundGetRoomIndex is matched against.
        rooms.records.push_back(props);
    }
    HandleRelease(sections);
    HandleRelease(profile);
    return !rooms.records.empty();
}

uint32_t SndRoomCount() {
    return uint32_t(Rooms().records.size());
}

const SndRoomProps* SndRoomGetCurrent() {
    return &Rooms().current;
}

void SndRoomOff() {
    CRooms& rooms = Rooms();
    rooms.current = Defaults();
    // Starts from the defaults and puts the first slot at its lowest value. The result is kept as
    // the current room, so the next blend that differs from it is sent to the device.
    rooms.current.values[0] = uint32_t(-10000);
    rooms.current.values[1] = 0;
    rooms.current.values[2] = 0;
    SndGetDevice()->SetRoomProperties(&rooms.current);
}

// The fade does not touch the blended room: it acts through the occlusion value that
// SndComputeOcclusion writes for each sound.
void SndRoomFade(float level, uint32_t ms) {
    Rooms().fader.StartFade(level, ms, SndGetNow());
}

void SndRoomStep() {
    CRooms& rooms = Rooms();
    if (rooms.fader.IsActive())
        rooms.fader.Advance(SndGetNow());
    rooms.testsThisFrame = 0;
}

void SndRoomAddSound(CSoundImp* sound) {
    std::vector<CSoundImp*>& list = Rooms().list;
    if (std::find(list.begin(), list.end(), sound) == list.end())
        list.push_back(sound);
}

void SndRoomRemoveSound(CSoundImp* sound) {
    std::erase(Rooms().list, sound);
}

void SndRoomBlend() {
    CRooms& rooms = Rooms();
    // Without a listed sound the last room stays in force.
    if (rooms.records.empty() || rooms.list.empty())
        return;
    float blend[23];
    // Starting at each minimum lets a weight scale the height above it. RoomEffect -1000 lies 9000
    // above -10000, so a weight of 0.5 adds 4500 and gives -5500.
    for (uint32_t i = 0; i < 23; ++i)
        blend[i] = ROOM_VALUES[i].min;
    for (size_t n = 0; n < std::min<size_t>(4, rooms.list.size()); ++n) {
        int32_t k = SndSoundGetRoomIndex(rooms.list[n]);
        // A damaged script's room is none of ours: the room stays as it is.
        if (k < 0 || uint32_t(k) >= rooms.records.size())
            return;
        float weight = SndMbToVolume(SndSoundGetSoundVolumeMb(rooms.list[n]));
        for (uint32_t i = 0; i < 23; ++i) {
            const CValue& v = ROOM_VALUES[i];
            float above = Decode(v, rooms.records[uint32_t(k)].values[i]) - v.min;
            blend[i] += v.isFloat ? weight * above : std::trunc(weight * above);
        }
    }
    SndRoomProps result = {};
    for (uint32_t i = 0; i < 23; ++i)
        result.values[i] =
            ROOM_VALUES[i].isFloat ? Encode(ROOM_VALUES[i], blend[i]) : uint32_t(int32_t(blend[i]));
    // The weights are not normalised, so several loud rooms can add up past a maximum. Two at full
    // weight with RoomEffect -1000 reach 8000, which is cut to 0.
    Clamp(ROOM_VALUES, 23, result.values, 23);
    // Comparing the raw bits spares the device a call when nothing has changed.
    if (std::memcmp(&result, &rooms.current, sizeof(result)) == 0)
        return;
    rooms.current = result;
    if (SndGetRoomEffects())
        SndGetDevice()->SetRoomProperties(&rooms.current);
}

void SndComputeOcclusion(const Vector3* position, int32_t categoryEffects, SndOcclusion* record,
                         float* target, float* nextTest) {
    CRooms& rooms = Rooms();
    bool effects = SndGetRoomEffects() != 0;
    int32_t sends = effects ? categoryEffects : -10000;
    record->values[OCC_ROOM] = record->values[OCC_ROOM_HF] = uint32_t(sends);
    // Read before the slot is overwritten below: it is the level the gradual change starts from.
    float previous = SndMbToVolume(int32_t(record->values[OCC_OCCLUSION]));
    // The time stays 0 until a sight test has been made. Until then the sound is exempt from the
    // frame's limit and takes its target at once instead of gliding.
    bool first = *nextTest == 0;
    float now = float(SndGetNow()) / 1000;
    if (now > *nextTest) {
        const Vector3* listener = SndGetListenerPosition();
        Vector3 from = {listener->x, listener->y, listener->z - LISTENER_DROP};
        float dx = from.x - position->x, dy = from.y - position->y, dz = from.z - position->z;
        float distanceSq = dx * dx + dy * dy + dz * dz;
        *target = 1.0f;
        const SndSightProcs* sight = s_sight;
        // The limit lets three tests through per frame, at counts 0, 1 and 2. A sound that is
        // turned away keeps its old test time and so is due again on its next call.
        if (sight && sight->isCreated() && effects && distanceSq > SIGHT_MIN_DISTANCE_SQ &&
            SndGetQuality() > 2 && (rooms.testsThisFrame <= 2 || first)) {
            float fraction = 1.0f;
            bool hit = sight->lineOfSight(from, *position, 0x1c, &fraction, 0.0f);
            // A hit in the last quarter of the line, nearest the sound, does not count as
            // blocking.
            bool blocked = hit && fraction < 0.75f;
            *nextTest = now + float(1500 + RandRange(0, 500)) / 1000;
            ++rooms.testsThisFrame;
            if (blocked)
                *target = 0.4f - 0.2f * std::clamp(distanceSq / 35942400.0f, 0.0f, 1.0f);
        }
    }
    float v = *target;
    if (!first) {
        // The level moves by at most 0.5 per second: 20 ms allow 0.01, and going from 1.0 to 0.4
        // takes 1.2 seconds.
        float step = 0.5f * float(SndGetElapsed()) / 1000;
        v = previous + std::clamp(*target - previous, -step, step);
    }
    // The quieter of the damping and the room fade wins; they are not added.
    record->values[OCC_OCCLUSION] = uint32_t(std::min(SndVolumeToMb(v), rooms.fader.GetOffsetMb()));
    Clamp(OCCLUSION_VALUES, 12, record->values, OCC_UNCLAMPED);
}

void SndRoomInitOcclusion(SndOcclusion* occlusion) {
    for (uint32_t i = 0; i < 12; ++i)
        occlusion->values[i] = Encode(OCCLUSION_VALUES[i], OCCLUSION_VALUES[i].fallback);
}

void SndRoomFree() {
    Rooms().records.clear();
    Rooms().list.clear();
}
