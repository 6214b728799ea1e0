// engine/frame/FrameFont.cpp: the font data table and the font cache, the interface scale, and the
// text style table. A font index is a height index of the current font set and scale step; the
// cache builds one renderer font per registered slot and shares it with the indices that fall
// back to that slot. Changing the font set or the scale empties the cache, and fonts are built
// again on the next request.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameInt.h"

namespace {

// Height, in pixels, that the built-in font stands for when no font data is registered.
constexpr uint32_t FRAME_FONT_DEFAULT_HEIGHT = 14;
constexpr int32_t FRAME_SCALE_MIN = -10;   // exclusive

const FrameTextStyle s_defaultStyle = {};

}   // namespace

static CFrameTextState& FrameText() {
    return FrameCtx().m_text;
}

CFrameTextState::~CFrameTextState() {
    EmptyFontCache();
}

void CFrameTextState::EmptyFontCache() {
    for (FrameFontCacheEntry& entry : m_fontCache)
        HandleReleaseSafe(entry.font);
    m_fontCache.clear();
}

// Fonts

void FrameFontRegister(uint32_t fontSet, uint32_t scaleStep, uint32_t heightIndex, uint32_t flags,
                       const uint32_t extents[2], uint32_t fileCount,
                       const char16_t* const* fileNames, const FrameFontRange* charRanges) {
    ASSERT(extents);
    if (!ASSERT_CHECK_TEXT(extents[1], "extents.y") ||
        !ASSERT_CHECK_TEXT(!fileCount || fileNames, "!fileCount || filenames") ||
        !ASSERT_CHECK_TEXT(!fileCount || charRanges, "!fileCount || charRange"))
        return;
    CFrameTextState& text = FrameText();
    if (text.m_fontData.size() <= fontSet)
        text.m_fontData.resize(fontSet + 1);
    std::vector<FrameFontScale>& steps = text.m_fontData[fontSet];
    if (steps.size() <= scaleStep)
        steps.resize(scaleStep + 1);
    FrameFontScale& heights = steps[scaleStep];
    if (heights.size() <= heightIndex)
        heights.resize(heightIndex + 1);
    FrameFontData& data = heights[heightIndex];
    if (!ASSERT_CHECK_TEXT(data.fileCount == 0, "data->fileCount == 0"))
        return;
    data.flags = flags;
    data.extents[0] = extents[0];
    data.extents[1] = extents[1];
    data.fileCount = fileCount;
    data.firstName = uint32_t(text.m_namePool.size());
    data.firstRange = uint32_t(text.m_ranges.size());
    for (uint32_t file = 0; file < fileCount; ++file) {
        if (fileNames[file])
            text.m_namePool.append(fileNames[file]);
        text.m_namePool.push_back(u'\0');
        text.m_ranges.push_back(charRanges[file]);
    }
}

// The heights of (font set, step), or null. A font set that is unknown or has no steps falls back
// to set 0; the step is clamped to the steps there are. A step without registered heights counts
// as none.
static const FrameFontScale* FrameFontScaleEntry(const CFrameTextState& text, uint32_t fontSet,
                                                 int32_t step) {
    if (text.m_fontData.empty())
        return nullptr;
    if (fontSet >= text.m_fontData.size() || text.m_fontData[fontSet].empty())
        fontSet = 0;
    const std::vector<FrameFontScale>& steps = text.m_fontData[fontSet];
    if (steps.empty())
        return nullptr;
    size_t index = size_t(std::clamp<int64_t>(step, 0, int64_t(steps.size()) - 1));
    return steps[index].empty() ? nullptr : &steps[index];
}

static FrameFontCacheEntry& FrameFontCacheSlot(CFrameTextState& text, uint32_t index) {
    if (text.m_fontCache.size() <= index)
        text.m_fontCache.resize(index + 1);
    return text.m_fontCache[index];
}

// Builds the cache entry of index when it has no font; returns the index whose entry answers.
static uint32_t FrameFontResolve(CFrameTextState& text, uint32_t index) {
    if (FrameFontCacheSlot(text, index).font)
        return index;
    const FrameFontScale* heights = FrameFontScaleEntry(text, text.m_fontSet, text.m_curScale);
    if (!heights) {
        FrameFontCacheEntry& entry = FrameFontCacheSlot(text, 0);
        if (!entry.font)
            entry = {GrFontCreateDefault(), 0, FRAME_FONT_DEFAULT_HEIGHT};
        return 0;
    }
    uint32_t slot = std::min(index, uint32_t(heights->size()) - 1);
    while (slot > 0 && (*heights)[slot].extents[1] == 0)
        --slot;
    const FrameFontData& data = (*heights)[slot];
    ASSERT_TEXT(data.extents[1] != 0, "(*fontDataArray)[fontDataIndex].height != 0");
    FrameFontCacheEntry& built = FrameFontCacheSlot(text, slot);
    if (!built.font) {
        if (data.fileCount) {
            HGrFont font = GrFontCreate(0, {data.extents[0], data.extents[1]});
            const char16_t* name = text.m_namePool.c_str() + data.firstName;
            for (uint32_t file = 0; file < data.fileCount; ++file) {
                const FrameFontRange& range = text.m_ranges[data.firstRange + file];
                if (*name)
                    GrFontAddRangeFile(font, range.first, range.last, name);
                name += StrLen(name) + 1;
            }
            built = {font, data.flags, GrFontGetMetrics(font).y};
        } else {
            built = {GrFontCreateDefault(), data.flags, data.extents[1]};
        }
    }
    if (index != slot) {
        // The slot's flags stay with the slot.
        FrameFontCacheEntry shared = {HandleDuplicate(built.font), 0, built.height};
        FrameFontCacheSlot(text, index) = shared;
    }
    return index;
}

