/*
 * Frames one slot's header in the rack, with its loading bar, its banner picture and the
 * performance view below it. The tick drives most of it: it finds the program through the host's
 * header, shows how much of its samples is loaded, then shows or hides the view and fits the
 * host's height, asking the form manager for a new layout when that height changed. The header is
 * reached through hostControl_, and either may be absent. Banner state is remembered here so that
 * a view built later can be told of it.
 */
#include "tessaroui/frontend/InstHeaderForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/editor/PerfViewModule.h"
#include "tessaroui/frontend/PerfViewSubFormCtrl.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/panels/ModuleHost.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

#include <algorithm>
#include <bit>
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
        if (OV::VUX::Control* bar = findControl(id)) {
            bar->setVisible(false);
            // The designed tops are kept, track at index 0 and fill at 1, because SetBanner works
            // out the raised place from them.
            progressTops_[id == kProgressTrackId ? 0 : 1] = bar->getRect().top;
        }
    // The width that stands for 100 percent. It has to be read now, since ShowLoadingProgress
    // narrows the control itself.
    if (const OV::VUX::Control* fill = findControl(kProgressFillId)) progressFullWidth_ = fill->getRect().width();
    // Shown once the instrument has a view.
    if (PerfViewSubFormCtrl* view = GetPerfViewHost(); view != nullptr && view->isVisible()) {
        view->setVisible(false);
        view->setEnabled(false);
    }
}

// Counts distinct samples, so one shared by several zones weighs once: zones on A, A, B and C with
// only A resident give 1/3. Zones without a sample are skipped, and a program without any samples
// gives 1, which hides the bar.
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
    // The bar stays hidden near both ends: 1 of 200 samples is 0.005 and shows nothing, and
    // neither does a program with no sample resident.
    const bool shown = fraction >= 0.01f && fraction < 0.99f;
    track->setVisible(shown);
    fill->setVisible(shown);
    if (!shown) return;
    // Scaled from the full width and not from the current one, so steps do not add up: 0.25 of 200
    // pixels is 50, whatever was shown before.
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

bool InstHeaderForm::HasPerformanceView(const BProgram& program)
{
    return program.GetPerfViewMask() != 0;
}

bool InstHeaderForm::HasSeveralPerformanceViews(const BProgram& program)
{
    // Each set bit counts as one view: a mask of binary 101 has two and calls for the tab row,
    // while 100 has one and does not.
    return std::popcount(program.GetPerfViewMask()) >= 2;
}

void InstHeaderForm::followPerformanceView(const BProgram& program, int32_t programIndex)
{
    const PerfViewSubFormCtrl* view = GetPerfViewHost();
    if (view == nullptr || hostControl_->GetModule() == nullptr) return;
    // A disabled host hides the view even when the instrument has one.
    const bool show = HasPerformanceView(program) && hostControl_->isEnabled();
    if (show != view->isVisible()) ShowPerformanceView(show, programIndex, program.GetPerfViewScriptIndex());
    // Must come after the view was shown or hidden, because ComputeSize adds the strip's height
    // only for a visible view.
    const OV::UIA::Size size = ComputeSize(HasSeveralPerformanceViews(program));
    const OV::GP::Rect frame = hostControl_->getRect();
    // Without this exit every tick would ask for a new layout. Only the height is compared, so a
    // different width alone does not lead to one.
    if (frame.height() == size.height) return;
    hostControl_->setRect({frame.left, frame.top, frame.right, frame.top + size.height});
    if (TessaroFormManager* manager = hostControl_->GetModule()->GetFormManager()) manager->RequestRelayout(false);
}

void InstHeaderForm::ShowPerformanceView(bool show, int32_t programIndex, int32_t scriptSlot)
{
    PerfViewSubFormCtrl* view = GetPerfViewHost();
    if (view == nullptr) return;
    if (view->isVisible() != show) {
        if (show) {
            // The program and script slot go in before Build, so that the view is built for them.
            view->SetView(programIndex, scriptSlot);
            // The view adopts the host of the header it sits under.
            const InstHeaderBase* header = hostControl_ != nullptr ? hostControl_->GetModule() : nullptr;
            ModuleHost* host = header != nullptr ? header->GetHost() : nullptr;
            if (host != nullptr) host->BeginModuleCreation();
            view->Build();
            // Tests the same pointer as the opening call, so that the two calls stay paired around
            // Build.
            if (host != nullptr) host->EndModuleCreation();
        }
        view->setVisible(show);
        view->setEnabled(show);
    }
    if (show)
        if (PerfViewModule* module = view->GetModule()) {
            // SetBanner informs a view module that exists at that moment; one built afterwards
            // learns of the banner here, before it is rebuilt.
            module->SetUnderBanner(bannerShown_);
            module->Rebuild();
        }
}

