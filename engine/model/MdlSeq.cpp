// Animation sequences of models: the choice of a sequence by id with the process's fallback
// table, cross-fades, blended overlays and partial play on single nodes, and the advance of the
// play states every frame.
#include <algorithm>
#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlPose.h"
#include "engine/sound/Snd.h"

namespace {

// Selects and times the sequences a model plays. A model has a main play state, a secondary one
// that is mixed in by weight, and a list of partial states bound to single nodes. The play calls
// set these up and pass the sequence id on to attached children; IModelAdvanceSequences then moves
// them by the frame's ticks and returns the share of the secondary state. IModelAdvanceState does
// the stepping for the three kinds and fires the sound events that were passed. Started sounds are
// kept in the model with their offsets, so that IModelMoveSounds can carry them along.
constexpr uint32_t PLAY_AT_END = 0x1;
constexpr uint32_t PLAY_NO_FADE = 0x2;
constexpr uint32_t PLAY_ONCE = 0x4;
constexpr uint32_t PLAY_HOLD = 0x8;
constexpr uint32_t PLAY_KEEP_TIME = 0x10;
// STATE bits belong to the model's m_flags and PLAY bits to the flags of a play state. The two
// sets overlap in value, as 0x8 shows, and must not be mixed.
constexpr uint32_t STATE_OVERLAY = 0x10000;
constexpr uint32_t LINK_POINT_GROUND = 36543;
constexpr int32_t CROSS_FADE_TICKS = 20000;
constexpr int32_t SEAM_TICKS = 10000;
constexpr uint32_t NO_FALLBACK = 0xFFFFFFFFu;
constexpr uint32_t STATE_SOUNDS_LOOPED = 0x8;
constexpr uint32_t EVENT_SOUND_FLAGS = 0x801;
constexpr uint32_t EVENT_SOUND_LOOPED = 0x2000;

struct Fallback {
    uint32_t id, fallbackId;
};
// The created mark is kept apart from the entries so that an installed but empty table still
// counts as installed.
struct FallbackTable {
    bool created = false;
    TArray<Fallback> entries;
};
FallbackTable& Fallbacks() {
    static FallbackTable table;
    return table;
}

// Callers test this before ChooseById, which ends in sequence 0 and so needs at least one
// sequence.
bool HasSequences(const ModelInstance* model) {
    return model->m_skel && model->m_skel->m_seqCount;
}

// The lowest index whose id is not below the wanted one.
uint32_t LowerBound(const ModelSkeleton* skel, uint32_t id) {
    // The sequences must be sorted by ascending id. For ids 3, 5, 5, 9 a search for 5 gives 1, for
    // 6 gives 3, and for 10 gives 4, the count, so callers must test the index before using it.
    const MdlSequence* first = skel->m_sequences.Ptr();
    const MdlSequence* last = first + skel->m_seqCount;
    return uint32_t(std::lower_bound(first, last, id,
                                     [](const MdlSequence& s, uint32_t v) { return s.id < v; }) -
                    first);
}

// The sequence of an id, one fallback step, else sequence 0.
const MdlSequence* ChooseById(const ModelSkeleton* skel, uint32_t id) {
    uint32_t i = LowerBound(skel, id);
    if (i < skel->m_seqCount && skel->m_sequences[i].id == id)
        return &skel->m_sequences[i];
    const FallbackTable& table = Fallbacks();
    for (const Fallback& entry : table.entries) {
        // An entry without a fallback is passed over, so a later pair for the same id can still
        // apply.
        if (entry.id != id || entry.fallbackId == NO_FALLBACK)
            continue;
        i = LowerBound(skel, entry.fallbackId);
        if (i < skel->m_seqCount && skel->m_sequences[i].id == entry.fallbackId)
            return &skel->m_sequences[i];
        // The first usable pair decides. If its target is not in this skeleton either, no further
        // pair is tried and sequence 0 is used.
        break;
    }
    return &skel->m_sequences[0];
}

// Share of the secondary state before m_blendRatio is applied: it rises from 0 to 1 over rampIn,
// stays at 1, and falls to 0 over the last rampOut ticks. With a total and rampOut of 20000 and no
// ramp-in, 5000 elapsed ticks give 0.75. A ramp of zero length skips its branch for times within
// the blend, so there is no division by zero.
float Weight(const ModelInstance* model) {
    int32_t e = model->m_blendElapsed, t = model->m_blendTotal;
    int32_t in = model->m_rampIn, out = model->m_rampOut;
    if (e < in)
        return 1.0f - float(in - e) / float(in);
    if (e > t - out)
        return 1.0f - float(int64_t(e) + out - t) / float(out);
    return 1.0f;
}

// Declared ahead because SetSequence and SwitchChildren call each other to work down the tree of
// attached models.
void SetSequence(ModelInstance* model, const MdlSequence* sequence, uint32_t flags);

// Passes a sequence change on by id, because a child has its own skeleton and the parent's index
// means nothing there. Each child looks the id up with ChooseById and so may end up on a fallback
// or on sequence 0. Children without the follow flag or without sequences are skipped, along with
// everything attached to them.
void SwitchChildren(ModelInstance* model, uint32_t id) {
    for (MdlModelLinkPoint& point : model->m_actionPoints) {
        if (!point.children)
            continue;
        for (ModelInstance* child : *point.children) {
            if (!(child->m_flags & MODEL_STATE_PLAYS_PARENT_SEQUENCE) || !HasSequences(child))
                continue;
            uint32_t flags = child->m_mainPlay.flags;
            // With this flag a child already playing the chosen sequence goes on from its current
            // time and is not restarted.
            if (point.linkId == LINK_POINT_GROUND || (child->m_flags & MODEL_STATE_PARTICLE_ONLY))
                flags |= PLAY_KEEP_TIME;
            SetSequence(child, ChooseById(child->m_skel, id), flags);
        }
    }
}

// Replaces the main state and decides what becomes of the pose shown so far. The old main state
// normally moves to the secondary slot and fades out, unless the secondary already makes up half
// or more of the picture; then it is left in place, as dropping it would make the pose jump.
void SetSequence(ModelInstance* model, const MdlSequence* sequence, uint32_t flags) {
    MdlPlayState& main = model->m_mainPlay;
    // Nothing but the flags changes here: the time, any running blend and the children are left
    // alone.
    if ((flags & PLAY_KEEP_TIME) && main.sequence == sequence) {
        main.flags = flags;
        model->m_flags |= MODEL_STATE_CHANGED;
        return;
    }
    if (flags & PLAY_NO_FADE) {
        model->m_blendRatio = 0;
        model->m_blendElapsed = 0;
        model->m_blendTotal = 0;
        model->m_flags &= ~STATE_OVERLAY;
    } else if (model->m_flags & STATE_OVERLAY) {
        // w is the actual share of the overlay. At 0.3 the outgoing main state takes the secondary
        // slot with ratio 0.7 and a blend length of about 6000 ticks. At 0.5 or more the overlay
        // keeps the slot.
        float w = Weight(model) * model->m_blendRatio;
        if (w < 0.5f) {
            model->m_secondPlay = main;
            model->m_blendRatio = 1.0f - w;
            model->m_blendTotal = model->m_rampOut = int32_t(w * 0.2f * 100000.0f);
            model->m_rampIn = 0;
        }
    } else if (model->m_blendElapsed >= model->m_blendTotal ||
               Weight(model) * model->m_blendRatio < 0.5f) {
        // A cross-fade still more than half way toward its secondary state is kept.
        model->m_secondPlay = main;
        // A new cross-fade starts with the old state at full weight and has no ramp-in, so the
        // first frame still matches the pose before the change.
        model->m_blendRatio = 1.0f;
        model->m_blendTotal = model->m_rampOut = CROSS_FADE_TICKS;
        model->m_rampIn = 0;
        model->m_blendElapsed = 0;
    }
    main = {flags, (flags & PLAY_AT_END) ? sequence->end : sequence->start, sequence};
    model->m_flags |= MODEL_STATE_CHANGED;
    // Comes after the main state is set, and hands on the id actually chosen, which can differ
    // from the one first asked for.
    SwitchChildren(model, sequence->id);
}

// Wraps a time that left a looping span back into it. A loop start at or past the end loops the
// whole sequence.
int64_t LoopStart(const MdlSequence* s) {
    int64_t loop = int64_t(s->start) + s->loopStart;
    return loop >= s->end || loop < s->start ? s->start : loop;
}

// Wraps in both directions. With a loop from 2500 to 5000, time 6000 becomes 2500 + 3500 % 2500 =
// 3500, and time 900 becomes 5000 - 4100 % 2500 = 3400. A time equal to the end stays there.
int64_t WrapLoop(const MdlSequence* s, int64_t time) {
    int64_t loop = LoopStart(s);
    int64_t length = int64_t(s->end) - loop;
    // Guards the modulo against an empty or reversed span.
    if (length <= 0)
        return s->end;
    if (time > s->end)
        return loop + (time - loop) % length;
    if (time < loop)
        return s->end - (s->end - time) % length;
    return time;
}

// Runs each partial entry through the same stepping as the full states, by way of a temporary play
// state. Entries that have finished are removed, and the index then stays put because the next
// entry has moved into its place.
bool AdvancePartials(ModelInstance* model, int32_t ticks) {
    bool changed = false;
    TArray<MdlPartialState>& partials = model->m_partials;
    for (uint32_t i = 0; i < partials.Count();) {
        MdlPlayState state = {partials[i].flags, partials[i].time, partials[i].sequence};
        if (IModelAdvanceState(model, &state, ticks)) {
            partials[i].time = state.time;
            changed = true;
            ++i;
        } else {
            partials.Delete(i);
        }
    }
    return changed;
}

// Falls back to the geometry's name, so a model without a skeleton must have a geometry.
void DisplayNameOf(const ModelInstance* model, FileDisplayName* name) {
    FileDisplayNameInit(name, model->m_skel ? model->m_skel->m_name : model->m_geom->m_name);
}

// Starts the sound events of a play state's sequence whose times (from the sequence start) lie in
// [a, b).
void FireSoundEvents(ModelInstance* model, const MdlPlayState& state, int64_t a, int64_t b) {
    const ModelSkeleton* skel = model->m_skel;
    if (a >= b || !skel->m_soundEventCount || (model->m_flags & MODEL_OPTION_NO_AMBIENT_SOUNDS))
        return;
    const MdlSequence* first = skel->m_sequences.Ptr();
    // A sequence that is not in this skeleton's own array has no index here, so the event table
    // cannot be searched for it.
    if (state.sequence < first || state.sequence >= first + skel->m_seqCount)
        return;
    const uint32_t index = uint32_t(state.sequence - first);
    const uint8_t* block = skel->m_soundBlock.Ptr();
    const uint8_t* bodies = block + size_t(skel->m_soundEventCount) * MDL_SOUND_EVENT_HEAD_BYTES;
    uint32_t lo = 0, hi = skel->m_soundEventCount;
    // Finds the first head whose sequence index is not below the wanted one. Several events can
    // share an index, and the loop below then runs through them.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (BytesGetLe32(block + MDL_SOUND_EVENT_HEAD_BYTES * size_t(mid)) < index)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < skel->m_soundEventCount &&
                          BytesGetLe32(block + MDL_SOUND_EVENT_HEAD_BYTES * size_t(i)) == index;
         ++i) {
        // Bodies run parallel to the heads, so the same i serves both.
        const uint8_t* body = bodies + MDL_SOUND_EVENT_BODY_BYTES * i;
        int64_t time = int32_t(BytesGetLe32(body));
        if (time >= b)
            break;
        if (time < a)
            continue;
        uint32_t flags = EVENT_SOUND_FLAGS;
        if (model->m_flags & STATE_SOUNDS_LOOPED)
            flags |= EVENT_SOUND_LOOPED;
        IModelStartSound(model, body, flags, &model->m_sounds);
        // Marks the model as having sounds to carry along; IModelMoveSounds clears the mark once
        // its lists are empty.
        model->m_flags |= MODEL_STATE_SOUNDS_FOLLOW;
    }
}

