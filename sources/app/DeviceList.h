#pragma once
// The devices as the interface reports them, for the command line: the
// devices a name stands for, and the lists the program prints.

#include <string>
#include <vector>

namespace OV::AB {
class InterfaceHAF;
class LockedMidiDevice;
}
namespace OV::HAF {
class AudioDevice;
}

inline constexpr const char* kNoMidiSystemNote =
    "no MIDI system was found (neither the ALSA sequencer nor a Jack server): no notes can reach the program";

inline constexpr const char* kJackRefusedNote =
    "the Jack server answers but did not take the program's client, however often asked (it may hold as many "
    "clients as it can)";

// The listed audio devices `name` stands for: the device with that key
// ("<driver> <device>", as the settings store it) or name, else every
// device of the driver of that name (stored, or as the list shows it), in
// list order; none when nothing is called so.
std::vector<OV::HAF::AudioDevice*> FindAudioDevices(OV::AB::InterfaceHAF& host, const std::string& name);
// The present MIDI outputs `name` stands for: by name ("client:port" for a
// port of another Jack client) or unique id, in list order.
std::vector<OV::AB::LockedMidiDevice*> FindMidiOutputs(OV::AB::InterfaceHAF& host, const std::string& name);
// One line per present MIDI output, or a line saying there is none.
std::string DescribeMidiOutputs(OV::AB::InterfaceHAF& host);
// One line per audio device (name, driver, key; the saved one marked), and
// a line for a Jack server that refused the program.
std::string DescribeAudioDevices(OV::AB::InterfaceHAF& host);
// The audio devices, then the MIDI devices (the saved ones marked, also
// those not present), as --list-devices prints them.
std::string ListDevices(OV::AB::InterfaceHAF& host);
// Whether a Jack server answered at the start but took no client of the program.
bool JackRefusedTheProgram(OV::AB::InterfaceHAF& host);
// Whether the MIDI system is there: a MIDI device is present (with it comes
// at least the program's own input).
bool HasMidiSystem(OV::AB::InterfaceHAF& host);
