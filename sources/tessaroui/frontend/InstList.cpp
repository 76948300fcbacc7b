/*
 * Keeps one rack page's column of headers in step with the engine and lets the user reorder it by
 * dragging. BuildHeaderStrip creates, swaps or deletes the header and aux strip of each slot;
 * Relayout then hides, stacks and sizes what is there. The arrays are indexed by slot within the
 * page, while displayOrder gives the order on screen. A drag runs from armDrag through startDrag
 * and OnPointerMove to OnLeftRelease or cancelDrag, with its state held in members that Relayout
 * reads. The tick in onEvent drives the gap animation and the scrolling to a selected slot.
 */
#include "tessaroui/frontend/InstList.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/frontend/InstAuxLevelsModule.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderForm.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/panels/RackPageOrder.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Slot numbers are split into page and index by dividing by kSlotCount, which holds only while the
// engine's pages have the same size.
static_assert(InstList::kSlotCount == BBank::kSlotsPerRackPage);

namespace {

constexpr int32_t kListScrollBarAlways = 2;
// Counted in Relayout, DropPositionAt, ContentHeight and the dragged height alike; if one of them
// left it out, drop positions would drift from the headers on screen.
constexpr int32_t kListSlotGap = 2;
// One past the last display position, which the loop in Relayout never reaches.
constexpr int32_t kLandingAfterLast = InstList::kSlotCount;
constexpr int32_t kPictureInItsSize = 2;

// A header is created inside the host's module-creation lock, so that its
// panel finds the host.
class InstListCreationScope {
public:
    explicit InstListCreationScope(ModuleHost* host) : host_(host)
    {
        if (host_ != nullptr) host_->BeginModuleCreation();
    }
    // Ending in the destructor keeps begin and end paired on whatever path the scope is left.
    ~InstListCreationScope()
    {
        if (host_ != nullptr) host_->EndModuleCreation();
    }
    // A copy would end the module creation a second time.
    InstListCreationScope(const InstListCreationScope&) = delete;
    InstListCreationScope& operator=(const InstListCreationScope&) = delete;

private:
    ModuleHost* host_;
};

} // namespace

InstList::~InstList()
{
    // The manager shows dragPicture_ as a popup, so it has to let go before the member is
    // destroyed.
    hideDragPicture();
}

void InstList::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(1);
    setBackgroundColor(kBackgroundColour);
    setVerticalBarColor(kBackgroundColour);
    setVerticalScrollBarMode(kListScrollBarAlways);
    setHorizontalScrollBarMode(0);
    setBaseSize({0, 0});
    // Owned by this list and not added as a control, because it is shown as a popup of the form
    // manager and can leave the list's bounds.
    dragPicture_ = std::make_unique<OV::VUX::LabelControl>();
    dragPicture_->setBackgroundMode(kPictureInItsSize);
    dragPicture_->setPictureId(kDragPicture);
    dragPicture_->setEnabled(false);
    insertionMarker_ = new OV::VUX::LabelControl();
    insertionMarker_->setId(kInsertionMarkerId);
    insertionMarker_->setBackgroundMode(1);
    insertionMarker_->setBackgroundColor(kInsertionMarkerColour);
    insertionMarker_->setLayer(kInsertionMarkerLayer);
    insertionMarker_->setVisible(false);
    insertionMarker_->setEnabled(false);
    addControl(insertionMarker_);
}

OV::VUX::Control* InstList::GetHeader(int32_t index) const
{
    return index >= 0 && index < kSlotCount ? headers_[index] : nullptr;
}

// Fills slots with the page index standing at each display position; callers have to skip negative
// entries.
void InstList::displayOrder(int32_t (&slots)[kSlotCount]) const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    RackPageDisplayOrder(engine != nullptr ? engine->GetRack() : nullptr, page_, slots);
}

OV::VUX::Control* InstList::GetAuxStrip(int32_t index) const
{
    return index >= 0 && index < kSlotCount ? auxStrips_[index] : nullptr;
}

