/*
 * Sweeps a stereo chain of two to twelve second-order all-pass stages with an LFO, inside a
 * band-limited feedback loop. Parameter changes are stored in atomics and marked in a bit mask;
 * applyPendingRows hands them to the fast ramp bank or to discrete slots, and discretePass turns
 * slots into slow lanes or sync settings. The bits in dirty_ and ramping_ tell processInternal
 * which derived values to recompute before renderSample uses them. Modulation inputs join on the
 * way: eight at audio rate on the fast lanes, four once per process call on slots.
 */
#include "dsp/Spirale.h"

#include "dsp/ModulationTexts.h"
#include "dsp/RandomStartPhase.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ov::fxweave::dsp {

namespace {

// A continuous row's lane in the fast bank: lane value = x * scale + offset.
struct ParameterMapRow {
    int32_t lane;
    float offset;
    float scale;
};

// A discrete row's slot: value = minimum + multiplier * min(steps, (int)((steps + 1) x)),
// or for a switch minimum + multiplier from x >= 0.5 on.
struct DiscreteParameterRow {
    int32_t slot;
    float minimum;
    float multiplier;
    int32_t steps;
    bool isSwitch;
};

constexpr int32_t kNoLane = -1;
// By row; kNoLane for the discrete rows.
constexpr ParameterMapRow kParameterMap[Spirale::kRowCount] = {
    {kNoLane, 0.0f, 0.0f}, {kNoLane, 0.0f, 0.0f}, {kNoLane, 0.0f, 0.0f}, {0, 0.0f, Spirale::kMaxFeedback},
    {1, 0.0f, 1.0f},       {2, 0.0f, 1.0f},       {3, 0.0f, 1.0f},       {4, -0.25f, 0.5f},
    {5, 0.0f, 1.0f},       {6, 0.0f, 1.0f},       {kNoLane, 0.0f, 0.0f}, {kNoLane, 0.0f, 0.0f},
    {kNoLane, 0.0f, 0.0f}, {kNoLane, 0.0f, 0.0f}, {kNoLane, 0.0f, 0.0f}, {7, 0.0f, 1.0f},
};

// These values index kDiscreteSlots and the slot arrays directly, so the table rows must stay in
// this order. discretePass also handles the slots in this order.
enum Slot : int32_t { kPolaritySlot, kStagesSlot, kModeSlot, kSyncSlot, kNumeratorSlot, kDenominatorSlot, kRatioSlot, kSpreadPolaritySlot };
constexpr int32_t kSlotCount = 8;
// By slot. The denominator slot's value is the index into the denominators.
constexpr DiscreteParameterRow kDiscreteSlots[kSlotCount] = {
    {kPolaritySlot, 1.0f, -2.0f, 1, true}, {kStagesSlot, 2.0f, 1.0f, 10, false},
    {kModeSlot, 0.0f, 1.0f, 1, true},      {kSyncSlot, 0.0f, 1.0f, 1, true},
    {kNumeratorSlot, 1.0f, 1.0f, 63, false}, {kDenominatorSlot, 0.0f, 1.0f, 6, false},
    {kRatioSlot, 0.0f, 1.0f, 4, false},    {kSpreadPolaritySlot, -1.0f, 2.0f, 1, true},
};
// By row; -1 for the continuous rows.
constexpr int32_t kRowSlot[Spirale::kRowCount] = {kModeSlot, kStagesSlot, kPolaritySlot, -1, -1, -1, -1, -1,
                                                 -1, -1, kSyncSlot, kNumeratorSlot, kDenominatorSlot, kRatioSlot,
                                                 kSpreadPolaritySlot, -1};

// Slow lanes and the recomputation bits.
constexpr std::size_t kPolarityLane = 0;
constexpr std::size_t kStageLane = 1;
constexpr std::size_t kModeLane = 2;
constexpr std::size_t kSpreadPolarityLane = 3;
constexpr std::size_t kRateLane = 5;
// The same bits serve two masks: in dirty_ they ask for one recomputation, in ramping_ for one on
// every sample until the lane settles.
constexpr uint32_t kRateBit = 1u;
constexpr uint32_t kModeBit = 2u;
constexpr uint32_t kStageBit = 4u;

// Classic (A) and Ultra (B): lowest and highest centre note, sweep in
// semitones, spread limit, lowest and highest rate note.
constexpr double kClassic[6] = {30.0, 120.0, 56.0, 0.9, -120.0, 20.0};
// recomputeModeAndStages blends both tables element by element, so their order must agree.
// displayHertz and valueForHertz also rely on each highest note standing directly after its
// lowest.
constexpr double kUltra[6] = {-30.0, 190.0, 121.0, 0.9, -120.0, 111.0};

// Audio-rate modulation per fast lane: depth and range of the modulated value.
struct LaneModulation {
    double depth;
    double minimum;
    double maximum;
};
constexpr double kUnbounded = 1.0e30;
constexpr LaneModulation kLaneModulation[8] = {
    {0.475, 0.0, 0.95}, {0.5, -kUnbounded, kUnbounded}, {0.5, 0.0, 1.0}, {0.5, 0.0, 1.0},
    {0.25, -0.25, 0.25}, {0.5, 0.0, 1.0},             {0.5, 0.0, 1.0}, {0.5, -kUnbounded, kUnbounded},
};
constexpr int32_t kAudioModulationInputs = 8;
// The slots the control-rate inputs 8 to 11 act on.
constexpr int32_t kControlInputSlots[4] = {kPolaritySlot, kStagesSlot, kModeSlot, kSpreadPolaritySlot};

// Above this angle warpedTangent goes on as a straight line. tangentKneeSlope holds powers of this
// number as literals, so the two must change together.
constexpr double kTanKnee = 0.6421710;

// 2^x as 2^round(x) (1 + 0.7058824 f + 0.23529412 f^2).
double exp2Quadratic(double x)
{
    // The clamp keeps the exponent within int for ldexp. The coefficients make neighbouring
    // segments meet at the halves: x = 0.5 gives 2 * (1 - 0.29412) = 1.41176, the same as 1 +
    // 0.41176 from below, against a true 1.41421.
    const double r = std::round(std::clamp(x, -1000.0, 1000.0));
    const double f = x - r;
    return std::ldexp(1.0 + f * (0.7058824 + f * 0.23529412), static_cast<int>(r));
}


float quantise(int32_t slot, float x)
{
    const DiscreteParameterRow& row = kDiscreteSlots[slot];
    if (row.isSwitch)
        return x >= 0.5f ? row.minimum + row.multiplier : row.minimum;
    // A row has steps + 1 equal zones, and the minimum catches x = 1. For stages, 0.5 gives
    // int(5.5) = 5 and so 7 stages; 1.0 gives int(11) = 11, held at 10, and so 12 stages.
    const int32_t step = std::min(row.steps, static_cast<int32_t>(static_cast<float>(row.steps + 1) * x));
    return row.minimum + row.multiplier * static_cast<float>(step);
}

} // namespace

