#include "tools/realm/RealmUiArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "net/filecli/srv/FcServer.h"
#include "tools/atex/AtexTool.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAgentArt.h"
#include "tools/realm/RealmItemArt.h"
#include "tools/realm/RealmCompassArt.h"
#include "tools/realm/RealmMapArt.h"
#include "tools/realm/RealmSkillArt.h"
#include "tools/realm/RealmStartArt.h"
#include "tools/realm/RealmStoreArt.h"

const std::vector<RealmUiArtFile>& RealmUiArtFiles() {
    static const std::vector<RealmUiArtFile> s_listed = {
        // Selection frames, window buttons, toggle, icons, logo, border, marker, banner.
        {122679, 16, 16},
        {122680, 16, 16},
        {122681, 16, 16},
        {122682, 16, 16},
        {122683, 16, 16},
        {143005, 32, 32},   // the mission progress entries' background
        {143762, 128, 32},
        {144535, 256, 256},
        {151338, 64, 32},
        {164426, 256, 64},
        {164437, 128, 128},
        {192402, 16, 16},
        {205455, 1024, 256},
        // The skins: dialog title band, bodies, window art and close button; buttons and check
        // boxes with their highlight and check images; text background; frame art.
        {171001, 128, 32},
        {171002, 128, 128},
        {171003, 128, 128},
        {171004, 128, 128},
        {171005, 128, 128},
        {171006, 128, 128},
        {171007, 128, 128},
        {171008, 64, 16},
        {171010, 64, 64},
        {171011, 64, 64},
        {171012, 64, 64},
        {171013, 64, 64},
        {171014, 64, 64},
        {171015, 64, 64},
        {171016, 64, 64},
        {171017, 64, 64},
        {171018, 32, 32},
        {171019, 128, 16},
        {171020, 512, 32},
        {171021, 64, 64},
        {171022, 64, 64},
        {171023, 64, 64},
        {171024, 64, 64},
        {171025, 32, 16},
        {171026, 64, 32},
        {171027, 64, 32},
        {171028, 64, 32},
        {171029, 64, 32},
        {171030, 64, 32},
        {171031, 16, 16},
        {171032, 32, 32},
        {171033, 128, 128},
        {171034, 128, 128},
        // Character select: the info panel's background.
        {296984, 128, 128},
        // The card carousel's shadow and border; the PvP/PvM page's two cards.
        {164307, 64, 64},
        {164397, 128, 32},
        {164471, 256, 256},
        {164473, 256, 256},
        // Character creation: the chapter and profession cards, the sex cards' portraits, the state
        // bar's discs and highlight, the height slider's track, strip and marker, and the camera
        // help's picture.
        {164429, 256, 256},
        {164431, 256, 256},
        {205456, 256, 256},
        {164441, 256, 256},
        {164443, 256, 256},
        {164445, 256, 256},
        {164447, 256, 256},
        {164449, 256, 256},
        {164451, 256, 256},
        {164453, 256, 256},
        {164455, 256, 256},
        {205462, 256, 256},
        {205464, 256, 256},
        {164465, 256, 512},
        {164467, 256, 512},
        {144533, 64, 64},
        {164424, 256, 64},
        {164459, 512, 32},
        {164461, 16, 512},
        {164463, 32, 32},
        {175120, 64, 128},
        // The login screen: its backgrounds by language and the rating notice's border.
        {260101, 512, 128},
        {260102, 512, 256},
        {260103, 512, 256},
        {260104, 64, 64},
        // Character select: the card pictures by region, the empty slot, the selector's band
        // and the rename dialog's marks.
        {157942, 64, 64},
        {164398, 256, 256},
        {164400, 256, 256},
        {164402, 256, 256},
        {164404, 256, 256},
        {164406, 256, 256},
        {164408, 256, 256},
        {164410, 256, 256},
        {164412, 256, 256},
        {164414, 256, 256},
        {164416, 256, 256},
        {164418, 256, 256},
        {164420, 256, 256},
        {164422, 256, 256},
        {200570, 1024, 512},
        {256670, 256, 256},
        {256672, 256, 256},
        {256674, 256, 256},
        {256676, 256, 256},
        {256678, 256, 256},
        {283980, 256, 256},
        {283982, 256, 256},
        {283984, 256, 256},
        {283986, 256, 256},
        {293931, 256, 256},
        // The root frame's rating notice.
        {106033, 256, 128},
        // The progress bars: the stat bars' ten fills and the team fill, their borders, three
        // highlights and the rate arrows; the action bars' four fills, border and two pulses;
        // the mission bar's base and marker fills and border.
        {171040, 16, 16},
        {171041, 16, 16},
        {171042, 16, 16},
        {171043, 16, 16},
        {171044, 16, 16},
        {171045, 16, 16},
        {171046, 16, 16},
        {171047, 16, 16},
        {171048, 16, 16},
        {171049, 16, 16},
        {171050, 16, 16},
        {171051, 64, 64},
        {171052, 128, 128},
        {171053, 64, 64},
        {171054, 64, 64},
        {171055, 64, 64},
        {171056, 32, 16},
        {171057, 256, 16},
        {171058, 256, 16},
        {171059, 256, 16},
        {171060, 256, 16},
        {171061, 64, 64},
        {171062, 64, 64},
        {171063, 64, 64},
        {171064, 16, 16},
        {171065, 16, 16},
        {171066, 64, 64},
        // The loading screen: its strip behind the progress, the default picture and the realm
        // map's; the download indicator's latency images and its activity icon.
        {205453, 8, 32},
        {134761, 1024, 512},
        {283973, 1024, 512},
        {277147, 64, 16},
        {8976, 16, 16},
        // The edit box (normal, focused), the conversion-mode icons and the candidate window's
        // page buttons (pushed, hovered, checked); the hint boxes' three looks and their close
        // buttons; separators, the tab box, the expand button and the title band of stat panels.
        {171310, 32, 16},
        {171311, 32, 16},
        {171312, 128, 128},
        {171313, 32, 32},
        {171314, 32, 32},
        {171315, 32, 32},
        {171316, 128, 128},
        {171317, 128, 128},
        {171318, 128, 128},
        {171319, 32, 16},
        {171320, 32, 16},
        {171321, 32, 16},
        {171322, 64, 4},
        {171323, 64, 4},
        {171324, 16, 16},
        {171325, 32, 32},
        {171327, 128, 32},
        // The animated selection ring: a running highlight above, the band below; the default
        // mission thumbnail.
        {171326, 64, 64},
        {164483, 256, 256},
        // The account pages: the field state images (valid, invalid) and the two banners.
        {171330, 64, 64},
        {171331, 256, 256},
        {171332, 256, 256},
        // The tabard views' overlay: a frame around the emblem.
        {171070, 64, 128},
        // The start menu: its panel, the bar's states, the shortcut icons; the cursors of its
        // icons (its entries take the shell's hand cursor).
        {143778, 128, 128},
        {143780, 128, 128},
        {143781, 256, 256},
        {9075, 32, 32},
        {89820, 32, 32},
        {134684, 32, 32},
        // Character creation: the appearance cells' frame, the pickers' label band and the
        // download row's equipment icons.
        {164435, 64, 64},
        {164439, 256, 64},
        {122641, 128, 64},
        // The texts over agents: the marker beside a marked agent's name, the frame behind a
        // name with a description and the party labels' group icon.
        {265570, 32, 32},
        {265571, 32, 32},
        {265572, 16, 16},
        // The skill icons' effects: key labels, adrenaline and sparkle sheets, overlays, the
        // download placeholder, requirement marks, the drop-target mark; the capture flash.
        {143032, 128, 128},
        {143772, 256, 256},
        {143774, 256, 256},
        {143776, 64, 64},
        {144753, 64, 64},
        {158160, 128, 128},
        {158162, 64, 64},
        {164476, 128, 64},
        {164477, 128, 64},
        {257172, 64, 64},
        {265557, 64, 64},
        {265562, 64, 64},
        {85012, 128, 128},
    };
    static const std::vector<RealmUiArtFile> s_files = [] {
        std::vector<RealmUiArtFile> files = s_listed;
        RealmCompassArtFiles(files);
        RealmStoreArtFiles(files);
        RealmMapArtFiles(files);
        RealmAgentArtFiles(files);
        RealmItemArtFiles(files);
        RealmSkillArtFiles(files);
        return files;
    }();
    return s_files;
}

