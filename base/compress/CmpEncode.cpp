// base/compress/CmpEncode.cpp: coding compressed blocks. Repeats within the last 32 KiB are found
// through hash chains with a lazy step of one position; the delta method also finds strings of
// the old data through an index of it. Tokens collect into blocks, each written with Huffman
// codes built from its own frequencies. Only table memory outlives a call (CCmpScratch).
//
// The coder keeps the same old position as the decoder: every byte written moves it by one, a
// window match by its length, and a delta match within DELTA_NEAR bytes of the previous delta
// match moves it to the end of the copied range instead. Each pending match records the old
// position that will follow it, so a lazy step that replaces it needs no undo.
#include "base/compress/Cmp.h"

#include <algorithm>

#include "base/compress/CmpInt.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Mem.h"

using namespace ICmp;

namespace {

constexpr uint32_t WINDOW_HASH_MASK = 0x7fff;
constexpr uint32_t OLD_HASH_MASK = 0x3ffff;
constexpr uint32_t OLD_NONE = 0xffffffff;
// Head value that lies more than a window before position 0, so it is never a candidate.
constexpr uint32_t HEAD_EMPTY = uint32_t(-int32_t(WINDOW_BYTES) - 1);
constexpr uint16_t CHAIN_END = 0xffff;   // above any step that stays in the window
constexpr uint32_t MAX_CANDIDATES = 256;
constexpr uint32_t CANDIDATE_STEP = 64;   // checked this often against the "good" length
constexpr uint32_t GOOD_LENGTH = 10;
constexpr uint32_t GOOD_LENGTH_DELTA = 13;
constexpr uint32_t BLOCK_TOKENS_MAX = BLOCK_SYMBOLS * BLOCK_GROUPS_MAX;
constexpr uint32_t EARLY_CLOSE_MATCHES = 5120;
constexpr int64_t DELTA_NEAR = CMP_MIN_LENGTH_DELTA - 1 + 256;
constexpr uint16_t TOKEN_WINDOW = 0x100;   // + length - 3
constexpr uint16_t TOKEN_DELTA = 0x200;    // + length - 6

// Position hashes: the byte hash's table entries of the bytes, summed.
inline uint32_t CmpHash3(const uint8_t* p) {
    return g_hashTable[p[0]] + g_hashTable[p[1]] + g_hashTable[p[2]];
}
inline uint32_t CmpHash6(const uint8_t* p) {
    return CmpHash3(p) + CmpHash3(p + 3);
}

// Bytes equal at a and b, up to limit.
inline uint32_t CmpMatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + uint32_t(std::countr_zero(x ^ y)) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

template <typename T>
T* CmpAlloc(size_t count) {
    return static_cast<T*>(MEMALLOC(std::max<size_t>(count, 1) * sizeof(T), 0));
}

// The head of a 3-byte hash's chain: its latest position + base (see CCmpScratch), beside the
// count of insertions with the hash (mod 2^16), so that one cache line serves both.
struct CmpHead {
    uint32_t latest;
    uint16_t inserted;
};

// A hash chain over the first `bytes` bytes of each position. Each link also holds the count
// of insertions with the position's 3-byte hash before it (mod 2^16): subtracted from the
// current count it tells how far down the 3-byte chain the position lies, without walking there.
struct CmpChainLink {
    uint16_t back;   // to the previous position with the same hash, or CHAIN_END
    uint16_t rank;
};
struct CmpLongChain {
    uint32_t bytes = 0;
    uint32_t shift = 0;              // 64 - the bits of a hash
    uint32_t base = 0;               // see CCmpScratch
    uint32_t* head = nullptr;        // by hash: position + base
    CmpChainLink* links = nullptr;   // by position & WINDOW_HASH_MASK

