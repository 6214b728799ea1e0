// The texts of the error boxes: a result kind and its record, or a bare code, become coded text.
// Records come from the network layer's replies; texts inside them are read only up to the
// characters their field holds, so a record without a terminator cannot run the read past it.
#include "qv/ui/dialog/UiError.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/Ui.h"

namespace {

// TextEncodeParams takes pairs of a parameter id and its value and ends at an id of 0; these are
// the ids used below.
constexpr uint32_t P_NUM = TEXT_PARAM_NUM_FIRST;       // 1
constexpr uint32_t P_STR = TEXT_PARAM_STR_FIRST;       // 7
constexpr uint32_t P_CODED = TEXT_PARAM_CODED_FIRST;   // 10
// Ids 11 and 12 carry the second and third already encoded text when a string combines several, as
// the territory and address texts do.
constexpr uint32_t P_CODED2 = TEXT_PARAM_CODED_FIRST + 1;
constexpr uint32_t P_CODED3 = TEXT_PARAM_CODED_FIRST + 2;

// String ids of the frame texts around the result texts.
enum : uint32_t {
    TEXT_CONNECTION_LOST = 17,
    TEXT_WITH_ADDRESS = 1241,
    TEXT_WITH_TWO_ADDRESSES = 38864,
    TEXT_TERRITORY = 1295,
    TEXT_TERRITORY_ADDRESS = 1296,
    TEXT_UNKNOWN = 1272,
    TEXT_NETWORK = 1262,
};

// A field's characters: the longest text a reply puts there (an e-mail address).
constexpr uint32_t RECORD_TEXT_CHARS = 64;
// Short texts of the rename results end before the next field.
constexpr uint32_t RECORD_NAME_CHARS = 20;
// The address text: "255.255.255.255:65535" fits.
constexpr uint32_t ADDRESS_CHARS = 32;
// Durations of this many minutes or more mean "until further notice".
constexpr uint32_t DURATION_OPEN_MINUTES = 8760;

// Copies the bytes out instead of casting the pointer, so an offset needs no alignment. No length
// is passed in: the kind that chose the offset must match the record.
uint32_t ReadU32(const void* record, size_t offset) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

uint16_t ReadU16(const void* record, size_t offset) {
    uint16_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

ExeAddr ReadAddr(const void* record, size_t offset) {
    ExeAddr addr;
    memcpy(&addr, static_cast<const uint8_t*>(record) + offset, sizeof addr);
    return addr;
}

// A text field of at most `chars` units, terminated in `buffer` even when the field is not.
struct CRecordText {
    // One unit more than the longest field, so that a field of 64 characters without a terminator
    // still leaves index 64 for the zero.
    char16_t text[RECORD_TEXT_CHARS + 1];
    CRecordText(const void* record, size_t offset, uint32_t chars) {
        ASSERT(chars <= RECORD_TEXT_CHARS);
        memcpy(text, static_cast<const uint8_t*>(record) + offset, chars * sizeof(char16_t));
        text[chars] = 0;
        // The server's text becomes a literal parameter.
        (void)TextCleanLiteral(text, "UiErrorGetResultText");
    }
};

// An address whose bytes are all zero counts as absent; a single byte that is not zero makes it
// present.
bool AddrPresent(const ExeAddr& addr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&addr);
    return std::any_of(bytes, bytes + sizeof addr, [](uint8_t b) { return b != 0; });
}

// string 8 with the address (and port) as its literal parameter.
const char16_t* AddrText(const ExeAddr& addr) {
    char16_t text[ADDRESS_CHARS];
    ExeAddrToString(&addr, text, ADDRESS_CHARS, EXE_ADDR_FORMAT_WITH_PORT);
    return TextEncodeParams(CONST_TEXT_LITERAL, P_STR, text, 0);
}

// The record offset of each kind's server address.
struct CKindAddress {
    uint32_t kind;
    uint32_t offset;
};
// Kinds 14 and 35 also have their address read directly in KindText, at the same offsets 212 and
// 60; change both places together.
constexpr CKindAddress s_kindAddresses[] = {
    {13, 152}, {14, 212}, {22, 4}, {29, 56}, {30, 12}, {35, 60},
};

// True means only that the kind has an address field. The address may still be all zero, which
// UiErrorAppendAddress filters out; on false, out is left untouched.
bool KindAddress(uint32_t kind, const void* record, ExeAddr* out) {
    for (const CKindAddress& entry : s_kindAddresses)
        if (entry.kind == kind) {
            *out = ReadAddr(record, entry.offset);
            return true;
        }
    return false;
}

// ---- Code texts ----

struct CCodeText {
    uint32_t code;
    uint32_t stringId;
};

// Codes the network layer reports for a failed connection.
constexpr uint32_t s_networkCodes[] = {3,  4,  10, 13, 15, 16, 19, 20,  24,  40,
                                       42, 46, 48, 50, 56, 57, 72, 109, 127, 241};

// Searched after the network codes, with which it shares no code. Codes 128 and 167 are not here
// because their strings take a parameter, which a plain row cannot supply.
constexpr CCodeText s_codeTexts[] = {
    {5, 1258},    {6, 1255},   {7, 1257},    {9, 1283},    {11, 1265},   {12, 1256},   {17, 1279},
    {26, 1264},   {34, 1302},  {35, 1282},   {41, 1266},   {43, 1267},   {44, 1268},   {45, 1271},
    {47, 1281},   {49, 1263},  {58, 1253},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},
    {103, 1243},  {104, 1246}, {105, 1247},  {107, 1254},  {116, 1288},  {119, 1250},  {120, 1248},
    {121, 1249},  {122, 1251}, {125, 1297},  {126, 1298},  {133, 1245},  {140, 1306},  {141, 1305},
    {164, 1259},  {165, 1260}, {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475},
    {247, 99707},
};

