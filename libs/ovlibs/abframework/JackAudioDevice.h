#pragma once
// The Jack server as an audio device: one mono port of 32-bit floats per
// enabled channel on the program's Jack client, the engine run once per
// Jack cycle on Jack's process thread. The server fixes rate and period;
// a period the server changes is taken from the next cycle on (buffers are
// sized for the largest period Jack knows), never a dead client.
//
// Three devices differ only in what they do with the Jack transport: this
// one leaves it alone; the slave and master devices install a Jack
// transport clock while they are open.

#include "abframework/AudioDriver.h"
#include "abframework/JackLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace OV::HAF {

class JackClient;

class JackAudioDevice : public AudioDeviceOS<int> {
public:
    enum Kind : int { kPlain = 0, kSlave = 1, kMaster = 2 };
    static constexpr const char* kPlainName = "Audio only (no timeline sync)";
    // The largest period the server allows.
    static constexpr uint32_t kMaxPeriodFrames = 8192;
    // A cycle that found no port buffer.
    static constexpr int kMissingPortBuffer = 12;

    JackAudioDevice(BaseDriver* driver, JackClient* client);
    ~JackAudioDevice() override;

    std::string getName() override { return kPlainName; }
    virtual Kind getKind() const { return kPlain; }
    bool open() override;
    void close() override;
    bool start() override;
    void stop() override;
    bool isOpen() override { return open_.load(std::memory_order_acquire); }
    bool isRunning() override { return running_.load(std::memory_order_acquire); }
    bool getOutputChannelCount(int32_t* count) override;
    bool getInputChannelCount(int32_t* count) override;
    bool setOutputChannelEnabled(int32_t index, bool enabled) override;
    bool setInputChannelEnabled(int32_t index, bool enabled) override;
    bool getOutputChannelName(int32_t index, std::string* name) override;
    bool getInputChannelName(int32_t index, std::string* name) override;
    bool getSampleRates(std::vector<int32_t>& rates) override;
    bool getSampleRate(int32_t* rate) override;
    bool setSampleRate(int32_t rate) override;
    bool getClockSources(std::vector<std::string>& names) override;
    bool getClockSource(int32_t* index) override;
    bool setClockSource(int32_t) override { return false; }
    bool hasClockSources() override { return false; }
    bool getBufferSize(uint32_t* frames) override;
    bool setBufferSize(uint32_t* frames) override;
    bool canSetBufferSize() override { return false; }
    bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) override;
    bool getLatencies(uint32_t* input, uint32_t* output) override;
    bool getOutputLatency(int32_t* frames) override;
    bool hasControlPanel() override { return false; }
    bool showControlPanel() override { return false; }
    bool matchesId(const int& id) override { return id == getKind(); }

    // The transport role (none here).
    virtual void attachTransportClock() {}
    virtual void detachTransportClock() {}
    virtual void releaseTransportRole() {}

    // Jack's process thread, once per cycle: 0, or kMissingPortBuffer.
    int processCycle(uint32_t frames, uint64_t cycleStartUs);
    // Cycles that played silence: the device busy, stopped, or the period
    // beyond the buffers.
    uint32_t getSilentCycleCount() const { return silentCycles_.load(std::memory_order_relaxed); }

    JackClient* getClient() const { return client_; }

protected:
    void allocateInputBuffers(uint32_t channels, uint32_t frames) override;
    void allocateOutputBuffers(uint32_t channels, uint32_t frames) override;

    JackClient* client_;

private:
    using PortSlots = std::unique_ptr<std::atomic<platform::jack::PortHandle*>[]>;

    bool enableChannel(bool output, int32_t index, bool enabled);
    // "Out 3 - <the engine's name of channel 3>", or "Output 3" where it has none.
    std::string portName(bool output, int32_t index);
    // With the mutex held; a library without renaming keeps the old name.
    void renamePort(platform::jack::PortHandle* port, const std::string& name);
    // With the mutex held: the port of one channel goes.
    void unregisterPort(std::atomic<platform::jack::PortHandle*>& slot);
    void unregisterPorts();
    void writeSilence(uint32_t frames);
    // Gives the blocks the cycle's length when the period changed.
    void fitBlocks(uint32_t frames);

    std::atomic<bool> open_{false};
    std::atomic<bool> running_{false};
    uint32_t bufferSize_ = 0;
    uint32_t outputCount_ = 0;
    uint32_t inputCount_ = 0;
    PortSlots outputPorts_;
    PortSlots inputPorts_;
    // Locked by open, close, start, stop and channel changes; the process
    // cycle only tries it.
    std::recursive_mutex mutex_;
    std::atomic<uint32_t> silentCycles_{0};
};

} // namespace OV::HAF
