// The software device's process-wide test state: the configuration, the call log, injected
// results, the device filter and the pacing of Present, all under one lock (tests may set them
// from any thread).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/d3d9/Soft9Int.h"

// Tests and the device meet here through one function-local static: setters store what a test
// wants, and the device's calls ask for it as they run. Soft9Injected hands out queued results one
// call at a time, and Soft9Note records a call and passes its result back. Settings are read as
// copies, so a caller goes on with a snapshot once the lock is released. The live-object count,
// the frames-drawn flag and the unseen-read count are atomics that do without the lock.
// Soft9Configure clears injections, filters and pacing, so those have to be set after it.
struct CSoft9Injection {
    HRESULT result;
    uint32_t times;
};

struct ISoft9Hooks {
    // Not recursive: a function holding it must not call another one here that takes it.
    std::mutex lock;
    // Soft9DefaultConfig runs while the static of Soft9Hooks is being constructed, so it must not
    // call Soft9Hooks itself.
    Soft9Config config = Soft9DefaultConfig();
    // Looked up by the method's name as it stands, on every call of the device's: no copy of it.
    std::map<std::string, std::deque<CSoft9Injection>, std::less<>> injections;
    std::function<bool(uint32_t, const D3DPRESENT_PARAMETERS&)> filter;
    std::function<bool(const uint32_t*)> vertexShaderFilter;
    bool scramble = false;
    Soft9PresentPacing pacing;
    bool logOn = false;
    std::vector<Soft9Call> log;
    // Atomic, so objects can be counted as they are made and destroyed without taking the lock.
    std::atomic<int32_t> liveObjects{0};
};

static ISoft9Hooks& Soft9Hooks() {
    static ISoft9Hooks s_hooks;
    return s_hooks;
}

Soft9Adapter Soft9DefaultAdapter() {
    Soft9Adapter adapter;
    adapter.identifier = {};
    snprintf(adapter.identifier.Driver, sizeof(adapter.identifier.Driver), "soft9.drv");
    snprintf(adapter.identifier.Description, sizeof(adapter.identifier.Description),
             "Quelvane Software Device");
    adapter.identifier.DriverVersion = 0x0006000E000A1770ull;   // 6.14.10.6000
    adapter.identifier.VendorId = 0x5153;
    adapter.identifier.DeviceId = 0x0009;
    // Zeroes every cap first, so whatever is not set below reads as 0.
    adapter.caps = {};
    adapter.caps.DeviceType = D3DDEVTYPE_HAL;
    adapter.caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    adapter.caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    adapter.caps.TextureCaps = 0;
    adapter.caps.TextureFilterCaps =
        D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    adapter.caps.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    adapter.caps.MaxTextureWidth = 4096;
    adapter.caps.MaxTextureHeight = 4096;
    adapter.caps.MaxAnisotropy = 16;
    adapter.caps.MaxUserClipPlanes = 6;
    adapter.caps.MaxTextureBlendStages = 8;
    adapter.caps.MaxSimultaneousTextures = 8;
    // The high word marks a vertex shader and the low bytes give the version: 0x0101 is 1.1. The
    // pixel shader version below has 0xFFFF as its mark.
    adapter.caps.VertexShaderVersion = 0xFFFE0101;
    adapter.caps.MaxVertexShaderConst = 256;
    adapter.caps.PixelShaderVersion = 0xFFFF0101;
    adapter.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Five sizes at two rates give ten modes, the desktop's 1024x768 at 60 among them. The first
    // entry spells out std::pair because the list's type is deduced from it; the bare braces alone
    // would not compile.
    for (auto [width, height] :
         {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}, {1600u, 1200u}})
        for (uint32_t refresh : {60u, 75u})
            adapter.modes.push_back({width, height, refresh, D3DFMT_X8R8G8B8});
    adapter.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,
                              D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_R32F,     D3DFMT_A8L8,
                              D3DFMT_A4L4,     D3DFMT_L8,       D3DFMT_A8,       D3DFMT_V8U8,
                              D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,
                              D3DFMT_DXT5};
    adapter.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                   D3DFMT_A4R4G4B4};
    adapter.depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    adapter.multiSampleTypes = {2, 4};
    return adapter;
}

Soft9Config Soft9DefaultConfig() {
    Soft9Config config;
    config.adapters.push_back(Soft9DefaultAdapter());
    return config;
}

// Resets under a single hold of the lock, so no other thread sees the new configuration with old
// injections or filters. The log is emptied but stays on or off as it was, and the live-object
// count, the frames-drawn flag and the unseen-read count keep their values.
void Soft9Configure(const Soft9Config& config) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.config = config;
    hooks.injections.clear();
    hooks.filter = nullptr;
    hooks.vertexShaderFilter = nullptr;
    hooks.scramble = false;
    hooks.pacing = {};
    hooks.log.clear();
}

Soft9Config Soft9CurrentConfig() {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    return hooks.config;
}

void Soft9Inject(const char* method, HRESULT result, uint32_t times) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    // A count of 0 must not be queued: the decrement in Soft9Injected would wrap it to 4294967295
    // and the result would hardly ever run out.
    if (times)
        hooks.injections[method].push_back({result, times});
}

// Uses up one injected call, oldest injection first. With A queued for 2 calls and then B for 1,
// four calls get A, A, B and D3D_OK.
HRESULT Soft9Injected(const char* method) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    auto found = hooks.injections.find(std::string_view(method));
    // A method whose injections have run out keeps its empty queue in the map, so being found is
    // not enough.
    if (found == hooks.injections.end() || found->second.empty())
        return D3D_OK;
    CSoft9Injection& next = found->second.front();
    // Copied before the pop, which destroys the entry that next refers to.
    HRESULT result = next.result;
    if (!--next.times)
        found->second.pop_front();
    return result;
}

