#pragma once
// What the desktop sound server (PulseAudio, or PipeWire serving its
// protocol) lists, read through its client library on a connection that
// may not start a server: its sinks (render endpoints) and sources other
// than the sinks' monitors (capture endpoints), each with the card it
// belongs to, its own format and whether its port has something plugged in.

#include "platform/AudioEndpoints.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

// The sample types a stream to the server carries as they are.
enum class DesktopSampleType : uint8_t { Int16, Int24Packed, Int32, Float32 };

struct DesktopEndpointDetails {
    // The server's name of the sink or source.
    std::string serverName;
    // The card's description; a sink or source without a card is its own.
    std::string adapterName;
    std::string description;
    EndpointFlow flow = EndpointFlow::Render;
    uint32_t card = UINT32_MAX; // none
    uint16_t channels = 0;
    // Speaker positions as a wave-format channel mask, 0 where they do not map.
    uint32_t channelMask = 0;
    uint32_t rate = 0;
    // The nearest type the device buffers of the host take (the server
    // converts to the card's own).
    DesktopSampleType sampleType = DesktopSampleType::Int16;
    bool unplugged = false;
    bool isDefault = false;

    // Unique in the list: the direction and the server's name.
    std::string id() const;
};

// No server: an empty list and true; false when the server answered but its
// list could not be read.
bool readDesktopServerEndpoints(std::vector<DesktopEndpointDetails>& endpoints, bool* serverAnswered = nullptr);

// Whether a server socket is where the client library looks first (the
// address in PULSE_SERVER, else the user's runtime folder); true for an
// address of another kind, which only the library can try. It allocates
// nothing, so a watcher may ask it often while no server runs.
bool desktopServerSocketPresent();

} // namespace platform::audio
