#include "formats/files/PermanentChanges.h"

#include "gp/MessageBox.h"

#include <atomic>
#include <string_view>

namespace permanent_changes {

constexpr std::string_view kQuestion = "Please confirm the following dialog to make changes permanent";

std::atomic<bool> confirmed{false};

} // namespace permanent_changes

bool ConfirmPermanentChanges()
{
    if (permanent_changes::confirmed.load())
        return true;
    // The message-box library hands the question to the interface's own box
    // service while that runs, so a worker may ask too.
    const int32_t answer =
        OV::GP::showMessageBox(permanent_changes::kQuestion.data(), permanent_changes::kQuestion.size(),
                               OV::GP::kButtonsOKCancel, OV::GP::kNoDefaultButton, OV::GP::kIconWarning, nullptr);
    if (answer != OV::GP::kButtonOK)
        return false;
    permanent_changes::confirmed.store(true);
    return true;
}