    // A multiplicative hash of the first `bytes` bytes (given as a little-endian integer). Unlike
    // the 3-byte chain's, which counts towards the search limits and so is part of the output,
    // these hashes only steer the walk: one that tells strings apart well keeps the walk short.
    uint32_t Hash(uint64_t bytesValue) const {
        return uint32_t((bytesValue * 0x9e3779b97f4a7c15ull) >> shift);
    }
    uint32_t Latest(uint32_t hash) const { return head[hash] - base; }
    void Insert(uint32_t hash, uint32_t pos, uint32_t slot, uint16_t rank) {
        uint32_t& latest = head[hash];
        uint32_t back = pos + base - latest;
        links[slot] = {uint16_t(back <= WINDOW_BYTES ? back : CHAIN_END), rank};
        latest = pos + base;
    }
};

constexpr uint32_t OLD_CHAIN_KEPT = 1u << 20;   // longer old-data chains are not kept

// The coder's table memory, kept per thread between calls: a small source would otherwise spend
// most of its time allocating, filling and faulting in tables sized for the largest. Nothing in
// them reaches the next call's output:
// 1. The heads hold position + base, and every call's base lies more than a window beyond every
//    position the calls before it stored, so each old entry reads as a position more than a
//    window back: exactly what a freshly emptied head says. When the base would wrap, the heads
//    are emptied for real and the base starts again at 0.
// 2. Chains and links are written at a position before a walk can reach it; the insertion counts
//    are only compared with each other within one call; token lists are filled before use.
// 3. The old-data head is emptied on every call of the delta method.
class CCmpScratch {
public:
    CCmpScratch() {
        m_windowHead = CmpAlloc<CmpHead>(WINDOW_BYTES);
        for (uint32_t*& head : m_longHead)
            head = CmpAlloc<uint32_t>(WINDOW_BYTES);
        for (CmpChainLink*& links : m_links)
            links = CmpAlloc<CmpChainLink>(WINDOW_BYTES);
        m_chain = CmpAlloc<uint16_t>(WINDOW_BYTES);
        m_tokens = CmpAlloc<uint16_t>(BLOCK_TOKENS_MAX);
        m_dists = CmpAlloc<uint16_t>(BLOCK_TOKENS_MAX);
        EmptyHeads();
    }
    ~CCmpScratch() {
        MemFree(m_windowHead);
        for (uint32_t* head : m_longHead)
            MemFree(head);
        for (CmpChainLink* links : m_links)
            MemFree(links);
        MemFree(m_chain);
        MemFree(m_tokens);
        MemFree(m_dists);
        MemFree(m_deltas);
        MemFree(m_oldHead);
        MemFree(m_oldChain);
    }
    CCmpScratch(const CCmpScratch&) = delete;
    CCmpScratch& operator=(const CCmpScratch&) = delete;

    // The base of a call over `size` bytes; EndCall moves it on.
    uint32_t BeginCall(uint32_t size) {
        ASSERT(!m_busy);   // the coder calls nothing that could code again
        m_busy = true;
        if (uint64_t(m_base) + size + WINDOW_BYTES + 1 >= (uint64_t(1) << 32)) {
            EmptyHeads();
            m_base = 0;
        }
        return m_base;
    }
    void EndCall(uint32_t size) {
        m_base += size + WINDOW_BYTES + 1;
        m_busy = false;
    }
    // Only forward: every entry stored so far stays more than a window behind.
    void MoveBase(uint32_t base) {
        ASSERT(!m_busy && base >= m_base);
        m_base = base;
    }
    // Room for the delta method. The old-data chain is kept up to OLD_CHAIN_KEPT positions;
    // a longer one is the caller's to allocate and free.
    uint32_t* PrepareDelta(uint32_t oldSize) {
        if (!m_deltas) {
            m_deltas = CmpAlloc<int32_t>(BLOCK_TOKENS_MAX);
            m_oldHead = CmpAlloc<uint32_t>(OLD_HASH_MASK + 1);
        }
        if (oldSize > OLD_CHAIN_KEPT)
            return nullptr;
        if (oldSize > m_oldChainCapacity) {
            MemFree(m_oldChain);
            m_oldChain = CmpAlloc<uint32_t>(oldSize);
            m_oldChainCapacity = oldSize;
        }
        return m_oldChain;
    }

    CmpHead* m_windowHead;
    uint32_t* m_longHead[2];
    CmpChainLink* m_links[2];
    uint16_t* m_chain;
    uint16_t* m_tokens;
    uint16_t* m_dists;
    int32_t* m_deltas = nullptr;
    uint32_t* m_oldHead = nullptr;

private:
    void EmptyHeads() {
        std::fill(m_windowHead, m_windowHead + WINDOW_BYTES, CmpHead{HEAD_EMPTY, 0});
        for (uint32_t* head : m_longHead)
            std::fill(head, head + WINDOW_BYTES, HEAD_EMPTY);
    }
    uint32_t* m_oldChain = nullptr;
    uint32_t m_oldChainCapacity = 0;
    uint32_t m_base = 0;
    bool m_busy = false;
};

CCmpScratch& CmpScratch() {
    static thread_local CCmpScratch s_scratch;
    return s_scratch;
}

}   // namespace

