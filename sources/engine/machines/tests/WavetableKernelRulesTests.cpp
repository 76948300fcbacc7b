// The rules every wavetable block kernel follows: the ramps' lengths, snaps
// and settle values, the table of instances against the sets' member lists,
// the 32-frame grid, the fan-out to the sample's channels, the control clamp,
// the note start, the equivalences between variants and paths, the edges of
// the phase and level choice, and input no kernel may trust.

#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableFormModes.h"
#include "engine/machines/WavetableKernels.h"
#include "engine/machines/WavetableLeafTick.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

using wavetable::WavetableKernelTraits;

constexpr float kWkrNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kWkrInf = std::numeric_limits<float>::infinity();

// A voice's machine on a table set with 32 channel buffers of `frames`,
// each filled with a mark the kernels must not leave in what they write.
struct WkrRig {
    explicit WkrRig(const WavetableMips& mips, float rate = 48000.0f, int32_t frames = 2048)
    {
        machine.SetValue(rate);
        machine.wavetableData = &mips;
        voice.sample = &sample;
        sample.info.channelCount = 1;
        for (size_t c = 0; c < channels.size(); ++c) {
            channels[c].assign(size_t(frames), 7.0f);
            outputs[c] = channels[c].data();
        }
    }

    void Start(float hz)
    {
        machine.StartNote(0.0);
        machine.SetFrequency(hz);
        rendered = 0;
    }

    // One call of `frames` straight into the kernel of `variant`.
    void Kernel(uint32_t variant, int32_t frames, const float* pitch)
    {
        const WavetableKernel k = machine.family != 0
                                      ? InharmonicFamilyKernel(machine.formMode, machine.quality, variant)
                                      : PlainFamilyKernel(machine.formMode, machine.quality, variant);
        k(machine, voice, outputs.data(), frames, pitch);
    }

    // One call of `frames`, placed in the voice's control periods after the
    // frames rendered since the start, as the voice render places it.
    std::vector<float> Render(int32_t frames, const float* pitch = nullptr)
    {
        int32_t n = frames;
        machine.SetControlPhase(rendered % 32);
        rendered += std::max(frames, 0);
        machine.Render(voice, outputs.data(), n, pitch);
        return {channels[0].begin(), channels[0].begin() + frames};
    }

    BWavetableMachine machine;
    int32_t rendered = 0;
    BSample sample{BPath(), BSample::kFileWav};
    BVoice voice;
    std::array<std::vector<float>, 32> channels;
    std::array<float*, 32> outputs{};
};

// Two pages, the second unreadable: a buffer of n floats placed to end at
// the boundary faults on the first read past its end, and the guard itself
// stands for a buffer the kernel must not read at all.
struct WkrGuardPages {
    WkrGuardPages()
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        memory = static_cast<unsigned char*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(memory + page, page, PROT_NONE);
    }
    ~WkrGuardPages() { munmap(memory, 2 * page); }

    const float* Guard() const { return reinterpret_cast<const float*>(memory + page); }
    // `values` copied so that their last one ends the readable page.
    const float* Ending(const std::vector<float>& values, size_t slot = 0)
    {
        float* end = reinterpret_cast<float*>(memory + page) - slot * 64;
        float* first = end - values.size();
        std::memcpy(first, values.data(), values.size() * sizeof(float));
        return first;
    }

    size_t page = 0;
    unsigned char* memory = nullptr;
};

bool WkrSameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool WkrSameRamp(const WavetableRamp& a, const WavetableRamp& b)
{
    return std::memcmp(a.current, b.current, sizeof a.current) == 0 &&
           std::memcmp(a.increment, b.increment, sizeof a.increment) == 0 &&
           std::memcmp(a.target, b.target, sizeof a.target) == 0 && a.pending == b.pending && a.active == b.active &&
           a.remaining == b.remaining && a.chunks == b.chunks && a.stepScale == b.stepScale && a.state == b.state;
}

bool WkrSameOsc(const WavetableOscState& a, const WavetableOscState& b)
{
    return std::bit_cast<uint32_t>(a.phase) == std::bit_cast<uint32_t>(b.phase) && a.increment == b.increment &&
           a.levelBlend == b.levelBlend && a.lowerLevel == b.lowerLevel && a.upperLevel == b.upperLevel &&
           std::bit_cast<uint32_t>(a.secondPhase) == std::bit_cast<uint32_t>(b.secondPhase);
}

// A table of four frames, each a saw of its own gain, so the position is heard.
std::unique_ptr<WavetableMips> WkrFrames()
{
    return wavetable_test::MakeMips(
        4, [](int32_t f) { return wavetable_test::SawShape(0.2f + 0.2f * float(f)); },
        [](int32_t f) { return wavetable_test::SawShape(0.2f + 0.2f * float(f), true); });
}

// --- Ramps -----------------------------------------------------------------

