#include "tessaroui/editor/SESampleLoop.h"

#include "engine/core/BEngineTypes.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cmath>

namespace {

using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;

constexpr int32_t kLoopEdits[] = {SESampleLoop::kStartEditId, SESampleLoop::kEndEditId, SESampleLoop::kCountEditId,
                                  SESampleLoop::kXfadeEditId, SESampleLoop::kTuneEditId};
constexpr uint32_t kModeFrameColours[] = {0xFF3F7F4A, 0xFF4A8F7F, 0xFF3F5F8F, 0xFF5A4F8F, 0xFF8F6F3F, 0xFF5A5A5A};

bool loopIsActive(const BLoop& loop)
{
    return loop.mode == BLoop::kModeOneShot || loop.mode == BLoop::kModeUntilEnd ||
           loop.mode == BLoop::kModeUntilRelease;
}

int32_t sourceModeOf(const BProgram& program, const BZone& zone)
{
    const BGroup* group = program.GetGroup(zone.groupIndex);
    return group != nullptr ? group->sourceMode.sourceMode : int32_t{BParSrcMode::kSampler};
}

// Only the sampler and direct-from-disk play a loop back and forth.
bool playsBackAndForth(int32_t source)
{
    return source == BParSrcMode::kSampler || source == BParSrcMode::kDFD;
}

} // namespace

void SESampleLoop::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    for (int32_t i = 0; i < 8; ++i)
        if (getControlAs(loopSwitches_[i], kLoopSwitchIds[i])) loopSwitches_[i]->addListener(this);
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : {kActivateId, kExternalEditorId, kLoopEditId})
        if (getControlAs(button, id)) button->addListener(this);
    if (getControlAs(modeMenu_, kModeMenuId)) {
        modeMenu_->addListener(this);
        modeMenu_->SetCaptionFollowsSelection(true);
    }
    ValueEditControl* edit = nullptr;
    for (int32_t id : kLoopEdits)
        if (getControlAs(edit, id)) edit->addListener(this);
}

BZone* SESampleLoop::zone() const
{
    BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    return p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
}

void SESampleLoop::RefreshFromEngine()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (e == nullptr) return;
    // No undo or load replaces the zone while its loops are read.
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                      BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
    UpdateLoopEdits(0);
    UpdateLoopSwitches();
    BuildLoopModeMenu();
}

void SESampleLoop::UpdateLoopSwitches()
{
    for (OV::VUX::SwitchControl* button : loopSwitches_)
        if (button != nullptr) button->setState(0);
    const BZone* z = zone();
    OV::VUX::SwitchControl* activate = nullptr;
    getControlAs(activate, kActivateId);
    const bool user = z != nullptr && z->userZone != 0;
    const bool hasCurrent = z != nullptr && z->loops.GetLoop(z->selectedLoopIdx) != nullptr;
    if (hasCurrent) selectedLoop_ = z->selectedLoopIdx;
    for (int32_t i = 0; i < 8; ++i) {
        OV::VUX::SwitchControl* button = loopSwitches_[i];
        if (button == nullptr) continue;
        const bool active = z != nullptr && loopIsActive(*z->loops.GetLoop(i));
        button->setEnabled(z != nullptr && (!user || active));
        button->setFontId(active ? kActiveFont : kInactiveFont);
        button->setState(hasCurrent && i == z->selectedLoopIdx ? 1 : 0);
        button->invalidate(0);
    }
    if (activate != nullptr) {
        activate->setState(hasCurrent && loopIsActive(*z->loops.GetLoop(z->selectedLoopIdx)) ? 1 : 0);
        activate->setEnabled(z != nullptr && !user);
        activate->invalidate(0);
    }
    if (modeMenu_ != nullptr) modeMenu_->setEnabled(hasCurrent && !user);
    OV::VUX::SwitchControl* loopEdit = nullptr;
    if (getControlAs(loopEdit, kLoopEditId)) {
        const BProgram* p = owner_->program();
        loopEdit->setEnabled(hasCurrent);
        loopEdit->setState(p != nullptr && p->loopEditView != 0 ? 1 : 0);
        loopEdit->invalidate(0);
    }
}

