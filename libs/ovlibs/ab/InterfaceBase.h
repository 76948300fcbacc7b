#pragma once
// The host side of the contract between the audio host and the instrument:
// it owns the instrument, the bus lists, the queue of timed MIDI events, the
// per-bus channel masks and the processing state. The device layer derives
// from it; tests drive it directly through renderBuffer.

#include "ab/AudioBlock.h"
#include "ab/BufferLock.h"
#include "ab/MidiEvent.h"
#include "ab/SampleRateConverter.h"
#include "ab/Transport.h"
#include "platform/HostClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace OV::AB {

class IInstrument;
class EventQueue;
class EventList;

// Request records of handleRequest. Kind 1: a peer's challenge, answered
// byte for byte into `answer`.
struct ChallengeRequest {
    uint32_t kind = 1;
    uint32_t length = 0;
    const uint8_t* challenge = nullptr;
    uint8_t* answer = nullptr;
};
static_assert(sizeof(ChallengeRequest) == 24);

// Kind 5: the display text of a parameter value, copied into `text`
// (`capacity` bytes, always terminated); `text` may point at `storage`.
struct ParameterTextRequest {
    uint32_t index = 0;
    float value = 0.0f;
    uint64_t capacity = 0;
    char* text = nullptr;
    char storage[256] = {};
};
static_assert(sizeof(ParameterTextRequest) == 280);

struct TimeInfo {
    uint32_t flags = 0; // 0x3000, +2 playing, +4 loop active
    MusicalPosition position;
    float tempo = 0.0f;
    MusicalPosition loopStart;
    MusicalPosition loopEnd;
    int32_t numerator = 0;
    int32_t denominator = 0;
};

class InterfaceBase {
public:
    InterfaceBase(int32_t inputChannels = 2, int32_t outputChannels = 2);
    InterfaceBase(const InterfaceBase&) = delete;
    InterfaceBase& operator=(const InterfaceBase&) = delete;
    virtual ~InterfaceBase();

    virtual void reserved1() {}
    virtual void setChannelCounts(int32_t inputs, int32_t outputs);
    virtual bool open();
    virtual void close();
    virtual bool isProcessing() const;
    virtual bool sendMidiEvent(const MidiEvent* event);
    virtual void beginParameterEdit(int32_t, int32_t) {}
    virtual void parameterChanged(int32_t, double, int32_t) {}
    virtual void endParameterEdit(int32_t, int32_t) {}
    virtual int32_t reserved10() { return 0; }
    virtual bool reserved11() { return false; }
    virtual bool reserved12() { return false; }
    virtual bool reserved13() { return false; }
    virtual bool setProcessMode(int32_t mode, int32_t a, int32_t b);
    virtual void reserved15() {}
    virtual void reserved16() {}
    virtual void reserved17() {}
    virtual void reserved18() {}
    virtual void reserved19() {}
    virtual bool hostRequest(int32_t, int32_t, int32_t) { return false; }
    virtual bool hostNotify(int32_t, int32_t, int32_t) { return false; }
    virtual bool hostRequestAlias(int32_t a, int32_t b, int32_t c) { return hostRequest(a, b, c); }
    virtual bool hostNotifyAlias(int32_t kind, int32_t a, int32_t b) { return hostNotify(kind, a, b); }
    virtual bool reserved24() { return false; }
    virtual void buildInputBuses(AudioBlockList& list);
    virtual void buildOutputBuses(AudioBlockList& list);
    virtual void resizeChannelMaskTables();
    virtual void getTimeInfo(TimeInfo* info);
    virtual bool getRequestSize(int32_t kind, uint64_t* size, bool* flag);
    virtual bool handleRequest(int32_t kind, void* record);
    virtual bool handleRequestDirect(int32_t kind, void* record, intptr_t context);

    // The instrument from now on belongs to the interface; close deletes it.
    void setInstrument(IInstrument* instrument);
    IInstrument* getInstrument() const { return instrument_; }

