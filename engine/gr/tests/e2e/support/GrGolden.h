// engine/gr/tests/e2e/support/GrGolden.h: end-to-end tests compare what the device drew with a
// committed image. Test code only.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/gr/img/Img.h"

// The frame (XRGB 8888, dims large) must equal goldenDir / name pixel for pixel. A missing image is
// written into goldenDir for a person to look at and commit; a differing frame is written to
// outputDir / name. Both fail.
testing::AssertionResult GrGoldenMatches(const std::vector<uint32_t>& pixels, Coord2u dims,
                                         const std::filesystem::path& goldenDir,
                                         const std::filesystem::path& outputDir, const char* name);
