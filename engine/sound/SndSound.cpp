// Sound objects: the volume formula, envelopes, the end check and the voice allocation. Main
// event context thread only.
//
// A sound's way: created waiting for its entry's data (in the voice queue, no buffer) -> started
// by SndStartSound (buffer, counted, in the end check unless looping) or, looping and
// positioned, virtual in the 3D-loop list, revived and made virtual again by SndAllocateVoices
// as the listener moves -> deleted by SndDeleteSound (stop, handle release, end check, failed
// start, eviction, shut-down).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"
#include "engine/sound/SndScript.h"

// Moves the envelope on by increment ms and returns its value there, with linear interpolation
// between the two keys around the elapsed time. The index only moves forward, so key times must
// ascend. With keys of -1000 at 0 ms and 0 at 200 ms, an elapsed time of 50 gives t = 0.25 and a
// value of -750.
template <typename T>
T SndEnvelope<T>::Evaluate(uint32_t increment) {
    ASSERT_TEXT(m_keys.size(), "m_keys.Count()");
    m_elapsed += increment;
    // A long step may cross several keys. Keys that share a time are stepped over together once it
    // is reached, which keeps the divisor below from being zero.
    while (m_index + 1 < m_keys.size() && m_elapsed >= m_keys[m_index + 1].time)
        ++m_index;
    // At or past the last key the value holds; an envelope of a single key is constant from the
    // start.
    if (m_index + 1 >= m_keys.size())
        return m_keys[m_index].value;
    const Key& a = m_keys[m_index];
    const Key& b = m_keys[m_index + 1];
    float t = float(m_elapsed - a.time) / float(b.time - a.time);
    return T(float(a.value) + (float(b.value) - float(a.value)) * t);
}

// The template's body is in this .cpp, so the types other files use must be instantiated here,
// after the definition.
template struct SndEnvelope<int32_t>;
template struct SndEnvelope<float>;

// One playing, waiting or virtual sound. It is owned by raw pointer through the lists below, and
// SndDeleteSound is the one place here that frees it, because that is where each list lets go of
// it.
class CSoundImp {
public:
    SndInfo m_info = {};
    float m_distanceSq = 0;
    // Points back to the owner's handle while that handle points here; both sides must be cleared
    // together, or one is left dangling.
    CSoundHandle* m_handle = nullptr;
    // Null while the data is awaited, for scripted sounds, and for virtual sounds that do not
    // stream.
    SndDevSound m_buffer = nullptr;
    SndScriptContext* m_context = nullptr;
    uint32_t m_due = 0;   // scripted sounds: when the script next steps
    CSndCacheEntry* m_entry = nullptr;
    HDecodeTask m_task = nullptr;
    // What this sound's stream added to the entry's byte count, kept so that deletion takes off
    // the same amount.
    uint32_t m_streamBytes = 0;
    uint32_t m_startTime = 0;
    // When the envelopes last stepped; it stays put while there is no buffer, so the next step
    // covers the whole gap.
    uint32_t m_envelopeTime = 0;
    uint32_t m_amplitudeTime = 0;
    int32_t m_virtual = 0;
    bool m_inVoiceQueue = false;
    // Set once at creation from the flags of that moment; later flag changes do not move it.
    uint32_t m_priorityKey = 0;
    SndOcclusion m_occlusion = {};
    float m_occlusionTarget = 1.0f;
    float m_nextSightTest = 0;
    SndCategory* m_category = nullptr;
};

