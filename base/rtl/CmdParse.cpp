#include "base/rtl/CmdParse.h"

#include <cstring>
#include <vector>

#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsStr.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32ReadFile.h"

// Between arguments; the quote mark groups an argument that holds separators.
static const char16_t CMD_ARG_SEPARATORS[] = u" \"\t\r\n\x1A";
// Inside one switch argument, which may run several switches and their values together.
static const char16_t CMD_SWITCH_SEPARATORS[] = u" \"\t\r\n\x1A-/=:+";

// An argument file is read whole; anything larger is not a list of switches.
static constexpr size_t CMD_MAX_FILE_BYTES = 1 << 20;

static const char16_t s_cmdEmptyText[] = u"";

struct CmdArgRecord {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    uintptr_t value;       // flag/number, a float's bits, or the text of a string
    char16_t* ownedText;   // the string value's storage, owned by the parser
    uint32_t nameLength;
};

class CCmdParser : public CRefObject {
public:
    ~CCmdParser() override {
        for (CmdArgRecord& arg : m_args)
            MemFree(arg.ownedText);
    }

    TArray<CmdArgRecord> m_args;   // one per definition, in table order
    TArray<uint32_t> m_idMap;      // position by id, for the ids below its count
    uint32_t m_requiredCount = 0;
    TArray<uint32_t> m_positionals;   // the required positions first, then the optional ones
};

static constexpr uint32_t CMD_NO_ARG = 0xFFFFFFFFu;

struct CmdParseState {
    CCmdParser* parser;
    FCmdExtraArg extraArg;
    FCmdError error;
    void* userData;
    uint32_t pending;   // the switch waiting for the next argument as its value
    uint32_t positionalsUsed;
    uint32_t fileDepth;   // argument files open around the text being parsed
};

static uint32_t CmdArgKind(const CmdArgRecord& arg) {
    return arg.flags & CMD_KIND_MASK;
}

static uint32_t CmdArgType(const CmdArgRecord& arg) {
    return arg.flags & CMD_TYPE_MASK;
}

static void CmdReportError(CmdParseState* state, uint32_t code, const char16_t* text1,
                           const char16_t* text2) {
    if (!state->error)
        return;
    const char16_t* format;
    switch (code) {
        case CMD_ERROR_INVALID_ARGUMENT:
            format = u"Invalid argument: %s";
            break;
        case CMD_ERROR_INVALID_FILE:
            format = u"Invalid file: %s";
            break;
        case CMD_ERROR_INVALID_VALUE:
            format = u"Argument %s invalid value: %s";
            break;
        case CMD_ERROR_TOO_FEW:
            format = u"Too few arguments";
            break;
        case CMD_ERROR_TOO_MANY:
            format = u"Too many arguments: %s";
            break;
        default:
            ASSERT_NO_CASE(errorCode);
    }
    size_t chars = size_t(text1 ? StrLen(text1) : 0) + (text2 ? StrLen(text2) : 0) + 256;
    auto* message = static_cast<char16_t*>(MEMALLOC(chars * sizeof(char16_t), 0));
    StrPrintf(message, unsigned(chars), format, text1, text2);
    state->error(message, code, text1, text2, state->userData);
    MemFree(message);
}

// Floats go through the narrow conversion; characters beyond ASCII cannot be part of a number,
// so they become one that ends it, and positions stay the same in both texts.
static float CmdParseFloat(const char16_t* text, size_t* parsedChars) {
    TArray<char> narrow;
    for (const char16_t* ch = text; *ch; ++ch)
        narrow.Add(*ch < 0x80 ? char(*ch) : char(0x7F));
    narrow.Add(0);
    const char* end = nullptr;
    float value = StrToFloatA(narrow.Ptr(), &end);
    *parsedChars = size_t(end - narrow.Ptr());
    return value;
}

