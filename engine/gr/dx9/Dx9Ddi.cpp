// The device command walk: the thread binding, the table of device contexts, the callback table
// and the dispatch of every record to the unit that carries it out.
#include <cstring>
#include <thread>

#include "base/os/win32/OsFpu.h"
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

// Invariants:
// 1. s_threadId is empty exactly when no context exists and no call is running; every call made
//    while it is set comes from that thread ("s_threadId == threadId").
// 2. s_contexts has no trailing empty slot after opcodes 5 and 26; it grows to any index a call
//    names.
// 3. s_callbacks is the table of the last opcode 12; the back end calls the core only through it.

static std::thread::id s_threadId;
// Indexed by the device number of the core, which is why an empty slot in the middle has to stay:
// removing it would renumber the devices after it. The table owns its contexts; DdiCreateDevice
// allocates them and DdiDestroyDevice deletes them.
static std::vector<DxContext*> s_contexts;
// Held by value, so the table that the creation record points to need not outlive that call.
static DdiCallbacks s_callbacks;

// Set separately from s_callbacks; creating a device does not replace it.
static FDdiGroupMatrices s_groupMatrices;

// Returns a reference to the one shared table, so a caller that keeps it sees the new entries
// after the next device creation.
const DdiCallbacks& DxCallbacks() {
    return s_callbacks;
}

void DdiSetGroupMatrices(FDdiGroupMatrices groupMatrices) {
    s_groupMatrices = groupMatrices;
}

FDdiGroupMatrices DxGroupMatrices() {
    return s_groupMatrices;
}

// Counts the filled slots only, so the result can be smaller than the highest device number plus
// one.
uint32_t DxContextCount() {
    uint32_t count = 0;
    for (DxContext* context : s_contexts)
        count += context != nullptr;
    return count;
}

// Gives null both for an index past the end and for an empty slot, so callers need only one test.
DxContext* DxContextAt(uint32_t index) {
    return index < s_contexts.size() ? s_contexts[index] : nullptr;
}

// Returns DDI_OK, which is zero, when a device exists, so callers write it as a condition and pass
// any other value on. A device that exists but is lost also counts as present; whoever cares must
// look at devLost too.
uint32_t DxNeedDevice(DxContext* context) {
    if (context->device)
        return DDI_OK;
    // Tested before the assertion because a failed creation leaves no device but sets devLost.
    // That is an expected state and must not be reported as a broken call.
    if (context->devLost)
        return DDI_DEVICE_LOST;
    return ASSERT_CHECK_TEXT(context->device, "context->device") ? DDI_OK : DDI_NO_DEVICE;
}

void FpuSetPrecision() {
    OsFpuSetPrecision(OS_FPU_PRECISION_24);
}

// Drops trailing empty slots and unbinds the thread once no context is left.
static void DdiTrimContexts() {
    // Only the tail is dropped: {A, null, null} shrinks to {A}, while {null, B} stays as it is.
    while (!s_contexts.empty() && !s_contexts.back())
        s_contexts.pop_back();
    // With the binding gone, the next DdiExecute may come from a different thread and binds that
    // one.
    if (s_contexts.empty())
        s_threadId = std::thread::id();
}

// A record as it lies in the stream: copied out, since the stream is only 4-byte aligned.
template <class TCmd>
static TCmd DdiRead(const uint8_t* record, uint32_t bytes) {
    // The count is what remains of the whole stream from this record on, not the size of the
    // record, so it is usually larger than TCmd.
    ASSERT(bytes >= sizeof(TCmd));   // only the renderer core writes these records
    TCmd cmd;
    memcpy(&cmd, record, sizeof(TCmd));
    return cmd;
}

static uint32_t DdiCreateDevice(uint32_t index, const uint8_t* record, uint32_t bytes) {
    auto cmd = DdiRead<DdiCmdCreateDevice>(record, bytes);
    ASSERT(cmd.callbacks);
    // Copied before DxContextCreate runs, so the back end can already reach the core through
    // DxCallbacks during creation.
    s_callbacks = *cmd.callbacks;
    ASSERT(!s_contexts[index]);   // the core creates a device once per index
    auto* context = new DxContext{};
    // The slot is filled before the outcome is known and stays filled on failure. DdiDestroyDevice
    // can then still undo a half-made context.
    s_contexts[index] = context;
    context->coreDevice = index;
    return DxContextCreate(context, cmd.adapter);
}

static uint32_t DdiDestroyDevice(uint32_t index) {
    DxContext* context = s_contexts[index];
    // The context is still in its slot during this call, so DxContextAt keeps finding it until the
    // teardown is done.
    DxContextDestroy(context);
    delete context;
    s_contexts[index] = nullptr;
    DdiTrimContexts();
    return DDI_OK;
}

