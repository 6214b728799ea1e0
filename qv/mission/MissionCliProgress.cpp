// Progress bars that the server creates, changes and removes, and that fill on their own between
// its messages. A message that names an id out of range, a live bar to create or a missing bar to
// change is the server's fault: it is logged and dropped. Main event context thread only.
#include <algorithm>

#include "base/rtl/Log.h"
#include "qv/mission/MissionCliInt.h"

namespace {

// Null covers both an id past the array and an empty slot, and either is logged under the caller's
// name, so callers only test the pointer. The range test comes first because the id arrives in a
// message and must not index past byId.
MissionProgressBar* ProgressFind(uint32_t id, const char* operation) {
    MissionProgressBar* bar =
        id < MISSION_PROGRESS_BARS ? MissionCliCtx().progressBars.byId[id].get() : nullptr;
    if (!bar)
        LogMsg(2, "%s: no progress bar %u", operation, id);
    return bar;
}

// The message is a template argument because MissionSend takes it as one; the bar's id is the
// whole payload, so a receiver reads the rest through MissionCliProgressGet.
template <uint32_t Id>
void ProgressBroadcast(uint32_t id) {
    MissionSend<Id>(MissionFacet(), {id});
}

float ProgressClamp(float position) {
    return std::clamp(position, 0.0f, 1.0f);
}

}   // namespace

void MissionProgressCreate(uint32_t id, const char16_t* text, const char16_t* text2,
                           int32_t orientation, float rate, float position, uint32_t value0,
                           uint32_t value1) {
    MissionProgressBars& bars = MissionCliCtx().progressBars;
    // Refusing a live id keeps the existing bar intact and keeps order from holding two entries
    // for one id.
    if (id >= MISSION_PROGRESS_BARS || bars.byId[id]) {
        LogMsg(2, "MissionProgressCreate: bar %u refused", id);
        return;
    }
    auto bar = std::make_unique<MissionProgressBar>();
    bar->orientation = orientation;
    bar->value[0] = value0;
    bar->value[1] = value1;
    bar->text = MissionFacetText(text, "MissionProgressCreate");
    bar->text2 = MissionFacetText(text2, "MissionProgressCreate");
    bar->id = id;
    bar->rate = rate;
    bar->position = ProgressClamp(position);
    // byId owns the bar and order only points at it. The raw pointer is taken before the move
    // empties the local; the bar's address stays the same after it.
    bars.order.push_back(bar.get());
    bars.byId[id] = std::move(bar);
    // Sent last, so a receiver that asks for the bar at once finds it complete.
    ProgressBroadcast<UI_MSG_MISSION_PROGRESS_ADDED>(id);
}

// The windows hear of the removal while the bar can still be read.
void MissionProgressRemove(uint32_t id) {
    if (!ProgressFind(id, "MissionProgressRemove"))
        return;
    ProgressBroadcast<UI_MSG_MISSION_PROGRESS_REMOVING>(id);
    MissionProgressBars& bars = MissionCliCtx().progressBars;
    // The pointer leaves order before the reset frees the bar; otherwise the next tick would write
    // to freed memory.
    std::erase(bars.order, bars.byId[id].get());
    bars.byId[id].reset();
}

// Replaces all the numbers and leaves the texts alone; MissionProgressSetTexts does the reverse.
// Both announce the same message, so a receiver can't tell from it which half changed.
void MissionProgressChange(uint32_t id, int32_t orientation, float rate, float position,
                           uint32_t value0, uint32_t value1) {
    MissionProgressBar* bar = ProgressFind(id, "MissionProgressChange");
    if (!bar)
        return;
    bar->orientation = orientation;
    bar->rate = rate;
    bar->position = ProgressClamp(position);
    bar->value[0] = value0;
    bar->value[1] = value1;
    ProgressBroadcast<UI_MSG_MISSION_PROGRESS_CHANGED>(id);
}

void MissionProgressSetTexts(uint32_t id, const char16_t* text, const char16_t* text2) {
    MissionProgressBar* bar = ProgressFind(id, "MissionProgressSetTexts");
    if (!bar)
        return;
    bar->text = MissionFacetText(text, "MissionProgressSetTexts");
    bar->text2 = MissionFacetText(text2, "MissionProgressSetTexts");
    ProgressBroadcast<UI_MSG_MISSION_PROGRESS_CHANGED>(id);
}

// The rate is in bar lengths per second: from 0.5, a rate of 0.1 over 2 seconds gives 0.7, and
// from 0.9 the sum 1.1 is held at 1. A negative rate drains towards 0. No message is sent, so a
// window that shows the movement has to read the position again.
void MissionCliProgressTick(float seconds) {
    for (MissionProgressBar* bar : MissionCliCtx().progressBars.order)
        bar->position = ProgressClamp(bar->position + seconds * bar->rate);
}

// A missing bar is an ordinary answer here, so it is not logged, and out is left cleared. The text
// pointers lead into the bar's own strings and last only until its texts change or it is removed;
// an empty text is given as null.
bool MissionCliProgressGet(uint32_t id, MissionProgressData* out) {
    *out = MissionProgressData{};
    const MissionProgressBar* bar =
        id < MISSION_PROGRESS_BARS ? MissionCliCtx().progressBars.byId[id].get() : nullptr;
    if (!bar)
        return false;
    *out = {bar->id,
            bar->text.empty() ? nullptr : bar->text.c_str(),
            bar->text2.empty() ? nullptr : bar->text2.c_str(),
            uint32_t(bar->orientation),
            bar->rate,
            bar->position,
            bar->value[0],
            bar->value[1]};
    return true;
}
