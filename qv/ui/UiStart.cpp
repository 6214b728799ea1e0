// Bringing the UI up and down: the device with its display mode, the adapter warning, languages,
// fonts, forms and the start-up options, and the frame-rate limit. Main event context thread;
// the device handle is the shell's from UiInitialize to UiDestroy.
#include "qv/ui/UiShell.h"

#include <map>
#include <set>
#include <tuple>

#include "base/os/win32/OsWindow.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/map/Map.h"
#include "engine/model/Model.h"
#include "engine/model/amet/Amet.h"
#include "engine/model/mdlimpostor/MdlImpostor.h"
#include "engine/sound/Snd.h"
#include "qv/agentview/Av.h"
#include "qv/alert/Alert.h"
#include "qv/const/Const.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstTxtEmb.h"
#include "qv/mission/MissionCli.h"
#include "net/gamelib/GmLogin.h"
#include "net/services/Territory.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/Gm.h"

// Opens the graphics device, applies stored preferences and start-up settings to the engine, and
// later takes it all down. In UiInitialize, UiOpenDevice first finds a display mode that
// validates, then the adapter is checked, and then frames, languages, sound, fonts and forms are
// set up on the open device. Failure exits go through UiFail, which releases the device and posts
// the quit. s_device is set after the last of them, and UiDestroy reads it to know whether a
// device must be closed. UiCreateRoot needs the forms UiInitialize loaded. The main context
// reaches these calls through UiGetShell.
enum : uint32_t {
    UI_TEXTEMB_UNSUPPORTED_QUESTION = 56,
    UI_TEXTEMB_UNSUPPORTED_ADAPTER = 57,
    UI_TEXTEMB_DRIVER_ERROR = 58,
    UI_TEXTEMB_NO_DEVICE = 59,
};

// The alert boxes' links (URL ids).
constexpr uint32_t UI_URL_NO_DEVICE = 1;
constexpr uint32_t UI_URL_UNSUPPORTED_ADAPTER = 2;
constexpr uint32_t UI_URL_DRIVER_ERROR = 6;

// Capability bits 15, 22 and 23, which the no-shaders parameter takes away.
constexpr uint32_t UI_SHADER_RESTRICT_MASK = 0xc08000;
constexpr uint32_t UI_KEY_REMAP_COUNT = 117;
constexpr uint32_t UI_EFFECTS_FILE_ID = 206255;
constexpr uint32_t UI_FORMS_FILE_ID = 96337;
constexpr uint32_t UI_LANGUAGES = 11;   // the ids tried in turn when the stored one is refused
// Also stands for "no limit asked": a requested 0 becomes 400 before the other caps apply.
constexpr uint32_t UI_FRAME_RATE_MAX = 400;
constexpr uint32_t UI_FRAME_RATE_MIN = 15;
// Assumed when no device exists yet or the device reports a refresh rate of 0.
constexpr uint32_t UI_REFRESH_DEFAULT = 60;
// The stored size must be listed at this depth to be used; the fall-back modes bring their own
// depth.
constexpr uint32_t UI_FULLSCREEN_DEPTH = 24;
static const char16_t s_productName[] = u"Quelvane";

// Display adapters by PCI vendor and device id range (inclusive).
struct UiAdapterRange {
    uint32_t vendor, first, last;
};
// Checked before the remembered device id, so a match here warns at every start.
static const UiAdapterRange s_adaptersUnsupported[] = {
    {0x10de, 0x0020, 0x0020}, {0x10de, 0x0028, 0x002d}, {0x10de, 0x002e, 0x002f},
    {0x10de, 0x00a0, 0x00a0}, {0x5333, 0x8a26, 0x8a26}, {0x5333, 0x8d04, 0x8d04},
};
// An adapter from a vendor outside this list warns the first time its device id is seen.
static const uint32_t s_adapterVendorsKnown[] = {0x1002, 0x10de, 0x8086};
// Consulted only when the device id differs from the one the last start remembered.
static const UiAdapterRange s_adaptersUnsupportedFirstSeen[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4c59, 0x4c5a}, {0x1002, 0x4c57, 0x4c57},
    {0x1002, 0x5159, 0x515a}, {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157},
    {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712a}, {0x8086, 0x1132, 0x1132},
    {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10de, 0x0100, 0x010f}, {0x10de, 0x0110, 0x011f}, {0x10de, 0x0150, 0x015f},
};

