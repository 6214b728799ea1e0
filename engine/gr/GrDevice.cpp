// The renderer device: creation, the three command queues, device state and the callbacks
// through which the back end reads it.
//
// Invariants:
//   1. m_queueFlushing is GR_QUEUES except inside ExecuteQueues; executions never nest.
//   2. A record appended to the queue being executed goes to the next queue, so a callback that
//      appends while the back end walks a queue never moves the buffer being read.
//   3. State set outside a frame is folded into m_dirty and sent once by DDI_CMD_VALIDATE when
//      the next sub-frame opens (or a read applies it); bits clear only when the back end
//      accepted them.
//   4. Only a device whose DDI_CMD_CREATE_DEVICE succeeded is sent DDI_CMD_DESTROY_DEVICE: the
//      back end has no context for a refused one.
#include "engine/gr/GrDevice.h"

#include <cstring>

#include "base/os/win32/OsStr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTexInt.h"

// Used both when the handle is made and each time it is resolved, so the two sides must keep the
// same key.
constexpr uint32_t GR_DEVICE_KEY = HandleKey("grdv");
// The probe passes over an interface whose adapter query reports this bit.
constexpr uint32_t GR_ADAPTER_REFERENCE = 0x40000;   // adapter flag: a reference rasteriser
// GrDeviceDisableCaps asserts on a bit outside this mask: 0x8000 passes, 0x1 does not.
constexpr uint32_t GR_CAPS_DISABLE_ALLOWED = 0xC08000;

// The pending-state bit each metric sets when it changes in the current mode; the back end's
// reports (17 to 25) set none.
static const uint32_t s_metricDirty[GR_METRICS] = {
    0x1,    0x4,    0x8,    0x10,   0x20,   0x100,   0x400, 0x400,   0x800,
    0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400,
};

namespace {

// Rendering thread only.
struct CGrDeviceGlobals {
    // Not a reference: the device's destructor clears it, so it does not outlive the object.
    CGrDevice* m_current = nullptr;
    // Raised by the constructor and lowered by the destructor; the step down to 0 shuts the view
    // state down.
    uint32_t m_count = 0;    // live devices
    uint32_t m_probed = 0;   // the probed interface, 0 until probed
    // Indexed by interface id. Entry 0 has no function, and GrDeviceExecuteFor accepts just the
    // two ids that do.
    FGrExecute m_execute[GR_INTERFACE_NONE] = {nullptr, DdiExecute, DdiNullExecute};
};

}   // namespace

static CGrDeviceGlobals s_devices;

static void GrCallbackTrace(const char* format, ...) {}

// Hands out the array's own storage, not a copy, so the pointer is good only until
// GrDeviceSetShaderConstant next grows the array. The count is in vectors of four floats.
static void GrCallbackDeviceConstants(uint32_t device, uint32_t* count, const float** values) {
    CGrDevice* ptr = IGrDeviceFromId(device);
    *count = ptr->m_shaderConstants.Count();
    *values = reinterpret_cast<const float*>(ptr->m_shaderConstants.Ptr());
}

// Reads the fields directly instead of going through GrDeviceGetMetric: that path can call
// ExecuteQueues, which must not run again while the back end is walking a queue. On a 0 return
// *value is left unwritten.
static uint32_t GrCallbackGetMetric(uint32_t device, uint32_t metric, uint32_t* value) {
    CGrDevice* ptr = IGrDeviceFromId(device);
    // Before the first mode the back end may still ask: nothing is defined yet.
    if (ptr->m_mode >= GR_MODES || metric >= GR_METRICS)
        return 0;
    // One valid bit per metric: metric 5 tests 0x20. This tells a metric that was never set from
    // one set to 0.
    if (!(ptr->m_metricValid[ptr->m_mode] & (1u << metric)))
        return 0;
    *value = ptr->m_metrics[ptr->m_mode][metric];
    return 1;
}

// Returns 0 and leaves *mode unwritten until a template or a mode change has given the device a
// mode.
static uint32_t GrCallbackGetMode(uint32_t device, uint32_t* mode) {
    CGrDevice* ptr = IGrDeviceFromId(device);
    if (ptr->m_mode >= GR_MODES)
        return 0;
    *mode = ptr->m_mode;
    return 1;
}

static uintptr_t GrCallbackParentWindow(uint32_t device) {
    return IGrDeviceFromId(device)->m_ownerWindow;
}

static const char* GrCallbackWindowTitle(uint32_t device) {
    CGrDevice* ptr = IGrDeviceFromId(device);
    return ptr->m_title ? ptr->m_title : "Untitled";
}

