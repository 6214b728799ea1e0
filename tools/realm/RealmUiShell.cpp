// The realm's files of the UI shell: the form file, the chat filter's shipped phrase list (which
// also holds the message of the day), placeholder cursor art, the licence agreement of the
// realm's territory and the models' material-effect table, which the UI's start-up loads. Made on
// demand; the same base id always gives the same bytes.
#include "base/rtl/Assert.h"
#include "tools/amet/AmetWriter.h"
#include "tools/atex/AtexTool.h"
#include "tools/ini/IniWriter.h"
#include "tools/realm/Realm.h"

namespace {

constexpr uint32_t REALM_FORMS_BASE_ID = 96337;
constexpr uint32_t REALM_PHRASES_BASE_ID = 10;
const uint32_t s_realmCursorBaseIds[] = {8957, 134682, 134688, 134690, 134692, 134694};
constexpr uint32_t REALM_CURSOR_SIZE = 32;
// The licence agreement of territory 0 in English (its version, 17, is the one the realm's
// account has accepted).
constexpr uint32_t REALM_EULA_BASE_ID = 28672;
const char* const s_realmEula[] = {
    "LANTERN MOSS DEVELOPMENT REALM - TERMS OF PLAY",
    "",
    "1. This realm exists to try the client. Its characters, items and progress may be reset at "
    "any time without notice.",
    "2. Play fairly: do not disturb other players, and do not use the realm to test attacks on "
    "anything but the realm itself.",
    "3. The realm keeps the account's e-mail address and the chat of the last day, for finding "
    "faults only.",
    "4. By choosing Accept you agree to these terms. Choosing Decline logs you out.",
};

std::vector<uint8_t> RealmEulaText() {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};   // UTF-16 little-endian, with its mark
    for (const char* line : s_realmEula) {
        for (const char* c = line; *c; ++c)
            bytes.insert(bytes.end(), {uint8_t(*c), 0});
        bytes.insert(bytes.end(), {'\r', 0, '\n', 0});
    }
    return bytes;
}

}   // namespace

std::vector<uint32_t> RealmUiShellBaseIds() {
    std::vector<uint32_t> ids = {REALM_FORMS_BASE_ID, REALM_PHRASES_BASE_ID, REALM_EULA_BASE_ID,
                                 AMET_REALM_FILE_ID};
    ids.insert(ids.end(), std::begin(s_realmCursorBaseIds), std::end(s_realmCursorBaseIds));
    return ids;
}

std::vector<uint8_t> RealmUiShellContent(uint32_t baseId) {
    if (baseId == REALM_FORMS_BASE_ID)
        return IniFormsFile();
    if (baseId == REALM_PHRASES_BASE_ID)
        return IniPhraseListFile();
    if (baseId == REALM_EULA_BASE_ID)
        return RealmEulaText();
    if (baseId == AMET_REALM_FILE_ID)
        return AmetRealmTable();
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
