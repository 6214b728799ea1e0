// Environment chunks: the input is a chunk body read with a list of three names. What imports is
// bound over a map's rectangle (no terrain, no water, no device), weighed at points across it and
// faded between every pair of its tags, then destroyed before the next input.
#include <cstdint>

#include "engine/map/environment/EnvInt.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

static const RectF s_envRect = {-6144, -6144, 6144, 6144};

extern "C" int QV_FUZZ_ENTRY(environment)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    static const char16_t s_names[] = u"ramp\0clouds\0sun\0";
    Environment* environment = EnvImport(uint32_t(size), data, s_names);
    if (!environment)
        return 0;
    EnvBind(environment, s_envRect, nullptr, nullptr);
    for (float y = -6000; y < 6144; y += 1500)
        for (float x = -6000; x < 6144; x += 1500) {
            float weight;
            for (const EnvEntry* entry : environment->envArray)
                if (EnvEntryWeight(x, y, *entry, &weight) && !(weight >= 0 && weight <= 1))
                    __builtin_trap();   // a weight is a share
        }
    TArray<uint32_t> tags;
    for (EnvTag* tag = environment->tags.Head(); tag; tag = environment->tags.Next(tag))
        tags.Add(tag->GetValue());
    for (uint32_t from : tags)
        for (uint32_t to : tags)
            EnvFade(environment, from, to, 1);
    EnvDestroy(environment);
    StubTakeCalls();   // the post-processing stand-in records its reset
    return 0;
}
