#pragma once
// A four-point converter that reads one source buffer at a time: third-order
// Lagrange interpolation between the second and third newest of the four
// samples it reads, the last four samples of the previous buffer standing in
// for negative indices. Plain data: copies with the effect that holds it.

#include <cstdint>

struct BDyxResampler {
    // The last 4 samples of the previous source buffer, oldest first.
    float history[4];
    // Samples in the current source buffer.
    int32_t count;
    const float* source;
    // Index of the newest sample the next output needs; -1 is history[3].
    int32_t position;
    // 0 <= phase < 1.
    double phase;
    // Source samples per output sample.
    double step;

    // Clears history, source, position and phase; takes the step.
    void Clear(double newStep);
    void Attach(const float* buffer, int32_t samples)
    {
        source = buffer;
        count = samples;
    }
    bool HasSamples() const { return position < count; }
    // The output at the position and phase; then both advance by the step.
    float Next();
    // Keeps the buffer's last 4 samples as history and moves the position
    // back by the buffer's length, so it continues in the next buffer.
    void Detach();

private:
    float At(int32_t index) const { return index >= 0 ? source[index] : history[4 + index]; }
};
