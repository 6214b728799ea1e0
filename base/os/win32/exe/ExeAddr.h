// base/os/win32/exe/ExeAddr.h: IPv4 socket addresses of the executive and asynchronous host-name
// lookups. Any thread; lookup procedures run on the "ExeLookup" thread with no executive lock
// held. The address array a lookup procedure receives lives only for that call.
#pragma once
#include <cstdint>

// {u16 family 2, u16 port in network order, u32 IPv4 address in network order, 16 zero bytes};
// the first 16 bytes are a Windows socket address. Compared and copied as a whole.
struct ExeAddr {
    uint16_t family;
    uint16_t port;      // network order
    uint32_t address;   // network order: the first octet is the lowest byte in memory
    uint8_t zero[16];
};
static_assert(sizeof(ExeAddr) == 24, "the socket address the socket and lookup calls pass");

constexpr uint16_t EXE_ADDR_FAMILY_INET = 2;

// Dotted IPv4 text ("a.b.c.d", missing low octets 0) with an optional ":port" (base from its
// prefix); leading white space is skipped. Fails (0) for an all-zero address, a port of 0 or
// above 65535, and anything else.
[[nodiscard]] int ExeAddrParse(ExeAddr* addr, const char16_t* text, uint32_t defaultPort);

enum : uint32_t {
    EXE_ADDR_FORMAT_ADDRESS = 0,     // "a.b.c.d"
    EXE_ADDR_FORMAT_WITH_PORT = 1,   // "a.b.c.d:port"
};
// Cut to chars - 1 and terminated; returns the characters written.
int ExeAddrToString(const ExeAddr* addr, char16_t* buffer, uint32_t chars, uint32_t format);

uint32_t ExeAddrGetPort(const ExeAddr* addr);   // host order
void ExeAddrSetPort(uint32_t port, ExeAddr* addr);
// -1, 0 or 1 by the address read as a u32 from memory, then the difference of the stored ports.
int ExeAddrCompare(const ExeAddr* a, const ExeAddr* b);
// Addresses equal, ports ignored.
bool ExeAddrEqual(const ExeAddr* a, const ExeAddr* b);

// ---- Host-name lookup ----
// Called once per lookup: count 0 and a null array when it failed or was cancelled.
using FExeAddrLookupProc = void (*)(uintptr_t userValue, const char16_t* name, uint32_t count,
                                    const ExeAddr* addrs);
// At most this many addresses are handed to a lookup procedure.
constexpr uint32_t EXE_ADDR_LOOKUP_MAX = 32;
// Name characters kept (with the terminator); a longer name is cut.
constexpr uint32_t EXE_ADDR_NAME_CHARS = 128;

// Looks name ("host" or "host:port"; a port in the name replaces defaultPort) up on the lookup
// thread; *cancelId receives an odd id for ExeAddrCancelLookup.
void ExeAddrLookup(uint32_t* cancelId, FExeAddrLookupProc lookupProc, const char16_t* name,
                   uint32_t defaultPort, uintptr_t userValue);
// Ends the pending lookups of lookupProc with that cancel id (0: all of them) as failed; their
// procedure is still called, on the lookup thread.
void ExeAddrCancelLookup(FExeAddrLookupProc lookupProc, uint32_t cancelId);
