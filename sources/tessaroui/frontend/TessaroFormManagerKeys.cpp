// The computer keyboard as a note keyboard while "useKBForMIDI" is on: the
// keys no control took play on the edited instrument. The notes a key started
// are remembered so that its release (or a focus loss) ends them where they
// were played. UI thread.

#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "uia/Application.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <optional>

namespace {

// Semitones above the base note of the keys of the map, by key code.
std::optional<int32_t> fmComputerKeyOffset(int32_t code)
{
    static constexpr int32_t kCodes[][2] = {
        {'Z', 0},  {'S', 1},  {'X', 2},  {'D', 3},  {'C', 4},  {'V', 5},  {'G', 6},  {'B', 7},  {'H', 8},
        {'N', 9},  {'J', 10}, {'M', 11}, {',', 12}, {'Q', 12}, {'L', 13}, {'2', 13}, {'.', 14}, {'W', 14},
        {';', 15}, {'3', 15}, {'/', 16}, {'E', 16}, {'R', 17}, {'5', 18}, {'T', 19}, {'6', 20}, {'Y', 21},
        {'7', 22}, {'U', 23}, {'I', 24}, {'9', 25}, {'O', 26}, {'0', 27}, {'P', 28}, {'[', 29}, {'=', 30},
        {']', 31}};
    for (const auto& [key, offset] : kCodes)
        if (key == code) return offset;
    return std::nullopt;
}

} // namespace

bool TessaroFormManager::PlayComputerKey(const OV::UIA::KeyRecord& key, bool down)
{
    if (down) {
        computerKeyShift_ = (key.key & OV::UIA::kKeyShift) != 0;
        computerKeyCtrl_ = (key.key & OV::UIA::kKeyCtrl) != 0;
    }
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return false;
    const std::optional<int32_t> offset = fmComputerKeyOffset(key.position);
    if (!offset) return true;
    const size_t index = size_t(*offset);
    const bool ctrlAlone = computerKeyCtrl_ && !computerKeyShift_;
    if (!down) {
        // A note that sounds ends whatever modifiers came meanwhile.
        const int32_t note = computerKeyNotes_[index];
        if (note < 0) return !ctrlAlone;
        engine->QueueUiMidiEvent(computerKeyTargets_[index], note, 0, false, -1);
        computerKeyNotes_[index] = -1;
        return true;
    }
    if (ctrlAlone) return false;
    const int32_t target = CurrentInstrument();
    if (target < 0) return false;
    const int32_t base = computerKeyCtrl_ ? 12 : computerKeyShift_ ? 60 : 36;
    // A second press of a held key (another base) ends its first note.
    if (computerKeyNotes_[index] >= 0)
        engine->QueueUiMidiEvent(computerKeyTargets_[index], computerKeyNotes_[index], 0, false, -1);
    computerKeyNotes_[index] = base + *offset;
    computerKeyTargets_[index] = target;
    // The setting has no limits of its own; 0 would end the note it starts.
    const int32_t velocity = std::clamp(BAppSettings::Get().kbForMIDIVelo, 1, 127);
    engine->QueueUiMidiEvent(target, base + *offset, velocity, false, -1);
    return true;
}

void TessaroFormManager::EndComputerKeyNotes()
{
    BEngineOperations* engine = GetEngine();
    for (size_t i = 0; i < computerKeyNotes_.size(); ++i) {
        if (computerKeyNotes_[i] >= 0 && engine != nullptr)
            engine->QueueUiMidiEvent(computerKeyTargets_[i], computerKeyNotes_[i], 0, false, -1);
        computerKeyNotes_[i] = -1;
    }
}

bool TessaroFormManager::HandleComputerKeyEvent(int32_t code, void* record)
{
    namespace E = OV::UIA::WindowEvent;
    if ((code != E::kKeyDown && code != E::kKeyUp) || record == nullptr) return false;
    if (getKeyboardControl() != nullptr || OV::UIA::isTextEntryActive() || !BAppSettings::Get().useKBForMIDI)
        return false;
    const auto& key = *static_cast<const OV::UIA::KeyRecord*>(record);
    // The menu bar's shortcuts (Ctrl+Shift+S) stay theirs.
    const OV::UIA::Application* application = OV::UIA::Application::instance();
    if (code == E::kKeyDown && application != nullptr && application->lookupAccelerator(key.key) > 0) return false;
    if (code == E::kKeyUp) return PlayComputerKey(key, false);
    // A held key's repeats play nothing more.
    if (key.firstPress == 0) return true;
    return PlayComputerKey(key, true);
}
