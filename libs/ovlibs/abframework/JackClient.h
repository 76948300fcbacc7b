#pragma once
// The program's one client of a Jack server. The audio of the current Jack
// device and every MIDI port the program keeps on Jack run in its one
// process callback, in this order: MIDI in, the audio device's cycle, MIDI
// out, all stamped with the cycle's start time, so a note keeps its frame
// from port to port. The client is active while the audio device or a MIDI
// port needs it.

#include "abframework/JackCycleClock.h"
#include "abframework/JackLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace OV::AB {
class MasterClock;
}

namespace OV::HAF {

class JackAudioDevice;
class JackMidiPorts;
class TimebaseScratch;

class JackClient {
public:
    // The maker's name; the server adds a suffix when another client has it.
    static constexpr const char* kClientName = "Orvelle";

    // What the server reports, on its threads.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The server went away; no Jack call may be made on this thread.
        virtual void jackServerGone() = 0;
        // Ports of any client came or went (Jack's notification thread).
        virtual void jackPortsChanged() = 0;
        // Jack's notification thread; no cycle runs meanwhile.
        virtual void jackBufferSizeChanged(uint32_t frames) = 0;
        virtual void jackSampleRateChanged(uint32_t rate) = 0;
    };

    explicit JackClient(const JackApi& api);
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;
    ~JackClient();

    // Never starts a server. False when none accepts the client.
    bool open(Listener* listener);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Set once the server has shut the client down: Jack calls then fail.
    bool isGone() const { return gone_.load(std::memory_order_acquire); }

    const JackApi& api() const { return api_; }
    platform::jack::ClientHandle* handle() const { return handle_; }
    // The name the server gave the client.
    const std::string& name() const { return name_; }
    uint32_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // Counted: active from the first acquire to the last release.
    bool acquireActivation();
    void releaseActivation();

    // The parts the process callback runs; null for none. Any thread but
    // Jack's: a part taken out is not reached once waitForCycleEnd returned.
    void setAudioDevice(JackAudioDevice* device);
    void setMidiPorts(JackMidiPorts* ports);
    // Returns when no cycle that was under way at the call still runs.
    void waitForCycleEnd() const;

    // Frames of the latest cycle.
    std::atomic<uint32_t> bufferSize{0};
    // The clock that was current before a Jack transport clock was
    // installed; read and replaced only with the atomic shared-pointer calls.
    std::shared_ptr<AB::MasterClock> innerClock;

    uint32_t getXrunCount() const { return xruns_.load(std::memory_order_relaxed); }
    // For the timebase callback, which runs on Jack's process thread.
    TimebaseScratch& getTimebaseScratch() { return *timebaseScratch_; }

private:
    static int process(platform::jack::Frames frames, void* self);
    static void shutdown(void* self);
    static int bufferSizeChanged(platform::jack::Frames frames, void* self);
    static int sampleRateChanged(platform::jack::Frames rate, void* self);
    static void portRegistered(platform::jack::PortId port, int registered, void* self);
    static int xrun(void* self);
    void endNotifications();

    JackApi api_;
    platform::jack::ClientHandle* handle_ = nullptr;
    std::string name_;
    // Set on the UI thread, read by the library's threads.
    std::atomic<Listener*> listener_{nullptr};
    std::atomic<bool> gone_{false};
    // Set by the close before it ends the library's notification thread, and
    // by that thread as it ends.
    std::atomic<bool> closing_{false};
    std::atomic<bool> notificationsEnded_{false};
    std::atomic<uint32_t> sampleRate_{0};
    std::mutex activationMutex_;
    int32_t activations_ = 0;
    std::atomic<JackAudioDevice*> audioDevice_{nullptr};
    std::atomic<JackMidiPorts*> midiPorts_{nullptr};
    // Odd while a cycle runs.
    std::atomic<uint64_t> cycleSequence_{0};
    std::atomic<uint32_t> xruns_{0};
    // Jack's process thread only.
    JackCycleClock cycleClock_;
    std::unique_ptr<TimebaseScratch> timebaseScratch_;
};

} // namespace OV::HAF
