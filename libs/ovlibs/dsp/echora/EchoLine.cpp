/*
 * Stores a stereo signal in two rings and reads it back later, one frame per call pair. write()
 * cleans the input, then either puts it straight into the ring (kind 0) or sends it through a
 * colour stage and a low-pass to the varispeed heads. read() fetches the delayed frame, moves the
 * ring position or the heads on, and applies level, gain, channel rotation and the bypass fade.
 * The setters mostly store targets, which the glides stepped in read() approach, so changes are
 * heard only while read() is being called. Until setSampleRate() has sized the rings, the delay
 * path stays silent.
 */
#include "dsp/echora/EchoLine.h"

#include "dsp/echora/ColourStageHelpers.h"
#include "dsp/echora/SineOscillator.h"
#include "dsp/echora/TriangleLfo.h"
#include "dsp/echora/WowFlutterSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kWriteFilterDamping = 1.4f;
// Decay per second: exp(-599.146 * 0.005) is 0.05, so the clock fade has 5 % of its distance left
// after 5 ms.
constexpr double kClockFadeRate = 599.1464547107985;
// Keeps the sample counts within int32_t: 60000 ms at this rate is 60 million samples, and the
// ring 2^26.
constexpr double kHighestLineRate = 1.0e6;

// Normalised settings; NaN and infinities take the nearer end or 0.
float unitSetting(float x) { return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; }

// Unlike unitSetting, plus infinity also takes the low end: boundedSetting(inf, 0.125, 1.0) gives
// 0.125.
double boundedSetting(double x, double low, double high)
{
    return std::isfinite(x) ? std::clamp(x, low, high) : low;
}

float finiteSample(float x) { return std::isfinite(x) ? x : 0.0f; }

// A power of two lets the ring position wrap with the mask size - 1. 48000 gives 65536; zero and
// negative counts give 1.
int32_t nextPowerOfTwo(int64_t n) { return static_cast<int32_t>(std::bit_ceil(static_cast<uint64_t>(std::max<int64_t>(n, 1)))); }

// A speed the heads can take: cells over samples, at most 50.5 cells per
// sample (a delay of 0 gives the fastest).
double headSpeed(double cells, double delay)
{
    // 48000 cells over a delay of 24000 samples give 2 cells per sample. The quotient is not
    // capped here; readClocked() caps it before moving the heads.
    const double speed = delay > 0.0 ? cells / delay : static_cast<double>(EchoLine::kMostCellsPerSample);
    return std::isfinite(speed) && speed >= 0.0 ? speed : static_cast<double>(EchoLine::kMostCellsPerSample);
}

} // namespace

// The line borrows the shared rings, so they must outlive it. The source pointers are copied, and
// each may be null: the reading code then takes that modulation as 0.
EchoLine::EchoLine(EchoBufferPair& shared, const EchoModulationSources& sources)
    : buffers_(&shared), sources_(sources)
{
    init();
}

// owned_ is declared before buffers_ in the class, so it is already built when buffers_ takes its
// pointer.
EchoLine::EchoLine(const EchoModulationSources& sources)
    : owned_(std::make_unique<EchoBufferPair>()), buffers_(owned_.get()), sources_(sources)
{
    init();
}

void EchoLine::init()
{
    heads_[0].attach(buffers_->left);
    heads_[1].attach(buffers_->right);
    gain_.snap(1.0f);
    level_.snap(1.0f);
    // At 1 just the current offsets readLeft_ and readRight_ are heard; a re-time runs this glide
    // down to 0.
    timeFade_.snap(1.0);
    clockFade_.value = clockFade_.target = 1.0;
    for (StateVariableFilter& f : writeFilters_) {
        f.m0 = 0.0f;
        f.m2 = 1.0f;
    }
}

