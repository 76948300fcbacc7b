/*
 * Brings the edit view to the place a navigation request names. NavigateTo unfolds what hides the
 * target, marks it and records its control id; StepNavigationScroll then moves the pane a little
 * per call until the target shows. navigation_ carries the request between calls, and its
 * parameter and modulator outlive the end of a scroll so that kNavigateBack can swap between the
 * two ends. The helpers that open panels change the program and broadcast at once, because the
 * target control is looked up right after them.
 */
#include "tessaroui/editor/InstEdit.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/ModuleNotification.h"

#include <algorithm>

namespace {

// How far one tick scrolls towards a target d pixels away.
int32_t scrollStep(int32_t distance)
{
    // The steps shrink as the target nears, and the last one covers the whole rest so the scroll
    // lands exactly. From 200 pixels away they are 50, 37, 28, 21, 20, 20, 20 and 4. Without the
    // floor of 20 the end would crawl, and distances below 4 would give a step of 0.
    if (distance <= 20) return distance;
    if (distance < 80) return 20;
    return distance / 4;
}

} // namespace

// Resets just the ids and the state. The recorded parameter, modulator and direction stay, as
// kNavigateBack reads them later.
void InstEdit::endNavigation()
{
    navigation_.targetId = -1;
    navigation_.secondaryId = -1;
    navigation_.state = kNavigateStop;
}

void InstEdit::NavigateTo(int32_t kind, int32_t parameterId, int32_t value, int32_t modulatorIndex, bool zoneEnvelope)
{
    // This test also covers setViewFlag and selectZoneEnvelope, which use owner_ without checking
    // it.
    if (owner_ == nullptr) return;
    navigation_.targetId = -1;
    navigation_.secondaryId = -1;
    if (kind == kNavigateBack) {
        // Back and forth between a modulator and its target.
        if (navigation_.parameterId == -1 || navigation_.modulatorIndex == -1) return endNavigation();
        // From here on the request runs as an ordinary one with the recorded values. atModulator
        // changes when a jump succeeds, so after a jump to a modulator the first Back goes to the
        // target and the second returns to the modulator.
        kind = navigation_.atModulator ? kNavigateTarget : kNavigateModulator;
    } else if (kind == kNavigateModulator || kind == kNavigateTarget) {
        navigation_.parameterId = parameterId;
        navigation_.value = value;
        navigation_.modulatorIndex = modulatorIndex;
        navigation_.zoneEnvelope = zoneEnvelope;
    }
    switch (kind) {
    case kNavigateMappingEditor: {
        BEngineOperations* engine = owner_->GetEngine();
        const int32_t program = GetEditedProgram();
        const BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
        if (edited == nullptr || mapHost_ == nullptr) return endNavigation();
        if (edited->editorOpenMap == 0) {
            SetMappingEditorShown(true);
            // What showed stays in place while the editor opens above it; the
            // content grows at the next layout.
            const OV::GP::Point offset = getScrollOffset();
            // The offset is minus the visible top, so subtracting moves the view down: with offset
            // -100 and a host 300 high it becomes -400, and the visible top goes from 100 to 400.
            setScrollPosition({offset.x, offset.y - mapHost_->getRect().height()}, true);
        }
        navigation_.targetId = kMappingEditorHostId;
        break;
    }
    case kNavigateModulator: {
        if (navigation_.zoneEnvelope) {
            // A zone envelope has no modulator panel of its own; it is shown inside the wave
            // editor, so that host becomes the target.
            if (!selectZoneEnvelope(navigation_.modulatorIndex)) return endNavigation();
            navigation_.targetId = kWaveEditorHostId;
        } else {
            if (!setViewFlag(&BProgram::modVisible)) return endNavigation();
            navigation_.targetId = kModulatorPanelBaseId + navigation_.modulatorIndex;
        }
        // The lookup has to follow the branch above, whose broadcast may only now have created the
        // panel. If none is found the navigation ends, but the flags and the zone choice already
        // written remain.
        OV::VUX::SubFormControl* target = dynamic_cast<OV::VUX::SubFormControl*>(findControl(navigation_.targetId));
        auto* panel = target != nullptr ? dynamic_cast<Module*>(target->getSubForm()) : nullptr;
        if (panel == nullptr) return endNavigation();
        panel->SetSelectionFrame(true);
        navigation_.atModulator = true;
        break;
    }
    case kNavigateTarget: {
        InstEditSubFormCtrl* target = revealTarget(navigation_.parameterId);
        if (target == nullptr) return endNavigation();
        navigation_.targetId = target->getId();
        // The frame is optional here: a host whose sub-form is no Module is still scrolled to,
        // unlike in the modulator case.
        if (auto* panel = dynamic_cast<Module*>(target->getSubForm())) panel->SetSelectionFrame(true);
        navigation_.atModulator = false;
        break;
    }
    default: break;
    }
    if (navigation_.targetId == -1) return endNavigation();
    // Written last, so that StepNavigationScroll starts moving only when a target id is in place.
    navigation_.state = kind;
}

// Raises one of the program's view flags, named by member pointer. The answer is false when there
// is no program; a flag already set gives true without another broadcast.
bool InstEdit::setViewFlag(uint8_t BProgram::*flag)
{
    BEngineOperations* engine = owner_->GetEngine();
    const int32_t program = GetEditedProgram();
    BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    if (edited == nullptr) return false;
    if (edited->*flag == 0) {
        edited->*flag = 1;
        // The panels that show it are made at once, before the scroll starts.
        const ModuleNotification entry{program, 0};
        owner_->BroadcastChange(&entry, true);
    }
    return true;
}

