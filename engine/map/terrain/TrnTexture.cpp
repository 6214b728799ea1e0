// The terrain's tile textures: each file holds one 256 x 256 DXT3 tile image, bloated in place on
// first use with its mip chain, a low-resolution mask atlas and its average colour, so later loads
// read them directly. A file that cannot be read or converted becomes opaque white. The tile
// atlas holds every tile image of a terrain in one texture for the detailed chunks.
#include <cstring>

#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/services/Chunk.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
// Nine levels take 256 down to 1 x 1 (256 >> 8). Four levels are as many as a 32 x 32 atlas cell
// can halve while still filling whole 4 x 4 blocks: 8, 4, 2 and 1 blocks a side.
constexpr uint32_t HTILE = 256, LTILE = 128, LTILE_LEVELS = 4, HTILE_LEVELS = 9;
// Three 32-bit words end a bloated file: the length of the image part, a zero and the magic.
constexpr uint32_t TRAILER_BYTES = 12;
constexpr uint32_t TRAILER_MAGIC = 0x41545458;   // "XTTA" as bytes
constexpr uint8_t RIFF_TYPE_TERRAIN_TEXTURE = 7;
constexpr uint32_t CHUNK_LORES = 1, CHUNK_COLOUR = 2;

// Written byte by byte so that the order is little-endian on any host, matching BytesGetLe32 in
// the readers.
void Append32(TArray<uint8_t>* out, uint32_t v) {
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out->Append(bytes, 4);
}

// The 2 x 2 and 1 x 1 levels still occupy one whole block, hence the floor of 1. A 256 x 256 level
// gives 64 * 64 = 4096 blocks.
uint32_t DxtBlockCount(Coord2u dims) {
    return std::max(1u, dims.x / 4) * std::max(1u, dims.y / 4);
}

// Fills every level of a DXT3 image with one 16-byte block.
uint8_t** UniformDxt3(Coord2u dims, uint32_t levels, uint8_t alpha, uint16_t c0, uint16_t c1) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, dims, levels, nullptr);
    uint8_t block[16];
    // DXT3 keeps 4 bits of alpha per texel, so a byte of 0xFF makes two opaque texels and 0 two
    // transparent ones.
    memset(block, alpha, 8);
    block[8] = uint8_t(c0);
    block[9] = uint8_t(c0 >> 8);
    block[10] = uint8_t(c1);
    block[11] = uint8_t(c1 >> 8);
    // Index 0 for all 16 texels selects c0, so c1 has no effect on the picture.
    memset(block + 12, 0, 4);
    for (uint32_t l = 0; l < levels; ++l) {
        Coord2u d{std::max(1u, dims.x >> l), std::max(1u, dims.y >> l)};
        for (uint32_t b = 0; b < DxtBlockCount(d); ++b)
            memcpy(bits[l] + 16 * b, block, 16);
    }
    return bits;
}

// Repeats the top bits in the freed low bits so that full scale stays full scale: 31 becomes 248 |
// 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would top out at 248.
uint32_t Widen(uint32_t v, uint32_t bitsIn) {
    return v << (8 - bitsIn) | v >> (2 * bitsIn - 8);
}

// Mirrors one row of four 2-bit texel indices: 0xE4 (3, 2, 1, 0 from the top) becomes 0x1B.
uint8_t Reverse2BitFields(uint8_t v) {
    return uint8_t((v & 3) << 6 | (v & 0xC) << 2 | (v & 0x30) >> 2 | (v & 0xC0) >> 6);
}

// Clearing the pointer lets the same field be freed again or refilled, which reloading and the
// destructor rely on.
void FreeBits(uint8_t*** bits) {
    if (*bits)
        GrImageFree(*bits);
    *bits = nullptr;
}
}   // namespace

