/*
 * Runs one channel sample by sample: gains and colour filters feed a compressor whose detector
 * hears the signal after the last gain factor, then come saturation, the equaliser and the mix
 * with a delayed dry path. Controls arrive as targets, which process glides towards or, while
 * fresh is set, takes over at once. start prepares everything for a default rate, and setUp has to
 * follow whenever the rate changes, because filters, converters and delay lines are laid out for
 * it. setMode only redirects the three saturation weights; saturate carries out the fade and lets
 * endCrossfade clear idle stages.
 */
#include "dsp/TumultorStrip.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP::CSL {

namespace {

// Paired knots: X is the scaled detector level, Y the gain for it, falling from 0.98 at level 0 to
// 0 at level 1.
constexpr std::array<double, 18> kGainCurveX = {
    0.0,           0.000172878724, 0.0003017570238, 0.0005280197163, 0.0009328555286, 0.001651254336,
    0.002834703123, 0.004590279235, 0.006856202557, 0.009266822815, 0.01144615625,  0.01313914733,
    0.01447965391, 0.01567317646,  0.01691752699,  0.0185366917,    0.02122926948,  1.0};
constexpr std::array<double, 18> kGainCurveY = {
    0.9804082514, 0.9804082514, 0.9617860279, 0.9458599685, 0.9391754995, 0.9343335947,
    0.9014698612, 0.8204240159, 0.6887134071, 0.5231682651, 0.3631832757, 0.2343090115,
    0.1451227941, 0.08828564777, 0.05355815394, 0.03298197,  0.02122926948, 0.0};

// What the strip gives its tube stage at every set-up: drive, sag, both filter stages off.
constexpr float kTubeSettings[7] = {0.5857864618301392f, 1.6f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f};

// The boost of the detector's input: +6.9 dB.
constexpr double kDetectorBoost = 2.214;

} // namespace

float TumultorStrip::clip(float v)
{
    if (std::fabs(v) > 1.875f)
        return v > 0.0f ? 1.0f : -1.0f;
    // At v = 1.875, v2 is 3.5156 and the bracket is 1 - 0.6667 + 0.2 = 0.5333, so the curve
    // reaches 1.0 with almost no slope and meets the hard limit above without a step.
    const float v2 = v * v;
    return v * (1.0f + v2 * (-0.18963f + 0.0161817f * v2));
}

TumultorStrip::TumultorStrip() { gainCurve.build(kGainCurveX, kGainCurveY); }

void TumultorStrip::start()
{
    keyFilterIndex = 2;
    keyFilterFrequency = 20.0;
    mode = kShaper;
    for (int32_t m = 0; m < 3; ++m)
        weights[m].target = weights[m].current = m == kShaper ? 1.0 : 0.0;
    eqPresetIndex = 2;
    tube.init();
    // setUp designs the key high-pass from keyFilterFrequency, so that has to be set before this
    // call.
    setUp(44100.0, 20);
    envelope = 0.0;
    gainFactor = 1.0;
    // Only the targets change; the current values follow in process.
    for (Smoothed* value : {&inputGain, &outputCompensation, &characterLiftGain, &keyFilterGain, &detectorDrive,
                            &keyGain, &saturationDrive, &preGain, &masterGain, &dryLevel, &wetLevel, &bandIn,
                            &bandSat, &eqOut, &detectorScale, &riseCoef, &fallCoef})
        value->target = 0.0;
    saturationIn.target = saturationOut.target = processBlend.target = 1.0;
    compressorIntoSaturation = true;
    boostDetector = bypass = useKey = false;
    trimCompensation = characterLift = keyFilterCompensation = true;
    crossfading = false;
}

