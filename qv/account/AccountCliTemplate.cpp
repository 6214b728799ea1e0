// Build template storage: a catalogue of the template files and folders under the user data
// folder, one root folder per type, with numeric ids; a template's data is read from its file on
// first use and cached. Files hold the code's text alone (8-bit, no terminator, no line end).
//
// Ids come from one id manager per kind of record: a freed id is given out again, the latest
// freed first. A record leaves its lookup (by name, store and type) when its id is freed.
#include <algorithm>
#include <iterator>
#include <string>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "base/services/Bits.h"
#include "qv/account/AccountCliInt.h"
#include "qv/account/AccountTemplate.h"

using AccountClient::CTemplate;
using AccountClient::CTemplateDir;
using AccountClient::CTemplateStore;

namespace {

// Keeps a catalogue of template files in step with the disk. Loading a type walks its root folder
// and records names only; a file's code is decoded later, when a getter finds the record's cache
// still zero. Saving, and deleting a local template, change the disk first and the records after,
// so a failed file operation leaves the records alone; renaming is a save under the new name
// followed by a delete. Everything lives in the one store of the account context, and finished
// loads, additions, saves and removals are broadcast.
const char16_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills",
                                                             u"Templates/Equipment"};
constexpr char16_t TEMPLATE_EXTENSION[] = u".txt";
constexpr uint32_t PATH_CHARS = ACCOUNT_TEMPLATE_PATH_CHARS;

using Broadcast = FrameBroadcastVia<AccountCliBroadcast>;

// The API's error out parameter: a null one is replaced by a local; every operation starts with
// no error.
class CErrorOut {
public:
    // m_error may point into the object itself, so a pointer got from Get() must not outlive it.
    // The getters and savers below build it as a temporary in the argument list, which lasts until
    // the call has returned.
    explicit CErrorOut(AccountTemplateError* given) : m_error(given ? given : &m_local) {
        *m_error = TEMPLATE_ERROR_NONE;
    }
    AccountTemplateError* Get() const { return m_error; }

private:
    AccountTemplateError m_local;
    AccountTemplateError* m_error;
};

CTemplateStore& Store() {
    return AccountCliCtx().templates;
}

// Id 0, a freed id and one past the end fail the assertion. Records sit behind unique_ptr, so the
// reference stays good while other templates are added and the slot array grows; it ends when this
// id is freed.
CTemplate& Record(uint32_t templateId) {
    CTemplate* record = Store().templates.Get(templateId);
    ASSERT_TEXT(record, "m_templateIdManager.Validate(templateId)");
    return *record;
}

std::u16string RootPath(uint32_t type) {
    char16_t root[PATH_CHARS];
    AccountCliTemplateGetRootPath(type, 0, root);
    return root;
}

// The file of a template name; false when the path would not fit (a cut path names another
// file).
bool FilePath(uint32_t type, const std::u16string& name, char16_t* path) {
    const std::u16string root = RootPath(type);
    // The sum counts the separator and, through std::size, the terminator: ".txt" is 5 here. A
    // root of 40 characters and a name of 20 need 40 + 1 + 20 + 5 = 66 places.
    if (root.size() + 1 + name.size() + std::size(TEMPLATE_EXTENSION) > PATH_CHARS)
        return false;
    PathJoin(path, root.c_str(), name.c_str(), PATH_CHARS);
    StrAppend(path, TEMPLATE_EXTENSION, PATH_CHARS);
    return true;
}

// The folder part of a name: everything before its last backslash.
std::u16string FolderOf(const std::u16string& name) {
    // Team\Healer gives Team; a name without a backslash gives the empty string, which stands for
    // the root itself.
    const size_t slash = name.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash);
}

bool InFolder(const std::u16string& name, const char16_t* filterPath) {
    std::u16string filter = filterPath;
    while (!filter.empty() && (filter.back() == u'\\' || filter.back() == u'/'))
        filter.pop_back();
    return FolderOf(name) == filter;
}