Spirale::Spirale()
    : ModulatableDSPCore(kModulationInputs)
    , fast_(8, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
    , slow_(4, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
{
    for (std::atomic<float>& row : rows_)
        row.store(0.0f, std::memory_order_relaxed);
    // The phase is drawn at construction because the draw takes a lock, which the audio path must
    // not do.
    phase_ = randomStartPhase();
    pendingRows_.store((1u << kRowCount) - 1u, std::memory_order_relaxed);
    // Inside a constructor virtual calls do not reach a derived class, and the qualified names
    // make that plain. setSampleRate follows because it sets period_ and the sizes of the work
    // buffers.
    Spirale::init();
    Spirale::setSampleRate(44100.0f, 128);
}

bool Spirale::init()
{
    fast_.clear();
    slow_.clear();
    fast_.setRampTime(0.1f, internalRate(), internalBlockSize());
    slow_.setRampTime(0.02f, internalRate(), internalBlockSize());
    dirty_ = kRateBit | kModeBit | kStageBit;
    ramping_ = 0;
    std::fill(std::begin(slotDirty_), std::end(slotDirty_), true);
    // The cleared banks take the stored rows again at the next block.
    pendingRows_.fetch_or((1u << kRowCount) - 1u, std::memory_order_release);
    displayRestart_ = true;
    return true;
}

bool Spirale::setSampleRate(float sampleRate, int32_t blockSize)
{
    inputConverter.reset();
    outputConverter.reset();
    // Written as a negated range test so that a rate that is not a number is refused too.
    if (!(sampleRate >= 1000.0f && sampleRate <= 1536000.0f) || blockSize < 1)
        return false;
    // Truncation toward zero picks the power of two. 44100 gives 1.03, so k = 1 and the core runs
    // at 88200; 48000 gives 0.91, so k = 0 and the rate stays; 192000 gives -1.09, so k = -1 and
    // the core runs at 96000.
    const auto k = static_cast<int32_t>(std::log2(90000.0f / sampleRate));
    float internal = sampleRate;
    int32_t block = blockSize;
    if (k >= 0) {
        internal = sampleRate * static_cast<float>(1 << k);
        block = blockSize << k;
    } else {
        // The divider may not exceed the block size, so a block of one frame at 192000 is
        // processed without rate reduction.
        const int32_t divider = std::min(blockSize, 1 << -k);
        internal = sampleRate / static_cast<float>(divider);
        block = std::max(blockSize / divider, 1);
    }
    if (!configureRates(sampleRate, blockSize, internal, block))
        return false;
    silence_.assign(static_cast<std::size_t>(blockSize), 0.0f);
    for (int32_t k = 0; k < kAudioModulationInputs; ++k) {
        modulationConverters_[k].reset();
        if (isResampling() && !modulationConverters_[k].setRates(sampleRate, internal, 1, 2))
            return false;
        // The four spare frames match the upper limit that convertAudioInputs puts on a converted
        // block; both must change together.
        modulationBlocks_[k].assign(static_cast<std::size_t>(block) + 4, 0.0f);
    }

    const double rate = internal;
    period_ = 1.0 / rate;
    increment_ = lfoRate_ * period_;
    // Half a cycle per second, expressed per sample. The largest wrapped phase error is half a
    // cycle, so a glide takes at most about one second.
    maxGlide_ = 0.5 * period_;
    fast_.setRampTime(0.1f, internal, block);
    slow_.setRampTime(0.02f, internal, block);
    // The DC filter has its corner at 5 Hz and the display smoother at 4 Hz; both are tied to the
    // internal rate, so they are derived again here.
    const double g = Spirale::warpedTangent(5.0 * std::numbers::pi / rate);
    dcCoefficient_ = g / (1.0 + g);
    displayCoefficient_ = std::exp(-8.0 * std::numbers::pi / rate);
    for (int32_t row = 0; row < kRowCount; ++row)
        applyRow(row, rowValue(row));
    // Forgetting what was acted on makes the next discretePass set each slot even where its value
    // has not changed.
    std::fill(std::begin(slotActed_), std::end(slotActed_), false);
    std::fill(std::begin(slotDirty_), std::end(slotDirty_), true);
    dirty_ = kRateBit | kModeBit | kStageBit;
    if (pendingGlide_ >= 0.0) {
        phase_ = pendingGlide_;
        pendingGlide_ = -1.0;
        glideRemaining_ = 0.0;
    }
    latency_ = converterLatency();
    return true;
}

void Spirale::resume()
{
    // Rows and slots are settled before the base class resumes: while suspended is set, applyRow
    // and setSlowLane write lanes immediately instead of starting ramps.
    applyPendingRows();
    discretePass();
    IDSPCore4Tessaro::resume();
}

void Spirale::suspend()
{
    IDSPCore4Tessaro::suspend();
    const uint32_t wasRamping = ramping_;
    fast_.snapToPending();
    slow_.snapToPending();
    ramping_ = 0;
    // The lanes were moved outside updateParameters, which would otherwise notice the jump, so the
    // derived values are marked stale by hand.
    dirty_ |= wasRamping | kRateBit | kModeBit | kStageBit;
}

void Spirale::clearAudioState()
{
    for (Channel& channel : channels_)
        channel = Channel{};
    // With no stage counted as running, the next stage recomputation clears the states it brings
    // in.
    running_ = 0;
}

void Spirale::reset()
{
    clearAudioState();
    ModulatableDSPCoreBase::reset();
    for (OV::AB::SampleRateConverter& converter : modulationConverters_)
        converter.reset();
    audioModulated_ = 0;
    std::fill(std::begin(flushFrames_), std::end(flushFrames_), 0);
    // Forgetting the audio-rate connections makes an input that is still plugged in count as newly
    // connected at the next block. The bits above the first eight are kept.
    connectedBefore_ &= ~((1u << kAudioModulationInputs) - 1u);
    // A synced LFO keeps its phase here, since setSongPosition steers it; a free one starts again
    // from 0.
    if (freeRunning_) {
        phase_ = 0.0;
        glideRemaining_ = 0.0;
        pendingGlide_ = -1.0;
    }
    displayRestart_ = true;
}

void Spirale::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kRowCount, value))
        return;
    // The value is stored before its bit is released, which pairs with the acquiring exchange in
    // applyPendingRows: whoever sees the bit sees this value or a newer one. Several changes
    // between two blocks collapse into the last.
    rows_[index].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    pendingRows_.fetch_or(1u << index, std::memory_order_release);
}

