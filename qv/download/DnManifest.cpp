// The manifests come from the constant tables; a test's fake may put short ones in their place.
#include "qv/download/DnManifest.h"

#include <atomic>

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"

namespace {

class CDnManifestProgram final : public DnManifestSource {
public:
    const uint32_t* Files(uint32_t index, uint32_t* count) override {
        return ConstManifestGetFiles(index, count);
    }
};

constinit CDnManifestProgram s_manifestProgram;
constinit std::atomic<DnManifestSource*> s_manifestSource{&s_manifestProgram};

constexpr uint32_t DN_PROGRAM_FILE_ID = 0x10001;

}   // namespace

void DnManifestSetSource(DnManifestSource* source) {
    s_manifestSource.store(source ? source : &s_manifestProgram, std::memory_order_release);
}

const uint32_t* DnManifestGet(uint32_t index, uint32_t* count) {
    ASSERT(index < DN_MANIFESTS);
    return s_manifestSource.load(std::memory_order_acquire)->Files(index, count);
}

uint32_t ConstGetProgramFileId() {
    return DN_PROGRAM_FILE_ID;
}
