/*
 * Spreads the input channels over the speaker outputs by position, with optional pair delays, a
 * Doppler glide and an air filter that dulls far sources. ProcessBlock rebuilds the running state
 * if asked to, places the offsets and renders the block in spans. For each span ComputeTargets
 * turns positions into gains and delays, RenderSource makes one delayed and filtered signal per
 * source, and RenderPair mixes it into each full-range speaker, while LFE speakers take the plain
 * input through one shared low-pass. The rings share one write index, which moves only after the
 * whole span is rendered. Setters that alter the layout or ring length only raise rebuild_, and
 * the next block does the clearing.
 */
#include "engine/effects/surround/BEffectSurroundPanner.h"

#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kDistanceScale = 1.1785113f;
constexpr float kSpeakerScale = 0.1f;
constexpr int32_t kTableLast = 1024;
constexpr int32_t kChunk = BEffectBase::kControlBlock;

// A quarter wave of sines and the arcsine over -1..1, both 1025 points,
// filled when the library loads.
struct PannerTables {
    float sine[kTableLast + 1];
    float arcsine[kTableLast + 1];
    PannerTables()
    {
        for (int32_t i = 0; i <= kTableLast; ++i) {
            // The step is a quarter wave divided by 1024, so entry 1024 is the sine of a right
            // angle, exactly the top index FastSine can ask for.
            sine[i] = static_cast<float>(std::sin(i * 0.0015339807878856412));
            arcsine[i] = static_cast<float>(std::asin(-1.0 + i / 512.0));
        }
    }
};
const PannerTables kTables;

float TableArcsine(float v)
{
    // A NaN would pass through the clamp, and casting it to an integer index is undefined.
    if (!std::isfinite(v))
        return 0.0f;
    // Maps -1..1 to the nearest table point: 0 gives 512.5, cut to 512, whose arcsine is 0; 1
    // gives 1024.5, clamped to the last entry.
    const float index = std::clamp((v * 0.5f + 0.5f) * float(kTableLast) + 0.5f, 0.0f, float(kTableLast));
    return kTables.arcsine[static_cast<int32_t>(index)];
}

float FastCosine(float radians)
{
    return BEffectSurroundPanner::FastSine(static_cast<float>(radians + kPi / 2.0));
}

float Hypot(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

// The delay target of a pair or a source, in samples, within the ring.
int32_t RingDelay(float distance, float scale, int32_t length)
{
    // The product is rounded to whole samples both before and after scaling. With a ring of 1412,
    // distance 0.5 gives 690.5, cut to 690; scale 0.5 then gives 345.5, cut to 345.
    const double samples = std::trunc(double(distance) * (length - 32) + 0.5);
    const double scaled = std::trunc(samples * scale + 0.5);
    // Written as a negation so that NaN also lands on 2. ReadRing looks two samples past its
    // integer position, and at a delay of 2 that second sample is the one just written; any
    // shorter delay would reach into old data.
    if (!(scaled >= 2.0))
        return 2;
    return static_cast<int32_t>(std::min(scaled, double(length - 1)));
}

// e^c by its series up to the ninth power.
double ExpSeries(double c)
{
    double term = 1.0, sum = 1.0;
    for (int32_t k = 1; k <= 9; ++k) {
        // Each term comes from the one before, c/k times larger, so no powers or factorials are
        // computed. The sum falls below e^c as c grows.
        term *= c / k;
        sum += term;
    }
    return sum;
}

// The third-order Lagrange read of a ring at `position`, from the sample
// before its integer part to the second after.
float ReadRing(const float* ring, int32_t length, float position)
{
    // The position must lie in 0 to below length, since the neighbours wrap by a single step only.
    const int32_t k = static_cast<int32_t>(position);
    const float f = position - float(k);
    const int32_t before = k == 0 ? length - 1 : k - 1;
    const int32_t next = k + 1 >= length ? k + 1 - length : k + 1;
    const int32_t after = k + 2 >= length ? k + 2 - length : k + 2;
    // The four weights add up to 1. At f = 0 they are 0, 1, 0, 0, so a whole position returns its
    // own sample; at f = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    const float wBefore = -f * (f - 1.0f) * (f - 2.0f) * (1.0f / 6.0f);
    const float wAt = (f + 1.0f) * (f - 1.0f) * (f - 2.0f) * 0.5f;
    const float wNext = -(f + 1.0f) * f * (f - 2.0f) * 0.5f;
    const float wAfter = (f + 1.0f) * f * (f - 1.0f) * (1.0f / 6.0f);
    return wBefore * ring[before] + wAt * ring[k] + wNext * ring[next] + wAfter * ring[after];
}

// The delay of a read position behind the write index.
float DelayOf(int32_t write, float read, int32_t length)
{
    // A negative difference means the write index has wrapped and the read has not: write 10 and
    // read 1400 in a ring of 1412 give -1390 + 1412 = 22.
    float delay = float(write) - read;
    if (delay < 0.0f)
        delay += float(length);
    return delay;
}

// Moves a read position one sample on. While `left` lasts it goes at `rate`, which changes the
// delay because the write index moves by exactly 1; after that both move alike and the delay
// holds.
void Advance(float& read, float rate, int32_t& left, int32_t length)
{
    if (left > 0) {
        read += rate;
        --left;
    } else {
        read += 1.0f;
    }
    if (read >= float(length))
        read -= float(length);
}

float Limited(float value, float low, float high)
{
    // The negated test sends NaN to the low bound, where a plain clamp would let it through.
    if (!(value > low))
        return low;
    return std::min(value, high);
}

BEffectSurroundPanner::Position PositionOf(const BParFXSurroundPanner::Speaker& speaker)
{
    return {speaker.x, speaker.y, speaker.flag};
}

} // namespace

