// The product's progress bars. The engine progress control keeps the value and the maximum and
// asks for its drawing with the draw request (message 78), whose layer mask says which content
// layers are being rebuilt; each bar class answers it into those layers and turns the control's
// redraw bits (message 79) into its own layer masks, so a change rebuilds only what it touches.
// Vertical bars are laid out in a turned rect and their models turned upright afterwards.
#include "qv/ui/controls/UiProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "qv/const/ConstColor.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"

static constexpr uint32_t UI_PROGRESS_TEX_OP = 7;
// Modulated by the model's colour and alpha (26) or by its alpha alone (18).
static constexpr uint32_t UI_PROGRESS_BORDER_ARGS = 26;
static constexpr uint32_t UI_PROGRESS_FILL_ARGS = 18;
static constexpr uint32_t UI_PROGRESS_MISSION_FILL_ARGS = 410;
static constexpr uint32_t UI_PROGRESS_PULSE_TEX_OP = 4;
static constexpr uint32_t UI_PROGRESS_RENDER_GROUP = 6;
static constexpr uint32_t UI_PROGRESS_MATERIAL_FLAGS = 992;
static constexpr uint32_t UI_PROGRESS_FVF_POSITION = 0x1;
// Art textures are only copied into sheet cells by UiProgressSheetAddArt and released straight
// after, so they are loaded as blit sources without mip levels.
static constexpr uint32_t UI_PROGRESS_ART_TEXTURE_FLAGS =
    GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIP_LEVELS;
static constexpr uint32_t UI_PROGRESS_TEXT_COLOR = 0xfff0f0f0;
static constexpr uint32_t UI_PROGRESS_TEXT_FLAGS = 0x15;      // centred both ways, one line
static constexpr float UI_PROGRESS_TEXT_MIN_HEIGHT = 0.85f;   // of the font height
// The two colours of a bar that has no fill source chosen: opaque magenta for the filled part, a
// darker purple for the rest.
static constexpr uint32_t UI_PROGRESS_PLAIN_FILLED = 0xffff00ff;
static constexpr uint32_t UI_PROGRESS_PLAIN_EMPTY = 0xff800080;

static constexpr uint32_t UiLayerBit(uint32_t layer) {
    return 1u << layer;
}

// Shared strips and helpers

float UiProgressSmoothStep(float a, float b) {
    // Falls from 1 at a = 0 to 0 at a >= b, with flat ends, so a caller passes the time left and
    // gets how far it has come. With a = 0.15 and b = 0.2, c is 0.25 and the result is 0.1875 -
    // 0.03125 = 0.15625. A b of zero or less counts as finished and avoids the division.
    if (!(b > 0))
        return 1;
    const float c = std::clamp(1 - a / b, 0.0f, 1.0f);
    return 3 * c * c - 2 * c * c * c;
}

uint32_t UiProgressBlendColor(float t, uint32_t oldColor, uint32_t newColor) {
    if (t == 0)
        return newColor;
    if (t == 0.5f)
        return oldColor;
    const float s = UiProgressSmoothStep(t, 0.5f);
    uint32_t color = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = float((oldColor >> shift) & 0xff),
                    to = float((newColor >> shift) & 0xff);
        const float channel = std::clamp(std::floor(from + s * (to - from)), 0.0f, 255.0f);
        color |= uint32_t(channel) << shift;
    }
    return color;
}

// The share of the bar that is filled; a value past the maximum fills it.
static float UiProgressFraction(uint32_t value, uint32_t maximum) {
    // A maximum of 0 gives an empty bar instead of a division by zero; 150 of 100 gives 1.
    return maximum ? std::min(1.0f, float(value) / float(maximum)) : 0.0f;
}

// Lays the bar out as one texture cell that holds the boundary between filled and empty, with the
// cell's outermost columns stretched to both ends of the bar. edge1 and edge2 are where the
// boundary lies inside the cell, in the same units as cellWidth.
void UiProgressLayoutFill(const RectF& bar, const UiProgressFillSource& source, float fraction,
                          UiProgressFillStrip* out) {
    ASSERT(out);
    const float x0 = bar.x0, x1 = bar.x1, y0 = bar.y0, y1 = bar.y1;
    const float e1 = source.edge1, e2 = source.edge2, w = source.cellWidth;
    const float d = e2 - e1;
    // The travel is shortened by the width of the boundary, so at fraction 1 its far side lands on
    // x1. Rounding keeps the boundary on whole units. With edges 180 and 186, a bar from 0 to 200
    // and fraction 0.5, h is 0.5 * 194 = 97.
    const float h = std::nearbyint(x0 + fraction * ((x1 - x0) - d));
    // edge2 may be smaller than edge1, as for the stat and mission sheets, so the two ends are
    // sorted before the cell is placed around them.
    const float a = std::min(h, h + d), b = std::max(h, h + d);
    // Where the whole cell would start and end. Going on with h = 97 and a cell 256 wide: a = 97
    // and b = 103, so left = 97 - 180 = -83 and right = 103 + 256 - 186 = 173.
    const float left = a - e1, right = b + w - e2;
    // The cell is cut off at the bar's ends. In the example k = 0 and n = 173.
    const float k = std::max(x0, left), n = std::min(x1, right);
    const float u0 = source.texRect.x0, v0 = source.texRect.y0;
    const float u1 = source.texRect.x1, v1 = source.texRect.y1;
    // The texture coordinates move in by as much as was cut off, so a clipped cell is cropped and
    // not squeezed. In the example uk lies 83/256 into the cell, while un stays at u1 because
    // nothing was cut on the right.
    const float uk = u0 + (u1 - u0) * (k - left) / w;
    const float un = u1 - (u1 - u0) * (right - n) / w;
    // Four columns of two vertices, y1 first and then y0, at x0, k, n and x1. y1 takes v0 and y0
    // takes v1. The index pattern below depends on this order.
    const UiProgressFillVertex vertices[8] = {
        {x0, y1, 0, u0, v0}, {x0, y0, 0, u0, v1}, {k, y1, 0, uk, v0},  {k, y0, 0, uk, v1},
        {n, y1, 0, un, v0},  {n, y0, 0, un, v1},  {x1, y1, 0, u1, v0}, {x1, y0, 0, u1, v1},
    };
    std::copy(std::begin(vertices), std::end(vertices), out->vertices);
    out->indexCount = 0;
    // Two triangles between the column starting at vertex first and the next one; neighbouring
    // quads share their columns.
    auto quad = [out](uint16_t first) {
        const uint16_t corners[6] = {first, uint16_t(first + 2), uint16_t(first + 3),
                                     first, uint16_t(first + 3), uint16_t(first + 1)};
        std::copy(std::begin(corners), std::end(corners), out->indices + out->indexCount);
        out->indexCount += 6;
    };
    // The outer quads exist only where the cell stops short of the bar's end. There uk equals u0,
    // or un equals u1, so a single texture column is stretched over the gap. The index count is
    // therefore 6, 12 or 18; the example draws the middle and right quads, 12 indices.
    if (left > x0)
        quad(0);
    quad(2);
    if (right < x1)
        quad(4);
}

// The returned model belongs to the caller, who has to release it or hand it on. All eight
// vertices go into the geoset even when an outer quad is left out, since only the indices choose
// what is drawn.
HGrModel UiProgressBuildFill(const RectF& bar, const UiProgressFillSource& source, float fraction) {
    UiProgressFillStrip strip;
    UiProgressLayoutFill(bar, source, fraction, &strip);
    HGrGeoset geoset = GrGeosetCreate(8, UI_PROGRESS_FVF_POSITION | GR_FVF_TEXCOORDS(1),
                                      strip.vertices, strip.indexCount, strip.indices, 0);
    ASSERT(geoset);
    HGrMaterial material = source.material;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleRelease(geoset);
    ASSERT(model);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetRenderGroup(model, UI_PROGRESS_RENDER_GROUP);
    return model;
}

