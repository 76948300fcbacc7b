// The wave editor's tool row: the snap and command menus with their loop
// tools, the view taken to the zone's and its loop's ends, and the zone's
// neighbouring sample files. UI thread.

#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneLoopCommands.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "uia/BMessage.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/MenuHost.h"

#include <cmath>
#include <memory>

namespace {

constexpr const char* kNoZoneSelected = "<no zone selected>";
constexpr const char* kCopyTakesTime = "This process might take some time. Please do not force quit the application.";
constexpr const char* kDCRemovalWarning =
    "WARNING: DC removal is a destructive process and\nwill alter your sample data permanently.\n\nremove anyway?";
// The loop end search's reach in frames.
constexpr int64_t kShortLoopSearch = 3200;
// Both reaches count frames, so the time they cover depends on the sample's rate: at 44100 Hz,
// 3200 frames are about 73 ms and 40000 about 0.9 s.
constexpr int64_t kLongLoopSearch = 40000;

// The button's menu emptied; without a zone it holds "<no zone selected>"
// alone and null comes back.
OV::VUX::PopupMenuControl* startMenu(OV::VUX::Form& form, int32_t id, const BZone* zone)
{
    // A control that is missing or of another type also gives null, so a caller can't tell that
    // from a missing zone and has to stop in both cases. The menu is cleared before the zone is
    // tested, which keeps entries from an earlier opening from piling up or outliving their zone.
    auto* button = dynamic_cast<ButtonMenuControl2*>(form.findControl(id));
    if (button == nullptr) return nullptr;
    OV::VUX::PopupMenuControl& menu = button->getMenu();
    menu.clearMenu();
    if (zone != nullptr) return &menu;
    menu.addEntry({}, kNoZoneSelected, "", SampleEditorModule::kNoZoneEntry);
    return nullptr;
}

void addSeparator(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path)
{
    menu.addMenuEntry(path, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
}

bool askOkCancel(const char* text, int32_t icon)
{
    // Any answer other than OK counts as a refusal, so callers need only one test before they go
    // on.
    return BMessage::ShowMessageBox("", text, icon, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK) == OV::GP::kButtonOK;
}

// A loop that exists but has kModeNone fails this test: it keeps its place in the zone but is
// treated as switched off.
bool playsLoop(int32_t mode) { return mode == BLoop::kModeUntilEnd || mode == BLoop::kModeUntilRelease; }

} // namespace

const BLoop* SampleEditorModule::playingCurrentLoop(const BZone& zone) const
{
    // Null covers two cases: the zone has no current loop (selectedLoopIdx is -1), or the current
    // one is switched off. The result points into the zone's own record, so NavigateView copies
    // the numbers out of it while it holds the slot.
    const BLoop* loop = zone.loops.GetLoop(zone.selectedLoopIdx);
    return loop != nullptr && playsLoop(loop->mode) ? loop : nullptr;
}

void SampleEditorModule::BuildSnapMenu()
{
    const BZone* zone = selectedZone();
    OV::VUX::PopupMenuControl* menu = startMenu(*this, kSnapMenuId, zone);
    if (menu == nullptr) return;
    // The ticks come from the stored mode each time the menu opens. Neither is set while the zone
    // has kSnapNone.
    menu->addCheckboxEntry({}, "snap loop to zero crossing  ", zone->loopSnapMode == zone_loop::kSnapZeroCrossing,
                           kSnapZeroCrossing);
    menu->addCheckboxEntry({}, "snap loop to value crossing  ", zone->loopSnapMode == zone_loop::kSnapValueCrossing,
                           kSnapValueCrossing);
}

void SampleEditorModule::BuildCommandMenu()
{
    const BZone* zone = selectedZone();
    OV::VUX::PopupMenuControl* menu = startMenu(*this, kCommandMenuId, zone);
    // The zone may be read here only because startMenu returns null for a null zone; keep the menu
    // test first. On the sample edit tab the menu stays empty, and onMenuControl tells the user
    // why.
    if (menu == nullptr || zone->curEditorTab == kSampleEditTab) return;
    // A current loop is enough for these entries to appear, even one that is switched off.
    // RunCommand asks for more, a loop that plays and a zone without a grid, and otherwise leaves
    // without a change.
    if (zone->loops.GetLoop(zone->selectedLoopIdx) != nullptr) {
        menu->addEntry({}, "find loop end (short)  ", "", kFindLoopEndShort);
        menu->addEntry({}, "find loop end (long)  ", "", kFindLoopEndLong);
        addSeparator(*menu, {});
    }
    menu->addEntry({}, "restore loops from sample  ", "", kRestoreLoops);
    // Entries added with this path land in the submenu, those added with an empty path at the top
    // level. The submenu therefore has to be added before its first entry.
    OV::VUX::DETAIL::MenuPath all;
    menu->addSubMenu(all, {}, "to all selected zones  ", kAllSelectedZonesMenu);
    menu->addEntry(all, "restore loops from samples  ", "", kRestoreSelectedLoops);
    menu->addEntry(all, "copy current zone's loop settings  ", "", kCopyLoopSettings);
    menu->addEntry(all, "copy current sample-start settings  ", "", kCopySampleStart);
    menu->addEntry(all, "copy current start-mod settings  ", "", kCopyStartModRange);
    menu->addEntry(all, "adjust loop starts - 1  ", "", kLoopStartsEarlier);
    menu->addEntry(all, "adjust loop starts + 1  ", "", kLoopStartsLater);
    menu->addEntry(all, "adjust loop ends - 1  ", "", kLoopEndsEarlier);
    menu->addEntry(all, "adjust loop ends + 1  ", "", kLoopEndsLater);
    addSeparator(*menu, all);
    menu->addEntry(all, "DC removal  ", "", kRemoveDC);
}

void SampleEditorModule::ChooseSnapMode(int32_t entry)
{
    BEngineOperations* e = GetEngine();
    BZone* zone = selectedZone();
    // The entry id is tested as well as the zone, so the placeholder entry or an unknown id can't
    // be taken for value crossing by the choice below.
    if (e == nullptr || zone == nullptr || (entry != kSnapZeroCrossing && entry != kSnapValueCrossing)) return;
    const int16_t mode = entry == kSnapZeroCrossing ? zone_loop::kSnapZeroCrossing : zone_loop::kSnapValueCrossing;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        // Choosing the stored mode again switches snapping off, choosing the other one replaces
        // it, so the two never apply together. With zero crossing stored, zero crossing gives
        // kSnapNone and value crossing gives kSnapValueCrossing. The guard's block ends before the
        // refresh.
        zone->loopSnapMode = zone->loopSnapMode == mode ? zone_loop::kSnapNone : mode;
    }
    RefreshFromEngine();
}

