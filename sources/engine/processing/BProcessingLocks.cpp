// The whole-engine processing lock: the first-level stop handshake with the
// audio thread, its nesting and the heartbeat check.

#include "engine/processing/BProcessingLocks.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BProgramEffectReset.h"
#include "engine/patch/BStreamPage.h"
#include "engine/renderdata/BVoice.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using RS = BEngineRenderState;

// A wait for the audio thread never hangs forever: when no block arrives the
// locking thread goes on and does the audio thread's part itself.
constexpr std::chrono::milliseconds kAudioWaitLimit{2000};

// How long a lock looks for the render's heartbeat before it takes the audio
// thread for stopped: 1000 looks, 2 ms apart.
constexpr int32_t kHeartbeatLooks = 1000;
constexpr std::chrono::milliseconds kHeartbeatInterval{2};

} // namespace

namespace processing_locks {

class SteadyHeartbeatClock final : public BProcessingLocks::HeartbeatClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

SteadyHeartbeatClock gSteadyHeartbeatClock;

} // namespace processing_locks

bool BProcessingLocks::IsAudioRunning()
{
    if (!render_.audioRunning.load(std::memory_order_acquire))
        return false;
    // Every block raises blockStarted: clear it and see whether one follows.
    render_.blockStarted.store(0, std::memory_order_release);
    HeartbeatClock& clock = heartbeatClock_ != nullptr ? *heartbeatClock_ : processing_locks::gSteadyHeartbeatClock;
    const auto start = clock.Now();
    for (int32_t look = 1; look <= kHeartbeatLooks; ++look) {
        if (render_.blockStarted.load(std::memory_order_acquire) > 0)
            return true;
        if (!render_.audioRunning.load(std::memory_order_acquire))
            return false; // the host said it stopped
        clock.SleepUntil(start + look * kHeartbeatInterval);
    }
    if (render_.blockStarted.load(std::memory_order_acquire) > 0)
        return true;
    // The host stopped calling without a word. Until a render registers again
    // tasks run on their callers, which keeps a late block off the engine.
    tasks_.CountTimeout();
    render_.audioRunning.store(false, std::memory_order_release);
    tasks_.MarkStopped();
    return false;
}

bool BProcessingLocks::HostStoppedProcessing()
{
    render_.audioRunning.store(false, std::memory_order_release);
    const bool wasRunning = tasks_.ProcessingStopped();
    // A stop handshake in progress waits for these from a block.
    render_.voicesIdleEvent.set();
    render_.stopAckEvent.set();
    return wasRunning;
}

