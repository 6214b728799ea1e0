// The two effect tables: loading from a file, their textures, and the lookups of material
// composition. A table is either unloaded (nothing in it) or loaded whole: a file is checked
// completely before any texture is made for it.
#include "engine/model/amet/Amet.h"

#include <algorithm>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/model/amet/AmetInt.h"

// Turns effect files into two static tables and answers lookups from them. Loading runs in a fixed
// order: free the old content, read the bytes, parse them, set the art root, create the textures.
// A lookup takes a key index from AmetFindEffect and a source index from AmetFindSourceId or
// AmetFindSourcePath, then passes both to AmetGetReplacement. Records handed out point into the
// table's own vectors, so they last only until that table is freed or loaded again.
struct ModelEffectTable {
    bool loaded = false;
    CAmetParsed parsed;
    std::vector<HGrTexture> textures;
    std::vector<HGrTexture> colorTextures;
};

namespace {

constexpr unsigned AMET_PATH_CHARS = 260;

ModelEffectTable s_ametTables[AMET_TABLES];
char16_t s_ametArtRoot[AMET_PATH_CHARS] = u"C:\\art\\";

// The file's whole content (none for an empty file); false when it cannot be opened.
bool AmetReadFile(const char16_t* fileName, std::vector<uint8_t>* bytes) {
    HFile file = FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t count = 0;
    const void* data = FileLock(file, &count);
    if (data) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        // The bytes are copied because the lock ends before the parser runs.
        bytes->assign(begin, begin + count);
    }
    // Every lock is counted, also one that found no bytes.
    FileUnlock(file, data);
    HandleRelease(file);
    return true;
}

// An empty variable counts as unset. Each load that parsed calls this before AmetCreateTextures,
// which joins relative paths to the root.
void AmetSetArtRoot() {
    const char* root = getenv("ArtRoot");
    if (root && *root)
        StrFromUtf8(s_ametArtRoot, root, AMET_PATH_CHARS);
    else
        StrCopy(s_ametArtRoot, u"C:\\art\\", AMET_PATH_CHARS);
}

void AmetCreateTextures(ModelEffectTable* table) {
    const CAmetParsed& parsed = table->parsed;
    // The parser fills either textureIds or texturePaths, depending on the file's flag, so one of
    // these two loops runs empty. Each handle is pushed in file order, which keeps its position
    // equal to the index that layers and replacements use.
    for (uint32_t id : parsed.textureIds) {
        char16_t path[3];
        BuildArchiveFilePath(id, path);
        table->textures.push_back(GrTextureCreateFromFile(path, 0));
    }
    for (const std::u16string& relative : parsed.texturePaths) {
        char16_t path[AMET_PATH_CHARS];
        PathJoin(path, s_ametArtRoot, relative.c_str(), AMET_PATH_CHARS);
        table->textures.push_back(GrTextureCreateFromFile(path, 0));
    }
    for (uint32_t argb : parsed.colors)
        table->colorTextures.push_back(GrTextureCreateSolid(&argb));
}

}   // namespace

void MdlTexLoadEffectTables(uint32_t archiveFileId, const char16_t* path) {
    // Both tables are emptied even when no new file is named for them, so passing 0 and null
    // unloads everything.
    for (ModelEffectTable& table : s_ametTables)
        MdlTexFreeEffectTable(&table);
    if (archiveFileId) {
        char16_t pseudoPath[3];
        BuildArchiveFilePath(archiveFileId, pseudoPath);
        (void)ModelEffectsInitialize(&s_ametTables[AMET_TABLE_ARCHIVE], pseudoPath);
    }
    if (path)
        (void)ModelEffectsInitialize(&s_ametTables[AMET_TABLE_LOOSE], path);
}

bool ModelEffectsInitialize(ModelEffectTable* table, const char16_t* fileName) {
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(table, "dataBuffer");
    // A table loaded before is replaced, never added to.
    MdlTexFreeEffectTable(table);
    std::vector<uint8_t> bytes;
    // An empty file reads successfully with no bytes; AmetParse then rejects it by its length
    // before looking at the pointer.
    if (!AmetReadFile(fileName, &bytes) ||
        !AmetParse(bytes.data(), uint32_t(bytes.size()), &table->parsed)) {
        FileDisplayName name;
        FileDisplayNameInit(&name, fileName);
        LogMsg(2, "ModelEffectsInitialize() failed on file '%S'", name.text);
        // A failed parse can leave some keys and records behind, and AmetFindEffect searches the
        // keys without looking at the loaded flag.
        table->parsed = CAmetParsed();
        return false;
    }
    AmetSetArtRoot();
    AmetCreateTextures(table);
    table->loaded = true;
    return true;
}