// fromWindow: the back end's reports of its own settings come with 0 and set no dirty bit.
static void GrCallbackSetMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                                uint32_t fromWindow) {
    // fromWindow becomes SetMetric's `apply`: the value is stored either way, but only a nonzero
    // fromWindow can mark state as pending.
    IGrDeviceFromId(device)->SetMetric(mode, metric, value, fromWindow != 0);
}

static void GrCallbackSetMode(uint32_t device, uint32_t mode, uint32_t markDirty) {
    IGrDeviceFromId(device)->SetMode(mode, markDirty != 0);
}

// The count is never lowered, so a caller can compare two readings of GrDeviceGetResetCount to
// learn that a reset came between them. GrDeviceReset raises it as well.
static void GrCallbackDeviceReset(uint32_t device) {
    CGrDevice* ptr = IGrDeviceFromId(device);
    ++ptr->m_resetCount;
    ptr->m_resetInFrame = 1;
}

// Slots of units not built yet stay null; the back end meets none of their ids.
static DdiCallbacks GrDeviceCallbackTable() {
    DdiCallbacks table = {};
    table.DdiCbMaterialLayers = GrCollageGetTextureIds;
    table.DdiCbProgramPass = GrShaderGetPass;
    table.DdiCbConstantId = GrMaterialConstantRegister;
    table.DdiCbConstantName = GrMaterialConstantGetName;
    table.DdiCbProgramBinary = GrShaderFindChunk;
    table.DdiCbProgramData8 = GrProgramGetData<DDI_ID_PROGRAM_DATA_8>;
    table.DdiCbProgramData9 = GrProgramGetData<DDI_ID_PROGRAM_DATA_9>;
    table.DdiCbProgramIsBinary = GrShaderIsBinary;
    table.DdiCbTrace = GrCallbackTrace;
    table.DdiCbDeviceConstants = GrCallbackDeviceConstants;
    table.DdiCbGetMetric = GrCallbackGetMetric;
    table.DdiCbGetMode = GrCallbackGetMode;
    table.DdiCbParentWindow = GrCallbackParentWindow;
    table.DdiCbWindowTitle = GrCallbackWindowTitle;
    table.DdiCbSetMetric = GrCallbackSetMetric;
    table.DdiCbSetMode = GrCallbackSetMode;
    table.DdiCbDeviceReset = GrCallbackDeviceReset;
    table.DdiCbMarkPresent = GrIdMarkHeld;
    table.DdiCbPerfAdd = GrCallbackPerfAdd;
    table.DdiCbPerfGraph = GrCallbackPerfGraph;
    table.DdiCbPerfGraphSetToggles = GrCallbackPerfGraphSetToggles;
    table.DdiCbDynasetFormat = GrCallbackGeometryFvf;
    table.DdiCbDynasetIndexCount = GrCallbackGeometryIndexCount;
    table.DdiCbDynasetVertexCount = GrCallbackGeometryVertexCount;
    table.DdiCbDynasetFill = GrCallbackGeometryOutput;
    table.DdiCbExpandPositions = GrFvfPlaneDistances;
    table.DdiCbConvertVertices = GrFvfConvertCallback;
    table.DdiCbGeosetIndices = GrCallbackGeosetIndices;
    table.DdiCbGeosetVertices = GrCallbackGeosetVertices;
    table.DdiCbTextureTransferred = DdiTextureReleaseBits;
    table.DdiTextureBlt = DdiTextureBlt;
    table.DdiCbTextureBltRect = DdiTextureBltRect;
    table.DdiTextureCubeBlt = DdiTextureCubeBlt;
    table.DdiCbTextureDesc = DdiTextureGetInfo;
    table.DdiCbTextureFormat = DdiTextureGetFormat;
    table.DdiCbTextureType = DdiTextureGetType;
    table.DdiTextureIsValid = DdiTextureIsValid;
    table.DdiCbNodeTransforms = GrCallbackViewMatrices;
    table.DdiCbModelIdentity = GrCallbackModelOwnerId;
    table.DdiCbGroupMatrices = GrCallbackModelDepthPlanes;
    table.DdiCbSubmodelMatrices = GrCallbackModelTransforms;
    table.DdiCbModelTransforms4x4 = GrCallbackModelTransforms4x4;
    table.DdiCbPerturbation = GrCallbackTextureMatrices2x2;
    table.DdiCbTexCoordMatrices = GrCallbackTextureMatrices;
    return table;
}

// DDI_CMD_CREATE_DEVICE carries this table's address, and all devices share it, so it has static
// lifetime and is not changed after start-up.
static const DdiCallbacks s_callbacks = GrDeviceCallbackTable();

