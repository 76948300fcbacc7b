/*
 * Lets the user give each token of a file name a meaning, then run or take back a mapping through
 * two callbacks. Choices go straight into BAppSettings and the controls are set from there:
 * onControlEvent calls Choose or SetSampleRoot, and both end in Refresh. The form keeps no copy of
 * the choices, so closing the dialog does not revert them. The outer dialog owns the form, loads
 * it from the resources and acts on the Close button alone.
 */
#include "tessaroui/dialogs/AutoMappingDialog.h"

#include "formats/files/BAppSettings.h"
#include "gp/TextEncoding.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <utility>

namespace auto_mapping_dialog {

// Positions in the lists of AutoMappingChoiceTexts, which are also the numbers kept in the
// settings. If those lists are reordered, these must follow.
constexpr int32_t kSingleKey = 2;
constexpr int32_t kLowKey = 3;
constexpr int32_t kHighKey = 4;

// Whether another column's choice gives way to `taken`.
bool Excludes(int32_t taken, int32_t other)
{
    if (other == taken) return true;
    if (taken == kSingleKey) return other == kLowKey || other == kHighKey;
    return (taken == kLowKey || taken == kHighKey) && other == kSingleKey;
}

} // namespace auto_mapping_dialog

// The two lists differ in entry 1 only. An entry's position is its menu id and its stored number,
// so a new order would change what saved settings mean. Both lists are static, so the returned
// reference stays valid.
const std::array<const char*, 8>& AutoMappingChoiceTexts(bool sampleRoot)
{
    static const std::array<const char*, 8> made{"Ignore me",         "Make Root Key",   "Set to Single Key",
                                                 "Make Low Key",      "Make High key",   "Make Min Velocity",
                                                 "Make Max Velocity", "Make Group Name"};
    static const std::array<const char*, 8> sampled{"Ignore me",         "Using Sample Root", "Set to Single Key",
                                                    "Make Low Key",      "Make High key",     "Make Min Velocity",
                                                    "Make Max Velocity", "Make Group Name"};
    return sampleRoot ? sampled : made;
}

AutoMappingDialogForm::AutoMappingDialogForm(std::string templateName, std::vector<std::string> tokens,
                                             std::function<bool()> apply, std::function<bool()> undo)
    : templateName_(std::move(templateName))
    , tokens_(std::move(tokens))
    , apply_(std::move(apply))
    , undo_(std::move(undo))
{
    // File names need not be UTF-8; the labels show what they can of them.
    templateName_ = OV::GP::sanitizeUTF8(templateName_);
    for (std::string& token : tokens_) token = OV::GP::sanitizeUTF8(token);
}

// The menus are looked up first because fillMenus and Refresh reach them through menus_. Filling
// comes before Refresh, which sets each shown menu to its stored entry.
void AutoMappingDialogForm::initialize()
{
    OV::VUX::Form::initialize();
    for (int32_t c = 0; c < kColumns; ++c) {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kMenuIds[size_t(c)]));
        menus_[size_t(c)] = menu;
        // A column whose menu is missing or of another type stays null here, and the other methods
        // skip it.
        if (menu == nullptr) continue;
        menu->SetCaptionFollowsSelection(true);
        menu->addListener(this);
    }
    fillMenus();
    for (const int32_t id : {kCloseId, kApplyId, kUndoId, kSampleRootId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (auto* root = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kSampleRootId)))
        root->setState(BAppSettings::Get().useMetaRootKey ? 1 : 0);
    Refresh();
}

void AutoMappingDialogForm::release()
{
    // These pointers are not owned. They are dropped before the base releases the form, so a later
    // Refresh finds null instead of a stale menu.
    menus_.fill(nullptr);
    OV::VUX::Form::release();
}

// Rebuilds the entries with the choice number as item id. Both callers run Refresh afterwards, so
// the menus show their stored choices again.
void AutoMappingDialogForm::fillMenus()
{
    const auto& texts = AutoMappingChoiceTexts(BAppSettings::Get().useMetaRootKey);
    for (ButtonMenuControlWrapper* menu : menus_) {
        if (menu == nullptr) continue;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        for (int32_t choice = 0; choice < int32_t(texts.size()); ++choice) popup.addItem(texts[size_t(choice)], choice);
    }
}