float BEffectSurroundPanner::FastSine(float radians)
{
    // fmod of an infinity is NaN, which would reach the integer cast below.
    if (!std::isfinite(radians))
        return 0.0f;
    double x = radians > -1e-7f && radians < 1e-7f ? 0.0 : double(radians);
    // fmod, not repeated subtraction: a huge angle would never come down.
    x = std::fmod(x, kTwoPi);
    if (x < 0.0)
        x += kTwoPi;
    // Folds the angle onto the quarter-wave table. For 4.0 radians, half is set and b is 0.8584,
    // which rounds to index 560, so the result is -sine[560], about -0.757.
    const bool half = x >= kPi;
    double b = half ? x - kPi : x;
    if (b >= kPi / 2.0)
        b = kPi - b;
    const int32_t index = std::clamp(static_cast<int32_t>(b * (2.0 / kPi) * kTableLast + 0.5), 0, kTableLast);
    return half ? -kTables.sine[index] : kTables.sine[index];
}

void BEffectSurroundPanner::SetOffsets(float x, float y, float distance, float azimuth)
{
    // The values are kept as given, before limiting, since PlaceModulatedOffsets falls back on
    // them and ProcessBlock places them again when no rows are attached. The index order x, y,
    // distance, azimuth is shared with offsetRows_.
    rawOffsets_[0] = x;
    rawOffsets_[1] = y;
    rawOffsets_[2] = distance;
    rawOffsets_[3] = azimuth;
    PlaceOffsets(x, y, distance, azimuth);
}

void BEffectSurroundPanner::AttachOffsetBuffers(const float* distance, const float* rotation, const float* x,
                                                const float* y)
{
    // The arguments arrive in another order than the rows are stored. Only the pointers are kept,
    // so the rows must stay valid while blocks are rendered; a null row leaves that offset to its
    // raw value.
    offsetRows_[0] = x;
    offsetRows_[1] = y;
    offsetRows_[2] = distance;
    offsetRows_[3] = rotation;
}

bool BEffectSurroundPanner::HasOffsetBuffers() const
{
    return std::any_of(std::begin(offsetRows_), std::end(offsetRows_), [](const float* row) { return row != nullptr; });
}

void BEffectSurroundPanner::PlaceModulatedOffsets(int32_t tick)
{
    // Each offset is chosen on its own: a missing row or a NaN at this tick falls back on the raw
    // value, which is not halved again. A row value of 0.5 shifts x by 0.25, but as a rotation it
    // stays 0.5, a quarter turn.
    float placed[4];
    for (int32_t k = 0; k < 4; ++k) {
        // The rows carry the knobs' values: shifts and distance place half of
        // theirs, as the knobs do.
        const float v = offsetRows_[k] != nullptr ? offsetRows_[k][tick] : std::numeric_limits<float>::quiet_NaN();
        placed[k] = std::isnan(v) ? rawOffsets_[k] : k == 3 ? v : 0.5f * v;
    }
    PlaceOffsets(placed[0], placed[1], placed[2], placed[3]);
}

void BEffectSurroundPanner::PlaceOffsets(float x, float y, float distance, float azimuth)
{
    offsetX_ = Limited(x, -1.0f, 1.0f);
    offsetY_ = Limited(y, -1.0f, 1.0f);
    // The comparison is false for NaN as well, so a NaN distance places none.
    offsetDistance_ = distance >= 0.0f ? std::min(distance, 1.0f) : 0.0f;
    offsetAzimuth_ = Limited(azimuth, -1.0f, 1.0f);
}

int32_t BEffectSurroundPanner::SourceCount() const
{
    // Without source points of its own the layout takes one source per input channel, so the count
    // can change with inputChannelCount.
    return sourceCount_ > 0 ? sourceCount_ : std::clamp(inputChannelCount, 0, kMaxSources);
}