// The fall-back modes tried in turn when neither the stored full-screen mode nor the window
// opens: {width, height, colour depth}.
static const uint32_t s_fallbackModes[][3] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// Null until UiInitialize has passed its last failure exit, and null again after UiDestroy.
static HGrDevice s_device;
static const UiContextHooks s_gameHooks = {GmContextCreate, GmContextDestroy, GmContextUpdate};

// Taking the table by reference lets the compiler deduce its length, so rows can be added without
// keeping a count. Both ends of a range match: vendor 0x10de with device 0x002b falls in 0x0028 to
// 0x002d and is listed.
template <size_t N>
static bool UiAdapterListed(const UiAdapterRange (&list)[N], uint32_t vendor, uint32_t device) {
    for (const UiAdapterRange& range : list) {
        if (range.vendor == vendor && device >= range.first && device <= range.last)
            return true;
    }
    return false;
}

// A device id the last start already saw warns only when it is in the always-unsupported list.
static bool UiAdapterNeedsWarning(uint32_t vendor, uint32_t device) {
    if (UiAdapterListed(s_adaptersUnsupported, vendor, device))
        return true;
    if (device == PrefGetValue(UI_PREF_VALUE_LAST_DEVICE))
        return false;
    // Stored before the player is asked, so the id counts as seen whatever the answer is. Vendor
    // 0x8086 with device 0x7125 lies in 0x7120 to 0x712a: it warns now, and the next start with
    // the same device returns false above.
    PrefSetValue(UI_PREF_VALUE_LAST_DEVICE, device);
    bool known = false;
    for (uint32_t known_vendor : s_adapterVendorsKnown)
        known = known || known_vendor == vendor;
    return !known || UiAdapterListed(s_adaptersUnsupportedFirstSeen, vendor, device);
}

// Setting a mode is only a request; the validation decides whether the device can run in it. After
// a failure the caller simply asks for the next candidate.
static bool UiSelectMode(HGrDevice device, uint32_t mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device) != 0;
}

// Refresh rates the adapter lists, by {width, height, depth}; only this function uses it.
using UiDisplayModeTable = std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::set<uint32_t>>;

