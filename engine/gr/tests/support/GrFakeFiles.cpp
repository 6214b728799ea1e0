// The in-memory file double behind the texture file table.
#include "engine/gr/tests/support/GrFakeFiles.h"

#include <map>

#include "base/rtl/Assert.h"
#include "engine/gr/GrFontInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"

namespace {

// Serves file contents from memory to the texture, font and material loaders through two tables of
// the same five functions. A test adds contents by name; an open records a numbered entry holding
// that name, and the number, cast to a handle, is what the ready, lock, unlock and close calls
// look up. The contents are found again by name at each poll or lock, not copied into the entry. A
// file that was locked must be unlocked before it is closed.
struct CGrFakeFile {
    std::vector<uint8_t> content;
    uint32_t pollsUntilReady = 0;
};

struct CGrFakeOpen {
    std::u16string name;
    uint32_t polls = 0;
    bool locked = false;
};

struct CGrFakeFiles {
    std::map<std::u16string, CGrFakeFile> m_files;
    std::map<std::u16string, uint32_t> m_opens;
    std::map<uintptr_t, CGrFakeOpen> m_open;
    // Starts at 1 because key 0 would cast to a null handle, which means a failed open.
    uintptr_t m_next = 1;
};

}   // namespace

static CGrFakeFiles& GrFiles() {
    static CGrFakeFiles* s_files = new CGrFakeFiles;   // never freed: tests end with the process
    return *s_files;
}

// Handles of the double are numbers that only its own table reads.
static HFile GrFakeFileOpen(const char16_t* path) {
    CGrFakeFiles& files = GrFiles();
    // Counted before the lookup, so tries at missing files show in GrFakeFilesOpenCount too.
    ++files.m_opens[path];
    if (!files.m_files.count(path))
        return nullptr;
    uintptr_t key = files.m_next++;
    files.m_open[key] = {path, 0, false};
    return reinterpret_cast<HFile>(key);
}

static CGrFakeOpen& GrFakeFileEntry(HFile file) {
    auto found = GrFiles().m_open.find(reinterpret_cast<uintptr_t>(file));
    // A handle that was closed already, or did not come from this table, stops here.
    ASSERT(found != GrFiles().m_open.end());
    return found->second;
}

static int GrFakeFileIsReady(HFile file) {
    CGrFakeOpen& open = GrFakeFileEntry(file);
    // The old poll count is compared, so with pollsUntilReady 2 the first two polls answer 0 and
    // the third answers 1; with 0 the first poll is ready.
    return open.polls++ >= GrFiles().m_files[open.name].pollsUntilReady ? 1 : 0;
}

static void* GrFakeFileLock(HFile file, uint32_t* bytes) {
    CGrFakeOpen& open = GrFakeFileEntry(file);
    std::vector<uint8_t>& content = GrFiles().m_files[open.name].content;
    open.locked = true;
    *bytes = uint32_t(content.size());
    // Points into the stored vector, so adding the same name again or deleting it while locked
    // invalidates the pointer.
    return content.data();
}

static void GrFakeFileUnlock(HFile file, const void*) {
    GrFakeFileEntry(file).locked = false;
}

static void GrFakeFileClose(HFile file) {
    ASSERT(!GrFakeFileEntry(file).locked);
    GrFiles().m_open.erase(reinterpret_cast<uintptr_t>(file));
}

static const GrTextureFileOps s_fakeOps = {GrFakeFileOpen, GrFakeFileIsReady, GrFakeFileLock,
                                           GrFakeFileUnlock, GrFakeFileClose};
static const GrMaterialFileOps s_fakeMaterialOps = {
    GrFakeFileOpen, GrFakeFileIsReady, GrFakeFileLock, GrFakeFileUnlock, GrFakeFileClose};

void GrFakeFilesInstall() {
    // The open table is kept, so handles opened before an install still count in
    // GrFakeFilesOpenNow and can still be closed.
    GrFiles().m_files.clear();
    GrFiles().m_opens.clear();
    GrTestSetTextureFileOps(&s_fakeOps);
    GrTestSetFontFileOps(&s_fakeOps);
    GrTestSetMaterialFileOps(&s_fakeMaterialOps);
}

void GrFakeFilesRemove() {
    GrTestSetTextureFileOps(nullptr);
    GrTestSetFontFileOps(nullptr);
    GrTestSetMaterialFileOps(nullptr);
}

void GrFakeFilesAdd(const std::u16string& name, std::vector<uint8_t> content,
                    uint32_t pollsUntilReady) {
    GrFiles().m_files[name] = {std::move(content), pollsUntilReady};
}

void GrFakeFilesDelete(const std::u16string& name) {
    GrFiles().m_files.erase(name);
}

uint32_t GrFakeFilesOpenCount(const std::u16string& name) {
    return GrFiles().m_opens[name];
}

uint32_t GrFakeFilesOpenNow() {
    return uint32_t(GrFiles().m_open.size());
}