// Looked up for each use and not stored in the device, so a function swapped in by
// GrTestSetExecute also takes effect for devices that already exist. Any other id asserts,
// including the -1 a new device holds before GrDeviceCreate fills it in.
static FGrExecute GrDeviceExecuteFor(uint32_t interfaceId) {
    switch (interfaceId) {
        case GR_INTERFACE_DX9:
        case GR_INTERFACE_NULL:
            return s_devices.m_execute[interfaceId];
        default:
            ASSERT_NO_CASE(interfaceId);
    }
}

static uint32_t GrDeviceResolveInterface(uint32_t interfaceId) {
    return interfaceId == GR_INTERFACE_DEFAULT ? GrDeviceProbeInterface() : interfaceId;
}

// The device for an operation; a null handle needs a current device.
static CGrDevice* GrDeviceGet(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    return ptr;
}

// A null handle means the current device, which may itself be null; callers that cannot go on
// without one use GrDeviceGet, which asserts.
CGrDevice* IGrDeviceResolve(HGrDevice device) {
    if (!device)
        return s_devices.m_current;
    return static_cast<CGrDevice*>(GrIdResolveHandle(device, GR_DEVICE_KEY, DDI_ID_DEVICE));
}

CGrDevice* IGrDeviceFromId(uint32_t deviceId) {
    return static_cast<CGrDevice*>(GrIdResolve(DDI_ID_DEVICE, deviceId));
}

uint32_t IGrDeviceGetCount() {
    return s_devices.m_count;
}

// Returns the function it replaces so that the test can put it back afterwards.
FGrExecute GrTestSetExecute(uint32_t interfaceId, FGrExecute execute) {
    ASSERT(interfaceId == GR_INTERFACE_DX9 || interfaceId == GR_INTERFACE_NULL);
    FGrExecute previous = s_devices.m_execute[interfaceId];
    s_devices.m_execute[interfaceId] = execute;
    return previous;
}

// The probe result outlives a change of execute function; clearing it makes the next default
// lookup ask the interfaces again.
void GrTestResetProbe() {
    s_devices.m_probed = 0;
}

// ---- The device object ----

CGrDevice::CGrDevice() : CGrIdObject(DDI_ID_DEVICE) {
    // The bottom fog entry, zeroed. GrDeviceSetFog and GrDeviceSetHazeRange write to Top(), so the
    // stack must never be empty.
    m_fogStack.Add(GrFogState{});
    // Shader quality starts at 3 in each mode and is the only metric valid from the start. A
    // template device's metrics overwrite this later.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_SHADER_QUALITY] = 3;
        m_metricValid[mode] = 1u << GR_METRIC_SHADER_QUALITY;
    }
    m_lastFrameTime = TimeGetRealTime();
    m_frameGraph = IGrPerfGraphCreateFrameTime();
    ++s_devices.m_count;
}

// Order matters: what is still queued and the destroy record are executed first, while the queues,
// the interface id and the kept objects are intact. The debug object, cursor and render target are
// released after that.
CGrDevice::~CGrDevice() {
    IGrModelReleaseQueued(m_id);
    IGrFontEndFrame();
    if (m_contextCreated) {
        DdiCmdHeader destroy = {sizeof(destroy), DDI_CMD_DESTROY_DEVICE};
        memcpy(Append(GR_QUEUE_MAIN, sizeof(destroy)), &destroy, sizeof(destroy));
        (void)ExecuteQueues();
    }
    GrIdReleaseDevice(m_id);
    if (m_debug)
        m_debug->DecRef();
    if (m_cursor)
        m_cursor->DecRef();
    if (m_renderTarget)
        m_renderTarget->DecRef();
    MemFree(m_title);
    IGrPerfGraphRelease(m_frameGraph);
    // No other device takes over: null handles resolve to null until GrDeviceSetCurrent is called
    // or GrDeviceCreate succeeds again.
    if (s_devices.m_current == this)
        s_devices.m_current = nullptr;
    if (!--s_devices.m_count)
        GrViewStateShutdown();
}

