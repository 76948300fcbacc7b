/*
 * Checks the partition tables by themselves, then runs the zero-latency, fixed-latency and FFTW
 * convolvers against shifted input, sparse sums and direct convolution in double precision. Most
 * convolver tests load a response, push noise through render in calls of a chosen size, and
 * compare the output shifted by latency(). The table row in use depends on the response's length,
 * so tests that aim at stage boundaries load a response first and then derive the boundaries from
 * scheme() and headLength() through stageStarts. A convolver carries its input history from call
 * to call, so rendering a second stream with the same response needs onReset in between.
 */
#include "dsp/Convolver.h"
#include "dsp/PartitionScheme.h"
#include "dsp/SplitRadixFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using OV::DSP::Convolver;
using OV::DSP::Convolver_FFTW;
using OV::DSP::Convolver_with_Latency;
using OV::DSP::PartitionScheme;
using OV::DSP::zeroLatencySchemes;

namespace {

// The generator is seeded per call, so equal seeds give equal signals and a failing frame can be
// reproduced; tests use different seeds for response and input to keep the two unrelated.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// Runs `input` through a one-channel convolver in calls of `block` frames.
std::vector<float> render(Convolver& conv, const std::vector<float>& input, int block) {
    // The fill value lies far outside the expected output, so a frame that convolve leaves
    // unwritten shows up as a mismatch instead of passing for silence.
    std::vector<float> out(input.size(), 123.0f);
    for (size_t n = 0; n < input.size(); n += static_cast<size_t>(block)) {
        // The last call takes what is left: 1000 frames in blocks of 256 make three full calls and
        // one of 232.
        const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), input.size() - n));
        // Both pointer arrays have room for two channels; the null second entries say that there
        // is no second input to read and no second output to fill.
        const float* in[2] = {input.data() + n, nullptr};
        float* outs[2] = {out.data() + n, nullptr};
        conv.convolve(in, outs, frames);
    }
    return out;
}

// Direct convolution in double precision of output frames [from, to).
std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h, size_t from, size_t to) {
    // The caller must keep from <= to <= x.size(): the difference is unsigned and would wrap, and
    // the product for tap 0 reads x at frame n itself.
    std::vector<double> y(to - from, 0.0);
    // Plain pointers: the test code is unoptimised, and an indexing call per
    // product was most of the reference's time.
    const float* const response = h.data();
    const float* const input = x.data();
    for (size_t n = from; n < to; ++n) {
        double sum = 0.0;
        // Frame n can reach back no further than input frame 0, so it uses at most n + 1 taps:
        // frame 5 of a 300-tap response sums taps 0 to 5. Without this bound the unsigned n - k
        // would wrap.
        const size_t taps = std::min(h.size(), n + 1);
        // Widening both factors first makes each product exact, since two 24-bit significands fit
        // in a double's 53 bits; rounding enters through the additions alone.
        for (size_t k = 0; k < taps; ++k) sum += double{response[k]} * double{input[n - k]};
        y[n - from] = sum;
    }
    return y;
}

enum class Kind { ZeroLatency, WithLatency, Fftw };

// The meaning of value follows kind: the latency in frames for WithLatency, the block size for
// Fftw, where 0 is accepted too, and ignored for ZeroLatency.
struct Variant {
    Kind kind;
    int value;  // latency or block size
};

// The sizes go straight to the constructors, which throw on ones they do not support, so a wrong
// Variant ends its test with an exception instead of testing something else.
std::unique_ptr<Convolver> makeConvolver(Variant v) {
    switch (v.kind) {
    case Kind::WithLatency: return std::make_unique<Convolver_with_Latency>(v.value);
    case Kind::Fftw: return std::make_unique<Convolver_FFTW>(v.value);
    default: return std::make_unique<Convolver>();
    }
}

// Gives the response offset of each stage's first tap by adding up the lengths of the stages
// before it, beginning after the head, the taps that no partition covers. For 10x64 17x256 behind
// a head of 128 the starts are 128 and 128 + 640 = 768, and the second stage ends at 768 + 4352 =
// 5120.
std::vector<int64_t> stageStarts(const PartitionScheme& row, int64_t head) {
    std::vector<int64_t> starts;
    int64_t start = head;
    for (int j = 0; j < row.stageCount; ++j) {
        starts.push_back(start);
        start += int64_t{row.partitionSize(j)} * row.partitionCount(j);
    }
    return starts;
}

}  // namespace