float Spirale::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kRowCount) ? rowValue(static_cast<int32_t>(index)) : 0.0f;
}

void Spirale::setTempo(double beatsPerMinute)
{
    // A tempo of 0 or below, or not a number, would stop or break the sync.
    if (!(beatsPerMinute > 0.0 && beatsPerMinute < 1.0e6))
        return;
    pendingTempo_.store(beatsPerMinute, std::memory_order_relaxed);
    tempoPending_.store(true, std::memory_order_release);
}

void Spirale::setSongPosition(double quarterNotes, bool)
{
    if (freeRunning_ || !std::isfinite(quarterNotes))
        return;
    // Quarter notes become seconds and then LFO cycles: 3 quarters at 120 beats per minute are 1.5
    // s, which at 0.5 Hz is 0.75 cycle.
    const double cycles = quarterNotes * 60.0 / tempo_ * lfoRate_;
    const double target = cycles - std::floor(cycles);
    double difference = target - phase_;
    // Takes the shorter way round the circle: from 0.05 to 0.95 the difference 0.9 becomes -0.1,
    // so the phase moves backwards.
    difference -= std::round(difference);
    if (std::fabs(difference) < maxGlide_) {
        phase_ = target;
        glideRemaining_ = 0.0;
        return;
    }
    // The part that does not fill a whole glide step is applied at once. The rest is left for
    // processInternal to work off by at most maxGlide_ per sample, on top of the normal increment.
    const double now = std::fmod(difference, maxGlide_);
    phase_ += now;
    phase_ -= std::floor(phase_);
    glideRemaining_ = std::fabs(difference - now);
    glideDirection_ = difference > 0.0 ? 1.0 : -1.0;
}

void Spirale::copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto* source = dynamic_cast<const Spirale*>(&other);
    if (source == nullptr || source == this)
        return;
    // Values go through setParameter and so take effect with the next pending pass. Filter states,
    // LFO phase and ramps are not copied.
    for (int32_t row = 0; row < kRowCount; ++row)
        setParameter(static_cast<uint32_t>(row), source->rowValue(row));
    setTempo(source->tempo_);
}

