/*
 * Shows one page of the tab at a time, with page_ as the single record of which one it is.
 * SelectPage sets page_, and the refresh, layout, button and menu code all work from it. Timer
 * ticks and engine changes rebuild the shown list through RefreshShownList. Clicks arrive in
 * onControlEvent, which either switches the page or passes a menu choice on to the group or zone
 * commands. The lists report back through ShowZoneInfo and OnCurrentGroupChanged, which fill the
 * info bar. initialize has to run first, since it finds the controls and notes where each page
 * starts.
 */
#include "tessaroui/browser/BrowserViewMonitor.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "gp/FeatureSwitches.h"
#include "tessaroui/browser/BrowserCreateLib.h"
#include "tessaroui/browser/BrowserEngine.h"
#include "tessaroui/browser/MonitorListForm.h"
#include "tessaroui/browser/MonitorListGroups.h"
#include "tessaroui/browser/MonitorListParameters.h"
#include "tessaroui/browser/MonitorListZones.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/panels/ZoneCommands.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/MenuHost.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Key 0 is "C-2".
std::string monitorNoteName(int32_t key)
{
    // Twelve keys make an octave, and the lowest octave is numbered -2: key 60 gives 60 % 12 = 0
    // and 60 / 12 - 2 = 3, so "C3", and key 127 gives "G8".
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Keeps a key below 0 from indexing in front of the table; such a key is named like key 0, and
    // one above 127 like key 127.
    const int32_t k = std::clamp(key, 0, 127);
    return fmt::format("{}{}", kNames[k % 12], k / 12 - 2);
}

} // namespace

// Finds the controls by id, hooks up the listeners and opens on the groups page. A control the
// form lacks is left null, and the other methods test for that.
void BrowserViewMonitor::initialize()
{
    // A second call must not get past this point, or the listeners, the topRow entries and the
    // group menu's entries would be added twice.
    if (isInitialised()) return;
    BrowserView::initialize();
    // Read once and kept, so the button, SelectPage and GetCreateLibPage agree for as long as the
    // view lives.
    createLibOffered_ = OV::GP::isFeatureSwitchOn(kCreateLibSwitch);
    // Both id tables follow the order of the Page enum, because the loop uses one index for the
    // button, the page and its top. A new page needs an entry at the same place in each.
    constexpr std::array<int32_t, kPageCount> buttonIds{kGroupsButtonId, kZonesButtonId, kParameterButtonId,
                                                        kEngineButtonId, kCreateLibButtonId};
    constexpr std::array<int32_t, kPageCount> pageIds{kGroupsListId, kZonesListId, kParameterListId,
                                                      kEnginePageId, kCreateLibPageId};
    for (int32_t p = 0; p < kPageCount; ++p) {
        buttons_[size_t(p)] = dynamic_cast<MultiStateSwitch*>(findControl(buttonIds[size_t(p)]));
        pages_[size_t(p)] = findControl(pageIds[size_t(p)]);
        // Taken before the first Relayout, which sets every page's top from this value.
        if (pages_[size_t(p)] != nullptr) pageTops_[size_t(p)] = pages_[size_t(p)]->getRect().top;
        MultiStateSwitch* button = buttons_[size_t(p)];
        if (button == nullptr) continue;
        // The library-creation button is the only one that can be withheld. It is then hidden and
        // disabled, gets no listener and stays out of topRow.
        const bool offered = p != kCreateLibPage || createLibOffered_;
        button->setVisible(offered);
        button->setEnabled(offered);
        if (!offered) continue;
        button->addListener(this);
        topRow.push_back(button);
    }
    CaptureRowLayout();
    auto* editFlags = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kEditFlagSwitchId));
    auto* playing = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPlayingSwitchId));
    // The two switches are never shown themselves; the groups list is given them below as the
    // pictures for its edit and playing columns.
    for (OV::VUX::SwitchControl* source : {editFlags, playing})
        if (source != nullptr) source->setVisible(false);
    // Only these three pages hold lists. The sub-form and the list inside it both get this view as
    // owner, which is how their reports reach the info bar.
    for (const int32_t p : {kGroupsPage, kZonesPage, kParameterPage}) {
        MonitorListSubFormCtrl* host = GetListHost(p);
        if (host == nullptr || host->GetForm() == nullptr) continue;
        host->addListener(this);
        host->GetForm()->SetOwner(this);
        if (MonitorListBase* list = GetList(p)) list->SetOwner(this);
    }
    if (MonitorListBase* groups = GetList(kGroupsPage))
        groups->SetPictureColumns({editFlags, {0, 1}, MonitorListGroups::kEditColumn},
                                  {playing, {0, 0}, MonitorListGroups::kPlayingColumn});
    groupsMenu_ = dynamic_cast<ButtonMenuControl2*>(findControl(kGroupsMenuId));
    if (groupsMenu_ != nullptr) {
        groupsMenu_->addListener(this);
        // The group commands are filled in once, here. The zones menu starts without entries
        // because ShowContextMenu rebuilds it at each opening.
        AddGroupCommandMenu(groupsMenu_->getMenu(), {}, 0);
    }
    zonesMenu_ = dynamic_cast<ButtonMenuControl2*>(findControl(kZonesMenuId));
    if (zonesMenu_ != nullptr) zonesMenu_->addListener(this);
    SelectPage(kGroupsPage);
    Subscribe(4);
    Relayout();
}

