// The mailed report: a plain mail dialogue with the error-report service over TCP, on a thread
// of its own while the crash window counts down.
//
// The dialogue's states, each entered when the previous state's reply has arrived (a pattern at
// the start of any line received, "?" matching any character):
//   0 greeting "2?? "  -> "helo <domain>"
//   1 "2?? "           -> "mail from:<sender>"
//   2 "2?? "           -> "rcpt to:<address>", once for each recipient, each awaiting its reply
//   3 "2?? "           -> "data"
//   4 "354 "           -> the headers, the report, the reply address, the notes, "."
//   5 "2?? "           -> "quit"; the report counts as sent once this state is reached
// The sender ends when the service closes the connection or refuses (a "4?? " or "5?? " line), a
// receive fails, it is stopped, or the time limit passes.
#include "base/os/win32/exe/errdump/Err.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/rtl/Bytes.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Lookup.h"
#include "platform/win32/Win32Socket.h"
#include "platform/win32/Win32Thread.h"

constexpr uint32_t ERR_MAIL_BUFFER_BYTES = 1460;
constexpr uint32_t ERR_MAIL_WAKE_MS = 100;   // how often a waiting sender looks at its stop flag
constexpr uint32_t ERR_MAIL_HOSTS = 8;
constexpr uint32_t ERR_MAIL_STATE_SENT = 5;

// At the end of the report area, so that a crashed process needs no allocation to send.
struct ErrMailSender {
    const char* report;
    uint32_t port;
    char host[128];
    char replyAddress[128];
    char subject[512];
    char notesBody[1554];   // "User notes:\r\n", 1536 bytes of notes, "\r\n" and the terminator
    std::atomic<bool> stop;
    Win32Thread* thread;   // null for a synchronous send
    uint32_t exitCode;     // a synchronous send's
};
static_assert(sizeof("User notes:\r\n\r\n") - 1 + ERR_MAIL_NOTES_BYTES + 1 <=
                  sizeof(ErrMailSender::notesBody),
              "the notes body holds the longest notes");

// Read only by a crashed process's sender; a half-written address is still a terminated one.
static char s_replyAddress[128] = "crash@quelvane.test";
static_assert(sizeof(ERR_MAIL_SENDER) <= sizeof(s_replyAddress));

void ErrReportSetAccountName(const char* name) {
    char copy[sizeof(s_replyAddress)];
    StrCopyA(copy, name ? name : "", sizeof copy);
    if (!copy[0])
        StrCopyA(copy, ERR_MAIL_SENDER, sizeof copy);
    memcpy(s_replyAddress, copy, sizeof copy);
}

namespace {

class CErrMailDialogue {
public:
    explicit CErrMailDialogue(ErrMailSender* sender)
        : m_sender(sender), m_deadline(Win32ClockGetMs() + ERR_MAIL_TIME_LIMIT_MS) {}
    ~CErrMailDialogue() {
        if (m_socket != WIN32_INVALID_SOCKET)
            Win32SocketClose(m_socket);
    }
    uint32_t Run();

private:
    bool Connect(uint32_t address);
    bool Wait(uint32_t want);
    bool SendText(const char* text) { return SendBytes(text, StrLenA(text)); }
    bool SendBytes(const char* data, uint32_t bytes);
    bool Receive();
    bool FindReply(const char* pattern);
    bool Act();

    ErrMailSender* m_sender;
    uint64_t m_deadline;
    Win32Socket m_socket = WIN32_INVALID_SOCKET;
    uint32_t m_state = 0;
    const char* m_recipient = ERR_MAIL_RECIPIENTS;
    char m_buffer[ERR_MAIL_BUFFER_BYTES];
    uint32_t m_used = 0;
};

}   // namespace