// Moves the sounds of a list to the model's placement; stopped ones are released and dropped.
void MoveSounds(ModelInstance* model, TArray<MdlModelSound>* sounds) {
    for (uint32_t i = 0; i < sounds->Count();) {
        MdlModelSound& entry = (*sounds)[i];
        const Vector3 position = IModelPlaceOffset(model, entry.position);
        if (SndSetSoundPosition(entry.sound, &position)) {
            ++i;
            continue;
        }
        if (entry.sound)
            HandleRelease(entry.sound);
        // Deletion can bring another entry into slot i, so i is not advanced. The handle is
        // released first because the entry reference is no longer usable afterwards.
        sounds->DeleteUnordered(i);
    }
}

}   // namespace

// Moves a play state by a number of ticks and tells whether it is still playing; false lets the
// caller drop it. The model serves only to fire sound events and may be null.
bool IModelAdvanceState(ModelInstance* model, MdlPlayState* state, int32_t ticks) {
    const MdlSequence* s = state->sequence;
    if (!s)
        return false;
    // A held state keeps its time and fires no sounds. It counts as playing as long as the
    // sequence has any length.
    if (state->flags & PLAY_HOLD)
        return s->start != s->end;
    const int64_t start = s->start, end = s->end;
    int64_t old = state->time;
    int64_t time = old + ticks;
    if (time >= start && time < end) {
        state->time = int32_t(time);
        if (model)
            FireSoundEvents(model, *state, old - start, time - start);
        return true;
    }
    // An empty span can never contain a time, so such sequences always get here and end at once.
    if (start == end)
        return false;
    // The step that reaches the end puts the time on the end and still returns true, so the last
    // pose gets shown. The next step finds the old time at the end and returns false.
    if (state->flags & PLAY_ONCE) {
        state->time = s->end;
        if (old >= end)
            return false;
        if (model)
            FireSoundEvents(model, *state, old - start, end - start);
        return true;
    }
    state->time = int32_t(WrapLoop(s, time));
    if (model) {
        // A wrapped step covers two pieces, from the old time to the end and from the loop start
        // to the new time. In a sequence from 0 to 100000, going 10000 ticks on from 95000 fires
        // [95000, 100000) and [0, 5000). Whole loops skipped by a very long step fire nothing
        // extra.
        FireSoundEvents(model, *state, old - start, end - start);
        FireSoundEvents(model, *state, LoopStart(s) - start, state->time - start);
    }
    return true;
}

