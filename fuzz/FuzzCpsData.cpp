// The composite data file (the catalogue of character pieces): the input is a whole file. It is
// parsed, then asked as character creation and the manifests ask it: the choices of every type,
// set and profession, every record's type and files, and the files of every composite.
#include <cstdint>

#include "fuzz/FuzzUtil.h"
#include "qv/composite/CpsData.h"

extern "C" int QV_FUZZ_ENTRY(cpsdata)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (!CpsDataParse(data, uint32_t(size)))
        return 0;
    for (uint32_t type = 0; type < CPS_DATA_TYPES; ++type)
        for (uint32_t set = 0; set < 4; ++set)
            for (uint32_t profession = 0; profession < CPS_DATA_PROFESSIONS; ++profession) {
                uint32_t count = 0;
                const uint16_t* choices = CpsDataGetChoices(type, set, profession, &count);
                for (uint32_t i = 0; i < count; ++i) {
                    (void)CpsGetType(choices[i]);
                    (void)CpsIdMatches(choices[i], profession, type);
                }
            }
    uint32_t records = 0;
    (void)CpsDataGetItems(&records);
    TArray<uint32_t> ids;
    // One id past the records as well: data and servers name such ids.
    for (uint32_t id = 0; id <= records && id < 0x10000; ++id) {
        (void)CpsDataFindItem(id);
        (void)CpsIdIsItem(id);
        ids.Add(id);
    }
    TArray<uint32_t> files;
    CpsGetManifestFiles(ids.Ptr(), ids.Count(), &files);
    files.SetCountLower(0);
    CpsGetAllFiles(&files);
    for (uint32_t i = 0; i < files.Count() && i < 64; ++i) {
        char16_t path[CPS_FILE_PATH_LENGTH];
        CpsDataGetFilePath(files[i], path, CPS_FILE_PATH_LENGTH);
    }
    CpsDataFree();
    return 0;
}
