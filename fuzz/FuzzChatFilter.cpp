// The chat filter file: {u8 characters, UTF-16 chat line, filter file}. The file (a profile whose
// section "ChatFilter" lists phrases to censor or suppress, whole words or anywhere) is loaded as
// the user's and the shipped one are, then both lists filter the line as the chat does.
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "fuzz/FuzzUtil.h"
#include "qv/chat/Ct.h"

extern "C" int QV_FUZZ_ENTRY(chatfilter)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    std::u16string line;
    for (uint32_t chars = in.U8(); chars; --chars)
        line += char16_t(in.U16());
    const std::u16string path = FuzzWriteFile("filter.ini", in.Rest());
    TArray<char16_t> censor, suppress;
    const uint32_t loaded = CtFilterLoadFile(path.c_str(), &censor, &suppress, 1);
    censor.Add(0);
    suppress.Add(0);
    if (!loaded)
        return 0;
    std::vector<char16_t> text(line.begin(), line.end());
    text.push_back(0);
    if (!CtFilterApplyList(text.data(), suppress, 0))
        (void)CtFilterApplyList(text.data(), censor, 1);
    return 0;
}
