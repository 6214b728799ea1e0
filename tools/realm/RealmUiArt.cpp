#include "tools/realm/RealmUiArt.h"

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

std::vector<uint8_t> RealmUiArtContent(uint32_t baseId) {
    for (const RealmUiArtFile& art : RealmUiArtFiles()) {
        if (art.baseId != baseId)
            continue;
        // Art with a see-through border, as the UI's art has, in the block format for it.
        const Coord2u dims = {art.width, art.height};
        std::vector<uint32_t> pixels = AtexToolPattern(dims, baseId, true);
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
