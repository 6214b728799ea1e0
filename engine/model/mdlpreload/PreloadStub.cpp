// Stand-in for the model preloader: nothing is read ahead, so nothing waits.
#include "engine/model/mdlpreload/MdlPreload.h"

#include "platform/stub/Stub.h"

uint32_t ModelPreload(const char16_t* fileName) {
    StubRecordf("ModelPreload", "%s", StubText(fileName).c_str());
    return 1;
}

void ModelPreloadFlush() {
    StubRecord("ModelPreloadFlush");
}
