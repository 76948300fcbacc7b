#pragma once
// A song played into a rack hosted as the application hosts it: the rack with
// the program's voice capacity and output width behind the host interface, a
// device rate set before the instrument file is loaded into the first free
// slot, and every buffer run through the host's buffer entry with the song's
// messages at their frames. The rack renders offline: a streamed sample's
// pages are read as its voices need them, so that a render does not depend on
// how fast it runs. A voice that fails to render fails the render.
// Calling thread (it stands in for the device's); needs the application's
// libraries started.

#include "formats/files/StandardMidiFile.h"

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct RackRenderRequest {
    std::filesystem::path instrument;
    std::vector<TimedMidiMessage> song;
    uint32_t loadRate = 44100; // device rate while the instrument loads
    uint32_t playRate = 44100; // device rate it plays at, set after the load
    uint32_t bufferFrames = 512;
    int32_t threads = 1;       // processing threads of the engine
    double tailSeconds = 1.0;  // rendered past the song's last message
    // The instrument listens on every channel, as with the "midiChannelAssignment"
    // setting at 1; else on channel 1, the first free one.
    bool allChannels = false;
};

// Each buffer's stereo output, interleaved (`count` samples), as it is
// rendered, so that a long render is never held whole; a sink that answers
// false ends the render.
using RenderSink = std::function<bool(const float* samples, size_t count)>;

// False with the reason in `error`.
bool RenderRack(const RackRenderRequest& request, const RenderSink& sink, std::string& error);
// The whole stereo output, interleaved.
bool RenderRack(const RackRenderRequest& request, std::vector<float>& frames, std::string& error);
