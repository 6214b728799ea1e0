#include "base/rtl/exe/ArcFormat.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Product.h"

static uint16_t ArcGet16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
static uint32_t ArcGet32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static uint64_t ArcGet64(const uint8_t* p) {
    return ArcGet32(p) | uint64_t(ArcGet32(p + 4)) << 32;
}
static void ArcPut16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void ArcPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
static void ArcPut64(uint8_t* p, uint64_t v) {
    ArcPut32(p, uint32_t(v));
    ArcPut32(p + 4, uint32_t(v >> 32));
}

uint32_t ArchiveMagic() {
    return uint32_t(uint8_t(0x32 + ProductGetProgramId())) | uint32_t('T') << 8 |
           uint32_t('M') << 16 | uint32_t(0x1a) << 24;
}

void ArchiveHeaderDecode(const uint8_t bytes[ARCHIVE_HEADER_BYTES], ArchiveHeader* header) {
    header->magic = ArcGet32(bytes);
    header->headerSize = ArcGet32(bytes + 4);
    header->blockSize = ArcGet32(bytes + 8);
    header->headerCrc = ArcGet32(bytes + 12);
    header->mftOffset = ArcGet64(bytes + 16);
    header->mftSize = ArcGet32(bytes + 24);
    header->flags = ArcGet32(bytes + 28);
}

void ArchiveHeaderEncode(const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_BYTES]) {
    ArcPut32(bytes, header.magic);
    ArcPut32(bytes + 4, header.headerSize);
    ArcPut32(bytes + 8, header.blockSize);
    ArcPut32(bytes + 12, header.headerCrc);
    ArchiveHeaderEncodeTail(header, bytes + 16);
}

void ArchiveHeaderEncodeTail(const ArchiveHeader& header, uint8_t bytes[16]) {
    ArcPut64(bytes, header.mftOffset);
    ArcPut32(bytes + 8, header.mftSize);
    ArcPut32(bytes + 12, header.flags);
}

uint32_t ArchiveHeaderCrc(const ArchiveHeader& header) {
    uint8_t bytes[12];
    ArcPut32(bytes, header.magic);
    ArcPut32(bytes + 4, header.headerSize);
    ArcPut32(bytes + 8, header.blockSize);
    return CrcCompute(0, bytes, sizeof(bytes));
}

bool ArchiveHeaderIsValid(const ArchiveHeader& header) {
    if (header.magic != ArchiveMagic() || header.headerSize < ARCHIVE_HEADER_BYTES)
        return false;
    uint32_t block = header.blockSize;
    if (!block || (block & (block - 1)) || block - 1 > 0xffff)
        return false;
    return header.headerCrc == ArchiveHeaderCrc(header);
}

void MftEntryDecode(const uint8_t bytes[MFT_ENTRY_BYTES], MftEntry* entry) {
    entry->offset = ArcGet64(bytes);
    entry->size = ArcGet32(bytes + 8);
    entry->extraBytes = ArcGet16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = ArcGet32(bytes + 16);
    entry->crc = ArcGet32(bytes + 20);
}

void MftEntryEncode(const MftEntry& entry, uint8_t bytes[MFT_ENTRY_BYTES]) {
    ArcPut64(bytes, entry.offset);
    ArcPut32(bytes + 8, entry.size);
    ArcPut16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    ArcPut32(bytes + 16, entry.nextStream);
    ArcPut32(bytes + 20, entry.crc);
}

void MftDescriptorSet(MftEntry* e, uint32_t generation, uint32_t entryCount) {
    e->offset = uint64_t(generation) << 32 | SIGNATURE;
    e->size = 0;
    e->extraBytes = uint16_t(entryCount);
    e->flags = uint8_t(entryCount >> 16);
    e->stream = uint8_t(entryCount >> 24);
    e->nextStream = 0;
    e->crc = 0;
}

uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count) {
    ASSERT(count > INDEX_MFT + 1);
    // Encoded a run of entries at a time, so that the CRC runs over long stretches.
    constexpr uint32_t CHUNK_ENTRIES = 128;
    uint8_t bytes[CHUNK_ENTRIES * MFT_ENTRY_BYTES];
    uint32_t crc = 0;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i != INDEX_MFT)
            MftEntryEncode(entries[i], bytes + size_t(filled++) * MFT_ENTRY_BYTES);
        if (filled == CHUNK_ENTRIES || (filled && i + 1 == count)) {
            crc = CrcCompute(crc, bytes, size_t(filled) * MFT_ENTRY_BYTES);
            filled = 0;
        }
    }
    return crc;
}

void ArchiveMftEncode(const MftEntry* entries, uint32_t count, uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i)
        MftEntryEncode(entries[i], bytes + size_t(i) * MFT_ENTRY_BYTES);
}

void ArchiveDirEncode(const ArchiveDirRecord* records, uint32_t count, uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i) {
        ArcPut32(bytes + size_t(i) * DIR_RECORD_BYTES, records[i].fileId);
        ArcPut32(bytes + size_t(i) * DIR_RECORD_BYTES + 4, records[i].mftIndex);
    }
}

void ArchiveDirDecode(const uint8_t* bytes, uint32_t count, ArchiveDirRecord* records) {
    for (uint32_t i = 0; i < count; ++i) {
        records[i].fileId = ArcGet32(bytes + size_t(i) * DIR_RECORD_BYTES);
        records[i].mftIndex = ArcGet32(bytes + size_t(i) * DIR_RECORD_BYTES + 4);
    }
}

bool ArchiveTrailerParse(const uint8_t* trailer, uint32_t bytes, bool* compressed,
                         uint32_t* uncompressedBytes) {
    *compressed = false;
    *uncompressedBytes = 0;
    uint32_t pos = 0;
    while (bytes - pos >= 4) {
        uint16_t size = ArcGet16(trailer + pos);
        uint16_t type = ArcGet16(trailer + pos + 2);
        // A record shorter than its head would never advance the parse.
        if (size < 4 || size > bytes - pos)
            return false;
        if (type == TRAILER_COMPRESSED) {
            if (size != TRAILER_COMPRESSED_BYTES)
                return false;
            *compressed = true;
            *uncompressedBytes = ArcGet32(trailer + pos + 4);
        } else if (type & 0x8000) {
            return false;
        }
        pos += size;
    }
    return pos == bytes;
}

void ArchiveTrailerEncodeCompressed(uint32_t uncompressedBytes, uint8_t bytes[8]) {
    ArcPut16(bytes, uint16_t(TRAILER_COMPRESSED_BYTES));
    ArcPut16(bytes + 2, TRAILER_COMPRESSED);
    ArcPut32(bytes + 4, uncompressedBytes);
}