// Decodes only the first texel of a DXT3 block. It yields the tile's average because BloatTile
// passes the 1 x 1 mip level, where that one texel stands for the whole image. The result is
// packed 5-6-5.
uint16_t TrnTileAverageColour(const uint8_t* block) {
    const uint8_t* colour = block + 8;
    uint32_t c[2] = {uint32_t(colour[0] | colour[1] << 8), uint32_t(colour[2] | colour[3] << 8)};
    uint32_t rgb[2][3];
    for (uint32_t k = 0; k < 2; ++k) {
        rgb[k][0] = Widen(c[k] >> 11 & 31, 5);
        rgb[k][1] = Widen(c[k] >> 5 & 63, 6);
        rgb[k][2] = Widen(c[k] & 31, 5);
    }
    // The lowest two bits of the index bytes belong to the top left texel.
    uint32_t index = colour[4] & 3, out[3];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        uint32_t a = rgb[0][ch], b = rgb[1][ch];
        // DXT3 colour uses the four-entry palette whichever endpoint is larger, so there is no
        // three-colour case as in DXT1. The +1 rounds the thirds to nearest.
        uint32_t palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        out[ch] = palette[index];
    }
    // Undoes Widen with rounding. Subtracting out / 32 first keeps white in range: (255 - 7 + 4) /
    // 8 = 31, whereas (255 + 4) / 8 = 32 would spill into the next field. Likewise 132 returns to
    // 16.
    uint32_t r5 = (out[0] - out[0] / 32 + 4) / 8, g6 = (out[1] - out[1] / 64 + 2) / 4,
             b5 = (out[2] - out[2] / 32 + 4) / 8;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

// Turns each quadrant by 180 degrees about its own centre without decompressing: blocks swap
// places inside their quadrant and the texels inside a block are reversed. Source and dest must
// not overlap, and blocksPerSide must be even and at least 2, since half is a divisor.
void TrnRotateDxt3Quadrants(const uint8_t* source, uint8_t* dest, uint32_t blocksPerSide) {
    const uint32_t half = blocksPerSide / 2;
    for (uint32_t r = 0; r < blocksPerSide; ++r)
        for (uint32_t c = 0; c < blocksPerSide; ++c) {
            // With 16 blocks a side, half is 8: row 0 goes to row 7, and row 10 (quadrant start 8,
            // offset 2) goes to 8 + 5 = 13.
            uint32_t qr = r / half * half, qc = c / half * half;
            uint32_t tr = qr + (half - 1 - (r - qr)), tc = qc + (half - 1 - (c - qc));
            const uint8_t* s = source + 16 * (r * blocksPerSide + c);
            uint8_t* d = dest + 16 * (tr * blocksPerSide + tc);
            // Sixteen 4-bit alphas in reverse order: the bytes run backwards and the two nibbles
            // in a byte trade places.
            for (uint32_t i = 0; i < 8; ++i)
                d[i] = uint8_t(s[7 - i] << 4 | s[7 - i] >> 4);
            // The two endpoint colours have no position, so they move unchanged; only the indices
            // after them are reversed.
            memcpy(d + 8, s + 8, 4);
            // One byte holds one row of indices, so taking the rows from the last and mirroring
            // each makes the half turn.
            for (uint32_t i = 0; i < 4; ++i)
                d[12 + i] = Reverse2BitFields(s[15 - i]);
        }
}