void InstList::deleteAuxStrip(int32_t index)
{
    if (auxStrips_[index] == nullptr) return;
    deleteControl(auxStrips_[index]->getId());
    // Cleared at once, since a non-null entry is taken everywhere as a living control.
    auxStrips_[index] = nullptr;
}

// Brings the strip of one slot in line with what is wanted: deletes it, or creates it if needed
// and refreshes it. A strip cannot stay without its header, whose width it takes.
void InstList::updateAuxStrip(int32_t index, int32_t slot, bool wanted)
{
    if (!wanted || headers_[index] == nullptr) {
        deleteAuxStrip(index);
        return;
    }
    if (auxStrips_[index] == nullptr) {
        auto* strip = new InstAuxLevelsSubFormControl();
        strip->setId(kAuxStripIdBase + index);
        strip->setFormTypeName(InstAuxLevelsModule::kTypeName);
        strip->setFormId(InstAuxLevelsModule::kFormId);
        strip->SetSlot(slot);
        addControl(strip);
        // The form's own size gives the strip its height, which slotHeight adds to the header's.
        if (const OV::VUX::Form* form = strip->getSubForm())
            strip->setRect({0, 0, form->getSize().width, form->getSize().height});
        auxStrips_[index] = strip;
    }
    const OV::GP::Rect header = headers_[index]->getRect();
    const OV::GP::Rect rect = auxStrips_[index]->getRect();
    // Follows the header's width and keeps the height; the top is set by Relayout.
    if (rect.width() != header.width())
        auxStrips_[index]->setRect({header.left, rect.top, header.left + header.width(), rect.bottom});
    if (auto* module = static_cast<InstAuxLevelsSubFormControl*>(auxStrips_[index])->GetModule())
        module->RefreshFromEngine();
}

// The page index of the slot in single view, or -1 if it is on another page. A slot of -1 needs no
// test of its own: on page 0 the division gives 0 and the remainder is -1 again.
int32_t InstList::singleViewIndex() const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || engine->GetRack() == nullptr) return -1;
    const int32_t slot = engine->GetRack()->singleViewSlot;
    return slot / kSlotCount == page_ ? slot % kSlotCount : -1;
}

// Header and strip together, without the gap to the next slot; 0 for an empty slot.
int32_t InstList::slotHeight(int32_t index) const
{
    if (headers_[index] == nullptr) return 0;
    return headers_[index]->getRect().height() + (auxStrips_[index] != nullptr ? auxStrips_[index]->getRect().height() : 0);
}

// Places everything from the current headers, display order and drag state, so it can be run again
// after any change to them. It creates and deletes no controls.
void InstList::Relayout()
{
    if (insertionMarker_ != nullptr) {
        // The marker waits until the carried slot's old place has closed, because drop positions
        // are computed without that gap.
        const bool marked = dragState_ >= 0 && insertionY_ >= 0 && originSlot_ < 0;
        if (marked) insertionMarker_->setRect({1, insertionY_ - 1, getSize().width - 1, insertionY_ + 2});
        insertionMarker_->setVisible(marked);
    }
    showBanners();
    const int32_t single = singleSlot_ ? singleViewIndex() : -1;
    for (int32_t index = 0; index < kSlotCount; ++index) {
        // The slot being carried or still landing is hidden; its place is held by gapHeight_
        // alone.
        const bool shown = (!singleSlot_ || index == single) && index != markedSlot_;
        if (headers_[index] == nullptr) continue;
        headers_[index]->setVisible(shown);
        // This flag also decides whether followPerformanceView shows the slot's performance view
        // at the next build.
        headers_[index]->setEnabled(shown);
        if (auxStrips_[index] != nullptr) {
            auxStrips_[index]->setVisible(shown);
            auxStrips_[index]->setEnabled(shown);
        }
    }
    // Moves a control without changing its height and returns its new bottom, where the next one
    // can start.
    auto place = [](OV::VUX::Control* control, int32_t top) {
        const OV::GP::Rect rect = control->getRect();
        control->setRect({rect.left, top, rect.right, top + rect.height()});
        return top + rect.height();
    };
    if (singleSlot_) {
        if (single < 0 || headers_[single] == nullptr) {
            setBaseSize({0, 0});
            return;
        }
        const int32_t bottom = place(headers_[single], 0);
        if (auxStrips_[single] != nullptr) place(auxStrips_[single], bottom);
        setBaseSize({headers_[single]->getRect().width() - 1, slotHeight(single)});
        return;
    }
    int32_t slots[kSlotCount];
    displayOrder(slots);
    int32_t y = 0;
    int32_t placed = 0;
    int32_t lastWidth = 0;
    for (int32_t position = 0; position < kSlotCount; ++position) {
        const int32_t index = slots[position];
        // The carried slot's old place, or the place it lands in, stays open.
        if (position == landingPosition_ || (index >= 0 && index == originSlot_)) y += gapHeight_;
        // Headers 68 and 100 high stand at 0 and 70, and y ends at 172. When the first is picked
        // up it is skipped here, but its gap of 70 keeps the second at 70 until the ticks shrink
        // it.
        if (index < 0 || headers_[index] == nullptr || index == markedSlot_) continue;
        int32_t bottom = place(headers_[index], y);
        if (auxStrips_[index] != nullptr) bottom = place(auxStrips_[index], bottom);
        lastWidth = headers_[index]->getRect().width();
        y = bottom + kListSlotGap;
        ++placed;
    }
    const OV::UIA::Size view = getSize();
    // Content taller than the view gets room below it while the page has unplaced positions, so
    // there is still an empty area to double-click for a new instrument.
    if (placed < kSlotCount && view.height < y) y += kFreeSpaceBelow;
    setBaseSize({lastWidth - 1, y});
}

