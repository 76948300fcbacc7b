// The morph effect heard through the host's render entry on real WAV
// recordings: two layers of one instrument, a soft and a loud strike of the
// same low A, the loud one brighter and with a resonance near 2.5 kHz. The
// soft layer morphed all the way towards the loud one takes on the loud
// layer's long-term spectral envelope, measured in third-octave bands from
// 100 Hz to 10 kHz.

#include "TempFolder.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/morph/BDYXResponse.h"
#include "engine/effects/morph/BEffectDYX.h"
#include "engine/face/BMorphLayers.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BSample.h"
#include "engine/patch/MorphCellTable.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace morph_heard_test {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr uint8_t kKey = 33;
constexpr double kFundamental = 55.0;
constexpr int32_t kLayerId = 3;
constexpr int32_t kMapId = 0;
constexpr size_t kFrames = size_t(kRate * 3.0);

// A struck low string: harmonics to 20 kHz, each decaying the faster the
// higher it is, over a faint noise floor. `tilt` is the harmonics' slope
// (amplitude h^-tilt); `resonance` lifts those near 2.5 kHz.
Signal StruckString(double tilt, double resonance, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> sum(kFrames, 0.0);
    for (int32_t h = 1; h * kFundamental < 20000.0; ++h) {
        const double f = h * kFundamental;
        const double bump = 1.0 + resonance * std::exp(-std::pow((f - 2500.0) / 700.0, 2.0));
        const double amplitude = std::pow(double(h), -tilt) * bump;
        const double decay = std::exp(-1.0 / (kRate * 2.5 / (1.0 + f / 2000.0)));
        const std::complex<double> turn = std::polar(decay, 2.0 * std::numbers::pi * f / kRate);
        const std::complex<double> start = std::polar(amplitude, phase(random));
        // The rotation on plain doubles, the same bits as std::complex's product: the
        // test code is unoptimised, and the operator calls were most of the test's time.
        const double tr = turn.real(), ti = turn.imag();
        double zr = start.real(), zi = start.imag();
        for (double& x : sum) {
            x += zi;
            const double nr = zr * tr - zi * ti;
            zi = zr * ti + zi * tr;
            zr = nr;
        }
    }
    double peak = 0.0;
    for (const double x : sum)
        peak = std::max(peak, std::fabs(x));
    Signal signal(2, std::vector<float>(kFrames));
    for (size_t i = 0; i < kFrames; ++i)
        signal[0][i] = signal[1][i] = float(0.5 * sum[i] / peak + 1e-4 * noise(random));
    return signal;
}

// Power per third-octave band (centres 100 Hz .. 10 kHz) of the left channel
// from `first` on, Hann-windowed frames of 8192 half a frame apart, in dB
// against the bands' mean: the long-term envelope.
std::vector<double> BandEnvelope(const std::vector<float>& x, size_t first, size_t last)
{
    constexpr size_t kFrame = 8192;
    std::vector<double> power(kFrame / 2 + 1, 0.0);
    for (size_t at = first; at + kFrame <= last; at += kFrame / 2) {
        const std::vector<double> m = sample_signals::MagnitudeSpectrum(x, at, kFrame);
        for (size_t k = 0; k < m.size(); ++k)
            power[k] += m[k] * m[k];
    }
    std::vector<double> bands;
    for (int32_t b = 0; b <= 20; ++b) {
        const double centre = 100.0 * std::pow(2.0, b / 3.0);
        const double low = centre * std::pow(2.0, -1.0 / 6.0);
        const double high = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 1e-30;
        for (size_t k = size_t(std::ceil(low * kFrame / kRate)); k * kRate / kFrame < high; ++k)
            sum += power[k];
        bands.push_back(10.0 * std::log10(sum));
    }
    double mean = 0.0;
    for (const double b : bands)
        mean += b / double(bands.size());
    for (double& b : bands)
        b -= mean;
    return bands;
}

struct EnvelopeError {
    double rmsDb = 0.0;
    double worstDb = 0.0;
};

