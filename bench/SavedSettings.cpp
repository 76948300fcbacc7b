// Saves the program's settings for bench/jack-polyphony as a musician with a
// keyboard on each MIDI port keeps them: instruments loaded into a new slot
// listen to every MIDI channel of every port (--omni), and each Jack sender
// port given is a MIDI input on the program's MIDI port named, opened there
// when the program starts or when the port appears. The settings of
// $TESSARO_CONFIG_HOME, else $XDG_CONFIG_HOME, are written; the MIDI inputs
// saved before are replaced, everything else stays.
//
// usage: saved_settings [--omni] [CLIENT:PORT=A|B|C|D ...]

#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kProgramKey = "Software\\Orvelle\\Tessaro Application";
// What the program's MIDI driver calls a sender it lists.
constexpr const char* kInputIdPrefix = "WinMidi Input ";
constexpr uint32_t kInputType = 0;
// "midiChannelAssignment": 0 the first channel no slot uses, 1 omni.
constexpr uint32_t kOmni = 1;

std::string deviceValue(int index, const char* field)
{
    return "AB2 MidiDevice" + std::to_string(index) + " " + field;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool omni = first < argc && std::strcmp(argv[first], "--omni") == 0;
    first += omni ? 1 : 0;
    if (first == argc && !omni) {
        std::fprintf(stderr, "usage: saved_settings [--omni] [CLIENT:PORT=A|B|C|D ...]\n");
        return 2;
    }
    const std::string path = platform::SettingsStore::userStorePath();
    platform::SettingsStore store(path);
    const platform::SettingsStore::LoadState state = store.load();
    if (state != platform::SettingsStore::LoadState::kLoaded && state != platform::SettingsStore::LoadState::kMissing) {
        std::fprintf(stderr, "saved_settings: cannot read %s\n", path.c_str());
        return 1;
    }
    if (omni)
        store.set(kProgramKey, "midiChannelAssignment", platform::SettingsValue::uint32(kOmni));
    int index = 0;
    for (int i = first; i < argc; ++i, ++index) {
        const std::string input = argv[i];
        const size_t equals = input.rfind('=');
        const bool named = equals != std::string::npos && input.find(':') < equals;
        if (!named || equals + 2 != input.size() || input[equals + 1] < 'A' || input[equals + 1] > 'D') {
            std::fprintf(stderr, "saved_settings: not CLIENT:PORT=A|B|C|D: %s\n", input.c_str());
            return 2;
        }
        const std::string sender = input.substr(0, equals);
        store.set(kProgramKey, deviceValue(index, "Name"), platform::SettingsValue::text(sender));
        store.set(kProgramKey, deviceValue(index, "UID"), platform::SettingsValue::text(kInputIdPrefix + sender));
        store.set(kProgramKey, deviceValue(index, "PortID"), platform::SettingsValue::uint32(input[equals + 1] - 'A'));
        store.set(kProgramKey, deviceValue(index, "Type"), platform::SettingsValue::uint32(kInputType));
    }
    // The program reads the list up to the first index without a name.
    if (first < argc)
        store.erase(kProgramKey, deviceValue(index, "Name"));
    if (!store.save()) {
        std::fprintf(stderr, "saved_settings: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