// ---- Store results ----

// Sub-codes first..last show strings firstString.. in order.
struct CSubCodeRun {
    // Both ends are inclusive. In the run {1009, 1021, 39388}, sub-code 1010 is one past the first
    // and gives string 39389.
    uint32_t first;
    uint32_t last;
    uint32_t firstString;
};

// The runs ascend without overlapping, so at most one matches. Gaps are deliberate entries of
// nothing: 1033 to 1035 or 1050, for example, have no string, and the lookup then yields 0.
constexpr CSubCodeRun s_shopRuns[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// The factor joins code and sub-code into one decimal number for display: code 175 with sub-code
// 1010 becomes 1751010. The two parts stay readable while the sub-code is below 10000.
enum : uint32_t {
    SHOP_CODE_A = 173,
    SHOP_CODE_B = 174,
    SHOP_CODE_SUB = 175,
    SHOP_CODE_SUB_2 = 179,
    SHOP_CODE_FACTOR = 10000,
};

// Returns 0 for a sub-code outside the runs, which ShopText takes as "no string of its own".
uint32_t ShopSubCodeString(uint32_t subCode) {
    for (const CSubCodeRun& run : s_shopRuns)
        if (subCode >= run.first && subCode <= run.last)
            return run.firstString + (subCode - run.first);
    return 0;
}

// On entry errorCode already holds the plain code, set by UiErrorGetResultText; only the two codes
// with a sub-code replace it.
const char16_t* ShopText(const void* record, uint32_t code, uint32_t* errorCode) {
    if (code == SHOP_CODE_A)
        return TextEncode(40825);
    if (code == SHOP_CODE_B)
        return TextEncode(41252);
    if (code == SHOP_CODE_SUB || code == SHOP_CODE_SUB_2) {
        const uint32_t subCode = ReadU32(record, 4);
        *errorCode = code * SHOP_CODE_FACTOR + subCode;
        // The combined number is stored before this lookup, so an unlisted sub-code still reaches
        // the user as a number, while the text falls through to the one for the bare code. Neither
        // 175 nor 179 is in the code tables, so that is TEXT_UNKNOWN.
        if (const uint32_t stringId = ShopSubCodeString(subCode))
            return TextEncode(stringId);
    }
    return UiErrorGetCodeText(code);
}

// ---- Result texts by kind ----

// One text per (kind, code) that has a string of its own; `param` adds the record's text at +4.
struct CResultText {
    uint32_t kind;
    uint32_t code;
    uint32_t stringId;
    bool param;
};

// These rows are tried before the switch in KindText, so a row added for a pair that the switch
// handles, such as kind 14 with code 8, would hide that case.
constexpr CResultText s_resultTexts[] = {
    {14, 18, 1280, false},   {14, 32, 1261, false},   {14, 249, 1272, false},
    {14, 21, 1277, true},    {14, 224, 81871, false}, {14, 226, 82873, false},
    {14, 227, 89055, false}, {14, 244, 99708, true},  {16, 70, 1252, false},
    {18, 21, 1277, true},    {18, 67, 1278, true},    {18, 68, 1269, false},
    {29, 33, 1291, false},   {37, 25, 1273, true},    {37, 29, 1274, true},
    {37, 31, 1275, true},    {203, 25, 1273, true},   {203, 29, 1274, true},
    {203, 31, 1275, true},   {203, 232, 88054, true}, {203, 235, 87738, true},
};

// The +4 text of each kind that has one: an e-mail address or a character name.
uint32_t ParamChars(uint32_t kind) {
    // Kinds 37 and 203 stop after 20 characters, 40 bytes from offset 4, so the read ends at
    // offset 44. The others may use all 64 characters and end at 132.
    return kind == 37 || kind == 203 ? RECORD_NAME_CHARS : RECORD_TEXT_CHARS;
}

// Results of these kinds go to ShopText alone and get neither a row of s_resultTexts nor an
// address.
bool IsShopKind(uint32_t kind) {
    return kind == 55 || kind == 59 || kind == 60;
}

// The kind's own text, or null for the code's text. *addressShown: the text names the address.
const char16_t* KindText(uint32_t kind, const void* record, uint32_t code, bool* addressShown) {
    for (const CResultText& row : s_resultTexts)
        if (row.kind == kind && row.code == code) {
            if (!row.param)
                return TextEncode(row.stringId);
            const CRecordText param(record, 4, ParamChars(kind));
            return TextEncodeParams(row.stringId, P_STR, param.text, 0);
        }
    switch (kind) {
        case 13:
        case 16:
            if (code == 22) {
                // For kind 13 the 64 characters from offset 24 end at 152, exactly where its
                // server address begins, so a longer read would take in address bytes.
                const CRecordText name(record, kind == 13 ? 24 : 132, RECORD_TEXT_CHARS);
                return TextEncodeParams(1270, P_STR, name.text, 0);
            }
            break;
        case 14:
            if (code == 8) {
                // The flag keeps UiErrorGetResultText from adding the same address a second time.
                // With a zero address it stays false, and UiErrorTerritoryText picks its form
                // without an address.
                const ExeAddr addr = ReadAddr(record, 212);
                *addressShown = AddrPresent(addr);
                return UiErrorTerritoryText(int32_t(ReadU32(record, 236)), &addr);
            }
            // Without this case code 45 would show string 1271, the same text UiErrorDurationText
            // gives for a duration of 0.
            if (code == 45)
                return UiErrorDurationText(ReadU32(record, 320), ReadU32(record, 324));
            if (code == 128)
                return TextEncodeParams(81872, P_CODED, TextEncode(81862), 0);
            if (code == 225)
                return TextEncodeParams(81873, P_CODED, TextEncode(81864), 0);
            break;
        case 29:
            // Code 19 is also a network code, so without this case kind 29 would show the general
            // network text.
            if (code == 19)
                return TextEncode(ReadU32(record, 12) ? 1290 : 1289);
            break;
        case 35:
            if (code == 8) {
                const ExeAddr addr = ReadAddr(record, 60);
                *addressShown = AddrPresent(addr);
                // Kind 35 takes the territory from the account, whereas kind 14 reads it from its
                // record at offset 236.
                return UiErrorTerritoryText(int32_t(GcGetAccountTerritory()), &addr);
            }
            break;
        default:
            break;
    }
    return nullptr;
}

}   // namespace

