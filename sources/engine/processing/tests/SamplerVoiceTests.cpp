// The sampler voice's source render: pitch from every tune at each quality,
// reverse playback, loops, crossfades, and bad input. Samples are WAV files
// the tests write (or a Debian recording) read back into memory.

#include "TempFolder.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BLoopWindow.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using sample_signals::Signal;

// The default block length of Render. Tests that want loop wraps and block edges to drift against
// each other pass their own, such as 300 or 500.
constexpr int32_t kSamplerBlock = 256;

// A tone of 441 Hz at 44.1 kHz (100 frames a period) with 40 harmonics
// falling as 1/k: aliasing of the upper ones shows between the harmonics.
Signal HarmonicToneSignal(int64_t frames)
{
    Signal s(1, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f) {
        double v = 0.0;
        // The 40th harmonic lies at 17640 Hz, below half of 44.1 kHz, so the source holds no
        // aliasing of its own and what shows later comes from the resampling.
        for (int k = 1; k <= 40; ++k)
            v += std::sin(2.0 * M_PI * k * double(f) / 100.0) / k;
        // The sum of sin(kx)/k peaks near 1.85, so the factor 0.3 keeps the tone near 0.56 at most
        // and the WAV file does not clip it.
        s[0][size_t(f)] = float(0.3 * v);
    }
    return s;
}

// The period is in frames, not Hz, and the phase is 0 at frame 0, so the value at any frame can be
// worked out by hand, as the crossfade test needs.
Signal SineSignal(int64_t frames, double period, double level = 0.5)
{
    Signal s(1, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = float(level * std::sin(2.0 * M_PI * double(f) / period));
    return s;
}

// Frames unlike their neighbours, so any misplaced frame shows.
Signal RampSignal(int64_t frames)
{
    Signal s(1, std::vector<float>(size_t(frames)));
    // One step is 1/8192, which is 4 steps of a 16-bit file, so storing the ramp loses nothing.
    // The values run from -0.25 to about 0.238 and repeat after 4000 frames: frame 4000 equals
    // frame 0.
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = float(f % 4000) / 8192.0f - 0.25f;
    return s;
}

// One voice on one zone of one group, rendered without the rest of the engine's playback. A test
// loads a sample, sets up loops, calls Start, then changes the voice and selects a loop, then
// calls Render. Render carries on from where the voice stands, so calling it twice plays one
// continuous note.
class SamplerVoice : public EngineTest {
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<BInstrument>(nullptr);
        // The same rate as Load's default, so an untuned sample plays exactly one frame for each
        // output frame. Tests with another rate set it before rendering.
        engine->SetSampleRate(44100.0f);
        area.reset(new BRenderThreadArea());
        program = engine->GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        // The group's index has to be 0, because AddZone below and Start both address group 0. A
        // failed assertion here keeps the test body from running on null pointers.
        ASSERT_EQ(program->AddGroup(), 0);
        zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        // The buffers get their full size once, here. Start hands their raw addresses to the
        // voice's block cache, so resizing them later would leave the cache with dangling
        // pointers.
        for (auto& b : cacheBuffers)
            b.assign(BSampleBlockCache::kBlockFrames, 0.0f);
    }

    void TearDown() override
    {
        // The voice, program and zone members still hold their old pointers after this, so nothing
        // may render once the teardown has begun.
        samples.clear();
        engine.reset();
        EngineTest::TearDown();
    }

    // The signal written as a WAV file and read back into a resident sample.
    BSample& Load(const Signal& signal, int32_t rate = 44100)
    {
        // The count of samples loaded so far names the file, so a second Load in the same test
        // does not overwrite the first: s0.wav, then s1.wav.
        const std::filesystem::path path = folder.path() / ("s" + std::to_string(samples.size()) + ".wav");
        sample_signals::WriteWav(path, signal, rate);
        return LoadFile(path);
    }

    BSample& LoadFile(const std::filesystem::path& path)
    {
        Signal read;
        int32_t rate = 0;
        sample_signals::ReadWav(path, read, rate);
        // Samples are held by pointer, so the returned reference stays valid when a later load
        // makes the vector grow. Tests keep two or more of them at once.
        samples.push_back(std::make_unique<BSample>(BPath(), BSample::kFileWav));
        BSample& sample = *samples.back();
        // If nothing could be read, the sample is still returned, but without frames or a rate set
        // here.
        if (!read.empty()) {
            sample_signals::FillPlain(sample, read);
            sample.info.sampleRate = rate;
        }
        return sample;
    }

    // A fresh voice of the zone, playing forwards from frame 0.
    void Start(BSample& sample, int8_t quality = 0)
    {
        // Reset comes first so that it does not wipe what is set below. For the same reason tests
        // set the ratio, direction, tune and release only after Start, and select the loop last.
        voice.Reset();
        voice.sample = &sample;
        voice.program = program;
        voice.group = program->GetGroup(0);
        voice.zone = zone;
        voice.quality = quality;
        // The voice refers to the fixture's array and has no loops of its own, so a loop edited
        // after Start is still the one the voice plays. The bad-input cases rely on this.
        voice.loops = loops;
        // The cache looks up the voice's direction through this pointer, so turning the voice
        // round changes what the cache answers.
        voice.blockCache.voice = &voice;
        // Index s * 2 + c gives each of the four pairs its own buffer: s = 1, c = 0 gets buffer 2.
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cacheBuffers[s * 2 + c].data());
    }

    // The source render for `frames` frames in blocks; every sample channel.
    Signal Render(int32_t frames, int32_t block = kSamplerBlock, bool* failed = nullptr)
    {
        // A sample with a channel count of 0 still yields one channel, so callers can read out[0]
        // whatever was loaded.
        const int32_t channels = std::clamp(voice.sample->info.channelCount, 1, 2);
        Signal out(static_cast<size_t>(channels));
        for (int32_t done = 0; done < frames; done += block) {
            // The last block may be short: 1000 frames in blocks of 256 render as 256, 256, 256
            // and 232.
            const int32_t n = std::min(block, frames - done);
            // 9 lies outside every test signal, so a frame the renderer leaves unwritten stands
            // out in the output instead of passing as old sound or silence.
            for (int32_t c = 0; c < channels; ++c)
                std::fill(area->channels[c], area->channels[c] + n, 9.0f);
            // The two null pointers stand where the loop start and loop length modulation go, so
            // loops play where Loop put them. The modulation test calls the renderer itself for
            // that reason.
            const bool ok = engine->GetVoiceRenderer().RenderSamplerVoice(*area, voice, nullptr, nullptr, n);
            // The flag is only ever raised, not cleared, so the caller sets it to false first. The
            // block's output is appended even when it failed.
            if (!ok && failed != nullptr)
                *failed = true;
            // This direct call bypasses the code that renders a whole voice, so the fixture itself
            // marks the voice as started after its first block.
            voice.started = true;
            for (int32_t c = 0; c < channels; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), area->channels[c], area->channels[c] + n);
        }
        return out;
    }

    // Sets only the place and the mode. Tune, count, crossfade and alternating keep their values
    // from the last use, so tests clear the loops between cases or set those fields again through
    // the returned reference.
    BLoop& Loop(int index, int32_t start, int32_t length, int32_t mode = BLoop::kModeUntilEnd)
    {
        BLoop& loop = loops[index];
        // The plain and the live value are set alike, so the loop begins unmodulated.
        loop.liveStart = loop.start = start;
        loop.liveLength = loop.length = length;
        loop.mode = mode;
        return loop;
    }

    testing_support::TempFolder folder;
    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<BRenderThreadArea> area;
    BProgram* program = nullptr;
    BZone* zone = nullptr;
    std::vector<std::unique_ptr<BSample>> samples;
    // Declared before the voice, as are the loops, so they are destroyed after it. The voice holds
    // plain pointers to both.
    std::vector<float> cacheBuffers[4];
    BLoop loops[8];
    BVoice voice;
};

