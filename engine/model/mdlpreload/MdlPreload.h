// engine/model/mdlpreload/MdlPreload.h: loading model files ahead of use. A request opens the
// file's expanded stream for an asynchronous read and, once its data are there, makes a model of
// it that keeps the file's geometry and skeleton cached; the caller polls until the file is ready.
// At most 32 ready files are remembered beyond the pending ones. Main context thread.
#pragma once
#include <cstdint>

// Non-zero when the file is ready (or nothing can be read ahead for it); otherwise it starts or
// advances loading it and moves it to the young end of the remembered files.
uint32_t ModelPreload(const char16_t* fileName);
// Once per frame (from ModelFrameStep): finishes the pending files whose data arrived and forgets
// the least recently requested ready ones beyond 32.
void ModelPreloadStep();
// Drops every preload entry (the shut-down flush).
void ModelPreloadFlush();