// Only the size field is written here; the caller fills in the rest, the type included. The
// pointer should be used at once, since another append to the same queue may move the buffer.
void* CGrDevice::Append(uint32_t queue, uint32_t bytes) {
    ASSERT(queue < GR_QUEUES);
    // Sizes in multiples of 4 keep each following record on a 4-byte offset, and a record is never
    // smaller than its header.
    ASSERT(bytes >= sizeof(DdiCmdHeader) && !(bytes & 3));
    // With three queues, a record for queue 0 while it executes goes to queue 1 and still runs in
    // this pass. One for queue 2 wraps to (2 + 1) % 3 = 0, which the loop has already passed, so
    // it waits for the next ExecuteQueues.
    if (queue == m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    uint8_t* record = m_queues[queue].Grow(bytes);
    memcpy(record, &bytes, sizeof(bytes));
    return record;
}

uint32_t CGrDevice::ExecuteQueues() {
    ASSERT(m_queueFlushing == GR_QUEUES);
    // This step and the dirty-rectangle flush come while m_queueFlushing is still GR_QUEUES, so a
    // record appended by either lands in the queue it names and is executed by this same call.
    if (GrIdUsedCount(m_id))
        GrIdQueueUsed(m_id);
    IGrTextureFlushDirtyRects();
    FGrExecute execute = GrDeviceExecuteFor(uint32_t(m_interfaceId));
    // Stays 1 when all queues are empty: having nothing to execute counts as success.
    uint32_t success = 1;
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        // Set before the back end is called, because Append compares against it to keep callbacks
        // from growing the buffer being read.
        m_queueFlushing = queue;
        TArray<uint8_t>& buffer = m_queues[queue];
        if (!buffer.Count())
            continue;
        uint32_t result = execute(m_id, buffer.Count(), buffer.Ptr());
        // Emptied whatever the result, so refused records are not sent again. Pending state
        // survives a failure only because ApplyPendingState keeps its bits in m_dirty.
        buffer.SetCountLower(0);
        success = result == DDI_OK;
    }
    // Must be restored before returning, or the next call would fail the assertion at the top and
    // Append would go on diverting records from the last queue.
    m_queueFlushing = GR_QUEUES;
    GrIdClearUsed(m_id);
    return success;
}

// The validate record goes behind whatever the main queue already holds, and all queues are
// executed, so a call with state pending also flushes unrelated records. On failure m_dirty is
// untouched and the next call tries again.
uint32_t CGrDevice::ApplyPendingState() {
    uint32_t sent = m_dirty;
    if (!sent)
        return 1;
    DdiCmdValidate record = {};
    record.dirtyFlags = sent;
    AppendRecord(GR_QUEUE_MAIN, DDI_CMD_VALIDATE, record);
    if (!ExecuteQueues())
        return 0;
    // Clears only what was sent, so other bits set by callbacks during the execution survive: with
    // 0x5 sent and 0x10 added meanwhile, 0x15 becomes 0x10.
    m_dirty &= ~sent;
    return 1;
}

// The setters for fog, haze, viewport and clip planes put the result in their record's inFrame
// field. They append that record in both cases; only the dirty bit depends on the frame.
uint32_t CGrDevice::InFrameWord(uint32_t dirtyBit) {
    if (InFrame())
        return 1;
    m_dirty |= dirtyBit;
    return 0;
}

// Stores a value for any mode, current or not. Setting the same value again still marks it
// pending, as there is no comparison with the old one.
void CGrDevice::SetMetric(uint32_t mode, uint32_t metric, uint32_t value, bool apply) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    m_metrics[mode][metric] = value;
    m_metricValid[mode] |= 1u << metric;
    // A metric of another mode needs no bit now: GrDeviceSetMode marks everything dirty when that
    // mode becomes current. For the current mode, metric 2 sets 0x8.
    if (apply && mode == m_mode)
        m_dirty |= s_metricDirty[metric];
}

// Choosing the mode already in force leaves m_dirty alone. With markAllDirty false the mode
// changes but nothing is scheduled to be sent.
void CGrDevice::SetMode(uint32_t mode, bool markAllDirty) {
    if (mode != m_mode && markAllDirty)
        m_dirty = GR_DIRTY_ALL;
    m_mode = mode;
}

// ---- Creation and identity ----

