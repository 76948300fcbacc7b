#include "engine/core/EngineMessageBoxes.h"

#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <atomic>

namespace engine_message_boxes {

constexpr const char* kConfirmPermanentChanges = "Please confirm the following dialog to make changes permanent";

std::atomic<bool> permanentChangesConfirmed{false};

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
