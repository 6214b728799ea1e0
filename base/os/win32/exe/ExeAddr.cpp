// Socket addresses and the host-name lookups. One "ExeLookup" thread resolves the pending
// lookups one at a time in the order asked and calls their procedures.
//
// Invariants:
// 1. A lookup record is on the pending list from ExeAddrLookup until the lookup thread unlinks
//    it to complete it; only the lookup thread unlinks, and it completes every record it unlinks
//    exactly once, so every lookup's procedure is called once (also when cancelled or stopped).
// 2. A cancelled record completes as failed even when its resolution was already running: the
//    result is dropped when it comes back.
// 3. The pending list, the thread and the hold flag change only under the lookup lock, which is
//    never held while a lookup procedure or the resolver runs.
#include "base/os/win32/exe/ExeAddr.h"

#include <cstring>
#include <list>

#include "base/os/win32/OsStr.h"
#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Lookup.h"
#include "platform/win32/Win32Thread.h"

// ---- Addresses ----

static bool ExeAddrIsSpace(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

static bool ExeAddrIsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

static int ExeAddrDigit(char16_t ch, uint32_t base) {
    int value = -1;
    if (ExeAddrIsDigit(ch))
        value = ch - u'0';
    else if (ch >= u'a' && ch <= u'f')
        value = ch - u'a' + 10;
    else if (ch >= u'A' && ch <= u'F')
        value = ch - u'A' + 10;
    return value >= 0 && uint32_t(value) < base ? value : -1;
}

// A port number whose base comes from its prefix ("0x" hex, "0" octal). Returns false for no
// digits or a value above 65535; *end is the first character after it.
static bool ExeAddrReadPort(const char16_t* text, uint32_t* port, const char16_t** end) {
    uint32_t base = 10;
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && ExeAddrDigit(text[2], 16) >= 0) {
        base = 16;
        text += 2;
    } else if (text[0] == u'0') {
        base = 8;
    }
    uint32_t value = 0;
    const char16_t* p = text;
    for (int digit; (digit = ExeAddrDigit(*p, base)) >= 0; ++p) {
        value = value * base + uint32_t(digit);
        if (value > 0xFFFF)
            return false;
    }
    if (p == text)
        return false;
    *port = value;
    *end = p;
    return true;
}

static uint16_t ExeAddrSwap16(uint32_t value) {
    return uint16_t(((value & 0xFF) << 8) | ((value >> 8) & 0xFF));
}

int ExeAddrParse(ExeAddr* addr, const char16_t* text, uint32_t defaultPort) {
    ASSERT(addr);
    ASSERT(text);
    memset(addr, 0, sizeof(*addr));
    const char16_t* p = text;
    while (ExeAddrIsSpace(*p))
        ++p;
    uint8_t octets[4] = {};
    for (uint32_t index = 0;; ++index) {
        if (!ExeAddrIsDigit(*p))
            return 0;
        uint32_t value = 0;
        for (; ExeAddrIsDigit(*p); ++p) {
            value = value * 10 + uint32_t(*p - u'0');
            if (value > 255)
                return 0;
        }
        octets[index] = uint8_t(value);
        if (*p != u'.')
            break;
        if (index == 3)
            return 0;
        ++p;
    }
    uint32_t port = defaultPort;
    if (*p == u':') {
        const char16_t* end;
        if (!ExeAddrReadPort(p + 1, &port, &end))
            return 0;
        p = end;
    }
    if (*p && !ExeAddrIsSpace(*p))
        return 0;
    if (!(octets[0] | octets[1] | octets[2] | octets[3]) || !port || port > 0xFFFF)
        return 0;
    addr->family = EXE_ADDR_FAMILY_INET;
    ExeAddrSetPort(port, addr);
    memcpy(&addr->address, octets, 4);   // the most significant octet first, as on the wire
    return 1;
}

