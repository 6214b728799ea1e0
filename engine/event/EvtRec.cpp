// Event record files: the recorder that writes each processed event of a context into growing
// buffers and saves them as one file, and the parser that reads records back. A file is the
// header {"rtve", build id} and then the records, each {id byte (bit 7 the source flag),
// u16 length for the variable ids only, payload}, with nothing between or after them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "engine/event/EventInt.h"

// Stores events as packed records in memory, saves them behind a file header, and reads such data
// back. EvtRecWrite appends to the last block or starts a new one, and EvtRecSave joins the used
// parts of the blocks in order. For reading, EvtRecParseHeader comes first and EvtRecParse then
// steps through the records with the same cursor. Both directions take payload sizes from
// s_sizeof, so changing an entry there changes how existing files are read.
static constexpr uint32_t EVT_REC_VARIABLE = uint32_t(-1);
static constexpr uint32_t EVT_REC_BLOCK_BYTES = 8192;
static constexpr uint32_t EVT_REC_BLOCK_ROUND = 1024;

// The payload size of each id; the variable ones carry their length after the id byte.
static constexpr uint32_t s_sizeof[EVT_REC_IDS] = {
    4,
    4,
    4,
    12,
    EVT_REC_VARIABLE,
    4,
    0,
    16,
    0,
    0,   // 0-9
    4,
    4,
    28,
    8,
    8,
    EVT_REC_VARIABLE,
    0,
    EVT_REC_VARIABLE,
    12,
    12,   // 10-19
    EVT_REC_VARIABLE,
    0,
    12,
    EVT_REC_VARIABLE,
    4,
    12,
    12,
    0,
    24,
    24,   // 20-29
    0,
    24,
    24,
    24,
    8,
    EVT_REC_VARIABLE,
    0,
    8,
    0,
    8,   // 30-39
    4,
    8,   // 40-41
};

void EvtRecInit(EvtRec* rec) {
    EvtRecClear(rec);
    rec->limit = EVT_REC_UNLIMITED;
}

// Counts record bytes without the file header. A limit below what is already stored removes
// nothing but refuses further writes.
void EvtRecSetLimit(EvtRec* rec, uint32_t bytes) {
    rec->limit = bytes;
}

uint32_t EvtRecWrite(EvtRec* rec, uint32_t id, uint32_t bytes, const void* data, uint32_t source) {
    ASSERT_TEXT(id < std::size(s_sizeof), "id < arrsize(s_sizeof)");
    ASSERT_TEXT(s_sizeof[id] == EVT_REC_VARIABLE || s_sizeof[id] == bytes,
                "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERT(data || !bytes);
    const bool variable = s_sizeof[id] == EVT_REC_VARIABLE;
    // A longer payload would be written with a wrapped length and misread on replay.
    if (variable && bytes > EVT_MAX_PAYLOAD)
        return 0;
    const uint32_t size = 1 + bytes + (variable ? 2 : 0);
    // The first test covers a limit lowered below the total, where the unsigned subtraction would
    // wrap and let the write through.
    if (rec->limit < rec->total || rec->limit - rec->total < size)
        return 0;
    if (rec->blocks.empty() || rec->blocks.back().capacity - rec->blocks.back().used < size) {
        EvtRecBlock block;
        // Small records share blocks of 8192 bytes, and a larger one gets its size rounded up to a
        // multiple of 1024: 10000 bytes take 10240. A record is never split between blocks.
        block.capacity =
            std::max(EVT_REC_BLOCK_BYTES,
                     (size + EVT_REC_BLOCK_ROUND - 1) / EVT_REC_BLOCK_ROUND * EVT_REC_BLOCK_ROUND);
        block.data.reset(new uint8_t[block.capacity]);
        rec->blocks.push_back(std::move(block));
    }
    ASSERT_TEXT(id < EVT_REC_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    EvtRecBlock& block = rec->blocks.back();
    uint8_t* at = block.data.get() + block.used;
    *at++ = uint8_t(id | (source ? EVT_REC_ID_FLAG_SOURCE : 0));
    if (variable) {
        const uint16_t length = uint16_t(bytes);
        memcpy(at, &length, sizeof(length));
        at += sizeof(length);
    }
    if (bytes)
        memcpy(at, data, bytes);
    block.used += size;
    rec->total += size;
    return 1;
}

// Keeps the limit, so recording can start over under the same one.
void EvtRecClear(EvtRec* rec) {
    rec->blocks.clear();
    rec->total = 0;
}

// Joins everything in memory first, so the file is written with a single call. The recorder is not
// changed and can go on recording.
uint32_t EvtRecSave(const EvtRec* rec, const char16_t* filename) {
    ASSERT_TEXT(filename, "filename");
    std::vector<uint8_t> bytes(sizeof(EvtRecHeader));
    const EvtRecHeader header = {EVT_REC_SIGNATURE, ProductGetBuildId()};
    memcpy(bytes.data(), &header, sizeof(header));
    for (const EvtRecBlock& block : rec->blocks)
        bytes.insert(bytes.end(), block.data.get(), block.data.get() + block.used);
    HFile file = FileOpen(filename, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    const bool written = FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleRelease(file);
    return written ? 1 : 0;
}

// Returns a pointer into the caller's buffer, which may be unaligned because records are packed.
// Null means the end, a cut-off record or an unknown id; the cursor then stays put, so a cursor
// short of term tells the caller that data was left over. A record without payload gives a
// non-null pointer, which may equal term.
const void* EvtRecParse(const uint8_t** ptr, const uint8_t* term, uint32_t* id, uint32_t* bytes,
                        uint32_t* source) {
    ASSERT_TEXT(ptr && *ptr, "ptr");
    ASSERT_TEXT(term, "term");
    ASSERT_TEXT(id, "id");
    ASSERT_TEXT(bytes, "bytes");
    ASSERT(*ptr <= term);
    *id = 0;
    *bytes = 0;
    const uint8_t* at = *ptr;
    if (term - at < 1)
        return nullptr;
    const uint32_t recordId = *at & ~EVT_REC_ID_FLAG_SOURCE;
    const uint32_t recordSource = (*at & EVT_REC_ID_FLAG_SOURCE) ? 1 : 0;
    if (recordId >= std::size(s_sizeof)) {
        LogMsg(2, "Event log file invalid");
        return nullptr;
    }
    ++at;
    uint32_t length = s_sizeof[recordId];
    if (length == EVT_REC_VARIABLE) {
        if (term - at < 2)
            return nullptr;
        uint16_t word;
        memcpy(&word, at, sizeof(word));
        length = word;
        at += sizeof(word);
    }
    if (uint32_t(term - at) < length)
        return nullptr;
    *ptr = at + length;
    *id = recordId;
    *bytes = length;
    if (source)
        *source = recordSource;
    return at;
}

// A build mismatch also returns 0, but with the file's build id filled in, while a short buffer or
// wrong signature leaves it 0. The cursor passes the header whenever there are enough bytes, even
// if the signature is wrong.
uint32_t EvtRecParseHeader(const uint8_t** ptr, const uint8_t* term, uint32_t* buildId) {
    ASSERT_TEXT(buildId, "buildId");
    ASSERT(ptr && *ptr && *ptr <= term);
    *buildId = 0;
    if (uint32_t(term - *ptr) < sizeof(EvtRecHeader))
        return 0;
    EvtRecHeader header;
    memcpy(&header, *ptr, sizeof(header));
    *ptr += sizeof(header);
    if (header.signature != EVT_REC_SIGNATURE)
        return 0;
    *buildId = header.buildId;
    return header.buildId == ProductGetBuildId() ? 1 : 0;
}
