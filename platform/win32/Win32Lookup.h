// platform/win32/Win32Lookup.h: host-name resolution of the stand-in (blocking; any thread).
// Before asking the system the installation's host table is consulted: the variable QV_HOSTS
// ("name=a.b.c.d;name2=a.b.c.d") and then the file "hosts.ini" beside the program (lines
// "name = a.b.c.d"; ';' or '#' start a comment). Names compare without regard to ASCII case. An
// entry "name = a.b.c.d:port" also gives the port, which replaces the one the caller asked for:
// one machine then stands in for several servers that listen on well-known ports.
#pragma once
#include <cstdint>

// Fills addresses (IPv4, each u32 as it lies on the wire) with up to maxCount addresses of name
// and sets *count. Returns 0, or a Windows Sockets error (WIN32_WSAHOST_NOT_FOUND when the name
// is unknown or malformed). ports, when given, receives one port per address: the host table's,
// or 0 where the caller's stands.
uint32_t Win32LookupHost(const char* name, uint32_t* addresses, uint32_t maxCount, uint32_t* count,
                         uint16_t* ports = nullptr);

// Parses strict dotted IPv4 text "a.b.c.d" into a wire-order u32; false otherwise.
[[nodiscard]] bool Win32LookupParseIpv4(const char* text, uint32_t* address);

// Test hook: the host file to read in place of the one beside the program (a Linux path); null
// restores it.
void Win32LookupSetHostFile(const char* posixPath);
