#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
constexpr int32_t kMaxProcessingThreads = 16;

float levelGain(int32_t value)
{
    return static_cast<float>(std::exp2((value - 3600) / 600.0));
}
} // namespace

BAppSettings& BAppSettings::Get()
{
    static BAppSettings settings;
    return settings;
}

BAppSettings::BAppSettings()
{
    ResetToDefaults();
}

void BAppSettings::ResetToDefaults()
{
    multiProcessorSupport = true;
    numCPUs = 0;
    previewVolume = 0;
    metronomeVolume = 2400;
    masterTune = 2000;
    masterVolume = 3600;
    masterTempo = 120000;
    enableResourceAutoUpdate = true;
    ApplyProcessingThreadCount(ProcessorCount());
}

float BAppSettings::GetPreviewGain() const
{
    return static_cast<float>(std::exp2(-previewVolume / 600.0));
}

float BAppSettings::GetMetronomeGain() const
{
    return levelGain(metronomeVolume);
}

float BAppSettings::GetMasterTuneRatio() const
{
    return static_cast<float>(std::exp2((masterTune - 2000) / 12000.0));
}

float BAppSettings::GetMasterVolumeGain() const
{
    return levelGain(masterVolume);
}

int32_t BAppSettings::GetMasterTempo() const
{
    return std::clamp(masterTempo, 20000, 400000);
}

void BAppSettings::ApplyProcessingThreadCount(int32_t processorCount)
{
    processingThreadCount_ = ProcessingThreadCountFor(numCPUs, multiProcessorSupport, processorCount);
}

void BAppSettings::SetProcessingThreadCount(int32_t count)
{
    processingThreadCount_ = std::clamp(count, 1, kMaxProcessingThreads);
}

int32_t BAppSettings::ProcessingThreadCountFor(int32_t numCPUs, bool multiProcessorSupport, int32_t processorCount)
{
    const int32_t processors = std::max(processorCount, 1);
    if (!multiProcessorSupport)
        return 1;
    const int32_t wanted = numCPUs < 1 ? processors : numCPUs;
    return std::min({wanted, processors, kMaxProcessingThreads});
}

int32_t BAppSettings::ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1024));
}