// Gives each instrument header its wallpaper, or takes it away. Slots without an instrument
// program are passed over.
void InstList::showBanners()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    DynamicPictureRegistry* registry = DynamicPictureRegistry::installed();
    OV::VUX::PictureManager* pictures = getPictureManager();
    if (rack == nullptr || page_ < 0) return;
    for (int32_t index = 0; index < kSlotCount; ++index) {
        // BuildHeaderStrip fills headers_ with this type alone, so the cast needs no check.
        auto* header = static_cast<InstHeaderBaseSFC*>(headers_[index]);
        if (header == nullptr) continue;
        const BProgramContainer* container = rack->GetSlot(page_ * kSlotCount + index);
        const BProgram* program = container != nullptr && container->slotKind == BProgramContainer::kKindInstrument
                                      ? container->GetProgram(0)
                                      : nullptr;
        if (program == nullptr) continue;
        // Stays -1 without a wallpaper, registry or picture manager, and SetBanner then brings the
        // header's colour back.
        int32_t picture = -1;
        if (registry != nullptr && pictures != nullptr && !program->wallpaperShown.IsEmpty()) {
            picture = registry->loadPicture(program->wallpaperShown, *pictures, false);
            // The header's colour must not show through a picture's transparent parts.
            if (picture >= 0) DynamicPictureRegistry::setPictureAlpha(*pictures, picture, false);
        }
        const int32_t programIndex = header->GetProgramIndex();
        // The view shows script slot 0 until the instrument names another.
        const int32_t named = program->GetPerfViewScriptIndex();
        const int32_t view = named >= 0 && named < BProgram::kScriptSlots ? named : 0;
        const int32_t offset = picture >= 0 ? engine->GetScriptSkinOffset(programIndex, view) : 0;
        header->SetBanner(picture, offset);
    }
}

// The height of the slots with gaps between them but none after the last: two headers of 68 give 2
// x 70 - 2 = 138. Drag gaps and the free space below are not included.
int32_t InstList::ContentHeight() const
{
    if (singleSlot_) {
        const int32_t single = singleViewIndex();
        return single >= 0 ? slotHeight(single) : 0;
    }
    int32_t sum = 0;
    for (int32_t index = 0; index < kSlotCount; ++index)
        if (headers_[index] != nullptr) sum += slotHeight(index) + kListSlotGap;
    return sum > kListSlotGap ? sum - kListSlotGap : sum;
}

