#include "ab/InterfaceBase.h"

#include "ab/EventList.h"
#include "ab/IInstrument.h"
#include "gp/RegularAllocator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace OV::AB {

namespace {

constexpr uint32_t kInstrumentEventNodes = 1000;
constexpr uint32_t kSecondEventNodes = 10;

} // namespace

// Events pushed from any thread land on a lock-free stack; the audio thread
// takes the stack in one step and sorts it into the ordered list it reads.
// Nodes come from a pool filled at construction and never grown (pushes come
// from the audio thread too), so neither side allocates. A taken node rides
// the stack on the pool's own link word.
class EventQueue {
public:
    explicit EventQueue(uint32_t nodes) : pool_(EventList::kNodeSize, nodes), incoming_(pool_.links()), list_(pool_) {}
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    bool push(const MidiEvent& event) noexcept
    {
        void* memory = pool_.tryAllocate();
        if (memory == nullptr) return false;
        new (memory) EventNode{event, nullptr, nullptr};
        incoming_.Push(pool_.indexOf(memory));
        return true;
    }

    // `ratio` scales the offsets when not null.
    void merge(const double* ratio) noexcept
    {
        // The stack gives the newest first; relink through `next` into
        // arrival order before inserting.
        EventNode* arrival = nullptr;
        for (uint32_t i = incoming_.TakeAll(); i != GP::Atomic::RegularAllocator::kNone; i = incoming_.Next(i)) {
            auto* node = static_cast<EventNode*>(pool_.objectAt(i));
            node->next = arrival;
            arrival = node;
        }
        while (arrival != nullptr) {
            EventNode* node = arrival;
            arrival = arrival->next;
            if (ratio != nullptr) node->event.frameOffset = scaled(node->event.frameOffset, *ratio);
            list_.insertNode(node);
        }
    }

    EventList& list() noexcept { return list_; }
    const EventList& list() const noexcept { return list_; }

private:
    static uint32_t scaled(uint32_t frame, double ratio) noexcept
    {
        const double value = double(frame) * ratio;
        if (!(value >= 0.0)) return 0;
        return value >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                     : uint32_t(value);
    }

    GP::Atomic::RegularAllocator pool_;
    GP::Atomic::RegularAllocator::Stack incoming_;
    EventList list_;
};

InterfaceBase::InterfaceBase(int32_t inputChannels, int32_t outputChannels)
    : outputChannels_(outputChannels), inputChannels_(inputChannels),
      instrumentEvents_(std::make_unique<EventQueue>(kInstrumentEventNodes)),
      secondEvents_(std::make_unique<EventQueue>(kSecondEventNodes)),
      clock_(std::make_shared<SyncedClock>(this, 120.0f))
{
}

InterfaceBase::~InterfaceBase()
{
    running_ = false;
    // Waits for a buffer in progress.
    { std::lock_guard guard(lock_); }
    if (instrumentActive_) {
        InterfaceBase::close();
    } else {
        std::unique_lock life(instrumentLife_);
        delete instrument_;
        instrument_ = nullptr;
    }
}

void InterfaceBase::setChannelCounts(int32_t inputs, int32_t outputs)
{
    std::lock_guard guard(lock_);
    inputChannels_ = inputs;
    outputChannels_ = outputs;
    reconfigure();
    if (instrument_ != nullptr) instrument_->channelConfigurationChanged();
}

bool InterfaceBase::open()
{
    std::lock_guard guard(lock_);
    if (instrument_ == nullptr || !instrument_->activate()) return false;
    instrumentInputs_ = &instrument_->getInputBuses();
    instrumentOutputs_ = &instrument_->getOutputBuses();
    reconfigure();
    clock_->sampleRateChanged();
    instrument_->setSampleRate(instrumentRate_);
    instrument_->channelConfigurationChanged();
    instrumentActive_ = true;
    running_ = true;
    return true;
}

void InterfaceBase::close()
{
    std::lock_guard guard(lock_);
    running_ = false;
    if (instrument_ == nullptr) return;
    processingStopped();
    instrument_->deactivate();
    for (EventQueue* queue : {instrumentEvents_.get(), secondEvents_.get()}) {
        queue->merge(nullptr);
        queue->list().clear();
    }
    // The lists below belong to the instrument.
    deviceInputs_ = deviceOutputs_ = nullptr;
    instrumentInputs_ = instrumentOutputs_ = nullptr;
    {
        // Waits for a request inside the instrument.
        std::unique_lock life(instrumentLife_);
        delete instrument_;
        instrument_ = nullptr;
    }
    instrumentActive_ = false;
}

