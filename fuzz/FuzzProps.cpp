// Props chunks: the input's first byte picks the form. 0: a Stripped chunk, bloated (its models
// are missing, so no outlines) and its Bloated result read with the path data kept; else a
// Bloated chunk read as a map opens it. Names: two models and a texture.
#include <cstdint>

#include "engine/map/props/PropsInt.h"
#include "fuzz/FuzzUtil.h"

static const RectF s_propsRect = {-6144, -6144, 6144, 6144};

static void FuzzPropsUse(Props* props) {
    if (!props)
        return;
    for (uint32_t i = 0; i < PropsGetCount(props); ++i)
        if (PropsFindById(props, i) >= int32_t(PropsGetCount(props)))
            __builtin_trap();   // an id names an existing prop
    TArray<PropSightRecord> sight;
    PropsGetSightRecords(props, &sight);
    PropsDestroy(props);
}

extern "C" int QV_FUZZ_ENTRY(props)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    static const char16_t s_names[] = u"tree\0hut\0wall.tex\0";
    if (size < 2)
        return 0;
    const uint32_t bytes = uint32_t(size - 1);
    if (data[0] == 0) {
        TArray<uint8_t> bloated;
        if (PropsBloat(bytes, data + 1, s_names, nullptr, &bloated))
            FuzzPropsUse(PropsImport(s_propsRect, bloated.Count(), bloated.Ptr(), s_names, 1));
    } else {
        FuzzPropsUse(PropsImport(s_propsRect, bytes, data + 1, s_names, 0));
    }
    return 0;
}
