#include "engine/core/EngineMessageBoxes.h"

#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <atomic>

namespace engine_message_boxes {

constexpr const char* kConfirmPermanentChanges = "Please confirm the following dialog to make changes permanent";

constexpr const char* kLowMemoryWarning =
    "BACKGROUND LOADING WARNING:\n\nYour memory is getting low.\nPlease use the purge function to free some "
    "resources.\nTessaro will progressively cache only the required\nsamples for playback and offline bounce.\n\n";

std::atomic<bool> permanentChangesConfirmed{false};
std::atomic<int32_t> lowMemoryWarnings{0};

} // namespace engine_message_boxes

void ShowMessageText(std::string text)
{
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconNone,
                           nullptr);
}

bool ConfirmPermanentChanges()
{
    if (engine_message_boxes::permanentChangesConfirmed.load())
        return true;
    const int32_t answer = BMessage::ShowMessageBox("", engine_message_boxes::kConfirmPermanentChanges,
                                                    OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                                    OV::GP::kNoDefaultButton);
    if (answer != OV::GP::kButtonOK)
        return false;
    engine_message_boxes::permanentChangesConfirmed.store(true);
    return true;
}

void ShowLowMemoryWarning()
{
    engine_message_boxes::lowMemoryWarnings.fetch_add(1);
    BMessage::ShowMessageBox("", engine_message_boxes::kLowMemoryWarning, OV::GP::kIconError, OV::GP::kButtonsOK,
                             OV::GP::kButtonOK);
}

int32_t GetLowMemoryWarningCount() { return engine_message_boxes::lowMemoryWarnings.load(); }