uint32_t GrDeviceProbeInterface() {
    // Probed once and then remembered; 0 means not probed yet, so no interface with id 0 could be
    // cached here.
    if (s_devices.m_probed)
        return s_devices.m_probed;
    // The result that stands when no candidate passes the test in the loop.
    s_devices.m_probed = GR_INTERFACE_DX9;
    for (uint32_t candidate : {GR_INTERFACE_NULL, GR_INTERFACE_DX9}) {
        uint32_t flags = 0;
        uint32_t value = 0;
        // Goes straight to the execute function with device id 0: an adapter query needs neither a
        // device nor a queue, so it works before the first device exists.
        DdiCmdAdapterInfo query = {};
        query.size = sizeof(query);
        query.type = DDI_CMD_ADAPTER_INFO;
        query.flags = &flags;
        query.value = &value;
        // A candidate must both answer the query and report an adapter without the reference bit.
        if (GrDeviceExecuteFor(candidate)(0, sizeof(query), &query) == DDI_OK &&
            !(flags & GR_ADAPTER_REFERENCE)) {
            s_devices.m_probed = candidate;
            break;
        }
    }
    return s_devices.m_probed;
}

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice) {
    ASSERT(PropIsInteractive());
    // Resolved here and looked up on the next line before anything is allocated, so an unsupported
    // id asserts before a device exists.
    interfaceId = GrDeviceResolveInterface(interfaceId);
    (void)GrDeviceExecuteFor(interfaceId);
    CGrDevice* source = templateDevice ? GrDeviceGet(templateDevice) : nullptr;
    auto* ptr = new CGrDevice;
    ptr->m_interfaceId = int32_t(interfaceId);
    // Only the metrics, mode and title come from the template; fog, shader constants and cursor
    // start fresh. The copy is done before the create record executes, so callbacks made during
    // creation see these values. m_dirty starts as GR_DIRTY_ALL, so the first validation covers
    // them.
    if (source) {
        memcpy(ptr->m_metrics, source->m_metrics, sizeof(ptr->m_metrics));
        memcpy(ptr->m_metricValid, source->m_metricValid, sizeof(ptr->m_metricValid));
        ptr->m_mode = source->m_mode;
        // Needs its own copy, because each device frees its title in its destructor.
        ptr->m_title = source->m_title ? StrDupA(source->m_title) : nullptr;
    }
    // Made before the back end is asked, so that the failure path below can dispose of the device
    // by releasing the handle.
    HGrDevice device = HandleCreate(ptr, "HGrDevice", GR_DEVICE_KEY);

    DdiCmdCreateDevice create = {};
    create.adapter = adapter;
    create.callbacks = &s_callbacks;
    DdiSetGroupMatrices(GrModelGetGroupMatrices);
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_CREATE_DEVICE, create);
    if (!ptr->ExecuteQueues()) {
        // m_contextCreated is still false here, which is what makes the destructor leave out the
        // destroy record.
        HandleRelease(device);
        return nullptr;
    }
    ptr->m_contextCreated = true;
    // The first device becomes current by itself; later ones leave the choice to
    // GrDeviceSetCurrent.
    if (!s_devices.m_current)
        s_devices.m_current = ptr;
    return device;
}

// A null handle resolves to the current device, so passing null changes nothing; it does not clear
// the current device.
void GrDeviceSetCurrent(HGrDevice device) {
    s_devices.m_current = IGrDeviceResolve(device);
}

bool GrDeviceIsCreated() {
    return s_devices.m_current != nullptr;
}

uint32_t GrDeviceGetCurrentId() {
    return s_devices.m_current ? s_devices.m_current->GetId() : DDI_INVALID_ID;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    return ptr ? uint32_t(ptr->m_interfaceId) : GR_INTERFACE_NONE;
}

// ---- Queues ----

void* GrDeviceAppend(uint32_t queue, uint32_t bytes) {
    // Needs a current device. The caller must fill in the record, type included, before queueing
    // anything else.
    return GrDeviceGet(nullptr)->Append(queue, bytes);
}

void* GrDeviceAppendById(uint32_t deviceId, uint32_t queue, uint32_t bytes) {
    ASSERT_TEXT(queue < GR_QUEUES, "type < GR_QUEUES");
    return IGrDeviceFromId(deviceId)->Append(queue, bytes);
}

uint32_t GrDeviceExecuteQueues(HGrDevice device) {
    return GrDeviceGet(device)->ExecuteQueues();
}

// ---- State ----

// Reads outside a frame see the state the back end has applied.
static CGrDevice* GrDeviceGetForRead(HGrDevice device) {
    // Null is a valid result here: the getters turn it into GR_MODES or 0 instead of asserting.
    // Outside a frame with state pending, a read executes all queues, so it must not be made from
    // a callback. A failed apply is ignored and the stored values are returned.
    CGrDevice* ptr = IGrDeviceResolve(device);
    if (ptr && !ptr->InFrame())
        (void)ptr->ApplyPendingState();
    return ptr;
}

// GR_MODES means either that there is no device or that it has no mode yet.
uint32_t GrDeviceGetMode(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGetForRead(device);
    return ptr ? ptr->m_mode : GR_MODES;
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    ASSERT(mode < GR_MODES);
    GrDeviceGet(device)->SetMode(mode, true);
}

static uint32_t GrDeviceReadMetric(const CGrDevice* ptr, uint32_t mode, uint32_t metric) {
    // The mode test also covers a device without a mode, since m_mode is then GR_MODES and would
    // index past the array.
    if (!ptr || mode >= GR_MODES || metric >= GR_METRICS)
        return 0;
    // A metric that was never set reads as 0, the same as one set to 0.
    return (ptr->m_metricValid[mode] & (1u << metric)) ? ptr->m_metrics[mode][metric] : 0;
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    return GrDeviceReadMetric(GrDeviceGetForRead(device), mode, metric);
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    CGrDevice* ptr = GrDeviceGetForRead(device);
    return ptr ? GrDeviceReadMetric(ptr, ptr->m_mode, metric) : 0;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    // These two metrics cannot be set by callers. The back end's callback calls SetMetric directly
    // and so does not meet this check.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    GrDeviceGet(device)->SetMetric(mode, metric, value, true);
}

