#include "tessaroui/editor/SETempoSync.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneSliceEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/ZoneSliceMapping.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/MidiDragFile.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/SliceSensOverlay.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/BMessage.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <cmath>
#include <string>
#include <system_error>

namespace {

using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;

constexpr int32_t kLengthEdits[] = {SETempoSync::kBarsEditId, SETempoSync::kBeatsEditId, SETempoSync::kTicksEditId};

constexpr const char* kGridOffText = "You need to enable the Wave Editor's grid function \nand set the slice markers "
                                     "before Tessaro can map \neach slice to its key and export the midi file.";
constexpr const char* kAdjustZonesText =
    "Insufficient key space!\n\nShould Tessaro automatically adjust existing zones?\nIf you choose 'Yes', please "
    "initiate 'Drag Midi to Host' again afterwards.";
constexpr const char* kNoRoomText =
    "Insufficient key space!\n\nPlease reduce the number of slices or \nmove the source zone to a higher key range.";
constexpr const char* kMappedText = "Slices have been mapped to keys";

std::string replaceFileQuestion(const std::string& file)
{
    return "The MIDI file \"" + file + "\" exists already.\n\nDo you want to replace it?";
}

int32_t editValue(const OV::VUX::Form& form, int32_t id)
{
    const auto* edit = dynamic_cast<const ValueEditControl*>(form.findControl(id));
    return edit != nullptr ? static_cast<int32_t>(std::lround(edit->value().getNumber())) : 0;
}

double fadeMs(const OV::VUX::Form& form)
{
    const auto* fade = dynamic_cast<const ValueEditControl*>(form.findControl(SETempoSync::kFadeEditId));
    return fade != nullptr ? fade->value().getNumber() : 0.0;
}

bool switchOn(const OV::VUX::Form& form, int32_t id)
{
    const auto* button = dynamic_cast<const OV::VUX::SwitchControl*>(form.findControl(id));
    return button != nullptr && button->getState() > 0;
}

void setSwitch(OV::VUX::Form& form, int32_t id, bool on, bool fonts)
{
    auto* button = dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(id));
    if (button == nullptr) return;
    button->setState(on ? 1 : 0);
    if (fonts) button->setFontId(on ? SETempoSync::kOnFont : SETempoSync::kOffFont);
    button->invalidate(0);
}

} // namespace

void SETempoSync::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    for (int32_t id : {kDuvuSwitchId, kBeatMachineSwitchId, kDragMidiId, kFindFreeKeysId})
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id))) button->addListener(this);
    for (int32_t id : {kBarsEditId, kBeatsEditId, kTicksEditId, kFadeEditId, kBaseKeyEditId})
        if (auto* edit = dynamic_cast<ValueEditControl*>(findControl(id))) edit->addListener(this);
    // It acts only on a click that started on it, which gives it the focus.
    if (OV::VUX::Control* drag = findControl(kDragMidiId)) drag->setCanFocus(true);
    const BAppSettings& settings = BAppSettings::Get();
    setSwitch(*this, kFindFreeKeysId, true, true);
    if (auto* fade = dynamic_cast<ValueEditControl*>(findControl(kFadeEditId)))
        fade->setValue(AlphaNumericalValue::fromDouble(settings.defMapFadeTime / kMapFadeSettingPerMs), false, 0,
                       nullptr, true);
    if (auto* key = dynamic_cast<ValueEditControl*>(findControl(kBaseKeyEditId))) {
        key->setValue(AlphaNumericalValue::fromInt(settings.defMapBaseKey), false, 0, nullptr, true);
        key->setEnabled(false);
    }
}