// Waits until the socket offers what is wanted, looking at the stop flag and the time limit
// every 100 ms.
bool CErrMailDialogue::Wait(uint32_t want) {
    for (;;) {
        if (m_sender->stop.load() || int64_t(m_deadline - Win32ClockGetMs()) <= 0)
            return false;
        Win32PollEntry entry = {m_socket, want, 0};
        bool woken = false;
        int ready = Win32SocketPoll(&entry, 1, nullptr, ERR_MAIL_WAKE_MS, &woken);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
}

bool CErrMailDialogue::Connect(uint32_t address) {
    m_socket = Win32SocketCreateTcp();
    if (m_socket == WIN32_INVALID_SOCKET)
        return false;
    uint8_t socketAddress[WIN32_SOCKADDR_BYTES] = {};
    BytesPutLe16(socketAddress, 2);
    BytesPutBe16(socketAddress + 2, uint16_t(m_sender->port));
    memcpy(socketAddress + 4, &address, 4);
    if (Win32SocketConnect(m_socket, socketAddress) == 0)
        return true;
    return Win32GetLastError() == WIN32_WSAEWOULDBLOCK && Wait(WIN32_POLL_OUT) &&
           Win32SocketPendingError(m_socket) == 0;
}

bool CErrMailDialogue::SendBytes(const char* data, uint32_t bytes) {
    while (bytes) {
        int32_t sent = Win32SocketSend(m_socket, data, bytes);
        if (sent < 0) {
            if (Win32GetLastError() != WIN32_WSAEWOULDBLOCK || !Wait(WIN32_POLL_OUT))
                return false;
            continue;
        }
        data += sent;
        bytes -= uint32_t(sent);
    }
    return true;
}

// More of the service's replies into the buffer. A full buffer without a match drops the lines
// already passed and keeps the unfinished one; a single line longer than the buffer ends the
// dialogue.
bool CErrMailDialogue::Receive() {
    if (m_used == ERR_MAIL_BUFFER_BYTES) {
        uint32_t keep = ERR_MAIL_BUFFER_BYTES;
        while (keep && m_buffer[keep - 1] != '\n')
            --keep;
        if (!keep)
            return false;
        memmove(m_buffer, m_buffer + keep, m_used - keep);
        m_used -= keep;
    }
    for (;;) {
        if (!Wait(WIN32_POLL_IN))
            return false;
        int32_t got =
            Win32SocketReceive(m_socket, m_buffer + m_used, ERR_MAIL_BUFFER_BYTES - m_used);
        if (got > 0) {
            m_used += uint32_t(got);
            return true;
        }
        if (got == 0 || Win32GetLastError() != WIN32_WSAEWOULDBLOCK)
            return false;
    }
}

// Looks for the pattern at the start of each line; a match drops the text up to its end.
bool CErrMailDialogue::FindReply(const char* pattern) {
    uint32_t length = StrLenA(pattern);
    for (uint32_t start = 0; start + length <= m_used;) {
        uint32_t i = 0;
        while (i < length && (pattern[i] == '?' || pattern[i] == m_buffer[start + i]))
            ++i;
        if (i == length) {
            memmove(m_buffer, m_buffer + start + length, m_used - start - length);
            m_used -= start + length;
            return true;
        }
        const void* newline = memchr(m_buffer + start, '\n', m_used - start);
        if (!newline)
            break;
        start = uint32_t(static_cast<const char*>(newline) - m_buffer) + 1;
    }
    return false;
}

bool CErrMailDialogue::Act() {
    const ErrMailSender& s = *m_sender;
    switch (m_state) {
        case 0:
            m_state = 1;
            return SendText("helo ") && SendText(ERR_MAIL_DOMAIN) && SendText("\r\n");
        case 1:
            m_state = 2;
            m_recipient = ERR_MAIL_RECIPIENTS;
            return SendText("mail from:<") && SendText(ERR_MAIL_SENDER) && SendText(">\r\n");
        case 2: {
            while (*m_recipient == ' ')
                ++m_recipient;
            const char* separator = StrChrA(m_recipient, ';');
            uint32_t length = separator ? uint32_t(separator - m_recipient) : StrLenA(m_recipient);
            bool sent =
                SendText("rcpt to:<") && SendBytes(m_recipient, length) && SendText(">\r\n");
            if (separator)
                m_recipient = separator + 1;
            else
                m_state = 3;
            return sent;
        }
        case 3:
            m_state = 4;
            return SendText("data\r\n");
        case 4:
            m_state = ERR_MAIL_STATE_SENT;
            return SendText("From: ") && SendText(ERR_MAIL_SENDER) && SendText(" <") &&
                   SendText(ERR_MAIL_SENDER) && SendText(">\r\nTo: ") &&
                   SendText(ERR_MAIL_RECIPIENTS) && SendText("\r\nSubject: ") &&
                   SendText(s.subject) &&
                   SendText("\r\nContent-Type: text/plain; charset=\"utf-8\"") &&
                   SendText("\r\n\r\n") && SendText(s.report) &&
                   SendText("\r\n*--> Email from <--*\r\n") && SendText(s.replyAddress) &&
                   SendText("\r\n\r\n") && SendText(s.notesBody) && SendText("\r\n.\r\n");
        default:
            return SendText("quit\r\n");
    }
}

uint32_t CErrMailDialogue::Run() {
    uint32_t addresses[ERR_MAIL_HOSTS];
    uint32_t count = 0;
    if (Win32LookupHost(m_sender->host, addresses, ERR_MAIL_HOSTS, &count) != 0 || !count)
        return 1;
    bool connected = false;
    for (uint32_t i = 0; i < count && !connected; ++i) {
        connected = Connect(addresses[i]);
        if (!connected && m_socket == WIN32_INVALID_SOCKET)
            return 1;   // no socket at all: no other address will do better
        if (!connected) {
            Win32SocketClose(m_socket);
            m_socket = WIN32_INVALID_SOCKET;
        }
    }
    if (!connected)
        return 1;
    // A service on a port of its own tells the report's dialogue from another client's by this.
    if (m_sender->port != 25 && !SendBytes("\x08", 1))
        return 1;
    for (;;) {
        if (FindReply(m_state == 4 ? "354 " : "2?? ")) {
            if (!Act())
                break;
            continue;
        }
        // A refusal will not turn into the awaited reply: waiting on would only use up the time.
        if (FindReply("4?? ") || FindReply("5?? "))
            break;
        if (!Receive())
            break;
    }
    return m_state == ERR_MAIL_STATE_SENT ? 0 : 1;
}

static uint32_t ErrMailThread(void* param) {
    auto* sender = static_cast<ErrMailSender*>(param);
    CErrMailDialogue dialogue(sender);
    return dialogue.Run();
}

ErrMailSender* ErrMailReport(const char* windowTitle, const char* service, const char* titleWord,
                             const char* file, int line, const char* notes, uint32_t areaBytes,
                             char* reportText, bool synchronous, bool includeReplyAddress) {
    const char* fileName = file ? file : "";
    if (const char* slash = StrRChrA(fileName, '\\'))
        fileName = slash + 1;
    uintptr_t end = uintptr_t(reportText) + areaBytes;
    uintptr_t at = (end - sizeof(ErrMailSender)) & ~uintptr_t(7);
    if (areaBytes < sizeof(ErrMailSender) + 8 || at <= uintptr_t(reportText))
        return nullptr;
    reportText[at - uintptr_t(reportText) - 1] = 0;
    auto* sender = new (reinterpret_cast<void*>(at)) ErrMailSender;
    sender->report = reportText;
    sender->stop.store(false);
    sender->thread = nullptr;
    sender->exitCode = 1;
    StrCopyA(sender->host, service ? service : "", sizeof sender->host);
    sender->port = 25;
    if (char* colon = const_cast<char*>(StrChrA(sender->host, ':'))) {
        *colon = 0;
        sender->port = StrToUnsignedA(colon + 1, nullptr, 0);
    }
    StrCopyA(sender->replyAddress, includeReplyAddress ? s_replyAddress : ERR_MAIL_SENDER,
             sizeof sender->replyAddress);
    bool hasNotes = notes && *notes;
    StrPrintfA(sender->subject, sizeof sender->subject, "Error:%s %s (%s:%u)%s", titleWord,
               windowTitle, fileName, unsigned(line), hasNotes ? " (notes)" : "");
    // Notes past their limit are cut on a character's boundary.
    char cut[ERR_MAIL_NOTES_BYTES + 1] = {};
    if (hasNotes) {
        StrCopyA(cut, notes, sizeof cut);
        // A continuation byte just past the cut: the character it belongs to goes whole.
        uint32_t length = StrLenA(cut);
        if (length == ERR_MAIL_NOTES_BYTES) {
            while (length && (uint8_t(notes[length]) & 0xC0) == 0x80)
                --length;
            cut[length] = 0;
        }
    }
    StrPrintfA(sender->notesBody, sizeof sender->notesBody, hasNotes ? "User notes:\r\n%s\r\n" : "",
               cut);
    if (synchronous) {
        sender->exitCode = ErrMailThread(sender);
        return sender;
    }
    sender->thread = Win32ThreadStart(ErrMailThread, sender, nullptr);
    if (!sender->thread) {
        sender->~ErrMailSender();
        return nullptr;
    }
    return sender;
}

bool ErrMailEnded(ErrMailSender* sender, uint32_t* exitCode) {
    if (sender->thread && !Win32ThreadWait(sender->thread, 0))
        return false;
    *exitCode = sender->thread ? Win32ThreadExitCode(sender->thread) : sender->exitCode;
    return true;
}

void ErrMailClose(ErrMailSender* sender) {
    if (!sender)
        return;
    sender->stop.store(true);
    if (sender->thread) {
        Win32ThreadWait(sender->thread, WIN32_WAIT_INFINITE);
        Win32ThreadClose(sender->thread);
        sender->thread = nullptr;
    }
    sender->~ErrMailSender();
}
