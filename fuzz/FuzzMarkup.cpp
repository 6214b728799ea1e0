// The markup language of the markup text control, as server text and string files bring it: a
// markup control takes the decoded text, collects its anchors, lays it out (anchor buttons,
// images named by file id, list items) and measures it; and one layout pass with two images at
// hand places every image tag. Input: u8 width, u8 control styles (bit 0 one line, bit 1 hidden
// anchors, bit 2 click on press), then the text, UTF-16.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "fuzz/FuzzFrame.h"
#include "fuzz/FuzzUtil.h"

namespace {

const std::vector<HGrMaterial>& FuzzMarkupImages() {
    static const std::vector<HGrMaterial> s_images = [] {
        std::vector<HGrMaterial> images;
        for (uint32_t i = 0; i < 2; ++i) {
            HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0);
            const uint32_t texOp = 7;
            const uint32_t layerFlags = 410;
            images.push_back(
                GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 0x3e0, 0));
            HandleRelease(texture);
        }
        return images;
    }();
    return s_images;
}

void FuzzMarkupImage(const CtlTextMlStyle&, HGrMaterial material, const Vector2& position,
                     const Vector2& size, const Vector2& artSize, const Vector2&,
                     const Vector2& viewSize, FrameId) {
    // What the image control divides by is never zero, and the image stands somewhere.
    if (!material || !artSize.x || !artSize.y || !std::isfinite(position.x) ||
        !std::isfinite(position.y) || !(size.x > 0) || !(viewSize.x > 0))
        __builtin_trap();
}

void FuzzMarkupRun(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen, RectF* bounds,
                   uint32_t* count, const char16_t* text, FrameId frameId) {
    const uint32_t chars = *count;
    FrameTextParams params = {
        FrameTextParams::FLAG_BOUNDS | FrameTextParams::FLAG_CHARS | FrameTextParams::FLAG_FLOW,
        bounds, count, nullptr, pen};
    FrameTextMeasure(frameId, text, chars, rect, 0, style.textStyle, style.textEffects, &params);
    if (*count > chars)
        __builtin_trap();
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(markup)(const uint8_t* data, size_t size) {
    const FrameId window = FuzzFrameSetUp();
    CFuzzInput in(data, size);
    const float width = float(in.U8()) * 2;
    const uint32_t styleBits = in.U8();
    std::u16string text;
    while (in.Remaining() >= 2)
        text += char16_t(in.U16());
    text = text.c_str();   // up to its first NUL

    uint32_t styles = 0;
    if (styleBits & 1)
        styles |= CTLTEXTML_STYLE_SINGLE_LINE;
    if (styleBits & 2)
        styles |= CTLTEXTML_STYLE_HIDE_ANCHORS;
    if (styleBits & 4)
        styles |= CTLTEXTML_STYLE_CLICK_ON_PRESS;
    FrameId markup = FrameCreate(window, styles, 0, CtlTextMlProc, text.data(), nullptr);
    const Vector2 pos = {0, 0};
    const Vector2 extent = {width, 200};
    FrameSetRect(markup, &pos, &extent);
    FrameLayoutUpdate();
    Vector2 ideal = {};
    FrameMsgIdealSize query = {width, 1000, &ideal};
    FrameSend(FrameGet(markup), FRAME_MSG_IDEAL_SIZE, &query, nullptr);
    char16_t anchor[64];
    for (int32_t anchorId : {-1, 0, 1}) {
        CtlTextMlGetAnchorText(markup, anchorId, anchor, 64);
        CtlTextMlGetAnchorTarget(markup, anchorId, anchor, 64);
    }
    FrameDestroy(markup);

    CtlTextMlStyle base = {};
    base.linkColor = 0xFF64BEEB;
    base.linkStyle = 256;
    base.linkHoverColor = 0xFF78D2FF;
    base.textStyle = -1;
    const std::vector<HGrMaterial>& images = FuzzMarkupImages();
    RectF content = {};
    CtlTextMl::Markup(base, 10, {0, 0, width, 1000}, &content, text.c_str(), images.data(),
                      uint32_t(images.size()), FuzzMarkupImage, FuzzMarkupRun, window);
    return 0;
}
