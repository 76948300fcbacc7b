/*
 * Controls two strips, one for each channel or for mid and side, and turns normalised parameters
 * into their targets. setParameter stores a value and apply routes it; macro positions pick and
 * blend preset rows, which setRow writes back into other parameters and applies in turn. process
 * forms the key signal, runs the strips frame by frame through processFrame and feeds the level
 * meters that getParameter reports in decibels. init has to run before parameters are applied,
 * because it builds the preset tables, and setSampleRate after it, because init sets the strips up
 * at their default rate.
 */
#include "dsp/Tumultor_CompXT.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP::CSL {

namespace {

constexpr std::array<double, 11> kDriveTaper = {0.0,      0.00232,  0.012384, 0.03111,  0.068992, 0.113227,
                                                0.162592, 0.260286, 0.439036, 0.722354, 1.0};
constexpr std::array<double, 11> kDetectorScaleDb = {-23.550977, -20.515414, -18.520413, -17.517019,
                                                     -16.399505, -15.0,      -13.352093, -12.0,
                                                     -8.0,       -2.0,       0.0};
// +33.5 dB at the top of the saturation drive's taper.
constexpr double kSaturationDriveScale = 47.315125896148054;
// Both time tables are indexed by the step 0 to 9 that applyTimes derives from parameter 3 or 4.
constexpr double kFallTimesMs[10] = {0.1, 0.2, 0.3, 0.5, 1.0, 3.0, 10.0, 30.0, 100.0, 300.0};
constexpr double kRiseTimesMs[10] = {200.0, 300.0, 450.0, 600.0, 800.0, 1000.0, 1200.0, 1600.0, 2000.0, 2400.0};
// With ln 5 in the exponent, a listed time is the one after which a fifth of the distance remains,
// so 80 percent of a step is covered.
constexpr double kLn5 = 1.6094379124341003;
constexpr double kSilentDb = -100.0;

// The order is that of the table columns: column 0 of a character row goes to parameter 19, column
// 1 to parameter 0. Table and list have to change together.
constexpr int32_t kCharacterTargets[8] = {19, 0, 1, 2, 26, 27, 28, 29};
constexpr int32_t kDriveTargets[2] = {13, 14};
constexpr int32_t kEqTargets[12] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};

// Amplitude ratio of a level: 20 dB gives 10, -6.02 dB gives about 0.5.
double decibels(double db) { return std::pow(10.0, db / 20.0); }

// The step of a three-way parameter.
int32_t stepOf(double value) { return static_cast<int32_t>(std::floor(2.0 * std::clamp(value, 0.0, 1.0) + 0.5)); }

// Steps 1, 2, 0 pick preset groups 1, 0, 2.
int32_t groupOf(int32_t step) { return step == 1 ? 1 : step == 2 ? 0 : 2; }

// A macro position split into a row and the fraction towards the next; the
// position is kept within the rows, so no read passes the last one.
struct MacroPosition {
    int32_t row;
    int32_t next;
    // At least 0 and below 1; it is 0 on the last row, where next equals row.
    double fraction;
};

// Position 2.4 with last 4 gives row 2, next 3 and fraction 0.4; position 4 gives row 4, next 4
// and fraction 0.
MacroPosition positionOf(double position, int32_t last)
{
    const double p = std::clamp(position, 0.0, static_cast<double>(last));
    const auto row = std::min(static_cast<int32_t>(std::floor(p)), last);
    return {row, std::min(row + 1, last), p - row};
}

} // namespace

// After the rise or fall time 1/e of the distance remains, unlike the one fifth used for the
// compressor's times. A rise of 50 ms at 48 kHz is 2400 samples, so the coefficient is
// exp(-1/2400), about 0.99958.
void Tumultor_CompXT::LevelMeter::setSampleRate(double rate)
{
    rise = std::exp(-1.0 / (riseMs * 0.001 * rate));
    fall = std::exp(-1.0 / (fallMs * 0.001 * rate));
}