bool EchoLine::setSampleRate(double minMs, double maxMs, double sampleRate, double stereoRangeMs)
{
    // Written as a negated range so that NaN fails it too.
    if (!(sampleRate > 0.0 && sampleRate <= kHighestLineRate))
        return false;
    minMs_ = boundedSetting(minMs, 0.0, 60000.0);
    maxMs_ = boundedSetting(maxMs, minMs_, 60000.0);
    const double stereoMs = boundedSetting(stereoRangeMs, 0.0, 1000.0);
    const int32_t minSamples = static_cast<int32_t>(sampleRate * minMs_ * 0.001);
    const int32_t maxSamples = static_cast<int32_t>(sampleRate * maxMs_ * 0.001);
    const int32_t stereoSamples = static_cast<int32_t>(sampleRate * stereoMs * 0.001);
    // The "Modern" read swings up to 16 ms behind the longest time: room for
    // it, or at some rates the read wraps round into the newest samples.
    const int64_t swing = static_cast<int64_t>(std::ceil(sampleRate * 0.016));
    // At 48 kHz, 2000 ms without a stereo range needs 96000 + 768 + 4 = 96772 samples, so the ring
    // gets 131072. The lower bound of one second makes room for the clocked kinds, whose cell
    // count goes up to the sample rate whatever maxMs is.
    const int32_t size =
        nextPowerOfTwo(std::max<int64_t>(int64_t{maxSamples} + stereoSamples / 2 + swing + 4,
                                         nextPowerOfTwo(static_cast<int64_t>(sampleRate))));
    // Allocate first: a failure leaves the line as it was.
    if (buffers_->left.size() != size)
        buffers_->left.allocate(size);
    if (buffers_->right.size() != size)
        buffers_->right.allocate(size);

    // The delays are kept in samples and are not rescaled here, so setPosition() has to be called
    // again after a change of rate.
    sampleRate_ = sampleRate;
    minSamples_ = minSamples;
    maxSamples_ = maxSamples;
    stereoRangeSamples_ = stereoSamples;
    const int32_t eighty = eightyMsSamples(sampleRate);
    // timeFade_ is left out because each re-time gives it a length of its own.
    for (LinearGlide<float>* glide : {&stereoModFade_, &bypassFade_, &gain_, &level_}) {
        glide->setLength(eighty);
        glide->threshold = 0.001f;
    }
    clockFade_.coefficient = std::exp(-kClockFadeRate / sampleRate);
    clockFade_.threshold = 0.001;
    clockFade_.value = clockFade_.target = 1.0;
    clockFade_.changed = clockFade_.landed = false;
    // The rotation goes back to none; a caller that uses one must set it again.
    cosTheta_ = 1.0f;
    sinTheta_ = 0.0f;
    // 8 ms in samples, 384 at 48 kHz. At full depth the centre is -(384 + 2) = -386, so a sine of
    // -1 to 1 moves the read between 770 and 2 samples behind the set delay.
    modScale_ = static_cast<float>(sampleRate * 0.008);
    modCentre_ = -(modernDepth_ * modScale_ + 2.0f);

    const float rate = static_cast<float>(sampleRate);
    for (int ch = 0; ch < 2; ++ch) {
        brigadeStages_[ch].setSampleRate(rate);
        brigadeFilters_[ch].setSampleRate(rate);
        tapeSaturators_[ch].setSampleRate(rate);
        // Equals pi * 20000 / rate, a 20 kHz corner, which holds until readClocked() sets it from
        // the head speed.
        writeFilters_[ch].setGainAndDamping(tanSeries(2.0f * std::numbers::pi_v<float> * 10000.0f / rate),
                                            kWriteFilterDamping);
        heads_[ch].reset(heads_[ch].readKind());
    }
    clear(true);
    // Called with its own stored values because the smoothing and the clock target both depend on
    // the new sample rate.
    setVintageQuality(vintageClockRatio_, vintageColour_, plainRead_);
    return true;
}

// Each kind brings its own read mode, stereo flag, cell count and depth. The tape kind sets no
// stereo fade, since readClocked() moves both of its sides with the same wow value.
void EchoLine::setKind(int32_t kind)
{
    kind_ = std::clamp(kind, 0, 3);
    switch (kind_) {
    case 0:
        stereoModFade_.setTarget(stereoFlags_[0] ? 1.0f : 0.0f);
        break;
    case 1:
        setBbdType(bbdType_, bbdClockScale_);
        stereoModFade_.setTarget(stereoFlags_[1] ? 1.0f : 0.0f);
        break;
    case 2:
        for (VarispeedHead& head : heads_)
            head.reset(VarispeedHead::cubic);
        break;
    default:
        for (VarispeedHead& head : heads_)
            head.reset(plainRead_ ? VarispeedHead::nearest : VarispeedHead::cubic);
        stereoModFade_.setTarget(stereoFlags_[3] ? 1.0f : 0.0f);
        break;
    }
    updateClock();
    chooseDepth();
}

