#pragma once
// A window of the program read back from the X server against its reference
// picture. The references were drawn with FreeType 2.12.1, where they match
// exactly; other versions place glyph edges a little differently: up to 40
// levels a channel on at most 1% of the pixels. TESSARO_WRITE_GOLDEN=1 writes
// a missing or different reference; a mismatch leaves NAME.png.got.png beside it.

#include "app/tests/ProgramRun.h"
#include "testing/BesideProgram.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace app_test {

// A shot once the program has settled: whatever the test did before is drawn.
inline testing_support::PngImage SettledShot(const std::function<testing_support::PngImage()>& shoot)
{
    if (ProgramRun* run = ProgramUnderTest()) {
        EXPECT_TRUE(run->Settle()) << "the program ended";
    }
    return shoot();
}

// Pixels of a reference in pure magenta are not compared: a live read-out
// stands there (the header's processor and disk load). The shot takes them
// over, so a rewritten reference keeps them too.
constexpr uint32_t kGoldenMaskPixel = 0xFFFF00FFu;
inline void TakeMaskedPixels(testing_support::PngImage& shot, const testing_support::PngImage& reference)
{
    if (shot.width != reference.width || shot.height != reference.height) return;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        if (reference.pixels[i] == kGoldenMaskPixel) shot.pixels[i] = kGoldenMaskPixel;
}

// The shot that was compared: the first that matches, or the one taken once
// the program settled without a match.
inline testing_support::PngImage ExpectWindowMatchesGolden(const std::function<testing_support::PngImage()>& shoot,
                                                           const std::string& name, const std::string& test)
{
    const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
    const int tolerance = sameFreeType ? 0 : 40;
    const std::string golden = testing_support::besideProgramText(TESSARO_APP_TEST_DATA) + "/" + name + ".png";
    testing_support::PngImage expected = testing_support::readPng(golden);
    const auto allowed = [&] { return sameFreeType ? size_t(0) : expected.pixels.size() / 100; };
    const auto different = [&](const testing_support::PngImage& shot) {
        return shot.width == expected.width && shot.height == expected.height
                   ? testing_support::countDifferentPixels(shot, expected, tolerance)
                   : shot.pixels.size() + 1;
    };
    testing_support::PngImage shot;
    const bool matched = WaitFor([&] {
        shot = shoot();
        TakeMaskedPixels(shot, expected);
        return expected.width > 0 && different(shot) <= allowed();
    });
    if (!matched && std::getenv("TESSARO_WRITE_GOLDEN") != nullptr && shot.width > 0) {
        EXPECT_TRUE(testing_support::writePng(golden, shot));
        expected = testing_support::readPng(golden);
    }
    EXPECT_GT(expected.width, 0) << "no reference " << golden << "; make it with TESSARO_WRITE_GOLDEN=1 tessaroapp_tests "
                                 << "--gtest_filter=" << test;
    const size_t got = different(shot);
    if (expected.width > 0 && got > allowed()) testing_support::writePng(golden + ".got.png", shot);
    EXPECT_LE(got, allowed()) << "the picture it got is beside the reference: " << golden << ".got.png; it differs "
                              << testing_support::describeDifferentPixels(shot, expected, tolerance);
    return shot;
}

} // namespace app_test
