// The computer-keyboard note map: two rows of keys as a piano keyboard,
// looked up by the key's position on a US keyboard so that every layout
// plays the same physical keys.

#include "app/BApp.h"

#include "ab/MidiEvent.h"
#include "abframework/InterfaceHAF.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <optional>

namespace {

constexpr int32_t kComputerKeyGap = -1;
constexpr uint32_t kComputerKeyVelocity = 80;
constexpr int32_t kComputerKeyPort = 0;

// Semitones above the base note; kComputerKeyGap for the keys between the
// black keys of the two rows, nothing for keys outside the map.
std::optional<int32_t> ComputerKeyOffset(int32_t position)
{
    switch (position) {
    case 'Z': return 0;
    case 'S': return 1;
    case 'X': return 2;
    case 'D': return 3;
    case 'C': return 4;
    case 'V': return 5;
    case 'G': return 6;
    case 'B': return 7;
    case 'H': return 8;
    case 'N': return 9;
    case 'J': return 10;
    case 'M': return 11;
    case ',':
    case 'Q': return 12;
    case 'L':
    case '2': return 13;
    case '.':
    case 'W': return 14;
    case ';':
    case '3': return 15;
    case '/':
    case 'E': return 16;
    case 'R': return 17;
    case '5': return 18;
    case 'T': return 19;
    case '6': return 20;
    case 'Y': return 21;
    case '7': return 22;
    case 'U': return 23;
    case 'I': return 24;
    case '9': return 25;
    case 'O': return 26;
    case '0': return 27;
    case 'P': return 28;
    case '[': return 29;
    case '=': return 30;
    case ']': return 31;
    case '1':
    case '4':
    case '8':
    case 'A':
    case 'F':
    case 'K': return kComputerKeyGap;
    default: return std::nullopt;
    }
}

// Ctrl alone takes the key out of the map.
std::optional<int32_t> ComputerKeyBase(uint32_t key)
{
    const bool shift = (key & OV::UIA::kKeyShift) != 0;
    if ((key & OV::UIA::kKeyCtrl) == 0)
        return shift ? 72 : 48;
    if (shift)
        return 24;
    return std::nullopt;
}

} // namespace

bool BApp::PlayComputerKey(OV::AB::InterfaceHAF* audio, const OV::UIA::KeyRecord& key, int32_t direction)
{
    if (audio == nullptr)
        return false;
    const std::optional<int32_t> offset = ComputerKeyOffset(key.position);
    if (!offset)
        return false;
    const std::optional<int32_t> base = ComputerKeyBase(key.key);
    if (!base)
        return false;
    // A held key repeats its presses; the note sounds once.
    if (*offset == kComputerKeyGap || direction < 0)
        return true;
    OV::AB::MidiEvent event;
    event.size = 40;
    event.kind = OV::AB::MidiEvent::kShortMessage;
    event.frameOffset = 0;
    // The engine plays no event without a port: the notes come on the
    // program's default MIDI port, as a device's there would.
    event.port = kComputerKeyPort;
    // A note-on of velocity 0 ends the note.
    const uint32_t note = uint32_t(*base + *offset) % 128;
    const uint32_t velocity = direction > 0 ? kComputerKeyVelocity : 0;
    event.message = 0x20u << 24 | 0x90u << 16 | note << 8 | velocity;
    audio->midiEventReceived(nullptr, &event);
    return true;
}