// Also the fallback for results without a text of their own. The codes needing a parameter come
// first, then the network group that shares one string, then single codes; whatever is left gets
// TEXT_UNKNOWN.
const char16_t* UiErrorGetCodeText(uint32_t code) {
    if (code == 128)
        return TextEncodeParams(81872, P_CODED, TextEncode(81862), 0);
    if (code == 167)
        return TextEncodeParams(31413, P_CODED, TextEncode(31412), 0);
    if (std::find(std::begin(s_networkCodes), std::end(s_networkCodes), code) !=
        std::end(s_networkCodes))
        return TextEncode(TEXT_NETWORK);
    for (const CCodeText& row : s_codeTexts)
        if (row.code == code)
            return TextEncode(row.stringId);
    return TextEncode(TEXT_UNKNOWN);
}

// The address may be null or all zero; either selects the shorter string. The second coded
// parameter differs between the two: it is the address in the long form and the connection-lost
// text in the short one, so the argument lists are not interchangeable.
const char16_t* UiErrorTerritoryText(int32_t territory, const ExeAddr* address) {
    const char16_t* name = TextEncode(UiTerritoryGetTextId(territory));
    const char16_t* lost = TextEncode(TEXT_CONNECTION_LOST);
    if (address && AddrPresent(*address))
        return TextEncodeParams(TEXT_TERRITORY_ADDRESS, P_CODED, name, P_CODED2, AddrText(*address),
                                P_CODED3, lost, 0);
    return TextEncodeParams(TEXT_TERRITORY, P_CODED, name, P_CODED2, lost, 0);
}