// Lengths per rate (and 1/1 for rates no oscillator can run at); the slow
// ramp's line from 440 Hz at 48 kHz, landing exactly at the 30th update;
// calls of 48 frames land it where calls of 32 do; the snap thresholds at
// lengths 30 and 1; the count going on below 0 and wrapping at rest.
TEST(WavetableRampTable, LengthsSnapsAndSettleValues)
{
    struct Length {
        float rate;
        int32_t slow;
        int32_t fast;
    };
    for (const Length c : {Length{22050, 14, 1}, Length{44100, 28, 1}, Length{48000, 30, 2}, Length{88200, 55, 3},
                           Length{96000, 60, 3}, Length{192000, 120, 6}, Length{0, 1, 1}, Length{-48000, 1, 1},
                           Length{kWkrNan, 1, 1}, Length{-kWkrInf, 1, 1}}) {
        SCOPED_TRACE(c.rate);
        BWavetableMachine machine;
        EXPECT_EQ(machine.slowRamp.chunks, 0);
        machine.SetValue(c.rate);
        EXPECT_EQ(machine.slowRamp.chunks, c.slow);
        EXPECT_EQ(machine.fastRamp.chunks, c.fast);
        EXPECT_EQ(machine.slowRamp.stepScale, 1.0f / float(32 * c.slow));
        EXPECT_EQ(machine.fastRamp.stepScale, 1.0f / float(32 * c.fast));
    }

    struct Line {
        float to;
        float step;
        float settling;
    };
    for (const Line line : {Line{660.0f, 0.22916667f, 660.00995f}, Line{880.0f, 0.45833334f, 879.98529f}}) {
        WavetableRamp ramp;
        ramp.SetLength(48000.0f, kWavetableSlowRampChunks);
        ramp.SetImmediate(WavetableRamp::kFrequency, 440.0f);
        ramp.SetTarget(WavetableRamp::kFrequency, line.to);
        for (int32_t i = 0; i <= 1000; ++i) {
            const float seen = ramp.current[WavetableRamp::kFrequency];
            if (i == 960) {
                EXPECT_NEAR(seen, line.settling, 2e-5f) << line.to;
            }
            if (i > 960) {
                ASSERT_EQ(seen, line.to) << i;
            }
            if (i % 32 == 0)
                ramp.Step();
            if (i == 0) {
                EXPECT_EQ(ramp.increment[WavetableRamp::kFrequency], line.step);
            }
            ramp.Advance();
        }
    }

    // Calls of 48 frames through the kernel against calls of 32: the updates
    // fall every 32 frames across the calls, so the ramps agree wherever
    // both have rendered as much, and both land at the 30th update.
    const auto mips = WkrFrames();
    WkrRig by48(*mips);
    WkrRig by32(*mips);
    for (WkrRig* rig : {&by48, &by32}) {
        rig->Start(440.0f);
        rig->machine.slowRamp.SetTarget(WavetableRamp::kForm, 1.0f);
    }
    for (int32_t done = 0; done < 1056; done += 96) {
        by48.Render(48);
        by48.Render(48);
        for (int32_t k = 0; k < 3; ++k)
            by32.Render(32);
        ASSERT_TRUE(WkrSameRamp(by48.machine.slowRamp, by32.machine.slowRamp)) << done + 96;
        EXPECT_EQ(by48.machine.slowRamp.active, done + 96 <= 960) << done + 96;
    }
    EXPECT_EQ(by48.machine.slowRamp.current[WavetableRamp::kForm], 1.0f);

    struct Snap {
        float rate;
        float chunksPerHz;
        float distance;
        bool snaps;
    };
    for (const Snap s : {Snap{48000.0f, kWavetableSlowRampChunks, 3.0e-5f, true},
                         Snap{48000.0f, kWavetableSlowRampChunks, 3.1e-5f, false},
                         Snap{44100.0f, kWavetableFastRampChunks, 1.0e-6f, true},
                         Snap{44100.0f, kWavetableFastRampChunks, 1.05e-6f, false}}) {
        SCOPED_TRACE(testing::Message() << s.distance << " at " << s.rate);
        WavetableRamp r;
        r.SetLength(s.rate, s.chunksPerHz);
        r.remaining = -3;
        r.SetTarget(WavetableRamp::kPosition, s.distance);
        EXPECT_EQ(r.state, WavetableRamp::kTargetSet);
        r.Step();
        EXPECT_EQ(r.current[0] == s.distance, s.snaps);
        EXPECT_EQ(r.increment[0] == 0.0f, s.snaps);
        // A snap leaves the count where it was; a ramp starts it afresh.
        EXPECT_EQ(r.remaining, s.snaps ? -3 : r.chunks);
        EXPECT_EQ(r.state, s.snaps ? WavetableRamp::kArrived : WavetableRamp::kStarted);
    }

    // State codes through one ramp of two updates, then the count at rest.
    WavetableRamp r;
    r.SetLength(3200.0f, kWavetableSlowRampChunks);
    ASSERT_EQ(r.chunks, 2);
    r.SetTarget(WavetableRamp::kForm, 1.0f);
    r.Step();
    EXPECT_EQ(r.state, WavetableRamp::kStarted);
    EXPECT_TRUE(r.active);
    r.Step();
    EXPECT_EQ(r.state, WavetableRamp::kRunning);
    r.Step();
    EXPECT_EQ(r.state, WavetableRamp::kArrived);
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.current[1], 1.0f);
    r.Step();
    EXPECT_EQ(r.state, WavetableRamp::kIdle);
    EXPECT_EQ(r.remaining, -1);
    r.Step();
    EXPECT_EQ(r.remaining, -2);
    r.remaining = INT32_MIN;
    r.Step();
    EXPECT_EQ(r.remaining, INT32_MAX);
    EXPECT_EQ(r.current[1], 1.0f);
}

