#pragma once
// An audio thread held inside one block until released: what a caller that
// waits on the task queue meets when the audio thread never answers.

#include "engine/sync/BAudioTaskQueue.h"

#include <atomic>
#include <chrono>
#include <thread>

class StuckAudioBlock {
public:
    // Returns once the thread is inside its block (or could not register).
    explicit StuckAudioBlock(BAudioTaskQueue& queue)
        : audio_([this, &queue] {
              queue.MarkRunning();
              if (!queue.RegisterAudioThread()) {
                  started_ = true;
                  return;
              }
              started_ = true;
              while (!release_.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              queue.ProcessPending();
              queue.MarkStopped();
          })
    {
        while (!started_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StuckAudioBlock() { Release(); }
    StuckAudioBlock(const StuckAudioBlock&) = delete;
    StuckAudioBlock& operator=(const StuckAudioBlock&) = delete;

    // The block ends, the tasks waiting in the queue run, the thread stops.
    void Release()
    {
        release_ = true;
        if (audio_.joinable())
            audio_.join();
    }

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> release_{false};
    std::thread audio_;
};