bool InterfaceBase::isProcessing() const { return running_ && getSuspendCount() == 0; }

bool InterfaceBase::sendMidiEvent(const MidiEvent*) { return false; }

bool InterfaceBase::setProcessMode(int32_t mode, int32_t a, int32_t b)
{
    return instrument_ != nullptr && instrument_->setProcessMode(mode, a, b);
}

void InterfaceBase::buildInputBuses(AudioBlockList& list) { buildBuses(list, inputChannels_, true); }

void InterfaceBase::buildOutputBuses(AudioBlockList& list) { buildBuses(list, outputChannels_, false); }

void InterfaceBase::buildBuses(AudioBlockList& list, int32_t channels, bool inputs)
{
    list.clear();
    for (const uint32_t layout : busLayouts(channels, inputs)) {
        auto block = std::make_unique<AudioBlock>();
        block->allocate(layout == 0 ? 0 : layoutChannelCount(layout), 0);
        block->setLayout(layout);
        list.add(std::move(block));
    }
}

std::vector<uint32_t> InterfaceBase::busLayouts(int32_t channels, bool inputs)
{
    std::vector<uint32_t> layouts;
    if (channels <= 0 || instrument_ == nullptr) return layouts;
    for (int32_t sum = 0; sum < channels;) {
        BusInfo info;
        const int32_t bus = int32_t(layouts.size());
        const bool known = inputs ? instrument_->getInputBusInfo(bus, info) : instrument_->getOutputBusInfo(bus, info);
        // A bus the instrument does not describe counts as one without
        // channels, and the list ends with it.
        const uint32_t layout = known ? uint32_t(info.layout) : 0;
        layouts.push_back(layout);
        const uint32_t count = layout == 0 ? 0 : layoutChannelCount(layout);
        if (count == 0) break;
        sum += int32_t(count);
    }
    return layouts;
}

bool InterfaceBase::outputBusesChanged()
{
    return instrumentOutputs_ != nullptr && busLayouts(outputChannels_, false) != builtOutputLayouts_;
}

void InterfaceBase::resizeChannelMaskTables()
{
    instrumentInputMasks_.resize(ownInputs_.size(), 0);
    hostInputMasks_.resize(ownInputs_.size(), 0);
    instrumentOutputMasks_.resize(ownOutputs_.size(), 0);
    hostOutputMasks_.resize(ownOutputs_.size(), 0);
}

void InterfaceBase::getTimeInfo(TimeInfo* info)
{
    if (info == nullptr) return;
    const SyncedClock& clock = *clock_;
    info->flags = 0x3000 | (clock.playing != 0 ? 2u : 0u) | (clock.loopActive != 0 ? 4u : 0u);
    info->position = clock.position;
    info->tempo = clock.tempo;
    info->loopStart = clock.loopStart;
    info->loopEnd = clock.loopEnd;
    info->numerator = int32_t(clock.numerator);
    info->denominator = int32_t(clock.denominator);
}

bool InterfaceBase::getRequestSize(int32_t kind, uint64_t* size, bool* flag)
{
    uint64_t bytes = 0;
    switch (kind) {
    case 0: bytes = 0; break;
    case 1: bytes = sizeof(ChallengeRequest); break;
    case 5: bytes = sizeof(ParameterTextRequest); break;
    default:
        if (size != nullptr) *size = 0;
        if (flag != nullptr) *flag = false;
        return false;
    }
    if (size != nullptr) *size = bytes;
    if (flag != nullptr) *flag = false;
    return true;
}

namespace {

// The answer to a peer's challenge, eight bytes at a time; each answer byte
// mixes its challenge byte with a neighbour and constants of our own.
bool answerChallenge(ChallengeRequest& request)
{
    if (request.length == 0) return true;
    if (request.challenge == nullptr || request.answer == nullptr) return false;
    static constexpr uint8_t kAdd[8] = {0x3B, 0x91, 0x17, 0xC4, 0x5E, 0x2A, 0xF3, 0x68};
    static constexpr uint8_t kMul[8] = {0x1D, 0x65, 0xA7, 0x33, 0xC9, 0x4F, 0x8B, 0x71};
    static constexpr uint8_t kXor[8] = {0xA5, 0x0F, 0x5A, 0xC3, 0x96, 0x3C, 0x69, 0xF0};
    const uint32_t n = request.length;
    for (uint32_t group = 0; group < n; group += 8) {
        for (uint32_t k = 0; k < 8 && group + k < n; ++k) {
            const uint32_t i = group + k;
            const uint8_t own = request.challenge[i];
            const uint8_t neighbour = request.challenge[(i + 1) % n];
            const uint8_t mixed = uint8_t(uint8_t(own + kAdd[k]) | 1u);
            request.answer[i] = uint8_t(uint8_t(mixed * kMul[k]) ^ kXor[k] ^ uint8_t(neighbour + uint8_t(group)));
        }
    }
    return true;
}

} // namespace