// --- Selection --------------------------------------------------------------

// The sixteen sets as the sets' own descriptions list them: the buffers each
// reads (and so the lanes it takes from the fast ramp) and whether the pitch
// factors scale the frequency.
struct WkrSetRow {
    uint32_t variant;
    bool form;
    bool inharmonic;
    bool position;
    bool pitch;
};
constexpr WkrSetRow kWkrSets[16] = {
    {0, false, false, false, false}, // the unmodulated kernel
    {1, false, false, false, true},  // kernel set 1
    {2, true, false, false, false},  // the form-fed set
    {3, true, false, false, true},   // kernel set 3
    {4, false, true, false, false},  // kernel set 4
    {5, false, true, false, true},   // variant 5
    {6, true, true, false, false},   // variant 6
    {7, true, true, false, true},    // variant 7
    {8, false, false, true, false},  // variant 8
    {9, false, false, true, true},   // variant 9
    {10, true, false, true, false},  // position and form modulation
    {11, true, false, true, true},   // ramped kernel 11
    {12, false, true, true, false},  // ramped kernel 12
    {13, false, true, true, true},   // ramped kernel 13
    {14, true, true, true, false},   // control-rate kernel
    {15, true, true, true, true},    // control-rate kernel with factors
};

// The members that do the plain tick themselves, set by set: the plain
// family's "Linear" at "Medium", "High" and "Best"; every other member of
// every set calls its key's tick, the plain "Linear" "Lo-Fi" among them.
struct WkrInlineRow {
    uint32_t variant;
    int32_t family;
    int32_t mode;
    int32_t quality;
};
std::vector<WkrInlineRow> WkrInlineMembers()
{
    std::vector<WkrInlineRow> rows;
    for (const uint32_t v : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 0u, 11u, 12u, 13u, 14u, 15u, 2u})
        for (const int32_t q : {1, 2, 3})
            rows.push_back({v, 0, wavetable::kLinear, q});
    return rows;
}

TEST(WavetableKernelSelection, TheTableHoldsExactlyTheMembersTheSetsList)
{
    std::set<std::array<int32_t, 4>> inlineTyped;
    for (const WkrInlineRow& r : WkrInlineMembers())
        inlineTyped.insert({int32_t(r.variant), r.family, r.mode, r.quality});
    ASSERT_EQ(inlineTyped.size(), 48u);

    std::set<WavetableKernel> kernels;
    std::set<std::array<int32_t, 4>> inlineMade;
    for (int32_t family = 0; family <= 1; ++family)
        for (int32_t mode = 0; mode <= 13; ++mode)
            for (int32_t quality = 0; quality <= 3; ++quality)
                for (const WkrSetRow& row : kWkrSets) {
                    SCOPED_TRACE(testing::Message() << "family " << family << " mode " << mode << " quality "
                                                    << quality << " variant " << row.variant);
                    const uint32_t v = row.variant;
                    const WavetableKernelTraits made = family != 0 ? InharmonicFamilyTraits(mode, quality, v)
                                                                   : PlainFamilyTraits(mode, quality, v);
                    EXPECT_EQ(made.feedsForm, row.form);
                    EXPECT_EQ(made.feedsInharmonic, row.inharmonic);
                    EXPECT_EQ(made.feedsPosition, row.position);
                    EXPECT_EQ(made.scalesFrequency, row.pitch);
                    if (made.inlineTick)
                        inlineMade.insert({int32_t(v), family, mode, quality});
                    kernels.insert(family != 0 ? InharmonicFamilyKernel(mode, quality, v)
                                               : PlainFamilyKernel(mode, quality, v));
                    // The variant number by the buffers present.
                    const float x = 0.0f;
                    EXPECT_EQ(WavetableKernelVariant(row.position ? &x : nullptr, row.inharmonic ? &x : nullptr,
                                                     row.form ? &x : nullptr, row.pitch ? &x : nullptr),
                              v);
                }
    EXPECT_EQ(kernels.size(), 1792u);
    EXPECT_EQ(inlineMade, inlineTyped);

    // Qualities other than 0, 1 and 2 are "Best"; modes are held at the ends.
    for (const int32_t q : {4, -1, 255, INT32_MIN})
        for (uint32_t v = 0; v < 16; ++v) {
            EXPECT_EQ(PlainFamilyKernel(5, q, v), PlainFamilyKernel(5, 3, v)) << q;
            EXPECT_EQ(InharmonicFamilyKernel(0, q, v), InharmonicFamilyKernel(0, 3, v)) << q;
        }
    EXPECT_EQ(PlainFamilyKernel(14, 1, 0), PlainFamilyKernel(13, 1, 0));
    EXPECT_EQ(PlainFamilyKernel(-1, 1, 0), PlainFamilyKernel(0, 1, 0));
}