namespace {

// Kept in order of insertion, not sorted: VoiceQueueTop searches for the largest key. It holds
// sounds still waiting for data as well as voiced ones, but no virtual or running scripted ones.
std::vector<CSoundImp*> s_voiceQueue;   // largest priority key at the top
std::vector<CSoundImp*> s_checkSnd;     // head first
// Every started positioned loop, voiced or virtual, so a voiced one is in the voice queue too.
std::vector<CSoundImp*> s_3dLoops;
std::vector<CSoundImp*> s_envelopes;
// Filled and emptied within one SndAllocateVoices pass.
std::vector<CSoundImp*> s_scratch;
std::vector<CSoundImp*> s_scriptQueue;
// Sounds that hold a stream's buffer: raised when the decode delivers it, lowered when the sound
// is deleted.
uint32_t s_streaming;

uint32_t SoundType(uint32_t flags) {
    return flags & SND_FLAG_TYPE_MASK;
}

// One ladder serves both the priority keys (as -1 - rank) and the ranks.
uint32_t VoiceRank(uint32_t flags) {
    // Looping outranks every type, so it is tested first.
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (SoundType(flags)) {
        case 4:
            return 5;
        case 3:
            return 4;
        case 2:
            return 3;
        default:
            break;
    }
    // Reached only for types outside 2 to 4; there the flag lifts a sound above type 1 but still
    // below type 2.
    if (flags & SND_FLAG_PRIORITY)
        return 2;
    return SoundType(flags) == 1 ? 1 : 0;
}

// Turns the ladder round: rank 0 gives 0xFFFFFFFF and rank 6 gives 0xFFFFFFF9, so the largest key
// belongs to the least important sound, the first to be evicted.
uint32_t PriorityKey(uint32_t flags) {
    return uint32_t(-1 - int32_t(VoiceRank(flags)));
}

// Does nothing when the sound is not in the list, which lets SndDeleteSound run it over every list
// without knowing where the sound is.
void Unlink(std::vector<CSoundImp*>& list, CSoundImp* sound) {
    std::erase(list, sound);
}

void VoiceQueueInsert(CSoundImp* sound) {
    if (sound->m_inVoiceQueue)
        return;
    sound->m_inVoiceQueue = true;
    s_voiceQueue.push_back(sound);
}

void VoiceQueueRemove(CSoundImp* sound) {
    if (!sound->m_inVoiceQueue)
        return;
    sound->m_inVoiceQueue = false;
    Unlink(s_voiceQueue, sound);
}

// Null for an empty queue. The strict comparison means that among equal keys the sound inserted
// first wins.
CSoundImp* VoiceQueueTop() {
    CSoundImp* top = nullptr;
    for (CSoundImp* sound : s_voiceQueue)
        if (!top || sound->m_priorityKey > top->m_priorityKey)
            top = sound;
    return top;
}

// Virtual and scripted sounds count as alive although the device plays nothing for them directly.
bool IsAlive(CSoundImp* sound) {
    return sound->m_virtual || sound->m_context ||
           (sound->m_buffer && SndGetDevice()->IsPlaying(sound->m_buffer));
}

// Takes the voice from a sound but leaves it in the 3D-loop list, from which SndAllocateVoices can
// revive it. Calling it again on a virtual sound changes nothing.
void MakeVirtual(CSoundImp* sound) {
    if (sound->m_context || sound->m_virtual)
        return;
    sound->m_virtual = 1;
    VoiceQueueRemove(sound);
    if (!sound->m_buffer)
        return;
    // A stream keeps the buffer its decode task fills: it goes silent until it is revived.
    if (sound->m_info.flags & SND_FLAG_STREAMING) {
        SndGetDevice()->SetVolume(sound->m_buffer, SND_VOLUME_SILENT);
        return;
    }
    SndGetDevice()->ReleaseSound(sound->m_buffer);
    sound->m_buffer = nullptr;
}

// Start's last steps, shared with the revival of a virtual sound.
void PlayBuffer(CSoundImp* sound) {
    // The volume is written straight to the record, since Play takes it from there;
    // SndSoundApplyVolume would do nothing for an unchanged value. The caller must have set the
    // buffer.
    sound->m_info.totalVolume = SndComputeVolume(&sound->m_info);
    if (sound->m_info.flags & SND_FLAG_3D) {
        SndRoomComputeOcclusion(sound, &sound->m_occlusion);
        SndGetDevice()->SetSoundRoomProperties(sound->m_buffer, &sound->m_occlusion);
        SndMarkListenerDirty();
    }
    SndGetDevice()->Play(&sound->m_info, SndCacheGetFormat(sound->m_entry), sound->m_buffer);
}

}   // namespace

