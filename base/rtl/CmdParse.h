// base/rtl/CmdParse.h: the command-line parser. Turns a command line (the process's own or any
// text) into typed values by a table of argument definitions: switches given with '-' or '/',
// flags with '+' and '-', values after '=' or ':', glued to the switch or in the next token,
// positional arguments, and "@file" argument files. A parser is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/Handle.h"

enum : uint32_t {
    // bits 0-7: the kind. 0 is a named switch, CMD_KIND_REQUIRED a required positional argument,
    // any other value an optional positional argument. Positional definitions have no name.
    CMD_KIND_MASK = 0xFF,
    CMD_KIND_SWITCH = 0,
    CMD_KIND_OPTIONAL = 1,
    CMD_KIND_REQUIRED = 2,

    CMD_TYPE_MASK = 0xFF00,
    CMD_TYPE_FLAG = 0x000,
    CMD_TYPE_FLOAT = 0x100,
    CMD_TYPE_INT = 0x200,
    CMD_TYPE_STRING = 0x300,
    CMD_TYPE_UINT = 0x400,

    CMD_FLAG_DEFAULT_ON = 0x20000,   // a flag that is on until the command line says otherwise
    CMD_FLAG_CASE_SENSITIVE = 0x1000000,   // the switch name is matched with its exact case
};

// Codes handed to the error procedure.
enum : uint32_t {
    CMD_ERROR_INVALID_ARGUMENT = 0,   // "Invalid argument: %s" (the unmatched switch text)
    CMD_ERROR_INVALID_FILE = 1,       // "Invalid file: %s" (the argument file's path)
    CMD_ERROR_INVALID_VALUE = 2,      // "Argument %s invalid value: %s" (switch name, value)
    CMD_ERROR_TOO_FEW = 3,            // "Too few arguments"
    CMD_ERROR_TOO_MANY = 4,           // "Too many arguments: %s" (the argument)
};

// Argument files may name further argument files down to this depth; deeper is
// CMD_ERROR_INVALID_FILE.
constexpr uint32_t CMD_MAX_FILE_DEPTH = 10;

struct CmdArgDef {
    uint32_t flags;         // kind | type | CMD_FLAG_*
    const char16_t* name;   // the switch name, or null for a positional argument
    uint32_t id;            // the number by which the value is asked for
};

using HCmdParser = HHandle;   // released with HandleRelease

// Returns non-zero to accept a positional argument beyond the table.
using FCmdExtraArg = int (*)(const char16_t* argument, void* userData);
// message is the formatted text; text1 and text2 are what it quotes (may be null).
using FCmdError = void (*)(const char16_t* message, uint32_t code, const char16_t* text1,
                           const char16_t* text2, void* userData);

// The definitions are copied; the names must outlive the parser.
HCmdParser CmdParserCreate(const CmdArgDef* definitions, uint32_t count);

// Returns 1 on success, 0 after the first failure; values stored before a failure are kept.
// text null parses the process's own command line without its first token (the program path).
// Either procedure may be null: without extraArg every extra positional argument is an error,
// without error errors are only counted.
[[nodiscard]] int CmdParserParse(HCmdParser parser, FCmdExtraArg extraArg, FCmdError error,
                                 const char16_t* text, void* userData);

// The value of the argument with this id: 0/1 for flags, the 32 bits of the number for integers
// (a signed one is read back through int32_t), the bits of the 32-bit float for floats, a
// pointer to the text (never null, owned by the parser) for strings. Asserts "arg" when no
// definition has the id.
uintptr_t CmdParserGetValue(HCmdParser parser, uint32_t id);
// Typed forms of CmdParserGetValue.
const char16_t* CmdParserGetString(HCmdParser parser, uint32_t id);
float CmdParserGetFloat(HCmdParser parser, uint32_t id);