TEST(PartitionSchemes, EveryRowMeetsTheLayoutRules)
{
    const auto& zero = zeroLatencySchemes();
    // The shortest zero-latency row counts the head in its length: 128 + 4 * 64 = 384.
    EXPECT_EQ(zero.front().maxLength, 384);
    EXPECT_EQ(zero.front().stageCount, 1);
    EXPECT_EQ(zero.front().partitionCount(0), 4);

    struct Case {
        int latency;
        int64_t head;
    };
    // Each case pairs a latency with the head in front of its first stage: without latency the
    // first 128 taps are not partitioned, while with latency the partitions begin at tap 0.
    for (const Case c : {Case{0, 128}, Case{128, 0}, Case{256, 0}, Case{512, 0}, Case{1024, 0}, Case{2048, 0},
                         Case{4096, 0}}) {
        SCOPED_TRACE(c.latency);
        const auto& table = c.latency == 0 ? zero : OV::DSP::latencySchemes(c.latency);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.back().maxLength, OV::DSP::kConvolverMaxLength);
        const int32_t firstSize = c.latency == 0 ? 64 : c.latency / 2;
        int32_t previous = 0;
        for (const PartitionScheme& row : table) {
            SCOPED_TRACE(row.maxLength);
            EXPECT_GE(row.maxLength, previous);
            previous = row.maxLength;
            ASSERT_GE(row.stageCount, 1);
            ASSERT_LE(row.stageCount, 7);
            EXPECT_EQ(row.partitionSize(0), firstSize);
            int64_t start = c.head;
            // The loop covers all seven slots, not just the used ones, so that leftovers behind
            // stageCount are caught as well.
            for (int j = 0; j < 7; ++j) {
                const int32_t P = row.partitionSize(j), C = row.partitionCount(j);
                if (j >= row.stageCount) {
                    EXPECT_EQ(P, 0);
                    EXPECT_EQ(C, 0);
                    continue;
                }
                EXPECT_GE(P, 64);
                EXPECT_LE(P, 2097152);
                // A power of two has a single bit set, so clearing its lowest bit leaves zero: 64
                // & 63 is 0, but 96 & 95 is 64.
                EXPECT_EQ(P & (P - 1), 0);
                EXPECT_GE(C, 1);
                EXPECT_LE(C, 69);
                if (j > 0) {
                    EXPECT_GE(P, row.partitionSize(j - 1));
                    // Later stages need more distance than the first: in 10x64 17x256 the second
                    // stage starts at 768, exactly three partitions of 256.
                    EXPECT_GE(start, 3 * int64_t{P});
                }
                // One whole period is left for the stage's transforms.
                EXPECT_GE(start + c.latency, 2 * int64_t{P});
                start += int64_t{P} * C;
            }
            EXPECT_EQ(start, row.maxLength);
        }
    }
    for (int blockSize : {0, 64, 128, 256, 512, 1024, 2048, 4096}) {
        SCOPED_TRACE(blockSize);
        const auto& table = OV::DSP::blockSchemes(blockSize);
        EXPECT_EQ(table.back().maxLength, OV::DSP::kConvolverMaxLength);
        for (const PartitionScheme& row : table) {
            EXPECT_EQ(row.partitionSize(0), std::max(64, blockSize));
            // In these tables maxLength leaves the head out, unlike in the zero-latency one: at
            // block size 0 the row 6x64 has length 384 but its last tap lies at 64 + 384 - 1. That
            // is why the head is subtracted again before the comparison with maxLength.
            const int64_t head = blockSize == 0 ? 64 : 0;
            int64_t start = head;
            for (int j = 0; j < row.stageCount; ++j) {
                // The FFTW stages transform in the sample that closes a partition.
                EXPECT_GE(start + blockSize, int64_t{row.partitionSize(j)});
                start += int64_t{row.partitionSize(j)} * row.partitionCount(j);
            }
            EXPECT_EQ(start - head, row.maxLength);
        }
        // A response past the longest row is cut to the longest row, not the shortest.
        EXPECT_EQ(OV::DSP::selectScheme(table, int64_t{OV::DSP::kConvolverMaxLength} + 1).maxLength,
                  OV::DSP::kConvolverMaxLength);
    }
    // Unsupported sizes are refused and not rounded to a neighbour: 100 is no power of two, 32 is
    // smaller than the smallest partition, and 8192 lies above the largest latency tested here.
    EXPECT_THROW(Convolver_with_Latency(100), std::invalid_argument);
    EXPECT_THROW(Convolver_FFTW(32), std::invalid_argument);
    EXPECT_THROW(Convolver_with_Latency(8192), std::invalid_argument);
}

// Writes a row as its length and then count x size for each stage, as in "5120: 10x64 17x256".
// Comparing text makes a failed expectation print both layouts in readable form, and the leading
// length can be parsed back out.
std::string layoutOf(const PartitionScheme& row) {
    std::string text = std::to_string(row.maxLength) + ":";
    for (int j = 0; j < row.stageCount; ++j)
        text += " " + std::to_string(row.partitionCount(j)) + "x" + std::to_string(row.partitionSize(j));
    return text;
}

std::vector<std::string> layoutsOf(const std::vector<PartitionScheme>& table) {
    std::vector<std::string> layouts;
    for (const PartitionScheme& row : table) layouts.push_back(layoutOf(row));
    return layouts;
}

