#include "ab/InterfaceBase.h"

#include "ab/IInstrument.h"

#include <algorithm>

namespace OV::AB {

// The ordered event list and its lock-free intake.
class EventQueue {};

InterfaceBase::InterfaceBase(int32_t inputChannels, int32_t outputChannels)
    : outputChannels_(outputChannels), inputChannels_(inputChannels),
      clock_(std::make_shared<SyncedClock>(this, 120.0f))
{
}

InterfaceBase::~InterfaceBase()
{
    running_ = false;
    delete instrument_;
}

void InterfaceBase::setChannelCounts(int32_t inputs, int32_t outputs)
{
    inputChannels_ = inputs;
    outputChannels_ = outputs;
}

bool InterfaceBase::open() { return false; }

void InterfaceBase::close() { running_ = false; }

bool InterfaceBase::isProcessing() const { return running_ && getSuspendCount() == 0; }

bool InterfaceBase::sendMidiEvent(const MidiEvent*) { return false; }

bool InterfaceBase::setProcessMode(int32_t mode, int32_t a, int32_t b)
{
    return instrument_ != nullptr && instrument_->setProcessMode(mode, a, b);
}

void InterfaceBase::buildInputBuses(AudioBlockList& list) { list.clear(); }

void InterfaceBase::buildOutputBuses(AudioBlockList& list) { list.clear(); }

void InterfaceBase::resizeChannelMaskTables() {}

void InterfaceBase::getTimeInfo(TimeInfo*) {}

bool InterfaceBase::getRequestSize(int32_t, uint64_t*, bool*) { return false; }

bool InterfaceBase::handleRequest(int32_t, void*) { return false; }

bool InterfaceBase::handleRequestDirect(int32_t, void*, intptr_t) { return false; }

void InterfaceBase::setInstrument(IInstrument* instrument) { instrument_ = instrument; }

bool InterfaceBase::pushMidiEvent(const MidiEvent&) { return false; }

void InterfaceBase::mergeIncomingEvents() {}

bool InterfaceBase::nextEvent(const void*&, uint32_t, MidiEvent*, int32_t* nextFrame) const
{
    if (nextFrame != nullptr) *nextFrame = -1;
    return false;
}

void InterfaceBase::releaseEvents() {}

bool InterfaceBase::renderBuffer(uint32_t) { return false; }

bool InterfaceBase::setOutputChannelSilent(int32_t, int32_t, bool silent) { return silent; }

void InterfaceBase::reconfigure() {}

void InterfaceBase::setLevel(bool flag, float level)
{
    level_ = level;
    if (flag != levelFlag_) {
        levelFlag_ = flag;
        ++levelResetCount_;
    }
}

void InterfaceBase::setProcessingLoad(float percent) { load_ = std::clamp(percent, 0.0f, 100.0f); }

} // namespace OV::AB