// Tries the stored full-screen mode unless a window is wanted, then the window, then the fall-back
// modes, and stops at the first that validates. The handle goes to out before any mode is tried,
// so on failure the caller still holds a device to release, or null when none could be created.
static bool UiOpenDevice(HGrDevice* out, uint32_t safeDisplay) {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DEFAULT, 0, nullptr);
    *out = device;
    if (!device)
        return false;

    UiDisplayModeTable modes;
    uint32_t interfaceId = GrDeviceGetInterface(device);
    uint32_t width, height, depth, refresh;
    // The listing ends at the first index the device refuses. Several refresh rates of one size
    // and depth gather in one set, and duplicates collapse.
    for (uint32_t index = 0;
         GrDeviceGetDisplayMode(interfaceId, 0, index, &width, &height, &depth, &refresh); ++index)
        modes[{width, height, depth}].insert(refresh);

    // The variables that received the listing are reused from here on for the wanted full-screen
    // mode.
    width = PrefGetValue(UI_PREF_VALUE_SCREEN_SIZE_X);
    height = PrefGetValue(UI_PREF_VALUE_SCREEN_SIZE_Y);
    refresh = 0;
    auto listed = modes.find({width, height, UI_FULLSCREEN_DEPTH});
    // An unlisted size or the safe display setting gives 800 x 600 with refresh 0. The end test
    // comes first, so the branch below touches the entry only when there is one.
    if (listed == modes.end() || safeDisplay) {
        width = 800;
        height = 600;
    } else if (listed->second.count(PrefGetValue(UI_PREF_VALUE_REFRESH))) {
        // The stored rate is used only if the adapter lists it for exactly this size and depth;
        // otherwise refresh stays 0.
        refresh = PrefGetValue(UI_PREF_VALUE_REFRESH);
    }

    // Both modes are filled in before either is selected, so the window has its stored place and
    // size even when the full-screen attempt comes first.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X,
                          PrefGetValue(UI_PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y,
                          PrefGetValue(UI_PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH,
                          PrefGetValue(UI_PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT,
                          PrefGetValue(UI_PREF_VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, UI_FULLSCREEN_DEPTH);
    // These settings go to both modes alike, so switching between window and full screen does not
    // change them. The gamma preference serves the window too.
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED}) {
        GrDeviceSetModeMetric(device, mode, GR_METRIC_GAMMA,
                              PrefGetValue(UI_PREF_VALUE_FULLSCREEN_GAMMA));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_VSYNC,
                              PrefGetFlag(UI_PREF_FLAG_VERTICAL_SYNC));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_ANTIALIAS,
                              PrefGetEnumValue(UI_PREF_ENUM_MULTI_SAMPLE));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_SHADER_QUALITY,
                              PrefGetEnumValue(UI_PREF_ENUM_SHADER_QUALITY));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_FILTERING,
                              PrefGetValue(UI_PREF_VALUE_TEX_FILTER_MODE));
    }
    GrDeviceSetTitle(device, s_productName);

    bool windowed = PrefGetFlag(UI_PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED);
    // The MCE parameter forces the full-screen attempt even when a window is preferred. If that
    // mode does not validate, control falls through to the window.
    if ((ParamGetFlag(PARAM_FLAG_MCE) || !windowed) && UiSelectMode(device, GR_MODE_FULLSCREEN))
        return true;

    // A window that fills the screen is asked for once; from then on it is window state 2.
    if (PrefGetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN)) {
        PrefSetValue(UI_PREF_VALUE_SCREEN_BORDERLESS, 2);
        PrefSetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    // Read after the conversion above, so a window state of 2 set there already takes effect in
    // this start.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE,
                          PrefGetValue(UI_PREF_VALUE_SCREEN_BORDERLESS));
    if (UiSelectMode(device, GR_MODE_WINDOWED))
        return true;

    // The fall-back attempts drop antialiasing and the chosen refresh rate, which leaves fewer
    // demands that could make a mode fail.
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        GrDeviceSetModeMetric(device, mode, GR_METRIC_ANTIALIAS, 0);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    // Only the device's metrics change here; the stored screen size stays as the player left it.
    for (const uint32_t* fallback : s_fallbackModes) {
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, fallback[0]);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, fallback[1]);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, fallback[2]);
        if (UiSelectMode(device, GR_MODE_FULLSCREEN))
            return true;
    }
    return false;
}

// The device's shader capabilities without the mask's bits, in every mode.
static void UiRestrictShaders(HGrDevice device, uint32_t mask) {
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        uint32_t caps = GrDeviceGetModeMetric(device, mode, GR_METRIC_CAPS);
        // Clears the mask's bits and keeps the rest: caps 0xffffff with mask 0xc08000 become
        // 0x3f7fff.
        GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, caps & ~mask);
    }
}

// Accepts null for the case where no device could be created. The quit is only requested, so the
// caller must still return 0 itself.
static void UiFail(HGrDevice device) {
    if (device)
        HandleRelease(device);
    s_device = nullptr;
    EventQuit();
}

// Tells the player and asks for the quit, but leaves the device open; UiDestroy closes it during
// shut-down.
static void UiOnDriverError(const EvtHandlerHdr* hdr, const void* payload) {
    AlertShow(ConstTxtEmbGetString(UI_TEXTEMB_DRIVER_ERROR), UI_URL_DRIVER_ERROR);
    LogMsg(2, "Driver internal error encountered.");
    EventQuit();
}

// Use 0 is the text language and use 1 the audio language. When the stored id is refused, ids 0 to
// 10 are tried in order and the first accepted one wins; if all are refused, nothing is selected.
static void UiSelectLanguage(uint32_t stored, uint32_t use) {
    if (UiLanguageSelect(stored, use))
        return;
    for (uint32_t language = 0; language < UI_LANGUAGES; ++language) {
        if (UiLanguageSelect(language, use))
            return;
    }
}

