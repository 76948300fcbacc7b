/*
 * Ties the engine to its audio host. The constructor passes the host's tempo, device answers and
 * MIDI output to the engine; later calls fetch the host through getInterface() and, without one,
 * answer false or zero or skip the host's part. The task queue holds a bare pointer to
 * hostDevice_, which is why the destructor withdraws it before the members are destroyed.
 */
#include "engine/core/BInstrument.h"

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BHostDeviceInfo.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBridge.h"
#include "engine/scripting/BScriptBridge.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>

BInstrument::BInstrument(OV::AB::InterfaceBase* host) : BEngine(), OV::AB::IInstrument(host, kHostParameterCount)
{
    for (int64_t& value : channelHostValues)
        value = -1;
    if (host != nullptr) {
        hostBridge_->SetTempo(host->getMasterClock()->tempo);
        host->setClipOutputs(true);
        host->setOverloadGuard(false, kOverloadThreshold);
        // Must exist before the queue gets its pointer, and stays owned by this object.
        hostDevice_ = std::make_unique<BHostDeviceInfo>(*host);
        GetAudioTaskQueue().SetDeviceInfo(hostDevice_.get());
        GetEventStage().SetMidiOutput(&BInstrument::SendMidi, this);
    }
    UsageTimeTracker::instance().countInstance();
}

// The word 0x903C64 is sent as the bytes 0x90, 0x3C and 0x64; a negative frame becomes 0.
void BInstrument::SendMidi(void* instrument, uint32_t word, int32_t frame)
{
    OV::AB::InterfaceBase* host = static_cast<BInstrument*>(instrument)->getInterface();
    if (host == nullptr)
        return;
    // The word is packed as the host's messages are; port -1 reaches every output.
    const OV::AB::MidiEvent event =
        OV::AB::MidiEvent::makeShort(uint32_t(std::max(frame, 0)), -1, uint8_t(word >> 16), uint8_t(word >> 8),
                                     uint8_t(word));
    host->sendMidiEvent(&event);
}

BProgramInstrument& AttachNewInstrument(OV::AB::InterfaceBase& host)
{
    // The bare pointer goes to the host and is not deleted here; the caller only gets a reference.
    auto* instrument = new BInstrument(&host);
    host.setInstrument(instrument);
    return *instrument;
}

std::unique_ptr<BProgramInstrument> MakeInstrument() { return std::make_unique<BInstrument>(nullptr); }

bool BInstrument::PrepareToPlay(int32_t voiceCapacity, int32_t outputChannels)
{
    SetVoiceCapacity(voiceCapacity);
    GetRack()->GetOutputConfiguration().partitions[0].numChannels = outputChannels;
    // PrepareRender runs only if Prepare succeeded, and both come after the capacity and channel
    // count are set.
    return Prepare() == 0 && PrepareRender() == 0;
}

ScriptStatusText& BInstrument::GetScriptStatusText() { return GetScriptBridge().GetScriptStatusText(); }

// The engine part still runs tasks while it goes; the answers go first.
BInstrument::~BInstrument() { GetAudioTaskQueue().SetDeviceInfo(nullptr); }

void BInstrument::SetHostMode(int32_t mode)
{
    // The engine takes the mode even without a host; any nonzero mode turns the overload guard on.
    BEngine::SetHostMode(mode);
    if (OV::AB::InterfaceBase* host = getInterface())
        host->setOverloadGuard(mode != 0, kOverloadThreshold);
}

bool BInstrument::IsHostActive() const
{
    const OV::AB::InterfaceBase* host = getInterface();
    return host != nullptr && host->isActive();
}

float BInstrument::GetHostLoad() const
{
    const OV::AB::InterfaceBase* host = getInterface();
    return host != nullptr ? host->getProcessingLoad() : 0.0f;
}