bool InterfaceBase::handleRequest(int32_t kind, void* record)
{
    if (kind == 0) return true;
    if (record == nullptr) return false;
    if (kind == 1) {
        auto& request = *static_cast<ChallengeRequest*>(record);
        return request.kind == 1 && answerChallenge(request);
    }
    if (kind == 5) {
        auto& request = *static_cast<ParameterTextRequest*>(record);
        std::shared_lock life(instrumentLife_);
        if (request.capacity == 0 || request.text == nullptr || instrument_ == nullptr) return false;
        std::string text;
        if (!instrument_->getParameterText(int32_t(request.index), double(request.value), text)) return false;
        const size_t length = std::min<uint64_t>(text.size(), request.capacity - 1);
        std::memcpy(request.text, text.data(), length);
        request.text[length] = '\0';
        return true;
    }
    return false;
}

bool InterfaceBase::handleRequestDirect(int32_t kind, void* record, intptr_t context)
{
    if (kind != 1 || context != 0 || record == nullptr) return false;
    auto& request = *static_cast<ChallengeRequest*>(record);
    return request.kind == 1 && answerChallenge(request);
}

void InterfaceBase::setInstrument(IInstrument* instrument)
{
    std::unique_lock life(instrumentLife_);
    instrument_ = instrument;
}

void InterfaceBase::postMidiEvent(const MidiEvent& event)
{
    if (!instrumentEvents_->push(event)) droppedEvents_.fetch_add(1, std::memory_order_relaxed);
}

void InterfaceBase::mergeIncomingEvents() { instrumentEvents_->merge(ratioInForce_ ? &ratio_ : nullptr); }

// The cursor is the last node handed out (null: none yet). The node after it
// is offered: handed out and the cursor moved onto it when it acts at
// `frame`; otherwise the cursor stays, so the same node is offered again.
bool InterfaceBase::nextEvent(const void*& cursor, uint32_t frame, MidiEvent* out, int32_t* nextFrame) const
{
    const EventNode* node = cursor != nullptr ? static_cast<const EventNode*>(cursor)->next : instrumentEvents_->list().head();
    if (node == nullptr) {
        if (nextFrame != nullptr) *nextFrame = -1;
        return false;
    }
    if (nextFrame != nullptr) *nextFrame = int32_t(node->event.frameOffset);
    if (node->event.frameOffset != frame) return false;
    if (out != nullptr) *out = node->event;
    cursor = node;
    return true;
}

bool InterfaceBase::hasEvents() const { return instrumentEvents_->list().head() != nullptr; }

void InterfaceBase::releaseEvents() { instrumentEvents_->list().clear(); }

EventList& InterfaceBase::getInstrumentEventList() { return instrumentEvents_->list(); }

void InterfaceBase::addClockEvent(EventList& list, uint32_t frameOffset, float tempo, uint32_t numerator,
                                  uint32_t denominator)
{
    MidiEvent event;
    event.kind = MidiEvent::kTempoEvent;
    event.port = 0;
    event.message = ((denominator & 0xFF) << 16) | ((numerator & 0xFF) << 8);
    event.extra = std::bit_cast<uint32_t>(tempo);
    list.insert(frameOffset, event);
}

int64_t InterfaceBase::engineFrameCount(uint32_t deviceFrames) const
{
    if (!resamplingOn_) return deviceFrames;
    return inputConverter_.outputFramesFor(int32_t(std::min<uint32_t>(deviceFrames, INT32_MAX)));
}

namespace {

// The test transport's device input: silence, sized to the buffer.
void sizeSilentInput(AudioBlockList& list, uint32_t frames)
{
    if (list.frames == frames) return;
    const uint32_t before = list.capacity;
    list.resizeFrames(frames);
    if (frames <= before) return;
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        for (uint32_t c = 0; c < block.getChannelCount(); ++c)
            if (float* samples = block.getChannel(c)) std::fill(samples, samples + frames, 0.0f);
    }
}

} // namespace

bool InterfaceBase::renderBuffer(uint32_t frames)
{
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || !isProcessing() || instrument_ == nullptr || deviceOutputs_ == nullptr) return false;
    mergeIncomingEvents();
    advanceTransport(uint32_t(engineFrameCount(frames)));
    if (deviceInputs_ != nullptr) sizeSilentInput(*deviceInputs_, frames);
    // Rows of another length may be other memory, and longer ones hold more
    // than the last buffer wrote.
    if (deviceOutputs_->frames != frames || deviceOutputs_->capacity != frames) outputRowsKept_ = false;
    deviceOutputs_->resizeFrames(frames);
    processBlock();
    if (clock_->playing != 0) clock_->position = clock_->endPosition;
    return true;
}

