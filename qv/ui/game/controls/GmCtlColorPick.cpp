// The colour grid: one swatch per colour laid out row by row from the top, one swatch selected.
// Each swatch is a tinted copy of one base texture; the selected or hovered swatch grows to full
// size on a critically damped spring and wears the bright frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "qv/const/ConstColor.h"
#include "qv/ui/game/GmWnd.h"

namespace {

// Runs a grid frame whose child frames, numbered by colour index, are the swatches. A press
// travels up: the swatch notifies the grid, the grid moves the check mark, then notifies its own
// parent with the index. Check state travels down as SWATCH_MSG_CHECK, so a swatch never checks
// itself. Drawing picks each swatch's target scale, the tick moves the scale towards it, and the
// movement asks for the next drawing. Each frame keeps its record in its header's param slot from
// create to destroy.
constexpr uint32_t SWATCH_TEXELS = 32;
// A warm cloth tone: the dye shifts turn hue and saturation, so the base must have colour.
constexpr uint32_t SWATCH_BASE = 0xFFB07858;
// Smoothing time of the spring, in the unit of the tick's dt; SwatchSpring derives its rate from
// it, 2 / 0.075, about 26.7.
constexpr float SWATCH_SPRING = 0.075f;
constexpr float SWATCH_REST = 0.85f;
constexpr uint32_t FRAME_COLOR = 0xFF606060;
constexpr uint32_t FRAME_COLOR_LIT = 0xFFFFFFFF;

// Sent by the grid to its swatches: click imitates a press, check sets the mark.
enum : uint32_t {
    SWATCH_MSG_CLICK = 70,
    SWATCH_MSG_CHECK = 71,   // FrameMsgWord: checked
};

// One swatch's state. It owns its material and releases it on destroy; target is rewritten at each
// drawing, scale and velocity at each tick.
struct CSwatch {
    HGrMaterial material = nullptr;   // null: a colourless first swatch
    bool checked = false;
    float scale = SWATCH_REST;
    float target = SWATCH_REST;
    float velocity = 0;
};

// The grid's state. The colour count, palette, first-swatch choice and rows are set at creation
// and kept when the colours are replaced.
struct CColorPick {
    uint32_t selected = 0;
    uint32_t m_colorCount = 0;
    uint32_t firstSwatch = 0;
    uint32_t palette = 0;
    uint32_t rows = 1;
};

// Builds one swatch's material by filling a 32 x 32 image with the base tone, making a texture of
// it and shifting that texture's colour. The caller owns the result.
HGrMaterial SwatchMaterial(uint32_t color, uint32_t palette) {
    const Coord2u dims = {SWATCH_TEXELS, SWATCH_TEXELS};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    std::fill_n(reinterpret_cast<uint32_t*>(bits[0]), SWATCH_TEXELS * SWATCH_TEXELS, SWATCH_BASE);
    const GrTextureCreateParams params = {bits, GR_FORMAT_ARGB_8888, dims, 1,
                                          GR_TEXTURE_ENABLE_MODIFICATION};
    HGrTexture texture = GrTextureCreate(params);
    GrImageFree(bits);
    ASSERT(texture);
    // Palette colours are plain shifts; item colours are dyes.
    ConstColorShift shift = {};
    ConstItemColorGetShift(color, palette ? 0 : ITEM_FLAG_DYE_COLOR, 0, &shift);
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
    uint32_t op = 7, args = 0x12;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &args, nullptr, nullptr, 992, 0);
    // Gives up only the local reference, after the material has been made from the texture.
    HandleRelease(texture);
    return material;
}

CSwatch* Swatch(const FrameMsgHdr* hdr) {
    return static_cast<CSwatch*>(hdr->param ? *hdr->param : nullptr);
}

