// Saved instruments whose group plays a WAV of single cycles in the
// wavetable source mode, loaded and played through the host's render entry:
// a sine cycle sounds at the note's pitch in every quality at 44.1 and
// 48 kHz, a saw cycle high up folds back far less at "Best" than at
// "Lo-Fi", and a passage renders the same bits whatever the host's buffer
// length and after a change of rate; mode settings no mode has, written in
// the file or through the engine parameter, play as the nearest mode.

#include "ab/MidiEvent.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/core/BInstrument.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableFormModes.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "formats/patch/tests/HostedPatchTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wavetable_instrument_play_tests {

constexpr int kCycle = 2048;
// The program names key 60 "C3".
constexpr uint8_t kC7 = 108;
constexpr double kTwoPi = 6.283185307179586;
const char* const kQualityNames[] = {"Lo-Fi", "Medium", "High", "Best"};

struct Event {
    int32_t frame;
    uint8_t status, key, velocity;
};

// Power spectrum of `frames` (a power of two) from `first` under a
// four-term Blackman-Harris window, bins 0 .. frames / 2.
std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t first, size_t frames)
{
    std::vector<std::complex<double>> a(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = kTwoPi * double(n) / double(frames);
        a[n] = double(x[first + n]) *
               (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t));
    }
    for (size_t i = 1, j = 0; i < frames; ++i) {
        size_t bit = frames >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= frames; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -kTwoPi / double(len));
        for (size_t i = 0; i < frames; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> power(frames / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(a[k]);
    return power;
}

// The FFT peak, refined to the maximum of the windowed transform between
// the neighbouring bins.
double PeakHz(const std::vector<float>& x, size_t first, size_t frames, double rate)
{
    const std::vector<double> power = PowerSpectrum(x, first, frames);
    size_t peak = 1;
    for (size_t k = 1; k < power.size(); ++k)
        if (power[k] > power[peak])
            peak = k;
    std::vector<double> windowed(frames);
    for (size_t n = 0; n < frames; ++n)
        windowed[n] = double(x[first + n]) * (0.5 - 0.5 * std::cos(kTwoPi * double(n) / double(frames)));
    const auto magnitude = [&](double hz) {
        const std::complex<double> step = std::polar(1.0, -kTwoPi * hz / rate);
        std::complex<double> w = 1.0;
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < frames; ++n, w *= step)
            sum += windowed[n] * w;
        return std::abs(sum);
    };
    const double bin = rate / double(frames);
    double low = (double(peak) - 1.0) * bin;
    double high = (double(peak) + 1.0) * bin;
    for (int32_t round = 0; round < 40; ++round) {
        const double a = low + (high - low) * 0.382;
        const double b = low + (high - low) * 0.618;
        if (magnitude(a) > magnitude(b))
            high = b;
        else
            low = a;
    }
    return 0.5 * (low + high);
}

// What lies farther than 8 bins from every harmonic of `hz` (and from DC),
// in dB against the fundamental's own power.
double AliasBelowFundamentalDb(const std::vector<float>& x, size_t first, size_t frames, double rate, double hz)
{
    const std::vector<double> power = PowerSpectrum(x, first, frames);
    const double bin = rate / double(frames);
    double fundamental = 0.0;
    double alias = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = double(k) * bin;
        const double harmonic = std::round(f / hz) * hz;
        if (std::fabs(f - hz) <= 8.0 * bin)
            fundamental += power[k];
        else if (std::fabs(f - harmonic) > 8.0 * bin && f > 8.0 * bin)
            alias += power[k];
    }
    return 10.0 * std::log10(alias / fundamental + 1e-30);
}

// The first frame whose bits differ, the length if none does. Once the
// voices have ended the output is silence, where a buffer that ended with a
// voice may hold -0 for 0: there the values are compared.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t voicesEnd = 6400)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i < voicesEnd ? std::memcmp(&a[i], &b[i], sizeof(float)) != 0 : a[i] != b[i])
            return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

double Cents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