void TumultorStrip::setUp(double sampleRate, int32_t blockSize)
{
    rate = sampleRate;
    // Each section designs from its own sampleRate, so the rate goes in before the design calls.
    // The four eq sections get just the rate here; their coefficients come from the owner of the
    // strip.
    for (BiquadSection* section : {&eq[0], &eq[1], &eq[2], &eq[3], &colourHighPass, &colourShelf, &colourPeak,
                                   &keyHighPass, &tubeShelf})
        section->sampleRate = sampleRate;
    colourHighPass.setHighPassFirstOrder(8.0);
    colourPeak.setPeak(62.0, 0.8, 1.0);
    // Below 26.5 kHz the shelf's corner would lie beyond Nyquist.
    colourShelf.setHighShelf(std::min(13000.0, 0.49 * sampleRate), 4.0, 0.6);
    tubeShelf.setLowShelf(35.0, 3.0, 1.0);
    oversampledRate = static_cast<float>(4.0 * sampleRate);
    const float base = static_cast<float>(sampleRate);
    upConverter.setRates(base, oversampledRate, 1, 2);
    downConverter.setRates(oversampledRate, base, 1, 2);
    // A line reads its slot before writing it, so start(0) delays by the full 16 samples and
    // start(4) by 12.
    dryLine.start(0);
    shaperLine.start(0);
    tubeLine.start(4);
    tubeBlockSize = std::max(blockSize, 1);
    prepareTube();
    shaper.setSampleRate(oversampledRate);
    setKeyFilter(keyFilterFrequency);
}

void TumultorStrip::prepareTube()
{
    tube.setSampleRate(oversampledRate, tubeBlockSize);
    for (uint32_t i = 0; i < 7; ++i)
        tube.setParameter(i, kTubeSettings[i]);
}

void TumultorStrip::release()
{
    upConverter.release();
    downConverter.release();
}

void TumultorStrip::clearState()
{
    tube.reset();
    envelope = 0.0;
    gainFactor = 1.0;
}

// Targets, mode and crossfade weights are kept, so the audio goes on with the same settings.
void TumultorStrip::clearAudio()
{
    for (BiquadSection* section : {&eq[0], &eq[1], &eq[2], &eq[3], &colourHighPass, &colourShelf, &colourPeak,
                                   &keyHighPass, &tubeShelf})
        section->clear();
    upConverter.reset();
    downConverter.reset();
    dryLine.start(0);
    clearShaper();
    tube.reset();
    tubeLine.start(4);
    envelope = 0.0;
    gainFactor = 1.0;
}

void TumultorStrip::setFresh(bool isFresh) { fresh = isFresh; }

void TumultorStrip::setKeyFilter(double frequency)
{
    // The frequency is stored unclamped so that setUp can design it anew at another rate; only the
    // design is limited, to 21609 Hz at 44.1 kHz.
    keyFilterFrequency = frequency;
    keyHighPass.setHighPassFirstOrder(std::min(frequency, 0.49 * rate));
}

void TumultorStrip::setMode(int32_t step)
{
    if (step == mode)
        return;
    mode = step;
    // A change in the middle of a fade redirects the weights from where they stand, so there is no
    // jump.
    for (int32_t m = 0; m < 3; ++m)
        weights[m].set(m == mode ? 1.0 : 0.0, fresh);
    crossfading = !fresh;
}

double TumultorStrip::runTube(double s)
{
    // The tube takes a channel pair: the sample goes to both inputs and only the first output is
    // used.
    float in = static_cast<float>(s);
    float out[2] = {};
    const float* inputs[2] = {&in, &in};
    float* outputs[2] = {&out[0], &out[1]};
    tube.process(inputs, outputs, 1, nullptr, 0);
    return tubeShelf.process(tubeLine.pass(out[0]));
}

double TumultorStrip::runClipper(double s)
{
    const float in = static_cast<float>(s);
    float over[4] = {};
    float out = 0.0f;
    const float* upInput = &in;
    float* upOutput = over;
    // One sample becomes four, and the curve works on those, so that harmonics it adds above the
    // base Nyquist limit can be filtered on the way down.
    upConverter.process(&upInput, 1, &upOutput, 4, 1);
    for (float& v : over)
        v = clip(v);
    const float* downInput = over;
    float* downOutput = &out;
    downConverter.process(&downInput, 4, &downOutput, 1, 1);
    return out;
}

double TumultorStrip::runShaper(double s) { return shaperLine.pass(shaper.process(s)); }

void TumultorStrip::clearShaper()
{
    shaper.clear();
    shaperLine.start(0);
}

void TumultorStrip::clearTube()
{
    tube.suspend();
    tube.reset();
    tube.resume();
    tubeLine.start(4);
}