MonitorListSubFormCtrl* BrowserViewMonitor::GetListHost(int32_t page) const
{
    // The range is tested before the array is read, so a page_ of -1 gives null instead of an
    // index outside it. The engine and library-creation pages also give null.
    return page >= kGroupsPage && page <= kParameterPage ? dynamic_cast<MonitorListSubFormCtrl*>(pages_[size_t(page)])
                                                         : nullptr;
}

// Null unless the page is a list page whose sub-form and list both exist, so callers also use it
// to ask whether a list is showing.
MonitorListBase* BrowserViewMonitor::GetList(int32_t page) const
{
    const MonitorListSubFormCtrl* host = GetListHost(page);
    return host != nullptr && host->GetForm() != nullptr ? host->GetForm()->getList() : nullptr;
}

BrowserEngine* BrowserViewMonitor::GetEnginePage() const
{
    auto* page = dynamic_cast<OV::VUX::SubFormControl*>(pages_[kEnginePage]);
    return page != nullptr ? dynamic_cast<BrowserEngine*>(page->getSubForm()) : nullptr;
}

BrowserCreateLib* BrowserViewMonitor::GetCreateLibPage() const
{
    auto* page = dynamic_cast<OV::VUX::SubFormControl*>(pages_[kCreateLibPage]);
    return createLibOffered_ && page != nullptr ? dynamic_cast<BrowserCreateLib*>(page->getSubForm()) : nullptr;
}

// Exactly one page ends up visible and enabled, or none when the number matches no page.
void BrowserViewMonitor::SelectPage(int32_t page)
{
    // -1 matches no page in the loop, so everything is hidden and every button goes to state 0.
    if (page == kCreateLibPage && !createLibOffered_) page = -1;
    for (int32_t p = 0; p < kPageCount; ++p) {
        if (pages_[size_t(p)] == nullptr) continue;
        pages_[size_t(p)]->setVisible(p == page);
        pages_[size_t(p)]->setEnabled(p == page);
    }
    // Has to be set before the two calls below, as both read page_ and not the argument.
    page_ = page;
    RefreshShownList();
    UpdatePageButtons();
}

// Derives every button's state from page_, so at most one is lit. It is also called when the page
// has not changed, to bring the buttons back in line after a click.
void BrowserViewMonitor::UpdatePageButtons()
{
    for (int32_t p = 0; p < kPageCount; ++p)
        if (buttons_[size_t(p)] != nullptr) buttons_[size_t(p)]->setState(p == page_ ? 1 : 0);
}

