/*
 * Ties the song clock to the Jack transport in either direction. When the program leads, the
 * timebase callback advances the clock that was current before and publishes its bar, beat and
 * tick, while the master wrapper forwards settings to that clock and copies its state every
 * buffer. When the program follows, the slave clock rebuilds position, tempo and meter from a
 * transport query. Installing stores the replaced clock in the client's innerClock and detaching
 * puts it back; that pointer is reached only through atomic shared pointer calls, so a detach can
 * run while another thread still uses the clock.
 */
#include "abframework/JackSyncedClocks.h"

#include "ab/InterfaceBase.h"
#include "abframework/AudioEngine.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/JackClient.h"

#include <cmath>

namespace OV::AB {

namespace {

constexpr uint32_t kTicksPerQuarter = MusicalPosition::kTicksPerQuarter;
// Stands in when Jack reports a tempo of zero or less, so the tempo read from Jack stays positive.
constexpr float kLowestJackTempo = 0.0001f;

} // namespace

JackSyncedMasterClock::JackSyncedMasterClock(InterfaceBase* owner, HAF::JackClient* client)
    : MasterClock(owner, 120.0f, SyncMode::Master), client_(client)
{
}

std::shared_ptr<MasterClock> JackSyncedMasterClock::inner() const { return std::atomic_load(&client_->innerClock); }

void JackSyncedMasterClock::sampleRateChanged()
{
    if (auto clock = inner())
        clock->sampleRateChanged();
}

// Like the other setters here, this reaches only the inner clock. With none attached the value is
// dropped, not kept for later.
void JackSyncedMasterClock::setTempo(float bpm)
{
    if (auto clock = inner())
        clock->setTempo(bpm);
}

void JackSyncedMasterClock::setTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    if (auto clock = inner())
        clock->setTimeSignature(newNumerator, newDenominator);
}

float JackSyncedMasterClock::getTempo() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getTempo() : 0.0f;
}

// Zero means no inner clock, so a caller has to check before dividing by the meter.
uint32_t JackSyncedMasterClock::getNumerator() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getNumerator() : 0;
}

uint32_t JackSyncedMasterClock::getDenominator() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getDenominator() : 0;
}

// Only the transport is started here. The inner clock starts when the timebase callback sees the
// transport rolling, so both begin in the same cycle.
void JackSyncedMasterClock::start() { client_->api().transportStart(client_->handle()); }

void JackSyncedMasterClock::stop(bool rewind)
{
    client_->api().transportStop(client_->handle());
    // The callback stops the inner clock without rewinding, so a requested rewind has to be passed
    // on here.
    if (auto clock = inner())
        clock->stop(rewind);
}

// Moves the song but not Jack's transport frame; other clients learn of it from the bar, beat and
// tick of the next callback that runs.
void JackSyncedMasterClock::setPosition(const MusicalPosition& p)
{
    if (auto clock = inner())
        clock->setPosition(p);
}

void JackSyncedMasterClock::setReferencePosition(const MusicalPosition& p)
{
    if (auto clock = inner())
        clock->setReferencePosition(p);
}

void JackSyncedMasterClock::setLoopActive(bool active)
{
    if (auto clock = inner())
        clock->setLoopActive(active);
}

void JackSyncedMasterClock::setLoopStart(const MusicalPosition& p)
{
    if (auto clock = inner())
        clock->setLoopStart(p);
}

void JackSyncedMasterClock::setLoopEnd(const MusicalPosition& p)
{
    if (auto clock = inner())
        clock->setLoopEnd(p);
}

void JackSyncedMasterClock::process(EventList&, EventList&, EventList&, uint32_t, uint32_t, uint64_t)
{
    const auto clock = inner();
    // Without an inner clock the fields keep the values of the last buffer.
    if (clock == nullptr)
        return;
    // The inner clock moves only in the timebase callback; this buffer shows
    // where that left it.
    playing = clock->playing;
    if (playing != 0) {
        position = clock->position;
        frames = clock->frames;
        endPosition = clock->endPosition;
    } else {
        // A stopped clock covers no time, so start and end of the buffer coincide.
        position = clock->position;
        endPosition = clock->position;
    }
    tempo = clock->tempo;
    numerator = clock->numerator;
    denominator = clock->denominator;
}

uint32_t JackSyncedMasterClock::getLatencyMs() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getLatencyMs() : 0;
}

void JackSyncedMasterClock::setLatencyMs(uint32_t ms)
{
    if (auto clock = inner())
        clock->setLatencyMs(ms);
}

double JackSyncedMasterClock::getLatencySamples() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getLatencySamples() : 0.0;
}

double JackSyncedMasterClock::getTicksPerSample() const
{
    const auto clock = inner();
    return clock != nullptr ? clock->getTicksPerSample() : 0.0;
}