Tumultor_CompXT::Tumultor_CompXT()
{
    // These times take effect only once setSampleRate has turned them into coefficients.
    for (int32_t k = 0; k < 2; ++k) {
        inputMeters[k].riseMs = 50.0;
        inputMeters[k].fallMs = 500.0;
        keyMeters[k].riseMs = 50.0;
        keyMeters[k].fallMs = 300.0;
        outputMeters[k].riseMs = 25.0;
        outputMeters[k].fallMs = 150.0;
        peakMeters[k].riseMs = 0.1;
        peakMeters[k].fallMs = 250.0;
    }
    // v is the starting value; low and high bound the range in the parameter's own unit, such as
    // 20 to 300 Hz for the key filter in parameter 6. Nothing reaches the strips before init
    // applies it.
    auto set = [this](std::initializer_list<int32_t> indices, double v, double low, double high) {
        for (const int32_t i : indices) {
            parameters[static_cast<size_t>(i)].value = v;
            parameters[static_cast<size_t>(i)].setRange(low, high, false);
        }
    };
    parameters[0].setCurve(kDriveTaper);
    parameters[1].setCurve(kDriveTaper);
    parameters[2].setCurve(kDetectorScaleDb);
    set({0, 1, 2}, 0.5, 0.0, 10.0);
    set({3, 4}, 5.0, 1.0, 10.0);
    set({5, 11, 12, 15}, 0.0, 0.0, 2.0);
    set({6}, 0.5, 20.0, 300.0);
    set({7, 9, 10, 16, 18, 22, 23, 24}, 0.0, 0.0, 1.0);
    set({8, 17}, 1.0, 0.0, 1.0);
    set({13, 14}, 0.5, -60.0, 60.0);
    set({19}, 0.5, 0.0, 40.0);
    set({20}, 0.5, -20.0, 20.0);
    set({21, 25, 26, 27, 28, 29}, 0.5, -30.0, 30.0);
    set({30}, 0.5, 10.0, 500.0);
    set({31, 34, 37, 41}, 0.5, -10.0, 10.0);
    set({32, 35}, 0.5, 0.1, 1.9);
    set({33}, 0.5, 1000.0, 12000.0);
    set({36}, 0.5, 100.0, 10000.0);
    set({38, 40}, 0.5, 0.1, 6.0);
    set({39}, 0.5, 0.0, 300.0);
    set({42, 43}, 1.0, 0.0, 10.0);
    set({44, 45, 47, 49, 50, 52, 53}, 1.0, 1.0, 10.0);
    set({46, 48, 51, 54, 59, 60}, 1.0, 0.0, 1.0);
}

bool Tumultor_CompXT::init()
{
    for (TumultorStrip& strip : strips)
        strip.start();
    // The tables have to exist before the loop below, since several entries of apply run macros
    // that read them. Entries 44 to 54 come late in that loop, so the final rows rest on all macro
    // positions and hold flags.
    buildCharacterTable();
    buildDriveTable();
    buildEqTable();
    // The stored values take effect again, so a core prepared anew keeps its settings.
    for (int32_t i = 0; i < kParameterCount; ++i)
        apply(i);
    return true;
}

void Tumultor_CompXT::release()
{
    for (TumultorStrip& strip : strips)
        strip.release();
}

// Returns false and changes nothing for a rate or block size out of range; the negated test also
// turns away a NaN rate.
bool Tumultor_CompXT::setSampleRate(float sampleRate, int32_t blockSize)
{
    // The strips run at four times the rate, which the converters take up to 1536 kHz.
    if (!(sampleRate >= OV::AB::SampleRateConverter::kMinRate && sampleRate <= 384000.0f) || blockSize <= 0)
        return false;
    // The strips come first because the apply calls below read their rate. The key filter is not
    // among those calls, as setUp designs it again from its stored frequency. One index for each
    // equaliser band is enough, since applyEq redesigns the whole band.
    for (TumultorStrip& strip : strips)
        strip.setUp(sampleRate, blockSize);
    for (int32_t k = 0; k < 2; ++k) {
        grMeters[k].setSampleRate(sampleRate);
        for (LevelMeter* meters : {inputMeters, keyMeters, outputMeters, peakMeters})
            meters[k].setSampleRate(sampleRate);
    }
    // Times and equaliser frequencies hold at the new rate.
    for (const int32_t i : {3, 4, 30, 33, 36, 39})
        apply(i);
    return true;
}

