// The file client's port as the game client's network layer reads it: the port of the server the
// connection side chose last.
#include "net/filecli/FcSrv.h"
#include "net/filecli/FileCli.h"

uint32_t FileCliGetPort() {
    return FcSrvGetPort();
}