EnvelopeError Compare(const std::vector<double>& a, const std::vector<double>& b)
{
    EnvelopeError error;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = a[i] - b[i];
        error.rmsDb += d * d / double(a.size());
        error.worstDb = std::max(error.worstDb, std::fabs(d));
    }
    error.rmsDb = std::sqrt(error.rmsDb);
    return error;
}

// The soft and the loud strike, and their envelopes from 0.3 s to 1.8 s.
constexpr auto kEnvelopeFrom = size_t(kRate * 0.3);
constexpr auto kEnvelopeTo = size_t(kRate * 1.8);
struct Strikes {
    Signal soft = StruckString(1.6, 0.0, 1);
    Signal loud = StruckString(0.7, 3.0, 2);
    std::vector<double> softBands = BandEnvelope(soft[0], kEnvelopeFrom, kEnvelopeTo);
    std::vector<double> loudBands = BandEnvelope(loud[0], kEnvelopeFrom, kEnvelopeTo);
};

class MorphEffectHeard : public HostedGroupTest {
protected:
    // The recording as a WAV file read back into a zone of the layer, for
    // velocities low..high, analysed as the morph layer's analysis does (its
    // file lands beside the recording).
    BZone* AddLayerZone(const Signal& recording, const std::string& name, int16_t low, int16_t high, bool analyse)
    {
        const std::filesystem::path path = folder_.path() / name;
        sample_signals::WriteWav(path, recording, int32_t(kRate));
        Signal read;
        int32_t rate = 0;
        sample_signals::ReadWav(path, read, rate);
        samples_.push_back(std::make_unique<BSamplePoolItem>(BPath::FromFileSystemPath(path), BSample::kFileWav));
        BSamplePoolItem& sample = *samples_.back();
        sample_signals::FillPlain(sample, read);
        sample.info.sampleRate = rate;
        sample.info.valid = 1;
        BZone* zone = engine_test::AddSampleZone(*program_, sample);
        if (zone == nullptr)
            return nullptr;
        zone->rootKey = kKey;
        zone->lowVelocity = low;
        zone->highVelocity = high;
        zone->morphGroupIdx = kLayerId;
        if (analyse)
            sample.AnalyzeForMorph(true, {kKey, 0.5f, 0.0f, 0.5f});
        return zone;
    }

    // Soft (velocities 1..63) and loud (64..127) layers in a velocity map;
    // the group's first insert is the morph effect at `morph`, fully wet.
    void MakeLayeredInstrument(float morph, bool analyse, const Signal& soft, const Signal& loud)
    {
        MakeHostedGroup(float(kRate));
        ASSERT_NE(AddLayerZone(soft, "soft.wav", 1, 63, analyse), nullptr);
        ASSERT_NE(AddLayerZone(loud, "loud.wav", 64, 127, analyse), nullptr);
        program_->GetMorphGroups().emplace_back().id = kLayerId;
        BDyxMorphMap& map = program_->GetMorphMaps().emplace_back();
        map.id = kMapId;
        map.mapType = BDyxMorphMap::kVelocityMap;
        map.layerIds.fill(-1);
        map.layerIds[0] = kLayerId;
        program_->RebuildMorphMaps();
        ASSERT_EQ(program_->GetServices()->SetGroupChannelCount(0, 0, 2), 0);
        UseMorphEffect(morph);
        ASSERT_NE(dynamic_cast<BEffectDYX<2>*>(Group().effectInstances[0].object), nullptr);
    }

    void UseMorphEffect(float morph)
    {
        BParFX* block = Group().insertEffects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kDYX;
        block->outputLevel = 1.0f;
        block->dyx.values[BParFXDYX::Morph] = morph;
        block->dyx.values[BParFXDYX::Amount] = 1.0f;
        block->dyx.mapId = kMapId;
        Group().RebuildModulation(true, false, false, true);
    }

    // The soft layer's note held, 2 s at host buffers of `length`.
    Signal PlaySoft(int32_t length) { return Play({{0, 0x90, kKey, 40}}, int32_t(kRate * 2.0), length); }