// Advances the main state, the blend and the partial states by one frame. The result is the weight
// of m_secondPlay for this frame, where 0 means the main state alone.
float IModelAdvanceSequences(ModelInstance* model, int32_t ticks) {
    if (IModelAdvanceState(model, &model->m_mainPlay, ticks))
        model->m_flags |= MODEL_STATE_CHANGED;
    float fraction = 0.0f;
    bool overlay = model->m_flags & STATE_OVERLAY;
    if (overlay || model->m_blendTotal) {
        model->m_blendElapsed += ticks;
        if (model->m_blendElapsed > 0 && model->m_blendElapsed < model->m_blendTotal) {
            fraction = Weight(model) * model->m_blendRatio;
            if (IModelAdvanceState(model, &model->m_secondPlay, ticks))
                model->m_flags |= MODEL_STATE_CHANGED;
        } else {
            // The blend is over: clearing the total and the overlay bit lets later frames use the
            // seam smoothing below and allows a new overlay to be started.
            model->m_blendElapsed = 0;
            model->m_blendTotal = 0;
            model->m_flags &= ~STATE_OVERLAY;
        }
    } else if (const MdlSequence* s = model->m_mainPlay.sequence) {
        const MdlPlayState& main = model->m_mainPlay;
        // A loop that restarts at its start is smoothed across its seam.
        if (!(main.flags & (PLAY_NO_FADE | PLAY_ONCE)) && s->loopStart == 0 &&
            int64_t(s->end) - s->start > 2 * SEAM_TICKS) {
            // Just after the start the end pose is mixed in, and just before the end the start
            // pose. At the seam both sides mix the two poses half and half, so they meet without a
            // jump. The length test above keeps the two windows from overlapping.
            if (int64_t(main.time) - s->start < SEAM_TICKS) {
                model->m_secondPlay = {main.flags, s->end, s};
                model->m_blendRatio = 0;
                // Falls from 0.5 at the start to 0.25 after 5000 ticks and reaches 0 where the
                // window closes at 10000.
                fraction = 0.5f - float(main.time - s->start) / float(2 * SEAM_TICKS);
            } else if (int64_t(s->end) - main.time < SEAM_TICKS) {
                model->m_secondPlay = {main.flags, s->start, s};
                model->m_blendRatio = 0;
                fraction = 0.5f - float(s->end - main.time) / float(2 * SEAM_TICKS);
            }
        }
    }
    if (AdvancePartials(model, ticks))
        model->m_flags |= MODEL_STATE_CHANGED;
    return fraction;
}