// The duration comes in seconds and is shown in minutes, with the type choosing the wording. For
// example, 61 seconds show as 2 minutes.
const char16_t* UiErrorDurationText(uint32_t duration, uint32_t type) {
    if (duration == 0)
        return TextEncode(1271);
    // Rounded up without adding first: a duration near the top of the range must not wrap to a
    // few minutes (it means "until further notice").
    const uint32_t minutes = std::max(duration / 60 + (duration % 60 != 0 ? 1u : 0u), 1u);
    // The rounding happens before this test, so the open-ended texts start at 525541 seconds:
    // 525540 is exactly 8759 minutes, and one second more rounds up to 8760.
    if (minutes >= DURATION_OPEN_MINUTES) {
        // Open-ended texts carry no number. Types with wording only for a limited time, such as 1,
        // 2 or 25, end in the default here.
        switch (type) {
            case 4:
                return TextEncode(1315);
            case 5:
                return TextEncode(1309);
            case 6:
                return TextEncode(1308);
            case 7:
                return TextEncode(1307);
            case 16:
                return TextEncode(1311);
            case 17:
                return TextEncode(1312);
            case 18:
                return TextEncode(1313);
            case 19:
                return TextEncode(1314);
            case 20:
                return TextEncode(81870);
            case 26:
                return TextEncode(81875);
            case 27:
                return TextEncode(81874);
            case 29:
            case 30:
                return TextEncode(88053);
            default:
                return TextEncode(1310);
        }
    }
    uint32_t stringId;
    // Types 20, 26 and 27 have a string only in the open-ended switch above; with a limited
    // duration they take the default, 1323.
    switch (type) {
        case 1:
            stringId = 1319;
            break;
        case 2:
            stringId = 1321;
            break;
        case 4:
            stringId = 1322;
            break;
        case 5:
            stringId = 1318;
            break;
        case 6:
            stringId = 1317;
            break;
        case 7:
            stringId = 1316;
            break;
        case 10:
            stringId = 1320;
            break;
        case 12:
            stringId = 1324;
            break;
        case 13:
            stringId = 1325;
            break;
        case 14:
            stringId = 1326;
            break;
        case 15:
            stringId = 1327;
            break;
        case 16:
            stringId = 1328;
            break;
        case 17:
            stringId = 1329;
            break;
        case 18:
            stringId = 1330;
            break;
        case 19:
            stringId = 1331;
            break;
        case 21:
            stringId = 1333;
            break;
        case 22:
            stringId = 1334;
            break;
        case 28:
            stringId = 85985;
            break;
        case 29:
        case 30:
            stringId = 88053;
            break;
        case 25:
            // Returns at once because its string needs a coded text besides the minutes, which the
            // shared call at the end does not pass.
            return TextEncodeParams(79423, P_CODED, TextEncode(81877), P_NUM, minutes, 0);
        default:
            stringId = 1323;
            break;
    }
    return TextEncodeParams(stringId, P_NUM, minutes, 0);
}

