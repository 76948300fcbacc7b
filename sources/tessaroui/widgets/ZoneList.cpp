/*
 * Paints the rows of a program's groups and zones and turns left presses on them into group and
 * selection changes. draw and Click walk the rows with the same ForEachShownZoneRow, so a row is
 * hit where it was painted as long as both see the same rowHeight and rowTop. onEvent brings the
 * pointer into list coordinates, Click finds the row, and clickGroup or clickZone does the edit;
 * their true result is what makes onEvent notify the listeners and repaint. getEngine and getSlot
 * must be set first, otherwise there is no program and the list stays blank.
 */
#include "tessaroui/widgets/ZoneList.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/TextEncoding.h"
#include "tessaroui/widgets/ZoneRows.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <string>

namespace {

using OV::GP::Point;
using OV::GP::Rect;

// A file name need not be valid UTF-8, so it is cleaned up before it reaches the text drawing. A
// zone without a sample gets a fixed name.
std::string zoneListRowName(const BZone& zone)
{
    const BSamplePoolItem* sample = zone.GetSample();
    return sample != nullptr ? OV::GP::sanitizeUTF8(sample->path.GetFileName().ToString()) : "Empty User Zone";
}

} // namespace

ZoneList::ZoneList() = default;

ZoneList::~ZoneList()
{
    zoneFont.release();
    secondFont.release();
    closedIcon.release();
    openIcon.release();
}

void ZoneList::setVisible(bool visible)
{
    Control::setVisible(visible);
    setEnabled(visible);
}

void ZoneList::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    // Takes only what has an id and is not resolved yet, so resources that SetResources already
    // resolved are not fetched again.
    for (auto* font : {&zoneFont, &secondFont})
        if (font->id() != 0 && font->get() == nullptr) font->resolve(parent->getFontManager());
    for (auto* icon : {&closedIcon, &openIcon})
        if (icon->id() != 0 && icon->get() == nullptr) icon->resolve(parent->getPictureManager());
}

void ZoneList::detach()
{
    // The ids stay: a list attached again resolves the same resources.
    zoneFont.release();
    secondFont.release();
    closedIcon.release();
    openIcon.release();
    Control::detach();
}

void ZoneList::SetResources(uint32_t zoneFontId, uint32_t secondFontId, uint32_t closedIconId, uint32_t openIconId)
{
    OV::VUX::FontManager* fonts = parent_ != nullptr ? parent_->getFontManager() : nullptr;
    OV::VUX::PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    zoneFont.set(zoneFontId, fonts);
    secondFont.set(secondFontId, fonts);
    closedIcon.set(closedIconId, pictures);
    openIcon.set(openIconId, pictures);
}

int32_t ZoneList::slot() const { return getSlot != nullptr ? getSlot(engineContext) : -1; }

// Asked anew for each paint and click, so no pointer outlives a change of slot or engine. Null
// when a getter is missing, the slot is negative or there is no engine.
BProgram* ZoneList::program() const
{
    const int32_t index = slot();
    BEngineOperations* engine = index >= 0 && getEngine != nullptr ? getEngine(engineContext) : nullptr;
    return engine != nullptr ? engine->GetProgram(index) : nullptr;
}

void ZoneList::draw(OV::UIA::Picture& picture)
{
    const BProgram* p = program();
    if (p == nullptr || rowHeight < 1) return;
    const OV::VUX::Font* font = zoneFont.get();
    const Rect clip = picture.drawingBounds();
    const int32_t width = rect_.width();
    ForEachShownZoneRow(*p, rowHeight, [&](int32_t entry, int32_t y) {
        // From row to picture coordinates; onEvent subtracts the same two offsets, and the two
        // must stay in step.
        const int32_t top = rect_.top + rowTop + y;
        if (top >= clip.bottom || top + rowHeight <= clip.top || top >= rect_.bottom) return;
        // One number codes both kinds of row: below kRowGroupHeader it is a zone index, from there
        // up a group index with kRowGroupHeader added.
        if (entry >= BProgram::kRowGroupHeader) {
            const BGroup& group = *p->GetGroup(entry - BProgram::kRowGroupHeader);
            picture.fillRect(rect_.left, top, width, rowHeight, kHeaderFill);
            // Must agree with clickGroup: in a list 200 wide the solo cell starts at 176 and the
            // mute cell at 188.
            const int32_t cells = rect_.left + width - 2 * kFlagCellWidth;
            if (font != nullptr) font->drawText(picture, rect_.left + 12, top - 1, cells - rect_.left - 14, rowHeight, group.name);
            const struct {
                const char* letter;
                bool on;
                uint32_t lit;
            } flags[] = {{"S", group.soloed != 0, kSoloLit}, {"M", group.muted != 0, kMuteLit}};
            for (int32_t i = 0; i < 2; ++i) {
                const int32_t x = cells + i * kFlagCellWidth;
                // Starts a pixel in, which leaves a gap before each cell.
                picture.fillRect(x + 1, top, kFlagCellWidth - 1, rowHeight, flags[i].on ? flags[i].lit : kFlagOff);
                if (font != nullptr) font->drawText(picture, x + 3, top - 1, kFlagCellWidth - 3, rowHeight, flags[i].letter);
            }
            const auto& icon = group.zonesVisibleInMapListView != 0 ? openIcon : closedIcon;
            if (icon.get() != nullptr) OV::UIA::Picture::copyPicture(picture, rect_.left + 1, top + 1, *icon.get(), 0);
            return;
        }
        const BZone& zone = *p->GetZone(entry);
        // Asks for the colours of a zone that is not current, also for the one that is.
        picture.fillRect(rect_.left, top, width, rowHeight, zone.GetMapColours(false).fill);
        if (font != nullptr) font->drawText(picture, rect_.left + 16, top - 1, width - 16, rowHeight, zoneListRowName(zone));
    });
}