// Takes a point in view coordinates and has three results: false outside the view, true with slot
// -1 over empty space, and true with the page index over a slot. The gap between two slots counts
// as empty space.
bool InstList::HitTest(OV::UIA::Point point, int32_t& slot) const
{
    slot = -1;
    const OV::UIA::Size view = getSize();
    if (point.x < 0 || point.y < 0 || point.x >= view.width || point.y >= view.height) return false;
    const OV::GP::Point offset = getScrollOffset();
    for (int32_t index = 0; index < kSlotCount; ++index) {
        if (headers_[index] == nullptr || !headers_[index]->isVisible()) continue;
        OV::GP::Rect rect = headers_[index]->getRect();
        if (auxStrips_[index] != nullptr && auxStrips_[index]->isVisible()) {
            // Header and strip are joined into one area, so a press on the strip also means the
            // slot.
            const OV::GP::Rect& aux = auxStrips_[index]->getRect();
            rect = {std::min(rect.left, aux.left), std::min(rect.top, aux.top), std::max(rect.right, aux.right),
                    std::max(rect.bottom, aux.bottom)};
        }
        // Control rects are in content coordinates. Scrolled down by 100, the offset is -100 and a
        // header at 150 is seen at 50.
        rect = {rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) {
            slot = index;
            return true;
        }
    }
    return true;
}

// The view is shown or hidden first because ComputeSize measures it as it then is. A changed
// height moves the slots below, hence the relayout request.
void InstList::followPerformanceView(InstHeaderBaseSFC& header, const BProgram& program, int32_t programIndex)
{
    header.ShowPerformanceView(header.isEnabled() && InstHeaderForm::HasPerformanceView(program), programIndex,
                               program.GetPerfViewScriptIndex());
    const OV::UIA::Size size = header.ComputeSize(InstHeaderForm::HasSeveralPerformanceViews(program));
    const OV::GP::Rect rect = header.getRect();
    // A height of 0 means there is no size to apply.
    if (size.height == 0 || size.height == rect.height()) return;
    header.setRect({rect.left, rect.top, rect.right, rect.top + size.height});
    if (TessaroFormManager* manager = owner_ != nullptr ? owner_->GetFormManager() : nullptr) manager->RequestRelayout(false);
}