// Clearing the handle lists after releasing them makes a second call harmless: it finds nothing
// left to release.
void MdlTexFreeEffectTable(ModelEffectTable* table) {
    ASSERT(table);
    for (HGrTexture texture : table->textures)
        HandleRelease(texture);
    for (HGrTexture texture : table->colorTextures)
        HandleRelease(texture);
    table->textures.clear();
    table->colorTextures.clear();
    table->parsed = CAmetParsed();
    table->loaded = false;
}

ModelEffectTable* AmetGetTable(uint32_t which) {
    ASSERT(which < AMET_TABLES);
    return &s_ametTables[which];
}

// A loaded table may still have no keys, since the parser accepts a key count of 0.
bool AmetIsLoaded(const ModelEffectTable* table) {
    ASSERT(table);
    return table->loaded;
}

// An unloaded table answers false, because its flags are reset to 0.
bool AmetUsesFileIds(const ModelEffectTable* table) {
    ASSERT(table);
    return table->parsed.flags & 0x1;
}

const char16_t* AmetGetArtRoot() {
    return s_ametArtRoot;
}

const AmetEffect* AmetFindEffect(const ModelEffectTable* table, uint32_t key, uint32_t* keyIndex) {
    ASSERT(table);
    const std::vector<uint32_t>& keys = table->parsed.keys;
    // Finds the first key not below the sought one, so the equality test must follow. With keys 5,
    // 9, 9, both 7 and 9 land on index 1, but only 9 matches. The parser adds one effect per key,
    // so the index serves both vectors.
    auto found = std::lower_bound(keys.begin(), keys.end(), key);
    if (found == keys.end() || *found != key)
        return nullptr;
    uint32_t index = uint32_t(found - keys.begin());
    if (keyIndex)
        *keyIndex = index;
    return &table->parsed.effects[index];
}

bool AmetFindSourceId(const ModelEffectTable* table, uint32_t fileId, uint32_t* sourceIndex) {
    ASSERT(table);
    ASSERT(sourceIndex);
    const std::vector<uint32_t>& ids = table->parsed.sourceIds;
    auto found = std::lower_bound(ids.begin(), ids.end(), fileId);
    if (found == ids.end() || *found != fileId)
        return false;
    *sourceIndex = uint32_t(found - ids.begin());
    return true;
}

bool AmetFindSourcePath(const ModelEffectTable* table, const char16_t* path,
                        uint32_t* sourceIndex) {
    ASSERT(table);
    ASSERT(path);
    ASSERT(sourceIndex);
    const std::vector<std::u16string>& paths = table->parsed.sourcePaths;
    // The search must use the same StrCmpI order that the parser checked. The hit must then also
    // match under StrCmp, which is why callers pass the path in lower case.
    auto found = std::lower_bound(paths.begin(), paths.end(), path,
                                  [](const std::u16string& element, const char16_t* sought) {
                                      return StrCmpI(element.c_str(), sought) < 0;
                                  });
    if (found == paths.end() || StrCmp(found->c_str(), path) != 0)
        return false;
    *sourceIndex = uint32_t(found - paths.begin());
    return true;
}

const AmetReplacement* AmetGetReplacement(const ModelEffectTable* table, uint32_t keyIndex,
                                          uint32_t sourceIndex) {
    ASSERT(table);
    const CAmetParsed& parsed = table->parsed;
    // One of the two source lists is empty, so the sum is the length of the list in use.
    size_t sources = parsed.sourceIds.size() + parsed.sourcePaths.size();
    ASSERT(keyIndex < parsed.keys.size());
    ASSERT(sourceIndex < sources);
    // Slots form a grid with one row per key and one column per source. With 3 sources, key 2 and
    // source 1 read slot 2 * 3 + 1 = 7, whose value is the index of a replacement that several
    // slots may share.
    return &parsed.replacements[parsed.slots[keyIndex * sources + sourceIndex]];
}

uint32_t AmetGetTextureCount(const ModelEffectTable* table) {
    ASSERT(table);
    return uint32_t(table->textures.size());
}

uint32_t AmetGetColorCount(const ModelEffectTable* table) {
    ASSERT(table);
    return uint32_t(table->colorTextures.size());
}

HGrTexture AmetGetTexture(const ModelEffectTable* table, uint32_t index) {
    ASSERT(table);
    ASSERT(index < table->textures.size());
    return table->textures[index];
}

// Colour textures have their own index range: index 0 here and index 0 in AmetGetTexture are
// different textures, told apart by the layer's texType.
HGrTexture AmetGetColorTexture(const ModelEffectTable* table, uint32_t index) {
    ASSERT(table);
    ASSERT(index < table->colorTextures.size());
    return table->colorTextures[index];
}
