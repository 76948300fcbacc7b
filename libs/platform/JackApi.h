#pragma once
// The Jack client library as the program reaches it: loaded at run time,
// every function it uses bound by name into one table, so that a machine
// without Jack still starts. The handles are opaque here; the calls have the
// signatures of the public Jack C interface. The few records the program
// reads or writes (the transport position, a MIDI event) are translated by
// the functions below, which alone see Jack's own headers.

#include <cstddef>
#include <cstdint>

namespace platform::jack {

struct ClientHandle; // jack_client_t
struct PortHandle;   // jack_port_t

using Frames = uint32_t; // jack_nframes_t
using TimeUs = uint64_t; // jack_time_t
using PortId = uint32_t; // jack_port_id_t

// Options and flags as the library numbers them.
constexpr int kNoStartServer = 0x01;
constexpr unsigned long kPortIsInput = 0x1;
constexpr unsigned long kPortIsOutput = 0x2;
constexpr unsigned long kPortIsPhysical = 0x4;
constexpr const char* kAudioPortType = "32 bit float mono audio";
constexpr const char* kMidiPortType = "8 bit raw midi";
// Results of the timebase request and the transport query.
constexpr int kTimebaseTaken = 16; // EBUSY: another client is timebase master
constexpr int kTransportStopped = 0;
constexpr int kTransportRolling = 1;
constexpr uint32_t kPositionBarBeatTick = 0x10;

// Room for one jack_position_t (packed, 136 bytes).
constexpr size_t kPositionBytes = 136;
struct PositionRecord {
    unsigned char bytes[kPositionBytes];
};

// The fields of the transport position the program uses.
struct TransportPosition {
    uint32_t frame = 0;
    uint32_t frameRate = 0;
    uint32_t valid = 0;
    int32_t bar = 0;
    int32_t beat = 0;
    int32_t tick = 0;
    float beatsPerBar = 0.0f;
    float beatType = 0.0f;
    double ticksPerBeat = 0.0;
    double beatsPerMinute = 0.0;
};

TransportPosition readPosition(const PositionRecord& record);
// Writes bar, beat, tick, the meter, the tempo and the validity bits; the
// other fields stay as they are.
void writeBarBeatTick(PositionRecord& record, const TransportPosition& position);

// One event of a MIDI port buffer (jack_midi_event_t).
struct MidiEvent {
    Frames time;
    size_t size;
    unsigned char* buffer;
};

using ProcessCallback = int (*)(Frames frames, void* arg);
using ShutdownCallback = void (*)(void* arg);
using PortRegistrationCallback = void (*)(PortId port, int registered, void* arg);
using PortConnectCallback = void (*)(PortId a, PortId b, int connected, void* arg);
using ClientRegistrationCallback = void (*)(const char* name, int registered, void* arg);
using XrunCallback = int (*)(void* arg);
using TimebaseCallback = void (*)(int state, Frames frames, PositionRecord* position, int newPosition, void* arg);
using MessageFunction = void (*)(const char* text);

struct Api {
    // What a driver must have: all of these bind or none is used.
    ClientHandle* (*clientOpen)(const char* name, int options, int* status, ...) = nullptr;
    int (*clientClose)(ClientHandle*) = nullptr;
    int (*setProcessCallback)(ClientHandle*, ProcessCallback, void*) = nullptr;
    int (*setSampleRateCallback)(ClientHandle*, ProcessCallback, void*) = nullptr;
    void (*onShutdown)(ClientHandle*, ShutdownCallback, void*) = nullptr;
    int (*activate)(ClientHandle*) = nullptr;
    int (*deactivate)(ClientHandle*) = nullptr;
    PortHandle* (*portRegister)(ClientHandle*, const char* name, const char* type, unsigned long flags,
                                unsigned long bufferSize) = nullptr;
    int (*portUnregister)(ClientHandle*, PortHandle*) = nullptr;
    void* (*portGetBuffer)(PortHandle*, Frames) = nullptr;
    const char** (*portGetConnections)(const PortHandle*) = nullptr;
    Frames (*getSampleRate)(ClientHandle*) = nullptr;
    Frames (*getBufferSize)(ClientHandle*) = nullptr;
    Frames (*portGetTotalLatency)(ClientHandle*, PortHandle*) = nullptr;
    int (*getCycleTimes)(const ClientHandle*, Frames* currentFrames, TimeUs* currentUsecs, TimeUs* nextUsecs,
                         float* periodUsecs) = nullptr;
    int (*transportQuery)(const ClientHandle*, PositionRecord*) = nullptr;
    void (*transportStart)(ClientHandle*) = nullptr;
    void (*transportStop)(ClientHandle*) = nullptr;
    int (*setTimebaseCallback)(ClientHandle*, int conditional, TimebaseCallback, void*) = nullptr;
    int (*releaseTimebase)(ClientHandle*) = nullptr;

    // What the program's one client needs on Linux beside them: size
    // changes, the port list and its changes, connections, MIDI buffers.
    int (*setBufferSizeCallback)(ClientHandle*, ProcessCallback, void*) = nullptr;
    int (*setXrunCallback)(ClientHandle*, XrunCallback, void*) = nullptr;
    int (*setPortRegistrationCallback)(ClientHandle*, PortRegistrationCallback, void*) = nullptr;
    void (*setErrorFunction)(MessageFunction) = nullptr;
    void (*setInfoFunction)(MessageFunction) = nullptr;
    char* (*getClientName)(ClientHandle*) = nullptr;
    const char** (*getPorts)(ClientHandle*, const char* namePattern, const char* typePattern,
                             unsigned long flags) = nullptr;
    void (*free)(void*) = nullptr;
    const char* (*portName)(const PortHandle*) = nullptr;
    const char* (*portShortName)(const PortHandle*) = nullptr;
    int (*portFlags)(const PortHandle*) = nullptr;
    const char* (*portType)(const PortHandle*) = nullptr;
    PortHandle* (*portByName)(ClientHandle*, const char*) = nullptr;
    int (*portIsMine)(const ClientHandle*, const PortHandle*) = nullptr;
    int (*connect)(ClientHandle*, const char* source, const char* destination) = nullptr;
    int (*disconnect)(ClientHandle*, const char* source, const char* destination) = nullptr;
    uint32_t (*midiGetEventCount)(void* buffer) = nullptr;
    int (*midiEventGet)(MidiEvent* event, void* buffer, uint32_t index) = nullptr;
    void (*midiClearBuffer)(void* buffer) = nullptr;
    int (*midiEventWrite)(void* buffer, Frames time, const unsigned char* data, size_t size) = nullptr;
    size_t (*midiMaxEventSize)(void* buffer) = nullptr;
    // The server's clock now (it need not be the host clock).
    TimeUs (*getTime)() = nullptr;

    // Null where the library lacks it (older servers): a port then keeps
    // the name it was registered with.
    int (*portRename)(ClientHandle*, PortHandle*, const char* name) = nullptr;
};

// The library's file name on this system.
constexpr const char* kLibraryName = "libjack.so.0";

// Fills every entry from `library`; false, with the table cleared, when any
// function a driver must have is missing.
bool bindApi(void* library, Api& api);

} // namespace platform::jack