void SESampleLoop::setModeFrame(int32_t style)
{
    OV::VUX::LabelControl* frame = nullptr;
    if (!getControlAs(frame, kModeFrameId)) return;
    frame->setBackgroundColor(kModeFrameColours[std::clamp(style, 0, 5)]);
    frame->invalidate(0);
}

void SESampleLoop::BuildLoopModeMenu()
{
    if (modeMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = modeMenu_->GetPopupMenu();
    menu.clear();
    const BZone* z = zone();
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (z == nullptr || p == nullptr) {
        menu.addItem("<no zone selected>  ", "<no zone selected>  ", kNoZoneEntry);
        menu.selectItemById(kNoZoneEntry);
        modeMenu_->SyncFromMenu();
        setModeFrame(5);
        return;
    }
    const BLoop* loop = z->loops.GetLoop(z->selectedLoopIdx);
    if (loop == nullptr) {
        menu.addItem("-     ", "-     ", kNoLoopEntry);
        menu.selectItemById(kNoLoopEntry);
        modeMenu_->SyncFromMenu();
        setModeFrame(5);
        return;
    }
    const bool alternate = playsBackAndForth(sourceModeOf(*p, *z));
    menu.addItem("until end  ", "until end  ", BLoop::kModeUntilEnd);
    menu.addItem(alternate ? "until end  <->  " : "[disabled] until end  <->  ",
                 alternate ? "until end  <->  " : "[disabled]", BLoop::kModeUntilEnd + kAlternateBit);
    menu.addItem("until release  ", "until rls.", BLoop::kModeUntilRelease);
    menu.addItem(alternate ? "until release  <->  " : "[disabled] until release  <->  ",
                 alternate ? "until rls. <->" : "[disabled]", BLoop::kModeUntilRelease + kAlternateBit);
    menu.addItem("one shot  ", "one shot  ", BLoop::kModeOneShot);
    const int32_t mode = loop->mode == BLoop::kModeNone ? BLoop::kModeUntilEnd : loop->mode;
    menu.selectItemById(mode + (loop->alternating != 0 ? kAlternateBit : 0));
    modeMenu_->SyncFromMenu();
    const bool backAndForth = loop->alternating != 0;
    setModeFrame(loop->mode == BLoop::kModeOneShot     ? 4
                 : loop->mode == BLoop::kModeUntilEnd   ? (backAndForth ? 1 : 0)
                 : loop->mode == BLoop::kModeUntilRelease ? (backAndForth ? 3 : 2)
                                                          : 5);
}

void SESampleLoop::UpdateLoopEdits(int32_t excluded)
{
    const BZone* z = zone();
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    const BLoop* loop = z != nullptr ? z->loops.GetLoop(z->selectedLoopIdx) : nullptr;
    const BSamplePoolItem* sample = z != nullptr ? z->GetSample() : nullptr;
    const bool shown = loop != nullptr && loopIsActive(*loop) && sample != nullptr && p != nullptr;
    const int32_t source = shown ? sourceModeOf(*p, *z) : 0;
    // The machines cross-fade no loop.
    const bool fades = source == BParSrcMode::kSampler || source == BParSrcMode::kDFD || source > BParSrcMode::kLastMode;
    float octaves = 0.0f;
    if (shown && owner_->GetEngine() != nullptr)
        owner_->GetEngine()->PanelQueries().GetZoneLoopTune(owner_->GetProgramIndex(), p->selectedZoneIndex,
                                                            z->selectedLoopIdx, octaves, nullptr, 0);
    const int32_t length = shown ? static_cast<int32_t>(sample->info.frameCount) : 0;
    for (int32_t id : kLoopEdits) {
        ValueEditControl* edit = nullptr;
        if (!getControlAs(edit, id)) continue;
        edit->setEnabled(z != nullptr && z->userZone == 0);
        if (id == excluded) continue;
        const bool known = shown && (id != kXfadeEditId || fades);
        edit->setUnknownValue(!known);
        if (!known) continue;
        if (id == kStartEditId || id == kEndEditId) {
            edit->setMinimum(AlphaNumericalValue::fromInt(0));
            edit->setMaximum(AlphaNumericalValue::fromInt(length));
        }
        const AlphaNumericalValue value = id == kStartEditId   ? AlphaNumericalValue::fromInt(loop->start)
                                          : id == kEndEditId   ? AlphaNumericalValue::fromInt(loop->start + loop->length)
                                          : id == kCountEditId ? AlphaNumericalValue::fromInt(loop->count)
                                          : id == kXfadeEditId ? AlphaNumericalValue::fromInt(loop->xfadeLength)
                                                               : AlphaNumericalValue::fromFloat(octaves * 12.0f);
        edit->setValue(value, false, 0, nullptr, true);
    }
}

bool SESampleLoop::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (owner_ == nullptr || code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t i = 0; i < 8; ++i) {
        if (controlId != kLoopSwitchIds[i]) continue;
        selectedLoop_ = i;
        owner_->ActivateLoop(i);
        return true;
    }
    BZone* z = zone();
    switch (controlId) {
    case kExternalEditorId: owner_->EditWithExternalEditor(); return true;
    case kLoopEditId: owner_->ToggleLoopEditView(); return true;
    case kActivateId: {
        const auto* activate = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kActivateId));
        if (activate != nullptr && activate->getState() > 0)
            owner_->ActivateLoop(std::max(selectedLoop_, 0));
        else if (z != nullptr && z->selectedLoopIdx >= 0)
            owner_->DeactivateLoop(z->selectedLoopIdx);
        else
            UpdateLoopSwitches();
        return true;
    }
    case kModeMenuId: {
        if (modeMenu_ == nullptr || z == nullptr || z->loops.GetLoop(z->selectedLoopIdx) == nullptr) return true;
        const OV::VUX::PopupMenu& menu = modeMenu_->GetPopupMenu();
        const auto* item = menu.getItem(menu.selectedIndex());
        const int32_t id = item != nullptr ? static_cast<int32_t>(item->id) : -1;
        // "-     " and the no-zone entry change nothing.
        if (id > kNoLoopEntry)
            owner_->SetLoopMode(z->selectedLoopIdx, id & 0xFF, (id & kAlternateBit) != 0);
        return true;
    }
    case kStartEditId:
    case kEndEditId:
    case kCountEditId:
    case kXfadeEditId:
    case kTuneEditId: {
        const auto* notice = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
        applyEdit(controlId, notice == nullptr || notice->final != 0);
        return true;
    }
    default: return false;
    }
}

