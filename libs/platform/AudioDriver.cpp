/*
 * Joins the simulated and the RtAudio drivers into one list and opens a driver by its id, asking
 * the two sources in the same order both times; also gives the storage size of sample types.
 */
#include "platform/AudioDriver.h"

#include "platform/RtAudioDriver.h"
#include "platform/SimulatedAudioDriver.h"

namespace platform::audio {

int32_t sampleTypeBytes(SampleType type)
{
    switch (type) {
    case kInt16MSB:
    case kInt16LSB:
        return 2;
    case kInt24MSB:
    case kInt24LSB:
        return 3;
    case kInt32MSB:
    case kFloat32MSB:
    case kInt32MSB16:
    case kInt32MSB18:
    case kInt32MSB20:
    case kInt32MSB24:
    case kInt32LSB:
    case kFloat32LSB:
    case kInt32LSB16:
    case kInt32LSB18:
    case kInt32LSB20:
    case kInt32LSB24:
        return 4;
    case kFloat64MSB:
    case kFloat64LSB:
        return 8;
    }
    return 0;
}

std::vector<DriverEntry> listDrivers()
{
    auto entries = simulatedDriverEntries();
    for (auto& entry : rtAudioDriverEntries())
        entries.push_back(std::move(entry));
    return entries;
}

std::unique_ptr<Driver> openDriver(const std::string& id)
{
    // A null answer means the id is not a simulated device's, so RtAudio's answer, null included,
    // is final.
    if (auto driver = openSimulatedDriver(id))
        return driver;
    return openRtAudioDriver(id);
}

} // namespace platform::audio
