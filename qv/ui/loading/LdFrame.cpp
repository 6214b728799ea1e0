/*
 * Runs the loading screen as one frame procedure over a single static state. Creation caps the
 * frame rate, builds the background, starts the download tracker's display and adds the widgets.
 * Each tick then polls the tracker and refreshes the server address, bar and texts, while layout
 * places the bar, its two texts and the strip. The done message stops the updates and starts a
 * fade that ends by destroying the frame, and destruction restores the frame rate and ends the
 * tracker's display. Creation and destruction must therefore pair, with one screen alive at a
 * time.
 */
#include <algorithm>
#include <iterator>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Time.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlProgress.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/Map.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/loading/Ld.h"

namespace {

enum : uint32_t {
    LD_ART_STRIP = 205453,
    LD_PICTURE_DEFAULT = 134761,
    // Stands in for the files-left line while the tracker gives no count.
    LD_TEXT_EMPTY = 1,
    LD_TEXT_WAITING = 680,
    LD_TEXT_KILOBYTES = 681,
    LD_TEXT_MEGABYTES = 682,
    LD_TEXT_DECOMPRESSING = 683,
    LD_TEXT_LOADING = 684,
    LD_TEXT_FAILED = 685,
    LD_TEXT_FILES_LEFT = 686,
};

// The tracker's states.
enum : uint32_t {
    // A state outside these five trips the assertion in LdStatusText.
    LD_STATE_IDLE = 0,
    LD_STATE_DOWNLOADING = 2,
    LD_STATE_DECOMPRESSING = 3,
    LD_STATE_COMPLETE = 4,
    LD_STATE_FAILED = 5,
};

// Looked up with a one-based index by LdPictureFileId, so the order matters and new entries belong
// at the end: index 1 is 134767 and index 26 is 369352.
const uint32_t s_pictures[] = {134767, 134771, 134773, 134769, 134763, 134775, 134765,
                               164522, 164516, 164520, 164518, 205497, 205495, 205491,
                               205493, 205499, 283969, 283975, 283971, 283973, 293929,
                               337363, 337357, 337361, 337359, 369352};

constexpr uint32_t LD_METRIC_FRAME_RATE = GR_METRIC_MAX_FPS;
constexpr uint32_t LD_FRAME_RATE = 60;
// Shortest time between two refreshes of the bar and its texts; the server address is not held
// back by it.
constexpr uint32_t LD_UPDATE_MS = 100;
constexpr uint32_t LD_CAPTURE_MAX = 1024;
constexpr float LD_FADE_SECONDS = 1.5f;
// The frame destroys itself when the fade ends, and that runs LdDestroy.
constexpr uint32_t LD_FADE_FLAGS = FRAME_FADE_DESTROY_AT_END;
constexpr float LD_STRIP_HEIGHT = 0.13020833f;   // 100 of 768
constexpr float LD_BAR_WIDTH = 0.8f;
constexpr float LD_TEXT_GAP = 4;

constexpr uint32_t LD_SERVER_COLOR = 0xFF7F7F7F;
constexpr int32_t LD_SERVER_TEXT_STYLE = 2;
constexpr uint32_t LD_MAP_NAME_STYLES = 0x24000;
constexpr int32_t LD_MAP_NAME_TEXT_STYLE = 8;
constexpr uint32_t LD_MAP_NAME_COLOR = 0xFFFFFFFF;
constexpr uint32_t LD_PROGRESS_STYLES = 0x2100;
constexpr uint32_t LD_PROGRESS_SKIN = 1;
constexpr uint32_t LD_STATUS_STYLES = 0x80100;
constexpr uint32_t LD_FILES_LEFT_STYLES = 0x8100;
constexpr uint32_t LD_FONT_FLAGS = 8;
constexpr uint32_t LD_BACKGROUND_STYLES = 0x2080;
constexpr uint32_t LD_BANNER_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t LD_STRIP_STYLES = 0x100;
constexpr uint32_t LD_LAYER = 0;

constexpr uint32_t LD_ART_FLAGS = 48;
constexpr uint32_t LD_PICTURE_FLAGS = 16;
constexpr uint32_t LD_STRIP_TEX_OP = 7;
constexpr uint32_t LD_STRIP_TEX_ARGS = 274;
constexpr uint32_t LD_MATERIAL_FLAGS = 992;
constexpr float LD_FIELD_OF_VIEW = 1.308997f;   // 75 degrees
constexpr float LD_FAR = 48000;

// The one loading screen's state.
struct LdState {
    // 0 or 1: raised by LdCreate and lowered by LdDestroy, both of which assert it.
    uint32_t count;
    FrameId frameId;
    // Set by LD_MSG_DONE; from then on LdUpdate does nothing, so the screen fades out with its
    // last contents.
    uint32_t done;
    uint32_t mapId;
    uint32_t savedFrameRate;
    // The tracker's counter at the last refresh; an equal counter means there is nothing new to
    // show.
    uint32_t lastCounter;
    uint32_t lastUpdateMs;
};
LdState s_ld;

// An id the server sent that names no map has no row: no name, the default picture.
const ConstMissionClientData* LdMapRow(uint32_t mapId) {
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

FrameId LdCreateChild(FrameId frame, uint32_t code, uint32_t styles, FFrameProc proc,
                      const void* createParam, const char16_t* name, int32_t depth) {
    // FrameCreate takes a non-const pointer, hence the cast; callers pass null, text or a
    // structure they may keep on the stack.
    FrameId child = FrameCreate(frame, styles, code, proc, const_cast<void*>(createParam), name);
    FrameSetDepth(child, depth);
    return child;
}

void LdSetTextColor(FrameId text, uint32_t color) {
    FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

// The rendered map, read back and scaled into a texture; null when the device cannot read back.
HGrTexture LdRenderMap(CtlImgImage* image) {
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A null result sends LdBuildBackground to the stored picture. The size test also keeps a zero
    // height out of the aspect ratio's division below.
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS) || !width || !height)
        return nullptr;

    Vector3 eye, target;
    MapGetPreviewCamera(&eye, &target);
    const Vector3 up = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, LD_FIELD_OF_VIEW, LD_FAR,
                           float(width) / float(height), GR_PERSPECTIVE_DIAGONAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // Paired with AvOverlaysShow near the end; a return added in between would leave the overlays
    // hidden.
    AvOverlaysHide();
    MapRenderView(eye, target, up);
    GrDeviceFlush(nullptr);

    const Coord2u captured = {width, height};
    uint8_t** capture = GrImageAlloc(GR_FORMAT_ARGB_8888, captured, 1, nullptr);
    GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB_8888, captured, capture[0]);
    // The capture is stretched to fit the texture, so 1280 by 720 becomes 1024 by 1024. The image
    // still carries the captured width and height, which keep the original proportions.
    const Coord2u dims = LdCaptureTextureDims(captured);
    uint8_t** scaled = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    GrImageScale({scaled, nullptr, GR_FORMAT_ARGB_8888, dims, capture, nullptr, GR_FORMAT_ARGB_8888,
                  captured, 1.0f});
    HGrTexture texture = GrTextureCreate({scaled, GR_FORMAT_ARGB_8888, dims, 1, LD_ART_FLAGS});
    GrImageFree(capture);
    GrImageFree(scaled);
    AvOverlaysShow();
    *image = {nullptr, 1, 1, 0, 0, float(width), float(height)};
    return texture;
}