void Spirale::applyPendingRows()
{
    // The flag is cleared before the tempo is read, so a tempo set in between raises it again and
    // is picked up by the next call.
    if (tempoPending_.exchange(false, std::memory_order_acquire)) {
        const double tempo = pendingTempo_.load(std::memory_order_relaxed);
        if (tempo != tempo_) {
            tempo_ = tempo;
            if (!freeRunning_)
                dirty_ |= kRateBit;
        }
    }
    // The whole mask is taken in one exchange, so a bit set during the loop waits for the next
    // call. Clearing the lowest set bit walks the rows upwards: binary 1010 visits row 1, then row
    // 3.
    uint32_t mask = pendingRows_.exchange(0, std::memory_order_acquire);
    while (mask != 0) {
        const int32_t row = std::countr_zero(mask);
        mask &= mask - 1;
        applyRow(row, rowValue(row));
    }
}

void Spirale::applyRow(int32_t row, float x)
{
    const ParameterMapRow& map = kParameterMap[row];
    if (map.lane != kNoLane) {
        // Row 7 at x = 0.75, for example, puts 0.75 * 0.5 - 0.25 = 0.125 on lane 4.
        const float value = x * map.scale + map.offset;
        const auto lane = static_cast<std::size_t>(map.lane);
        if (suspended) {
            fast_.setImmediate(lane, value);
            // An immediate write leaves no movement for updateParameters to see, so the rate has
            // to be marked stale here.
            if (lane == kRateLane)
                dirty_ |= kRateBit;
        } else {
            fast_.setTarget(lane, value);
        }
        return;
    }
    const int32_t slot = kRowSlot[row];
    slotInput_[slot] = x;
    slotDirty_[slot] = true;
}

void Spirale::setSlowLane(std::size_t lane, float value)
{
    if (suspended)
        slow_.setImmediate(lane, value);
    else
        slow_.setTarget(lane, value);
}

void Spirale::discretePass()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (!slotDirty_[slot])
            continue;
        slotDirty_[slot] = false;
        // Parameter and modulation are added before quantising, so modulation moves a discrete
        // value in whole steps.
        const float value = quantise(slot, std::clamp(slotInput_[slot] + slotModulation_[slot], 0.0f, 1.0f));
        // A change inside one zone has no effect: stages at 0.46 and at 0.5 both give 7.
        // slotActed_ lets the first value through whatever slotValue_ holds.
        if (slotActed_[slot] && value == slotValue_[slot])
            continue;
        slotActed_[slot] = true;
        slotValue_[slot] = value;
        switch (slot) {
        case kPolaritySlot: setSlowLane(kPolarityLane, value); break;
        case kStagesSlot:
            setSlowLane(kStageLane, value);
            // Outside suspension the lane ramps, and updateParameters raises the bit as it moves.
            if (suspended)
                dirty_ |= kStageBit;
            break;
        case kModeSlot:
            setSlowLane(kModeLane, value);
            if (suspended)
                dirty_ |= kModeBit;
            break;
        case kSpreadPolaritySlot: setSlowLane(kSpreadPolarityLane, value); break;
        case kSyncSlot:
            freeRunning_ = value == 0.0f;
            dirty_ |= kRateBit;
            break;
        case kNumeratorSlot:
        case kDenominatorSlot:
        case kRatioSlot:
            if (slot == kNumeratorSlot)
                numerator_ = static_cast<int32_t>(value);
            else if (slot == kDenominatorSlot)
                denominator_ = syncDenominator(static_cast<int32_t>(value));
            else
                ratioIndex_ = static_cast<int32_t>(value);
            // The new setting is stored even while the LFO runs free. Turning sync on raises the
            // rate bit itself and then uses it.
            if (!freeRunning_)
                dirty_ |= kRateBit;
            break;
        default: break;
        }
    }
}

void Spirale::updateParameters()
{
    // Taken before the ticks, because a lane that lands on its target can have a zero delta and
    // would show only as a changed value.
    const float stageBefore = slow_.current(kStageLane);
    const float modeBefore = slow_.current(kModeLane);
    const float rateBefore = fast_.current(kRateLane);
    slow_.tick();
    fast_.tick();
    // A lane that jumped (arrived, or snapped below a unit in the last place)
    // is recomputed once; a moving one every sample.
    const auto follow = [this](bool moved, bool moving, uint32_t bit) {
        if (moved || moving)
            dirty_ |= bit;
        ramping_ = moving ? ramping_ | bit : ramping_ & ~bit;
    };
    follow(slow_.current(kStageLane) != stageBefore, slow_.delta(kStageLane) != 0.0f, kStageBit);
    follow(slow_.current(kModeLane) != modeBefore, slow_.delta(kModeLane) != 0.0f, kModeBit);
    follow(fast_.current(kRateLane) != rateBefore, fast_.delta(kRateLane) != 0.0f, kRateBit);
}

