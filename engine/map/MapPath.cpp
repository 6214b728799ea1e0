// Dependencies chunks: the file names a chunk's content refers to by index, packed as
// NUL-terminated wide strings after a 5-byte header. The bodies come from downloaded files.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/map/MapInt.h"

namespace {

// Converts between a packed chunk body and a list of file names. Reading checks the header, copies
// the text out and appends each name, with its terminator, to the caller's array; writing puts the
// same header before the names it is given. Both directions pass each name through one length
// check, but a bad name makes the reader fail and the writer assert.
constexpr uint32_t MAP_PATH_HEADER_BYTES = 5;
constexpr uint32_t MAP_PATH_CHARS = 260;

}   // namespace

// Accepts 1 to 259 characters, so that a name and its terminator fit in 260. strLen is set even
// when the name is refused, and both callers use it to step on.
bool MapPathValidateName(const char16_t* filename, uint32_t* strLen) {
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(strLen, "strLen");
    *strLen = StrLen(filename);
    if (*strLen && *strLen < MAP_PATH_CHARS)
        return true;
    FileDisplayName name;
    FileDisplayNameInit(&name, filename);
    LogMsgW(2, u"MapPath: Invalid filename '%s'", name.text);
    return false;
}

bool MapPath(uint32_t bytes, const void* body, TArray<char16_t>* filenames) {
    ASSERT_TEXT(bytes, "dataLength");
    ASSERT_TEXT(body, "data");
    ASSERT_TEXT(filenames, "filenames");
    const auto* p = static_cast<const uint8_t*>(body);
    if (bytes < MAP_PATH_HEADER_BYTES) {
        LogMsg(2, "MapPath: Invalid size");
        return false;
    }
    uint32_t signature = BytesGetLe32(p);
    // Both signatures are read alike; MapPathWrite produces just the current one.
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE,
               signature);
        return false;
    }
    if (p[4] != MAP_PATH_VERSION) {
        LogMsg(2, "MapPath: Invalid version (found %u, expected %u)", p[4], MAP_PATH_VERSION);
        return false;
    }
    // The names sit at an odd offset in the body: copy them out before reading them as text.
    uint32_t chars = (bytes - MAP_PATH_HEADER_BYTES) / 2;
    TArray<char16_t> text(256);
    text.SetCount(chars);
    if (chars)
        memcpy(text.Ptr(), p + MAP_PATH_HEADER_BYTES, size_t(chars) * 2);
    const char16_t* cursor = text.Ptr();
    const char16_t* end = text.Ptr() + chars;
    // The array may already hold names from an earlier call. On a bad name it is cut back to this
    // count, which removes what this call added and nothing else.
    uint32_t kept = filenames->Count();
    while (chars) {
        const char16_t* name = StrListNext(&cursor, end);
        if (!name)
            break;
        uint32_t length;
        if (!MapPathValidateName(name, &length)) {
            filenames->SetCountLower(kept);
            return false;
        }
        filenames->Append(name, length + 1);
    }
    return true;
}

void MapPathWrite(const char16_t* filenames, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(filenames, "filenames");
    ASSERT_TEXT(buffer, "buffer");
    uint8_t header[MAP_PATH_HEADER_BYTES];
    BytesPutLe32(header, MAP_PATH_SIGNATURE);
    header[4] = MAP_PATH_VERSION;
    buffer->Append(header, sizeof(header));
    const char16_t* name = filenames;
    // The input ends with an empty string. The check sets length before the loop steps over the
    // name and its terminator.
    for (uint32_t length; *name; name += length + 1) {
        bool pathValid = MapPathValidateName(name, &length);
        ASSERT(pathValid);
    }
    // The closing empty string isn't written: \"a\" and \"bc\" with their terminators are 5
    // characters, so 10 bytes.
    buffer->Append(reinterpret_cast<const uint8_t*>(filenames),
                   uint32_t(name - filenames) * uint32_t(sizeof(char16_t)));
}
