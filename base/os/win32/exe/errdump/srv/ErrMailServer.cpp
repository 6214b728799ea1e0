/*
 * Plays the receiving side of SMTP: one thread accepts connections, serves them one after another,
 * answers commands with fixed replies and keeps the raw bytes and the parsed mails. A script,
 * copied when a connection is accepted, can make it close at once, stay silent, refuse one reply
 * or split its replies. Start opens the listener before the thread runs, and Stop joins the thread
 * before closing it. The getters copy the shared results under one lock, so they may be called
 * while the thread works. The stop flag is never cleared, so one object serves one Start.
 */
#include "base/os/win32/exe/errdump/srv/ErrMailServer.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Socket.h"

// What one connection may send: a command line, and a mail (the crash report's area is 512 KiB).
constexpr size_t MAIL_LINE_LIMIT = 1024;
// 1 MiB, twice the report area, which leaves room for headers and notes.
constexpr size_t MAIL_DATA_LIMIT = 1u << 20;
// What the sink keeps for Transcript and Mails: a long-running sink drops the oldest.
constexpr size_t MAIL_TRANSCRIPT_LIMIT = 4u << 20;
constexpr size_t MAIL_KEPT = 16;
// A connection that stays silent this long is dropped.
constexpr uint32_t MAIL_IDLE_MS = 60000;
// Also bounds how long an idle thread takes to notice Stop, and is the step in which silence is
// counted: 600 empty polls reach MAIL_IDLE_MS.
constexpr uint32_t MAIL_POLL_MS = 100;

struct CErrMailServer::Impl {
    mutable std::mutex lock;   // guards everything below but the thread and the sockets
    ErrMailScript script;
    FMail onMail;
    std::string transcript;
    std::vector<ErrMailReceived> mails;
    uint32_t connections = 0;

    // Written before the thread starts and after it is joined, so the thread reads it without the
    // lock.
    Win32Socket listener = WIN32_INVALID_SOCKET;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run();
    void Serve(Win32Socket socket, const ErrMailScript& script);
};

CErrMailServer::CErrMailServer() : m_impl(std::make_unique<Impl>()) {}

// Destroying a std::thread that is still joinable would terminate the process.
CErrMailServer::~CErrMailServer() {
    Stop();
}

// The listen call gets the port by address, and Port returns the value it left there. On failure
// no thread starts and Stop has nothing to undo.
bool CErrMailServer::Start(uint32_t address, uint16_t port) {
    m_impl->listener = Win32SocketListenAt(address, &port, 8);
    if (m_impl->listener == WIN32_INVALID_SOCKET)
        return false;
    m_impl->port = port;
    m_impl->thread = std::thread([this] { m_impl->Run(); });
    return true;
}

uint16_t CErrMailServer::Port() const {
    return m_impl->port;
}

void CErrMailServer::SetScript(const ErrMailScript& script) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->script = script;
}

// The handler runs on the server's thread, without the lock, so it may call Mails or Transcript.
// It must not call Stop, which would join the thread it runs on.
void CErrMailServer::SetOnMail(FMail onMail) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->onMail = std::move(onMail);
}

// The join comes before the close, so the thread never polls a closed listener. A second call does
// nothing more, which lets the destructor follow an explicit Stop.
void CErrMailServer::Stop() {
    m_impl->stop.store(true);
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    if (m_impl->listener != WIN32_INVALID_SOCKET)
        Win32SocketClose(m_impl->listener);
    m_impl->listener = WIN32_INVALID_SOCKET;
}

std::string CErrMailServer::Transcript() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->transcript;
}

std::vector<ErrMailReceived> CErrMailServer::Mails() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->mails;
}

uint32_t CErrMailServer::Connections() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->connections;
}

