#pragma once
// A pointer the audio thread reads continuously while an editing thread
// replaces what it points to. Two halves and one state word: bit 0 names the
// current half, bit 8 marks the reader inside, bit 9 a writer waiting. The
// reader never blocks: it marks itself with an atomic OR and, on leaving,
// either clears the mark or, with a writer waiting, flips the halves itself
// and signals the writer. The writer puts the new pointer into the other half,
// flips when the reader is out (else waits for that signal) and gets back the
// pointer nobody reads any more, to free. Readers on several threads (the
// audio thread, a GUI query) are counted from bit 10 up; bit 8 stays set while
// any of them is inside, and the last one out completes a pending flip.

#include "platform/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <mutex>

template <class T>
class BDoubleBufferedPtr {
public:
    static constexpr uint32_t kCurrentHalf = 0x1;
    static constexpr uint32_t kReaderInside = 0x100;
    static constexpr uint32_t kWriterWaiting = 0x200;
    static constexpr uint32_t kReaderUnit = 0x400;

    BDoubleBufferedPtr() = default;
    BDoubleBufferedPtr(const BDoubleBufferedPtr&) = delete;
    BDoubleBufferedPtr& operator=(const BDoubleBufferedPtr&) = delete;

    // The reader's view for as long as the guard lives.
    class ReadGuard {
    public:
        explicit ReadGuard(BDoubleBufferedPtr& slot) : slot_(slot)
        {
            uint32_t state = slot_.state_.load(std::memory_order_acquire);
            while (!slot_.state_.compare_exchange_weak(state, (state + kReaderUnit) | kReaderInside,
                                                       std::memory_order_acq_rel)) {
            }
            pointer_ = slot_.halves_[state & kCurrentHalf].load(std::memory_order_acquire);
        }
        ~ReadGuard() { slot_.Leave(); }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;
        const T* Get() const { return pointer_; }

    private:
        BDoubleBufferedPtr& slot_;
        const T* pointer_ = nullptr;
    };

    // Writers only (they are serialised); blocks while the reader is inside.
    // Returns the previous pointer, which no reader sees any more.
    T* Publish(T* fresh)
    {
        std::lock_guard<std::mutex> lock(writerLock_);
        uint32_t state = state_.load(std::memory_order_acquire);
        const uint32_t spare = (state & kCurrentHalf) ^ 1u;
        halves_[spare].store(fresh, std::memory_order_release);
        for (;;) {
            if ((state & kReaderInside) == 0) {
                if (state_.compare_exchange_weak(state, state ^ kCurrentHalf, std::memory_order_acq_rel))
                    break;
            } else if (state_.compare_exchange_weak(state, state | kWriterWaiting, std::memory_order_acq_rel)) {
                flipped_.acquire();
                break;
            }
        }
        return halves_[spare ^ 1u].exchange(nullptr, std::memory_order_acq_rel);
    }

    // The writer's view of the current pointer.
    T* Current() const { return halves_[state_.load(std::memory_order_acquire) & kCurrentHalf].load(); }
    uint32_t GetState() const { return state_.load(std::memory_order_acquire); }

private:
    void Leave()
    {
        uint32_t state = state_.load(std::memory_order_acquire);
        for (;;) {
            uint32_t next = state - kReaderUnit;
            const bool last = (next & ~(kReaderUnit - 1)) == 0;
            const bool flip = last && (state & kWriterWaiting) != 0;
            if (last)
                next &= ~kReaderInside;
            // The waiting writer is asleep and touches nothing until signalled.
            if (flip)
                next = (next ^ kCurrentHalf) & ~kWriterWaiting;
            if (state_.compare_exchange_weak(state, next, std::memory_order_acq_rel)) {
                if (flip)
                    flipped_.release();
                return;
            }
        }
    }

    std::atomic<uint32_t> state_{0};
    std::atomic<T*> halves_[2] = {nullptr, nullptr};
    platform::Semaphore flipped_;
    std::mutex writerLock_;
};