// Returns 1 with nothing to send, 0 inside a sub-frame or when the execution fails.
uint32_t GrDeviceValidate(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGet(device);
    if (!ASSERT_CHECK_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()"))
        return 0;
    return ptr->ApplyPendingState();
}

void GrDeviceSetTitle(HGrDevice device, const char16_t* title) {
    ASSERT(title);
    CGrDevice* ptr = GrDeviceGet(device);
    // A title of 5 characters gets 5 * 4 + 1 = 21 bytes, the last one for the terminator.
    unsigned chars = StrLen(title) * 4 + 1;   // the ANSI code page takes up to 4 bytes a character
    auto* ansi = static_cast<char*>(MEMALLOC(chars, 0));
    OsWideToAnsi(ansi, title, chars);
    // GrCallbackWindowTitle returns this very buffer, so a pointer the back end got from it
    // earlier ends here.
    MemFree(ptr->m_title);
    ptr->m_title = ansi;
    ptr->m_dirty |= GR_DIRTY_TITLE;
}

void GrDeviceSetShaderConstant(HGrDevice device, uint32_t constantId, const float value[4]) {
    TArray<Vector4>& constants = GrDeviceGet(device)->m_shaderConstants;
    // Grows to fit the id and zeroes the gap: with 2 constants and id 5 the count becomes 6 and
    // entries 2 to 5 are cleared, so ids skipped over read as zero.
    if (constants.Count() <= constantId) {
        uint32_t old = constants.Count();
        constants.SetCount(constantId + 1);
        constants.Zero(old, constantId + 1 - old);
    }
    // Nothing is queued or marked dirty: the back end reads the array through
    // GrCallbackDeviceConstants when it wants the values.
    constants[constantId] = {value[0], value[1], value[2], value[3]};
}

static void GrDeviceSendFog(CGrDevice* ptr, uint32_t color, float start, float end) {
    DdiCmdFog record = {};
    record.color = color;
    record.start = start;
    record.end = end;
    record.inFrame = ptr->InFrameWord(GR_DIRTY_FOG);
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_FOG, record);
}

static void GrDeviceSendHaze(CGrDevice* ptr, float start, float end) {
    DdiCmdHaze record = {};
    record.start = start;
    record.end = end;
    // Haze shares the fog's dirty bit; one bit stands for both kinds of record.
    record.inFrame = ptr->InFrameWord(GR_DIRTY_FOG);
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_HAZE, record);
}

void GrDeviceSetFog(HGrDevice device, uint32_t color, float start, float end) {
    CGrDevice* ptr = GrDeviceGet(device);
    GrDeviceSendFog(ptr, color, start, end);
    // The top entry mirrors what was last sent, so that a later pop can send it again. The haze
    // fields stay as they are.
    GrFogState& top = ptr->m_fogStack.Top();
    top.color = color;
    top.start = start;
    top.end = end;
}

void GrDeviceSetHazeRange(HGrDevice device, float start, float end) {
    CGrDevice* ptr = GrDeviceGet(device);
    GrDeviceSendHaze(ptr, start, end);
    GrFogState& top = ptr->m_fogStack.Top();
    top.hazeEnd = end;
    top.hazeStart = start;
}

void GrDevicePushFogState(HGrDevice device) {
    TArray<GrFogState>& stack = GrDeviceGet(device)->m_fogStack;
    // The copy equals what is already in force, so no record is needed until a setter changes it.
    stack.Add(stack.Top());
}

void GrDevicePopFogState(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGet(device);
    TArray<GrFogState>& stack = ptr->m_fogStack;
    if (!ASSERT_CHECK_TEXT(stack.Count(), "this->m_count"))
        return;
    // With one entry left there would be nothing to restore, and the setters would have no top to
    // write to.
    if (!ASSERT_CHECK_TEXT(stack.Count() > 1, "m_count"))
        return;   // the bottom entry always stays
    stack.SetCountLower(stack.Count() - 1);
    // The back end is told nothing of the stack, so both records are sent again in full, even if
    // nothing changed since the push.
    const GrFogState restored = stack.Top();
    GrDeviceSendFog(ptr, restored.color, restored.start, restored.end);
    GrDeviceSendHaze(ptr, restored.hazeStart, restored.hazeEnd);
}