void SampleEditorModule::copyRangeValueToSelectedZones(int32_t controlId)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    const BZone* source = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    if (e == nullptr || source == nullptr) return;
    // What the edit shows is the current zone's own value.
    const int32_t value = controlId == kSampleStartEditId ? source->sampleStart : source->sampleStartModRange;
    const int32_t index = GetProgramIndex();
    // The compound step stays open until the function returns, so the steps recorded per zone in
    // the loop fall inside it and are undone together.
    BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesModified);
    for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
        const BZone* zone = p->GetZone(z);
        // The source already has the value, an index may hold no zone, and unselected zones are
        // left alone. With zones 0 to 3, zone 1 current and zones 1 and 3 selected, only zone 3 is
        // written.
        if (zone == source || zone == nullptr || zone->selected == 0) continue;
        const int32_t result = controlId == kSampleStartEditId
                                   ? e->ZoneOperations().SetZoneSampleStart(index, z, value, false, false)
                                   : e->ZoneOperations().SetZoneSampleStartModRange(index, z, value, false, true);
        // A result of 0 is taken as a change made. A zone that gives any other result adds nothing
        // to the undo step, and the loop goes on with the next one.
        if (result == 0) e->RecordUndoStep(index, BEngineTypes::kUndoZonesModified, z, 0);
    }
}

void SampleEditorModule::RunCommand(int32_t entry)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    const BZone* zone = selectedZone(&zoneIndex);
    if (e == nullptr || zone == nullptr) return;
    BEngine& engine = *e->GetOwnerEngine();
    const int32_t index = GetProgramIndex();
    // A case that ends in break goes on to the refresh and the change notice at the end; one that
    // returns skips both. Use return where nothing was changed, as after a cancelled question or
    // for an unknown entry.
    switch (entry) {
    case kFindLoopEndShort:
    case kFindLoopEndLong: {
        const BLoop* loop = playingCurrentLoop(*zone);
        // The search needs a loop that plays and a zone outside grid mode. The menu doesn't check
        // either, so this is the only place that stops it.
        if (loop == nullptr || zone->gridMode != BZone::kGridNone) return;
        SetZoneLoopEndFound(engine, index, zoneIndex, zone->selectedLoopIdx,
                            entry == kFindLoopEndShort ? kShortLoopSearch : kLongLoopSearch);
        break;
    }
    case kRestoreLoops:
    case kRestoreSelectedLoops: {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoLoop, zoneIndex, -1);
        // The zone's own index restores that zone alone; -1 stands for the selected zones, which
        // is what the submenu's entry offers.
        e->ZoneOperations().ReadZoneLoopsFromFile(index, entry == kRestoreLoops ? zoneIndex : -1);
        e->RecordUndoStep(index, BEngineTypes::kUndoLoop, zoneIndex, -1);
        break;
    }
    case kCopyLoopSettings: {
        // The question comes before the compound step is opened, so cancelling leaves no empty
        // step in the undo list.
        if (!askOkCancel(kCopyTakesTime, OV::GP::kIconWarning)) return;
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoLoop, zoneIndex, -1);
        CopyZoneLoopSettings(engine, index, zoneIndex);
        break;
    }
    // The copy is keyed by the id of the edit that shows the value, not by the menu entry, so the
    // function compares against edit ids only.
    case kCopySampleStart: copyRangeValueToSelectedZones(kSampleStartEditId); break;
    case kCopyStartModRange: copyRangeValueToSelectedZones(kStartModRangeEditId); break;
    case kLoopEndsEarlier:
    case kLoopEndsLater:
    case kLoopStartsEarlier:
    case kLoopStartsLater: {
        // Four entries are reduced to which end moves and which way: kLoopStartsEarlier gives ends
        // false and step -1, kLoopEndsLater gives ends true and step 1. A new nudge entry must be
        // added to both tests, or it falls through to loop starts and -1.
        const bool ends = entry == kLoopEndsEarlier || entry == kLoopEndsLater;
        const int32_t step = entry == kLoopEndsLater || entry == kLoopStartsLater ? 1 : -1;
        BUndoSteps::CompoundStep undo(e->UndoSteps(), index, BEngineTypes::kUndoLoop, zoneIndex, -1);
        NudgeZoneLoops(engine, index, -1, ends, int8_t(step));
        break;
    }
    case kRemoveDC:
        // No compound step is opened for this case: the samples themselves are rewritten, which
        // the question announces as permanent.
        if (!askOkCancel(kDCRemovalWarning, OV::GP::kIconInformation)) return;
        // The edit holds every slot while it rewrites the samples.
        e->ZoneOperations().RemoveDCFromSamples(index, -1);
        // The view is fitted to the rewritten sample before the general refresh runs. There may be
        // no wave view, hence the test.
        if (waveView_ != nullptr) waveView_->FitToSample();
        break;
    default: return;
    }
    RefreshFromEngine();
    NotifyProgramChanged();
}