// Each combination of buffers through the machine's render equals the
// kernel of that variant called straight, with every absent buffer a
// pointer into a page no read may touch and every present one ending at it.
TEST(WavetableKernelSelection, EachVariantRunsAndReadsOnlyItsBuffers)
{
    const auto mips = WkrFrames();
    WkrGuardPages pages;
    const std::vector<float> controls = {0.9f, 0.1f, 0.6f, 0.3f};
    const std::vector<float> ones(100, 1.25f);
    struct Key {
        bool family;
        int32_t mode;
        int32_t quality;
    };
    for (const Key key : {Key{false, wavetable::kLinear, 1}, Key{false, wavetable::kSync2, 0},
                          Key{true, wavetable::kMirror, 3}}) {
        for (uint32_t v = 0; v < 16; ++v) {
            SCOPED_TRACE(testing::Message() << "mode " << key.mode << " variant " << v);
            WkrRig routed(*mips);
            WkrRig straight(*mips);
            for (WkrRig* rig : {&routed, &straight}) {
                rig->machine.SetFamily(key.family);
                rig->machine.SetFormMode(key.mode);
                rig->machine.SetQuality(key.quality);
                rig->machine.SetForm(0.3f);
                rig->Start(523.25f);
            }
            const float* position = pages.Ending(controls, 0);
            const float* inharmonic = pages.Ending(controls, 1);
            const float* form = pages.Ending(controls, 2);
            const float* pitch = pages.Ending(ones, 4);
            routed.machine.SetPositionModBuffer((v & 8u) ? position : nullptr);
            routed.machine.SetInharmonicModBuffer((v & 4u) ? inharmonic : nullptr);
            routed.machine.SetFormModBuffer((v & 2u) ? form : nullptr);
            const std::vector<float> a = routed.Render(100, (v & 1u) ? pitch : nullptr);
            straight.machine.SetPositionModBuffer((v & 8u) ? position : pages.Guard());
            straight.machine.SetInharmonicModBuffer((v & 4u) ? inharmonic : pages.Guard());
            straight.machine.SetFormModBuffer((v & 2u) ? form : pages.Guard());
            straight.Kernel(v, 100, (v & 1u) ? pitch : pages.Guard());
            const std::vector<float> b(straight.channels[0].begin(), straight.channels[0].begin() + 100);
            EXPECT_TRUE(WkrSameBits(a, b));
            EXPECT_TRUE(WkrSameRamp(routed.machine.fastRamp, straight.machine.fastRamp));
        }
    }

    // Settings that reach the render as bytes no setter made: a quality of
    // 4, -1 or 255 renders as "Best", a family flag of 2 or 255 as the
    // inharmonic family.
    WkrRig best(*mips);
    best.machine.SetQuality(3);
    best.Start(700.0f);
    const std::vector<float> wanted = best.Render(200);
    for (const int32_t q : {4, -1, 255}) {
        WkrRig rig(*mips);
        rig.Start(700.0f);
        rig.machine.quality = q;
        EXPECT_TRUE(WkrSameBits(rig.Render(200), wanted)) << q;
    }
    WkrRig inharmonic(*mips);
    inharmonic.machine.SetFamily(true);
    inharmonic.machine.SetInharmonic(0.8f);
    inharmonic.Start(700.0f);
    const std::vector<float> shifted = inharmonic.Render(200);
    for (const int32_t flag : {2, 255}) {
        WkrRig rig(*mips);
        rig.machine.SetInharmonic(0.8f);
        rig.machine.family = flag;
        rig.Start(700.0f);
        EXPECT_TRUE(WkrSameBits(rig.Render(200), shifted)) << flag;
    }
}

// --- The grid ----------------------------------------------------------------

