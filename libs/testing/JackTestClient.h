#pragma once
// A Jack client for tests that measure the program in frames: it writes MIDI
// events at chosen offsets of its cycles, records audio inputs with the
// absolute frame (Jack's frame time) of every sample, reads the transport,
// and counts the clients the server registers and the xruns it reports.
// Everything the process callback touches is allocated before activation.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class JackTestClient {
public:
    // One MIDI event as it was written: the frame time of its cycle plus its
    // offset.
    struct SentEvent {
        uint32_t frame;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    // One MIDI event as it arrived: its absolute frame and its offset in
    // the cycle.
    struct ReceivedEvent {
        uint32_t frame;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    struct Transport {
        bool rolling = false;
        uint32_t frame = 0;
        bool barBeatTick = false;
        int32_t bar = 0;
        int32_t beat = 0;
        int32_t tick = 0;
        double ticksPerBeat = 0.0;
        float beatsPerBar = 0.0f;
        double beatsPerMinute = 0.0;
    };

    // `recordSeconds` of every audio input are kept.
    explicit JackTestClient(const std::string& name, double recordSeconds = 8.0);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool isOpen() const;
    // Ports, before activate. Full names; empty when refused.
    std::string addMidiOut(const std::string& name);
    std::string addMidiIn(const std::string& name);
    std::string addAudioIn(const std::string& name);
    bool activate();
    bool connect(const std::string& source, const std::string& destination);

    // Writes `bytes` on MIDI output `port` at `offset` of a coming cycle,
    // one queued event per cycle at most (offsets beyond the cycle go to its
    // last frame). Returns at once; waitSent tells when all are out.
    void sendAt(size_t port, uint32_t offset, std::vector<uint8_t> bytes);
    // Writes `bytes` on the absolute frame `frame` (Jack's frame time), in
    // the cycle that holds it; a frame already past goes out at once.
    // Queued in frame order, several in one cycle.
    void sendAtFrame(size_t port, uint32_t frame, std::vector<uint8_t> bytes);
    // Writes each event `frames` after the first frame of the cycle after
    // the one that picks them up, all of them from the same cycle: however
    // late the calling thread runs, none is past when it is taken.
    void sendFromNextCycle(size_t port, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events);
    // Jack's frame time now (an estimate between cycles).
    uint32_t frameTime() const;
    bool waitSent(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<SentEvent> sent() const;
    std::vector<ReceivedEvent> received() const;

    // Starts recording the audio inputs from the next cycle on.
    void startRecording();
    bool waitRecorded(uint32_t frames, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Frame time of the first recorded sample and the samples of one input.
    uint32_t recordingStart() const;
    std::vector<float> recording(size_t input) const;

    uint32_t xruns() const;
    // Frames of the recording at which a cycle began after the server
    // reported an xrun, or after its frames jumped: the cycles about them may
    // hold what the server made of a late client instead of what it played.
    std::vector<uint32_t> recordingBreaks() const;
    uint32_t bufferSize() const;
    uint32_t sampleRate() const;
    bool setBufferSize(uint32_t frames);
    // The names the server registered and unregistered since this client
    // opened, in order, with a leading '+' or '-'.
    std::vector<std::string> clientChanges() const;
    // Names of the server's ports that match the pattern.
    std::vector<std::string> ports(const std::string& pattern, const char* type, unsigned long flags) const;
    // Whether the server still connects the two ports (a port gone is connected to nothing).
    bool connected(const std::string& source, const std::string& destination) const;

    void transportStart();
    void transportStop();
    void transportLocate(uint32_t frame);
    Transport transport() const;
    // As timebase master, this client publishes `bar`/`beat` at a fixed tempo.
    bool becomeTimebaseMaster(double beatsPerMinute);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
