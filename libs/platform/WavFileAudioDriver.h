#pragma once
// The WAV-file device: a simulated card that records what the host puts in
// its output halves, in the device's output sample type, so a headless run
// can be heard and tested. The file is rewritten at every start; its sizes
// are brought up to date about once a second of audio while it plays (a
// killed program leaves a playable file) and when the device stops or the
// driver goes. A file another program records into (it holds the file's
// lock) is left alone: the recording goes to the first free
// "<name>-2.wav", "<name>-3.wav" and so on instead.

#include "platform/SimulatedAudioDriver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace platform::audio {

// Where the WAV-file device writes; by default "tessaro/output.wav" in the
// user's data folder. Read at each start.
void setWavFilePath(const std::string& path);
std::string getWavFilePath();
// The file the last start of the device records into: the path above, or
// the other name it took; empty before the first start.
std::string getWavFileInUse();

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
    // The header with the sizes of what was written, over the file's first
    // bytes; the stream's position stays.
    void updateHeader();

    std::FILE* file_ = nullptr;
    uint32_t framesSinceHeader_ = 0;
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
