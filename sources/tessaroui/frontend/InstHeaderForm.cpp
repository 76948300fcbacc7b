#include "tessaroui/frontend/InstHeaderForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/editor/PerfViewModule.h"
#include "tessaroui/frontend/PerfViewSubFormCtrl.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/panels/ModuleHost.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

void InstHeaderForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    setBackgroundColor(0xFFFF0000);
    if (auto* background = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBackgroundLabelId))) {
        background->setBackgroundColor(InstHeaderBase::kHeaderColour);
        const OV::UIA::Size size = getSize();
        background->setRect({0, 0, size.width, size.height});
    }
    for (const int32_t id : {kProgressTrackId, kProgressFillId})
        if (OV::VUX::Control* bar = findControl(id)) bar->setVisible(false);
    if (const OV::VUX::Control* fill = findControl(kProgressFillId)) progressFullWidth_ = fill->getRect().width();
}

float InstHeaderForm::LoadedFraction(const BProgram& program)
{
    std::unordered_set<const BSample*> seen;
    int32_t resident = 0;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        const BSample* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample == nullptr || !seen.insert(sample).second) continue;
        if (sample->IsDataResident()) ++resident;
    }
    return seen.empty() ? 1.0f : static_cast<float>(resident) / static_cast<float>(seen.size());
}

void InstHeaderForm::ShowLoadingProgress(float fraction)
{
    OV::VUX::Control* track = findControl(kProgressTrackId);
    OV::VUX::Control* fill = findControl(kProgressFillId);
    if (track == nullptr || fill == nullptr) return;
    const bool shown = fraction >= 0.01f && fraction < 0.99f;
    track->setVisible(shown);
    fill->setVisible(shown);
    if (!shown) return;
    const int32_t width = static_cast<int32_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * progressFullWidth_));
    const OV::GP::Rect r = fill->getRect();
    if (r.width() != width) fill->setRect({r.left, r.top, r.left + width, r.bottom});
}

bool InstHeaderForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && hostControl_ != nullptr) {
        const InstHeaderBase* header = hostControl_->GetModule();
        BEngineOperations* engine = header != nullptr ? header->GetEngine() : nullptr;
        const int32_t index = header != nullptr ? header->GetProgramIndex() : -1;
        if (const BProgram* program = engine != nullptr && index >= 0 ? engine->GetProgram(index) : nullptr) {
            ShowLoadingProgress(LoadedFraction(*program));
            followPerformanceView(*program, index);
        }
    }
    return OV::VUX::Form::onEvent(event, record, extra);
}

PerfViewSubFormCtrl* InstHeaderForm::GetPerfViewHost() const
{
    return dynamic_cast<PerfViewSubFormCtrl*>(findControl(PerfViewSubFormCtrl::kControlId));
}

void InstHeaderForm::followPerformanceView(const BProgram& program, int32_t programIndex)
{
    PerfViewSubFormCtrl* view = GetPerfViewHost();
    InstHeaderBase* header = hostControl_->GetModule();
    if (view == nullptr || header == nullptr) return;
    const bool hasView = program.GetPerfViewMask() != 0;
    if (hasView && !view->IsBuilt()) {
        view->SetProgramIndex(programIndex);
        // The view adopts the host of the header it sits under.
        ModuleHost* host = header->GetHost();
        if (host != nullptr) host->BeginModuleCreation();
        view->Build();
        if (host != nullptr) host->EndModuleCreation();
    }
    const PerfViewModule* module = view->GetModule();
    const int32_t height = hasView && module != nullptr ? module->GetViewHeight() : 0;
    view->setVisible(height > 0);
    view->setEnabled(height > 0);
    const OV::UIA::Size size = getSize();
    const OV::GP::Rect place = view->getRect();
    if (place.top != kHeaderHeight || place.height() != height)
        view->setRect({0, kHeaderHeight, size.width, kHeaderHeight + height});
    if (size.height == kHeaderHeight + height) return;
    const OV::GP::Rect frame = hostControl_->getRect();
    hostControl_->setRect({frame.left, frame.top, frame.right, frame.top + kHeaderHeight + height});
    if (TessaroFormManager* manager = header->GetFormManager()) manager->RequestRelayout(false);
}

void InstHeaderForm::setSize(OV::UIA::Size size)
{
    OV::VUX::Form::setSize(size);
    if (PerfViewSubFormCtrl* view = GetPerfViewHost()) {
        const OV::GP::Rect place = view->getRect();
        if (place.width() != size.width) view->setRect({0, place.top, size.width, place.bottom});
    }
}
