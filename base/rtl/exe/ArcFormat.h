// base/rtl/exe/ArcFormat.h: the on-disk records of the data archive (header, MFT entries,
// directory records, stream trailer) and their little-endian encoding. Any thread; no state.
// Records are read and written field by field, so the in-memory structs may differ from the
// file layout; the byte counts below are the file's.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
constexpr uint32_t ARCHIVE_NEW_BLOCK_SIZE = 512;
constexpr uint32_t MFT_ENTRY_BYTES = 24;
constexpr uint32_t MFT_MIN_ENTRIES = 16;
constexpr uint32_t DIR_RECORD_BYTES = 8;

enum : uint32_t {
    INDEX_DESCRIPTOR = 0,
    INDEX_HEADER = 1,   // the only entry with a fixed location: offset 0, 32 bytes
    INDEX_DIRECTORY = 2,
    INDEX_MFT = 3,
    INDEX_FIRST_FILE = 16,
};

constexpr uint32_t SIGNATURE = 0x1a74664d;   // 'M' 'f' 't' 0x1A
constexpr uint32_t FILE_ID_UNUSED = 0;
constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000u;

enum : uint8_t {
    FLAG_ENTRY_USED = 1,
    FLAG_FIRST_STREAM = 2,
};

enum : uint32_t {
    ArchiveFlagModificationInProgress = 1,
    ArchiveFlagRepairRequested = 2,
};

constexpr uint16_t TRAILER_COMPRESSED = 0x8001;
constexpr uint32_t TRAILER_COMPRESSED_BYTES = 8;

// Header bytes 0-31. Bytes 0-15 are written once at creation; 16-31 always as one write.
struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc;   // CRC-32 of bytes 0-11
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t flags;
};
static_assert(sizeof(ArchiveHeader) == 32);

// One MFT entry. Entry 0 (the descriptor) shares the 24 bytes with another meaning; use the
// MftDescriptor* helpers for it.
struct MftEntry {
    uint64_t offset;
    uint32_t size;         // stored bytes, trailer included
    uint16_t extraBytes;   // trailer length at the end of the stored bytes
    uint8_t flags;
    uint8_t stream;
    uint32_t nextStream;
    uint32_t crc;
};
static_assert(sizeof(MftEntry) == 24);

struct ArchiveDirRecord {
    uint32_t fileId;     // FILE_ID_UNUSED marks a hole
    uint32_t mftIndex;   // first entry of the file's stream chain
};
static_assert(sizeof(ArchiveDirRecord) == 8);

// One stream in the engine's file list; also the record the archive copy and the downloader use.
struct ArchiveFileRecord {
    uint64_t offset;
    uint32_t bytes;   // the entry's size plus its extraBytes
    uint8_t stream;
    uint8_t mark;
    uint16_t reserved;
    uint32_t lowId;
    uint32_t highId;
};
static_assert(sizeof(ArchiveFileRecord) == 24);

// Magic of this program's archives: 0x32 + program id, 'T', 'M', 0x1A.
uint32_t ArchiveMagic();

void ArchiveHeaderDecode(const uint8_t bytes[ARCHIVE_HEADER_BYTES], ArchiveHeader* header);
void ArchiveHeaderEncode(const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_BYTES]);
// The 16 bytes at offset 16: MFT offset, MFT size, flags.
void ArchiveHeaderEncodeTail(const ArchiveHeader& header, uint8_t bytes[16]);
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header);
// Magic, header size, block size and header CRC; the MFT fields are checked by the engine.
[[nodiscard]] bool ArchiveHeaderIsValid(const ArchiveHeader& header);

void MftEntryDecode(const uint8_t bytes[MFT_ENTRY_BYTES], MftEntry* entry);
void MftEntryEncode(const MftEntry& entry, uint8_t bytes[MFT_ENTRY_BYTES]);

// Descriptor view of entry 0: signature and generation in offset, bytes 8-11 in size, the entry
// count in extraBytes/flags/stream.
inline uint32_t MftDescriptorSignature(const MftEntry& e) {
    return uint32_t(e.offset);
}
inline uint32_t MftDescriptorGeneration(const MftEntry& e) {
    return uint32_t(e.offset >> 32);
}
inline uint32_t MftDescriptorReserved(const MftEntry& e) {
    return e.size;
}
inline uint32_t MftDescriptorEntryCount(const MftEntry& e) {
    return uint32_t(e.extraBytes) | uint32_t(e.flags) << 16 | uint32_t(e.stream) << 24;
}
void MftDescriptorSet(MftEntry* e, uint32_t generation, uint32_t entryCount);

// CRC of the whole entry array with entry 3 (which holds the result) left out.
uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count);
// The same CRC over `count` entries already encoded (ArchiveMftEncode).
uint32_t ArchiveMftBytesCrc(const uint8_t* bytes, uint32_t count);

// The MFT encoded as it lies in the file (count x 24 bytes into `bytes`).
void ArchiveMftEncode(const MftEntry* entries, uint32_t count, uint8_t* bytes);
void ArchiveDirEncode(const ArchiveDirRecord* records, uint32_t count, uint8_t* bytes);
void ArchiveDirDecode(const uint8_t* bytes, uint32_t count, ArchiveDirRecord* records);

// Parses the trailer at the end of a stream's stored bytes. False when the stream must be treated
// as corrupt: a record shorter than its own 4-byte head, a record running past the trailer, a
// compressed record whose size is not 8, an unknown record with bit 15 set, or leftover bytes.
// On success `*compressed` tells whether the payload is one compressed block expanding to
// `*uncompressedBytes`.
[[nodiscard]] bool ArchiveTrailerParse(const uint8_t* trailer, uint32_t bytes, bool* compressed,
                                       uint32_t* uncompressedBytes);
// The one trailer the program writes: size 8, type 0x8001, the uncompressed size.
void ArchiveTrailerEncodeCompressed(uint32_t uncompressedBytes, uint8_t bytes[8]);

// Generations wrap past 0xFFFFFFFF to 1; the newer of two is found by the signed difference.
inline bool ArchiveGenerationIsNewer(uint32_t candidate, uint32_t best) {
    return int32_t(candidate - best) > 0;
}
inline uint32_t ArchiveGenerationNext(uint32_t generation) {
    return generation + 1 ? generation + 1 : 1;
}