    // --- Events. Any thread posts (postMidiEvent, lock-free); the audio
    // thread merges the posted events into the ordered list, reads them with
    // nextEvent and releases them after the buffer.
    void mergeIncomingEvents();
    // The next event of the ordered list at `frame`; see the cursor rule in
    // the source. nextFrame gets the following event's frame, -1 at the end.
    bool nextEvent(const void*& cursor, uint32_t frame, MidiEvent* out, int32_t* nextFrame) const;
    // Whether the ordered list holds an event: most buffers bring none.
    bool hasEvents() const;
    void releaseEvents();

    // One device buffer of `frames` as a device would run it, without a
    // device: events merged, the transport advanced, the device-side lists
    // sized to `frames` (the input carries silence), then processBlock. The
    // device-side output list holds the result. False (and nothing done)
    // when not processing or while the interface is locked elsewhere.
    // Allocates nothing once a buffer of that length has run.
    bool renderBuffer(uint32_t frames);

    // --- Engine rate and channel masks (UI thread).
    // Stops processing, chooses the engine rate for a device rate (the
    // device rate when the instrument accepts it, else a fixed ratio of it,
    // else 44100 or 48000 when the instrument accepts that), sets up the
    // converters and lists, and runs again when a rate was found.
    void setDeviceSampleRate(uint32_t rate);
    bool isUsableEngineRate(uint32_t rate);
    // The first accepted rate of the ratio table, with its ratio; 0 when none.
    uint32_t findEngineRate(uint32_t rate, uint32_t& numerator, uint32_t& denominator);
    void configureConverters();
    void rebuildBlockLists();
    void applyInputMasks(AudioBlockList& list);
    void applyOutputMasks(AudioBlockList& list);
    void refreshInputMasks();
    void refreshOutputMasks();
    // Channel -1: the whole bus.
    void setInputPinConnected(int32_t bus, int32_t channel, bool connected);
    void setOutputPinConnected(int32_t bus, int32_t channel, bool connected);

    // --- Per buffer (audio thread, interface lock held): the instrument's
    // buffer with resampling, output clip and load figures, under the audio
    // floating-point mode.
    void processBlock();
    void setClipOutputs(bool on);
    // Audio thread, inside process(): the instrument wrote exact zeros into
    // the first `frames` frames of every enabled row of `outputs`; the clip
    // of this buffer has nothing to change there.
    void markOutputsSilent(const AudioBlockList& outputs, uint32_t frames)
    {
        silentOutputs_ = &outputs;
        silentFrames_ = frames;
    }
    // Audio thread, inside process(): whether `outputs` are the instrument's
    // output rows and still hold what its last buffer left in them. The host
    // has written none of them since, nor given them other memory, another
    // length or another mask. Never while a device wires its own buffers in.
    bool outputRowsKept(const AudioBlockList& outputs) const
    {
        return outputRowsKept_ && &outputs == instrumentOutputs_;
    }
    void setOverloadGuard(bool enabled, float threshold);
    // Any thread, lock-free: the device missed a deadline. The next buffer
    // that reaches the instrument counts as fully loaded (the load figures
    // at 100 percent) before the overload guard looks at it, so that two
    // xruns in a row engage the guard.
    void reportDeviceOverload();
    uint32_t getDeviceOverloadCount() const { return deviceOverloads_.load(std::memory_order_relaxed); }
    // Audio thread, with the interface lock held, before the guard.
    void takeDeviceOverload();
    // Any thread but the audio thread: raises (true) or lowers (false) the
    // processing hold under the interface lock.
    void suspend(bool on);
    // Any thread: an event for the instrument's next buffer; dropped (and
    // counted) when the node pool is exhausted.
    void postMidiEvent(const MidiEvent& event);
    uint32_t getDroppedEventCount() const { return droppedEvents_.load(std::memory_order_relaxed); }
    // A tempo and signature event (kind 4) from the list's pool.
    static void addClockEvent(EventList& list, uint32_t frameOffset, float tempo, uint32_t numerator,
                              uint32_t denominator);
    // Device frames in instrument frames: what the input converter yields
    // while resampling, else the same count.
    int64_t engineFrameCount(uint32_t deviceFrames) const;
    // The instrument's ordered events of the buffer being processed.
    EventList& getInstrumentEventList();
    // Points the base's clock reference at another clock, under the
    // interface lock (the audio thread only try-locks it).
    void setClock(std::shared_ptr<SyncedClock> clock);