// From here on new targets are approached gradually, so parameter changes during playback do not
// click.
void Tumultor_CompXT::resume()
{
    for (TumultorStrip& strip : strips) {
        strip.setFresh(false);
        strip.tube.resume();
    }
}

// While suspended, the strips take new targets at once, so playback does not begin with a glide
// from old settings.
void Tumultor_CompXT::suspend()
{
    for (TumultorStrip& strip : strips) {
        strip.setFresh(true);
        strip.tube.suspend();
    }
}

void Tumultor_CompXT::reset()
{
    for (TumultorStrip& strip : strips)
        strip.clearAudio();
}

void Tumultor_CompXT::updateParameters()
{
    for (TumultorStrip& strip : strips)
        strip.tube.updateParameters();
}

// The last two inputs serve as the key pair: with four inputs these are 2 and 3, with two it is
// the main pair itself.
bool Tumultor_CompXT::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxInputs)
        return false;
    inputCount = count;
    return true;
}

void Tumultor_CompXT::setSongPosition(double, bool playing)
{
    // The started flags decide whether the power meters show a level or -100 dB. Playback sets
    // them at once; otherwise process sets them at the first sample above 0.01, which is -40 dB.
    if (playing) {
        inputStarted = true;
        keyStarted = keyStarted || externalKey;
        return;
    }
    for (int32_t k = 0; k < 2; ++k)
        inputMeters[k].envelope = keyMeters[k].envelope = 0.0;
    inputStarted = keyStarted = false;
}

void Tumultor_CompXT::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                              int32_t)
{
    // With fewer than two inputs there is no key pair: the strips key themselves.
    const bool keyed = externalKey && inputCount >= 2;
    const float* keyA = keyed ? inputs[inputCount - 1] : nullptr;
    const float* keyB = keyed ? inputs[inputCount - 2] : nullptr;
    bool finite = true;
    for (uint32_t i = 0; i < numFrames; ++i) {
        // Both channels and the key are read before any output of this frame is written, so the
        // outputs may share the input buffers.
        for (int32_t k = 0; k < 2; ++k) {
            frame[k] = inputs[k][i];
            inputStarted = inputStarted || std::fabs(frame[k]) > 0.01;
            // An external key is reduced to the average of its two inputs, so both strips hear the
            // same key. Without one, each channel is its own key.
            key[k] = keyed ? 0.5 * (static_cast<double>(keyA[i]) + keyB[i]) : frame[k];
            keyStarted = keyStarted || (externalKey && std::fabs(key[k]) > 0.01);
        }
        processFrame(frame);
        for (int32_t k = 0; k < 2; ++k) {
            outputs[k][i] = static_cast<float>(frame[k]);
            // The test is made on the float result, so it also catches a value that became
            // infinite in the conversion from double.
            finite = finite && std::isfinite(outputs[k][i]);
        }
    }
    // A non-finite sample would stay in the filters: the next block starts clear.
    if (!finite) {
        reset();
        // The meter envelopes are recursive too, so a NaN would stay in them; reset leaves them
        // alone, hence this loop.
        for (LevelMeter* meters : {inputMeters, keyMeters, outputMeters, peakMeters})
            for (int32_t k = 0; k < 2; ++k)
                meters[k].envelope = 0.0;
    }
}