// The rows the layout quotes, found by their length, first and last rows in
// place; the zero-latency rows are those of block size 64 with two partitions
// fewer in front, and a latency takes the rows of half of it as block size.
TEST(PartitionSchemes, QuotedRowsAndHowTheTablesRelate)
{
    enum Place { First, Between, Last };
    // Block size 0 has a table of its own in blockSchemes, but here it selects the zero-latency
    // table; the block-size-0 table is covered below by its equality with that of 64.
    struct Quoted {
        int blockSize;  // 0: the zero-latency table
        Place place;
        const char* layout;
    };
    const Quoted quoted[] = {
        {0, First, "384: 4x64"},
        {0, Between, "1024: 14x64"},
        {0, Between, "5120: 10x64 17x256"},
        {0, Between, "45056: 10x64 21x256 19x2048"},
        {0, Between, "90112: 22x64 21x512 19x4096"},
        {0, Between, "180224: 10x64 9x256 21x1024 19x8192"},
        {0, Between, "442368: 10x64 21x256 21x2048 24x16384"},
        {0, Between, "2031616: 10x64 9x256 21x1024 21x8192 28x65536"},
        {0, Last, "67108864: 10x64 9x256 21x1024 21x8192 13x65536 28x262144 56x1048576"},
        {64, First, "384: 6x64"},
        {64, Last, "67108864: 12x64 9x256 21x1024 21x8192 13x65536 28x262144 56x1048576"},
        {128, First, "1024: 8x128"},
        {128, Last, "67108864: 24x128 21x1024 21x8192 29x65536 28x524288 24x2097152"},
        {256, First, "1024: 4x256"},
        {256, Last, "67108864: 24x256 21x2048 21x16384 29x131072 60x1048576"},
        {512, First, "1024: 2x512"},
        {512, Between, "45056: 12x512 19x2048"},
        {512, Between, "180224: 12x512 21x2048 8x16384"},
        {512, Between, "2097152: 12x512 21x2048 21x16384 13x131072"},
        {512, Last, "67108864: 24x512 21x4096 21x32768 29x262144 28x2097152"},
        {1024, First, "2048: 2x1024"},
        {1024, Last, "67108864: 12x1024 21x4096 21x32768 21x262144 29x2097152"},
        {2048, First, "4096: 2x2048"},
        {2048, Last, "67108864: 12x2048 9x8192 21x32768 21x262144 29x2097152"},
        {4096, First, "8192: 2x4096"},
        {4096, Last, "67108864: 24x4096 21x32768 21x262144 29x2097152"},
    };
    for (const Quoted& q : quoted) {
        SCOPED_TRACE(testing::Message() << q.blockSize << " " << q.layout);
        const auto& table = q.blockSize == 0 ? zeroLatencySchemes() : OV::DSP::blockSchemes(q.blockSize);
        // The parse stops at the colon, so the layout text also supplies the length to look up.
        const int64_t length = std::stoll(q.layout);
        // A response exactly as long as a row must get that row and not the next longer one.
        EXPECT_EQ(layoutOf(OV::DSP::selectScheme(table, length)), q.layout);
        if (q.place == First) {
            EXPECT_EQ(layoutOf(table.front()), q.layout);
        } else if (q.place == Last) {
            EXPECT_EQ(layoutOf(table.back()), q.layout);
        }
    }

    const auto& zero = zeroLatencySchemes();
    const auto& block64 = OV::DSP::blockSchemes(64);
    ASSERT_EQ(zero.size(), block64.size());
    for (size_t r = 0; r < zero.size(); ++r) {
        PartitionScheme longer = zero[r];
        // Entry 1 of stages holds the first stage's partition count. Two more partitions of 64
        // take the place of the 128-frame head, so 384: 4x64 becomes 384: 6x64 with its length
        // unchanged.
        longer.stages[1] += 2;
        ASSERT_EQ(layoutOf(longer), layoutOf(block64[r])) << "row " << r;
    }
    EXPECT_EQ(layoutsOf(OV::DSP::blockSchemes(0)), layoutsOf(block64));
    for (int latency : {128, 256, 512, 1024, 2048, 4096}) {
        SCOPED_TRACE(latency);
        // The two largest latencies have one more row in front, a single partition for very short
        // responses: latency 2048 starts with 1024: 1x1024, ahead of the 2048: 2x1024 of block
        // size 1024.
        std::vector<std::string> expected = layoutsOf(OV::DSP::blockSchemes(latency / 2));
        if (latency >= 2048)
            expected.insert(expected.begin(), std::to_string(latency / 2) + ": 1x" + std::to_string(latency / 2));
        EXPECT_EQ(layoutsOf(OV::DSP::latencySchemes(latency)), expected);
    }
}