// The progress bars' art.
enum : uint32_t {
    REALM_ART_BAR_FILL_FIRST = 171040,   // ten stat fills, then the team fill
    REALM_ART_BAR_FILL_CAP = 171047,     // the stat fill no skin uses marks the capped part
    REALM_ART_BAR_FILL_TEAM = 171050,
    REALM_ART_BAR_ARROWS = 171056,         // 10 x 16: left, right
    REALM_ART_BAR_ACTION_FIRST = 171057,   // four 256-texel fills
    REALM_ART_BAR_MISSION_BASE = 171064,   // two 16-texel fills
    REALM_ART_BAR_MISSION_MARKER = 171065,
};

// Frames drawn around something else: only their edge is opaque.
static bool RealmUiArtIsOutline(uint32_t baseId) {
    return (baseId >= 122679 && baseId <= 122683) || baseId == 164437 ||
           (baseId >= 171051 && baseId <= 171055) || (baseId >= 171061 && baseId <= 171063) ||
           baseId == 171066 || baseId == 171070 || baseId == 164435;
}

// Art files that are strips of small images, each a control's face with a glyph on it.
enum : uint32_t {
    REALM_ART_WINDOW_BUTTONS = 143762,   // 21 x 21: exit, restore, minimise; normal and lit
    REALM_ART_DIALOG_CLOSE = 171008,     // 16 x 16: normal, lit, pressed
    REALM_ART_CHECK_IMAGES = 171019,     // 16 x 16: see RealmUiArtCheckImages
    REALM_ART_DROPLIST_ARROW = 171031,   // 16 x 16: the arrow of a closed drop list
};

enum : uint32_t {
    REALM_ART_LOADING_STRIP = 205453,       // 8 x 32: a band with a light top edge
    REALM_ART_PICTURE_DEFAULT = 134761,     // 1024 x 512: a landscape at dusk
    REALM_ART_PICTURE_REALM_MAP = 283973,   // 1024 x 512: the realm map's shore by day
    REALM_ART_LATENCY = 277147,             // 16 x 16: a green, a yellow and a red lamp
    REALM_ART_DOWNLOAD = 8976,              // 16 x 16: an arrow pointing down
};

// Character creation's art.
enum : uint32_t {
    REALM_ART_CREATE_CELL = 164435,    // an appearance cell's frame
    REALM_ART_CREATE_LABEL = 164439,   // the band behind a picker's label
    REALM_ART_CREATE_EQUIPMENT =
        122641,   // 32 x 32 icons: 2 chest, 3 legs, 4 head, 5 feet, 6 hands
};

// The edit box and its conversion-mode icons.
enum : uint32_t {
    REALM_ART_EDIT = 171310,           // a dark field with a light edge
    REALM_ART_EDIT_FOCUSED = 171311,   // the same, lit
    REALM_ART_IME_MODES = 171312,      // 24 icons of 17 x 17, seven a row
    REALM_ART_SEPARATOR = 171322,      // two 64 x 4 lines
    REALM_ART_SEPARATOR_2 = 171323,
};

// The selection ring and the mission thumbnail.
enum : uint32_t {
    REALM_ART_SELECTION_RING = 171326,   // 64 x 64: highlight (v 0 to 0.5), band (0.5 to 1)
    REALM_ART_MISSION_THUMB = 164483,    // 256 x 256: a landscape by day
};

constexpr uint32_t REALM_ART_GLYPH = 0xFFE6EBF0;
constexpr uint32_t REALM_ART_GLYPH_DIM = 0xFF8C919A;

// An edit field: dark, with a light edge that is brighter when the field has the focus.
static void RealmUiArtEdit(CRealmArtCanvas& canvas, bool focused) {
    canvas.Fill(0, 0, 32, 16, 0xF0101418);
    canvas.Frame(0, 0, 32, 16, focused ? 0xFFD8C890 : 0xFF707888);
}

// The conversion-mode icons: a lit square per icon with a bar count that tells them apart.
static void RealmUiArtImeModes(CRealmArtCanvas& canvas) {
    constexpr int32_t size = 17;
    for (int32_t icon = 0; icon < 24; ++icon) {
        const int32_t x0 = (icon % 7) * size, y0 = (icon / 7) * size;
        canvas.Fill(x0 + 1, y0 + 1, x0 + size - 1, y0 + size - 1, 0xFF2E3848);
        canvas.Frame(x0 + 1, y0 + 1, x0 + size - 1, y0 + size - 1, 0xFF96A0B0);
        for (int32_t bar = 0; bar <= icon % 5; ++bar)
            canvas.Fill(x0 + 4 + 2 * bar, y0 + 5, x0 + 5 + 2 * bar, y0 + 12, REALM_ART_GLYPH);
    }
}