class WavetableInstrumentPlay : public hosted_patch_test::HostedPatchTest<> {
protected:
    // An instrument of one zone over the keyboard playing `wav` in the
    // wavetable mode at `quality`, saved as `file`; `edit` sets the group
    // further before the save.
    void SaveWavetableInstrument(const std::string& wav, const std::string& file, int32_t quality,
                                 int32_t formType = 0)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, wav);
        ASSERT_NE(program, nullptr);
        BParSrcMode& block = program->GetGroup(0)->sourceMode;
        block.sourceMode = BParSrcMode::kWavetable;
        block.quality = quality;
        block.formType = formType;
        block.form = 0.5f;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        ASSERT_EQ(Save(scratch, file, 0, 0), PatchSaver::kSaved);
    }

    void WriteCycleWav(const std::string& name, double (*shape)(double))
    {
        folder_.write(name, Pcm16WavBytes(kCycle, 1, 44100, [shape](int i, int) {
                          return int16_t(std::lrint(20000.0 * shape(double(i) / kCycle)));
                      }));
    }

    // The left output over `frames`, each event posted with the buffer of
    // `block` frames that holds its frame.
    std::vector<float> Play(const std::vector<Event>& events, uint32_t frames, uint32_t block)
    {
        std::vector<float> out;
        for (uint32_t done = 0; done < frames; done += block) {
            for (const Event& e : events)
                if (uint32_t(e.frame) >= done && uint32_t(e.frame) < done + block)
                    host_->postMidiEvent(
                        OV::AB::MidiEvent::makeShort(uint32_t(e.frame) - done, 0, e.status, e.key, e.velocity));
            EXPECT_TRUE(host_->renderBuffer(block));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + block);
        }
        out.resize(frames);
        return out;
    }

    // OpenWithPatch with the host and the rack at `rate` from the start.
    void OpenAt(const char* file, float rate)
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        rack_ = engine_test::HostRack<BInstrument>(host_, rate);
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        host_->setInstrumentSampleRate(uint32_t(rate));
        host_->setDeviceSampleRate(uint32_t(rate));
        ASSERT_TRUE(host_->open());
        ASSERT_EQ(rack_->GetSampleRate(), rate);
    }

    BWavetableMachine* GroupMachine()
    {
        BGroup* group = rack_->GetRack()->GetProgram(0)->GetGroup(0);
        return group->machineInstance.IsLive() ? static_cast<BWavetableMachine*>(group->machineInstance.object)
                                               : nullptr;
    }
};

double SineShape(double p) { return std::sin(kTwoPi * p); }
double SawShape(double p) { return 2.0 * p - 1.0; }

// A4 from a one-cycle sine at 44.1 and 48 kHz in every quality: the peak
// within 1 cent of 440 Hz.
TEST_F(WavetableInstrumentPlay, ASineCyclePlaysInTuneInEveryQuality)
{
    WriteCycleWav("sine.wav", SineShape);
    for (int32_t quality = 0; quality <= 3; ++quality)
        ASSERT_NO_FATAL_FAILURE(
            SaveWavetableInstrument("sine.wav", "sine" + std::to_string(quality) + ".qzi", quality));
    for (const float rate : {44100.0f, 48000.0f})
        for (int32_t quality = 0; quality <= 3; ++quality) {
            SCOPED_TRACE(testing::Message() << kQualityNames[quality] << " at " << rate);
            ASSERT_NO_FATAL_FAILURE(OpenAt(("sine" + std::to_string(quality) + ".qzi").c_str(), rate));
            const std::vector<float> out = Play({{100, 0x90, 69, 100}}, 4096 + 65536, 441);
            const double cents = Cents(PeakHz(out, 4096, 65536, rate), 440.0);
            std::printf("A4 %s at %.0f Hz: %+.4f cent\n", kQualityNames[quality], double(rate), cents);
            EXPECT_NEAR(cents, 0.0, 1.0);
            BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
            ASSERT_NE(voice, nullptr);
            EXPECT_TRUE(voice->onMachinePath);
            host_.reset();
        }
}

// C7 from a one-cycle saw: what is not a harmonic lies at least 30 dB lower
// at "Best" than at "Lo-Fi", each against the fundamental.
TEST_F(WavetableInstrumentPlay, ASawCycleHighUpFoldsBackFarLessAtBest)
{
    WriteCycleWav("saw.wav", SawShape);
    for (const float rate : {44100.0f, 48000.0f}) {
        double alias[4] = {};
        for (const int32_t quality : {0, 3}) {
            ASSERT_NO_FATAL_FAILURE(SaveWavetableInstrument("saw.wav", "saw.qzi", quality));
            ASSERT_NO_FATAL_FAILURE(OpenAt("saw.qzi", rate));
            const std::vector<float> out = Play({{0, 0x90, kC7, 100}}, 4096 + 32768, 441);
            alias[quality] = AliasBelowFundamentalDb(out, 4096, 32768, rate, 440.0 * std::exp2((kC7 - 69) / 12.0));
            std::printf("C7 saw %s at %.0f Hz: %.1f dB below the fundamental\n", kQualityNames[quality],
                        double(rate), -alias[quality]);
            host_.reset();
        }
        EXPECT_LT(alias[3], alias[0] - 30.0) << rate;
    }
}

