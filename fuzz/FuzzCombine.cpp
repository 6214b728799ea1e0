// Composited models: {u8 parts (1 + byte % 4), then the skeleton file and each part's file, each
// but the last behind its u32 length}. A composited model is made over a private copy of the
// skeleton file's skeleton and dressed in the parts (up to four geometry files, loose files of the
// scratch folder, whose lineages reach an empty scratch archive), which the combine merges by
// material and visibility track, welds at their seams and binds to the skeleton cut down to the
// nodes they use; the model is then updated once, as a frame does, and released.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"
#include "engine/model/mdlcomposite/MdlComposite.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

extern "C" int QV_FUZZ_ENTRY(combine)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive())
        return 0;
    CFuzzInput in(data, size);
    const uint32_t parts = 1 + in.U8() % 4;
    std::vector<std::u16string> files;
    for (uint32_t i = 0; i <= parts; ++i) {
        const std::vector<uint8_t> bytes = i < parts ? in.Take(in.U32()) : in.Rest();
        files.push_back(FuzzWriteFile(("part" + std::to_string(i) + ".mdl").c_str(), bytes));
    }
    HModel model = ModelCreateComposite(files[0].c_str(), {0, 0, 0}, 0, nullptr);
    if (model) {
        std::vector<const char16_t*> names;
        for (uint32_t i = 1; i <= parts; ++i)
            names.push_back(files[i].c_str());
        std::vector<uint32_t> classFlags(parts + 1);
        ModelSetGeometryFiles(model, parts, names.data(), classFlags.data());
        TArray<HGrModel> out;
        ModelUpdate(model, 0.05f, &out, 0);
        for (HGrModel part : out)
            HandleRelease(part);
        HandleRelease(model);
    }
    MdlDeleteUnused();
    StubTakeCalls();
    return 0;
}