void LdBuildBackground(FrameId frame, uint32_t sameMap) {
    // The child code is reused, so an earlier background has to go before the new one is created.
    if (FrameId old = FrameGetChild(frame, LD_CHILD_BACKGROUND))
        FrameDestroy(old);
    // Depth -1 is the lowest used here; the other children have depths 0 to 2.
    FrameId background = LdCreateChild(frame, LD_CHILD_BACKGROUND, LD_BACKGROUND_STYLES, CtlImgProc,
                                       nullptr, nullptr, -1);
    FrameSetUiElement(background, 0);

    CtlImgImage image = {};
    HGrTexture texture = nullptr;
    // A rendering needs the entered map to be loaded already, which sameMap promises and the
    // assertion checks.
    if (s_ld.mapId != LD_MAP_NO_RENDER && sameMap) {
        ASSERT_TEXT(MapIsCreated(), "MapIsCreated()");
        texture = LdRenderMap(&image);
    }
    // Reached for a new map, for the excluded map and when rendering gave nothing. Without a map
    // row the index is 0, which selects the default picture.
    if (!texture) {
        const ConstMissionClientData* row = LdMapRow(s_ld.mapId);
        texture = GrTextureCreateFromFile(
            UiArtPath(LdPictureFileId(row ? row->loadingPicture : 0)).path, LD_PICTURE_FLAGS);
        // Read as scale and then offset, the numbers inset the picture by half a texel of a 1024
        // by 512 texture: horizontally from 0.5/1024 to 1 - 0.5/1024. This keeps filtering off the
        // edges.
        image = {nullptr, 1 - 1.0f / 1024, 1 - 1.0f / 512, 0.5f / 1024, 0.5f / 512, 1024, 768};
    }

    const uint32_t bufferOp[] = {7}, stageCount[] = {1}, args[] = {9};
    const uint32_t colorOp[] = {0}, alphaOp[] = {0}, texFlags[] = {132626};
    const HGrTexture textures[] = {texture};
    image.material =
        GrMaterialCreatePasses(1, bufferOp, stageCount, 1, args, textures, colorOp, alphaOp,
                               texFlags, nullptr, nullptr, LD_MATERIAL_FLAGS, 0);
    // Drops this function's own reference once the material has been built from the texture; the
    // texture may be null here.
    if (texture)
        HandleRelease(texture);
    ASSERT_TEXT(image.material && GrDeviceValidateMaterial(nullptr, image.material),
                "GrDeviceValidateMaterial(NULL, img.material)");
    FrameMsgSend(background, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    // Released only after the message has handed the image to the control, which has to hold its
    // own reference by then.
    HandleRelease(image.material);
}

// The banner across the screen, drawn for the frame's own size.
uint32_t LdBannerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The layers are a bit mask, so layer 0 is bit 1. The banner is built again from the
            // current client size whenever that bit is set.
            if (params->layers & (1u << LD_LAYER)) {
                HGrModel banner = UiArtBuildBanner(&params->clientSize);
                FrameContentAddModels(hdr->frameId, 1, &banner, LD_LAYER);
                HandleRelease(banner);
            }
            return 0;
        }
        default:
            return FrameDefProc(hdr, payload, out);
    }
}