// Counts of 0 or less touch nothing but the count. The chunks are the
// voice's control periods, whatever the calls: a call of 1 frame on a
// boundary feeds and updates with the values from before, one inside a
// period reads no buffer; after 33 frames, calls of 32, 40 and 24 each meet
// one boundary and read their entry 1 (entry 0 is the period in progress);
// calls of 16 move a ramp of two chunks in a straight line.
TEST(WavetableKernelRules, FeedsAndUpdatesRunOnTheVoicesGrid)
{
    const auto mips = WkrFrames();
    WkrGuardPages pages;
    for (const int32_t count : {0, -5}) {
        WkrRig rig(*mips);
        rig.Start(440.0f);
        const WavetableRamp slow = rig.machine.slowRamp;
        const WavetableRamp fast = rig.machine.fastRamp;
        rig.machine.SetFormModBuffer(pages.Guard());
        rig.machine.SetPositionModBuffer(pages.Guard());
        int32_t n = count;
        rig.machine.Render(rig.voice, rig.outputs.data(), n, pages.Guard());
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(rig.machine.noteStarted);
        EXPECT_TRUE(WkrSameRamp(slow, rig.machine.slowRamp));
        EXPECT_TRUE(WkrSameRamp(fast, rig.machine.fastRamp));
        EXPECT_EQ(rig.channels[0][0], 7.0f);
    }

    {
        WkrRig rig(*mips);
        rig.Start(440.0f);
        rig.Render(32);
        rig.machine.SetInharmonicModBuffer(pages.Ending({0.75f}));
        const float before = rig.machine.fastRamp.current[WavetableRamp::kInharmonic];
        rig.Render(1);
        EXPECT_EQ(rig.machine.fastRamp.target[WavetableRamp::kInharmonic], 0.75f);
        // Updated at frame 0 and advanced once: one increment on.
        EXPECT_EQ(rig.machine.fastRamp.current[WavetableRamp::kInharmonic],
                  before + (0.75f - before) * rig.machine.fastRamp.stepScale);
        EXPECT_EQ(rig.machine.fastRamp.state, WavetableRamp::kStarted);
        rig.machine.SetInharmonicModBuffer(pages.Guard());
        rig.Render(1);
        EXPECT_EQ(rig.machine.fastRamp.target[WavetableRamp::kInharmonic], 0.75f);
        EXPECT_EQ(rig.machine.fastRamp.state, WavetableRamp::kStarted);
    }

    {
        WkrRig rig(*mips);
        rig.Start(440.0f);
        rig.machine.SetInharmonicModBuffer(pages.Ending({0.25f, 0.75f}));
        rig.Render(33);
        EXPECT_EQ(rig.machine.fastRamp.target[WavetableRamp::kInharmonic], 0.75f);
        struct Call {
            int32_t frames;
            float value;
        };
        for (const Call call : {Call{32, 0.5f}, Call{40, 0.375f}, Call{24, 0.125f}}) {
            rig.machine.SetInharmonicModBuffer(pages.Ending({0.9f, call.value}));
            rig.Render(call.frames);
            EXPECT_EQ(rig.machine.fastRamp.target[WavetableRamp::kInharmonic], call.value) << call.frames;
        }
        // Frames 129 to 138 lie inside one period.
        rig.machine.SetInharmonicModBuffer(pages.Guard());
        rig.Render(10);
    }

    // 3,200 Hz gives the slow ramp two chunks; no frequency set between calls.
    WkrRig rig(*mips, 3200.0f);
    rig.Start(100.0f);
    rig.machine.slowRamp.SetTarget(WavetableRamp::kForm, 1.0f);
    const float seen[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const float want : seen) {
        rig.Render(16);
        EXPECT_EQ(rig.machine.slowRamp.current[WavetableRamp::kForm], want);
    }
    // The second update after the start, at frame 64, ends it.
    EXPECT_TRUE(rig.machine.slowRamp.active);
    rig.Render(1);
    EXPECT_FALSE(rig.machine.slowRamp.active);
}

// --- Fan-out -------------------------------------------------------------------

// Channel counts 1, 0 and -1 write buffer 0 only; 2, 16, 17 and 32 copy it
// bit for bit (not-a-number payloads and -0 included) into the first 16 at
// most; buffers past them keep what they held.
TEST(WavetableKernelRules, TheSampleGoesToEachChannelOfTheSample)
{
    // A table whose samples are -0 and quiet NaNs carrying a payload.
    auto mips = wavetable_test::MakeSawMips(0.5f, 1);
    const float payload = std::bit_cast<float>(0x7fc01234u);
    for (int32_t n = 0; n < wavetable::kMipSetFloats; ++n)
        mips->frames[0]->samples[n] = (n % 3) == 0 ? payload : (n % 3 == 1 ? -0.0f : 0.5f);
    for (const int32_t channels : {1, 0, -1, 2, 16, 17, 32}) {
        SCOPED_TRACE(channels);
        WkrRig rig(*mips);
        rig.sample.info.channelCount = channels;
        rig.machine.SetQuality(0);
        rig.Start(0.0f);
        // At frequency 0 the read stays at one sample: each phase gives one.
        rig.machine.oscState.phase = 0.0f;
        const std::vector<float> out = rig.Render(64);
        rig.machine.oscState.phase = 1.0f / 4096.0f;
        rig.Render(64);
        const int32_t written = std::clamp(channels, 1, 16);
        for (int32_t c = 1; c < 32; ++c) {
            if (c < written)
                EXPECT_EQ(std::memcmp(rig.outputs[size_t(c)], rig.outputs[0], 64 * sizeof(float)), 0) << c;
            else
                EXPECT_EQ(rig.channels[size_t(c)][0], 7.0f) << c;
        }
        EXPECT_NE(std::bit_cast<uint32_t>(out[0]), std::bit_cast<uint32_t>(7.0f));
    }
}