// The test transport's clock: while playing, the song position moves by the
// buffer's length at the current tempo; the fraction of a tick carries over
// so that long runs do not drift. Inline: a stopped transport costs less than the call.
[[gnu::always_inline]] inline void InterfaceBase::advanceTransport(uint32_t frames)
{
    SyncedClock& clock = *clock_;
    clock.frames = frames;
    if (clock.playing == 0 || instrumentRate_ == 0) return;
    const double ticksPerFrame = double(clock.tempo) * 4000.0 / double(instrumentRate_);
    const double exact = std::max(0.0, double(frames) * ticksPerFrame + transportCarry_);
    const double whole = std::round(exact);
    transportCarry_ = exact - whole;
    MusicalPosition end = clock.position;
    end.addTicks(uint32_t(std::min(whole, double(std::numeric_limits<uint32_t>::max()))));
    clock.endPosition = end;
}

bool InterfaceBase::setOutputChannelSilent(int32_t bus, int32_t channel, bool silent)
{
    if (bus < 0 || size_t(bus) >= instrumentOutputMasks_.size()) return silent;
    std::atomic_ref<uint32_t> mask(instrumentOutputMasks_[size_t(bus)]);
    const uint32_t before = mask.load(std::memory_order_relaxed);
    uint32_t after;
    if (channel < 0)
        after = silent ? ~0u : 0u;
    else
        after = silent ? before | (1u << (channel & 31)) : before & ~(1u << (channel & 31));
    if (after != before) {
        mask.store(after, std::memory_order_relaxed);
        outputMaskChanges_.fetch_add(1);
    }
    return silent;
}

uint32_t InterfaceBase::getInstrumentOutputMask(size_t bus) const
{
    return bus < instrumentOutputMasks_.size() ? instrumentOutputMasks_[bus] : 0u;
}

void InterfaceBase::reconfigure()
{
    std::lock_guard guard(lock_);
    buildInputBuses(ownInputs_);
    buildOutputBuses(ownOutputs_);
    if (instrumentInputs_ != nullptr) buildInputBuses(*instrumentInputs_);
    if (instrumentOutputs_ != nullptr) buildOutputBuses(*instrumentOutputs_);
    builtOutputLayouts_ = busLayouts(outputChannels_, false);
    resizeChannelMaskTables();
    if (resamplingOn_) configureConverters();
    rebuildBlockLists();
}

void InterfaceBase::setClipOutputs(bool on) { clipOutputs_ = on; }

void InterfaceBase::setOverloadGuard(bool enabled, float threshold)
{
    overloadThreshold_ = threshold;
    if (enabled != overloadGuard_) {
        overloadGuard_ = enabled;
        overloadedBuffers_ = 0;
    }
}

void InterfaceBase::reportDeviceOverload()
{
    deviceOverloads_.fetch_add(1, std::memory_order_relaxed);
    deviceOverloadPending_.store(true, std::memory_order_release);
}

void InterfaceBase::takeDeviceOverload()
{
    // No measured figure can say more than a missed deadline.
    if (!deviceOverloadPending_.exchange(false, std::memory_order_acq_rel)) return;
    lastLoad_ = 100.0f;
    load_ = 100.0f;
}

void InterfaceBase::suspend(bool on)
{
    if (!on && suspendCount_.load() == 0) return;
    std::lock_guard guard(lock_);
    if (on) {
        // With the lock held no buffer is inside the instrument, and from
        // here none enters it.
        suspendCount_.fetch_add(1);
        processingStopped();
        return;
    }
    // Never below zero, even with two threads lowering it.
    int32_t count = suspendCount_.load();
    while (count > 0 && !suspendCount_.compare_exchange_weak(count, count - 1)) {
    }
}

void InterfaceBase::processingStopped()
{
    // Under the lock: close frees the instrument under it.
    std::lock_guard guard(lock_);
    if (instrument_ != nullptr) instrument_->stopProcessing();
}

void InterfaceBase::setClock(std::shared_ptr<SyncedClock> clock)
{
    if (clock == nullptr) return;
    std::lock_guard guard(lock_);
    clock_ = std::move(clock);
}

void InterfaceBase::setProcessingLoad(float percent) { load_ = std::clamp(percent, 0.0f, 100.0f); }

} // namespace OV::AB
