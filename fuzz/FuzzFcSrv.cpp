// The file-server messages: a client connected to a loopback server that has sent its hello
// and been asked for one file, then fed the rest of the server's stream from the input,
// {u8 piece size, stream}, in pieces of that size.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/rtl/Mem.h"
#include "fuzz/FuzzFcShared.h"
#include "fuzz/FuzzUtil.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FcSrv.h"
#include "net/filecli/srv/FcServer.h"

static void FuzzOnServer(uint32_t programFileId, uint32_t depFileId, uint32_t helloWord) {}
static int FuzzOnFileData(uint32_t fileId, uint32_t crc, uint32_t outputBytes,
                          uint32_t compressedBytes, void* data) {
    MemFree(data);
    return fileId == FUZZ_FCSRV_FILE_ID;
}
static void FuzzOnCancelAck(uint32_t fileId) {}

extern "C" int QV_FUZZ_ENTRY(fcsrv)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t piece = in.U8() + 1u;
    std::vector<uint8_t> stream = in.Rest();

    static const FcSrvClientProcs procs = {FuzzOnServer, FuzzOnFileData, FuzzOnCancelAck};
    FcSrvSetClient(&procs);
    {
        CFcLoopbackNet net;
        CFcServer* server = net.AddServer(FUZZ_FCSRV_IPV4, FCSRV_PORT_MAIN);
        server->SetHello(0x2001, 0x3001, 0, 0x55);
        net.SetLookup(0, {FUZZ_FCSRV_IPV4});
        FcSrvInit(0);
        net.Pump();
        FcServerConn* conn = server->Last();
        // From here on only the input speaks for the server.
        server->m_output = [](FcServerConn*, const uint8_t*, uint32_t) {};
        const FcSrvRequest request = {FUZZ_FCSRV_FILE_ID, 0};
        FcSrvSendRequests(1, &request);
        net.Pump();
        for (size_t pos = 0; conn && pos < stream.size(); pos += piece) {
            uint32_t bytes = uint32_t(std::min<size_t>(piece, stream.size() - pos));
            net.Deliver(conn, stream.data() + pos, bytes);
            net.Pump();
        }
        FcSrvShutdown();
    }
    FcSrvSetClient(nullptr);
    return 0;
}