void FrameFontGet(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags) {
    CFrameTextState& text = FrameText();
    const FrameFontCacheEntry& entry = text.m_fontCache[FrameFontResolve(text, fontIndex)];
    if (font)
        *font = HandleDuplicate(entry.font);
    if (height)
        *height = float(entry.height) * FrameGetUnitsPerPixel();
    if (flags)
        *flags = entry.flags;
}

void FrameSetFontSetIndex(uint32_t fontSet) {
    CFrameTextState& text = FrameText();
    text.m_fontSet = fontSet;
    text.EmptyFontCache();
}

void FrameSetFontScale(int32_t scaleStep) {
    ASSERT_TEXT(scaleStep > FRAME_SCALE_MIN, "s_curScale > -10");
    CFrameTextState& text = FrameText();
    text.m_curScale = scaleStep;
    text.EmptyFontCache();
}

float FrameGetTextScale() {
    const CFrameTextState& text = FrameText();
    ASSERT_TEXT(text.m_curScale > FRAME_SCALE_MIN, "s_curScale > -10");
    if (text.m_curScale < 0)
        return 1.0f + 0.1f * float(text.m_curScale);
    const FrameFontScale* base = FrameFontScaleEntry(text, 0, 0);
    const FrameFontScale* current = FrameFontScaleEntry(text, text.m_fontSet, text.m_curScale);
    // A step whose first height was never registered has no size to compare: the interface keeps
    // scale 1 rather than a zero scale and an infinite size of one pixel.
    if (!base || !current || base == current || (*base)[0].extents[1] == 0 ||
        (*current)[0].extents[1] == 0)
        return 1.0f;
    return float((*current)[0].extents[1]) / float((*base)[0].extents[1]);
}

void FrameSetScale(int32_t scaleStep) {
    FrameSetFontScale(scaleStep);
    FrameScreenReapply();
    FrameLayoutInvalidateAll();
}

int32_t FrameGetScale() {
    return FrameText().m_curScale;
}

// Text styles

void FrameTextStyleRegister(uint32_t style, uint32_t fontIndex, uint32_t fontFlags, uint32_t color,
                            const char16_t* markupTag) {
    if (!ASSERT_CHECK_TEXT(color >> 24, "color.a != 0"))
        return;
    CFrameTextState& text = FrameText();
    if (text.m_styles.size() <= style)
        text.m_styles.resize(style + 1);
    FrameTextStyle& entry = text.m_styles[style];
    entry.fontIndex = fontIndex;
    entry.fontFlags = fontFlags;
    entry.color = color;
    entry.hasTag = markupTag != nullptr;
    entry.tag = markupTag ? markupTag : u"";
}

const FrameTextStyle& FrameTextStyleGet(int32_t style) {
    const CFrameTextState& text = FrameText();
    if (text.m_styles.empty())
        return s_defaultStyle;
    size_t last = text.m_styles.size() - 1;
    size_t index = (style < 0 || size_t(style) > last) ? last : size_t(style);
    while (index > 0 && !(text.m_styles[index].color >> 24))
        --index;
    ASSERT_TEXT(text.m_styles[index].color >> 24, "s_styleData[style].color.a != 0");
    return text.m_styles[index];
}

int32_t FrameTextStyleFindByTag(const char16_t* textMlFontTag) {
    ASSERT(textMlFontTag);
    const CFrameTextState& text = FrameText();
    for (size_t style = 0; style < text.m_styles.size(); ++style) {
        const FrameTextStyle& entry = text.m_styles[style];
        if (entry.hasTag && !StrCmpI(entry.tag.c_str(), textMlFontTag))
            return int32_t(style);
    }
    return -1;
}

void FrameSetTextStyle(FrameId frameId, int32_t style) {
    Frame* frame = FrameGet(frameId);
    frame->m_textStyle = style;
    FrameSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

static float FrameTextStyleFontHeight(int32_t style) {
    float height = 0.0f;
    FrameFontGet(FrameTextStyleGet(style).fontIndex, nullptr, &height, nullptr);
    return height;
}

float FrameGetFontHeight(FrameId frameId) {
    return FrameTextStyleFontHeight(FrameGet(frameId)->m_textStyle);
}

float FrameGetTextStyleHeight(int32_t style) {
    if (!ASSERT_CHECK_TEXT(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT"))
        return 0.0f;
    return FrameTextStyleFontHeight(style);
}

// Anchor rules keep text style 0's font height between neighbours.
float FrameLayoutGapHeight() {
    return FrameTextStyleFontHeight(0);
}