void Tumultor_CompXT::processFrame(double (&samples)[2])
{
    for (int32_t k = 0; k < 2; ++k) {
        // The input meter uses the target gain, so it shows the chosen trim at once while the
        // audio still glides. The squares make this a power meter.
        const double in = strips[k].inputGain.target * samples[k];
        inputMeters[k].take(in * in);
        keyMeters[k].take(key[k] * key[k]);
    }
    if (stereoMode == kMidSide) {
        for (int32_t k = 0; k < 2; ++k)
            grMeters[k].process(strips[k].gainFactor);
        // Left 1.0 and right 0.5 give mid 0.75 and side 0.25, and sum and difference restore 1.0
        // and 0.5. The halving belongs to the encoding only.
        const double mid = strips[0].process(0.5 * (samples[0] + samples[1]), key[0]);
        const double side = strips[1].process(0.5 * (samples[0] - samples[1]), key[1]);
        samples[0] = mid + side;
        samples[1] = mid - side;
    } else {
        // Taken before the loop, because processing strip 0 already replaces its factor. With 0.4
        // and 0.7 both strips compress this sample by 0.4, which keeps the stereo image in place.
        const double linked = std::min(strips[0].gainFactor, strips[1].gainFactor);
        for (int32_t k = 0; k < 2; ++k) {
            if (stereoMode == kLinked)
                strips[k].gainFactor = linked;
            grMeters[k].process(strips[k].gainFactor);
            samples[k] = strips[k].process(samples[k], key[k]);
        }
    }
    for (int32_t k = 0; k < 2; ++k) {
        // Output meters average power, peak meters follow the magnitude, so getParameter converts
        // them with 10 and 20 times the logarithm.
        outputMeters[k].take(samples[k] * samples[k]);
        peakMeters[k].take(std::fabs(samples[k]));
    }
}

void Tumultor_CompXT::setParameter(uint32_t index, float v)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, v))
        return;
    parameters[index].value = std::clamp(static_cast<double>(v), 0.0, 1.0);
    apply(static_cast<int32_t>(index));
}

