// The stand-alone interface's per-buffer path: MIDI gathered and placed,
// the clock advanced, device channels wired to the instrument's buses, one
// instrument buffer, MIDI sent on. Runs on the device's audio thread: it only
// try-locks, never allocates and never throws; whatever does not fit a pool
// or a queue is dropped and counted.

#include "abframework/InterfaceHAF.h"

#include "ab/IInstrument.h"
#include "ab/MasterClock.h"
#include "ab/MidiEventQueue.h"

#include <algorithm>
#include <array>
#include <limits>

namespace OV::AB {

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
// Instrument channels a buffer can wire; the tables live on the stack.
constexpr uint32_t kMaxWiredChannels = 1024;

// Writes silence into every enabled channel that has a buffer. The hint
// says so only while the block still holds the buffer's length.
void silenceEnabledOutputs(AudioBlock& output, uint32_t frames)
{
    const bool whole = output.getFrames() == frames;
    for (uint32_t c = 0; c < output.getChannelCount(); ++c) {
        float* samples = output.getChannel(c);
        if (!output.isChannelEnabled(c) || samples == nullptr) continue;
        std::fill(samples, samples + frames, 0.0f);
        ChannelHint& hint = output.hint(c);
        hint.value = 0.0f;
        hint.valid = whole;
    }
}

void silenceDisabledOutputs(AudioBlock& output, uint32_t frames)
{
    for (uint32_t c = 0; c < output.getChannelCount(); ++c) {
        float* samples = output.getChannel(c);
        if (output.isChannelEnabled(c) || samples == nullptr) continue;
        std::fill(samples, samples + frames, 0.0f);
        ChannelHint& hint = output.hint(c);
        hint.value = 0.0f;
        hint.valid = true;
    }
}

// Calls visit(instrument channel, device channel) for every instrument
// channel of the list's blocks that the map wires to a channel of `device`.
template <class Visit>
void forEachWiredChannel(const AudioBlockList& list, const std::vector<int32_t>& map, const AudioBlock* device,
                         Visit&& visit)
{
    const uint32_t deviceChannels = device != nullptr ? device->getChannelCount() : 0;
    uint32_t index = 0;
    for (size_t b = 0; b < list.size(); ++b)
        for (uint32_t k = 0; k < list.at(b)->getChannelCount(); ++k, ++index)
            if (index < map.size() && map[index] >= 0 && uint32_t(map[index]) < deviceChannels)
                visit(index, uint32_t(map[index]));
}

// Gives the list's blocks, in order, the device buffers of their channels,
// null where nothing is wired. The blocks keep pointers into `table`
// (kMaxWiredChannels entries) until the buffer is done.
void wireBlockList(AudioBlockList& list, const std::vector<int32_t>& map, AudioBlock* device, float** table,
                   uint32_t frames, uint64_t hostTimeNs, bool countWriters)
{
    uint32_t first = 0;
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        // Buses past the table get no channels rather than stray pointers.
        const uint32_t channels = first + block.getChannelCount() <= kMaxWiredChannels ? block.getChannelCount() : 0;
        std::fill(table + first, table + first + channels, nullptr);
        block.attachBuffers(channels, frames, table + first, true);
        first += channels;
    }
    forEachWiredChannel(list, map, device, [&](uint32_t index, uint32_t channel) {
        table[index] = device->getChannel(channel);
        if (countWriters) ++device->hint(channel).writers;
    });
    list.capacity = frames;
    list.frames = frames;
    list.rewindPending = 0;
    list.hostTimeNs = hostTimeNs;
}


uint32_t offsetForTime(uint64_t time, uint64_t bufferTime, uint32_t rate)
{
    const uint64_t elapsed = time > bufferTime ? time - bufferTime : 0;
    if (rate != 0 && elapsed > std::numeric_limits<uint64_t>::max() / rate) return std::numeric_limits<uint32_t>::max();
    return uint32_t(std::min<uint64_t>(elapsed * rate / kMicrosecondsPerSecond, std::numeric_limits<uint32_t>::max()));
}

} // namespace