// Share of the spectrum's energy farther than 4 bins from every harmonic of f0.
double OffHarmonicEnergyShare(const std::vector<float>& channel, size_t first, size_t frames, double f0, double rate)
{
    const std::vector<double> x = sample_signals::MagnitudeSpectrum(channel, first, frames);
    // Usually not a whole number: 1321.5 Hz over 16384 frames at 48 kHz gives about 451.07 bins a
    // harmonic. It is therefore kept as a double and multiplied up, so the error does not grow
    // with the harmonic's number.
    const double binsPerHarmonic = f0 * double(frames) / rate;
    double off = 0.0;
    double total = 0.0;
    // Bin 0, the constant part, is left out of both sums.
    for (size_t k = 1; k < x.size(); ++k) {
        const double e = x[k] * x[k];
        total += e;
        // With 451.07 bins a harmonic, bin 453 is 1.9 bins from the nearest and belongs to it,
        // while bin 460 is 8.9 away and counts as off. Bins 1 to 4 round to harmonic 0 and do not
        // count as off.
        const double nearest = std::round(double(k) / binsPerHarmonic) * binsPerHarmonic;
        if (std::fabs(double(k) - nearest) > 4.0)
            off += e;
    }
    // A silent channel gives 0 / 0, which is not a number and so fails the comparisons made with
    // it.
    return off / total;
}

TEST_F(SamplerVoice, ToneOf44kHzAt48kHzPeaksWhereEveryTuneSaysAtEachQuality)
{
    // Sample and engine rates differ, so even untuned the voice steps 44100 / 48000 = 0.91875
    // frames at a time and the rate conversion is tested along with the tunes.
    engine->SetSampleRate(48000.0f);
    // 44 whole periods loop seamlessly; the voice stays in the loop.
    BSample& tone = Load(HarmonicToneSignal(4400));
    // Names the one place that carries the tune in a run. The expected pitch is the same for all
    // four.
    enum TuneSource { kSampleTune, kGroupTune, kZoneTune, kLoopTune };
    for (int8_t quality : {0, 1, 2}) {
        for (TuneSource source : {kSampleTune, kGroupTune, kZoneTune, kLoopTune}) {
            for (int32_t semitones : {-12, -5, 0, 7, 19}) {
                SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " source " << source << " semitones "
                                                << semitones);
                const auto factor = float(std::exp2(semitones / 12.0));
                // The three other tunes go back to 1 in every run. Tunes multiply, so one left
                // over from the run before would shift the peak.
                tone.info.tuneFactor = source == kSampleTune ? factor : 1.0f;
                program->GetGroup(0)->tune = source == kGroupTune ? factor : 1.0f;
                zone->zoneTune = source == kZoneTune ? factor : 1.0f;
                Loop(0, 0, 4400).tune = source == kLoopTune ? factor : 1.0f;
                Start(tone, quality);
                voice.SelectLoop(0, false);
                // Long enough to be past the first wrap (the loop tune applies in the loop).
                const Signal out = Render(32768);
                const double expected = 441.0 * std::exp2(semitones / 12.0);
                // Only the second half is measured. At an octave down the voice steps about 0.459
                // frames, so its first wrap comes near output frame 9578, well before 16384. The
                // tolerance of 0.2 percent is about 3.5 cents, far less than a semitone.
                EXPECT_NEAR(sample_signals::PeakFrequency(out[0], 16384, 16384, 48000.0) / expected, 1.0, 0.002);
                EXPECT_EQ(voice.state, BVoice::kPlaying);
            }
        }
    }
    // The last run left the loop tune at +19 semitones. Without this it would multiply with the
    // group tune set below.
    loops[0].tune = 1.0f;
    tone.info.tuneFactor = 1.0f;

    // +19 semitones: the perfect quality's anti-alias table keeps what the
    // upper harmonics fold into off the harmonics.
    program->GetGroup(0)->tune = float(std::exp2(19 / 12.0));
    // Indexed by quality. The fundamental is now about 1321.5 Hz, so harmonics from the 19th up
    // pass 24 kHz and fold back: the 19th, near 25109 Hz, lands near 22891 Hz, between the 17th
    // and 18th.
    double off[3];
    for (int8_t quality : {0, 1, 2}) {
        Start(tone, quality);
        voice.SelectLoop(0, false);
        const Signal out = Render(32768);
        off[quality] = OffHarmonicEnergyShare(out[0], 16384, 16384, 441.0 * std::exp2(19 / 12.0), 48000.0);
    }
    // The comparison is between qualities and not with a fixed level: quality 2 has to halve the
    // stray energy of quality 0, quality 1 only has to lower it.
    EXPECT_LT(off[2], off[0] * 0.5) << "perfect " << off[2] << " Lagrange " << off[0];
    EXPECT_LT(off[1], off[0]) << "high " << off[1] << " Lagrange " << off[0];
}