// Routes one stored value to the strips. It may run a macro, which changes other stored parameters
// and comes back here through setRow.
void Tumultor_CompXT::apply(int32_t index)
{
    const double v = std::clamp(value(index), 0.0, 1.0);
    const bool on = v > 0.5;
    // Gives both strips the same target; a fresh strip jumps to it.
    auto both = [this](TumultorStrip::Smoothed TumultorStrip::*member, double target) {
        for (TumultorStrip& strip : strips)
            (strip.*member).set(target, strip.fresh);
    };
    switch (index) {
    case 0: both(&TumultorStrip::detectorDrive, parameters[0].mappedValue()); break;
    case 1: both(&TumultorStrip::saturationDrive, parameters[1].mappedValue() * kSaturationDriveScale); break;
    case 2: both(&TumultorStrip::detectorScale, decibels(parameters[2].mappedValue())); break;
    case 3:
        applyTimes(3);
        applyCharacterLift();
        break;
    case 4:
        applyTimes(4);
        // Parameter 4 has two roles: besides choosing a time it moves the character macro along
        // its five rows, so 0.5 means row 2.
        characterY = 4.0 * v;
        characterMacro();
        break;
    case 5: {
        const int32_t step = stepOf(v);
        // Step 0 is the highest corner: a value of 0.5 rounds to step 1, hence 100 Hz.
        static constexpr double kKeyFilterHz[3] = {300.0, 100.0, 20.0};
        for (TumultorStrip& strip : strips) {
            strip.keyFilterIndex = step;
            strip.setKeyFilter(kKeyFilterHz[step]);
        }
        applyKeyFilterCompensation();
        break;
    }
    case 6:
        // keyFilterIndex is left as it was, so the compensation stays that of the step last chosen
        // with parameter 5.
        for (TumultorStrip& strip : strips)
            strip.setKeyFilter(static_cast<float>(range(6)));
        applyKeyFilterCompensation();
        break;
    case 7:
        for (TumultorStrip& strip : strips)
            strip.bypass = on;
        // The flag alone does not silence the processing; the blend glides to the plain input.
        both(&TumultorStrip::processBlend, on ? 0.0 : 1.0);
        break;
    case 8:
        for (TumultorStrip& strip : strips)
            strip.compressorIntoSaturation = on;
        break;
    case 9:
        for (TumultorStrip& strip : strips)
            strip.boostDetector = on;
        break;
    case 10:
        externalKey = on;
        for (TumultorStrip& strip : strips)
            strip.useKey = on;
        // The key selects the table group, so the group has to be settled before the macro reads
        // the table.
        updateCharacterGroup();
        characterMacro();
        if (!on)
            resetKeyMeters();
        break;
    case 11:
        stereoMode = stepOf(v);
        for (int32_t k = 0; k < 2; ++k) {
            TumultorStrip& strip = strips[k];
            const bool midSide = stereoMode == kMidSide;
            // Strip 0 takes its band gains from parameters 26 and 27, strip 1 from 28 and 29.
            // Outside mid/side both gains are 1, and the macro below cannot change that, because
            // those parameters are then stored but not passed on.
            strip.bandIn.set(midSide ? decibels(range(26 + 2 * k)) : 1.0, strip.fresh);
            strip.bandSat.set(midSide ? decibels(range(27 + 2 * k)) : 1.0, strip.fresh);
        }
        updateCharacterGroup();
        characterMacro();
        break;
    case 12: {
        const int32_t step = stepOf(v);
        for (TumultorStrip& strip : strips)
            strip.setMode(step);
        driveGroup = groupOf(step);
        // Each saturation step has its own group of drive pairs, so a new step also rewrites
        // parameters 13 and 14.
        driveMacro();
        break;
    }
    case 13: both(&TumultorStrip::saturationIn, decibels(range(13))); break;
    case 14: both(&TumultorStrip::saturationOut, decibels(range(14))); break;
    case 15: {
        const int32_t step = stepOf(v);
        for (TumultorStrip& strip : strips)
            strip.eqPresetIndex = step;
        eqGroup = groupOf(step);
        eqMacro();
        break;
    }
    case 16: both(&TumultorStrip::dryLevel, v); break;
    case 17: both(&TumultorStrip::wetLevel, v); break;
    case 18:
        // A value of 0.3 gives dry 0.3 and wet 0.7. This replaces the levels set through 16 and
        // 17, whose stored values stay as they are.
        both(&TumultorStrip::dryLevel, v);
        both(&TumultorStrip::wetLevel, 1.0 - v);
        break;
    case 19: both(&TumultorStrip::preGain, decibels(range(19))); break;
    case 20: both(&TumultorStrip::masterGain, decibels(range(20))); break;
    case 21: both(&TumultorStrip::keyGain, decibels(range(21))); break;
    case 22:
        for (TumultorStrip& strip : strips)
            strip.trimCompensation = on;
        // The output compensation depends on this flag and on the trim, so the trim is applied
        // again.
        apply(25);
        break;
    case 23:
        for (TumultorStrip& strip : strips)
            strip.characterLift = on;
        break;
    case 24:
        for (TumultorStrip& strip : strips)
            strip.keyFilterCompensation = on;
        break;
    case 25: {
        const double trim = range(25);
        both(&TumultorStrip::inputGain, decibels(trim));
        // A trim of +6.02 dB doubles the input and halves the output.
        for (TumultorStrip& strip : strips)
            strip.outputCompensation.set(strip.trimCompensation ? decibels(-trim) : 1.0, strip.fresh);
        break;
    }
    case 26:
    case 27:
    case 28:
    case 29:
        if (stereoMode == kMidSide) {
            // Parameter 28 gives strip 1 and its input gain, 27 gives strip 0 and its saturation
            // gain.
            TumultorStrip& strip = strips[(index - 26) / 2];
            TumultorStrip::Smoothed& band = (index - 26) % 2 == 0 ? strip.bandIn : strip.bandSat;
            band.set(decibels(range(index)), strip.fresh);
        }
        break;
    case 30: case 31: case 32: applyEq(0); break;
    case 33: case 34: case 35: applyEq(1); break;
    case 36: case 37: case 38: applyEq(2); break;
    case 39: case 40: applyEq(3); break;
    case 41: both(&TumultorStrip::eqOut, decibels(range(41))); break;
    case 42:
        for (TumultorStrip& strip : strips)
            strip.shaper.drive = range(42);
        break;
    case 43:
        for (TumultorStrip& strip : strips)
            strip.shaper.amount = range(43);
        break;
    case 44:
        characterX = 9.0 * v;
        characterMacro();
        applyCharacterLift();
        break;
    case 46:
        // The hold flags switch on at exactly 0.5, whereas the switches that use on need more than
        // 0.5.
        holdCharacterX = value(46) >= 0.5;
        characterMacro();
        applyCharacterLift();
        break;
    case 48:
        holdCharacterY = value(48) >= 0.5;
        characterMacro();
        break;
    case 49:
        drivePos = 2.0 * v;
        driveMacro();
        break;
    case 51:
        holdDrive = value(51) >= 0.5;
        driveMacro();
        break;
    case 52:
        eqPos = 4.0 * v;
        eqMacro();
        break;
    case 54:
        holdEq = value(54) >= 0.5;
        eqMacro();
        break;
    case 56:
        // Any accepted value triggers the reset, even 0.
        for (LevelMeter& meter : inputMeters)
            meter.envelope = 0.0;
        break;
    case 58:
        for (LevelMeter& meter : keyMeters)
            meter.envelope = 0.0;
        break;
    default: break;
    }
}