static void UiRegisterFonts() {
    const ConstFontCharRange* ranges = ConstFontGetCharRanges();
    FrameFontRange charRanges[CONST_FONT_RANGES];
    for (uint32_t range = 0; range < CONST_FONT_RANGES; ++range)
        charRanges[range] = {ranges[range].first, ranges[range].last};
    for (uint32_t index = 0; index < CONST_FONTS; ++index) {
        const ConstFontData* font = ConstFontGetData(index);
        // The paths live for one pass of the font loop, and fileNames points into them, so the
        // registration has to happen inside the same pass.
        char16_t names[CONST_FONT_RANGES][3];
        const char16_t* fileNames[CONST_FONT_RANGES];
        for (uint32_t range = 0; range < CONST_FONT_RANGES; ++range) {
            // A range without a file id keeps a null name, which keeps the names lined up with
            // charRanges by index.
            fileNames[range] = nullptr;
            if (font->fileIds[range]) {
                BuildArchiveFilePath(font->fileIds[range], names[range]);
                fileNames[range] = names[range];
            }
        }
        uint32_t extents[2] = {font->height, font->height2};
        // The table's weight column is the interface scale step and its size step the height index.
        FrameFontRegister(font->face, font->weight, font->sizeStep, font->flag, extents,
                          CONST_FONT_RANGES, fileNames, charRanges);
    }
    for (uint32_t index = 0; index < CONST_TEXT_STYLES; ++index) {
        const ConstTextStyleData* style = ConstTextStyleGetData(index);
        // Packs an opaque ARGB colour: red 0x12, green 0x34 and blue 0x56 give 0xff123456.
        uint32_t color = 0xff000000 | (style->red << 16) | (style->green << 8) | style->blue;
        FrameTextStyleRegister(style->id, style->font, style->flags, color, style->name);
    }
}

// The caller's handle is cleared first and set only after the last failure exit, so a return of 0
// always comes with a null device.
uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings) {
    ASSERT(device && settings);
    *device = nullptr;
    // The hooks are installed before the context is created, so they are in place when
    // UiContextCreate runs.
    UiContextSetHooks(&s_gameHooks);
    UiErrorSetReauthDialogProc(ActDlgAuthProc);
    UiContextCreate();
    UiSetStartupSettings(*settings);

    HGrDevice opened = nullptr;
    if (!UiOpenDevice(&opened, settings->safeDisplay)) {
        AlertShow(ConstTxtEmbGetString(UI_TEXTEMB_NO_DEVICE), UI_URL_NO_DEVICE);
        UiFail(opened);
        return 0;
    }

    uint32_t deviceId = GrDeviceGetMetric(opened, GR_METRIC_DEVICE_ID);
    uint32_t vendorId = GrDeviceGetMetric(opened, GR_METRIC_VENDOR_ID);
    if (UiAdapterNeedsWarning(vendorId, deviceId)) {
        auto window = OsHwnd(GrDeviceGetWindow(opened));
        // The game's window is put out of the way while the question is on screen.
        OsWindowMinimize(window);
        if (!AlertAskYesNo(ConstTxtEmbGetString(UI_TEXTEMB_UNSUPPORTED_ADAPTER),
                           ConstTxtEmbGetString(UI_TEXTEMB_UNSUPPORTED_QUESTION),
                           UI_URL_UNSUPPORTED_ADAPTER)) {
            UiFail(opened);
            return 0;
        }
        OsWindowRestore(window);
        // The device is checked again because minimising and restoring its window can cost it its
        // display mode.
        if (!GrDeviceValidate(opened)) {
            UiFail(opened);
            return 0;
        }
    }

    // Registered after the last failure exit, so UiFail has no handler to remove; UiDestroy
    // unregisters it.
    EventRegisterHandler(EVENT_DEVICE_ERROR, UiOnDriverError, 0);
    GrDeviceSetCurrent(opened);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        UiRestrictShaders(opened, UI_SHADER_RESTRICT_MASK);
    FrameInitialize(opened);

    UiSelectLanguage(PrefGetValue(UI_PREF_VALUE_LANGUAGE), 0);
    // When audio follows text, the stored text id is used again rather than the one actually
    // selected. Should it be refused for audio as well, UiSelectLanguage searches anew for that
    // use.
    uint32_t districtLanguage = PrefGetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                                    ? PrefGetValue(UI_PREF_VALUE_LANGUAGE)
                                    : PrefGetValue(UI_PREF_VALUE_LANGUAGE_AUDIO);
    UiSelectLanguage(districtLanguage, 1);
    // Comes after both selections, so the string files are registered with the languages settled.
    UiLanguageRegisterStringFiles();

    FrameSetScale(int32_t(PrefGetEnumValue(UI_PREF_ENUM_UI_SCALE)));
    SndSetWindow(GrDeviceGetWindow(opened));
    s_device = opened;
    *device = opened;

    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowUi(0);
        AvOverlaysHide();
    }
    // The count describes the table passed beside it, so the two must change together.
    FrameKeySetRemapTable(UI_KEY_REMAP_COUNT, ConstKeyGetDefaultBindings());
    if (settings->postProcess)
        PostProcInitialize();
    MapSetPref(1, settings->mapPref1);
    MapSetPref(2, settings->mapPref2);
    // Any non-zero setting becomes 1.
    MapSetPref(3, settings->mapPref3 ? 1 : 0);
    // One call after the three preferences covers them all.
    MapApplyTerrainPrefs();
    GmCameraSetFov(float(PrefGetValue(UI_PREF_VALUE_CAMERA_FOV)));
    // The preference is a percentage: 150 gives a speed of 1.5. The field of view above is passed
    // on unscaled.
    GmCameraSetRotationSpeed(float(PrefGetValue(UI_PREF_VALUE_CAMERA_ROTATION_SPEED)) / 100.0f);
    AvPrefSet(0, settings->shadowPref);

    // Volumes are stored as percentages and handed over as fractions: 75 becomes 0.75. The number
    // in each settings field is the channel passed to SndSetVolume.
    SndSetMasterVolume(float(settings->masterVolume) / 100.0f);
    SndSetVolume(3, float(settings->volume3) / 100.0f);
    SndSetVolume(0, float(settings->volume0) / 100.0f);
    SndSetVolume(1, float(settings->volume1) / 100.0f);
    SndSetVolume(4, float(settings->volume4) / 100.0f);
    SndSetVolume(2, float(settings->volume2) / 100.0f);
    SndSetQuality(int32_t(settings->soundQuality));
    // The letters of the flag fields do not follow the order of these calls, so match them by
    // field name when changing this block.
    SndSetStereo(int32_t(settings->soundFlagB));
    SndSetHardware3d(int32_t(settings->soundFlagD));
    SndSetRoomEffects(int32_t(settings->soundFlagA));
    SndSetBackgroundSound(int32_t(settings->soundFlagC));

    // Set for both modes, so the texture detail survives a switch between window and full screen.
    GrDeviceSetModeMetric(opened, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL,
                          settings->deviceMetric13);
    GrDeviceSetModeMetric(opened, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL,
                          settings->deviceMetric13);
    ModelImpostorCreateSheets();
    MdlTexLoadEffectTables(UI_EFFECTS_FILE_ID, nullptr);

    UiRegisterFonts();

    char16_t forms[3];
    BuildArchiveFilePath(UI_FORMS_FILE_ID, forms);
    FrameLoadForms(forms);
    return 1;
}