// A button face of size x size at (x0, 0): a slate square with a light edge, lighter when lit.
static void RealmUiArtButtonFace(CRealmArtCanvas& canvas, int32_t x0, int32_t size, bool lit) {
    const uint32_t face = lit ? 0xFF4A5A72 : 0xFF2E3848;
    canvas.Fill(x0, 0, x0 + size, size, face);
    canvas.Frame(x0, 0, x0 + size, size, 0xFF96A0B0);
}

static void RealmUiArtCross(CRealmArtCanvas& canvas, int32_t x0, int32_t size, uint32_t argb) {
    const int32_t a = size / 4, b = size - size / 4 - 2;
    canvas.Line(x0 + a, a, x0 + b, b, argb);
    canvas.Line(x0 + b, a, x0 + a, b, argb);
}

// The root frame's window buttons: a cross to exit, a window to restore, a bar to minimise.
static void RealmUiArtWindowButtons(CRealmArtCanvas& canvas) {
    constexpr int32_t size = 21;
    for (int32_t image = 0; image < 6; ++image) {
        const int32_t x0 = image * size;
        RealmUiArtButtonFace(canvas, x0, size, image % 2 == 1);
        switch (image / 2) {
            case 0:
                RealmUiArtCross(canvas, x0, size, REALM_ART_GLYPH);
                break;
            case 1:
                canvas.Frame(x0 + 5, 5, x0 + 16, 16, REALM_ART_GLYPH);
                canvas.Fill(x0 + 5, 5, x0 + 16, 7, REALM_ART_GLYPH);   // the title band
                break;
            default:
                canvas.Fill(x0 + 5, 13, x0 + 16, 16, REALM_ART_GLYPH);
                break;
        }
    }
}

// The check box images: 0 clear, 1 clear and pressed, 2 checked, 3 checked and pressed,
// 4 checked and disabled, 5 clear and disabled. A box with a tick when checked.
static void RealmUiArtCheckImages(CRealmArtCanvas& canvas) {
    constexpr int32_t size = 16;
    for (int32_t image = 0; image < 6; ++image) {
        const int32_t x0 = image * size;
        const bool disabled = image >= 4;
        const bool checked = image == 2 || image == 3 || image == 4;
        const bool pressed = image == 1 || image == 3;
        const uint32_t ink = disabled ? REALM_ART_GLYPH_DIM : REALM_ART_GLYPH;
        canvas.Fill(x0 + 1, 1, x0 + size - 1, size - 1, pressed ? 0xFF3A465A : 0xFF1C222C);
        canvas.Frame(x0 + 1, 1, x0 + size - 1, size - 1, ink);
        if (checked) {
            canvas.Line(x0 + 3, 7, x0 + 6, 10, ink);
            canvas.Line(x0 + 6, 10, x0 + 11, 4, ink);
        }
    }
}

static void RealmUiArtDialogClose(CRealmArtCanvas& canvas) {
    constexpr int32_t size = 16;
    for (int32_t image = 0; image < 3; ++image) {
        const int32_t x0 = image * size;
        RealmUiArtButtonFace(canvas, x0, size, image != 0);
        RealmUiArtCross(canvas, x0, size, REALM_ART_GLYPH);
    }
}

// A drop list's arrow: a triangle pointing down, on nothing.
static void RealmUiArtDropArrow(CRealmArtCanvas& canvas) {
    for (int32_t row = 0; row < 6; ++row)
        canvas.Fill(2 + row, 5 + row, 14 - row, 6 + row, REALM_ART_GLYPH);
}

static uint32_t RealmArgb(uint32_t a, float r, float g, float b) {
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
    return (a << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

static float RealmMix(float a, float b, float t) {
    return a + (b - a) * t;
}

// The band behind the loading screen's progress: dark, translucent, with a light top edge.
static void RealmUiArtLoadingStrip(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y) {
        const float t = float(y) / float(h - 1);
        const uint32_t argb =
            y < 2 ? RealmArgb(255, 200, 176, 120)
                  : RealmArgb(216, RealmMix(30, 12, t), RealmMix(34, 14, t), RealmMix(42, 20, t));
        std::fill(pixels.begin() + y * w, pixels.begin() + (y + 1) * w, argb);
    }
}

// The selection ring's texture. Across each half v runs from the band's outer edge to its inner
// one; along it u runs once round the frame. Above: two bright dashes that travel round, below:
// a gold band, brightest at the outer edge.
static void RealmUiArtSelectionRing(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    const uint32_t half = h / 2;
    for (uint32_t y = 0; y < h; ++y) {
        const float across = float(y % half) / float(half - 1);   // 0 outer, 1 inner
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t argb;
            if (y < half) {
                // Dashes a quarter of the way long, twice round, brightest at their head.
                const float along = float(x % (w / 2)) / float(w / 2);
                const float dash = along < 0.5f ? along * 2 : 0.0f;
                const float edge = 1.0f - std::abs(across - 0.5f) * 2;
                argb = RealmArgb(uint32_t(255 * dash * edge), 255, 250, 210);
            } else {
                argb = RealmArgb(uint32_t(RealmMix(230, 90, across)), RealmMix(250, 200, across),
                                 RealmMix(210, 150, across), RealmMix(120, 60, across));
            }
            pixels[size_t(y) * w + x] = argb;
        }
    }
}