// A single tap lands at its own offset, in the head, at the first FFT frame and
// at the first frame of every later stage.
TEST(Convolver, UnitTapsComeOutAtTheirOffsetPlusLatency)
{
    const int64_t irLength = 20000;
    const std::vector<float> silent(static_cast<size_t>(irLength), 0.0f);
    const float* silentChannels[1] = {silent.data()};
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 128},
                            Variant{Kind::WithLatency, 256}, Variant{Kind::Fftw, 0}, Variant{Kind::Fftw, 64},
                            Variant{Kind::Fftw, 128}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto probe = makeConvolver(v);
        // A silent response of the same length is enough to learn the stage boundaries, because
        // the row is chosen by length and not by content.
        ASSERT_TRUE(probe->setImpulseResponse(silentChannels, 1, irLength));
        ASSERT_GE(probe->scheme().stageCount, 2);
        // The fixed positions sit on both sides of 64 and 128, the edges of the heads and of the
        // small first partitions. A stage start may repeat one of them, which merely tests it
        // twice.
        std::vector<int64_t> taps{0, 1, 63, 64, 127, 128};
        for (int64_t start : stageStarts(probe->scheme(), probe->headLength())) taps.push_back(start);
        const std::vector<float> input = noise(static_cast<size_t>(irLength) + 3000, 7);
        for (int64_t tap : taps) {
            SCOPED_TRACE(tap);
            std::vector<float> ir(static_cast<size_t>(irLength), 0.0f);
            ir[static_cast<size_t>(tap)] = 1.0f;
            const float* channels[1] = {ir.data()};
            // Each tap gets a new convolver, so no input history from the tap before can leak into
            // the result.
            const auto conv = makeConvolver(v);
            ASSERT_TRUE(conv->setImpulseResponse(channels, 1, irLength));
            const std::vector<float> out = render(*conv, input, 256);
            const size_t delay = static_cast<size_t>(tap + conv->latency());
            for (size_t n = 0; n < input.size(); ++n) {
                // Until the delay has passed the output must be silent, then it is the input
                // shifted: tap 64 with a latency of 128 brings input frame 0 out at frame 192.
                const float expected = n >= delay ? input[n - delay] : 0.0f;
                ASSERT_NEAR(out[n], expected, 1e-5f) << "frame " << n;
            }
        }
    }
}

// Taps in the later partitions of a stage reach the output through the sums
// of older partitions that one period readies for the next: taps of distinct
// weights at the first, second, third and last partition and the last frame of
// every stage, in one response, against their sparse sum.
TEST(Convolver, TapsInEveryPartitionOfEveryStageArrive)
{
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 128},
                            Variant{Kind::WithLatency, 2048}, Variant{Kind::Fftw, 0}, Variant{Kind::Fftw, 256}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto conv = makeConvolver(v);
        const std::vector<float> probe(150000, 0.0f);
        const float* probeChannels[1] = {probe.data()};
        ASSERT_TRUE(conv->setImpulseResponse(probeChannels, 1, static_cast<int64_t>(probe.size())));
        // The row is copied because the convolver is loaded again below. The second response has
        // the row's full length, which selects the same row, so the positions computed from the
        // copy stay valid.
        const PartitionScheme row = conv->scheme();
        ASSERT_GE(row.stageCount, 2);
        const std::vector<int64_t> starts = stageStarts(row, conv->headLength());
        std::vector<std::pair<int64_t, float>> taps;
        for (int j = 0; j < row.stageCount; ++j) {
            // The positions are filtered twice: short stages have no partition at start + 2P, and
            // where the head is not part of maxLength the last stage runs past the end of the
            // response. The weights 1, -1/2, 1/3, -1/4 and so on all differ, so two taps that swap
            // places do not cancel out unnoticed.
            const int64_t P = row.partitionSize(j), C = row.partitionCount(j);
            for (const int64_t at : {starts[size_t(j)], starts[size_t(j)] + P, starts[size_t(j)] + 2 * P,
                                     starts[size_t(j)] + (C - 1) * P, starts[size_t(j)] + C * P - 1})
                if (at < starts[size_t(j)] + C * P && at < row.maxLength)
                    taps.emplace_back(at, (taps.size() % 2 == 0 ? 1.0f : -1.0f) / float(taps.size() + 1));
        }
        std::vector<float> ir(static_cast<size_t>(row.maxLength), 0.0f);
        // The response holds one weight per position while the reference adds one term per list
        // entry, so the positions must be distinct. A stage of three partitions would break this,
        // as its third partition is also its last.
        for (const auto& [at, weight] : taps) ir[size_t(at)] = weight;
        const float* channels[1] = {ir.data()};
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, row.maxLength));
        const size_t latency = size_t(conv->latency());
        const std::vector<float> input = noise(ir.size() + latency + 2000, 13);
        const std::vector<float> out = render(*conv, input, 256);
        for (size_t n = 0; n < input.size(); ++n) {
            // The response is zero outside the listed taps, so a sum over at most five taps per
            // stage replaces one over the whole response.
            double want = 0.0;
            for (const auto& [at, weight] : taps)
                if (n >= size_t(at) + latency) want += double{weight} * double{input[n - size_t(at) - latency]};
            ASSERT_NEAR(out[n], want, 1e-5) << "frame " << n;
        }
    }
}