// --- Control clamp and note start ---------------------------------------------

// Control values 0.25, 1.5, -0.5, +inf, -inf and NaN become 0.25, 1, 0, 1,
// 0 and 1 on each fed lane; with a position buffer the first frame after
// the note start plays the clamped first value (also inside a control
// period), while form and inharmonic start from the settings and glide.
TEST(WavetableKernelRules, ControlValuesAreClampedAndThePositionStartsAtOnce)
{
    const auto mips = WkrFrames();
    const float in[] = {0.25f, 1.5f, -0.5f, kWkrInf, -kWkrInf, kWkrNan};
    const float out[] = {0.25f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (size_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(in[c]);
        WkrRig rig(*mips);
        rig.Start(440.0f);
        rig.Render(32);
        rig.machine.SetFormModBuffer(&in[c]);
        rig.machine.SetInharmonicModBuffer(&in[c]);
        rig.machine.SetPositionModBuffer(&in[c]);
        rig.Render(32);
        for (const int32_t lane : {WavetableRamp::kPosition, WavetableRamp::kForm, WavetableRamp::kInharmonic})
            EXPECT_EQ(rig.machine.fastRamp.target[lane], out[c]) << lane;
    }

    for (size_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(in[c]);
        WkrRig fed(*mips);
        WkrRig set(*mips);
        fed.machine.SetTablePosition(0.6f);
        set.machine.SetTablePosition(out[c]);
        for (WkrRig* rig : {&fed, &set}) {
            rig->machine.SetForm(0.2f);
            rig->machine.SetInharmonic(0.4f);
            rig->machine.SetFormMode(wavetable::kBendUp);
            rig->Start(440.0f);
        }
        const float form = 0.9f;
        fed.machine.SetPositionModBuffer(&in[c]);
        fed.machine.SetFormModBuffer(&form);
        fed.machine.SetInharmonicModBuffer(&form);
        const float first = fed.Render(1)[0];
        EXPECT_EQ(first, set.Render(1)[0]);
        EXPECT_EQ(fed.machine.fastRamp.current[WavetableRamp::kPosition], out[c]);
        EXPECT_FALSE(fed.machine.noteStarted);
        const float step = (0.9f - 0.2f) * fed.machine.fastRamp.stepScale;
        EXPECT_EQ(fed.machine.fastRamp.current[WavetableRamp::kForm], 0.2f + step);
        EXPECT_EQ(fed.machine.fastRamp.current[WavetableRamp::kInharmonic], 0.4f + (0.9f - 0.4f) * fed.machine.fastRamp.stepScale);
    }

    // A note whose first frame lies inside a control period (its table set
    // came after the voice began) starts at its position there too; the form
    // waits for the period's end.
    WkrRig late(*mips);
    late.machine.SetTablePosition(0.6f);
    late.machine.SetForm(0.2f);
    late.Start(440.0f);
    late.rendered = 5;
    const float position = 0.25f;
    const float form = 0.9f;
    late.machine.SetPositionModBuffer(&position);
    late.machine.SetFormModBuffer(&form);
    late.Render(1);
    EXPECT_EQ(late.machine.fastRamp.current[WavetableRamp::kPosition], 0.25f);
    EXPECT_EQ(late.machine.fastRamp.current[WavetableRamp::kForm], 0.2f);
    EXPECT_FALSE(late.machine.fastRamp.pending);
}

// --- Equivalences ---------------------------------------------------------------

// Factors of 1 change nothing: set 1 against set 0 and set 15 against set 14
// for every family, mode and quality, samples and machine state alike; also
// when the set changes mid-note, phase and ramps carry on.
TEST(WavetableKernelRules, FactorsOfOneEqualTheSetWithoutThem)
{
    const auto mips = WkrFrames();
    const std::vector<float> ones(160, 1.0f);
    const std::vector<float> controls = {0.7f, 0.2f, 0.9f, 0.4f, 0.5f};
    for (int32_t family = 0; family <= 1; ++family)
        for (int32_t mode = 0; mode <= 13; ++mode)
            for (int32_t quality = 0; quality <= 3; ++quality)
                for (const bool fed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << family << "/" << mode << "/" << quality << " fed " << fed);
                    WkrRig with(*mips);
                    WkrRig without(*mips);
                    for (WkrRig* rig : {&with, &without}) {
                        rig->machine.SetFamily(family != 0);
                        rig->machine.SetFormMode(mode);
                        rig->machine.SetQuality(quality);
                        rig->machine.SetForm(0.35f);
                        rig->machine.SetTablePosition(0.2f);
                        rig->Start(1244.5f);
                        if (fed) {
                            rig->machine.SetPositionModBuffer(controls.data());
                            rig->machine.SetFormModBuffer(controls.data());
                            rig->machine.SetInharmonicModBuffer(controls.data());
                        }
                    }
                    with.machine.SetFrequency(1318.5f);
                    without.machine.SetFrequency(1318.5f);
                    const std::vector<float> a = with.Render(150, ones.data());
                    const std::vector<float> b = without.Render(150);
                    ASSERT_TRUE(WkrSameBits(a, b));
                    ASSERT_TRUE(WkrSameRamp(with.machine.slowRamp, without.machine.slowRamp));
                    ASSERT_TRUE(WkrSameRamp(with.machine.fastRamp, without.machine.fastRamp));
                    ASSERT_TRUE(WkrSameOsc(with.machine.oscState, without.machine.oscState));
                    // The next call without factors carries straight on.
                    EXPECT_TRUE(WkrSameBits(with.Render(77), without.Render(77, ones.data())));
                }
}

