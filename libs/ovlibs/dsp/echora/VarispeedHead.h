#pragma once
// One channel of a clocked echo line: a ring of storage cells written at a
// variable number of cells per sample and read a fixed number of cells
// behind, so a change of speed changes both the delay and the pitch, as in a
// bucket-brigade chip or a tape loop. Rendering thread only.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/StateVariableFilter.h"

#include <cstdint>

namespace OV::DSP {

// The Catmull-Rom read of a power-of-two ring at a fractional position.
float cubicRingRead(const float* ring, int32_t mask, double position);

class VarispeedHead {
public:
    enum ReadKind : int32_t { nearest = 0, linear = 1, cubic = 2 };

    void attach(AlignedFloatBuffer& cells) { cells_ = &cells; }
    // Back to the start of the ring with the given read; the cells stay.
    void reset(ReadKind kind);
    // The new sample spread over the cells the last advance crossed.
    void write(float x);
    // The value `distance` cells behind the write position, after filtering
    // the cells the read has newly reached against aliasing.
    float read(double distance);
    // Moves the write position by `speed` cells.
    void advance(double speed);

    ReadKind readKind() const { return kind_; }
    int32_t cellsToWrite() const { return cellsToWrite_; }

private:
    AlignedFloatBuffer* cells_ = nullptr;
    int32_t mask_ = 0;
    double writePos_ = 0.0;
    int32_t cellsToWrite_ = 0;
    double lastAdvance_ = 0.0;
    float x1_ = 0.0f;
    float x2_ = 0.0f;
    double previousDistance_ = 0.0;
    double previousRead_ = 0.0;
    StateVariableFilter lowPass_;
    ReadKind kind_ = linear;
};

} // namespace OV::DSP
