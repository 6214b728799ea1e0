// The manifests come from the constant tables; tests may put a short one in their place.
#include "qv/download/DnManifest.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"

namespace {

constexpr uint32_t DN_MANIFEST_MAX = 64;

struct CDnManifest {
    uint32_t ids[DN_MANIFEST_MAX];
    uint32_t count;   // 0: the constant table's
};

CDnManifest& DnManifestOverride(uint32_t index) {
    static CDnManifest s_override[DN_MANIFESTS] = {};
    ASSERT(index < DN_MANIFESTS);
    return s_override[index];
}

constexpr uint32_t DN_PROGRAM_FILE_ID = 0x10001;

}   // namespace

const uint32_t* DnManifestGet(uint32_t index, uint32_t* count) {
    CDnManifest& manifest = DnManifestOverride(index);
    if (!manifest.count)
        return ConstManifestGetFiles(index, count);
    *count = manifest.count;
    return manifest.ids;
}

uint32_t ConstGetProgramFileId() {
    return DN_PROGRAM_FILE_ID;
}

void DnManifestSetForTest(uint32_t index, const uint32_t* ids, uint32_t count) {
    CDnManifest& manifest = DnManifestOverride(index);
    ASSERT(count <= DN_MANIFEST_MAX);
    memcpy(manifest.ids, ids, count * sizeof(uint32_t));
    manifest.count = count;
}