// A painted landscape for a loading picture: a sky over two ranges of hills, a green shore and
// the sea in front; by day for the realm's map, at dusk for the default picture.
static void RealmUiArtLandscape(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, bool dusk) {
    const float skyTop[3] = {dusk ? 40.0f : 40.0f, dusk ? 36.0f : 90.0f, dusk ? 80.0f : 200.0f};
    const float skyLow[3] = {dusk ? 230.0f : 110.0f, dusk ? 140.0f : 165.0f,
                             dusk ? 100.0f : 235.0f};
    const float far[3] = {dusk ? 90.0f : 110.0f, dusk ? 70.0f : 140.0f, dusk ? 100.0f : 160.0f};
    const float near[3] = {dusk ? 50.0f : 70.0f, dusk ? 70.0f : 130.0f, dusk ? 45.0f : 60.0f};
    const float sea[3] = {dusk ? 40.0f : 40.0f, dusk ? 50.0f : 100.0f, dusk ? 90.0f : 150.0f};
    for (uint32_t x = 0; x < w; ++x) {
        const float u = float(x) / float(w);
        // Heights of the ridges and the shore line, in rows from the top.
        const float farRidge =
            h * (0.42f - 0.06f * std::sin(u * 7.1f + 0.4f) - 0.03f * std::sin(u * 17.3f + 1.1f));
        const float nearRidge =
            h * (0.58f - 0.07f * std::sin(u * 4.3f + 2.0f) - 0.02f * std::sin(u * 23.0f));
        const float shore = h * (0.78f + 0.02f * std::sin(u * 9.0f + 0.7f));
        for (uint32_t y = 0; y < h; ++y) {
            const float fy = float(y);
            const float* c0 = skyTop;
            const float* c1 = skyLow;
            float t = fy / farRidge;
            float shade = 1.0f;   // painted bright: the screen shows its picture dimmed
            if (fy >= shore) {
                c0 = sea;
                c1 = sea;
                t = 0;
                // Light ripples, brighter towards the shore.
                shade = 0.85f + 0.2f * std::sin(fy * 0.9f + u * 40.0f) * (1 - (fy - shore) / h);
            } else if (fy >= nearRidge) {
                c0 = near;
                c1 = near;
                t = 0;
                shade = 0.8f + 0.35f * (fy - nearRidge) / (shore - nearRidge);
            } else if (fy >= farRidge) {
                c0 = far;
                c1 = far;
                t = 0;
                shade = 0.9f + 0.2f * (fy - farRidge) / (nearRidge - farRidge);
            }
            pixels[size_t(y) * w + x] = RealmArgb(255, RealmMix(c0[0], c1[0], t) * shade * 1.3f,
                                                  RealmMix(c0[1], c1[1], t) * shade * 1.3f,
                                                  RealmMix(c0[2], c1[2], t) * shade * 1.3f);
        }
    }
}

// The download indicator's lamps: green, yellow and red discs with a dark rim, the fourth cell
// empty.
static void RealmUiArtLatency(CRealmArtCanvas& canvas) {
    const uint32_t lamps[3] = {0xFF3CC850, 0xFFE6C83C, 0xFFDC3C32};
    for (int32_t image = 0; image < 3; ++image) {
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const int32_t dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
                if (d <= 100)
                    canvas.Put(image * 16 + x, y, d <= 64 ? lamps[image] : 0xFF202428);
            }
        }
    }
}

// The download indicator's activity: an arrow pointing down onto a bar.
static void RealmUiArtDownload(CRealmArtCanvas& canvas) {
    const uint32_t ink = 0xFF8CC8FF;
    canvas.Fill(6, 1, 10, 8, ink);
    for (int32_t row = 0; row < 5; ++row)
        canvas.Fill(2 + row, 8 + row, 14 - row, 9 + row, ink);
    canvas.Fill(2, 14, 14, 15, ink);
}

// The download row's equipment icons, light shapes on clear: a chest, legs, a helm, boots and
// gloves at 2 to 6, each in its own 32 x 32 cell, four to a row.
static void RealmUiArtCreateEquipment(CRealmArtCanvas& canvas) {
    const uint32_t ink = 0xFFD8C8A0;
    for (int32_t icon = 2; icon <= 6; ++icon) {
        const int32_t x0 = (icon % 4) * 32, y0 = (icon / 4) * 32;
        switch (icon) {
            case 2:   // a tunic: shoulders and body
                canvas.Fill(x0 + 6, y0 + 6, x0 + 26, y0 + 12, ink);
                canvas.Fill(x0 + 10, y0 + 12, x0 + 22, y0 + 27, ink);
                break;
            case 3:   // leggings: a waist and two legs
                canvas.Fill(x0 + 9, y0 + 5, x0 + 23, y0 + 10, ink);
                canvas.Fill(x0 + 9, y0 + 10, x0 + 15, y0 + 28, ink);
                canvas.Fill(x0 + 17, y0 + 10, x0 + 23, y0 + 28, ink);
                break;
            case 4:   // a helm: a dome with a brim
                canvas.Fill(x0 + 10, y0 + 7, x0 + 22, y0 + 20, ink);
                canvas.Fill(x0 + 6, y0 + 20, x0 + 26, y0 + 24, ink);
                break;
            case 5:   // boots: two shafts with feet
                canvas.Fill(x0 + 6, y0 + 6, x0 + 12, y0 + 22, ink);
                canvas.Fill(x0 + 6, y0 + 22, x0 + 16, y0 + 27, ink);
                canvas.Fill(x0 + 18, y0 + 6, x0 + 24, y0 + 22, ink);
                canvas.Fill(x0 + 18, y0 + 22, x0 + 28, y0 + 27, ink);
                break;
            default:   // gloves: palms with raised thumbs
                canvas.Fill(x0 + 5, y0 + 12, x0 + 14, y0 + 26, ink);
                canvas.Fill(x0 + 3, y0 + 8, x0 + 6, y0 + 16, ink);
                canvas.Fill(x0 + 18, y0 + 12, x0 + 27, y0 + 26, ink);
                canvas.Fill(x0 + 26, y0 + 8, x0 + 29, y0 + 16, ink);
                break;
        }
    }
}

