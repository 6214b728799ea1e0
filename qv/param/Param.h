// qv/param/Param.h: the program's command-line parameters. The switches are parsed once on the
// entry thread before any worker exists; afterwards any thread reads the store without a lock.
// Parameters are numbered in one space: flags, then strings, then values.
#pragma once
#include <cstdint>

enum : uint32_t {
    PARAM_FLAG_FIRST = 0,
    PARAM_FLAG_COUNT = 39,
    PARAM_STRING_FIRST = 39,
    PARAM_STRING_COUNT = 12,
    PARAM_VALUE_FIRST = 51,
    PARAM_VALUE_COUNT = 4,
    PARAM_COUNT = 55,
    PARAM_STRING_CHARS = 260,   // one string buffer, the terminator included
};

// Flags: 0 when unset. Ids without a name have no switch and read as 0 unless code sets them.
enum : uint32_t {
    PARAM_FLAG_BMP = 1,    // screenshots as BMP
    PARAM_FLAG_DIAG = 3,   // run the network diagnostic and quit
    PARAM_FLAG_DSOUND = 4,
    PARAM_FLAG_IMAGE = 5,   // downloader: fetch the whole archive image
    PARAM_FLAG_DX8 = 6,
    PARAM_FLAG_NOFQDN = 8,
    PARAM_FLAG_FQDN = 9,   // also set by the portal start
    PARAM_FLAG_LODFULL = 12,
    PARAM_FLAG_MUTE = 15,
    PARAM_FLAG_NOSHADERS = 18,
    PARAM_FLAG_NOSOUND = 19,
    PARAM_FLAG_NOUI = 20,
    PARAM_FLAG_OLDFOV = 21,
    PARAM_FLAG_PERF = 22,
    PARAM_FLAG_OLDAUTH = 23,
    PARAM_FLAG_MCE = 25,
    PARAM_FLAG_REPAIR = 26,
    PARAM_FLAG_RESETMAP = 27,
    PARAM_FLAG_SNDASIO = 28,
    PARAM_FLAG_SNDFASTBUF = 29,
    PARAM_FLAG_SNDWINMM = 30,
    PARAM_FLAG_UNINSTALL = 33,
    PARAM_FLAG_UPDATE = 34,
    PARAM_FLAG_NEWAUTH = 35,
    PARAM_FLAG_WINDOWED = 36,
    PARAM_FLAG_PREFRESETLOCAL = 37,
    PARAM_FLAG_EXIT = 38,
};

// Strings: empty when unset, at most PARAM_STRING_CHARS - 1 units.
enum : uint32_t {
    PARAM_STRING_AUTHSRV = 40,
    PARAM_STRING_CHARACTER = 41,
    PARAM_STRING_EMAIL = 42,
    PARAM_STRING_MAP = 43,
    PARAM_STRING_PASSWORD = 45,
    PARAM_STRING_PORTALDLL = 48,
    PARAM_STRING_PORTAL = 49,
};

// Values: 0 when unset.
enum : uint32_t {
    PARAM_VALUE_PORT = 51,
    PARAM_VALUE_FPS = 53,
};

// Parses the process's own command line into the store; later calls return at once. Errors in
// the command line are not reported: a bad switch leaves its parameter unset.
void ParamParseCommandLine();

// Each getter and setter asserts that the id lies in its own range.
uint32_t ParamGetFlag(uint32_t flag);
bool ParamSetFlag(uint32_t flag, uint32_t value);
// The id's own buffer of PARAM_STRING_CHARS units; it lives as long as the program.
const char16_t* ParamGetString(uint32_t string);
// Copies at most PARAM_STRING_CHARS - 1 units and terminates.
bool ParamSetString(uint32_t string, const char16_t* value);
uint32_t ParamGetValue(uint32_t value);