// A note, its release in the buffer where the next note starts, and that
// note's release: the same bits in host buffers of 1, 17, 33 and 441
// frames, and at 48 kHz after a change from 44.1 kHz the same bits as on a
// rack opened at 48 kHz.
TEST_F(WavetableInstrumentPlay, TheBufferLengthAndARateChangeChangeNoBit)
{
    WriteCycleWav("saw.wav", SawShape);
    ASSERT_NO_FATAL_FAILURE(SaveWavetableInstrument("saw.wav", "passage.qzi", 3, 4));
    const std::vector<Event> passage = {{0, 0x90, 57, 100}, {3000, 0x80, 57, 0}, {3010, 0x90, 64, 90},
                                        {6000, 0x80, 64, 0}};
    std::vector<float> reference;
    for (const uint32_t block : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(block);
        ASSERT_NO_FATAL_FAILURE(OpenAt("passage.qzi", 44100.0f));
        const std::vector<float> out = Play(passage, 17640, block);
        float loudest = 0.0f;
        for (size_t i = 0; i < 6000; ++i)
            loudest = std::max(loudest, std::fabs(out[i]));
        EXPECT_GT(loudest, 0.05f);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(FirstDifference(out, reference), out.size());
        host_.reset();
    }

    ASSERT_NO_FATAL_FAILURE(OpenAt("passage.qzi", 48000.0f));
    const std::vector<float> fresh = Play(passage, 17640, 441);
    host_.reset();
    ASSERT_NO_FATAL_FAILURE(OpenAt("passage.qzi", 44100.0f));
    Play(passage, 17640, 441);
    host_->setDeviceSampleRate(48000);
    ASSERT_EQ(rack_->GetSampleRate(), 48000.0f);
    ASSERT_NE(GroupMachine(), nullptr);
    EXPECT_EQ(GroupMachine()->slowRamp.chunks, 30);
    EXPECT_EQ(GroupMachine()->fastRamp.chunks, 2);
    for (const uint32_t block : {33u, 441u}) {
        const std::vector<float> changed = Play(passage, 17640, block);
        EXPECT_EQ(FirstDifference(changed, fresh), fresh.size()) << block;
    }
}

// A form mode of 14, -1 or 1000 written through the engine parameter is
// refused and the group goes on playing its mode; one in range is taken.
TEST_F(WavetableInstrumentPlay, AFormModeNoModeHasNeverReachesTheKernels)
{
    WriteCycleWav("saw.wav", SawShape);
    ASSERT_NO_FATAL_FAILURE(SaveWavetableInstrument("saw.wav", "modes.qzi", 3, wavetable::kPwm));
    ASSERT_NO_FATAL_FAILURE(OpenAt("modes.qzi", 44100.0f));
    ASSERT_NE(GroupMachine(), nullptr);
    EXPECT_EQ(GroupMachine()->formMode, int32_t(wavetable::kPwm));
    for (const int32_t written : {14, -1, 1000, INT32_MIN}) {
        SCOPED_TRACE(written);
        const BParameterCell value = BParameterCell::Int(written);
        const int32_t result = rack_->SetEngineParameter(0, 539, kValuePlain, &value, 0, 0, -1, true, false, true, false);
        const int32_t stored = rack_->GetRack()->GetProgram(0)->GetGroup(0)->sourceMode.formType;
        EXPECT_EQ(result, kParameterWriteValueRefused);
        EXPECT_EQ(stored, int32_t(wavetable::kPwm));
        EXPECT_EQ(GroupMachine()->formMode, int32_t(wavetable::kPwm));
        const std::vector<float> out = Play({{0, 0x90, 60, 100}, {2000, 0x80, 60, 0}}, 4410, 441);
        float loudest = 0.0f;
        for (const float y : out) {
            ASSERT_TRUE(std::isfinite(y));
            loudest = std::max(loudest, std::fabs(y));
        }
        EXPECT_GT(loudest, 0.05f);
    }
    // A mode in range is taken.
    const BParameterCell quantize = BParameterCell::Int(13);
    EXPECT_EQ(rack_->SetEngineParameter(0, 539, kValuePlain, &quantize, 0, 0, -1, true, false, true, false),
              kParameterWriteDone);
    EXPECT_EQ(rack_->GetRack()->GetProgram(0)->GetGroup(0)->sourceMode.formType, 13);
}

} // namespace wavetable_instrument_play_tests
