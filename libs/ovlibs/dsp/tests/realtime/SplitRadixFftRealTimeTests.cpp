#include "AllocationCounter.h"

#include "dsp/SplitRadixFft.h"

#include <gtest/gtest.h>

#include <vector>

// The convolvers advance transforms on the audio thread: once the tables and
// lists are built, running a transform in slices or at once allocates nothing.
TEST(SplitRadixFftRealTime, ExecutionAllocatesNothing)
{
    const int n = 4096;
    const OV::DSP::SplitRadixFft fft(n);
    std::vector<float> workRe(n, 0.25f), workIm(n, -0.5f), outRe(n), outIm(n);
    std::vector<float> partRe(n, 0.0f), partIm(n, 0.0f);
    partRe[3] = 1.0f;

    testing_support::AllocationScope scope;
    OV::DSP::FftProgress progress;
    fft.start(progress);
    while (!fft.finished(progress))
        fft.advance(progress, workRe.data(), workIm.data(), outRe.data(), outIm.data(), 5);
    fft.transform(workRe.data(), workIm.data(), outRe.data(), outIm.data());
    OV::DSP::transformPartition(fft, partRe.data(), partIm.data(), outRe.data(), outIm.data());
    EXPECT_EQ(scope.count(), 0u);
}
