// MP3 files for the decoder's tests and benchmark, made with the lame encoder from PCM made by
// code, and the reference decoder's output of them (libmpg123, gapless off), when both are there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// 16-bit PCM signals of `seconds` at `rate`, interleaved for two channels.
std::vector<int16_t> Mp3TestSweep(uint32_t rate, uint32_t channels, double seconds);
std::vector<int16_t> Mp3TestSines(uint32_t rate, uint32_t channels, double seconds);
std::vector<int16_t> Mp3TestNoise(uint32_t rate, uint32_t channels, double seconds, uint32_t seed);

// True when the lame encoder can be run.
bool Mp3TestHaveLame();
// Encodes pcm with lame and the given options ("-m j -b 128", ...) in folder; empty on failure.
std::vector<uint8_t> Mp3TestEncode(const std::filesystem::path& folder,
                                   const std::vector<int16_t>& pcm, uint32_t rate,
                                   uint32_t channels, const std::string& options);

// True when the reference decoder was built in.
bool Mp3TestHaveReference();
// The reference decoder's float output per frame (interleaved), gapless off.
std::vector<std::vector<float>> Mp3TestReference(const std::vector<uint8_t>& mp3);
// Decodes with the reference decoder: with frames its float output, without them in its default
// format; the count of frames.
int64_t Mp3TestReferenceDecode(const std::vector<uint8_t>& mp3,
                               std::vector<std::vector<float>>* frames);