void Tumultor_CompXT::applyTimes(int32_t index)
{
    // Rounds to the nearest of ten steps: 0.5 gives floor(4.5 + 0.5) = 5, which is 3 ms for
    // parameter 3 and 1000 ms for parameter 4.
    const auto step = std::clamp(static_cast<int32_t>(std::floor(9.0 * std::clamp(value(index), 0.0, 1.0) + 0.5)), 0, 9);
    const double ms = index == 3 ? kFallTimesMs[step] : kRiseTimesMs[step];
    for (TumultorStrip& strip : strips) {
        // 3 ms at 44.1 kHz is 132.3 samples, so the coefficient is exp(-1.6094 / 132.3), about
        // 0.988.
        const double coefficient = std::min(1.0, std::exp(-kLn5 / (ms * 0.001 * strip.rate)));
        if (index == 3) {
            strip.fallMs = ms;
            strip.fallCoef.set(coefficient, strip.fresh);
        } else {
            strip.riseMs = ms;
            strip.riseCoef.set(coefficient, strip.fresh);
        }
    }
}

// Designs the band once, in strip 0, and copies the coefficients to strip 1. The filter histories
// are not copied, so each channel keeps its own signal. Both strips have the same rate, so one
// limit serves both.
void Tumultor_CompXT::applyEq(int32_t band)
{
    BiquadSection& section = strips[0].eq[band];
    // Corners are kept below Nyquist so that every section stays stable.
    const double limit = 0.49 * strips[0].rate;
    switch (band) {
    case 0: section.setLowShelf(std::min(range(30), limit), range(31), range(32)); break;
    case 1: section.setHighShelf(std::min(range(33), limit), range(34), range(35)); break;
    case 2: section.setPeakIterative(std::min(range(36), limit), range(37), range(38)); break;
    default: section.setHighPass(std::min(range(39), limit), range(40)); break;
    }
    BiquadSection& twin = strips[1].eq[band];
    twin.b0 = section.b0;
    twin.b1 = section.b1;
    twin.b2 = section.b2;
    twin.a1 = section.a1;
    twin.a2 = section.a2;
}

void Tumultor_CompXT::applyCharacterLift()
{
    // The lower half of the character range gives no lift; from 4.5 to 9 it grows from 0 to 1. At
    // 6.75 with parameter 3 at 1.0 the gain is 10^0.075, or 1.5 dB, and the most it can reach is 3
    // dB.
    const double lift = std::clamp(2.0 * characterX / 9.0 - 1.0, 0.0, 1.0);
    const double gain = std::pow(10.0, 0.15 * lift * std::clamp(value(3), 0.0, 1.0));
    for (TumultorStrip& strip : strips)
        strip.characterLiftGain.set(gain, strip.fresh);
}

