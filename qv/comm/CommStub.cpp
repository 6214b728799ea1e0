// Stand-in for the comm client: records the texts it is asked to show. The result-code table is
// the client's own, so that callers see the ids they will see.
#include "qv/comm/CommCli.h"

#include "platform/stub/Stub.h"

void CommCliDisplayText(uint32_t commType, const char16_t* codedText) {
    StubRecordf("CommCliDisplayText", "%u, %s", commType, StubText(codedText).c_str());
}

uint32_t CommCliCodeText(uint32_t code) {
    struct Row {
        uint32_t code;
        uint32_t textId;
    };
    static const Row s_rows[] = {
        {2, 1646},  {118, 1646}, {23, 501},   {28, 715},   {31, 1275}, {36, 499},
        {37, 500},  {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921}, {55, 1918},
        {65, 1924}, {91, 502},   {117, 1919}, {123, 1294},
    };
    for (const Row& row : s_rows) {
        if (row.code == code)
            return row.textId;
    }
    return 0;
}

void CommCliFreeLines() {
    StubRecord("CommCliFreeLines");
}

void CommCliClear() {
    StubRecord("CommCliClear");
}
