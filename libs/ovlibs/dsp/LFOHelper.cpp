/*
 * Turns a control, a frequency or the host's tempo into a phase increment, and steps a phase that
 * runs from -1 to 1, so one cycle spans 2. Rate changes go through recompute, which keeps
 * phaseIncrement and cyclesPerBeat in line with rate, tempo and sample rate. Song positions use
 * cyclesPerBeat to find the phase the LFO should have; it is set at once or left as an error that
 * advancePhase works off tick by tick.
 */
#include "dsp/LFOHelper.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

// 17.312 is 12 / ln 2, so an octave spans 12: 440 Hz gives 69, 880 Hz gives 81.
double lfoNoteNumber(double hz)
{
    return 17.31234049066756 * std::log(hz / 440.0) + 69.0;
}

double lfoClampRate(double hz, double lo, double hi)
{
    // A NaN rate or a reversed range must not leave a NaN increment behind.
    if (!(hz >= lo))
        hz = lo;
    return hz > hi ? hi : hz;
}

} // namespace

void LFOHelper::recompute()
{
    // At tempo 0 the last cyclesPerBeat stays, which avoids a division by zero.
    if (synced && beatsPerSecond != 0.0)
        cyclesPerBeat = rate / beatsPerSecond;
    phaseIncrement = 2.0 * rate / sampleRate;
}

void LFOHelper::applyRate(double hz)
{
    rate = hz;
    recompute();
}

// Rates fall as the index rises. In cycles per beat, 19 gives 2, 20 gives 1.5, 21 gives 1.333, 22
// gives 1, 23 gives 0.75 and 24 gives 0.667. Integer division truncates toward zero, so q needs a
// different adjustment on each side of 22.
double LFOHelper::rateForIndex(int32_t index) const
{
    const int32_t q = (22 - index) / 3;
    const int32_t r = index % 3;
    double hz = 0.0;
    if (r == 1)
        hz = beatsPerSecond * std::ldexp(1.0, q);
    else if (r == 2)
        hz = beatsPerSecond * std::ldexp(1.0, index > 22 ? q - 1 : q) * tripletFactor;
    else
        hz = beatsPerSecond * std::ldexp(1.0, index < 22 ? q + 1 : q) * dottedFactor;
    return synced ? hz : lfoClampRate(hz, freeMinRate, freeMaxRate);
}

double LFOHelper::freeRateForValue(double control) const
{
    const double lo = freeMinRate;
    const double hi = freeMaxRate;
    const double k = curveShape;
    const double u = inverted ? 1.0 - control : control;
    switch (curveKind)
    {
    case 0:
        return lo + u * (hi - lo);
    case 1:
        return lo + std::pow(u, k) * (hi - lo);
    case 2:
        // The span comes from curveShape alone; freeMaxRate plays no part here.
        return lo * std::pow(k, 2.0 * u);
    case 3:
    case 4: {
        const double t = curveKind == 3 ? u : std::pow(u, k);
        // Equal control steps are equal musical intervals: from 0.1 to 10 Hz the middle lands on 1
        // Hz.
        const double note = lfoNoteNumber(lo) + t * (lfoNoteNumber(hi) - lfoNoteNumber(lo));
        return 440.0 * std::exp2((note - 69.0) / 12.0);
    }
    case 5:
        return customCurve ? customCurve(static_cast<float>(control), 0) : 0.0;
    case 6:
        // Interpolates the period instead of the rate, so both limits must be nonzero.
        return 1.0 / (1.0 / hi + (1.0 - u) * (1.0 / lo - 1.0 / hi));
    case 7:
        return 1.0 / (1.0 / hi + std::pow(1.0 - u, k) * (1.0 / lo - 1.0 / hi));
    default:
        return 0.0;
    }
}

int32_t LFOHelper::indexForPosition(double position) const
{
    // The formula would give firstIndex + indexCount here, one past the end: 35 where lastIndex is
    // 34.
    if (position == 1.0)
        return lastIndex;
    // Out-of-range or NaN controls stay on the table.
    const double index = std::trunc(indexCount * position + firstIndex);
    if (!(index >= 0.0))
        return 0;
    return index > 40.0 ? 40 : static_cast<int32_t>(index);
}

double LFOHelper::setRateNormalised(double control)
{
    control = std::isnan(control) ? 0.0 : std::clamp(control, 0.0, 1.0);
    if (synced)
    {
        const double position = positionFromControl(control);
        // Kept in internal direction, so a tempo change can pass it back through
        // positionFromControl and land on the same note value.
        syncPosition = position;
        applyRate(rateForIndex(indexForPosition(position)));
    }
    else
    {
        freePosition = control;
        applyRate(freeRateForValue(control));
    }
    return phaseIncrement;
}

