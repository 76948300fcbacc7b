#pragma once
// The audio device as the engine's task queue sees it, answered by the
// engine's audio host: the buffer size and rate that size the queue's wait,
// and whether buffers reach the engine now (a stopped device, a held or
// closed host and no device all count as inactive: tasks then run at once in
// their callers instead of waiting for a block that does not come).

#include "engine/sync/BAudioTaskQueue.h"

namespace OV::AB {
class InterfaceBase;
}

class BHostDeviceInfo final : public BAudioTaskQueue::DeviceInfo {
public:
    // The host outlives the engine it hosts.
    explicit BHostDeviceInfo(OV::AB::InterfaceBase& host) : host_(&host) {}

    // Any thread but the audio thread.
    uint32_t GetBufferFrames() const override;
    double GetSampleRate() const override;
    bool IsProcessingInactive() const override;

private:
    OV::AB::InterfaceBase* host_;
};
