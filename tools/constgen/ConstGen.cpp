// The constant tables' generator. Each table is written by one function; the content rows come
// from a small generator seeded per table, so changing one table leaves the others' text alone.
#include "tools/constgen/ConstGen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "qv/const/ConstKey.h"
#include "tools/fontgen/FontGen.h"
#include "tools/realm/Realm.h"
#include "tools/strings/StringGen.h"

namespace {

// Reserved values the rows use, as the client reads them.
constexpr uint32_t TEXT_NONE = 100298;
// Doubles as the "no map" value: map ids run from 0 to 876, so a successor field holding 877 names
// no row. Random map ids are therefore drawn up to MAPS - 1.
constexpr uint32_t MAPS = 877;
// One past the last skill id, and the filler where a skill field or a deck list names no real
// skill. GenChar's loop over used skills has to skip it, since it would index past the end of its
// flags.
constexpr uint32_t SKILLS = 3433;
// Marks an empty effect slot in a skill row; drawn effects stop at EFFECTS - 1.
constexpr uint32_t EFFECTS = 2077;
// Costume rows hold this value when they have no aura, so real aura ids are 0 to 43.
constexpr uint32_t AURAS = 44;
// Follows the last modifier of each code list. The lists lie back to back in one pool and their
// rows store no length, so this word is what separates one from the next.
constexpr uint32_t ITEM_CODE_END = 0xC0000000;

// The realm's map (tools/realm/RealmEntry.h) and its type: an explorable area, which is no
// outpost and is entered as a game map (the map texts call type 1 "Explorable Area").
constexpr uint32_t GEN_REALM_MAP = 2;
constexpr uint32_t GEN_REALM_MAP_TYPE = 1;

// The base id of the first generated manifest file; the realm serves them as small files.
// Above every id the realm gives its own files (base ids and base id + 0x10000 alike).
constexpr uint32_t GEN_MANIFEST_BASE = 0x200000;
// Length of each manifest with the realm's own ids included. GenManifests only fills up to it: a
// realm list that is already longer is written whole and gets no generated ids.
constexpr uint32_t GEN_MANIFEST_COUNTS[3] = {4711, 3659, 109};

// xorshift32: the same numbers on every machine.
class CGenRand {
public:
    // The multiplication spreads small seeds over all 32 bits, and the | 1 keeps the state from
    // being zero, a value the shifts in Next could never leave.
    explicit CGenRand(uint32_t seed) : m_state(seed * 2654435761u | 1) {}
    // Each shift-and-xor step can be undone, so a nonzero state never becomes zero. The three
    // shift widths and their order fix the whole sequence; changing one rewrites every random row.
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // lo to hi, both included.
    uint32_t Range(uint32_t lo, uint32_t hi) { return lo + Next() % (hi - lo + 1); }
    // Takes one draw whatever the number of values. The list must not be empty, because its size
    // is the divisor.
    uint32_t Pick(std::initializer_list<uint32_t> values) {
        return values.begin()[Next() % values.size()];
    }
    // Uses up one draw even when the answer is certain. With 20, the remainders 0 to 19 count as
    // true.
    bool Chance(uint32_t percent) { return Next() % 100 < percent; }

private:
    // The only state between draws. A draw added or dropped anywhere shifts every later value from
    // the same generator, which is why conditional draws matter in the functions below.
    uint32_t m_state;
};

std::string U(uint32_t value) {
    return std::to_string(value);
}

// The longest result, "0x" with eight digits and the ending zero, takes 11 of the 16 characters.
std::string X(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

// Nine significant digits are enough for a float to come back exactly when the written literal is
// compiled. The value has to be finite, as infinity has no literal.
std::string F(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%.9g", double(value));
    std::string out = text;
    // A whole number prints without a point, and "3f" is no valid literal, so 3 becomes "3.0f".
    // 0.75 already has its point and becomes "0.75f"; an exponent such as "1e+10" also needs
    // nothing more.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out + "f";
}

// Joins texts that are already valid initializers, without quoting or checking them. No values
// give "{}".
std::string List(const std::vector<std::string>& values) {
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + values[i];
    return out + "}";
}

// A row of fields in braces. Its parts are a braced list, so the generator's calls that make
// them run from left to right.
std::string Row(const std::vector<std::string>& fields) {
    return List(fields);
}

// As with Row, callers pass a braced list whose elements are evaluated from left to right, so
// random draws written inside it happen in field order.
std::string ListU(const std::vector<uint32_t>& values) {
    std::vector<std::string> text;
    for (uint32_t value : values)
        text.push_back(U(value));
    return List(text);
}

// A byte as an octal escape: a hex escape would take in a digit or letter that follows.
std::string Octal(uint8_t byte) {
    // An octal escape takes at most three digits, so always writing three keeps a following digit
    // out of it: 0x92 becomes \222.
    char text[8];
    snprintf(text, sizeof(text), "\\%03o", unsigned(byte));
    return text;
}

// Makes a C string literal on one line. Newline, quote and backslash get a backslash, and bytes
// from 0x80 up become octal escapes so that the written file stays ASCII; other characters, tabs
// included, are copied unchanged.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The comparison with 0x80 further down casts to uint8_t because a plain char may be
        // signed, which would make high bytes negative and let them pass as ASCII.
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (uint8_t(c) < 0x80)
            out += c;
        else
            out += Octal(uint8_t(c));
    }
    return out + "\"";
}

// One generated file: a header, then the tables in order.
class CGenFile {
public:
    explicit CGenFile(const std::string& what) {
        m_text = "// clang-format off\n// " + what +
                 ".\n// Written by tools/constgen: edit the generator and run it, not this file.\n"
                 "#include \"qv/const/ConstInt.h\"\n";
    }
    // "const T name[N] = {" rows "};"
    void Table(const std::string& declaration, const std::vector<std::string>& rows) {
        // Tables come out in call order. Whatever a row refers to, such as a pool or a string
        // array, must have been added to the file before the table that names it.
        m_text += "\n" + declaration + " = {\n";
        for (const std::string& row : rows)
            m_text += "    " + row + ",\n";
        m_text += "};\n";
    }
    // A pool of u32 words the rows of a table point into.
    void Pool(const std::string& name, const std::vector<uint32_t>& words) {
        // Breaks the words into lines of 12. The list must not be empty, as an array of size zero
        // is not valid C++.
        std::vector<std::string> lines;
        for (size_t i = 0; i < words.size(); i += 12) {
            std::string line;
            for (size_t k = i; k < words.size() && k < i + 12; ++k)
                line += (k > i ? ", " : "") + U(words[k]);
            lines.push_back(line);
        }
        // The pool is static, so it can be used only inside the generated file that holds it, and
        // its size is written out to match the words exactly.
        m_text += "\nstatic const uint32_t " + name + "[" + U(uint32_t(words.size())) + "] = {\n";
        for (const std::string& line : lines)
            m_text += "    " + line + ",\n";
        m_text += "};\n";
    }
    // Adds nothing around the text; callers supply their own blank lines and line ends.
    void Raw(const std::string& text) { m_text += text; }
    // Leaves m_text alone and adds the closing line to a copy, so it belongs at the end, once
    // every table is in.
    std::string Text() const { return m_text + "\n// clang-format on\n"; }

private:
    std::string m_text;
};

// ---- texts ----