// A flat quad of one colour into a layer; the model goes to models when given. The colour is the
// material's own (a solid texture), so that it shows whatever the device makes of model colours.
static void UiProgressAddQuad(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer,
                              std::vector<HGrModel>* models) {
    // An empty rect adds nothing. The plain fill relies on this at fraction 0 or 1, where one of
    // its two quads has no width. Written as a negated comparison, the test also turns away NaN.
    if (!(rect.x1 > rect.x0) || !(rect.y1 > rect.y0))
        return;
    HGrMaterial material = GrMaterialCreateSolid(&color);
    ASSERT(material);
    const Vector2 texDims = {1, 1}, texPos = {0, 0};
    HGrModel model = nullptr;
    FrameContentAddMaterial(frameId, &rect, material, &texDims, &texPos, layer, &model);
    HandleRelease(material);
    if (!model)
        return;
    GrModelSetColor(model, color);
    // The handle either passes to the caller's list, which must release it later, or is dropped
    // here.
    if (models)
        models->push_back(model);
    else
        HandleRelease(model);
}

// A quad's new colour: a solid material of its own.
static void UiProgressQuadRecolor(HGrModel model, uint32_t color) {
    HGrMaterial material = GrMaterialCreateSolid(&color);
    ASSERT(material);
    GrModelSetMaterialAll(model, material);
    HandleRelease(material);
    GrModelSetColor(model, color);
}

void UiProgressBuildPlainFill(FrameId frameId, const RectF& bar, float fraction, uint32_t layer,
                              std::vector<HGrModel>* models) {
    // Splits the bar without a boundary image: at fraction 0.25 a bar from 0 to 200 is filled up
    // to 50, and the two quads meet there without overlapping.
    const float split = bar.x0 + fraction * (bar.x1 - bar.x0);
    UiProgressAddQuad(frameId, {bar.x0, bar.y0, split, bar.y1}, UI_PROGRESS_PLAIN_FILLED, layer,
                      models);
    UiProgressAddQuad(frameId, {split, bar.y0, bar.x1, bar.y1}, UI_PROGRESS_PLAIN_EMPTY, layer,
                      models);
}

// The fill's model into a layer; the caller gets its own handle in models when given.
static HGrModel UiProgressAddFill(FrameId frameId, const RectF& bar,
                                  const UiProgressFillSource& source, float fraction,
                                  uint32_t layer, std::vector<HGrModel>* models) {
    // The returned model is the same handle that went into models, not a second one. A caller that
    // wants to keep it past the layout has to duplicate it, as the stat, action and mission bars
    // do; without a list it has already been released.
    HGrModel model = UiProgressBuildFill(bar, source, fraction);
    FrameContentAddModels(frameId, 1, &model, layer);
    if (models)
        models->push_back(model);
    else
        HandleRelease(model);
    return model;
}

// Rate arrows

static HFrameImageList sm_rateArrowImageList;
// Counts the classes holding the arrow images, not the bars: the stat and mission classes each
// take one reference at first use.
static uint32_t sm_referenceCount;
static constexpr float UI_PROGRESS_ARROW_ASPECT = 10.0f / 16.0f;

// The first class to come creates the list and later ones only raise the count. Each call needs
// one matching UiProgressArrowsRelease.
static void UiProgressArrowsAcquire() {
    if (sm_referenceCount++)
        return;
    const uint32_t imgDims[2] = {10, 16}, artDims[2] = {32, 16};
    sm_rateArrowImageList =
        FrameImgListCreate(GR_FORMAT_ARGB_8888, UI_PROGRESS_TEX_OP, UI_PROGRESS_FILL_ARGS, imgDims,
                           artDims, UiArtPath(UI_ART_PROGRESS_ARROWS).path, 2);
    ASSERT(sm_rateArrowImageList);
}

static void UiProgressArrowsRelease() {
    ASSERT(sm_referenceCount);
    if (--sm_referenceCount)
        return;
    HandleRelease(sm_rateArrowImageList);
    // Cleared so that the assertion in UiProgressAddRateArrows catches a use after the last
    // release, and a later acquire starts afresh.
    sm_rateArrowImageList = nullptr;
}

// Places the arrows in a row on one side of the middle, leaving room for the caption: negative
// counts run leftwards from it, positive ones rightwards. The arrow nearest the middle comes first
// in the result.
std::vector<RectF> UiProgressLayoutRateArrows(const RectF& rect, int32_t arrows, float arrowHeight,
                                              float textWidth) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    ASSERT(arrows);
    ASSERT(arrowHeight > 0);
    ASSERT(textWidth >= 0);
    const float w = arrowHeight * UI_PROGRESS_ARROW_ASPECT;
    // Widened to 64 bits before taking the absolute value, because the lowest int32_t has no
    // positive counterpart in 32 bits.
    const float count = float(std::abs(int64_t(arrows)));
    // The space the row asks for: its arrows plus one arrow width kept free at the bar's end.
    // Three arrows 16 high are 10 wide each and need 40.
    const float run = (count + 1) * w;
    const float m = (rect.x0 + rect.x1) / 2;
    // Half the gap around the middle: the text with one arrow width on either side, or three arrow
    // widths when there is no text. Text 40 wide with arrows 10 wide gives 30.
    const float d = (textWidth > 0 ? textWidth + 2 * w : 3 * w) / 2;
    const float yc = (rect.y0 + rect.y1) / 2;
    const float y0 = yc - arrowHeight / 2, y1 = yc + arrowHeight / 2;
    std::vector<RectF> placed;
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        RectF arrow;
        if (arrows < 0) {
            // Starts left of the gap but is pushed right when the row would not fit before x0. For
            // -3 arrows in 0 to 200 with d = 30 the first right edge is max(40, 70) = 70, and the
            // row ends at 40.
            const float right = std::max(rect.x0 + run, m - d) - float(i) * w;
            arrow = {right - w, y0, right, y1};
        } else {
            // The mirror case: for +3 in 0 to 200 the first left edge is min(160, 130) = 130. In 0
            // to 50 it becomes 10, so the arrows stay inside the bar at the price of covering the
            // text.
            const float left = std::min(rect.x1 - run, m + d) + float(i) * w;
            arrow = {left, y0, left + w, y1};
        }
        // Rounding aside, it is all or nothing: when run is wider than the rect the first arrow
        // already falls outside and none is placed, otherwise the whole row fits. Only x is
        // checked; arrows taller than the rect are still placed.
        if (arrow.x0 < rect.x0 || arrow.x1 > rect.x1)
            break;
        placed.push_back(arrow);
    }
    return placed;
}

void UiProgressAddRateArrows(FrameId frameId, uint32_t layer, const RectF& rect, int32_t arrows,
                             float arrowHeight, float textWidth, std::vector<HGrModel>* models) {
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    ASSERT(sm_rateArrowImageList);
    // Image 0 of the list is for falling values and image 1 for rising ones, judged by the sign
    // alone.
    const uint32_t image = arrows < 0 ? 0 : 1;
    for (const RectF& arrow : UiProgressLayoutRateArrows(rect, arrows, arrowHeight, textWidth)) {
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, &arrow, sm_rateArrowImageList, image, layer, &model);
        if (!model)
            continue;
        if (models)
            models->push_back(model);
        else
            HandleRelease(model);
    }
}

// Fill sheets: every source of a class is one image of one blank list, blitted from its art file
// when the class is first used.

namespace {
// The sheet owns the list and one material handle per source. The position in sources is the
// number a bar uses to pick its fill, so sources have to be added in the order the bars expect.
struct CUiProgressSheet {
    HFrameImageList list = nullptr;
    std::vector<UiProgressFillSource> sources;
};
}   // namespace

// Copies an art file into a new cell of the list and returns the cell's index. The loaded texture
// is needed only for the copy, so the sheet keeps nothing of it.
static uint32_t UiProgressSheetAddArt(CUiProgressSheet* sheet, uint32_t art) {
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(art).path, UI_PROGRESS_ART_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t index = FrameImgListNewIndex(sheet->list);
    const uint32_t origin[2] = {0, 0};
    FrameImgListBlitTexture(sheet->list, index, texture, origin, 0, 0);
    HandleRelease(texture);
    return index;
}