void Spirale::recomputeModeAndStages()
{
    const double m = slow_.current(kModeLane);
    for (int32_t i = 0; i < 6; ++i)
        constants_[i] = kClassic[i] + (kUltra[i] - kClassic[i]) * m;
    const double b = std::clamp(static_cast<double>(slow_.current(kStageLane)), 2.0, 12.0);
    double count = b;
    // A moving count is split into whole stages and a partial one: 4.3 runs four and blends in the
    // fifth at 0.3. At rest, 5 is held as four plus a fraction of 1, which sounds the same as five
    // plus 0. The whole part stops at 11, so the partial stage's index stays at 11 or below.
    if (slow_.delta(kStageLane) != 0.0f) {
        const auto whole = static_cast<int32_t>(b);
        stages_ = whole > 10 ? 11 : std::clamp(whole, 2, 10);
        fraction_ = std::clamp(b - stages_, 0.0, 1.0);
    } else {
        const auto whole = static_cast<int32_t>(std::lround(b));
        count = whole;
        stages_ = whole - 1;
        fraction_ = 1.0;
    }
    spreadScale_ = 1.0 / std::tan(0.25 / count);
    spreadCeiling_ = 10.0 + 90.0 * std::min(count - 2.0, 1.0);
    // Classic mode gives 1. In Ultra the sweep shrinks as stages are added: with 8 stages it is
    // 0.25^0.7, about 0.38.
    loudness_ = 1.0 + m * (std::pow(2.0 / count, 0.7) - 1.0);
    // Stages that join start from silence.
    const int32_t needed = stages_ + (fraction_ > 0.0 ? 1 : 0);
    for (int32_t s = running_; s < needed; ++s) {
        for (Channel& channel : channels_) {
            channel.s1[s] = 0.0;
            channel.s2[s] = 0.0;
        }
    }
    // Lowering this when stages drop out makes them count as new, and so be cleared, if they
    // return.
    running_ = needed;
}

void Spirale::recomputeRate()
{
    double rate = 0.0;
    double note = 0.0;
    if (freeRunning_) {
        note = constants_[4] + (constants_[5] - constants_[4]) * lanes_[kRateLane];
        rate = noteToHz(static_cast<float>(note));
    } else {
        rate = syncedRateHz(tempo_, numerator_, denominator_, syncRatio(ratioIndex_));
        // The inverse of the note scale with 440 Hz at 69. The synced rate is already known; its
        // note is needed for the amplitude below.
        note = 17.31234 * std::log(rate) - 36.37632;
    }
    // A rate that is not a number, negative or above one cycle per sample is dropped, and the
    // previous rate and shape stay in force.
    if (!(rate >= 0.0 && rate <= 1.0 / period_))
        return;
    lfoRate_ = rate;
    increment_ = rate * period_;
    // Full amplitude up to 1 Hz, falling evenly in pitch to about 0.16 at 20 Hz and staying there
    // above.
    amplitude_ = exp2Quadratic(-2.6575425 * std::clamp((note + 36.3763) * 0.01928153, 0.0, 1.0));
    const double h = std::pow(std::clamp(rate - 1.0, 0.0, 1.0), 3.0);
    // h goes from 0 at 1 Hz to 1 at 2 Hz and rounds the LFO's corners. The three terms keep
    // shapeT_^2 = shapeO_ + shapeQ_, so the root cancels shapeT_ at the ends of the curve;
    // changing one alone would cause a jump in lfoValue.
    shapeO_ = 1.0 + 3.99 * h;
    shapeQ_ = 3.980025 * h * h;
    shapeT_ = 1.0 + 1.995 * h;
}

double Spirale::lfoValue(double u) const
{
    const double magnitude = std::fabs(u);
    // Selects the middle or outer part of the cycle, and the two meet at the peaks. At u = 0.25 w
    // is 1 and the result is amplitude_; just below it w is near 0 and the flipped sign gives the
    // same. At u = -0.25 the result is -amplitude_.
    const double a = magnitude >= 0.25 ? 1.0 : -1.0;
    const double sign = u > 0.0 ? 1.0 : (u < 0.0 ? -1.0 : 0.0);
    const double edge = 1.0 - 4.0 * magnitude;
    const double w = (a * (shapeT_ - std::sqrt(shapeQ_ + shapeO_ * edge * edge)) * sign + 1.0) * 0.5;
    const double v = 0.1 * w;
    return amplitude_ * a * (2.0 * 0.95087165 * w * (1.0 + v / 2.0 + v * v / 6.0) - 1.0);
}

void Spirale::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                      int32_t reservedFlags)
{
    const int32_t block = std::max(hostBlockSize(), 1);
    const auto frames = static_cast<int32_t>(std::min<uint32_t>(numFrames, 1u << 30));
    // The order matters: rows set the slot inputs, control inputs set the slot modulation, and
    // discretePass then quantises the sum of both.
    applyPendingRows();
    readControlInputs(inputs, frames);
    discretePass();
    for (int32_t done = 0; done < frames; done += block) {
        const int32_t n = std::min(block, frames - done);
        const float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        // A block holding NaN, infinity or a level no signal has is heard as
        // silence rather than poisoning the converters' history and the stages.
        for (const float*& channel : in) {
            if (!std::all_of(channel, channel + n, [](float s) { return std::fabs(s) <= 1.0e6f; }))
                channel = silence_.data();
        }
        // Has to run before the audio of the same block is rendered, as modulateLanes reads the
        // blocks filled here.
        convertAudioInputs(inputs, done, n);
        ModulatableDSPCoreBase::process(in, out, static_cast<uint32_t>(n), reserved, reservedFlags);
    }
}