// The 16 cells of corner masks, each one or two 32 x 32 pieces of the 64 x 64 level (0x10 marks
// the rotated quadrant, 0xFF no second piece), in cell-major block order over four levels.
static uint8_t** BuildLoRes(uint8_t* const* full) {
    // The low two bits name the quadrant, bit 0 for the right half and bit 1 for the lower half.
    // The first entry lays down the rotated top left quadrant and then blends the plain top left
    // one over it.
    static const uint8_t pieces[16][2] = {{0x10, 0x00}, {0x13, 0xFF}, {0x01, 0xFF}, {0x10, 0xFF},
                                          {0x11, 0xFF}, {0x02, 0xFF}, {0x11, 0x01}, {0x02, 0x01},
                                          {0x03, 0xFF}, {0x13, 0x03}, {0x12, 0xFF}, {0x10, 0x03},
                                          {0x00, 0xFF}, {0x00, 0x13}, {0x00, 0x01}, {0x12, 0x02}};
    const Coord2u side{64, 64};
    const uint32_t sideLevels = GrImageCalcLevelCount(side);
    uint8_t** rotated = GrImageAlloc(GR_FORMAT_DXT3, side, 0, nullptr);
    // Level 2 of the 256 chain is 64 x 64, which is 16 blocks a side.
    TrnRotateDxt3Quadrants(full[2], rotated[0], 16);
    GrImageBuildMipLevels({rotated, nullptr, GR_FORMAT_DXT3, side, 1, 0, 0});
    // Starting two levels down makes the tile's own chain look like a 64 x 64 image whose level 0
    // matches rotated, so both can serve as the source of the same blit.
    const uint8_t* const* plain = full + 2;
    uint8_t** grid = GrImageAlloc(GR_FORMAT_DXT3, {LTILE, LTILE}, LTILE_LEVELS, nullptr);
    for (uint32_t m = 0; m < 16; ++m)
        for (uint32_t k = 0; k < 2; ++k) {
            uint8_t piece = pieces[m][k];
            if (piece == 0xFF)
                continue;
            uint32_t q = piece & 3;
            // Piece 0x13 gives q = 3 and so the rectangle from (32, 32) to (64, 64).
            ImgRect rect{(q & 1) * 32, (q >> 1) * 32, (q & 1) * 32 + 32, (q >> 1) * 32 + 32};
            // Cell m sits at column m & 3 and row m >> 2 of a 4 x 4 grid. The first piece replaces
            // what is there; the second is blended over it, so the order of the pair matters.
            GrImageBltRect(grid, nullptr, GR_FORMAT_DXT3, {(m & 3) * 32, (m >> 2) * 32},
                           {LTILE, LTILE}, piece & 0x10 ? rotated : plain, nullptr, GR_FORMAT_DXT3,
                           rect, side, std::min(LTILE_LEVELS, sideLevels),
                           k ? uint32_t(GR_BLT_BLEND) : 0u);
        }
    GrImageFree(rotated);
    uint8_t** loRes = GrImageAlloc(GR_FORMAT_DXT3, {LTILE, LTILE}, LTILE_LEVELS, nullptr);
    // Reorders the grid so that all blocks of one cell lie together. At level 0, cell 5 is read
    // from block row 8, column 8 of the grid and written at block 5 * 64. The total size is
    // unchanged, but the rows are no longer those of an ordinary 128 x 128 picture.
    for (uint32_t l = 0; l < LTILE_LEVELS; ++l) {
        uint32_t cellBlocks = 8 >> l, rowBlocks = 32 >> l;
        uint8_t* out = loRes[l];
        for (uint32_t m = 0; m < 16; ++m)
            for (uint32_t br = 0; br < cellBlocks; ++br)
                for (uint32_t bc = 0; bc < cellBlocks; ++bc, out += 16) {
                    uint32_t row = (m >> 2) * cellBlocks + br, col = (m & 3) * cellBlocks + bc;
                    memcpy(out, grid[l] + 16 * (row * rowBlocks + col), 16);
                }
    }
    GrImageFree(grid);
    return loRes;
}

static bool IsBloated(uint32_t bytes, const uint8_t* data);