// A quiet slate panel with a lighter edge, a little lighter towards the top and tinted a little by
// the id, so that neighbouring pieces of a screen can be told apart.
static std::vector<uint32_t> RealmUiArtPanel(const RealmUiArtFile& art) {
    const uint32_t w = art.width, h = art.height;
    const uint32_t edge = std::min(w, h) >= 64 ? 2 : 1;
    const uint32_t tint = art.baseId % 3;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const bool border = x < edge || y < edge || x >= w - edge || y >= h - edge;
            uint32_t a, r, g, b;
            if (border) {
                a = 255, r = 150, g = 160, b = 176;
            } else if (RealmUiArtIsOutline(art.baseId)) {
                a = r = g = b = 0;
            } else {
                const uint32_t lift = 16 * (h - 1 - y) / std::max(1u, h - 1);
                a = 224;
                r = 40 + lift + (tint == 0 ? 8 : 0);
                g = 48 + lift + (tint == 1 ? 8 : 0);
                b = 60 + lift + (tint == 2 ? 8 : 0);
            }
            pixels[size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

// A bar's fill cell: the filled colour up to the fill's edge column (lighter towards the top, the
// edge itself lit), then the dark empty part; the bars stretch the first and last columns.
static void RealmUiArtBarFill(CRealmArtCanvas& canvas, int32_t w, int32_t edge, uint32_t argb,
                              uint32_t empty) {
    for (int32_t y = 0; y < 16; ++y) {
        const uint32_t lift = uint32_t(std::max(0, 7 - y)) * 6;
        auto channel = [lift](uint32_t c) { return std::min(255u, c + lift); };
        const uint32_t shaded = (argb & 0xFF000000) | channel((argb >> 16) & 0xFF) << 16 |
                                channel((argb >> 8) & 0xFF) << 8 | channel(argb & 0xFF);
        canvas.Fill(0, y, edge, y + 1, shaded);
        canvas.Fill(edge, y, w, y + 1, empty);
    }
    if (argb >> 24)
        canvas.Fill(edge - 1, 1, edge, 15, 0xFFF4F0E0);
}

// The rate arrows: a triangle pointing left, then one pointing right.
static void RealmUiArtBarArrows(CRealmArtCanvas& canvas) {
    for (int32_t column = 0; column < 7; ++column) {
        const int32_t half = 5 - column * 5 / 7;   // rows either side of the middle
        canvas.Fill(8 - column, 8 - half, 9 - column, 8 + half, REALM_ART_GLYPH);     // left
        canvas.Fill(11 + column, 8 - half, 12 + column, 8 + half, REALM_ART_GLYPH);   // right
    }
}

static void RealmUiArtBar(uint32_t baseId, CRealmArtCanvas& canvas) {
    static const uint32_t s_statFills[10] = {0xFFC02020, 0xFF2050D0, 0xFF8040C0, 0xFFD0B020,
                                             0xFF30A040, 0xFFC03030, 0xFF808890, 0,
                                             0xFF20A0B0, 0xFFD07020};
    static const uint32_t s_actionFills[4] = {0xFFD0A030, 0xFF40A0E0, 0xFF60C060, 0xFFC060C0};
    constexpr uint32_t empty = 0xE0181C24;
    if (baseId == REALM_ART_BAR_FILL_CAP)
        RealmUiArtBarFill(canvas, 16, 6, 0, 0xC0505058);
    else if (baseId >= REALM_ART_BAR_FILL_FIRST && baseId < REALM_ART_BAR_FILL_TEAM)
        RealmUiArtBarFill(canvas, 16, 6, s_statFills[baseId - REALM_ART_BAR_FILL_FIRST], empty);
    else if (baseId == REALM_ART_BAR_FILL_TEAM)
        RealmUiArtBarFill(canvas, 16, 6, 0xFFC02020, empty);
    else if (baseId >= REALM_ART_BAR_ACTION_FIRST && baseId < REALM_ART_BAR_ACTION_FIRST + 4)
        RealmUiArtBarFill(canvas, 256, 183, s_actionFills[baseId - REALM_ART_BAR_ACTION_FIRST],
                          empty);
    else if (baseId == REALM_ART_BAR_MISSION_BASE)
        RealmUiArtBarFill(canvas, 16, 7, 0xFFE0E0E0, empty);   // coloured by the bar
    else if (baseId == REALM_ART_BAR_MISSION_MARKER)
        canvas.Fill(6, 0, 7, 16, REALM_ART_GLYPH);   // a line where the fill ends
    else if (baseId == REALM_ART_BAR_ARROWS)
        RealmUiArtBarArrows(canvas);
}

// The account pages' art.
enum : uint32_t {
    REALM_ART_FIELD_STATES = 171330,     // 32 x 32: blank, valid, blank, invalid
    REALM_ART_ACCOUNT_BANNER = 171331,   // and the next: the account pages' two banners
};

// The name rules' marks (character creation's name page and the rename dialog): 32 x 32, the
// same places as the field states: blank, passed, blank, failed.
constexpr uint32_t REALM_ART_NAME_RULES = 157942;

// A valid field's mark (a green tick) top right, an invalid one's (a red cross) bottom right.
static void RealmUiArtFieldStates(CRealmArtCanvas& canvas) {
    canvas.Line(38, 16, 44, 23, 0xFF40C050);
    canvas.Line(44, 23, 56, 8, 0xFF40C050);
    canvas.Line(38, 38, 56, 56, 0xFFD04030);
    canvas.Line(56, 38, 38, 56, 0xFFD04030);
}

// A banner: a band that fades from the top, warm for the first, cool for the second.
static void RealmUiArtAccountBanner(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h,
                                    bool second) {
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t a = 200 * (h - y) / h;
        const uint32_t r = second ? 40 : 96, g = second ? 64 : 70, b = second ? 104 : 40;
        const uint32_t lift = 48 * (h - y) / h;
        for (uint32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] =
                (a << 24) | ((r + lift) << 16) | ((g + lift) << 8) | (b + lift / 2);
    }
}

// The login screen's banners: the game's name in gold capitals on a dark ribbon with gold
// edges and a diamond at each end, over a transparent surround (the scene shows round it).
enum : uint32_t {
    REALM_ART_LOGIN_BANNER = 260101,   // 512 x 128; the next two, 512 x 256, for other languages
    REALM_ART_LOGIN_BANNER_LAST = 260103,
};

// The capitals of the name, 5 x 7 cells, rows from the top, the high bit the left column.
struct RealmBannerGlyph {
    char letter;
    uint8_t rows[7];
};
const RealmBannerGlyph s_bannerGlyphs[] = {
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
};

static void RealmUiArtLoginBanner(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    CRealmArtCanvas canvas(w, h, pixels);
    const int32_t iw = int32_t(w), ih = int32_t(h);
    const int32_t top = ih / 2 - 44, bottom = ih / 2 + 44;
    // The ribbon: darker towards its edges, its ends cut in.
    for (int32_t y = top; y < bottom; ++y) {
        const int32_t fromEdge = std::min(y - top, bottom - 1 - y);
        const uint32_t lift = uint32_t(std::min(fromEdge, 30));
        const uint32_t colour =
            0xD8000000u | (18 + lift) << 16 | (20 + lift) << 8 | (34 + lift * 3 / 2);
        const int32_t notch = 24 - std::abs(y - ih / 2) * 24 / 44;
        canvas.Fill(8 + notch, y, iw - 8 - notch, y + 1, colour);
    }
    const uint32_t gold = 0xFFD8B060, goldDark = 0xFF8A6A30;
    canvas.Fill(30, top + 4, iw - 30, top + 6, gold);
    canvas.Fill(30, bottom - 6, iw - 30, bottom - 4, gold);
    canvas.Fill(40, top + 9, iw - 40, top + 10, goldDark);
    canvas.Fill(40, bottom - 10, iw - 40, bottom - 9, goldDark);
    // A diamond at each end of the name.
    for (int32_t side = 0; side < 2; ++side) {
        const int32_t cx = side ? iw - 56 : 56, cy = ih / 2;
        for (int32_t d = 0; d <= 12; ++d) {
            canvas.Fill(cx - (12 - d), cy - d, cx + (12 - d) + 1, cy - d + 1, gold);
            canvas.Fill(cx - (12 - d), cy + d, cx + (12 - d) + 1, cy + d + 1, gold);
        }
        canvas.Fill(cx - 4, cy - 1, cx + 5, cy + 2, goldDark);
    }
    // The name: cells of 7 x 8 texels with a shadow below and to the right.
    static const char s_name[] = "QUELVANE";
    constexpr int32_t cellW = 7, cellH = 8, gap = 8;
    const int32_t letters = int32_t(std::size(s_name)) - 1;
    const int32_t width = letters * 5 * cellW + (letters - 1) * gap;
    const int32_t x0 = (iw - width) / 2, y0 = ih / 2 - 7 * cellH / 2;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t shift = pass == 0 ? 3 : 0;
        for (int32_t i = 0; i < letters; ++i) {
            const RealmBannerGlyph* glyph = nullptr;
            for (const RealmBannerGlyph& g : s_bannerGlyphs)
                if (g.letter == s_name[i])
                    glyph = &g;
            ASSERT(glyph);
            const int32_t gx = x0 + i * (5 * cellW + gap);
            for (int32_t row = 0; row < 7; ++row) {
                for (int32_t col = 0; col < 5; ++col) {
                    if (!(glyph->rows[row] & (0x10 >> col)))
                        continue;
                    const int32_t x = gx + col * cellW + shift, y = y0 + row * cellH + shift;
                    if (pass == 0) {
                        canvas.Fill(x, y, x + cellW, y + cellH, 0xFF06080C);
                        continue;
                    }
                    // Lighter towards the top of each letter.
                    const uint32_t lift = uint32_t(6 - row) * 6;
                    canvas.Fill(x, y, x + cellW, y + cellH,
                                0xFF000000u | (200 + lift) << 16 | (160 + lift) << 8 | (80 + lift));
                }
            }
        }
    }
}

