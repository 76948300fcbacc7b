// A group filter heard end to end: an instrument with a filter on its group,
// saved by the program's saver and loaded through the application's load
// path, plays a noise sample through the host's render entry. The output's
// spectrum follows the filter's own response band by band; bypass gives the
// noise back; a cutoff edit through the engine parameters moves it.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BFilterBase.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace group_filter_end_to_end_tests {

constexpr uint32_t kRate = 44100;
constexpr int32_t kNoiseFrames = 3 * 44100;
constexpr size_t kFft = 4096;
constexpr size_t kSegments = 12;
constexpr size_t kFirstAnalysed = 2048;
constexpr uint32_t kRendered = uint32_t(kFirstAnalysed + kFft * kSegments / 2 + kFft);
constexpr int32_t kCutoffId = 25;
constexpr int32_t kOnId = 20;

// The filters as the instruments use them.
struct Row {
    const char* name;
    int32_t subtype;
    float cutoff;
    float editedCutoff;
    // dB between the heard band gains and the filter's own display. The
    // adaptive-resonance display is the core's analog model, which stands
    // up to 5 dB off what it renders (the render is held to the design in
    // the core's own tests).
    double tolerance = 1.5;
    // The equaliser has no cutoff: its bands are set, not edited.
    bool cutoffEdit = true;
};

const Row kRows[] = {
    {"Legacy LP4", 8, 0.5f, 0.3f},
    {"SV LP2", 40, 0.5f, 0.3f},
    {"Ladder LP4", 25, 0.5f, 0.3f},
    {"AR BP2", 71, 0.5f, 0.3f, 6.0},
    {"Formant I", 66, 0.5f, 0.3f},
    {"3-band EQ", 88, 0.5f, 0.3f, 1.5, false},
    {"3x2 Versatile", 19, 0.5f, 0.3f},
};

// White noise from a fixed seed, as 16-bit values.
int16_t NoiseValue(int i)
{
    uint32_t x = uint32_t(i) * 2654435761u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return int16_t(int32_t(x % 24001u) - 12000);
}

// Averaged power spectrum (Welch, Hann, half overlap) of the analysed part.
std::vector<double> PowerSpectrum(const std::vector<float>& x)
{
    std::vector<double> power(kFft / 2 + 1, 0.0);
    for (size_t s = 0; s < kSegments; ++s) {
        const std::vector<double> m = sample_signals::MagnitudeSpectrum(x, kFirstAnalysed + s * kFft / 2, kFft);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += m[k] * m[k];
    }
    return power;
}

struct Band {
    double low;
    double high;
};

// Octave bands from 100 Hz to 12.8 kHz.
std::vector<Band> Bands()
{
    std::vector<Band> bands;
    for (double f = 100.0; f < 12800.0; f *= 2.0)
        bands.push_back({f, 2.0 * f});
    return bands;
}

double BandPower(const std::vector<double>& power, const Band& band)
{
    double sum = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = double(k) * kRate / double(kFft);
        if (f >= band.low && f < band.high)
            sum += power[k];
    }
    return sum;
}

// The values of the filter's own response within a band: the response is
// given at 2^(4.4285 + 10 k / n) Hz.
template <class Visit>
void ForEachResponseInBand(const std::vector<double>& response, const Band& band, Visit&& visit)
{
    const auto n = double(response.size());
    for (size_t k = 0; k < response.size(); ++k) {
        const double f = std::exp2(4.4285 + 10.0 * double(k) / n);
        if (f >= band.low && f < band.high)
            visit(response[k]);
    }
}

// Mean power gain of the filter's own response over a band.
double ExpectedBandGain(const std::vector<double>& response, const Band& band)
{
    double sum = 0.0;
    int count = 0;
    ForEachResponseInBand(response, band, [&](double value) {
        sum += value * value;
        ++count;
    });
    return count > 0 ? sum / count : 0.0;
}

// How far the response moves within a band, in dB.
double BandSpreadDb(const std::vector<double>& response, const Band& band)
{
    double low = 1e300;
    double high = 0.0;
    ForEachResponseInBand(response, band, [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    });
    return high > 0.0 && low > 0.0 ? 20.0 * std::log10(high / low) : 0.0;
}

double Db(double powerRatio)
{
    return 10.0 * std::log10(powerRatio);
}

