#pragma once
// A drawn canvas against its reference PNG: TESSARO_WRITE_GOLDEN=1 writes the
// reference, a missing one names the command that writes it, and a mismatch
// leaves the picture got beside the reference as NAME.got.png.

#include "PngFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace testing_support {

// Pixels 0xAARRGGBB in rows from the top. Up to `allowedPixels` may differ by
// more than nothing, none by more than `tolerance` per channel.
inline void expectMatchesGoldenPicture(const uint32_t* pixels, int width, int height, const std::string& folder,
                                       const std::string& name, const char* testProgram, int tolerance = 0,
                                       size_t allowedPixels = 0)
{
    PngImage got;
    got.width = width;
    got.height = height;
    got.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    const std::string reference = folder + "/" + name + ".png";
    if (std::getenv("TESSARO_WRITE_GOLDEN") != nullptr) {
        ASSERT_TRUE(writePng(reference, got));
    }
    const PngImage expected = readPng(reference);
    if (expected.width == 0) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        FAIL() << reference << " is missing; write it with: TESSARO_WRITE_GOLDEN=1 " << testProgram
               << " --gtest_filter=" << test->test_suite_name() << "." << test->name();
    }
    const bool same = expected.width == got.width && expected.height == got.height &&
                      countDifferentPixels(expected, got, 0) <= allowedPixels &&
                      countDifferentPixels(expected, got, tolerance) == 0;
    if (!same) {
        const std::string written = folder + "/" + name + ".got.png";
        writePng(written, got);
        ADD_FAILURE() << name << " differs from its reference " << describeDifferentPixels(got, expected, 0)
                      << "; what was drawn is in " << written;
    }
}

} // namespace testing_support
