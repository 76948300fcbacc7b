/*
 * Shows where an instrument's snapshots are kept and lets the user change what the program stores
 * about them. Initialisation fills both folder texts and the switch from the page's BProgram; the
 * paths go through ShowTwoLines, which measures them and has SplitPath cut what is too wide.
 * Control events then write to the program or open the user folder. A missing program or control
 * is passed over.
 */
#include "tessaroui/dialogs/InstPropertyPageSnapshot.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ShowInFileBrowser.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace {

std::string snapshotPageText(const BPath& path)
{
    return path.IsEmpty() ? std::string() : path.ToString();
}

bool snapshotPageIsFolder(const BPath& path)
{
    return !path.IsEmpty() && path.Exists();
}

} // namespace

// Cuts by proportion instead of measuring each character: 100 characters of width 400 on a line of
// width 200 give 200 / 400 * 100 * 0.9 = 45 for the first line and 55 for the second. The tenth
// held back leaves room for a head wider than the average. A width of 0, as passed when there is
// no font, keeps the text whole.
std::pair<std::string, std::string> InstPropertyPageSnapshot::SplitPath(const std::string& text, int32_t textWidth,
                                                                        int32_t lineWidth)
{
    if (textWidth <= lineWidth || textWidth <= 0) return {text, std::string()};
    const size_t n = std::min(text.size(), size_t(double(lineWidth) / double(textWidth) * double(text.size()) * 0.9));
    return {text.substr(0, n), text.substr(n)};
}

void InstPropertyPageSnapshot::ShowTwoLines(const int32_t (&ids)[2], const std::string& text)
{
    auto* first = dynamic_cast<OV::VUX::LabelControl*>(findControl(ids[0]));
    auto* second = dynamic_cast<OV::VUX::LabelControl*>(findControl(ids[1]));
    // The split is measured against the first line's font and width, so without that line nothing
    // is shown. A missing second line just drops the rest.
    if (first == nullptr) return;
    const OV::VUX::Font* font = first->getFont();
    const auto [head, rest] =
        SplitPath(text, font != nullptr ? font->getTextWidth(text) : 0, first->getRect().width());
    first->setText(head);
    if (second != nullptr) second->setText(rest);
}

void InstPropertyPageSnapshot::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    for (const int32_t id : {kShowUserFolderId, kShowFactoryId, kResetId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    BProgram* program = GetProgram();
    const bool developer = BAppSettings::Get().SnapshotDeveloperMode;
    if (OV::VUX::Control* reset = findControl(kResetId)) {
        // Offered for a library's instrument in developer mode. This stands before the return
        // below so that the button is hidden and disabled without a program too.
        const bool shown = program != nullptr && program->libraryID != 0 && developer;
        reset->setVisible(shown);
        reset->setEnabled(shown);
    }
    if (program == nullptr) return;
    ShowFactoryFolder(false);
    const BPath user = program->GetSnapshot().GetUserFolder();
    ShowTwoLines(kUserLineIds, user.IsEmpty() ? std::string("<no user path>") : snapshotPageText(user));
    if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kShowFactoryId)))
        box->setState(program->factorySnapshots != 0 ? 1 : 0);
}

void InstPropertyPageSnapshot::ShowFactoryFolder(bool force)
{
    BProgram* program = GetProgram();
    if (program == nullptr) return;
    const BPath folder = program->GetSnapshot().GetFactoryFolder();
    const bool exists = snapshotPageIsFolder(folder);
    const std::string text = exists || force ? snapshotPageText(folder) : std::string("No factory snapshots available.");
    // Without developer mode a folder that does not exist ends in the fixed text below, so `force`
    // makes a difference only while that mode is on.
    if (BAppSettings::Get().SnapshotDeveloperMode || exists) {
        ShowTwoLines(kFactoryLineIds, text);
        return;
    }
    if (auto* line = dynamic_cast<OV::VUX::LabelControl*>(findControl(kFactoryLineIds[0])))
        line->setText("No factory snapshots available for unencoded instruments.");
    if (auto* line = dynamic_cast<OV::VUX::LabelControl*>(findControl(kFactoryLineIds[1]))) line->setText("");
}

void InstPropertyPageSnapshot::OpenUserFolder()
{
    BProgram* program = GetProgram();
    if (program == nullptr) return;
    const BPath folder = program->GetSnapshot().GetUserFolder();
    if (folder.IsEmpty()) return;
    if (!folder.Exists()) {
        const char* question = "There are no User snapshots saved yet. Do you want to create a path?";
        // Every answer but yes leaves the disk untouched, and no is the default button.
        if (OV::GP::showMessageBox(question, std::char_traits<char>::length(question), OV::GP::kButtonsYesNo,
                                   OV::GP::kButtonNo, OV::GP::kIconQuestion, nullptr) != OV::GP::kButtonYes)
            return;
        folder.CreateFolders(false);
    }
    // A folder that could not be made is not opened; nothing more is said.
    if (folder.Exists()) ShowInFileBrowser(folder);
}

bool InstPropertyPageSnapshot::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BProgram* program = GetProgram();
    if (program == nullptr) return false;
    switch (controlId) {
    case kShowFactoryId:
        if (auto* box = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kShowFactoryId)))
            program->factorySnapshots = box->getState() != 0 ? 1 : 0;
        return true;
    case kShowUserFolderId: OpenUserFolder(); return true;
    case kResetId:
        // The name is set first because ShowFactoryFolder asks the snapshot for its folder again.
        // Passing true lets the path appear even when that folder does not exist.
        program->snapshotFolderName = program->name;
        ShowFactoryFolder(true);
        return true;
    default: return false;
    }
}