uint32_t AddTemplate(const std::u16string& name, uint32_t store, uint32_t type) {
    CTemplateStore& templates = Store();
    auto record = std::make_unique<CTemplate>();
    CTemplate* added = record.get();
    *added = {0, name, store, type, {}, {}};
    // The manager takes the record over, so the id is filled in through the plain pointer kept
    // from before the move. The lookup key must be the same three values that FreeTemplate erases
    // by. Nothing is broadcast here: the scan adds silently and Save announces its own addition.
    added->id = templates.templates.Add(std::move(record));
    templates.templateByName[{name, store, type}] = added->id;
    return added->id;
}

void FreeTemplate(CTemplate& record) {
    CTemplateStore& templates = Store();
    // The id is copied and the lookup key used before Free, which destroys the record; the
    // caller's reference is dead from then on. The broadcast comes last, when neither the lookup
    // nor the id manager knows the template.
    const uint32_t id = record.id;
    templates.templateByName.erase({record.name, record.store, record.type});
    templates.templates.Free(id);
    Broadcast::Send<ACCOUNT_UI_MSG_TEMPLATE_REMOVED>(id);
}

// The path below the root of an entry the scan found, cleaned; false when nothing is left.
bool RelativeName(const std::u16string& root, const char16_t* found, bool file, char16_t* name) {
    std::u16string relative = found;
    if (relative.compare(0, root.size(), root) != 0)
        return false;
    relative.erase(0, root.size());
    while (!relative.empty() && relative.front() == u'\\')
        relative.erase(0, 1);
    // std::size counts the terminator, so this is 4. A file found at Team\Healer.txt below the
    // root loses its last 4 characters and becomes Team\Healer; a folder keeps its whole name.
    const size_t extension = std::size(TEMPLATE_EXTENSION) - 1;
    if (file && relative.size() >= extension)
        relative.erase(relative.size() - extension);
    return AccountCliTemplateCleanName(relative.c_str(), name);
}