// The whole bloated file from a plain tile image; false when it is not a 256 x 256 DXT3 image.
static bool BloatTile(uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return false;
    // Checked before anything is copied, because the fixed level sizes below assume exactly this
    // shape.
    bool fits = format == GR_FORMAT_DXT3 && dims.x == HTILE && dims.y == HTILE;
    // A file that already holds the whole chain keeps its bytes: the bloat only appends.
    bool whole = fits && levels >= HTILE_LEVELS;
    uint8_t** full = nullptr;
    if (fits) {
        full = GrImageAlloc(GR_FORMAT_DXT3, dims, 0, nullptr);
        // Copies the complete chain when the file has one; otherwise only level 0, from which the
        // rest is built.
        for (uint32_t l = 0; l < (whole ? HTILE_LEVELS : 1); ++l)
            memcpy(full[l], bits[l], 16 * DxtBlockCount({HTILE >> l, HTILE >> l}));
        if (!whole)
            GrImageBuildMipLevels({full, nullptr, GR_FORMAT_DXT3, dims, 1, 0, 0});
    }
    GrImageFree(bits);
    if (!fits)
        return false;
    // Earlier contents of out are dropped. When the function returns false later on, out may hold
    // a partial file and is not to be used.
    out->SetCount(0);
    bool written = true;
    if (whole)
        out->Append(static_cast<const uint8_t*>(data), bytes);
    else
        written = GrImageWrite(out, u"attx", full, nullptr, GR_FORMAT_DXT3, dims, HTILE_LEVELS);
    // Taken before the RIFF is added: this is the split point between image and RIFF that the
    // trailer records for the reader.
    uint32_t imageBytes = out->Count();
    uint8_t** loRes = written ? BuildLoRes(full) : nullptr;
    TArray<uint8_t> dds;
    written = written && GrImageWrite(&dds, u"dds", loRes, nullptr, GR_FORMAT_DXT3, {LTILE, LTILE},
                                      LTILE_LEVELS);
    if (written) {
        // The last level is 1 x 1, a single block.
        uint16_t colour = TrnTileAverageColour(full[HTILE_LEVELS - 1]);
        HRiff riff = RiffCreate(RIFF_TYPE_TERRAIN_TEXTURE);
        TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, CHUNK_LORES);
        chunk->Append(dds.Ptr(), dds.Count());
        RiffChunkEndWrite(riff, CHUNK_LORES);
        chunk = RiffChunkBeginWrite(riff, CHUNK_COLOUR);
        uint8_t c[2] = {uint8_t(colour), uint8_t(colour >> 8)};
        chunk->Append(c, 2);
        RiffChunkEndWrite(riff, CHUNK_COLOUR);
        // The RIFF must directly follow the image, since the reader looks for it at data +
        // imageBytes and takes everything up to the trailer as its length.
        RiffWrite(riff, out);
        HandleRelease(riff);
        // The order is fixed by the readers, which count back from the end: length at -12, zero at
        // -8, magic at -4.
        Append32(out, imageBytes);
        Append32(out, 0);
        Append32(out, TRAILER_MAGIC);
    }
    if (loRes)
        GrImageFree(loRes);
    GrImageFree(full);
    return written;
}

bool TrnBloatTileFile(uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    return BloatTile(bytes, data, out);
}

// Judges by the end of the file alone; a file that passes can still be turned down by
// TerrainTextureReadBloated.
bool TrnTileFileIsBloated(uint32_t bytes, const void* data) {
    return IsBloated(bytes, static_cast<const uint8_t*>(data));
}

static bool IsBloated(uint32_t bytes, const uint8_t* data) {
    // The length test comes first, so the two reads from the end cannot start before the data.
    return bytes >= TRAILER_BYTES && BytesGetLe32(data + bytes - 4) == TRAILER_MAGIC &&
           BytesGetLe32(data + bytes - 8) == 0;
}

// Reads an image of the file that must have exactly the given shape; null otherwise.
static uint8_t** ReadTileImage(uint32_t bytes, const void* data, uint32_t side,
                               uint32_t wantLevels) {
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    // Extra levels are accepted, fewer are not. On success the caller owns the images and has to
    // free them.
    if (format == GR_FORMAT_DXT3 && dims.x == side && dims.y == side && levels >= wantLevels)
        return bits;
    GrImageFree(bits);
    return nullptr;
}

// A bloated file is data from the archive like any other: every size is checked, and a file whose
// parts are not the shapes the blending reads loads as the substitute.
bool TerrainTextureReadBloated(TerrainTexture* texture, uint32_t bytes, const uint8_t* data) {
    if (bytes < TRAILER_BYTES)
        return false;
    uint32_t imageBytes = BytesGetLe32(data + bytes - TRAILER_BYTES);
    // The test above keeps the subtraction from wrapping, and this one does the same for the RIFF
    // length below.
    if (imageBytes > bytes - TRAILER_BYTES)
        return false;
    HRiff riff =
        RiffOpen(RIFF_CREATE_NO_COPY, bytes - TRAILER_BYTES - imageBytes, data + imageBytes);
    if (!riff)
        return false;
    uint8_t** loRes = nullptr;
    uint8_t** hiRes = nullptr;
    uint32_t chunkBytes = 0;
    if (const void* chunk = RiffChunkLock(riff, CHUNK_LORES, &chunkBytes)) {
        loRes = ReadTileImage(chunkBytes, chunk, LTILE, LTILE_LEVELS);
        RiffChunkUnlock(riff, CHUNK_LORES);
    }
    uint16_t colour = 0;
    bool hasColour = false;
    if (const void* chunk = RiffChunkLock(riff, CHUNK_COLOUR, &chunkBytes)) {
        // A colour chunk of another length counts as missing, which fails the load.
        if (chunkBytes == 2) {
            colour = uint16_t(static_cast<const uint8_t*>(chunk)[0] |
                              static_cast<const uint8_t*>(chunk)[1] << 8);
            hasColour = true;
        }
        RiffChunkUnlock(riff, CHUNK_COLOUR);
    }
    HandleRelease(riff);
    // The large image is read last and only when the other parts are good, so a non-null hiRes
    // means that all three parts are there.
    if (loRes && hasColour)
        hiRes = ReadTileImage(imageBytes, data, HTILE, HTILE_LEVELS);
    if (!hiRes) {
        FreeBits(&loRes);
        return false;
    }
    // The old images go only now, when nothing can fail any more; a failed read leaves the texture
    // as it was.
    FreeBits(&texture->loRes);
    FreeBits(&texture->hiRes);
    texture->loRes = loRes;
    texture->hiRes = hiRes;
    texture->colour = colour;
    return true;
}