// Records the cell's place within the list's texture as texture coordinates, which
// UiProgressLayoutFill then crops. The material handle goes to the sheet and is released in
// UiProgressSheetRelease.
static void UiProgressSheetAddSource(CUiProgressSheet* sheet, uint32_t index, float cellWidth,
                                     float edge1, float edge2) {
    Vector2 texDims = {}, texPos = {};
    HGrMaterial material = FrameImgListGetImage(sheet->list, index, &texDims, &texPos);
    ASSERT(material);
    const RectF texRect = {texPos.x, texPos.y, texPos.x + texDims.x, texPos.y + texDims.y};
    sheet->sources.push_back({material, texRect, cellWidth, edge1, edge2});
}

static void UiProgressSheetCreate(CUiProgressSheet* sheet, uint32_t cellWidth, uint32_t cellHeight,
                                  uint32_t texArgs) {
    ASSERT(!sheet->list);
    const uint32_t imgDims[2] = {cellWidth, cellHeight};
    sheet->list = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, UI_PROGRESS_TEX_OP, texArgs, imgDims,
                                          FILL_SOURCE_INDICES);
    ASSERT(sheet->list);
}

// Leaves the sheet as it was before first use, so it can be created again. A sheet that was never
// created passes through unchanged.
static void UiProgressSheetRelease(CUiProgressSheet* sheet) {
    for (UiProgressFillSource& source : sheet->sources)
        HandleRelease(source.material);
    sheet->sources.clear();
    if (sheet->list)
        HandleRelease(sheet->list);
    sheet->list = nullptr;
}

// The sheet of a class that also holds the shared rate arrows.
static void UiProgressSheetReleaseWithArrows(CUiProgressSheet* sheet) {
    // The list stands for the first use having run. A class that was never used took no arrow
    // reference, so it must not give one back.
    if (!sheet->list)
        return;
    UiProgressSheetRelease(sheet);
    UiProgressArrowsRelease();
}

// Everything a bar adds to its layers while laying out, so that a vertical bar can turn it.
namespace {
// In a vertical bar rect is already the turned one, so drawing code always works along x. The
// layout owns each handle in models. Copying is forbidden because both copies would release the
// same handles.
struct CUiProgressLayout {
    explicit CUiProgressLayout(const RectF& client) : rect(client) {
        vertical = CtlProgressRectIsVertical(rect);
        if (vertical)
            CtlProgressRotateRect(&rect);
    }
    // The models are turned before their handles go, and once for the whole draw. A layout must
    // therefore outlive the last thing added to it. Duplicates kept by a bar name the same models,
    // so they are turned along with them.
    ~CUiProgressLayout() {
        if (vertical && !models.empty())
            CtlProgressRotateModels(uint32_t(models.size()), models.data());
        for (HGrModel model : models)
            HandleRelease(model);
    }
    CUiProgressLayout(const CUiProgressLayout&) = delete;
    CUiProgressLayout& operator=(const CUiProgressLayout&) = delete;

    RectF rect;
    bool vertical = false;
    std::vector<HGrModel> models;
};
}   // namespace

// The four amounts are outward distances per side, so a border can lie around the bar and not over
// it.
static RectF UiProgressGrow(const RectF& rect, float x0, float y0, float x1, float y1) {
    return {rect.x0 - x0, rect.y0 - y0, rect.x1 + x1, rect.y1 + y1};
}

// Adds a nine-part border from one art file. The layout takes the handle; keep, when given,
// receives a second one that the caller has to release. When no model comes back, keep is left as
// it was.
static void UiProgressAddGrid(FrameId frameId, const RectF& rect, uint32_t art, uint32_t artSize,
                              float slice, uint32_t texOp, uint32_t texArgs, uint32_t layer,
                              CUiProgressLayout* layout, HGrModel* keep = nullptr) {
    const RectF slices = {slice, slice, slice, slice};
    const uint32_t dims[2] = {artSize, artSize};
    HGrModel model = nullptr;
    FrameContentAddArtGrid(frameId, &rect, &slices, UiArtPath(art).path, dims, texOp, texArgs,
                           layer, &model);
    if (!model)
        return;
    if (keep)
        *keep = HGrModel(HandleDuplicate(model));
    layout->models.push_back(model);
}

// The caption in the rect shrunk by 1 on the y sides; its width, 0 when it was not drawn.
static float UiProgressAddText(FrameId frameId, const CtlProgressDrawParams* draw,
                               const RectF& rect, bool show, uint32_t layer,
                               CUiProgressLayout* layout) {
    if (!show || !draw->caption)
        return 0;
    const RectF textRect = {rect.x0, rect.y0 + 1, rect.x1, rect.y1 - 1};
    const uint32_t count = uint32_t(std::char_traits<char16_t>::length(draw->caption));
    TArray<HGrModel> models;
    FrameContentAddText(frameId, draw->caption, count, &textRect, UI_PROGRESS_TEXT_FLAGS,
                        FRAME_TEXT_STYLE_DEFAULT, 0, UI_PROGRESS_TEXT_COLOR, nullptr, &models,
                        layer);
    // The layout now owns the text's models and releases them with the rest.
    for (uint32_t i = 0; i < models.Count(); ++i)
        layout->models.push_back(models[i]);
    // Measured with the same rect, flags and style as the drawn text, so that the rate arrows can
    // be laid out clear of it.
    return FrameTextMeasure(frameId, draw->caption, count, textRect, UI_PROGRESS_TEXT_FLAGS,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Whether the caption fits: the bar is horizontal and at least 0.85 of the font high.
static bool UiProgressTextFits(FrameId frameId, const CUiProgressLayout& layout) {
    // With a font 20 high the bar has to be at least 17 high. For a vertical bar the caption is
    // refused before its height is looked at.
    return !layout.vertical && UI_PROGRESS_TEXT_MIN_HEIGHT * FrameGetFontHeight(frameId) <=
                                   layout.rect.y1 - layout.rect.y0;
}

// The flag pairs each registration with one removal, so an effect restarted while it still runs
// does not register a second time.
static void UiProgressTickRegister(FrameId frameId, bool* ticking) {
    if (*ticking)
        return;
    *ticking = true;
    FrameMsgRegister(frameId, FRAME_MSG_TICK);
}

static void UiProgressTickUnregister(FrameId frameId, bool* ticking) {
    if (!*ticking)
        return;
    *ticking = false;
    FrameMsgUnregister(frameId, FRAME_MSG_TICK);
}

static void UiProgressReleaseModel(HGrModel* model) {
    if (*model)
        HandleRelease(*model);
    *model = nullptr;
}

// What the four classes share: the engine progress control below them, their art made on first
// use and released at shut-down, their insets and content size, and their own messages before
// the object's operations.
template <typename T>
struct CUiProgressClass {
    // Called once for the class and not per bar, so what it makes is shared by all bars of that
    // class.
    void (*firstUse)();   // may be null
    void (*release)();
    RectF (*insets)(const FrameMsgHdr* hdr);
    // The content layers the engine control's redraw bits rebuild.
    uint32_t (*redrawLayers)(uint32_t bits);
    // The class's own messages from 80 on; false for those that go on to the engine control.
    bool (*message)(const FrameMsgHdr* hdr, T* bar, void* payload);
};

// Common handler of the four bars. Messages about the class and its measurements are answered
// first, since they need no bar object. Messages from FRAME_MSG_EX on then go to the bar, and the
// rest goes to the instance handler with its OnCreate, OnTick and OnDestroy.
template <typename T>
static uint32_t UiProgressClassProc(const CUiProgressClass<T>& cls, const FrameMsgHdr* hdr,
                                    void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Puts the engine's progress control below this class; it keeps the value and the
            // maximum and sends the draw and redraw messages handled further down.
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlProgressProc;
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_PROC_FIRST_USE:
            if (cls.firstUse)
                cls.firstUse();
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_PROC_RELEASE:
            if (cls.release)
                cls.release();
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = cls.insets(hdr);
            return 0;
        // The full width on offer and one line of text with a unit to spare above and below, which
        // matches the shrinking in UiProgressAddText.
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = {query->availW, FrameGetFontHeight(hdr->frameId) + 2};
            return 0;
        }
        default:
            break;
    }
    // While *hdr->param is null there is no bar to act on, so such a message falls through to the
    // instance handler.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        T* bar = UiCtlInstanceGet<T>(hdr);
        if (hdr->msgId == UI_PROGRESS_MSG_DRAW) {
            bar->Draw(hdr, static_cast<const CtlProgressDrawParams*>(payload));
            return 0;
        }
        if (hdr->msgId == UI_PROGRESS_MSG_REDRAW) {
            // An empty mask means that nothing this class draws depends on the change, so no layer
            // is rebuilt.
            if (const uint32_t layers = cls.redrawLayers(FrameMsgValue(payload)))
                FrameContentInvalidateLayers(hdr->frameId, layers);
            return 0;
        }
        // Only messages the bar does not know go on; one it has handled never reaches the engine
        // control.
        if (cls.message(hdr, bar, payload))
            return 0;
    }
    return UiCtlInstanceClassProc<T>(hdr, payload, out);
}