// Compares each slot of the page with the engine and changes just what differs, so it can be
// called repeatedly. Headers whose form still fits are kept and refreshed. Changes in height go to
// the form manager as relayout requests and are not laid out here.
void InstList::BuildHeaderStrip()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    TessaroFormManager* manager = owner_ != nullptr ? owner_->GetFormManager() : nullptr;
    if (engine == nullptr || engine->GetRack() == nullptr || page_ < 0) return;
    // Lives to the end of the method, so it covers the headers and the aux strips made in the
    // loop.
    InstListCreationScope creating(owner_->GetHost());
    const bool rackMode = manager == nullptr || manager->GetViewMode() == 1;
    const int32_t viewMode = manager != nullptr ? manager->GetViewMode() : 1;
    const bool severalInOtherMode = manager != nullptr && manager->IsSpecialViewWithSeveralInstruments();
    // manager cannot be null here, as a missing one counts as rack mode.
    if (!rackMode) manager->SelectFirstOccupiedPage();
    const BBank* rack = engine->GetRack();
    for (int32_t index = 0; index < kSlotCount; ++index) {
        const int32_t slot = page_ * kSlotCount + index;
        const BProgramContainer* container = rack->GetSlot(slot);
        const int32_t kind = container != nullptr ? container->slotKind : BProgramContainer::kKindEmpty;
        auto* header = static_cast<InstHeaderBaseSFC*>(headers_[index]);
        if (kind == BProgramContainer::kKindEmpty) {
            if (header != nullptr) {
                deleteControl(header->getId());
                headers_[index] = nullptr;
                if (manager != nullptr) manager->RequestRelayout(false);
            }
            deleteAuxStrip(index);
            continue;
        }
        // Outside the rack view the view mode decides.
        bool small = container->smallRackUnit != 0;
        // In the rack view an instrument keeps its own small or full setting, unless a special
        // view shows several instruments; then view mode 2 makes it small.
        if (kind == BProgramContainer::kKindInstrument && (severalInOtherMode || !rackMode)) small = viewMode == 2;
        if (kind == BProgramContainer::kKindBank && !rackMode) small = viewMode == 2;
        const InstHeaderBaseSFC::FormChoice choice = InstHeaderBaseSFC::ChooseForm(kind, small);
        // Going from small to full or from instrument to bank changes the form id, and the header
        // is then replaced. The old control has to go first, because a bank uses the same id in
        // both sizes.
        if (header == nullptr || header->getFormId() != choice.formId) {
            if (header != nullptr) deleteControl(header->getId());
            headers_[index] = nullptr;
            // Small headers take the slot's index as id, full ones index + 16.
            const int32_t id = small || kind == BProgramContainer::kKindBank ? index : index + kFullHeaderIdBase;
            header = new InstHeaderBaseSFC();
            header->setId(id);
            header->setFormTypeName(choice.typeName);
            header->setFormId(choice.formId);
            // Programs are numbered through the whole rack, so this is the slot's first one.
            header->SetProgramIndex(slot * BBank::kProgramsPerSlot);
            header->SetRackForm(this);
            addControl(header);
            if (const OV::VUX::Form* form = header->getSubForm())
                header->setRect({0, 0, form->getSize().width, form->getSize().height});
            headers_[index] = header;
        }
        const OV::GP::Rect rect = header->getRect();
        const int32_t width = manager != nullptr ? manager->GetSlotWidth(slot) : 633;
        if (rect.width() != width) header->setRect({rect.left, rect.top, rect.left + width, rect.bottom});
        if (const BProgram* program = kind == BProgramContainer::kKindInstrument ? container->GetProgram(0) : nullptr)
            followPerformanceView(*header, *program, slot * BBank::kProgramsPerSlot);
        // The cast is null for modules other than InstContainer. A bank is open only in the rack
        // view and with its table open.
        if (auto* bank = dynamic_cast<InstContainer*>(header->GetModule())) {
            const int32_t before = header->getRect().height();
            bank->SetCollapsed(!rackMode || container->tableOpen == 0);
            if (header->getRect().height() != before && manager != nullptr) manager->RequestRelayout(false);
        }
        // Done for kept and new headers alike, after the size is settled.
        if (InstHeaderBase* module = header->GetModule()) module->RefreshFromEngine();
        // Compared afterwards, since a strip that comes or goes moves the slots below it.
        const bool hadStrip = auxStrips_[index] != nullptr;
        updateAuxStrip(index, slot, rackMode && container->auxSendsVisible != 0);
        if (hadStrip != (auxStrips_[index] != nullptr) && manager != nullptr) manager->RequestRelayout(false);
    }
}

// Drops the page's selection if the press was not on the selected slot; a selection on another
// page stays. It runs after the controls have seen the press, so a header that has just selected
// itself is found under the point and keeps its selection.
void InstList::clearSelectionUnlessAt(OV::UIA::Point point)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr || page_ < 0 || rack->selectedSlot < 0 || rack->selectedSlot / kSlotCount != page_) return;
    const int32_t selected = rack->selectedSlot % kSlotCount;
    int32_t slot = -1;
    if (HitTest(point, slot) && slot == selected) return;
    if (auto* host = dynamic_cast<InstHeaderBaseSFC*>(headers_[selected]))
        if (InstHeaderBase* header = host->GetModule()) header->SetSelectionFrame(false);
    rack->selectedSlot = -1;
}

int32_t InstList::headerCount() const
{
    return static_cast<int32_t>(std::count_if(std::begin(headers_), std::end(headers_),
                                              [](const OV::VUX::Control* header) { return header != nullptr; }));
}