void Tumultor_CompXT::applyKeyFilterCompensation()
{
    // Indexed by the key filter step, so the 300 Hz corner comes with -3 dB and 20 Hz with no
    // change.
    static constexpr double kCompensationDb[3] = {-3.0, -1.5, 0.0};
    for (TumultorStrip& strip : strips)
        strip.keyFilterGain.set(decibels(kCompensationDb[std::clamp(strip.keyFilterIndex, 0, 2)]), strip.fresh);
}

// An external key takes precedence over mid/side.
void Tumultor_CompXT::updateCharacterGroup() { characterGroup = externalKey ? 2 : stereoMode == kMidSide ? 1 : 0; }

// Stores each value and applies it at once. No target list may contain a parameter whose case in
// apply runs a macro, or the calls would never end; parameter 4 in the character list would do
// that.
void Tumultor_CompXT::setRow(const int32_t* indices, const double* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        parameters[static_cast<size_t>(indices[i])].value = std::clamp(values[i], 0.0, 1.0);
        apply(indices[i]);
    }
}

// Blends four neighbouring table rows by the two positions and writes the result to the eight
// character parameters, replacing what was set there by hand.
void Tumultor_CompXT::characterMacro()
{
    using namespace tumultor_presets;
    const MacroPosition x = positionOf(characterX, kCharacterColumns - 1);
    const MacroPosition y = positionOf(characterY, kCharacterRows - 1);
    const int32_t group = std::clamp(characterGroup, 0, kCharacterGroups - 1);
    auto row = [&](int32_t column, int32_t line) -> const CharacterRow& {
        return characterTable[static_cast<size_t>((10 * group + column) * 5 + line)];
    };
    const bool xFixed = holdCharacterX || x.fraction == 0.0;
    const bool yFixed = holdCharacterY || y.fraction == 0.0;
    // A held position drops its fraction, so it stays on the row below: 2.9 acts as 2.
    const double fx = xFixed ? 0.0 : x.fraction;
    const double fy = yFixed || externalKey ? 0.0 : y.fraction;
    double values[8];
    for (int32_t i = 0; i < 8; ++i) {
        const double low = row(x.row, y.row)[i] + fx * (row(x.next, y.row)[i] - row(x.row, y.row)[i]);
        const double high = row(x.row, y.next)[i] + fx * (row(x.next, y.next)[i] - row(x.row, y.next)[i]);
        values[i] = externalKey ? row(x.row, y.row)[i] : low + fy * (high - low);
    }
    setRow(kCharacterTargets, values, 8);
}

void Tumultor_CompXT::driveMacro()
{
    const MacroPosition p = positionOf(drivePos, tumultor_presets::kDrivePositions - 1);
    // Each group holds three rows, so group 2 starts at row 6. Position 0.5 there gives the mean
    // of rows 6 and 7.
    const int32_t base = std::clamp(driveGroup, 0, 2) * tumultor_presets::kDrivePositions;
    const double f = holdDrive ? 0.0 : p.fraction;
    double values[2];
    for (int32_t i = 0; i < 2; ++i) {
        const double low = driveTable[static_cast<size_t>(base + p.row)][i];
        values[i] = low + f * (driveTable[static_cast<size_t>(base + p.next)][i] - low);
    }
    setRow(kDriveTargets, values, 2);
}

void Tumultor_CompXT::eqMacro()
{
    const MacroPosition p = positionOf(eqPos, tumultor_presets::kEqPositions - 1);
    const int32_t base = std::clamp(eqGroup, 0, 2) * tumultor_presets::kEqPositions;
    const double f = holdEq ? 0.0 : p.fraction;
    double values[12];
    for (int32_t i = 0; i < 12; ++i) {
        const double low = eqTable[static_cast<size_t>(base + p.row)][i];
        // The blend is made on normalised values; apply turns them into frequencies and gains
        // afterwards. Group 1 at position 2.5 mixes rows 7 and 8 equally.
        values[i] = low + f * (eqTable[static_cast<size_t>(base + p.next)][i] - low);
    }
    setRow(kEqTargets, values, 12);
}

