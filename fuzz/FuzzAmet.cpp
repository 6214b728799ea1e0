// Material-effect tables ("AMET"): {u8 table, table file}. The file is loaded as the table of
// archive models (0) or of loose models (1), which checks it whole and loads its textures from an
// empty scratch archive; then every key is looked up with every source, as a model build asks for
// the layers and replacements of its effect key.
#include <cstdint>
#include <vector>

#include "engine/model/amet/Amet.h"
#include "engine/model/amet/AmetInt.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

extern "C" int QV_FUZZ_ENTRY(amet)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive())
        return 0;
    CFuzzInput in(data, size);
    ModelEffectTable* table = AmetGetTable(in.U8() & 1);
    const std::vector<uint8_t> bytes = in.Rest();
    const std::u16string path = FuzzWriteFile("effects.amet", bytes);
    if (!ModelEffectsInitialize(table, path.c_str()))
        return 0;
    // The keys and sources the file holds, and a key and a source next to each.
    CAmetParsed parsed;
    if (AmetParse(bytes.data(), uint32_t(bytes.size()), &parsed)) {
        for (uint32_t key : parsed.keys) {
            for (uint32_t probe : {key, key + 1}) {
                uint32_t keyIndex = 0;
                const AmetEffect* effect = AmetFindEffect(table, probe, &keyIndex);
                if (!effect)
                    continue;
                for (uint32_t id : parsed.sourceIds) {
                    uint32_t sourceIndex = 0;
                    if (AmetFindSourceId(table, id, &sourceIndex))
                        (void)AmetGetReplacement(table, keyIndex, sourceIndex);
                    (void)AmetFindSourceId(table, id + 1, &sourceIndex);
                }
                for (const std::u16string& source : parsed.sourcePaths) {
                    uint32_t sourceIndex = 0;
                    if (AmetFindSourcePath(table, source.c_str(), &sourceIndex))
                        (void)AmetGetReplacement(table, keyIndex, sourceIndex);
                }
            }
        }
    }
    for (uint32_t i = 0; i < AmetGetTextureCount(table); ++i)
        (void)AmetGetTexture(table, i);
    for (uint32_t i = 0; i < AmetGetColorCount(table); ++i)
        (void)AmetGetColorTexture(table, i);
    MdlTexFreeEffectTable(table);
    StubTakeCalls();
    return 0;
}
