/*
 * Turns a typed name into a snapshot path and lets the user confirm it in a modal dialog. The
 * form's initialize finds the folder and fills in the proposed name, and later text changes run
 * CheckName again to set the buttons and the message. The form listens for text changes, the
 * dialog for Enter and the buttons; they share folder_ and nameCollisionSeen_, which live in the
 * dialog. The path is worked out anew whenever it is needed, so it must be read before the dialog
 * is destroyed.
 */
#include "tessaroui/dialogs/SnapshotSaveDialog.h"

#include "engine/patch/BSnapshot.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

namespace {

void snapshotSaveShow(OV::VUX::Control* control, bool shown, bool enabled)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    // A hidden control is a disabled one too.
    control->setEnabled(shown && enabled);
}

void snapshotSaveSetText(OV::VUX::Control* control, const std::string& text)
{
    if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(control))
        edit->setText(text);
    else if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(control))
        label->setText(text);
}

} // namespace

BPath SnapshotFileFor(const BPath& folder, const std::string& typed)
{
    if (folder.IsEmpty()) return BPath();
    BPath name(typed.c_str(), false);
    name.SanitizeFileName(true);
    const std::string plain = name.GetElementCount() == 1 ? name.GetBaseName() : std::string();
    // A name such as "..." comes out of the cleaning as "___" and is refused here, as is one that
    // is not a single path element.
    if (plain.empty() || plain.find_first_not_of('_') == std::string::npos) return BPath();
    BPath file = folder;
    BPath leaf(plain.c_str(), false);
    if (!leaf.AddExtension("qzsn") || !file.Append(leaf)) return BPath();
    return file;
}

void SnapshotSaveDialogForm::initialize()
{
    // Stops a second call from registering the form on the name field again and putting the
    // proposed name back over typed text.
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    if (OV::VUX::Control* name = findControl(kNameId)) name->addListener(this);
    if (dialog_.snapshot_ == nullptr) return;
    // A packed library's instrument saves into the library's own folder.
    BPath folder;
    // Without a folder the form keeps its resource texts and checks nothing.
    if (!dialog_.snapshot_->GetSnapshotFolder(folder)) return;
    if (!folder.Exists()) folder.CreateFolders(false);
    // folder_ is set only for a folder that exists by now; while it stays empty, SnapshotFileFor
    // gives no path and nothing can be confirmed as a save.
    if (!folder.Exists()) return;
    dialog_.folder_ = folder;
    snapshotSaveSetText(findControl(kNameId), dialog_.snapshot_->GetName());
    CheckName(dialog_.snapshot_->GetName());
}

void SnapshotSaveDialogForm::CheckName(const std::string& name)
{
    const BPath file = SnapshotFileFor(dialog_.folder_, name);
    const bool empty = file.IsEmpty();
    const bool exists = !empty && file.Exists();
    // Stays set for the rest of the dialog. With "Pad" on disk, typing "Pad" enables Overwrite and
    // disables Save; going on to a free "Pad 2" leaves Overwrite visible but disabled and enables
    // Save with the caption "Save as".
    if (exists) dialog_.nameCollisionSeen_ = true;
    const bool collided = dialog_.nameCollisionSeen_;
    snapshotSaveShow(findControl(kOverwriteId), collided, exists);
    auto* save = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kSaveId));
    if (save != nullptr) {
        save->setEnabled(!empty && !exists);
        // An existing name leaves the caption as it was.
        if (!exists) save->setText(collided ? "Save as" : "Save");
    }
    snapshotSaveSetText(findControl(kMessageId),
                        exists ? "A file with the name '" + name + "' already exists." : std::string(kAskText));
    invalidateAll();
}

bool SnapshotSaveDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId != kNameId || code != OV::VUX::TextEditControl::kTextChanged) return false;
    CheckName(dialog_.GetName());
    return true;
}

SnapshotSaveDialog::SnapshotSaveDialog(OV::VUX::ResourceManager* resources, BSnapshot* snapshot)
    : Dialog(nullptr, nullptr, true)
    , snapshot_(snapshot)
    , form_(*this)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, SnapshotSaveDialogForm::kFormId, true);
    if (!formLoaded_) return;
    // The name field has two listeners: the form, for text changes, and the dialog, for the end of
    // an edit.
    for (const int32_t id : {SnapshotSaveDialogForm::kNameId, SnapshotSaveDialogForm::kSaveId,
                             SnapshotSaveDialogForm::kOverwriteId, SnapshotSaveDialogForm::kCancelId})
        if (OV::VUX::Control* control = form_.findControl(id)) control->addListener(this);
}

SnapshotSaveDialog::~SnapshotSaveDialog()
{
    // form_ is a member, so the manager must let go of it before the members are destroyed.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

std::string SnapshotSaveDialog::GetName() const
{
    const auto* name = dynamic_cast<const OV::VUX::TextEditControl*>(form_.findControl(SnapshotSaveDialogForm::kNameId));
    return name != nullptr ? name->getText() : std::string();
}

void SnapshotSaveDialog::End(int32_t result)
{
    result_ = result;
    endDialog();
}

bool SnapshotSaveDialog::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case SnapshotSaveDialogForm::kNameId: {
        // Only Enter confirms: the field also ends its editing when a button is pressed.
        const auto* commit = static_cast<const OV::VUX::TextEditCommitRecord*>(data);
        if (commit == nullptr || commit->trigger.code != OV::UIA::WindowEvent::kKeyDown) return false;
        // An empty name is no choice: the dialog stays.
        if (GetFile().IsEmpty()) return true;
        // Existence is looked up again here, so Enter on a name already on disk gives kOverwrite
        // with no further question.
        End(GetFile().Exists() ? kOverwrite : kSaveAs);
        return true;
    }
    case SnapshotSaveDialogForm::kOverwriteId: End(kOverwrite); return true;
    case SnapshotSaveDialogForm::kSaveId: End(kSaveAs); return true;
    case SnapshotSaveDialogForm::kCancelId: End(kCancel); return true;
    default: return false;
    }
}

SnapshotSaveChoice ShowSnapshotSaveDialog(OV::VUX::ResourceManager* resources, BSnapshot& snapshot)
{
    SnapshotSaveChoice choice;
    SnapshotSaveDialog dialog(resources, &snapshot);
    if (!dialog.IsReady()) return choice;
    OV::UIA::WindowProperties properties;
    properties.setTitle(SnapshotSaveDialog::kTitle);
    RunDialogModalCounted(dialog, properties);
    const int32_t result = dialog.GetResult();
    if (result != SnapshotSaveDialog::kOverwrite && result != SnapshotSaveDialog::kSaveAs) return choice;
    choice.file = dialog.GetFile();
    // A confirmation without a path keeps the default kCancel, so a caller that sees kOverwrite or
    // kSaveAs has a file to write to.
    if (!choice.file.IsEmpty()) choice.result = result;
    return choice;
}