void LdBuildWidgets(FrameId frame) {
    const ConstMissionClientData* row = LdMapRow(s_ld.mapId);
    // The name stays null for a map without a row or with text id 0, and the control is then
    // created without text.
    const char16_t* name = row && row->nameTextId ? TextEncode(row->nameTextId) : nullptr;
    FrameId mapName = LdCreateChild(frame, LD_CHILD_MAP_NAME, LD_MAP_NAME_STYLES, CtlTextProc, name,
                                    u"Mission", 1);
    FrameSetTextStyle(mapName, LD_MAP_NAME_TEXT_STYLE);
    LdSetTextColor(mapName, LD_MAP_NAME_COLOR);

    FrameId progress = LdCreateChild(frame, LD_CHILD_PROGRESS, LD_PROGRESS_STYLES,
                                     UiCtlProgressActionProc, nullptr, nullptr, 1);
    FrameMsgSend(progress, UI_PROGRESS_ACTION_MSG_SKIN, FrameMsgWord(LD_PROGRESS_SKIN), nullptr);

    // Both lines start with the waiting text and keep it until LdUpdate first gets past its time
    // and counter checks.
    for (uint32_t code : {LD_CHILD_STATUS, LD_CHILD_FILES_LEFT}) {
        FrameId text = LdCreateChild(
            frame, code, code == LD_CHILD_STATUS ? LD_STATUS_STYLES : LD_FILES_LEFT_STYLES,
            CtlTextProc, TextEncode(LD_TEXT_WAITING), nullptr, 1);
        FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(LD_FONT_FLAGS), nullptr);
    }

    LdCreateChild(frame, LD_CHILD_BANNER, LD_BANNER_STYLES, LdBannerProc, nullptr, nullptr, 0);

    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(LD_ART_STRIP).path, LD_ART_FLAGS);
    HGrMaterial material = GrMaterialCreate(1, &texture, &LD_STRIP_TEX_OP, &LD_STRIP_TEX_ARGS,
                                            nullptr, nullptr, LD_MATERIAL_FLAGS, 0);
    HandleRelease(texture);
    CtlImgImage strip = {material, 1, 1, 0, 0, 8, 32};
    // The structure lives on the stack and the material is released right after, so the control
    // must take what it needs during creation.
    LdCreateChild(frame, LD_CHILD_STRIP, LD_STRIP_STYLES, CtlImgProc, &strip, nullptr, 0);
    if (material)
        HandleRelease(material);
    // Applied last, when the children named "Mission" and "ServerIp" both exist.
    FrameApplyForm(frame, u"Loading");
}

