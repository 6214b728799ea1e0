#include "base/services/Version.h"

#include "base/rtl/Assert.h"

uint32_t DataConvertVersions(uint32_t bytes, const uint8_t* data, uint32_t fromVersion,
                             uint32_t toVersion, const FDataConvert* procs, void* context,
                             TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(bytes == 0 || data);
    // Two arrays take turns as the output so that each step reads what the one before wrote.
    TArray<uint8_t> temp(256);
    TArray<uint8_t>* outputs[2] = {out, &temp};
    const uint8_t* current = data;
    uint32_t currentBytes = bytes;
    const TArray<uint8_t>* holder = nullptr;   // the array current points into, if any
    uint32_t next = 0;
    uint32_t version = fromVersion;
    for (; version < toVersion; ++version) {
        TArray<uint8_t>* output = outputs[next];
        output->SetCount(0);
        if (!procs[version] || !procs[version](currentBytes, current, context, output))
            break;
        current = output->Ptr();
        currentBytes = output->Count();
        holder = output;
        next ^= 1;
    }
    if (holder != out) {   // no step ran, or the last one wrote into the temporary array
        out->SetCount(0);
        out->Append(current, currentBytes);
    }
    temp.Release();
    return version;
}
