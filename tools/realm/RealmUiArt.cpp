#include "tools/realm/RealmUiArt.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "net/filecli/tests/FcTestServer.h"
#include "tools/atex/AtexTool.h"
#include "tools/realm/Realm.h"

const std::vector<RealmUiArtFile>& RealmUiArtFiles() {
    static const std::vector<RealmUiArtFile> s_files = {
        // Selection frames, window buttons, toggle, icons, logo, border, marker, banner.
        {122679, 16, 16},
        {122680, 16, 16},
        {122681, 16, 16},
        {122682, 16, 16},
        {122683, 16, 16},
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
    };
    return s_files;
}

// Frames drawn around something else: only their edge is opaque.
static bool RealmUiArtIsOutline(uint32_t baseId) {
    return (baseId >= 122679 && baseId <= 122683) || baseId == 164437;
}

// The placeholder picture of an art file, ARGB by rows.
static std::vector<uint32_t> RealmUiArtPixels(const RealmUiArtFile& art) {
    // A quiet slate panel with a lighter edge, a little lighter towards the top and tinted a
    // little by the id, so that neighbouring pieces of a screen can be told apart.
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

std::vector<uint8_t> RealmUiArtContent(uint32_t baseId) {
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        if (art.baseId != baseId)
            continue;
        const Coord2u dims = {art.width, art.height};
        std::vector<uint32_t> pixels = RealmUiArtPixels(art);
        TArray<uint8_t> file;
        bool made = AtexToolEncode(pixels.data(), dims, GR_FORMAT_DXT5, 1, ATEX_MAGIC, &file);
        ASSERT(made);
        return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
    }
    return {};
}

void RealmAddUiArt(CFcTestServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        if (!known.insert(art.baseId).second)
            continue;
        const uint32_t fileId = RealmFileId(art.baseId);
        ASSERT(!server.m_files.count(fileId));   // no other realm file has this id
        dep.insert(dep.end(), {fileId, art.baseId, 0});
        server.AddFile(fileId, RealmUiArtContent(art.baseId));
    }
}