TEST_F(SamplerVoice, ReversePlaybackIsTheForwardPlaybackOfTheReversedRecording)
{
    const std::filesystem::path recording = "/usr/share/sounds/alsa/Front_Center.wav";
    if (!std::filesystem::exists(recording))
        GTEST_SKIP() << "alsa-utils' sounds are not installed";
    BSample& original = LoadFile(recording);
    Signal reversed;
    int32_t rate = 0;
    sample_signals::ReadWav(recording, reversed, rate);
    // Only channel 0 is turned round, and only channel 0 is compared below.
    std::reverse(reversed[0].begin(), reversed[0].end());
    BSample& backwards = Load(reversed, rate);
    const auto length = int32_t(original.info.frameCount);
    // With the engine at the recording's rate, a ratio of 1 steps exactly one frame, which the
    // unpitched comparison below needs.
    engine->SetSampleRate(float(rate));

    for (int8_t quality : {0, 1, 2}) {
        for (float ratio : {1.0f, 1.5f}) {
            SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " ratio " << ratio);
            Start(original, quality);
            voice.keyTrackingRatio = ratio;
            voice.direction = -1;
            // 1024 frames more than the sample has, so the voice stops within the render at both
            // ratios and the silence after it is compared too. Blocks of 500 drift against the
            // sample's stored blocks of 512, so their edges meet at changing places.
            const Signal reverse = Render(length + 1024, 500);
            EXPECT_EQ(voice.state, BVoice::kStopped);

            Start(backwards, quality);
            voice.keyTrackingRatio = ratio;
            const Signal forward = Render(length + 1024, 500);
            ASSERT_EQ(reverse[0].size(), forward[0].size());
            // The match has to be exact, with no tolerance: both directions must do the same
            // arithmetic on mirrored frames, including at the ends and the block edges.
            for (size_t i = 0; i < forward[0].size(); ++i)
                ASSERT_EQ(reverse[0][i], forward[0][i]) << "frame " << i;

            if (ratio == 1.0f) {
                // Unpitched, the reverse output is the forward output read backwards.
                Start(original, quality);
                const Signal plain = Render(length, 500);
                // Output frame 0 of the reverse run is the sample's last frame, length - 1.
                for (int32_t i = 0; i < length; ++i)
                    ASSERT_EQ(reverse[0][size_t(i)], plain[0][size_t(length - 1 - i)]) << "frame " << i;
            }
        }
    }
}

