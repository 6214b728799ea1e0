// The report writer: the report buffer, its print primitives and the blocks every report shares.
#include "base/os/win32/exe/errdump/Err.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32SysInfo.h"

// A text's position is the index ErrSetFatalText and ErrGetFatalText take, and the crash window
// picks by number (6 sent, 7 failed), so the order must stay. Leaving one out would shift the rest
// and make the last pointer null.
static const char* const s_defaultFatalTexts[ERR_FATAL_TEXTS] = {
    "&Send report to Tolmarch",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, "
     "your help can help prevent this error from occurring in the future by reporting the error "
     "to Tolmarch. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will "
     "not be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolmarch. Your help is appreciated!",
    "An error prevented your email from being sent to Tolmarch!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// Set by the start-up from its embedded texts; read by the crash window.
static const char* s_fatalTexts[ERR_FATAL_TEXTS] = {
    s_defaultFatalTexts[0], s_defaultFatalTexts[1], s_defaultFatalTexts[2], s_defaultFatalTexts[3],
    s_defaultFatalTexts[4], s_defaultFatalTexts[5], s_defaultFatalTexts[6], s_defaultFatalTexts[7],
    s_defaultFatalTexts[8], s_defaultFatalTexts[9],
};

void ErrSetFatalText(uint32_t index, const char* text) {
    if (index < ERR_FATAL_TEXTS && text)
        s_fatalTexts[index] = text;
}

// No index gives null: the table starts with the defaults, ErrSetFatalText ignores a null text,
// and an index of 10 or more yields an empty string.
const char* ErrGetFatalText(uint32_t index) {
    return index < ERR_FATAL_TEXTS ? s_fatalTexts[index] : "";
}

// Extra sections, kept for every later report. The lock is not taken by a report that runs
// while its own thread holds it (a fault inside ErrReportAddSection): that report skips them.
struct IErrSections {
    std::recursive_mutex lock;
    char* text = nullptr;   // NUL-terminated
    uint32_t used = 0;      // bytes without the NUL
    uint32_t capacity = 0;
};

static IErrSections& ErrSections() {
    static IErrSections s_sections;
    return s_sections;
}

// The caller holds the lock. Capacity counts the terminator and is rounded up to a multiple of
// 256: with 250 bytes used and 10 to add, 261 are needed and 512 allocated. The piece must not
// point into sections.text, which the reallocation may move.
static void ErrSectionsAppend(IErrSections& sections, const char* piece, uint32_t bytes) {
    if (sections.used + bytes + 1 > sections.capacity) {
        constexpr uint32_t growth = 256;
        uint32_t capacity = (sections.used + bytes + 1 + growth - 1) / growth * growth;
        sections.text = static_cast<char*>(MEMREALLOC(sections.text, capacity, 0));
        sections.capacity = capacity;
    }
    memcpy(sections.text + sections.used, piece, bytes);
    sections.used += bytes;
    sections.text[sections.used] = 0;
}

void ErrReportAddSection(const char* title, const char* text) {
    IErrSections& sections = ErrSections();
    // Held over all five appends, so that sections added by two threads cannot mix.
    std::lock_guard<std::recursive_mutex> hold(sections.lock);
    static const char s_open[] = "*--> ";
    static const char s_close[] = " <--*\r\n";
    title = title ? title : "";
    text = text ? text : "";
    ErrSectionsAppend(sections, s_open, sizeof(s_open) - 1);
    ErrSectionsAppend(sections, title, StrLenA(title));
    ErrSectionsAppend(sections, s_close, sizeof(s_close) - 1);
    ErrSectionsAppend(sections, text, StrLenA(text));
    ErrSectionsAppend(sections, "\r\n", 2);
}

// Returns null when the pages cannot be had. Only the count and the log path are set here; the
// terminator byte is not written, so the pages have to arrive zeroed.
ErrReport* ErrReportCreate() {
    auto* report = static_cast<ErrReport*>(Win32VirtualAlloc(sizeof(ErrReport)));
    if (!report)
        return nullptr;
    report->used = 0;
    char16_t base[ERR_REPORT_PATH_CHARS];
    OsGetBasePath(ERR_REPORT_PATH_CHARS, base);
    unsigned length = StrLen(base);
    // A base of "C:\Game" gives "C:\Game\Tolmarch.log". An empty base gets no separator, which
    // leaves a relative name instead of one at the drive's root.
    const char16_t* separator = (length && base[length - 1] != u'\\') ? u"\\" : u"";
    StrPrintf(report->logPath, ERR_REPORT_PATH_CHARS, u"%s%sTolmarch.log", base, separator);
    return report;
}

void ErrReportFree(ErrReport* report) {
    Win32VirtualFree(report, sizeof(ErrReport));
}

// Formats straight into the free end of the text, over the previous terminator, so no second
// buffer is needed. Once the text is full, further output is dropped silently.
void ErrPrint(ErrReport* report, const char* format, ...) {
    uint32_t free = ERR_REPORT_TEXT_BYTES - report->used;
    if (!free)
        return;
    char* start = report->text + report->used;
    va_list args;
    va_start(args, format);
    // One byte more than the free text: the terminator lands at most on the byte after the area.
    int count = StrPrintfVA(start, free + 1, format, args);
    va_end(args);
    if (count <= 0)
        return;
    // A bare line feed would break the report's CR LF lines in the crash window.
    for (int i = 0; i < count; ++i) {
        // The first character is checked against the last one of the previous print, so a CR LF
        // pair split over two calls survives. In "a\r\n\nb" the second line feed follows a line
        // feed and becomes a space.
        if (start[i] == '\n' && (i ? start[i - 1] : (report->used ? start[-1] : 0)) != '\r')
            start[i] = ' ';
    }
    report->used += uint32_t(count);
}

// All or nothing: 16 bytes still go in at 524271 used, but at 524272 there would be no room for
// the terminator and they are left out whole.
void ErrPrintPrintable(ErrReport* report, const uint8_t* bytes, uint32_t count) {
    if (report->used + count > ERR_REPORT_TEXT_BYTES - 1)
        return;
    for (uint32_t i = 0; i < count; ++i)
        report->text[report->used + i] = (bytes[i] >= 32 && bytes[i] <= 126) ? char(bytes[i]) : '.';
    report->used += count;
    report->text[report->used] = 0;
}

void ErrAppendLog(const ErrReport* report) {
    // A log that cannot be opened is skipped: there is nobody left to tell.
    (void)Win32CrashAppendFile(report->logPath, report->text, report->used);
}

void ErrPrintAppBlock(ErrReport* report) {
    Win32LocalTime now;
    Win32ClockGetLocalTime(&now);
    ErrPrint(report,
             "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\n"
             "When: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
             "Qv.exe", reinterpret_cast<void*>(uintptr_t(Win32CrashGetModuleBase())),
             ProductGetProgramId(), ProductGetBuildId(), now.month, now.day, now.year, now.hour,
             now.minute, now.second, OsGetAppFlag() ? 1u : 0u);
}

void ErrPrintSystemBlock(ErrReport* report) {
    char name[128];
    if (!Win32GetComputerName(name, sizeof(name)) || !name[0])
        StrCopyA(name, "*unknown*", sizeof(name));
    char addresses[257];
    Win32GetIpv4Addresses(addresses, sizeof(addresses));
    OsSystemInfo info;
    OsGetSystemInfoBrief(&info);
    ErrPrint(report, "*--> %s <--*\r\n", "System");
    // The vendor is limited to 12 characters, so it needs no terminator. The three numbers are
    // bits 8-11, 4-7 and 0-3 of the signature: 0x306A9 prints as 6:10:9, and the higher bits are
    // left out.
    ErrPrint(report,
             "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\n"
             "OSVersion: %d.%d (%s bit)\r\n\r\n",
             name, addresses, unsigned(info.processors), 12, info.cpuVendor,
             (info.cpuSignature >> 8) & 0xF, (info.cpuSignature >> 4) & 0xF,
             info.cpuSignature & 0xF, int(info.osMajor), int(info.osMinor), "64");
}

// A register may hold any value, so the dumps read memory only through this call and take false as
// unreadable instead of dereferencing the address themselves.
static bool ErrReadLine(uint64_t address, uint8_t line[16]) {
    return Win32CrashReadMemory(line, address, 16);
}

// Prints values, not bytes in memory order: the bytes 78 56 34 12 appear as 12345678.
static void ErrPrintDwordLine(ErrReport* report, const uint8_t line[16]) {
    uint32_t dwords[4];
    memcpy(dwords, line, 16);
    ErrPrint(report, "%08x %08x %08x %08x ", dwords[0], dwords[1], dwords[2], dwords[3]);
}

// The label runs straight into "Thread", so one that is not empty must bring its own trailing
// space. Only the memory around the registers depends on dumpMemory.
void ErrPrintThreadBlock(ErrReport* report, const char16_t* label, uint64_t thread,
                         const Win32CrashRegs& regs, bool dumpMemory, const uint64_t* frames,
                         uint32_t frameCount) {
    ErrPrint(report,
             "*--> %SThread %#llx <--*\r\n"
             "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx rsi=%016llx rdi=%016llx\r\n"
             "r8=%016llx r9=%016llx r10=%016llx r11=%016llx r12=%016llx r13=%016llx "
             "r14=%016llx r15=%016llx\r\n"
             "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
             "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08llx\r\n\r\n",
             label, (unsigned long long)thread, regs.rax, regs.rbx, regs.rcx, regs.rdx, regs.rsi,
             regs.rdi, regs.r8, regs.r9, regs.r10, regs.r11, regs.r12, regs.r13, regs.r14, regs.r15,
             regs.rip, regs.rsp, regs.rbp, regs.cs, regs.ss, regs.ds, regs.es, regs.fs, regs.gs,
             regs.eflags);

    uint8_t line[16];
    if (dumpMemory) {
        struct Named {
            const char* name;
            uint64_t value;
        };
        const Named named[] = {{"rax", regs.rax}, {"rbx", regs.rbx}, {"rcx", regs.rcx},
                               {"rdx", regs.rdx}, {"rsi", regs.rsi}, {"rdi", regs.rdi}};
        for (const Named& reg : named) {
            // Rounded down to four bytes, then six lines cover 32 bytes before to 63 after: for
            // 0x1007 the base is 0x1004 and the lines start at 0xfe4 up to 0x1034. Each line is
            // tried separately, so a value near the edge of a mapped page still shows its readable
            // side.
            uint64_t base = reg.value & ~uint64_t(3);
            for (int offset = -32; offset <= 48; offset += 16) {
                uint64_t address = base + uint64_t(int64_t(offset));
                if (!ErrReadLine(address, line))
                    continue;
                ErrPrint(report, "%s%+3d %p  ", reg.name, offset,
                         reinterpret_cast<void*>(uintptr_t(address)));
                ErrPrintDwordLine(report, line);
                ErrPrint(report, "\r\n");
            }
        }
    }
    ErrPrint(report, "\r\n");

    ErrPrint(report, "*--> %s <--*\r\n", "Code");
    for (int i = 0; i < 6; ++i) {
        // Deliberately not aligned: the third line (i = 2) starts exactly at rip, with 32 bytes of
        // code before it and 64 from it onwards.
        uint64_t address = regs.rip - 32 + uint64_t(i) * 16;
        if (!ErrReadLine(address, line))
            continue;
        ErrPrint(report, "%p  ", reinterpret_cast<void*>(uintptr_t(address)));
        for (int group = 0; group < 4; ++group) {
            const uint8_t* b = line + group * 4;
            ErrPrint(report, "%02x%02x%02x%02x ", b[0], b[1], b[2], b[3]);
        }
        ErrPrintPrintable(report, line, 16);
        ErrPrint(report, "\r\n");
    }
    ErrPrint(report, "\r\n");

    // The trace holds return addresses only: a frame's address and arguments are not known.
    ErrPrint(report, "*--> %s <--*\r\n", "Trace");
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The next frame outwards is where this one returns to; for frames A, B, C the Rt column
        // reads B, C, 0.
        uint64_t returnTo = i + 1 < frameCount ? frames[i + 1] : 0;
        ErrPrint(report,
                 "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx \r\n",
                 frames[i], 0ull, returnTo, 0ull, 0ull, 0ull, 0ull);
    }
    ErrPrint(report, "\r\n");

    ErrPrint(report, "*--> %s <--*\r\n", "Stack");
    for (uint64_t offset = 0; offset < 1024; offset += 16) {
        uint64_t address = regs.rsp + offset;
        // Addresses climb from rsp towards the stack's outer end, so the first unreadable line
        // ends the dump, unlike the register and code dumps, which skip a gap. At most 64 lines
        // are printed.
        if (!ErrReadLine(address, line))
            break;
        ErrPrint(report, "%p  ", reinterpret_cast<void*>(uintptr_t(address)));
        ErrPrintDwordLine(report, line);
        ErrPrintPrintable(report, line, 16);
        ErrPrint(report, "\r\n");
    }
    ErrPrint(report, "\r\n");
}