// The sliced variants spread every transform over its stage's period: no
// single sample does more than a small share of one transform of the largest
// partition, though over the run the large stages do their whole transforms.
TEST(Convolver, SlicedStagesBoundTheWorkOfEverySample)
{
    const std::vector<float> ir = noise(300000, 17);
    const float* channels[1] = {ir.data()};
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 1024}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto conv = makeConvolver(v);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, static_cast<int64_t>(ir.size())));
        int largest = 0;
        for (int j = 0; j < conv->scheme().stageCount; ++j)
            largest = std::max(largest, conv->scheme().partitionSize(j));
        ASSERT_GE(largest, 16384);
        // A partition of P frames is transformed at length 2P, and totalEntries is taken in the
        // same unit that workDone counts, which makes the two comparable.
        const int64_t transform = OV::DSP::SplitRadixFft(2 * largest).totalEntries();
        const float x = 0.25f;
        float y = 0.0f;
        const float* in[2] = {&x, nullptr};
        float* out[2] = {&y, nullptr};
        int64_t worst = 0;
        // Reading the counter after loading keeps the transforms of the response itself out of the
        // total.
        const int64_t before = conv->workDone();
        // Three periods of the largest stage give it time to fill partitions, transform them and
        // bring results back, so its peaks fall inside the measured run.
        for (int n = 0; n < 3 * largest; ++n) {
            const int64_t at = conv->workDone();
            // One frame per call makes the counter's difference the cost of a single sample;
            // longer calls would average a peak away.
            conv->convolve(in, out, 1);
            worst = std::max(worst, conv->workDone() - at);
        }
        // The worst sample must cost less than 1/256 of one large transform; multiplying instead
        // of dividing avoids losing the remainder.
        EXPECT_LT(worst * 256, transform);
        // This lower bound keeps the test honest: a counter that stood still, or stages that never
        // ran, would pass the limit above with ease.
        EXPECT_GT(conv->workDone() - before, 4 * transform);
    }
}

// Random IRs against a direct convolution in double precision, around every
// stage boundary and at the end of the IR.
TEST(Convolver, RandomResponsesMatchDirectConvolution)
{
    struct Case {
        Variant variant;
        int64_t irLength;
    };
    for (const Case c : {Case{{Kind::ZeroLatency, 0}, 300}, Case{{Kind::ZeroLatency, 0}, 5000},
                         Case{{Kind::ZeroLatency, 0}, 70000}, Case{{Kind::ZeroLatency, 0}, 300000},
                         Case{{Kind::WithLatency, 256}, 5000},
                         Case{{Kind::WithLatency, 4096}, 70000}, Case{{Kind::Fftw, 0}, 5000},
                         Case{{Kind::Fftw, 512}, 70000}}) {
        const int64_t irLength = c.irLength;
        SCOPED_TRACE(testing::Message() << int(c.variant.kind) << " " << c.variant.value << " " << irLength);
        std::vector<float> ir = noise(static_cast<size_t>(irLength), 11);
        // A decaying response keeps the output level, and so the tolerance, modest.
        for (size_t k = 0; k < ir.size(); ++k) ir[k] *= 0.05f * std::exp(-3.0f * static_cast<float>(k) / static_cast<float>(irLength));
        const float* channels[1] = {ir.data()};
        const auto conv = makeConvolver(c.variant);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, irLength));
        const size_t latency = static_cast<size_t>(conv->latency());
        // The extra 600 frames leave room for the window that reaches 200 frames past the
        // response's end, even after the output is shifted by the latency.
        const std::vector<float> input = noise(static_cast<size_t>(irLength) + latency + 600, 3);
        // Calls of 100 frames do not line up with partitions of a power of two, so partitions
        // close in the middle of calls.
        const std::vector<float> out = render(*conv, input, 100);
        std::vector<int64_t> checks = stageStarts(conv->scheme(), conv->headLength());
        checks.push_back(irLength);
        for (int64_t at : checks) {
            // A first stage that starts at tap 0 would put the window's start at -200; clamping
            // while the value is still signed prevents a wrap in the conversion to size_t.
            const size_t from = static_cast<size_t>(std::max<int64_t>(0, at - 200));
            const size_t to = std::min(input.size() - latency, static_cast<size_t>(at + 200));
            // Direct convolution costs one product per tap and frame, so just these 400-frame
            // windows are computed: at 300000 taps that is already about 120 million products
            // each.
            const std::vector<double> want = direct(input, ir, from, to);
            for (size_t n = from; n < to; ++n)
                ASSERT_NEAR(out[n + latency], want[n - from], 1e-5) << "frame " << n;
        }
    }
}