// Clearing the flag as well makes the key meter read -100 dB until a new key signal or playback
// starts it.
void Tumultor_CompXT::resetKeyMeters()
{
    for (LevelMeter& meter : keyMeters)
        meter.envelope = 0.0;
    keyStarted = false;
}

void Tumultor_CompXT::buildCharacterTable() { tumultor_presets::buildCharacterTable(characterTable); }
void Tumultor_CompXT::buildDriveTable() { tumultor_presets::buildDriveTable(driveTable); }
void Tumultor_CompXT::buildEqTable() { tumultor_presets::buildEqTable(eqTable); }

// Returns stored normalised values for some indices and readings in real units for the rest; an
// index beyond the last gives 0.
float Tumultor_CompXT::getParameter(uint32_t index) const
{
    if (index >= static_cast<uint32_t>(kParameterCount))
        return 0.0f;
    auto powerDb = [](const LevelMeter& meter, bool started) {
        // The test for a positive envelope keeps the logarithm from an input of zero. A power of
        // 0.01 reads as -20 dB.
        return started && meter.envelope > 0.0 ? 10.0 * std::log10(meter.envelope) : kSilentDb;
    };
    auto peakDb = [](const LevelMeter& meter) {
        return meter.envelope > 0.0 ? 20.0 * std::log10(meter.envelope) : kSilentDb;
    };
    const auto i = static_cast<int32_t>(index);
    double result;
    switch (i) {
    case 0: case 1: case 2: case 3: case 4: case 13: case 14: case 19: case 44: case 49: case 52:
        result = value(i);
        break;
    // Macro positions are reported in table units, so this one runs from 0 to 9 and not from 0 to
    // 1.
    case 45: result = characterX; break;
    case 47: result = characterY; break;
    case 50: result = drivePos; break;
    case 53: result = eqPos; break;
    case 46: result = holdCharacterX ? 1.0 : 0.0; break;
    case 48: result = holdCharacterY ? 1.0 : 0.0; break;
    case 51: result = holdDrive ? 1.0 : 0.0; break;
    case 54: result = holdEq ? 1.0 : 0.0; break;
    case 56: result = 0.0; break;
    case 55: result = powerDb(inputMeters[0], inputStarted); break;
    case 57: result = powerDb(keyMeters[0], keyStarted); break;
    case 59: result = grMeters[0].getCurrentValue(); break;
    case 60: result = grMeters[1].getCurrentValue(); break;
    // The output level is tied to the input's started flag, so stopping the transport silences
    // this reading too.
    case 61: result = powerDb(outputMeters[0], inputStarted); break;
    case 62: result = powerDb(outputMeters[1], inputStarted); break;
    case 63: result = peakDb(peakMeters[0]); break;
    case 64: result = peakDb(peakMeters[1]); break;
    case 65: result = range(19); break;
    case 66: result = range(0); break;
    case 67: result = range(1); break;
    case 70: result = range(2); break;
    case 68: result = strips[0].riseMs; break;
    case 69: result = strips[0].fallMs; break;
    default:
        // The indices from 71 repeat earlier parameters in their own units: 71 to 74 show 26 to
        // 29, 75 and 76 show 13 and 14, and 77 onwards starts at 30.
        if (i >= 26 && i <= 41)
            result = value(i);
        else if (i >= 71 && i <= 74)
            result = range(i - 45);
        else if (i == 75 || i == 76)
            result = range(i - 62);
        else if (i >= 77)
            result = range(i - 47);
        else
            result = range(i);
        break;
    }
    return static_cast<float>(result);
}

} // namespace OV::DSP::CSL
