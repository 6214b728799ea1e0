/*
 * Keeps a stack of ranges inside 0..1, with the whole range at the bottom. Beginning a task pushes
 * a slice that starts at the current position, and ending it moves the position to the slice's
 * end, pops it and reports. Cancelling pops too, but puts the position back and reports nothing.
 */
#include "engine/map/services/MsProgress.h"

#include "base/rtl/Assert.h"

void MsProgressInit(MsProgress* progress, FMsProgressCallback callback, uintptr_t data) {
    ASSERT(progress);
    progress->m_callback = callback;
    progress->m_data = data;
    progress->m_current = 0.0f;
    progress->m_position = 0.0f;
    progress->m_tasks.SetCountLower(0);
    progress->m_tasks.Add({0.0f, 1.0f});
}

void MsProgressBeginTask(MsProgress* progress, float cost) {
    ASSERT(progress);
    ASSERT_TEXT(cost <= 1.0f, "cost <= 1.0f");
    ASSERT(cost > 0.0f);
    ASSERT_TEXT(progress->m_tasks.Count(), "m_tasks.Count()");
    const MsProgressTask& top = progress->m_tasks.Top();
    float start = progress->m_position;
    // Starting at the position rather than at top.start puts siblings one after the other: under
    // 0..1, two tasks of cost 0.5 get 0..0.5 and 0.5..1.
    progress->m_tasks.Add({start, start + cost * (top.end - top.start)});
}

static void MsProgressReport(MsProgress* progress) {
    if (!progress->m_callback)
        return;
    progress->m_callback(0, progress->m_data, progress->m_current);
}

void MsProgressEndTask(MsProgress* progress) {
    ASSERT(progress);
    ASSERT_TEXT(progress->m_tasks.Count() > 1, "m_tasks.Count() > 1");
    // The task's own end is taken even if its subtasks covered less of the range.
    float end = progress->m_tasks.Top().end;
    progress->m_position = end;
    progress->m_current = end;
    progress->m_tasks.Pop();
    MsProgressReport(progress);
}

void MsProgressCancelTask(MsProgress* progress) {
    ASSERT(progress);
    ASSERT_TEXT(progress->m_tasks.Count() > 1, "m_tasks.Count() > 1");
    progress->m_position = progress->m_tasks.Top().start;
    progress->m_tasks.Pop();
}

void MsProgressReportTaskStart(MsProgress* progress) {
    ASSERT(progress);
    ASSERT_TEXT(progress->m_tasks.Count(), "m_tasks.Count()");
    progress->m_current = progress->m_tasks.Top().start;
    progress->m_position = progress->m_current;
    MsProgressReport(progress);
}

void MsProgressFree(MsProgress* progress) {
    ASSERT(progress);
    progress->m_tasks.Release();
}