void LdCreate(FrameId frame, const LdParam* param) {
    // A second screen created while the first still lives, even one that is fading out, fails
    // here.
    ASSERT_TEXT(!s_ld.count++, "!count++");
    ASSERT_TEXT(param, "msg.createParam");
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    // Read before the two writes below replace it with 60; LdDestroy puts this value back.
    s_ld.savedFrameRate = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, LD_METRIC_FRAME_RATE, LD_FRAME_RATE);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE, LD_FRAME_RATE);

    FrameId server = LdCreateChild(frame, LD_CHILD_SERVER, 0, CtlTextProc, nullptr, u"ServerIp", 2);
    LdSetTextColor(server, LD_SERVER_COLOR);
    FrameSetTextStyle(server, LD_SERVER_TEXT_STYLE);
    // Being hidden doubles as the sign that the address is not known yet: LdUpdate asks for it
    // until it can show this child.
    FrameShow(server, 0);

    s_ld.frameId = frame;
    // The state is static and outlives a screen, so a flag left from the previous one would block
    // each update of this one.
    s_ld.done = 0;
    // Must be set before the background and the widgets are built, since both read the map id from
    // the state.
    s_ld.mapId = param->mapId;
    LdBuildBackground(frame, param->sameMap);
    FrameMsgRegister(frame, FRAME_MSG_TICK);

    const DnStatSource& source = DnStatGetSource();
    source.cancelAll();
    source.restartPrefetch();
    // Matched by endDisplay in LdDestroy.
    source.beginDisplay(1, param->display);
    // A tracker whose counter still stands at 0 therefore causes no refresh.
    s_ld.lastCounter = 0;
    // The first tick may show the tracker at once, wherever the millisecond clock stands.
    s_ld.lastUpdateMs = TimeGetMs() - LD_UPDATE_MS;
    LdBuildWidgets(frame);
}

void LdDestroy(FrameId frame) {
    ASSERT_TEXT(!--s_ld.count, "!--count");
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, LD_METRIC_FRAME_RATE, s_ld.savedFrameRate);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE, s_ld.savedFrameRate);
    DnStatGetSource().endDisplay();
    FrameMsgUnregister(frame, FRAME_MSG_TICK);
    s_ld.frameId = 0;
}

void LdLayout(FrameId frame, float w, float h) {
    const FrameId bar = FrameGetChild(frame, LD_CHILD_PROGRESS);
    // The bar may take up to 80 percent of the width: 819.2 of 1024. If it takes all of that, it
    // runs from x = 102.4 to 921.6, and at a height of 768 it starts 16 below the top.
    const Vector2 barMax = {LD_BAR_WIDTH * w, 0};
    const Vector2 barSize = FrameGetIdealSize(bar, &barMax);
    const float x = (w - barSize.x) / 2;
    const Vector2 barPos = {x, h / 48};
    FrameSetRect(bar, &barPos, &barSize);
    const float right = x + barSize.x, bottom = h / 48 + barSize.y;

    const Vector2 room = {w, h};
    const FrameId status = FrameGetChild(frame, LD_CHILD_STATUS);
    const FrameId filesLeft = FrameGetChild(frame, LD_CHILD_FILES_LEFT);
    const Vector2 statusSize = FrameGetIdealSize(status, &room);
    const Vector2 filesSize = FrameGetIdealSize(filesLeft, &room);
    const Vector2 statusPos = {x, bottom + LD_TEXT_GAP};
    FrameSetRect(status, &statusPos, &statusSize);
    // The status starts at the bar's left end and the files-left text finishes at its right end,
    // on one line. If they would overlap, the files-left text is hidden. With the bar above and a
    // files-left text 200 wide, that happens once the status is wider than 619.2; merely touching
    // is allowed.
    if (x + statusSize.x > right - filesSize.x) {
        FrameShow(filesLeft, 0);
    } else {
        FrameShow(filesLeft, 1);
        const Vector2 filesPos = {right - filesSize.x, bottom + LD_TEXT_GAP};
        FrameSetRect(filesLeft, &filesPos, &filesSize);
    }

    const Vector2 stripPos = {0, 0}, stripSize = {w, h * LD_STRIP_HEIGHT};
    FrameSetRect(FrameGetChild(frame, LD_CHILD_STRIP), &stripPos, &stripSize);
}

const char16_t* LdStatusText(uint32_t state, uint32_t bytes, uint32_t bytesPerSecond) {
    // The amount is rounded down and the rate to the nearest kilobyte: 1536 bytes count as 1, but
    // 1536 bytes per second as 2.
    const uint32_t kilobytes = bytes >> 10, rate = (bytesPerSecond + 512) >> 10;
    switch (state) {
        case LD_STATE_IDLE:
            return TextEncode(LD_TEXT_WAITING);
        case LD_STATE_DOWNLOADING:
            if (kilobytes < 1000)
                return TextEncodeParams(LD_TEXT_KILOBYTES, TEXT_PARAM_NUM_FIRST, kilobytes,
                                        TEXT_PARAM_NUM_FIRST + 1, rate, 0);
            // The text takes whole megabytes and one decimal digit as separate numbers, with 1000
            // kilobytes to the megabyte. 1234 kilobytes give 1 and 2; the rest is cut off, not
            // rounded.
            return TextEncodeParams(LD_TEXT_MEGABYTES, TEXT_PARAM_NUM_FIRST, kilobytes / 1000,
                                    TEXT_PARAM_NUM_FIRST + 1, (kilobytes / 100) % 10,
                                    TEXT_PARAM_NUM_FIRST + 2, rate, 0);
        case LD_STATE_DECOMPRESSING:
            return TextEncode(LD_TEXT_DECOMPRESSING);
        case LD_STATE_COMPLETE:
            return TextEncode(LD_TEXT_LOADING);
        case LD_STATE_FAILED:
            return TextEncode(LD_TEXT_FAILED);
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'progress'");
            return TextEncode(LD_TEXT_WAITING);
    }
}

