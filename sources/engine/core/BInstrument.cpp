#include "engine/core/BInstrument.h"

#include "ab/InterfaceBase.h"
#include "engine/core/BHostDeviceInfo.h"
#include "engine/processing/BHostBridge.h"
#include "usagedata/UsageTimeTracker.h"

BInstrument::BInstrument(OV::AB::InterfaceBase* host) : BEngine(), OV::AB::IInstrument(host, kHostParameterCount)
{
    for (int64_t& value : channelHostValues)
        value = -1;
    if (host != nullptr) {
        hostBridge_->SetTempo(host->getMasterClock()->tempo);
        host->setClipOutputs(true);
        host->setOverloadGuard(false, kOverloadThreshold);
        hostDevice_ = std::make_unique<BHostDeviceInfo>(*host);
        GetAudioTaskQueue().SetDeviceInfo(hostDevice_.get());
    }
    UsageTimeTracker::instance().countInstance();
}

// The engine part still runs tasks while it goes; the answers go first.
BInstrument::~BInstrument() { GetAudioTaskQueue().SetDeviceInfo(nullptr); }

void BInstrument::SetHostMode(int32_t mode)
{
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