void EchoLine::setPosition(double p, double stereo)
{
    // With 0 to 48000 samples, p = 0.5, a stereo range of 960 and stereo = 1, the centre is 24000
    // and half is 480: left gets 24480 and right 23520. Near zero the shorter side stops at 0
    // while the other keeps its shift.
    const double centre =
        minSamples_ + static_cast<double>(maxSamples_ - minSamples_) * boundedSetting(p, 0.0, 1.0);
    const double half = stereoRangeSamples_ * boundedSetting(stereo, -1.0, 1.0) * 0.5;
    const double newLeft = std::max(0.0, centre + half);
    const double newRight = std::max(0.0, centre - half);
    // An unchanged delay raises no request, so repeated calls with the same position don't start
    // new cross-fades.
    if (newLeft != delayLeft()) {
        // The delay is stored before the flag is released, so the reader that takes the flag sees
        // it. If the flag is taken between the two sides, the right side raises it again and a
        // second cross-fade follows. The clocked kinds need no flag, as they follow the speed.
        delayLeft_.store(newLeft, std::memory_order_relaxed);
        speedLeft_ = headSpeed(clockCells_, newLeft);
        retimePending_.store(true, std::memory_order_release);
    }
    if (newRight != delayRight()) {
        delayRight_.store(newRight, std::memory_order_relaxed);
        speedRight_ = headSpeed(clockCells_, newRight);
        retimePending_.store(true, std::memory_order_release);
    }
}

void EchoLine::setBypass(bool on)
{
    // The flag flips at once while the fade still runs. Flag set and fade running means going to
    // the wire, flag set and fade at rest is the wire itself, flag clear and fade running means
    // coming back.
    bypassed_ = on;
    bypassFade_.setTarget(on ? 1.0f : 0.0f);
}

void EchoLine::setRotation(double angle)
{
    cosTheta_ = static_cast<float>(std::cos(angle));
    sinTheta_ = static_cast<float>(std::sin(angle));
}

float EchoLine::colour(int32_t channel, float x)
{
    switch (kind_) {
    case 1:
        return brigadeStages_[channel].process(x);
    case 2: {
        const WowFlutterSource* wow = sources_.wowFlutter;
        // At age 1 (tapeBias_ 0.25), wow 1 and envelope 0.1 add (0.01 + 0.1) * 0.25 = 0.0275 to
        // the sample ahead of the saturator.
        const float bias = wow != nullptr ? (wow->value() * 0.01f + wow->envelope()) * tapeBias_ : 0.0f;
        return tapeSaturators_[channel].process(x + bias);
    }
    // Serves kind 3 alone, because write() returns before colouring for kind 0.
    default: {
        const float y = vintageShapers_[channel].antialiased(x);
        // One-pole low-pass: the state keeps the share vintageSmoothing_ of its distance to the
        // new value.
        vintageState_[channel] = (vintageState_[channel] - y) * vintageSmoothing_ + y;
        return vintageState_[channel];
    }
    }
}

void EchoLine::write(float left, float right)
{
    // A NaN let through would stay in recursive state such as vintageState_ until the next
    // clear().
    left = finiteSample(left);
    right = finiteSample(right);
    // As a wire the line just holds the frame for read() and leaves ring and filters alone.
    if (bypassed_ && !bypassFade_.running) {
        heldLeft_ = left;
        heldRight_ = right;
        return;
    }
    if (bypassFade_.running) {
        // The full input is held for the dry part of read()'s mix, while the ring gets the faded
        // rest, so the line fills or empties smoothly in either direction.
        heldLeft_ = left;
        heldRight_ = right;
        left *= 1.0f - bypassFade_.value;
        right *= 1.0f - bypassFade_.value;
    }
    if (buffers_->left.size() == 0)
        return;
    if (kind_ == 0) {
        // count_ isn't moved here but at the end of readPlain(), so a second write without a read
        // overwrites this sample.
        buffers_->left[count_] = left;
        buffers_->right[count_] = right;
        return;
    }
    const float in[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        // The colour stage comes first so that the low-pass also catches the overtones it adds,
        // before they reach the cells.
        writeFilters_[ch].process(colour(ch, in[ch]));
        heads_[ch].write(writeFilters_[ch].low);
    }
}

