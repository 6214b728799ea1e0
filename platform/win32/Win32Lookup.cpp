/*
 * Resolves a host name to IPv4 addresses, first from a hand-kept table and then through
 * getaddrinfo. Win32LookupHost bundles the caller's output pointers in a CLookupAnswer, which the
 * table code hands down to the entry parser; that parser appends through the shared count. One
 * table match ends the lookup, so the two sources never mix in one answer. The only state kept
 * between calls is the host file override under its mutex; the file is read afresh whenever it is
 * consulted, so edits to it need no restart.
 */
#include "platform/win32/Win32Lookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win32/Win32Socket.h"

static std::mutex s_hostFileLock;
static std::string s_hostFile;   // under s_hostFileLock; empty: beside the program

void Win32LookupSetHostFile(const char* posixPath) {
    std::lock_guard<std::mutex> guard(s_hostFileLock);
    s_hostFile = posixPath ? posixPath : "";
}

bool Win32LookupParseIpv4(const char* text, uint32_t* address) {
    in_addr parsed;
    if (inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    *address = parsed.s_addr;
    return true;
}

static bool Win32LookupIsSpace(char ch) {
    // The range from tab to carriage return lets a file with CRLF line ends parse too.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

static std::string Win32LookupTrim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && Win32LookupIsSpace(text[begin]))
        ++begin;
    while (end > begin && Win32LookupIsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

static bool Win32LookupSameName(const std::string& a, const char* b) {
    if (a.size() != strlen(b))
        return false;
    // The sizes are equal here, so b[i] stays inside the string.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The decimal port after an entry's address: 1 to 65535, digits only.
static bool Win32LookupParsePort(const std::string& text, uint16_t* port) {
    // Five digits at most keep strtoul from overflowing: "99999" passes here and fails the range
    // check below.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 0xFFFF)
        return false;
    *port = uint16_t(value);
    return true;
}

// Where the answers of one lookup go.
struct CLookupAnswer {
    uint32_t* addresses;
    uint16_t* ports;   // null: the caller keeps its own port
    uint32_t maxCount;
    // Doubles as the next free index of both arrays, so it must be zero before the first entry is
    // read.
    uint32_t* count;
};

// One "name = address[:port]" entry; adds the address when it names the host. Entries that do not
// parse are skipped: the table is hand-written.
static void Win32LookupEntry(const std::string& entry, const char* name, const CLookupAnswer& out) {
    size_t equals = entry.find('=');
    // The capacity check here is what keeps the writes below inside the caller's arrays; earlier
    // entries win.
    if (equals == std::string::npos || *out.count >= out.maxCount)
        return;
    if (!Win32LookupSameName(Win32LookupTrim(entry.substr(0, equals)), name))
        return;
    std::string value = Win32LookupTrim(entry.substr(equals + 1));
    uint16_t port = 0;
    if (size_t colon = value.find(':'); colon != std::string::npos) {
        if (!Win32LookupParsePort(value.substr(colon + 1), &port))
            return;
        value.resize(colon);
    }
    uint32_t address;
    if (!Win32LookupParseIpv4(value.c_str(), &address))
        return;
    // Written before the count moves on, so port and address share an index.
    if (out.ports)
        out.ports[*out.count] = port;
    out.addresses[(*out.count)++] = address;
}

static std::string Win32LookupHostFilePath() {
    {
        std::lock_guard<std::mutex> guard(s_hostFileLock);
        if (!s_hostFile.empty())
            return s_hostFile;
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {};
    // readlink adds no terminator, so the length bounds the string.
    std::string path(self, size_t(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1) + "hosts.ini";
}

static void Win32LookupHostTable(const char* name, const CLookupAnswer& out) {
    uint32_t* count = out.count;
    if (const char* env = getenv("QV_HOSTS")) {
        std::string all(env);
        for (size_t begin = 0; begin <= all.size();) {
            size_t end = all.find(';', begin);
            if (end == std::string::npos)
                end = all.size();
            Win32LookupEntry(all.substr(begin, end - begin), name, out);
            begin = end + 1;
        }
        // A match in the variable hides the file; a variable without this name falls through to
        // it.
        if (*count)
            return;
    }
    std::string path = Win32LookupHostFilePath();
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "r");
    if (!file)
        return;
    std::string line;
    for (int ch; (ch = fgetc(file)) != EOF;) {
        if (ch != '\n') {
            if (line.size() < 1024)   // longer lines are no entry of ours: cut harmlessly
                line += char(ch);
            continue;
        }
        // Without a comment mark the search gives npos and substr keeps the whole line.
        line = line.substr(0, line.find_first_of(";#"));
        Win32LookupEntry(line, name, out);
        line.clear();
    }
    // Handles a last line with no newline; an empty rest has no '=' and is ignored.
    line = line.substr(0, line.find_first_of(";#"));
    Win32LookupEntry(line, name, out);
    fclose(file);
}

uint32_t Win32LookupHost(const char* name, uint32_t* addresses, uint32_t maxCount, uint32_t* count,
                         uint16_t* ports) {
    *count = 0;
    if (!name || !*name || !maxCount)
        return WIN32_WSAHOST_NOT_FOUND;
    Win32LookupHostTable(name, CLookupAnswer{addresses, ports, maxCount, count});
    if (*count)
        return 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result) {
        switch (result) {
            case EAI_AGAIN:
                return WIN32_WSATRY_AGAIN;
            case EAI_FAIL:
                return WIN32_WSANO_RECOVERY;
            case EAI_MEMORY:
                return WIN32_WSAENOBUFS;
            default:
                return WIN32_WSAHOST_NOT_FOUND;
        }
    }
    for (addrinfo* entry = found; entry && *count < maxCount; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (ports)
            ports[*count] = 0;
        addresses[(*count)++] = in->sin_addr.s_addr;
    }
    freeaddrinfo(found);
    // The name resolved but gave no usable IPv4 address.
    if (!*count)
        return WIN32_WSANO_DATA;
    return 0;
}
