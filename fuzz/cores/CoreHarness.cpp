// The filter and effect cores as a direct caller drives them: parameters in
// their normalised range or not finite at all (refused, so none is ever
// shown), control blocks of noise, silence, denormals, huge values, NaN and
// infinities, resets and suspensions. A block whose input is finite and sane
// after a block that was too, or right after a reset, comes out finite: a
// core holds no NaN beyond the block that brought it.
//
// Input: the core, the channel count and the rate, then operations of one
// byte each with their arguments.

#include "FuzzHarness.h"

#include "engine/effects/tests/EveryCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using every_core::Core;

// The shape byte gives `1 + (shape & 3)`, so 1 to 4 channels. The two pointer arrays in the entry
// point spell out four elements by hand and must change along with this number.
constexpr int32_t kMaxChannels = 4;
constexpr int32_t kControlBlock = 32;
// The index into this table is part of the input format: `SeedWriter` takes it as `rate`, so 1
// means 44100 and 3 means 96000. Reordering the entries changes what stored inputs run. The reader
// takes the index modulo the table size, so six bits of shape cover it with repeats.
constexpr float kRates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 8000.0f, 88200.0f, 176400.0f};
// Input beyond this is taken as damaged, like a NaN: a core may overflow on it.
constexpr float kSaneLevel = 1.0e5f;

// The values are the operation bytes of an input, read modulo `kOperationCount`; a new operation
// goes before the count and changes how existing bytes are read.
enum Operation : uint8_t { kSetParameter, kBlock, kReset, kSuspendResume, kOperationCount };

enum Content : uint8_t {
    kNoise,
    kSilence,
    kDenormals,
    kLoudNoise,
    kNoiseWithNaN,
    kNoiseWithInfinity,
    kNoiseWithNegativeInfinity,
    kHuge,
    kLargestFloat,
    kAllNaN,
    kContentCount
};

// Reading past the end gives 0 and does not advance, so an operation cut short by the end of the
// input runs with zeros for its remaining arguments. The bytes are borrowed and must outlive the
// reader.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

class Noise {
public:
    // A xorshift state of zero would stay zero for good. Adding 1 after the odd multiplier avoids
    // that for the byte seeds `FillBlock` passes: seed 0 starts at 1.
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // -1 .. 1.
    float Unit() { return static_cast<float>(Next() >> 8) / 8388608.0f - 1.0f; }

private:
    uint32_t state_;
};

// A value in 0..1 (ends, denormals and all between), or one that is not finite.
float ParameterValue(Reader& in)
{
    const uint8_t kind = in.Byte();
    // Both bytes are taken before the switch, even for kinds that ignore `fine`. A parameter
    // operation thus has the same length whatever its value, and the operations behind it stay
    // aligned.
    const uint8_t fine = in.Byte();
    switch (kind) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return std::numeric_limits<float>::denorm_min();
    case 4: return 0.0f;
    case 5: return 1.0f;
    case 6: return std::nextafter(1.0f, 0.0f);
    case 7: return -std::numeric_limits<float>::quiet_NaN();
    // Kinds 8 to 255 form the high byte of a 16-bit fraction: 0xC0 with 0 is 49152 / 65535, about
    // 0.75, and 255 with 255 is exactly 1. Values below 2048 / 65535 come only from the special
    // kinds above.
    default: return static_cast<float>((uint32_t{kind} << 8) | fine) / 65535.0f;
    }
}