static RectF UiProgressInsets2(const FrameMsgHdr*) {
    return {2, 2, 2, 2};
}

// Bars whose value shows in layers 4 and 5.
static uint32_t UiProgressRedrawFills(uint32_t bits) {
    return (bits & 3) ? UiLayerBit(4) | UiLayerBit(5) : 0;
}

// Layer 4 for the bar, 4 and 5 for the bar and its cap, 8 for the text.
static uint32_t UiProgressStatRedraw(uint32_t bits) {
    // Bit 2 takes layer 5 along because the cap is drawn as a share of the maximum. Bits of 5 give
    // layers 4 and 8, a mask of 0x110; bits of 6 give layers 4, 5 and 8.
    uint32_t layers = (bits & 2) ? UiLayerBit(4) | UiLayerBit(5) : ((bits & 1) ? UiLayerBit(4) : 0);
    return (bits & 4) ? layers | UiLayerBit(8) : layers;
}

static uint32_t UiProgressActionRedraw(uint32_t bits) {
    // Bit 4 rebuilds layer 6, which holds this bar's caption. The border in layer 8 and the pulse
    // in layer 9 do not depend on the control's values.
    return UiProgressRedrawFills(bits) | ((bits & 4) ? UiLayerBit(6) : 0);
}

static uint32_t UiProgressSmoothRedraw(uint32_t bits) {
    return (bits & 3) ? UiLayerBit(0) | UiLayerBit(1) : 0;
}

// Stat bar

static CUiProgressSheet s_statSheet;
static constexpr uint32_t UI_PROGRESS_STAT_ARTS = 10;
static constexpr float UI_PROGRESS_STAT_FADE = 0.2f;

// Sources 0 to 9 are the art files in order, followed by the team sources; ChooseSource depends on
// these positions. In these cells edge1 is 5 and edge2 is 4, so the boundary runs backwards by one
// unit.
static void UiProgressStatFirstUse() {
    CUiProgressSheet* sheet = &s_statSheet;
    UiProgressSheetCreate(sheet, 16, 16, UI_PROGRESS_FILL_ARGS);
    for (uint32_t art = 0; art < UI_PROGRESS_STAT_ARTS; ++art)
        UiProgressSheetAddSource(
            sheet, UiProgressSheetAddArt(sheet, UI_ART_PROGRESS_FILL_FIRST + art), 16, 5, 4);
    // Source 10 takes the last team colour's shift, 11 to 17 the shifts of colours 1 to 7.
    for (uint32_t source = FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST; source < FILL_SOURCE_INDICES;
         ++source) {
        const uint32_t colorId = source == FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST
                                     ? COLOR_IDS - 1
                                     : source - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST;
        // Each team source gets a cell of its own, because the colour shift is written into the
        // pixels.
        const uint32_t index = UiProgressSheetAddArt(sheet, UI_ART_PROGRESS_FILL_TEAM);
        Vector2 dims = {}, position = {};
        // Takes the fresh cell out as a texture, shifts its colours and copies it back over the
        // same cell. This has to happen before the next cell is made, while index still names this
        // one.
        HGrTexture image = FrameImgListGetImageTexture(sheet->list, index, &dims, &position);
        ASSERT(image);
        const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
        GrTextureAdjustColor(image, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                             shift.lightness);
        const uint32_t origin[2] = {0, 0};
        FrameImgListBlitTexture(sheet->list, index, image, origin, 0, 0);
        HandleRelease(image);
        UiProgressSheetAddSource(sheet, index, 16, 5, 4);
    }
    // Catches a source list that no longer matches the indices, which would make skins and team
    // colours pick the wrong fills.
    ASSERT(s_statSheet.sources.size() == FILL_SOURCE_INDICES);
    UiProgressArrowsAcquire();
}

static void UiProgressStatRelease() {
    UiProgressSheetReleaseWithArrows(&s_statSheet);
}

namespace {
class CUiProgressStat : public UiCtlInstance {
public:
    void OnTick(const FrameMsgTick* tick) override;
    void OnDestroy() override { UiProgressReleaseModel(&m_fadeModel); }

    void Draw(const FrameMsgHdr* hdr, const CtlProgressDrawParams* draw);
    void ChooseSource();
    void Invalidate(uint32_t layers) { FrameContentInvalidateLayers(ThisFrame(), layers); }
    // Opacity of the outgoing fill: 255 when the fade starts with 0.2 s left, 127 at 0.1 s and 0
    // at the end.
    uint32_t FadeAlpha() const {
        return uint32_t(255 * (1 - UiProgressSmoothStep(fadeTime, UI_PROGRESS_STAT_FADE)));
    }

    float fadeTime = 0;
    // FILL_SOURCE_INDICES stands for no source; such a bar is drawn with the plain two-colour
    // fill.
    uint32_t previousSource = FILL_SOURCE_INDICES;
    HGrModel m_fadeModel = nullptr;   // the previous fill while it fades
    uint32_t source = FILL_SOURCE_INDICES;
    // The largest value means no cap, since it can never be below a maximum.
    uint32_t cap = 0xffffffff;
    int32_t arrows = 0;
    uint32_t m_teamColorId = COLOR_IDS;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    // Bit 1 is set by the highlight message and bit 2 by the frame message; Draw picks the art
    // from the combination.
    uint32_t highlight = 0;
    bool ticking = false;
};
}   // namespace

// Picks the fill from the skin and the team colour and starts a cross-fade. Both messages end
// here, so the order in which they arrive does not change the source finally chosen.
void CUiProgressStat::ChooseSource() {
    uint32_t chosen = FILL_SOURCE_INDICES;
    // COLOR_IDS means no team colour, and the skin alone decides. The table skips source 7, so
    // skins 7 and 8 take sources 8 and 9; its last entry is the state without a skin.
    if (m_teamColorId == COLOR_IDS) {
        static constexpr uint32_t s_bySkin[UI_CTL_PROGRESS_STAT_SKINS + 1] = {
            0, 1, 2, 3, 4, 5, 6, 8, 9, FILL_SOURCE_INDICES};
        // With a team colour set only the team skin gets a source; the other skins keep
        // FILL_SOURCE_INDICES and show the plain fill.
        chosen = s_bySkin[skin];
    } else if (skin == UI_PROGRESS_STAT_SKIN_TEAM) {
        chosen = FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + m_teamColorId;
    }
    // The old source has to be saved before it is overwritten, since Draw shows it in layer 5
    // while it fades.
    previousSource = source;
    source = chosen;
    // A fade needs a real fill on both sides; changing to or from the plain fill switches at once.
    if (previousSource != FILL_SOURCE_INDICES && source != FILL_SOURCE_INDICES &&
        !FrameTestStyles(ThisFrame(), UI_PROGRESS_STYLE_NO_FADE)) {
        fadeTime = UI_PROGRESS_STAT_FADE;
        UiProgressTickRegister(ThisFrame(), &ticking);
    } else {
        fadeTime = 0;
    }
    Invalidate(UiLayerBit(4) | UiLayerBit(5));
}

