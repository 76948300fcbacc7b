#pragma once
// An engine's figures for its statistics page, gathered from the
// collaborators that keep them. The peak and the counted-from-reset figures
// are kept here, between readings of the UI thread.

#include "engine/face/BEngineStatistics.h"
#include "engine/processing/BStreamingThread.h"

class BEngine;

class BEngineStatisticsReader final : public BEngineStatistics {
public:
    explicit BEngineStatisticsReader(BEngine& engine) : engine_(engine) {}

    BEngineFigures ReadFigures(bool reset) override;
    std::vector<BEngineFigures> ReadEveryInstance(bool reset) override;
    bool IsOffline() const override;
    bool IsCpuProfilingOn() const override;
    void SetCpuProfiling(bool on) override;
    AuthoringToolLinkState ReadAuthoringToolLink() const override;

private:
    BEngine& engine_;
    float cpuPeak_ = 0.0f;
    int64_t killsAtReset_ = 0;
    int64_t requestsAtReset_ = 0;
    BDiskLoadReading diskLoad_;
};