// A response of about two million frames, against a direct convolution in
// double around every stage boundary, the last stage's partition boundaries
// and the response's end. The input is two bursts of noise, the second after
// the rings have wrapped, so the reference needs only the bursts' samples.
TEST(Convolver, LongResponseMatchesDirectConvolutionAtEveryBoundary)
{
    const int64_t irLength = 2000000;
    std::vector<float> ir = noise(static_cast<size_t>(irLength), 23);
    for (size_t k = 0; k < ir.size(); ++k)
        ir[k] *= 0.05f * std::exp(-3.0f * static_cast<float>(k) / static_cast<float>(irLength));
    const float* channels[1] = {ir.data()};
    Convolver conv;
    ASSERT_TRUE(conv.setImpulseResponse(channels, 1, irLength));
    const PartitionScheme row = conv.scheme();
    ASSERT_GE(row.stageCount, 4);

    const size_t burst = 16384;
    const std::vector<size_t> burstStarts{0, 300000};
    std::vector<float> input(static_cast<size_t>(irLength) + 1000, 0.0f);
    for (const size_t start : burstStarts) {
        const std::vector<float> x = noise(burst, static_cast<unsigned>(start) + 1);
        std::copy(x.begin(), x.end(), input.begin() + static_cast<ptrdiff_t>(start));
    }
    const std::vector<float> out = render(conv, input, 4096);

    std::vector<int64_t> checks = stageStarts(row, conv.headLength());
    const int last = row.stageCount - 1;
    checks.push_back(checks.back() + row.partitionSize(last));
    // The index still finds the last stage's start, though entries were appended after it. In the
    // quoted 2031616 row that start is 196608, the second partition begins at 262144 and the last
    // one at 196608 + 27 * 65536 = 1966080.
    checks.push_back(checks[size_t(last)] + int64_t{row.partitionSize(last)} * (row.partitionCount(last) - 1));
    checks.push_back(irLength);
    for (const int64_t boundary : checks)
        for (const size_t start : burstStarts) {
            // A burst that begins at frame s meets the tap at the boundary from output frame
            // boundary + s on, so the window moves along with the burst.
            const size_t from = static_cast<size_t>(std::max<int64_t>(0, boundary - 100)) + start;
            const size_t to = std::min(input.size(), static_cast<size_t>(boundary + 100) + start);
            for (size_t n = from; n < to; ++n) {
                double want = 0.0;
                // Both bursts are summed for each frame because the long response still carries
                // the first one while the second passes. The two limits drop input that has not
                // arrived yet and input older than the response.
                for (const size_t b : burstStarts)
                    for (size_t m = b; m < b + burst && m <= n; ++m)
                        if (n - m < ir.size()) want += double{ir[n - m]} * double{input[m]};
                ASSERT_NEAR(out[n], want, 1e-5) << "frame " << n << " near " << boundary;
            }
        }
}

// Stages of one, two and three partitions (the shortest rows of the large
// latencies and block sizes) have too few older partitions for the usual
// pace: their ready sums must still be complete and read in time.
TEST(Convolver, StagesOfFewPartitionsMatchDirectConvolution)
{
    struct Case {
        Variant variant;
        int64_t irLength;
        int32_t firstCount;
    };
    for (const Case c : {Case{{Kind::WithLatency, 2048}, 1000, 1}, Case{{Kind::WithLatency, 2048}, 2000, 2},
                         Case{{Kind::WithLatency, 2048}, 3000, 3}, Case{{Kind::WithLatency, 1024}, 1000, 2},
                         Case{{Kind::WithLatency, 1024}, 1500, 3}, Case{{Kind::WithLatency, 4096}, 2000, 1},
                         Case{{Kind::Fftw, 1024}, 2000, 2}, Case{{Kind::Fftw, 1024}, 3000, 3}}) {
        SCOPED_TRACE(testing::Message() << int(c.variant.kind) << " " << c.variant.value << " " << c.irLength);
        std::vector<float> ir = noise(static_cast<size_t>(c.irLength), 41);
        for (float& tap : ir) tap *= 0.05f;
        const float* channels[1] = {ir.data()};
        const auto conv = makeConvolver(c.variant);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, c.irLength));
        ASSERT_EQ(conv->scheme().stageCount, 1);
        // Pinning the count makes a change to the tables fail here, where otherwise the test would
        // go on with a layout it was not written for.
        ASSERT_EQ(conv->scheme().partitionCount(0), c.firstCount);
        const size_t latency = size_t(conv->latency());
        const std::vector<float> input = noise(20000, 42);
        const std::vector<float> out = render(*conv, input, 100);
        // The output runs latency frames behind, so the reference stops that much before the
        // input's end, where the matching output frames would no longer exist.
        const std::vector<double> want = direct(input, ir, 0, input.size() - latency);
        for (size_t n = 0; n < want.size(); ++n) ASSERT_NEAR(out[n + latency], want[n], 1e-5) << "frame " << n;
    }
}