void Soft9SetVertexShaderFilter(std::function<bool(const uint32_t*)> filter) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.vertexShaderFilter = std::move(filter);
}

// No filter allows every shader; with one set, an answer of true refuses the shader.
bool Soft9VertexShaderAllowed(const uint32_t* tokens) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::function<bool(const uint32_t*)> filter;
    {
        std::lock_guard<std::mutex> hold(hooks.lock);
        // The copy lets the filter run with the lock released, so it may call these functions
        // itself, and it stays alive if another thread replaces it meanwhile.
        filter = hooks.vertexShaderFilter;
    }
    return !filter || !filter(tokens);
}

void Soft9SetDeviceFilter(std::function<bool(uint32_t, const D3DPRESENT_PARAMETERS&)> filter) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.filter = std::move(filter);
}

// As with vertex shaders, true from the filter refuses the device, and it is called on a copy
// outside the lock.
bool Soft9DeviceAllowed(uint32_t behaviour, const D3DPRESENT_PARAMETERS& params) {
    std::function<bool(uint32_t, const D3DPRESENT_PARAMETERS&)> filter;
    std::function<bool(const uint32_t*)> vertexShaderFilter;
    {
        ISoft9Hooks& hooks = Soft9Hooks();
        std::lock_guard<std::mutex> hold(hooks.lock);
        filter = hooks.filter;
    }
    return !filter || !filter(behaviour, params);
}

void Soft9SetScrambleDiscard(bool on) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.scramble = on;
}

bool Soft9ScrambleDiscard() {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    return hooks.scramble;
}

static std::atomic<bool> s_soft9FramesDrawn{true};
static std::atomic<uint64_t> s_soft9UnseenReads{0};

void Soft9SetFramesDrawn(bool on) {
    s_soft9FramesDrawn = on;
}

bool Soft9FramesDrawn() {
    return s_soft9FramesDrawn;
}

void Soft9NoteUnseenRead() {
    ++s_soft9UnseenReads;
}

uint64_t Soft9UnseenReads() {
    return s_soft9UnseenReads;
}

void Soft9SetFrameTarget(IDirect3DSurface9* surface, bool on) {
    // The cast is unchecked, so the surface must be one of the software device's own. Null stays
    // null and is ignored, as is a surface without render target usage.
    auto* soft = static_cast<CSoft9Surface*>(surface);
    if (soft && (soft->m_usage & D3DUSAGE_RENDERTARGET))
        soft->m_frameTarget = on;
}

void Soft9SetPresentPacing(Soft9PresentPacing pacing) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.pacing = std::move(pacing);
}

// Fills the empty functions in the copy only; the stored pacing keeps them empty, so a test may
// replace just some of the three.
Soft9PresentPacing Soft9CurrentPacing() {
    Soft9PresentPacing pacing;
    {
        ISoft9Hooks& hooks = Soft9Hooks();
        std::lock_guard<std::mutex> hold(hooks.lock);
        pacing = hooks.pacing;
    }
    using Clock = std::chrono::steady_clock;
    if (!pacing.now)
        pacing.now = [] {
            // Nanoseconds since the steady clock's epoch, the same scale the default sleepUntil
            // takes, so a time from now plus an interval is a valid deadline.
            return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                       Clock::now().time_since_epoch())
                .count();
        };
    if (!pacing.sleepUntil)
        pacing.sleepUntil = [](uint64_t ns) {
            // The clock's own tick may differ from a nanosecond, hence the conversion back to its
            // duration.
            std::this_thread::sleep_until(Clock::time_point(
                std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns))));
        };
    if (!pacing.shown)
        pacing.shown = Win32WindowHasDisplay;
    return pacing;
}

// Empties the log when switching off as well as on, so entries still wanted must be taken first.
void Soft9LogEnable(bool on) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    hooks.logOn = on;
    hooks.log.clear();
}

HRESULT Soft9Note(const char* method, HRESULT result, const char* format, ...) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    // Leaves before any formatting, so a call costs little more than the lock while the log is
    // off.
    if (!hooks.logOn)
        return result;
    char args[160];
    va_list list;
    va_start(list, format);
    // Longer arguments are cut to 159 characters and the terminator.
    vsnprintf(args, sizeof(args), format, list);
    va_end(list);
    hooks.log.push_back({method, args, result});
    return result;
}

std::vector<Soft9Call> Soft9LogTake() {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    std::vector<Soft9Call> taken;
    // The swap empties the log without copying its entries; logging stays as it was.
    taken.swap(hooks.log);
    return taken;
}

// Counts only what the log holds now: calls already taken or cleared are not included.
uint32_t Soft9LogCount(const char* method) {
    ISoft9Hooks& hooks = Soft9Hooks();
    std::lock_guard<std::mutex> hold(hooks.lock);
    uint32_t count = 0;
    for (const Soft9Call& call : hooks.log)
        count += call.method == method;
    return count;
}

// Textures and shaders add 1 in their constructors and take it back in their destructors.
void Soft9CountObject(int32_t delta) {
    Soft9Hooks().liveObjects += delta;
}

uint32_t Soft9DeviceLiveObjects() {
    return (uint32_t)Soft9Hooks().liveObjects.load();
}

bool Soft9LibraryPresent() {
    // Copies the whole configuration to read one field, since a reference into it would outlive
    // the lock; the two functions below do the same.
    return !Soft9CurrentConfig().libraryMissing;
}

std::u16string Soft9DiagnosticDisplayMemory() {
    return Soft9CurrentConfig().diagnosticMemory;
}

uint32_t Soft9DirectDrawVideoMemory() {
    return Soft9CurrentConfig().directDrawMemory;
}