// Gives the same sizes and level counts as a loaded tile, so users of the images need no special
// case for a failed one.
static void SetSubstitute(TerrainTexture* texture) {
    FreeBits(&texture->loRes);
    FreeBits(&texture->hiRes);
    texture->loRes = UniformDxt3({LTILE, LTILE}, LTILE_LEVELS, 0xFF, 0xFFFF, 0);
    texture->hiRes = UniformDxt3({HTILE, HTILE}, HTILE_LEVELS, 0xFF, 0xFFFF, 0);
    texture->colour = 0xFFFF;
}

// A file is bloated at most once per load: a rewrite that does not take (a file open for reading
// only, a full archive) loads from the converted bytes instead of converting again.
static bool LoadTexture(TerrainTexture* texture, HFile file, bool writable,
                        const char16_t* printable) {
    if (!file)
        return false;
    // At most two passes: the first may convert and rewrite the file, the second locks it again
    // and reads what was written.
    for (bool bloated = false;;) {
        uint32_t bytes = 0;
        auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
        if (!data)
            return false;
        if (IsBloated(bytes, data)) {
            bool ok = TerrainTextureReadBloated(texture, bytes, data);
            FileUnlock(file, data);
            return ok;
        }
        // The rewrite reported success, yet the file still lacks the trailer. Stopping here
        // prevents an endless loop.
        if (bloated) {
            FileUnlock(file, data);
            return false;
        }
        LogMsgW(1, u"Bloating terrain texture: '%s'", printable);
        TArray<uint8_t> converted{256};
        bool ok = BloatTile(bytes, data, &converted);
        // The lock is given up before FileWrite touches the same file; converted no longer needs
        // data.
        FileUnlock(file, data);
        if (!ok)
            return false;
        bloated = true;
        if (!writable || !FileWrite(file, converted.Ptr(), converted.Count()))
            return TerrainTextureReadBloated(texture, converted.Count(), converted.Ptr());
    }
}

// A failed load is not reported to the caller: the object is then solid white. The file may be
// null and remains the caller's to release.
TerrainTexture::TerrainTexture(const char16_t* textureName, HFile file, bool writable) {
    // The terminator is stored too, because TexMgrFindTexture compares name as a C string.
    name.Append(textureName, StrLen(textureName) + 1);
    FileDisplayName printable;
    FileDisplayNameInit(&printable, textureName);
    if (!LoadTexture(this, file, writable, printable.text)) {
        LogMsgW(2, u"Terrain texture '%s' failed to load.Solid texture substituted.",
                printable.text);
        SetSubstitute(this);
    }
}

TerrainTexture::TerrainTexture() {
    // Ten characters and the terminator.
    name.Append(u"SolidWhite", 11);
    SetSubstitute(this);
}

TerrainTexture::~TerrainTexture() {
    FreeBits(&loRes);
    FreeBits(&hiRes);
}

