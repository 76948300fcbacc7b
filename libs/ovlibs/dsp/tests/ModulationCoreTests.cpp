// What the three LFO cores of the library share: LFO rates and note values
// measured from the reported LFO position, tempo changes, the same output
// whatever the host's call length, bad input, and tails that end.

#include "ModulationCoreRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace modulation_test {
namespace {

constexpr float kModulationNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kModulationInf = std::numeric_limits<float>::infinity();

// The LFO rate in Hz from the reported position, one reading per control
// block: the position moves by 2 rate / sampleRate per frame, and the median
// step skips the blocks in which it folds.
double MeasuredLfoRate(Core& core, const ModulationCoreKind& kind, float rate, core_test::CoreHostLoop& host,
                       int32_t blocks)
{
    Channels silence(2, std::vector<float>(core_test::kControlBlock));
    std::vector<double> steps;
    double last = core.getParameter(kind.lfoIndex);
    for (int32_t b = 0; b < blocks; ++b) {
        host.render(core, silence, 0, core_test::kControlBlock);
        const double now = core.getParameter(kind.lfoIndex);
        steps.push_back(std::fabs(now - last));
        last = now;
    }
    std::nth_element(steps.begin(), steps.begin() + blocks / 2, steps.end());
    return steps[blocks / 2] * rate / (2.0 * core_test::kControlBlock);
}

TEST(ModulationCores, LfoRatesClampToTheRangeAndSyncedControlsPickTheirNoteValues)
{
    struct RateCase {
        bool synced;
        float control;
        double hz;
    };
    // Free: linear in pitch from 0.1 to 10 Hz. Synced at 120 bpm: control 1
    // is index 13 (eight cycles per beat), 0 index 34 (one per 16 beats).
    const RateCase cases[] = {{false, 0.0f, 0.1}, {false, 0.5f, 1.0}, {false, 1.0f, 10.0},
                              {true, 1.0f, 16.0}, {true, 0.0f, 0.125}};
    for (const ModulationCoreKind& kind : kModulationCores)
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
            for (const RateCase& c : cases) {
                SCOPED_TRACE(testing::Message() << kind.name << " at " << rate << " synced " << c.synced
                                                << " control " << c.control);
                auto core = kind.make();
                Prepare(*core, rate);
                core->setParameter(kind.syncIndex, c.synced ? 1.0f : 0.0f);
                core->setParameter(kind.rateIndex, c.control);
                core_test::CoreHostLoop host;
                const int32_t blocks = c.hz < 0.5 ? 40 : 400;
                EXPECT_NEAR(MeasuredLfoRate(*core, kind, rate, host, blocks), c.hz, c.hz * 0.002);
            }
}

TEST(ModulationCores, ATempoChangeMovesASyncedRateFromTheNextControlBlock)
{
    // 0.57 selects index 22, one cycle per beat.
    for (const ModulationCoreKind& kind : kModulationCores) {
        SCOPED_TRACE(kind.name);
        auto core = kind.make();
        Prepare(*core, 48000.0f);
        core->setParameter(kind.syncIndex, 1.0f);
        core->setParameter(kind.rateIndex, 0.57f);
        core_test::CoreHostLoop host;
        EXPECT_NEAR(MeasuredLfoRate(*core, kind, 48000.0f, host, 60), 2.0, 0.004);
        core->setTempo(90.0);
        EXPECT_NEAR(MeasuredLfoRate(*core, kind, 48000.0f, host, 1), 1.5, 0.003);
        EXPECT_NEAR(MeasuredLfoRate(*core, kind, 48000.0f, host, 60), 1.5, 0.003);
        core->setTempo(0.0);
        EXPECT_NEAR(MeasuredLfoRate(*core, kind, 48000.0f, host, 10), 0.0, 1e-9);
    }
}

TEST(ModulationCores, OutputIsTheSameWhateverTheHostsCallLength)
{
    // A setting changes at a frame every call length divides.
    constexpr int32_t kChangeAt = 17 * 11 * 441;
    for (const ModulationCoreKind& kind : kModulationCores) {
        SCOPED_TRACE(kind.name);
        Channels reference;
        for (int32_t call : {441, 1, 17, 33}) {
            SCOPED_TRACE(call);
            auto core = kind.make();
            Prepare(*core, 44100.0f, kind.voice);
            Channels audio = Chord(44100.0f, 2 * kChangeAt);
            core_test::CoreHostLoop host;
            for (int32_t at = 0; at < 2 * kChangeAt; at += call) {
                if (at == kChangeAt)
                    for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount); ++index)
                        core->setParameter(index, 0.8f);
                host.render(*core, audio, at, std::min(call, 2 * kChangeAt - at));
            }
            if (reference.empty())
                reference = audio;
            else
                EXPECT_TRUE(audio == reference);
        }
    }
}

