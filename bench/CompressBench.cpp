// Compressed blocks against zlib and libdeflate on the same data, side by side: expanding (MB/s
// of output), compressing (MB/s of input, with the ratio as a counter) and CRC-32. The peers run
// raw deflate streams, so no side pays for a checksum. Run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so that the load of a
// shared machine falls on every side alike, and compare medians.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/compress/Cmp.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Both corpora are cut to exactly this size, 1,048,576 bytes, which fits the 32-bit lengths the
// coders take. Inputs come from fixed seeds and are prepared before the timed loops; the expanding
// benchmarks compare their last output with the source after the loop, so neither step is timed.
constexpr size_t CORPUS_BYTES = 1 << 20;

// The SplitMix64 generator: the state moves on by a constant, wrapping at 64 bits, and the result
// is a mix of it. The caller owns the state, so one seed gives the same data on each run.
uint64_t BenchNext(uint64_t& state) {
    state += 0x9e3779b97f4a7c15;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// Prose-like text: a vocabulary of 3000 made-up words drawn with a skewed (roughly Zipf)
// distribution, with punctuation, capitals and line breaks.
Bytes BenchText(uint64_t seed) {
    // Lower-case letters only, because capitals are made below by shifting the first letter from
    // 'a' to 'A'.
    static const char* const s_syllables[] = {"ka",  "lo", "ve", "th", "an",  "re", "mi",
                                              "sto", "er", "in", "qu", "al",  "or", "es",
                                              "dra", "nu", "pe", "is", "gar", "ton"};
    uint64_t state = seed;
    std::vector<std::string> words(3000);
    // Each word gets one to four syllables, so it is never empty and word[0] is valid below.
    for (std::string& word : words)
        for (uint64_t n = 1 + BenchNext(state) % 4; n-- > 0;)
            word += s_syllables[BenchNext(state) % std::size(s_syllables)];
    Bytes text;
    bool capital = true;
    while (text.size() < CORPUS_BYTES) {
        // The shift leaves 53 bits, which a double holds exactly, so u is at least 0 and below 1
        // and the index stays under 3000. Cubing favours the front of the list: u = 0.5 gives
        // 0.125 * 3000 = 375, so half of the draws fall on the first 375 words.
        double u = double(BenchNext(state) >> 11) / double(1ull << 53);
        // A copy, so that a capital does not change the vocabulary.
        std::string word = words[size_t(u * u * u * double(words.size()))];
        if (capital)
            word[0] = char(word[0] - 'a' + 'A');
        text.insert(text.end(), word.begin(), word.end());
        // Of 40 values, 0 and 1 end a sentence, 2 ends a sentence and the line, 3 to 5 give a
        // comma and the rest a space. The next word gets a capital after the first three.
        uint64_t gap = BenchNext(state) % 40;
        capital = gap < 3;
        const char* sep = gap < 2 ? ". " : gap < 3 ? ".\n" : gap < 6 ? ", " : " ";
        text.insert(text.end(), sep, sep + strlen(sep));
    }
    // The loop stops after the word that reaches the size, so the tail is cut, possibly inside a
    // word.
    text.resize(CORPUS_BYTES);
    return text;
}

// Game-data-like binary: records of ids, counters, flags, small values and floats.
Bytes BenchBinary(uint64_t seed) {
    uint64_t state = seed;
    Bytes data;
    // A record is 24 bytes of fields and 12 of floats. 29,127 records make 1,048,572 bytes, so one
    // more is added and resize keeps only its first 4 bytes.
    for (uint32_t record = 0; data.size() < CORPUS_BYTES; ++record) {
        // The random draws happen in a fixed order, this one before the two in fields; swapping
        // the arrays would change the corpus. The first float is a multiple of 0.25 up to 999.75,
        // the second repeats every 97 records.
        float position[3] = {float(BenchNext(state) % 4000) * 0.25f, float(record % 97), 1.0f};
        uint32_t fields[6] = {
            record, 0x10000 + record * 3,           uint32_t(BenchNext(state) % 100),
            0,      uint32_t(BenchNext(state) % 4), 0xffffffff};
        auto* raw = reinterpret_cast<const uint8_t*>(fields);
        data.insert(data.end(), raw, raw + sizeof(fields));
        raw = reinterpret_cast<const uint8_t*>(position);
        data.insert(data.end(), raw, raw + sizeof(position));
    }
    data.resize(CORPUS_BYTES);
    return data;
}

// The next version of a file: stretches kept, changed, inserted and removed.
Bytes BenchEdited(const Bytes& old) {
    uint64_t state = 77;
    Bytes edited;
    size_t pos = 0;
    // Each round copies 500 to 5499 old bytes, adds 0 to 39 random ones and skips 0 to 39 old
    // ones; an addition and a skip together act as a change. The result is therefore usually not
    // as long as the old data, and callers must size buffers from it.
    while (pos < old.size()) {
        // The subtraction cannot wrap, since the loop condition keeps pos below old.size(). The
        // skip at the end of a round may pass the end, which just ends the loop.
        size_t keep = std::min<size_t>(old.size() - pos, 500 + BenchNext(state) % 5000);
        edited.insert(edited.end(), old.begin() + pos, old.begin() + pos + keep);
        pos += keep;
        for (uint64_t n = BenchNext(state) % 40; n-- > 0;)
            edited.push_back(uint8_t(BenchNext(state)));
        pos += BenchNext(state) % 40;
    }
    return edited;
}

enum class ECorpus { Text, Binary };

// The first call builds both corpora, whichever one is asked for. The references stay valid until
// program exit, so benchmarks can hold them without copying.
const Bytes& BenchCorpus(ECorpus corpus) {
    static const Bytes s_text = BenchText(1);
    static const Bytes s_binary = BenchBinary(2);
    return corpus == ECorpus::Text ? s_text : s_binary;
}

// CmpCompress is told no output capacity, so this relies on the coded block being no longer than
// the source. A null old means plain compression; otherwise the same old bytes must be given again
// to CmpDecompress.
Bytes BenchCmpCompress(const Bytes& source, const Bytes* old) {
    Bytes out(source.size());
    uint32_t bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()),
                old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
    out.resize(bytes);
    return out;
}