void ICmp::CmpScratchMoveBase(uint32_t base) {
    CmpScratch().MoveBase(base);
}

namespace {

struct CmpPending {
    uint32_t length = 0;   // 0: none
    bool delta = false;
    uint32_t dist = 0;      // window: distance - 1
    int32_t value = 0;      // delta: offset - old position
    uint32_t offset = 0;    // delta: where in the old data it copies from
    int64_t oldAfter = 0;   // the old position after the match
};

class CCmpEncoder {
public:
    CCmpEncoder(uint8_t* output, uint32_t capacity, const uint8_t* source, uint32_t size,
                const uint8_t* old, uint32_t oldSize, bool delta);
    ~CCmpEncoder();
    CCmpEncoder(const CCmpEncoder&) = delete;
    CCmpEncoder& operator=(const CCmpEncoder&) = delete;

    // False when the coded form reached the size of the output area.
    template <bool DELTA>
    bool Run();
    size_t BytesWritten() const { return m_writer.BytesWritten(); }

private:
    void Insert(uint32_t pos) {
        if (pos + 3 >= m_size)
            return;   // the last 3 positions start no match worth finding
        const uint8_t* at = m_source + pos;
        uint32_t slot = pos & WINDOW_HASH_MASK;
        uint32_t hash3 = CmpHash3(at);
        uint32_t hash = hash3 & WINDOW_HASH_MASK;
        CmpHead& head = m_head[hash];
        uint32_t back = pos + m_base - head.latest;
        m_chain[slot] = uint16_t(back <= WINDOW_BYTES ? back : CHAIN_END);
        head.latest = pos + m_base;
        uint16_t rank = head.inserted++;
        uint32_t first;
        std::memcpy(&first, at, 4);
        m_long[0].Insert(m_long[0].Hash(first), pos, slot, rank);
        if (pos + 6 <= m_size) {
            uint16_t more;
            std::memcpy(&more, at + 4, 2);
            m_long[1].Insert(m_long[1].Hash(first | uint64_t(more) << 32), pos, slot, rank);
        }
    }
    void InsertRange(uint32_t pos, uint32_t count) {
        for (uint32_t end = pos + count; pos < end; ++pos)
            Insert(pos);
    }
    // Matches up to `useless` bytes long may be reported as none.
    uint32_t FindWindow(uint32_t pos, uint32_t useless, uint32_t* dist) const;
    uint32_t FindDelta(uint32_t pos, int64_t oldPos, uint32_t* offset) const;

    void EmitLiteral(uint8_t byte) {
        m_tokens[m_tokenCount++] = byte;
        ++m_litLenFreq[byte];
        AfterToken();
    }
    void EmitWindow(uint32_t length, uint32_t dist) {
        uint32_t index = length - CMP_MIN_LENGTH;
        m_tokens[m_tokenCount++] = uint16_t(TOKEN_WINDOW + index);
        ++m_litLenFreq[MATCH_BASE_WINDOW + s_codeLength[index]];
        m_dists[m_distCount++] = uint16_t(dist);
        ++m_distWindowFreq[CmpDistanceCode(dist)];
        AfterToken();
    }
    void EmitDelta(uint32_t length, int32_t value) {
        uint32_t index = length - CMP_MIN_LENGTH_DELTA;
        m_tokens[m_tokenCount++] = uint16_t(TOKEN_DELTA + index);
        ++m_litLenFreq[MATCH_BASE_DELTA + s_codeLength[index]];
        m_deltas[m_deltaCount++] = value;
        ++m_distDeltaFreq[CmpDeltaCode(value)];
        AfterToken();
    }
    // Blocks close at multiples of BLOCK_SYMBOLS tokens: when full, or early when matches came
    // quickly since the last checkpoint (the data changed character; fresh codes pay off).
    void AfterToken() {
        if (m_tokenCount % BLOCK_SYMBOLS)
            return;
        uint32_t matches = m_distCount + m_deltaCount;
        if (m_tokenCount == BLOCK_TOKENS_MAX || 2 * matches - m_checkpoint >= EARLY_CLOSE_MATCHES)
            WriteBlock();
        else
            m_checkpoint = matches;
    }
    void WriteBlock();