// The screen form places "Root" against the screen: the frame system binds a form's entries to
// the children of the frame it is applied to.
void UiCreateRoot() {
    // Root has to exist before the form is applied, or the form's entry would find no child to
    // bind to.
    FrameCreate(0, 0, 0, UiRootProc, nullptr, u"Root");
    FrameApplyForm(0, u"SCREEN");
}

// Works from the users of the device down to the device itself: the error handler goes first, then
// sound, post-processing and impostors, then the frame system, then the handle, and the UI context
// last. Without an open device the frame system and the handle are skipped, and clearing s_device
// keeps a second call from releasing it twice.
void UiDestroy() {
    EventUnregisterHandler(EVENT_DEVICE_ERROR, UiOnDriverError);
    SndSetWindow(0);
    PostProcShutdown();
    ModelImpostorReleaseAll();
    if (s_device) {
        FrameShutdown();
        HandleRelease(s_device);
        s_device = nullptr;
    }
    UiContextDestroy();
}

// Combines the caller's wish, the fps parameter or the stored limit, and vertical sync into one
// rate. Requested 0 with stored limit 1 gives 400, then 30; at a 60 Hz refresh with vertical sync
// on, 30 is below 60 and stays the limit.
void UiSetFrameRateLimit(uint32_t requested) {
    uint32_t rate = requested ? requested : UI_FRAME_RATE_MAX;
    bool device = GrDeviceIsCreated();
    uint32_t refresh = device ? GrDeviceGetMetric(nullptr, GR_METRIC_DESKTOP_REFRESH) : 0;
    if (!refresh)
        refresh = UI_REFRESH_DEFAULT;

    bool clamp = true;
    // The parameter replaces the stored limit and can only lower the rate: 100 gives 100, 1000
    // leaves 400, and 5 is raised to 15 by the clamp below.
    if (uint32_t fps = ParamGetValue(PARAM_VALUE_FPS)) {
        rate = std::min(rate, fps);
    } else {
        switch (PrefGetEnumValue(UI_PREF_ENUM_FPS_LIMIT)) {
            case 1:
                // A caller's lower rate is kept: 20 stays 20, and 10 goes on to the clamp and
                // becomes 15.
                if (rate >= 30) {
                    rate = 30;
                    clamp = false;
                }
                break;
            case 2:
                if (rate >= 60) {
                    rate = 60;
                    clamp = false;
                }
                break;
            case 3:
                // Follows the desktop's refresh: a request of 400 at 144 Hz becomes 144.
                rate = std::min(rate, refresh);
                break;
            default:
                break;
        }
    }
    if (clamp) {
        if (rate == 0 || rate > UI_FRAME_RATE_MAX)
            rate = UI_FRAME_RATE_MAX;
        else if (rate < UI_FRAME_RATE_MIN)
            rate = UI_FRAME_RATE_MIN;
    }
    // With vertical sync the display paces the loop.
    if (device && rate >= refresh && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC))
        rate = 0;
    EventSetFrameRateLimit(rate);
}