int32_t BEffectSurroundPanner::GetSourcePositions(float (*xy)[2], int32_t capacity) const
{
    // A negative capacity skips the loop and is returned as 0. The positions include the offsets
    // placed last, modulation included.
    const int32_t count = std::min(SourceCount(), capacity);
    for (int32_t s = 0; s < count; ++s) {
        const Position placed = SourcePosition(s);
        xy[s][0] = placed.x;
        xy[s][1] = placed.y;
    }
    return std::max(count, 0);
}

void BEffectSurroundPanner::AllocateDelayLines()
{
    // Records what the lines were carved for, so CopyState can tell whether a voice's borrowed
    // lines still fit. Read positions and gains belong to the old lines, hence the rebuild.
    carvedSources_ = SourceCount();
    carvedSpeakers_ = speakerCount_;
    carvedDelays_ = speakerDelays_;
    carvedDoppler_ = doppler_;
    lines_.Allocate(carvedSources_, carvedSpeakers_, carvedDelays_, carvedDoppler_, ringLength_);
    rebuild_ = 1;
}

void BEffectSurroundPanner::UseRate(float sampleRate)
{
    rate = sampleRate;
    // The ring holds 0.032 seconds plus a sample: at 44100 the product is -1411.2, cut to -1411,
    // which gives 1412. The floor of 34 keeps length - 32 in RingDelay positive, and a rate that
    // is not finite gets that floor too.
    const double ring = 1.0 - std::trunc(-0.032 * double(sampleRate));
    ringLength_ = std::isfinite(ring) ? static_cast<int32_t>(std::clamp(ring, 34.0, 1e6)) : 34;
    DesignLfe();
    // The lines are carved anew only if a delay is in use and the length differs, so setting the
    // same rate again keeps what is ringing.
    if (lines_.Length() != ringLength_ && (speakerDelays_ || doppler_))
        AllocateDelayLines();
}

void BEffectSurroundPanner::SetValue(float sampleRate)
{
    UseRate(sampleRate);
    BEffectBase::SetValue(sampleRate);
}

void BEffectSurroundPanner::SetValueDirect(float sampleRate)
{
    UseRate(sampleRate);
}

void BEffectSurroundPanner::DesignLfe()
{
    // Depends on both crossover_ and rate, so it has to run after either of them changes.
    lfe_.Design(effect_transfer::LfeCrossoverCoefficient(crossover_, rate));
}

void BEffectSurroundPanner::Reset()
{
    BEffectBase::Reset();
    lfe_.Reset();
    // The rings are not cleared here; Rebuild does it at the start of the next block. A tail
    // position of -1 means nothing is ringing.
    rebuild_ = 1;
    tailPosition_ = -1;
}

void BEffectSurroundPanner::SetInputActive(bool active)
{
    BEffectBase::SetInputActive(active);
    // Each call with active input restarts the tail count. ProcessBlock then adds the frames it
    // renders, and IsSounding stays true until a full ring length has passed.
    if (active)
        tailPosition_ = 0;
}

bool BEffectSurroundPanner::IsSounding() const
{
    return BEffectBase::IsSounding() || tailPosition_ >= 0;
}

void BEffectSurroundPanner::CopyState(const BSoundObj& other)
{
    // The cast is unchecked: the caller must pass another panner of this class.
    const auto& source = static_cast<const BEffectSurroundPanner&>(other);
    BEffectBase::CopyState(other);
    std::copy(std::begin(source.speakers_), std::end(source.speakers_), std::begin(speakers_));
    std::copy(std::begin(source.sources_), std::end(source.sources_), std::begin(sources_));
    speakerCount_ = source.speakerCount_;
    sourceCount_ = source.sourceCount_;
    // Goes through SetOffsets so that the raw values and the limited ones change together.
    SetOffsets(source.rawOffsets_[0], source.rawOffsets_[1], source.rawOffsets_[2], source.rawOffsets_[3]);
    speakerDelays_ = source.speakerDelays_;
    airFilter_ = source.airFilter_;
    doppler_ = source.doppler_;
    delayScale_ = source.delayScale_;
    airAmount_ = source.airAmount_;
    dopplerScale_ = source.dopplerScale_;
    law_ = source.law_;
    sizeFactor_ = source.sizeFactor_;
    spreadPower_ = source.spreadPower_;
    lfeGain_ = source.lfeGain_;
    crossover_ = source.crossover_;
    lfe_.CopyState(source.lfe_);
    // A voice's copy runs on its own signal: it keeps its lines and state
    // unless the layout they were carved for changed.
    if (voiceLines_) {
        if (carvedSources_ != SourceCount() || carvedSpeakers_ != speakerCount_ || carvedDelays_ != speakerDelays_ ||
            carvedDoppler_ != doppler_ || lines_.Length() != ringLength_)
            rebuild_ = 1;
        return;
    }
    // The running state follows where the lines match, so the copy sounds
    // like the source from the next block; otherwise it starts afresh.
    const bool linesMatch = ringLength_ == source.ringLength_ &&
                            (lines_.CopyContents(source.lines_) ||
                             (lines_.FloatCount() == 0 && source.lines_.FloatCount() == 0));
    // Read positions count samples within a ring, so they make sense only with an equal length and
    // matching contents. Two panners with no lines at all also match, and then the smoothed gains
    // and filter history still carry over.
    if (linesMatch) {
        std::copy(&source.gains_[0][0], &source.gains_[0][0] + kMaxSources * kMaxSpeakers, &gains_[0][0]);
        std::copy(&source.pairRamps_[0][0], &source.pairRamps_[0][0] + kMaxSources * kMaxSpeakers, &pairRamps_[0][0]);
        std::copy(std::begin(source.sourceStates_), std::end(source.sourceStates_), std::begin(sourceStates_));
        writeIndex_ = source.writeIndex_;
        tailPosition_ = source.tailPosition_;
        // A rebuild still pending in the source is taken along, as its running state is stale
        // until that is done.
        rebuild_ = source.rebuild_;
    } else {
        rebuild_ = 1;
    }
}