    const uint8_t* m_source;
    uint32_t m_size;
    const uint8_t* m_old;
    uint32_t m_oldSize;
    bool m_delta;
    CCmpBitWriter m_writer;

    CCmpScratch& m_scratch;
    uint32_t m_base;   // see CCmpScratch
    CmpHead* m_head;   // by 3-byte hash
    // By position & WINDOW_HASH_MASK: how far back the previous position with the same hash lies,
    // CHAIN_END when it is out of the window. Half the size of whole positions keeps it in cache.
    uint16_t* m_chain;
    // Chains over 4 and 6 bytes, for the search once a match is known (see FindWindow).
    CmpLongChain m_long[2];
    uint32_t* m_oldHead = nullptr;    // latest old position of each 6-byte hash, OLD_NONE = none
    uint32_t* m_oldChain = nullptr;   // by old position
    bool m_ownsOldChain = false;      // too long to keep in the scratch memory

    // The block under construction.
    uint16_t* m_tokens;
    uint16_t* m_dists;
    int32_t* m_deltas = nullptr;
    uint32_t m_tokenCount = 0;
    uint32_t m_distCount = 0;
    uint32_t m_deltaCount = 0;
    uint32_t m_checkpoint = 0;
    uint32_t m_litLenFreq[LITLEN_SYMBOLS_DELTA] = {};
    uint32_t m_distWindowFreq[DIST_SYMBOLS] = {};
    uint32_t m_distDeltaFreq[DELTA_SYMBOLS] = {};
};

CCmpEncoder::CCmpEncoder(uint8_t* output, uint32_t capacity, const uint8_t* source, uint32_t size,
                         const uint8_t* old, uint32_t oldSize, bool delta)
    : m_source(source),
      m_size(size),
      m_old(old),
      m_oldSize(oldSize),
      m_delta(delta),
      m_writer(output, capacity),
      m_scratch(CmpScratch()) {
    m_base = m_scratch.BeginCall(size);
    m_head = m_scratch.m_windowHead;
    m_chain = m_scratch.m_chain;
    // Their hashes only steer the search, so small sources get small tables.
    uint32_t longBits = std::clamp<uint32_t>(uint32_t(std::bit_width(size)), 10, 15);
    for (uint32_t level = 0; level < 2; ++level) {
        m_long[level].bytes = level ? CMP_MIN_LENGTH + 3 : CMP_MIN_LENGTH + 1;
        m_long[level].shift = 64 - longBits;
        m_long[level].base = m_base;
        m_long[level].head = m_scratch.m_longHead[level];
        m_long[level].links = m_scratch.m_links[level];
    }
    m_tokens = m_scratch.m_tokens;
    m_dists = m_scratch.m_dists;
    if (!delta)
        return;
    m_oldChain = m_scratch.PrepareDelta(oldSize);
    if (!m_oldChain) {
        m_oldChain = CmpAlloc<uint32_t>(oldSize);
        m_ownsOldChain = true;
    }
    m_deltas = m_scratch.m_deltas;
    m_oldHead = m_scratch.m_oldHead;
    std::fill(m_oldHead, m_oldHead + OLD_HASH_MASK + 1, OLD_NONE);
    // Old positions go in from the front, so each chain lists the latest first.
    for (uint32_t q = 0; q + 7 <= oldSize; ++q) {
        uint32_t hash = CmpHash6(old + q) & OLD_HASH_MASK;
        m_oldChain[q] = m_oldHead[hash];
        m_oldHead[hash] = q;
    }
}

CCmpEncoder::~CCmpEncoder() {
    if (m_ownsOldChain)
        MemFree(m_oldChain);
    m_scratch.EndCall(m_size);
}

// Longest earlier string (at least 3 bytes, at most 258) equal to the one at pos; 0 if none.
// The work is bounded: the candidates are the positions of the 3-byte chain, at most 255 of them,
// and the search ends at the 64th, 128th or 192nd once a match of GOOD_LENGTH is known. The
// earliest longest candidate wins.
//
// Once some match is known, candidates that do not share 4 bytes cannot win, so the walk moves to
// the 4-byte chain (the 6-byte chain once a match of 5 is known) and skips them; their places on
// the 3-byte chain still count towards the limits, read from the insertion counts, so the result
// is that of the plain walk of the 3-byte chain.
uint32_t CCmpEncoder::FindWindow(uint32_t pos, uint32_t useless, uint32_t* dist) const {
    if (pos + CMP_MIN_LENGTH > m_size)
        return 0;
    const uint8_t* here = m_source + pos;
    const uint32_t limit = std::min(MAX_LENGTH, m_size - pos);
    // Candidates up to `floor` long change neither the answer that matters nor, being under
    // GOOD_LENGTH, where the search stops; they are passed over as if already seen.
    const uint32_t floor = std::min(useless, GOOD_LENGTH - 1);
    if (floor >= limit)
        return 0;
    const uint32_t hash = CmpHash3(here) & WINDOW_HASH_MASK;
    uint32_t best = floor;
    uint32_t count = 0;        // candidates of the 3-byte chain seen so far
    uint32_t examined = pos;   // every candidate from here up is done
    if (floor < CMP_MIN_LENGTH) {
        best = CMP_MIN_LENGTH - 1;
        uint32_t q = m_head[hash].latest - m_base;
        if (pos - q > WINDOW_BYTES)
            return 0;
        // How much further back than q the window reaches; a walk ends when it goes negative.
        int32_t room = int32_t(WINDOW_BYTES) - int32_t(pos - q);
        for (count = 1;; ++count) {
            if (count == MAX_CANDIDATES)
                return 0;   // (nothing found, so the GOOD_LENGTH rule cannot apply yet)
            if (CmpMatchLength(m_source + q, here, CMP_MIN_LENGTH) == CMP_MIN_LENGTH) {
                best = CmpMatchLength(m_source + q, here, limit);
                *dist = pos - q - 1;
                if (best >= limit)
                    return best;
                examined = q;
                break;
            }
            uint32_t back = m_chain[q & WINDOW_HASH_MASK];
            room -= int32_t(back);
            if (room < 0)
                return 0;
            q -= back;
        }
    }

    // Older positions that share 4 bytes (6 once a match of 5 is known), from the long chains.
    const uint16_t inserted = m_head[hash].inserted;
    uint32_t hereFirst;
    std::memcpy(&hereFirst, here, 4);
    uint16_t hereMore = 0;   // bytes 4 and 5
    if (limit >= 6)
        std::memcpy(&hereMore, here + 4, 2);
    for (uint32_t level = best + 1 >= m_long[1].bytes && limit >= m_long[1].bytes;; ++level) {
        const CmpLongChain& chain = m_long[level];
        uint32_t hashLong = chain.Hash(level ? hereFirst | uint64_t(hereMore) << 32 : hereFirst);
        uint32_t q = chain.Latest(hashLong);
        if (pos - q > WINDOW_BYTES)
            return best > floor ? best : 0;
        int32_t room = int32_t(WINDOW_BYTES) - int32_t(pos - q);
        uint16_t hereEnd;
        std::memcpy(&hereEnd, here + best - 1, 2);
        for (;;) {
            const uint8_t* there = m_source + q;
            const CmpChainLink& link = chain.links[q & WINDOW_HASH_MASK];
            uint32_t thereFirst;
            std::memcpy(&thereFirst, there, 4);
            bool shares = q < examined && thereFirst == hereFirst;
            if (shares && level) {
                uint16_t thereMore;
                std::memcpy(&thereMore, there + 4, 2);
                shares = thereMore == hereMore;
            }
            if (shares) {
                uint32_t at = uint16_t(inserted - link.rank);   // its count on the 3-byte chain
                if (at >= MAX_CANDIDATES ||
                    (best >= GOOD_LENGTH && at / CANDIDATE_STEP > count / CANDIDATE_STEP))
                    return best > floor ? best : 0;
                count = at;
                examined = q;
                // Only a string that also agrees on the bytes at best - 1 and best can be longer.
                uint16_t thereEnd;
                std::memcpy(&thereEnd, there + best - 1, 2);
                if (thereEnd == hereEnd) {
                    uint32_t length = CmpMatchLength(there, here, limit);
                    if (length > best) {
                        best = length;
                        *dist = pos - q - 1;
                        if (best >= limit)
                            return best;   // the longest possible here
                        if (!level && best + 1 >= m_long[1].bytes)
                            break;   // on to the 6-byte chain
                        std::memcpy(&hereEnd, here + best - 1, 2);
                    }
                }
            }
            uint32_t back = link.back;
            room -= int32_t(back);
            if (room < 0)
                return best > floor ? best : 0;
            q -= back;
        }
    }
}

// Longest string of the old data (at least 6 bytes, at most 261) equal to the one at pos; 0 if
// none. Offsets whose delta value would not fit the coded range are skipped.
uint32_t CCmpEncoder::FindDelta(uint32_t pos, int64_t oldPos, uint32_t* offset) const {
    if (pos + CMP_MIN_LENGTH_DELTA > m_size)
        return 0;
    const uint8_t* here = m_source + pos;
    const uint32_t limit = std::min(MAX_LENGTH_DELTA, m_size - pos);
    uint32_t best = CMP_MIN_LENGTH_DELTA - 1;
    uint32_t q = m_oldHead[CmpHash6(here) & OLD_HASH_MASK];
    for (uint32_t count = 1; q != OLD_NONE; ++count) {
        if (count == MAX_CANDIDATES || (count % CANDIDATE_STEP == 0 && best >= GOOD_LENGTH_DELTA))
            break;
        if (best >= limit)
            break;
        const uint8_t* there = m_old + q;
        if (q + best < m_oldSize && there[best] == here[best]) {
            uint32_t length = CmpMatchLength(there, here, std::min(limit, m_oldSize - q));
            int64_t value = int64_t(q) - oldPos;
            if (length > best && value <= INT32_MAX && value >= -int64_t(INT32_MAX)) {
                best = length;
                *offset = q;
                if (length == MAX_LENGTH_DELTA)
                    break;
            }
        }
        q = m_oldChain[q];
    }
    return best >= CMP_MIN_LENGTH_DELTA ? best : 0;
}

void CCmpEncoder::WriteBlock() {
    if (!m_tokenCount)
        return;
    CmpCode litLen[LITLEN_SYMBOLS_DELTA];
    CmpCode dist[DIST_SYMBOLS];
    CmpCode delta[DELTA_SYMBOLS];
    CmpHuffBuildAndWrite(m_writer, m_litLenFreq,
                         m_delta ? LITLEN_SYMBOLS_DELTA : LITLEN_SYMBOLS_DICTIONARY, litLen);
    CmpHuffBuildAndWrite(m_writer, m_distWindowFreq, DIST_SYMBOLS, dist);
    if (m_delta)
        CmpHuffBuildAndWrite(m_writer, m_distDeltaFreq, DELTA_SYMBOLS, delta);
    uint32_t groups = (m_tokenCount + BLOCK_SYMBOLS - 1) / BLOCK_SYMBOLS - 1;
    ASSERT(groups < BLOCK_GROUPS_MAX);
    m_writer.Write(groups, 4);

    // A copy that nothing else can reach, so that its state stays in registers for the loop.
    CCmpBitWriter writer = m_writer;
    const uint16_t* dists = m_dists;
    const int32_t* deltas = m_deltas;
    for (uint32_t i = 0; i < m_tokenCount; ++i) {
        uint32_t token = m_tokens[i];
        if (token < TOKEN_WINDOW) {
            writer.Write(litLen[token]);
        } else if (token < TOKEN_DELTA) {
            uint32_t index = token - TOKEN_WINDOW;
            uint32_t code = s_codeLength[index];
            writer.Write(litLen[MATCH_BASE_WINDOW + code]);
            writer.Write(index - s_baseLength[code], s_extraBitsLength[code]);
            uint32_t d = *dists++;
            uint32_t distCode = CmpDistanceCode(d);
            writer.Write(dist[distCode]);
            writer.Write(d - s_baseDistance[distCode], s_extraBitsDistance[distCode]);
        } else {
            uint32_t index = token - TOKEN_DELTA;
            uint32_t code = s_codeLength[index];
            writer.Write(litLen[MATCH_BASE_DELTA + code]);
            writer.Write(index - s_baseLength[code], s_extraBitsLength[code]);
            int32_t value = *deltas++;
            uint32_t deltaCode = CmpDeltaCode(value);
            uint32_t magnitude = value > 0 ? uint32_t(value) : uint32_t(-int64_t(value));
            writer.Write(delta[deltaCode]);
            writer.Write(magnitude - s_baseDistance[deltaCode >> 1],
                         s_extraBitsDistanceDelta[deltaCode]);
        }
    }
    m_writer = writer;

    m_tokenCount = m_distCount = m_deltaCount = m_checkpoint = 0;
    std::fill(std::begin(m_litLenFreq), std::end(m_litLenFreq), 0);
    std::fill(std::begin(m_distWindowFreq), std::end(m_distWindowFreq), 0);
    std::fill(std::begin(m_distDeltaFreq), std::end(m_distDeltaFreq), 0);
}

template <bool DELTA>
bool CCmpEncoder::Run() {
    ASSERT(DELTA == m_delta);
    m_writer.Write(DELTA ? CMP_HEADER_DELTA : CMP_HEADER_DICTIONARY, DELTA ? 12 : 8);
    CmpPending pending;
    int64_t oldPos = 0;
    int64_t lastDelta = 0;
    for (uint32_t pos = 0; pos < m_size;) {
        if (m_writer.Full())
            return false;
        uint32_t offset = 0;
        uint32_t deltaLength = DELTA ? FindDelta(pos, oldPos, &offset) : 0;
        uint32_t dist = 0;
        // With a match pending, only a longer one changes what happens next.
        uint32_t windowLength = FindWindow(pos, pending.length, &dist);
        uint32_t longest = std::max(deltaLength, windowLength);

        if (pending.length && pending.length >= longest) {
            if (pending.delta) {
                EmitDelta(pending.length, pending.value);
                lastDelta = pending.offset;
            } else {
                EmitWindow(pending.length, pending.dist);
            }
            InsertRange(pos, pending.length - 1);
            oldPos = pending.oldAfter;
            pos += pending.length - 1;
            pending.length = 0;
            continue;
        }
        // A longer match one byte later: the pending one gives way to its first byte.
        if (pending.length)
            EmitLiteral(m_source[pos - 1]);
        else if (!longest)
            EmitLiteral(m_source[pos]);
        pending.length = longest;
        if (longest && windowLength >= deltaLength) {
            pending.delta = false;
            pending.dist = dist;
            pending.oldAfter = oldPos + windowLength;
        } else if (longest) {
            int64_t moved = int64_t(offset) - lastDelta;
            pending.delta = true;
            pending.value = int32_t(int64_t(offset) - oldPos);
            pending.offset = offset;
            bool near = moved <= DELTA_NEAR && moved >= -DELTA_NEAR;
            pending.oldAfter = near ? offset + deltaLength : oldPos + deltaLength;
        }
        Insert(pos);
        ++pos;
        ++oldPos;
    }
    ASSERT(!pending.length);
    WriteBlock();
    m_writer.Flush();
    return !m_writer.Full();
}

}   // namespace

