// qv/ui/char/tests/CharPortraitTesting.h: what live portraits show the recording back end, for
// the tests of the screens that draw them: the render-target switches and clears, and the device
// capabilities the test grants. Main context thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/support/GrFakeDdi.h"

// Events of TakeTargetEvents: a switch to the screen and a clear of the depth buffer only.
constexpr uint32_t CHAR_PORTRAIT_SCREEN = DDI_INVALID_ID;
constexpr uint32_t CHAR_PORTRAIT_CLEAR_DEPTH = 100 + GR_CLEAR_DEPTH;

// What a portrait pass shows the back end: the render-target switches (the texture's id, or
// DDI_INVALID_ID for the screen) and the clears in between (flags + 100).
inline std::vector<uint32_t> TakeTargetEvents() {
    std::vector<uint32_t> events;
    for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
        size_t offset = 0;
        while (offset + sizeof(DdiCmdHeader) <= call.bytes.size()) {
            DdiCmdHeader header;
            memcpy(&header, call.bytes.data() + offset, sizeof(header));
            if (header.type == DDI_CMD_SET_RENDER_TARGET) {
                DdiCmdSetRenderTarget target;
                memcpy(&target, call.bytes.data() + offset, sizeof(target));
                events.push_back(target.textureId);
            } else if (header.type == DDI_CMD_CLEAR) {
                DdiCmdClear clear;
                memcpy(&clear, call.bytes.data() + offset, sizeof(clear));
                events.push_back(clear.flags + 100);
            }
            // A draw batch counts its items in its own length.
            if (header.type == DDI_CMD_DRAW_BATCH) {
                DdiCmdDrawBatch batch;
                memcpy(&batch, call.bytes.data() + offset, sizeof(batch));
                offset += batch.batchBytes;
            } else {
                offset += header.size;
            }
        }
    }
    return events;
}

// The current device's capabilities (GR_METRIC_CAPS) from now on.
inline void SetPortraitCaps(uint32_t caps) {
    const uint32_t id = GrDeviceGetCurrentId();
    GrFakeDdiCallbacks().DdiCbSetMode(id, GR_MODE_WINDOWED, 0);
    GrFakeDdiCallbacks().DdiCbSetMetric(id, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps, 0);
}
