// The realm's font files: the 13 UI character ranges rendered by the font maker at a few cell
// heights, regular and bold. Made on first need and kept for the life of the process; the ids
// come from the row's height, the face and the range, so they never move.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "tools/fontgen/FontGen.h"
#include "tools/realm/Realm.h"

namespace {

const char REALM_FONT_FOLDER[] = "/usr/share/fonts/truetype/";
const uint32_t s_realmFontHeights[] = {12, 14, 16, 20, 24};
constexpr uint32_t REALM_FONT_BASE_ID = 0x5000;

// Rendered files by file id, and the table. Built once under the lock; read-only afterwards.
struct CRealmFonts {
    std::once_flag m_once;
    std::map<uint32_t, std::vector<uint8_t>> m_files;
    std::map<uint32_t, uint32_t> m_widest;   // the widest glyph of each file
    std::vector<RealmFontRow> m_table;
};

CRealmFonts& RealmFonts() {
    static CRealmFonts* s_fonts = new CRealmFonts;   // lives as long as the process
    return *s_fonts;
}

uint32_t RealmFontBaseId(uint32_t heightIndex, EFontGenFace face, uint32_t range) {
    return REALM_FONT_BASE_ID + heightIndex * 0x40 + uint32_t(face) * 0x10 + range;
}

void RealmFontsMake(CRealmFonts* fonts) {
    for (uint32_t heightIndex = 0; heightIndex < std::size(s_realmFontHeights); ++heightIndex) {
        uint32_t height = s_realmFontHeights[heightIndex];
        for (uint32_t weight = 0; weight < 2; ++weight) {
            RealmFontRow row = {};
            row.face = FONT_GEN_SANS;
            row.weight = weight;
            row.cellHeight = height;
            row.cellWidth = 1;
            std::map<EFontGenFace, std::unique_ptr<CFontGenFace>> opened;
            for (uint32_t range = 0; range < std::size(g_fontGenRanges); ++range) {
                EFontGenFace face = FontGenRangeFace(range, weight != 0);
                uint32_t fileId = RealmFileId(RealmFontBaseId(heightIndex, face, range));
                auto made = fonts->m_files.find(fileId);
                if (made == fonts->m_files.end()) {
                    if (!opened.count(face))
                        opened[face] = CFontGenFace::Open(
                            std::string(REALM_FONT_FOLDER) + FontGenFaceFile(face), height);
                    if (!opened[face])
                        continue;   // the face is not installed: the range has no file
                    std::vector<uint8_t> data;
                    FontGenMetrics metrics;
                    const FontGenRange& chars = g_fontGenRanges[range];
                    opened[face]->MakeRange(chars.firstChar, chars.termChar, &data, &metrics);
                    made = fonts->m_files.emplace(fileId, std::move(data)).first;
                    fonts->m_widest[fileId] = metrics.cellWidth;
                }
                row.fileIds[range] = fileId;
                row.cellWidth = std::max(row.cellWidth, fonts->m_widest[fileId]);
            }
            fonts->m_table.push_back(row);
        }
    }
}

}   // namespace

const std::vector<RealmFontRow>& RealmFontTable() {
    CRealmFonts& fonts = RealmFonts();
    std::call_once(fonts.m_once, RealmFontsMake, &fonts);
    return fonts.m_table;
}

std::vector<uint32_t> RealmFontFileIds() {
    RealmFontTable();
    std::vector<uint32_t> ids;
    for (const auto& [fileId, data] : RealmFonts().m_files)
        ids.push_back(fileId);
    return ids;
}

std::vector<uint8_t> RealmFontContent(uint32_t fileId) {
    RealmFontTable();
    auto found = RealmFonts().m_files.find(fileId);
    return found == RealmFonts().m_files.end() ? std::vector<uint8_t>() : found->second;
}