void InterfaceHAF::processAudio(HAF::AudioDevice*, AudioBlock* input, uint64_t inputTime, AudioBlock* output,
                                uint64_t outputTime)
{
    if (output == nullptr) return;
    const uint32_t frames = output->getFrames();
    if (!isStarted() || !running_.load(std::memory_order_acquire) || getSuspendCount() > 0) {
        silenceEnabledOutputs(*output, frames);
        return;
    }
    std::unique_lock guard(lock_, std::try_to_lock);
    // Closing stops running under the lock before it frees the instrument,
    // and a hold is raised under it: both are seen again once it is held.
    if (!guard.owns_lock() || !running_.load(std::memory_order_acquire) || getSuspendCount() > 0 ||
        instrument_ == nullptr || deviceOutputs_ == nullptr) {
        silenceEnabledOutputs(*output, frames);
        return;
    }

    takeDeviceOverload();
    if (overloadGuard_) {
        if (overloadThreshold_ > load_) {
            overloadedBuffers_ = 0;
        } else if (++overloadedBuffers_ > 1) {
            overloadCountdown_ -= int32_t(frames);
            if (overloadCountdown_ <= 0) {
                overloadCountdown_ = int32_t(deviceRate_);
                if (instrument_->onCpuOverload()) {
                    suspendCount_.fetch_add(1, std::memory_order_acq_rel);
                    load_ = 0.0f;
                    overloadCountdown_ = 0;
                    guard.unlock();
                    silenceEnabledOutputs(*output, frames);
                    return;
                }
                load_ = overloadThreshold_;
            }
        }
    }

    // Events held back from the last buffer come before the new ones.
    bufferTime_ = inputTime;
    bufferFrames_ = frames;
    auto route = [this](const MidiEvent& event) { routeIncomingEvent(event); };
    midiDeferredQueue_->drain(route);
    midiInQueue_->drain(route);

    // Clocks are swapped under this lock (see handOverMasterClock), so the
    // base's reference stays put for the whole buffer.
    if (auto* clock = dynamic_cast<MasterClock*>(clock_.get()))
        clock->process(clockEvents_, midiOutEvents_, getInstrumentEventList(), midiFlags_, frames, outputTime * 1000);

    for (LockedMidiDevice* device = midiDevices_.load(std::memory_order_acquire); device != nullptr;
         device = device->next.load(std::memory_order_acquire))
        if (device->isRunning()) device->tick(outputTime);

    mergeIncomingEvents();

    std::array<float*, kMaxWiredChannels> inputTable;
    std::array<float*, kMaxWiredChannels> outputTable;
    if (inputChannels_ > 0 && deviceInputs_ != nullptr)
        wireBlockList(*deviceInputs_, inputMap_, input, inputTable.data(), frames, inputTime * 1000, false);
    wireBlockList(*deviceOutputs_, outputMap_, output, outputTable.data(), frames, outputTime * 1000, true);

    processBlock();

    silenceDisabledOutputs(*output, frames);

    clockEvents_.clear();
    // The instrument counts in engine frames, the clock's output in device
    // frames: one unit for the list, so both come out in order and on time.
    const bool scaleOut = ratioInForce_ && instrumentRate_ != 0;
    midiOutQueue_->drain([&](const MidiEvent& event) {
        const uint32_t offset =
            scaleOut ? uint32_t(std::min<uint64_t>(uint64_t(event.frameOffset) * deviceRate_ / instrumentRate_,
                                                   std::numeric_limits<uint32_t>::max()))
                     : event.frameOffset;
        if (midiOutEvents_.insert(offset, event) == nullptr) droppedEvents_.fetch_add(1, std::memory_order_relaxed);
    });
    if (!midiOutEvents_.empty() && deviceRate_ != 0) {
        for (LockedMidiDevice* device = midiDevices_.load(std::memory_order_acquire); device != nullptr;
             device = device->next.load(std::memory_order_acquire)) {
            if (device->getType() != 1 || !device->isRunning()) continue;
            const int32_t port = device->getPort();
            for (const EventNode* node = midiOutEvents_.head(); node != nullptr; node = node->next) {
                if (node->event.port >= 0 && node->event.port != port) continue;
                MidiEvent* copy = deviceOutEvents_.insert(node->event.frameOffset, node->event);
                if (copy == nullptr) {
                    droppedEvents_.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                copy->hostTime = outputTime + uint64_t(copy->frameOffset) * kMicrosecondsPerSecond / deviceRate_;
            }
            if (!deviceOutEvents_.empty()) {
                device->send(deviceOutEvents_);
                deviceOutEvents_.clear();
            }
        }
    }
    midiOutEvents_.clear();

    forEachWiredChannel(*deviceOutputs_, outputMap_, output, [output](uint32_t, uint32_t channel) {
        ChannelHint& hint = output->hint(channel);
        --hint.writers;
        hint.valid = false;
    });
    deviceOutputs_->detachBuffers();
    if (inputChannels_ > 0 && deviceInputs_ != nullptr) deviceInputs_->detachBuffers();
}

void InterfaceHAF::routeIncomingEvent(const MidiEvent& event)
{
    if ((midiFlags_ & kMidiFlagAcceptInput) == 0) return;
    const uint32_t offset = offsetForTime(event.hostTime, bufferTime_, deviceRate_);
    if (offset >= bufferFrames_) {
        if (!midiDeferredQueue_->push(event)) droppedEvents_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t engineOffset = ratioInForce_ ? uint32_t(double(offset) * ratio_) : offset;
    const uint8_t status = event.status();
    if ((status & 0xF0) == 0xF0) {
        if (externalSync_ && clockEvents_.insert(engineOffset, event) == nullptr)
            droppedEvents_.fetch_add(1, std::memory_order_relaxed);
        const bool transport = status == 0xF2 || status == 0xF3 || status == 0xFA || status == 0xFB || status == 0xFC;
        if (!transport || (midiFlags_ & kMidiFlagPassTransport) == 0) return;
    }
    if (getInstrumentEventList().insert(engineOffset, event) == nullptr)
        droppedEvents_.fetch_add(1, std::memory_order_relaxed);
}

void InterfaceHAF::handOverMasterClock(std::shared_ptr<MasterClock> clock)
{
    if (clock == nullptr) return;
    // Between two buffers: the audio thread only try-locks, and the old
    // clock is let go here, never on the audio thread.
    std::lock_guard guard(lock_);
    std::shared_ptr<MasterClock> previous = std::atomic_load(&currentClock_);
    if (previous == clock) return;
    std::atomic_store(&currentClock_, clock);
    setClock(clock);
    if (previous != nullptr) clock->takeOver(*previous);
    clock->sampleRateChanged();
}

} // namespace OV::AB