void SampleEditorModule::NavigateView(int32_t target)
{
    BEngineOperations* e = GetEngine();
    const BZone* zone = selectedZone();
    if (e == nullptr || zone == nullptr || zone->GetSample() == nullptr || waveView_ == nullptr) return;
    int64_t frame = 0;
    int64_t loopStart = 0;
    int64_t loopLength = 0;
    {
        // The guard covers only the reading of the zone and its loop. The results go into locals,
        // so the view is moved after the slot has been released.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BLoop* loop = playingCurrentLoop(*zone);
        // The comparison treats every target from kViewLoopStart upwards as one that needs a
        // playing loop. A new target that can do without one has to be numbered below it.
        if (target >= kViewLoopStart && loop == nullptr) return;
        if (loop != nullptr) {
            loopStart = loop->start;
            loopLength = loop->length;
        }
        switch (target) {
        // The sample edit tab works on the whole file, so its start is frame 0 there and not the
        // zone's playing start.
        case kViewSampleStart: frame = zone->curEditorTab == kSampleEditTab ? 0 : zone->sampleStart; break;
        // sampleEnd is an offset from the end of the file, not a position: with 100000 frames and
        // a sampleEnd of -2000 the view goes to frame 98000.
        case kViewSampleEnd: frame = zone->GetSample()->info.frameCount + zone->sampleEnd; break;
        case kViewLoopStart: frame = loopStart; break;
        // This is the frame just after the loop's last one: a start of 1000 and a length of 500
        // give 1500, while the loop covers 1000 to 1499.
        case kViewLoopEnd: frame = loopStart + loopLength; break;
        // Nothing to work out here, but the case must stay: without it the default would return
        // before the loop is shown below.
        case kViewOntoLoop: break;
        default: return;
        }
    }
    if (target == kViewOntoLoop) {
        waveView_->ShowFrames(loopStart, loopLength);
        // The whole loop's height in view again.
        while (waveView_->ZoomOutVertically()) {}
    } else {
        waveView_->CentreOnFrame(frame);
    }
    // The overlay is brought into line last, once the view has its new range.
    SyncSelectionOverlay();
}

bool SampleEditorModule::onMenuControl(int32_t controlId, int32_t code, void* data)
{
    // Both menus are rebuilt on each opening notice, so their ticks and entries match the zone
    // selected at that moment.
    if (code == ButtonMenuControl2::kOpeningNotice) {
        if (controlId == kSnapMenuId) BuildSnapMenu();
        // The snap menu leaves here after it was built, as does any other control. Only the
        // command menu goes on to the edit tab check, whose message is answered with true.
        if (controlId != kCommandMenuId) return false;
        BuildCommandMenu();
        const BZone* zone = selectedZone();
        if (zone == nullptr || zone->curEditorTab != kSampleEditTab) return false;
        BMessage::ShowMessageBox("", SampleEditorModule::kNotInEditMode, OV::GP::kIconWarning, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return true;
    }
    if (code != ButtonMenuControl2::kChoiceNotice) return false;
    auto* button = dynamic_cast<ButtonMenuControl2*>(findControl(controlId));
    // The cast is unchecked and relies on the choice notice carrying this record, so the code has
    // to be tested before data is read.
    const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
    // An incomplete choice still counts as handled: true is returned and no command runs.
    if (button == nullptr || choice == nullptr || choice->trigger.event == nullptr) return true;
    const int32_t entry =
        getEventEntryId(button->getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
    // Every control other than the snap menu ends up in RunCommand, so a third menu routed through
    // here would need a branch of its own.
    if (controlId == kSnapMenuId)
        ChooseSnapMode(entry);
    else
        RunCommand(entry);
    return true;
}
