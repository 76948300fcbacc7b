#pragma once
// A desktop sound server of the test's own: PulseAudio with one null sink,
// started in a temporary folder (its home, runtime folder and socket), so
// that nothing of the user's or the system's is touched. While it runs the
// process's clients find it through PULSE_SERVER; the sink's monitor can be
// recorded with parec. Stopped with the object.

#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class PulseTestServer {
public:
    static constexpr const char* kSinkName = "tessaro_null";
    static constexpr const char* kSinkDescription = "Tessaro Null";

    // Null when pulseaudio is missing or does not come up; `reason` then
    // says why, for the test's skip message.
    static std::unique_ptr<PulseTestServer> start(uint32_t rate, std::string& reason);
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    const std::string& address() const { return address_; }
    uint32_t rate() const { return rate_; }
    // A pactl command on this server; true when it succeeded.
    bool control(const std::string& arguments) const;

    // Records the null sink's monitor as 32-bit float stereo at the server's
    // rate, raw, into a file of the folder.
    bool startRecording();
    // Frames recorded so far.
    uint64_t recordedFrames() const;
    // Stops the recorder; the frames of one channel (1 or 2).
    std::vector<float> stopRecording(int channel);
    // How often a playing stream has come out of an underrun so far (the
    // server's own count, from its log): a recording across one has a gap
    // the player did not make, as a Jack xrun is the server's.
    size_t underrunsEnded() const;

private:
    PulseTestServer() = default;

    TempFolder folder_;
    std::string address_;
    uint32_t rate_ = 0;
    int serverPid_ = -1;
    int recorderPid_ = -1;
};

} // namespace testing_support