// Waits up to MAIL_POLL_MS for what is wanted; false on a failure.
static bool MailWait(Win32Socket socket, uint32_t want, bool* ready) {
    // A timeout is no failure: it returns true with ready false, so callers must look at both.
    Win32PollEntry entry = {socket, want, 0};
    bool woken = false;
    int result = Win32SocketPoll(&entry, 1, nullptr, MAIL_POLL_MS, &woken);
    *ready = result > 0;
    return result >= 0;
}

void CErrMailServer::Impl::Run() {
    while (!stop.load()) {
        bool ready = false;
        if (!MailWait(listener, WIN32_POLL_IN, &ready) || !ready)
            continue;
        Win32Socket socket = Win32SocketAccept(listener);
        if (socket == WIN32_INVALID_SOCKET)
            continue;
        // A copy, so Serve reads it without the lock and a SetScript during a connection counts
        // from the next one.
        ErrMailScript current;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Counted before the script is applied, so connections closed at once are included.
            ++connections;
            current = script;
        }
        if (!current.closeAtOnce)
            Serve(socket, current);
        Win32SocketClose(socket);
    }
}

// The socket may take only part of the data, or none for now: the loop moves on by what was sent
// and waits for room on would-block. Zero bytes succeed at once, as with an empty prelude.
static bool MailSendAll(Win32Socket socket, const char* data, size_t bytes) {
    while (bytes) {
        int32_t sent = Win32SocketSend(socket, data, uint32_t(bytes));
        if (sent < 0) {
            bool ready = false;
            if (Win32GetLastError() != WIN32_WSAEWOULDBLOCK ||
                !MailWait(socket, WIN32_POLL_OUT, &ready))
                return false;
            continue;
        }
        data += sent;
        bytes -= size_t(sent);
    }
    return true;
}

// The text between the first '<' and the next '>' of an argument; the argument itself without
// brackets.
static std::string MailAddressOf(const std::string& argument) {
    // " <x> SIZE=5" gives "x". The search for '>' starts at the '<', so a stray '>' before it does
    // not matter.
    size_t open = argument.find('<');
    size_t close = open == std::string::npos ? std::string::npos : argument.find('>', open);
    if (close == std::string::npos)
        return argument;
    return argument.substr(open + 1, close - open - 1);
}

static bool MailStartsWithI(const std::string& line, const char* prefix) {
    size_t length = strlen(prefix);
    return line.size() >= length && !strncasecmp(line.c_str(), prefix, length);
}

