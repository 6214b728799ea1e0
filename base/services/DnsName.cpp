#include "base/services/DnsName.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"

// The live service's domain and the test service's.
static const char* const s_dnsBaseNames[] = {"quelvane.test", "quelvane-beta.test"};
static_assert(std::size(s_dnsBaseNames) == DNS_BASE_COUNT);

uint32_t DnsNameFormat(uint32_t dnsBase, const char16_t* prefix, uint32_t index, uint32_t number,
                       uint32_t chars, char16_t* dest, uint32_t flags) {
    ASSERT(dnsBase < std::size(s_dnsBaseNames));
    ASSERT(prefix);
    ASSERT(dest || !chars);
    // Four characters: the dot and at most two digits survive, as the names have always had.
    char16_t numberPart[4] = {};
    if (number != 1 || (flags & DNS_NAME_FLAG_WITH_NUMBER))
        StrPrintf(numberPart, std::size(numberPart), u".%u", number);
    const char16_t* suffix = (flags & DNS_NAME_FLAG_ROOTED) ? u"." : u"";
    return uint32_t(StrPrintf(dest, chars, u"%s%u%s.%S%s", prefix, index, numberPart,
                              s_dnsBaseNames[dnsBase], suffix));
}

const char* DnsNameGetBase(uint32_t dnsBase) {
    ASSERT(dnsBase < std::size(s_dnsBaseNames));
    return s_dnsBaseNames[dnsBase];
}
