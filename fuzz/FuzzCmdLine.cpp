// The command-line parser with argument files: {u16 command-line bytes, command line, argument
// file}. Both are UTF-16LE; "@@" in either stands for "@" and the argument file's path, so an
// argument file may name itself or be named several times.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/CmdParse.h"
#include "fuzz/FuzzUtil.h"

static std::u16string FuzzText(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(bytes[i] | bytes[i + 1] << 8);
    return text;
}

static std::u16string FuzzExpand(std::u16string text, const std::u16string& path) {
    for (size_t at = text.find(u"@@"); at != std::u16string::npos; at = text.find(u"@@", at)) {
        text.replace(at, 2, u"@" + path);
        at += path.size() + 1;
    }
    return text;
}

static int FuzzExtra(const char16_t* argument, void* userData) {
    return argument[0] == u'x';
}

static void FuzzError(const char16_t* message, uint32_t code, const char16_t* text1,
                      const char16_t* text2, void* userData) {}

extern "C" int QV_FUZZ_ENTRY(cmdline)(const uint8_t* data, size_t size) {
    const std::u16string& scratch = FuzzSetUp();
    CFuzzInput in(data, size);
    std::vector<uint8_t> line = in.Take(in.U16());
    std::vector<uint8_t> file = in.Rest();
    std::u16string path = scratch + u"args.txt";
    std::vector<uint8_t> fileBytes;
    for (char16_t ch : FuzzExpand(FuzzText(file), path)) {
        fileBytes.push_back(uint8_t(ch));
        fileBytes.push_back(uint8_t(ch >> 8));
    }
    // Odd-length files reach the parser too (the decoder must not read past them).
    if (file.size() % 2)
        fileBytes.push_back(file.back());
    (void)FuzzWriteFile("args.txt", fileBytes);

    static const CmdArgDef defs[] = {
        {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"flag", 1},
        {CMD_KIND_SWITCH | CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"on", 2},
        {CMD_KIND_SWITCH | CMD_TYPE_INT, u"int", 3},
        {CMD_KIND_SWITCH | CMD_TYPE_UINT, u"uint", 4},
        {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, u"float", 5},
        {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"str", 6},
        {CMD_KIND_SWITCH | CMD_TYPE_STRING | CMD_FLAG_CASE_SENSITIVE, u"Case", 7},
        {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, 8},
        {CMD_KIND_OPTIONAL | CMD_TYPE_INT, nullptr, 9},
    };
    HCmdParser parser = CmdParserCreate(defs, uint32_t(std::size(defs)));
    std::u16string text = FuzzExpand(FuzzText(line), path);
    (void)CmdParserParse(parser, FuzzExtra, FuzzError, text.c_str(), nullptr);
    for (const CmdArgDef& def : defs)
        (void)CmdParserGetValue(parser, def.id);
    (void)CmdParserGetString(parser, 6);
    (void)CmdParserGetFloat(parser, 5);
    HandleRelease(parser);
    return 0;
}