// With the captured frames {p, q, rip, r} the last two move to the front and 2 is returned. If rip
// is not among them the trace is kept whole, the report's own frames included. Those frames also
// use up maxFrames, so the result can be shorter than the limit.
uint32_t ErrCaptureTrace(uint64_t rip, uint64_t* frames, uint32_t maxFrames) {
    // The report's own frames come before the reported instruction: start the trace there.
    uint32_t count = uint32_t(Win32CrashBacktrace(frames, maxFrames));
    for (uint32_t i = 0; i < count; ++i) {
        if (frames[i] == rip) {
            memmove(frames, frames + i, (count - i) * sizeof(frames[0]));
            return count - i;
        }
    }
    return count;
}

void ErrPrintErrorLogs(ErrReport* report) {
    ErrPrint(report, "*--> %s <--*\r\n", "Error Logs");
    // Repeats among the last four printed lines are left out: a looping error would fill the
    // report with one line.
    static constexpr unsigned RING = 4;
    static constexpr unsigned RING_CHARS = 1024;
    static char16_t s_ring[RING][RING_CHARS];   // only the one reporting thread gets here
    // The ring is static and keeps its lines between calls, so a later report must start from an
    // empty one.
    for (auto& entry : s_ring)
        entry[0] = 0;
    unsigned next = 0;
    LogQueueReader* reader = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    uint32_t severity;
    while (const char16_t* text = LogQueueRead(reader, &severity)) {
        bool repeated = false;
        // After A, B, C, D a second A is left out, but once E has taken A's slot, A is printed
        // again. A skipped line does not advance the ring. Unused slots hold empty strings, so an
        // empty message counts as a repeat until four lines have been printed.
        for (const auto& entry : s_ring)
            repeated = repeated || !StrCmp(entry, text);
        if (repeated)
            continue;
        ErrPrint(report, "(%u) %S\r\n", severity, text);
        StrCopy(s_ring[next], text, RING_CHARS);
        next = (next + 1) % RING;
    }
    LogQueueDestroy(reader);
    ErrPrint(report, "\r\n");
}

void ErrPrintExtraSections(ErrReport* report) {
    IErrSections& sections = ErrSections();
    // Tries the lock instead of waiting: while another thread holds it the sections are left out,
    // since waiting could keep the report from ever being finished.
    std::unique_lock<std::recursive_mutex> hold(sections.lock, std::try_to_lock);
    if (!hold.owns_lock() || !sections.text)
        return;
    uint32_t bytes = sections.used;
    uint32_t room = ERR_REPORT_TEXT_BYTES - report->used;
    if (bytes > room)
        bytes = room;
    // Copied raw and not through ErrPrint, so a percent sign in a section is plain text and its
    // line feeds stay as given. When room is short the earliest sections are kept and the end is
    // cut.
    memcpy(report->text + report->used, sections.text, bytes);
    report->used += bytes;
    if (report->used < ERR_REPORT_TEXT_BYTES)
        report->text[report->used] = 0;   // else the zero byte after the area ends it
}
