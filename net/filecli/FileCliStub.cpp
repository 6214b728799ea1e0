// Stand-in for the file-server client until it exists: records its calls. The port is already
// the connection side's.
#include "net/filecli/FileCli.h"

#include "net/filecli/FcSrv.h"
#include "platform/stub/Stub.h"

uint32_t FileCliGetPort() {
    StubRecord("FileCliGetPort");
    return FcSrvGetPort();
}
