// engine/gr/GrDevInt.h: the device record shared by the device's units (GrDevice.cpp, GrQueue.cpp,
// GrFrame.cpp). No other unit includes it. Rendering thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrInt.h"

constexpr uint32_t GR_QUEUE_STEP = 65536;   // bytes: queues keep their capacity between frames

struct GrFogState {
    uint32_t color;   // ARGB
    float start, end;
    float hazeEnd, hazeStart;
};

// The object behind HGrDevice (id type DDI_ID_DEVICE, handle key "grdv").
class CGrDevice : public CGrIdObject {
public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    // A record in `queue` (the next one while that queue executes), its size field filled.
    void* Append(uint32_t queue, uint32_t bytes);
    template <typename T>
    void AppendRecord(uint32_t queue, uint32_t opcode, T record) {
        record.size = sizeof(T);
        record.type = opcode;
        memcpy(Append(queue, sizeof(T)), &record, sizeof(T));
    }
    // 1 when the last queue that held records succeeded.
    uint32_t ExecuteQueues();
    // When state is pending: queues it and executes; the flags clear only on success.
    uint32_t ApplyPendingState();
    // Records that carry inFrame: outside a frame the state is also folded into `dirtyBit`.
    uint32_t InFrameWord(uint32_t dirtyBit);
    void SetMetric(uint32_t mode, uint32_t metric, uint32_t value, bool apply);
    void SetMode(uint32_t mode, bool markAllDirty);

    // Frames (GrFrame.cpp).
    void OpenForDrawing();
    void EndSubFrame();

    CRefObject* m_debug = nullptr;   // debug object, null without a debug mode
    uint32_t m_debugMode = 0;
    uint32_t m_resetInFrame = 0;   // the back end reset the device during this frame
    TArray<GrFogState> m_fogStack{12};
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    int32_t m_interfaceId = -1;
    TArray<Vector4> m_shaderConstants{16};   // indexed by named-constant id
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricValid[GR_MODES] = {};   // bit m: metric m of the mode holds a value
    uint32_t m_mode = GR_MODES;              // none until a template or the back end sets one
    uint32_t m_ownerWindow = 0;
    TArray<uint8_t> m_queues[GR_QUEUES] = {TArray<uint8_t>(GR_QUEUE_STEP),
                                           TArray<uint8_t>(GR_QUEUE_STEP),
                                           TArray<uint8_t>(GR_QUEUE_STEP)};
    uint32_t m_queueFlushing = GR_QUEUES;   // the queue being executed, GR_QUEUES when none
    CRefObject* m_cursor = nullptr;
    CRefObject* m_renderTarget = nullptr;
    uint32_t m_resetCount = 0;
    bool m_contextCreated = false;   // the back end accepted DDI_CMD_CREATE_DEVICE
    char* m_title = nullptr;         // ANSI; null means "Untitled"
    uint32_t m_dirty = GR_DIRTY_ALL;
    uint64_t m_lastFrameTime = 0;   // 100-ns ticks
    CGrPerfGraph* m_frameGraph = nullptr;
};

// The device that the records of callback `deviceId` concern.
CGrDevice* IGrDeviceFromId(uint32_t deviceId);