// The same content and seed give the same samples for a given shape, which keeps a failing input
// repeatable. Only the first `frames` samples of the first `channels` rows are written; the rest
// keep what an earlier block left. Both counts must be at least 1, because `poisoned` divides by
// them.
void FillBlock(std::array<std::array<float, kControlBlock>, kMaxChannels>& block, int32_t channels, int32_t frames,
               uint8_t content, uint8_t seed)
{
    Noise noise(seed);
    // Noise goes in first and one sample is then overwritten, so exactly one value in the whole
    // block is bad and the other channels carry ordinary signal.
    const auto poisoned = [&](float bad) {
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t i = 0; i < frames; ++i)
                block[ch][i] = noise.Unit();
        block[noise.Next() % channels][noise.Next() % frames] = bad;
    };
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t i = 0; i < frames; ++i) {
            float& v = block[ch][i];
            switch (content) {
            case kNoise: v = noise.Unit(); break;
            case kSilence: v = 0.0f; break;
            // A factor below 1 in magnitude times the smallest normal float lands in the denormal
            // range or on zero.
            case kDenormals: v = noise.Unit() * std::numeric_limits<float>::min(); break;
            // At most 1000 in magnitude, this stays under `kSaneLevel`, so loud noise counts as
            // sane input and the output check applies to it.
            case kLoudNoise: v = 1000.0f * noise.Unit(); break;
            case kHuge: v = 1.0e30f * noise.Unit(); break;
            case kLargestFloat: v = (noise.Next() & 1) ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max(); break;
            case kAllNaN: v = std::numeric_limits<float>::quiet_NaN(); break;
            // The three contents with a single bad sample leave the block alone here and are
            // filled by `poisoned` after the loop.
            default: break;
            }
        }
    if (content == kNoiseWithNaN)
        poisoned(std::numeric_limits<float>::quiet_NaN());
    else if (content == kNoiseWithInfinity)
        poisoned(std::numeric_limits<float>::infinity());
    else if (content == kNoiseWithNegativeInfinity)
        poisoned(-std::numeric_limits<float>::infinity());
}

// The comparison is written as a negated `<=` because any comparison with NaN is false: NaN fails
// the test and is rejected, where a plain `>` would let it through. Exactly 1.0e5 still passes.
bool Sane(const std::array<std::array<float, kControlBlock>, kMaxChannels>& block, int32_t channels, int32_t frames)
{
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t i = 0; i < frames; ++i)
            if (!(std::fabs(block[ch][i]) <= kSaneLevel))
                return false;
    return true;
}

bool Finite(const std::array<std::array<float, kControlBlock>, kMaxChannels>& block, int32_t channels, int32_t frames)
{
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t i = 0; i < frames; ++i)
            if (!std::isfinite(block[ch][i]))
                return false;
    return true;
}

void RequireParametersShownFinite(const Core& core, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        fuzz::Require(std::isfinite(core.getParameter(static_cast<uint32_t>(i))),
                      "a core shows no parameter that is not finite");
}

// Input bytes: the core, channels and rate, then the operations.
struct SeedWriter {
    std::vector<uint8_t> bytes;