void Scan(uint32_t type) {
    switch (type) {
        case ACCOUNT_TEMPLATE_TYPE_SKILL:
        case ACCOUNT_TEMPLATE_TYPE_EQUIP:
            break;
        default:
            ASSERT_NO_CASE(type);
    }
    CTemplateStore& templates = Store();
    const std::u16string root = RootPath(type);
    char16_t pattern[PATH_CHARS];
    char16_t name[PATH_CHARS];
    TArray<OsDirEntry> found;
    PathJoin(pattern, root.c_str(), u"*", PATH_CHARS);
    PathFindFiles(&found, pattern, OS_DIR_FOLDER | OS_DIR_RECURSE);
    for (const OsDirEntry& entry : found) {
        if (!RelativeName(root, entry.path, false, name) || templates.dirByPath.count({name, type}))
            continue;
        auto record = std::make_unique<CTemplateDir>();
        CTemplateDir* dir = record.get();
        *dir = {0, name, type};
        dir->id = templates.dirs.Add(std::move(record));
        templates.dirByPath[{name, type}] = dir->id;
    }
    found.SetCount(0);
    PathJoin(pattern, root.c_str(), u"*.txt", PATH_CHARS);
    PathFindFiles(&found, pattern, OS_DIR_FILE | OS_DIR_RECURSE);
    // A name that has a record already is skipped. That happens when a template was saved before
    // its type was loaded: a second record would take over the lookup entry and list the same file
    // twice.
    for (const OsDirEntry& entry : found) {
        if (RelativeName(root, entry.path, true, name) &&
            !templates.templateByName.count({name, ACCOUNT_TEMPLATE_STORE_LOCAL, type}))
            (void)AddTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

// A template file's code: error 2 when it cannot be read; a file longer than any code is no
// template (error 0) and is not read.
bool ReadFile(const CTemplate& record, TArray<uint8_t>* bytes, AccountTemplateError* error) {
    char16_t path[PATH_CHARS];
    OsFindData data;
    OsFind* find =
        FilePath(record.type, record.name, path) ? OsFindFirstFile(path, &data) : nullptr;
    if (!find) {
        *error = TEMPLATE_ERROR_FILE;
        return false;
    }
    // The find serves only to learn that the file exists and how large it is, before anything is
    // opened.
    OsFindClose(find);
    if (data.size > ACCOUNT_TEMPLATE_CODE_TEXT_MAX) {
        *error = TEMPLATE_ERROR_CODE;
        return false;
    }
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    uint32_t size = 0;
    const void* content = file ? FileLock(file, &size) : nullptr;
    if (!content) {
        if (file)
            HandleRelease(file);
        *error = TEMPLATE_ERROR_FILE;
        return false;
    }
    // The length is limited once more, since the file may have grown after the find. The text must
    // be copied out before FileUnlock gives the content back.
    const std::string text(static_cast<const char*>(content),
                           std::min<uint32_t>(size, ACCOUNT_TEMPLATE_CODE_TEXT_MAX));
    FileUnlock(file, content);
    HandleRelease(file);
    AccountTemplateTextToBytes(text.c_str(), text.size(), bytes);
    return true;
}

// The pointer to member picks the cache and read the decoder, so both types share one path. *data
// is cleared first, so a failed call hands back zeroes. A cached template is returned without a
// look at the disk, even if its file has changed since.
template <typename Data>
uint32_t GetData(uint32_t templateId, uint32_t type, const char* typeCheck, Data* data,
                 Data CTemplate::*cache, bool (*read)(CBitReader&, Data*),
                 AccountTemplateError* error) {
    CTemplate& record = Record(templateId);
    ASSERT_TEXT(record.type == type, typeCheck);
    *data = {};
    Data& cached = record.*cache;
    // The first word (a primary profession, an item count) is non-zero once read.
    if (reinterpret_cast<const uint32_t&>(cached)) {
        *data = cached;
        return 1;
    }
    ASSERT_TEXT(ACCOUNT_TEMPLATE_STORE_LOCAL == record.store,
                "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
    TArray<uint8_t> bytes;
    if (!ReadFile(record, &bytes, error)) {
        cached = {};
        return 0;
    }
    CBitReader reader;
    reader.SetArray(bytes);
    // read decodes straight into the cache and may refuse the code with some fields already set.
    // Clearing the cache afterwards keeps its first word zero, so the next call tries the file
    // again instead of handing out a refused template.
    if (!read(reader, &cached)) {
        cached = {};
        *error = TEMPLATE_ERROR_CODE;
        return 0;
    }
    *data = cached;
    return 1;
}

template <typename Data>
uint32_t Save(uint32_t store, uint32_t type, const char16_t* name, const Data& data,
              Data CTemplate::*cache, bool overwrite, AccountTemplateError* error) {
    ASSERT_TEXT(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT_TEXT(name, "name");
    ASSERT_TEXT(error, "error");
    char16_t cleaned[PATH_CHARS];
    if (!AccountCliTemplateCleanName(name, cleaned)) {
        *error = TEMPLATE_ERROR_NAME;
        return 0;
    }
    const std::string text = AccountTemplateCodeText(data);

    char16_t path[PATH_CHARS];
    HFile file = nullptr;
    // The conditions run in order and the first that fails leaves file null: a path that is too
    // long, folders that could not be made (0 is taken as success), or, without overwrite, a file
    // already there. Each ends as TEMPLATE_ERROR_FILE below, as does a failed write.
    if (FilePath(type, cleaned, path) &&
        !OsPathCreateFolders(path, OS_CREATE_FOLDERS_ALL | OS_CREATE_FOLDERS_FILE) &&
        (overwrite || !OsFileExists(path)))
        file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_SAFE_REWRITE, nullptr);
    const bool written = file && FileWrite(file, text.data(), uint32_t(text.size()));
    if (file)
        HandleRelease(file);
    if (!written) {
        *error = TEMPLATE_ERROR_FILE;
        return 0;
    }

    // Only a written file gets this far. A known name keeps its id and has its cache replaced; a
    // new name gets a record. The cache is filled before either broadcast, so a handler can ask
    // for the new data at once.
    CTemplateStore& templates = Store();
    auto found = templates.templateByName.find({cleaned, store, type});
    if (found != templates.templateByName.end()) {
        Record(found->second).*cache = data;
        Broadcast::Send<ACCOUNT_UI_MSG_TEMPLATE_SAVED>(found->second);
        return 1;
    }
    const uint32_t id = AddTemplate(cleaned, store, type);
    Record(id).*cache = data;
    Broadcast::Send<ACCOUNT_UI_MSG_TEMPLATE_ADDED>(id);
    return 1;
}

// Templates and folders share their walk: the next id after *id whose record lies directly in
// the filter's folder.
template <typename Record, typename Fits>
uint32_t EnumNext(const AccountClient::TIdManager<Record>& ids, uint32_t* id, Fits fits) {
    // The walk starts after the given id, so 0 begins at slot 1, and freed slots are passed over.
    // With records 1, 3 and 4, of which 1 and 4 fit, the calls set 1, then 4, then 0 with a return
    // of 0, ready for a new walk.
    for (uint32_t next = *id + 1; next < ids.End(); ++next) {
        const Record* record = ids.Get(next);
        if (record && fits(*record)) {
            *id = next;
            return 1;
        }
    }
    *id = 0;
    return 0;
}

}   // namespace

bool AccountCliTemplateCleanName(const char16_t* name, char16_t* dest) {
    ASSERT(name && dest);
    while (*name && *name <= u' ')
        ++name;
    while (*name == u'.')
        ++name;
    uint32_t length = 0;
    // Unwanted characters are dropped, not replaced. Since every dot goes, a name cannot hold a
    // ".." step; the backslash stays because it separates folders. " ..My:Team\Heal.v2" becomes
    // MyTeam\Healv2. dest must have room for PATH_CHARS characters, and a longer name is cut.
    for (; *name && length < PATH_CHARS - 1; ++name) {
        if (*name >= u' ' && !StrChr(u".*:/<>|\"?", *name))
            dest[length++] = *name;
    }
    // The end is trimmed after the filter, since dropping characters can expose a blank: "Healer
    // :?" is first "Healer " and then "Healer". If nothing is left, dest is empty and the result
    // false.
    while (length && dest[length - 1] <= u' ')
        --length;
    dest[length] = 0;
    return length != 0;
}

void AccountCliTemplateLoad(uint32_t type) {
    CTemplateStore& templates = Store();
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    // Any state but 0 returns at once: a loaded type is not scanned again, and a call made while
    // the scan runs does nothing.
    if (templates.state[type])
        return;
    templates.state[type] = 1;
    Scan(type);
    // The state must be 2 before the broadcast, so that a handler finds AccountCliTemplateIsReady
    // true.
    templates.state[type] = 2;
    Broadcast::Send<ACCOUNT_UI_MSG_TEMPLATES_LOADED>(type);
}

bool AccountCliTemplateIsReady(uint32_t type) {
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    return Store().state[type] == 2;
}

void AccountCliTemplateUnload(uint32_t type) {
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    CTemplateStore& templates = Store();
    // Free empties a slot without shortening the array, so ids can be freed in the middle of the
    // walk. The lookup entry goes first, because its key is read from the record that Free
    // destroys.
    for (uint32_t id = 1; id < templates.dirs.End(); ++id) {
        CTemplateDir* dir = templates.dirs.Get(id);
        if (dir && dir->type == type) {
            templates.dirByPath.erase({dir->path, type});
            templates.dirs.Free(id);
        }
    }
    // Each local template is announced as removed, while the folders above go silently. Records of
    // other stores keep their ids.
    for (uint32_t id = 1; id < templates.templates.End(); ++id) {
        CTemplate* record = templates.templates.Get(id);
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            FreeTemplate(*record);
    }
    // With the state back at 0 the next load scans the disk anew, and a template may come back
    // under another id.
    templates.state[type] = 0;
}

uint32_t AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* templateId) {
    ASSERT_TEXT(filterPath, "filterPath");
    ASSERT(templateId);
    return EnumNext(Store().templates, templateId, [&](const CTemplate& record) {
        return record.type == type && record.store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
               InFolder(record.name, filterPath);
    });
}

// Both types' folders share the id manager: a folder of the other type is passed over.
uint32_t AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* dirId) {
    ASSERT_TEXT(dirId, "dirId");
    ASSERT_TEXT(filterPath, "filterPath");
    const CTemplateStore& templates = Store();
    // 0 starts the walk; any other value must be a live folder id, so a walk cannot be continued
    // across an unload of that folder.
    ASSERT_TEXT(!*dirId || templates.dirs.Validate(*dirId),
                "!*dirId || m_templateDirIdManager.Validate(*dirId)");
    return EnumNext(templates.dirs, dirId, [&](const CTemplateDir& record) {
        return record.type == type && InFolder(record.path, filterPath);
    });
}

