#pragma once
// An Ableton Link session: a tempo and beat grid shared with the other Link
// peers of the local network once it is enabled. Times are microseconds of
// the host clock (HostClock.h), the clock the session itself runs on.
//
// The audio-thread operations (capture through commit, the host-time filter)
// take no lock and never allocate; they are for one thread at a time, the
// audio thread, or a thread that stands in for it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::link {

class LinkSession {
public:
    // Disabled: no sockets and no peers until enable. Starts the library's
    // own threads.
    explicit LinkSession(double bpm);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Joins or leaves the network. Not on the audio thread: it opens and
    // closes sockets on the library's thread.
    void enable(bool on);
    bool isEnabled() const;
    // Peers in this session; any thread.
    std::size_t numPeers() const;

    // The audio thread's copy of the session: taken by capture (the beat
    // grid snaps to the quantum while peers are connected), changed by the
    // setters below, handed back by commit. The queries read the copy.
    void captureAudioState();
    void commitAudioState();
    double tempo() const;
    void setTempo(double bpm, int64_t atTimeUs);
    double beatAtTime(int64_t timeUs, double quantum) const;
    double phaseAtTime(int64_t timeUs, double quantum) const;
    // Puts `beat` at `timeUs`; with peers, at the next time whose phase in
    // the quantum matches the beat's, so the shared bars stay in place.
    void requestBeatAtTime(double beat, int64_t timeUs, double quantum);

    // The host time of a sample count: a line fitted through the last 512
    // (sample count, host time now) pairs. Reset forgets them, for a new
    // device or latency.
    int64_t hostTimeAtSample(double sampleTime);
    void resetHostTimeFilter();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::link