    bool setOutputChannelSilent(int32_t bus, int32_t channel, bool silent);
    void reconfigure();
    // Whether the instrument describes other output buses now than those
    // its list was built from (not on the audio thread): reconfigure()
    // brings them in.
    bool outputBusesChanged();

    // The processing hold (suspend): while above zero nothing is processed.
    int32_t getSuspendCount() const { return suspendCount_.load(std::memory_order_acquire); }

    // What the instrument's helpers ask of the device behind the host, on
    // any thread but the audio thread: the frames of a device buffer (0
    // unknown), whether buffers reach the instrument now, and how many of
    // the instrument's output channels the device can play (0 without one).
    virtual uint32_t getHostBufferFrames() { return 0; }
    virtual bool isHostProcessing() { return isProcessing(); }
    virtual int32_t getDeviceOutputCount() const { return outputChannels_; }

    int32_t getInputChannelCount() const { return inputChannels_; }
    int32_t getOutputChannelCount() const { return outputChannels_; }
    uint32_t getInstrumentSampleRate() const { return instrumentRate_; }
    void setInstrumentSampleRate(uint32_t rate) { instrumentRate_ = rate; }
    uint32_t getDeviceSampleRate() const { return deviceRate_; }
    bool isRatioInForce() const { return ratioInForce_; }
    double getRatio() const { return ratio_; }
    bool isResamplingOn() const { return resamplingOn_; }
    bool didInstrumentRefuseDeviceRate() const { return deviceRateRefused_ != 0; }
    uint32_t getEffectiveNumerator() const { return effectiveNumerator_; }
    uint32_t getEffectiveDenominator() const { return effectiveDenominator_; }
    // Per bus, bit n set = channel n disabled by the host.
    uint32_t getHostInputMask(size_t bus) const;
    uint32_t getHostOutputMask(size_t bus) const;
    int32_t getInputMaskChanges() const { return inputMaskChanges_.load(); }

    SyncedClock* getMasterClock() const { return clock_.get(); }
    // Follow an outside tempo (MIDI clock, Link, Jack) instead of our own.
    bool getExternalTempoSync() const { return externalTempoSync_; }
    virtual void setExternalTempoSync(bool on) { externalTempoSync_ = on; }

    bool getClipOutputs() const { return clipOutputs_; }
    bool isOverloadGuardEnabled() const { return overloadGuard_; }
    float getOverloadThreshold() const { return overloadThreshold_; }
    // Smoothed processing load in percent, at most 100.
    float getProcessingLoad() const { return load_; }
    float getLastProcessingLoad() const { return lastLoad_; }
    void setProcessingLoad(float percent);
    bool isActive() const { return instrumentActive_; }
    void setActive(bool active) { instrumentActive_ = active; }
    bool isRunning() const { return running_; }

