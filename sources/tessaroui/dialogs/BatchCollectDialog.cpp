/*
 * Lets the user pick two folders and two either-or options for a batch collect. The form writes
 * each change into the caller's BatchCollectChoices and then sets all controls from it through
 * ShowSettings, so the struct is the single source of what is shown. The outer dialog loads the
 * form, listens to Start and Cancel and keeps the result. Choices are edited by reference, so
 * Cancel does not put old values back; the caller has to look at GetResult.
 */
#include "tessaroui/dialogs/BatchCollectDialog.h"

#include "gp/MessageBox.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kBatchCollectDescription =
    "Tessaro can copy the instruments (QZI,QZB,QZM) and samples contained in a source folder to a new destination "
    "directory and compress or decompress the samples during this procedure.\nYou might need to perform 'Batch "
    "resave' on the source folder first to make sure that there are no samples missing. ";

// Splits a path into its normalized parts by text alone, without touching the disk. "/a/b/" and
// "/a/x/../b" both give "/", "a", "b"; the empty part that a trailing slash leaves is dropped, as
// it would spoil the comparison.
std::vector<std::string> BatchCollectElements(const BPath& path)
{
    std::vector<std::string> elements;
    for (const auto& e : path.ToFileSystemPath().lexically_normal())
        if (!e.empty() && e != ".") elements.push_back(e.string());
    return elements;
}

} // namespace

// True when the folder's elements are the first elements of the path. "/music/kits" lies inside
// "/music", while "/music2" does not, which a plain text prefix would get wrong. An empty path on
// either side gives false.
bool BatchCollectDialogForm::IsInside(const BPath& path, const BPath& folder)
{
    if (path.IsEmpty() || folder.IsEmpty()) return false;
    const std::vector<std::string> a = BatchCollectElements(path);
    const std::vector<std::string> b = BatchCollectElements(folder);
    // The size test has to come before std::equal, which reads as many elements from `a` as `b`
    // has. A folder of "." has no elements left and would otherwise contain every path.
    return !b.empty() && b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

void BatchCollectDialogForm::initialize()
{
    Form::initialize();
    OV::VUX::TextEditControl* description = nullptr;
    if (getControlAs(description, kDescriptionId)) {
        description->setMultiLine(true);
        description->setWordWrap(true);
        description->setText(kBatchCollectDescription);
    }
    // Start and Cancel are missing from this list on purpose: the outer dialog listens to them.
    for (int32_t id : {kSourceId, kDestinationId, kChooseSourceId, kChooseDestinationId, kCompressedId,
                       kUncompressedId, kMirrorId, kCollectId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // A folder longer than its field shows its start and "...".
    for (int32_t id : {kSourceId, kDestinationId}) {
        OV::VUX::TextEditControl* field = nullptr;
        if (getControlAs(field, id)) field->setEllipsisText("...");
    }
    ShowSettings();
}

// Copies choices_ into the controls and changes nothing in it. Each radio pair is driven by one
// bool and its opposite, so exactly one of the two is set on. Missing controls are skipped.
void BatchCollectDialogForm::ShowSettings()
{
    const auto show = [&](int32_t id, const BPath& path) {
        OV::VUX::TextEditControl* field = nullptr;
        if (!getControlAs(field, id)) return;
        std::string text;
        if (!path.IsEmpty()) path.FormatPlain(text, BPath::kStyleNative);
        field->setText(path.IsEmpty() ? std::string(kNotSet) : text);
    };
    show(kSourceId, choices_.source);
    show(kDestinationId, choices_.destination);
    const auto set = [&](int32_t id, bool on) {
        OV::VUX::SwitchControl* radio = nullptr;
        if (getControlAs(radio, id)) radio->setState(on ? 1 : 0);
    };
    set(kCompressedId, choices_.compress);
    set(kUncompressedId, !choices_.compress);
    set(kMirrorId, choices_.mirror);
    set(kCollectId, !choices_.mirror);
}

bool BatchCollectDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // A radio chosen is on; choosing it again keeps it on.
    switch (controlId) {
    case kCompressedId: choices_.compress = true; break;
    case kUncompressedId: choices_.compress = false; break;
    case kMirrorId: choices_.mirror = true; break;
    case kCollectId: choices_.mirror = false; break;
    case kChooseSourceId:
        if (chooser_)
            if (const BPath chosen = chooser_("Source Folder:"); !chosen.IsEmpty()) choices_.source = chosen;
        break;
    case kChooseDestinationId:
        if (chooser_)
            if (const BPath chosen = chooser_("Destination Folder:"); !chosen.IsEmpty()) {
                choices_.destination = chosen;
                // The destination is emptied, not set back to the earlier one: with source
                // "/kits", picking "/kits/out" shows the message and then "< not set >". Picking
                // "/kits" itself is refused too.
                if (IsInside(choices_.destination, choices_.source)) {
                    OV::GP::showMessageBox(kSubpathMessage, std::strlen(kSubpathMessage), OV::GP::kButtonsOK,
                                           OV::GP::kButtonOK, OV::GP::kIconInformation, nullptr);
                    choices_.destination = BPath();
                }
            }
        break;
    // Changes in the two path fields end up here. Nothing is stored, and ShowSettings writes the
    // stored path back over the field.
    default: break;
    }
    ShowSettings();
    return true;
}

// `choices` is held by reference in the form, so it must outlive the dialog.
BatchCollectDialog::BatchCollectDialog(OV::VUX::ResourceManager* resources, BatchCollectChoices& choices,
                                       BatchCollectDialogForm::FolderChooser chooser)
    : Dialog(nullptr, nullptr, true)
    , form_(choices, std::move(chooser))
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, BatchCollectDialogForm::kFormId, true);
    for (int32_t id : {BatchCollectDialogForm::kStartId, BatchCollectDialogForm::kCancelId}) {
        OV::VUX::SwitchControl* button = nullptr;
        // formLoaded_ is tested first, so no button is looked up in a form that failed to load.
        if (formLoaded_ && form_.getControlAs(button, id)) button->addListener(this);
    }
}

BatchCollectDialog::~BatchCollectDialog()
{
    // The form is a member and dies before the Dialog base, so the manager must let go of it here.
    // It is removed only if it was added.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

// result_ starts as kCancel and becomes kStart through the Start button alone, so a dialog ended
// in another way counts as cancelled. The result is set before endDialog.
bool BatchCollectDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == BatchCollectDialogForm::kStartId)
        result_ = kStart;
    else if (controlId == BatchCollectDialogForm::kCancelId)
        result_ = kCancel;
    else
        return false;
    endDialog();
    return true;
}
