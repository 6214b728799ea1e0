// Stand-in for the game view: records its calls until the real one exists.
#include "qv/ui/game/Gm.h"

#include "platform/stub/Stub.h"

void GmCamConstruct() {
    StubRecord("GmCamConstruct");
}

void GmContextCreate() {
    StubRecord("GmContextCreate");
}

void GmContextDestroy() {
    StubRecord("GmContextDestroy");
}

void GmContextUpdate() {
    StubRecord("GmContextUpdate");
}

void GmCamSetFov(float fov) {
    StubRecordf("GmCamSetFov", "%g", double(fov));
}

void GmCamSetRotationSpeed(float speed) {
    StubRecordf("GmCamSetRotationSpeed", "%g", double(speed));
}