static uint32_t DdiGetDescription(DxContext* context, const uint8_t* record, uint32_t bytes) {
    auto cmd = DdiRead<DdiCmdGetDescription>(record, bytes);
    if (cmd.flag)
        *cmd.flag = (context->adapter.compatFlags & COMPAT_NO_VENDOR_FLAG) ? 0 : 1;
    // The text is optional, and a capacity of 0 skips it altogether because even the terminator
    // needs one element. With 4 elements and the name "nvidia" the caller receives "nvi" and a
    // zero.
    if (cmd.text && cmd.chars) {
        uint32_t i = 0;
        for (; i + 1 < cmd.chars && context->adapter.vendorName[i]; ++i)
            cmd.text[i] = context->adapter.vendorName[i];
        cmd.text[i] = 0;
    }
    return DDI_OK;
}

static uint32_t DdiGetWindow(DxContext* context, const uint8_t* record, uint32_t bytes) {
    auto cmd = DdiRead<DdiCmdGetWindow>(record, bytes);
    if (!ASSERT_CHECK_TEXT(Dx9IsLoaded(), "d3d"))
        return DDI_NO_D3D;
    if (cmd.window)
        *cmd.window = reinterpret_cast<uintptr_t>(context->devWindow);
    return DDI_OK;
}

static uint32_t DdiDestroyObject(DxContext* context, const uint8_t* record, uint32_t bytes) {
    auto cmd = DdiRead<DdiCmdDestroyObject>(record, bytes);
    switch (cmd.idType) {
        case DDI_ID_GEOSET:
            DxGeosetDestroy(context, cmd.id);
            break;
        case DDI_ID_TEXTURE:
            DxTextureDestroy(context, cmd.id);
            break;
        case DDI_ID_PROGRAM:
            ShaderDestroy(context, cmd.id);
            break;
        case DDI_ID_PERF_GRAPH:
            DxPerfGraphDestroy(context, cmd.id);
            break;
        default:
            // An unknown kind of id destroys nothing, and the command still answers DDI_OK.
            ASSERT_TEXT(false, "No valid case for switch variable 'cmd.type'");
    }
    return DDI_OK;
}

static uint32_t DdiSetLight(DxContext* context, const uint8_t* record, uint32_t bytes) {
    auto cmd = DdiRead<DdiCmdSetLight>(record, bytes);
    ASSERT_TEXT(cmd.index < DX_LIGHTS, "lightIndex < arrsize(context->lights)");
    // Only the context's copy changes here; no Direct3D call is made for the light.
    context->lights[cmd.index].type = cmd.lightType;
    memcpy(context->lights[cmd.index].value, cmd.value, sizeof(cmd.value));
    return DDI_OK;
}