void LdUpdate(FrameId frame) {
    if (s_ld.done)
        return;
    const DnStatSource& source = DnStatGetSource();
    const FrameId server = FrameGetChild(frame, LD_CHILD_SERVER);
    // Comes before the time check, so the address is tried on each tick until there is one to
    // show, and then no more.
    if (!FrameIsShown(server)) {
        ExeAddr target = {};
        source.getServer(&target);
        char16_t address[DNSTAT_ADDRESS_CHARS];
        if (DnStatServerText(target, address)) {
            CtlTextSetCodedText(
                server, TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, address, 0));
            FrameShow(server, 1);
        }
    }

    uint32_t counter = 0, percent = 0, state = 0, bytes = 0, rate = 0;
    // -1 means no count is known, which shows the empty text; a count of 0 is shown as a number.
    int32_t filesLeft = -1;
    source.getProgress(&counter, &percent, nullptr, &state, &bytes, &rate, &filesLeft);
    const uint32_t now = TimeGetMs();
    // The signed difference survives the clock's wrap: from 0xFFFFFFF0 to 0x54 is 100 ms, enough
    // to go on. A change that comes too early is not lost, because lastCounter stays as it was and
    // a later tick still sees the difference.
    if (int32_t(now - s_ld.lastUpdateMs) < int32_t(LD_UPDATE_MS) || counter == s_ld.lastCounter)
        return;
    s_ld.lastCounter = counter;
    s_ld.lastUpdateMs = now;

    FrameMsgSend(FrameGetChild(frame, LD_CHILD_PROGRESS), CTL_PROGRESS_MSG_SET_PERCENT,
                 FrameMsgWord(percent), nullptr);
    CtlTextSetCodedText(FrameGetChild(frame, LD_CHILD_STATUS), LdStatusText(state, bytes, rate));
    CtlTextSetCodedText(FrameGetChild(frame, LD_CHILD_FILES_LEFT),
                        filesLeft == -1 ? TextEncode(LD_TEXT_EMPTY)
                                        : TextEncodeParams(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM_FIRST,
                                                           uint32_t(filesLeft), 0));
}

}   // namespace

uint32_t LdPictureFileId(uint32_t pictureIndex) {
    // Index 0 and anything above 26 fall through to the default picture; the lower bound also
    // keeps the subtraction from wrapping.
    if (pictureIndex >= 1 && pictureIndex <= std::size(s_pictures))
        return s_pictures[pictureIndex - 1];
    return LD_PICTURE_DEFAULT;
}

Coord2u LdCaptureTextureDims(Coord2u captured) {
    auto side = [](uint32_t n) {
        uint32_t p = 1;
        // Doubles from 1 until the side fits or the cap is reached: 300 gives 512, 512 stays 512,
        // 1080 stops at 1024 and 0 gives 1.
        while (p < n && p < LD_CAPTURE_MAX)
            p <<= 1;
        return p;
    };
    return {side(captured.x), side(captured.y)};
}

uint32_t LdFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // The payload points to the create parameter, itself a pointer, so it is dereferenced
            // once to reach the LdParam.
            LdCreate(hdr->frameId, *static_cast<const LdParam* const*>(payload));
            return 0;
        case FRAME_MSG_DESTROY:
            LdDestroy(hdr->frameId);
            // Unlike the handled cases that return 0, this one goes on to FrameDefProc after the
            // screen's own cleanup.
            break;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            LdLayout(hdr->frameId, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_TICK:
            LdUpdate(hdr->frameId);
            return 0;
        case LD_MSG_DONE:
            // The frame lives on for the 1.5 seconds of the fade and may still get ticks, which
            // this flag turns into no-ops. The frame rate cap also lasts until the fade's end
            // destroys the frame.
            s_ld.done = 1;
            FrameFade(hdr->frameId, 1.0f, 0.0f, LD_FADE_SECONDS, LD_FADE_FLAGS);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
