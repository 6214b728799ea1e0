// Stand-in for the path maps' display: it draws nothing and records its calls.
#include "engine/map/path/PathInt.h"
#include "platform/stub/Stub.h"

void PathAddDisplayModel(PathState* path, TArray<HHandle>* models) {
    StubRecordf("PathAddDisplayModel", "%u", models->Count());
}

void PathToggleDisplay(PathState* path, const char16_t* texture) {
    StubRecordf("PathToggleDisplay", "%s", StubText(texture).c_str());
}