int32_t BEffectSurroundPanner::VoiceMemoryBytes() const
{
    // Sized from the same five values that UseVoiceMemory carves by, so the layout must not change
    // between the two calls. The 64-bit size is capped before it is narrowed.
    return static_cast<int32_t>(std::min<int64_t>(
        SurroundDelayLines::BytesFor(SourceCount(), speakerCount_, speakerDelays_, doppler_, ringLength_), INT32_MAX / 2));
}

void BEffectSurroundPanner::UseVoiceMemory(void* memory, int32_t bytes, const BEffectBase* previous)
{
    voiceLines_ = lines_.Borrow(static_cast<float*>(memory), bytes, SourceCount(), speakerCount_, speakerDelays_,
                                doppler_, ringLength_);
    // If the lines can't be borrowed, voiceLines_ stays false and CopyState treats this object as
    // an ordinary panner.
    if (!voiceLines_)
        return;
    carvedSources_ = SourceCount();
    carvedSpeakers_ = speakerCount_;
    carvedDelays_ = speakerDelays_;
    carvedDoppler_ = doppler_;
    // A kept copy is made from the voice's previous copy of this same panner
    // and goes on with its ringing.
    const auto* before = static_cast<const BEffectSurroundPanner*>(previous);
    if (before == nullptr || !lines_.CopyContents(before->lines_))
        rebuild_ = 1;
}

bool BEffectSurroundPanner::ChangesLayout(const effect_transfer::SurroundPannerValues& values) const
{
    if (values.block == nullptr)
        return false;
    // The counts are clamped before the comparison, as ApplyTransfer stores them clamped;
    // otherwise an oversized count would look like a change each time. Moved positions alone do
    // not count as a layout change.
    const int32_t speakers = std::clamp(values.block->speakerCount, 0, kMaxSpeakers);
    const int32_t sources = std::clamp(values.block->pointCount, 0, kMaxSources);
    return speakers != speakerCount_ || sources != sourceCount_ || values.speakerDelays != speakerDelays_ ||
           values.doppler != doppler_;
}

void BEffectSurroundPanner::ApplyTransfer(const effect_transfer::SurroundPannerValues& values)
{
    const BParFXSurroundPanner* block = values.block;
    if (block == nullptr)
        return;
    // Must be asked before any member is overwritten; after the copies below the answer would be
    // false. When the layout changes and no rebuild is allowed, counts, positions and delay
    // switches keep their old values while the other values still apply.
    const bool layoutChanges = ChangesLayout(values);
    // Counts from a file or the parameter path are held to the 16-entry lists.
    const bool takeLayout = !layoutChanges || values.mayRebuild;
    if (takeLayout) {
        speakerCount_ = std::clamp(block->speakerCount, 0, kMaxSpeakers);
        sourceCount_ = std::clamp(block->pointCount, 0, kMaxSources);
        for (int32_t j = 0; j < kMaxSpeakers; ++j)
            speakers_[j] = PositionOf(block->speakers[j]);
        for (int32_t i = 0; i < kMaxSources; ++i)
            sources_[i] = PositionOf(block->points[i]);
        speakerDelays_ = values.speakerDelays;
        doppler_ = values.doppler;
    }
    sizeFactor_ = values.size;
    spreadPower_ = values.divergence;
    law_ = std::clamp(values.law, 0, 2);
    lfeGain_ = values.lfeGain;
    crossover_ = values.crossover;
    airFilter_ = values.airFilter;
    delayScale_ = values.delayScale;
    airAmount_ = values.airAmount;
    dopplerScale_ = values.dopplerScale;
    SetOffsets(values.offsetX, values.offsetY, values.offsetDistance, values.offsetAzimuth);
    DesignLfe();
    if (takeLayout) {
        // A count of 0 leaves the channel count as it was, so an empty layout does not silence the
        // channels.
        if (sourceCount_ > 0)
            inputChannelCount = sourceCount_;
        if (speakerCount_ > 0)
            outputChannelCount = speakerCount_;
    }
    // Comes last because the lines are carved by the counts and delay switches set above.
    if (layoutChanges && values.mayRebuild)
        AllocateDelayLines();
    parametersChanged = 1;
}

