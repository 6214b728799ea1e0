// Stand-in for appearance composition: records its calls until the real one exists.
#include "qv/composite/Cps.h"

#include "platform/stub/Stub.h"

void CpsDataInit() {
    StubRecord("CpsDataInit");
}

void CpsReleaseAll() {
    StubRecord("CpsReleaseAll");
}