// Does nothing while the engine page, the library-creation page or no page is shown, since
// GetListHost is null for those.
void BrowserViewMonitor::RefreshShownList()
{
    if (MonitorListSubFormCtrl* host = GetListHost(page_)) host->Refresh();
}

void BrowserViewMonitor::setSize(OV::UIA::Size size)
{
    BrowserView::setSize(size);
    Relayout();
}

// Stretches every page, hidden ones included, from its noted top to the view's right and bottom
// edges. Columns are fitted for the shown list alone.
void BrowserViewMonitor::Relayout()
{
    const OV::UIA::Size size = getSize();
    for (int32_t p = 0; p < kPageCount; ++p) {
        OV::VUX::Control* page = pages_[size_t(p)];
        if (page == nullptr) continue;
        OV::GP::Rect rect = page->getRect();
        rect.top = pageTops_[size_t(p)];
        rect.right = std::max(rect.left, size.width);
        // A view shorter than the page's top gives an empty page and not an inverted one: with a
        // top of 40 and a height of 30, the bottom becomes 40.
        rect.bottom = std::max(rect.top, size.height);
        page->setRect(rect);
    }
    if (MonitorListBase* list = GetList(page_)) list->FitColumns();
    UpdatePageButtons();
}

bool BrowserViewMonitor::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The countdown starts at 0, so the first tick refreshes at once; it is then set to 5 and
    // reaches 0 again on the fifth tick after that. It restarts even while the tab is hidden, when
    // the refresh itself is skipped.
    if (event == OV::VUX::ToolkitEvent::kTick && --refreshCountdown_ <= 0) {
        refreshCountdown_ = kRefreshTicks;
        if (hostControl != nullptr && hostControl->isVisible()) RefreshShownList();
    }
    // The engine page is driven on every tick, not every fifth, but likewise only while the tab is
    // visible.
    if (event == OV::VUX::ToolkitEvent::kTick && page_ == kEnginePage && hostControl != nullptr &&
        hostControl->isVisible())
        if (BrowserEngine* engine = GetEnginePage()) engine->Tick();
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // The press selects nothing; the release opens the menu.
        if (mouse.button == OV::UIA::kRightButton && GetList(page_) != nullptr) {
            // Press and release are both consumed over a list page, even when ShowContextMenu
            // finds nothing to open, so the base class sees neither.
            if (mouse.click == OV::UIA::kButtonUp) ShowContextMenu({mouse.x, mouse.y});
            return true;
        }
    }
    return BrowserView::onEvent(event, record, extra);
}

bool BrowserViewMonitor::ShowContextMenu(OV::GP::Point point)
{
    MonitorListSubFormCtrl* host = GetListHost(page_);
    MonitorListBase* list = GetList(page_);
    // The parameter list has no menu of its own, so a right click there ends at the test below.
    ButtonMenuControl2* holder = page_ == kGroupsPage ? groupsMenu_ : page_ == kZonesPage ? zonesMenu_ : nullptr;
    if (holder == nullptr || host == nullptr || list == nullptr) return false;
    // The list's area in the view.
    OV::GP::Rect area = list->getRect();
    // The list's rectangle is relative to its host while the point is relative to the view, so the
    // host's origin is added: a list at left 5 in a host at left 10 starts at 15.
    const OV::GP::Rect place = host->getRect();
    area = {area.left + place.left, area.top + place.top, area.right + place.left, area.bottom + place.top};
    // The right and bottom edges lie outside the area: with edges at 15 and 115, x = 114 hits and
    // x = 115 misses.
    if (point.x < area.left || point.x >= area.right || point.y < area.top || point.y >= area.bottom) return false;
    if (list->getSelectedRowCount() == 0) return false;
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    if (manager == nullptr) return false;
    if (holder == zonesMenu_) {
        // The moves list the instrument's groups as they are now.
        OV::VUX::PopupMenuControl& menu = zonesMenu_->getMenu();
        // Emptied first, or each opening would append another set of entries to the previous one.
        menu.clearMenu();
        AddZoneClipboardMenu(menu);
        BEngineOperations* engine = GetEngine();
        AddZoneGroupingMenu(menu, engine != nullptr ? engine->GetProgram(list->SelectedProgram()) : nullptr);
    }
    // The offset is applied in view coordinates and the result converted to the window's: a click
    // at (100, 50) starts from (96, 46).
    OV::GP::Point at{point.x - kMenuOffset, point.y - kMenuOffset};
    formPointToWindow(at);
    holder->getMenu().showAtPoint(at, manager);
    return true;
}