void Spirale::readControlInputs(const float* const* inputs, int32_t frames)
{
    const uint32_t connected = connectedModulationInputs;
    for (int32_t k = kAudioModulationInputs; k < kModulationInputs; ++k) {
        const int32_t slot = kControlInputSlots[k - kAudioModulationInputs];
        float modulation = 0.0f;
        if ((connected >> k) & 1u && frames > 0) {
            // The last frame stands for the whole call. An unconnected input, or a call without
            // frames, counts as 0, which takes earlier modulation back. Inputs 0 and 1 carry the
            // audio, hence the shift by 2.
            const float last = inputs[2 + k][frames - 1];
            modulation = std::isfinite(last) ? last : 0.0f;
        }
        if (modulation != slotModulation_[slot]) {
            slotModulation_[slot] = modulation;
            slotDirty_[slot] = true;
        }
    }
}

void Spirale::convertAudioInputs(const float* const* inputs, int32_t offset, int32_t frames)
{
    const uint32_t connected = connectedModulationInputs;
    // The frame count comes from the audio input's converter, so that modulation and audio line up
    // at the internal rate.
    const int32_t internalFrames =
        isResampling() ? std::clamp(inputConverter.outputFramesFor(frames), 0, internalBlockSize() + 4) : frames;
    for (int32_t k = 0; k < kAudioModulationInputs; ++k) {
        const uint32_t bit = 1u << k;
        const bool now = (connected & bit) != 0;
        const bool before = (connectedBefore_ & bit) != 0;
        if (now && !before) {
            modulationConverters_[k].reset();
            flushFrames_[k] = 0;
        } else if (!now && before) {
            // The converter's history plays out through the lane.
            flushFrames_[k] = 2 * inputConverter.getLatency();
        }
        // Once an unplugged input has played out, its clear bit makes modulateLanes pass over the
        // lane, and the old contents of the block are not read.
        if (!now && flushFrames_[k] <= 0) {
            audioModulated_ &= ~bit;
            continue;
        }
        const float* source = now ? inputs[2 + k] + offset : silence_.data();
        if (!std::all_of(source, source + frames, [](float s) { return std::isfinite(s); }))
            source = silence_.data();
        float* target = modulationBlocks_[k].data();
        if (isResampling())
            modulationConverters_[k].process(&source, frames, &target, internalFrames, 1);
        else
            std::copy_n(source, frames, target);
        if (!now)
            flushFrames_[k] -= frames;
        audioModulated_ |= bit;
    }
    connectedBefore_ = (connectedBefore_ & ~((1u << kAudioModulationInputs) - 1u)) |
                       (connected & ((1u << kAudioModulationInputs) - 1u));
}

void Spirale::modulateLanes(int32_t sample)
{
    // The lanes are rebuilt from the bank for each sample, so modulation is added to the
    // unmodulated value and does not build up.
    for (std::size_t lane = 0; lane < 8; ++lane)
        lanes_[lane] = fast_.current(lane);
    uint32_t modulated = audioModulated_;
    while (modulated != 0) {
        const int32_t lane = std::countr_zero(modulated);
        modulated &= modulated - 1;
        const LaneModulation& m = kLaneModulation[lane];
        const double value = lanes_[lane] + modulationBlocks_[lane][static_cast<std::size_t>(sample)] * m.depth;
        lanes_[lane] = std::clamp(value, m.minimum, m.maximum);
    }
}

void Spirale::processInternal(const float* const* inputs, float* const* outputs, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        if (slow_.isRamping())
            slow_.advance();
        if (fast_.isRamping())
            fast_.advance();
        modulateLanes(i);
        // A modulated rate is followed sample by sample.
        const uint32_t asked = dirty_ | ramping_ | ((audioModulated_ >> kRateLane) & 1u ? kRateBit : 0u);
        // Modes and stages go first: recomputeRate reads the rate range in constants_[4] and
        // constants_[5], which is also why the mode bit triggers it.
        if ((asked & (kModeBit | kStageBit)) != 0)
            recomputeModeAndStages();
        if ((asked & (kRateBit | kModeBit)) != 0)
            recomputeRate();
        dirty_ = 0;

        // LFO step.
        if (glideRemaining_ > 0.0) {
            const double step = std::min(maxGlide_, glideRemaining_);
            glideRemaining_ -= step;
            phase_ += step * glideDirection_;
        }
        phase_ += increment_;
        phase_ -= std::floor(phase_);
        // Maps 0 .. 1 to -0.5 .. 0.5, so a phase of 0.75 becomes -0.25.
        const double folded = phase_ - std::trunc(phase_ + 0.5);
        const double offset = lanes_[4];
        double lfo[2];
        for (int32_t ch = 0; ch < 2; ++ch) {
            // The channels shift in opposite directions: an offset of 0.25 puts them half a cycle
            // apart. The rounding below brings the sum back into the range lfoValue expects.
            double u = folded + (ch == 0 ? offset : -offset);
            u -= std::round(u);
            lfo[ch] = lfoValue(u);
            const auto shown = static_cast<float>((lfo[ch] + 1.0) * 0.5);
            display_[ch] = displayRestart_ ? shown
                                           : shown + static_cast<float>(displayCoefficient_) * (display_[ch] - shown);
        }
        displayRestart_ = false;

        double x[2] = {inputs[0][i], inputs[1][i]};
        renderSample(x, lfo);
        outputs[0][i] = static_cast<float>(x[0]);
        outputs[1][i] = static_cast<float>(x[1]);
    }
    // A state driven past the float range starts again from silence.
    for (const Channel& channel : channels_) {
        // Looking at the first stage is enough for the chain: the states of all running stages
        // enter v in renderSample, even at zero feedback, so a bad one reaches stage 0 with the
        // next sample.
        if (!std::isfinite(channel.band1 + channel.band2 + channel.dc + channel.s1[0] + channel.s2[0])) {
            clearAudioState();
            dirty_ |= kStageBit;
            break;
        }
    }
}

