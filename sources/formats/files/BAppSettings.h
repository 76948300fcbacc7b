#pragma once
// The process-wide values of the application settings that the engine reads
// while it is built, with the defaults of the settings store. Start-up fills
// them from the stored settings; tests set them directly.

#include <cstdint>

class BAppSettings {
public:
    static BAppSettings& Get();

    // Raw setting values (registry scale).
    bool multiProcessorSupport = true;
    // Below 1 means "as many as there are processors".
    int32_t numCPUs = 0;
    int32_t previewVolume = 0;
    int32_t metronomeVolume = 2400;
    int32_t masterTune = 2000;
    int32_t masterVolume = 3600;
    // Thousandths of a beat per minute.
    int32_t masterTempo = 120000;
    // Instruments' script and panel files edited by the authoring tool are
    // picked up while it is connected.
    bool enableResourceAutoUpdate = true;

    // Derived values, as every engine constructor reads them.
    float GetPreviewGain() const;
    float GetMetronomeGain() const;
    float GetMasterTuneRatio() const;
    float GetMasterVolumeGain() const;
    int32_t GetMasterTempo() const;

    // The processing-thread count (1 to 16) is fixed once at start-up from
    // "numCPUs" and "multiProcessorSupport"; engines built later use it.
    int32_t GetProcessingThreadCount() const { return processingThreadCount_; }
    void ApplyProcessingThreadCount(int32_t processorCount);
    // Sets the count directly (clamped to 1..16), for tests and tools.
    void SetProcessingThreadCount(int32_t count);

    // min(numCPUs, processors, 16); numCPUs below 1 means all processors, and
    // without multiprocessor support the count is 1.
    static int32_t ProcessingThreadCountFor(int32_t numCPUs, bool multiProcessorSupport, int32_t processorCount);
    static int32_t ProcessorCount();

    void ResetToDefaults();

private:
    BAppSettings();

    int32_t processingThreadCount_ = 1;
};
