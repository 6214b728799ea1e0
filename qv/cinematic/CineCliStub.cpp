// Stand-in for the cinematics client: records its calls until it exists.
#include "qv/cinematic/CineCli.h"

#include "platform/stub/Stub.h"

void CineCliReset() {
    StubRecord("CineCliReset");
}