// The choice record wraps the menu's own notice, whose path getEventEntryId resolves against the
// holder's menu. A missing record, notice or holder gives -1, which both callers treat as no
// command.
int32_t BrowserViewMonitor::ChosenEntry(ButtonMenuControl2* holder, void* data)
{
    const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
    if (choice == nullptr || choice->trigger.event == nullptr || holder == nullptr) return -1;
    return getEventEntryId(holder->getMenu(),
                           *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
}

void BrowserViewMonitor::RunGroupsMenuCommand(void* data)
{
    const MonitorListBase* list = GetList(kGroupsPage);
    const int32_t command = ChosenEntry(groupsMenu_, data);
    const int32_t program = list != nullptr ? list->SelectedProgram() : -1;
    // Without a valid command and a selected instrument nothing runs.
    if (command < 0 || program < 0) return;
    RunGroupCommand(command, *this, program);
}

void BrowserViewMonitor::RunZonesMenuCommand(void* data)
{
    const MonitorListBase* list = GetList(kZonesPage);
    const int32_t command = ChosenEntry(zonesMenu_, data);
    BEngineOperations* engine = GetEngine();
    const int32_t program = list != nullptr ? list->SelectedProgram() : -1;
    const BProgram* instrument = engine != nullptr ? engine->GetProgram(program) : nullptr;
    // Zone commands work on the instrument's current group, so an index that names no group stops
    // the command here.
    if (command < 0 || instrument == nullptr || instrument->GetGroup(instrument->activeGroupIdx) == nullptr) return;
    RunZoneCommand(command, *this, program, instrument->activeGroupIdx);
    // Sent once the command has run, so whoever receives it reads the instrument as the command
    // left it.
    const ModuleNotification entry{program, 0};
    NotifyFormManager(&entry, false);
}

// Returns true when the engine page was already showing, and false when the click has just
// switched to it.
bool BrowserViewMonitor::OnEngineButton(void* data)
{
    const auto* notice = static_cast<const OV::VUX::SwitchNoticeRecord*>(data);
    // The event is read as a mouse record only when the trigger code says it is one. Any other
    // trigger counts as a click without Alt and clears the level.
    const auto* mouse = notice != nullptr && notice->trigger.code == OV::UIA::WindowEvent::kMouseButton
                            ? static_cast<const OV::UIA::MouseButtonRecord*>(notice->trigger.event)
                            : nullptr;
    const bool alt = mouse != nullptr && (mouse->modifiers & OV::UIA::kKeyAlt) != 0;
    // A reference to the level BrowserEngine holds, so the assignment takes effect there directly.
    // Three Alt-clicks in a row take it from 0 to 3, and the next plain click returns it to 0.
    int32_t& level = BrowserEngine::InstanceOverviewLevel();
    level = alt ? level + 1 : 0;
    if (page_ == kEnginePage) {
        UpdatePageButtons();
        return true;
    }
    Relayout();
    SelectPage(kEnginePage);
    return false;
}

void BrowserViewMonitor::RefreshFromEngine()
{
    // The groups and parameter lists do not react here and wait for their timer refresh.
    if (page_ == kZonesPage) RefreshShownList();
}

bool BrowserViewMonitor::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // These two codes are turned away before any id is compared, so they neither run a command nor
    // switch the page.
    if (code == 100004 || code == 100005) return false;
    if (controlId == kGroupsMenuId || controlId == kZonesMenuId) {
        if (code != OV::VUX::ControlNotice::kValueChanged) return false;
        if (controlId == kGroupsMenuId)
            RunGroupsMenuCommand(data);
        else
            RunZonesMenuCommand(data);
        return false;
    }
    // Must stay ahead of the loop, which would match the same button and switch the page without
    // touching the overview level.
    if (controlId == kEngineButtonId && code == OV::VUX::ControlNotice::kValueChanged) return OnEngineButton(data);
    for (int32_t p = 0; p < kPageCount; ++p)
        if (buttons_[size_t(p)] != nullptr && controlId == buttons_[size_t(p)]->getId()) {
            SelectPage(p);
            return true;
        }
    return false;
}