void BProcessingLocks::StopProcessingFirstLevel()
{
    const bool onAudioThread = render_.audioThreadId.load() == std::this_thread::get_id();
    const bool audioRunning = !onAudioThread && IsAudioRunning();
    if (audioRunning && !onAudioThread) {
        // Stale acknowledgement of an earlier lock.
        render_.stopAckEvent.tryWait();
        // The voices fade out on the audio thread, then one block fades the
        // output to zero and acknowledges.
        BAudioTaskQueue::Task task([this] {
            // A signal left from an earlier empty list must not let the wait pass.
            render_.voicesIdleEvent.tryWait();
            for (BVoice* voice = voices_.FirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
                voices_.FadeOutVoice(voice);
            // Without blocks (the host stopped meanwhile) nothing fades them.
            if (voices_.FirstActiveVoice() == nullptr || !render_.audioRunning.load(std::memory_order_acquire))
                render_.voicesIdleEvent.set();
        });
        tasks_.RunSync(task);
        // The host's stop clears audioRunning before it sets both events, so
        // a wait either sees it stopped or is woken.
        const auto waitForBlocks = [this](platform::Event& event) {
            if (!render_.audioRunning.load(std::memory_order_acquire))
                return false;
            if (event.waitFor(kAudioWaitLimit))
                return true;
            tasks_.CountTimeout();
            return false;
        };
        if (waitForBlocks(render_.voicesIdleEvent))
            render_.voicesIdleEvent.set();
        render_.renderState.store(RS::kFadeOutRequested, std::memory_order_release);
        if (waitForBlocks(render_.stopAckEvent))
            render_.stopAckEvent.set();
        else
            render_.audioRunning.store(false, std::memory_order_release); // no block came: stop ourselves
    }
    if (!audioRunning || onAudioThread || !render_.audioRunning.load(std::memory_order_acquire)) {
        // No block will come: do the audio thread's part here.
        render_.renderState.store(RS::kStopped, std::memory_order_release);
    }
    // From here on the render outputs silence. What is left goes between
    // two blocks: a timed-out stop is no acknowledgement, and a block still
    // running must end before anything it reads changes (the queue throws
    // when it never does).
    render_.renderState.store(RS::kStopped, std::memory_order_release);
    BAudioTaskQueue::Task finish([this] {
        for (BVoice* voice = voices_.FirstActiveVoice(); voice != nullptr; voice = voices_.FirstActiveVoice())
            voices_.EndVoice(voice);
        // Nothing of the old signal may ring on when processing resumes.
        for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
            BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
            if (container == nullptr)
                continue;
            for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
                if (BProgram* program = container->GetProgram(entry))
                    ResetAllProgramEffects(*program);
        }
        render_.ClearStages();
        for (bool& ringing : render_.slotRinging)
            ringing = false;
    });
    tasks_.RunSync(finish);
    render_.voicesIdleEvent.set();
    render_.stopAckEvent.set();
    tasks_.SetDirectMode(true);
}

int32_t BProcessingLocks::LockProcessing(bool flushStreaming)
{
    // The first-level test and the increment are one step: of two threads
    // locking at once exactly one does the first-level work.
    int32_t previous = render_.processingLockCount.load(std::memory_order_acquire);
    for (;;) {
        if (previous >= 1) {
            const uint32_t failures = lockFirstLevelFailures_.load(std::memory_order_acquire);
            if (render_.processingLockCount.compare_exchange_weak(previous, previous + 1, std::memory_order_acq_rel)) {
                // The first level may still be stopping the engine on another thread.
                const auto until = std::chrono::steady_clock::now() + 2 * kAudioWaitLimit;
                while (!render_.lockFirstLevelDone.load(std::memory_order_acquire) &&
                       lockFirstLevelFailures_.load(std::memory_order_acquire) == failures &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!render_.lockFirstLevelDone.load(std::memory_order_acquire)) {
                    // The first level failed, or has not stopped the engine
                    // within the wait: this level is no lock either.
                    UnlockProcessing();
                    throw std::runtime_error("the engine could not be stopped");
                }
                return previous;
            }
            continue;
        }
        if (render_.processingLockCount.compare_exchange_weak(previous, 1, std::memory_order_acq_rel))
            break;
    }

    // A first level that fails leaves nothing held: the level goes again
    // and the failure reaches the caller.
    try {
        StopProcessingFirstLevel();
    } catch (...) {
        lockFirstLevelFailures_.fetch_add(1, std::memory_order_acq_rel);
        UnlockProcessing();
        throw;
    }
    if (flushStreaming) {
        if (BStreamRequestStack::ServeNow serve = GetStreamRequestStack().serveNow.load(std::memory_order_acquire))
            serve(nullptr);
    }
    render_.lockFirstLevelDone.store(true, std::memory_order_release);
    return 0;
}

void BProcessingLocks::UnlockProcessing()
{
    int32_t previous = render_.processingLockCount.load(std::memory_order_acquire);
    for (;;) {
        if (previous <= 0) {
            render_.processingLockCount.store(0, std::memory_order_release);
            return;
        }
        if (render_.processingLockCount.compare_exchange_weak(previous, previous - 1, std::memory_order_acq_rel))
            break;
    }
    if (previous == 1) {
        render_.lockFirstLevelDone.store(false, std::memory_order_release);
        render_.renderState.store(RS::kRunning, std::memory_order_release);
        tasks_.SetDirectMode(false);
    }
}
