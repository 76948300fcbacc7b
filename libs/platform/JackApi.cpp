/*
 * Ties the program's own Jack types to the real Jack headers and looks the Jack functions up by
 * name in a library the caller hands over. Compile-time checks hold the mirrored constants and
 * layouts to the headers. The two position functions convert between a raw record and a plain
 * struct by copying bytes. bindApi fills the function table, which ends up either blank or
 * complete except perhaps for the port rename entry.
 */
#include "platform/JackApi.h"

#include "platform/DynamicLibrary.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <cstring>

namespace platform::jack {

// The copies below move sizeof(jack_position_t) bytes in and out of a record, so a header with
// another size has to stop the build instead of overrunning or cutting short the record.
static_assert(sizeof(jack_position_t) == kPositionBytes);
// Equal size and equal offsets make a MidiEvent readable as a jack_midi_event_t and the reverse. A
// moved or resized field would otherwise be misread at run time with no error.
static_assert(sizeof(MidiEvent) == sizeof(jack_midi_event_t));
static_assert(offsetof(MidiEvent, time) == offsetof(jack_midi_event_t, time));
static_assert(offsetof(MidiEvent, size) == offsetof(jack_midi_event_t, size));
static_assert(offsetof(MidiEvent, buffer) == offsetof(jack_midi_event_t, buffer));
// These constants repeat Jack's values as plain numbers; a mismatch would ask for another option
// or misread a flag or state.
static_assert(JackNoStartServer == kNoStartServer);
static_assert(JackPortIsInput == kPortIsInput && JackPortIsOutput == kPortIsOutput &&
              JackPortIsPhysical == kPortIsPhysical);
static_assert(JackTransportStopped == kTransportStopped && JackTransportRolling == kTransportRolling);
static_assert(JackPositionBBT == kPositionBarBeatTick);

// Takes out only the fields the program uses. The rest of Jack's structure stays in the record,
// which is why writeBarBeatTick needs the record and not just a TransportPosition.
TransportPosition readPosition(const PositionRecord& record)
{
    jack_position_t jack;
    // Copying into a local gives a properly typed object, where a cast of the byte pointer would
    // run into alignment and aliasing rules.
    std::memcpy(&jack, record.bytes, sizeof jack);
    TransportPosition position;
    position.frame = jack.frame;
    position.frameRate = jack.frame_rate;
    // A mask of the optional groups that hold data. The bar, beat and tempo fields below are
    // copied whatever it says, so a reader has to test kPositionBarBeatTick before using them.
    position.valid = uint32_t(jack.valid);
    position.bar = jack.bar;
    position.beat = jack.beat;
    position.tick = jack.tick;
    position.beatsPerBar = jack.beats_per_bar;
    position.beatType = jack.beat_type;
    position.ticksPerBeat = jack.ticks_per_beat;
    position.beatsPerMinute = jack.beats_per_minute;
    return position;
}

// Changes the musical fields and the mask, and leaves the others as they were: with a record at
// frame 48000 and position.frame at 0, the record still says 48000 afterwards.
void writeBarBeatTick(PositionRecord& record, const TransportPosition& position)
{
    jack_position_t jack;
    // Loading the old contents first is what keeps the fields not assigned below; without it the
    // final copy would write indeterminate values over them.
    std::memcpy(&jack, record.bytes, sizeof jack);
    // Replaces the whole mask and does not add to it, so a bit set in the record but missing from
    // position.valid is lost.
    jack.valid = jack_position_bits_t(position.valid);
    jack.bar = position.bar;
    jack.beat = position.beat;
    jack.tick = position.tick;
    jack.beats_per_bar = position.beatsPerBar;
    jack.beat_type = position.beatType;
    jack.ticks_per_beat = position.ticksPerBeat;
    jack.beats_per_minute = position.beatsPerMinute;
    std::memcpy(record.bytes, &jack, sizeof jack);
}

namespace {

// The function type is deduced from the slot, so each name below is cast to what Api declares for
// it. Nothing checks that the library's function has that signature; a name paired with the wrong
// slot fails only when called.
template <class Function>
bool bindOne(void* library, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function>(findLibrarySymbol(library, name));
    return slot != nullptr;
}

} // namespace

// The table holds addresses inside the library, so the library has to stay loaded for as long as
// they are called.
bool bindApi(void* library, Api& api)
{
    api = Api{};
    // The chain stops at the first name that is missing, leaving the slots after it unbound. A
    // function added here becomes a requirement: a Jack library without it is refused as a whole.
    const bool bound = bindOne(library, "jack_client_open", api.clientOpen) &&
                       bindOne(library, "jack_client_close", api.clientClose) &&
                       bindOne(library, "jack_set_process_callback", api.setProcessCallback) &&
                       bindOne(library, "jack_set_sample_rate_callback", api.setSampleRateCallback) &&
                       bindOne(library, "jack_on_shutdown", api.onShutdown) &&
                       bindOne(library, "jack_activate", api.activate) &&
                       bindOne(library, "jack_deactivate", api.deactivate) &&
                       bindOne(library, "jack_port_register", api.portRegister) &&
                       bindOne(library, "jack_port_unregister", api.portUnregister) &&
                       bindOne(library, "jack_port_get_buffer", api.portGetBuffer) &&
                       bindOne(library, "jack_port_get_connections", api.portGetConnections) &&
                       bindOne(library, "jack_get_sample_rate", api.getSampleRate) &&
                       bindOne(library, "jack_get_buffer_size", api.getBufferSize) &&
                       bindOne(library, "jack_port_get_total_latency", api.portGetTotalLatency) &&
                       bindOne(library, "jack_get_cycle_times", api.getCycleTimes) &&
                       bindOne(library, "jack_transport_query", api.transportQuery) &&
                       bindOne(library, "jack_transport_start", api.transportStart) &&
                       bindOne(library, "jack_transport_stop", api.transportStop) &&
                       bindOne(library, "jack_set_timebase_callback", api.setTimebaseCallback) &&
                       bindOne(library, "jack_release_timebase", api.releaseTimebase) &&
                       bindOne(library, "jack_set_buffer_size_callback", api.setBufferSizeCallback) &&
                       bindOne(library, "jack_set_xrun_callback", api.setXrunCallback) &&
                       bindOne(library, "jack_set_port_registration_callback", api.setPortRegistrationCallback) &&
                       bindOne(library, "jack_set_error_function", api.setErrorFunction) &&
                       bindOne(library, "jack_set_info_function", api.setInfoFunction) &&
                       bindOne(library, "jack_get_client_name", api.getClientName) &&
                       bindOne(library, "jack_get_ports", api.getPorts) &&
                       bindOne(library, "jack_free", api.free) &&
                       bindOne(library, "jack_port_name", api.portName) &&
                       bindOne(library, "jack_port_short_name", api.portShortName) &&
                       bindOne(library, "jack_port_flags", api.portFlags) &&
                       bindOne(library, "jack_port_type", api.portType) &&
                       bindOne(library, "jack_port_by_name", api.portByName) &&
                       bindOne(library, "jack_port_is_mine", api.portIsMine) &&
                       bindOne(library, "jack_connect", api.connect) &&
                       bindOne(library, "jack_disconnect", api.disconnect) &&
                       bindOne(library, "jack_midi_get_event_count", api.midiGetEventCount) &&
                       bindOne(library, "jack_midi_event_get", api.midiEventGet) &&
                       bindOne(library, "jack_midi_clear_buffer", api.midiClearBuffer) &&
                       bindOne(library, "jack_midi_event_write", api.midiEventWrite) &&
                       bindOne(library, "jack_midi_max_event_size", api.midiMaxEventSize) &&
                       bindOne(library, "jack_get_time", api.getTime);
    if (!bound) {
        // Drops the slots bound before the missing name, so a caller does not find a half-filled
        // table after false.
        api = Api{};
        return false;
    }
    // Optional, so its result is ignored: the slot is null when the library lacks the function,
    // and callers have to test it before use.
    bindOne(library, "jack_port_rename", api.portRename);
    return true;
}

} // namespace platform::jack