namespace {

// Forwards to the global functions; the :: keeps each method from calling itself.
class CUiShellProgram final : public UiShellServices {
public:
    uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings) override {
        return ::UiInitialize(device, settings);
    }
    void UiCreateRoot() override { ::UiCreateRoot(); }
    void UiDestroy() override { ::UiDestroy(); }
    void UiSetFrameRateLimit(uint32_t requested) override { ::UiSetFrameRateLimit(requested); }
};

CUiShellProgram s_shellProgram;
// Holds the program's shell until UiSetShell installs another. An installed shell is not owned, so
// its creator must keep it alive until it is replaced.
TInterfaceSlot<UiShellServices> s_shell{s_shellProgram};

}   // namespace

UiShellServices& UiGetShell() {
    return s_shell.Get();
}

void UiSetShell(UiShellServices* shell) {
    s_shell.Set(shell);
}

// The district a character goes back to: the last one visited while its language still suits the
// territory, else the mission client's. Maps that only have international districts use those
// whenever the account may.
void UiGetPreferredDistrict(uint32_t mission, int32_t* preferredTerritory,
                            int32_t* preferredLanguage) {
    ASSERT(MISSIONS != mission);
    ASSERT(preferredTerritory);
    ASSERT(preferredLanguage);
    int32_t territory = int32_t(PrefGetValue(UI_PREF_VALUE_DISTRICT_LAST_TERRITORY));
    // A value above UI_LAST_TERRITORY counts as no territory. The stored one is tried first, then
    // the client's current one, then the account's.
    if (territory > UI_LAST_TERRITORY)
        territory = GcGetTerritory();
    if (territory > UI_LAST_TERRITORY)
        territory = int32_t(GcGetAccountTerritory());
    const int32_t last = int32_t(PrefGetValue(UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE));
    int32_t language;
    // The last language is kept only when the territory hands it back unchanged; a different
    // answer means the territory does not offer it.
    if (last < UI_DISTRICT_LANGUAGES && last == TerritoryGetDistrictLanguage(territory, last))
        language = last;
    else
        language =
            TerritoryGetDistrictLanguage(territory, int32_t(MissionCliGetDistrictLanguage()));
    // The mission may have no client data, in which case the choice made so far stands.
    const ConstMissionClientData* data = ConstMissionGetClientData(mission);
    if (data && data->type == UI_MAP_KIND_INTERNATIONAL_ONLY &&
        TerritoryCanJoin(int32_t(GcGetAccountTerritory()), UI_TERRITORY_INTERNATIONAL)) {
        territory = UI_TERRITORY_INTERNATIONAL;
        // The language was chosen for the previous territory, so it is matched again against the
        // international one.
        language = TerritoryGetDistrictLanguage(UI_TERRITORY_INTERNATIONAL, language);
    }
    *preferredTerritory = territory;
    *preferredLanguage = language;
}