CSoundHandle::~CSoundHandle() {
    CSoundImp* sound = m_sound;
    if (!sound)
        return;
    // The link is cut from both sides first, so that SndDeleteSound finds no handle to write back
    // to while this one is being destroyed.
    sound->m_handle = nullptr;
    m_sound = nullptr;
    // Loops and running scripts end with their handle. A plain one-shot plays on without an owner
    // until SndCheckFinished deletes it.
    if (sound->m_context || (sound->m_info.flags & SND_FLAG_LOOPING))
        SndDeleteSound(sound);
}

// Builds the sound and puts it in the voice queue, but starts nothing: SndStartSound does that
// once the entry's data is there. The record is a copy of info, with defaults filled in for the
// fields whose flags are missing.
CSoundImp* SndCreateSound(CSndCacheEntry* entry, CSoundHandle* handle, const SndInfo* info,
                          uint32_t flags) {
    auto* sound = new CSoundImp;
    sound->m_entry = entry;
    sound->m_info = *info;
    sound->m_info.flags = flags;
    SndRoomInitOcclusion(&sound->m_occlusion);
    sound->m_handle = handle;
    if (handle)
        handle->m_sound = sound;
    SndCacheAddSound(entry, sound);
    SndInfo& record = sound->m_info;
    if (!(record.flags & SND_FLAG_CATEGORY)) {
        record.categoryId = SND_CATEGORY_DEFAULT;
        record.flags |= SND_FLAG_CATEGORY;
    }
    if (!(record.flags & SND_FLAG_VOLUME))
        record.volumeOffset = 0;
    // Evaluating with a step of 0 puts the first key's value in the record without moving the
    // envelope on, so the volume computed below already includes it. Amplitude tracking shares
    // this list but has no starting value.
    if (record.flags &
        (SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV | SND_FLAG_AMPLITUDE)) {
        s_envelopes.push_back(sound);
        if (record.flags & SND_FLAG_PITCH_ENV)
            record.pitch = record.pitchEnvelope.Evaluate(0);
        if (record.flags & SND_FLAG_PAN_ENV)
            record.pan = record.panEnvelope.Evaluate(0);
        if (record.flags & SND_FLAG_VOLUME_ENV)
            record.volumeOffset = record.volumeEnvelope.Evaluate(0);
    }
    sound->m_category = SndCategoryLookup(record.categoryId);
    // A sound without a type takes its category's. OR is enough because the type bits are known to
    // be zero here.
    if (SoundType(record.flags) == 0)
        record.flags |= sound->m_category->GetSoundType();
    SndSoundApplyVolume(sound);
    // The key depends on the type, so it must be computed after the category has supplied one.
    sound->m_priorityKey = PriorityKey(record.flags);
    VoiceQueueInsert(sound);
    return sound;
}

// Adds the attenuations of type, sound, offset and category in millibels: -600, -200, 0 and -300
// give -1100. The clamp to 0 means that a positive offset can only make up for attenuation
// elsewhere, never amplify.
int32_t SndComputeVolume(const SndInfo* info) {
    if (!SndGetAppActive() && !SndGetBackgroundSound())
        return SND_VOLUME_SILENT;
    int32_t v = SndGetTypeVolumeMb(SoundType(info->flags)) + info->soundVolume + info->volumeOffset;
    if (info->flags & SND_FLAG_CATEGORY)
        v += SndCategoryLookup(info->categoryId)->GetVolume();
    return std::clamp(v, SND_VOLUME_SILENT, 0);
}