void InstHeaderForm::SetBanner(int32_t pictureId, int32_t offset)
{
    const InstHeaderBase* header = hostControl_ != nullptr ? hostControl_->GetModule() : nullptr;
    const TessaroFormManager* manager = header != nullptr ? header->GetFormManager() : nullptr;
    const bool raised = manager != nullptr && manager->GetViewMode() == 2;
    // Keeps the offset as passed in; the addition for the raised view below is not part of it.
    bannerOffset_ = offset;
    // In view mode 2 the picture starts higher by the full header's height: offset 20 with a
    // header 64 pixels high becomes 84.
    if (raised)
        if (const OV::VUX::Control* big = findControl(kBigHeaderId)) offset += big->getRect().height();
    if (raised != progressRaised_) {
        progressRaised_ = raised;
        for (const int32_t id : {kProgressTrackId, kProgressFillId})
            if (OV::VUX::Control* bar = findControl(id)) {
                const OV::GP::Rect r = bar->getRect();
                // Derived from the designed top: a bar at 70 goes to 6 when raised and back to 70
                // afterwards, however often the mode changes.
                const int32_t top = progressTops_[id == kProgressTrackId ? 0 : 1] - (raised ? 64 : 0);
                bar->setRect({r.left, top, r.right, top + r.height()});
            }
    }
    const bool shown = pictureId >= 0;
    // The header and the view are told only when a banner appears or goes; the picture and its
    // place below are brought up to date on every call.
    if (shown != bannerShown_) {
        bannerShown_ = shown;
        if (auto* big = dynamic_cast<InstHeaderBig*>(hostControl_ != nullptr ? hostControl_->GetModule() : nullptr))
            big->SetBannerMode(shown);
        if (PerfViewSubFormCtrl* view = GetPerfViewHost())
            if (PerfViewModule* module = view->GetModule()) module->SetUnderBanner(shown);
    }
    auto* background = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBackgroundLabelId));
    if (background == nullptr) return;
    const OV::UIA::Size size = getSize();
    const OV::GP::Rect r = background->getRect();
    if (!shown) {
        background->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
        // A banner leaves the label's top negative, so it is brought back to 0 for the plain
        // colour.
        background->setRect({r.left, r.top < 0 ? 0 : r.top, r.left + size.width, size.height});
        return;
    }
    background->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    if (background->getPictureId() != static_cast<uint32_t>(pictureId))
        background->setPictureId(static_cast<uint32_t>(pictureId));
    // The negative top lifts the picture above the form: with offset 20 the label starts at -20
    // and the header shows the picture from its row 20 on.
    background->setRect({r.left, -offset, r.left + size.width, size.height});
}

// A pixel height above 4 is taken as it is; otherwise the rows decide. Two rows give 91, four give
// 4 * 42 + 9 = 177, and -1 or 0 rows give 9. The tab row is added in either case.
int32_t InstHeaderForm::StripHeight(int32_t rows, int32_t pixels, bool tabs)
{
    int32_t height = pixels;
    if (pixels <= 4) {
        switch (rows) {
        case -1: height = 9; break;
        case 1: height = 50; break;
        case 2: height = 91; break;
        case 3: height = 132; break;
        default: height = rows * 42 + 9; break;
        }
    }
    return height + (tabs ? PerfViewModule::kTabRowHeight : 0);
}

// Besides computing the size, this fits the view and the background label to it, so calling it
// changes the layout. A header ending at 64 with a visible two-row strip without tabs gives 64 +
// 91 = 155.
OV::UIA::Size InstHeaderForm::ComputeSize(bool tabs)
{
    OV::UIA::Size size{kHeaderWidth, kHeaderHeight};
    const InstHeaderBase* header = hostControl_ != nullptr ? hostControl_->GetModule() : nullptr;
    BEngineOperations* engine = header != nullptr ? header->GetEngine() : nullptr;
    const int32_t programIndex = header != nullptr ? header->GetProgramIndex() : -1;
    const BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    const OV::VUX::Control* big = findControl(kBigHeaderId);
    if (program != nullptr && HasPerformanceView(*program) && big != nullptr)
        size = {big->getRect().right, big->getRect().bottom};
    // A hidden header takes no height, which leaves the strip's height alone, or 0 without a
    // strip.
    if (big == nullptr || !big->isVisible()) size.height = 0;
    PerfViewSubFormCtrl* view = GetPerfViewHost();
    if (view != nullptr && view->isVisible()) {
        const PerfViewModule* module = view->GetModule();
        // A visible view whose module does not exist yet is given the 9 pixels of the -1 case,
        // plus the tab row if asked for.
        const int32_t height = module != nullptr ? StripHeight(module->GetRowCount(), module->GetPixelHeight(), tabs)
                                                 : StripHeight(-1, 0, tabs);
        const TessaroFormManager* manager = header != nullptr ? header->GetFormManager() : nullptr;
        const int32_t width = manager != nullptr ? manager->GetSlotWidth(programIndex / BBank::kProgramsPerSlot) : kHeaderWidth;
        const OV::GP::Rect place = view->getRect();
        // The tick comes through here, so the view is given a new rectangle only when its size
        // differs.
        if (place.width() != width || place.height() != height)
            view->setRect({place.left, place.top, place.left + width, place.top + height});
        size = {width, size.height + height};
    }
    // The bottom stays the frame's: a banner's picture may start above it.
    if (auto* background = findControl(kBackgroundLabelId)) {
        const OV::GP::Rect r = background->getRect();
        if (r.width() != size.width || r.bottom != size.height)
            background->setRect({r.left, r.top, r.left + size.width, size.height});
    }
    return size;
}

// Stretches the view to the form's new width from the left edge and keeps its top and bottom,
// since its height is decided in ComputeSize.
void InstHeaderForm::setSize(OV::UIA::Size size)
{
    OV::VUX::Form::setSize(size);
    if (PerfViewSubFormCtrl* view = GetPerfViewHost()) {
        const OV::GP::Rect place = view->getRect();
        if (place.width() != size.width) view->setRect({0, place.top, size.width, place.bottom});
    }
}