void CUiProgressStat::OnTick(const FrameMsgTick* tick) {
    // ChooseSource can set the time to 0 while ticks are still registered. The next tick then only
    // removes the registration.
    if (!(fadeTime > 0)) {
        UiProgressTickUnregister(ThisFrame(), &ticking);
        return;
    }
    fadeTime = std::max(0.0f, fadeTime - tick->dt);
    if (fadeTime > 0) {
        // While the fade runs only the alpha of the existing model changes, so no layer is rebuilt
        // per tick.
        if (m_fadeModel)
            GrModelSetAlpha(m_fadeModel, FadeAlpha());
        return;
    }
    // With the time at 0, the rebuild of layer 5 leaves the old fill out and releases its model.
    Invalidate(UiLayerBit(4) | UiLayerBit(5));
    UiProgressTickUnregister(ThisFrame(), &ticking);
}

void CUiProgressStat::Draw(const FrameMsgHdr* hdr, const CtlProgressDrawParams* draw) {
    const FrameId frameId = ThisFrame();
    CUiProgressLayout layout(draw->clientRect);
    const RectF& rect = layout.rect;
    const float fraction = UiProgressFraction(draw->current, draw->maximum);
    if (draw->layers & UiLayerBit(4)) {
        if (source < FILL_SOURCE_INDICES)
            UiProgressAddFill(frameId, rect, s_statSheet.sources[source], fraction, 4,
                              &layout.models);
        else
            UiProgressBuildPlainFill(frameId, rect, fraction, 4, &layout.models);
    }
    if (draw->layers & UiLayerBit(5)) {
        // The layer is being rebuilt, so the handle kept from the last build must go first, or it
        // would leak and later ticks would fade a model no longer shown.
        UiProgressReleaseModel(&m_fadeModel);
        // The cap and the fading fill share layer 5, and the cap wins. A cap of 300 with a maximum
        // of 400 is drawn up to 0.75 of the bar; one at or above the maximum is not drawn.
        if (cap < draw->maximum) {
            UiProgressAddFill(frameId, rect, s_statSheet.sources[FILL_SOURCE_INDEX_CAP],
                              UiProgressFraction(cap, draw->maximum), 5, &layout.models);
        } else if (fadeTime > 0 && previousSource < FILL_SOURCE_INDICES) {
            HGrModel model = UiProgressAddFill(frameId, rect, s_statSheet.sources[previousSource],
                                               fraction, 5, &layout.models);
            // The bar needs its own handle because the layout releases the other at the end of
            // Draw. The alpha is set at once, since a rebuild in the middle of a fade would
            // otherwise show the old fill fully opaque until the next tick.
            m_fadeModel = HGrModel(HandleDuplicate(model));
            GrModelSetAlpha(m_fadeModel, FadeAlpha());
        }
    }
    if (draw->layers & UiLayerBit(6)) {
        if (hdr->styles & UI_PROGRESS_STYLE_LARGE)
            UiProgressAddGrid(frameId, UiProgressGrow(rect, 7, 2, 7, 2),
                              UI_ART_PROGRESS_BORDER_LARGE, 128, 32, UI_PROGRESS_TEX_OP,
                              UI_PROGRESS_BORDER_ARGS, 6, &layout);
        else
            UiProgressAddGrid(frameId, UiProgressGrow(rect, 2, 2, 2, 2), UI_ART_PROGRESS_BORDER, 64,
                              16, UI_PROGRESS_TEX_OP, UI_PROGRESS_BORDER_ARGS, 6, &layout);
    }
    if (draw->layers & UiLayerBit(8)) {
        const bool show =
            (hdr->styles & UI_PROGRESS_STYLE_TEXT_ALWAYS) || UiProgressTextFits(frameId, layout);
        const float textWidth = UiProgressAddText(frameId, draw, rect, show, 8, &layout);
        // Arrows are drawn even when the caption is not; the width is then 0 and they take the
        // default gap around the middle.
        if (arrows)
            UiProgressAddRateArrows(frameId, 8, rect, arrows, FrameGetFontHeight(frameId),
                                    textWidth, &layout.models);
    }
    if ((draw->layers & UiLayerBit(9)) && highlight) {
        // A highlight of 2 takes the first art, 3 the second and 1 the third.
        const uint32_t art = (highlight & 2) ? UI_ART_PROGRESS_HIGHLIGHT_FIRST + (highlight & 1)
                                             : UI_ART_PROGRESS_HIGHLIGHT_FIRST + 2;
        UiProgressAddGrid(frameId, UiProgressGrow(rect, 2, 2, 2, 2), art, 64, 16,
                          UI_PROGRESS_TEX_OP, UI_PROGRESS_BORDER_ARGS, 9, &layout);
    }
}

// The stat bar's own messages; false for those that go on to the engine control.
static bool UiProgressStatMsg(const FrameMsgHdr* hdr, CUiProgressStat* bar, void* payload) {
    const uint32_t value = FrameMsgValue(payload);
    switch (hdr->msgId) {
        case UI_PROGRESS_STAT_MSG_HIGHLIGHT:
        case UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME: {
            // Each message switches its own bit and leaves the other alone. The layer is rebuilt
            // only if the combination really changed.
            const uint32_t bit = hdr->msgId == UI_PROGRESS_STAT_MSG_HIGHLIGHT ? 1 : 2;
            const uint32_t highlight = value ? bar->highlight | bit : bar->highlight & ~bit;
            if (highlight != bar->highlight) {
                bar->highlight = highlight;
                bar->Invalidate(UiLayerBit(9));
            }
            return true;
        }
        case UI_PROGRESS_STAT_MSG_CAP:
            if (value != bar->cap) {
                bar->cap = value;
                bar->Invalidate(UiLayerBit(5));
            }
            return true;
        case UI_PROGRESS_STAT_MSG_ARROWS:
            if (int32_t(value) != bar->arrows) {
                bar->arrows = int32_t(value);
                bar->Invalidate(UiLayerBit(8));
            }
            return true;
        case UI_PROGRESS_STAT_MSG_SKIN:
            // The upper bound itself is allowed: it is the state without a skin and the last entry
            // of the table in ChooseSource.
            ASSERT_TEXT(value <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            bar->skin = value;
            bar->ChooseSource();
            return true;
        // COLOR_IDS itself passes through and takes the team colour away again; only larger values
        // are clamped. The clamp matters because ChooseSource adds the id to a source index.
        case UI_PROGRESS_STAT_MSG_TEAM_COLOR:
            // Team colours come from the server: ids past the table are its last colour.
            bar->m_teamColorId = value > COLOR_IDS ? COLOR_IDS - 1 : value;
            bar->ChooseSource();
            return true;
        default:
            return false;
    }
}

static RectF UiProgressStatInsets(const FrameMsgHdr* hdr) {
    // The ordinary border is drawn 2 units outside the client rect, and these insets leave it that
    // room.
    return (hdr->styles & UI_PROGRESS_STYLE_LARGE) ? RectF{0, 0, 0, 0} : RectF{2, 2, 2, 2};
}

uint32_t UiCtlProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    static const CUiProgressClass<CUiProgressStat> s_class = {
        UiProgressStatFirstUse, UiProgressStatRelease, UiProgressStatInsets, UiProgressStatRedraw,
        UiProgressStatMsg};
    return UiProgressClassProc(s_class, hdr, payload, out);
}

// Action bar

static CUiProgressSheet s_actionSheet;
static constexpr float UI_PROGRESS_ACTION_FADE = 0.3f;
// A pulse rises for 0.2 s and dies away over the next second, so it ends at 1.2 s. The falling
// part in OnTick assumes exactly that one second.
static constexpr float UI_PROGRESS_PULSE_RISE = 0.2f;
static constexpr float UI_PROGRESS_PULSE_END = 1.2f;
// States 0 and 1 are the two looks and also the offsets of their art files, so idle has to be a
// value outside them.
static constexpr uint32_t UI_PROGRESS_PULSE_IDLE = 2;

// The source number equals the skin number. The cells are 256 wide with the boundary between 180
// and 186, so most of the image trails behind the boundary.
static void UiProgressActionFirstUse() {
    UiProgressSheetCreate(&s_actionSheet, 256, 16, UI_PROGRESS_FILL_ARGS);
    for (uint32_t skin = 0; skin < UI_CTL_PROGRESS_ACTION_SKINS; ++skin)
        UiProgressSheetAddSource(
            &s_actionSheet,
            UiProgressSheetAddArt(&s_actionSheet, UI_ART_PROGRESS_ACTION_FIRST + skin), 256, 180,
            186);
}

