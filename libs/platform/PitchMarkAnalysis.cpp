#include "platform/PitchMarkAnalysis.h"

#include "platform/FftProduct.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Below this correlation a stretch counts as unvoiced.
constexpr float kVoicedCorrelation = 0.5f;
// The shortest lag whose peak reaches this share of the best one wins, so
// that a multiple of the period is not taken for it.
constexpr float kOctaveShare = 0.85f;
// A peak near the previous period wins with this share of the best one.
constexpr float kNearShare = 0.6f;

int32_t ShortestPeriod(float sampleRate)
{
    // 1.5 kHz covers the highest sung fundamentals.
    return std::max(16, static_cast<int32_t>(sampleRate / 1500.0f));
}

int32_t PowerOfTwoAtLeast(int32_t n)
{
    int32_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

}  // namespace

// The period of a stretch of `window + maxLag` frames: the lag in
// [minLag, maxLag] of the normalised autocorrelation's best peak, through
// real transforms of one fixed size.
class PeriodEstimator {
public:
    struct Result {
        int32_t period = 0;  // 0: unvoiced
        float correlation = 0.0f;
    };

    PeriodEstimator(int32_t window, int32_t minLag, int32_t maxLag)
        : window_(window), minLag_(minLag), maxLag_(maxLag), product_(PowerOfTwoAtLeast(window + maxLag + 1))
    {
        energy_.assign(static_cast<size_t>(window + maxLag + 1), 0.0);
        correlation_.assign(static_cast<size_t>(maxLag + 2), 0.0f);
    }

    int32_t SpanFrames() const { return window_ + maxLag_; }

    // `frames` holds SpanFrames() values. With a previous period, a peak
    // near it that is nearly as good wins: the period glides, it rarely
    // jumps, and where the stretch runs out near the end it holds.
    Result Estimate(const float* frames, int32_t previous = 0)
    {
        const int32_t spanFrames = SpanFrames();
        double leadEnergy = 0.0;
        energy_[0] = 0.0;
        for (int32_t i = 0; i < spanFrames; ++i) {
            const double v = frames[i];
            energy_[static_cast<size_t>(i) + 1] = energy_[static_cast<size_t>(i)] + v * v;
            if (i < window_)
                leadEnergy += v * v;
        }
        // Silence, or a level no one hears (about -100 dB).
        if (leadEnergy < 1e-10 * window_)
            return {};

        const int32_t size = product_.Size();
        float* span = product_.First();
        float* lead = product_.Second();
        std::fill(lead, lead + size, 0.0f);
        std::fill(span, span + size, 0.0f);
        std::copy(frames, frames + window_, lead);
        std::copy(frames, frames + spanFrames, span);
        // span x conj(lead): the correlation of the lead with every lag of the span.
        product_.Multiply(true, 1.0f);

        const int32_t first = minLag_ - 1;
        float best = -1.0f;
        for (int32_t lag = first; lag <= maxLag_; ++lag) {
            const double lagEnergy = energy_[static_cast<size_t>(lag + window_)] - energy_[static_cast<size_t>(lag)];
            const double norm = std::sqrt(leadEnergy * lagEnergy);
            const float r = norm > 0.0 ? static_cast<float>(span[lag] / size / norm) : 0.0f;
            correlation_[static_cast<size_t>(lag)] = r;
            if (lag >= minLag_)
                best = std::max(best, r);
        }
        if (best < kVoicedCorrelation)
            return {0, best};
        auto isPeak = [&](int32_t lag) {
            const float r = correlation_[static_cast<size_t>(lag)];
            return r > correlation_[static_cast<size_t>(lag - 1)] &&
                   (lag == maxLag_ || r >= correlation_[static_cast<size_t>(lag + 1)]);
        };
        if (previous > 0) {
            const int32_t from = std::max(minLag_, previous - previous / 4);
            const int32_t to = std::min(maxLag_, previous + previous / 4);
            int32_t near = 0;
            for (int32_t lag = from; lag <= to; ++lag)
                if (isPeak(lag) && (near == 0 || correlation_[static_cast<size_t>(lag)] >
                                                     correlation_[static_cast<size_t>(near)]))
                    near = lag;
            if (near > 0 && correlation_[static_cast<size_t>(near)] >= kNearShare * best)
                return {near, correlation_[static_cast<size_t>(near)]};
        }
        for (int32_t lag = minLag_; lag <= maxLag_; ++lag) {
            const float r = correlation_[static_cast<size_t>(lag)];
            if (isPeak(lag) && r >= kOctaveShare * best)
                return {lag, r};
        }
        return {0, best};
    }

private:
    int32_t window_;
    int32_t minLag_;
    int32_t maxLag_;
    FftProduct product_;
    std::vector<double> energy_;
    std::vector<float> correlation_;
};

PitchMarkStore::PitchMarkStore(int32_t capacity) : capacity_(std::max(1, capacity))
{
    marks_.reserve(static_cast<size_t>(capacity_));
}