bool ZoneList::clickGroup(BProgram& p, int32_t groupIndex, Point point, bool shift)
{
    // Negative left of the cells. In a list 200 wide, x = 190 gives 14, past the first cell's 12,
    // so it is the mute cell.
    const int32_t cell = point.x - (rect_.width() - 2 * kFlagCellWidth);
    if (cell >= 0 && cell < 2 * kFlagCellWidth) {
        auto* engine = getEngine != nullptr ? getEngine(engineContext) : nullptr;
        if (engine == nullptr) return false;
        const BGroup& group = *p.GetGroup(groupIndex);
        if (cell < kFlagCellWidth)
            SetGroupSolo(*engine->GetOwnerEngine(), slot(), groupIndex, group.soloed == 0);
        else
            SetGroupMute(*engine->GetOwnerEngine(), slot(), groupIndex, group.muted == 0);
        return true;
    }
    // A press on the name changes nothing and reports false, so no listener hears of it.
    if (point.x >= kIconWidth) return false;
    BGroup& group = *p.GetGroup(groupIndex);
    const uint8_t open = group.zonesVisibleInMapListView != 0 ? 0 : 1;
    group.zonesVisibleInMapListView = open;
    // With Shift every group takes the clicked group's new state instead of flipping its own, so
    // all end up alike.
    for (int32_t g = 0; shift && g < p.GetGroupCount(); ++g) p.GetGroup(g)->zonesVisibleInMapListView = open;
    return true;
}

bool ZoneList::clickZone(BProgram& p, int32_t zoneIndex, bool shift, bool ctrl)
{
    auto* engine = getEngine != nullptr ? getEngine(engineContext) : nullptr;
    if (engine == nullptr) return false;
    if (!shift) {
        if (ctrl) {
            DeselectZones(*engine->GetOwnerEngine(), slot(), true);
            ToggleZoneSelection(*engine->GetOwnerEngine(), slot(), zoneIndex);
        } else {
            SelectZone(*engine->GetOwnerEngine(), slot(), zoneIndex, true);
        }
        return true;
    }
    const auto& rows = p.rowList;
    const auto clicked = std::find(rows.begin(), rows.end(), zoneIndex);
    const auto current = std::find(rows.begin(), rows.end(), p.selectedZoneIndex);
    // A range needs both its ends in the row list. Without a current zone, or with one that is not
    // listed, the click selects just its own zone.
    if (p.selectedZoneIndex < 0 || current == rows.end() || clicked == rows.end()) {
        SelectZone(*engine->GetOwnerEngine(), slot(), zoneIndex, false);
        return true;
    }
    // Hidden rows between the two count too; the range's last zone ends current.
    for (auto it = std::min(clicked, current); it <= std::max(clicked, current); ++it) {
        BZone* zone = *it < BProgram::kRowGroupHeader ? p.GetZone(*it) : nullptr;
        if (zone == nullptr) continue;
        // User zones cannot be part of a selection: one inside the range is even deselected.
        if (zone->userZone != 0) {
            zone->selected = 0;
            continue;
        }
        zone->selected = 1;
        p.selectedZoneIndex = *it;
    }
    return true;
}

bool ZoneList::Click(Point point, bool shift, bool ctrl)
{
    BProgram* p = program();
    // A point above the first row has to be refused here, because the division below rounds
    // towards zero and would make it row 0.
    if (p == nullptr || rowHeight < 1 || point.y < 0) return false;
    // The spacing counts with the row above it, so a press in the gap hits that row.
    const int32_t n = point.y / (rowHeight + kZoneRowSpacing);
    if (n >= int32_t(p->rowList.size())) return false;
    int32_t shown = 0;
    int32_t hit = -1;
    // Counts shown rows only: the zones of a closed group take no number. Too few shown rows leave
    // hit at -1.
    ForEachShownZoneRow(*p, rowHeight, [&](int32_t entry, int32_t) {
        if (shown++ == n) hit = entry;
    });
    if (hit < 0) return false;
    if (hit >= BProgram::kRowGroupHeader) return clickGroup(*p, hit - BProgram::kRowGroupHeader, point, shift);
    return clickZone(*p, hit, shift, ctrl);
}

bool ZoneList::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button == kLeftButton && mouse->click != kButtonUp) {
            const Point p{mouse->x - rect_.left, mouse->y - rect_.top - rowTop};
            if (Click(p, (mouse->modifiers & kShiftBit) != 0, (mouse->modifiers & kCtrlBit) != 0)) {
                // Points at the caller's record and lives on the stack: listeners may use it only
                // during the call.
                Notice notice{event, record};
                notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
                invalidate(kAllDirty);
                return true;
            }
        }
    }
    // A press that changed something has already returned; releases, other buttons and presses
    // without effect go on to the base.
    return Control::onEvent(event, record, extra);
}
