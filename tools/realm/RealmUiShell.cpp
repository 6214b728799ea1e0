// The realm's files of the UI shell: the form file, the chat filter's shipped phrase list and
// placeholder cursor art. Made on demand; the same base id always gives the same bytes.
#include "base/rtl/Assert.h"
#include "tools/atex/AtexTool.h"
#include "tools/ini/IniWriter.h"
#include "tools/realm/Realm.h"

namespace {

constexpr uint32_t REALM_FORMS_BASE_ID = 96337;
constexpr uint32_t REALM_PHRASES_BASE_ID = 10;
const uint32_t s_realmCursorBaseIds[] = {8957, 134682, 134688, 134690, 134692, 134694};
constexpr uint32_t REALM_CURSOR_SIZE = 32;

}   // namespace

std::vector<uint32_t> RealmUiShellBaseIds() {
    std::vector<uint32_t> ids = {REALM_FORMS_BASE_ID, REALM_PHRASES_BASE_ID};
    ids.insert(ids.end(), std::begin(s_realmCursorBaseIds), std::end(s_realmCursorBaseIds));
    return ids;
}

std::vector<uint8_t> RealmUiShellContent(uint32_t baseId) {
    if (baseId == REALM_FORMS_BASE_ID)
        return IniFormsFile();
    if (baseId == REALM_PHRASES_BASE_ID)
        return IniPhraseListFile();
    for (uint32_t cursor : s_realmCursorBaseIds) {
        if (baseId != cursor)
            continue;
        std::vector<uint32_t> pixels =
            AtexToolPattern({REALM_CURSOR_SIZE, REALM_CURSOR_SIZE}, baseId, true);
        TArray<uint8_t> file;
        bool made = AtexToolEncode(pixels.data(), {REALM_CURSOR_SIZE, REALM_CURSOR_SIZE},
                                   GR_FORMAT_DXT5, 1, ATEX_MAGIC, &file);
        ASSERT(made);
        return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
    }
    return {};
}