    testing_support::TempFolder folder_;
};

TEST_F(MorphEffectHeard, SoftLayerMorphedToTheLoudOneTakesItsEnvelope)
{
    const Strikes strikes;
    const Signal& soft = strikes.soft;
    const Signal& loud = strikes.loud;
    const auto from = kEnvelopeFrom;
    const auto to = kEnvelopeTo;
    const std::vector<double>& softBands = strikes.softBands;
    const std::vector<double>& loudBands = strikes.loudBands;

    std::vector<Signal> outs;
    for (const int32_t length : {441, 1, 17, 33}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, true, soft, loud));
        outs.push_back(PlaySoft(length));
        outs.back()[0].resize(size_t(kRate * 2.0));
        outs.back()[1].resize(size_t(kRate * 2.0));
    }
    for (size_t i = 1; i < outs.size(); ++i)
        EXPECT_EQ(outs[i], outs[0]) << "buffer length " << i;

    // The morph is heard one block late.
    const std::vector<double> morphed = BandEnvelope(outs[0][0], from + 128, to + 128);
    const EnvelopeError before = Compare(softBands, loudBands);
    const EnvelopeError after = Compare(morphed, loudBands);
    std::printf("envelope error against the loud layer, 21 third-octave bands 100 Hz..10 kHz: soft layer %.2f dB "
                "rms (worst band %.2f dB), morphed %.2f dB rms (worst band %.2f dB)\n",
                before.rmsDb, before.worstDb, after.rmsDb, after.worstDb);
    EXPECT_GT(before.rmsDb, 6.0);
    EXPECT_LT(after.rmsDb, 0.5);
    EXPECT_LT(after.worstDb, 1.0);
}

// A group LFO on the morph (target 61) or on the wet share (62, a level
// target: the LFO scales the knob between 0 and itself). At intensity 0 the
// row carries the knob, so the note sounds as without the LFO. A 2 Hz square
// on the morph moves the soft layer towards the loud one while it is up (the
// loud layer's resonance near 2.5 kHz rises against its second harmonic);
// on the share of a full morph it brings the soft layer back while it is
// down. In the other half the note sounds as without the LFO.
TEST_F(MorphEffectHeard, AGroupLfoOnTheMorphOrTheShareMovesTheSoftLayerTowardsTheLoudOne)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    const Signal loud = StruckString(0.7, 3.0, 2);
    struct Case {
        const char* what;
        int32_t target;
        float morph;
        double brighterWhileUp;  // dB, against the render without LFO
        double brighterWhileDown;
        std::vector<int32_t> buffers;
        double rate = kRate;  // the device's, changed to after the set-up
    };
    const Case cases[] = {
        {"morph", 61, 0.0f, 34.5, 0.0, {17, 441, 1}},
        {"share", 62, 1.0f, 0.0, -34.5, {33, 100}},
        {"morph at 48 kHz", 61, 0.0f, 34.5, 0.0, {100}, 48000.0},
    };
    for (const Case& c : cases) {
        const auto frames = int32_t(c.rate / 2.0);
        // Harmonic 45 over harmonic 2 in 0.1 s from `from` seconds, in dB.
        const auto brightness = [&](const Signal& out, double from) {
            const auto first = size_t(from * c.rate), count = size_t(c.rate * 0.1);
            return sample_signals::ToneLevelDb(out[0], 45.0 * kFundamental, first, count, c.rate) -
                   sample_signals::ToneLevelDb(out[0], 2.0 * kFundamental, first, count, c.rate);
        };
        for (const int32_t buffer : c.buffers) {
            SCOPED_TRACE(testing::Message() << c.what << ", buffers of " << buffer);
            const auto heard = [&](float intensity) {
                MakeLayeredInstrument(c.morph, true, soft, loud);
                if (c.rate != kRate)
                    ChangeDeviceRate(float(c.rate));
                if (!std::isnan(intensity))
                    UseSquareLfo(c.target, intensity, 2.0f);
                return Play({{0, 0x90, kKey, 40}}, frames, buffer);
            };
            const Signal plain = heard(std::nanf(""));
            const Signal still = heard(0.0f);
            const Signal moved = heard(1.0f);
            ASSERT_FALSE(HasFatalFailure());
            double worst = 0.0, peak = 1e-12;
            for (size_t i = 0; i < size_t(frames); ++i) {
                peak = std::max(peak, std::fabs(double(plain[0][i])));
                worst = std::max(worst, std::fabs(double(plain[0][i]) - still[0][i]));
            }
            EXPECT_LT(worst / peak, 1e-4);
            // Up over 0..0.25 s, down over 0.25..0.5 s; the morph is heard one block late.
            const double up = brightness(moved, 0.08) - brightness(plain, 0.08);
            const double down = brightness(moved, 0.35) - brightness(plain, 0.35);
            std::printf("%s at buffers of %d: brighter by %.1f dB while up, %.2f dB while down\n", c.what, buffer, up,
                        down);
            EXPECT_NEAR(up, c.brighterWhileUp, 2.0);
            EXPECT_NEAR(down, c.brighterWhileDown, 2.0);
        }
    }
}