void SETempoSync::RefreshFromEngine()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (e == nullptr || p == nullptr || p->GetZone(p->selectedZoneIndex) == nullptr) return;
    const int32_t zoneIndex = p->selectedZoneIndex;
    int32_t mode = zone_sync::kNone;
    bool fixedTempo = false;
    {
        // No undo or load replaces the zone while it is read.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
        const BZone* zone = p->GetZone(zoneIndex);
        if (zone == nullptr) return;
        fixedTempo = zone->fileTempo > 0.0f;
        e->ZoneOperations().GetZoneLength(owner_->GetProgramIndex(), zoneIndex, bars_, beats_, ticks_);
        mode = GetZoneSyncMode(*e->GetOwnerEngine(), owner_->GetProgramIndex(), zoneIndex);
    }
    const int32_t values[] = {bars_, beats_, ticks_};
    for (size_t i = 0; i < std::size(kLengthEdits); ++i)
        if (auto* edit = dynamic_cast<ValueEditControl*>(findControl(kLengthEdits[i]))) {
            edit->setValue(AlphaNumericalValue::fromInt(values[i]), false, 0, nullptr, true);
            edit->setEnabled(!fixedTempo);
        }
    setSwitch(*this, kDuvuSwitchId, mode == zone_sync::kDuvuDuzavudEvu, true);
    setSwitch(*this, kBeatMachineSwitchId, mode == zone_sync::kBeatMachine, true);
    if (auto* key = findControl(kBaseKeyEditId)) key->setEnabled(!switchOn(*this, kFindFreeKeysId));
}

void SETempoSync::applyLength(int32_t controlId)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (e == nullptr || p == nullptr) return;
    int32_t bars = editValue(*this, kBarsEditId);
    int32_t beats = editValue(*this, kBeatsEditId);
    int32_t ticks = editValue(*this, kTicksEditId);
    if (bars == bars_ && beats == beats_ && ticks == ticks_) return;
    // A coarser part starts the finer ones afresh.
    if (controlId == kBarsEditId) beats = ticks = 0;
    if (controlId == kBeatsEditId) ticks = 0;
    e->ZoneOperations().SetZoneLength(owner_->GetProgramIndex(), p->selectedZoneIndex, bars, beats, ticks);
    owner_->RefreshFromEngine();
}

void SETempoSync::setSyncMode(int32_t mode)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (e == nullptr || p == nullptr) return;
    SetZoneSyncMode(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, mode);
    owner_->NotifyProgramChanged();
}

bool SETempoSync::findSliceKeys(std::vector<int16_t>& keys)
{
    BEngine& engine = *owner_->GetEngine()->GetOwnerEngine();
    const int32_t programIndex = owner_->GetProgramIndex();
    const int32_t zoneIndex = owner_->program()->selectedZoneIndex;
    const int32_t baseKey = editValue(*this, kBaseKeyEditId);
    const bool findFree = switchOn(*this, kFindFreeKeysId);
    uint8_t roomPossible = 0;
    AllocateSliceKeys(engine, programIndex, zoneIndex, baseKey, findFree, keys, false, &roomPossible);
    if (!keys.empty()) return true;
    if (roomPossible == 0) {
        BMessage::ShowMessageBox("", kNoRoomText, OV::GP::kIconWarning, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    if (BMessage::ShowMessageBox("", kAdjustZonesText, OV::GP::kIconWarning, OV::GP::kButtonsYesNo,
                                 OV::GP::kButtonYes) == OV::GP::kButtonYes) {
        AllocateSliceKeys(engine, programIndex, zoneIndex, baseKey, findFree, keys, true, &roomPossible);
        owner_->NotifyProgramChanged();
    }
    // As the question says: the slices follow on the next press.
    keys.clear();
    return false;
}

std::filesystem::path SETempoSync::DragMidiToHost()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (e == nullptr || p == nullptr) return {};
    const int32_t zoneIndex = p->selectedZoneIndex;
    bool gridOn = false;
    std::string sampleName;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
        const BZone* zone = p->GetZone(zoneIndex);
        if (zone == nullptr) return {};
        gridOn = zone->gridMode != BZone::kGridNone;
        if (zone->GetSample() != nullptr) sampleName = zone->GetSample()->path.GetBaseName();
    }
    if (!gridOn) {
        BMessage::ShowMessageBox("", kGridOffText, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return {};
    }
    const std::filesystem::path folder = midi_drag_file::Folder();
    if (folder.empty()) return {};
    // The sample's name is the instrument's: it may hold anything.
    const std::string name = midi_drag_file::FileNameOf(sampleName, "midi");
    const std::filesystem::path path = folder / (name + ".mid");
    // Every question comes before the edit, with nothing held: the audio
    // plays on while the user answers and while the drag runs.
    std::vector<int16_t> keys;
    if (!findSliceKeys(keys)) return {};
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        if (BMessage::ShowMessageBox("", replaceFileQuestion(name + ".mid"), OV::GP::kIconQuestion,
                                     OV::GP::kButtonsYesNo, OV::GP::kButtonNo) != OV::GP::kButtonYes)
            return {};
    }
    if (!midi_drag_file::WriteZoneSlices(*e, owner_->GetProgramIndex(), zoneIndex, path, name, keys)) return {};
    midi_drag_file::OfferForDrop(path);
    // The mapping holds the slot's edit lock itself, for its own edit only.
    if (MapSlicesToKeys(*e->GetOwnerEngine(), owner_->GetProgramIndex(), zoneIndex, float(fadeMs(*this)), keys) == 0)
        if (WaveFormForm* view = owner_->GetWaveView()) view->ShowStatusMessage(TranslateText(kMappedText));
    owner_->NotifyProgramChanged();
    return path;
}