TEST_F(SamplerVoice, LoopsWrapMirrorHandOverAndEndAfterRelease)
{
    const Signal ramp = RampSignal(6000);
    const std::vector<float>& s = ramp[0];
    BSample& sample = Load(ramp);
    // The value as a 16-bit file gives it back, so outputs can be compared exactly: -0.25 becomes
    // -8192 / 32768.
    const auto at = [&](int32_t frame) { return float(std::lrint(s[size_t(frame)] * 32768.0f)) / 32768.0f; };

    struct Case {
        const char* name;
        std::function<void(SamplerVoice&)> setUp;
        // The frame of the sample that output frame i plays.
        std::function<int32_t(int32_t)> frameAt;
        int32_t frames;
    };
    const Case cases[] = {
        {"wrap repeats", [](SamplerVoice& t) { t.Loop(0, 1000, 500); },
         [](int32_t i) { return i < 1500 ? i : 1000 + (i - 1500) % 500; }, 5000},
        {"alternating mirrors", [](SamplerVoice& t) { t.Loop(0, 1000, 500).alternating = 1; },
         [](int32_t i) {
             if (i < 1500)
                 return i;
             // One round trip is 1000 frames. Output 1500 plays frame 1499 again, 1999 plays 1000,
             // 2000 plays 1000 again and 2499 plays 1499, so both end frames sound twice at each
             // turn.
             const int32_t k = (i - 1500) % 1000;
             return k < 500 ? 1499 - k : 1000 + (k - 500);
         },
         5000},
        {"count 2 hands over",
         [](SamplerVoice& t) {
             // The count includes the first time through: frames 1000 to 1499 play at outputs 1000
             // to 1499 and again at 1500 to 1999, and then the voice leaves the loop.
             t.Loop(0, 1000, 500).count = 2;
             t.Loop(1, 3000, 200);
         },
         [](int32_t i) {
             if (i < 1500)
                 return i;
             if (i < 2000)
                 return i - 500;
             // Past loop 0 the sample plays straight on, still 500 frames late: output 2000 plays
             // frame 1500 and output 3499 plays frame 2999.
             if (i < 3500)
                 return i - 500;
             // Loop 1 has no count, so it repeats until the render ends: output 3500 plays frame
             // 3000 and output 3700 plays it again.
             return 3000 + (i - 3500) % 200;
         },
         5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loop leaves count and alternating alone, so without this a case would inherit them from
        // the one before.
        for (BLoop& loop : loops)
            loop.Clear();
        c.setUp(*this);
        Start(sample);
        voice.SelectLoop(0, false);
        // With blocks of 300 the first loop end, output 1500, falls on a block edge and the next,
        // output 2000, 200 frames into a block, so both kinds of wrap are covered.
        const Signal out = Render(c.frames, 300);
        for (int32_t i = 0; i < c.frames; ++i)
            ASSERT_EQ(out[0][size_t(i)], at(c.frameAt(i))) << "frame " << i;
        EXPECT_EQ(voice.state, BVoice::kPlaying);
    }

    // Until release: loops while held; released (one pass left, as the
    // release sets it), it finishes the pass and plays on to the end.
    for (BLoop& loop : loops)
        loop.Clear();
    Loop(0, 1000, 500, BLoop::kModeUntilRelease);
    Start(sample);
    voice.SelectLoop(0, false);
    // Ends inside the loop: (3200 - 1500) % 500 = 200, so the next frame to play is 1200.
    const Signal held = Render(3200, 320);
    for (int32_t i = 1500; i < 3200; ++i)
        ASSERT_EQ(held[0][size_t(i)], at(1000 + (i - 1500) % 500)) << "frame " << i;
    voice.released = true;
    voice.loopsLeft = 1;
    const Signal after = Render(6000, 320);
    // 3200 is 200 frames into the third pass: 300 more, then frames 1500 on.
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(after[0][size_t(i)], at(1200 + i)) << "frame " << i;
    // 4500 frames, 1500 to 5999, remain after the loop, so the sound ends at output 4800 of this
    // render.
    for (int32_t i = 300; i < 300 + 4500; ++i)
        ASSERT_EQ(after[0][size_t(i)], at(1500 + i - 300)) << "frame " << i;
    EXPECT_EQ(voice.state, BVoice::kStopped);
    // Render fills each block with 9 beforehand, so zeros here show that the renderer writes
    // silence even after the voice has stopped.
    for (size_t i = 4800; i < after[0].size(); ++i)
        ASSERT_EQ(after[0][i], 0.0f) << "frame " << i;
}

TEST_F(SamplerVoice, PitchedLoopsInterpolateAcrossTheSeamWithFramesFromTheLoopStart)
{
    const Signal ramp = RampSignal(3000);
    BSample& sample = Load(ramp);
    // The sample as the loop plays it: up to the loop end, then the loop again and again.
    std::vector<float> unrolled;
    for (int32_t f = 0; f < 1500; ++f)
        unrolled.push_back(float(std::lrint(ramp[0][size_t(f)] * 32768.0f)) / 32768.0f);
    // Entry 1500 copies entry 1000, entry 1999 copies 1499 and entry 2000 copies 1000 again. 20000
    // entries are enough, as the fastest ratio reaches 6000 * 2.5 = 15000.
    while (unrolled.size() < 20000)
        unrolled.push_back(unrolled[1000 + (unrolled.size() - 1500) % 500]);
    for (float ratio : {1.25f, 0.7f, 2.5f}) {
        SCOPED_TRACE(ratio);
        for (BLoop& loop : loops)
            loop.Clear();
        Loop(0, 1000, 500);
        Start(sample);
        voice.keyTrackingRatio = ratio;
        voice.SelectLoop(0, false);
        const Signal out = Render(6000, 300);
        // Each expected position is computed afresh as i * ratio, so drift in the renderer's own
        // stepping would show. At ratio 0.7, output 2142 stands at 1499.4, between frame 1499 and
        // the loop's first frame, 1000.
        for (int32_t i = 1; i < 6000; ++i)
            ASSERT_NEAR(out[0][size_t(i)], sample_signals::LagrangeAt(unrolled, double(i) * ratio), 2e-6) << "frame " << i;
    }
}

TEST_F(SamplerVoice, ModulatedLoopsMoveAndStayInsideTheSample)
{
    const Signal ramp = RampSignal(6000);
    BSample& sample = Load(ramp);
    const auto at = [&](int32_t frame) { return float(std::lrint(ramp[0][size_t(frame)] * 32768.0f)) / 32768.0f; };
    struct Case {
        const char* name;
        int32_t start, length;
        float startShift, lengthShift; // in frames, as fractions of the sample length
        int32_t loopStart, loopEnd;    // what plays
    };
    // The expected ends follow from start, shift and length. 1000 - 2000 falls below 0, so the
    // loop is 0 to 500. 5000 + 800 + 500 = 6300 passes the end, so the modulated loop moves back
    // to 5500. The unmodulated loop at 5800 also reaches 6300 but keeps its start and is cut to
    // 200 frames.
    const Case cases[] = {
        {"moved right", 1000, 500, 100, 0, 1100, 1600},
        {"lengthened", 1000, 500, 0, 50, 1000, 1550},
        {"below 0: shifted right, length kept", 1000, 500, -2000, 0, 0, 500},
        {"moved past the end: shifted left", 5000, 500, 800, 0, 5500, 6000},
        {"longer than the sample's rest: held at its end", 5800, 500, 0, 0, 5800, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (BLoop& loop : loops)
            loop.Clear();
        Loop(0, c.start, c.length);
        Start(sample);
        voice.SelectLoop(0, false);
        // Modulation is a share of the sample length: 100 frames are 100 / 6000. The same value
        // fills the whole control buffer, so the loop stands still while it plays.
        std::vector<float> startMod(BRenderThreadArea::kControlValues, c.startShift / 6000.0f);
        std::vector<float> lengthMod(BRenderThreadArea::kControlValues, c.lengthShift / 6000.0f);
        std::vector<float> out;
        // 9 * 1024 = 9216 output frames, enough for loops that end at frame 6000 to wrap as well.
        for (int32_t block = 0; block < 9; ++block) {
            ASSERT_TRUE(engine->GetVoiceRenderer().RenderSamplerVoice(*area, voice, startMod.data(), lengthMod.data(),
                                                                      1024));
            voice.started = true;
            out.insert(out.end(), area->channels[0], area->channels[0] + 1024);
        }
        const int32_t length = c.loopEnd - c.loopStart;
        for (int32_t i = 0; i < int32_t(out.size()); ++i) {
            // Up to the loop end the voice plays from frame 0 whatever the loop start is. With the
            // loop 0 to 500, output 500 is the first to play frame 0 again.
            const int32_t frame = i < c.loopEnd ? i : c.loopStart + (i - c.loopEnd) % length;
            ASSERT_EQ(out[size_t(i)], at(frame)) << "frame " << i;
        }
    }
}

TEST_F(SamplerVoice, CrossfadedSeamStepsNoMoreThanTheLoopBody)
{
    // Loop ends a quarter period apart: unfaded, the seam jumps by the level.
    BSample& sample = Load(SineSignal(8000, 100.0));
    for (int8_t quality : {0, 2}) {
        for (float ratio : {1.0f, 1.25f}) {
            SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " ratio " << ratio);
            double steps[2] = {};
            for (int32_t crossfade : {0, 200}) {
                // 525 frames are 5 and a quarter periods: the sine is near 0.5 at the loop end and
                // 0 at its start. The crossfade is set in every run, so the 0 also clears the 200
                // of the run before.
                Loop(0, 1000, 525).liveXfadeLength = crossfade;
                Start(sample, quality);
                voice.keyTrackingRatio = ratio;
                voice.SelectLoop(0, false);
                const Signal out = Render(6000);
                double body = 0.0;
                double largest = 0.0;
                // Past the onset, whose filtered start rings at the high qualities.
                for (size_t i = 50; i < out[0].size(); ++i) {
                    const double step = std::fabs(double(out[0][i]) - out[0][i - 1]);
                    largest = std::max(largest, step);
                    // The yardstick comes from the plain sine before the loop: sample frames below
                    // 750, which are outputs below 600 at ratio 1.25. The seam cannot enter into
                    // it.
                    if (i > 50 && i < size_t(750 / ratio))
                        body = std::max(body, step);
                }
                // As a multiple of the body's largest step, the result does not depend on pitch.
                // At ratio 1 that step is about 0.031, so an unfaded jump of about 0.5 is some 16
                // times as large.
                steps[crossfade > 0 ? 1 : 0] = largest / body;
                EXPECT_EQ(voice.state, BVoice::kPlaying);
            }
            EXPECT_GT(steps[0], 5.0) << "the unfaded seam jumps";
            EXPECT_LE(steps[1], 1.0 + 1e-3) << "the crossfaded seam stays within the body's steps";
        }
    }
}

TEST_F(SamplerVoice, AStreamedRecordingRendersAsItDoesHeldInMemory)
{
    // Streamed with its preload holding every block: the silent read-ahead
    // copy runs ahead each block and must leave the voice as it was.
    const std::filesystem::path recording = "/usr/share/sounds/alsa/Front_Center.wav";
    if (!std::filesystem::exists(recording))
        GTEST_SKIP() << "alsa-utils' sounds are not installed";
    BSample& memory = LoadFile(recording);
    BSample& streamed = LoadFile(recording);
    const auto length = int32_t(streamed.info.frameCount);
    // This and the resident block count are all that sets the two samples apart, as both hold the
    // same recording.
    streamed.info.readAheadSize = 8 * 512 * 2;
    // Rounded up so that a part-filled last block counts: 1000 frames need 2 blocks.
    streamed.residentBlocks = (length + 511) / 512;
    engine->SetSampleRate(float(memory.info.sampleRate));
    for (int8_t quality : {0, 2}) {
        for (int32_t direction : {1, -1}) {
            for (bool looping : {false, true}) {
                SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " direction " << direction
                                                << (looping ? " looping" : ""));
                for (BLoop& loop : loops)
                    loop.Clear();
                if (looping) {
                    // Forwards, the first render covers 20000 * 1.3 = 26000 frames, so the release
                    // below finds the voice inside this loop, before its end at 29000. The
                    // crossfade and the hand-over to loop 1 then follow in the second render.
                    Loop(0, 20000, 9000, BLoop::kModeUntilRelease).liveXfadeLength = 1000;
                    Loop(1, 40000, 3000).alternating = 1;
                    loops[1].count = 3;
                }
                Signal out[2];
                BSample* played[2] = {&memory, &streamed};
                for (int k = 0; k < 2; ++k) {
                    Start(*played[k], quality);
                    voice.direction = direction;
                    voice.keyTrackingRatio = 1.3f;
                    voice.SelectLoop(0, false);
                    out[k] = Render(20000, 512);
                    if (k == 1) {
                        // Without this check the equality below could hold merely because no
                        // read-ahead took place.
                        EXPECT_GT(voice.readAheadAdvanced, voice.playAdvanced) << "the copy runs ahead";
                    }
                    // Release is set by hand between two blocks, at the same output frame for both
                    // samples, so that their outputs stay comparable.
                    voice.released = true;
                    voice.loopsLeft = 1;
                    const Signal rest = Render(length, 512);
                    out[k][0].insert(out[k][0].end(), rest[0].begin(), rest[0].end());
                }
                ASSERT_EQ(out[0][0].size(), out[1][0].size());
                for (size_t i = 0; i < out[0][0].size(); ++i)
                    ASSERT_EQ(out[1][0][i], out[0][0][i]) << "frame " << i;
            }
        }
    }
}