// The PvP/PvM page's two cards: a role-playing character's (a gold compass star over a path
// through green hills) and a PvP character's (two crossed swords over a red shield).
enum : uint32_t {
    REALM_ART_KIND_ROLE_PLAYING = 164471,
    REALM_ART_KIND_PVP = 164473,
};

// A filled disc, or with inner > 0 a ring.
static void RealmUiArtDisc(CRealmArtCanvas& canvas, float cx, float cy, float outer, float inner,
                           uint32_t argb) {
    for (int32_t y = int32_t(cy - outer); y <= int32_t(cy + outer); ++y)
        for (int32_t x = int32_t(cx - outer); x <= int32_t(cx + outer); ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            if (d <= outer && d >= inner)
                canvas.Put(x, y, argb);
        }
}

// A straight stroke of the given half width between two points.
static void RealmUiArtStroke(CRealmArtCanvas& canvas, float xa, float ya, float xb, float yb,
                             float half, uint32_t argb) {
    const float dx = xb - xa, dy = yb - ya, length = std::hypot(dx, dy);
    const int32_t x0 = int32_t(std::min(xa, xb) - half), x1 = int32_t(std::max(xa, xb) + half);
    const int32_t y0 = int32_t(std::min(ya, yb) - half), y1 = int32_t(std::max(ya, yb) + half);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f - xa, py = float(y) + 0.5f - ya;
            const float t = std::clamp((px * dx + py * dy) / (length * length), 0.0f, 1.0f);
            if (std::hypot(px - t * dx, py - t * dy) <= half)
                canvas.Put(x, y, argb);
        }
}

static void RealmUiArtKindCard(CRealmArtCanvas& canvas, uint32_t w, uint32_t h, bool pvp) {
    const int32_t iw = int32_t(w), ih = int32_t(h);
    const float cx = float(w) / 2;
    for (int32_t y = 0; y < ih; ++y) {
        const uint32_t t = uint32_t(y) * 60 / h;
        const uint32_t colour =
            pvp ? (0xFF000000u | (110 - t) << 16 | (30 - t / 3) << 8 | 36)
                : (0xFF000000u | (20 + t / 3) << 16 | (60 + t / 2) << 8 | (90 - t));
        canvas.Fill(0, y, iw, y + 1, colour);
    }
    const uint32_t light = 0xFFE8D8A8, gold = 0xFFD8B060, dark = 0xFF201810;
    if (pvp) {
        // The shield: a rounded top half, a point below.
        const float top = float(ih) * 0.22f, mid = float(ih) * 0.5f, bottom = float(ih) * 0.84f;
        const float half = float(iw) * 0.30f;
        for (int32_t y = int32_t(top); y < int32_t(bottom); ++y) {
            const float fy = float(y);
            const float span = fy < mid ? half : half * (bottom - fy) / (bottom - mid);
            canvas.Fill(int32_t(cx - span), y, int32_t(cx + span), y + 1, 0xFF8C1C1C);
            canvas.Fill(int32_t(cx - span), y, int32_t(cx - span) + 4, y + 1, gold);
            canvas.Fill(int32_t(cx + span) - 4, y, int32_t(cx + span), y + 1, gold);
        }
        canvas.Fill(int32_t(cx - half), int32_t(top), int32_t(cx + half), int32_t(top) + 4, gold);
        // The swords: blades corner to corner, guards across them, gold hilts.
        const float a = float(iw) * 0.18f, b = float(iw) * 0.82f;
        const float ya = float(ih) * 0.18f, yb = float(ih) * 0.78f;
        for (int32_t side = 0; side < 2; ++side) {
            const float xs = side ? b : a, xe = side ? a : b;
            RealmUiArtStroke(canvas, xs, ya, xe, yb, 6.0f, dark);
            RealmUiArtStroke(canvas, xs, ya, xe, yb, 4.5f, light);
            const float gx = xs + (xe - xs) * 0.8f, gy = ya + (yb - ya) * 0.8f;
            const float nx = (yb - ya) * 0.09f, ny = -(xe - xs) * 0.09f;
            RealmUiArtStroke(canvas, gx - nx, gy - ny, gx + nx, gy + ny, 4.0f, gold);
            RealmUiArtStroke(canvas, gx, gy, xe, yb, 3.5f, 0xFF6A4020);
            RealmUiArtDisc(canvas, xe, yb, 6.0f, 0, gold);
        }
    } else {
        // Hills with a path winding up them, and the star above.
        for (int32_t x = 0; x < iw; ++x) {
            const float fx = float(x) / float(w);
            const int32_t far = int32_t(float(ih) * (0.62f - 0.06f * std::sin(fx * 7.0f)));
            const int32_t near = int32_t(float(ih) * (0.74f - 0.05f * std::sin(fx * 4.0f + 1)));
            canvas.Fill(x, far, x + 1, ih, 0xFF2C5A3A);
            canvas.Fill(x, near, x + 1, ih, 0xFF3C7A40);
        }
        for (int32_t y = int32_t(float(ih) * 0.66f); y < ih; ++y) {
            const float t = (float(y) - float(ih) * 0.66f) / (float(ih) * 0.34f);
            const float x = cx + 30.0f * std::sin(t * 5.0f) * (1 - t);
            const float half = 2 + 14 * t;
            canvas.Fill(int32_t(x - half), y, int32_t(x + half), y + 1, 0xFFC8B078);
        }
        const float sy = float(ih) * 0.34f;
        RealmUiArtDisc(canvas, cx, sy, 62, 56, gold);
        for (int32_t k = 0; k < 8; ++k) {
            const float angle = float(k) * 0.7853982f;
            const float length = k % 2 ? 36.0f : 58.0f;
            RealmUiArtStroke(canvas, cx, sy, cx + length * std::sin(angle),
                             sy - length * std::cos(angle), k % 2 ? 4.0f : 6.0f,
                             k % 2 ? gold : light);
        }
        RealmUiArtDisc(canvas, cx, sy, 9, 0, 0xFFF8F0D0);
    }
    canvas.Frame(0, 0, iw, ih, 0xFF96A0B0);
    canvas.Frame(1, 1, iw - 1, ih - 1, 0xFF96A0B0);
}