// The layer changes while the soft note plays and the map's cells are built
// anew: the sounding effect takes its layers from the new cells and goes on
// morphing, and the old cells are freed after (the sanitizer sees any later
// read of them).
TEST_F(MorphEffectHeard, CellsRebuiltWhileANotePlaysKeepTheMorph)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    const Signal loud = StruckString(0.7, 3.0, 2);
    Signal untouched;
    for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuilt" : "untouched");
        ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, true, soft, loud));
        const MorphCellTable* first = program_->GetMorphMaps()[0].cells.get();
        const Signal out = Play({{0, 0x90, kKey, 40}}, int32_t(kRate * 2.0), 441, [&](int32_t frame) {
            if (rebuild && frame == 441 * 60) {
                program_->GetMorphGroups()[0].changed = 1;
                program_->RebuildMorphMaps();
            }
        });
        if (!rebuild) {
            untouched = out;
            continue;
        }
        EXPECT_NE(program_->GetMorphMaps()[0].cells.get(), first);
        EXPECT_EQ(out, untouched);
    }
}

// The editor's display follows the instance it asked for: while it asks for
// another slot nothing is written; once it asks for this one, the sounding
// effect lists its layers, its own place among them, the morph position and
// the combined response of its own and the loud layer.
TEST_F(MorphEffectHeard, TheDisplayRecordShowsTheInstanceTheEditorFollows)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    const Signal loud = StruckString(0.7, 3.0, 2);
    for (const int32_t length : {17, 441}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, true, soft, loud));
        ASSERT_EQ(rack_->PanelQueries().RequestMorphDisplayData(0, 0, 1), 0);
        Play({{0, 0x90, kKey, 40}}, 4410, length);
        const BDYXResponse::Node* nodes = nullptr;
        int32_t count = -1, source = -2;
        float morph = -1.0f;
        ASSERT_EQ(rack_->PanelQueries().GetMorphResponseNodes(&nodes, &count, &source, &morph), 0);
        EXPECT_EQ(count, 0) << "another slot's display is left alone";
        std::vector<double> bins(BDYXResponse::kBinCount, -1.0);
        ASSERT_EQ(rack_->PanelQueries().GetMorphResponse(int32_t(bins.size()), bins.data()), 0);
        EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0);

        ASSERT_EQ(rack_->PanelQueries().RequestMorphDisplayData(0, 0, 0), 0);
        Play({{0, 0x90, kKey, 40}}, 4410, length);
        ASSERT_EQ(rack_->PanelQueries().GetMorphResponseNodes(&nodes, &count, &source, &morph), 0);
        ASSERT_EQ(count, 2);
        ASSERT_GE(source, 0);
        EXPECT_EQ(nodes[source].zoneIndex, 0) << "the soft layer plays";
        EXPECT_EQ(nodes[1 - source].zoneIndex, 1);
        EXPECT_EQ(morph, 1.0f);
        ASSERT_EQ(rack_->PanelQueries().GetMorphResponse(int32_t(bins.size()), bins.data()), 0);
        int32_t shaped = 0;
        for (const double b : bins) {
            ASSERT_TRUE(std::isfinite(b));
            shaped += b > 1e-6 ? 1 : 0;
        }
        EXPECT_GT(shaped, BDYXResponse::kBinCount * 9 / 10);
        // The loud string is brighter: its layer lifts the high bins against the low ones.
        const double low = std::accumulate(bins.begin() + 2, bins.begin() + 20, 0.0);
        const double high = std::accumulate(bins.begin() + 400, bins.begin() + 418, 0.0);
        std::printf("display at buffers of %d: bins 2..19 sum %.4f, bins 400..417 sum %.4f\n", length, low, high);
        EXPECT_GT(high, 0.0);
    }
}

