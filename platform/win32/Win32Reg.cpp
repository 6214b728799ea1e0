// Registry stand-in: a small key/value store per root, kept in memory and written through to one
// file per root. The file is plain text, one record a line, every name and datum in hex so that
// any UTF-16 name and any byte survive:
//   K <path as UTF-16LE hex>
//   V <name as UTF-16LE hex> <type, decimal> <data hex>
// A V line belongs to the K line above it. The file is untrusted input: a malformed line is
// skipped, and a value line before any key line is dropped.
#include "platform/win32/Win32Reg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct CRegValue {
    std::u16string name;   // as first written
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// The map key is the folded name and the record keeps the spelling, so lookups ignore case while
// the file shows names as written.
struct CRegKeyRec {
    std::u16string path;                          // as first created
    std::map<std::u16string, CRegValue> values;   // by folded name
};

// Keys lie flat in one map under their full path; the tree exists only through the backslashes in
// those paths. Once loaded, the map is what queries read, and the file is not read again until the
// store folder is set anew.
struct CRegRoot {
    explicit CRegRoot(const char* name) : fileName(name) {}
    const char* fileName;
    bool loaded = false;
    // Lives in memory only: neither loading nor saving touches it.
    bool writable = true;
    std::map<std::u16string, CRegKeyRec> keys;   // by folded path; "" is the root itself
};

struct CRegStore {
    std::recursive_mutex lock;   // guards every field and every root
    std::string folder;          // empty: the default
    // The order matters: the index is the predefined handle's value less 0x80000000.
    CRegRoot roots[3] = {CRegRoot("HKEY_CLASSES_ROOT.reg"), CRegRoot("HKEY_CURRENT_USER.reg"),
                         CRegRoot("HKEY_LOCAL_MACHINE.reg")};
};

}   // namespace

// Holds a path rather than a pointer to the record, so a handle stays harmless to look up after
// its key is deleted. Each use finds the key afresh.
struct Win32RegKey {
    uint32_t root;         // index into the store's roots
    std::u16string path;   // folded
    uint32_t access;
};

static CRegStore& Win32RegStore() {
    static CRegStore s_store;
    return s_store;
}

// Lowers A-Z and the Latin-1 capitals 0xC0 to 0xDE, which lie 32 below their small letters. 0xD7
// is the multiplication sign and would otherwise turn into the division sign 0xF7. Other
// characters compare exactly.
static char16_t Win32RegFold(char16_t ch) {
    if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))
        return char16_t(ch + 32);
    return ch;
}

static std::u16string Win32RegFoldText(const std::u16string& text) {
    std::u16string folded = text;
    for (char16_t& ch : folded)
        ch = Win32RegFold(ch);
    return folded;
}

// Drops empty components, so "a\\b\" and "a\b" name the same key.
static std::u16string Win32RegNormalise(const char16_t* path) {
    std::u16string out;
    std::u16string part;
    for (const char16_t* p = path;; ++p) {
        // The terminator is handled like a separator so that the last component is flushed too.
        // The path must not be null; callers pass an empty string instead.
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) {
                if (!out.empty())
                    out.push_back(u'\\');
                out += part;
                part.clear();
            }
            if (!*p)
                break;
        } else {
            part.push_back(*p);
        }
    }
    return out;
}

static bool Win32RegRootIndex(Win32HKey key, uint32_t* index) {
    // Predefined roots are plain numbers carried in a pointer and must be recognised before
    // anything dereferences the handle.
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value < 0x80000000u || value > 0x80000002u)
        return false;
    *index = uint32_t(value - 0x80000000u);
    return true;
}

// Reads store.folder, so the caller must hold the store's lock. A folder set by
// Win32RegSetStoreFolder is used as it stands; the program's own subfolder is added only to the
// default places.
static std::string Win32RegFolder() {
    CRegStore& store = Win32RegStore();
    if (!store.folder.empty())
        return store.folder;
    std::string folder;
    if (const char* config = getenv("XDG_CONFIG_HOME"); config && *config)
        folder = config;
    else if (const char* home = getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = "/tmp";
    return folder + "/Quelvane";
}

static void Win32RegHexAppend(std::string* out, const uint8_t* data, size_t bytes) {
    static const char s_digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        out->push_back(s_digits[data[i] >> 4]);
        out->push_back(s_digits[data[i] & 15]);
    }
}