static bool RealmUiArtIsBarPicture(uint32_t baseId) {
    return (baseId >= REALM_ART_BAR_FILL_FIRST && baseId <= REALM_ART_BAR_FILL_TEAM) ||
           baseId == REALM_ART_BAR_ARROWS ||
           (baseId >= REALM_ART_BAR_ACTION_FIRST && baseId < REALM_ART_BAR_ACTION_FIRST + 4) ||
           baseId == REALM_ART_BAR_MISSION_BASE || baseId == REALM_ART_BAR_MISSION_MARKER;
}

// Character creation's cards and state discs.
enum : uint32_t {
    REALM_ART_CREATE_DISCS = 144533,   // 2 x 2 images of 32 x 32: 1 the done mark, 2 the disc
    REALM_ART_CREATE_HEIGHT_BAND = 164459,
};

static bool RealmUiArtIsCreationCard(uint32_t baseId) {
    return baseId == 164429 || baseId == 164431 || baseId == 205456 ||
           (baseId >= 164441 && baseId <= 164455 && baseId % 2 == 1) || baseId == 205462 ||
           baseId == 205464 || baseId == 164465 || baseId == 164467;
}

// A card: a deep colour of its own fading to black at the foot, a light edge and a bright diamond
// in its upper half, so that neighbouring cards tell apart.
static void RealmUiArtCreationCard(uint32_t baseId, CRealmArtCanvas& canvas, uint32_t w,
                                   uint32_t h) {
    const uint32_t hue = (baseId * 2654435761u) >> 8;
    const int32_t r = 60 + int32_t(hue & 0x7F), g = 50 + int32_t((hue >> 8) & 0x7F),
                  b = 70 + int32_t((hue >> 16) & 0x7F);
    for (uint32_t y = 0; y < h; ++y) {
        const float t = 1.0f - 0.8f * float(y) / float(h);
        canvas.Fill(0, int32_t(y), int32_t(w), int32_t(y) + 1,
                    0xFF000000u | uint32_t(r * t) << 16 | uint32_t(g * t) << 8 | uint32_t(b * t));
    }
    canvas.Frame(0, 0, int32_t(w), int32_t(h), 0xFFD8C890);
    canvas.Frame(3, 3, int32_t(w) - 3, int32_t(h) - 3, 0xFF8C7A50);
    const int32_t cx = int32_t(w) / 2, cy = int32_t(h) / 3, size = int32_t(w) / 5;
    for (int32_t dy = -size; dy <= size; ++dy) {
        const int32_t half = size - std::abs(dy);
        canvas.Fill(cx - half, cy + dy, cx + half + 1, cy + dy + 1, 0xFFF0E6C8);
    }
}

// The height slider's band, 512 x 32: a line across that brightens towards its right end, where
// the last 87 columns (which keep their size however wide the band is) hold a diamond handle.
static void RealmUiArtCreationHeightBand(CRealmArtCanvas& canvas) {
    constexpr int32_t split = 512 - 87;
    for (int32_t x = 0; x < split; ++x) {
        const uint32_t alpha = 48 + uint32_t(207 * x / split);
        canvas.Fill(x, 15, x + 1, 17, alpha << 24 | 0xD8C890);
    }
    canvas.Fill(split, 15, 512, 17, 0xFFD8C890);
    const int32_t cx = split + 43, cy = 16;
    for (int32_t dy = -12; dy <= 12; ++dy) {
        const int32_t half = 12 - std::abs(dy);
        canvas.Fill(cx - half, cy + dy, cx + half + 1, cy + dy + 1, 0xFF8C7A50);
        if (half > 2)
            canvas.Fill(cx - half + 2, cy + dy, cx + half - 1, cy + dy + 1, 0xFFF0E6C8);
    }
}

static void RealmUiArtCreationDiscs(CRealmArtCanvas& canvas) {
    // Image 2, at (0, 32): a ring with a dark middle.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const int32_t dx = x - 16, dy = y - 16, d = dx * dx + dy * dy;
            if (d <= 100)
                canvas.Put(x, 32 + y, d >= 64 ? 0xFFD8C890 : 0xFF2E3848);
        }
    // Image 1, at (32, 0): a tick.
    canvas.Line(32 + 9, 16, 32 + 14, 21, 0xFF60E060);
    canvas.Line(32 + 14, 21, 32 + 23, 10, 0xFF60E060);
}