const char* const s_textEmbEnglish[72] = {
    "Quelvane is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Quelvane from its current location",
    "> Reinstall Quelvane to its current location",
    "> Uninstall Quelvane",
    "> Patch Quelvane",
    "Repairing data archive...",
    "Unable To Connect\n\nQuelvane is unable to connect to the Tolmarch network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Quelvane to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    "Unable To Open Archive File\n\nQuelvane is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is currently "
    "using it.",
    "Already Running\n\nQuelvane is already running on this computer. Please close the other "
    "copy and try again.",
    "Change...",
    "OK",
    "Connecting to Tolmarch",
    "Connecting to Tolmarch...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Quelvane",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Quelvane Web Site",
    "Quelvane Support Web Site",
    "https://www.quelvane.example/",
    "https://support.quelvane.example/",
    "The location you've chosen to install Quelvane is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location "
    "or free additional disk space to proceed with installation.",
    "Uninstall Successful",
    "&Send report to Tolmarch",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Tolmarch. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolmarch. Your help is appreciated!",
    "An error prevented your email from being sent to Tolmarch!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Quelvane",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    // In the alert box's code page: "\x92" is the typographic apostrophe.
    "Quelvane has detected that your System\x92s Video Card is an unsupported hardware device. "
    "Please be certain that your Video Card meets the minimum system requirements to play "
    "Quelvane as intended.",
    "Quelvane has encountered an unrecoverable graphics driver error and must terminate.\n\n"
    "Clicking on the URL below will open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an "
    "updated video driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to revert to previous video settings. Please verify that you have installed DirectX "
    "8 and an updated video driver.\n\nClick the URL below to open a web page with more "
    "information.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};

// Languages whose string files exist, and the file id rule the realm shares.
bool GenTextLanguageHasFiles(uint32_t language) {
    // Languages 11 to 16 have no string files, and GenText leaves their rows all zero.
    return language <= 10 || language == 17;
}

// Each language has 0x80 ids, more than the 99 files it uses, so languages can't collide: language
// 2, index 1 is 0x6101. The highest id in use, language 17 with index 98, is 0x68E2, still below
// the agreements at 0x7000.
uint32_t GenTextFileId(uint32_t language, uint32_t index) {
    return 0x6000 + language * 0x80 + index;
}

// Builds its tables one after another, reusing one rows vector that is cleared before each. Only
// the credits are random, so edits to the other tables can't disturb them.
std::string GenText() {
    CGenFile file("The string files, embedded texts, fonts, text styles, agreements and credits");
    std::vector<std::string> rows;
    for (uint32_t language = 0; language < 18; ++language) {
        // Starts as 99 zeros so that a language without files still fills its whole row.
        std::vector<uint32_t> ids(99, 0);
        if (GenTextLanguageHasFiles(language))
            for (uint32_t i = 0; i < 99; ++i)
                ids[i] = GenTextFileId(language, i);
        rows.push_back(ListU(ids));
    }
    file.Table("const uint32_t s_fileId[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES]", rows);

    // Every language column holds the English text until the translations come.
    file.Raw("\n");
    // The strings are written as named arrays ahead of the table, and the table's eleven columns
    // all point at the same array, so each text is stored once. The loop bound has to match the
    // size of s_textEmbEnglish.
    for (uint32_t row = 0; row < 72; ++row)
        file.Raw("static const char s_textEmb" + U(row) + "[] = " + Quote(s_textEmbEnglish[row]) +
                 ";\n");
    rows.clear();
    for (uint32_t row = 0; row < 72; ++row)
        rows.push_back("{" + U(row) + ", " +
                       List(std::vector<std::string>(11, "s_textEmb" + U(row))) + "}");
    file.Table("const ConstEmbeddedText s_embeddedText[TEXTEMBS]", rows);

    // The UI fonts are the realm's files: five faces, three weights, eight size steps that map
    // onto the realm's five cell heights; bold and heavy share the bold cut.
    const uint32_t faces[] = {0, 1, 6, 7, 8};
    // Several size steps share a cell height: step 5 gives index 3, thus height 20, and the row
    // then carries 20 and 22. Steps 0 and 1 use the same files.
    const uint32_t heightIndex[8] = {0, 0, 1, 1, 2, 3, 3, 4};
    const uint32_t heights[5] = {12, 14, 16, 20, 24};
    rows.clear();
    for (uint32_t face : faces) {
        for (uint32_t weight = 0; weight < 3; ++weight) {
            for (uint32_t step = 0; step < 8; ++step) {
                uint32_t index = heightIndex[step];
                std::vector<uint32_t> ids;
                // An id is 0x5000 plus 0x40 per height, 0x10 per font face and 1 per range, so
                // height index 3, font face 1 and range 2 give 0x50D2. This needs ranges below 16
                // and font faces below 4. The row's own face number is not part of the id, so all
                // five faces point at the same files.
                for (uint32_t range = 0; range < 13; ++range)
                    ids.push_back(0x5000 + index * 0x40 +
                                  uint32_t(FontGenRangeFace(range, weight != 0)) * 0x10 + range);
                rows.push_back("{" + U(face) + ", " + U(weight) + ", " + U(step) + ", 0, " +
                               U(heights[index]) + ", " + U(heights[index] + 2) + ", " +
                               ListU(ids) + "}");
            }
        }
    }
    file.Table("const ConstFontData s_font[CONST_FONTS]", rows);

    // Thirteen entries, as many as the ids in each font row above. Their order is not ascending
    // (19968 comes after 44032), so don't sort them or search them by bisection.
    file.Table("const ConstFontCharRange s_fontCharRanges[CONST_FONT_RANGES]",
               {"{33, 127}", "{161, 255}", "{256, 384}", "{913, 1120}", "{8208, 9835}",
                "{12288, 12320}", "{12353, 12544}", "{12549, 12586}", "{12593, 12687}",
                "{44032, 55204}", "{19968, 40870}", "{63744, 64107}", "{65281, 65511}"});

    file.Table("const ConstTextStyleData s_textStyle[CONST_TEXT_STYLES]",
               {"{0, 0, 0, 240, 240, 240, u\"Body\"}", "{1, 1, 0, 255, 255, 255, u\"Emphasis\"}",
                "{2, 0, 0, 180, 180, 180, u\"Deemphasis\"}", "{3, 0, 66, 255, 234, 184, nullptr}",
                "{4, 0, 66, 160, 160, 160, nullptr}", "{5, 0, 66, 255, 245, 223, nullptr}",
                "{6, 2, 64, 255, 241, 215, nullptr}", "{7, 3, 64, 255, 245, 223, u\"Header1\"}",
                "{8, 4, 64, 255, 234, 184, u\"Header2\"}",
                "{9, 6, 16, 235, 215, 160, u\"BannerSub\"}", "{10, 7, 16, 255, 235, 180, nullptr}",
                "{11, 5, 64, 240, 240, 240, nullptr}", "{12, 0, 0, 15, 15, 15, nullptr}",
                "{13, 3, 0, 0, 10, 32, nullptr}", "{14, 4, 0, 0, 21, 71, nullptr}"});

    // {card caption, campaign name, campaign name as the skill windows give it} per chapter: a
    // block of ids of our own, clear of those the game's texts use (the drop and trade prompts,
    // the quest marker); the string files give them their wording.
    rows.clear();
    // The three id blocks are ten apart, which leaves room for the six chapters: chapter 5 gets
    // 97925, 97935 and 97945.
    for (uint32_t chapter = 0; chapter < 6; ++chapter)
        rows.push_back(ListU({97920 + chapter, 97930 + chapter, 97940 + chapter}));
    file.Table("const uint32_t s_chapterText[CHAPTERS][3]", rows);

    // A version of 0 marks a territory without an agreement; its row keeps eleven zero ids.
    const uint32_t eulaVersions[7] = {17, 1, 23, 10, 0, 0, 0};
    rows.clear();
    for (uint32_t territory = 0; territory < 7; ++territory) {
        // The eleven languages fit in a territory's 0x10 ids: territory 3, language 10 is 0x703A.
        std::vector<uint32_t> ids(11, 0);
        if (eulaVersions[territory])
            for (uint32_t language = 0; language < 11; ++language)
                ids[language] = 0x7000 + territory * 0x10 + language;
        rows.push_back("{" + U(territory) + ", " + U(eulaVersions[territory]) + ", " + ListU(ids) +
                       "}");
    }
    file.Table("const ConstEulaData s_eula[CONST_EULAS]", rows);

    CGenRand rand(209);
    rows.clear();
    for (uint32_t row = 0; row < 209; ++row) {
        // Integer division spreads the 209 rows over categories 0 to 11: row 17 gives 204 / 209 =
        // 0, row 18 gives 216 / 209 = 1, and row 208 gives 11.
        uint32_t category = row * 12 / 209;   // sorted ascending, as the bisection needs
        // The third text takes a second draw only when its chance comes up, so changing the
        // percentage changes the rows after it too. The fourth is always TEXT_NONE.
        rows.push_back(
            Row({U(category),
                 ListU({rand.Range(2000, 90000), rand.Range(2000, 90000),
                        rand.Chance(50) ? rand.Range(2000, 90000) : TEXT_NONE, TEXT_NONE})}));
    }
    file.Table("const ConstCreditsData s_credits[CONST_CREDITS]", rows);
    return file.Text();
}

// ---- maps and worlds ----

struct GenWorld {
    // The upper bounds x1 and y1 are exclusive, as points are drawn up to x1 - 1 and y1 - 1; each
    // must be greater than its lower bound. Multiplying a CX by its CY gives the number of image
    // files of that kind.
    uint32_t value1, chunkCX, chunkCY, parchCX, parchCY, satCX, satCY, x0, y0, x1, y1;
};

// The position in this array is the world's id. All nine entries go into s_worldData, maps are
// placed in the first six, and the first seven get world map images, so reordering entries changes
// all three tables.
const GenWorld s_genWorlds[9] = {
    {1, 16, 32, 4, 8, 2, 4, 0, 0, 8192, 9216},   {1, 4, 8, 1, 2, 1, 2, 286, 190, 1536, 1440},
    {2, 16, 12, 4, 3, 2, 2, 0, 0, 6144, 4608},   {0, 4, 8, 2, 4, 1, 2, 416, 256, 1632, 1280},
    {3, 16, 12, 4, 3, 2, 2, 0, 0, 6144, 4608},   {3, 4, 8, 2, 4, 1, 2, 384, 0, 1664, 960},
    {4, 8, 16, 2, 4, 2, 4, 0, 0, 4096, 3072},    {1, 16, 32, 4, 8, 2, 4, 0, 0, 8192, 9216},
    {0, 4, 8, 2, 4, 1, 2, 416, 256, 1632, 1280},
};

// Draws the map rows first and notes each map's world on the way; the lists of maps per world are
// then written from those notes. The feats have their own generator and don't depend on the map
// rows.
std::string GenWorldTables() {
    CGenFile file("Chapters, maps, worlds, world map images and feats");
    file.Raw(
        "\nstatic const uint32_t s_chapterWorlds0[] = {3, 0};\n"
        "static const uint32_t s_chapterWorlds1[] = {0, 1};\n"
        "static const uint32_t s_chapterWorlds2[] = {2};\n"
        "static const uint32_t s_chapterWorlds3[] = {4, 5};\n"
        "static const uint32_t s_chapterWorlds4[] = {0, 2, 4};\n");
    // The counts before the list names are written by hand and must match the s_chapterWorlds
    // arrays above. The last two chapters share one list and put MISSIONS where the others name
    // their missions.
    file.Table("const ConstMissionChapterData s_missionChapterData[CHAPTERS]",
               {"{{248, 315, 280}, 2, s_chapterWorlds0}", "{{55, 316, 148}, 2, s_chapterWorlds1}",
                "{{194, 317, 416}, 1, s_chapterWorlds2}", "{{449, 498, 514}, 2, s_chapterWorlds3}",
                "{{MISSIONS, MISSIONS, MISSIONS}, 3, s_chapterWorlds4}",
                "{{MISSIONS, MISSIONS, MISSIONS}, 3, s_chapterWorlds4}"});

    CGenRand rand(877);
    std::vector<std::string> rows;
    // Filled while the map rows are drawn, so each map lands in exactly one list, that of the
    // world in its own row, and each list is in ascending order.
    std::vector<std::vector<uint32_t>> worldMaps(6);
    // The realm's map is a game map of an explorable kind, where the character client lets the
    // player use skills (in outposts it refuses them).
    const auto mapType = [](uint32_t map, uint32_t drawn) {
        // The caller draws the random type before this is called, so the realm's map uses up a
        // number like every other map and the rows after it don't move.
        return map == GEN_REALM_MAP ? GEN_REALM_MAP_TYPE : drawn;
    };
    for (uint32_t map = 0; map < MAPS; ++map) {
        uint32_t world = rand.Range(0, 5);
        worldMaps[world].push_back(map);
        uint32_t flags = 0;
        if (rand.Chance(20))
            flags |= 0x8000000;
        if (rand.Chance(30))
            flags |= 0x10000;
        if (rand.Chance(30))
            flags |= 0x20;
        // Only maps with flag 0x8000000 get a successor, and only they draw for it. It lies 1 to
        // 41 maps ahead and wraps round, so it is never the map itself: map 870 with a draw of 10
        // gives 881 % 877 = 4.
        uint32_t successor = MAPS;
        if (flags & 0x8000000)
            successor = (map + 1 + rand.Range(0, 40)) % MAPS;
        const GenWorld& bounds = s_genWorlds[world];
        // Draws x before y, inside the map's own world. In world 1, x runs from 286 to 1535 and y
        // from 190 to 1439.
        auto point = [&] {
            return ListU(
                {rand.Range(bounds.x0, bounds.x1 - 1), rand.Range(bounds.y0, bounds.y1 - 1)});
        };
        // These four points are drawn before the row below is built, so their numbers come ahead
        // of all the row's own draws. Each has a one in four chance of being a real point and is
        // {0, 0} otherwise.
        std::vector<std::string> points;
        for (uint32_t i = 0; i < 4; ++i)
            points.push_back(rand.Chance(25) ? point() : std::string("{0, 0}"));
        // The values initialize the struct by position, and they also set the order of the draws.
        // A new random field therefore changes everything drawn after it, in this row and in later
        // maps.
        rows.push_back(Row(
            {U(rand.Range(0, 5)),
             U(world),
             U(rand.Range(0, 27)),
             U(mapType(map, rand.Range(0, 21))),
             X(flags),
             U(rand.Chance(40) ? 0x8000 + map : 0),
             ListU({rand.Range(1, 12), rand.Range(1, 12), rand.Range(1, 12), rand.Range(1, 12)}),
             U(rand.Range(0, 18)),
             U(rand.Pick({0, 1, 4})),
             U(rand.Pick({1, 20})),
             U(rand.Pick({10, 15, 20})),
             U(rand.Range(502, 1440)),
             U(successor),
             point(),
             List(points),
             U(rand.Chance(30) ? rand.Range(2000, 90000) : 0),
             U(rand.Range(0, 25)),
             U(rand.Range(0, 11)),
             U(rand.Range(2000, 90000)),
             U(rand.Range(2000, 90000))}));
    }
    file.Table("const ConstMissionClientData s_missionClientData[MISSIONS]", rows);

    rows.clear();
    for (uint32_t world = 0; world < 6; ++world) {
        // The list's size is left to the compiler, so each world needs at least one map: an
        // unsized array with empty braces doesn't compile.
        file.Raw("\nstatic const uint32_t s_worldMissions" + U(world) +
                 "[] = " + ListU(worldMaps[world]) + ";\n");
        rows.push_back("{" + U(uint32_t(worldMaps[world].size())) + ", s_worldMissions" + U(world) +
                       "}");
    }
    file.Table("const ConstIdList s_worldMissions[CONST_WORLD_MISSION_ROWS]", rows);

    rows.clear();
    for (const GenWorld& w : s_genWorlds)
        rows.push_back(ListU({w.value1, w.chunkCX, w.chunkCY, w.parchCX, w.parchCY, 512, w.satCX,
                              w.satCY, w.x0, w.y0, w.x1, w.y1}));
    file.Table("const ConstWorldData s_worldData[WORLDS]", rows);

    std::vector<uint32_t> pool;
    rows.clear();
    for (uint32_t world = 0; world < 7; ++world) {
        const GenWorld& w = s_genWorlds[world];
        // World 0 has 16 * 32 = 512, 4 * 8 = 32 and 2 * 4 = 8 files for its three kinds.
        const uint32_t counts[3] = {w.chunkCX * w.chunkCY, w.parchCX * w.parchCY,
                                    w.satCX * w.satCY};
        std::string row = "{";
        // The pool's size before a kind's ids are added is that kind's offset. World 0's lists
        // start at 0, 512 and 544, and world 1 begins at 552.
        for (uint32_t kind = 0; kind < 3; ++kind) {
            row += (kind ? ", {" : "{") + U(counts[kind]) + ", s_worldMapPool + " +
                   U(uint32_t(pool.size())) + "}";
            // The size is read before the push, so the ids count up from 0x9000 with the position
            // in the pool. The seven worlds use 1232 ids, ending at 0x94CF, well below the skills'
            // ids from 0xA000.
            for (uint32_t i = 0; i < counts[kind]; ++i)
                pool.push_back(0x9000 + uint32_t(pool.size()));
        }
        rows.push_back(row + "}");
    }
    file.Pool("s_worldMapPool", pool);
    file.Table("const ConstIdList s_worldMapFiles[CONST_WORLD_MAP_WORLDS][3]", rows);

    // Map ids are drawn up to MAPS - 1 because MAPS itself stands for no map.
    CGenRand feats(13);
    rows.clear();
    for (uint32_t feat = 0; feat < 13; ++feat)
        rows.push_back(ListU(
            {feat, feats.Range(0, MAPS - 1), feats.Range(2000, 90000), feats.Pick({50, 100})}));
    file.Table("const ConstFeatData s_featData[CONST_FEATS]", rows);
    return file.Text();
}

// ---- skills, attributes, titles, heroes ----

// Rows the tests of the skill rules and the skill bar rely on.
struct GenSkillPin {
    // Matched by equality against each skill id, so the order of the pins doesn't matter; if an id
    // appeared twice, the later pin would win.
    uint32_t skill;
    // Replaces the drawn flags completely instead of adding to them, so a pin with 0 clears
    // whatever was drawn.
    uint32_t flags;
    uint32_t skillClass;
    // More than a value: when it isn't zero, GenSkills draws no energy and no upkeep for the
    // skill. Changing a pin between zero and nonzero therefore alters the random rows after it.
    uint32_t adrenaline;
};

// The realm's fight: its projectile skill (activation 1 s, pinned above) and the effect whose
// model glows on the caster while it casts.
constexpr uint32_t GEN_FIGHT_SKILL = 32;
constexpr uint32_t GEN_FIGHT_CAST_EFFECT = 21;
// GenAgents gives the streak class with this index 128 segments whatever it draws.
constexpr uint32_t GEN_SKILL_STREAK_CLASS = 2;
// What the player's cast of it needs: an enemy for a target (the skill row's second small field),
// a low energy index and a short recharge.
constexpr uint32_t GEN_FIGHT_SKILL_TARGET = 5;
constexpr uint32_t GEN_FIGHT_SKILL_ENERGY = 5;
constexpr uint32_t GEN_FIGHT_SKILL_RECHARGE = 3;

// A pin fixes only flags, class and adrenaline; the rest of the row stays random unless GenSkills
// overrides it for the fight skill or for pins from 40 up.
const GenSkillPin s_genSkillPins[] = {
    {0, 0, 48, 0},   // an empty bar slot
    {10, 0x4, 48, 0},     {11, 0x4, 48, 0},     {12, 0x10, 48, 0},    {13, 0, 48, 0},
    {20, 0x80000, 48, 0}, {21, 0x80000, 48, 0}, {22, 0x80000, 48, 0}, {23, 0x80000, 48, 0},
    {24, 0x80000, 48, 0}, {30, 0, 5, 0},        {31, 0, 6, 0},        {32, 0, 5, 0},
    {40, 0, 48, 100},     {41, 0, 48, 200},     {42, 0, 48, 0},
};

// Draws every skill from one generator in id order, then lays the pinned values over the drawn
// ones. Some draws depend on earlier values, so an edit to the early fields or to a pin can change
// all later skills, not just its own row.
std::string GenSkills() {
    CGenFile file("Skills, energy costs, attributes, titles and heroes");
    CGenRand rand(3433);
    std::vector<std::string> rows;
    for (uint32_t skill = 0; skill < SKILLS; ++skill) {
        // Stays null for most ids, which then keep what they draw.
        const GenSkillPin* pin = nullptr;
        for (const GenSkillPin& p : s_genSkillPins)
            if (p.skill == skill)
                pin = &p;
        uint32_t flags = 0;
        for (uint32_t bit : {0x1u, 0x10000u, 0x20000u, 0x800000u})
            if (rand.Chance(8))
                flags |= bit;
        // The 2 percent draw happens only when 0x10000 is not set, so drawn flags never have
        // 0x10000 and 0x80000 together.
        if (!(flags & 0x10000) && rand.Chance(2))
            flags |= 0x80000;
        // 85 percent of the skills get class 48; the others take a second draw for their class.
        uint32_t skillClass = rand.Chance(85) ? 48 : rand.Pick({17, 20, 38, 39, 40, 41});
        uint32_t adrenaline = rand.Chance(10) ? rand.Pick({50, 100, 150, 200, 250}) : 0;
        // Comes after the three draws, so a pinned skill uses numbers for them like any other.
        // What follows reads the pinned values: adrenaline decides on the energy and upkeep draws,
        // and flag 1 on a later Pick.
        if (pin) {
            flags = pin->flags;
            skillClass = pin->skillClass;
            adrenaline = pin->adrenaline;
        }
        // An index into s_energyTable below, not a cost: 11 stands for 15 and 17 for 200. Index
        // 18, whose entry is 0xFFFFFFFF, is never drawn. Skills with adrenaline get index 0.
        uint32_t energy = adrenaline ? 0 : rand.Range(0, 17);
        // The fight skill's pinned fields still draw their random numbers, so that the rows after
        // it stay as they were.
        const bool fight = skill == GEN_FIGHT_SKILL;
        // Both arguments are evaluated before the call, so the random number is used up even when
        // the pinned value is returned.
        const auto forFight = [fight](uint32_t drawn, uint32_t pinned) {
            return fight ? pinned : drawn;
        };
        energy = forFight(energy, GEN_FIGHT_SKILL_ENERGY);
        // A skill with adrenaline has no upkeep, and one with upkeep has no sacrifice. Each
        // condition stands before its Chance, so where it fails no number is drawn.
        bool upkeep = !adrenaline && rand.Chance(5);
        uint32_t sacrifice = !upkeep && rand.Chance(5) ? rand.Pick({5, 10, 15, 17}) : 0;
        std::vector<uint32_t> effects;
        // Each of the six slots holds a real effect in about 30 percent of the cases and EFFECTS
        // otherwise.
        for (uint32_t i = 0; i < 6; ++i)
            effects.push_back(rand.Chance(30) ? rand.Range(0, EFFECTS - 1) : EFFECTS);
        // Replaces the drawn list after its numbers are spent. Skill 40 gets effects 40 and 140 in
        // slots 0 and 2, with the other four empty.
        if (pin && skill >= 40)   // the bar's preloading test: two effects and five none
            effects = {skill, EFFECTS, skill + 100, EFFECTS, EFFECTS, EFFECTS};
        // Only slot 0 is set; the other five keep their drawn values.
        if (skill == GEN_FIGHT_SKILL)   // the realm's fight: the caster's glow as it casts
            effects[0] = GEN_FIGHT_CAST_EFFECT;
        // Drawn ahead of the row because each is used twice: the row holds the base and the base
        // plus a draw that is never negative, so the second number of a pair is never below the
        // first.
        uint32_t main0 = rand.Range(0, 60);
        uint32_t second0 = rand.Range(0, 30);
        // Values go to the struct's fields by position and are drawn from left to right. The file
        // ids from 0xA000 end at 0xAD68, short of the guild emblems at 0xC000, and the three text
        // ids are 10000 apart, more than the 3433 skills need.
        rows.push_back(Row(
            {U(skill),
             U(rand.Range(0, 287)),
             U(rand.Range(0, 5)),
             U(rand.Range(0, 29)),
             X(flags),
             ListU({rand.Chance(10) ? rand.Next() & 0xFFFF : 0, 0, 0, 0}),
             U(rand.Range(0, 255)),
             U(rand.Range(0, 10)),
             U(rand.Chance(20) ? 51 : rand.Range(0, 50)),
             U(skillClass),
             "0",
             U(rand.Chance(5) ? rand.Range(0, SKILLS - 1) : SKILLS),
             ListU({rand.Range(0, 16), forFight(rand.Range(0, 16), GEN_FIGHT_SKILL_TARGET),
                    rand.Range(0, 16), rand.Range(0, 16)}),
             U(flags & 1 ? rand.Pick({5, 10, 15, 20}) : 99),
             U(energy),
             U(sacrifice),
             "0",
             U(adrenaline),
             "0",
             F(float(rand.Pick({0, 1, 2, 3, 4, 6, 8, 12})) / 4),
             F(rand.Chance(80) ? 0.75f : 0.25f),
             upkeep ? ListU({0x20000, 0x20000}) : ListU({0, 0}),
             U(forFight(rand.Chance(3) ? 0x7FFFFFFF : rand.Range(0, 60), GEN_FIGHT_SKILL_RECHARGE)),
             ListU({rand.Chance(20) ? rand.Range(1, 5000) : 0, 0}),
             U(rand.Range(0, 7)),
             ListU({main0, main0 + rand.Range(0, 120)}),
             ListU({second0, second0 + rand.Range(0, 40)}),
             List({F(float(rand.Range(0, 8)) / 4), F(float(rand.Range(0, 8)) / 4)}),
             ListU(effects),
             U(0xA000 + skill),
             U(rand.Chance(10) ? 0x18000 + skill : 0),
             U(10000 + skill),
             U(20000 + skill),
             U(30000 + skill)}));
    }
    file.Table("const ConstSkillData s_skill[CONST_SKILLS]", rows);

    // All 19 entries are passed as a single row, as the row text is copied unchanged. The position
    // is what a skill's energy field stores, so inserting a value would change the cost of
    // existing skills.
    file.Table("const uint32_t s_energyTable[CONST_ENERGIES]",
               {"0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF"});

    // Rows out of profession order, so the start-up sort has work to do; profession 0 has the
    // attributes every character may raise.
    CGenRand attribs(51);
    rows.clear();
    for (uint32_t attribute = 0; attribute < 51; ++attribute) {
        // 7 and 10 share no factor, so ten attributes in a row fall to ten different professions:
        // attribute 3 gives 1 + 21 % 10 = 2 and attribute 4 gives 1 + 28 % 10 = 9. Attributes 0 to
        // 2 belong to profession 0.
        uint32_t profession = attribute < 3 ? 0 : 1 + (attribute * 7) % 10;
        rows.push_back(ListU({profession, attribute, 5000 + attribute, 5100 + attribute,
                              attribute >= 3 && attribs.Chance(20) ? 1u : 0u}));
    }
    file.Table("const ConstAttribData s_attrib[CONST_ATTRIBS]", rows);

    rows.clear();
    for (uint32_t title = 0; title < 48; ++title)
        rows.push_back(ListU({title, 6000 + title}));
    file.Table("const ConstTitleClientData s_titleClientData[CONST_TITLES]", rows);

    CGenRand heroes(38);
    rows.clear();
    // Hero 0 gets 0 in the third field, unlike the rest. The three text ids start 100 apart,
    // enough for 38 heroes.
    for (uint32_t hero = 0; hero < 38; ++hero)
        rows.push_back(Row({U(hero), U(heroes.Pick({3000, 6000, 7777, 10000, 999999})),
                            U(hero ? 157942 : 0), ListU({7000 + hero, 7100 + hero, 7200 + hero})}));
    file.Table("const ConstHeroClientData s_heroClientData[CONST_HEROES]", rows);
    return file.Text();
}

// ---- store, items, guild emblems, costumes ----

std::string GenItems() {
    // The tables below share rows and pool, which have to be cleared between them. Most tables
    // have their own generator, so they can be changed one at a time; the exception is texts,
    // which serves two tables.
    CGenFile file("The store, items, guild emblems and costumes");
    CGenRand rand(100);
    std::vector<std::string> rows;
    for (uint32_t row = 0; row < 100; ++row) {
        uint32_t category = rand.Range(0, 9);
        // The shift binds before the |, so the category sits in the low byte and the second number
        // in the byte above it: category 3 with a draw of 2 gives 515.
        uint32_t kind = category | rand.Range(0, 250) << 8;
        rows.push_back(
            ListU({row, kind, rand.Range(0, 6), rand.Range(2000, 90000), rand.Range(2000, 90000),
                   rand.Range(0, 3), rand.Range(2000, 90000), rand.Range(2000, 90000),
                   rand.Chance(50) ? rand.Range(2000, 90000) : 0, 81234,
                   rand.Chance(50) ? rand.Range(2000, 90000) : 0}));
    }
    file.Table("const ConstStoreData s_store[CONST_STORE_ROWS]", rows);

    // Modifier codes: modifier 630 carries the PvP item's index; each code ends with the
    // terminator.
    CGenRand pvp(340);
    std::vector<uint32_t> pool;
    rows.clear();
    for (uint32_t item = 0; item < 340; ++item) {
        // Read before the item's codes are added, so it is the position of the first one. It has
        // to be stored because a list takes two or three words, depending on the draw below.
        uint32_t at = uint32_t(pool.size());
        // The modifier number starts at bit 20 and the item's index fills the low bits, where an
        // index up to 339 fits easily.
        pool.push_back(630u << 20 | item);
        if (pvp.Chance(50))
            pool.push_back(587u << 20 | pvp.Range(0, 13) << 8);
        pool.push_back(ITEM_CODE_END);
        rows.push_back(Row({U(0x200 + item), U(pvp.Range(2000, 90000)), U(pvp.Range(0, 30)),
                            U(pvp.Range(0, 33)), U(pvp.Range(0, 11)), U(pvp.Range(0, 3)),
                            X(pvp.Next()), U(pvp.Range(0, 6)), "s_itemPvpCodes + " + U(at)}));
    }
    file.Pool("s_itemPvpCodes", pool);
    file.Table("const ConstItemPvp s_itemPvp[ITEM_PVP_ITEM_COUNT]", rows);

    CGenRand unlock(390);
    pool.clear();
    rows.clear();
    for (uint32_t row = 0; row < 390; ++row) {
        uint32_t at = uint32_t(pool.size());
        // Refers to a random PvP item, so the upper bound 339 has to follow the 340 rows of
        // s_itemPvp. Several unlocks may name the same item.
        pool.push_back(630u << 20 | unlock.Range(0, 339));
        pool.push_back(ITEM_CODE_END);
        rows.push_back(
            Row({U(unlock.Range(0, 1000)), U(unlock.Range(2000, 90000)), U(unlock.Range(0, 46)),
                 U(unlock.Pick({0, 2, 3})), X(unlock.Next() & 0xFF), U(unlock.Range(0, 2)),
                 U(unlock.Range(0, 11)), U(1000 + row), U(unlock.Pick({3, 5})),
                 "s_itemPvpUnlockCodes + " + U(at)}));
    }
    file.Pool("s_itemPvpUnlockCodes", pool);
    file.Table("const ConstItemPvpUnlock s_itemPvpUnlock[ITEM_PVP_UNLOCK_COUNT]", rows);

    // Used again for s_itemDescription further down. Adding a draw or a row to s_itemAttribute
    // therefore changes the descriptions as well.
    CGenRand texts(549);
    rows.clear();
    for (uint32_t i = 0; i < 549; ++i)
        rows.push_back(U(texts.Range(2000, 90000)));
    file.Table("const uint32_t s_itemAttribute[ITEM_ATTRIBUTES]", rows);

    CGenRand books(33);
    pool.clear();
    // Collected as text while the books are drawn, because the output needs another order: first
    // the words, then the lists that point into them, then the books that point at the lists.
    std::string lists = "\nstatic const ConstItemBookList s_itemBookLists[] = {\n";
    uint32_t listCount = 0;
    rows.clear();
    for (uint32_t book = 0; book < 33; ++book) {
        std::string pointers[2];
        // Each book has two list pointers, and each stays nullptr half the time. A skipped one
        // adds nothing to the lists or to the pool.
        for (std::string& pointer : pointers) {
            pointer = "nullptr";
            if (books.Chance(50))
                continue;
            uint32_t entries = books.Range(1, 3);
            // Names the pool position before the words are added. An entry takes four words, so a
            // list of 3 entries covers the next 12.
            lists +=
                "    {" + U(entries) + ", s_itemBookWords + " + U(uint32_t(pool.size())) + "},\n";
            for (uint32_t i = 0; i < entries * 4; ++i)
                pool.push_back(books.Range(0, 90000));
            // Counts only the lists really written, so the index matches the line's place in
            // s_itemBookLists.
            pointer = "&s_itemBookLists[" + U(listCount++) + "]";
        }
        rows.push_back(
            Row({U(book), U(books.Range(0, 4)), U(books.Range(0, 3)), U(books.Range(2000, 90000)),
                 U(books.Range(2000, 90000)), pointers[0], pointers[1]}));
    }
    file.Pool("s_itemBookWords", pool);
    file.Raw(lists + "};\n");
    file.Table("const ConstItemBook s_itemBook[ITEM_BOOKS]", rows);

    CGenRand colors(50);
    rows.clear();
    for (uint32_t material = 0; material < 50; ++material) {
        std::vector<std::string> row;
        // Each colour gets a second pair of braces around its five numbers, the outer for the
        // struct and the inner for the array in it.
        for (uint32_t color = 0; color < 14; ++color)
            row.push_back("{" +
                          ListU({colors.Range(0, 255), colors.Range(0, 255), colors.Range(0, 255),
                                 colors.Range(0, 255), colors.Range(0, 255)}) +
                          "}");
        rows.push_back(List(row));
    }
    file.Table("const ConstItemColorMaterial s_itemColorMaterial[ITEM_MATERIALS][ITEM_COLORS]",
               rows);

    rows.clear();
    for (uint32_t color = 0; color < 14; ++color)
        rows.push_back(U(8000 + color));
    file.Table("const uint32_t s_itemColorName[ITEM_COLORS]", rows);

    rows.clear();
    for (uint32_t i = 0; i < 355; ++i)
        rows.push_back(U(texts.Range(2000, 90000)));
    file.Table("const uint32_t s_itemDescription[ITEM_DESCRIPTIONS]", rows);

    CGenRand elements(41);
    rows.clear();
    for (uint32_t i = 0; i < 41; ++i)
        rows.push_back(
            ListU({elements.Range(2000, 90000), elements.Range(0, 3), elements.Range(0, 37)}));
    file.Table("const ConstItemElement s_itemElement[ITEM_ELEMENTS]", rows);

    CGenRand formulas(1498);
    pool.clear();
    rows.clear();
    for (uint32_t i = 0; i < 1498; ++i) {
        uint32_t count = formulas.Range(1, 4);
        // The pool keeps two words per material while the written array has one struct for each,
        // hence the half. A first formula with 3 materials adds 6 words, and the second then
        // starts at index 3.
        uint32_t at = uint32_t(pool.size()) / 2;
        for (uint32_t k = 0; k < count; ++k) {
            pool.push_back(formulas.Range(0, 49));
            pool.push_back(formulas.Range(1, 250));
        }
        rows.push_back(
            Row({F(float(formulas.Range(0, 4000)) / 4), U(formulas.Range(1, 15000)),
                 U(formulas.Pick({0, 1, 15})), U(count), "s_itemFormulaMaterials + " + U(at)}));
    }
    // Written by hand because Pool can only write plain u32 words, and these are pairs.
    file.Raw("\nstatic const ConstItemMaterial s_itemFormulaMaterials[" +
             U(uint32_t(pool.size() / 2)) + "] = {\n");
    for (size_t i = 0; i < pool.size(); i += 2)
        file.Raw("    {" + U(pool[i]) + ", " + U(pool[i + 1]) + "},\n");
    file.Raw("};\n");
    file.Table("const ConstItemFormula s_itemFormula[ITEM_FORMULAS]", rows);

    CGenRand starters(66);
    for (uint32_t column = 0; column < 2; ++column) {
        std::vector<uint32_t> words;
        // The first 66 of the 396 words are zero and take no draw. The others start at 1, so a
        // zero occurs only in that first block.
        for (uint32_t i = 0; i < 6 * 66; ++i)
            words.push_back(i < 66 ? 0 : starters.Range(1, 4000));
        rows.push_back(ListU(words));
    }
    // The rows still hold the 1498 formulas, as they were not cleared before the loop above.
    // Keeping only the last two leaves just the starter columns.
    rows.erase(rows.begin(), rows.end() - 2);
    file.Table(
        "const uint32_t s_itemStarter[2][(MISSION_CHAPTER_COUNT + 1) * "
        "ITEM_STARTER_TYPES * CHAR_PROFESSIONS]",
        rows);

    rows.clear();
    for (uint32_t i = 0; i < 174; ++i)
        rows.push_back(U(0xC000 + i));
    file.Table("const uint32_t s_guildEmblem[CONST_GUILD_EMBLEMS]", rows);
    rows.clear();
    // Two ids per background: number 3 has 0xC106 and 0xC107. The nine pairs end at 0xC111, below
    // the colours at 0xC200.
    for (uint32_t i = 0; i < 9; ++i)
        rows.push_back("{" + ListU({0xC100 + 2 * i, 0xC101 + 2 * i}) + "}");
    file.Table(
        "const ConstGuildEmblemBackground s_guildEmblemBackground"
        "[CONST_GUILD_EMBLEM_BACKGROUNDS]",
        rows);
    rows.clear();
    for (uint32_t i = 0; i < 32; ++i)
        rows.push_back(U(0xC200 + i));
    file.Table("const uint32_t s_guildEmblemColor[CONST_GUILD_EMBLEM_COLORS]", rows);

    // Composite item ids are unique per set, profession and slot, so a head item names its set.
    CGenRand costumes(23);
    rows.clear();
    for (uint32_t set = 1; set <= 23; ++set) {
        std::vector<std::string> professions;
        for (uint32_t profession = 0; profession < 11; ++profession) {
            // Each set has 0x40 ids, of which 11 professions with four slots use 44, so no two
            // sets overlap. Set 1 starts at 0x1040, and its profession 2 has 0x1048 to 0x104B.
            uint32_t first = 0x1000 + set * 0x40 + profession * 4;
            professions.push_back(ListU({first, first + 1, first + 2, first + 3}));
        }
        rows.push_back(Row(
            {List(professions), U(costumes.Chance(50) ? costumes.Range(0, AURAS - 1) : AURAS)}));
    }
    file.Table("const ConstCostumeBody s_costumeBody[COSTUME_BODY_COUNT]", rows);
    rows.clear();
    for (uint32_t set = 1; set <= 59; ++set) {
        // One item for each of ten professions, counted from 0, where the body table has eleven.
        // They fit in a set's 0x10 ids: set 59 ends at 0x33B9.
        std::vector<uint32_t> items;
        for (uint32_t profession = 0; profession < 10; ++profession)
            items.push_back(0x3000 + set * 0x10 + profession);
        rows.push_back(
            Row({ListU(items), U(costumes.Chance(30) ? costumes.Range(0, AURAS - 1) : AURAS)}));
    }
    file.Table("const ConstCostumeHat s_costumeHat[COSTUME_HAT_COUNT]", rows);
    return file.Text();
}

// ---- agent views ----

std::string GenAgents() {
    CGenFile file("Glows, bangs, effects, auras, streaks and agent sounds");
    // Shared by the glows, the streak classes and the sounds. A change to the glows' draws
    // therefore reaches the other two; the bangs, effects and auras draw nothing.
    CGenRand rand(2077);
    std::vector<std::string> rows;
    for (uint32_t i = 0; i < 11; ++i)
        rows.push_back(ListU({i, rand.Next() & 0xFFFFFF}));
    file.Table("const ConstGlowData s_glow[CONST_GLOWS]", rows);
    rows.clear();
    for (uint32_t i = 0; i < 8; ++i)
        rows.push_back("{" + U(i) + ", " + ListU({0xD000 + 3 * i, 0xD001 + 3 * i, 0xD002 + 3 * i}) +
                       "}");
    file.Table("const ConstNpcBangData s_npcBang[CONST_NPC_BANGS]", rows);
    // Six effects carry a third value; a few have no model.
    rows.clear();
    // The remainders choose the special rows: effect 5 and each 97th after it has 0 for its model,
    // and effect 307 gets the third value 1 + 307 % 5 = 3. Effect 21, the fight skill's glow,
    // keeps a model, 0xE015, which it needs to show anything.
    for (uint32_t i = 0; i < EFFECTS; ++i)
        rows.push_back(
            ListU({i, i % 97 == 5 ? 0 : 0xE000 + i, i % 300 == 7 ? 1 + i % 5 : 0, 0x64000000}));
    file.Table("const ConstEffectData s_effect[CONST_EFFECTS]", rows);
    rows.clear();
    for (uint32_t i = 0; i < AURAS; ++i)
        rows.push_back(ListU({i, 0xF000 + i, 0x64000000}));
    file.Table("const ConstAuraData s_aura[CONST_AURAS]", rows);
    rows.clear();
    for (uint32_t i = 0; i < 12; ++i) {
        // Drawn for every class, also the one overridden next, so that the classes after it don't
        // change.
        uint32_t segments = rand.Pick({0, 128});
        // The class skills and their projectiles trail.
        if (i == GEN_SKILL_STREAK_CLASS)
            segments = 128;
        rows.push_back(
            Row({U(segments), F(float(rand.Range(1, 16)) / 8), U(0xF100 + i), X(rand.Next())}));
    }
    file.Table("const ConstStreakClass s_streakClass[CONST_STREAK_CLASSES]", rows);
    rows.clear();
    for (uint32_t i = 0; i < 10; ++i)
        rows.push_back("{4, " + X(rand.Next()) + "}");
    file.Table("const ConstAgentSound s_agentSound[CONST_AGENT_SOUNDS]", rows);
    return file.Text();
}

// ---- manifests ----

std::string GenManifests() {
    CGenFile file("The start-up manifests: the realm's start-up files, then small generated ones");
    // Runs on through all three manifests, so no generated id appears twice, neither within a
    // manifest nor between them.
    uint32_t next = GEN_MANIFEST_BASE;
    std::vector<std::string> rows;
    for (uint32_t manifest = 0; manifest < 3; ++manifest) {
        // The realm's ids come first and in the order given. The more of them there are, the fewer
        // ids are generated, which also moves the generated ids of the manifests that follow.
        std::vector<uint32_t> ids = RealmStartupBaseIds(manifest);
        while (ids.size() < GEN_MANIFEST_COUNTS[manifest])
            ids.push_back(next++);
        file.Pool("s_manifest" + U(manifest), ids);
        rows.push_back("{" + U(uint32_t(ids.size())) + ", s_manifest" + U(manifest) + "}");
    }
    file.Table("const ConstIdList s_manifest[CONST_MANIFESTS]", rows);
    return file.Text();
}

// ---- hair and skin colours, key names, sealed-deck pools ----

// Colour choices of each race set (0 to 2) and profession 1 to 10, as the character constants
// count them; race 3 offers two records to profession 0 (the development characters).
const uint32_t s_genHairColorCounts[3][10] = {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
                                              {8, 8, 5, 11, 8, 10, 7, 7, 0, 0},
                                              {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}};
// These add up to 44, 51 and 64. With race 3's two records that is 161, the total GenChar passes
// for the skin; a changed count needs a changed total.
const uint32_t s_genSkinColorCounts[3][10] = {
    {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}};

struct GenColorStyle {
    // Both ends of each pair are included. The records are written as uint8_t inside braces, so a
    // bound above 255 could give a table that doesn't compile.
    uint32_t hueLo, hueHi, saturationLo, saturationHi, lightnessLo, lightnessHi;
};

// Writes two record tables, one for each sex, a flags table and the list that ties them together.
// Both sexes use the same index and flags, so a record number means the same choice for either.
void GenColorChoices(CGenFile& file, const std::string& name, const uint32_t counts[3][10],
                     uint32_t records, uint32_t seed, const GenColorStyle& style) {
    std::string info = "{";
    uint32_t total = 0;
    for (uint32_t race = 0; race < 4; ++race) {
        std::vector<std::string> row;
        for (uint32_t profession = 0; profession < 11; ++profession) {
            // The test comes first for a reason: counts has no row for race 3, and profession 0
            // would give the index -1 as an unsigned number.
            uint32_t count = race < 3 && profession ? counts[race][profession - 1] : 0;
            if (race == 3 && profession == 0)
                count = 2;
            // Stores where the records start and how many there are. For race 0's hair,
            // professions 1, 2 and 3 get {0, 8}, {8, 7} and {15, 5}; a count of 0 keeps the
            // running start.
            row.push_back(ListU({total, count}));
            total += count;
        }
        info += (race ? ", " : "") + List(row);
    }
    // Compares the sum of the counts with the number the caller expects, 49 + 64 + 128 + 2 = 243
    // for the hair, and stops before a list of another length is written.
    if (total != records) {
        fprintf(stderr, "constgen: %s has %u records, not %u\n", name.c_str(), total, records);
        abort();
    }
    CGenRand rand(seed);
    // Both sexes draw from the same generator, one after the other, so their records differ and a
    // change to the first also changes the second and the flags.
    for (uint32_t sex = 0; sex < 2; ++sex) {
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < total; ++i)
            rows.push_back(ListU({rand.Range(104, 152), rand.Range(60, 72),
                                  rand.Range(style.hueLo, style.hueHi),
                                  rand.Range(style.saturationLo, style.saturationHi),
                                  rand.Range(style.lightnessLo, style.lightnessHi)}));
        file.Table("static const uint8_t " + name + "Records" + U(sex) + "[" + U(total) + "][5]",
                   rows);
    }
    std::vector<std::string> flags;
    for (uint32_t i = 0; i < total; ++i)
        flags.push_back(U(rand.Chance(85) ? 1 : 0));
    file.Table("static const uint32_t " + name + "Flags[" + U(total) + "]", flags);
    file.Raw("\nconst ConstColorChoiceList " + name + " = {\n    " + info + "},\n    {" + name +
             "Records0, " + name + "Records1},\n    " + name + "Flags,\n};\n");
}