// Sequences with the same id lie next to each other, so a first index and a count describe them.
// For ids 3, 5, 5, 9 the id 5 gives first 1 and count 2. For a missing id the count is 0 and first
// is merely where it would be inserted.
void ModelSeqFind(HModel handle, uint32_t id, uint32_t* count, uint32_t* first) {
    ASSERT_TEXT(count, "seqCount");
    ASSERT_TEXT(first, "seqStartIndex");
    *count = 0;
    *first = 0;
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model))
        return;
    const ModelSkeleton* skel = model->m_skel;
    uint32_t i = LowerBound(skel, id);
    *first = i;
    while (i < skel->m_seqCount && skel->m_sequences[i].id == id)
        ++i;
    *count = i - *first;
}

// The output is filled with defaults first, so a model without sequences reports id 0, length 1
// and speed 1. An index past the end is logged and answered with sequence 0. The length is
// converted from ticks to seconds.
void ModelSeqQuery(HModel handle, uint32_t index, ModelSeqInfo* data) {
    ASSERT_TEXT(data, "data");
    *data = {0, 1.0f, 1.0f};
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model))
        return;
    const ModelSkeleton* skel = model->m_skel;
    if (index >= skel->m_seqCount) {
        FileDisplayName name;
        DisplayNameOf(model, &name);
        LogMsg(2, "Attempt to query invalid sequence %d on model %S", int32_t(index), name.text);
        index = 0;
    }
    const MdlSequence& s = skel->m_sequences[index];
    *data = {s.id, float(int64_t(s.end) - s.start) * 0.00001f, s.speed};
}