void PitchMarkStore::Add(const Mark& mark)
{
    if (GetCount() >= capacity_) {
        ++dropped_;
        return;
    }
    marks_.push_back(mark);
}

PitchMarkAnalysis::PitchMarkAnalysis(float sampleRate, int32_t maxPeriod, int32_t, PitchMarkStore& store)
    : store_(store)
{
    minPeriod_ = ShortestPeriod(sampleRate > 0.0f ? sampleRate : 44100.0f);
    maxPeriod_ = std::max({maxPeriod, 32, minPeriod_ + 2});
    chunkFrames_ = std::min(4 * maxPeriod_, 4096);
    estimator_ = std::make_unique<PeriodEstimator>(maxPeriod_, minPeriod_, maxPeriod_);
}

PitchMarkAnalysis::~PitchMarkAnalysis() = default;

float PitchMarkAnalysis::At(int64_t frame) const
{
    const int64_t index = frame - historyStart_;
    if (index < 0 || index >= static_cast<int64_t>(history_.size()))
        return 0.0f;
    return history_[static_cast<size_t>(index)];
}

void PitchMarkAnalysis::Process(const float* const* channels, int32_t frames)
{
    if (finished_ || channels == nullptr || channels[0] == nullptr || frames <= 0)
        return;
    history_.insert(history_.end(), channels[0], channels[0] + frames);
    framesIn_ += frames;
    while (PlaceNextMark(false)) {
    }
    // What lies a period before the last mark is not read again.
    const int64_t keepFrom = lastMark_ - maxPeriod_;
    if (keepFrom - historyStart_ > chunkFrames_) {
        history_.erase(history_.begin(), history_.begin() + static_cast<ptrdiff_t>(keepFrom - historyStart_));
        historyStart_ = keepFrom;
    }
}

void PitchMarkAnalysis::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    while (PlaceNextMark(true)) {
    }
}

bool PitchMarkAnalysis::PlaceNextMark(bool ending)
{
    const int64_t base = std::max<int64_t>(lastMark_, 0);
    const int32_t span = estimator_->SpanFrames();
    if (!ending && base + span > framesIn_)
        return false;
    if (lastMark_ >= 0 && base + minPeriod_ >= framesIn_)
        return false;
    if (lastMark_ < 0 && framesIn_ <= 0)
        return false;

    span_.resize(static_cast<size_t>(span));
    for (int32_t i = 0; i < span; ++i)
        span_[static_cast<size_t>(i)] = At(base + i);
    const PeriodEstimator::Result found = estimator_->Estimate(span_.data(), period_);
    const bool voiced = found.period > 0;
    const int32_t period = voiced ? found.period : (period_ > 0 ? period_ : maxPeriod_ / 2);

    int64_t mark = 0;
    if (voiced) {
        // The peak of the period: of the first one from the start, else around
        // one period on, within a quarter period either way.
        const int64_t from = lastMark_ < 0 ? 0 : base + period - period / 4;
        const int64_t to = lastMark_ < 0 ? period - 1 : base + period + period / 4;
        mark = from;
        float peak = At(from);
        for (int64_t f = from + 1; f <= to; ++f) {
            const float v = At(f);
            if (v > peak) {
                peak = v;
                mark = f;
            }
        }
    } else {
        mark = lastMark_ < 0 ? 0 : base + period;
    }
    if (mark >= framesIn_)
        return false;

    double before = 0.0, after = 0.0;
    for (int32_t i = 0; i < period; ++i) {
        const double a = At(mark + i), b = At(mark - period + i);
        after += a * a;
        before += b * b;
    }
    const float rise = after > 1e-12 ? static_cast<float>(std::clamp(1.0 - before / after, 0.0, 1.0)) : 0.0f;
    // A rise the mark before has shown already is the same onset: only its
    // first mark carries it.
    store_.Add({mark, std::max(0.0f, rise - lastRise_)});
    lastRise_ = rise;
    lastMark_ = mark;
    period_ = period;
    return true;
}

PitchPreAnalysis::PitchPreAnalysis(float sampleRate, int32_t)
    : estimator_(std::make_unique<PeriodEstimator>(
          kChunkFrames / 2, ShortestPeriod(sampleRate > 0.0f ? sampleRate : 44100.0f), kChunkFrames / 2))
{
}

PitchPreAnalysis::~PitchPreAnalysis() = default;

void PitchPreAnalysis::Process(const float* const* channels, int32_t frames)
{
    if (channels == nullptr || channels[0] == nullptr || frames <= 0)
        return;
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames), 0.0f);
    std::copy(channels[0], channels[0] + std::min(frames, kChunkFrames), chunk.begin());
    const PeriodEstimator::Result found = estimator_->Estimate(chunk.data());
    if (found.period > 0)
        periods_.push_back(found.period);
}

int32_t PitchPreAnalysis::GetProposedPeriod() const
{
    if (periods_.empty())
        return 0;
    std::vector<int32_t> sorted = periods_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
    return std::min(2 * sorted[sorted.size() / 2], kChunkFrames / 2);
}

}  // namespace platform
