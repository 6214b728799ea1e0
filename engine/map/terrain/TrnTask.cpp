// The terrain's task queues: one queue per kind, worked one stamp at a time, oldest stamp first
// and, within a stamp, build, predecimate, decimate, light, texture.
#include "engine/map/terrain/TrnInt.h"

namespace {
struct TaskKind {
    uint32_t bytes;
    const char* name;
};
// Indexed by task kind, so the rows have to stay in the order of the TASK_ values.
const TaskKind s_kinds[TASKS] = {
    {sizeof(BuildTask), "ITerrain::BuildTask"},
    {sizeof(PredecimateTask), "ITerrain::PredecimateTask"},
    {sizeof(DecimateTask), "ITerrain::DecimateTask"},
    {sizeof(LightTask), "ITerrain::LightTask"},
    {sizeof(TextureTask), "ITerrain::TextureTask"},
};
}   // namespace

// Each queued task is unlinked and destroyed before the pools drop their memory, so no destructor
// runs on freed storage.
TaskMgr::~TaskMgr() {
    for (uint32_t kind = 0; kind < TASKS; ++kind)
        while (TaskHead* task = queues[kind].m_queue.Head()) {
            queues[kind].m_queue.Unlink(task);
            task->~TaskHead();
            pools[kind].Free(task, s_kinds[kind].bytes);
        }
    for (uint32_t kind = TASKS; kind--;) {
        pools[kind].FreeAll(s_kinds[kind].name);
        ASSERT_TEXT(!queues[kind].m_queue.Head(), "!m_queue.Head()");
    }
}

// Tasks go to the tail unsorted, so each queue relies on stamps that do not fall from one call to
// the next. The active kind is left alone; CurrentStamp picks one if none is active.
void TaskMgr::Append(uint32_t taskType, TaskHead* task, uint32_t stamp) {
    task->stamp = stamp;
    TaskQueue& queue = queues[taskType];
    // The cached stamp always belongs to the head, so it changes only when the new task becomes
    // the head. The test has to come before LinkTail.
    if (!queue.m_queue.Head())
        queue.m_headStamp = stamp;
    queue.m_queue.LinkTail(task);
    ++queue.count;
    ++m_taskCount;
}

void TaskMgr::AddChunkTask(uint32_t taskType, uint32_t stamp, ChunkCoord coord) {
    ChunkTask* task;
    switch (taskType) {
        case TASK_BUILD:
            task =
                new (pools[taskType].Alloc(sizeof(BuildTask), s_kinds[taskType].name)) BuildTask{};
            break;
        case TASK_PREDECIMATE:
        case TASK_LIGHT:
            task =
                new (pools[taskType].Alloc(sizeof(ChunkTask), s_kinds[taskType].name)) ChunkTask{};
            break;
        case TASK_TEXTURE:
            task = new (pools[taskType].Alloc(sizeof(TextureTask), s_kinds[taskType].name))
                TextureTask{};
            break;
        default:
            ASSERT_NO_CASE(taskType);
    }
    task->x = coord.x;
    task->y = coord.y;
    Append(taskType, task, stamp);
}

void TaskMgr::AddDecimateTask(uint32_t taskType, uint32_t stamp) {
    ASSERT_TEXT(taskType == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    auto* task =
        new (pools[taskType].Alloc(sizeof(DecimateTask), s_kinds[taskType].name)) DecimateTask{};
    Append(taskType, task, stamp);
}

// Removes and frees one task, wherever it stands in the queue, and renews the cached head stamp.
// It does not move the active kind on; its callers do that.
void TaskMgr::Recycle(uint32_t taskType, TaskHead* task) {
    TaskQueue& queue = queues[taskType];
    queue.m_queue.Unlink(task);
    --queue.count;
    --m_taskCount;
    if (TaskHead* head = queue.m_queue.Head())
        queue.m_headStamp = head->stamp;
    else
        queue.m_headStamp = 0;
    task->~TaskHead();
    pools[taskType].Free(task, s_kinds[taskType].bytes);
}

void TaskMgr::ChooseNext() {
    if (!m_taskCount) {
        m_stamp = 0;
        return;
    }
    uint32_t bestTask = TASK_NONE, bestStamp = 0xFFFFFFFF;
    // The strict comparison gives a tie to the lower kind. With build at stamp 7 and both light
    // and texture at 5, light is chosen with stamp 5.
    for (uint32_t kind = 0; kind < TASKS; ++kind)
        if (queues[kind].m_queue.Head() && queues[kind].m_headStamp < bestStamp) {
            bestTask = kind;
            bestStamp = queues[kind].m_headStamp;
        }
    ASSERT_TEXT(bestTask != TASK_NONE, "bestTask != TASK_NONE");
    m_activeTask = bestTask;
    m_stamp = bestStamp;
}

// Moves on to the next kind that has work of the current stamp. When the kinds run out, ChooseNext
// starts again from the oldest stamp, which also catches work added meanwhile to a kind already
// passed.
void TaskMgr::Advance() {
    ASSERT_TEXT(m_activeTask < TASKS, "m_activeTask < TASKS");
    do
        ++m_activeTask;
    while (m_activeTask < TASKS &&
           (!queues[m_activeTask].m_queue.Head() || queues[m_activeTask].m_headStamp != m_stamp));
    ASSERT_TEXT(m_activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
    if (m_activeTask < TASKS)
        return;
    if (!m_taskCount)
        m_stamp = 0;
    else
        ChooseNext();
}

// More than a getter: when tasks were added after the queues ran dry, this call selects the active
// kind and stamp.
uint32_t TaskMgr::CurrentStamp() {
    if (m_taskCount && m_activeTask == TASK_NONE)
        ChooseNext();
    return m_stamp;
}

void TaskMgr::PopHead(uint32_t taskType) {
    TaskQueue& queue = queues[taskType];
    TaskHead* head = queue.m_queue.Head();
    if (!head)
        return;
    Recycle(taskType, head);
    // With stamps 5, 5, 6 and the current stamp 5, the first pop stays on this kind and the second
    // moves on. Advance works on m_activeTask, so taskType has to be the active kind.
    if (!queue.m_queue.Head() || queue.m_headStamp != m_stamp)
        Advance();
}

// The cast needs tasks that carry a chunk position, so this does not suit TASK_DECIMATE.
void TaskMgr::RemoveChunkTasks(uint32_t taskType, ChunkCoord coord) {
    TaskQueue& queue = queues[taskType];
    for (TaskHead* task = queue.m_queue.Head(); task;) {
        // Fetched first because Recycle frees the task.
        TaskHead* next = queue.m_queue.Next(task);
        auto* chunkTask = static_cast<ChunkTask*>(task);
        if (chunkTask->x == coord.x && chunkTask->y == coord.y) {
            Recycle(taskType, task);
            // Only the active queue can leave the current stamp without work here; removals from
            // other kinds do not disturb the selection.
            if (taskType == m_activeTask && (!queue.m_queue.Head() || queue.m_headStamp != m_stamp))
                Advance();
        }
        task = next;
    }
}