void SESampleLoop::applyEdit(int32_t controlId, bool final)
{
    BEngineOperations* e = owner_->GetEngine();
    BProgram* p = owner_->program();
    BZone* z = zone();
    const auto* edit = dynamic_cast<const ValueEditControl*>(findControl(controlId));
    if (e == nullptr || p == nullptr || z == nullptr || edit == nullptr || z->userZone != 0) return;
    const int32_t l = z->selectedLoopIdx;
    const BLoop* loop = z->loops.GetLoop(l);
    if (loop == nullptr) return;
    const int32_t index = owner_->GetProgramIndex();
    const int32_t zoneIndex = p->selectedZoneIndex;
    const double value = edit->value().getNumber();
    if (controlId == kStartEditId) {
        owner_->SetCurrentLoopStart(static_cast<int32_t>(std::lround(value)), true, !final);
    } else if (controlId == kEndEditId) {
        owner_->SetCurrentLoopEnd(std::llround(value), true, !final);
    } else {
        const int32_t action = controlId == kCountEditId ? BEngineTypes::kUndoLoopCount
                               : controlId == kXfadeEditId ? BEngineTypes::kUndoLoopXfade
                                                           : BEngineTypes::kUndoLoopTune;
        // The gesture's values merge into one step, closed when it ends.
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, action, zoneIndex, l, final);
        const auto frames = static_cast<int32_t>(std::lround(value));
        if (controlId == kCountEditId) {
            SetZoneLoopCount(*e->GetOwnerEngine(), index, zoneIndex, l, std::max(frames, 0));
        } else if (controlId == kXfadeEditId) {
            SetZoneLoopXfade(*e->GetOwnerEngine(), index, zoneIndex, l, std::max(frames, 0), !final);
        } else {
            SetZoneLoopTuning(*e->GetOwnerEngine(), index, zoneIndex, l, static_cast<float>(value / 12.0));
        }
    }
    if (controlId != kTuneEditId) UpdateLoopEdits(final ? 0 : controlId);
    // The wave view shows the fade before the loop.
    if (controlId == kXfadeEditId && owner_->GetWaveView() != nullptr) owner_->GetWaveView()->PlaceLoopTransport();
}