class GroupFilterEndToEnd : public hosted_patch_test::HostedPatchTest<>, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        const Row& row = GetParam();
        ASSERT_NE(filter_creation::CreatorOf(row.subtype), nullptr) << row.name;
        folder_.write("noise.wav", Pcm16WavBytes(kNoiseFrames, 1, kRate, [](int i, int) { return NoiseValue(i); }));
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "noise.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        BParFX* block = program->GetGroup(0)->insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = row.subtype;
        block->filter.values[BParFXFilter::Cutoff] = row.cutoff;
        block->filter.values[BParFXFilter::Reso] = 0.0f;
        // Bands of the equaliser that shape the noise audibly.
        block->filter.values[BParFXFilter::Gain1] = 12.0f;
        block->filter.values[BParFXFilter::Gain2] = -12.0f;
        block->filter.values[BParFXFilter::Gain3] = 6.0f;
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "filtered.qzi", 0, 0);
    }
    void OpenAndLoad() { OpenWithPatch("filtered.qzi", float(kRate)); }

    // A note of key 60 from the start of the next buffer, the left output in
    // host buffers of `block`, the note released at the end.
    std::vector<float> PlayNote(uint32_t block)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> out = RenderLeft(block, kRendered);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(host_->renderBuffer(block));
        return out;
    }

    void SetGroupFilterValue(int32_t id, float value)
    {
        // The switch takes a byte, the cutoff a float.
        const BParameterCell cell = id == kOnId ? BParameterCell::Byte(value != 0.0f ? 1 : 0) : BParameterCell::Float(value);
        ASSERT_EQ(rack_->SetEngineParameter(0, id, kValuePlain, &cell, 0, 0, -1, true, false, true, false),
                  kParameterWriteDone)
            << id;
    }

    BFilterBase* GroupFilter() const
    {
        BProgram* program = rack_->GetProgram(0);
        BGroup* group = program != nullptr ? program->GetGroup(0) : nullptr;
        return group != nullptr ? dynamic_cast<BFilterBase*>(group->effectInstances[0].object) : nullptr;
    }

    std::vector<double> Response() const
    {
        std::vector<double> response(512);
        GroupFilter()->GetMagnitudeResponse(response.data(), int32_t(response.size()));
        return response;
    }

    // The measured band gains follow the response where it is not far down.
    void ExpectSpectrumFollows(const std::vector<double>& filtered, const std::vector<double>& dry,
                               const std::vector<double>& response)
    {
        for (const Band& band : Bands()) {
            const double expected = ExpectedBandGain(response, band);
            // A band the response falls steeply across weighs the slope
            // differently in noise than on the display's grid.
            if (Db(expected) < -30.0 || BandSpreadDb(response, band) > 6.0)
                continue;
            EXPECT_NEAR(Db(BandPower(filtered, band) / BandPower(dry, band)), Db(expected), GetParam().tolerance)
                << band.low << " Hz band";
        }
    }
};

TEST_P(GroupFilterEndToEnd, SpectrumFollowsTheFilterBypassRestoresItAndACutoffEditMovesIt)
{
    for (uint32_t block : {64u, 100u, 441u}) {
        SCOPED_TRACE(block);
        ASSERT_NO_FATAL_FAILURE(OpenAndLoad());
        ASSERT_NE(GroupFilter(), nullptr);
        const std::vector<double> response = Response();
        const std::vector<double> filtered = PowerSpectrum(PlayNote(block));

        SetGroupFilterValue(kOnId, 0.0f);
        const std::vector<double> dry = PowerSpectrum(PlayNote(block));
        // Bypassed, the output is the noise itself: flat within the noise's
        // own spread, and the filtered render lies below it up high.
        const double top = BandPower(dry, Bands().back());
        EXPECT_NEAR(Db(BandPower(dry, Bands().front()) * 64.0 / top), 0.0, 1.5);
        ExpectSpectrumFollows(filtered, dry, response);

        SetGroupFilterValue(kOnId, 1.0f);
        if (!GetParam().cutoffEdit) {
            host_.reset();
            continue;
        }
        SetGroupFilterValue(kCutoffId, GetParam().editedCutoff);
        const std::vector<double> edited = PowerSpectrum(PlayNote(block));
        const std::vector<double> editedResponse = Response();
        ExpectSpectrumFollows(edited, dry, editedResponse);
        // Where the edit moved the response, the sound moved with it.
        for (const Band& band : Bands()) {
            const double before = ExpectedBandGain(response, band);
            const double after = ExpectedBandGain(editedResponse, band);
            if (std::fabs(Db(after / before)) > 3.0 && BandSpreadDb(response, band) <= 6.0 &&
                BandSpreadDb(editedResponse, band) <= 6.0) {
                EXPECT_NEAR(Db(BandPower(edited, band) / BandPower(filtered, band)), Db(after / before),
                            GetParam().tolerance)
                    << band.low << " Hz band";
            }
        }
        host_.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Subtypes, GroupFilterEndToEnd, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace group_filter_end_to_end_tests
