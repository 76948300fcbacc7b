#pragma once
// While it lives, samples are read at once: a note played right after a load
// would otherwise race the background reader and start silent.

#include "formats/files/BAppSettings.h"

class ForegroundSampleReads {
public:
    ForegroundSampleReads() { BAppSettings::Get().loadSamplesInBackground = false; }
    ~ForegroundSampleReads() { BAppSettings::Get().loadSamplesInBackground = saved_; }
    ForegroundSampleReads(const ForegroundSampleReads&) = delete;
    ForegroundSampleReads& operator=(const ForegroundSampleReads&) = delete;

private:
    const bool saved_ = BAppSettings::Get().loadSamplesInBackground;
};