// Sets up and frees a whole stream on each call, and BM_CmpZlibDeflate times that along with the
// coding; BM_CmpZlibDeflateSmall keeps its stream instead.
Bytes BenchZlibDeflate(const Bytes& source, int level) {
    z_stream stream{};
    // Negative window bits select raw deflate, here with a 32 KB window and no header or checksum.
    // The inflating side must pass -15 as well.
    int status = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    ASSERT(status == Z_OK);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
    // much room, a single Z_FINISH call completes the stream.
    Bytes out(deflateBound(&stream, uLong(source.size())));
    // zlib declares next_in without const by default, but deflate does not write through it.
    stream.next_in = const_cast<Bytef*>(source.data());
    stream.avail_in = uInt(source.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    status = deflate(&stream, Z_FINISH);
    ASSERT(status == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The stream must already be set up by inflateInit2; the reset keeps its memory and window
// setting. out must have room for the whole expanded data, or inflate cannot return Z_STREAM_END
// in this one call.
void BenchZlibInflate(z_stream& stream, const Bytes& coded, Bytes& out) {
    inflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(coded.data());
    stream.avail_in = uInt(coded.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int status = inflate(&stream, Z_FINISH);
    ASSERT(status == Z_STREAM_END);
}

// source is the uncompressed size handled per iteration and coded its compressed size: 1,048,576
// bytes coded to 262,144 give a ratio of 4.
void BenchRatio(benchmark::State& state, size_t source, size_t coded) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source));
    state.counters["ratio"] = double(source) / double(coded);
}

void BM_CmpCompress(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    // Allocated once outside the loop, so only the compressor is timed. The input is the same in
    // each iteration, so the last value of bytes serves for the ratio.
    Bytes out(source.size());
    uint32_t bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()), nullptr, 0, 0);
        benchmark::DoNotOptimize(bytes);
    }
    BenchRatio(state, source.size(), bytes);
}

void BM_CmpZlibDeflate(benchmark::State& state, ECorpus corpus, int level) {
    const Bytes& source = BenchCorpus(corpus);
    size_t bytes = 0;
    // Only the size leaves the loop; the coded vector is made and freed within each iteration.
    for (auto _ : state) {
        bytes = BenchZlibDeflate(source, level).size();
        benchmark::DoNotOptimize(bytes);
    }
    BenchRatio(state, source.size(), bytes);
}

