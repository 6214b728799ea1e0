// base/services/Version.h: brings a stored record of bytes from an older version up to the
// current one through a chain of converters, one per version step. Any thread; no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// Turns data of version v into version v + 1, appending the result to out (emptied before the
// call). Nonzero on success.
using FDataConvert = int (*)(uint32_t bytes, const uint8_t* data, void* context,
                             TArray<uint8_t>* out);

// Runs procs[fromVersion] .. procs[toVersion - 1] in turn; procs holds toVersion entries, null
// where no converter exists. Returns the version reached: toVersion when every step ran, else the
// version whose converter is missing or failed. out holds the data of the version reached.
uint32_t DataConvertVersions(uint32_t bytes, const uint8_t* data, uint32_t fromVersion,
                             uint32_t toVersion, const FDataConvert* procs, void* context,
                             TArray<uint8_t>* out);