// Draws the swatch centred in its cell at the current scale. In a 32-unit cell at rest, w = 27.2,
// so the rectangle runs from 2.4 to 29.6. It also sets the target the spring follows, so a hover,
// focus or check change takes effect only through a redraw.
void SwatchDraw(FrameId frame, CSwatch& swatch, const Vector2& size) {
    const bool lit = swatch.checked || FrameIsMouseOver(frame) || FrameIsFocused(frame);
    swatch.target = lit ? 1.0f : SWATCH_REST;
    FrameSetDepth(frame, lit ? 1 : 0);
    const float w = size.x * swatch.scale, h = size.y * swatch.scale;
    const RectF rect = {(size.x - w) / 2, (size.y - h) / 2, (size.x + w) / 2, (size.y + h) / 2};
    if (swatch.material) {
        const Vector2 dims = {1, 1}, pos = {0, 0};
        FrameContentAddMaterial(frame, &rect, swatch.material, &dims, &pos, 0, nullptr);
    }
    FrameContentAddOutline(frame, &rect, lit ? FRAME_COLOR_LIT : FRAME_COLOR, 0xFFFFFFFF, 1,
                           nullptr);
    if (swatch.checked) {
        const RectF inner = {rect.x0 + 2, rect.y0 + 2, rect.x1 - 2, rect.y1 - 2};
        FrameContentAddOutline(frame, &inner, FRAME_COLOR_LIT, 0xFFFFFFFF, 1, nullptr);
    }
}

// One critically damped step, with k approximating exp(-x) so that a long dt stays stable. From
// rest towards 1 with dt = 1/60: x = 0.444, k = 0.642, d = -0.15, t = -0.067, and the scale moves
// from 0.85 to about 0.861.
void SwatchSpring(FrameId frame, CSwatch& swatch, float dt) {
    const float w = 2 / SWATCH_SPRING;
    const float x = w * dt;
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = swatch.scale - swatch.target;
    const float t = (swatch.velocity + w * d) * dt;
    const float before = swatch.scale;
    swatch.scale = swatch.target + (d + t) * k;
    swatch.velocity = (swatch.velocity - w * t) * k;
    // A settled swatch stops asking for redraws; only real movement does.
    if (std::fabs(swatch.scale - before) > 1e-4f)
        FrameContentInvalidate(frame);
}

uint32_t GmCtlColorPickSwatchProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    CSwatch* swatch = Swatch(hdr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // the swatch and its frame alone
        case FRAME_MSG_CREATE:
            swatch = new CSwatch;
            // The create parameter points at the material, which the swatch takes over.
            swatch->material = **static_cast<HGrMaterial* const*>(payload);
            *hdr->param = swatch;
            FrameMouseSetFlags(frame, FRAME_MOUSE_LEFT | FRAME_MOUSE_OVER, 0);
            FrameMsgRegister(frame, FRAME_MSG_TICK);
            return 0;
        case FRAME_MSG_DESTROY:
            if (swatch) {
                // The colourless first swatch has no material to release.
                if (swatch->material)
                    HandleRelease(swatch->material);
                delete swatch;
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* layers = static_cast<const FrameContentLayersParams*>(payload);
            if (layers->layers & 3)
                SwatchDraw(frame, *swatch, layers->clientSize);
            return 0;
        }
        // The redraw makes SwatchDraw read the hover state again; the message then goes on to the
        // default procedure.
        case FRAME_MSG_MOUSE_OVER:
            FrameContentInvalidate(frame);
            break;
        // Only button 0 reports. The check mark changes later, when the grid answers with
        // SWATCH_MSG_CHECK.
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0)
                FrameMsgNotify(frame, FRAME_NOTIFY_EX, 0, 0);
            return 0;
        case FRAME_MSG_TICK:
            SwatchSpring(frame, *swatch, *static_cast<const float*>(payload));
            return 0;
        case SWATCH_MSG_CLICK:
            FrameMsgNotify(frame, FRAME_NOTIFY_EX, 0, 0);
            return 0;
        case SWATCH_MSG_CHECK:
            swatch->checked = FrameMsgValue(payload) != 0;
            FrameContentInvalidate(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// Replaces all swatches. The array must hold m_colorCount entries, as no count comes with it. If
// `selected` is not below the count, no swatch is checked.
void SetColors(FrameId frame, CColorPick& pick, const uint32_t* colors, uint32_t selected) {
    if (const FrameId old = FrameGetChild(frame, pick.selected))
        FrameMsgSend(old, SWATCH_MSG_CHECK, FrameMsgWord(0), nullptr);
    for (uint32_t i = 0; i < pick.m_colorCount; ++i) {
        // The old child goes first because its replacement takes the same number.
        if (const FrameId old = FrameGetChild(frame, i))
            FrameDestroy(old);
        HGrMaterial material =
            (i == 0 && pick.firstSwatch) ? nullptr : SwatchMaterial(colors[i], pick.palette);
        // Passes the address of a local handle; the swatch copies the handle while handling its
        // create message and owns it from then on.
        const FrameId swatch =
            FrameCreate(frame, 0, i, GmCtlColorPickSwatchProc, &material, nullptr);
        if (i == selected)
            FrameMsgSend(swatch, SWATCH_MSG_CHECK, FrameMsgWord(1), nullptr);
    }
    pick.selected = selected;
    FrameInvalidateLayout(frame);
}

// Fits square cells into the client area, with y growing upwards. Ten colours in 3 rows give 4 per
// row; in 200 x 90 the cell is min(50, 30) = 30, and swatch 5 lands in column 1, row 1, at (30,
// 30).
void Layout(FrameId frame, const CColorPick& pick, float w, float h) {
    if (w <= 0 || h <= 0 || !pick.m_colorCount)
        return;
    const uint32_t perRow = (pick.m_colorCount + pick.rows - 1) / pick.rows;
    const float cell = std::min(w / float(perRow), h / float(pick.rows));
    for (uint32_t i = 0; i < pick.m_colorCount; ++i) {
        const Vector2 pos = {float(i % perRow) * cell, h - cell * float(i / perRow + 1)};
        const Vector2 size = {cell, cell};
        FrameSetRect(FrameGetChild(frame, i), &pos, &size);
    }
}

// Moves the check mark without notifying the parent. Selecting the current index again clears and
// sets the same swatch, ending unchanged.
void Select(FrameId frame, CColorPick& pick, uint32_t index) {
    ASSERT_TEXT(index < pick.m_colorCount, "colorIndex < m_colorCount");
    if (const FrameId old = FrameGetChild(frame, pick.selected))
        FrameMsgSend(old, SWATCH_MSG_CHECK, FrameMsgWord(0), nullptr);
    pick.selected = index;
    FrameMsgSend(FrameGetChild(frame, index), SWATCH_MSG_CHECK, FrameMsgWord(1), nullptr);
}

}   // namespace

uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* pick = static_cast<CColorPick*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // the swatches alone
        case FRAME_MSG_CREATE: {
            const auto* create = *static_cast<const GmCtlColorPickCreate* const*>(payload);
            ASSERT_TEXT(create, "createParam");
            pick = new CColorPick;
            *hdr->param = pick;
            pick->m_colorCount = create->count;
            pick->palette = create->palette;
            pick->firstSwatch = create->firstSwatch;
            // At least one row, since the layout and the ideal size divide by it.
            pick->rows = std::max(create->rows, 1u);
            // Comes after the fields above because SetColors reads the count, palette and
            // first-swatch choice.
            SetColors(frame, *pick, create->colors, create->selected);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete pick;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The child code is the swatch's number, hence its colour index; codes outside the
            // grid are ignored.
            if (notify->notifyId == FRAME_NOTIFY_EX && notify->childCode < pick->m_colorCount) {
                Select(frame, *pick, notify->childCode);
                // Sent after Select, so a parent that asks for the selection in response gets the
                // new index.
                FrameMsgNotify(frame, FRAME_NOTIFY_EX, notify->childCode, 0);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            Layout(frame, *pick, layout->clientW, layout->clientH);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            // Square cells of the default swatch size.
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            // Rounds up so that a partly filled row still counts: 10 colours in 3 rows give 4 per
            // row, an ideal size of 128 x 96.
            const uint32_t perRow = (pick->m_colorCount + pick->rows - 1) / pick->rows;
            *ideal->size = {float(perRow * SWATCH_TEXELS), float(pick->rows * SWATCH_TEXELS)};
            return 0;
        }
        case GM_COLOR_PICK_MSG_GET:
            *static_cast<uint32_t*>(out) = pick->selected;
            return 0;
        case GM_COLOR_PICK_MSG_SET: {
            const uint32_t index = FrameMsgValue(payload);
            ASSERT_TEXT(index < pick->m_colorCount, "colorIndex < m_colorCount");
            // Goes through the swatch's click path, so the parent hears of a selection set by
            // message just as it does of a press.
            FrameMsgSend(FrameGetChild(frame, index), SWATCH_MSG_CLICK, nullptr, nullptr);
            Select(frame, *pick, index);
            return 0;
        }
        // Changes colours and selection only; the new array must match the count given at
        // creation.
        case GM_COLOR_PICK_MSG_SET_COLORS: {
            const auto* colors = static_cast<const GmCtlColorPickColors*>(payload);
            SetColors(frame, *pick, colors->colors, colors->selected);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
