// base/services/DnsName.h: host names of the program's servers (the authentication server and
// the numbered file servers) from a prefix, a server number and one of two base domains.
// Any thread; no state.
#pragma once
#include <cstdint>

enum : uint32_t {
    DNS_NAME_FLAG_ROOTED = 1,        // end with "." (a fully qualified name)
    DNS_NAME_FLAG_WITH_NUMBER = 2,   // always write the number part, even for number 1
    DNS_BASE_COUNT = 2,
};

// prefix + index + ("." number unless number is 1 and the flag is clear) + "." + base domain
// (+ "." when rooted). The number keeps at most two digits. Returns the characters written.
uint32_t DnsNameFormat(uint32_t dnsBase, const char16_t* prefix, uint32_t index, uint32_t number,
                       uint32_t chars, char16_t* dest, uint32_t flags);
// The base domain of index 0 or 1.
const char* DnsNameGetBase(uint32_t dnsBase);