TEST_F(SamplerVoice, BadInputPlaysSilenceOrTheSampleAndNeverRunsAway)
{
    // setUp runs after Start, so a case can change the voice as well as the loops. ends says
    // whether the voice has to have stopped after 8192 output frames.
    struct Case {
        const char* name;
        int64_t frames;
        std::function<void(SamplerVoice&)> setUp;
        bool ends;
    };
    // Bad loops part in two: those with no usable length are refused and the sample ends, while
    // overlong or misplaced ones are fitted into the sample and keep playing. The voice whose
    // ratio is not a number must still be playing at the end, though its sample has only 4000
    // frames and no loop.
    const Case cases[] = {
        {"one frame", 1, [](SamplerVoice&) {}, true},
        {"three frames", 3, [](SamplerVoice&) {}, true},
        // A loop needs 4 frames: this one is refused and the sample ends.
        {"three frames looped", 3, [](SamplerVoice& t) { t.Loop(0, 0, 3); }, true},
        {"loop of length 0", 4000, [](SamplerVoice& t) { t.Loop(0, 1000, 0); }, true},
        {"loop of negative length", 4000, [](SamplerVoice& t) { t.Loop(0, 1000, -300); }, true},
        {"alternating loop of negative length", 4000,
         [](SamplerVoice& t) { t.Loop(0, 1000, -300).alternating = 1; }, true},
        {"overlong loop", 4000, [](SamplerVoice& t) { t.Loop(0, 1000, 1 << 30); }, false},
        {"overlong alternating loop", 4000, [](SamplerVoice& t) { t.Loop(0, 3990, 1 << 30).alternating = 1; }, false},
        {"loop past the end", 4000, [](SamplerVoice& t) { t.Loop(0, 1 << 30, 100); }, false},
        {"start past the end", 4000, [](SamplerVoice& t) { t.voice.position = 1 << 30; }, true},
        {"ratio beyond the sinc scratch", 40000,
         [](SamplerVoice& t) {
             // The tunes multiply to 65536 * 64 = 4194304 frames a step, so the first step already
             // passes the end of the 40000 frames.
             t.voice.quality = 2;
             t.voice.eventTune = 65536.0f;
             t.voice.keyTrackingRatio = 64.0f;
         },
         true},
        {"ratio not a number", 4000, [](SamplerVoice& t) { t.voice.eventTune = std::nanf(""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (BLoop& loop : loops)
            loop.Clear();
        BSample& sample = Load(SineSignal(c.frames, 50.0));
        Start(sample, 1);
        c.setUp(*this);
        // Comes after setUp, so that the choice is made on the case's loop.
        voice.SelectLoop(0, false);
        bool failed = false;
        const Signal out = Render(8192, 512, &failed);
        EXPECT_FALSE(failed);
        // The sine's level is 0.5, and the rest up to 0.6 leaves room for overshoot from the
        // interpolation. Frames left at Render's fill of 9 fail here too.
        for (float v : out[0])
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.6f) << v;
        // Compares two truth values, so a voice that stops too early fails just as one that runs
        // on.
        EXPECT_EQ(voice.state == BVoice::kStopped, c.ends);
    }
}

TEST_F(SamplerVoice, ABlockThatCannotBeReadMidVoiceSilencesTheVoiceAndEndsIt)
{
    // A streamed sample whose blocks past the preload never arrive.
    BSample& sample = Load(SineSignal(20000, 50.0));
    sample.info.readAheadSize = 4 * 512 * 2;
    sample.residentStart = 0;
    // Frames 0 to 2047 are in memory, while the sample claims 20000.
    sample.residentBlocks = 4;
    BProgram& p = *program;
    p.outputChannelCount = 1;
    Start(sample);
    // RenderLoneVoice goes on from the source render to an output, so the voice needs a
    // destination and its place in the engine, which Start does not set.
    voice.destinationChannels = 1;
    voice.groupIndex = 0;
    voice.instrumentIndex.store(0);
    // Called for its effect: it clears failures counted earlier, so the check below sees those of
    // this voice alone.
    engine->GetVoiceRenderFailures(true);
    std::vector<float> destination(512);
    float* pointers[1] = {destination.data()};
    int32_t block = 0;
    // The limit of 8 ends the test when the voice does not retire. The count rises after each
    // render, so a failure in the fifth leaves block at 5.
    for (; block < 8 && !voice.retire; ++block)
        engine->GetVoiceRenderer().RenderLoneVoice(*area, 1, 1, pointers, voice, 512, BVoiceWrite::kReplace);
    // Four blocks of 512 frames play; the fifth cannot be read.
    EXPECT_EQ(block, 5);
    EXPECT_TRUE(voice.retire);
    EXPECT_EQ(engine->GetVoiceRenderFailures(true), 1u);
    // The buffer held the fourth block's sine before the failing call, so zeros mean silence was
    // written over it.
    for (float v : destination)
        ASSERT_EQ(v, 0.0f);
}

// The playback helpers' cases, one table each.
TEST(PlaybackHelpers, LoopWindowsMapPositionsAsTheirFlagsSay)
{
    struct Case {
        int32_t start, end;
        uint8_t flags;
        bool reflect;
        int32_t position, expected;
    };
    // Flag 2 maps positions past the end and flag 1 those before the start; the others stay as
    // they are. Wrapping adds or takes off whole lengths: 4100 - 3 * 1000 = 1100. Reflecting
    // mirrors at the bounds: 2300 becomes 2 * 2000 - 2300 = 1700, and 7300 first loses three round
    // trips of 2000 to give 1300.
    const Case cases[] = {
        {1000, 2000, 2, false, 2300, 1300},
        {1000, 2000, 2, false, 4100, 1100},
        {1000, 2000, 2, false, 950, 950},
        {1000, 2000, 1, false, 950, 1950},
        {1000, 2000, 1, false, -2000, 1000},
        {1000, 2000, 3, true, 2300, 1700},
        {1000, 2000, 3, true, 900, 1100},
        {1000, 2000, 3, true, 7300, 1300},
        {1000, 2000, 3, true, -5300, 1300},
        {1000, 2000, 2, true, 900, 900},
        {1000, 2000, 1, true, 2300, 2300},
        {1000, 1000, 3, false, 5000, 5000},
        // Inverted windows map every position to itself rather than looping forever.
        {2000, 1000, 3, false, 2300, 2300},
        {2000, 1000, 3, true, 2300, 2300},
        {2000, 1000, 3, true, 500, 500},
    };
    for (const Case& c : cases) {
        BLoopWindow window;
        window.start = c.start;
        window.end = c.end;
        window.wrapFlags = c.flags;
        window.reflect = c.reflect ? 1 : 0;
        EXPECT_EQ(window.WrapPosition(c.position), c.expected)
            << c.start << ".." << c.end << " flags " << int(c.flags) << " reflect " << c.reflect << " at " << c.position;
    }
}

TEST(PlaybackHelpers, SkippingStopsAtTheEndAndCountsWhatIsLeft)
{
    struct Case {
        int32_t index;
        float fraction, rate;
        int32_t count, end, left;
        double position;
    };
    // From 990 at 1.5 a step, 7 steps reach 1000.5, the first position past the end, so 100 - 7 =
    // 93 are left. A start already at the end takes no step, and a rate of 0 uses up the whole
    // count without moving.
    const Case cases[] = {
        {990, 0.0f, 1.5f, 100, 1000, 93, 1000.5},
        {0, 0.5f, 2.0f, 10, 1000, 0, 20.5},
        {999, 0.0f, 1.0f, 5, 1000, 4, 1000.0},
        {1000, 0.0f, 1.0f, 5, 1000, 5, 1000.0},
        {10, 0.25f, 0.0f, 8, 1000, 0, 10.25},
    };
    for (const Case& c : cases) {
        BResamplePosition position = BResamplePosition::At(c.index, c.fraction);
        EXPECT_EQ(SkipFrames(position, c.rate, c.count, c.end), c.left) << c.index << " rate " << c.rate;
        // Starts and rates are whole numbers, halves or quarters, which binary holds exactly, so
        // the position can be compared without a tolerance.
        EXPECT_DOUBLE_EQ(position.Value(), c.position) << c.index << " rate " << c.rate;
    }
}

TEST(PlaybackHelpers, ResamplersAgreeWithTheLagrangeFormulaInEveryForm)
{
    std::vector<float> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(std::sin(0.37 * double(i)) + 0.1 * double(i % 7));
    // The variable-rate calls get rate / 1.25 together with this factor, so their product is the
    // same rate as in the other forms.
    const std::vector<float> factors(200, 1.25f);
    for (float rate : {0.3f, 1.0f, 1.7f, 2.5f}) {
        SCOPED_TRACE(rate);
        BResamplePosition vector = BResamplePosition::At(5, 0.4f);
        std::vector<float> out(200);
        // 197 is odd, so a run done in chunks has a remainder to finish. Even at rate 2.5 the last
        // output stands at 5.4 + 196 * 2.5 = 495.4, so the count ends the run and not the end at
        // 590.
        const int32_t n = ResampleMono(data.data(), vector, rate, out.data(), 197, 590);
        BResamplePosition single = BResamplePosition::At(5, 0.4f);
        BResamplePosition variable = BResamplePosition::At(5, 0.4f);
        std::vector<float> quadIn(4 * data.size());
        // Each of the four interleaved channels is scaled by its own number, 1 to 4, so swapped
        // channels would show.
        for (size_t i = 0; i < data.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                quadIn[4 * i + c] = data[i] * float(c + 1);
        std::vector<float> quadOut(4 * 200);
        BResamplePosition quad = BResamplePosition::At(5, 0.4f);
        EXPECT_EQ(ResampleQuad(quadIn.data(), quad, rate, quadOut.data(), 197, 590), n);
        std::vector<float> varOut(200);
        const int32_t m = ResampleMonoVarRate(data.data(), variable, rate / 1.25f, factors.data(), varOut.data(), 197, 590);
        for (int32_t i = 0; i < n; ++i) {
            // Read before the step form below, which moves the position on as it returns its
            // sample.
            const double at = single.Value();
            ASSERT_NEAR(out[size_t(i)], sample_signals::LagrangeAt(data, at), 1e-5) << i;
            ASSERT_EQ(out[size_t(i)], ResampleMonoStep(data.data(), single, rate)) << i;
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(quadOut[4 * size_t(i) + c], out[size_t(i)] * float(c + 1), 1e-6 * double(c + 1)) << i;
        }
        // Positions have to agree to the last bit, since a voice rendered block by block carries
        // them from one run to the next.
        EXPECT_EQ(vector.index, single.index);
        EXPECT_EQ(vector.fraction, single.fraction);
        EXPECT_EQ(quad.index, single.index);
        // Has to stop the test on a mismatch, because the loop below reads n entries of varOut.
        ASSERT_EQ(m, n);
        BResamplePosition varStep = BResamplePosition::At(5, 0.4f);
        for (int32_t i = 0; i < n; ++i) {
            // Only near equality here, as rate / 1.25 * 1.25 may round differently from rate.
            // Against its own step form the variable-rate run has to match exactly.
            ASSERT_NEAR(varOut[size_t(i)], out[size_t(i)], 1e-5) << i;
            ASSERT_EQ(varOut[size_t(i)], ResampleMonoVarRateStep(data.data(), varStep, rate / 1.25f, 1.25f)) << i;
        }
        EXPECT_EQ(varStep.Fixed(), variable.Fixed());
    }
}

// A run stops at the first output whose index reaches the end, also when the
// position lands on the end exactly or the stop falls inside a chunk.
TEST(PlaybackHelpers, ResamplerRunsStopWhereTheStepFormStops)
{
    std::vector<float> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(std::cos(0.21 * double(i)));
    struct Case {
        float rate;
        float fraction;
        int32_t end;
    };
    // 5 + 64 * 1.5 = 101 and 5 + 64 * 3 = 197 land on the end exactly after 64 outputs, 5.5 at
    // rate 1 gives a single output before 6, and rate 0 does not move, so there the count of 200
    // ends the run.
    const Case cases[] = {{1.0f, 0.0f, 40}, {1.0f, 0.5f, 6}, {0.3f, 0.4f, 41}, {1.5f, 0.0f, 101},
                          {2.5f, 0.75f, 300}, {3.0f, 0.0f, 197}, {0.0f, 0.25f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " end " << c.end);
        BResamplePosition run = BResamplePosition::At(5, c.fraction);
        std::vector<float> out(200, -9.0f);
        const int32_t n = ResampleMono(data.data(), run, c.rate, out.data(), 200, c.end);
        BResamplePosition single = BResamplePosition::At(5, c.fraction);
        int32_t expected = 0;
        // The step form knows no end, so the loop checks the index before each step: an output is
        // made only while its own index is below the end.
        for (; expected < 200 && single.index < c.end; ++expected)
            ASSERT_EQ(out[size_t(expected)], ResampleMonoStep(data.data(), single, c.rate)) << expected;
        EXPECT_EQ(n, expected);
        EXPECT_EQ(run.Fixed(), single.Fixed());
        // The filler has to survive from n on: a run may not write past the count it returns.
        for (size_t i = size_t(n); i < out.size(); ++i)
            ASSERT_EQ(out[i], -9.0f) << i;
    }
}

TEST_F(SamplerVoice, CacheLookupsMirrorABackwardVoice)
{
    BSample& sample = Load(RampSignal(1000));
    Start(sample);
    voice.direction = -1;
    BSampleBlockCache& cache = voice.blockCache;
    // Chosen by hand so that the read below fills slot 0 and slot 1 stays empty for the lookups.
    cache.currentSlot = 0;
    ASSERT_TRUE(sample.ReadBlock(area.get(), 0, cache));
    // Play position 0 is frame 999, in block 1.
    EXPECT_EQ(cache.slotFirstFrame[0], 512);
    EXPECT_EQ(cache.FindSlot(0), 0);
    EXPECT_EQ(cache.OffsetInSlot(0, 0), 24); // frames 1023 .. 1000 of the stored block lie past the end
    // Play positions 0 to 487 are frames 999 down to 512. Position 488 would be frame 511, in
    // block 0, which has not been read.
    EXPECT_EQ(cache.FramesLeft(0, 0), 488);
    EXPECT_EQ(cache.FindSlot(488), -1);
    EXPECT_EQ(cache.FramesLeft(488, 0), 0);
    EXPECT_EQ(cache.OffsetInSlot(0, 1), -1);
    voice.direction = 1;
    EXPECT_EQ(cache.FindSlot(0), -1) << "a slot answers only for its own direction";
    // Frame 600 is in the block that was read, but the slot was filled for a backward voice, so it
    // has nothing to give a forward one.
    EXPECT_EQ(cache.FramesLeft(600, 0), 0);
}

TEST_F(SamplerVoice, NearUnityRatioReadsFramesUnchanged)
{
    const Signal ramp = RampSignal(3000);
    BSample& sample = Load(ramp);
    Start(sample, 2);
    // Over 2000 frames this ratio would drift by 0.1 frame, enough to change an interpolated ramp.
    // Exact equality therefore shows that the voice plays it as a ratio of 1, even at quality 2.
    voice.keyTrackingRatio = 1.00005f;
    const Signal out = Render(2000);
    for (int32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(out[0][size_t(i)], float(std::lrint(ramp[0][size_t(i)] * 32768.0f)) / 32768.0f) << i;
}

} // namespace