// Composite layouts: the rectangles of the eight components in each blit texture. Professions 0, 1,
// 2 and 9 share one layout; the others swap the places of components 5 and 6. Sex 1 paints no
// component 0 in blit 1: component 2 takes component 1's and 0's places there as well.
using GenRect = std::vector<uint32_t>;
using GenLayout = std::vector<std::vector<GenRect>>;   // by component

// Rectangles are {x0, y0, x1, y1}. All eight components are returned for each blit, with an empty
// list for those not in it; blits 3 to 5 have none at all.
GenLayout GenCompositeLayout(uint32_t profession, uint32_t sex, uint32_t blit) {
    GenLayout layout(8);
    const bool swapped = !(profession <= 2 || profession == 9);
    if (blit == 0) {
        // Components 0, 1 and 2 cover the same rectangle in this blit.
        layout[0] = layout[1] = layout[2] = {{0, 0, 256, 128}};
        layout[3] = {{256, 128, 512, 256}, {384, 0, 512, 128}};
        layout[4] = {{256, 0, 384, 128}};
        layout[5] = {{128, 128, 256, 256}};
        layout[6] = {{0, 128, 128, 256}};
    } else if (blit == 1) {
        layout[0] = {{384, 448, 512, 512}};
        layout[1] = {{256, 448, 384, 512}};
        layout[2] = {{256, 256, 512, 384}, {256, 384, 512, 448}};
        layout[3] = {{0, 0, 256, 256}, {256, 0, 512, 128}};
        layout[4] = {{256, 128, 512, 256}};
        layout[5] = {{0, 256, 256, 384}};
        layout[6] = {{0, 384, 256, 512}};
        if (sex == 1) {
            // Copies the rectangles of components 1 and 0 before the next line empties component
            // 0; the other order would read from an empty list. Component 1 keeps its own, so the
            // two then share {256, 448, 384, 512}.
            layout[2] = {layout[1][0], layout[2][0], layout[2][1], layout[0][0]};
            layout[0].clear();
        }
    } else if (blit == 2) {
        layout[7] = {{0, 0, 256, 128}};
    }
    // Done last, so it applies to whichever blit was filled. In blit 1, component 5 of profession
    // 3 gets {0, 384, 256, 512}.
    if (swapped)
        std::swap(layout[5], layout[6]);
    return layout;
}