// The inline plain "Linear" kernels against the leaf tick of the same key,
// frame by frame on a steady note: the same samples and oscillator state.
TEST(WavetableKernelRules, TheInlineTickEqualsTheLeafTick)
{
    const auto mips = WkrFrames();
    const auto check = [&]<int32_t Quality>() {
        WkrRig rig(*mips);
        rig.machine.SetQuality(Quality);
        rig.machine.SetTablePosition(0.4f);
        rig.Start(2093.0f);
        WavetableOscState osc = rig.machine.oscState;
        const std::vector<float> out = rig.Render(300);
        const float position = 0.4f;
        const float form = 0.0f;
        const float hz = 2093.0f;
        const float inharmonic = 0.5f;
        const WavetableLeafParams params{mips.get(), rig.machine.quality, rig.machine.formMode, form,
                                         position,   hz,                  rig.machine.family,   inharmonic};
        std::vector<float> ticked;
        for (int32_t i = 0; i < 300; ++i)
            ticked.push_back(wavetable::WavetableLeafTick<false, wavetable::kLinear, Quality>(osc, params));
        EXPECT_TRUE(WkrSameBits(out, ticked)) << Quality;
        EXPECT_TRUE(WkrSameOsc(osc, rig.machine.oscState)) << Quality;
    };
    check.template operator()<1>();
    check.template operator()<2>();
    check.template operator()<3>();
}

// The inharmonic family at 0.5 moves no partial: with the second phase at a
// quarter cycle it plays the plain family within rounding.
TEST(WavetableKernelRules, TheInharmonicFamilyAtItsMiddleIsThePlainOne)
{
    const auto mips = WkrFrames();
    for (const int32_t mode : {int32_t(wavetable::kLinear), int32_t(wavetable::kBendBoth)})
        for (int32_t quality = 0; quality <= 3; ++quality) {
            WkrRig plain(*mips);
            WkrRig shifted(*mips);
            shifted.machine.SetFamily(true);
            for (WkrRig* rig : {&plain, &shifted}) {
                rig->machine.SetFormMode(mode);
                rig->machine.SetQuality(quality);
                rig->machine.SetForm(0.3f);
                rig->machine.SetInharmonic(0.5f);
                rig->Start(659.25f);
            }
            const std::vector<float> a = plain.Render(500);
            const std::vector<float> b = shifted.Render(500);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 2e-6f) << mode << "/" << quality << " at " << i;
            EXPECT_EQ(shifted.machine.oscState.secondPhase, 0.25f);
        }
}

// --- Edges ------------------------------------------------------------------------