BEffectSurroundPanner::Position BEffectSurroundPanner::SourcePosition(int32_t source) const
{
    Position raw;
    if (sourceCount_ > 0)
        raw = sources_[source];
    else if (source < speakerCount_)
        raw = speakers_[source];
    const float dx = raw.x - 0.5f, dy = raw.y - 0.5f;
    float r = Hypot(dx, dy);
    // At the very centre there is no direction to divide out. A ratio of 1 gives angle 0, so a
    // distance offset of 0.25 moves a centred source to (0.75, 0.5).
    const float ratio = r < 0.00001f ? 1.0f : std::fabs(dx) / r;
    // The quarter turn minus the arcsine gives the angle within one quadrant; the next two steps
    // mirror it for the left half and for negative dy.
    float g = static_cast<float>(kPi / 2.0) - TableArcsine(ratio);
    if (raw.x < 0.5f)
        g = static_cast<float>(kPi) - g;
    const float theta = dy >= 0.0f ? g : static_cast<float>(kTwoPi) - g;
    const float h = theta + static_cast<float>(kPi) * offsetAzimuth_;
    r += offsetDistance_;
    Position placed;
    // Rotation and distance act about the centre, then the shift is added, then the result is held
    // to the unit square. A source at (0, 0.5) with azimuth 0.5 goes from half a turn to three
    // quarters and lands on (0.5, 0).
    placed.x = std::clamp(0.5f + r * FastCosine(h) + offsetX_, 0.0f, 1.0f);
    placed.y = std::clamp(0.5f + r * FastSine(h) + offsetY_, 0.0f, 1.0f);
    return placed;
}

void BEffectSurroundPanner::ComputeTargets(int32_t source, Targets& targets) const
{
    const Position p = SourcePosition(source);
    // The size factor shrinks or widens the source layout about its centre, while the speakers are
    // scaled separately by kSpeakerScale.
    const float x = (p.x - 0.5f) * sizeFactor_ + 0.5f;
    const float y = (p.y - 0.5f) * sizeFactor_ + 0.5f;
    targets.distance = Hypot(x - 0.5f, y - 0.5f);
    targets.sourceDelay = RingDelay(targets.distance * kDistanceScale, 2.0f * dopplerScale_, ringLength_);
    // The layout position without offsets or size; the angle weighting further down compares it
    // with the unscaled speaker position.
    const Position raw = sourceCount_ > 0 ? sources_[source] : source < speakerCount_ ? speakers_[source] : Position{};
    float powerSum = 0.0f;
    for (int32_t j = 0; j < speakerCount_; ++j) {
        const Position& speaker = speakers_[j];
        targets.gain[j] = 0.0f;
        targets.pairDelay[j] = 2;
        // An LFE speaker keeps gain 0 and stays out of the sum below, so it takes no share from
        // the others. RenderSpan feeds it with lfeGain_ instead.
        if (speaker.lfe)
            continue;
        // Speakers are drawn in to a tenth of their distance from the centre: x = 1 becomes 0.55.
        const float sx = (speaker.x - 0.5f) * kSpeakerScale + 0.5f;
        const float sy = (speaker.y - 0.5f) * kSpeakerScale + 0.5f;
        const float d = Hypot(x - sx, y - sy) * kDistanceScale;
        targets.pairDelay[j] = RingDelay(d, delayScale_, ringLength_);
        if (law_ == 1) {
            // A cosine that reaches 0 at a quarter turn and is held there, so it does not rise
            // again. With a spread of 1, d = 0.125 gives about 0.707, and from d = 0.25 on the
            // speaker is silent.
            const float u = static_cast<float>(kTwoPi) * spreadPower_ * d;
            targets.gain[j] = u <= static_cast<float>(kPi / 2.0) ? FastCosine(u) : 0.0f;
        } else if (law_ == 2) {
            // The gain halves for each 0.125 of d times the spread.
            targets.gain[j] = std::exp2(-8.0f * d * spreadPower_);
        } else {
            // The speaker's weight falls off with the angle between the
            // source's and the speaker's layout positions.
            const float s = Hypot(sx - 0.5f, sy - 0.5f) * kDistanceScale;
            const float edge = 0.7071068f * sizeFactor_;
            // Sets how much the angle counts. For a speaker at (1, 0.5), s is about 0.059: a size
            // factor of 1 gives f = 0 and thus a weight of 1 whatever the angle, while a size
            // factor of 0 gives f = 1.
            const float f = s + edge > 0.0f ? std::max(0.0f, (s - edge) / (s + edge)) : 0.0f;
            const float ddx = raw.x - speaker.x, ddy = raw.y - speaker.y;
            const float length = Hypot(ddx, ddy);
            const float g = length > 0.000001f ? ddx / length : 0.0f;
            float phi = 0.0f;
            // The arcsine covers only a quarter turn, so the signs of ddx and ddy pick the
            // quadrant, running from 0 to a full turn. Halved in the cosine below and squared,
            // both ends give weight 1 when f is 1, and half a turn gives 0.
            if (ddx >= 0.0f)
                phi = ddy >= 0.0f ? TableArcsine(g) + float(kPi) : float(kTwoPi) - TableArcsine(g);
            else
                phi = ddy >= 0.0f ? float(kPi) - TableArcsine(-g) : TableArcsine(-g);
            const float c = FastCosine(phi * f * 0.5f);
            const float weight = c * c;
            // Keeps the division finite when the source sits on the speaker.
            const float near = std::max(d, 0.01f);
            targets.gain[j] = std::pow(weight / (near * near), spreadPower_);
            powerSum += targets.gain[j];
        }
    }
    // Scales the gains of this law to add up to 1: raw values of 3 and 1 become 0.75 and 0.25. It
    // needs the full sum, hence a second pass; a sum that is zero or not finite silences the
    // source.
    if (law_ == 0)
        for (int32_t j = 0; j < speakerCount_; ++j)
            targets.gain[j] = powerSum > 0.0f && std::isfinite(powerSum) ? targets.gain[j] / powerSum : 0.0f;
}

