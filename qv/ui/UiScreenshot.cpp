// Screenshots: a two-step bracket around one drawn frame. Begin saves and raises the detail
// settings and hides the cursor (and the interface when asked); Take, run once that frame is
// drawn, writes the file and restores every saved setting in the reverse order.
#include "qv/ui/UiScreenshot.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Path.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "engine/model/Model.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/chat/Ct.h"
#include "qv/comm/CommCli.h"
#include "qv/param/Param.h"

namespace {

constexpr uint32_t UI_SHOT_PATH_CHARS = 260;
constexpr uint32_t UI_SHOT_COMM_TYPE = 10;
constexpr uint32_t UI_SHOT_STRING_SAVED = 1862;   // parameter 7: the path
constexpr uint32_t UI_SHOT_STRING_FAILED = 1863;
// The detail a shot is taken at: terrain and reflections at their best, shadows at least 3, no
// texture reduction.
constexpr uint32_t UI_SHOT_MAP_DETAIL = 3;
constexpr uint32_t UI_SHOT_SHADOW_DETAIL = 3;
constexpr uint32_t UI_SHOT_SHADOW_PREF = 0;

// Process-wide: one shot at a time, on the main event context's thread.
struct CShotState {
    bool waitComplete = false;
    bool interfaceHidden = false;
    uint32_t mapReflections = 0;
    uint32_t mapTerrain = 0;
    uint32_t shadows = 0;
    uint32_t textureDetail[GR_MODES] = {};
};
CShotState s_shot;

HGrDevice UiScreenshotDevice() {
    return EventGrGetDevice();
}

void UiScreenshotSetTextureDetail(const uint32_t (&values)[GR_MODES]) {
    HGrDevice device = UiScreenshotDevice();
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        GrDeviceSetModeMetric(device, mode, GR_METRIC_TEXTURE_DETAIL, values[mode]);
}

}   // namespace

uint32_t UiScreenshotBegin(uint32_t withInterface) {
    if (s_shot.waitComplete)
        return 0;
    s_shot.interfaceHidden = !withInterface;
    if (s_shot.interfaceHidden) {
        FrameShowUi(0);
        AvOverlaysHide();
    }
    FrameShowCursor(0);
    ModelDisableImpostors(1);
    s_shot.mapReflections = MapGetPref(MAP_PREF_REFLECTIONS);
    s_shot.mapTerrain = MapGetPref(MAP_PREF_TEX_QUALITY);
    s_shot.shadows = AvPrefGet(UI_SHOT_SHADOW_PREF);
    HGrDevice device = UiScreenshotDevice();
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        s_shot.textureDetail[mode] = GrDeviceGetModeMetric(device, mode, GR_METRIC_TEXTURE_DETAIL);
    MapSetPref(MAP_PREF_TEX_QUALITY, UI_SHOT_MAP_DETAIL);
    MapSetPref(MAP_PREF_REFLECTIONS, UI_SHOT_MAP_DETAIL);
    if (s_shot.shadows < UI_SHOT_SHADOW_DETAIL)
        AvPrefSet(UI_SHOT_SHADOW_PREF, UI_SHOT_SHADOW_DETAIL);
    UiScreenshotSetTextureDetail({});
    MapApplyTerrainPrefs();
    s_shot.waitComplete = true;
    return 1;
}

void UiScreenshotTake() {
    ASSERT_TEXT(s_shot.waitComplete, "s_waitComplete");
    char16_t path[UI_SHOT_PATH_CHARS];
    if (!UiScreenshotNextName(UI_SHOT_PATH_CHARS, path)) {
        CommCliDisplayText(UI_SHOT_COMM_TYPE, TextEncode(UI_SHOT_STRING_FAILED));
    } else if (UiScreenshotWrite(UI_SHOT_PATH_CHARS, path)) {
        CommCliDisplayText(UI_SHOT_COMM_TYPE, TextEncodeParams(UI_SHOT_STRING_SAVED, 7, path, 0));
    } else {
        // Nothing was written: the player is told so, never that a file was saved.
        CommCliDisplayText(UI_SHOT_COMM_TYPE, TextEncode(UI_SHOT_STRING_FAILED));
    }
    if (s_shot.interfaceHidden) {
        FrameShowUi(1);
        AvOverlaysShow();
        s_shot.interfaceHidden = false;
    }
    FrameShowCursor(1);
    ModelDisableImpostors(0);
    MapSetPref(MAP_PREF_TEX_QUALITY, s_shot.mapTerrain);
    MapSetPref(MAP_PREF_REFLECTIONS, s_shot.mapReflections);
    AvPrefSet(UI_SHOT_SHADOW_PREF, s_shot.shadows);
    UiScreenshotSetTextureDetail(s_shot.textureDetail);
    MapApplyTerrainPrefs();
    s_shot.waitComplete = false;
}

uint32_t UiScreenshotNextName(uint32_t chars, char16_t* path) {
    return CtNumberedFileGetPath(u"Screens", u"qv???.???", u".jpg", path, chars) == CT_DUMP_PATH_OK;
}

uint32_t UiScreenshotWrite(uint32_t chars, char16_t* path) {
    HGrDevice device = UiScreenshotDevice();
    const Coord2u dims = {GrDeviceGetMetric(device, GR_METRIC_WIDTH),
                          GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
    if (!dims.x || !dims.y)
        return 0;
    uint8_t** srcBits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    ASSERT_TEXT(srcBits && srcBits[0], "srcBits[0]");
    // A frame the back end could not read back would be saved black: nothing is written.
    if (!GrDeviceCaptureFrame(device, GR_FORMAT_ARGB_8888, dims, srcBits[0])) {
        GrImageFree(srcBits);
        return 0;
    }
    if (!ParamGetFlag(PARAM_FLAG_BMP) &&
        GrImageWriteFile(path, srcBits, nullptr, GR_FORMAT_XRGB_8888, dims, 1)) {
        GrImageFree(srcBits);
        return 1;
    }
    PathReplaceExt(path, path, u".bmp", chars);
    uint8_t** dstBits = GrImageAlloc(GR_FORMAT_RGB_888, dims, 1, nullptr);
    ASSERT_TEXT(dstBits && dstBits[0], "dstBits[0]");
    GrImageBlt(dstBits, nullptr, GR_FORMAT_RGB_888, srcBits, nullptr, GR_FORMAT_ARGB_8888, dims, 1,
               0);
    const int written = GrImageWriteFile(path, dstBits, nullptr, GR_FORMAT_RGB_888, dims, 1);
    GrImageFree(dstBits);
    GrImageFree(srcBits);
    return written ? 1 : 0;
}