// Three pairs of label and value; the volume's value holds a line break and carries the panning
// with it.
std::array<std::string, 6> BrowserViewMonitor::ZoneInfoLines(const BZone& zone)
{
    // Each doubling of the factor counts as 6 dB: 1.0 gives 0.00, 2.0 gives 6.00 and 0.5 gives
    // -6.00.
    const double db = 6.0 * std::log2(double(zone.zoneVolume));
    const double pan = double(zone.zonePan) * 100.0;
    const std::string volume = zone.zonePan == 0.0f ? fmt::format("{:.2f} dB\nPanning: CENTERED", db)
                               : zone.zonePan < 0.0f ? fmt::format("{:.2f} dB\nPanning: {:.0f} Left", db, pan)
                                                     : fmt::format("{:.2f} dB\nPanning: {:.0f} Right", db, pan);
    // The tune is a frequency ratio with twelve semitones to a doubling: 2.0 shows 12.00 St. and
    // 0.5 shows -12.00 St. The note name is clamped to the MIDI range, while the number beside it
    // is shown as stored.
    return {"Root Key: ",
            fmt::format("Note: {} - MIDI: {}", monitorNoteName(zone.rootKey), zone.rootKey),
            "Volume: ",
            volume,
            "Zone Tune: ",
            fmt::format("{:.2f} St.", 12.0 * std::log2(double(zone.zoneTune)))};
}

void BrowserViewMonitor::ShowZoneInfo(const BZone& zone)
{
    if (PanelFormServices* services = GetFormServices())
        services->ShowInfoLines(MonitorListZones::GetZoneDisplayName(zone), ZoneInfoLines(zone), 2);
}

void BrowserViewMonitor::ClearInfoBar()
{
    if (PanelFormServices* services = GetFormServices()) services->ShowInfoLines({}, {}, 0);
}

std::array<std::string, 6> BrowserViewMonitor::GroupInfoLines(BEngineOperations* engine, int32_t programIndex,
                                                              int32_t group)
{
    const BProgram* program = engine != nullptr ? engine->GetProgram(programIndex) : nullptr;
    const BGroup* shown = program != nullptr ? program->GetGroup(group) : nullptr;
    // An unknown instrument or group gives six empty strings, so the caller needs no test of its
    // own.
    if (shown == nullptr) return {};
    // Uses the parameter list's formatter, so the info bar and that list word a value the same
    // way.
    const auto text = [&](int32_t id) {
        return MonitorListParameters::FormatParameterValue(engine, {id, programIndex, group, -1, 0}, "");
    };
    return {"This Group includes: ",
            fmt::format("{} Zones in Total", shown->zoneCount),
            "Volume: " + text(kGroupVolumeId),
            "Panning: " + text(kGroupPanId),
            "Tune: " + text(kGroupTuneId),
            ""};
}

void BrowserViewMonitor::OnCurrentGroupChanged(int32_t programIndex, int32_t group)
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(programIndex) : nullptr;
    // With no such group the info bar keeps its text and no notice is sent.
    if (program == nullptr || program->GetGroup(group) == nullptr) return;
    if (PanelFormServices* services = GetFormServices())
        services->ShowInfoLines(program->GetGroup(group)->name, GroupInfoLines(engine, programIndex, group),
                                kGroupInfoIcon);
    const ModuleNotification entry{programIndex, 0};
    NotifyFormManager(&entry, false);
}