static void Win32RegHexAppendText(std::string* out, const std::u16string& text) {
    for (char16_t ch : text) {
        // Low byte first whatever the machine's byte order: u'A' (0x0041) is written as "4100".
        uint8_t pair[2] = {uint8_t(ch & 0xFF), uint8_t(ch >> 8)};
        Win32RegHexAppend(out, pair, 2);
    }
}

static int Win32RegHexDigit(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Two digits make a byte, so "1f" gives 1 << 4 | 15 = 31, and an empty string gives no bytes. On a
// bad digit *out may hold the bytes parsed so far, so callers must drop it when this returns
// false.
static bool Win32RegHexParse(const std::string& hex, std::vector<uint8_t>* out) {
    if (hex.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = Win32RegHexDigit(hex[i]);
        int lo = Win32RegHexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

static bool Win32RegHexParseText(const std::string& hex, std::u16string* out) {
    std::vector<uint8_t> bytes;
    // A UTF-16 unit takes two bytes, so the text's hex length must be a multiple of four.
    if (!Win32RegHexParse(hex, &bytes) || bytes.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < bytes.size(); i += 2)
        out->push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return true;
}

// Fills a root from its file on first use; the caller holds the store's lock.
static void Win32RegLoad(CRegRoot& root) {
    if (root.loaded)
        return;
    // Set before the file is opened, so a missing file counts as an empty root and is not looked
    // for on every call.
    root.loaded = true;
    root.keys.clear();
    // The root's own key must exist even without a file, because handles to the root resolve to
    // the path "".
    root.keys[u""];
    std::string path = Win32RegFolder() + "/" + root.fileName;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return;
    std::string content;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        content.append(buffer, got);
    fclose(file);

    CRegKeyRec* current = nullptr;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string> fields;
        // The <= keeps an empty last field. An unnamed value of type 1 without data is stored as
        // "V  1 ", which splits into "V", "", "1" and "": the four fields a value line needs.
        for (size_t at = 0; at <= line.size();) {
            size_t blank = line.find(' ', at);
            if (blank == std::string::npos)
                blank = line.size();
            fields.push_back(line.substr(at, blank - at));
            at = blank + 1;
        }
        if (fields.size() == 2 && fields[0] == "K") {
            std::u16string keyPath;
            if (!Win32RegHexParseText(fields[1], &keyPath)) {
                // Without this, the values of the unreadable key would be added to the key before
                // it.
                current = nullptr;
                continue;
            }
            // Brought to the same form as the paths callers pass in, or lookups would miss the
            // key.
            keyPath = Win32RegNormalise(keyPath.c_str());
            CRegKeyRec& key = root.keys[Win32RegFoldText(keyPath)];
            key.path = keyPath;
            // Pointers to map elements survive later insertions, so current stays valid while more
            // keys are read.
            current = &key;
        } else if (fields.size() == 4 && fields[0] == "V" && current) {
            CRegValue value;
            char* typeEnd = nullptr;
            unsigned long type = strtoul(fields[2].c_str(), &typeEnd, 10);
            // An empty field needs its own test: strtoul would turn it into 0 with typeEnd at the
            // terminator, as if it had parsed well.
            if (fields[2].empty() || *typeEnd || type > 0xFFFFFFFFul ||
                !Win32RegHexParseText(fields[1], &value.name) ||
                !Win32RegHexParse(fields[3], &value.data))
                continue;
            value.type = uint32_t(type);
            current->values[Win32RegFoldText(value.name)] = std::move(value);
        }
    }
    // Every ancestor of a stored key exists, even when the file left it out.
    std::vector<std::u16string> paths;
    // The paths are copied first, so that the loop below can add keys without walking over its own
    // additions.
    for (const auto& entry : root.keys)
        paths.push_back(entry.second.path);
    for (const std::u16string& keyPath : paths) {
        // Visits each backslash in turn: "Software\Acme\App" ensures "Software", then
        // "Software\Acme".
        for (size_t at = keyPath.find(u'\\'); at != std::u16string::npos;
             at = keyPath.find(u'\\', at + 1)) {
            CRegKeyRec& parent = root.keys[Win32RegFoldText(keyPath.substr(0, at))];
            // An empty path marks a record just added; a key that came from the file keeps its own
            // spelling.
            if (parent.path.empty())
                parent.path = keyPath.substr(0, at);
        }
    }
}

// Rewrites the root's whole file from memory; callers change the map first and then save. The
// caller holds the store's lock.
static bool Win32RegSave(CRegRoot& root) {
    std::string folder = Win32RegFolder();
    for (size_t at = 1; at <= folder.size(); ++at) {
        // Creates each level in turn, from the top down. Results are ignored because mkdir also
        // fails for a folder that exists; a folder that is really missing shows up when the file
        // is opened.
        if (at == folder.size() || folder[at] == '/')
            mkdir(folder.substr(0, at).c_str(), 0700);
    }
    std::string text;
    for (const auto& entry : root.keys) {
        text += "K ";
        Win32RegHexAppendText(&text, entry.second.path);
        text += "\n";
        for (const auto& valueEntry : entry.second.values) {
            const CRegValue& value = valueEntry.second;
            text += "V ";
            Win32RegHexAppendText(&text, value.name);
            text += ' ';
            text += std::to_string(value.type);
            text += ' ';
            Win32RegHexAppend(&text, value.data.data(), value.data.size());
            text += "\n";
        }
    }
    std::string path = folder + "/" + root.fileName;
    // The text goes to a temporary file that is renamed over the real one, so a reader finds
    // either the old content or the new, not a half-written file.
    std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // The call stands before "&& written" so that it runs even after an earlier failure, while the
    // failure is still remembered.
    written = fflush(file) == 0 && written;
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    written = fsync(fileno(file)) == 0 && written;
    fclose(file);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// A handle resolved to its root and folded path, the store locked while it lives; a predefined
// root is its own key "". `err` says why a handle does not resolve.
namespace {
// Every operation on a key starts with one of these and checks err first. The lock lasts until the
// object goes out of scope, so a change and its save form one step for other threads.
struct CRegOpened {
    explicit CRegOpened(Win32HKey key);
    bool CanSetValue() const { return (access & WIN32_KEY_SET_VALUE) && root->writable; }

    std::lock_guard<std::recursive_mutex> lock;
    CRegRoot* root = nullptr;
    std::u16string path;
    uint32_t access = 0;
    int32_t err = WIN32_REG_OK;
};
}   // namespace

// The lock is taken in the initialiser list, before the store is read.
CRegOpened::CRegOpened(Win32HKey key) : lock(Win32RegStore().lock) {
    uint32_t index;
    CRegStore& store = Win32RegStore();
    if (Win32RegRootIndex(key, &index)) {
        root = &store.roots[index];
        // Predefined roots carry every access right; a root set unwritable is still refused by the
        // separate check on writable.
        access = WIN32_KEY_ALL_ACCESS;
    } else {
        if (!key || key->root >= 3) {
            err = WIN32_REG_INVALID_HANDLE;
            return;
        }
        root = &store.roots[key->root];
        path = key->path;
        access = key->access;
    }
    Win32RegLoad(*root);
    // Past this check the key is known to exist, so callers may use keys[path] without adding one
    // by accident.
    if (!root->keys.count(path))
        err = WIN32_REG_KEY_DELETED;
}

// Skips the separator when either side is empty, so a path never starts or ends with a stray
// backslash.
static std::u16string Win32RegChildPath(const std::u16string& parent, const std::u16string& sub) {
    if (parent.empty())
        return sub;
    if (sub.empty())
        return parent;
    return parent + u"\\" + sub;
}

// Walks the sub-path one component at a time, adding missing keys when create is set. An empty
// sub-path yields a new handle to the starting key itself. The access asked for is stored in the
// handle and tested by later calls.
static int32_t Win32RegOpen(Win32HKey rootKey, const char16_t* subPath, uint32_t access,
                            Win32HKey* out, bool create, bool* created) {
    if (!out)
        return WIN32_REG_INVALID_PARAMETER;
    *out = nullptr;
    if (created)
        *created = false;
    CRegOpened opened(rootKey);
    if (opened.err)
        return opened.err;
    CRegRoot* root = opened.root;
    std::u16string sub = Win32RegNormalise(subPath ? subPath : u"");
    // Win32RegCreateKeyEx always adds the create right, so on an unwritable root it is refused
    // even for a key that exists.
    bool wantsWrite = access & (WIN32_KEY_SET_VALUE | WIN32_KEY_CREATE_SUB_KEY);
    if (wantsWrite && !root->writable)
        return WIN32_REG_ACCESS_DENIED;

    // The real path keeps the case of what exists and of what the caller names.
    std::u16string real = root->keys[opened.path].path;
    std::u16string folded = opened.path;
    bool added = false;
    size_t at = 0;
    while (at < sub.size()) {
        size_t next = sub.find(u'\\', at);
        if (next == std::u16string::npos)
            next = sub.size();
        std::u16string part = sub.substr(at, next - at);
        at = next + 1;
        folded = Win32RegChildPath(folded, Win32RegFoldText(part));
        real = Win32RegChildPath(real, part);
        auto found = root->keys.find(folded);
        if (found != root->keys.end()) {
            // The stored spelling wins for keys that exist. With "Software" stored, creating
            // "SOFTWARE\App" looks up "software\app" and records "Software\App".
            real = found->second.path;
            continue;
        }
        if (!create)
            return WIN32_REG_NOT_FOUND;   // nothing was added on the way: opening never adds
        root->keys[folded].path = real;
        added = true;
    }
    // Opening or re-creating existing keys changes nothing, so the file is written only when a key
    // was added.
    if (added) {
        if (!Win32RegSave(*root))
            return WIN32_REG_ACCESS_DENIED;
        if (created)
            *created = true;
    }
    uint32_t index = uint32_t(root - Win32RegStore().roots);
    *out = new Win32RegKey{index, folded, access};
    return WIN32_REG_OK;
}

int32_t Win32RegCreateKeyEx(Win32HKey root, const char16_t* path, uint32_t access, Win32HKey* out,
                            bool* created) {
    return Win32RegOpen(root, path, access | WIN32_KEY_CREATE_SUB_KEY, out, true, created);
}

int32_t Win32RegOpenKeyEx(Win32HKey root, const char16_t* path, uint32_t access, Win32HKey* out) {
    return Win32RegOpen(root, path, access, out, false, nullptr);
}

int32_t Win32RegCloseKey(Win32HKey key) {
    uint32_t index;
    // Predefined roots were not allocated and must not reach the delete below. Closing frees the
    // handle alone; the key stays in the store.
    if (Win32RegRootIndex(key, &index))
        return WIN32_REG_OK;
    if (!key)
        return WIN32_REG_INVALID_HANDLE;
    delete key;
    return WIN32_REG_OK;
}

int32_t Win32RegDeleteKey(Win32HKey rootKey, const char16_t* path) {
    CRegOpened opened(rootKey);
    if (opened.err)
        return opened.err;
    CRegRoot* root = opened.root;
    std::u16string sub = Win32RegFoldText(Win32RegNormalise(path ? path : u""));
    if (sub.empty())
        return WIN32_REG_ACCESS_DENIED;   // a key cannot delete itself through an empty path
    std::u16string folded = Win32RegChildPath(opened.path, sub);
    if (!root->keys.count(folded))
        return WIN32_REG_NOT_FOUND;
    if (!root->writable)
        return WIN32_REG_ACCESS_DENIED;
    auto next = root->keys.upper_bound(folded);
    std::u16string prefix = folded + u"\\";
    if (next != root->keys.end() && next->first.compare(0, prefix.size(), prefix) == 0)
        return WIN32_REG_ACCESS_DENIED;
    // Takes the whole record out of the map, values included, so that a failed save can put the
    // same one back.
    auto saved = root->keys.extract(folded);
    if (!Win32RegSave(*root)) {
        root->keys.insert(std::move(saved));
        return WIN32_REG_ACCESS_DENIED;
    }
    return WIN32_REG_OK;
}

int32_t Win32RegDeleteValue(Win32HKey key, const char16_t* name) {
    CRegOpened opened(key);
    if (opened.err)
        return opened.err;
    CRegRoot* root = opened.root;
    if (!opened.CanSetValue())
        return WIN32_REG_ACCESS_DENIED;
    auto& values = root->keys[opened.path].values;
    auto found = values.find(Win32RegFoldText(name ? name : u""));
    if (found == values.end())
        return WIN32_REG_NOT_FOUND;
    // Kept until the save succeeds; otherwise the value goes back and memory still matches the
    // file.
    CRegValue saved = std::move(found->second);
    values.erase(found);
    if (!Win32RegSave(*root)) {
        values[Win32RegFoldText(saved.name)] = std::move(saved);
        return WIN32_REG_ACCESS_DENIED;
    }
    return WIN32_REG_OK;
}

int32_t Win32RegQueryValueEx(Win32HKey key, const char16_t* name, uint32_t* type, void* data,
                             uint32_t* bytes) {
    CRegOpened opened(key);
    if (opened.err)
        return opened.err;
    CRegRoot* root = opened.root;
    if (!(opened.access & WIN32_KEY_QUERY_VALUE))
        return WIN32_REG_ACCESS_DENIED;
    // A buffer without a size is refused, since its room would be unknown.
    if (data && !bytes)
        return WIN32_REG_INVALID_PARAMETER;
    const auto& values = root->keys[opened.path].values;
    auto found = values.find(Win32RegFoldText(name ? name : u""));
    if (found == values.end())
        return WIN32_REG_NOT_FOUND;
    const CRegValue& value = found->second;
    // Type and size are reported before the room is checked, so a caller can pass null data, or a
    // buffer too small, to learn how much to allocate. For 10 stored bytes and room for 4, *bytes
    // becomes 10, nothing is copied and the result is WIN32_REG_MORE_DATA.
    if (type)
        *type = value.type;
    if (!bytes)
        return WIN32_REG_OK;
    uint32_t room = *bytes;
    *bytes = uint32_t(value.data.size());
    if (!data)
        return WIN32_REG_OK;
    if (value.data.size() > room)
        return WIN32_REG_MORE_DATA;
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!value.data.empty())
        memcpy(data, value.data.data(), value.data.size());
    return WIN32_REG_OK;
}

int32_t Win32RegSetValueEx(Win32HKey key, const char16_t* name, uint32_t type, const void* data,
                           uint32_t bytes) {
    CRegOpened opened(key);
    if (opened.err)
        return opened.err;
    CRegRoot* root = opened.root;
    if (!opened.CanSetValue())
        return WIN32_REG_ACCESS_DENIED;
    if (bytes && !data)
        return WIN32_REG_INVALID_PARAMETER;
    // Only this type has its length checked; data of other types is stored as given.
    if (type == WIN32_REG_DWORD && bytes != 4)
        return WIN32_REG_INVALID_PARAMETER;
    CRegValue value;
    value.name = name ? name : u"";
    value.type = type;
    value.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    auto& values = root->keys[opened.path].values;
    std::u16string folded = Win32RegFoldText(value.name);
    auto found = values.find(folded);
    bool existed = found != values.end();
    // A copy of the old value, put back if the save fails; a value that is new is erased instead.
    CRegValue previous = existed ? found->second : CRegValue{};
    values[folded] = std::move(value);
    if (!Win32RegSave(*root)) {
        if (existed)
            values[folded] = std::move(previous);
        else
            values.erase(folded);
        return WIN32_REG_ACCESS_DENIED;
    }
    return WIN32_REG_OK;
}

void Win32RegSetStoreFolder(const char* posixFolder) {
    CRegStore& store = Win32RegStore();
    std::lock_guard<std::recursive_mutex> lock(store.lock);
    // Null returns to the default folder.
    store.folder = posixFolder ? posixFolder : "";
    for (CRegRoot& root : store.roots) {
        // Drops what is in memory without saving, so each root loads from the new folder on next
        // use. Open handles remain usable and look up their path there.
        root.loaded = false;
        root.writable = true;
        root.keys.clear();
    }
}

// Affects the predefined roots only; a handle to an opened key is ignored without an error.
void Win32RegSetRootWritable(Win32HKey key, bool writable) {
    uint32_t index;
    if (!Win32RegRootIndex(key, &index))
        return;
    CRegStore& store = Win32RegStore();
    std::lock_guard<std::recursive_mutex> lock(store.lock);
    store.roots[index].writable = writable;
}
