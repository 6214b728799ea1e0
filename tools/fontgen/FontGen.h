// tools/fontgen/FontGen.h: the font maker: renders the glyphs of a character range from a font
// face through FreeType into the run-length glyph format of font files, one file per range.
// One thread at a time per CFontGenFace; faces are independent.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The faces the UI fonts are made from.
enum EFontGenFace : uint32_t {
    FONT_GEN_SANS,   // the Latin, Greek, Cyrillic and symbol ranges
    FONT_GEN_SANS_BOLD,
    FONT_GEN_FALLBACK,   // CJK, Hangul, full width
    FONT_GEN_FACES,
};

struct FontGenMetrics {
    uint32_t cellWidth;   // the widest glyph
    uint32_t cellHeight;
};

// The character ranges of the UI fonts: first character and one past the last.
struct FontGenRange {
    uint32_t firstChar, termChar;
};
extern const FontGenRange g_fontGenRanges[13];
// The face a range of the UI fonts is drawn from, regular or bold.
EFontGenFace FontGenRangeFace(uint32_t range, bool bold);
// The file of a face within the system's font folder (null for an unknown face).
const char* FontGenFaceFile(EFontGenFace face);

class CFontGenFace {
public:
    ~CFontGenFace();
    // Opens the face at path, sized so that ascent plus descent fill cellHeight; with maxWidth
    // the size shrinks until no glyph of [sizeFirst, sizeTerm) is wider. Null on failure.
    static std::unique_ptr<CFontGenFace> Open(const std::string& path, uint32_t cellHeight,
                                              uint32_t maxWidth = 0, uint32_t sizeFirst = 33,
                                              uint32_t sizeTerm = 127);
    // Appends the glyphs of firstChar .. termChar - 1; a character the face lacks is an empty
    // glyph of 1 x 1. metrics receives the cell (the widest glyph written and the cell height).
    void MakeRange(uint32_t firstChar, uint32_t termChar, std::vector<uint8_t>* out,
                   FontGenMetrics* metrics);
    uint32_t PixelSize() const { return m_pixels; }

private:
    CFontGenFace() = default;
    bool SetSize(uint32_t pixels);
    // Coverage rows of one glyph in the cell (width x height texels from row top); false when
    // the face has no glyph for ch.
    bool Render(uint32_t ch, uint32_t* top, uint32_t* width, uint32_t* height,
                std::vector<uint8_t>* coverage);

    struct Impl;
    Impl* m_impl = nullptr;
    uint32_t m_cellHeight = 0;
    uint32_t m_pixels = 0;
    int32_t m_baseline = 0;
};

// One glyph in the file format from its coverage (width x height, 1..128 each).
void FontGenEncodeGlyph(uint32_t top, uint32_t width, uint32_t height, const uint8_t* coverage,
                        std::vector<uint8_t>* out);
// The nearest level nibble of a coverage.
uint32_t FontGenLevel(uint32_t coverage);