int ExeAddrToString(const ExeAddr* addr, char16_t* buffer, uint32_t chars, uint32_t format) {
    static const char16_t* const s_fmts[] = {u"%u.%u.%u.%u", u"%u.%u.%u.%u:%u"};
    if (format >= std::size(s_fmts))
        ErrAssertFailed("format < arrsize(s_fmts)", __FILE__, __LINE__);
    uint8_t octets[4];
    memcpy(octets, &addr->address, 4);
    return StrPrintf(buffer, chars, s_fmts[format], unsigned(octets[0]), unsigned(octets[1]),
                     unsigned(octets[2]), unsigned(octets[3]), unsigned(ExeAddrGetPort(addr)));
}

uint32_t ExeAddrGetPort(const ExeAddr* addr) {
    return ExeAddrSwap16(addr->port);
}

void ExeAddrSetPort(uint32_t port, ExeAddr* addr) {
    addr->port = ExeAddrSwap16(port);
}

int ExeAddrCompare(const ExeAddr* a, const ExeAddr* b) {
    if (a->address != b->address)
        return a->address < b->address ? -1 : 1;
    return int(a->port) - int(b->port);
}

bool ExeAddrEqual(const ExeAddr* a, const ExeAddr* b) {
    return a->address == b->address;
}

// ---- Lookups ----

namespace {
struct CExeLookup {
    uint32_t cancelId;
    FExeAddrLookupProc lookupProc;
    uint16_t port;
    bool failed;   // the name was unusable: completes as failed without asking
    bool cancelled;
    bool running;   // the resolver has it
    uintptr_t userValue;
    char16_t name[EXE_ADDR_NAME_CHARS];
    char ansiName[EXE_ADDR_NAME_CHARS];
};
}   // namespace

// Under ExeLookupLock(); never destroyed: the exit handler stops the thread after the
// destructors of function-local statics made later.
static std::mutex& ExeLookupLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
static std::list<CExeLookup*>& ExeLookupPending() {
    static auto* pending = new std::list<CExeLookup*>;
    return *pending;
}
static HExeThread s_lookupThread;
static Win32Event* s_lookupSignal;   // auto reset: the list, the hold or the stop changed
static bool s_lookupStop;
static bool s_lookupHold;
static uint32_t s_nextLookupCancelId = 1;

// ports: the host table's port for each address, 0 where the lookup's own stands.
static void ExeLookupComplete(CExeLookup* lookup, uint32_t count, const uint32_t* addresses,
                              const uint16_t* ports) {
    ExeAddr addrs[EXE_ADDR_LOOKUP_MAX];
    if (count > EXE_ADDR_LOOKUP_MAX)
        count = EXE_ADDR_LOOKUP_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        memset(&addrs[i], 0, sizeof(addrs[i]));
        addrs[i].family = EXE_ADDR_FAMILY_INET;
        addrs[i].port = ExeAddrSwap16(ports && ports[i] ? ports[i] : lookup->port);
        addrs[i].address = addresses[i];
    }
    lookup->lookupProc(lookup->userValue, lookup->name, count, count ? addrs : nullptr);
    delete lookup;
    ExePerfDecrement(IOPERF_LOOKUPS_PENDING);
}

static uint32_t ExeLookupThreadProc(void*) {
    std::unique_lock<std::mutex> lock(ExeLookupLock());
    std::list<CExeLookup*>& pending = ExeLookupPending();
    while (!s_lookupStop) {
        CExeLookup* next = nullptr;
        for (CExeLookup* lookup : pending) {
            if (lookup->cancelled || lookup->failed) {
                next = lookup;
                break;
            }
        }
        if (next) {
            pending.remove(next);
            lock.unlock();
            ExeLookupComplete(next, 0, nullptr, nullptr);
            lock.lock();
            continue;
        }
        if (!s_lookupHold && !pending.empty()) {
            next = pending.front();
            next->running = true;
            lock.unlock();
            uint32_t addresses[EXE_ADDR_LOOKUP_MAX];
            uint16_t ports[EXE_ADDR_LOOKUP_MAX];
            uint32_t count = 0;
            if (Win32LookupHost(next->ansiName, addresses, EXE_ADDR_LOOKUP_MAX, &count, ports))
                count = 0;
            lock.lock();
            pending.remove(next);
            if (next->cancelled)
                count = 0;
            lock.unlock();
            ExeLookupComplete(next, count, addresses, ports);
            lock.lock();
            continue;
        }
        Win32Event* signal = s_lookupSignal;
        lock.unlock();
        Win32EventWait(signal, WIN32_WAIT_INFINITE);
        lock.lock();
    }
    // Stopping: whatever is still pending fails, so that every caller hears back.
    while (!pending.empty()) {
        CExeLookup* lookup = pending.front();
        pending.pop_front();
        lock.unlock();
        ExeLookupComplete(lookup, 0, nullptr, nullptr);
        lock.lock();
    }
    return 0;
}

