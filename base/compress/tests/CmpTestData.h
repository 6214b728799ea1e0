// base/compress/tests/CmpTestData.h: sample data for the compressed-block tests, built in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using CmpBytes = std::vector<uint8_t>;

// Deterministic 64-bit generator, so every run sees the same data.
class CCmpTestRandom {
public:
    explicit CCmpTestRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        m_state += 0x9e3779b97f4a7c15;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t limit) { return uint32_t(Next() % limit); }

private:
    uint64_t m_state;
};

// Text-like: words of a small vocabulary with punctuation and line breaks.
inline CmpBytes CmpTestText(size_t bytes, uint64_t seed = 1) {
    static const char* const s_words[] = {
        "the",    "archive",    "holds",   "every",   "file",   "of",     "the",
        "game",   "and",        "its",     "version", "server", "player", "sends",
        "a",      "request",    "for",     "missing", "data",   "which",  "is",
        "stored", "compressed", "block",   "with",    "size",   "beside", "it",
        "when",   "read",       "expands", "into",    "memory", "again"};
    CCmpTestRandom random(seed);
    CmpBytes text;
    while (text.size() < bytes) {
        std::string word = s_words[random.Below(std::size(s_words))];
        text.insert(text.end(), word.begin(), word.end());
        uint32_t gap = random.Below(16);
        text.push_back(gap == 0 ? '\n' : gap == 1 ? ',' : ' ');
    }
    text.resize(bytes);
    return text;
}

inline CmpBytes CmpTestRandomBytes(size_t bytes, uint64_t seed = 2) {
    CCmpTestRandom random(seed);
    CmpBytes data(bytes);
    for (uint8_t& b : data)
        b = uint8_t(random.Next() >> 56);
    return data;
}

// Binary-like: a table of records with counters, small integers, floats and padding, as a game
// data file would hold.
inline CmpBytes CmpTestBinary(size_t bytes, uint64_t seed = 3) {
    CCmpTestRandom random(seed);
    CmpBytes data;
    for (uint32_t record = 0; data.size() < bytes; ++record) {
        uint32_t fields[8] = {record,
                              0x10000 + record * 3,
                              random.Below(100),
                              0,
                              random.Below(4),
                              0xffffffff,
                              record / 7,
                              0x3f800000 + random.Below(1u << 20)};
        auto* raw = reinterpret_cast<const uint8_t*>(fields);
        data.insert(data.end(), raw, raw + sizeof(fields));
    }
    data.resize(bytes);
    return data;
}

// Prose-like: a vocabulary of 3000 made-up words of one to four syllables, drawn with a skewed
// distribution, with capitals, punctuation and line breaks. Many words share syllables, so
// strings of 3 to 6 bytes recur with many different continuations.
inline CmpBytes CmpTestProse(size_t bytes, uint64_t seed) {
    static const char* const s_syllables[] = {"ka",  "lo", "ve", "th", "an",  "re", "mi",
                                              "sto", "er", "in", "qu", "al",  "or", "es",
                                              "dra", "nu", "pe", "is", "gar", "ton"};
    CCmpTestRandom random(seed);
    std::vector<std::string> words(3000);
    for (std::string& word : words)
        for (uint32_t n = 1 + random.Below(4); n-- > 0;)
            word += s_syllables[random.Below(std::size(s_syllables))];
    CmpBytes text;
    bool capital = true;
    while (text.size() < bytes) {
        double u = double(random.Next() >> 11) / double(uint64_t(1) << 53);
        std::string word = words[size_t(u * u * u * double(words.size()))];
        if (capital)
            word[0] = char(word[0] - 'a' + 'A');
        text.insert(text.end(), word.begin(), word.end());
        uint32_t gap = random.Below(40);
        capital = gap < 3;
        const char* sep = gap < 2 ? ". " : gap < 3 ? ".\n" : gap < 6 ? ", " : " ";
        text.insert(text.end(), sep, sep + std::char_traits<char>::length(sep));
    }
    text.resize(bytes);
    return text;
}