void CErrMailServer::Impl::Serve(Win32Socket socket, const ErrMailScript& current) {
    uint32_t replies = 0;
    auto reply = [&](const char* text) {
        // Replies count from 0 with the greeting: rejectReply 2 refuses the one after the greeting
        // and the HELO answer. Only the text sent changes; the parsing goes on as for the normal
        // reply.
        const char* sent = replies++ == current.rejectReply ? "554 refused\r\n" : text;
        size_t bytes = strlen(sent);
        if (!current.splitReplies)
            return MailSendAll(socket, sent, bytes);
        // Two sends with a pause between them, so the client sees them in two receives.
        if (!MailSendAll(socket, sent, 2))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return MailSendAll(socket, sent + 2, bytes - 2);
    };
    if (!current.silent) {
        // The prelude bypasses reply, so it is neither counted, refused nor split.
        if (!MailSendAll(socket, current.prelude.data(), current.prelude.size()) ||
            !reply("220 quelvane.test ready\r\n"))
            return;
    }
    ErrMailReceived mail;
    // Bytes received but not yet used. A receive may end inside a line or hold several commands,
    // so parsing works on this and not on the buffer.
    std::string pending;
    bool first = true;
    bool inData = false;
    uint32_t idleMs = 0;
    // What a client sent before it went is read before a stop is heeded, so the transcript holds
    // it whole.
    while (idleMs < MAIL_IDLE_MS) {
        bool ready = false;
        if (!MailWait(socket, WIN32_POLL_IN, &ready))
            return;
        if (!ready) {
            if (stop.load())
                return;
            idleMs += MAIL_POLL_MS;
            continue;
        }
        idleMs = 0;
        char buffer[4096];
        int32_t got = Win32SocketReceive(socket, buffer, sizeof buffer);
        // A wakeup without data goes back to the poll; 0 below means the client closed its side.
        if (got < 0 && Win32GetLastError() == WIN32_WSAEWOULDBLOCK)
            continue;
        if (got <= 0)
            return;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The whole transcript goes, not just its oldest part. One receive brings at most 4096
            // bytes, so it fits afterwards.
            if (transcript.size() + size_t(got) > MAIL_TRANSCRIPT_LIMIT)
                transcript.clear();
            transcript.append(buffer, size_t(got));
        }
        // A silent connection still fills the transcript but is neither parsed nor answered.
        if (current.silent)
            continue;
        pending.append(buffer, size_t(got));
        // Only the very first byte of a connection is checked. The backspace is noted and removed
        // so that the first command still matches; the transcript keeps it.
        if (first && !pending.empty()) {
            first = false;
            if (pending[0] == '\x08') {
                mail.leadingBackspace = true;
                pending.erase(0, 1);
            }
        }
        // Uses up everything complete in pending; a break goes back to receive more.
        for (;;) {
            if (inData) {
                // With "Hi\r\n.\r\nQUIT\r\n" pending, the data is "Hi" and "QUIT\r\n" stays for
                // the next round: the mark is 5 bytes long. A mark split over two receives is
                // found once its rest is appended.
                size_t end = pending.find("\r\n.\r\n");
                if (end == std::string::npos) {
                    if (pending.size() > MAIL_DATA_LIMIT) {
                        reply("552 too long\r\n");
                        return;
                    }
                    break;
                }
                mail.data = pending.substr(0, end);
                pending.erase(0, end + 5);
                inData = false;
                // The reply leaves before the mail is stored, so a client may read it a moment
                // before Mails shows the mail.
                if (!reply("250 kept\r\n"))
                    return;
                // The handler is copied under the lock and called outside it: the mutex is not
                // recursive, so a handler calling Mails would otherwise block itself.
                FMail call;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (mails.size() == MAIL_KEPT)
                        mails.erase(mails.begin());
                    mails.push_back(mail);
                    call = onMail;
                }
                if (call)
                    call(mail);
                continue;
            }
            size_t end = pending.find('\n');
            if (end == std::string::npos) {
                if (pending.size() > MAIL_LINE_LIMIT) {
                    reply("500 line too long\r\n");
                    return;
                }
                break;
            }
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Lines may end in "\r\n" or a bare "\n"; the command is the same either way.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            bool sent;
            if (MailStartsWithI(line, "helo ")) {
                // A HELO starts a new record, dropping sender and recipients so far. The backspace
                // flag is carried over because it belongs to the connection.
                mail = ErrMailReceived{mail.leadingBackspace, line.substr(5), {}, {}, {}};
                sent = reply("250 hello\r\n");
            } else if (MailStartsWithI(line, "mail from:")) {
                // The offsets here and in the other branches are the prefix lengths: 5 for "helo
                // ", 10 for "mail from:", 8 for "rcpt to:".
                mail.from = MailAddressOf(line.substr(10));
                sent = reply("250 sender ok\r\n");
            } else if (MailStartsWithI(line, "rcpt to:")) {
                mail.to.push_back(MailAddressOf(line.substr(8)));
                sent = reply("250 recipient ok\r\n");
            } else if (MailStartsWithI(line, "data")) {
                // From here on, lines are mail text and not commands, until the end mark is found.
                inData = true;
                sent = reply("354 go ahead\r\n");
            } else if (MailStartsWithI(line, "quit")) {
                reply("221 bye\r\n");
                return;
            } else {
                // EHLO lands here too; the connection stays open, so the client can go on with
                // HELO.
                sent = reply("500 unknown command\r\n");
            }
            if (!sent)
                return;
        }
    }
}
