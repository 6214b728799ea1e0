/*
 * Turns the archive's header, MFT entries, directory records and stream trailers into
 * little-endian bytes and back, field by field at fixed offsets, and computes the checksums over
 * the header and the MFT. The functions work on buffers that the caller supplies and sizes, and
 * they keep no state between calls. An encoder and its decoder must agree on each offset, so a
 * layout change has to be made in both. The two MFT checksum functions must likewise give the same
 * result for the same entries, whether these are still structs or already encoded.
 */
#include "base/rtl/exe/ArcFormat.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Product.h"

// The sum with the program id is cut to 8 bits before the bytes are combined, so a large id cannot
// carry into the 'T'.
uint32_t ArchiveMagic() {
    return uint32_t(uint8_t(0x32 + ProductGetProgramId())) | uint32_t('T') << 8 |
           uint32_t('M') << 16 | uint32_t(0x1a) << 24;
}

void ArchiveHeaderDecode(const uint8_t bytes[ARCHIVE_HEADER_BYTES], ArchiveHeader* header) {
    header->magic = BytesGetLe32(bytes);
    header->headerSize = BytesGetLe32(bytes + 4);
    header->blockSize = BytesGetLe32(bytes + 8);
    header->headerCrc = BytesGetLe32(bytes + 12);
    header->mftOffset = BytesGetLe64(bytes + 16);
    header->mftSize = BytesGetLe32(bytes + 24);
    header->flags = BytesGetLe32(bytes + 28);
}

void ArchiveHeaderEncode(const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_BYTES]) {
    BytesPutLe32(bytes, header.magic);
    BytesPutLe32(bytes + 4, header.headerSize);
    BytesPutLe32(bytes + 8, header.blockSize);
    BytesPutLe32(bytes + 12, header.headerCrc);
    ArchiveHeaderEncodeTail(header, bytes + 16);
}

void ArchiveHeaderEncodeTail(const ArchiveHeader& header, uint8_t bytes[16]) {
    BytesPutLe64(bytes, header.mftOffset);
    BytesPutLe32(bytes + 8, header.mftSize);
    BytesPutLe32(bytes + 12, header.flags);
}

// Covers just the three fields written once at creation, so a commit that moves the MFT or changes
// the flags leaves this CRC valid.
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header) {
    uint8_t bytes[12];
    BytesPutLe32(bytes, header.magic);
    BytesPutLe32(bytes + 4, header.headerSize);
    BytesPutLe32(bytes + 8, header.blockSize);
    return CrcCompute(0, bytes, sizeof(bytes));
}

bool ArchiveHeaderIsValid(const ArchiveHeader& header) {
    if (header.magic != ArchiveMagic() || header.headerSize < ARCHIVE_HEADER_BYTES)
        return false;
    // A power of two has a single bit set, so block & (block - 1) is 0. The last test caps the
    // size at 65536: 0x10000 - 1 is 0xffff and passes, 0x20000 fails.
    uint32_t block = header.blockSize;
    if (!block || (block & (block - 1)) || block - 1 > 0xffff)
        return false;
    return header.headerCrc == ArchiveHeaderCrc(header);
}

void MftEntryDecode(const uint8_t bytes[MFT_ENTRY_BYTES], MftEntry* entry) {
    entry->offset = BytesGetLe64(bytes);
    entry->size = BytesGetLe32(bytes + 8);
    entry->extraBytes = BytesGetLe16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = BytesGetLe32(bytes + 16);
    entry->crc = BytesGetLe32(bytes + 20);
}

void MftEntryEncode(const MftEntry& entry, uint8_t bytes[MFT_ENTRY_BYTES]) {
    BytesPutLe64(bytes, entry.offset);
    BytesPutLe32(bytes + 8, entry.size);
    BytesPutLe16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    BytesPutLe32(bytes + 16, entry.nextStream);
    BytesPutLe32(bytes + 20, entry.crc);
}

