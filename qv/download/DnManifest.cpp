// The manifests of this build. FIXME: the game constants will own these tables; until then they
// name a small set of base ids that the development realm serves.
#include "qv/download/DnManifest.h"

#include <atomic>
#include <cstring>

#include "base/rtl/Assert.h"

namespace {

constexpr uint32_t DN_MANIFEST_MAX = 64;

struct CDnManifest {
    uint32_t ids[DN_MANIFEST_MAX];
    uint32_t count;
};

CDnManifest& DnManifestTable(uint32_t index) {
    static CDnManifest s_table[DN_MANIFESTS] = {
        {{0x3001, 0x3002, 0x3003}, 3},
        {{0x3004}, 1},
        {{0x3005}, 1},
    };
    ASSERT(index < DN_MANIFESTS);
    return s_table[index];
}

std::atomic<uint32_t> s_programFileId{0x10001};

}   // namespace

const uint32_t* ConstManifestGet(uint32_t index, uint32_t* count) {
    CDnManifest& manifest = DnManifestTable(index);
    *count = manifest.count;
    return manifest.ids;
}

uint32_t ConstGetProgramFileId() {
    return s_programFileId.load();
}

void DnManifestSetForTest(uint32_t index, const uint32_t* ids, uint32_t count) {
    CDnManifest& manifest = DnManifestTable(index);
    ASSERT(count <= DN_MANIFEST_MAX);
    memcpy(manifest.ids, ids, count * sizeof(uint32_t));
    manifest.count = count;
}

void DnProgramFileIdSetForTest(uint32_t fileId) {
    s_programFileId.store(fileId);
}