JackSyncedSlaveClock::JackSyncedSlaveClock(InterfaceBase* owner, HAF::JackClient* client)
    : MasterClock(owner, 120.0f, SyncMode::Slave), client_(client)
{
}

void JackSyncedSlaveClock::start() { client_->api().transportStart(client_->handle()); }

void JackSyncedSlaveClock::stop(bool) { client_->api().transportStop(client_->handle()); }

void JackSyncedSlaveClock::process(EventList&, EventList&, EventList&, uint32_t, uint32_t, uint64_t)
{
    // Zeroed first, so a field the query leaves alone reads as zero and its valid bit as unset.
    platform::jack::PositionRecord record{};
    const int state = client_->api().transportQuery(client_->handle(), &record);
    const platform::jack::TransportPosition jack = platform::jack::readPosition(record);
    playing = state == platform::jack::kTransportRolling ? 1 : 0;
    frames = client_->bufferSize.load(std::memory_order_relaxed);
    const uint32_t rate = jack.frameRate != 0 ? jack.frameRate : client_->sampleRate();
    // The valid bit alone is not enough: ticksPerBeat is a divisor below, and a meter of zero
    // would make the bar arithmetic meaningless.
    if ((jack.valid & platform::jack::kPositionBarBeatTick) != 0 && jack.beatsPerBar > 0.0f && jack.beatType > 0.0f &&
        jack.ticksPerBeat > 0.0) {
        numerator = uint32_t(std::lround(jack.beatsPerBar));
        denominator = uint32_t(std::lround(jack.beatType));
        tempo = jack.beatsPerMinute > 0.0 ? float(jack.beatsPerMinute) : kLowestJackTempo;
        // Jack's beats count as quarter notes whatever the beat type.
        uint64_t tick = uint64_t(std::llround(double(jack.tick) * (double(kTicksPerQuarter) / jack.ticksPerBeat)));
        // Jack counts bars and beats from one, the song counts beats from zero. Bar 3, beat 2 at
        // four beats per bar gives (3 - 1) * 4 + 2 - 1 = 9.
        int32_t beat = int32_t(std::lround(double(jack.bar - 1) * double(jack.beatsPerBar))) + jack.beat - 1;
        // Rescaling rounds, so a tick just below the end of a beat can come out as a full quarter;
        // it then becomes tick 0 of the next beat.
        if (tick >= kTicksPerQuarter) {
            beat += 1;
            tick -= kTicksPerQuarter;
        }
        position.set(beat, uint32_t(std::min<uint64_t>(tick, kTicksPerQuarter - 1)));
    } else if (rate != 0) {
        // No timebase master: no bar, beat or tick to read (and no meter to
        // divide by); the song follows the transport frame at the tempo kept.
        const double quarters = double(jack.frame) / double(rate) * double(tempo) / 60.0;
        // Frame 60000 at 48000 Hz is 1.25 seconds, which at 120 bpm makes 2.5 quarters: beat 2 and
        // half a quarter in ticks. The tempo is the last one Jack gave, or the starting one.
        const auto beat = int32_t(std::floor(quarters));
        position.set(beat, uint32_t(std::min<double>((quarters - beat) * kTicksPerQuarter, kTicksPerQuarter - 1)));
    }
    // With neither a rate from Jack nor one from the client, the position is left alone and the
    // step is zero, so the buffer's end equals its start.
    ticksPerSample_ = rate != 0 ? double(tempo) * double(kTicksPerQuarter) / 60.0 / double(rate) : 0.0;
    endPosition = position;
    if (playing != 0)
        endPosition.addTicks(uint32_t(std::llround(double(frames) * ticksPerSample_)));
}

} // namespace OV::AB

