// The dependency table as the file servers send it: loaded over the table of the last input (a
// newer table over an older one), then listed and expanded from every base id it names.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "net/filecli/FcDep.h"

extern "C" int QV_FUZZ_ENTRY(fcdep)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    static uint32_t s_loads = 0;
    if (++s_loads % 16 == 0)
        FcDepFree();   // now and then from an empty table
    uint32_t error = FcDepLoad(uint32_t(size), data);
    if (error == FCDEP_OK) {
        TArray<FcDepPair> pairs;
        FcDepParse(uint32_t(size), data, &pairs);   // a table that loads parses
    }
    TArray<FcDepPair> all;
    FcDepListAll(&all);
    // One work set serves every expansion, as it serves every call of one pass: making one
    // costs far more than the walk.
    static FcDepWorkSet* s_workSet = nullptr;
    for (bool noDependencies : {false, true}) {
        TArray<FcDepPair> list;
        for (const FcDepPair& pair : all)
            list.Add(FcDepPair{0, pair.baseId});
        FcDepExpand(&list, &s_workSet, noDependencies);
    }
    return 0;
}