// Puts all rectangles into one array and gives each profession, sex and blit an offset into it
// with a table of starts. The array is written first because the blits point into it.
void GenCompositeBlits(CGenFile& file) {
    std::vector<std::string> rects, rows;
    for (uint32_t profession = 0; profession < 11; ++profession) {
        std::vector<std::string> sexes;
        for (uint32_t sex = 0; sex < 2; ++sex) {
            std::vector<std::string> blits;
            for (uint32_t blit = 0; blit < 6; ++blit) {
                const uint32_t first = uint32_t(rects.size());
                // Nine numbers relative to first: component c has the rectangles from start[c] up
                // to but not including start[c + 1]. Blit 0 gives {0, 1, 2, 3, 5, 6, 7, 8, 8},
                // where component 3 has two and component 7 none. A blit without rectangles gets
                // nine zeros.
                std::vector<uint32_t> start = {0};
                for (const std::vector<GenRect>& component :
                     GenCompositeLayout(profession, sex, blit)) {
                    for (const GenRect& rect : component)
                        rects.push_back(ListU(rect));
                    start.push_back(uint32_t(rects.size()) - first);
                }
                blits.push_back("{s_compositeRects + " + U(first) + ", " + ListU(start) + "}");
            }
            sexes.push_back(List(blits));
        }
        rows.push_back(List(sexes));
    }
    file.Table(
        "static const ConstCompositeRect s_compositeRects[" + U(uint32_t(rects.size())) + "]",
        rects);
    file.Table(
        "const ConstCompositeBlits "
        "s_compositeBlits[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES][COMPOSITE_BLIT_IDS]",
        rows);
}