bool SETempoSync::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kBarsEditId:
    case kBeatsEditId:
    case kTicksEditId: {
        const auto* notice = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
        if (notice == nullptr || notice->final != 0) applyLength(controlId);
        return true;
    }
    case kBaseKeyEditId: BAppSettings::Get().defMapBaseKey = editValue(*this, kBaseKeyEditId); return true;
    case kFadeEditId:
        BAppSettings::Get().defMapFadeTime = static_cast<int32_t>(std::lround(fadeMs(*this) * kMapFadeSettingPerMs));
        return true;
    case kDuvuSwitchId:
        setSyncMode(switchOn(*this, kDuvuSwitchId) ? zone_sync::kDuvuDuzavudEvu : zone_sync::kNone);
        return true;
    case kBeatMachineSwitchId:
        setSyncMode(switchOn(*this, kBeatMachineSwitchId) ? zone_sync::kBeatMachine : zone_sync::kNone);
        return true;
    case kFindFreeKeysId:
        // Lit while on, as the mode switches are.
        setSwitch(*this, kFindFreeKeysId, switchOn(*this, kFindFreeKeysId), true);
        if (auto* key = findControl(kBaseKeyEditId)) key->setEnabled(!switchOn(*this, kFindFreeKeysId));
        return true;
    case kDragMidiId: onDragMidiPressed(); return true;
    default: return false;
    }
}

void SETempoSync::onDragMidiPressed()
{
    OV::VUX::Control* button = findControl(kDragMidiId);
    if (button == nullptr || !button->isFocused()) return;
    // The drag takes the pointer from here; the press ends with it.
    if (button->hasCapture()) button->releaseMouse();
    DragMidiToHost();
}

void SETempoSync::UpdateSliceSensOverlay(SampleEditorModule& panel)
{
    auto* overlay = dynamic_cast<SliceSensOverlay*>(panel.findControl(kSliceSensOverlayId));
    if (overlay == nullptr) return;
    const BProgram* p = panel.program();
    const BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    const bool shown = zone != nullptr && zone->GetSample() != nullptr && zone->gridMode == BZone::kGridAuto;
    if (overlay->isVisible() != shown) {
        overlay->setVisible(shown);
        overlay->invalidate(OV::VUX::Control::kAllDirty);
    }
    if (!shown) return;
    if (const OV::VUX::Control* view = panel.findControl(kWaveViewId)) {
        const OV::GP::Rect r = view->getRect();
        overlay->setRect({r.left, r.top + kTimeScaleHeight, r.right, r.bottom});
    }
    overlay->SetMaxMargin(-1);
    overlay->SetValue(zone->slicerSens);
}

bool SETempoSync::OnSliceSensOverlay(SampleEditorModule& panel, const void* notice)
{
    const auto* overlay = dynamic_cast<const SliceSensOverlay*>(panel.findControl(kSliceSensOverlayId));
    BEngineOperations* e = panel.GetEngine();
    const BProgram* p = panel.program();
    if (overlay == nullptr || notice == nullptr || e == nullptr || p == nullptr) return false;
    const bool final = static_cast<const SliceSensOverlay::Notice*>(notice)->sourceCode ==
                       OV::UIA::WindowEvent::kMouseButton;
    e->ZoneOperations().SetZoneSliceSensitivity(panel.GetProgramIndex(), p->selectedZoneIndex, overlay->value,
                                                slice_grid_controls::MinSliceMs(), final);
    if (LoopEditSubForm* area = panel.GetTabArea()) slice_grid_controls::ShowSensitivity(*area, overlay->value);
    if (final) {
        panel.RefreshFromEngine();
        panel.NotifyProgramChanged();
    }
    return true;
}