// Wraps the text with no, one or two addresses. Zero addresses are dropped, and with nothing to
// show the text comes back unchanged.
const char16_t* UiErrorAppendAddress(const char16_t* text, uint32_t code, const ExeAddr* address) {
    const ExeAddr* first = address && AddrPresent(*address) ? address : nullptr;
    const ExeAddr* second = nullptr;
    // Declared outside the block below because first or second may point at it until the final
    // calls.
    ExeAddr resume;
    if (code == 7) {
        MissionCliGetResumeTarget(&resume);
        // The resume target fills the first free place: it becomes the only address when none was
        // given, and the second when it differs from the given one. An identical address is not
        // shown twice.
        if (AddrPresent(resume) && (!first || memcmp(first, &resume, sizeof resume) != 0))
            (first ? second : first) = &resume;
    }
    if (!first)
        return text;
    if (!second)
        return TextEncodeParams(TEXT_WITH_ADDRESS, P_CODED, text, P_CODED2, AddrText(*first), 0);
    return TextEncodeParams(TEXT_WITH_TWO_ADDRESSES, P_CODED, text, P_CODED2, AddrText(*first),
                            P_CODED3, AddrText(*second), 0);
}

// Builds the text from the inside out: the kind's or code's text, then the support numbers, then
// the addresses around it. The record begins with its 32-bit code, and errorCode receives the
// number that the box shows.
const char16_t* UiErrorGetResultText(uint32_t kind, const void* record, uint32_t* errorCode) {
    ASSERT(errorCode);
    ASSERT(record);
    const uint32_t code = ReadU32(record, 0);
    *errorCode = code;
    if (IsShopKind(kind))
        return ShopText(record, code, errorCode);

    bool addressShown = false;
    const char16_t* text = KindText(kind, record, code, &addressShown);
    if (!text)
        text = UiErrorGetCodeText(code);

    // A zero at offset 240 means there are no numbers to show. The four 16-bit values lie at 240,
    // 242, 244 and 246.
    if (kind == 14 && ReadU16(record, 240) != 0) {
        // Diagnostic numbers for support, the last one signed.
        int16_t d;
        // Read into a signed type because ReadU16 would turn -1 into 65535.
        memcpy(&d, static_cast<const uint8_t*>(record) + 246, sizeof d);
        // The longest result, with three values of five digits and -32768, takes 28 characters,
        // well within the buffer.
        char16_t numbers[64];
        StrPrintf(numbers, std::size(numbers), u"\n\n[%d:%u:%u:%d]", int(ReadU16(record, 240)),
                  unsigned(ReadU16(record, 242)), unsigned(ReadU16(record, 244)), int(d));
        text = TextConcatParams(text, CONST_TEXT_LITERAL, P_STR, numbers, 0);
    }

    ExeAddr addr;
    // addr is filled only when this is true, so it must not be used otherwise.
    const bool hasAddress = !addressShown && KindAddress(kind, record, &addr);
    // Called even without an address from the record, because code 7 can still add the resume
    // target.
    return UiErrorAppendAddress(text, code, hasAddress ? &addr : nullptr);
}