namespace {
// Three groups of models follow the bar's opacity by different rules: layerModels take it plainly,
// while the previous skin's fill and the pulse multiply it by a share of their own. That is why
// the latter two are kept apart.
class CUiProgressAction : public UiCtlInstance {
public:
    void OnTick(const FrameMsgTick* tick) override;
    void OnDestroy() override { ReleaseModels(); }

    void Draw(const FrameMsgHdr* hdr, const CtlProgressDrawParams* draw);
    void SetSkin(uint32_t newSkin);
    void StartPulse(uint32_t look);
    void SetOpacity(float newOpacity);
    void Invalidate(uint32_t layers) { FrameContentInvalidateLayers(ThisFrame(), layers); }
    // Keeps the models of a layer as it is rebuilt, to re-apply alphas later.
    void Keep(uint32_t layer, const std::vector<HGrModel>& models, size_t from);
    void ReleaseLayer(uint32_t layer);
    void ReleaseModels();
    // Opacity 0.5 with a share of 0.5 gives 63, since the fraction is cut off.
    uint32_t Alpha(float share = 1) const { return uint32_t(opacity * 255 * share); }
    uint32_t FadeAlpha() const {
        return Alpha(1 - UiProgressSmoothStep(skinFadeTime, UI_PROGRESS_ACTION_FADE));
    }

    std::vector<HGrModel> layerModels[FRAME_CONTENT_LAYERS];
    float opacity = 1;
    float skinFadeTime = 0;
    uint32_t previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    HGrModel previousSkinModel = nullptr;
    uint32_t skin = UI_CTL_PROGRESS_ACTION_SKINS;
    HGrModel pulseModel = nullptr;
    float pulseAlpha = 0;
    uint32_t pulseState = UI_PROGRESS_PULSE_IDLE;
    float pulseTime = 0;
    bool ticking = false;
};
}   // namespace

// Only the models from index from on belong to this layer; those before it came from layers built
// earlier in the same draw. Each is duplicated because the layout releases its own handles.
void CUiProgressAction::Keep(uint32_t layer, const std::vector<HGrModel>& models, size_t from) {
    for (size_t i = from; i < models.size(); ++i) {
        HGrModel model = HGrModel(HandleDuplicate(models[i]));
        layerModels[layer].push_back(model);
    }
}

void CUiProgressAction::ReleaseLayer(uint32_t layer) {
    for (HGrModel model : layerModels[layer])
        HandleRelease(model);
    layerModels[layer].clear();
}

void CUiProgressAction::ReleaseModels() {
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        ReleaseLayer(layer);
    UiProgressReleaseModel(&previousSkinModel);
    UiProgressReleaseModel(&pulseModel);
}

void CUiProgressAction::SetSkin(uint32_t newSkin) {
    // As in the stat bar, the old skin is saved before it is overwritten, and a fade runs only
    // between two real skins.
    previousSkin = skin;
    skin = newSkin;
    if (previousSkin != UI_CTL_PROGRESS_ACTION_SKINS && skin != UI_CTL_PROGRESS_ACTION_SKINS) {
        skinFadeTime = UI_PROGRESS_ACTION_FADE;
        UiProgressTickRegister(ThisFrame(), &ticking);
    } else {
        skinFadeTime = 0;
    }
    Invalidate(UiLayerBit(4) | UiLayerBit(5));
}

// Starts over even if a pulse is running. Layer 9 is rebuilt because the look decides the art; the
// model is made in Draw and ticks then change only its alpha.
void CUiProgressAction::StartPulse(uint32_t look) {
    pulseState = look;
    pulseTime = 0;
    pulseAlpha = 0;
    UiProgressTickRegister(ThisFrame(), &ticking);
    Invalidate(UiLayerBit(9));
}

// Re-applies the alphas to the models already shown, without rebuilding a layer. The fade and the
// pulse keep their current share, so a change of opacity does not make them jump.
void CUiProgressAction::SetOpacity(float newOpacity) {
    opacity = newOpacity;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        for (HGrModel model : layerModels[layer])
            GrModelSetAlpha(model, Alpha());
    if (previousSkinModel)
        GrModelSetAlpha(previousSkinModel, FadeAlpha());
    if (pulseModel)
        GrModelSetAlpha(pulseModel, Alpha(pulseAlpha));
}

void CUiProgressAction::OnTick(const FrameMsgTick* tick) {
    // The skin fade and the pulse share one tick registration, which may go only when neither is
    // running.
    bool running = false;
    if (skinFadeTime > 0) {
        skinFadeTime = std::max(0.0f, skinFadeTime - tick->dt);
        if (skinFadeTime > 0) {
            running = true;
            if (previousSkinModel)
                GrModelSetAlpha(previousSkinModel, FadeAlpha());
        } else {
            Invalidate(UiLayerBit(4) | UiLayerBit(5));
        }
    }
    if (pulseState != UI_PROGRESS_PULSE_IDLE) {
        pulseTime += tick->dt;
        if (pulseTime < UI_PROGRESS_PULSE_RISE) {
            // The step falls as its first argument grows, so passing the time left of the rise
            // makes the alpha climb: 0 at the start, 0.5 at 0.1 s and nearly 1 at 0.2 s.
            pulseAlpha =
                UiProgressSmoothStep(UI_PROGRESS_PULSE_RISE - pulseTime, UI_PROGRESS_PULSE_RISE);
        } else if (pulseTime < UI_PROGRESS_PULSE_END) {
            // Here the time since the peak goes in, so the alpha falls from 1 at 0.2 s through 0.5
            // at 0.7 s to 0 at 1.2 s and joins the rise without a jump.
            pulseAlpha = UiProgressSmoothStep(pulseTime - UI_PROGRESS_PULSE_RISE, 1);
        } else {
            pulseState = UI_PROGRESS_PULSE_IDLE;
            Invalidate(UiLayerBit(9));
        }
        // Checked again because the branch above may just have ended the pulse.
        if (pulseState != UI_PROGRESS_PULSE_IDLE) {
            running = true;
            if (pulseModel)
                GrModelSetAlpha(pulseModel, Alpha(pulseAlpha));
        }
    }
    if (!running)
        UiProgressTickUnregister(ThisFrame(), &ticking);
}

void CUiProgressAction::Draw(const FrameMsgHdr*, const CtlProgressDrawParams* draw) {
    const FrameId frameId = ThisFrame();
    CUiProgressLayout layout(draw->clientRect);
    const RectF& rect = layout.rect;
    const float fraction = UiProgressFraction(draw->current, draw->maximum);
    const RectF grown = UiProgressGrow(rect, 3, 3, 4, 2);
    // Every layer asked for is rebuilt from nothing, and the handles kept from its last build are
    // released first. Layers 5 and 9 leave the switch with continue, so they never enter
    // layerModels and SetOpacity treats them separately.
    for (uint32_t layer : {4u, 5u, 6u, 8u, 9u}) {
        if (!(draw->layers & UiLayerBit(layer)))
            continue;
        ReleaseLayer(layer);
        // Marks where this layer's models begin in the shared list.
        const size_t from = layout.models.size();
        switch (layer) {
            case 4:
                if (skin < UI_CTL_PROGRESS_ACTION_SKINS)
                    UiProgressAddFill(frameId, rect, s_actionSheet.sources[skin], fraction, 4,
                                      &layout.models);
                else
                    UiProgressBuildPlainFill(frameId, rect, fraction, 4, &layout.models);
                break;
            case 5:
                UiProgressReleaseModel(&previousSkinModel);
                if (skinFadeTime > 0 && previousSkin < UI_CTL_PROGRESS_ACTION_SKINS) {
                    HGrModel model =
                        UiProgressAddFill(frameId, rect, s_actionSheet.sources[previousSkin],
                                          fraction, 5, &layout.models);
                    previousSkinModel = HGrModel(HandleDuplicate(model));
                    GrModelSetAlpha(previousSkinModel, FadeAlpha());
                }
                continue;   // its alpha is the fade's, not the plain opacity
            case 6:
                UiProgressAddText(frameId, draw, rect, UiProgressTextFits(frameId, layout), 6,
                                  &layout);
                break;
            case 8:
                UiProgressAddGrid(frameId, grown, UI_ART_PROGRESS_ACTION_BORDER, 64, 16,
                                  UI_PROGRESS_TEX_OP, UI_PROGRESS_BORDER_ARGS, 8, &layout);
                break;
            default:
                UiProgressReleaseModel(&pulseModel);
                if (pulseState != UI_PROGRESS_PULSE_IDLE) {
                    // The state doubles as the offset of the art file. The pulse model gets its
                    // current alpha right away, so a rebuild in mid-pulse does not flash.
                    UiProgressAddGrid(frameId, grown, UI_ART_PROGRESS_PULSE_FIRST + pulseState, 64,
                                      16, UI_PROGRESS_PULSE_TEX_OP, UI_PROGRESS_BORDER_ARGS, 9,
                                      &layout, &pulseModel);
                    if (pulseModel)
                        GrModelSetAlpha(pulseModel, Alpha(pulseAlpha));
                }
                continue;
        }
        // The layer's models are kept for later opacity changes and given the present opacity now,
        // as newly built ones do not have it yet.
        Keep(layer, layout.models, from);
        for (size_t i = from; i < layout.models.size(); ++i)
            GrModelSetAlpha(layout.models[i], Alpha());
    }
}