// Leaves the stored positions alone, so while synced a tempo change returns to the note value of
// syncPosition.
double LFOHelper::setRateHz(double hz)
{
    applyRate(synced ? lfoClampRate(hz, syncMinRate, syncMaxRate) : lfoClampRate(hz, freeMinRate, freeMaxRate));
    return phaseIncrement;
}

void LFOHelper::useModulationCoreRanges()
{
    freeMinRate = syncMinRate = static_cast<double>(0.1f);
    freeMaxRate = syncMaxRate = 10.0;
    curveKind = 3;
    curveShape = 2.0;
    firstIndex = 13;
    lastIndex = 34;
    indexCount = 22;
    indexWidth = 1.0 / 22.0;
}

void LFOHelper::setSampleRate(double newSampleRate)
{
    // The sample rate is a divisor in recompute; zero, negative and non-finite values leave the
    // old one in force.
    if (!(newSampleRate > 0.0) || !std::isfinite(newSampleRate))
        return;
    sampleRate = newSampleRate;
    recompute();
}

double LFOHelper::advancePhase()
{
    if (correcting)
    {
        double step = phaseError;
        // The last tick adds whatever error is left: 0.0501 takes 249 steps of 0.0002, then
        // 0.0003.
        if (correctionTicks > 1)
        {
            --correctionTicks;
            phaseError -= correctionStep;
            step = correctionStep;
        }
        else
        {
            correcting = false;
        }
        phase += step;
    }
    phase += phaseIncrement;
    // A synced rate at an absurd tempo can step more than a cycle, a negative
    // tempo backwards: fold by whole cycles, and restart from a NaN.
    if (!(phase < 1.0 && phase >= -1.0))
        phase = std::isfinite(phase) ? phase - 2.0 * std::floor((phase + 1.0) * 0.5) : 0.0;
    return readPosition();
}

double LFOHelper::readPosition() const
{
    const double position = phase + phaseOffset;
    // Folds at the top only, so phaseOffset has to lie in 0..2 for the result to stay within
    // range.
    return position > 1.0 ? position - 2.0 : position;
}

void LFOHelper::setSyncMode(bool on)
{
    if (!synced)
        correcting = false;
    if (on != synced)
    {
        synced = on;
        rate = synced ? lfoClampRate(rate, syncMinRate, syncMaxRate) : lfoClampRate(rate, freeMinRate, freeMaxRate);
    }
    recompute();
}

void LFOHelper::setTempo(double beatsPerMinute)
{
    // A host without a tempo keeps the last one.
    if (!std::isfinite(beatsPerMinute))
        return;
    beatsPerSecond = beatsPerMinute / 60.0;
    // The note value keeps its length at the new tempo.
    if (synced)
        setRateNormalised(positionFromControl(syncPosition));
    recompute();
}

void LFOHelper::setTimeInfo(float newBeatsPerSecond, float quarterNotes, bool playing)
{
    if (static_cast<double>(newBeatsPerSecond) != beatsPerSecond)
    {
        beatsPerSecond = newBeatsPerSecond;
        if (synced)
            setRateNormalised(positionFromControl(syncPosition));
    }
    // Has to precede setSongPosition, which reads cyclesPerBeat.
    recompute();
    setSongPosition(quarterNotes, playing);
}

void LFOHelper::setSongPosition(double quarterNotes, bool playing)
{
    if (!synced || !playing || holdSync)
        return;
    // The fraction of y is the place in the cycle; adding 100 keeps y positive for a short
    // count-in. With one cycle per beat, 2.75 quarters give 0.75, doubled to 1.5 and folded to
    // -0.5.
    const double y = quarterNotes * cyclesPerBeat + 100.0;
    double target = 2.0 * (y - std::round(y - 0.5));
    if (target > 1.0)
        target -= 2.0;
    if (!followSmoothly)
    {
        phase = target;
        return;
    }
    double error = target - phase;
    // Takes the shorter way round: from 0.9 to -0.9 the error is -1.8, which becomes 0.2.
    if (std::fabs(error) >= 1.0)
        error += error > 0.0 ? -2.0 : 2.0;
    phaseError = error;
    // Counts whole steps of 0.0002; a smaller error gives 0 and the phase jumps.
    correctionTicks = static_cast<int32_t>(std::fabs(error) * 5000.0);
    if (correctionTicks != 0)
    {
        correctionStep = error > 0.0 ? 0.0002 : -0.0002;
        correcting = true;
    }
    else
    {
        phase = target;
        correcting = false;
    }
}

} // namespace OV::DSP