std::vector<uint32_t> RealmUiArtPixels(uint32_t baseId) {
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        if (art.baseId != baseId)
            continue;
        std::vector<uint32_t> pixels = RealmUiArtPanel(art);
        CRealmArtCanvas canvas(art.width, art.height, pixels);
        if (RealmStartArtPaint(baseId, art.width, art.height, pixels)) {
            // the start menu's own pictures
        } else if (RealmSkillArtPaint(baseId, art.width, art.height, pixels)) {
            // the skill icons, their frames and effects
        } else if (RealmCompassArtPaint(baseId, art.width, art.height, pixels)) {
            // the compass's own pictures
        } else if (RealmStoreArtPaint(baseId, art.width, art.height, pixels)) {
            // the store's own pictures
        } else if (RealmMapArtPaint(baseId, art.width, art.height, pixels)) {
            // the world map's own pictures
        } else if (RealmAgentArtPaint(baseId, art.width, art.height, pixels)) {
            // the status bars' and the target frame's
        } else if (RealmItemArtPaint(baseId, art.width, art.height, pixels)) {
            // the item cells'
        } else if (baseId == REALM_ART_FIELD_STATES || baseId == REALM_ART_NAME_RULES) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtFieldStates(canvas);
        } else if (baseId == REALM_ART_ACCOUNT_BANNER || baseId == REALM_ART_ACCOUNT_BANNER + 1) {
            RealmUiArtAccountBanner(pixels, art.width, art.height,
                                    baseId != REALM_ART_ACCOUNT_BANNER);
        } else if (baseId >= REALM_ART_LOGIN_BANNER && baseId <= REALM_ART_LOGIN_BANNER_LAST) {
            RealmUiArtLoginBanner(pixels, art.width, art.height);
        } else if (baseId == REALM_ART_KIND_ROLE_PLAYING || baseId == REALM_ART_KIND_PVP) {
            RealmUiArtKindCard(canvas, art.width, art.height, baseId == REALM_ART_KIND_PVP);
        } else if (RealmUiArtIsCreationCard(baseId)) {
            RealmUiArtCreationCard(baseId, canvas, art.width, art.height);
        } else if (baseId == REALM_ART_CREATE_DISCS) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtCreationDiscs(canvas);
        } else if (baseId == REALM_ART_CREATE_HEIGHT_BAND) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtCreationHeightBand(canvas);
        } else if (baseId == REALM_ART_WINDOW_BUTTONS) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtWindowButtons(canvas);
        } else if (baseId == REALM_ART_CHECK_IMAGES) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtCheckImages(canvas);
        } else if (baseId == REALM_ART_DIALOG_CLOSE) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtDialogClose(canvas);
        } else if (baseId == REALM_ART_DROPLIST_ARROW) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtDropArrow(canvas);
        } else if (RealmUiArtIsBarPicture(baseId)) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtBar(baseId, canvas);
        } else if (baseId == REALM_ART_LOADING_STRIP) {
            RealmUiArtLoadingStrip(pixels, art.width, art.height);
        } else if (baseId == REALM_ART_PICTURE_DEFAULT || baseId == REALM_ART_PICTURE_REALM_MAP) {
            RealmUiArtLandscape(pixels, art.width, art.height, baseId == REALM_ART_PICTURE_DEFAULT);
        } else if (baseId == REALM_ART_LATENCY) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtLatency(canvas);
        } else if (baseId == REALM_ART_DOWNLOAD) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtDownload(canvas);
        } else if (baseId == REALM_ART_EDIT || baseId == REALM_ART_EDIT_FOCUSED) {
            RealmUiArtEdit(canvas, baseId == REALM_ART_EDIT_FOCUSED);
        } else if (baseId == REALM_ART_IME_MODES) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtImeModes(canvas);
        } else if (baseId == REALM_ART_CREATE_EQUIPMENT) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            RealmUiArtCreateEquipment(canvas);
        } else if (baseId == REALM_ART_CREATE_LABEL) {
            // A dark band that fades out to the right.
            for (uint32_t y = 0; y < art.height; ++y)
                for (uint32_t x = 0; x < art.width; ++x)
                    pixels[size_t(y) * art.width + x] =
                        (uint32_t(200 - 160 * x / art.width) << 24) | 0x181C24u;
        } else if (baseId == REALM_ART_SELECTION_RING) {
            RealmUiArtSelectionRing(pixels, art.width, art.height);
        } else if (baseId == REALM_ART_MISSION_THUMB) {
            RealmUiArtLandscape(pixels, art.width, art.height, false);
        } else if (baseId == REALM_ART_SEPARATOR || baseId == REALM_ART_SEPARATOR_2) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            canvas.Fill(0, 1, int32_t(art.width), 2,
                        baseId == REALM_ART_SEPARATOR ? 0xFF96A0B0 : 0xFFB0A070);
        }
        return pixels;
    }
    return {};
}

// One level of DXT5 with alpha, as every art file and cursor of the realm is.
static std::vector<uint8_t> RealmArtEncode(const std::vector<uint32_t>& pixels, Coord2u dims) {
    TArray<uint8_t> file;
    bool made = AtexToolEncode(pixels.data(), dims, GR_FORMAT_DXT5, 1, ATEX_MAGIC, &file);
    ASSERT(made);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

std::vector<uint8_t> RealmUiArtContent(uint32_t baseId) {
    for (const RealmUiArtFile& art : RealmUiArtFiles())
        if (art.baseId == baseId)
            return RealmArtEncode(RealmUiArtPixels(baseId), {art.width, art.height});
    return {};
}

std::vector<uint8_t> RealmCursorContent(bool hostile) {
    constexpr uint32_t SIDE = 32;
    const uint32_t fill = hostile ? 0xFFE03020u : 0xFFF0D060u;
    std::vector<uint32_t> pixels(SIDE * SIDE, 0u);
    // An arrow: a wedge from the tip down and to the right, outlined in black, and a short tail.
    for (uint32_t y = 0; y < 22; ++y)
        for (uint32_t x = 0; x <= y * 3 / 5 && x < SIDE; ++x)
            pixels[y * SIDE + x] = (x == 0 || x == y * 3 / 5 || y == 21) ? 0xFF000000u : fill;
    for (uint32_t y = 14; y < 28; ++y)
        for (uint32_t x = (y - 14) / 2 + 5; x < (y - 14) / 2 + 9 && x < SIDE; ++x)
            pixels[y * SIDE + x] =
                (x == (y - 14) / 2 + 5 || x == (y - 14) / 2 + 8 || y == 27) ? 0xFF000000u : fill;
    return RealmArtEncode(pixels, {SIDE, SIDE});
}

void RealmAddUiArt(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        if (!known.insert(art.baseId).second)
            continue;
        const uint32_t fileId = RealmFileId(art.baseId);
        ASSERT(!server.m_files.count(fileId));   // no other realm file has this id
        dep.insert(dep.end(), {fileId, art.baseId, 0});
        server.AddFile(fileId, RealmUiArtContent(art.baseId));
    }
}