void EchoLine::readPlain(float& left, float& right)
{
    stereoModFade_.advance();
    const int32_t mask = buffers_->left.size() - 1;
    const float m = modDepth_ * modScale_;
    float s = 0.0f;
    float c = 0.0f;
    if (sources_.sine != nullptr) {
        s = sources_.sine->sine();
        c = sources_.sine->cosine();
    }
    const float h = stereoModFade_.value;
    // Offsets are negative, counted back from the newest sample; the cap at 0 keeps the modulation
    // from pushing the read ahead of the write.
    const double offsetLeft = std::min(0.0f, s * m + modCentre_);
    // At h = 0 both sides follow the sine; at h = 1 the right side follows the cosine, a quarter
    // cycle apart. Values between blend the two, so switching stereo doesn't jump.
    const double offsetRight = std::min(0.0f, (c * h + s * (1.0f - h)) * m + modCentre_);
    const double here = count_;
    const float* ringL = buffers_->left.data();
    const float* ringR = buffers_->right.data();
    left = cubicRingRead(ringL, mask, here + offsetLeft + readLeft_);
    right = cubicRingRead(ringR, mask, here + offsetRight + readRight_);

    if (timeFade_.running)
        timeFade_.advance();
    if (timeFade_.running || timeFade_.finished) {
        const float t = static_cast<float>(timeFade_.value);
        // t falls from 1 to 0 and weights the old position. Both reads share the same modulation
        // offset, so they differ in delay alone.
        left = t * left + (1.0f - t) * cubicRingRead(ringL, mask, here + offsetLeft + nextLeft_);
        right = t * right + (1.0f - t) * cubicRingRead(ringR, mask, here + offsetRight + nextRight_);
        if (timeFade_.finished) {
            // On the last step t is 0 and only the new position sounds, so taking it over and
            // snapping back to 1 makes no jump.
            readLeft_ = nextLeft_;
            readRight_ = nextRight_;
            timeFade_.snap(1.0);
        }
    } else if (retimePending_.exchange(false, std::memory_order_acq_rel)) {
        // A request is taken only when no cross-fade is under way. Several changes during one fade
        // therefore merge into a single next fade to the latest delays.
        const double newLeft = delayLeft();
        // Whole samples, so at depth 0 the read falls on stored samples and not between them.
        nextLeft_ = -std::round(newLeft);
        nextRight_ = -std::round(delayRight());
        modCentre_ = -(modernDepth_ * modScale_ + 2.0f);
        // Half the new delay, at least 2 ms.
        const double ms = std::max(2.0, newLeft * 500.0 / sampleRate_);
        // The left delay sets the length for both sides. At 48 kHz, 24000 samples give 250 ms, or
        // 12000 steps; 48 samples would give 0.5 ms and are raised to 2 ms, or 96 steps.
        timeFade_.setLength(static_cast<int32_t>(ms * 0.001 * sampleRate_));
        timeFade_.setTarget(0.0);
    }
    count_ = (count_ + 1) & mask;
}

void EchoLine::updateSpeeds()
{
    // Delay is cells divided by speed, so a new cell count needs new speeds to keep the time:
    // going from 12000 to 48000 cells at a delay of 24000 samples takes the speed from 0.5 to 2.
    speedLeft_ = headSpeed(clockCells_, delayLeft());
    speedRight_ = headSpeed(clockCells_, delayRight());
}

