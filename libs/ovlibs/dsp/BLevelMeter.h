#pragma once
// One level meter: a ring of the last 32 period peaks with the peak held for
// the display. The audio side feeds the ring and the hold, the display side
// takes the hold (ReadLevel); both run without a lock.

#include <cstdint>

struct BLevelMeter {
    float peaks[32] = {};
    uint8_t idle = 1;
    uint8_t holdTaken = 0;
    float peakHold = 0.0f;
    float display = 0.0f;
    int32_t writeIndex = 0;

    // Back to the state of a new meter.
    void Clear() { *this = BLevelMeter{}; }

    // One period: the block's peak (times gain) enters the ring and raises the
    // held peak; a hold the display has taken is replaced. `latency` frames at
    // the block's start belong to the previous period of a channel that is
    // later than the others, so they are skipped.
    void Feed(const float* data, int32_t frames, int32_t latency, float gain);
    // Feed of two meters, a stereo pair's, in one pass over both rows.
    static void FeedPair(BLevelMeter& first, BLevelMeter& second, const float* firstData, const float* secondData,
                         int32_t frames, int32_t latency, float gain);
    // Raises the current ring entry to the peak of `frames` samples (times
    // gain); the peak `blockLength / 1024` periods back (at least one) first
    // enters the hold, as a period of a long block spans several entries.
    // With `advance` the period ends here.
    void Accumulate(const float* data, int32_t frames, int32_t blockLength, float gain, bool advance);
    // The display's reading on a 54 dB scale, 0 (at or below 2^-9) to 1: a
    // newly held peak is taken (and the hold marked taken); without one the
    // level last shown falls by 0.01 a reading.
    float ReadLevel();
    // A linear level on the display's 54 dB scale: 0 at or below 2^-9, 1 at full scale.
    static float DisplayLevel(float level);
    // Ends the period: the next ring entry starts at 0.
    void Advance()
    {
        writeIndex = (writeIndex + 1) & 31;
        peaks[writeIndex] = 0.0f;
    }

private:
    void TakePeak(float peak);
};
