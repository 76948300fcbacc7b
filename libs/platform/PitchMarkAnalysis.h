#pragma once
// Pitch marks for period-synchronous grain playback: one mark at the peak of
// each pitch period, found by tracking the period with a normalised
// autocorrelation. The signal arrives in chunks (the last one zero-padded by
// the caller); marks collect in a store of fixed capacity that the caller
// drains. A pre-analysis over a whole signal proposes the maximum period the
// mark analysis should allow. Any thread; one object is not shared between
// threads.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class PeriodEstimator;

// A store of pitch marks in ascending position order, at most `capacity`;
// marks past the capacity are dropped and counted.
class PitchMarkStore {
public:
    struct Mark {
        int64_t position = 0;
        // How much the period that starts here rises above the one before:
        // 0 steady, towards 1 an onset.
        float value = 0.0f;
    };

    explicit PitchMarkStore(int32_t capacity);

    int32_t GetCount() const { return static_cast<int32_t>(marks_.size()); }
    int32_t GetCapacity() const { return capacity_; }
    const Mark& Get(int32_t index) const { return marks_[static_cast<size_t>(index)]; }
    int64_t GetDropped() const { return dropped_; }
    void Add(const Mark& mark);
    void Clear() { marks_.clear(); }

private:
    std::vector<Mark> marks_;
    int32_t capacity_ = 0;
    int64_t dropped_ = 0;
};

class PitchMarkAnalysis {
public:
    // Only the first of `channels` is analysed. `maxPeriod` in frames (at
    // least 32 is used).
    PitchMarkAnalysis(float sampleRate, int32_t maxPeriod, int32_t channels, PitchMarkStore& store);
    ~PitchMarkAnalysis();
    PitchMarkAnalysis(const PitchMarkAnalysis&) = delete;
    PitchMarkAnalysis& operator=(const PitchMarkAnalysis&) = delete;

    // Frames per chunk: min(4 x maximum period, 4096).
    int32_t GetChunkFrames() const { return chunkFrames_; }
    int32_t GetMaxPeriod() const { return maxPeriod_; }
    // One chunk of `frames` frames per channel; marks found go to the store.
    void Process(const float* const* channels, int32_t frames);
    // The signal has ended: marks up to the last frame given, as if silence
    // followed.
    void Finish();

private:
    bool PlaceNextMark(bool ending);
    float At(int64_t frame) const;

    PitchMarkStore& store_;
    std::unique_ptr<PeriodEstimator> estimator_;
    int32_t maxPeriod_ = 0;
    int32_t minPeriod_ = 0;
    int32_t chunkFrames_ = 0;
    // Frames kept from `historyStart_` on; older ones are no longer needed.
    std::vector<float> history_;
    std::vector<float> span_;
    int64_t historyStart_ = 0;
    int64_t framesIn_ = 0;
    int64_t lastMark_ = -1;
    int32_t period_ = 0;
    float lastRise_ = 0.0f;
    bool finished_ = false;
};

// Proposes a maximum period from a whole signal given in 4096-frame chunks:
// twice the median of the periods found in voiced chunks, at most 2048; 0
// when no chunk was voiced.
class PitchPreAnalysis {
public:
    static constexpr int32_t kChunkFrames = 4096;

    PitchPreAnalysis(float sampleRate, int32_t channels);
    ~PitchPreAnalysis();
    PitchPreAnalysis(const PitchPreAnalysis&) = delete;
    PitchPreAnalysis& operator=(const PitchPreAnalysis&) = delete;

    void Process(const float* const* channels, int32_t frames);
    int32_t GetProposedPeriod() const;

private:
    std::unique_ptr<PeriodEstimator> estimator_;
    std::vector<int32_t> periods_;
};

}  // namespace platform