void EchoLine::readClocked(float& left, float& right)
{
    clockFade_.advance();
    if (clockFade_.landed) {
        // The landing is used up here so that each one acts once: at 0 it swaps the cell count and
        // turns the fade round, at 1 it does nothing more.
        clockFade_.landed = false;
        if (clockFade_.target == 0.0) {
            // The cell count changes in silence.
            clockCells_ = clockTarget_;
            updateSpeeds();
            clockFade_.setTarget(1.0);
        }
    }
    float modLeft = 0.0f;
    float modRight = 0.0f;
    // Extra cells of read distance: one for the brigade and vintage kinds, while tape replaces it
    // with its jitter.
    double jitter = 1.0;
    if (kind_ == 2) {
        const float w = sources_.wowFlutter != nullptr ? sources_.wowFlutter->value() : 0.0f;
        const float env = sources_.wowFlutter != nullptr ? sources_.wowFlutter->envelope() : 0.0f;
        modLeft = modRight = w * modDepth_ * 0.1f;
        // At age 0.5 (tapeJitter_ 62.5), envelope 0.1 and speed 1, this is 62.5 * 2 * 0.1 = 12.5
        // cells. Scaling by the speed keeps the jitter constant in time up to 4 cells per sample.
        // Both heads use the left speed.
        jitter = tapeJitter_ * 2.0 * env * std::min(speedLeft_, 4.0);
    } else {
        stereoModFade_.advance();
        const float h = stereoModFade_.value;
        const float l1 = sources_.lfo1 != nullptr ? sources_.lfo1->value : 0.0f;
        const float l2 = sources_.lfo2 != nullptr ? sources_.lfo2->value : 0.0f;
        modLeft = l1 * modDepth_ * 0.1f;
        modRight = (l2 * h + l1 * (1.0f - h)) * modDepth_ * 0.1f;
    }
    const double most = kMostCellsPerSample;
    const double speeds[2] = {(1.0 + modLeft) * std::min(speedLeft_, most), std::min(speedRight_, most) * (1.0 + modRight)};
    float out[2];
    for (int ch = 0; ch < 2; ++ch) {
        // The clock fade is applied ahead of the brigade filter, so that filter also smooths the
        // dip.
        out[ch] = heads_[ch].read(clockCells_ + jitter) * static_cast<float>(clockFade_.value);
        if (kind_ == 1)
            out[ch] = brigadeFilters_[ch].process(out[ch]);
        heads_[ch].advance(speeds[ch]);
        // The write low-pass closes as the heads slow, against aliasing.
        const float j = std::min(0.9999999f, 0.8f * static_cast<float>(speeds[ch])) * 0.5f;
        writeFilters_[ch].setGainAndDamping(tanSeries(std::numbers::pi_v<float> * j), kWriteFilterDamping);
    }
    left = out[0];
    right = out[1];
}

void EchoLine::read(float& left, float& right)
{
    float l = 0.0f;
    float r = 0.0f;
    // Taken before the glides step, so the delay is still read on the call in which the bypass
    // fade ends.
    const bool wire = bypassed_ && !bypassFade_.running && !bypassFade_.finished;
    if (!wire && buffers_->left.size() > 0) {
        if (kind_ == 0)
            readPlain(l, r);
        else
            readClocked(l, r);
    }

    // These step in bypass too, so the gain goes on following its target while the line is a wire.
    bypassFade_.advance();
    gain_.advance();
    level_.advance();
    const float g = gain_.value;
    if (bypassed_ && !bypassFade_.running) {
        // The rings are wiped once the fade has reached the wire, so no old echoes return when
        // bypass is lifted.
        if (bypassFade_.finished)
            clear(true);
        left = heldLeft_ * g;
        right = heldRight_ * g;
        return;
    }
    l *= level_.value * g;
    r *= level_.value * g;
    float outL = l * cosTheta_ + r * sinTheta_;
    float outR = l * sinTheta_ + r * cosTheta_;
    if (bypassFade_.running) {
        const float b = bypassFade_.value;
        // outL already contains g, so the held input gets it here as well and the gain applies
        // once to each part. Level and rotation act on the echo alone.
        outL = b * g * heldLeft_ + (1.0f - b) * outL;
        outR = b * g * heldRight_ + (1.0f - b) * outR;
    }
    left = outL;
    right = outR;
}

void EchoLine::clear(bool withBuffers)
{
    // On a shared pair this also wipes what the other line has stored.
    if (withBuffers) {
        buffers_->left.clear();
        buffers_->right.clear();
    }
    for (VarispeedHead& head : heads_)
        head.reset(head.readKind());
    timeFade_.snap(1.0);
    clockFade_.snap();
    for (int ch = 0; ch < 2; ++ch) {
        writeFilters_[ch].clear();
        brigadeStages_[ch].clear();
        brigadeFilters_[ch].clear();
        tapeSaturators_[ch].clear();
        vintageShapers_[ch].clear();
        vintageState_[ch] = 0.0f;
    }
    // The latest delays are taken over directly below, so a waiting request is dropped instead of
    // cross-fading to the same place.
    retimePending_.store(false, std::memory_order_relaxed);
    readLeft_ = nextLeft_ = -std::round(delayLeft());
    readRight_ = nextRight_ = -std::round(delayRight());
    bypassFade_.snap(bypassFade_.target);
    gain_.snap(gain_.target);
    level_.snap(level_.target);
}

void EchoLine::chooseDepth()
{
    const float depths[4] = {modernDepth_, analogueDepth_, tapeDepth_, vintageDepth_};
    // kind_ is a valid index because setKind() clamps it to 0..3. The setters of the other kinds
    // just store their depth until their kind is chosen.
    modDepth_ = depths[kind_];
}