static bool UiProgressActionMsg(const FrameMsgHdr* hdr, CUiProgressAction* bar, void* payload) {
    const uint32_t value = FrameMsgValue(payload);
    switch (hdr->msgId) {
        case UI_PROGRESS_ACTION_MSG_PULSE:
        case UI_PROGRESS_ACTION_MSG_PULSE_ALT:
            bar->StartPulse(hdr->msgId == UI_PROGRESS_ACTION_MSG_PULSE ? 0 : 1);
            return true;
        case UI_PROGRESS_ACTION_MSG_SKIN:
            ASSERT_TEXT(value <= UI_CTL_PROGRESS_ACTION_SKINS,
                        "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
            bar->SetSkin(value);
            return true;
        default:
            return false;
    }
}

static void UiProgressActionRelease() {
    UiProgressSheetRelease(&s_actionSheet);
}

static RectF UiProgressActionInsets(const FrameMsgHdr*) {
    return {4, 2, 4, 2};
}

uint32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    static const CUiProgressClass<CUiProgressAction> s_class = {
        UiProgressActionFirstUse, UiProgressActionRelease, UiProgressActionInsets,
        UiProgressActionRedraw, UiProgressActionMsg};
    // The opacity is taken here and the message still goes on to the shared handler below. Before
    // the bar object exists there is nothing to apply it to.
    if (hdr->msgId == FRAME_MSG_OPACITY && hdr->param && *hdr->param && payload)
        UiCtlInstanceGet<CUiProgressAction>(hdr)->SetOpacity(*static_cast<const float*>(payload));
    return UiProgressClassProc(s_class, hdr, payload, out);
}

// Mission bar

static CUiProgressSheet s_missionSheet;
static constexpr float UI_PROGRESS_COLOR_FADE = 0.5f;

// Draw uses these by position: source 0 is the tinted fill and source 1 the marker laid over it
// without a tint.
static void UiProgressMissionFirstUse() {
    UiProgressSheetCreate(&s_missionSheet, 16, 16, UI_PROGRESS_MISSION_FILL_ARGS);
    for (uint32_t art : {UI_ART_PROGRESS_MISSION_BASE, UI_ART_PROGRESS_MISSION_MARKER})
        UiProgressSheetAddSource(&s_missionSheet, UiProgressSheetAddArt(&s_missionSheet, art), 16,
                                 6, 5);
    UiProgressArrowsAcquire();
}

static void UiProgressMissionRelease() {
    UiProgressSheetReleaseWithArrows(&s_missionSheet);
}

namespace {
// A colour that fades from the colour shown to a new one over half a second.
struct CUiProgressColorFade {
    uint32_t Shown() const { return UiProgressBlendColor(time, oldColor, newColor); }
    void Start(uint32_t color) {
        // The colour shown has to be read before the target and the time change. A fade
        // interrupted halfway then goes on from the mix on screen and does not jump back to the
        // old start.
        oldColor = Shown();
        newColor = color;
        time = UI_PROGRESS_COLOR_FADE;
    }
    // Advances a running fade and re-colours the model; false when none runs.
    bool Tick(float dt) {
        if (!(time > 0))
            return false;
        time = std::max(0.0f, time - dt);
        if (model)
            GrModelSetColor(model, Shown());
        return true;
    }

    float time = 0;
    uint32_t oldColor = 0xffffffff;
    uint32_t newColor = 0xffffffff;
    HGrModel model = nullptr;
};

class CUiProgressMission : public UiCtlInstance {
public:
    // This bar stays registered for ticks all its life, so starting a colour fade needs no
    // registration; with no fade running a tick returns at once.
    void OnCreate(void*) override { FrameMsgRegister(ThisFrame(), FRAME_MSG_TICK); }
    void OnTick(const FrameMsgTick* tick) override {
        border.Tick(tick->dt);
        fill.Tick(tick->dt);
    }
    void OnDestroy() override {
        UiProgressReleaseModel(&border.model);
        UiProgressReleaseModel(&fill.model);
    }
    void Draw(const FrameMsgHdr* hdr, const CtlProgressDrawParams* draw);

    CUiProgressColorFade border;
    CUiProgressColorFade fill;
    int32_t arrows = 0;
};
}   // namespace

void CUiProgressMission::Draw(const FrameMsgHdr*, const CtlProgressDrawParams* draw) {
    const FrameId frameId = ThisFrame();
    CUiProgressLayout layout(draw->clientRect);
    const RectF& rect = layout.rect;
    const float fraction = UiProgressFraction(draw->current, draw->maximum);
    if (draw->layers & UiLayerBit(4)) {
        UiProgressReleaseModel(&fill.model);
        HGrModel model = UiProgressAddFill(frameId, rect, s_missionSheet.sources[0], fraction, 4,
                                           &layout.models);
        // The duplicate lets later ticks re-colour the fill after the layout has released its
        // handle. Shown() gives the colour of a running fade as well as of a finished one, so a
        // rebuild never loses the tint.
        fill.model = HGrModel(HandleDuplicate(model));
        GrModelSetColor(fill.model, fill.Shown());
    }
    if (draw->layers & UiLayerBit(5))
        UiProgressAddFill(frameId, rect, s_missionSheet.sources[1], fraction, 5, &layout.models);
    // This bar has no caption, so a text width of 0 is passed and the arrows keep the default gap.
    if ((draw->layers & UiLayerBit(6)) && arrows)
        UiProgressAddRateArrows(frameId, 6, rect, arrows, FrameGetFontHeight(frameId), 0,
                                &layout.models);
    if (draw->layers & UiLayerBit(8)) {
        UiProgressReleaseModel(&border.model);
        UiProgressAddGrid(frameId, UiProgressGrow(rect, 3, 3, 3, 3), UI_ART_PROGRESS_MISSION_BORDER,
                          64, 16, UI_PROGRESS_TEX_OP, UI_PROGRESS_BORDER_ARGS, 8, &layout,
                          &border.model);
        if (border.model)
            GrModelSetColor(border.model, border.Shown());
    }
}

static bool UiProgressMissionMsg(const FrameMsgHdr* hdr, CUiProgressMission* bar, void* payload) {
    switch (hdr->msgId) {
        case UI_PROGRESS_MISSION_MSG_BORDER_COLOR:
        case UI_PROGRESS_MISSION_MSG_FILL_COLOR: {
            ASSERT_TEXT(payload, "color");
            // The payload points to the colour here; it is not the value itself as in the arrows
            // message. No layer is invalidated, since the ticks re-colour the existing model.
            CUiProgressColorFade& fade =
                hdr->msgId == UI_PROGRESS_MISSION_MSG_BORDER_COLOR ? bar->border : bar->fill;
            fade.Start(*static_cast<const uint32_t*>(payload));
            return true;
        }
        case UI_PROGRESS_MISSION_MSG_ARROWS: {
            const int32_t arrows = int32_t(FrameMsgValue(payload));
            if (arrows != bar->arrows) {
                bar->arrows = arrows;
                FrameContentInvalidateLayers(hdr->frameId, UiLayerBit(6));
            }
            return true;
        }
        default:
            return false;
    }
}

