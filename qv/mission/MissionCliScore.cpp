// Score lines of a game map: the server sets and removes them by index, and starts and stops the
// timer a line may carry, which the client runs on its own clock. Main event context thread
// only.
#include "base/rtl/Log.h"
#include "qv/mission/MissionCliInt.h"

namespace {

constexpr uint32_t MISSION_SCORE_INDEXES = 256;   // the index travels as 8 bits

// Null means either an index beyond what has been set so far or a slot that was emptied.
MissionScoreEntry* MissionScoreFind(uint32_t index) {
    std::vector<std::unique_ptr<MissionScoreEntry>>& byIndex = MissionCliCtx().scores.byIndex;
    return index < byIndex.size() ? byIndex[index].get() : nullptr;
}

bool MissionScoreIsTimer(const MissionScoreEntry& entry) {
    return (entry.flags & MISSION_SCORE_TIMER) != 0;
}

// The running bit counts only together with the timer bit, so a line that is no timer can't be
// stopped.
bool MissionScoreIsRunning(const MissionScoreEntry& entry) {
    return MissionScoreIsTimer(entry) && (entry.flags & MISSION_SCORE_RUNNING) != 0;
}

}   // namespace

// Replaces the line whole: setting an index that already holds a timer starts it again from zero.
void MissionScoreSetEntry(uint32_t index, const MissionScoreData& data) {
    if (index >= MISSION_SCORE_INDEXES) {
        LogMsg(2, "MissionScoreSetEntry: index %u out of range, dropped", index);
        return;
    }
    std::vector<std::unique_ptr<MissionScoreEntry>>& byIndex = MissionCliCtx().scores.byIndex;
    // The table grows only as far as needed: index 5 in an empty table makes six slots, the first
    // five null.
    if (byIndex.size() <= index)
        byIndex.resize(index + 1);
    auto entry = std::make_unique<MissionScoreEntry>();
    entry->flags = data.flags;
    entry->limit = data.limit;
    entry->text = MissionFacetText(data.text, "MissionScoreSetEntry");
    entry->value = data.value;
    entry->text2 = MissionFacetText(data.text2, "MissionScoreSetEntry");
    entry->value2 = data.value2;
    entry->small[0] = data.small[0];
    entry->small[1] = data.small[1];
    entry->time = 0;
    // The time field has two meanings. While the timer runs it is the clock reading at which
    // elapsed time was zero; once stopped it is the elapsed time itself.
    if (MissionScoreIsTimer(*entry)) {
        entry->flags |= MISSION_SCORE_RUNNING;
        entry->time = MissionFacet().Now();
    }
    byIndex[index] = std::move(entry);
    const MissionScoreEntry& set = *byIndex[index];
    // The flags are the caller's, without the running bit added to the stored entry, while the
    // texts point into that entry.
    const MissionScoreData payload = {data.flags,
                                      set.limit,
                                      set.text.c_str(),
                                      set.value,
                                      set.text2.c_str(),
                                      set.value2,
                                      {set.small[0], set.small[1]}};
    MissionSend<UI_MSG_MISSION_SCORE_SET>(MissionFacet(), {index, &payload});
}

// The slot is emptied rather than erased, so other lines keep their indexes. The message goes out
// even when nothing was there.
void MissionScoreRemove(uint32_t index) {
    if (MissionScoreFind(index))
        MissionCliCtx().scores.byIndex[index].reset();
    MissionSend<UI_MSG_MISSION_SCORE_REMOVED>(MissionFacet(), {index});
}

// A stopped timer continues from the time it stood at; a running one is left alone.
void MissionScoreStart(uint32_t index) {
    MissionScoreEntry* entry = MissionScoreFind(index);
    if (!entry || !MissionScoreIsTimer(*entry) || MissionScoreIsRunning(*entry))
        return;
    entry->flags |= MISSION_SCORE_RUNNING;
    // Turns elapsed time back into a start: stopped at 3000 and resumed at clock 10000, it becomes
    // 7000, so at 10500 the timer reads 3500.
    entry->time = MissionFacet().Now() - entry->time;
}

// The caller's elapsed time replaces the client's own count. A timer that is already stopped keeps
// the time it has.
void MissionScoreStop(uint32_t index, uint32_t elapsedMs) {
    MissionScoreEntry* entry = MissionScoreFind(index);
    if (!entry || !MissionScoreIsRunning(*entry))
        return;
    entry->time = elapsedMs;
    entry->flags &= ~MISSION_SCORE_RUNNING;
}

// Without a limit the timer counts up; with one it counts down. A limit of 60000 with 45000
// elapsed gives 15000. Testing against the limit first holds an expired timer at 0 instead of
// letting the unsigned subtraction wrap.
uint32_t MissionCliScoreGetTime(uint32_t index) {
    const MissionScoreEntry* entry = MissionScoreFind(index);
    if (!entry || !MissionScoreIsTimer(*entry))
        return 0;
    const uint32_t elapsed =
        MissionScoreIsRunning(*entry) ? MissionFacet().Now() - entry->time : entry->time;
    if (!entry->limit)
        return elapsed;
    return elapsed >= entry->limit ? 0 : entry->limit - elapsed;
}