// The first zone of the shown group with that envelope becomes the wave
// editor's zone, its envelope the page's, the page the envelopes page.
bool InstEdit::selectZoneEnvelope(int32_t envelope)
{
    BEngineOperations* engine = owner_->GetEngine();
    const int32_t program = GetEditedProgram();
    BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    // Everything is checked before the first write, so a bad envelope number leaves the program as
    // it was.
    if (edited == nullptr || envelope < 0 || envelope >= BZone::kLevelEnvelopes) return false;
    bool changed = edited->editorOpenSample == 0;
    edited->editorOpenSample = 1;
    for (int32_t i = 0; i < edited->GetZoneCount(); ++i) {
        BZone* zone = edited->GetZone(i);
        if (zone == nullptr || zone->groupIndex != edited->activeGroupIdx ||
            !HasZoneEnvelope(*engine->GetOwnerEngine(), program, i, envelope))
            continue;
        // The comparison must come before the three writes below, which would otherwise make it
        // find no difference. When the zone, envelope and page already match and the editor was
        // open, nothing is broadcast.
        changed = changed || edited->selectedZoneIndex != i || zone->zleIdxDisplayed != envelope ||
                  zone->curEditorTab != SampleEditorModule::kZoneEnvelopesTab;
        edited->selectedZoneIndex = i;
        zone->zleIdxDisplayed = static_cast<int16_t>(envelope);
        zone->curEditorTab = static_cast<int8_t>(SampleEditorModule::kZoneEnvelopesTab);
        break;
    }
    if (changed) {
        const ModuleNotification entry{program, 0};
        owner_->BroadcastChange(&entry, true);
    }
    // Also reached when no zone in the group has the envelope: the wave editor is then open with
    // the zone it had before.
    return true;
}

// The panel that owns the parameter, opened where it is folded away.
InstEditSubFormCtrl* InstEdit::revealTarget(int32_t parameterId)
{
    if (parameterId >= kFirstSourceParameter && parameterId <= kLastSourceParameter) {
        if (!setViewFlag(&BProgram::routersOpenSource)) return nullptr;
        return sourceHost_;
    }
    if (parameterId >= kFirstEffectParameter && parameterId <= kLastEffectParameter) {
        // An open effect panel is the closer target; with none open, the chain that holds the
        // effects is shown instead. A null from any path makes NavigateTo give up.
        if (groupEffect_ != nullptr) return groupEffect_->GetHostControl();
        return groupChainHost_;
    }
    return nullptr;
}

// Takes one step per call and measures everything afresh, so a layout that changes between calls
// is followed. A target that has been deleted meanwhile ends the scroll.
void InstEdit::StepNavigationScroll()
{
    if (navigation_.state == kNavigateStop || navigation_.targetId == -1) return;
    const OV::VUX::Control* target = findControl(navigation_.targetId);
    if (target == nullptr) return endNavigation();
    OV::GP::Rect rect = target->getRect();
    const int32_t height = getView().height();
    // When the wave editor lies below the mapping editor and the two do not fit together, the top
    // is taken from the wave editor's bottom edge: with tops from 100, a bottom at 1000 and a view
    // of 600, it becomes 400.
    if (navigation_.state == kNavigateMappingEditor && waveHost_ != nullptr && waveHost_->isVisible() &&
        waveHost_->getRect().top >= rect.top && waveHost_->getRect().bottom - rect.top > height)
        rect.top = waveHost_->getRect().bottom - height;
    if (const OV::VUX::Control* secondary = navigation_.secondaryId != -1 ? findControl(navigation_.secondaryId) : nullptr)
        rect = {std::min(rect.left, secondary->getRect().left), std::min(rect.top, secondary->getRect().top),
                std::max(rect.right, secondary->getRect().right), std::max(rect.bottom, secondary->getRect().bottom)};
    // The pane's offset is the content's shift: minus the visible top.
    const OV::GP::Point offset = getScrollOffset();
    const int32_t visibleTop = -offset.y;
    // The 15 pixels are slack, so a target that would fit with less than that to spare counts as
    // too tall.
    const bool tooTall = rect.bottom - rect.top + 15 > height;
    if (navigation_.state == kNavigateMappingEditor && tooTall) {
        setScrollPosition({offset.x, -rect.top}, false);
        return endNavigation();
    }
    const bool above = rect.top < visibleTop;
    const bool below = rect.bottom > visibleTop + height;
    // A target taller than the view is always cut somewhere, so reaching its top has to count as
    // arrival. With 1000 to 1800 in a view of 600, a visible top of 990 goes to 1042, back over
    // 1022 and 1002 to 1000, and stops there; otherwise it would swing on.
    if ((!above && !below) || (tooTall && visibleTop == rect.top)) return endNavigation();
    const int32_t distance = above ? visibleTop - rect.top : rect.bottom - (visibleTop + height);
    const int32_t step = scrollStep(distance);
    setScrollPosition({offset.x, -(above ? visibleTop - step : visibleTop + step)}, false);
    // A target the scroll cannot come nearer to (the content's end) ends it.
    if (getScrollOffset() == offset) endNavigation();
}