    AudioBlockList& getOwnInputBuses() { return ownInputs_; }
    AudioBlockList& getOwnOutputBuses() { return ownOutputs_; }
    // Per-bus masks of disabled channels the instrument set.
    uint32_t getInstrumentOutputMask(size_t bus) const;
    int32_t getOutputMaskChanges() const { return outputMaskChanges_.load(); }

protected:
    // Buffers stopped reaching the instrument (not on the audio thread):
    // the instrument hears it, so that nothing of it waits for one.
    void processingStopped();

private:
    void buildBuses(AudioBlockList& list, int32_t channels, bool inputs);
    // The layouts of the buses that hold `channels` of the instrument's
    // channels, in order; a last 0 where it describes no further bus.
    std::vector<uint32_t> busLayouts(int32_t channels, bool inputs);
    // What the instrument's output list was last built from (the blocks'
    // own layouts follow what the devices attach).
    std::vector<uint32_t> builtOutputLayouts_;
    // Host mask of one bus; raises the direction's counter on a change.
    void setPinConnected(std::vector<uint32_t>& hostMasks, std::atomic<int32_t>& changes, int32_t bus,
                         int32_t channel, bool connected);
    void advanceTransport(uint32_t frames);

protected:
    int32_t outputChannels_;
    int32_t inputChannels_;
    uint32_t midiFlags_ = 7;
    int32_t defaultMidiPort_ = -1;
    int32_t stateWord_ = 0;
    std::unique_ptr<EventQueue> instrumentEvents_;
    std::unique_ptr<EventQueue> secondEvents_;
    uint8_t byteFlag_ = 0;
    uint32_t instrumentRate_ = 44100;
    uint32_t deviceRate_ = 44100;
    // The converters come with resampling; the counts they were set up for
    // and the instrument-side frames of the buffer stay with them.
    int32_t converterInputChannels_ = 0;
    int32_t converterOutputChannels_ = 0;
    int32_t instrumentFrames_ = 0;
    std::shared_ptr<SyncedClock> clock_;
    BufferLock lock_;
    // Shared by the requests that reach the instrument from outside the audio
    // path (a host thread asking a parameter's text), exclusive while the
    // instrument is replaced or deleted: no request reaches a freed engine,
    // and none holds lock_, which the audio thread only tries.
    std::shared_mutex instrumentLife_;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> suspendCount_{0};
    IInstrument* instrument_ = nullptr;
    bool instrumentActive_ = false;
    bool fixedRatioMode_ = false;
    uint32_t ratioNumerator_ = 1;
    uint32_t ratioDenominator_ = 1;
    bool resamplingOn_ = false;
    uint32_t effectiveNumerator_ = 1;
    uint32_t effectiveDenominator_ = 1;
    uint8_t deviceRateRefused_ = 1;
    // Written by the audio thread, read by the interface's meters.
    std::atomic<float> load_{0.0f}; // smoothed, percent
    std::atomic<float> lastLoad_{0.0f};
    // 110 percent for a buffer that takes its own duration.
    float loadFactor_ = float(44100.0 * 110.0 / double(platform::kPerformanceFrequency));
    std::atomic<bool> deviceOverloadPending_{false};
    std::atomic<uint32_t> deviceOverloads_{0};
    bool overloadGuard_ = false;
    float overloadThreshold_ = 0.0f;
    int32_t overloadedBuffers_ = 0;
    int32_t overloadCountdown_ = 0;
    bool clipOutputs_ = false;
    // What markOutputsSilent said of the current buffer.
    const AudioBlockList* silentOutputs_ = nullptr;
    uint32_t silentFrames_ = 0;
    // The last buffer left every device output silent over its length; the
    // silent frames since the last timed buffer, for the one timed in each
    // kTimedSilentFrames.
    static constexpr uint32_t kTimedSilentFrames = 4096;
    bool lastSilent_ = false;
    uint32_t untimedSilentFrames_ = 0;
    // Raised as a buffer ends over rows of the host's own; lowered by every
    // change of the lists.
    bool outputRowsKept_ = false;
    // Set by a host whose device wires its buffers into the device-side
    // lists in every buffer (renderBuffer keeps the lists' own).
    bool deviceBuffersExternal_ = false;
    SampleRateConverter inputConverter_;
    SampleRateConverter outputConverter_;
    std::atomic<uint32_t> droppedEvents_{0};
    AudioBlockList ownInputs_;
    AudioBlockList ownOutputs_;
    AudioBlockList* deviceInputs_ = nullptr;
    AudioBlockList* deviceOutputs_ = nullptr;
    AudioBlockList* instrumentInputs_ = nullptr;
    AudioBlockList* instrumentOutputs_ = nullptr;
    // Per bus, bit n set = channel n disabled.
    std::vector<uint32_t> instrumentInputMasks_;
    std::vector<uint32_t> instrumentOutputMasks_;
    std::vector<uint32_t> hostInputMasks_;
    std::vector<uint32_t> hostOutputMasks_;
    std::atomic<int32_t> inputMaskChanges_{0};
    std::atomic<int32_t> outputMaskChanges_{0};
    bool ratioInForce_ = false;
    double ratio_ = 1.0; // instrument rate / device rate

    bool externalTempoSync_ = false;
    double transportCarry_ = 0.0; // fraction of a tick left by the last advance
};

} // namespace OV::AB
