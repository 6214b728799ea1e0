// net/diaglib/Diag.h: the network diagnostic of the start-up's "diag" mode. Entry thread; the
// targets may be read from any thread.
#pragma once
#include <cstdint>

// The diagnostic log's file name ("NetworkDiag.log"), cut to chars - 1 and terminated.
void DiagGetLogFileName(char16_t* dest, uint32_t chars);
// Runs the diagnostic dialog and writes its log to path; returns the dialog's result.
int DiagRun(const char16_t* path);

constexpr uint32_t DIAG_CONNECT_SERVERS = 4;

// The hosts and commands the tests use. The host names are of the reserved test domain: an
// installation's host table (and the development realm's) says where they lead.
struct DiagTargets {
    const char* externalAddress;                 // the web service that answers with our address
    const char* servers[DIAG_CONNECT_SERVERS];   // connected to on ports 6112 and 80
    const char* trace;                           // the route-trace target
    const char* adapterCommand;                  // the adapter settings
    const char* connectionCommand;               // the connection list
    const char* traceCommand;                    // the route trace, followed by each address
};
const DiagTargets& DiagGetTargets();