// An id the skeleton lacks is not an error, because ChooseById always returns a sequence here.
void ModelSeqPlay(HModel handle, uint32_t id, uint32_t flags) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model))
        return;
    SetSequence(model, ChooseById(model->m_skel, id), flags);
}

// Takes the index literally, without any fallback; the range is only asserted.
void ModelSeqPlayIndex(HModel handle, uint32_t index, uint32_t flags) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model))
        return;
    ASSERT_TEXT(index < model->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    SetSequence(model, &model->m_skel->m_sequences[index], flags);
}

// Lays a sequence over the main one for blendTime seconds without replacing it. The share is the
// ramp times blendRatio: with a ramp-in of 0.2 seconds and ratio 0.8 it is 0.4 after 0.1 seconds.
// The call does nothing while another overlay runs, but it takes over the secondary slot of a
// cross-fade.
void ModelSeqPlayBlend(HModel handle, uint32_t index, float startOffset, float blendTime,
                       float rampInTime, float rampOutTime, float blendRatio) {
    ASSERT_TEXT(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    ASSERT_TEXT(rampInTime + rampOutTime <= blendTime, "rampInTime+rampOutTime<=blendTime");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model) || (model->m_flags & STATE_OVERLAY))
        return;
    ASSERT_TEXT(index < model->m_skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    const MdlSequence* s = &model->m_skel->m_sequences[index];
    // Added in 64 bits and limited to the end, so a large offset cannot overflow. The flags of 0
    // let the overlay loop if it is shorter than the blend.
    int64_t time = std::min<int64_t>(int64_t(s->start) + MdlSecondsToTicks(startOffset), s->end);
    model->m_secondPlay = {0, int32_t(time), s};
    model->m_blendTotal = MdlSecondsToTicks(blendTime);
    model->m_blendRatio = blendRatio;
    model->m_blendElapsed = 0;
    model->m_rampIn = MdlSecondsToTicks(rampInTime);
    model->m_rampOut = MdlSecondsToTicks(rampOutTime);
    model->m_flags |= MODEL_STATE_CHANGED | STATE_OVERLAY;
    SwitchChildren(model, s->id);
}

// The result points into the skeleton's event table. It belongs to the skeleton, holds count
// entries, and must not be freed or used after the skeleton is gone.
const MdlSeqEvent* ModelSeqGetEvents(HModel handle, uint32_t index, uint32_t* count) {
    ASSERT_TEXT(count, "count");
    *count = 0;
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !model->m_skel || index >= model->m_skel->m_seqCount)
        return nullptr;
    const MdlSequence& s = model->m_skel->m_sequences[index];
    *count = s.eventCount;
    return s.firstEvent;
}