// One record; *advance receives the bytes to step over.
static uint32_t DdiDispatch(uint32_t index, const uint8_t* record, uint32_t bytes,
                            uint32_t* advance) {
    auto header = DdiRead<DdiCmdHeader>(record, bytes);
    ASSERT(header.size >= sizeof(DdiCmdHeader));   // a zero size would never advance
    *advance = header.size;
    DxContext* context = s_contexts[index];
    // The first switch takes the commands that work without a context, and those it can refuse by
    // number alone. The rest leave it by break and go on to the second switch, where a context is
    // required.
    switch (header.type) {
        case DDI_CMD_CREATE_DEVICE:
            return DdiCreateDevice(index, record, bytes);
        case DDI_CMD_ADAPTER_INFO: {
            uint32_t result = DxCmdAdapterInfo(DdiRead<DdiCmdAdapterInfo>(record, bytes));
            // DdiExecute has already grown the table to this index. Without the trim, a query made
            // before any device exists would leave an empty slot and keep the thread bound.
            DdiTrimContexts();
            return result;
        }
        case DDI_CMD_DISPLAY_MODE:
            return DxCmdDisplayMode(DdiRead<DdiCmdDisplayMode>(record, bytes));
        // A batch is stepped over by batchBytes instead of the header size, so the walk goes past
        // the draw records nested in it. Those are left to DxCmdDrawBatch.
        case DDI_CMD_DRAW_BATCH:
            *advance = DdiRead<DdiCmdDrawBatch>(record, bytes).batchBytes;
            break;
        case 19:
        case 25:
        case 31:
            // The step was stored before the switch, so the walk passes over a refused record and
            // goes on with the next.
            return DDI_UNKNOWN;
        case DDI_CMD_BATCH_COLLAGE:
        case DDI_CMD_DRAW_DYNAMIC:
        case DDI_CMD_DRAW_STATIC:
            ASSERT_TEXT(false, "Encountered draw command outside of draw batch");
            return DDI_OK;
        default:
            if (header.type >= DDI_CMDS)
                return DDI_UNKNOWN;
            break;
    }
    ASSERT(context);   // the core sends device commands only for a device it created
    uint32_t need = DDI_OK;
    switch (header.type) {
        case DDI_CMD_CLEAR:
            return DxCmdClear(context, DdiRead<DdiCmdClear>(record, bytes));
        case DDI_CMD_CLIP_PLANES:
            // The payload has a variable length, so the raw record and its own size are handed on
            // instead of a fixed structure.
            return DxCmdClipPlanes(context, record, header.size);
        case DDI_CMD_DESTROY_WINDOW:
            return DxCmdDestroyWindow(context);
        case DDI_CMD_COPY_BACKBUFFER:
            return DxCmdCopyBackBuffer(context, DdiRead<DdiCmdCopyBackBuffer>(record, bytes));
        case DDI_CMD_SET_CURSOR:
            return DxCmdSetCursor(context, DdiRead<DdiCmdSetCursor>(record, bytes));
        case DDI_CMD_DESTROY_DEVICE:
            return DdiDestroyDevice(index);
        case DDI_CMD_DISABLE_CAPS:
            return DxCmdDisableCaps(context, DdiRead<DdiCmdDisableCaps>(record, bytes));
        case DDI_CMD_GET_DESCRIPTION:
            return DdiGetDescription(context, record, bytes);
        case DDI_CMD_GET_WINDOW:
            return DdiGetWindow(context, record, bytes);
        case DDI_CMD_FOG:
            return DxCmdFog(context, DdiRead<DdiCmdFog>(record, bytes));
        case DDI_CMD_HAZE:
            return DxCmdHaze(context, DdiRead<DdiCmdHaze>(record, bytes));
        case DDI_CMD_INPUT_METHOD:
            return DxCmdInputMethod(context, DdiRead<DdiCmdInputMethod>(record, bytes));
        case DDI_CMD_RESET:
            return DxCmdReset(context);
        case DDI_CMD_PERF_DISPLAY:
            return DxCmdPerfDisplay(context, DdiRead<DdiCmdPerfDisplay>(record, bytes));
        case DDI_CMD_END_FRAME:
            return DxCmdEndFrame(context, DdiRead<DdiCmdEndFrame>(record, bytes));
        case DDI_CMD_READ_FRAME:
            return DxCmdReadFrame(context, DdiRead<DdiCmdReadFrame>(record, bytes));
        case DDI_CMD_VALIDATE:
            return DxCmdValidate(context, DdiRead<DdiCmdValidate>(record, bytes));
        case DDI_CMD_SET_RENDER_TARGET:
            return DxCmdSetRenderTarget(context, DdiRead<DdiCmdSetRenderTarget>(record, bytes));
        case DDI_CMD_VIEWPORT:
            return DxCmdViewport(context, DdiRead<DdiCmdViewport>(record, bytes));
        case DDI_CMD_DRAW_BATCH:
            return DxCmdDrawBatch(context, record, bytes);
        case DDI_CMD_DESTROY_OBJECT:
            return DdiDestroyObject(context, record, bytes);
        case DDI_CMD_SET_LIGHT:
            return DdiSetLight(context, record, bytes);
        case DDI_CMD_PERF_GRAPH:
            return DxPerfGraphUpdate(context, DdiRead<DdiCmdPerfGraph>(record, bytes));
        case DDI_CMD_VALIDATE_PROGRAM: {
            auto cmd = DdiRead<DdiCmdValidateProgram>(record, bytes);
            if ((need = DxNeedDevice(context)))
                return need;
            // The check above passes for a device that exists but is lost, hence the second test
            // before validation.
            return context->devLost ? DDI_DEVICE_LOST : ShaderValidate(context, cmd);
        }
        case DDI_CMD_TEXTURES_USED:
            return DxTexturesTouch(context, record, header.size);
        case DDI_CMD_TEXTURE_DIRTY:
            return DxTextureUpdate(context, DdiRead<DdiCmdTextureDirty>(record, bytes));
        default:
            ASSERT_NO_CASE(header.type);
    }
}

// Runs a whole stream of records for one device number. A failing record does not stop the walk,
// and the returned value is that of the last record alone, so an earlier error is overwritten by a
// later success.
uint32_t DdiExecute(uint32_t device, uint32_t bytes, const void* commands) {
    std::thread::id threadId = std::this_thread::get_id();
    if (s_threadId == std::thread::id())
        s_threadId = threadId;
    ASSERT(s_threadId == threadId);
    if (device >= s_contexts.size())
        s_contexts.resize(device + 1, nullptr);
    // Single precision holds for the whole walk; the caller's setting is kept and put back at the
    // end.
    uint32_t precision = OsFpuSetPrecision(OS_FPU_PRECISION_24);
    uint32_t result = DDI_OK;
    const auto* cursor = static_cast<const uint8_t*>(commands);
    while (bytes) {
        uint32_t advance = 0;
        result = DdiDispatch(device, cursor, bytes, &advance);
        // A lost device is part of normal running and is recovered by DxBeginScene or a later
        // reset, so the core sees success.
        if (result == DDI_DEVICE_LOST || result == DDI_NEEDS_RESET)
            result = DDI_OK;
        cursor += advance;
        // Bounded so that the unsigned count cannot wrap. If 16 bytes are left and the record
        // claims 40, the count becomes 0 and the loop ends.
        bytes -= std::min(bytes, advance);
    }
    OsFpuSetPrecision(precision);
    return result;
}

// Has the signature of DdiExecute but reads nothing and refuses every stream.
uint32_t DdiNullExecute(uint32_t device, uint32_t bytes, const void* commands) {
    return DDI_FAILED;
}