void ExeAddrLookup(uint32_t* cancelId, FExeAddrLookupProc lookupProc, const char16_t* name,
                   uint32_t defaultPort, uintptr_t userValue) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeLazyStart();
    ExePerfIncrement(IOPERF_LOOKUPS_PENDING);
    ExePerfIncrement(IOPERF_LOOKUPS_STARTED);

    auto* lookup = new CExeLookup{};
    lookup->lookupProc = lookupProc;
    lookup->userValue = userValue;
    StrCopy(lookup->name, name, EXE_ADDR_NAME_CHARS);
    OsWideToAnsi(lookup->ansiName, name, EXE_ADDR_NAME_CHARS);
    // A port in the name replaces the default; one that does not fit a port fails the lookup
    // rather than being cut to 16 bits.
    uint32_t port = defaultPort;
    if (char* colon = strchr(lookup->ansiName, ':')) {
        *colon = 0;
        char16_t portText[EXE_ADDR_NAME_CHARS];
        OsAnsiToWide(portText, colon + 1, EXE_ADDR_NAME_CHARS);
        uint32_t named;
        const char16_t* end;
        if (ExeAddrReadPort(portText, &named, &end)) {
            if (named)
                port = named;
        } else if (ExeAddrIsDigit(portText[0])) {
            lookup->failed = true;
        }
    }
    if (port > 0xFFFF)
        lookup->failed = true;
    lookup->port = uint16_t(port);

    std::lock_guard<std::mutex> guard(ExeLookupLock());
    if (!s_lookupThread) {
        if (!s_lookupSignal)
            s_lookupSignal = Win32EventCreate(false, false);
        if (!s_lookupSignal)
            ExeFatal("CreateEvent %#x", 0u);
        s_lookupStop = false;
        s_lookupThread = ExeThreadCreate(ExeLookupThreadProc, nullptr, u"ExeLookup");
    }
    ExeLookupPending().push_back(lookup);
    s_nextLookupCancelId += 2;
    if (!(s_nextLookupCancelId & 1))
        ErrAssertFailed("s_nextLookupCancelId & 1", __FILE__, __LINE__);
    lookup->cancelId = s_nextLookupCancelId;
    if (cancelId)
        *cancelId = lookup->cancelId;
    Win32EventSet(s_lookupSignal);
}

void ExeAddrCancelLookup(FExeAddrLookupProc lookupProc, uint32_t cancelId) {
    std::lock_guard<std::mutex> guard(ExeLookupLock());
    bool any = false;
    for (CExeLookup* lookup : ExeLookupPending()) {
        if (lookup->lookupProc != lookupProc || (cancelId && lookup->cancelId != cancelId))
            continue;
        lookup->cancelled = true;
        any = true;
    }
    if (any && s_lookupSignal)
        Win32EventSet(s_lookupSignal);
}

void ExeAddrSetLookupHold(bool hold) {
    std::lock_guard<std::mutex> guard(ExeLookupLock());
    s_lookupHold = hold;
    if (s_lookupSignal)
        Win32EventSet(s_lookupSignal);
}

void ExeAddrLookupStop(uint32_t ms) {
    HExeThread thread;
    {
        std::lock_guard<std::mutex> guard(ExeLookupLock());
        thread = s_lookupThread;
        if (!thread)
            return;
        s_lookupStop = true;
        Win32EventSet(s_lookupSignal);
    }
    bool ended = Win32ThreadWait(thread, ms);
    Win32ThreadClose(thread);
    std::lock_guard<std::mutex> guard(ExeLookupLock());
    s_lookupThread = nullptr;
    // A thread stuck in the resolver still waits on the event: leave it to it.
    if (ended) {
        Win32EventClose(s_lookupSignal);
        s_lookupSignal = nullptr;
    }
}