// Works in place: x holds the input on entry and the output on return. For each channel it solves
// the feedback loop for the current sample from the stored states, then runs the stages and the
// band filter with that solution to advance them.
void Spirale::renderSample(double x[2], double lfo[2])
{
    const double c0 = constants_[0];
    const double c1 = constants_[1];
    const double c2 = constants_[2];
    const double c3 = constants_[3];
    const double feedback = lanes_[0];
    const double centre = lanes_[1];
    const double depth = lanes_[2];
    const double mix = lanes_[3];
    const double spreadMod = lanes_[6];
    const double spread = lanes_[7];
    const double polarity = slow_.current(kPolarityLane);
    const double d = std::clamp(spreadMod * slow_.current(kSpreadPolarityLane), -1.0, 1.0);
    const double depthGain = depth * depth * loudness_;
    // Offsets the level that feedback adds: a mix of 0 gives 1, while a full mix at feedback 0.75
    // gives 1 / sqrt(4) = 0.5.
    const double level = 1.0 / std::sqrt(mix / (1.0 - feedback) + 1.0 - mix);
    const double pi = std::numbers::pi;
    const int32_t n = stages_;
    const double phi = fraction_;

    for (int32_t ch = 0; ch < 2; ++ch) {
        Channel& state = channels_[ch];
        const double l = lfo[ch];
        // In octaves, within 2.7 either way for a c3 of 0.9. A spread of 0.5 without modulation
        // gives 0, and so r = 1.
        const double e = 3.0 * std::clamp(c3 * (2.0 * spread - 1.0) + c3 * d * depthGain * l, -c3, c3);
        const double r = std::min(exp2Quadratic(e), spreadCeiling_);
        // The spread modulation takes its share of the sweep from the centre note; at 1 the note
        // stands still and the LFO moves the spread alone.
        const double note = c0 + (c1 - c0) * centre + c2 * (1.0 - std::fabs(spreadMod)) * depthGain * l;
        // The floor keeps g above 0, and with it bandG, which is a divisor below.
        const double w = std::max(static_cast<double>(noteToHz(static_cast<float>(note))) * pi * period_, 0.000001);
        const double g = Spirale::warpedTangent(w);
        const double D = 1.0 / (1.0 + 2.0 * r * g + g * g);
        const double a = 1.0 - 4.0 * r * D * g;

        // Feedback band around the chain.
        const double y = spreadScale_ * r;
        // t is above 1, so the band's edges lie on either side of g. Their product is g squared,
        // which centres the band on the stages, unless the upper edge meets its cap of 0.1.
        const double t = y + std::sqrt(1.0 + y * y);
        const double lo = g / t;
        const double hi = std::min(g * t, 0.1);
        const double bandG = std::sqrt(lo * hi);
        const double bandK = (lo + hi) / bandG;
        const double bandH = 1.0 / (1.0 + bandK * bandG + bandG * bandG);
        const double inputScale = hi / (lo + hi);

        // The chain as gain and offset of its input: c = A v + B.
        double A = 1.0;
        double B = 0.0;
        for (int32_t s = 0; s < n; ++s) {
            // One stage returns a times its input plus a term from its stored state. Chaining that
            // gives the overall gain and offset without touching the states; with empty states B
            // stays 0 and A is a to the power n.
            B = a * B - 4.0 * r * D * (state.s1[s] - g * state.s2[s]);
            A *= a;
        }
        double Ac = A;
        double Bc = B;
        // The same blend as in the render pass below. If the two differed, v would no longer
        // satisfy the loop.
        if (phi > 0.0) {
            const double extra = -4.0 * r * D * (state.s1[n] - g * state.s2[n]);
            Ac = A * ((1.0 - phi) + phi * a);
            Bc = (1.0 - phi) * B + phi * (a * B + extra);
        }
        const double alpha = bandK * bandH * bandG * inputScale;
        const double beta = bandK * bandH * (state.band1 - bandG * state.band2);
        const double fp = feedback * polarity;
        // The band filter's output is alpha * polarity * (Ac v + Bc) + beta. Putting that into v =
        // x + fp * output and solving for v closes the loop without a sample of delay.
        const double v = (x[ch] + fp * (alpha * polarity * Bc + beta)) / (1.0 - fp * polarity * alpha * Ac);

        double signal = v;
        for (int32_t s = 0; s < n; ++s) {
            // bp and lp both need the old states, so they are computed before either state is
            // written.
            const double bp = (state.s1[s] + g * (signal - state.s2[s])) * D;
            const double lp = state.s2[s] + g * bp;
            state.s1[s] = 2.0 * bp - state.s1[s];
            state.s2[s] = 2.0 * lp - state.s2[s];
            signal -= 4.0 * r * bp;
        }
        double chain = signal;
        if (phi > 0.0) {
            const double bp = (state.s1[n] + g * (signal - state.s2[n])) * D;
            const double lp = state.s2[n] + g * bp;
            state.s1[n] = 2.0 * bp - state.s1[n];
            state.s2[n] = 2.0 * lp - state.s2[n];
            chain = (1.0 - phi) * signal + phi * (signal - 4.0 * r * bp);
        }
        const double wetChain = polarity * chain;
        const double u = inputScale * wetChain;
        const double v1 = (state.band1 + bandG * (u - state.band2)) * bandH;
        const double v2 = state.band2 + bandG * v1;
        state.band1 = 2.0 * v1 - state.band1;
        state.band2 = 2.0 * v2 - state.band2;

        // The average of the chain's input and output cancels where the chain turns the phase by
        // half a cycle, which makes the notches.
        const double wet = (v + wetChain) * 0.5;
        const double out = level * (x[ch] + mix * (wet - x[ch]));
        // The low part is read from the old state before that state advances; subtracting it
        // removes DC.
        const double low = state.dc + dcCoefficient_ * (out - state.dc);
        state.dc += 2.0 * dcCoefficient_ * (out - state.dc);
        x[ch] = out - low;
    }
}

