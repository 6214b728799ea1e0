// Downloaded model files as the download hook expands them: byte 0 chooses one call or the
// stepped form (a type-5 file's two calls), the rest is the file, expanded under archive id 1 of
// an empty scratch archive into its streams; an animation file list may name id 1 itself, whose
// expanded stream the previous input left behind. The expanded file is then loaded as a model.
#include <cstdint>
#include <vector>

#include "base/rtl/FileId.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(modelbloat)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive() || size < 1 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) {
        MdlBloatState* state = nullptr;
        do {
            (void)MdlBloatFile(1, uint32_t(file.size()), file.data(), &state);
        } while (state);
    } else {
        (void)MdlBloatFile(1, uint32_t(file.size()), file.data(), nullptr);
    }
    char16_t path[3];
    BuildArchiveFilePath(1, path);
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(path, &geometry, &skeleton, nullptr);
    (void)geometry->HasParts();
    (void)skeleton->IsValid();
    MdlDeleteUnused();
    return 0;
}