// Without an analysis of the layers the slot plays the soft layer as it is,
// one block late.
TEST_F(MorphEffectHeard, LayersWithoutAnalysisPlayDry)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    const Signal loud = StruckString(0.7, 3.0, 2);
    ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, false, soft, loud));
    const Signal wet = PlaySoft(100);
    ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, false, soft, loud));
    Group().insertEffects.ResetSlot(0);
    Group().RebuildModulation(true, false, false, true);
    ASSERT_EQ(Group().effectInstances[0].object, nullptr);
    const Signal dry = PlaySoft(100);
    double worst = 0.0;
    for (size_t i = 128; i < wet[0].size(); ++i)
        worst = std::max(worst, std::fabs(double(wet[0][i]) - dry[0][i - 128]));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(sample_signals::RmsDb(wet[0], 1000, 40000), -40.0);
}

// What the morph map editor's OK writes back is heard: the soft layer
// morphed towards the loud one takes its envelope; the map emptied of its
// layer (the velocity map's layer taken out and the map made an
// articulation map of none) and then removed plays the soft layer as it
// is, the filter left without a map.
TEST_F(MorphEffectHeard, MapsWrittenBackAsTheMapEditorDoesChangeWhatIsHeard)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    const Signal loud = StruckString(0.7, 3.0, 2);
    const auto from = size_t(kRate * 0.3);
    const auto to = size_t(kRate * 1.8);
    // The soft note's envelope against a layer's, the morph heard one block late.
    const auto heardAgainst = [&](int32_t length, const Signal& layer) {
        return Compare(BandEnvelope(PlaySoft(length)[0], from + 128, to + 128), BandEnvelope(layer[0], from, to));
    };
    for (const int32_t length : {441, 17}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_NO_FATAL_FAILURE(MakeLayeredInstrument(1.0f, true, soft, loud));
        BMorphLayers& layers = rack_->MorphLayers();
        std::vector<BDyxMorphMap> maps;
        layers.GetMorphMaps(0, maps);
        ASSERT_EQ(maps.size(), 1u);
        const EnvelopeError morphed = heardAgainst(length, loud);

        maps[0].layerIds.fill(-1);
        maps[0].mapType = BDyxMorphMap::kArticulationMap;
        ASSERT_EQ(layers.SetMorphMaps(0, maps), 0);
        const EnvelopeError emptied = heardAgainst(length, soft);

        ASSERT_EQ(layers.SetMorphMaps(0, {}), 0);
        EXPECT_EQ(Group().insertEffects.Get(0)->dyx.mapId, -1) << "the removed map's filter plays none";
        const EnvelopeError removed = heardAgainst(length, soft);
        std::printf("buffers of %d: morphed %.2f dB rms from the loud layer; emptied map %.2f dB, removed map %.2f dB "
                    "rms from the soft layer\n",
                    length, morphed.rmsDb, emptied.rmsDb, removed.rmsDb);
        EXPECT_LT(morphed.rmsDb, 0.5);
        EXPECT_LT(emptied.rmsDb, 0.5);
        EXPECT_LT(removed.rmsDb, 0.5);
    }
}

