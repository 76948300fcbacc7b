/*
 * Puts up message boxes with a single OK button, one for a given text and one for the fixed
 * low-memory warning, whose requests are counted in an atomic.
 */
#include "engine/core/EngineMessageBoxes.h"

#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <atomic>

namespace engine_message_boxes {

constexpr const char* kLowMemoryWarning =
    "BACKGROUND LOADING WARNING:\n\nYour memory is getting low.\nPlease use the purge function to free some "
    "resources.\nTessaro will progressively cache only the required\nsamples for playback and offline bounce.\n\n";

std::atomic<int32_t> lowMemoryWarnings{0};

} // namespace engine_message_boxes

void ShowMessageText(std::string text)
{
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconNone,
                           nullptr);
}

void ShowLowMemoryWarning()
{
    // Counted before the box is requested, so a reader on another thread can see the new count
    // while the box is still open.
    engine_message_boxes::lowMemoryWarnings.fetch_add(1);
    BMessage::ShowMessageBox("", engine_message_boxes::kLowMemoryWarning, OV::GP::kIconError, OV::GP::kButtonsOK,
                             OV::GP::kButtonOK);
}

int32_t GetLowMemoryWarningCount() { return engine_message_boxes::lowMemoryWarnings.load(); }