// Appends without clearing the array. Ids follow index order with duplicates included, so in an
// array passed in empty, entry i belongs to sequence i.
void ModelSeqGetIds(HModel handle, TArray<uint32_t>* sequenceArray) {
    ASSERT_TEXT(sequenceArray, "sequenceArray");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !model->m_skel)
        return;
    for (uint32_t i = 0; i < model->m_skel->m_seqCount; ++i)
        sequenceArray->Add(model->m_skel->m_sequences[i].id);
}

// Installs the table for the whole process. It may be set once, and ModelSeqClearFallback must be
// called before setting it again. The pairs are copied.
void ModelSeqSetFallback(uint32_t count, const uint32_t (*pairs)[2]) {
    FallbackTable& table = Fallbacks();
    ASSERT_TEXT(!table.created, "!s_fallback");
    table.created = true;
    for (uint32_t i = 0; i < count; ++i)
        table.entries.Add({pairs[i][0], pairs[i][1]});
}

void ModelSeqClearFallback() {
    FallbackTable& table = Fallbacks();
    table.created = false;
    table.entries.SetCountLower(0);
}

// Plays a sequence on selected nodes while the main state runs on. The id must exist exactly,
// without fallback, and the skeleton that owns the sequence must have a deformer set listing the
// nodes. Entries already playing this id are reused and not added twice.
void ModelSeqPlayDeformers(HModel handle, uint32_t id, float weight, uint32_t flags) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model || !HasSequences(model))
        return;
    const ModelSkeleton* skel = model->m_skel;
    weight = std::clamp(weight, 0.0f, 1.0f);
    uint32_t index = LowerBound(skel, id);
    FileDisplayName name;
    if (index >= skel->m_seqCount || skel->m_sequences[index].id != id) {
        DisplayNameOf(model, &name);
        LogMsg(0, "model %s has no deformers for sequence 0x%x", name.text, id);
        return;
    }
    const MdlSequence* s = &skel->m_sequences[index];
    bool found = false;
    for (MdlPartialState& partial : model->m_partials) {
        if (partial.sequence->id != id)
            continue;
        found = true;
        partial.flags = flags;
        // Restarts a running entry unless the caller asked to keep its time.
        if (!(flags & PLAY_KEEP_TIME))
            partial.time = partial.sequence->start;
    }
    if (found) {
        model->m_flags |= MODEL_STATE_CHANGED;
        return;
    }
    // The sequence may belong to an ancestor, so the deformer sets are looked up in the skeleton
    // that owns it.
    const ModelSkeleton* owner = IModelSequenceSkeleton(model, s);
    const uint8_t* set = nullptr;
    if (owner) {
        for (uint32_t i = 0; i < owner->m_deformerSets.count && !set; ++i) {
            const uint8_t* r = owner->m_deformerSets.records[i];
            if (BytesGetLe32(r + 4) == id && BytesGetLe32(r + 8) == 0)
                set = r;
        }
    }
    if (!set) {
        DisplayNameOf(model, &name);
        LogMsg(0, "model %s has no deformers for sequence 0x%x:%d", name.text, id, 0);
        return;
    }
    uint32_t n = BytesGetLe32(set + 12);
    // Stored node numbers count from 1 and entries use 0-based indices. ReadDeformerSets refuses
    // 0, so the subtraction cannot wrap.
    for (uint32_t k = 0; k < n; ++k)
        model->m_partials.Add({flags, s->start, s, BytesGetLe32(set + 16 + 4 * k) - 1, weight});
    // Keeps the list ordered by node. The sort is stable, so entries on the same node stay in the
    // order they were started.
    std::stable_sort(
        model->m_partials.begin(), model->m_partials.end(),
        [](const MdlPartialState& a, const MdlPartialState& b) { return a.node < b.node; });
    model->m_flags |= MODEL_STATE_CHANGED;
}

