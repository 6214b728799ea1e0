// Layer III frame search, side information, bit reservoir, Huffman decoding, requantisation,
// stereo processing, hybrid filter bank and polyphase synthesis.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/rtl/Assert.h"
#include "engine/sound/mp3/Mp3.h"
#include "engine/sound/mp3/Mp3Int.h"

namespace {

#include "engine/sound/mp3/Mp3TableData.inc"

constexpr float kPi = 3.14159265358979323846f;

// Four transforms side by side, one per lane (four time slots, or four subbands), so that each
// step of a transform is one operation on four values.
struct Lanes {
    alignas(16) float v[4];
};

struct HuffTable {
    const uint32_t* codes;
    uint8_t size;   // values per axis
    uint8_t linbits;
};

// Tables 0..31 of the big values and 32, 33 for count1; 4 and 14 are unused.
const HuffTable kHuffTables[34] = {
    {nullptr, 0, 0},       {kHuffCodes1, 2, 0},   {kHuffCodes2, 3, 0},    {kHuffCodes3, 3, 0},
    {nullptr, 0, 0},       {kHuffCodes5, 4, 0},   {kHuffCodes6, 4, 0},    {kHuffCodes7, 6, 0},
    {kHuffCodes8, 6, 0},   {kHuffCodes9, 6, 0},   {kHuffCodes10, 8, 0},   {kHuffCodes11, 8, 0},
    {kHuffCodes12, 8, 0},  {kHuffCodes13, 16, 0}, {nullptr, 0, 0},        {kHuffCodes15, 16, 0},
    {kHuffCodes16, 16, 1}, {kHuffCodes16, 16, 2}, {kHuffCodes16, 16, 3},  {kHuffCodes16, 16, 4},
    {kHuffCodes16, 16, 6}, {kHuffCodes16, 16, 8}, {kHuffCodes16, 16, 10}, {kHuffCodes16, 16, 13},
    {kHuffCodes24, 16, 4}, {kHuffCodes24, 16, 5}, {kHuffCodes24, 16, 6},  {kHuffCodes24, 16, 7},
    {kHuffCodes24, 16, 8}, {kHuffCodes24, 16, 9}, {kHuffCodes24, 16, 11}, {kHuffCodes24, 16, 13},
    {kHuffCodes32, 16, 0}, {kHuffCodes33, 16, 0}};

// A decoding tree per code table: node {child for 0, child for 1, x, y}, x = y = -1 inside.
struct HuffNode {
    int16_t child[2];
    int16_t x;
    int16_t y;
};

// Decoding by table: the first 8 bits index entries holding the code's values (x | y << 4 |
// length << 8) or, under the prefix of a longer code, a subtable (kHuffSub | bits << 8 | offset
// << 16) that the bits after the prefix index. A prefix no code begins with decodes as 0, 0 and
// takes the bits up to where it left the tree.
constexpr int kHuffFirstBits = 8;
constexpr uint32_t kHuffSub = 0x8000;
constexpr uint32_t kHuffPool = 8192;   // the tables take 8,034

struct HuffDecoder {
    HuffNode nodes[512];
    const uint32_t* lookup;
};

HuffDecoder s_huff[34];
uint32_t s_huffPool[kHuffPool];
uint32_t s_huffPoolUsed = 0;
float s_pow43[8208];
float s_gainPow[4];   // 2^(i/4)
float s_imdctWin[4][36];
float s_imdctPre18[18];   // 2 cos((2k + 1) pi / 72)
float s_imdctPre9[9];     // 2 cos((2k + 1) pi / 36)
float s_cos9[9][4];       // cos(p (2k + 1) pi / 18)
float s_imdctShort[6][12];
float s_dctScale[33][16];   // by size N: 1 / (2 cos((2k + 1) pi / 2N))
alignas(16) float s_synthWin[512];
float s_aliasCs[8];
float s_aliasCa[8];
float s_isTan[2][16];   // MPEG-1 intensity ratios: left and right factors by position
float s_isLsf[2][32];   // MPEG-2: k^n by the intensity scale bit
bool s_mp3Started = false;
void (*s_synthWindow)(const float* base, float* out);

const uint16_t kBitrates[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
const uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Scale-factor band boundaries: 44.1, 48, 32, 22.05, 24, 16, 11.025, 12, 8 kHz.
const uint16_t kBandLong[9][23] = {{0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
                                    74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
                                   {0,  4,  8,   12,  16,  20,  24,  30,  36,  42,  50, 60,
                                    72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
                                   {0,  4,   8,   12,  16,  20,  24,  30,  36,  44,  54, 66,
                                    82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
                                   {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                    116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
                                   {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                    114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
                                   {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                    116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
                                   {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                    116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
                                   {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                    116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
                                   {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
                                    232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576}};
const uint16_t kBandShort[9][14] = {{0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
                                    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
                                    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
                                    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
                                    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
                                    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
                                    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
                                    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
                                    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}};
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// MPEG-2 scale factors per group: [table][long, short, mixed][group].
const uint8_t kLsfCounts[6][3][4] = {{{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
                                     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
                                     {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
                                     {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
                                     {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
                                     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};

// Follows the tree from node by the `bits` high bits of code: the entry for those bits, or -1
// when the tree goes on below them.
int64_t HuffWalk(const HuffDecoder& d, int node, uint32_t code, int bits, int taken) {
    for (int used = 0; used < bits; ++used) {
        int next = d.nodes[node].child[(code >> (bits - 1 - used)) & 1];
        if (next < 0)
            return uint32_t(taken + used + 1) << 8;
        node = next;
        if (d.nodes[node].x >= 0)
            return uint32_t(d.nodes[node].x & 15) | uint32_t(d.nodes[node].y & 15) << 4 |
                   uint32_t(taken + used + 1) << 8;
    }
    return -1;
}

// The depth of the deepest leaf below node.
int HuffDepth(const HuffDecoder& d, int node) {
    if (node < 0 || d.nodes[node].x >= 0)
        return 0;
    int a = HuffDepth(d, d.nodes[node].child[0]);
    int b = HuffDepth(d, d.nodes[node].child[1]);
    return 1 + (a > b ? a : b);
}

uint32_t* HuffAllocate(uint32_t entries) {
    ASSERT_TEXT(s_huffPoolUsed + entries <= kHuffPool, "huffman pool");
    uint32_t* p = s_huffPool + s_huffPoolUsed;
    s_huffPoolUsed += entries;
    return p;
}

void BuildHuffman(int t) {
    HuffDecoder& d = s_huff[t];
    const HuffTable& ht = kHuffTables[t];
    int count = 1;
    d.nodes[0] = {{-1, -1}, -1, -1};
    if (!ht.codes) {
        d.lookup = nullptr;
        return;
    }
    // Tables that differ only by their linbits share one decoder.
    for (int o = 1; o < t; ++o)
        if (kHuffTables[o].codes == ht.codes) {
            d = s_huff[o];
            return;
        }
    int entries = t >= 32 ? 16 : ht.size * ht.size;
    for (int i = 0; i < entries; ++i) {
        uint32_t code = ht.codes[i] & 0xFFFFFF;
        int length = int(ht.codes[i] >> 24);
        int x = t >= 32 ? i : i / ht.size;
        int y = t >= 32 ? 0 : i % ht.size;
        int node = 0;
        for (int b = length - 1; b >= 0; --b) {
            int bit = int(code >> b) & 1;
            if (d.nodes[node].child[bit] < 0) {
                d.nodes[count] = {{-1, -1}, -1, -1};
                d.nodes[node].child[bit] = int16_t(count++);
            }
            node = d.nodes[node].child[bit];
        }
        d.nodes[node].x = int16_t(x);
        d.nodes[node].y = int16_t(y);
    }
    uint32_t* first = HuffAllocate(1u << kHuffFirstBits);
    d.lookup = first;
    for (uint32_t prefix = 0; prefix < (1u << kHuffFirstBits); ++prefix) {
        int64_t e = HuffWalk(d, 0, prefix, kHuffFirstBits, 0);
        if (e >= 0) {
            first[prefix] = uint32_t(e);
            continue;
        }
        // Where the prefix leads inside the tree, a subtable as deep as its deepest code.
        int node = 0;
        for (int b = kHuffFirstBits - 1; b >= 0; --b)
            node = d.nodes[node].child[(prefix >> b) & 1];
        int bits = HuffDepth(d, node);
        uint32_t* sub = HuffAllocate(1u << bits);
        first[prefix] = kHuffSub | uint32_t(bits) << 8 | uint32_t(sub - first) << 16;
        for (uint32_t rest = 0; rest < (1u << bits); ++rest)
            sub[rest] = uint32_t(HuffWalk(d, node, rest, bits, kHuffFirstBits));
    }
}

// Reads bits from the filled part of the reservoir; past the fill it reads zeros.
struct BitReader {
    const uint8_t* data;
    int32_t pos;
    int32_t limit;   // bits held

    uint32_t Peek32() const {
        if (pos >= limit || pos < 0)
            return 0;
        const uint8_t* p = data + (pos >> 3);
        uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        v = v << (pos & 7) | uint32_t(p[4]) >> (8 - (pos & 7));
        int left = limit - pos;
        if (left < 32)
            v &= ~0u << (32 - left);
        return v;
    }
    uint32_t Get(int n) {
        if (n == 0)
            return 0;
        uint32_t v = Peek32() >> (32 - n);
        pos += n;
        return v;
    }
    // At least 57 bits from at, for 0 <= at < limit only: the reservoir holds 64 bytes of zeros
    // after its fill, so the bits past the limit read as zeros here too.
    uint64_t Load64(int32_t at) const {
        uint64_t v;
        std::memcpy(&v, data + (at >> 3), sizeof v);
        return __builtin_bswap64(v) << (at & 7);
    }
};

// Reads bits of the side information, straight from the source with zero past its end.
struct SideReader {
    const uint8_t* data;
    uint32_t bytes;
    uint32_t bit;
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            uint32_t byte = bit >> 3;
            uint32_t b = byte < bytes ? (data[byte] >> (7 - (bit & 7))) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    }
};

int RateTableIndex(const Mp3Stream* s) {
    int group = s->header.version ? 0 : s->header.mpeg25 ? 2 : 1;
    return group * 3 + s->header.rateIndex;
}

// A mixed block's long part covers the first two subbands: 8 long bands for MPEG-1, 6 for the
// lower rates.
int MixedLongBands(const Mp3Stream* s) {
    return s->header.version ? 8 : 6;
}

bool ParseHeader(uint32_t h, Mp3Header* out) {
    if ((h >> 21) != 0x7FF)
        return false;
    Mp3Header r;
    r.mpeg25 = !((h >> 20) & 1);
    r.version = (h >> 19) & 1;
    r.layer = (h >> 17) & 3;
    r.protection = (h >> 16) & 1;
    r.bitrateIndex = (h >> 12) & 15;
    r.rateIndex = (h >> 10) & 3;
    r.padding = (h >> 9) & 1;
    r.privateBit = (h >> 8) & 1;
    r.mode = (h >> 6) & 3;
    r.modeExt = (h >> 4) & 3;
    r.copyright = (h >> 3) & 1;
    r.original = (h >> 2) & 1;
    r.emphasis = h & 3;
    // The version bit set beside the 2.5 flag is reserved.
    if (r.bitrateIndex == 15 || r.rateIndex == 3 || r.layer != 1 || (r.mpeg25 && r.version))
        return false;
    *out = r;
    return true;
}

void ReadSideInfo(Mp3Stream* s, const uint8_t* p, uint32_t bytes) {
    SideReader r{p, bytes, 0};
    int channels = s->header.mode == 3 ? 1 : 2;
    Mp3SideInfo& si = s->side;
    std::memset(&si, 0, sizeof si);
    bool mpeg1 = s->header.version;
    si.mainDataBegin = uint16_t(r.Get(mpeg1 ? 9 : 8));
    r.Get(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (mpeg1)
        for (int ch = 0; ch < channels; ++ch)
            for (int b = 0; b < 4; ++b)
                si.scfsi[ch][b] = uint8_t(r.Get(1));
    for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr)
        for (int ch = 0; ch < channels; ++ch) {
            Mp3Granule& g = si.granule[gr][ch];
            g.part23Length = uint16_t(r.Get(12));
            g.bigValues = uint16_t(r.Get(9));
            if (g.bigValues > 288)
                g.bigValues = 288;
            g.globalGain = uint16_t(r.Get(8));
            g.scalefacCompress = uint16_t(r.Get(mpeg1 ? 4 : 9));
            g.windowSwitching = uint8_t(r.Get(1));
            if (g.windowSwitching) {
                g.blockType = uint8_t(r.Get(2));
                g.mixedBlock = uint8_t(r.Get(1));
                g.tableSelect[0] = uint8_t(r.Get(5));
                g.tableSelect[1] = uint8_t(r.Get(5));
                for (int w = 0; w < 3; ++w)
                    g.subblockGain[w] = uint8_t(r.Get(3));
                // Block type 0 with window switching is reserved; it reads as a start block.
                if (g.blockType == 0)
                    g.blockType = 1;
                g.region0Count = g.blockType == 2 && !g.mixedBlock ? 8 : 7;
                g.region1Count = 20 - g.region0Count;
            } else {
                for (int i = 0; i < 3; ++i)
                    g.tableSelect[i] = uint8_t(r.Get(5));
                g.region0Count = uint8_t(r.Get(4));
                g.region1Count = uint8_t(r.Get(3));
            }
            if (mpeg1)
                g.preflag = uint8_t(r.Get(1));
            g.scalefacScale = uint8_t(r.Get(1));
            g.count1Table = uint8_t(r.Get(1));
        }
}

// Reads the scale factors of one granule and channel; returns nothing, the reader moves on.
void ReadScalefactors(Mp3Stream* s, BitReader& br, int gr, int ch) {
    Mp3Granule& g = s->side.granule[gr][ch];
    uint8_t* sf = s->scalefac[ch];
    uint8_t* maxv = s->isMax[ch];
    std::memset(sf, 0, 39);
    std::memset(maxv, 0, 39);
    bool shortBlocks = g.windowSwitching && g.blockType == 2;
    // Layout of sf: long bands 0..21 at 0..21 for long blocks; for short blocks band b window w at
    // b * 3 + w; for mixed blocks long bands 0..7 at 0..7 and short band b >= 3 at 8 + (b - 3) * 3
    // + w.
    if (s->header.version) {
        int slen1 = kSlen[0][g.scalefacCompress];
        int slen2 = kSlen[1][g.scalefacCompress];
        if (shortBlocks) {
            int n = 0;
            if (g.mixedBlock) {
                for (int b = 0; b < 8; ++b)
                    sf[n++] = uint8_t(br.Get(slen1));
                for (int i = 0; i < 9; ++i)
                    sf[n++] = uint8_t(br.Get(slen1));
            } else {
                for (int i = 0; i < 18; ++i)
                    sf[n++] = uint8_t(br.Get(slen1));
            }
            for (int i = 0; i < 18; ++i)
                sf[n++] = uint8_t(br.Get(slen2));
        } else {
            static const int kBounds[5] = {0, 6, 11, 16, 21};
            for (int part = 0; part < 4; ++part) {
                int len = part < 2 ? slen1 : slen2;
                for (int b = kBounds[part]; b < kBounds[part + 1]; ++b) {
                    if (gr == 1 && s->side.scfsi[ch][part])
                        sf[b] = s->scalefacLong[ch][b];
                    else
                        sf[b] = uint8_t(br.Get(len));
                }
            }
            std::memcpy(s->scalefacLong[ch], sf, 22);
        }
        return;
    }
    // MPEG-2: group sizes from scalefac_compress, with its own rule for the right channel of
    // intensity stereo.
    int slen[4] = {0, 0, 0, 0};
    int table;
    uint32_t sfc = g.scalefacCompress;
    bool isRight = ch == 1 && s->header.mode == 1 && (s->header.modeExt & 1);
    if (isRight) {
        uint32_t isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = int(isc / 36), slen[1] = int(isc % 36 / 6), slen[2] = int(isc % 36 % 6);
            table = 3;
        } else if (isc < 244) {
            isc -= 180;
            slen[0] = int(isc % 64 >> 4), slen[1] = int(isc % 16 >> 2), slen[2] = int(isc % 4);
            table = 4;
        } else {
            isc -= 244;
            slen[0] = int(isc / 3), slen[1] = int(isc % 3);
            table = 5;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        slen[0] = int((sfc >> 4) / 5), slen[1] = int((sfc >> 4) % 5), slen[2] = int(sfc % 16 >> 2);
        slen[3] = int(sfc % 4);
        table = 0;
        g.preflag = 0;
    } else if (sfc < 500) {
        sfc -= 400;
        slen[0] = int((sfc >> 2) / 5), slen[1] = int((sfc >> 2) % 5), slen[2] = int(sfc % 4);
        table = 1;
        g.preflag = 0;
    } else {
        sfc -= 500;
        slen[0] = int(sfc / 3), slen[1] = int(sfc % 3);
        table = 2;
        g.preflag = 1;
    }
    int kind = shortBlocks ? (g.mixedBlock ? 2 : 1) : 0;
    int n = 0;
    for (int group = 0; group < 4; ++group)
        for (int i = 0; i < kLsfCounts[table][kind][group] && n < 39; ++i, ++n) {
            sf[n] = uint8_t(br.Get(slen[group]));
            maxv[n] = uint8_t((1 << slen[group]) - 1);
        }
}

// Huffman decoding of one granule's spectral values into integer magnitudes with signs.
uint32_t ReadHuffman(Mp3Stream* s, BitReader& br, int32_t end, int gr, int ch, int* out) {
    const Mp3Granule& g = s->side.granule[gr][ch];
    const uint16_t* bands = kBandLong[RateTableIndex(s)];
    uint32_t region1, region2;
    if (g.windowSwitching) {
        region1 =
            g.blockType == 2 && !g.mixedBlock ? kBandShort[RateTableIndex(s)][3] * 3u : bands[8];
        region2 = 576;
    } else {
        int r1 = g.region0Count + 1;
        int r2 = g.region0Count + g.region1Count + 2;
        region1 = bands[r1 > 22 ? 22 : r1];
        region2 = bands[r2 > 22 ? 22 : r2];
    }
    uint32_t bigEnd = g.bigValues * 2u;
    if (region1 > bigEnd)
        region1 = bigEnd;
    if (region2 > bigEnd)
        region2 = bigEnd;
    if (end > br.limit)
        end = br.limit;
    int32_t pos = br.pos;
    uint32_t i = 0;
    for (int region = 0; region < 3; ++region) {
        uint32_t stop = region == 0 ? region1 : region == 1 ? region2 : bigEnd;
        int t = g.tableSelect[region];
        const HuffDecoder& d = s_huff[t];
        const HuffTable& ht = kHuffTables[t];
        if (!ht.codes) {
            for (; i < stop; ++i)
                out[i] = 0;
            continue;
        }
        const uint32_t* lookup = d.lookup;
        int linbits = ht.linbits;
        // A pair takes at most 19 + 2 * (13 + 1) bits of the 57 one load holds.
        for (; i < stop && pos < end; i += 2) {
            uint64_t bits = br.Load64(pos);
            uint32_t e = lookup[bits >> 56];
            if (e & kHuffSub)
                e = lookup[(e >> 16) + uint32_t((bits << 8) >> (64 - ((e >> 8) & 31)))];
            int length = int(e >> 8) & 127;
            bits <<= length;
            pos += length;
            // The extra bits of a 15 where the table has them, then the sign of a non-zero value.
            auto value = [&](int v) {
                if (linbits && v == 15) {
                    v += int(bits >> (64 - linbits));
                    bits <<= linbits;
                    pos += linbits;
                }
                // Without a branch: a sign bit follows non-zero values only.
                int present = v != 0;
                int negative = -(int(bits >> 63) & present);
                bits <<= present;
                pos += present;
                return (v ^ negative) - negative;
            };
            out[i] = value(int(e & 15));
            out[i + 1] = value(int(e >> 4) & 15);
        }
        for (; i < stop; ++i)
            out[i] = 0;
    }
    // Count1 quadruples until the granule's bits run out.
    const uint32_t* quad = s_huff[32].lookup;
    while (i + 4 <= 576 && pos < end) {
        int32_t start = pos;
        uint64_t bits = br.Load64(pos);
        int vwxy, length;
        if (g.count1Table) {
            vwxy = 15 - int(bits >> 60);
            length = 4;
        } else {
            uint32_t e = quad[bits >> 56];
            vwxy = int(e & 15);
            length = int(e >> 8) & 127;
        }
        bits <<= length;
        pos += length;
        int v[4];
        for (int k = 0; k < 4; ++k) {
            int present = (vwxy >> (3 - k)) & 1;
            int negative = -(int(bits >> 63) & present);
            v[k] = (present ^ negative) - negative;
            bits <<= present;
            pos += present;
        }
        if (pos > end) {
            // The last quadruple ran past the granule's bits: it is not part of the data.
            pos = start;
            break;
        }
        out[i] = v[0], out[i + 1] = v[1], out[i + 2] = v[2], out[i + 3] = v[3];
        i += 4;
    }
    br.pos = pos;
    uint32_t count = i;
    for (; i < 576; ++i)
        out[i] = 0;
    return count;
}

// |v|^(4/3) with the sign of v, without a branch on the sign.
inline float Dequantise(int v) {
    uint32_t magnitude = uint32_t(v < 0 ? -v : v);
    uint32_t bits = std::bit_cast<uint32_t>(s_pow43[magnitude]) | (uint32_t(v) & 0x80000000u);
    return std::bit_cast<float>(bits);
}

// 2^(quarterSteps / 4), the whole steps put straight into the exponent: the side information's
// field widths keep them above -100, the clamp only guards the exponent's range.
float Gain(int quarterSteps) {
    int whole = std::clamp(quarterSteps >> 2, -126, 127);
    return s_gainPow[quarterSteps & 3] * std::bit_cast<float>(uint32_t(whole + 127) << 23);
}

void Requantise(Mp3Stream* s, int gr, int ch, const int* is, uint32_t count) {
    const Mp3Granule& g = s->side.granule[gr][ch];
    float* xr = s->xr[ch];
    const uint8_t* sf = s->scalefac[ch];
    int rt = RateTableIndex(s);
    const uint16_t* longBands = kBandLong[rt];
    const uint16_t* shortBands = kBandShort[rt];
    int base = int(g.globalGain) - 210;
    int shift = 2 * (1 + g.scalefacScale);
    bool shortBlocks = g.windowSwitching && g.blockType == 2;
    uint32_t longEnd = shortBlocks ? (g.mixedBlock ? longBands[MixedLongBands(s)] : 0) : 576;
    // Above the values the Huffman data held everything is zero.
    uint32_t limit = count < longEnd ? count : longEnd;
    uint32_t i = 0;
    for (int b = 0; b < 22 && i < limit; ++b) {
        uint32_t stop = longBands[b + 1] < limit ? longBands[b + 1] : limit;
        float gain = Gain(base - shift * (sf[b] + (g.preflag ? kPretab[b] : 0)));
        for (; i < stop; ++i) {
            xr[i] = Dequantise(is[i]) * gain;
        }
    }
    std::memset(xr + limit, 0, (longEnd - limit) * sizeof(float));
    i = longEnd;
    if (shortBlocks) {
        int firstBand = g.mixedBlock ? 3 : 0;
        int sfIndex = g.mixedBlock ? MixedLongBands(s) : 0;
        for (int b = firstBand; b < 13; ++b) {
            int width = shortBands[b + 1] - shortBands[b];
            for (int w = 0; w < 3; ++w) {
                int sfv = b < 12 ? sf[sfIndex + w] : 0;
                float gain = Gain(base - 8 * g.subblockGain[w] - shift * sfv);
                for (int k = 0; k < width; ++k, ++i) {
                    xr[i] = Dequantise(is[i]) * gain;
                }
            }
            if (b < 12)
                sfIndex += 3;
        }
    }
}

// Scale-factor slot of long band b or short band b, window w, for the intensity positions.
int ShortSlot(const Mp3Stream* s, const Mp3Granule& g, int b, int w) {
    return g.mixedBlock ? MixedLongBands(s) + (b - 3) * 3 + w : b * 3 + w;
}

void IntensityBand(Mp3Stream* s, uint32_t start, uint32_t width, int pos, int maxPos, bool ms) {
    float* l = s->xr[0];
    float* r = s->xr[1];
    bool lsf = !s->header.version;
    if (pos == maxPos) {
        if (ms) {
            for (uint32_t i = start; i < start + width; ++i) {
                float m = l[i], d = r[i];
                l[i] = (m + d) * 0.70710678f;
                r[i] = (m - d) * 0.70710678f;
            }
        }
        return;
    }
    float fl, fr;
    if (!lsf) {
        fl = s_isTan[0][pos];
        fr = s_isTan[1][pos];
    } else {
        int scale = s->side.granule[0][1].scalefacCompress & 1;
        if (pos & 1) {
            fl = s_isLsf[scale][(pos + 1) >> 1];
            fr = 1.0f;
        } else {
            fl = 1.0f;
            fr = s_isLsf[scale][pos >> 1];
        }
    }
    for (uint32_t i = start; i < start + width; ++i) {
        float v = l[i];
        l[i] = v * fl;
        r[i] = v * fr;
    }
}

void Stereo(Mp3Stream* s, int gr) {
    const Mp3Header& h = s->header;
    if (h.mode != 1)
        return;
    bool ms = h.modeExt & 2;
    bool intensity = h.modeExt & 1;
    float* l = s->xr[0];
    float* r = s->xr[1];
    if (!intensity) {
        if (ms)
            for (int i = 0; i < 576; ++i) {
                float m = l[i], d = r[i];
                l[i] = (m + d) * 0.70710678f;
                r[i] = (m - d) * 0.70710678f;
            }
        return;
    }
    const Mp3Granule& g = s->side.granule[gr][1];
    int rt = RateTableIndex(s);
    const uint16_t* longBands = kBandLong[rt];
    const uint16_t* shortBands = kBandShort[rt];
    const uint8_t* sf = s->scalefac[1];
    bool lsf = !h.version;
    auto maxOf = [&](int slot) { return lsf ? int(s->isMax[1][slot]) : 7; };
    auto msRange = [&](uint32_t a, uint32_t b) {
        if (ms)
            for (uint32_t i = a; i < b; ++i) {
                float m = l[i], d = r[i];
                l[i] = (m + d) * 0.70710678f;
                r[i] = (m - d) * 0.70710678f;
            }
    };
    bool shortBlocks = g.windowSwitching && g.blockType == 2;
    if (!shortBlocks) {
        // Bands above the right channel's last non-zero value are intensity coded.
        int last = 575;
        while (last >= 0 && r[last] == 0.0f)
            --last;
        int band = 0;
        while (last >= 0 && band < 22 && longBands[band + 1] <= last)
            ++band;
        int first = last < 0 ? 0 : band + 1;
        msRange(0, longBands[first > 22 ? 22 : first]);
        for (int b = first; b < 22; ++b) {
            int slot = b < 21 ? b : 20;
            IntensityBand(s, longBands[b], longBands[b + 1] - longBands[b], sf[slot], maxOf(slot),
                          ms);
        }
        return;
    }
    // Short blocks: per window from the band above that window's last non-zero value.
    int firstShort = g.mixedBlock ? 3 : 0;
    uint32_t shortStart = g.mixedBlock ? longBands[MixedLongBands(s)] : 0;
    bool longPartZero = true;
    int maxBandAll = -1;
    for (int w = 0; w < 3; ++w) {
        int lastBand = -1;
        uint32_t i = shortStart;
        for (int b = firstShort; b < 13; ++b) {
            uint32_t width = shortBands[b + 1] - shortBands[b];
            uint32_t at = i + w * width;
            for (uint32_t k = 0; k < width; ++k)
                if (r[at + k] != 0.0f)
                    lastBand = b;
            i += 3 * width;
        }
        if (lastBand > maxBandAll)
            maxBandAll = lastBand;
        i = shortStart;
        for (int b = firstShort; b < 13; ++b) {
            uint32_t width = shortBands[b + 1] - shortBands[b];
            uint32_t at = i + w * width;
            if (b > lastBand) {
                int slot = ShortSlot(s, g, b < 12 ? b : 11, w);
                IntensityBand(s, at, width, sf[slot], maxOf(slot), ms);
            } else {
                msRange(at, at + width);
            }
            i += 3 * width;
        }
    }
    if (g.mixedBlock) {
        for (uint32_t i = 0; i < shortStart; ++i)
            if (r[i] != 0.0f)
                longPartZero = false;
        if (longPartZero && maxBandAll < 0) {
            for (int b = 0; b < MixedLongBands(s); ++b)
                IntensityBand(s, longBands[b], longBands[b + 1] - longBands[b], sf[b], maxOf(b),
                              ms);
        } else {
            msRange(0, shortStart);
        }
    }
}

void Reorder(Mp3Stream* s, int gr, int ch) {
    const Mp3Granule& g = s->side.granule[gr][ch];
    if (!(g.windowSwitching && g.blockType == 2))
        return;
    const uint16_t* shortBands = kBandShort[RateTableIndex(s)];
    float* xr = s->xr[ch];
    float tmp[576];
    int firstBand = g.mixedBlock ? 3 : 0;
    uint32_t i = g.mixedBlock ? kBandLong[RateTableIndex(s)][MixedLongBands(s)] : 0;
    uint32_t begin = i;
    for (int b = firstBand; b < 13; ++b) {
        uint32_t start = shortBands[b];
        uint32_t width = shortBands[b + 1] - start;
        for (int w = 0; w < 3; ++w)
            for (uint32_t k = 0; k < width; ++k)
                tmp[(start + k) * 3 + w] = xr[i + w * width + k];
        i += 3 * width;
    }
    std::memcpy(xr + begin, tmp + begin, (576 - begin) * sizeof(float));
}

void AliasReduce(float* xr, int subbands) {
    for (int sb = 1; sb < subbands; ++sb) {
        float* p = xr + sb * 18;
        for (int i = 0; i < 8; ++i) {
            float lo = p[-1 - i];
            float hi = p[i];
            p[-1 - i] = lo * s_aliasCs[i] - hi * s_aliasCa[i];
            p[i] = hi * s_aliasCs[i] + lo * s_aliasCa[i];
        }
    }
}

// The 9-point DCT-II out[p] = sum a[k] cos(p (2k + 1) pi / 18), from the sums (even p) and
// differences (odd p) of mirrored inputs: a[8 - k] takes the factor (-1)^p of a[k].
[[gnu::always_inline]] inline void Dct9(const Lanes* a, Lanes* out) {
    Lanes sum[4], diff[4];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            sum[k].v[l] = a[k].v[l] + a[8 - k].v[l];
            diff[k].v[l] = a[k].v[l] - a[8 - k].v[l];
        }
    for (int p = 0; p < 9; ++p) {
        const Lanes* t = p & 1 ? diff : sum;
        // The middle input counts cos(p pi / 2): 0 for odd p.
        float middle = p & 1 ? 0.0f : p & 2 ? -1.0f : 1.0f;
        for (int l = 0; l < 4; ++l)
            out[p].v[l] = a[4].v[l] * middle;
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                out[p].v[l] += t[k].v[l] * s_cos9[p][k];
    }
}

// The long transform of four subbands: the 36 outputs hold 18 distinct values, x[17 - i] =
// -x[i] and x[53 - i] = x[i], so only outputs 0..8 and 18..26 are computed (in that order). They
// are the 18-point DCT-IV Y[m] = sum X[k] cos((2m + 1)(2k + 1) pi / 72) at m = 9..17 and, negated,
// m = 8..0. That DCT-IV is an 18-point DCT-II of X[k] 2 cos((2k + 1) pi / 72) (which gives Y[m] +
// Y[m - 1], Y[-1] = Y[0]); its even outputs are a 9-point DCT-II and its odd ones a 9-point DCT-IV,
// which again is a DCT-II with the same pre-scaling and running difference.
void ImdctLongLanes(const Lanes* in, Lanes* x) {
    Lanes u[18], a[9], b[9], even[9], odd[9], y[18];
    for (int k = 0; k < 18; ++k)
        for (int l = 0; l < 4; ++l)
            u[k].v[l] = in[k].v[l] * s_imdctPre18[k];
    for (int k = 0; k < 9; ++k)
        for (int l = 0; l < 4; ++l) {
            a[k].v[l] = u[k].v[l] + u[17 - k].v[l];
            b[k].v[l] = (u[k].v[l] - u[17 - k].v[l]) * s_imdctPre9[k];
        }
    Dct9(a, even);
    Dct9(b, odd);
    for (int l = 0; l < 4; ++l)
        odd[0].v[l] *= 0.5f;
    for (int p = 1; p < 9; ++p)
        for (int l = 0; l < 4; ++l)
            odd[p].v[l] -= odd[p - 1].v[l];
    for (int l = 0; l < 4; ++l)
        y[0].v[l] = even[0].v[l] * 0.5f;
    for (int m = 1; m < 18; ++m) {
        const Lanes& c = m & 1 ? odd[m >> 1] : even[m >> 1];
        for (int l = 0; l < 4; ++l)
            y[m].v[l] = c.v[l] - y[m - 1].v[l];
    }
    for (int r = 0; r < 9; ++r)
        for (int l = 0; l < 4; ++l) {
            x[r].v[l] = y[9 + r].v[l];
            x[9 + r].v[l] = -y[8 - r].v[l];
        }
}

// The filter bank's values of four subbands, one per lane: [slot][lane].
struct LaneBlock {
    alignas(16) float v[18][4];
};

// Windows the long transforms of four subbands, adding the overlap (ov, [slot][lane]) into res and
// leaving the next overlap in next.
void ImdctLongWindow(const Lanes* x, const float* ov, const float* win, LaneBlock& res,
                     LaneBlock& next) {
    float z[36][4];
    for (int i = 0; i < 9; ++i)
        for (int l = 0; l < 4; ++l) {
            float lo = x[i].v[l], hi = x[9 + i].v[l];
            z[i][l] = lo * win[i];
            z[17 - i][l] = -lo * win[17 - i];
            z[18 + i][l] = hi * win[18 + i];
            z[35 - i][l] = hi * win[35 - i];
        }
    for (int i = 0; i < 18; ++i)
        for (int l = 0; l < 4; ++l) {
            res.v[i][l] = z[i][l] + ov[i * 4 + l];
            next.v[i][l] = z[i + 18][l];
        }
}

// The three short transforms of one subband (lane `lane`).
void ImdctShort(const float* in, const float* ov, int lane, LaneBlock& res, LaneBlock& next) {
    float z[36] = {};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k)
                sum += in[3 * k + w] * s_imdctShort[k][i];
            z[6 + 6 * w + i] += sum * s_imdctWin[2][i];
        }
    for (int i = 0; i < 18; ++i) {
        res.v[i][lane] = z[i] + ov[i * 4 + lane];
        next.v[i][lane] = z[i + 18];
    }
}

// Filter bank of one channel's granule: out[subband][slot].
void Hybrid(Mp3Stream* s, int gr, int ch, int subbands, float (*out)[20]) {
    const Mp3Granule& g = s->side.granule[gr][ch];
    float* xr = s->xr[ch];
    bool shortBlocks = g.windowSwitching && g.blockType == 2;
    int type = g.windowSwitching ? g.blockType : 0;
    enum { kSilent, kShort, kLong };
    for (int group = 0; group < 32; group += 4) {
        int kind[4];
        bool anyLong = false;
        for (int l = 0; l < 4; ++l) {
            int sb = group + l;
            bool silent = sb >= subbands && sb >= 2;
            if (!silent && !shortBlocks && sb >= 2) {
                // A long block's subband without values adds nothing to its overlap.
                silent = true;
                for (int i = 0; i < 18 && silent; ++i)
                    silent = xr[sb * 18 + i] == 0.0f;
            }
            kind[l] = silent ? kSilent : shortBlocks && !(g.mixedBlock && sb < 2) ? kShort : kLong;
            anyLong |= kind[l] == kLong;
        }
        float* ov = &s->overlap[ch][group / 4][0][0];
        LaneBlock res, next;
        if (anyLong) {
            Lanes in[18], x[18];
            for (int k = 0; k < 18; ++k)
                for (int l = 0; l < 4; ++l)
                    in[k].v[l] = xr[(group + l) * 18 + k];
            ImdctLongLanes(in, x);
            ImdctLongWindow(x, ov, s_imdctWin[shortBlocks ? 0 : type], res, next);
        }
        for (int l = 0; l < 4; ++l) {
            if (kind[l] == kShort) {
                ImdctShort(xr + (group + l) * 18, ov, l, res, next);
            } else if (kind[l] == kSilent) {
                for (int i = 0; i < 18; ++i) {
                    res.v[i][l] = ov[i * 4 + l];
                    next.v[i][l] = 0.0f;
                }
            }
        }
        std::memcpy(ov, next.v, sizeof next.v);
        // Odd subbands (lanes 1 and 3) change sign at odd slots.
        for (int i = 1; i < 18; i += 2) {
            res.v[i][1] = -res.v[i][1];
            res.v[i][3] = -res.v[i][3];
        }
        for (int l = 0; l < 4; ++l) {
            for (int i = 0; i < 18; ++i)
                out[group + l][i] = res.v[i][l];
            out[group + l][18] = out[group + l][19] = 0.0f;
        }
    }
}

#ifndef __SSE2__
inline int16_t ToPcm(float v) {
    float r = std::nearbyint(v);
    if (!(r == r))
        return 0;
    if (r > 32767.0f)
        return 32767;
    if (r < -32768.0f)
        return -32768;
    return int16_t(r);
}
#endif

// The 32-point DCT-II out[m] = sum in[k] cos(m (2k + 1) pi / 64), split into halves of even
// and odd outputs down to single points; each lane its own transform.
template <int N>
[[gnu::always_inline]] inline void Dct(const Lanes* in, Lanes* out) {
    Lanes a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
    const float* scale = s_dctScale[N];
    for (int k = 0; k < N / 2; ++k)
        for (int l = 0; l < 4; ++l) {
            a[k].v[l] = in[k].v[l] + in[N - 1 - k].v[l];
            b[k].v[l] = (in[k].v[l] - in[N - 1 - k].v[l]) * scale[k];
        }
    Dct<N / 2>(a, ea);
    Dct<N / 2>(b, eb);
    for (int m = 0; m < N / 2 - 1; ++m) {
        out[2 * m] = ea[m];
        for (int l = 0; l < 4; ++l)
            out[2 * m + 1].v[l] = eb[m].v[l] + eb[m + 1].v[l];
    }
    out[N - 2] = ea[N / 2 - 1];
    out[N - 1] = eb[N / 2 - 1];
}

template <>
[[gnu::always_inline]] inline void Dct<1>(const Lanes* in, Lanes* out) {
    out[0] = in[0];
}

// The windowing: each output sample sums 16 taps of the history.
[[gnu::always_inline]] inline void SynthWindow(const float* base, float* out) {
    float sum[32] = {};
    for (int i = 0; i < 8; ++i) {
        const float* a = base + 128 * i;
        const float* b = a + 96;
        const float* wa = s_synthWin + 64 * i;
        const float* wb = wa + 32;
        for (int j = 0; j < 32; ++j)
            sum[j] += a[j] * wa[j] + b[j] * wb[j];
    }
    std::memcpy(out, sum, sizeof sum);
}

void SynthWindowPlain(const float* base, float* out) {
    SynthWindow(base, out);
}

#if defined(__x86_64__)
// The same sums eight at a time where the processor has the wider registers (without fused
// multiply-adds, so the results are the same to the bit).
__attribute__((target("avx2"))) void SynthWindowWide(const float* base, float* out) {
    SynthWindow(base, out);
}
#endif

// Matrixing into the history (kept twice, so that the windowing reads it without wrapping),
// then the windowing.
void Synthesis(Mp3Stream* s, int ch, const Lanes* c, int lane, float* out) {
    // The offset steps down by 64 from 0, so the 64 new values never wrap.
    uint32_t off = (s->synthOffset[ch] - 64) & 1023;
    s->synthOffset[ch] = off;
    float* v = s->synth[ch];
    // V[i] = C[16 + i] for i < 16, 0 at 16, -C[48 - i] up to 47, -C[i - 48] above.
    float* nv = v + off;
    for (int i = 0; i < 16; ++i) {
        nv[i] = c[16 + i].v[lane];
        nv[48 + i] = -c[i].v[lane];
    }
    nv[16] = 0.0f;
    for (int i = 17; i < 48; ++i)
        nv[i] = -c[48 - i].v[lane];
    std::memcpy(nv + 1024, nv, 64 * sizeof(float));
    s_synthWindow(v + off, out);
}

// The granule's samples of each channel, rounded to nearest even (the default mode) and
// saturated to 16 bits, interleaved by channel.
void GranuleToPcm(const float (*in)[576], int channels, int16_t* pcm) {
#ifdef __SSE2__
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    auto quantise = [&](const float* p) {
        __m128i q = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), lo), hi));
        return _mm_packs_epi32(q, q);
    };
    for (int i = 0; i < 576; i += 4) {
        __m128i left = quantise(in[0] + i);
        if (channels == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pcm + i), left);
        } else {
            __m128i both = _mm_unpacklo_epi16(left, quantise(in[1] + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * i), both);
        }
    }
#else
    for (int i = 0; i < 576; ++i)
        for (int ch = 0; ch < channels; ++ch)
            pcm[i * channels + ch] = ToPcm(in[ch][i]);
#endif
}

void DecodeGranule(Mp3Stream* s, BitReader& br, int32_t& granuleStart, int gr, int channels,
                   int16_t* pcm) {
    int is[576];
    for (int ch = 0; ch < channels; ++ch) {
        const Mp3Granule& g = s->side.granule[gr][ch];
        br.pos = granuleStart;
        int32_t end = granuleStart + g.part23Length;
        ReadScalefactors(s, br, gr, ch);
        s->nonzero[ch] = ReadHuffman(s, br, end, gr, ch, is);
        Requantise(s, gr, ch, is, s->nonzero[ch]);
        granuleStart = end;
    }
    if (channels == 2)
        Stereo(s, gr);
    bool anyShort = false;
    uint32_t maxCount = 0;
    for (int ch = 0; ch < channels; ++ch) {
        const Mp3Granule& g = s->side.granule[gr][ch];
        if (g.windowSwitching && g.blockType == 2)
            anyShort = true;
        if (s->nonzero[ch] > maxCount)
            maxCount = s->nonzero[ch];
    }
    // Subbands above the highest value skip the transform; alias reduction spills the highest
    // one into the next, so that one is transformed too.
    int subbands = anyShort ? 32 : maxCount ? int((maxCount - 1) / 18 + 2) : 0;
    if (subbands > 32)
        subbands = 32;
    alignas(16) float samples[2][576];
    for (int ch = 0; ch < channels; ++ch) {
        const Mp3Granule& g = s->side.granule[gr][ch];
        Reorder(s, gr, ch);
        if (!(g.windowSwitching && g.blockType == 2))
            AliasReduce(s->xr[ch], subbands);
        else if (g.mixedBlock)
            AliasReduce(s->xr[ch], 2);
        // By subband, the 18 slots and two more to fill the last four lanes.
        alignas(16) float slots[32][20];
        Hybrid(s, gr, ch, subbands, slots);
        for (int t = 0; t < 18; t += 4) {
            Lanes in[32], c[32];
            for (int sb = 0; sb < 32; ++sb)
                std::memcpy(in[sb].v, &slots[sb][t], sizeof in[sb].v);
            Dct<32>(in, c);
            for (int l = 0; l < 4 && t + l < 18; ++l)
                Synthesis(s, ch, c, l, samples[ch] + (t + l) * 32);
        }
    }
    GranuleToPcm(samples, channels, pcm);
}

// Copies n bytes of main data into the reservoir, zeros where the source has ended.
void AppendMain(Mp3Stream* s, uint32_t from, uint32_t n) {
    if (s->resFill + n > MP3_RESERVOIR_BYTES - 5) {
        std::memmove(s->reservoir, s->reservoir + 4096, 4096);
        s->resFill = s->resFill > 4096 ? s->resFill - 4096 : 0;
        s->resBitPos -= 4096 * 8;
    }
    uint8_t* dst = s->reservoir + s->resFill;
    uint32_t have = from < s->bytes ? s->bytes - from : 0;
    if (have > n)
        have = n;
    if (have)
        std::memcpy(dst, s->data + from, have);
    std::memset(dst + have, 0, n - have);
    s->resFill += n;
    std::memset(s->reservoir + s->resFill, 0, 64);
}

}   // namespace

bool Mp3Started() {
    return s_mp3Started;
}

void Mp3Startup() {
    if (s_mp3Started)
        return;
    for (int t = 0; t < 34; ++t)
        BuildHuffman(t);
    for (int n = 0; n < 8208; ++n)
        s_pow43[n] = float(std::pow(double(n), 4.0 / 3.0));
    for (int i = 0; i < 4; ++i)
        s_gainPow[i] = float(std::pow(2.0, i / 4.0));
    for (int i = 0; i < 36; ++i) {
        float longWin = std::sin((i + 0.5f) * kPi / 36);
        s_imdctWin[0][i] = longWin;
        s_imdctWin[1][i] = i < 18   ? longWin
                           : i < 24 ? 1.0f
                           : i < 30 ? std::sin((i - 18 + 0.5f) * kPi / 12)
                                    : 0.0f;
        s_imdctWin[3][i] = i < 6    ? 0.0f
                           : i < 12 ? std::sin((i - 6 + 0.5f) * kPi / 12)
                           : i < 18 ? 1.0f
                                    : longWin;
        s_imdctWin[2][i] = i < 12 ? std::sin((i + 0.5f) * kPi / 12) : 0.0f;
    }
    for (int k = 0; k < 18; ++k)
        s_imdctPre18[k] = float(2.0 * std::cos((2 * k + 1) * M_PI / 72));
    for (int k = 0; k < 9; ++k)
        s_imdctPre9[k] = float(2.0 * std::cos((2 * k + 1) * M_PI / 36));
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 4; ++k)
            s_cos9[p][k] = float(std::cos(p * (2 * k + 1) * M_PI / 18));
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 12; ++i)
            s_imdctShort[k][i] = float(std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
    for (int n = 2; n <= 32; n *= 2)
        for (int k = 0; k < n / 2; ++k)
            s_dctScale[n][k] = float(0.5 / std::cos((2 * k + 1) * M_PI / (2 * n)));
    for (int i = 0; i < 512; ++i)
        s_synthWin[i] = kSynthWindow[i] * 32767.0f;
    s_synthWindow = SynthWindowPlain;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        s_synthWindow = SynthWindowWide;
#endif
    static const double kAlias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        double d = std::sqrt(1.0 + kAlias[i] * kAlias[i]);
        s_aliasCs[i] = float(1.0 / d);
        s_aliasCa[i] = float(kAlias[i] / d);
    }
    for (int p = 0; p < 16; ++p) {
        if (p >= 7) {
            s_isTan[0][p] = 1.0f, s_isTan[1][p] = 0.0f;
            continue;
        }
        double t = std::tan(p * M_PI / 12);
        if (p == 6) {
            s_isTan[0][p] = 1.0f, s_isTan[1][p] = 0.0f;
        } else {
            s_isTan[0][p] = float(t / (1 + t));
            s_isTan[1][p] = float(1 / (1 + t));
        }
    }
    for (int n = 0; n < 32; ++n) {
        s_isLsf[0][n] = float(std::pow(2.0, -0.25 * n));
        s_isLsf[1][n] = float(std::pow(0.5, 0.5 * n));
    }
    s_mp3Started = true;
}

void Mp3Shutdown() {}

// The sample rate of a header's version and rate index.
static uint32_t Mp3SampleRate(const Mp3Header& hd) {
    const int group = hd.version ? 0 : hd.mpeg25 ? 2 : 1;
    return kRates[group][hd.rateIndex];
}

// A frame's length in bytes, padding aside, from its header's bitrate and sample rate.
static uint32_t Mp3FrameLength(const Mp3Header& hd) {
    return kBitrates[hd.version][hd.bitrateIndex] * 1000u * (hd.version ? 144u : 72u) /
           Mp3SampleRate(hd);
}

// Whether a header that locks with the stream begins where the frame at frameStart ends, or the
// data ends exactly there.
static bool Mp3FrameIsFollowed(const Mp3Stream* s, uint32_t frameStart, const Mp3Header& hd) {
    const uint64_t next = uint64_t(frameStart) + Mp3FrameLength(hd) + hd.padding;
    if (next == s->bytes)
        return true;
    if (next + 4 > s->bytes)
        return false;
    const uint8_t* p = s->data + next;
    Mp3Header following;
    return ParseHeader(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3],
                       &following) &&
           following.version == s->lockedVersion && following.mpeg25 == s->lockedMpeg25 &&
           following.rateIndex == s->lockedRateIndex;
}

bool Mp3FindFrame(Mp3Stream* s, uint32_t start) {
    s->searchStart = start;
    uint32_t h = 0;
    uint32_t limit = start + 4096 < s->bytes ? start + 4096 : s->bytes;
    for (uint32_t pos = start; pos < limit; ++pos) {
        h = h << 8 | s->data[pos];
        if (pos - start < 3)
            continue;
        Mp3Header hd;
        if (!ParseHeader(h, &hd))
            continue;
        if (s->locked && (hd.version != s->lockedVersion || hd.mpeg25 != s->lockedMpeg25 ||
                          hd.rateIndex != s->lockedRateIndex))
            continue;
        uint32_t frameStart = pos - 3;
        // Inside a free-format frame's data a false header is as likely as in noise; one with a
        // main-data pointer of 0 would decode the data after it as a frame.
        if (s->inFreeFormat && hd.bitrateIndex != 0) {
            if (!Mp3FrameIsFollowed(s, frameStart, hd))
                continue;
            s->inFreeFormat = 0;
        }
        s->header = hd;
        s->headerBytes = hd.protection ? 4 : 6;
        int channels = hd.mode == 3 ? 1 : 2;
        s->sideBytes = hd.version ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
        uint32_t sideAt = frameStart + s->headerBytes;
        if (sideAt + s->sideBytes > s->bytes)
            return false;
        if (!s->locked) {
            s->locked = 1;
            s->lockedVersion = hd.version;
            s->lockedMpeg25 = hd.mpeg25;
            s->lockedRateIndex = hd.rateIndex;
            s->firstProtection = hd.protection;
            s->firstMode = hd.mode;
            s->firstFlags = uint8_t(hd.copyright << 1 | hd.original);
        }
        ReadSideInfo(s, s->data + sideAt, s->sideBytes);
        s->sampleRate = Mp3SampleRate(hd);
        s->bitrate = kBitrates[hd.version][hd.bitrateIndex] * 1000u;
        s->frameLength = Mp3FrameLength(hd);
        int32_t main =
            int32_t(s->frameLength + hd.padding) - int32_t(s->sideBytes + s->headerBytes);
        s->mainDataBytes = main > 0 ? uint32_t(main) : 0;
        s->frameStart = frameStart;
        s->readPos = sideAt + s->sideBytes;
        return true;
    }
    return false;
}

// Decodes the frame found last into the PCM buffer: false when its main data begins before the
// bytes the reservoir holds.
bool Mp3DecodeFrame(Mp3Stream* s) {
    int granules = s->header.version ? 2 : 1;
    if (s->header.bitrateIndex == 0) {
        // Free format: the frame's length is unknown, so none of its main data is read and it
        // plays as silence of its length. The reservoir is emptied: its bytes no longer run on
        // into the frames after this one, whose main-data pointers reach back into this frame's
        // unread data (and so do those of false headers found inside it).
        s->resFill = 0;
        s->resBitPos = 0;
        s->inFreeFormat = 1;
        s->pcmBegin = 0;
        s->pcmEnd = 576u * granules * s->streamChannels;
        std::memset(s->pcm, 0, s->pcmEnd * sizeof(int16_t));
        return true;
    }
    AppendMain(s, s->readPos, s->mainDataBytes);
    uint32_t fillBefore = s->resFill - s->mainDataBytes;
    s->readPos += s->mainDataBytes;
    int32_t start = int32_t(fillBefore) - int32_t(s->side.mainDataBegin);
    int channels = s->header.mode == 3 ? 1 : 2;
    s->pcmBegin = 0;
    s->pcmEnd = 0;
    if (start < 0)
        return false;
    BitReader br{s->reservoir, start * 8, int32_t(s->resFill) * 8};
    int32_t pos = start * 8;
    int16_t frame[MP3_MAX_PCM_SAMPLES];
    for (int gr = 0; gr < granules; ++gr) {
        int16_t* out = frame + gr * 576 * channels;
        DecodeGranule(s, br, pos, gr, channels, out);
    }
    s->resBitPos = pos;
    // The stream keeps the channel count of its first frame: a frame with another count is
    // converted to it.
    uint32_t samples = 576u * granules;
    if (channels == s->streamChannels) {
        std::memcpy(s->pcm, frame, samples * channels * sizeof(int16_t));
    } else if (s->streamChannels == 2) {
        for (uint32_t i = 0; i < samples; ++i)
            s->pcm[2 * i] = s->pcm[2 * i + 1] = frame[i];
    } else {
        for (uint32_t i = 0; i < samples; ++i)
            s->pcm[i] = int16_t((frame[2 * i] + frame[2 * i + 1]) >> 1);
    }
    s->pcmEnd = samples * s->streamChannels;
    return true;
}