float BEffectSurroundPanner::PairGainTarget(int32_t source, int32_t speaker) const
{
    // The speaker is checked against the count in use, not the list size, because ComputeTargets
    // fills only that many entries.
    if (source < 0 || source >= kMaxSources || speaker < 0 || speaker >= speakerCount_)
        return 0.0f;
    Targets targets;
    ComputeTargets(source, targets);
    return targets.gain[speaker];
}

void BEffectSurroundPanner::DesignAirFilter(SourceState& state, float distance) const
{
    // Turns distance into a corner frequency. With airAmount_ 1 and a rate of 48000, a source
    // 0.7071 from the centre has c near 2.46 and a corner near 661 Hz; at the centre the cap
    // applies.
    const double c0 = 1.0 - double(distance) * kDistanceScale;
    const double c = 6.15 - (1.0 - c0 * c0 * c0 * c0 * c0) * airAmount_ * 3.6900003;
    // Near the centre the corner would pass half the rate, where the section
    // turns unstable: it stays below.
    const double corner = std::min((ExpSeries(c) - 1.0) * 0.0012864158 * rate, 0.45 * rate);
    const double alpha = effect_transfer::LfeCrossoverCoefficient(corner, rate) * 0.9999;
    const double norm = 1.0 + 0.293408 * alpha;
    double b = 0.26187152 * (1.0 - alpha) / norm;
    const double a1 = (alpha + 0.293408) / norm;
    // Whatever b was, it becomes (1 - a1) / 2, so the two equal feed-forward terms give a gain of
    // 1 at zero frequency: a1 = 0.8 gives b = 0.1. Distance thus takes treble and leaves the lows
    // at full level.
    if (b != 0.0)
        b *= (1.0 - a1) / (2.0 * b);
    // Only the coefficients change; x1 and y1 stay, so the filter can be redesigned for each span
    // without breaking its signal.
    state.b0 = state.b1 = static_cast<float>(b);
    state.a1 = static_cast<float>(a1);
}

void BEffectSurroundPanner::Rebuild()
{
    lines_.Clear();
    writeIndex_ = 0;
    const int32_t length = ringLength_;
    for (int32_t i = 0; i < kMaxSources; ++i) {
        Targets targets;
        if (i < SourceCount())
            ComputeTargets(i, targets);
        for (int32_t j = 0; j < kMaxSpeakers; ++j) {
            // A negative gain marks a pair not heard yet: RenderPair then starts at the target
            // instead of fading towards it.
            gains_[i][j] = -1.0f;
            // With the write index at 0, a read at length - delay lies exactly that delay behind,
            // so the pairs in use start at their target without a glide.
            pairRamps_[i][j] = Ramp{float(length - (j < speakerCount_ ? targets.pairDelay[j] : 2)), 1.0f, 0};
        }
        SourceState& state = sourceStates_[i];
        state = SourceState{};
        state.doppler = Ramp{float(length - targets.sourceDelay), 1.0f, 0};
        DesignAirFilter(state, targets.distance);
    }
    rebuild_ = 0;
}