// Places the partial entries of an id at a fraction of their sequence: 0.25 of a span from 1000 to
// 5000 gives 2000. Flags are untouched, so an entry without the hold flag runs on from there.
void ModelSeqSetDeformerTime(HModel handle, uint32_t id, float fraction) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    for (MdlPartialState& partial : model->m_partials) {
        const MdlSequence* s = partial.sequence;
        if (s->id == id)
            partial.time =
                int32_t(s->start + int64_t(fraction * float(int64_t(s->end) - s->start)));
    }
    model->m_flags |= MODEL_STATE_CHANGED;
}

void ModelSeqStopDeformers(HModel handle, uint32_t id) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    for (uint32_t i = 0; i < model->m_partials.Count();) {
        if (model->m_partials[i].sequence->id == id)
            model->m_partials.Delete(i);
        else
            ++i;
    }
}

// The follow mark is cleared first and set again only if sounds remain, so it goes away by itself
// once the last one has stopped.
void IModelMoveSounds(ModelInstance* model) {
    model->m_flags &= ~MODEL_STATE_SOUNDS_FOLLOW;
    MoveSounds(model, &model->m_sounds);
    MoveSounds(model, &model->m_ambientSounds);
    if (model->m_sounds.Count() || model->m_ambientSounds.Count())
        model->m_flags |= MODEL_STATE_SOUNDS_FOLLOW;
}

// Stores the value and passes it to the sounds already playing. The stored copy is what
// IModelStartSound applies to sounds started later.
void ModelSetSoundVar(HModel handle, uint32_t key, uint32_t value) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    TArray<MdlSoundVar>& vars = model->m_soundVars;
    uint32_t i = 0;
    // The list is sorted by ascending key; the stopping point is either the matching entry or the
    // place where inserting keeps the order.
    while (i < vars.Count() && vars[i].key < key)
        ++i;
    if (i < vars.Count() && vars[i].key == key) {
        // An unchanged value ends the call early, so the playing sounds are not told again.
        if (vars[i].value == value)
            return;
        vars[i].value = value;
    } else {
        vars.Insert(key, i)->value = value;
    }
    for (const MdlModelSound& sound : model->m_sounds)
        SndScriptSetVar(sound.sound, key, int32_t(value));
    for (const MdlModelSound& sound : model->m_ambientSounds)
        SndScriptSetVar(sound.sound, key, int32_t(value));
}

// The components are signed 16-bit values. The cast to int16_t has to come before the one to
// float, or 0xFFFF would give 65535 and not -1.
Vector3 MdlSoundOffset(const uint8_t* p) {
    return {float(int16_t(BytesGetLe16(p))), float(int16_t(BytesGetLe16(p + 2))),
            float(int16_t(BytesGetLe16(p + 4)))};
}

// Multiplies the 3 by 4 placement rows by (x, y, z, 1): the first three columns turn the offset
// and the last one adds the translation.
Vector3 IModelPlaceOffset(const ModelInstance* model, const Vector3& offset) {
    float rows[3][4];
    ModelBuildRows(model->m_position, model->m_forward, model->m_up, 1.0f, rows);
    float at[3];
    for (uint32_t r = 0; r < 3; ++r)
        at[r] = rows[r][0] * offset.x + rows[r][1] * offset.y + rows[r][2] * offset.z + rows[r][3];
    return {at[0], at[1], at[2]};
}

// Reads one event body: the path number at offset 4, a float handed to SndPlay3d at 8, and the
// offset at 12. The path number is used without a check, so bodies must come from a block that
// ReadSounds has accepted. If no path can be built, no sound is started.
void IModelStartSound(ModelInstance* model, const uint8_t* body, uint32_t flags,
                      TArray<MdlModelSound>* sounds) {
    const ModelSkeleton* skel = model->m_skel;
    char16_t path[MDL_PATH_CHARS];
    if (!MdlTexBuildPath(skel->m_name, skel->m_soundNames.names[BytesGetLe32(body + 4)], path,
                         MDL_PATH_CHARS))
        return;
    const Vector3 offset = MdlSoundOffset(body + 12);
    const Vector3 position = IModelPlaceOffset(model, offset);
    HSound sound = SndPlay3d(path, flags, &position, MdlGetF32(body + 8));
    // The entry stores the offset in model space and not the world position, because MoveSounds
    // places the sound again from it when the model moves.
    sounds->Add({sound, offset});
    for (const MdlSoundVar& var : model->m_soundVars)
        SndScriptSetVar(sound, var.key, int32_t(var.value));
}