// Finds where a slot dropped at content height y would go: before the first header whose middle
// lies below y. Returns that header's top if wantY, else its display position. With two headers of
// 68, y = 30 gives top 0 and position 0, y = 50 gives 70 and 1, and y = 120 gives 140 and 2. The
// carried slot is left out.
int32_t InstList::DropPositionAt(int32_t y, bool wantY) const
{
    int32_t slots[kSlotCount];
    displayOrder(slots);
    // s runs where the headers stand: their heights and the gaps between them.
    int32_t s = 0;
    int32_t last = -1;
    for (int32_t position = 0; position < kSlotCount; ++position) {
        const int32_t index = slots[position];
        if (index < 0 || headers_[index] == nullptr || index == markedSlot_) continue;
        const int32_t height = slotHeight(index);
        if (s + height / 2 > y) return wantY ? s : position;
        s += height + kListSlotGap;
        last = position;
    }
    // Below the last middle the slot goes after the last header; with no header at all both
    // results are 0.
    return wantY ? s : last + 1;
}

void InstList::showDragPicture(OV::UIA::Point point)
{
    TessaroFormManager* manager = owner_ != nullptr ? owner_->GetFormManager() : nullptr;
    if (dragPicture_ == nullptr) return;
    // Tried again on later moves while the popup could not be shown. The manager is remembered so
    // that the same one closes it.
    if (dragPictureShownBy_ == nullptr && manager != nullptr && manager->showPopup(dragPicture_.get()))
        dragPictureShownBy_ = manager;
    if (dragPictureShownBy_ == nullptr) return;
    // From view to content coordinates, which formPointToPopup then converts for the popup.
    OV::GP::Point at{point.x - getScrollOffset().x, point.y - getScrollOffset().y};
    formPointToPopup(at);
    const OV::GP::Rect rect = dragPicture_->getRect();
    dragPicture_->setRect({at.x, at.y, at.x + rect.width(), at.y + rect.height()});
}

void InstList::hideDragPicture()
{
    // Through the manager that shows it: the page may be going with its multi.
    if (dragPictureShownBy_ == nullptr) return;
    dragPictureShownBy_->closePopup();
    dragPictureShownBy_ = nullptr;
}

// Notes a press that may become a drag; nothing moves until the pointer has passed kDragThreshold.
// Single view and special views with several instruments allow no reordering.
void InstList::armDrag(OV::UIA::Point point)
{
    TessaroFormManager* manager = owner_ != nullptr ? owner_->GetFormManager() : nullptr;
    if (singleSlot_ || dragState_ != kDragIdle || (manager != nullptr && manager->IsSpecialViewWithSeveralInstruments()))
        return;
    int32_t slot = -1;
    if (!HitTest(point, slot) || slot < 0) return;
    dragState_ = kDragArmed;
    pressPoint_ = point;
    // The moves and the release come here wherever the pointer goes.
    captureMouse();
}

// Turns an armed press into a drag. The slot is looked up at the press point, as the pointer may
// have left it by now. With fewer than two headers there is nothing to reorder.
void InstList::startDrag(OV::UIA::Point point)
{
    int32_t slot = -1;
    if (headerCount() < 2 || !HitTest(pressPoint_, slot) || slot < 0) {
        // Set before the release, so that losing the capture finds no drag to cancel.
        dragState_ = kDragIdle;
        if (hasCapture()) releaseMouse();
        return;
    }
    // From 0 up the state is the index of the carried slot; idle and armed have to be negative for
    // the tests below to work.
    dragState_ = slot;
    originSlot_ = slot;
    landingPosition_ = -1;
    // The whole place the slot took, so that nothing below it moves yet.
    draggedHeight_ = gapHeight_ = slotHeight(slot) + kListSlotGap;
    markedSlot_ = slot;
    showDragPicture(point);
    Relayout();
}

