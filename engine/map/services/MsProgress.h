// engine/map/services/MsProgress.h: the progress of a map load or conversion, as nested tasks
// whose costs are shares of their parent. The value moves only when a task ends, and each end
// reports it to the callback. One thread at a time per record.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// (always 0, the caller's data word, the value 0..1)
using FMsProgressCallback = void (*)(uint32_t zero, uintptr_t data, float value);

struct MsProgressTask {
    float start;
    float end;
};

struct MsProgress {
    FMsProgressCallback m_callback = nullptr;
    uintptr_t m_data = 0;
    float m_current = 0.0f;
    float m_position = 0.0f;
    TArray<MsProgressTask> m_tasks{8};
};

void MsProgressInit(MsProgress* progress, FMsProgressCallback callback, uintptr_t data);
// 0 < cost <= 1, a share of the current task's range.
void MsProgressBeginTask(MsProgress* progress, float cost);
void MsProgressEndTask(MsProgress* progress);
// Drops the current task unreported, back at its start (a load that failed).
void MsProgressCancelTask(MsProgress* progress);
// Reports the start of the current task (the default map after a failed load).
void MsProgressReportTaskStart(MsProgress* progress);
void MsProgressFree(MsProgress* progress);