// Pool sizes of professions 1 to 10: main pool A and the secondary pool.
const uint32_t s_genDeckPoolA[10] = {102, 102, 104, 100, 101, 107, 69, 65, 68, 67};
// Together with the main pools and the 19 skills for profession 8, this takes 885 + 286 + 19 =
// 1190 skills out of those left free in GenChar. Larger numbers must still fit in that supply.
const uint32_t s_genDeckSecondary[10] = {36, 35, 35, 34, 32, 35, 24, 25, 15, 15};

std::string GenChar() {
    CGenFile file("Hair and skin colours, key names, sealed-deck pools and composite layouts");
    // The expected total and the seed are both 243. The style lets the hue take any byte value,
    // while the skin below keeps to hues 8 to 28.
    GenColorChoices(file, "s_colorHair", s_genHairColorCounts, 243, 243, {0, 255, 8, 80, 90, 170});
    GenColorChoices(file, "s_colorSkin", s_genSkinColorCounts, 161, 161, {8, 28, 12, 48, 110, 170});

    // A numbered group's codes share the text of its first code.
    std::vector<std::string> rows;
    for (uint32_t code = 0; code < CONST_KEY_BINDINGS; ++code)
        rows.push_back(U(STRING_ID_KEY_NAME_FIRST + ConstKeyGetGroupFirst(code)));
    file.Table("const uint32_t s_keyName[CONST_KEY_BINDINGS]", rows);
    rows.clear();
    for (uint32_t code = CONST_KEY_FIRST; code < CONST_KEY_TERM; ++code) {
        // Relative to CONST_KEY_FIRST, as both text blocks start there. The group of a code in
        // this range must begin inside the range too, or the unsigned subtraction would wrap.
        uint32_t first = ConstKeyGetGroupFirst(code) - CONST_KEY_FIRST;
        rows.push_back(
            ListU({STRING_ID_KEY_COMMAND_FIRST + first, STRING_ID_KEY_BINDING_FIRST + first}));
    }
    file.Table("const ConstKeyInfo s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST]", rows);

    // Deck pools: the fixed skills first, then pools dealt out of the remaining skill ids in a
    // shuffled order, so that no skill is in two pools.
    const std::vector<std::vector<uint32_t>> guaranteed = {
        {}, {1}, {446, 3068}, {SKILLS}, {115}, {40}, {180}, {814}, {SKILLS}, {1584}, {1506},
    };
    // Indexed by profession like guaranteed, with index 0 unused. Only the lists set here and
    // poolB[8] have skills; the rest are written with a count of 0.
    std::vector<std::vector<uint32_t>> poolB(11), poolC(11);
    poolB[4] = {84, 83, 85, 1351, 805};
    poolB[7] = {779, 1024, 948, 1025, 1637, 1026, 782, 1023, 783};
    poolC[7] = {780, 1988, 1021, 1987, 1022};
    const std::vector<uint32_t> common = {0, 2};
    std::vector<bool> used(SKILLS, false);
    // as_const gives all three pointers the same type, which the braced list needs. Everything
    // fixed by hand is marked used, so it can't be dealt out a second time below.
    for (const std::vector<std::vector<uint32_t>>* lists :
         {&guaranteed, &std::as_const(poolB), &std::as_const(poolC)})
        for (const std::vector<uint32_t>& list : *lists)
            for (uint32_t skill : list)
                if (skill < SKILLS)
                    used[skill] = true;
    for (uint32_t skill : common)
        used[skill] = true;
    std::vector<uint32_t> free;
    for (uint32_t skill = 0; skill < SKILLS; ++skill)
        if (!used[skill])
            free.push_back(skill);
    CGenRand rand(2020);
    // Shuffles from the end, swapping each entry with one at or before it. The list must not be
    // empty, since size() - 1 would wrap to a huge index.
    for (size_t i = free.size() - 1; i > 0; --i)
        std::swap(free[i], free[rand.Next() % (i + 1)]);
    size_t next = 0;
    // Hands out the next count skills and moves on, so no two calls return the same one. It
    // doesn't check the end: all calls together must ask for no more than free holds, here 1190 of
    // 3403.
    auto take = [&](uint32_t count) {
        std::vector<uint32_t> out(free.begin() + long(next), free.begin() + long(next + count));
        next += count;
        return out;
    };
    // Taken before the loop, so profession 8's list gets the first 19 shuffled skills; moving this
    // line would change every pool dealt.
    poolB[8] = take(19);
    std::vector<uint32_t> pool;
    // Appends the ids to the shared pool and returns the initializer that points at them. The
    // offset is put in the text before the insert, so it marks the first id; an empty list gives a
    // count of 0 and adds nothing.
    auto list = [&](const std::vector<uint32_t>& ids) {
        std::string text = "{" + U(uint32_t(ids.size())) + ", s_sealedDeckSkills + " +
                           U(uint32_t(pool.size())) + "}";
        pool.insert(pool.end(), ids.begin(), ids.end());
        return text;
    };
    rows.clear();
    // Profession 0 has no pools, so its row is written out by hand and the loop starts at 1.
    rows.push_back("{{0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}}");
    for (uint32_t profession = 1; profession < 11; ++profession) {
        // Separate statements fix the order of the dealing: a profession's main pool first, then
        // its secondary one.
        std::vector<uint32_t> poolA = take(s_genDeckPoolA[profession - 1]);
        std::vector<uint32_t> secondary = take(s_genDeckSecondary[profession - 1]);
        rows.push_back(List({list(guaranteed[profession]), list(poolA), list(poolB[profession]),
                             list(poolC[profession]), list(secondary)}));
    }
    // Must come before Pool writes the array, or the common skills would be missing from it and
    // their offset would point past its end.
    std::string commonList = list(common);
    file.Pool("s_sealedDeckSkills", pool);
    file.Table("const ConstSealedDeckPools s_sealedDeckPools[CHAR_PROFESSIONS]", rows);
    file.Raw("\nconst ConstIdList s_sealedDeckCommon = " + commonList + ";\n");
    GenCompositeBlits(file);
    return file.Text();
}

}   // namespace

// Returns file names with their contents and leaves the writing to the caller. Each function makes
// its own generators, so none depends on another having run, and repeated calls give the same text
// as long as the realm's and fonts' answers stay the same.
std::vector<std::pair<std::string, std::string>> ConstGenFiles() {
    return {
        {"ConstDataText.cpp", GenText()},    {"ConstDataWorld.cpp", GenWorldTables()},
        {"ConstDataSkill.cpp", GenSkills()}, {"ConstDataItem.cpp", GenItems()},
        {"ConstDataAgent.cpp", GenAgents()}, {"ConstDataManifest.cpp", GenManifests()},
        {"ConstDataChar.cpp", GenChar()},
    };
}
