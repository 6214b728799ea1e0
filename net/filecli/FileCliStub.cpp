// Stand-in for the file-server client until it exists: records its calls.
#include "net/filecli/FileCli.h"

#include "platform/stub/Stub.h"

uint32_t FileCliGetPort() {
    StubRecord("FileCliGetPort");
    return 6112;
}
