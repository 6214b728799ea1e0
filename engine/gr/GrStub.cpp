// Stand-ins for the renderer's calls that it does not offer yet: each records its call.
#include "engine/gr/GrFont.h"

#include "platform/stub/Stub.h"

void GrFontFlushCaches() {
    StubRecord("GrFontFlushCaches");
}