const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId) {
    const CTemplateDir* dir = Store().dirs.Get(dirId);
    ASSERT_TEXT(dir, "m_templateDirIdManager.Validate(dirId)");
    // The pointer leads into the record and lasts until the folder is unloaded.
    return dir->path.c_str();
}

const char16_t* AccountCliTemplateGetName(uint32_t templateId) {
    const std::u16string& name = Record(templateId).name;
    // Healer is returned for Team\Healer. The result points into the record's own string, so it
    // ends with the template.
    const size_t slash = name.rfind(u'\\');
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return Record(templateId).store;
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return Record(templateId).type;
}

void AccountCliTemplateGetRootPath(uint32_t type, uint32_t, char16_t* path) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES && path);
    char16_t userData[PATH_CHARS];
    InstallGetUserDataPath(userData, PATH_CHARS);
    // The table is indexed by type, so its order must follow the type constants. path must have
    // room for PATH_CHARS characters.
    PathJoin(path, userData, s_directory[type], PATH_CHARS);
}

uint32_t AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data,
                                    AccountTemplateError* error) {
    return GetData(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL,
                   "ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type", data, &CTemplate::skill,
                   AccountTemplateReadSkill, CErrorOut(error).Get());
}

uint32_t AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data,
                                    AccountTemplateError* error) {
    return GetData(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP,
                   "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP", data, &CTemplate::equip,
                   AccountTemplateReadEquip, CErrorOut(error).Get());
}