void GrDeviceSetViewport(HGrDevice device, const RectF& viewport) {
    // The rectangle is in fractions from 0 to 1, not pixels. Zero width or height passes, because
    // x1 may equal x0 and y1 may equal y0.
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x1 >= viewport.x0);
    ASSERT(viewport.y1 >= viewport.y0);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    CGrDevice* ptr = GrDeviceGet(device);
    DdiCmdViewport record = {};
    record.x0 = viewport.x0;
    record.y0 = viewport.y0;
    record.x1 = viewport.x1;
    record.y1 = viewport.y1;
    // The device object keeps no copy of the rectangle, so there is none to read back from it
    // later.
    record.inFrame = ptr->InFrameWord(GR_DIRTY_VIEWPORT);
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_VIEWPORT, record);
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const Plane* planes) {
    // Null planes are accepted when count is 0; the record is then the header alone.
    ASSERT(planes || !count);
    CGrDevice* ptr = GrDeviceGet(device);
    DdiCmdClipPlanes header = {};
    // Built by hand because AppendRecord handles fixed-size records only: the planes follow the
    // header directly, and the size must cover both for the next record to be found.
    header.size = uint32_t(sizeof(header) + count * sizeof(Plane));
    header.type = DDI_CMD_CLIP_PLANES;
    header.inFrame = ptr->InFrameWord(GR_DIRTY_CLIP_PLANES);
    header.count = count;
    auto* record = static_cast<uint8_t*>(ptr->Append(GR_QUEUE_MAIN, header.size));
    memcpy(record, &header, sizeof(header));
    // Skipped for 0 because memcpy must not be given a null pointer, even to copy nothing.
    if (count)
        memcpy(record + sizeof(header), planes, count * sizeof(Plane));
}

// ---- Drawing ----

void GrDeviceClear(HGrDevice device, uint32_t flags, uint32_t color) {
    CGrDevice* ptr = GrDeviceGet(device);
    // Must come before the clear is appended: opening the sub-frame sends the pending state, and
    // the clear has to follow it in the queue.
    ptr->OpenForDrawing();
    // Debug modes 2 and 3 add the colour flag and replace the colour; without a debug object both
    // stay as passed.
    IGrDebugAdjustClear(ptr->m_debug, &flags, &color);
    DdiCmdClear record = {};
    record.flags = flags;
    record.color = color;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_CLEAR, record);
}

// ---- Immediate operations ----

// The device for an operation that needs the back end's answer at once; null inside a sub-frame.
static CGrDevice* GrDeviceGetImmediate(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGet(device);
    if (!ASSERT_CHECK_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()"))
        return nullptr;
    return ptr;
}

uintptr_t GrDeviceGetWindow(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGetImmediate(device);
    if (!ptr)
        return 0;
    (void)ptr->ApplyPendingState();
    // The record carries the address of this local, so it has to be executed before the function
    // returns. The result stays 0 if the back end writes nothing.
    uintptr_t window = 0;
    DdiCmdGetWindow record = {};
    record.window = &window;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_GET_WINDOW, record);
    (void)ptr->ExecuteQueues();
    return window;
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t bits) {
    ASSERT(!(bits & ~GR_CAPS_DISABLE_ALLOWED));
    CGrDevice* ptr = GrDeviceGet(device);
    DdiCmdDisableCaps record = {};
    record.disabledDevCaps = bits;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_DISABLE_CAPS, record);
    (void)ptr->ExecuteQueues();
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, int32_t hotX, int32_t hotY) {
    CGrDevice* ptr = GrDeviceGetImmediate(device);
    if (!ptr)
        return;
    CIGrTexture* object = texture ? IGrTextureFromHandle(texture) : nullptr;
    DdiCmdSetCursor record = {};
    // A null texture is sent as DDI_INVALID_ID, and the device then keeps no cursor object.
    record.textureId = object ? IGrTextureGetId(object) : DDI_INVALID_ID;
    record.hotX = hotX;
    record.hotY = hotY;
    // The back end reads the pixels when it executes: keep the texture alive until replaced.
    if (object)
        object->AddRef();
    // Released only after the new reference is taken, so setting the same texture again cannot
    // drop its last reference in between.
    if (ptr->m_cursor)
        ptr->m_cursor->DecRef();
    ptr->m_cursor = object;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_SET_CURSOR, record);
    (void)ptr->ExecuteQueues();
}

// The operation and its arguments pass through unread. The result is that of ExecuteQueues, or 0
// when refused inside a sub-frame.
uint32_t GrDeviceWindowCommand(HGrDevice device, uint32_t operation, uint32_t argument1,
                               uint32_t argument2) {
    CGrDevice* ptr = GrDeviceGetImmediate(device);
    if (!ptr)
        return 0;
    DdiCmdInputMethod record = {};
    record.command = operation;
    record.arg1 = argument1;
    record.arg2 = argument2;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_INPUT_METHOD, record);
    return ptr->ExecuteQueues();
}

