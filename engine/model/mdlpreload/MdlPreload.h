// engine/model/mdlpreload/MdlPreload.h: loading model files ahead of use. Not built yet: the
// stand-in (PreloadStub.cpp) records the requests and reports every file ready, as a model made
// from it loads the file at once. Main context thread.
#pragma once
#include <cstdint>

// Non-zero when the file is ready; otherwise it starts loading it.
uint32_t ModelPreload(const char16_t* fileName);
// Drops every preload entry (the shut-down flush).
void ModelPreloadFlush();