// The atlas: one cell per texture and a blank cell, as few cells as a power of two allows, at
// least as wide as high.
void TileAtlasReset(TileAtlas* atlas, uint32_t count) {
    ASSERT_TEXT(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    HandleReleaseSafe(atlas->texture);
    atlas->texture = nullptr;
    atlas->advX = atlas->advY = 0;
    atlas->advU = atlas->advV = 0;
    // One cell more than count, for the blank. Five textures need 6 cells, so cells becomes 8 with
    // k = 3, and the grid is 4 wide and 2 high; an odd k gives the extra doubling to the width.
    uint32_t cells = 1, k = 0;
    while (cells < count + 1) {
        cells <<= 1;
        ++k;
    }
    atlas->tileDims = {1u << (k - k / 2), 1u << (k / 2)};
    atlas->cellU = 1.0f / float(atlas->tileDims.x);
    atlas->cellV = 1.0f / float(atlas->tileDims.y);
    atlas->texelU = 1.0f / float(HTILE * atlas->tileDims.x);
    atlas->texelV = 1.0f / float(HTILE * atlas->tileDims.y);
    // Half a cell is 128 texels. Insetting 8.5 texels at both ends leaves 111, so a quadrant is
    // sampled from 8.5 to 119.5, and filtering at its rim reaches less into the adjoining quadrant
    // or cell.
    atlas->quadU = atlas->cellU / 2 - 17 * atlas->texelU;
    atlas->quadV = atlas->cellV / 2 - 17 * atlas->texelV;
    // Bit 0 of q picks the right half of the cell and bit 1 the lower half.
    for (uint32_t q = 0; q < 4; ++q) {
        atlas->offU[q] = ((q & 1) ? atlas->cellU / 2 : 0) + 8.5f * atlas->texelU;
        atlas->offV[q] = ((q & 2) ? atlas->cellV / 2 : 0) + 8.5f * atlas->texelV;
    }
    atlas->texture = GrTextureCreateBlank(
        GR_FORMAT_DXT3, {HTILE * atlas->tileDims.x, HTILE * atlas->tileDims.y}, 6, 0x350);
    // Alpha 0 over a mid grey: 0x8410 is 16, 32, 16 in 5-6-5.
    uint8_t** blank = UniformDxt3({HTILE, HTILE}, HTILE_LEVELS, 0, 0x8410, 0x8410);
    // The transfer flag hands the images to the texture, which is why blank is not freed here.
    HGrTexture blankTexture =
        GrTextureCreate({blank,
                         GR_FORMAT_DXT3,
                         {HTILE, HTILE},
                         HTILE_LEVELS,
                         GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE});
    if (atlas->texture && blankTexture)
        GrTextureBltWhole(atlas->texture, {0, 0}, blankTexture, 0);
    HandleReleaseSafe(blankTexture);
    // The advance position is still cell 0 here, so this is the centre of the blank cell. The
    // advance after it leaves that cell to the blank and starts textures at cell 1.
    atlas->blankU = atlas->advU + atlas->cellU / 2;
    atlas->blankV = atlas->advV + atlas->cellV / 2;
    TileAtlasAdvance(atlas);
}

// Walks the cells row by row, keeping the cell position and its texture coordinates in step. The
// asserts require a free cell on entry; after the last one advY equals the height, and a further
// call would trip them.
void TileAtlasAdvance(TileAtlas* atlas) {
    ASSERT_TEXT(atlas->advX < atlas->tileDims.x, "m_advTilePos.x < m_tileDims.x");
    ASSERT_TEXT(atlas->advY < atlas->tileDims.y, "m_advTilePos.y < m_tileDims.y");
    ++atlas->advX;
    atlas->advU += atlas->cellU;
    if (atlas->advX == atlas->tileDims.x) {
        atlas->advX = 0;
        atlas->advU = 0;
        ++atlas->advY;
        atlas->advV += atlas->cellV;
    }
}

void TileAtlasAdd(TileAtlas* atlas, TerrainTexture* texture) {
    texture->atlasU = atlas->advU;
    texture->atlasV = atlas->advV;
    Coord2u at{HTILE * atlas->advX, HTILE * atlas->advY};
    if (texture->hiRes) {
        HGrTexture tile = GrTextureCreate({texture->hiRes,
                                           GR_FORMAT_DXT3,
                                           {HTILE, HTILE},
                                           HTILE_LEVELS,
                                           GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE});
        // The tile texture was given the images, so the pointer is cleared to keep the destructor
        // from freeing them as well.
        texture->hiRes = nullptr;
        if (atlas->texture && tile)
            GrTextureBltWhole(atlas->texture, at, tile, 0);
        HandleReleaseSafe(tile);
    }
    TileAtlasAdvance(atlas);
}

// Ignores case and returns null when there is no match. The texture stays owned by the name table.
TerrainTexture* TexMgrFindTexture(const TexMgr* tex, const char16_t* name) {
    for (TerrainTexture* t : tex->nameTable)
        if (!StrCmpI(t->name.Ptr(), name))
            return t;
    return nullptr;
}

// Works in two passes: first names are matched to loaded textures and the files of the others are
// opened, then slots, atlas and colours are rebuilt in the order of names, so slot i, colour i and
// name i belong together.
void TexMgrSetTextures(Terrain* terrain, uint32_t count, const char16_t* const* names) {
    TexMgr& tex = terrain->textures;
    if (!PropIsInteractive()) {
        // A terrain made outside the renderer's context (a map bloated on another thread) loads
        // no tiles and makes no textures: its one slot paints white.
        if (!tex.slots.Count()) {
            auto* solid = new TerrainTexture();
            // The name table owns the textures and slots only point at them, so a texture has to
            // be in the table to be deleted.
            tex.nameTable.Add(solid);
            tex.slots.Add(solid);
        }
        return;
    }
    if (count > MAP_TILE_MAX_COUNT) {
        LogMsg(2, "Terrain names %u textures; the first %u are used.", count, MAP_TILE_MAX_COUNT);
        count = MAP_TILE_MAX_COUNT;
    }
    struct Resolved {
        TerrainTexture* existing;
        HFile file;
        bool writable;
    };
    TArray<Resolved> resolved;
    for (uint32_t i = 0; i < count; ++i) {
        Resolved r{TexMgrFindTexture(&tex, names[i]), nullptr, false};
        if (!r.existing) {
            r.file = FileOpen(names[i], FILE_OPEN_READ, nullptr);
            if (r.file) {
                // Write access is wanted for storing the bloated form. When it is refused, the
                // read-only handle stays in use and the tile is converted in memory.
                if (HFile rw = FileOpen(names[i], FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr)) {
                    HandleRelease(r.file);
                    r.file = rw;
                    r.writable = true;
                }
            }
        }
        resolved.Add(r);
    }
    tex.slots.SetCount(0);
    tex.slots.SetCount(count ? count : 1);
    TileAtlasReset(&tex.atlas, count ? count : 1);
    if (!count) {
        auto* solid = new TerrainTexture();
        tex.nameTable.Add(solid);
        tex.slots[0] = solid;
        TileAtlasAdd(&tex.atlas, solid);
    }
    uint32_t oldColours = tex.tileColours.Count();
    // The array stays at the longer of the old and new lengths until the loop is done and is then
    // cut to count. With no names it ends up empty, although one white slot exists.
    tex.tileColours.SetCount(std::max(oldColours, count));
    for (uint32_t i = 0; i < count; ++i) {
        TerrainTexture* t = resolved[i].existing;
        if (!t) {
            // The file may be null here, when it could not be opened; the constructor then
            // substitutes white.
            t = new TerrainTexture(names[i], resolved[i].file, resolved[i].writable);
            tex.nameTable.Add(t);
        }
        tex.slots[i] = t;
        TileAtlasAdd(&tex.atlas, t);
        tex.tileColours[i] = t->colour;
    }
    tex.tileColours.SetCount(count);
    // Only now, since the constructors above read from these handles. Entries for textures already
    // loaded hold null.
    for (Resolved& r : resolved)
        HandleReleaseSafe(r.file);
}

// Deletes through the name table alone; going through slots as well would free textures twice.
void TexMgrDestroyTextures(TexMgr* tex) {
    for (TerrainTexture* t : tex->nameTable)
        delete t;
    tex->nameTable.SetCount(0);
    tex->slots.SetCount(0);
    HandleReleaseSafe(tex->atlas.texture);
    tex->atlas.texture = nullptr;
}