uint32_t UiCtlProgressMissionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    static const CUiProgressClass<CUiProgressMission> s_class = {
        UiProgressMissionFirstUse, UiProgressMissionRelease, UiProgressInsets2,
        UiProgressRedrawFills, UiProgressMissionMsg};
    return UiProgressClassProc(s_class, hdr, payload, out);
}

// Smooth bar

static constexpr float UI_PROGRESS_SMOOTH_TIME = 0.5f;
// Below this the flash is over and the ticks stop.
static constexpr float UI_PROGRESS_FLASH_END = 1.0f / 512;

namespace {
// Draws two solid quads with no art: a black background and, one pixel inside it, the foreground.
// Changes of colour, flash and opacity all go through Recolor, so they never need a new layout.
class CUiProgressSmooth : public UiCtlInstance {
public:
    void OnTick(const FrameMsgTick* tick) override;
    void OnDestroy() override {
        UiProgressReleaseModel(&m_backgroundModel);
        UiProgressReleaseModel(&m_foregroundModel);
    }
    void Draw(const FrameMsgHdr* hdr, const CtlProgressDrawParams* draw);
    void Recolor();
    uint32_t ForegroundColor() const;
    // The opacity is squared, so it falls faster than linearly: 0.5 gives 64, not 128.
    uint32_t Alpha() const { return uint32_t(std::nearbyint(opacity * opacity * 255)); }

    float flash = 0;
    float velocity = 0;
    float opacity = 1;
    uint32_t baseColor = 0xffffffff;
    HGrModel m_backgroundModel = nullptr;
    HGrModel m_foregroundModel = nullptr;
    bool ticking = false;
};
}   // namespace

// Moves each channel towards 255 by the flash: at 1 the bar is white, and at 0.5 a channel of 64
// becomes 159. The alpha byte of baseColor is ignored, as alpha comes from the opacity alone.
uint32_t CUiProgressSmooth::ForegroundColor() const {
    uint32_t color = Alpha() << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float c = float((baseColor >> shift) & 0xff);
        const float lit = std::clamp(c + flash * (255 - c), 0.0f, 255.0f);
        color |= uint32_t(lit) << shift;
    }
    return color;
}

void CUiProgressSmooth::Recolor() {
    if (m_backgroundModel)
        UiProgressQuadRecolor(m_backgroundModel, Alpha() << 24);
    if (m_foregroundModel)
        UiProgressQuadRecolor(m_foregroundModel, ForegroundColor());
}

void CUiProgressSmooth::OnTick(const FrameMsgTick* tick) {
    // A critically damped spring towards 0.
    const float dt = tick->dt;
    // With a smoothing time of 0.5 s this is 4 per second.
    const float w = 2 / UI_PROGRESS_SMOOTH_TIME;
    const float x = w * dt;
    // A polynomial in place of exp(-x) that stays between 0 and 1 for any dt >= 0, so a long frame
    // cannot make the spring blow up. From flash 1 at rest with dt = 0.05, x is 0.2 and e about
    // 0.819.
    const float e = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float diff = flash;
    // Computed from the old flash and velocity before either is overwritten. In the example k is
    // 0.2, so flash becomes about 0.983 and velocity about -0.655.
    const float k = (velocity + w * diff) * dt;
    flash = e * (diff + k);
    velocity = e * (velocity - w * k);
    // Both have to be small, since a flash near 0 that is still moving has not come to rest.
    // Setting exact zeros leaves the final colour equal to baseColor.
    if (std::fabs(flash) < UI_PROGRESS_FLASH_END && std::fabs(velocity) < UI_PROGRESS_FLASH_END) {
        flash = 0;
        velocity = 0;
        UiProgressTickUnregister(ThisFrame(), &ticking);
    }
    Recolor();
}

void CUiProgressSmooth::Draw(const FrameMsgHdr*, const CtlProgressDrawParams* draw) {
    const FrameId frameId = ThisFrame();
    const float pixel = FrameGetUnitsPerPixel();
    // Edges go to whole device pixels so that the one-pixel border stays even. With 0.5 units per
    // pixel, 10.3 becomes 10.5.
    auto snap = [pixel](float v) { return std::nearbyint(v / pixel) * pixel; };
    const RectF outer = {snap(draw->frameRect.x0), snap(draw->frameRect.y0),
                         snap(draw->frameRect.x1), snap(draw->frameRect.y1)};
    std::vector<HGrModel> models;
    if (draw->layers & UiLayerBit(0)) {
        UiProgressReleaseModel(&m_backgroundModel);
        UiProgressAddQuad(frameId, outer, Alpha() << 24, 0, &models);
        // The handle passes straight to the member without a duplicate; clearing the list
        // afterwards only forgets the pointer, so the same vector can serve the next layer.
        if (!models.empty())
            m_backgroundModel = models.back();
        models.clear();
    }
    if (draw->layers & UiLayerBit(1)) {
        UiProgressReleaseModel(&m_foregroundModel);
        const RectF inner = {outer.x0 + pixel, outer.y0 + pixel, outer.x1 - pixel,
                             outer.y1 - pixel};
        // A tiny width remains even at value 0, because UiProgressAddQuad makes no model for an
        // empty rect and Recolor would then have nothing to colour.
        const float width = std::max(
            0.001f, snap((inner.x1 - inner.x0) * UiProgressFraction(draw->current, draw->maximum)));
        // The colour 0 is only a placeholder; Recolor at the end of Draw sets the real one.
        UiProgressAddQuad(frameId, {inner.x0, inner.y0, inner.x0 + width, inner.y1}, 0, 1, &models);
        if (!models.empty())
            m_foregroundModel = models.back();
    }
    Recolor();
}

static bool UiProgressSmoothMsg(const FrameMsgHdr* hdr, CUiProgressSmooth* bar, void* payload) {
    switch (hdr->msgId) {
        case UI_PROGRESS_SMOOTH_MSG_FLASH:
            // Only the flash is raised here; the ticks bring it back down and then remove their
            // own registration.
            bar->flash = 1;
            UiProgressTickRegister(hdr->frameId, &bar->ticking);
            bar->Recolor();
            return true;
        case UI_PROGRESS_SMOOTH_MSG_COLOR:
            bar->baseColor = FrameMsgValue(payload);
            bar->Recolor();
            return true;
        default:
            return false;
    }
}

static RectF UiProgressSmoothInsets(const FrameMsgHdr*) {
    return {0, 0, 0, 0};
}

uint32_t UiCtlProgressSmoothProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    static const CUiProgressClass<CUiProgressSmooth> s_class = {
        nullptr, nullptr, UiProgressSmoothInsets, UiProgressSmoothRedraw, UiProgressSmoothMsg};
    switch (hdr->msgId) {
        // Answered before the shared handler, which would ask for the height of a line of text.
        case FRAME_MSG_IDEAL_SIZE: {   // three pixels high
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            *query->size = {query->availW, 3 * FrameGetUnitsPerPixel()};
            return 0;
        }
        case FRAME_MSG_OPACITY:
            if (hdr->param && *hdr->param && payload) {
                auto* bar = UiCtlInstanceGet<CUiProgressSmooth>(hdr);
                bar->opacity = *static_cast<const float*>(payload);
                bar->Recolor();
            }
            break;
        // Both quads are computed from the frame's rect and snapped to pixels, so a new layout
        // needs both built again. The message still goes on to the shared handler.
        case FRAME_MSG_LAYOUT:
            FrameContentInvalidateLayers(hdr->frameId, UiLayerBit(0) | UiLayerBit(1));
            break;
        default:
            break;
    }
    return UiProgressClassProc(s_class, hdr, payload, out);
}