// Never fails the parse: a value that does not fit its type is reported and the parse goes on.
static void CmdStoreValue(CmdParseState* state, uint32_t position, const char16_t* text) {
    CmdArgRecord& arg = state->parser->m_args[position];
    bool trailing = false;
    switch (CmdArgType(arg)) {
        case CMD_TYPE_FLAG:
            if (text[0] == u'+' && !text[1])
                arg.value = 1;
            else if (text[0] == u'-' && !text[1])
                arg.value = 0;
            else if (!text[0])
                arg.value = (arg.flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
            else
                trailing = true;
            break;
        case CMD_TYPE_FLOAT: {
            size_t parsed = 0;
            float value = CmdParseFloat(text, &parsed);
            uint32_t bits;
            memcpy(&bits, &value, sizeof(bits));
            arg.value = bits;
            trailing = text[parsed] != 0;
            break;
        }
        case CMD_TYPE_INT: {
            const char16_t* end = nullptr;
            arg.value = uint32_t(StrToInt(text, &end, 0));
            trailing = *end != 0;
            break;
        }
        case CMD_TYPE_UINT: {
            const char16_t* end = nullptr;
            arg.value = StrToUnsigned(text, &end, 0);
            trailing = *end != 0;
            break;
        }
        case CMD_TYPE_STRING:
            MemFree(arg.ownedText);
            arg.ownedText = StrDup(text);
            arg.value = reinterpret_cast<uintptr_t>(arg.ownedText);
            break;
        default:
            ASSERT_NO_CASE(argType);
    }
    if (trailing)
        CmdReportError(state, CMD_ERROR_INVALID_VALUE, arg.name ? arg.name : s_cmdEmptyText, text);
}

static int CmdCompareName(const CmdArgRecord& arg, const char16_t* a, const char16_t* b,
                          uint32_t chars) {
    return (arg.flags & CMD_FLAG_CASE_SENSITIVE) ? StrCmp(a, b, chars) : StrCmpI(a, b, chars);
}

// The longest switch name that begins the text wins, a later definition winning a tie. After a
// flag (previous), names sharing the start of that flag's name may be given by their rest alone:
// "-sndasiowinmm" is sndasio and sndwinmm.
static uint32_t CmdMatchName(const CCmdParser& parser, const char16_t* text, uint32_t textChars,
                             uint32_t previous, uint32_t* matchedChars) {
    uint32_t shared = previous == CMD_NO_ARG ? 0 : parser.m_args[previous].nameLength;
    for (;;) {
        uint32_t best = CMD_NO_ARG;
        uint32_t bestChars = 0;
        for (uint32_t position = 0; position < parser.m_args.Count(); ++position) {
            const CmdArgRecord& arg = parser.m_args[position];
            if (CmdArgKind(arg) != CMD_KIND_SWITCH || arg.nameLength <= shared)
                continue;
            if (shared && CmdCompareName(arg, arg.name, parser.m_args[previous].name, shared) != 0)
                continue;
            uint32_t chars = arg.nameLength - shared;
            if (chars > textChars || chars < bestChars)
                continue;
            if (CmdCompareName(arg, arg.name + shared, text, chars) != 0)
                continue;
            best = position;
            bestChars = chars;
            if (chars == textChars)
                break;
        }
        if (best != CMD_NO_ARG) {
            *matchedChars = bestChars;
            return best;
        }
        if (!shared)
            return CMD_NO_ARG;
        --shared;
    }
}

// Returns 0 when a name matched no switch (reported); the caller then takes the whole argument
// as a positional one.
static int CmdParseSwitchText(CmdParseState* state, const char16_t* argument) {
    const CCmdParser& parser = *state->parser;
    const char16_t* cursor = argument;
    TArray<char16_t> name;
    for (;;) {
        name.SetCount(0);
        if (!StrTokenizeArray(&cursor, &name, CMD_SWITCH_SEPARATORS))
            return 1;
        const char16_t* text = name.Ptr();
        uint32_t textChars = name.Count() - 1;
        if (!textChars)
            continue;

        uint32_t match = CMD_NO_ARG;
        for (;;) {
            uint32_t matchedChars = 0;
            match = CmdMatchName(parser, text, textChars, match, &matchedChars);
            if (match == CMD_NO_ARG) {
                CmdReportError(state, CMD_ERROR_INVALID_ARGUMENT, text, nullptr);
                return 0;
            }
            text += matchedChars;
            textChars -= matchedChars;
            if (CmdArgType(parser.m_args[match]) != CMD_TYPE_FLAG || !textChars)
                break;
            CmdStoreValue(state, match, s_cmdEmptyText);   // flags run together: "-ab"
        }

        if (*cursor == u'=' || *cursor == u':') {
            CmdStoreValue(state, match, cursor + 1);
            return 1;
        }
        if (CmdArgType(parser.m_args[match]) != CMD_TYPE_FLAG) {
            if (textChars)
                CmdStoreValue(state, match, text);   // glued: "-port6112"
            else
                state->pending = match;
            continue;
        }
        char16_t sign[2] = {};
        if (*cursor == u'+' || *cursor == u'-')
            sign[0] = *cursor++;
        CmdStoreValue(state, match, sign);
    }
}

static int CmdParseText(CmdParseState* state, const char16_t* text);

// Argument files are UTF-16 with a byte-order mark, or code page 1252 text without one.
static void CmdDecodeFile(const std::vector<uint8_t>& bytes, TArray<char16_t>* text) {
    size_t size = bytes.size();
    bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (little || big) {
        for (size_t offset = 2; offset + 1 < size; offset += 2) {   // an odd last byte is dropped
            const uint8_t* unit = bytes.data() + offset;
            char16_t ch = char16_t(little ? BytesGetLe16(unit) : BytesGetBe16(unit));
            text->Add(ch);
        }
    } else {
        for (uint8_t byte : bytes)
            text->Add(OsAnsiCharToWide(byte));
    }
    text->Add(0);
}

static int CmdParseFile(CmdParseState* state, const char16_t* path) {
    std::vector<uint8_t> bytes;
    // The depth bound stops a file that names itself, directly or through others.
    if (state->fileDepth >= CMD_MAX_FILE_DEPTH ||
        !Win32ReadWholeFile(path, CMD_MAX_FILE_BYTES, &bytes)) {
        CmdReportError(state, CMD_ERROR_INVALID_FILE, path, nullptr);
        return 0;
    }
    TArray<char16_t> text;
    CmdDecodeFile(bytes, &text);
    ++state->fileDepth;
    int result = CmdParseText(state, text.Ptr());
    --state->fileDepth;
    return result;
}

// Stops at the first failure. A pending switch and the positionals consumed carry over from a
// text into the argument files it names and back.
static int CmdParseText(CmdParseState* state, const char16_t* text) {
    CCmdParser& parser = *state->parser;
    const char16_t* cursor = text;
    TArray<char16_t> token;
    for (;;) {
        token.SetCount(0);
        if (!StrTokenizeArray(&cursor, &token, CMD_ARG_SEPARATORS))
            return 1;
        const char16_t* argument = token.Ptr();
        if (state->pending != CMD_NO_ARG) {
            uint32_t pending = state->pending;
            state->pending = CMD_NO_ARG;
            CmdStoreValue(state, pending, argument);
            continue;
        }
        // An empty quoted argument counts as switch text without a name, and is ignored.
        if (!argument[0] || argument[0] == u'-' || argument[0] == u'/') {
            if (CmdParseSwitchText(state, argument))
                continue;
        } else if (argument[0] == u'@') {
            if (!CmdParseFile(state, argument + 1))
                return 0;
            continue;
        }
        if (state->positionalsUsed < parser.m_positionals.Count()) {
            CmdStoreValue(state, parser.m_positionals[state->positionalsUsed++], argument);
            continue;
        }
        if (state->extraArg && state->extraArg(argument, state->userData))
            continue;
        CmdReportError(state, CMD_ERROR_TOO_MANY, argument, nullptr);
        return 0;
    }
}

// The process's own command line without the program path (quoted when it holds a blank) and
// the spaces after it.
static const char16_t* CmdProcessArguments() {
    const char16_t* cursor = OsGetCommandLine();
    if (!cursor)
        return s_cmdEmptyText;
    TArray<char16_t> program;
    (void)StrTokenizeArray(&cursor, &program, CMD_ARG_SEPARATORS);
    while (*cursor == u' ')
        ++cursor;
    return cursor;
}

static constexpr uint32_t CMD_HANDLE_KEY = HandleKey("cmd");

static CCmdParser* CmdParserGet(HCmdParser handle) {
    auto* ptr = static_cast<CCmdParser*>(HandleGet(handle, CMD_HANDLE_KEY));
    ASSERT(ptr);
    return ptr;
}

HCmdParser CmdParserCreate(const CmdArgDef* def, uint32_t count) {
    ASSERT(def || !count);
    auto* parser = new CCmdParser;
    uint32_t highestId = 0;
    for (uint32_t loop = 0; loop < count; ++loop) {
        bool flagged = (def[loop].flags & CMD_KIND_MASK) == CMD_KIND_SWITCH;
        ASSERT(flagged || !def[loop].name);
        ASSERT(!flagged || def[loop].name);   // a switch is found by its name
        CmdArgRecord arg{};
        arg.flags = def[loop].flags;
        arg.name = def[loop].name;
        arg.id = def[loop].id;
        arg.nameLength = def[loop].name ? StrLen(def[loop].name) : 0;
        if ((arg.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            arg.value = reinterpret_cast<uintptr_t>(s_cmdEmptyText);
        else if ((arg.flags & CMD_TYPE_MASK) == CMD_TYPE_FLAG)
            arg.value = (arg.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
        parser->m_args.Add(arg);
        if ((arg.flags & CMD_KIND_MASK) == CMD_KIND_REQUIRED)
            ++parser->m_requiredCount;
        if (arg.id > highestId)
            highestId = arg.id;
    }
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t loop = 0; loop < count; ++loop) {
            uint32_t kind = def[loop].flags & CMD_KIND_MASK;
            if (kind != CMD_KIND_SWITCH && (kind == CMD_KIND_REQUIRED) == (pass == 0))
                parser->m_positionals.Add(loop);
        }
    }
    // A direct map for the small ids every table uses; a stray large id is searched for.
    uint64_t mapCount = count ? uint64_t(highestId) + 1 : 0;
    if (mapCount > uint64_t(count) * 2)
        mapCount = uint64_t(count) * 2;
    parser->m_idMap.SetCount(uint32_t(mapCount));
    for (uint32_t& slot : parser->m_idMap)
        slot = CMD_NO_ARG;
    for (uint32_t loop = count; loop-- > 0;) {   // the first definition of an id wins
        if (def[loop].id < mapCount)
            parser->m_idMap[def[loop].id] = loop;
    }
    return HandleCreate(parser, "HCmdParser", CMD_HANDLE_KEY);
}

int CmdParserParse(HCmdParser handle, FCmdExtraArg extraArg, FCmdError error, const char16_t* text,
                   void* userData) {
    CCmdParser* parser = CmdParserGet(handle);
    CmdParseState state{parser, extraArg, error, userData, CMD_NO_ARG, 0, 0};
    int result = CmdParseText(&state, text ? text : CmdProcessArguments());
    if (state.positionalsUsed < parser->m_requiredCount) {
        CmdReportError(&state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return 0;
    }
    return result;
}

static const CmdArgRecord& CmdParserFindArg(HCmdParser handle, uint32_t id) {
    const CCmdParser* parser = CmdParserGet(handle);
    const CmdArgRecord* arg = nullptr;
    if (id < parser->m_idMap.Count()) {
        if (parser->m_idMap[id] != CMD_NO_ARG)
            arg = &parser->m_args[parser->m_idMap[id]];
    } else {
        for (const CmdArgRecord& candidate : parser->m_args) {
            if (candidate.id == id) {
                arg = &candidate;
                break;
            }
        }
    }
    ASSERT(arg);
    return *arg;
}

uintptr_t CmdParserGetValue(HCmdParser handle, uint32_t id) {
    return CmdParserFindArg(handle, id).value;
}

const char16_t* CmdParserGetString(HCmdParser handle, uint32_t id) {
    const CmdArgRecord& arg = CmdParserFindArg(handle, id);
    ASSERT(CmdArgType(arg) == CMD_TYPE_STRING);
    return reinterpret_cast<const char16_t*>(arg.value);
}

float CmdParserGetFloat(HCmdParser handle, uint32_t id) {
    const CmdArgRecord& arg = CmdParserFindArg(handle, id);
    ASSERT(CmdArgType(arg) == CMD_TYPE_FLOAT);
    uint32_t bits = uint32_t(arg.value);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