// Compares squared distances, which spares a square root. A sound without a position is audible
// everywhere and leaves outDistanceSq untouched.
bool SndIsAudible(const SndInfo* info, float* outDistanceSq) {
    if (!(info->flags & SND_FLAG_3D))
        return true;
    const Vector3* listener = SndGetListenerPosition();
    float dx = info->position.x - listener->x;
    float dy = info->position.y - listener->y;
    float dz = info->position.z - listener->z;
    float distanceSq = dx * dx + dy * dy + dz * dz;
    if (outDistanceSq)
        *outDistanceSq = distanceSq;
    // The range scale is a distance, as the devices read it: it stands in for the default scale.
    float limit = SndGetMaxDistanceSq();
    // With a max factor of 4 and a range scale of 10 the range is 40 and the limit 1600. A scale
    // of 0 keeps the default limit.
    if ((info->flags & SND_FLAG_RANGE) && info->rangeScale != 0) {
        float range = SndGetMaxFactor() * info->rangeScale;
        limit = range * range;
    }
    return distanceSq < limit;
}

// Needs the entry's data loaded and, for a stream, its buffer delivered. False means the sound did
// not start; it is not deleted here, so that is left to the caller.
bool SndStartSound(CSoundImp* sound) {
    ASSERT_TEXT(sound->m_category, "m_category");
    uint32_t now = SndGetNow();
    // All clocks begin at the start, so time spent waiting for data does not use up envelopes or a
    // timed loop.
    sound->m_startTime = sound->m_envelopeTime = sound->m_amplitudeTime = now;
    SndInfo& info = sound->m_info;
    // A scripted sound gives up its place in the voice queue and has no buffer of its own. Being
    // due now, it takes its first step in the next SndRunScripts.
    if (HSndScriptCode code = SndCacheGetScript(sound->m_entry)) {
        sound->m_context = SndScriptCreate(code, &info.position, info.rangeScale, info.flags);
        VoiceQueueRemove(sound);
        sound->m_due = now;
        s_scriptQueue.push_back(sound);
        return true;
    }
    // Sound data of more than one channel loses its position here, before the tests below, and is
    // then treated as a plain sound, looping or not.
    if ((info.flags & (SND_FLAG_3D | SND_FLAG_MOVING)) &&
        SndCacheGetFormat(sound->m_entry)->channels > 1)
        info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
    if (info.flags & SND_FLAG_3D) {
        // A positioned loop starts without a voice and still reports success. It skips the
        // category count below; SndAllocateVoices applies the limit to these loops itself.
        if (info.flags & SND_FLAG_LOOPING) {
            s_3dLoops.push_back(sound);
            MakeVirtual(sound);
            return true;
        }
        // A one-shot out of earshot is dropped rather than made virtual; streams are exempt.
        if (!(info.flags & SND_FLAG_STREAMING) && !SndIsAudible(&info, nullptr))
            return false;
    }
    // The queue already includes this sound. Eviction needs a strictly lower rank: rank 3 pushes
    // out rank 1, but rank 1 does not push out rank 1. If the top is this very sound the ranks are
    // equal and the start fails, so it never deletes itself.
    if (s_voiceQueue.size() > 255) {
        CSoundImp* top = VoiceQueueTop();
        if (VoiceRank(top->m_info.flags) >= VoiceRank(info.flags))
            return false;
        SndDeleteSound(top);
    }
    // Tested after the eviction, which may just have freed a place in the same category.
    if (sound->m_category->GetNumPlaying() >= sound->m_category->GetLimit())
        return false;
    if (!(info.flags & SND_FLAG_STREAMING)) {
        ASSERT_TEXT(!sound->m_buffer, "!m_buffer");
        sound->m_buffer = SndCacheDuplicateBuffer(sound->m_entry);
        if (!sound->m_buffer)
            return false;
    }
    // Marks that the category was raised for this sound, so that SndDeleteSound lowers it only for
    // sounds that were counted.
    info.flags |= SND_FLAG_COUNTED;
    sound->m_category->AddPlaying();
    if (!(info.flags & SND_FLAG_LOOPING))
        s_checkSnd.push_back(sound);
    PlayBuffer(sound);
    return true;
}

