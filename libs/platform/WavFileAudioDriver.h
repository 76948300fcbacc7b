#pragma once
// The WAV-file device: a simulated card that records what the host puts in
// its output halves, in the device's output sample type, so a headless run
// can be heard and tested. The file is rewritten at every start; its sizes
// are patched when the device stops or the driver goes.

#include "platform/SimulatedAudioDriver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace platform::audio {

// Where the WAV-file device writes; by default "tessaro/output.wav" in the
// user's data folder. Read at each start.
void setWavFilePath(const std::string& path);
std::string getWavFilePath();

class WavFileAudioDriver : public SimulatedAudioDriver {
public:
    explicit WavFileAudioDriver(std::shared_ptr<SimulatedDevice> device);
    ~WavFileAudioDriver() override;

protected:
    Error buffersCreated() override;
    Error starting() override;
    void afterSwitch(int32_t index) override;
    void stopped() override;

private:
    void closeFile();

    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    uint64_t dataBytes_ = 0;
    uint32_t fileRate_ = 0;
    int32_t channels_ = 0;
    int32_t sampleBytes_ = 0;
    bool swapBytes_ = false;
    // Per output channel and half: the driver's buffer, null for a channel
    // the host made no buffer for (recorded as silence).
    std::vector<const uint8_t*> halves_[2];
    std::vector<uint8_t> interleaved_;
};

} // namespace platform::audio