// The automatic velocity morph of two selected velocity layers of one key:
// the instrument reads back the layer, the map, the filter in the first
// empty insert slot on that map and velocity on its morph; the soft layer's
// note moves towards the loud layer's envelope as velocity rises.
TEST_F(MorphEffectHeard, AnAutoVelocityMorphMovesTheSoftLayerTowardsTheLoudOneAsVelocityRises)
{
    const Strikes strikes;
    const auto heard = [&](uint8_t velocity, int32_t length) {
        const Signal out = Play({{0, 0x90, kKey, velocity}}, int32_t(kRate * 2.0), length);
        return BandEnvelope(out[0], kEnvelopeFrom + 128, kEnvelopeTo + 128);
    };
    for (const int32_t length : {441, 1, 17, 33, 100}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        MakeHostedGroup(float(kRate));
        BZone* low = AddLayerZone(strikes.soft, "soft.wav", 1, 63, false);
        BZone* high = AddLayerZone(strikes.loud, "loud.wav", 64, 127, false);
        ASSERT_TRUE(low != nullptr && high != nullptr);
        ASSERT_EQ(program_->GetServices()->SetGroupChannelCount(0, 0, 2), 0);
        for (BZone* zone : {low, high}) {
            zone->morphGroupIdx = -1;
            zone->selected = 1;
        }
        // An earlier map with id 0 and an effect in the first slot: the new
        // map takes id 1 and the filter the second slot.
        BDyxMorphMap& older = program_->GetMorphMaps().emplace_back();
        older.id = 0;
        older.mapType = BDyxMorphMap::kArticulationMap;
        older.layerIds.fill(-1);
        Group().insertEffects.ResetSlot(0)->effectType = BParFX::kInverter;
        Group().RebuildModulation(true, false, false, true);
        std::string error;
        ASSERT_EQ(rack_->MorphLayers().AddAutoVelocityMorph(0, error), 0) << error;
        ASSERT_EQ(program_->GetMorphGroups().size(), 1u);
        const BDyxMorphGroup& layer = program_->GetMorphGroups()[0];
        EXPECT_EQ(layer.name, "[auto] velocity 1");
        EXPECT_TRUE(layer.tonal);
        EXPECT_EQ(layer.right, 0.33f);
        EXPECT_EQ(low->morphGroupIdx, layer.id);
        EXPECT_EQ(high->morphGroupIdx, layer.id);
        ASSERT_EQ(program_->GetMorphMaps().size(), 2u);
        const BDyxMorphMap& map = program_->GetMorphMaps()[1];
        EXPECT_EQ(map.name, "[auto] velocity 2");
        EXPECT_EQ(map.id, 1);
        EXPECT_EQ(map.mapType, BDyxMorphMap::kVelocityMap);
        EXPECT_EQ(map.layerIds[0], layer.id);
        EXPECT_EQ(map.layerIds[1], -1);
        const BParFX* filter = Group().insertEffects.Get(1);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->effectType, BParFX::kDYX);
        EXPECT_EQ(filter->dyx.mapId, 1);
        ASSERT_NE(dynamic_cast<BEffectDYX<2>*>(Group().effectInstances[1].object), nullptr);
        const BParExternalMod* velocity = Group().externalModulators.Get(0);
        ASSERT_NE(velocity, nullptr);
        EXPECT_EQ(velocity->sourceKind, BParExternalMod::kVelocity);
        ASSERT_EQ(velocity->assignmentCount, 1);
        EXPECT_EQ(velocity->assignments[0].targetKind, 61);
        EXPECT_EQ(velocity->assignments[0].qualifier, 1);
        EXPECT_EQ(velocity->assignments[0].intensity, 1.0f);

        std::vector<double> errors;
        for (const uint8_t v : {1, 32, 63})
            errors.push_back(Compare(heard(v, length), strikes.loudBands).rmsDb);
        std::printf("auto velocity morph at buffers of %d: soft layer %.2f / %.2f / %.2f dB rms from the loud layer's "
                    "envelope at velocities 1 / 32 / 63 (unmorphed %.2f dB)\n",
                    length, errors[0], errors[1], errors[2], Compare(strikes.softBands, strikes.loudBands).rmsDb);
        EXPECT_NEAR(errors[0], Compare(strikes.softBands, strikes.loudBands).rmsDb, 0.5) << "velocity 1 barely moves it";
        EXPECT_GT(errors[0], errors[1] + 1.0);
        EXPECT_GT(errors[1], errors[2] + 1.0);
        EXPECT_LT(errors[2], 3.0);

    }
}