TEST(Convolver, OutputDoesNotDependOnCallSizes)
{
    const int64_t irLength = 9000;
    const std::vector<float> ir = noise(static_cast<size_t>(irLength), 5);
    const float* channels[1] = {ir.data()};
    const std::vector<float> input = noise(20000, 9);
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 512}, Variant{Kind::Fftw, 0},
                            Variant{Kind::Fftw, 256}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto conv = makeConvolver(v);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, irLength));
        const std::vector<float> one = render(*conv, input, 1);
        // Without the reset the second run would begin with the tail of the first and differ from
        // its first frame on.
        conv->onReset();
        const std::vector<float> large = render(*conv, input, 4096);
        // Exact equality, with no tolerance: the arithmetic done for a frame may depend on its
        // place in the stream but not on how the host cuts the stream into calls.
        EXPECT_EQ(one, large);
    }
}

TEST(Convolver, EmptyResponseIsSilentAndBadInputIsRefused)
{
    Convolver conv;
    const std::vector<float> input = noise(2000, 1);
    // No response has been loaded yet. Silence must still be written, since render fills its
    // output with 123 beforehand.
    const std::vector<float> out = render(conv, input, 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    const std::vector<float> ir{0.5f};
    const float* channels[3] = {ir.data(), ir.data(), ir.data()};
    // This one-tap response is the state that each refused call below must leave in place; the
    // channel count and the last render confirm it.
    ASSERT_TRUE(conv.setImpulseResponse(channels, 1, 1));
    EXPECT_FALSE(conv.setImpulseResponse(channels, 3, 1));
    EXPECT_FALSE(conv.setImpulseResponse(channels, 1, -1));
    const float* missing[2] = {ir.data(), nullptr};
    EXPECT_FALSE(conv.setImpulseResponse(missing, 2, 1));
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        std::vector<float> fine(5000, 0.02f), poisoned(5000, 0.01f);
        // The bad value sits late in the second channel, so a check that looks at the first
        // channel or at the opening taps would let it through.
        poisoned[4321] = bad;
        const float* poisonedChannels[2] = {fine.data(), poisoned.data()};
        EXPECT_FALSE(conv.setImpulseResponse(poisonedChannels, 2, 5000));
    }
    EXPECT_EQ(conv.channelCount(), 1);
    // Taps 0 and 1 run as halved sum and difference of the two newest inputs,
    // which may round the last bit.
    const std::vector<float> halved = render(conv, input, 64);
    for (size_t n = 0; n < input.size(); ++n) ASSERT_NEAR(halved[n], 0.5f * input[n], 1e-7f);
}

// A non-finite input sample spoils the output only while the response passes
// over it: sums, spectra and the head's accumulators are cleared as they go,
// not carried on.
TEST(Convolver, ANonFiniteInputSampleDoesNotStay)
{
    const std::vector<float> ir = noise(5000, 31);
    const float* channels[1] = {ir.data()};
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 256}, Variant{Kind::Fftw, 0},
                            Variant{Kind::Fftw, 128}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto conv = makeConvolver(v);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 1, static_cast<int64_t>(ir.size())));
        std::vector<float> input = noise(30000, 32);
        input[1000] = std::nanf("");
        const std::vector<float> out = render(*conv, input, 100);
        // Tap 0 meets the bad sample at once, so NaN must appear exactly one latency later; this
        // proves that the sample did go through the convolver.
        EXPECT_TRUE(std::isnan(out[1000 + size_t(conv->latency())]));
        // A window holding it spoils its stage's whole inverse: one partition more.
        const PartitionScheme& row = conv->scheme();
        // The bound adds the longest reach of the response, one more partition of the last stage,
        // the head and the latency. For the zero-latency row 5120: 10x64 17x256 it is 1000 + 5120
        // + 256 + 128 = 6504, far inside the 30000 frames rendered.
        const size_t clean = 1000 + size_t(row.maxLength) + size_t(row.partitionSize(row.stageCount - 1)) +
                             size_t(conv->headLength() + conv->latency());
        for (size_t n = clean; n < out.size(); ++n) ASSERT_TRUE(std::isfinite(out[n])) << "frame " << n;
    }
}

TEST(Convolver, ChannelsAreConvolvedApartAndAOneChannelResultIsCopied)
{
    // The taps differ in place, size and sign, so mixed-up channels cannot pass: the left one
    // falls in the first few frames, the right one in a later partition, and the inputs are
    // unrelated noise.
    std::vector<float> left(1000, 0.0f), right(1000, 0.0f);
    left[3] = 1.0f;
    right[700] = -2.0f;
    const std::vector<float> a = noise(3000, 21), b = noise(3000, 22);
    std::vector<float> outA(3000), outB(3000);
    // Every variant: the FFTW one runs each stage's plans on both channels' arrays.
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 256}, Variant{Kind::Fftw, 0},
                            Variant{Kind::Fftw, 128}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const float* channels[2] = {left.data(), right.data()};
        const auto conv = makeConvolver(v);
        ASSERT_TRUE(conv->setImpulseResponse(channels, 2, 1000));
        const float* in[2] = {a.data(), b.data()};
        float* out[2] = {outA.data(), outB.data()};
        conv->convolve(in, out, 3000);
        const size_t latency = size_t(conv->latency());
        for (size_t n = 0; n < 3000; ++n) {
            ASSERT_NEAR(outA[n], n >= 3 + latency ? a[n - 3 - latency] : 0.0f, 1e-5f);
            ASSERT_NEAR(outB[n], n >= 700 + latency ? -2.0f * b[n - 700 - latency] : 0.0f, 1e-5f);
        }
    }
    {
        const float* channels[1] = {left.data()};
        Convolver conv;
        ASSERT_TRUE(conv.setImpulseResponse(channels, 1, 1000));
        const float* in[2] = {a.data(), nullptr};
        float* out[2] = {outA.data(), outB.data()};
        conv.convolve(in, out, 3000);
        // The two buffers still hold different results from the loop above, so they can match only
        // if this call wrote the single channel's result to both.
        EXPECT_EQ(outA, outB);
    }
}