const float* BEffectSurroundPanner::RenderSource(int32_t source, const Targets& targets, const float* in,
                                                 int32_t frames)
{
    const int32_t length = ringLength_;
    float* ring = doppler_ && lines_.Length() == length ? lines_.DopplerRow(source) : nullptr;
    // With nothing to apply, the input pointer itself goes back to the caller. Otherwise the
    // result sits in sourceBlock_, which the next source overwrites, so it must be mixed before
    // then.
    if (ring == nullptr && !airFilter_)
        return in;
    SourceState& state = sourceStates_[source];
    // A local copy, since the rings of the other sources and pairs still need the span's starting
    // index.
    int32_t write = writeIndex_;
    for (int32_t start = 0; start < frames; start += kChunk) {
        const int32_t end = std::min(start + kChunk, frames);
        if (ring != nullptr) {
            // The delay moves 8 % of the way to its target: the Doppler glide.
            const float now = DelayOf(write, state.doppler.read, length);
            const float next = now + 0.08f * (float(targets.sourceDelay) - now);
            if (next != now && next > 0.0f) {
                // Over `next` samples the read covers only `now`, so the delay ends at `next`.
                // From 100 towards 200, next is 108 and the rate 100/108. The following chunk
                // starts again from wherever the delay has got to.
                state.doppler.rate = now / next;
                state.doppler.left = static_cast<int32_t>(next);
            }
        }
        for (int32_t i = start; i < end; ++i) {
            float x = in[i];
            if (ring != nullptr) {
                // The write comes before the read, because at the shortest delay the interpolation
                // already uses this sample.
                ring[write] = x;
                x = ReadRing(ring, length, state.doppler.read);
                Advance(state.doppler.read, state.doppler.rate, state.doppler.left, length);
                write = write + 1 >= length ? 0 : write + 1;
            }
            if (airFilter_) {
                const float y = state.b1 * state.x1 + state.b0 * x + state.a1 * state.y1;
                state.x1 = x;
                // Sends a fading tail to exact zero before it shrinks into denormal numbers, which
                // are slow on many processors.
                state.y1 = std::fabs(y) < 1e-20f ? 0.0f : y;
                x = state.y1;
            }
            sourceBlock_[i] = x;
        }
    }
    return sourceBlock_;
}

void BEffectSurroundPanner::RenderPair(int32_t source, int32_t speaker, const Targets& targets, const float* in,
                                       float* out, int32_t frames, bool first)
{
    if (source < 0 || source >= kMaxSources || speaker < 0 || speaker >= kMaxSpeakers)
        return;
    const int32_t length = ringLength_;
    float* ring = speakerDelays_ && lines_.Length() == length ? lines_.SpeakerRow(source, speaker) : nullptr;
    Ramp& pair = pairRamps_[source][speaker];
    const float target = targets.gain[speaker];
    // The gain goes on from the last span and closes a fixed share of the remaining gap per
    // sample, so moves make no steps in level.
    float gain = gains_[source][speaker] < 0.0f ? target : gains_[source][speaker];
    if (ring == nullptr) {
        for (int32_t i = 0; i < frames; ++i) {
            out[i] = first ? in[i] * gain : out[i] + in[i] * gain;
            gain += (target - gain) * kGainSmoothing;
        }
        gains_[source][speaker] = gain;
        return;
    }
    int32_t write = writeIndex_;
    for (int32_t start = 0; start < frames; start += kChunk) {
        const int32_t end = std::min(start + kChunk, frames);
        // The delay moves a tenth of the way to its target, as a pitch glide.
        const float now = DelayOf(write, pair.read, length);
        // Steps are whole samples: from 100 towards 200 the step is -10, giving a delay of 110 and
        // a rate of 100/110. A gap under ten samples truncates to 0 and starts no new glide, so
        // the delay can come to rest slightly off its target.
        const float step = std::trunc(-0.1f * (float(targets.pairDelay[speaker]) - now));
        if (step != 0.0f && now - step > 0.0f) {
            pair.rate = now / (now - step);
            pair.left = static_cast<int32_t>(now - step);
        }
        // A glide may end between two samples, and such a read goes on through the interpolation
        // below even though its rate is back to 1.
        if (pair.left <= 0 && pair.read == std::floor(pair.read)) {
            // At rest on a whole sample the read is that sample: a plain delay.
            int32_t read = static_cast<int32_t>(pair.read);
            for (int32_t i = start; i < end; ++i) {
                ring[write] = in[i];
                const float x = ring[read];
                read = read + 1 >= length ? 0 : read + 1;
                write = write + 1 >= length ? 0 : write + 1;
                out[i] = first ? x * gain : out[i] + x * gain;
                gain += (target - gain) * kGainSmoothing;
            }
            pair.read = float(read);
            continue;
        }
        for (int32_t i = start; i < end; ++i) {
            ring[write] = in[i];
            const float x = ReadRing(ring, length, pair.read);
            Advance(pair.read, pair.rate, pair.left, length);
            write = write + 1 >= length ? 0 : write + 1;
            out[i] = first ? x * gain : out[i] + x * gain;
            gain += (target - gain) * kGainSmoothing;
        }
    }
    gains_[source][speaker] = gain;
}