// Blocks of a loud sine in place; true when every output sample is finite.
bool RunsFinite(Core& core, core_test::CoreHostLoop& host, int32_t frames, float fill = 0.0f, bool useFill = false)
{
    Channels audio = Sine(44100.0f, frames, 500.0, 2.0f);
    if (useFill)
        for (auto& channel : audio)
            std::fill(channel.begin(), channel.end(), fill);
    host.render(core, audio, 0, frames);
    for (const auto& channel : audio)
        for (float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

TEST(ModulationCores, BadInputIsRefusedAndNothingStaysNaN)
{
    for (const ModulationCoreKind& kind : kModulationCores) {
        SCOPED_TRACE(kind.name);
        // Values and indices: a refused value keeps the one before it.
        auto core = kind.make();
        Prepare(*core, 44100.0f, kind.voice);
        const uint32_t held = kind.rateIndex == 3 ? 4u : 3u;
        core->setParameter(held, 0.3f);
        for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 200u, 0xFFFFFFFFu})
            for (float value : {kModulationNaN, kModulationInf, -kModulationInf, -5.0f, 7.0f, 1e30f, -1e30f}) {
                if (index == held && !std::isfinite(value)) {
                    core->setParameter(index, value);
                    EXPECT_FLOAT_EQ(core->getParameter(index), 0.3f);
                    continue;
                }
                core->setParameter(index, value);
                EXPECT_TRUE(std::isfinite(core->getParameter(index))) << index << " " << value;
            }
        core_test::CoreHostLoop host;
        EXPECT_TRUE(RunsFinite(*core, host, 20000));
        EXPECT_EQ(core->getParameter(200), 0.0f);
        EXPECT_EQ(core->getParameter(0xFFFFFFFFu), 0.0f);

        // Out-of-range values at every index, then all at the top.
        for (float value : {7.0f, -5.0f, 1.0f}) {
            core = kind.make();
            Prepare(*core, 44100.0f, kind.voice);
            for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount); ++index)
                core->setParameter(index, value);
            core_test::CoreHostLoop loop;
            EXPECT_TRUE(RunsFinite(*core, loop, 20000)) << value;
        }

        // A block of NaN samples, then of infinities: finite from the next block.
        core = kind.make();
        Prepare(*core, 44100.0f, kind.voice);
        core_test::CoreHostLoop loop;
        RunsFinite(*core, loop, 32, kModulationNaN, true);
        EXPECT_TRUE(RunsFinite(*core, loop, 32, 0.25f, true));
        RunsFinite(*core, loop, 32, kModulationInf, true);
        EXPECT_TRUE(RunsFinite(*core, loop, 5000));

        // Tempi of 0, below 0, NaN and absurd, synced to the fastest note.
        core = kind.make();
        Prepare(*core, 44100.0f, kind.voice);
        core->setParameter(kind.syncIndex, 1.0f);
        core->setParameter(kind.rateIndex, 1.0f);
        core_test::CoreHostLoop tempoLoop;
        for (double bpm : {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), 1e12, 120.0}) {
            core->setTempo(bpm);
            core->setSongPosition(3.5, true);
            EXPECT_TRUE(RunsFinite(*core, tempoLoop, 4000)) << bpm;
            EXPECT_TRUE(std::isfinite(core->getParameter(kind.lfoIndex))) << bpm;
        }

        // Rates from 8 to 384 kHz; no rate at all is refused.
        for (float rate : {8000.0f, 22050.0f, 384000.0f}) {
            SCOPED_TRACE(rate);
            core = kind.make();
            Prepare(*core, rate, kind.voice);
            core_test::CoreHostLoop rateLoop;
            EXPECT_TRUE(RunsFinite(*core, rateLoop, 20000));
        }
        // At 200 Hz the chorus-flanger's shortest delay is one sample: its
        // taps start one before the write position, which wraps.
        core = kind.make();
        Prepare(*core, 200.0f);
        core_test::CoreHostLoop slowLoop;
        EXPECT_TRUE(RunsFinite(*core, slowLoop, 2000));
        EXPECT_FALSE(kind.make()->setSampleRate(kModulationNaN, core_test::kControlBlock));
        EXPECT_FALSE(kind.make()->setSampleRate(-44100.0f, core_test::kControlBlock));
        EXPECT_FALSE(kind.make()->setSampleRate(44100.0f, 0));
    }
}

TEST(ModulationCores, TheLfoPositionReadsZeroWhileSuspended)
{
    for (const ModulationCoreKind& kind : kModulationCores) {
        SCOPED_TRACE(kind.name);
        auto core = kind.make();
        Prepare(*core, 44100.0f, kind.voice);
        Channels audio = Chord(44100.0f, 3000);
        Render(*core, audio, 441);
        EXPECT_NE(core->getParameter(kind.lfoIndex), 0.0f);
        core->suspend();
        EXPECT_EQ(core->getParameter(kind.lfoIndex), 0.0f);
        const uint32_t beyond = std::max<uint32_t>(kind.lfoIndex, static_cast<uint32_t>(kind.parameterCount)) + 1;
        EXPECT_EQ(core->getParameter(beyond), 0.0f);
    }
}

TEST(ModulationCores, TailsEndAfterALoudChord)
{
    constexpr float kRate = 48000.0f;
    for (const ModulationCoreKind& kind : kModulationCores) {
        SCOPED_TRACE(kind.name);
        auto core = kind.make();
        Prepare(*core, kRate, kind.voice);
        // Full regeneration where the core has it.
        core->setParameter(kind.rateIndex == 0 ? 2u : 3u, 1.0f);
        Channels audio = Chord(kRate, 4 * 48000, 1.0f);
        for (auto& channel : audio)
            std::fill(channel.begin() + 48000, channel.end(), 0.0f);
        Render(*core, audio, 441);
        EXPECT_GT(Rms(audio[0], 0, 48000), 0.05);
        double last = 0.0;
        for (const auto& channel : audio)
            for (std::size_t i = 3 * 48000; i < channel.size(); ++i)
                last = std::max(last, double(std::fabs(channel[i])));
        EXPECT_LT(last, 1e-6);
    }
}

} // namespace
} // namespace modulation_test