void InstList::OnPointerMove(OV::UIA::Point point)
{
    if (dragState_ == kDragArmed) {
        // Both directions have to stay within the threshold for the press to remain a click.
        if (std::abs(point.x - pressPoint_.x) <= kDragThreshold && std::abs(point.y - pressPoint_.y) <= kDragThreshold)
            return;
        startDrag(point);
        if (dragState_ < 0) return;
    }
    if (dragState_ < 0) return;
    // Past either edge of the view the page scrolls by as much.
    const int32_t viewHeight = getViewRect().height();
    const OV::GP::Point offset = getScrollOffset();
    // At offset -50, a pointer 20 above the view scrolls to -30, and never beyond 0. In a view 400
    // high, a pointer at 410 scrolls to -61.
    if (point.y < 0) setScrollPosition({offset.x, std::min(0, offset.y - point.y)}, false);
    else if (point.y >= viewHeight) setScrollPosition({offset.x, offset.y - (point.y - viewHeight + 1)}, false);
    // The offset is read again because the scrolling above may have changed it.
    const int32_t insertion = DropPositionAt(point.y - getScrollOffset().y, true);
    // A layout run is needed only when the marker moves; the picture follows each move.
    if (insertion != insertionY_) {
        insertionY_ = insertion;
        Relayout();
    }
    showDragPicture(point);
}

// Closes all gaps and shows the carried slot in its old place again. dragState_ and the picture
// are left to the callers, which reset both.
void InstList::cancelDrag()
{
    gapHeight_ = 0;
    originSlot_ = -1;
    landingPosition_ = -1;
    insertionY_ = -1;
    markedSlot_ = -1;
    Relayout();
}

void InstList::OnLeftRelease(OV::UIA::Point point)
{
    const int32_t slot = dragState_;
    // A drop counts only once the old place has closed. A release before that, or one whose header
    // has gone meanwhile, cancels the drag.
    if (slot >= 0 && originSlot_ < 0 && headers_[slot] != nullptr) {
        const int32_t target = DropPositionAt(point.y - getScrollOffset().y, false);
        BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
        // A target of kSlotCount is valid and means after the last position.
        if (engine != nullptr && target >= 0 && target <= kSlotCount) MoveSlotDisplayPosition(*engine, page_, slot, target);
        // From here stepGap opens the gap at the target, and the slot stays hidden until that is
        // done.
        landingPosition_ = target;
        draggedHeight_ = slotHeight(slot) + kListSlotGap;
        insertionY_ = -1;
        Relayout();
    } else if (slot >= 0) {
        cancelDrag();
    }
    hideDragPicture();
    insertionY_ = -1;
    dragState_ = kDragIdle;
    // Let go last: losing the capture then finds nothing to cancel.
    if (hasCapture()) releaseMouse();
}

// Moves the gap on by one step per tick: open while a slot lands, closed while a picked-up slot's
// old place disappears. The step is at least 1, so that small heights also come to an end.
void InstList::stepGap()
{
    const int32_t step = std::max(draggedHeight_ / kGapSteps, 1);
    if (landingPosition_ >= 0) {
        originSlot_ = -1;
        gapHeight_ += step;
        // Once the gap is as high as the slot, the slot itself takes over the space. After the
        // last position no gap can open, so the landing ends on its first tick.
        if (gapHeight_ >= draggedHeight_ || landingPosition_ == kLandingAfterLast) {
            gapHeight_ = 0;
            landingPosition_ = -1;
            markedSlot_ = -1;
        }
        Relayout();
    } else if (originSlot_ >= 0) {
        gapHeight_ -= step;
        // originSlot_ becoming -1 is what lets the marker appear and a release drop the slot.
        if (gapHeight_ <= 0) {
            gapHeight_ = 0;
            originSlot_ = -1;
        }
        Relayout();
    }
}

// Starts a scroll to the selected slot if part of its header is out of view; stepScroll carries it
// out.
void InstList::serveScrollRequest()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr || rack->scrollToSelected == 0) return;
    // Cleared before the checks, so a request that needs no scrolling or cannot be met here is not
    // repeated on each tick.
    rack->scrollToSelected = 0;
    const int32_t selected = rack->selectedSlot;
    if (selected < 0 || selected / kSlotCount != page_ || headers_[selected % kSlotCount] == nullptr) return;
    const OV::GP::Rect rect = headers_[selected % kSlotCount]->getRect();
    // Offsets run negative as the view goes down the content.
    const int32_t offset = getScrollOffset().y;
    const int32_t viewHeight = getViewRect().height();
    int32_t target = offset;
    // In a view 400 high at offset 0, a header from 380 to 448 gives -48, which puts its bottom on
    // the view's edge. At offset -100, a header with its top at 70 gives -70.
    if (rect.bottom > viewHeight - offset) target = viewHeight - rect.bottom;
    else if (rect.top < -offset) target = -rect.top;
    if (target == offset) return;
    scrollFrom_ = offset;
    scrollTo_ = target;
    scrollRunning_ = true;
    scrollClock_.start();
}