void BEffectSurroundPanner::RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames)
{
    const int32_t sources = std::min({SourceCount(), std::clamp(inputChannelCount, 0, kMaxChannels), kMaxSources});
    const int32_t outputsUsed = std::clamp(outputChannelCount, 0, kMaxChannels);
    const int32_t speakers = std::clamp(std::min(speakerCount_, outputsUsed), 0, kMaxSpeakers);
    bool written[kMaxChannels] = {};
    Targets targets;
    for (int32_t i = 0; i < sources; ++i) {
        // A null input is skipped before any target is computed for it.
        if (inputs[i] == nullptr)
            continue;
        const float* in = inputs[i] + offset;
        // Targets are taken once per span, so moving offsets act at span steps and the smoothing
        // in RenderPair bridges them.
        ComputeTargets(i, targets);
        if (airFilter_)
            DesignAirFilter(sourceStates_[i], targets.distance);
        // Every speaker of a source hears the same Doppler line and air filter.
        const float* heard = nullptr;
        for (int32_t j = 0; j < speakers; ++j) {
            float* out = context.scratch[j] + offset;
            if (speakers_[j].lfe) {
                // Takes the plain input, without Doppler, air filter or pair delay.
                for (int32_t k = 0; k < frames; ++k)
                    out[k] = written[j] ? out[k] + in[k] * lfeGain_ : in[k] * lfeGain_;
            } else {
                // Made on first need, so a source with only LFE speakers skips the work. It must
                // run just once per span: a second call would write the input and move the read
                // position again.
                if (heard == nullptr)
                    heard = RenderSource(i, targets, in, frames);
                RenderPair(i, j, targets, heard, out, frames, !written[j]);
            }
            written[j] = true;
        }
    }
    int32_t firstLfe = -1;
    for (int32_t j = 0; j < outputsUsed; ++j) {
        // An output nobody wrote still holds whatever the scratch buffer had before.
        if (!written[j]) {
            std::fill(context.scratch[j] + offset, context.scratch[j] + offset + frames, 0.0f);
        } else if (j < speakers && speakers_[j].lfe) {
            // Every LFE speaker takes the same sum: one low-pass serves them all.
            if (firstLfe < 0) {
                // The filter carries its history from span to span, so running it again for a
                // second LFE speaker would advance that history twice. The filtered result is
                // copied instead.
                lfe_.Process(context.scratch[j] + offset, frames);
                firstLfe = j;
            } else {
                std::copy(context.scratch[firstLfe] + offset, context.scratch[firstLfe] + offset + frames,
                          context.scratch[j] + offset);
            }
        }
    }
    if (lines_.Length() == ringLength_ && ringLength_ > 0)
        writeIndex_ = (writeIndex_ + frames) % ringLength_;
}

void BEffectSurroundPanner::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    // Comes first, since the read positions and gains used below are only valid after it.
    if (rebuild_ != 0)
        Rebuild();
    // Once the rows are detached the placed offsets would still hold the last modulated tick; this
    // puts the raw values back.
    if (!HasOffsetBuffers())
        PlaceOffsets(rawOffsets_[0], rawOffsets_[1], rawOffsets_[2], rawOffsets_[3]);
    RenderControlSpans(
        frames, HasOffsetBuffers(), [this](int32_t tick) { PlaceModulatedOffsets(tick); },
        [&](int32_t offset, int32_t n) { RenderSpan(context, offset, n); });
    if (tailPosition_ >= 0) {
        // Without delay lines nothing rings on once the input stops.
        const bool delayed = lines_.FloatCount() > 0 && (speakerDelays_ || doppler_);
        // Counts the frames rendered since input was last marked active. With a ring of 1412 and
        // blocks of 256, the sixth block reaches 1536 and ends the tail.
        tailPosition_ = delayed ? tailPosition_ + frames : -1;
        if (tailPosition_ >= ringLength_)
            tailPosition_ = -1;
    }
    dryPresent = 0;
    OutputStage(context, frames, overwrite, false);
}
