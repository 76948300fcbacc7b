// What the render gate says about two renders: the hash of the float samples
// (checked against sha256sum of the same bytes) and the distance between them.

#include "app/RenderComparison.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Each call starts a new RenderHash, so the digest depends on these samples alone. The tests also
// use it to compare renders bit for bit.
std::string HashOf(const std::vector<float>& samples)
{
    RenderHash hash;
    hash.add(samples.data(), samples.size());
    return hash.finish();
}

TEST(RenderComparison, TheHashIsSha256OfTheFloatBytes)
{
    // printf '\x00\x00\x00\x00\x00\x00\x80\x3f' | sha256sum
    EXPECT_EQ(HashOf({0.0f, 1.0f}), "22b6f43bd8d27738d3213f29e96b62d01d9d6c0ab4f9732aaae803186f51eab7");
    // The two zeros compare equal as floats but differ in the sign bit, so the hash has to see
    // bytes, not values.
    EXPECT_NE(HashOf({0.0f, 1.0f}), HashOf({-0.0f, 1.0f}));
    RenderHash inPieces;
    const float samples[] = {0.0f, 1.0f};
    // The digest must not depend on how the samples are divided among the add calls.
    inPieces.add(samples, 1);
    inPieces.add(samples + 1, 1);
    EXPECT_EQ(inPieces.finish(), HashOf({0.0f, 1.0f}));
}

TEST(RenderComparison, DistanceIsMeasuredAgainstTheReference)
{
    // A full-scale sine on two channels, one of them moved by 0.001 from frame 100 on.
    std::vector<float> reference(2 * 4800);
    // i / 2 gives both channels of a frame the same value. A period is 48 frames, so 4800 frames
    // hold 100 whole ones and the mean power is 0.5.
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = float(std::sin(2.0 * std::numbers::pi * double(i / 2) / 48.0));
    std::vector<float> render = reference;
    for (size_t f = 100; f < 4800; ++f)
        render[2 * f + 1] += 0.001f;

    const RenderDifference same = CompareRenders(reference, reference, 2);
    EXPECT_EQ(same.snrDb, std::numeric_limits<double>::infinity());
    EXPECT_EQ(same.peakDifference, 0.0);
    EXPECT_EQ(same.firstDifferentFrame, -1);
    EXPECT_TRUE(same.sameLength);

    const RenderDifference moved = CompareRenders(reference, render, 2);
    // The squared error of 1e-6 falls on 4700 of the 9600 samples, so its mean is about 4.9e-7: an
    // SNR near 60.1 dB and an RMS difference near -63.1 dB.
    const double errorPower = 1e-6 * 4700.0 / 9600.0;
    EXPECT_NEAR(moved.snrDb, 10.0 * std::log10(0.5 / errorPower), 0.01);
    EXPECT_NEAR(moved.rmsDifferenceDb, 10.0 * std::log10(errorPower), 0.01);
    EXPECT_NEAR(moved.peakDifference, 0.001, 1e-7);
    EXPECT_EQ(moved.firstDifferentFrame, 100);
    EXPECT_EQ(DescribeDifference(moved).find("SNR "), 0u);

    // 100 floats are 50 frames of two channels, against 4800 in the reference.
    render.resize(100);
    EXPECT_FALSE(CompareRenders(reference, render, 2).sameLength);
}

TEST(RenderComparison, RenderFilesHoldTheSamplesAsTheyAre)
{
    testing_support::TempFolder folder;
    // Negative zero, a NaN and a subnormal would show any conversion on the way through the file.
    const std::vector<float> samples = {0.25f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    {
        RenderFileWriter writer(folder.path() / "render.f32");
        ASSERT_TRUE(writer.add(samples.data(), 2));
        ASSERT_TRUE(writer.add(samples.data() + 2, 2));
        ASSERT_TRUE(writer.commit());
    }
    std::vector<float> read;
    ASSERT_TRUE(ReadRenderFile(folder.path() / "render.f32", read));
    // Compared by hash because a NaN is unequal to itself, so comparing the vectors would fail
    // even on identical bits.
    EXPECT_EQ(HashOf(read), HashOf(samples));
    // A writer dropped before its commit, as after a failed render, leaves the last file.
    {
        RenderFileWriter writer(folder.path() / "render.f32");
        ASSERT_TRUE(writer.add(samples.data(), 1));
    }
    ASSERT_TRUE(ReadRenderFile(folder.path() / "render.f32", read));
    // Still the four committed samples, not the single one added afterwards.
    EXPECT_EQ(read.size(), samples.size());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "render.f32.part"));
    EXPECT_FALSE(RenderFileWriter(folder.path() / "no-folder" / "render.f32").isOpen());
    // Three bytes do not make up one float.
    folder.write("odd.f32", "abc");
    EXPECT_FALSE(ReadRenderFile(folder.path() / "odd.f32", read));
    EXPECT_FALSE(ReadRenderFile(folder.path() / "missing.f32", read));
}

} // namespace
