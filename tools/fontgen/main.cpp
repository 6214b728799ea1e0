// fontgen: makes font files and the built-in font's data.
//   fontgen range <face: sans | bold | fallback> <cell height> <first> <term> <out file>
//   fontgen ui <out folder> <cell height>...    the 13 UI ranges, regular and bold
//   fontgen default <out.cpp>                   the built-in font (cell 18 x 21, from 33)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/fontgen/FontGen.h"

// Picks a mode from the first argument, opens the faces it needs through FontGenOpen, lets
// MakeRange fill a byte buffer and stores the result with FontGenWrite. The range and ui modes
// write raw glyph data, the default mode a C++ source file that holds the data as an array. The
// exit code is 0 on success, 1 when a face cannot be opened or a file cannot be written, and 2
// with the usage text when the arguments fit no mode.
static const char FONT_FOLDER[] = "/usr/share/fonts/truetype/";

static bool FontGenWrite(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(data.data(), 1, data.size(), file) == data.size();
    // Closing comes first in the condition so that it happens even after a short write. Its result
    // counts because buffered bytes may reach the disk only then.
    return fclose(file) == 0 && written;
}

// Reports a failure itself, so callers only have to return. A maxWidth of 0 lets the height alone
// decide the size.
static std::unique_ptr<CFontGenFace> FontGenOpen(EFontGenFace face, uint32_t height,
                                                 uint32_t maxWidth = 0) {
    std::unique_ptr<CFontGenFace> opened =
        CFontGenFace::Open(std::string(FONT_FOLDER) + FontGenFaceFile(face), height, maxWidth);
    if (!opened)
        fprintf(stderr, "fontgen: cannot open %s at %u\n", FontGenFaceFile(face), height);
    return opened;
}

static int FontGenDefault(const char* path) {
    // Open measures widths over its default range, 33 to 126, which is the range rendered below.
    // The numbers 21, 18 and 33 are repeated in the generated constants and have to change
    // together.
    std::unique_ptr<CFontGenFace> face = FontGenOpen(FONT_GEN_SANS, 21, 18);
    if (!face)
        return 1;
    std::vector<uint8_t> data;
    FontGenMetrics metrics;
    face->MakeRange(33, 127, &data, &metrics);
    std::string text =
        "// The built-in font's glyphs, made by tools/fontgen (\"fontgen default\") from DejaVu "
        "Sans\n// at " +
        std::to_string(face->PixelSize()) +
        " pixels; see FontDefaultData.LICENSE.txt. Not edited by hand.\n"
        "#include \"engine/gr/fnt/FontDefaultData.h\"\n\nnamespace {\n\n"
        "constexpr uint32_t FONT_DEFAULT_FIRST = 33;\n"
        "constexpr uint32_t FONT_DEFAULT_CX = 18;\n"
        "constexpr uint32_t FONT_DEFAULT_CY = 21;\n\n"
        "const uint8_t s_fontDefaultData[" +
        std::to_string(data.size()) + "] = {\n";
    for (size_t i = 0; i < data.size(); i += 12) {
        text += "   ";
        for (size_t j = i; j < std::min(data.size(), i + 12); ++j) {
            // Each entry takes six characters and a terminator, which fits the eight bytes.
            char hex[8];
            snprintf(hex, sizeof(hex), " 0x%02x,", data[j]);
            text += hex;
        }
        text += "\n";
    }
    text +=
        "};\n\n}   // namespace\n\n"
        "const uint8_t* FontDefaultData(uint32_t* firstChar, uint32_t* bytes, uint32_t* "
        "cellWidth,\n                               uint32_t* cellHeight) {\n"
        "    *firstChar = FONT_DEFAULT_FIRST;\n"
        "    *bytes = uint32_t(sizeof(s_fontDefaultData));\n"
        "    *cellWidth = FONT_DEFAULT_CX;\n"
        "    *cellHeight = FONT_DEFAULT_CY;\n"
        "    return s_fontDefaultData;\n}\n";
    // This is only a warning: the file is still written, with its cell width fixed at 18.
    if (metrics.cellWidth > 18)
        fprintf(stderr, "fontgen: the widest glyph is %u texels\n", metrics.cellWidth);
    return FontGenWrite(path, std::vector<uint8_t>(text.begin(), text.end())) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "default"))
        return FontGenDefault(argv[2]);
    if (argc == 7 && !strcmp(argv[1], "range")) {
        // Any word other than bold or fallback selects the regular sans face.
        EFontGenFace kind = !strcmp(argv[2], "bold")       ? FONT_GEN_SANS_BOLD
                            : !strcmp(argv[2], "fallback") ? FONT_GEN_FALLBACK
                                                           : FONT_GEN_SANS;
        // A height that is not a number reads as 0, which Open refuses.
        std::unique_ptr<CFontGenFace> face = FontGenOpen(kind, uint32_t(atoi(argv[3])));
        if (!face)
            return 1;
        std::vector<uint8_t> data;
        FontGenMetrics metrics;
        face->MakeRange(uint32_t(atoi(argv[4])), uint32_t(atoi(argv[5])), &data, &metrics);
        printf("%u x %u\n", metrics.cellWidth, metrics.cellHeight);
        return FontGenWrite(argv[6], data) ? 0 : 1;
    }
    if (argc >= 4 && !strcmp(argv[1], "ui")) {
        std::string folder = argv[2];
        for (int a = 3; a < argc; ++a) {
            uint32_t height = uint32_t(atoi(argv[a]));
            for (bool bold : {false, true}) {
                printf("%s %u:", bold ? "bold" : "regular", height);
                uint32_t cellWidth = 0;
                for (uint32_t range = 0; range < 13; ++range) {
                    // The face is opened anew for each range, since the file can change from one
                    // range to the next. From range 5 on both weights use the same face, so their
                    // files have equal contents.
                    std::unique_ptr<CFontGenFace> face =
                        FontGenOpen(FontGenRangeFace(range, bold), height);
                    if (!face)
                        return 1;
                    std::vector<uint8_t> data;
                    FontGenMetrics metrics;
                    face->MakeRange(g_fontGenRanges[range].firstChar,
                                    g_fontGenRanges[range].termChar, &data, &metrics);
                    cellWidth = std::max(cellWidth, metrics.cellWidth);
                    // The last number is the index into g_fontGenRanges: font-b-16-3.fnt is bold,
                    // 16 high, and starts at character 913.
                    std::string name = folder + "/font-" + (bold ? "b" : "r") + "-" +
                                       std::to_string(height) + "-" + std::to_string(range) +
                                       ".fnt";
                    // The first failure ends the run; files written before it stay in the folder.
                    if (!FontGenWrite(name, data))
                        return 1;
                    printf(" %zu", data.size());
                }
                printf("  cell %u x %u\n", cellWidth, height);
            }
        }
        return 0;
    }
    fprintf(stderr,
            "usage: fontgen range <sans|bold|fallback> <height> <first> <term> <out>\n"
            "       fontgen ui <folder> <height>...\n"
            "       fontgen default <out.cpp>\n");
    return 2;
}