void InstList::stepScroll()
{
    if (!scrollRunning_) return;
    const int64_t elapsed = OV::GP::countToMilliseconds(static_cast<uint64_t>(scrollClock_.stop() - scrollClock_.startCount()));
    // Fast at first, then slowing: 0 at the start and about 0.97 after half the time. It reaches
    // 0.99 after about two thirds, and the scroll then jumps to its target.
    const double eased = 1.0 - std::pow(2.0, -10.0 * static_cast<double>(elapsed) / kScrollMilliseconds);
    int32_t position = scrollFrom_ + static_cast<int32_t>((scrollTo_ - scrollFrom_) * eased);
    if (elapsed >= kScrollMilliseconds || eased >= 0.99) {
        position = scrollTo_;
        scrollRunning_ = false;
    }
    setScrollPosition({getScrollOffset().x, position}, false);
}

// Deals with ticks and a running drag first, then lets the base form and its controls see the
// event. What a press means for the selection or a new drag is decided after that.
bool InstList::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (!enabled_) return true;
    if (event == OV::VUX::ToolkitEvent::kTick) {
        // A scroll requested in this tick also takes its first step in it, as stepScroll comes
        // last.
        stepGap();
        serveScrollRequest();
        stepScroll();
        return OV::VUX::ScrollableForm::onEvent(event, record, extra);
    }
    // The pointer was taken elsewhere mid-drag: the carried slot goes back.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost && dragState_ != kDragIdle) {
        // An armed press has not moved anything yet, so there is nothing to put back.
        if (dragState_ >= 0) cancelDrag();
        hideDragPicture();
        dragState_ = kDragIdle;
    }
    if ((event == OV::UIA::WindowEvent::kMouseMove || event == OV::UIA::WindowEvent::kMouseDrag) && record != nullptr &&
        dragState_ != kDragIdle) {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        OnPointerMove({move->x, move->y});
        return true;
    }
    const auto* mouse = event == OV::UIA::WindowEvent::kMouseButton ? static_cast<const OV::UIA::MouseButtonRecord*>(record)
                                                                     : nullptr;
    if (mouse != nullptr && mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kButtonUp &&
        dragState_ != kDragIdle) {
        OnLeftRelease({mouse->x, mouse->y});
        return true;
    }
    const bool leftPress = mouse != nullptr && mouse->button == OV::UIA::kLeftButton &&
                           (mouse->click == OV::UIA::kButtonDown || mouse->click == OV::UIA::kDoubleClick);
    // Taken before the controls see the press: they may move the view.
    const OV::UIA::Point at = leftPress ? OV::UIA::Point{mouse->x, mouse->y} : OV::UIA::Point{};
    // The 1 x 1 area at the pointer has to lie inside the view's content, which leaves out the
    // scroll bar.
    const bool onContent = leftPress && OV::GP::Rect::contains(getView(), {at.x, at.y, at.x + 1, at.y + 1});
    int32_t slot = -1;
    // A double-click into the page's empty space makes a new instrument, as the file menu's New does.
    if (onContent && mouse->click == OV::UIA::kDoubleClick && owner_ != nullptr && HitTest(at, slot) && slot < 0)
        FileMenu(*owner_).Run(FileMenu::kNewInstrument);
    // The result tells whether a control used the press; without it, turning a knob would also arm
    // a drag.
    const bool handled = OV::VUX::ScrollableForm::onEvent(event, record, extra);
    // The scroll bar leaves the selection alone.
    if (onContent) clearSelectionUnlessAt(at);
    // A press on a slot that none of its controls took may carry the slot elsewhere.
    if (onContent && !handled) {
        armDrag(at);
        // An armed press is reported as handled, since its moves and release belong to this list.
        return dragState_ != kDragIdle || handled;
    }
    return handled;
}