// The count is split so that MftEntryEncode puts it at bytes 12-15 as one little-endian number:
// 0x12345 gives extraBytes 0x2345, flags 0x01 and stream 0.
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
        // Only copied entries advance `filled`, so leaving out entry 3 leaves no hole in the
        // hashed bytes.
        if (i != INDEX_MFT)
            MftEntryEncode(entries[i], bytes + size_t(filled++) * MFT_ENTRY_BYTES);
        // The second condition hashes the last partial run. With 200 entries, 199 are encoded: 128
        // are hashed at i = 128 and the other 71 at i = 199.
        if (filled == CHUNK_ENTRIES || (filled && i + 1 == count)) {
            crc = CrcCompute(crc, bytes, size_t(filled) * MFT_ENTRY_BYTES);
            filled = 0;
        }
    }
    return crc;
}

uint32_t ArchiveMftBytesCrc(const uint8_t* bytes, uint32_t count) {
    ASSERT(count > INDEX_MFT + 1);
    uint32_t crc = CrcCompute(0, bytes, size_t(INDEX_MFT) * MFT_ENTRY_BYTES);
    // The first CRC seeds the second call, so bytes 0-71 and those from 96 on hash as one stretch,
    // just as in ArchiveMftCrc.
    return CrcCompute(crc, bytes + size_t(INDEX_MFT + 1) * MFT_ENTRY_BYTES,
                      size_t(count - INDEX_MFT - 1) * MFT_ENTRY_BYTES);
}

void ArchiveMftEncode(const MftEntry* entries, uint32_t count, uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i)
        MftEntryEncode(entries[i], bytes + size_t(i) * MFT_ENTRY_BYTES);
}

void ArchiveDirEncode(const ArchiveDirRecord* records, uint32_t count, uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i) {
        BytesPutLe32(bytes + size_t(i) * DIR_RECORD_BYTES, records[i].fileId);
        BytesPutLe32(bytes + size_t(i) * DIR_RECORD_BYTES + 4, records[i].mftIndex);
    }
}

void ArchiveDirDecode(const uint8_t* bytes, uint32_t count, ArchiveDirRecord* records) {
    for (uint32_t i = 0; i < count; ++i) {
        records[i].fileId = BytesGetLe32(bytes + size_t(i) * DIR_RECORD_BYTES);
        records[i].mftIndex = BytesGetLe32(bytes + size_t(i) * DIR_RECORD_BYTES + 4);
    }
}

bool ArchiveTrailerParse(const uint8_t* trailer, uint32_t bytes, bool* compressed,
                         uint32_t* uncompressedBytes) {
    *compressed = false;
    *uncompressedBytes = 0;
    uint32_t pos = 0;
    // `size` is checked against the remainder before `pos` moves, so this subtraction cannot wrap.
    while (bytes - pos >= 4) {
        uint16_t size = BytesGetLe16(trailer + pos);
        uint16_t type = BytesGetLe16(trailer + pos + 2);
        // A record shorter than its head would never advance the parse.
        if (size < 4 || size > bytes - pos)
            return false;
        if (type == TRAILER_COMPRESSED) {
            if (size != TRAILER_COMPRESSED_BYTES)
                return false;
            *compressed = true;
            *uncompressedBytes = BytesGetLe32(trailer + pos + 4);
        } else if (type & 0x8000) {
            return false;
        }
        // Unknown types with bit 15 clear are stepped over by their size.
        pos += size;
    }
    // One to three leftover bytes cannot hold a head and fail here; an empty trailer succeeds as
    // uncompressed. After a failure the outputs may still hold values from an earlier record.
    return pos == bytes;
}

void ArchiveTrailerEncodeCompressed(uint32_t uncompressedBytes, uint8_t bytes[8]) {
    BytesPutLe16(bytes, uint16_t(TRAILER_COMPRESSED_BYTES));
    BytesPutLe16(bytes + 2, TRAILER_COMPRESSED);
    BytesPutLe32(bytes + 4, uncompressedBytes);
}