uint32_t AccountCliTemplateSaveSkill(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataSkill& data,
                                     AccountTemplateError* error) {
    return Save(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, data, &CTemplate::skill, true,
                CErrorOut(error).Get());
}

uint32_t AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataEquip& data,
                                     AccountTemplateError* error) {
    return Save(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, data, &CTemplate::equip, true,
                CErrorOut(error).Get());
}

// The data is read first when it is not cached yet: saving the empty cache would write a code
// that no reader takes, and the old file is deleted after.
uint32_t AccountCliTemplateRename(uint32_t templateId, const char16_t* newName,
                                  AccountTemplateError* error) {
    ASSERT_TEXT(newName, "newName");
    ASSERT_TEXT(templateId, "templateId");
    const CErrorOut out(error);
    const CTemplate& record = Record(templateId);
    uint32_t saved = 0;
    if (record.type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        // Save runs with overwrite false here: a file already at the new name refuses the rename
        // with TEMPLATE_ERROR_FILE, and nothing is deleted.
        if (AccountCliTemplateGetSkill(templateId, &data, out.Get()))
            saved =
                Save(record.store, record.type, newName, data, &CTemplate::skill, false, out.Get());
    } else {
        AccountTemplateDataEquip data;
        if (AccountCliTemplateGetEquip(templateId, &data, out.Get()))
            saved =
                Save(record.store, record.type, newName, data, &CTemplate::equip, false, out.Get());
    }
    // The old file goes only once the new one is written. A name new to the catalogue gets its own
    // id while the old one is still in use, so callers must not go on using templateId, and
    // listeners hear of the addition before the removal.
    return saved ? AccountCliTemplateDelete(templateId, out.Get()) : 0;
}

uint32_t AccountCliTemplateDelete(uint32_t templateId, AccountTemplateError* error) {
    const CErrorOut out(error);
    CTemplate& record = Record(templateId);
    ASSERT_TEXT(record.type < std::size(s_directory), "record->type < arrsize(s_directory)");
    // The file goes first: if it cannot be deleted, the record stays and the template is still
    // listed. For other stores only the record is removed.
    if (record.store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        char16_t path[PATH_CHARS];
        uint32_t failure = 0;
        if (!FilePath(record.type, record.name, path) || !FileDelete(path, &failure)) {
            *out.Get() = TEMPLATE_ERROR_FILE;
            return 0;
        }
    }
    FreeTemplate(record);
    return 1;
}
