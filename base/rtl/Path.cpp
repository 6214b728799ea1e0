// Each helper splits its source into parts and composes the result in a buffer of its own, so
// dst may alias any source.
#include "base/rtl/Path.h"

#include <string>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"

namespace {

// One path split into four parts, each in a MAX_PATH buffer of its own. The parts are copies, so
// they stay usable whatever happens to the source string.
struct CPathParts {
    char16_t drive[MAX_PATH];
    char16_t dir[MAX_PATH];
    char16_t name[MAX_PATH];
    char16_t ext[MAX_PATH];
    explicit CPathParts(const char16_t* path) { OsPathSplit(path, drive, dir, name, ext); }
};

// Composes into a scratch buffer as large as dst, then copies.
void PathMakeInto(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
                  const char16_t* name, const char16_t* ext) {
    // Filled with zeros, so the scratch text is terminated from the start.
    std::u16string scratch(dstChars, u'\0');
    OsPathMake(scratch.data(), dstChars, drive, dir, name, ext);
    StrCopy(dst, scratch.c_str(), dstChars);
}

}   // namespace

void PathJoin(char16_t* dst, const char16_t* dir, const char16_t* name, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dir);
    ASSERT(name);
    ASSERT(dstChars);
    // dir and name are handed over unsplit as the folder and name parts.
    PathMakeInto(dst, dstChars, nullptr, dir, name, nullptr);
}

void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // dst may be src, but ext must be a separate string.
    ASSERT(dst != ext);
    CPathParts parts(src);
    // An extension already in src wins; ext is used only when that part is empty.
    PathMakeInto(dst, dstChars, parts.drive, parts.dir, parts.name, parts.ext[0] ? parts.ext : ext);
}

void PathReplaceExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    CPathParts parts(src);
    // A null ext makes the same call as PathRemoveExt, so it removes the extension.
    PathMakeInto(dst, dstChars, parts.drive, parts.dir, parts.name, ext);
}

void PathRemoveExt(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    CPathParts parts(src);
    PathMakeInto(dst, dstChars, parts.drive, parts.dir, parts.name, nullptr);
}

void PathRemoveFileName(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    CPathParts parts(src);
    // The name and extension are left out, and the drive and folder kept.
    PathMakeInto(dst, dstChars, parts.drive, parts.dir, nullptr,
                 nullptr);   // no folder: drive only
}

void PathExtractFileName(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    CPathParts parts(src);
    // The reverse choice to PathRemoveFileName: only the name and its extension are kept.
    PathMakeInto(dst, dstChars, nullptr, nullptr, parts.name, parts.ext);
}

void PathGetExeDir(char16_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t program[MAX_PATH];
    OsPathGetProgram(program, MAX_PATH);
    // With no program path, dst becomes an empty string, which a caller can test for. This write
    // is why dstChars must be at least 1.
    if (!program[0]) {
        dst[0] = 0;
        return;
    }
    PathRemoveFileName(dst, program, dstChars);
}
