// Water and Shore chunks: the first input byte picks the chunk (even: Water, odd: Shore), the rest
// is its body, read with a fixed list of names (two noise names; one shore texture, so any other
// index is past the list). A shore that loads is walked with the camera over every cell of its
// map and beyond, which builds the strips of every chain (materials and geometry on a headless
// software device of its own, as the map has one), then destroyed before the next input.
#include <cstdint>
#include <vector>

#include "engine/gr/GrDevice.h"
#include "engine/map/Map.h"
#include "engine/map/shore/Shore.h"
#include "engine/map/water/Water.h"
#include "fuzz/FuzzUtil.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Window.h"

static const RectF s_rect = {-6144, -6144, 6144, 6144};

// A small headless software device for one input: the shore's materials and geometry need one,
// and closing it each time leaves nothing for the leak check.
static HGrDevice FuzzOpenDevice() {
    Win32WindowSetHeadless(true);
    Soft9Configure(Soft9DefaultConfig());
    Soft9LogEnable(false);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device)
        __builtin_trap();
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 64);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 64);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(device) != 1)
        __builtin_trap();
    return device;
}

static void FuzzWater(const std::vector<uint8_t>& body) {
    static const char16_t s_names[] = u"noise0\0noise1\0";
    Water* water = WaterLoad(uint32_t(body.size()), body.data(), s_names);
    if (WaterGetReflectQuality(water) > 1)
        __builtin_trap();   // low or high, nothing else
    WaterDestroy(water);
}

static void FuzzShore(const std::vector<uint8_t>& body) {
    static const char16_t s_names[] = u"foam\0";
    Shore* shore = ShoreLoad(s_rect, uint32_t(body.size()), body.data(), s_names);
    if (!shore)
        return;
    const HGrDevice device = FuzzOpenDevice();
    for (float y = s_rect.y0 - SHORE_CELL; y <= s_rect.y1 + SHORE_CELL; y += SHORE_CELL)
        for (float x = s_rect.x0 - SHORE_CELL; x <= s_rect.x1 + SHORE_CELL; x += SHORE_CELL)
            ShoreUpdate(shore, 0.25f, 10, {x, y, -500});
    TArray<HHandle> models;
    ShoreCollectModels(shore, &models);
    ShoreDestroy(shore);
    GrDeviceFlush(device);
    HandleRelease(device);
}

extern "C" int QV_FUZZ_ENTRY(watershore)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), MapVisInitGrids(), true);
    (void)s_setUp;
    CFuzzInput input(data, size);
    const bool shore = input.U8() & 1;
    const std::vector<uint8_t> body = input.Rest();
    if (shore)
        FuzzShore(body);
    else
        FuzzWater(body);
    return 0;
}