// At or above half the rate the increment is 0.5 and both levels the last;
// at 0 Hz the phase holds; a phase landing on 1.0 reads the guard that
// equals phase 0; a change of mode or set mid-note carries phase and ramps.
TEST(WavetableKernelRules, EdgesOfThePhaseAndTheLevels)
{
    const auto mips = WkrFrames();
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const float hz : {0.5f * rate, 30000.0f, 1e9f})
            for (int32_t quality = 0; quality <= 3; ++quality) {
                WkrRig rig(*mips, rate);
                rig.machine.SetQuality(quality);
                rig.Start(hz);
                const std::vector<float> pitch(64, hz >= 1e9f ? 1.0f : 3.0f);
                rig.Render(64, pitch.data());
                if (hz < 0.5f * rate)
                    continue;
                EXPECT_EQ(rig.machine.oscState.increment, 0.5f) << rate << " " << hz;
                EXPECT_EQ(rig.machine.oscState.lowerLevel, 28u);
                EXPECT_EQ(rig.machine.oscState.upperLevel, 28u);
                EXPECT_EQ(rig.machine.oscState.levelBlend, 0.0f);
            }

    for (int32_t quality = 0; quality <= 3; ++quality) {
        WkrRig still(*mips);
        still.machine.SetQuality(quality);
        still.machine.SetStartPhase(0.3f);
        still.Start(0.0f);
        const std::vector<float> out = still.Render(100);
        EXPECT_EQ(still.machine.oscState.phase, 0.3f);
        EXPECT_EQ(still.machine.oscState.lowerLevel, 0u);
        for (const float y : out)
            ASSERT_EQ(y, out[0]);

        WkrRig atOne(*mips);
        WkrRig atZero(*mips);
        for (WkrRig* rig : {&atOne, &atZero}) {
            rig->machine.SetQuality(quality);
            rig->Start(0.0f);
        }
        atOne.machine.oscState.phase = 1.0f;
        atZero.machine.oscState.phase = 0.0f;
        EXPECT_EQ(atOne.Render(1)[0], atZero.Render(1)[0]) << quality;
    }

    // Mode 0, then "Bend +" with a position buffer and factors of 1, against
    // a machine that stays in mode 0 and was called in other lengths: the
    // phase and the ramps carry on through the switch of key and set.
    WkrRig a(*mips);
    WkrRig b(*mips);
    for (WkrRig* rig : {&a, &b}) {
        rig->machine.SetForm(0.4f);
        rig->Start(300.0f);
        rig->machine.SetFrequency(600.0f);
    }
    a.Render(96);
    b.Render(64);
    b.Render(32);
    ASSERT_EQ(a.machine.oscState.phase, b.machine.oscState.phase);
    a.machine.SetFormMode(wavetable::kBendUp);
    const std::vector<float> ones(32, 1.0f);
    const float position = 0.0f;
    a.machine.SetPositionModBuffer(&position);
    a.Render(32, ones.data());
    b.Render(32);
    EXPECT_EQ(a.machine.oscState.phase, b.machine.oscState.phase);
    EXPECT_TRUE(WkrSameRamp(a.machine.slowRamp, b.machine.slowRamp));
    EXPECT_NE(a.machine.slowRamp.current[WavetableRamp::kFrequency], 600.0f);
}

// --- Hostile input -------------------------------------------------------------------

// Modes and qualities out of range, samples of 17 and 32 channels, a
// position setting of 1.5 or -2, negative and NaN pitch factors, a negative
// start phase and a rate of 0: everything stays inside the table and the
// buffers, the phase in 0..1 and the output a number.
TEST(WavetableKernelRules, InputNoKernelTrustsStaysInBounds)
{
    const auto mips = WkrFrames();
    const std::vector<float> factors = {-1.0f, kWkrNan, -kWkrInf, 2.0f, -0.0f, 1e30f};
    for (const int32_t mode : {14, -1, INT32_MAX})
        for (const float position : {1.5f, -2.0f, kWkrNan})
            for (const int32_t channels : {17, 32}) {
                SCOPED_TRACE(testing::Message() << mode << " " << position << " " << channels);
                WkrRig rig(*mips);
                rig.sample.info.channelCount = channels;
                rig.machine.SetFormMode(mode);
                EXPECT_EQ(rig.machine.formMode, mode < 0 ? 0 : 13);
                rig.machine.formMode = mode;
                rig.machine.quality = -7;
                rig.machine.SetTablePosition(position);
                rig.machine.SetStartPhase(-0.75f);
                rig.machine.SetPhaseRandom(-3.0f);
                rig.Start(440.0f);
                EXPECT_GE(rig.machine.oscState.phase, 0.0f);
                EXPECT_LT(rig.machine.oscState.phase, 1.0f);
                std::vector<float> pitch(300);
                for (size_t i = 0; i < pitch.size(); ++i)
                    pitch[i] = factors[i % factors.size()];
                for (int32_t family = 0; family <= 1; ++family) {
                    rig.machine.family = family;
                    const std::vector<float> out = rig.Render(300, pitch.data());
                    for (const float y : out)
                        ASSERT_TRUE(std::isfinite(y));
                    ASSERT_GE(rig.machine.oscState.phase, 0.0f);
                    ASSERT_LE(rig.machine.oscState.phase, 1.0f);
                }
                EXPECT_EQ(rig.channels[15][0], rig.channels[0][0]);
                EXPECT_EQ(rig.channels[16][0], 7.0f);
            }

    // A rate of 0 keeps the oscillator's rate; the ramps get length 1.
    WkrRig rig(*mips);
    rig.machine.SetValue(0.0f);
    EXPECT_EQ(rig.machine.oscState.sampleRate, 48000.0);
    EXPECT_EQ(rig.machine.oscState.reciprocalRate, float(1.0 / 48000.0));
    EXPECT_EQ(rig.machine.slowRamp.chunks, 1);
    rig.Start(440.0f);
    for (const float y : rig.Render(100))
        ASSERT_TRUE(std::isfinite(y));
    BWavetableMachine fresh;
    fresh.SetValue(0.0f);
    fresh.wavetableData = mips.get();
    fresh.StartNote(0.0);
    fresh.SetFrequency(440.0f);
    int32_t n = 64;
    fresh.Render(rig.voice, rig.outputs.data(), n, nullptr);
    EXPECT_EQ(fresh.oscState.phase, 0.0f);
}

} // namespace