void EchoLine::updateClock()
{
    switch (kind_) {
    case 1:
        // At 48 kHz a scale of 1 gives 12000 cells and 0.5 gives 6000. Fewer cells mean slower
        // heads for the same delay, and so a lower write corner.
        clockTarget_ = std::max(1.0, sampleRate_ * 0.25 * bbdClockScale_);
        break;
    case 2:
        clockTarget_ = std::max(1.0, sampleRate_);
        break;
    case 3:
        clockTarget_ = std::max(1.0, vintageClockRatio_ * sampleRate_);
        break;
    default:
        break;
    }
    // The new count waits in clockTarget_ until readClocked() has faded to silence. Kind 0 doesn't
    // step this glide.
    clockFade_.setTarget(0.0);
}

void EchoLine::setStereoFlag(int32_t forKind, bool on)
{
    // Remembered even when another kind is active; setKind() applies it later. forKind indexes the
    // array unchecked, so it must be 0..3.
    stereoFlags_[forKind] = on;
    if (kind_ == forKind)
        stereoModFade_.setTarget(on ? 1.0f : 0.0f);
}

void EchoLine::setModernDepth(float x)
{
    modernDepth_ = unitSetting(x);
    modCentre_ = -(modernDepth_ * modScale_ + 2.0f);
    chooseDepth();
}

void EchoLine::setAnalogueDepth(float x)
{
    analogueDepth_ = unitSetting(x);
    chooseDepth();
}

void EchoLine::setTapeDepth(float x)
{
    tapeDepth_ = unitSetting(x);
    chooseDepth();
}

void EchoLine::setVintageDepth(float x)
{
    vintageDepth_ = unitSetting(x);
    chooseDepth();
}

void EchoLine::setModernStereo(float x) { setStereoFlag(0, x >= 0.5f); }
void EchoLine::setAnalogueStereo(float x) { setStereoFlag(1, x >= 0.5f); }
void EchoLine::setVintageStereo(float x) { setStereoFlag(3, x >= 0.5f); }

void EchoLine::setTapeAge(float x)
{
    const float age = unitSetting(x);
    for (TapeSaturator& t : tapeSaturators_)
        t.setAge(age);
    tapeBias_ = age * 0.25f;
    // The cube keeps the jitter small at low ages: 0.1 gives 0.5, 0.5 gives 62.5 and 1 gives 500.
    tapeJitter_ = 500.0f * age * age * age;
}

void EchoLine::setTapeDrive(float x)
{
    for (TapeSaturator& t : tapeSaturators_)
        t.setDrive(unitSetting(x));
}

void EchoLine::setTapeNoise(float x)
{
    for (TapeSaturator& t : tapeSaturators_)
        t.setNoise(x >= 0.5f);
}

void EchoLine::setBbdType(int32_t stageType, double clockScale)
{
    bbdType_ = std::clamp(stageType, 0, 3);
    bbdClockScale_ = boundedSetting(clockScale, 0.125, 1.0);
    // Must come after bbdClockScale_ is stored, since updateClock() reads it.
    updateClock();
    const float rate = static_cast<float>(sampleRate_);
    for (int ch = 0; ch < 2; ++ch) {
        brigadeStages_[ch].setType(bbdType_, rate);
        brigadeFilters_[ch].setType(bbdType_, rate);
        heads_[ch].reset(bbdType_ == 0 ? VarispeedHead::cubic : VarispeedHead::linear);
    }
}

void EchoLine::setVintageQuality(double ratio, float colour, bool plainRead)
{
    plainRead_ = plainRead;
    vintageColour_ = unitSetting(colour);
    vintageClockRatio_ = boundedSetting(ratio, 0.125, 1.0);
    // The heads serve all the clocked kinds, so their read mode is touched only while vintage is
    // active; setKind() uses plainRead_ otherwise.
    if (kind_ == 3) {
        for (VarispeedHead& head : heads_)
            head.reset(plainRead ? VarispeedHead::nearest : VarispeedHead::cubic);
    }
    // At 48 kHz colour 0 gives exp(-0.131) = 0.877, a corner near 1 kHz, and colour 1 gives
    // exp(-1.309) = 0.27, near 10 kHz.
    vintageSmoothing_ =
        std::exp(-(2000.0f + 18000.0f * vintageColour_) * std::numbers::pi_v<float> / static_cast<float>(sampleRate_));
    updateClock();
}

} // namespace OV::DSP