void BM_CmpDecompress(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    Bytes coded = BenchCmpCompress(source, nullptr);
    Bytes out(source.size());
    for (auto _ : state) {
        bool expanded = CmpDecompress(out.data(), uint32_t(out.size()), coded.data(),
                                      uint32_t(coded.size()), nullptr, 0);
        // Keeps the compiler from dropping the result. The flag itself is not tested; the
        // comparison after the loop shows whether the last expansion was right.
        benchmark::DoNotOptimize(expanded);
    }
    ASSERT(out == source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_CmpZlibInflate(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    // Level 6, as in BM_CmpLibdeflateDecompress, so both peers expand the same deflate stream,
    // while CmpDecompress expands blocks of its own format.
    Bytes coded = BenchZlibDeflate(source, 6);
    Bytes out(source.size());
    z_stream stream{};
    int status = inflateInit2(&stream, -15);
    ASSERT(status == Z_OK);
    for (auto _ : state) {
        BenchZlibInflate(stream, coded, out);
        // Makes the compiler treat the bytes written to out as read, so the work cannot be
        // removed.
        benchmark::ClobberMemory();
    }
    inflateEnd(&stream);
    ASSERT(out == source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// The delta method has no zlib counterpart; measured for its own sake.
void BM_CmpCompressDelta(benchmark::State& state, ECorpus corpus) {
    const Bytes& old = BenchCorpus(corpus);
    // The rate and ratio are taken from the edited version's size, not the old one's. Making the
    // edit is outside the timed loop.
    Bytes source = BenchEdited(old);
    Bytes out(source.size());
    uint32_t bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()), old.data(),
                    uint32_t(old.size()), 0);
        benchmark::DoNotOptimize(bytes);
    }
    BenchRatio(state, source.size(), bytes);
}

void BM_CmpDecompressDelta(benchmark::State& state, ECorpus corpus) {
    const Bytes& old = BenchCorpus(corpus);
    Bytes source = BenchEdited(old);
    // Coded against the same old bytes that the loop hands to CmpDecompress; a delta block can
    // only be expanded with the data it was made from.
    Bytes coded = BenchCmpCompress(source, &old);
    Bytes out(source.size());
    for (auto _ : state) {
        bool expanded = CmpDecompress(out.data(), uint32_t(out.size()), coded.data(),
                                      uint32_t(coded.size()), old.data(), uint32_t(old.size()));
        benchmark::DoNotOptimize(expanded);
    }
    ASSERT(out == source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_CmpLibdeflateCompress(benchmark::State& state, ECorpus corpus, int level) {
    const Bytes& source = BenchCorpus(corpus);
    // The compressor is allocated once and reused, so its setup is not in the timing. The bound on
    // the next line is asked for this compressor and leaves room for the worst case; libdeflate
    // returns 0 when output does not fit.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, source.size()));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = libdeflate_deflate_compress(compressor, source.data(), source.size(), out.data(),
                                            out.size());
        benchmark::DoNotOptimize(bytes);
    }
    libdeflate_free_compressor(compressor);
    BenchRatio(state, source.size(), bytes);
}

void BM_CmpLibdeflateDecompress(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    Bytes coded = BenchZlibDeflate(source, 6);
    Bytes out(source.size());
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        // With a null last argument libdeflate reports success only when the output fills out
        // exactly, which holds because out has the source's size.
        libdeflate_result result = libdeflate_deflate_decompress(
            decompressor, coded.data(), coded.size(), out.data(), out.size(), nullptr);
        benchmark::DoNotOptimize(result);
    }
    libdeflate_free_decompressor(decompressor);
    ASSERT(out == source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// Small inputs one after another, as an archive stores small files: what a call costs beyond its
// bytes shows as a lower rate than the whole corpus at once.
void BM_CmpCompressSmall(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    const size_t piece = size_t(state.range(0));
    Bytes out(piece);
    uint32_t bytes = 0;
    size_t at = 0;
    size_t coded = 0;
    for (auto _ : state) {
        // Walks the corpus piece by piece and starts over when the next piece would pass the end.
        // With 1024-byte pieces, 1024 iterations cover the corpus and the next one begins at 0
        // again. The piece must not be larger than the corpus.
        if (at + piece > source.size())
            at = 0;
        CmpCompress(out.data(), &bytes, source.data() + at, uint32_t(piece), nullptr, 0, 0);
        benchmark::DoNotOptimize(bytes);
        at += piece;
        coded += bytes;
    }
    // Pieces compress differently, so the ratio uses the average coded size, rounded down: 400,500
    // bytes over 1000 iterations count as 400. The max avoids a division by zero.
    BenchRatio(state, piece, coded / std::max<size_t>(state.iterations(), 1));
}

// zlib keeps its stream between calls (deflateReset), as a caller that codes many small inputs
// would.
void BM_CmpZlibDeflateSmall(benchmark::State& state, ECorpus corpus) {
    const Bytes& source = BenchCorpus(corpus);
    const size_t piece = size_t(state.range(0));
    z_stream stream{};
    int status = deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    ASSERT(status == Z_OK);
    // Computed for one piece and good for each of them, since they all have the same length and
    // settings.
    Bytes out(deflateBound(&stream, uLong(piece)));
    size_t at = 0;
    size_t coded = 0;
    for (auto _ : state) {
        if (at + piece > source.size())
            at = 0;
        // Keeps the allocated memory and the level but clears the totals, so total_out below
        // counts this piece alone.
        deflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(source.data() + at);
        stream.avail_in = uInt(piece);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        status = deflate(&stream, Z_FINISH);
        ASSERT(status == Z_STREAM_END);
        at += piece;
        coded += stream.total_out;
    }
    deflateEnd(&stream);
    BenchRatio(state, piece, coded / std::max<size_t>(state.iterations(), 1));
}

// Small coded pieces expanded one after another, as reads of small archive files do; zlib keeps
// its stream between calls (inflateReset).
constexpr size_t SMALL_PIECES = 16;

// Copies the first 16 pieces of the corpus. They must fit in it, so a piece may be at most 65,536
// bytes; 16,384-byte pieces take the first 262,144 bytes.
std::vector<Bytes> BenchPieces(ECorpus corpus, size_t piece) {
    const Bytes& source = BenchCorpus(corpus);
    std::vector<Bytes> pieces;
    for (size_t i = 0; i < SMALL_PIECES; ++i)
        pieces.emplace_back(source.begin() + ptrdiff_t(i * piece),
                            source.begin() + ptrdiff_t((i + 1) * piece));
    return pieces;
}

void BM_CmpDecompressSmall(benchmark::State& state, ECorpus corpus) {
    const size_t piece = size_t(state.range(0));
    std::vector<Bytes> pieces = BenchPieces(corpus, piece);
    std::vector<Bytes> coded;
    // Each piece is coded alone, with no old data, so the blocks can be expanded in any order.
    for (const Bytes& p : pieces)
        coded.push_back(BenchCmpCompress(p, nullptr));
    Bytes out(piece);
    size_t next = 0;
    for (auto _ : state) {
        // Cycles through the 16 blocks, so successive calls do not see the same input.
        const Bytes& c = coded[next++ % SMALL_PIECES];
        bool expanded =
            CmpDecompress(out.data(), uint32_t(piece), c.data(), uint32_t(c.size()), nullptr, 0);
        benchmark::DoNotOptimize(expanded);
    }
    // next is already one past the last block used: after 20 iterations it is 20, and the last
    // output is piece 19 % 16 = 3. This needs at least one iteration to have run.
    ASSERT(out == pieces[(next - 1) % SMALL_PIECES]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(piece));
}

void BM_CmpZlibInflateSmall(benchmark::State& state, ECorpus corpus) {
    const size_t piece = size_t(state.range(0));
    std::vector<Bytes> pieces = BenchPieces(corpus, piece);
    std::vector<Bytes> coded;
    for (const Bytes& p : pieces)
        coded.push_back(BenchZlibDeflate(p, 6));
    // Exactly one piece long, as BenchZlibInflate needs to reach the end of the stream in one call
    // and as the comparison below expects.
    Bytes out(piece);
    z_stream stream{};
    int status = inflateInit2(&stream, -15);
    ASSERT(status == Z_OK);
    size_t next = 0;
    for (auto _ : state) {
        BenchZlibInflate(stream, coded[next++ % SMALL_PIECES], out);
        benchmark::ClobberMemory();
    }
    inflateEnd(&stream);
    ASSERT(out == pieces[(next - 1) % SMALL_PIECES]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(piece));
}

// The four CRC benchmarks read the same binary corpus and start from 0, so their rates can be
// compared directly.
void BM_CmpCrc32(benchmark::State& state) {
    const Bytes& data = BenchCorpus(ECorpus::Binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_CmpZlibCrc32(benchmark::State& state) {
    const Bytes& data = BenchCorpus(ECorpus::Binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_CmpCrc32Tables(benchmark::State& state) {
    const Bytes& data = BenchCorpus(ECorpus::Binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcComputeTables(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_CmpLibdeflateCrc32(benchmark::State& state) {
    const Bytes& data = BenchCorpus(ECorpus::Binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(libdeflate_crc32(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}   // namespace

// The second argument becomes part of the reported name, as in BM_CmpDecompress/text, and what
// follows is passed to the function. Benchmarks run in this order unless interleaving is asked
// for, so rivals on one corpus are kept together.
BENCHMARK_CAPTURE(BM_CmpDecompress, text, ECorpus::Text);
BENCHMARK_CAPTURE(BM_CmpZlibInflate, text, ECorpus::Text);
BENCHMARK_CAPTURE(BM_CmpLibdeflateDecompress, text, ECorpus::Text);
BENCHMARK_CAPTURE(BM_CmpDecompress, binary, ECorpus::Binary);
BENCHMARK_CAPTURE(BM_CmpZlibInflate, binary, ECorpus::Binary);
BENCHMARK_CAPTURE(BM_CmpLibdeflateDecompress, binary, ECorpus::Binary);
BENCHMARK_CAPTURE(BM_CmpCompress, text, ECorpus::Text);
BENCHMARK_CAPTURE(BM_CmpZlibDeflate, text_level6, ECorpus::Text, 6);
BENCHMARK_CAPTURE(BM_CmpZlibDeflate, text_level9, ECorpus::Text, 9);
BENCHMARK_CAPTURE(BM_CmpLibdeflateCompress, text_level6, ECorpus::Text, 6);
BENCHMARK_CAPTURE(BM_CmpCompress, binary, ECorpus::Binary);
BENCHMARK_CAPTURE(BM_CmpZlibDeflate, binary_level6, ECorpus::Binary, 6);
BENCHMARK_CAPTURE(BM_CmpZlibDeflate, binary_level9, ECorpus::Binary, 9);
BENCHMARK_CAPTURE(BM_CmpLibdeflateCompress, binary_level6, ECorpus::Binary, 6);
// Gives piece sizes of 1024, 4096, 16,384 and 65,536 bytes. Each divides the corpus size, so a
// full walk leaves no tail out.
BENCHMARK_CAPTURE(BM_CmpCompressSmall, text, ECorpus::Text)->RangeMultiplier(4)->Range(1024, 65536);
BENCHMARK_CAPTURE(BM_CmpZlibDeflateSmall, text, ECorpus::Text)
    ->RangeMultiplier(4)
    ->Range(1024, 65536);
BENCHMARK_CAPTURE(BM_CmpCompressSmall, binary, ECorpus::Binary)
    ->RangeMultiplier(4)
    ->Range(1024, 65536);
BENCHMARK_CAPTURE(BM_CmpZlibDeflateSmall, binary, ECorpus::Binary)
    ->RangeMultiplier(4)
    ->Range(1024, 65536);
// Sizes added here must keep 16 pieces within the corpus, as BenchPieces does not check.
BENCHMARK_CAPTURE(BM_CmpDecompressSmall, text, ECorpus::Text)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK_CAPTURE(BM_CmpZlibInflateSmall, text, ECorpus::Text)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK_CAPTURE(BM_CmpDecompressSmall, binary, ECorpus::Binary)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK_CAPTURE(BM_CmpZlibInflateSmall, binary, ECorpus::Binary)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384);
BENCHMARK_CAPTURE(BM_CmpCompressDelta, text, ECorpus::Text);
BENCHMARK_CAPTURE(BM_CmpDecompressDelta, text, ECorpus::Text);
BENCHMARK(BM_CmpCrc32);
BENCHMARK(BM_CmpCrc32Tables);
BENCHMARK(BM_CmpZlibCrc32);
BENCHMARK(BM_CmpLibdeflateCrc32);
