/*
 * Measures and draws UTF-16 text with FreeType faces at a fixed pixel size. Win32FontCreate opens
 * the face and works out its em size and metrics. Measuring and drawing both split the text with
 * Win32FontNextChar and fetch each character through Win32FontGlyph, so the measured width equals
 * the drawn advance. A glyph is rendered once and kept in the font, which means that even
 * measuring changes the font. One FreeType library serves the process, started on first use under
 * a lock.
 */
#include "platform/win32/Win32Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/Win32Host.h"

constexpr int32_t WIN32_FONT_DEFAULT_PIXELS = 16;
constexpr int32_t WIN32_FONT_MAX_PIXELS = 1024;
static const char* const WIN32_FONT_REGULAR = "dejavu/DejaVuSans.ttf";
static const char* const WIN32_FONT_BOLD = "dejavu/DejaVuSans-Bold.ttf";
static const char* const WIN32_FONT_FALLBACK = "droid/DroidSansFallbackFull.ttf";

// A rendered character: coverage holds width * rows bytes without row padding, from 0 (clear) to
// 255 (solid). A blank such as a space has only an advance.
struct CWin32Glyph {
    int32_t advance = 0;
    int32_t left = 0, top = 0;   // bitmap origin relative to the pen on the baseline
    int32_t width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

struct Win32Font {
    FT_Face face = nullptr;
    FT_Face fallback = nullptr;   // opened on the first character the face lacks
    // Stays true after a failed open, so a missing fallback file is not looked for again with each
    // new character.
    bool fallbackTried = false;
    int32_t pixels = 0;   // em size in pixels
    bool underline = false;
    Win32FontMetrics metrics = {};
    int32_t underlineOffset = 0;   // rows below the baseline
    int32_t underlineRows = 1;
    std::unordered_map<uint32_t, CWin32Glyph> glyphs;
};

// FreeType's library and face creation are not thread-safe; using separate faces is.
struct IWin32FontLib {
    std::mutex lock;
    FT_Library library = nullptr;
    bool tried = false;
};

static IWin32FontLib& Win32FontLib() {
    static IWin32FontLib s_lib;
    return s_lib;
}

static FT_Face Win32FontOpenFace(const char* file, int32_t pixels) {
    IWin32FontLib& lib = Win32FontLib();
    // Held over the start of the library as well as the opening, so two first callers cannot both
    // initialise it.
    std::lock_guard<std::mutex> hold(lib.lock);
    if (!lib.tried) {
        // Set before the attempt: a failed start is not repeated, and later opens return null.
        lib.tried = true;
        if (FT_Init_FreeType(&lib.library) != 0)
            lib.library = nullptr;
    }
    if (!lib.library)
        return nullptr;
    FT_Face face = nullptr;
    std::string path = Win32GetHost().FontFolder();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += file;
    if (FT_New_Face(lib.library, path.c_str(), 0, &face) != 0)
        return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels) != 0) {
        // Called directly because Win32FontCloseFace would lock the mutex already held here.
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

static void Win32FontCloseFace(FT_Face face) {
    if (!face)
        return;
    IWin32FontLib& lib = Win32FontLib();
    std::lock_guard<std::mutex> hold(lib.lock);
    FT_Done_Face(face);
}

Win32Font* Win32FontCreate(int32_t height, bool bold, bool underline) {
    const char* file = bold ? WIN32_FONT_BOLD : WIN32_FONT_REGULAR;
    int32_t pixels = height < 0 ? -height : WIN32_FONT_DEFAULT_PIXELS;
    if (height > 0) {
        // A cell height: find the em size whose ascent plus descent gives it.
        FT_Face probe = Win32FontOpenFace(file, WIN32_FONT_DEFAULT_PIXELS);
        if (!probe)
            return nullptr;
        // The descender is negative below the baseline, so subtracting it adds the two extents, in
        // font units.
        int32_t units = probe->ascender - probe->descender;
        int32_t em = probe->units_per_EM;
        Win32FontCloseFace(probe);
        // Scales the cell height to an em size, rounding to nearest. With 1200 units, an em of
        // 1000 and height 24: (24000 + 600) / 1200 = 20 pixels.
        pixels = units > 0 ? std::max(1, (height * em + units / 2) / units) : height;
    }
    pixels = std::clamp(pixels, 1, WIN32_FONT_MAX_PIXELS);
    FT_Face face = Win32FontOpenFace(file, pixels);
    if (!face)
        return nullptr;
    auto* font = new Win32Font;
    font->face = face;
    font->pixels = pixels;
    font->underline = underline;
    const FT_Size_Metrics& size = face->size->metrics;
    // FreeType gives 1/64 pixels; adding 63 before the shift rounds up, so 950 (14.8 pixels)
    // becomes 15. The descender is negated first to count downwards.
    font->metrics.ascent = (int32_t)((size.ascender + 63) >> 6);
    font->metrics.descent = (int32_t)((-size.descender + 63) >> 6);
    // The descent takes what the ascent leaves, so rounding cannot change the requested cell:
    // height 24 with ascent 19 gives 5.
    if (height > 0)
        font->metrics.descent = std::max(0, height - font->metrics.ascent);
    font->metrics.height = font->metrics.ascent + font->metrics.descent;
    font->metrics.internalLeading = std::max(0, font->metrics.height - pixels);
    // A face that is not scalable may report 0 here; the substitute avoids dividing by zero.
    int32_t em = face->units_per_EM ? face->units_per_EM : 2048;
    // The position is negative below the baseline. At -200 with an em of 1000 and 20 pixels: (4000
    // + 500) / 1000 = 4 rows down, and at least 1 so the line stays off the baseline.
    font->underlineOffset = std::max(1, (-face->underline_position * pixels + em / 2) / em);
    font->underlineRows = std::max(1, (face->underline_thickness * pixels + em / 2) / em);
    return font;
}

void Win32FontDelete(Win32Font* font) {
    if (!font)
        return;
    Win32FontCloseFace(font->face);
    // Null unless some character needed the fallback; Win32FontCloseFace ignores null.
    Win32FontCloseFace(font->fallback);
    delete font;
}

void Win32FontGetMetrics(const Win32Font* font, Win32FontMetrics* metrics) {
    *metrics = font ? font->metrics : Win32FontMetrics{};
}

// The face that has the character: the font's own, else the CJK fallback, else the own face's
// missing-glyph box.
static const CWin32Glyph& Win32FontGlyph(Win32Font* font, uint32_t ch) {
    auto it = font->glyphs.find(ch);
    if (it != font->glyphs.end())
        return it->second;
    FT_Face face = font->face;
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (!index) {
        if (!font->fallbackTried) {
            font->fallbackTried = true;
            // Opened at the same em size, so borrowed characters match the rest of the text.
            font->fallback = Win32FontOpenFace(WIN32_FONT_FALLBACK, font->pixels);
        }
        if (font->fallback) {
            if (FT_UInt other = FT_Get_Char_Index(font->fallback, ch)) {
                face = font->fallback;
                index = other;
            }
        }
    }
    // If loading or rendering fails, this empty glyph is cached as it is: the character takes no
    // space and is not tried again.
    CWin32Glyph glyph;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        FT_GlyphSlot slot = face->glyph;
        // Adding 32 rounds 1/64 pixels to nearest: 600 (9.4 pixels) becomes 9.
        glyph.advance = (int32_t)((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = (int32_t)slot->bitmap.width;
        glyph.rows = (int32_t)slot->bitmap.rows;
        glyph.coverage.resize((size_t)glyph.width * glyph.rows);
        for (int32_t row = 0; row < glyph.rows; ++row) {
            // FreeType's rows may be padded, so each is found by its pitch and copied without the
            // padding.
            const uint8_t* src = slot->bitmap.buffer + (ptrdiff_t)row * slot->bitmap.pitch;
            std::copy(src, src + glyph.width, &glyph.coverage[(size_t)row * glyph.width]);
        }
    }
    // The returned reference stays valid as more glyphs are added, since unordered_map does not
    // move its elements when it grows.
    return font->glyphs.emplace(ch, std::move(glyph)).first->second;
}

// One code point from UTF-16; a lone surrogate becomes the replacement character.
static uint32_t Win32FontNextChar(const char16_t* text, uint32_t count, uint32_t* at) {
    // The caller must ensure *at < count. *at ends past the whole character, one or two units on.
    uint32_t ch = text[(*at)++];
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. If no low half follows, only one unit is
    // consumed and the next is read by itself.
    if (ch >= 0xD800 && ch < 0xDC00 && *at < count && text[*at] >= 0xDC00 && text[*at] < 0xE000)
        return 0x10000 + ((ch - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
    if (ch >= 0xD800 && ch < 0xE000)
        return 0xFFFD;
    return ch;
}

int32_t Win32FontTextWidth(Win32Font* font, const char16_t* text, uint32_t count) {
    if (!font || !text)
        return 0;
    int32_t width = 0;
    for (uint32_t at = 0; at < count;)
        width += Win32FontGlyph(font, Win32FontNextChar(text, count, &at)).advance;
    return width;
}

static void Win32FontBlend(uint8_t* pixel, uint32_t colour, uint32_t alpha) {
    const uint32_t channel[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    // Weighted average, rounded to nearest by the 127: 200 over 100 at alpha 128 gives 38427 / 255
    // = 150. Alpha 255 gives the colour exactly.
    for (int i = 0; i < 3; ++i)
        pixel[i] = (uint8_t)((channel[i] * alpha + pixel[i] * (255 - alpha) + 127) / 255);
}

int32_t Win32FontDrawText(Win32Font* font, uint8_t* pixels, uint32_t width, uint32_t height,
                          int32_t x, int32_t baseline, uint32_t colour, const Win32Rect& clip,
                          const char16_t* text, uint32_t count) {
    if (!font || !pixels || !text)
        return 0;
    int32_t left = std::max(clip.left, 0);
    int32_t top = std::max(clip.top, 0);
    // Compared as 64-bit values so that a negative clip edge stays negative beside the unsigned
    // width.
    int32_t right = std::min<int64_t>(clip.right, width);
    int32_t bottom = std::min<int64_t>(clip.bottom, height);
    int32_t pen = x;
    for (uint32_t at = 0; at < count;) {
        const CWin32Glyph& glyph = Win32FontGlyph(font, Win32FontNextChar(text, count, &at));
        // The glyph's top counts upwards from the baseline while rows count downwards: baseline 20
        // and top 12 start at row 8.
        int32_t x0 = pen + glyph.left, y0 = baseline - glyph.top;
        // Starts at the first row inside the clip: with top 10 and y0 8, two glyph rows are
        // skipped.
        for (int32_t row = std::max(0, top - y0); row < glyph.rows && y0 + row < bottom; ++row) {
            int32_t col = std::max(0, left - x0);
            // Surface rows follow one another without padding, width * 3 bytes each.
            uint8_t* dest = pixels + ((size_t)(y0 + row) * width + (x0 + col)) * 3;
            for (; col < glyph.width && x0 + col < right; ++col, dest += 3) {
                if (uint8_t alpha = glyph.coverage[(size_t)row * glyph.width + col])
                    Win32FontBlend(dest, colour, alpha);
            }
        }
        // Moves on for clipped glyphs too, so the returned advance does not depend on the clip.
        pen += glyph.advance;
    }
    // Drawn once from the start to the final pen position, so the line runs unbroken under spaces
    // and gaps between glyphs.
    if (font->underline) {
        int32_t x0 = std::max(x, left), x1 = std::min(pen, right);
        int32_t y0 = baseline + font->underlineOffset;
        for (int32_t y = std::max(y0, top); y < y0 + font->underlineRows && y < bottom; ++y) {
            for (int32_t col = x0; col < x1; ++col)
                Win32FontBlend(pixels + ((size_t)y * width + col) * 3, colour, 255);
        }
    }
    return pen - x;
}