namespace {

// Where the notes of a Frequency or Rate row lie in a range table; 6 for another row.
std::size_t rangeStart(int32_t index)
{
    return index == Spirale::Frequency ? 0 : index == Spirale::Rate ? 4 : 6;
}

} // namespace

float Spirale::displayHertz(int32_t index, float value, bool ultra)
{
    const double* range = ultra ? kUltra : kClassic;
    const std::size_t low = rangeStart(index);
    if (low > 4)
        return 0.0f;
    // A value that is not finite shows the lowest note. In Classic mode a Frequency value of 0.5
    // is note 30 + 90 * 0.5 = 75.
    const double x = std::isfinite(value) ? value : 0.0;
    return noteToHz(static_cast<float>(range[low] + (range[low + 1] - range[low]) * x));
}

float Spirale::valueForHertz(int32_t index, float hertz, bool ultra)
{
    const double* range = ultra ? kUltra : kClassic;
    const std::size_t start = rangeStart(index);
    if (start > 4)
        return 0.0f;
    // Every range end is a whole note, exact in float.
    const auto low = static_cast<float>(range[start]);
    const auto high = static_cast<float>(range[start + 1]);
    // The floor keeps the logarithm finite, so 0 or a negative frequency ends at the low end with
    // a result of 0. In Classic mode 440 Hz is note 69, which gives (69 - 30) / 90 = 0.433 for
    // Frequency.
    const float note = 17.31234f * std::log(std::max(hertz, 1e-30f) / 440.0f) + 69.0f;
    return std::max((std::clamp(note, low, high) - low) / (high - low), 0.0f);
}

std::string Spirale::parameterText(int32_t index, float input) const
{
    const float value = std::isfinite(input) ? input : 0.0f;
    // Frequency and Rate texts depend on the stored mode row, not on the mode lane that may still
    // be moving.
    const bool ultra = rowValue(Mode) >= 0.5f;
    switch (index) {
    case Mode: return value < 0.5f ? "Classic" : "Ultra";
    // Uses the same quantiser as the audio path, so text and sound agree on the step.
    case Stages: return fmt::format("{}", static_cast<int32_t>(quantise(kStagesSlot, std::clamp(value, 0.0f, 1.0f))));
    case Invert:
    case Sync: return formatOnOff(value);
    case Feedback: return formatPercent(kMaxFeedback * value);
    case Frequency:
    case Rate: return formatFrequency(displayHertz(index, value, ultra));
    // The channel offset as a share of a quarter cycle: 1 reads as 100 percent, 0.5 as 0 and 0 as
    // -100.
    case StereoPhase: return formatPercent((0.5f * value - 0.25f) * 4.0f);
    case SyncNumerator:
        return fmt::format("{}", static_cast<int32_t>(quantise(kNumeratorSlot, std::clamp(value, 0.0f, 1.0f))));
    case SyncDenominator:
        return fmt::format(
            "{}", syncDenominator(static_cast<int32_t>(quantise(kDenominatorSlot, std::clamp(value, 0.0f, 1.0f)))));
    case SyncType: return syncTypeText(value);
    case SpreadModPolarity: return value >= 0.5f ? "Positive" : "Negative";
    default: return formatPercent(value);
    }
}

float Spirale::tangentKneeSlope()
{
    // p'(m0) = 1 + m0^2 + (2/3) m0^4 with m0^2 = 0.41238362 and m0^4 = 0.17006026.
    static const float slope = std::fma(0.6666667f, 0.17006026f, 0.41238362f) + 1.0f;
    return slope;
}

double Spirale::warpedTangent(double w)
{
    const double m = std::min(w, kTanKnee);
    const double m2 = m * m;
    // The first three terms of the tangent's series: w = 0.5 gives 0.5458 against 0.5463. Beyond
    // the knee the line starts with the same value and slope, so a sweep crosses it without a
    // corner.
    const double t = m + m * m2 / 3.0 + 2.0 * m * m2 * m2 / 15.0;
    return w > kTanKnee ? t + tangentKneeSlope() * (w - kTanKnee) : t;
}

} // namespace ov::fxweave::dsp
