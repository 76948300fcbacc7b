// The library picks its platform from this macro, here and not on the
// command line: a command-line macro would keep the shared precompiled
// header from the platform target.
#define LINK_PLATFORM_LINUX 1

#include "platform/LinkSession.h"

#include <ableton/Link.hpp>
#include <ableton/link/HostTimeFilter.hpp>

#include <chrono>
#include <optional>

namespace platform::link {

namespace {

// The library's Linux default is CLOCK_MONOTONIC_RAW; the host clock is
// CLOCK_MONOTONIC, so the session runs on that one and the times the host
// stamps need no conversion. Peers measure each other's clocks, so theirs
// may differ.
using SessionClock = ableton::platforms::linux::ClockMonotonic;
using Session = ableton::BasicLink<SessionClock>;

std::chrono::microseconds micros(int64_t us) { return std::chrono::microseconds(us); }

} // namespace

struct LinkSession::State {
    explicit State(double bpm) : session(bpm), audioState(session.captureAudioSessionState()) {}

    Session session;
    // Always holds a captured state, so the queries never meet an empty one.
    std::optional<Session::SessionState> audioState;
    // Its 512 points are reserved here; later samples only overwrite them.
    ableton::link::HostTimeFilter<SessionClock> hostTimeFilter;
};

LinkSession::LinkSession(double bpm) : state_(std::make_unique<State>(bpm)) {}

LinkSession::~LinkSession() = default;

void LinkSession::enable(bool on) { state_->session.enable(on); }

bool LinkSession::isEnabled() const { return state_->session.isEnabled(); }

std::size_t LinkSession::numPeers() const { return state_->session.numPeers(); }

void LinkSession::captureAudioState() { state_->audioState.emplace(state_->session.captureAudioSessionState()); }

void LinkSession::commitAudioState() { state_->session.commitAudioSessionState(*state_->audioState); }

double LinkSession::tempo() const { return state_->audioState->tempo(); }

void LinkSession::setTempo(double bpm, int64_t atTimeUs) { state_->audioState->setTempo(bpm, micros(atTimeUs)); }

double LinkSession::beatAtTime(int64_t timeUs, double quantum) const
{
    return state_->audioState->beatAtTime(micros(timeUs), quantum);
}

double LinkSession::phaseAtTime(int64_t timeUs, double quantum) const
{
    return state_->audioState->phaseAtTime(micros(timeUs), quantum);
}

void LinkSession::requestBeatAtTime(double beat, int64_t timeUs, double quantum)
{
    state_->audioState->requestBeatAtTime(beat, micros(timeUs), quantum);
}

int64_t LinkSession::hostTimeAtSample(double sampleTime)
{
    return state_->hostTimeFilter.sampleTimeToHostTime(sampleTime).count();
}

void LinkSession::resetHostTimeFilter() { state_->hostTimeFilter.reset(); }

} // namespace platform::link