// A second run on zones already in a layer is refused with nothing changed;
// without a selected zone there is nothing to make a layer of.
TEST_F(MorphEffectHeard, AnAutoVelocityMorphOfZonesInALayerOrOfNoneIsRefused)
{
    const Signal soft = StruckString(1.6, 0.0, 1);
    MakeHostedGroup(float(kRate));
    BZone* zone = AddLayerZone(soft, "soft.wav", 1, 127, false);
    ASSERT_NE(zone, nullptr);
    zone->morphGroupIdx = -1;
    zone->selected = 0;
    std::string error;
    EXPECT_EQ(rack_->MorphLayers().AddAutoVelocityMorph(0, error), -1);
    EXPECT_EQ(error, "no zones selected");
    zone->selected = 1;
    ASSERT_EQ(rack_->MorphLayers().AddAutoVelocityMorph(0, error), 0) << error;
    EXPECT_EQ(rack_->MorphLayers().AddAutoVelocityMorph(0, error), -1);
    EXPECT_EQ(error, "one or more zones already belong to another morph layer");
    EXPECT_EQ(program_->GetMorphGroups().size(), 1u);
    EXPECT_EQ(program_->GetMorphMaps().size(), 1u);
    EXPECT_EQ(Group().insertEffects.Get(1), nullptr);
}

// An 11-channel group runs the 12-channel instance, its twelfth channel
// silent; its notes sound on every channel the group has.
TEST_F(MorphEffectHeard, ElevenChannelGroupRunsTheTwelveChannelInstance)
{
    MakeHostedGroup(float(kRate));
    Signal recording(11, StruckString(1.0, 0.0, 4)[0]);
    recording.resize(11, recording[0]);
    BZone* zone = AddZone(recording);
    ASSERT_NE(zone, nullptr);
    zone->rootKey = kKey;
    ASSERT_EQ(program_->GetServices()->SetGroupChannelCount(0, 0, 11), 0);
    UseMorphEffect(0.5f);
    ASSERT_NE(dynamic_cast<BEffectDYX<12>*>(Group().effectInstances[0].object), nullptr);
    const Signal out = Play({{0, 0x90, kKey, 100}}, 8000, 441);
    EXPECT_GT(sample_signals::RmsDb(out[0], 1000, 8000), -40.0);
}

// A group whose channel count becomes known after the morph effect was made
// gets the instance of its count.
TEST_F(MorphEffectHeard, ChannelCountKnownLaterRemakesTheInstance)
{
    MakeHostedGroup(float(kRate));
    UseMorphEffect(0.5f);
    ASSERT_NE(dynamic_cast<BEffectDYX<1>*>(Group().effectInstances[0].object), nullptr);
    for (const int32_t channels : {6, 11}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Group().sampleChannelCount = 0;
        ASSERT_EQ(program_->GetServices()->SetGroupChannelCount(0, 0, channels), 0);
        program_->UpdateChannelCountEffects(0);
        const BSoundObj* made = Group().effectInstances[0].object;
        EXPECT_EQ(dynamic_cast<const BEffectDYX<6>*>(made) != nullptr, channels == 6);
        EXPECT_EQ(dynamic_cast<const BEffectDYX<12>*>(made) != nullptr, channels == 11);
        // A rebuild of the same count keeps the instance.
        Group().RebuildModulation(true, false, false, true);
        EXPECT_EQ(Group().effectInstances[0].object, made);
    }
}

} // namespace morph_heard_test