namespace OV::HAF {

namespace {

// The time value the clocks are handed under Jack's timebase; they ignore it.
constexpr uint64_t kTimebaseTime = 666000;

// Gives null for a null engine as well as for one that is no InterfaceBase; the install then does
// nothing.
AB::InterfaceBase* hostOf(AudioEngine* engine) { return dynamic_cast<AB::InterfaceBase*>(engine); }

// Where the song stands at a transport frame, at the tempo it plays.
AB::MusicalPosition songPositionAtFrame(uint32_t frame, uint32_t rate, float bpm)
{
    // Rounds to whole ticks before splitting into beat and tick, so rounding up carries into the
    // beat and the tick stays below a quarter. The caller makes sure the rate is not zero.
    constexpr uint64_t kTicksPerQuarter = AB::MusicalPosition::kTicksPerQuarter;
    const double quarters = double(frame) / double(rate) * double(bpm) / 60.0;
    const auto ticks = uint64_t(std::llround(quarters * double(kTicksPerQuarter)));
    AB::MusicalPosition p;
    p.set(int32_t(ticks / kTicksPerQuarter), uint32_t(ticks % kTicksPerQuarter));
    return p;
}

template <class Clock>
void installJackClock(JackClient* client, AudioEngine* engine)
{
    AB::InterfaceBase* host = hostOf(engine);
    if (client == nullptr || host == nullptr)
        return;
    auto clock = std::make_shared<Clock>(host, client);
    // The exchange comes first because it returns the clock to keep. Until the next line stores it
    // the new master clock may find no inner clock, which its methods allow for.
    std::shared_ptr<AB::SyncedClock> previous = engine->exchangeMasterClock(clock);
    std::atomic_store(&client->innerClock, std::dynamic_pointer_cast<AB::MasterClock>(previous));
}

} // namespace

void installJackMasterClock(JackClient* client, AudioEngine* engine)
{
    installJackClock<AB::JackSyncedMasterClock>(client, engine);
}

void installJackSlaveClock(JackClient* client, AudioEngine* engine)
{
    installJackClock<AB::JackSyncedSlaveClock>(client, engine);
}

void detachJackTransportClock(JackClient* client, AudioEngine* engine)
{
    if (client == nullptr)
        return;
    // Taking the clock and clearing the pointer are one step, so a second detach finds null and
    // leaves the engine's clock alone.
    std::shared_ptr<AB::MasterClock> inner = std::atomic_exchange(&client->innerClock, std::shared_ptr<AB::MasterClock>());
    if (inner != nullptr)
        engine->exchangeMasterClock(inner);
}

// The list draws on the pool, so pool_ must stay declared before list_: members are built in that
// order and destroyed in reverse.
TimebaseScratch::TimebaseScratch() : pool_(AB::EventList::kNodeSize, 100), list_(pool_) {}

void jackTimebaseCallback(int state, uint32_t frames, platform::jack::PositionRecord* position, int newPosition,
                          void* arg)
{
    auto* client = static_cast<JackClient*>(arg);
    // The local reference keeps the clock alive to the end of the callback, even if a detach
    // clears the client's pointer meanwhile.
    const std::shared_ptr<AB::MasterClock> inner = std::atomic_load(&client->innerClock);
    if (inner == nullptr || position == nullptr)
        return;
    auto* host = dynamic_cast<AB::InterfaceHAF*>(inner->owner);
    if (host == nullptr)
        return;
    TimebaseScratch& scratch = client->getTimebaseScratch();
    // Recorded before the lock is tried, because the early return below would otherwise lose the
    // relocation.
    scratch.relocationOwed = scratch.relocationOwed || newPosition != 0;
    // The position stays as the last cycle left it while the host changes
    // the rate or the clock.
    const std::unique_lock busy = host->tryProcessingLock();
    if (!busy.owns_lock())
        return;
    // A client located the transport: the song goes to the frame, or every
    // client would read the bar the song left behind.
    if (scratch.relocationOwed) {
        // Cleared even when no rate is known and the song cannot be moved.
        scratch.relocationOwed = false;
        const platform::jack::TransportPosition located = platform::jack::readPosition(*position);
        const uint32_t rate = located.frameRate != 0 ? located.frameRate : client->sampleRate();
        if (rate != 0)
            inner->setPosition(songPositionAtFrame(located.frame, rate, inner->tempo));
    }
    // Comes after the relocation, so the song starts from the located frame. Transport states
    // other than rolling and stopped, such as waiting for slow clients, leave the inner clock as
    // it is.
    if (inner->playing == 0 && state == platform::jack::kTransportRolling)
        inner->start();
    else if (inner->playing != 0 && state == platform::jack::kTransportStopped)
        inner->stop(false);
    // Whatever the inner clock sends here (MIDI clock as master) is dropped:
    // no MIDI clock leaves the program while Jack drives the song.
    AB::EventList& events = scratch.list();
    inner->process(events, events, events, 0, frames, kTimebaseTime);
    // Emptied every cycle, so that the events do not pile up in the list, which is reused.
    events.clear();
    platform::jack::TransportPosition bbt;
    bbt.valid = platform::jack::kPositionBarBeatTick;
    bbt.beatsPerBar = float(inner->numerator);
    bbt.beatType = float(inner->denominator);
    bbt.beatsPerMinute = double(inner->tempo);
    bbt.ticksPerBeat = double(AB::MusicalPosition::kTicksPerQuarter);
    bbt.tick = int32_t(inner->position.tick);
    // A meter of zero counts as one beat per bar, which keeps the divisions below defined. In 4/4,
    // beat 9 becomes bar 9 / 4 + 1 = 3 and beat 9 % 4 + 1 = 2, the reverse of what the slave clock
    // reads.
    const int32_t perBar = inner->numerator != 0 ? int32_t(inner->numerator) : 1;
    bbt.bar = inner->position.beat / perBar + 1;
    bbt.beat = inner->position.beat % perBar + 1;
    platform::jack::writeBarBeatTick(*position, bbt);
}

} // namespace OV::HAF
