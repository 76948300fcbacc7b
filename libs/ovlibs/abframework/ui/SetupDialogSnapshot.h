#pragma once
// What the settings dialog found when it opened: the audio device with its
// rate and block size, and the MIDI devices that run, each on its port.
// Cancel goes back to it, and touches only what the user changed there, so
// that a device left alone keeps playing (and recording) undisturbed. UI thread.

#include "abframework/InterfaceHAF.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::AB {

class SetupDialogSnapshot {
public:
    static SetupDialogSnapshot take(InterfaceHAF& host);

    // Every part that differs from `host` now is set back.
    void restore(InterfaceHAF& host) const;

private:
    struct Audio {
        bool present = false;
        bool running = false;
        std::string driver;
        std::string device;
        uint32_t rate = 0;
        uint32_t frames = 0;
        bool operator==(const Audio&) const = default;
    };
    struct Midi {
        std::string name;
        std::string uniqueId;
        int32_t type = 0;
        int32_t port = -1;
        bool operator==(const Midi&) const = default;
    };

    static Audio audioOf(InterfaceHAF& host);
    static std::vector<Midi> midiOf(InterfaceHAF& host);
    void restoreAudio(InterfaceHAF& host) const;

    Audio audio_;
    std::vector<Midi> midi_;
};

} // namespace OV::AB
