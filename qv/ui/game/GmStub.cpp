// Stand-in for the game view: records its calls until the real one exists.
#include "qv/ui/game/Gm.h"

#include "platform/stub/Stub.h"

void GmCamConstruct() {
    StubRecord("GmCamConstruct");
}
