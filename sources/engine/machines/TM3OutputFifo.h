#pragma once
// The duvu duzavud evu's output FIFO: the kit writes one batch at a time at
// the start of the emptied channel buffers of the voice's pool entry, and the
// voice takes it block by block. A view over the machine's own fields. Audio
// thread.

#include <cstdint>

class BTimeMachine3;

class TM3OutputFifo {
public:
    explicit TM3OutputFifo(BTimeMachine3& machine) : machine_(machine) {}

    int32_t Available() const;
    // n frames of every FIFO channel to destination[c][offset ..]; false, and
    // nothing copied, when fewer are held.
    bool Read(float* const* destination, int32_t n, int32_t offset);
    // Everything held to destination[c][offset ..]; the frames moved. The
    // FIFO is empty afterwards.
    int32_t MoveAll(float* const* destination, int32_t offset);
    void Clear();
    // Counts a batch the kit wrote into the emptied buffers; a failure
    // (negative) or a count beyond the buffers adds nothing.
    void Commit(int32_t frames);

private:
    BTimeMachine3& machine_;
};
