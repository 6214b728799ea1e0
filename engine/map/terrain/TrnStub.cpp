// Stand-in for the terrain module: records its calls until the real one exists.
#include "engine/map/terrain/Trn.h"

#include "platform/stub/Stub.h"

void TrnTablesBuild1() {
    StubRecord("TrnTablesBuild1");
}

void TrnTablesBuild2() {
    StubRecord("TrnTablesBuild2");
}

void TrnTablesBuild3() {
    StubRecord("TrnTablesBuild3");
}