void AutoMappingDialogForm::Refresh()
{
    if (auto* name = dynamic_cast<OV::VUX::LabelControl*>(findControl(kTemplateLabelId))) name->setText(templateName_);
    auto& choices = BAppSettings::Get().automapToken;
    for (int32_t c = 0; c < kColumns; ++c) {
        int32_t& choice = choices[size_t(c)];
        // `choice` refers to the setting itself, so a stored number outside 0 to 7 is corrected
        // there and not just on screen.
        if (choice < 0 || choice > 7) choice = 0;
        // With three tokens, columns 0 to 2 show and 3 to 5 are hidden. Tokens beyond the sixth
        // have no column.
        const bool shown = c < int32_t(tokens_.size());
        auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kTokenLabelIds[size_t(c)]));
        if (label != nullptr) {
            label->setVisible(shown);
            label->setEnabled(shown);
            if (shown) label->setText(tokens_[size_t(c)]);
        }
        ButtonMenuControlWrapper* menu = menus_[size_t(c)];
        if (menu == nullptr) continue;
        menu->setVisible(shown);
        menu->setEnabled(shown);
        if (shown) menu->SetValue(choice);
    }
}

// Stores the choice and sets conflicting columns to 0, as well as the other columns that have no
// token, whose old meaning would be out of sight. Example with three tokens holding 0, 2 and 4:
// choosing 3 in column 0 leaves 3, 0 and 4. Arguments out of range change nothing.
void AutoMappingDialogForm::Choose(int32_t column, int32_t choice)
{
    if (column < 0 || column >= kColumns || choice < 0 || choice > 7) return;
    auto& choices = BAppSettings::Get().automapToken;
    choices[size_t(column)] = choice;
    for (int32_t c = 0; c < kColumns; ++c)
        if (c != column && (c >= int32_t(tokens_.size()) || auto_mapping_dialog::Excludes(choice, choices[size_t(c)])))
            choices[size_t(c)] = 0;
    Refresh();
}

// The menus are refilled because the text of entry 1 depends on this setting.
void AutoMappingDialogForm::SetSampleRoot(bool on)
{
    BAppSettings::Get().useMetaRootKey = on;
    fillMenus();
    Refresh();
}

// Returns true for the controls handled here. Close gets false, as ending the dialog is the outer
// class's part.
bool AutoMappingDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t c = 0; c < kColumns; ++c)
        if (menus_[size_t(c)] != nullptr && controlId == kMenuIds[size_t(c)]) {
            Choose(c, menus_[size_t(c)]->GetValue());
            return true;
        }
    if (controlId == kSampleRootId) {
        const auto* root = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kSampleRootId));
        SetSampleRoot(root != nullptr && root->getState() != 0);
        return true;
    }
    if (controlId == kApplyId) {
        // Only a mapping that reports success is counted, so a failed Apply does not make Undo
        // available. The test for an empty callback matters because calling an empty std::function
        // throws.
        if (apply_ && apply_()) ++applied_;
        return true;
    }
    if (controlId == kUndoId) {
        // One step back, for the last mapping only: earlier ones were the
        // user's to keep.
        if (applied_ >= 1 && undo_) {
            // The count falls to zero, not by one: after three mappings the first Undo acts and
            // the second does nothing until Apply succeeds again.
            applied_ = 0;
            undo_();
        }
        return true;
    }
    return false;
}

AutoMappingDialog::AutoMappingDialog(OV::VUX::ResourceManager* resources, std::string templateName,
                                     std::vector<std::string> tokens, std::function<bool()> apply,
                                     std::function<bool()> undo)
    : Dialog(nullptr, nullptr, true)
    , form_(std::move(templateName), std::move(tokens), std::move(apply), std::move(undo))
{
    // Both need the resource manager before the form is loaded from its resource. If there is no
    // form manager or loading fails, IsReady stays false.
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, AutoMappingDialogForm::kFormId, true);
    if (!formLoaded_) return;
    if (OV::VUX::Control* close = form_.findControl(AutoMappingDialogForm::kCloseId)) close->addListener(this);
}

AutoMappingDialog::~AutoMappingDialog()
{
    // form_ is destroyed before the Dialog base, so it is taken out of the manager while it still
    // exists.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool AutoMappingDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId != AutoMappingDialogForm::kCloseId || code != OV::VUX::ControlNotice::kValueChanged) return false;
    endDialog();
    return true;
}