// The owner's arena of requiredArenaBytes renders bit for bit as the
// convolver's own; a short or misaligned one is refused and the previous
// response kept; after close the convolver is silent. Two channels need
// twice the bytes of one.
TEST(Convolver, AnArenaOfTheOwnersRendersAsTheConvolversOwn)
{
    const int64_t irLength = 7000;
    const std::vector<float> ir = noise(static_cast<size_t>(irLength), 41);
    const float* channels[2] = {ir.data(), ir.data()};
    const std::vector<float> input = noise(12000, 42);
    for (const Variant v : {Variant{Kind::ZeroLatency, 0}, Variant{Kind::WithLatency, 256}, Variant{Kind::Fftw, 0},
                            Variant{Kind::Fftw, 128}}) {
        SCOPED_TRACE(testing::Message() << int(v.kind) << " " << v.value);
        const auto own = makeConvolver(v);
        ASSERT_TRUE(own->setImpulseResponse(channels, 1, irLength));
        EXPECT_TRUE(own->ownsArena());
        const std::vector<float> expected = render(*own, input, 100);

        const auto hosted = makeConvolver(v);
        EXPECT_TRUE(hosted->initialize());
        const size_t bytes = hosted->requiredArenaBytes(irLength, 1);
        // A channel count or length that loading would refuse asks for 0 bytes, so the owner can
        // tell a refusal from a size.
        EXPECT_EQ(hosted->requiredArenaBytes(irLength, 2), 2 * bytes);
        EXPECT_EQ(hosted->requiredArenaBytes(irLength, 3), 0u);
        EXPECT_EQ(hosted->requiredArenaBytes(-1, 1), 0u);
        // The 32 extra floats cover the shift to the next 64-byte boundary, the rounding of the
        // division and the deliberate offset by one float below. Filling with -7 shows that the
        // convolver clears the arena itself and does not rely on zeroed memory.
        std::vector<float> storage(bytes / sizeof(float) + 32, -7.0f);
        // Rounds the address up to a multiple of 64: 100 becomes 163 / 64 * 64 = 128, and an
        // aligned address stays as it is.
        auto* base = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) / 64 * 64);
        EXPECT_FALSE(hosted->setImpulseResponse(channels, 1, irLength, base, bytes - 4));
        // One float further on there is still enough storage, so the misalignment is the one
        // reason to refuse.
        EXPECT_FALSE(hosted->setImpulseResponse(channels, 1, irLength, base + 1, bytes));
        EXPECT_TRUE(hosted->ownsArena());  // still its empty response
        ASSERT_TRUE(hosted->setImpulseResponse(channels, 1, irLength, base, bytes));
        EXPECT_FALSE(hosted->ownsArena());
        EXPECT_EQ(hosted->arena(), base);
        // The owner's order is initialize, load, prepare, start. Preparing and starting are
        // tracked in separate fields, so each is checked for itself.
        hosted->prepare(48000.0f, 0, 1);
        hosted->start(false);
        EXPECT_EQ(hosted->state, OV::DSP::EffectBase::kPrepared);
        EXPECT_EQ(hosted->runState, OV::DSP::EffectBase::kRunning);
        EXPECT_EQ(render(*hosted, input, 100), expected);

        // A reset as the owner makes it starts the stream again.
        hosted->stop(false);
        // The reset is made between stop and start and clears the history but keeps the response
        // and the arena, so the same input must give the same bits again.
        hosted->onReset();
        hosted->start(false);
        EXPECT_EQ(render(*hosted, input, 100), expected);

        hosted->stop(false);
        // Closing lets go of the owner's arena. It has to happen while storage is alive: storage
        // is declared after hosted and is therefore destroyed before it.
        hosted->close();
        EXPECT_EQ(hosted->state, OV::DSP::EffectBase::kConstructed);
        EXPECT_EQ(hosted->arena(), nullptr);
        const std::vector<float> closed = render(*hosted, input, 100);
        EXPECT_TRUE(std::all_of(closed.begin(), closed.end(), [](float x) { return x == 0.0f; }));
    }
}