void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 uint32_t flags) {
    ASSERT(outputBytes);
    ASSERT(!flags);
    ASSERT(sourceData || !sourceBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!CmpOverlaps(outputData, sourceBytes, sourceData, sourceBytes));
    ASSERT(!CmpOverlaps(outputData, sourceBytes, oldSourceData, oldSourceBytes));
    auto* output = static_cast<uint8_t*>(outputData);
    auto* source = static_cast<const uint8_t*>(sourceData);
    auto* old = static_cast<const uint8_t*>(oldSourceData);
    bool delta = oldSourceBytes && uint64_t(oldSourceBytes) * 2 >= sourceBytes &&
                 uint64_t(sourceBytes) * 2 >= oldSourceBytes;

    // A coded form must save 4 bytes and takes at least one word, so short sources are stored.
    size_t coded = sourceBytes;
    if (sourceBytes >= 8) {
        CCmpEncoder encoder(output, sourceBytes, source, sourceBytes, old, oldSourceBytes, delta);
        bool fits = delta ? encoder.Run<true>() : encoder.Run<false>();
        if (fits)
            coded = encoder.BytesWritten();
    }
    if (coded + 4 > sourceBytes) {
        if (sourceBytes)
            std::memcpy(output, source, sourceBytes);
        *outputBytes = sourceBytes;
        return;
    }
    *outputBytes = uint32_t(coded);
}