// Undoes whatever stage the sound reached, from waiting to playing, and frees it. The pointer is
// invalid afterwards, so any loop that may call this must not go on using it or an iterator into
// the lists.
void SndDeleteSound(CSoundImp* sound) {
    if (sound->m_handle) {
        sound->m_handle->m_sound = nullptr;
        sound->m_handle = nullptr;
    }
    // Must run while the buffer is still set: a stream whose decode has not delivered yet was
    // never added to these counts.
    if ((sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_buffer) {
        SndCacheSubStreamBytes(sound->m_entry, sound->m_streamBytes);
        --s_streaming;
    }
    SndCacheRemoveSound(sound->m_entry, sound);
    if (sound->m_buffer)
        SndGetDevice()->ReleaseSound(sound->m_buffer);
    sound->m_buffer = nullptr;
    if (sound->m_info.flags & SND_FLAG_COUNTED) {
        ASSERT_TEXT(sound->m_category->GetNumPlaying(), "m_category->GetNumPlaying()");
        sound->m_category->RemovePlaying();
    }
    SndDecodeRelease(&sound->m_task);
    VoiceQueueRemove(sound);
    Unlink(s_checkSnd, sound);
    Unlink(s_3dLoops, sound);
    Unlink(s_envelopes, sound);
    Unlink(s_scratch, sound);
    Unlink(s_scriptQueue, sound);
    SndRoomRemoveSound(sound);
    if (sound->m_context)
        SndScriptDestroy(sound->m_context);
    delete sound;
}

// Called repeatedly: the first call starts the decode task, later ones poll it. True means the
// decode is over, not that it worked.
bool SndSoundPrepareStream(CSoundImp* sound) {
    if (!sound->m_task) {
        ASSERT_TEXT(!(sound->m_info.flags & SND_FLAG_STREAMING),
                    "!(m_info.flags & SND_FLAG_STREAMING)");
        sound->m_task = SndCacheStartDecodeTask(sound->m_entry);
        sound->m_info.flags |= SND_FLAG_STREAMING;
        return false;
    }
    SndDevSound buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format = {};
    if (!SndDecodePoll(&sound->m_task, &buffer, &bytes, &format))
        return false;
    // A failed decode marks the entry invalid and still ends the polling; SndSoundHasBuffer tells
    // the two outcomes apart.
    if (!buffer) {
        SndCacheSetInvalid(sound->m_entry);
        return true;
    }
    sound->m_buffer = buffer;
    sound->m_streamBytes = bytes;
    SndCacheStreamReady(sound->m_entry, bytes, &format);
    ++s_streaming;
    return true;
}

uint32_t SndSoundGetFlags(const CSoundImp* sound) {
    return sound->m_info.flags;
}

// Clears the sound's side only; the handle's own pointer is left for the caller.
void SndSoundForgetHandle(CSoundImp* sound) {
    sound->m_handle = nullptr;
}

bool SndSoundHasBuffer(const CSoundImp* sound) {
    return sound->m_buffer != nullptr;
}

// A missing buffer does not mean unstarted: virtual loops and scripts have been started without
// one.
bool SndSoundIsStarted(const CSoundImp* sound) {
    return sound->m_buffer || sound->m_virtual || sound->m_context;
}

SndDevSound SndSoundGetBuffer(const CSoundImp* sound) {
    return sound->m_buffer;
}

int32_t SndSoundGetVolumeMb(const CSoundImp* sound) {
    return sound->m_info.totalVolume;
}

void SndSoundApplyVolume(CSoundImp* sound) {
    int32_t volume = SndComputeVolume(&sound->m_info);
    if (volume == sound->m_info.totalVolume)
        return;
    sound->m_info.totalVolume = volume;
    // A virtual stream has a buffer but must stay silent, so only its record changes; PlayBuffer
    // computes the volume afresh at revival.
    if (sound->m_buffer && !sound->m_virtual)
        SndGetDevice()->SetVolume(sound->m_buffer, volume);
}

void SndSoundUpdateTypeVolume(CSoundImp* sound, uint32_t type) {
    if (SoundType(sound->m_info.flags) == type)
        SndSoundApplyVolume(sound);
}

void SndSoundSetVolumeScale(CSoundImp* sound, float volume) {
    if (sound->m_context)
        SndScriptSetVolume(sound->m_context, volume);
    sound->m_info.soundVolume = SndVolumeToMb(volume);
    SndSoundApplyVolume(sound);
}

// The result is true on every path, including when the move is ignored.
bool SndSoundMoveTo(CSoundImp* sound, const Vector3* position) {
    if (!(sound->m_info.flags & SND_FLAG_MOVING))
        return true;
    const Vector3& at = sound->m_info.position;
    float dx = position->x - at.x, dy = position->y - at.y, dz = position->z - at.z;
    // The distance is measured from the last accepted position, so slow movement adds up until it
    // crosses the threshold.
    if (dx * dx + dy * dy + dz * dz < SndGetPreset()->positionThresholdSq)
        return true;
    sound->m_info.position = *position;
    SndMarkListenerDirty();
    if (sound->m_buffer)
        SndGetDevice()->SetPosition(sound->m_buffer, position);
    if (sound->m_context)
        SndScriptSetPosition(sound->m_context, position);
    return true;
}

float SndSoundGetAmplitude(const CSoundImp* sound) {
    if (sound->m_context)
        return SndScriptGetAmplitude(sound->m_context);
    return SndCacheGetAmplitude(sound->m_entry);
}

// Deletes finished sounds from the head until it meets a living one, moves that to the back and
// returns. Each call therefore passes at most one living sound, and a finished one further back is
// found some calls later.
void SndCheckFinished() {
    while (!s_checkSnd.empty()) {
        CSoundImp* head = s_checkSnd.front();
        // A timed loop ends by the clock, whatever the device says. The signed difference holds
        // across a wrap of the counter: a start at 0xFFFFFFF0 and a now of 0x10 are 32 ms apart.
        bool alive =
            (head->m_info.flags & SND_FLAG_TIMED_LOOP)
                ? int32_t(SndGetNow() - head->m_startTime) < int32_t(head->m_info.loopDuration)
                : IsAlive(head);
        if (alive) {
            s_checkSnd.erase(s_checkSnd.begin());
            s_checkSnd.push_back(head);
            return;
        }
        SndDeleteSound(head);
    }
}

// Shares voices among the positioned loops: those out of range become virtual, and in each
// category the nearest ones get voices up to its limit.
void SndAllocateVoices() {
    ASSERT(s_scratch.empty());
    std::vector<CSoundImp*> loops = s_3dLoops;
    for (CSoundImp* sound : loops) {
        if (SndIsAudible(&sound->m_info, &sound->m_distanceSq))
            s_scratch.push_back(sound);
        else
            MakeVirtual(sound);
    }
    // Sorting by category first makes each category one run, so a single counter that restarts at
    // each run is enough. With a limit of 2 and squared distances of 4, 9 and 25, the third
    // becomes virtual.
    std::sort(s_scratch.begin(), s_scratch.end(), [](const CSoundImp* a, const CSoundImp* b) {
        if (a->m_info.categoryId != b->m_info.categoryId)
            return a->m_info.categoryId < b->m_info.categoryId;
        return a->m_distanceSq < b->m_distanceSq;
    });
    uint32_t n = 0;
    uint32_t category = 0;
    for (size_t i = 0; i < s_scratch.size(); ++i) {
        CSoundImp* sound = s_scratch[i];
        if (i == 0 || sound->m_info.categoryId != category)
            n = 0;
        category = sound->m_info.categoryId;
        if (n >= sound->m_category->GetLimit()) {
            MakeVirtual(sound);
            continue;
        }
        // A loop that already has its voice is left alone, so it does not start over on each pass.
        if (!sound->m_context && sound->m_virtual) {
            sound->m_virtual = 0;
            VoiceQueueInsert(sound);
            // A stream kept its buffer while virtual, silent: it plays again as well.
            if (!sound->m_buffer)
                sound->m_buffer = SndCacheDuplicateBuffer(sound->m_entry);
            if (sound->m_buffer)
                PlayBuffer(sound);
        }
        n += 1;
    }
    s_scratch.clear();
}

void SndStepEnvelopes() {
    uint32_t now = SndGetNow();
    // Works on a copy because finished sounds are unlinked from s_envelopes inside the loop.
    std::vector<CSoundImp*> list = s_envelopes;
    constexpr uint32_t anyEnvelope = SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV;
    for (CSoundImp* sound : list) {
        SndInfo& info = sound->m_info;
        // Without a buffer the envelope time is not updated, so a loop revived after 3000 ms gets
        // one step of about 3000 and lands where it would have been.
        if ((info.flags & anyEnvelope) && now - sound->m_envelopeTime >= SndGetPreset()->stepMs &&
            sound->m_buffer) {
            uint32_t d = now - sound->m_envelopeTime;
            sound->m_envelopeTime = now;
            if (info.flags & SND_FLAG_VOLUME_ENV) {
                int32_t value = info.volumeEnvelope.Evaluate(d);
                if (value != info.volumeOffset) {
                    info.volumeOffset = value;
                    SndSoundApplyVolume(sound);
                }
                // Clearing the flag stops further steps; the last value stays in the record and
                // keeps applying.
                if (info.volumeEnvelope.IsFinished())
                    info.flags &= ~SND_FLAG_VOLUME_ENV;
            }
            if (info.flags & SND_FLAG_PITCH_ENV) {
                float value = info.pitchEnvelope.Evaluate(d);
                if (value != info.pitch) {
                    info.pitch = value;
                    // Pitch is a factor on the sample rate: 1.5 at 22050 Hz sets 33075.
                    SndGetDevice()->SetFrequency(
                        sound->m_buffer,
                        uint32_t(value * float(SndCacheGetFormat(sound->m_entry)->samplesPerSec)));
                }
                if (info.pitchEnvelope.IsFinished())
                    info.flags &= ~SND_FLAG_PITCH_ENV;
            }
            if (info.flags & SND_FLAG_PAN_ENV) {
                float value = info.panEnvelope.Evaluate(d);
                if (value != info.pan) {
                    info.pan = value;
                    SndGetDevice()->SetPan(sound->m_buffer, value);
                }
                if (info.panEnvelope.IsFinished())
                    info.flags &= ~SND_FLAG_PAN_ENV;
            }
            // A sound that also tracks amplitude stays in the list after its envelopes end.
            if (!(info.flags & (anyEnvelope | SND_FLAG_AMPLITUDE)))
                Unlink(s_envelopes, sound);
        }
        // Not held to stepMs: it runs on each call while the sound is alive, and a second call
        // within the same millisecond still passes a step of 1.
        if ((info.flags & SND_FLAG_AMPLITUDE) && IsAlive(sound)) {
            uint32_t d = now - sound->m_amplitudeTime;
            sound->m_amplitudeTime = now;
            SndCacheStepAmplitude(sound->m_entry, d ? d : 1);
        }
    }
}

// Virtual loops are not in this queue; they pick up the new volume when PlayBuffer revives them.
void SndApplyVolumeAll() {
    for (CSoundImp* sound : std::vector<CSoundImp*>(s_voiceQueue))
        SndSoundApplyVolume(sound);
}

// Without a fade the buffers go with their sounds: a fade of 0 ms would hold each one for
// another pass of the decode thread.
void SndFadeOutAll(uint32_t ms) {
    if (!ms)
        return;
    // Only starts the fades, each from the sound's current volume; the sounds themselves remain.
    // Virtual streams are passed over, being silent already.
    for (CSoundImp* sound : s_voiceQueue)
        if (!sound->m_virtual && sound->m_buffer)
            SndStartFade(sound->m_buffer, ms, sound->m_info.totalVolume);
}

// Each loop ends because SndDeleteSound unlinks the sound it is given. The 3D loops need their own
// pass, since the virtual ones are not in the voice queue.
void SndDeleteAll() {
    while (!s_scriptQueue.empty())
        SndDeleteSound(s_scriptQueue.back());
    while (!s_voiceQueue.empty())
        SndDeleteSound(s_voiceQueue.back());
    while (!s_3dLoops.empty())
        SndDeleteSound(s_3dLoops.back());
}

// Unlike SndDeleteAll, this keeps the scripted sounds and resets their scripts, while all voiced,
// waiting and virtual sounds go.
void SndResetAll() {
    for (CSoundImp* sound : s_scriptQueue)
        SndScriptReset(sound->m_context);
    while (!s_voiceQueue.empty())
        SndDeleteSound(s_voiceQueue.back());
    while (!s_3dLoops.empty())
        SndDeleteSound(s_3dLoops.back());
}

// The voiced sounds less the streams among them: a virtual stream keeps its buffer, and counts
// as streaming, outside the voice queue.
uint32_t SndCountVoices() {
    // A stream still without its buffer counts as a voice: ten queued sounds with three delivered
    // streams give 7.
    const auto streams = std::count_if(s_voiceQueue.begin(), s_voiceQueue.end(), [](auto* sound) {
        return (sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_buffer;
    });
    return uint32_t(s_voiceQueue.size() - size_t(streams));
}

uint32_t SndCountStreaming() {
    return s_streaming;
}

// The target and the time of the next sight test are stored in the sound, so each call carries on
// from the one before.
void SndRoomComputeOcclusion(CSoundImp* sound, SndOcclusion* occlusion) {
    SndComputeOcclusion(&sound->m_info.position, sound->m_category->GetEffects(), occlusion,
                        &sound->m_occlusionTarget, &sound->m_nextSightTest);
}

int32_t SndSoundGetRoomIndex(const CSoundImp* sound) {
    return sound->m_context ? SndScriptGetRoomIndex(sound->m_context) : -1;
}

int32_t SndSoundGetSoundVolumeMb(const CSoundImp* sound) {
    return sound->m_info.soundVolume;
}

void SndUpdateOcclusions() {
    for (CSoundImp* sound : s_voiceQueue)
        if (sound->m_buffer) {
            SndRoomComputeOcclusion(sound, &sound->m_occlusion);
            SndGetDevice()->SetSoundRoomProperties(sound->m_buffer, &sound->m_occlusion);
        }
}

uint32_t SndCountScripted() {
    return uint32_t(s_scriptQueue.size());
}

// Steps every due script, earliest first; a step may start and delete sounds, scripted ones too.
void SndRunScripts() {
    for (;;) {
        // The clock is read again each round, so a script that falls due while others step is run
        // in the same call.
        uint32_t now = SndGetNow();
        auto due = std::min_element(s_scriptQueue.begin(), s_scriptQueue.end(),
                                    [](const CSoundImp* a, const CSoundImp* b) {
                                        // The signed difference orders times across a wrap:
                                        // 0xFFFFFFF0 comes before 0x10, as their difference is
                                        // -32.
                                        return int32_t(a->m_due - b->m_due) < 0;
                                    });
        if (due == s_scriptQueue.end() || int32_t((*due)->m_due - now) > 0)
            return;
        // The pointer is taken out before the step, because a step that adds or removes scripted
        // sounds invalidates the iterator.
        CSoundImp* sound = *due;
        uint32_t wait = SndScriptStep(sound->m_context);
        // Must come before the deletion below, which destroys the context.
        if (SndScriptTakeRoomFlag(sound->m_context))
            SndRoomAddSound(sound);
        // The next step is counted from the time read before this one, so the step's own running
        // time does not add to the wait. As the wait is then at least 1, the same script is not
        // due again until the clock moves.
        if (!wait)
            SndDeleteSound(sound);
        else
            sound->m_due = now + wait;
    }
}

// Passes the stop on to the script but deletes nothing: the sound stays queued until a step
// returns 0.
void SndScriptStop(CSoundImp* sound, uint32_t fadeMs) {
    if (sound->m_context)
        SndScriptStop(sound->m_context, fadeMs);
}

void SndScriptSetLocal(CSoundImp* sound, uint32_t key, int32_t value) {
    if (sound->m_context)   // a script still waiting for its file has no variables yet
        SndScriptContextSetLocal(sound->m_context, key, value);
}