// The queues are drained first so that no record made before the reset reaches the back end after
// it. The reset then bypasses the queues, which gives the caller the back end's own code, to be
// compared with DDI_OK, and not the 1 or 0 of ExecuteQueues.
uint32_t GrDeviceReset(HGrDevice device) {
    CGrDevice* ptr = GrDeviceGet(device);
    (void)ptr->ExecuteQueues();
    DdiCmdHeader reset = {sizeof(reset), DDI_CMD_RESET};
    uint32_t result =
        GrDeviceExecuteFor(uint32_t(ptr->m_interfaceId))(ptr->m_id, sizeof(reset), &reset);
    // Counted whether or not the back end accepted the reset.
    ++ptr->m_resetCount;
    return result;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    return GrDeviceGet(device)->m_resetCount;
}

uint32_t GrDeviceValidateMaterial(HGrDevice device, HHandle material) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT_TEXT(ptr, "devicePtr");
    CIGrMaterial* object = material ? IGrMaterialFromHandle(material) : nullptr;
    ASSERT_TEXT(object, "materialPtr");
    if (!ASSERT_CHECK_TEXT(!ptr->InSubFrame(), "!devicePtr->InSubFrame()"))
        return 0;
    // An invalid material is answered with 0 here, without asking the back end.
    if (!IGrMaterialIsValid(object))
        return 0;
    uint32_t definitionId = DDI_INVALID_ID;
    // Only the definition id is wanted; it is what the record names as the program.
    IGrMaterialGetDrawInfo(object, &definitionId, nullptr, nullptr, nullptr, nullptr);
    DdiCmdValidateProgram record = {};
    record.programId = definitionId;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_VALIDATE_PROGRAM, record);
    return ptr->ExecuteQueues();
}

// Appends no record itself: it marks the ids as used, and ExecuteQueues then finds a nonzero used
// count and queues them. Null handles are skipped, so the id list may be shorter than count.
void GrDevicePrepareTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
    CGrDevice* ptr = GrDeviceGet(device);
    TArray<uint32_t> ids(16);
    for (uint32_t i = 0; i < count; ++i) {
        if (textures[i])
            ids.Add(IGrTextureGetId(IGrTextureFromHandle(textures[i])));
    }
    // Every id, whatever the count: the mask selects only below 32.
    GrIdMarkUsed(ptr->m_id, ids.Count(), ids.Ptr(), ~0u, 0);
    (void)ptr->ExecuteQueues();
}

bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t textCapacity,
                            char16_t* text, uint32_t* flags, uint32_t* value) {
    // The outputs are cleared before the query, so a failure leaves zeros and not old contents.
    // The capacity is in characters: 64 clears 128 bytes. Each output may be null.
    if (text && textCapacity)
        memset(text, 0, textCapacity * sizeof(char16_t));
    if (flags)
        *flags = 0;
    if (value)
        *value = 0;
    DdiCmdAdapterInfo record = {};
    record.size = sizeof(record);
    record.type = DDI_CMD_ADAPTER_INFO;
    record.adapter = adapter;
    record.chars = textCapacity;
    record.text = text;
    record.flags = flags;
    record.value = value;
    // Asking for the default interface may run the probe first. No device is needed, so this can
    // be called before GrDeviceCreate.
    FGrExecute execute = GrDeviceExecuteFor(GrDeviceResolveInterface(interfaceId));
    return execute(0, sizeof(record), &record) == DDI_OK;
}

bool GrDeviceGetDisplayMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex,
                            uint32_t* width, uint32_t* height, uint32_t* colorBits,
                            uint32_t* refreshRate) {
    // Unlike in GrDeviceGetAdapterInfo, all four outputs are required; if one is null nothing is
    // written and the result is false.
    if (!ASSERT_CHECK_TEXT(width, "width") || !ASSERT_CHECK_TEXT(height, "height") ||
        !ASSERT_CHECK_TEXT(refreshRate, "refreshRate") ||
        !ASSERT_CHECK_TEXT(colorBits, "colorBits"))
        return false;
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdDisplayMode record = {};
    record.size = sizeof(record);
    record.type = DDI_CMD_DISPLAY_MODE;
    record.adapter = adapter;
    record.modeIndex = modeIndex;
    // The back end writes straight into the caller's variables, which is why the record is
    // executed at once and not queued.
    record.width = width;
    record.height = height;
    record.colorBits = colorBits;
    record.refreshRate = refreshRate;
    FGrExecute execute = GrDeviceExecuteFor(GrDeviceResolveInterface(interfaceId));
    return execute(0, sizeof(record), &record) == DDI_OK;
}
