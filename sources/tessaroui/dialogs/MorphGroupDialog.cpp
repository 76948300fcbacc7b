#include "tessaroui/dialogs/MorphGroupDialog.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/OptionalAnsiString.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/RangeControl.h"
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"
#include "uia/BMessage.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morph_group_dialog {

// The longest leading decimal number ("1.5x" -> 1.5, "x" -> 0).
float LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    size_t end = i;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    bool digits = false;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) { ++end; digits = true; }
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) { ++end; digits = true; }
    }
    return digits ? std::strtof(text.substr(i, end - i).c_str(), nullptr) : 0.0f;
}

std::string Formatted(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace morph_group_dialog

void MorphGroupDialogForm::initialize()
{
    using namespace morph_group_dialog;
    OV::VUX::Form::initialize();
    if (auto* shift = dynamic_cast<BasicValueEdit*>(findControl(kRootKeyShiftId));
        shift != nullptr && shift->subForm != nullptr && shift->subForm->valueEdit != nullptr) {
        shift->SetRange("", kMinShift, kMaxShift, 1);
        shift->subForm->valueEdit->setValue(
            OV::VUX::AlphaNumericalValue::fromInt(std::clamp(given_.rootKeyShift, kMinShift, kMaxShift)), false, 0,
            nullptr, true);
    }
    if (auto* tonal = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTonalId))) {
        tonal->setState(given_.tonal ? 1 : 0);
        tonal->addListener(this);
    }
    UpdateTonalControls();
    if (auto* smoothing = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kSmoothingId)))
        smoothing->setText(Formatted("%.2f", given_.smoothing));
    if (auto* zones = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kZoneCountId))) {
        zones->setText(std::to_string(given_.zoneCount));
        zones->setEnabled(false);
    }
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId)); name != nullptr && !given_.name.empty()) {
        name->setText(given_.name);
        name->setEnabled(false);
    }
    if (auto* range = dynamic_cast<RangeControl*>(findControl(kRangeId))) {
        if (range->start != given_.rangeStart || range->end != given_.rangeEnd) range->invalidate(OV::VUX::Control::kAllDirty);
        range->start = given_.rangeStart;
        range->end = given_.rangeEnd;
    }
    FillOverview();
}

void MorphGroupDialogForm::FillOverview()
{
    auto* display = dynamic_cast<SimpleWaveFormDisplay*>(findControl(kWaveId));
    if (display == nullptr || engine_ == nullptr) return;
    const int32_t columns = std::max(display->getRect().width(), 0);
    // The whole sample from its start over the columns, every channel merged.
    if (columns == 0 ||
        engine_->PanelQueries().GetZoneWaveOverview(programIndex_, zoneIndex_, columns, display->columnValues) != 0)
        display->columnValues.assign(size_t(columns) * 2, 0.0f);
    display->invalidate(OV::VUX::Control::kAllDirty);
}

bool MorphGroupDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId != kTonalId || code != OV::VUX::ControlNotice::kValueChanged) return false;
    UpdateTonalControls();
    return true;
}

void MorphGroupDialogForm::UpdateTonalControls()
{
    const bool tonal = IsTonal();
    for (const int32_t id : {kRootKeyShiftId, kShiftLabelId, kShiftTextId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(tonal);
            control->setEnabled(tonal);
        }
}

void MorphGroupDialogForm::FocusName()
{
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId)); name != nullptr && name->isEnabled())
        name->startEditing();
}

float MorphGroupDialogForm::GetSmoothing() const
{
    const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(findControl(kSmoothingId));
    if (edit == nullptr) return 0.0f;
    return SmoothingFromText(edit->getText());
}

float MorphGroupDialogForm::SmoothingFromText(const std::string& text)
{
    return morph_group_dialog::LeadingNumber(OptionalAnsiString(text.c_str()).GetString());
}

bool MorphGroupDialogForm::IsTonal() const
{
    const auto* tonal = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kTonalId));
    return tonal != nullptr && tonal->getState() > 0;
}

int32_t MorphGroupDialogForm::GetRootKeyShift() const
{
    const auto* edit = dynamic_cast<const BasicValueEdit*>(findControl(kRootKeyShiftId));
    if (edit == nullptr || edit->subForm == nullptr) return given_.rootKeyShift;
    return std::clamp(int32_t(std::lround(edit->GetValue())), kMinShift, kMaxShift);
}

std::string MorphGroupDialogForm::GetName() const
{
    const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(findControl(kNameId));
    return edit != nullptr ? edit->getText() : given_.name;
}

void MorphGroupDialogForm::GetRange(float& start, float& end) const
{
    const auto* range = dynamic_cast<const RangeControl*>(findControl(kRangeId));
    start = range != nullptr ? range->start : given_.rangeStart;
    end = range != nullptr ? range->end : given_.rangeEnd;
}

MorphGroupDialog::MorphGroupDialog(OV::VUX::ResourceManager* resources, const MorphGroupSettings& settings,
                                   int32_t programIndex, int32_t zoneIndex, BEngineOperations* engine)
    : Dialog(nullptr, nullptr, true)
    , form_(engine, settings, programIndex, zoneIndex)
    , chosen_(settings)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, MorphGroupDialogForm::kFormId, true);
    for (const int32_t id : {kOkId, kCancelId})
        if (OV::VUX::Control* button = formLoaded_ ? form_.findControl(id) : nullptr) button->addListener(this);
}

MorphGroupDialog::~MorphGroupDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

std::string MorphGroupDialog::CheckSettings(const std::string& name, float smoothing)
{
    if (name.empty()) return "please supply a name for the new morph layer";
    if (!(smoothing > 0.0f) || smoothing >= 20.0f) return "smoothing must be between 0 and 20";
    return {};
}

bool MorphGroupDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || (controlId != kOkId && controlId != kCancelId)) return false;
    if (controlId == kCancelId) {
        result_ = kCancel;
        endDialog();
        return true;
    }
    form_.GetRange(chosen_.rangeStart, chosen_.rangeEnd);
    const std::string name = form_.GetName();
    const float smoothing = form_.GetSmoothing();
    if (const std::string refusal = CheckSettings(name, smoothing); !refusal.empty()) {
        BMessage::ShowMessageBox("", refusal, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return true;
    }
    chosen_.name = name;
    chosen_.smoothing = smoothing;
    chosen_.tonal = form_.IsTonal();
    chosen_.rootKeyShift = form_.GetRootKeyShift();
    result_ = kOk;
    endDialog();
    return true;
}