    // The second byte packs channels minus one into the low two bits and the rate index above
    // them. Two channels at index 1 give 1 | 4 = 5, which the entry point unpacks as 1 + (5 & 3) =
    // 2 and 5 >> 2 = 1.
    SeedWriter(int32_t core, int32_t channels, int32_t rate)
        : bytes{static_cast<uint8_t>(core), static_cast<uint8_t>((channels - 1) | (rate << 2))}
    {
    }
    SeedWriter& Parameter(int32_t index, uint8_t kind, uint8_t fine = 0)
    {
        bytes.insert(bytes.end(), {kSetParameter, static_cast<uint8_t>(index), kind, fine});
        return *this;
    }
    // `frames` must be 1 to 32. It is stored less one because the reader adds one back: 32 is
    // written as 31 and read as 1 + 31 % 32 = 32.
    SeedWriter& Block(int32_t frames, Content content, uint8_t seed = 1)
    {
        bytes.insert(bytes.end(), {kBlock, static_cast<uint8_t>(frames - 1), content, seed});
        return *this;
    }
    // Fits only operations without arguments, `kReset` and `kSuspendResume`; after another one,
    // the next bytes would be consumed as its arguments.
    SeedWriter& Then(Operation operation)
    {
        bytes.push_back(operation);
        return *this;
    }
};

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    for (int32_t core = 0; core < every_core::kCoreCount; ++core) {
        std::string name = every_core::kCores[core].name;
        std::replace(name.begin(), name.end(), ' ', '-');
        SeedWriter settings(core, 2, 1);
        // Every parameter starts near 0.75, with the fine byte making neighbours differ slightly.
        // The cast wraps from index 16 on, where 272 becomes 16.
        for (int32_t index = 0; index < every_core::kCores[core].parameterCount; ++index)
            settings.Parameter(index, 0xC0, static_cast<uint8_t>(17 * index));
        settings.Block(32, kNoise).Block(17, kNoise);
        SeedWriter poisoned = settings;
        // Kinds 0 and 1 are NaN and infinity, offered to the first two indices. The one-frame
        // noise block after the NaN block is the core's chance to recover, and the block after
        // that is the first whose output is checked.
        poisoned.Parameter(0, 0).Parameter(1, 1).Block(32, kNoiseWithNaN).Block(1, kNoise).Block(32, kNoise, 2)
            .Block(32, kNoiseWithInfinity, 3).Block(5, kSilence).Block(32, kLoudNoise, 4).Block(32, kAllNaN)
            .Then(kReset).Block(32, kNoise, 5).Block(32, kNoise, 6);
        seeds.push_back({name + "-poisoned", poisoned.bytes});
        SeedWriter extremes = settings;
        extremes.Block(32, kHuge).Block(32, kNoise).Block(32, kNoise).Block(32, kLargestFloat).Block(32, kNoise)
            .Block(32, kNoise, 7).Block(32, kDenormals).Then(kSuspendResume).Block(32, kNoiseWithNegativeInfinity)
            .Block(32, kNoise, 8).Block(32, kNoise, 9);
        seeds.push_back({name + "-extremes", extremes.bytes});
        SeedWriter mono(core, 1, 3);
        mono.Parameter(2, 5).Parameter(0, 6).Block(32, kNoise).Block(32, kNoiseWithNaN).Block(32, kNoise)
            .Block(32, kNoise, 3).Block(9, kDenormals).Then(kReset).Block(32, kNoise);
        seeds.push_back({name + "-mono-96k", mono.bytes});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Reader in{data, size};
    const every_core::CoreKind& kind = every_core::kCores[in.Byte() % every_core::kCoreCount];
    const uint8_t shape = in.Byte();
    const int32_t channels = 1 + (shape & 3);
    const float rate = kRates[(shape >> 2) % std::size(kRates)];
    // Each input gets its own core, so nothing carries over from one run to the next.
    const std::unique_ptr<Core> core = kind.make();
    fuzz::Require(every_core::Prepare(*core, channels, rate, kControlBlock), "a core takes the common rates");

    std::array<std::array<float, kControlBlock>, kMaxChannels> input{};
    std::array<std::array<float, kControlBlock>, kMaxChannels> output{};
    const float* inputs[kMaxChannels] = {input[0].data(), input[1].data(), input[2].data(), input[3].data()};
    float* outputs[kMaxChannels] = {output[0].data(), output[1].data(), output[2].data(), output[3].data()};
    // A fresh core counts as reset.
    bool cleanBefore = true;
    // The cap bounds the time one long input can take; whatever follows the 4096th operation is
    // ignored.
    for (size_t operations = 0; in.More() && operations < 4096; ++operations) {
        switch (in.Byte() % kOperationCount) {
        case kSetParameter: {
            // One index past the table too: refused like a bad value.
            const auto index = static_cast<uint32_t>(in.Byte() % (kind.parameterCount + 1));
            core->setParameter(index, ParameterValue(in));
            RequireParametersShownFinite(*core, kind.parameterCount);
            break;
        }
        case kBlock: {
            const int32_t frames = 1 + in.Byte() % kControlBlock;
            // Content is read in its own statement because the order in which call arguments are
            // evaluated is unspecified. With just the seed read inside the `FillBlock` call, the
            // bytes keep their order.
            const uint8_t content = in.Byte() % kContentCount;
            FillBlock(input, channels, frames, content, in.Byte());
            core->updateParameters();
            core->process(inputs, outputs, static_cast<uint32_t>(frames), nullptr, 0);
            const bool sane = Sane(input, channels, frames);
            // After a NaN block, the first noise block is sane but `cleanBefore` is false, so its
            // output may still be damaged. It sets the flag, and a second noise block must come
            // out finite.
            if (sane && cleanBefore)
                fuzz::Require(Finite(output, channels, frames),
                              "output is finite from the block after the input is finite again, and after a reset");
            cleanBefore = sane;
            break;
        }
        case kReset:
            core->reset();
            cleanBefore = true;
            break;
        default:
            // `cleanBefore` is left as it was: suspending and resuming is not expected to clear a
            // damaged core, nor does it excuse a clean one from the next check.
            core->suspend();
            core->resume();
            break;
        }
    }
    return 0;
}