void TumultorStrip::endCrossfade()
{
    // Snapping removes the last 1e-4 of error. Clearing the stages that went idle keeps them from
    // replaying old audio when they are chosen again.
    for (Smoothed& weight : weights)
        weight.current = weight.target;
    crossfading = false;
    if (mode != kShaper)
        clearShaper();
    if (mode != kTube)
        clearTube();
}

double TumultorStrip::saturate(double s)
{
    if (!crossfading) {
        switch (mode) {
        case kTube: return runTube(s);
        case kClipper: return runClipper(s);
        default: return runShaper(s);
        }
    }
    for (Smoothed& weight : weights)
        weight.advance();
    const double wt = weights[kTube].current;
    const double wc = weights[kClipper].current;
    const double ws = weights[kShaper].current;
    // Each weight scales both the input and the output of its stage, so a linear stage at weight
    // 0.5 would contribute a quarter of its level.
    const double y = ws * runShaper(ws * s) + wc * runClipper(wc * s) + wt * runTube(wt * s);
    // All three weights must arrive, since a redirected fade involves three stages. At 0.005 per
    // sample a full swing takes about 1838 samples, 42 ms at 44.1 kHz.
    bool settled = true;
    for (int32_t m = 0; m < 3; ++m)
        settled = settled && (m == mode ? weights[m].current >= 0.9999 : weights[m].current <= 1e-4);
    if (settled)
        endCrossfade();
    return y;
}

double TumultorStrip::process(double a, double b)
{
    Smoothed* const values[] = {&inputGain,   &outputCompensation, &characterLiftGain, &keyFilterGain,
                                &detectorDrive, &keyGain,          &saturationDrive,   &preGain,
                                &masterGain,  &processBlend,       &saturationIn,      &saturationOut,
                                &dryLevel,    &wetLevel,           &bandIn,            &bandSat,
                                &eqOut,       &detectorScale,      &riseCoef,          &fallCoef};
    // The crossfade weights are missing from this list because saturate advances them, and only
    // during a fade.
    for (Smoothed* value : values) {
        if (fresh)
            value->current = value->target;
        else
            value->advance();
    }
    const double e =
        colourPeak.process(colourShelf.process(colourHighPass.process(inputGain.current * preGain.current * bandIn.current * a)));
    const double g = detectorDrive.current * e * (boostDetector ? kDetectorBoost : 1.0);
    // gainFactor is still the result of the previous sample, which closes the feedback loop with
    // one sample of delay. An external key is scaled by it as well.
    const double k = gainFactor * g;
    const double l =
        useKey ? b * preGain.current * keyGain.current * detectorDrive.current * gainFactor : k;
    const double m = keyHighPass.process(l);
    const double h = std::max(std::min(std::fabs(m), 1.0), envelopeFloor);
    // The coefficient is the share of the distance that remains: from 0.5 towards h = 1 with 0.9
    // the envelope becomes 1 - 0.5 * 0.9 = 0.55, and with 0 it jumps to h.
    envelope = h + (envelope - h) * (h > envelope ? riseCoef.current : fallCoef.current);
    gainFactor = std::clamp(gainCurve.evaluateClamped(detectorScale.current * envelope), 0.0, kMaxGain);

    // k carries the gain reduction, g does not.
    const double s = saturationIn.current * saturationDrive.current * bandSat.current * (compressorIntoSaturation ? k : g);
    const double q = saturate(s);
    double y = eq[3].process(eq[2].process(eq[1].process(eq[0].process(q * saturationOut.current))));
    y *= eqOut.current;
    if (characterLift)
        y *= characterLiftGain.current;
    if (keyFilterCompensation)
        y *= keyFilterGain.current;
    const double d = dryLine.pass(a);
    const double blend = processBlend.current;
    // A blend of 0 passes the plain input while detector and filters keep running. The dry path is
    // delayed by 16 samples and takes the input gain, but no colour, compression or equaliser.
    double out = (((1.0 - blend) * a + blend * y) * wetLevel.current + d * dryLevel.current * inputGain.current) *
                 masterGain.current;
    if (trimCompensation)
        out *= outputCompensation.current;
    return out;
}

} // namespace OV::DSP::CSL
