// The browser's expert tab as the program builds it beside the rack: built
// when first chosen, its groups and zones pages list the selected
// instrument's, and clicks in them change the engine's groups and zones as
// the editors see them; its parameter page shows the last touched
// parameter in each group or instrument, and a drag on a row sets it there.

#include "engine/patch/BGroup.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/files/BPath.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserEngine.h"
#include "engine/face/BEngineStatistics.h"
#include "engine/voices/BVoicePool.h"
#include "tessaroui/browser/BrowserViewMonitor.h"
#include "engine/parameters/ParameterAddress.h"
#include "tessaroui/browser/MonitorListForm.h"
#include "tessaroui/browser/MonitorListGroups.h"
#include "tessaroui/browser/MonitorListParameters.h"
#include "tessaroui/browser/MonitorListZones.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/panels/ZoneCommands.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "uia/KeyCodes.h"
#include "tessaroui/frontend/tests/rack/ToolLinkPeer.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include "TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace expert_tab_test {
namespace {

namespace UIA = OV::UIA;

// One group of the test instrument and the sample of the single zone it gets. The sample text is
// both the stem of the wav file's name and the name the zones page is expected to show for that
// zone.
struct GroupSpec {
    const char* group;
    const char* sample;
};
// The order matters, since WriteInstrument adds one group and one zone for each entry: entry 1
// becomes group 1, "Chord", holding zone 1, "Piano C3". The tests below use these indices and
// texts as literals, and the search test needs "or" to occur in the first two group names but not
// in "Bass".
constexpr GroupSpec kGroups[] = {{"Orchestra", "Violin Sustain"}, {"Chord", "Piano C3"}, {"Bass", "Sub"}};

// Fixture for the tab tests. Each test opens the tab itself with OpenTab, because one of them
// checks that no view exists before that. Input goes through handleEvent with real coordinates, so
// hit testing and event routing are exercised as well, while results are read from the engine's
// program or from the list's cells.
class ExpertTabTest : public rack_test::RackEditorTest {
protected:
    // Builds the instrument in a scratch engine that lives only for this call, so whatever the
    // tests are to see must be set before SaveInstrument writes it to the file.
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        for (const GroupSpec& spec : kGroups) {
            // AddGroup gives back the new group's index, which serves both to name the group and
            // to place its zone. GetZone is likewise fed straight from the index AddZone returns.
            const int32_t g = program->AddGroup();
            program->GetGroup(g)->name = spec.group;
            const std::filesystem::path wav = folder.path() / (std::string(spec.sample) + ".wav");
            // The rate is passed twice, once to compute the sine and once for the wav's header.
            // The two must agree or the file would no longer hold a 440 Hz tone.
            sample_signals::WriteWav(wav, sample_signals::Sine(4410, kEditorRate, 440.0, 0.5), int32_t(kEditorRate));
            BZone* zone = program->GetZone(program->AddZone(g));
            // The info bar test reads this key back as "Note: C3 - MIDI: 60".
            zone->rootKey = 60;
            // Zero is the success code here. A failing ASSERT leaves only this method, not the
            // test, which is why SetUp looks at HasFatalFailure afterwards.
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr,
                                     nullptr, true),
                      0);
        }
        // The column titles are built with this name: the tests expect "Ensemble Groups",
        // "Ensemble Zones" and "Ensemble Pan".
        program->name = "Ensemble";
        SaveInstrument(scratch, *program, "Ensemble.qzi");
    }
    void SetUp() override
    {
        // The last browser view is an application-wide setting that outlives the fixture, so it is
        // noted before the base class sets up and before any tab is selected. Being the first
        // statement, it has run even when the set-up fails later and TearDown restores the value.
        savedView_ = BAppSettings::Get().lastBrowserView;
        RackEditorTest::SetUp();
        // An ASSERT that fails inside the base's SetUp returns from that method only. Without this
        // check the next line would go on to use a manager that may not have been made.
        if (HasFatalFailure()) return;
        container_ = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
        ASSERT_NE(container_, nullptr);
        // Slot 0 is selected so that the pages have an instrument to list. Tests that want none
        // set the slot to -1.
        engine->GetRack()->selectedSlot = 0;
    }
    void TearDown() override
    {
        // The base is torn down first and the setting put back last, so that nothing the rack does
        // while closing can overwrite the restored value.
        RackEditorTest::TearDown();
        BAppSettings::Get().lastBrowserView = savedView_;
    }
    BrowserViewMonitor* OpenTab()
    {
        // Selecting the view is what builds it: GetView gives null until then. The cast passes a
        // null on, so the result can be null and each caller checks it before use.
        container_->SelectView(BrowserContainerForm::kExpert);
        auto* view =
            dynamic_cast<BrowserViewMonitor*>(container_->GetViewControl(BrowserContainerForm::kExpert)->GetView());
        if (view != nullptr) view->setVisible(true);
        return view;
    }
    // A page button pressed and released through the view's event path.
    static void PressPageButton(BrowserViewMonitor& view, int32_t id)
    {
        // Page buttons are a narrower kind of switch than PressButton asks for, hence the extra
        // check. An ASSERT in a helper ends the helper alone, so callers that must not go on wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(dynamic_cast<MultiStateSwitch*>(view.findControl(id)), nullptr);
        PressButton(view, id);
    }
    // A switch of the form pressed and released through its event path.
    static void PressButton(OV::VUX::Form& form, int32_t id, uint32_t modifiers = 0)
    {
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // The press goes to the form at the middle of the button's rectangle, not to the button
        // itself, so the form has to find the control under the point. Button down and button up
        // carry the same modifiers.
        const OV::GP::Rect r = button->getRect();
        for (int32_t click : {UIA::kButtonDown, UIA::kButtonUp}) {
            UIA::MouseButtonRecord mouse{(r.left + r.right) / 2, (r.top + r.bottom) / 2, modifiers, UIA::kLeftButton,
                                         click};
            form.handleEvent(UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    }
    // A click (or double click) on a cell through the list's event path.
    static void Click(MonitorListBase& list, int32_t row, int32_t column, uint32_t modifiers = 0, bool twice = false)
    {
        // The cell's place is taken once, before the first event, so the whole sequence lands on
        // one point even if handling the press changes the list. Row numbers are those of the rows
        // as listed now, which differ from group indices while a search filters the list.
        const OV::GP::Rect cell = list.getCellScreenRect(row, column);
        UIA::MouseButtonRecord mouse{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, modifiers,
                                     UIA::kLeftButton, UIA::kButtonDown};
        std::vector<int32_t> clicks{UIA::kButtonDown, UIA::kButtonUp};
        // A double click arrives as down, up, double click, up. The ordinary click therefore comes
        // first and has its full effect, such as selecting a zone, before the double click is
        // handled.
        if (twice) clicks.insert(clicks.end(), {UIA::kDoubleClick, UIA::kButtonUp});
        for (const int32_t click : clicks) {
            mouse.click = click;
            list.handleEvent(UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    }
    // The middle of a row's second cell, in the view.
    static OV::GP::Point InRow(BrowserViewMonitor& view, int32_t page, int32_t row)
    {
        // The cell's rectangle is relative to the list and the host's to the view, so the host's
        // corner is added. With a host at left 5 and a cell from 10 to 30, x is 5 + 20 = 25.
        const OV::GP::Rect cell = view.GetList(page)->getCellScreenRect(row, 1);
        const OV::GP::Rect place = view.GetListHost(page)->getRect();
        return OV::GP::Point{place.left + (cell.left + cell.right) / 2, place.top + (cell.top + cell.bottom) / 2};
    }
    static void RightClick(BrowserViewMonitor& view, OV::GP::Point at)
    {
        // These events go to the view rather than to the list, so the point has to be in the
        // view's coordinates, as InRow gives it.
        for (const int32_t click : {UIA::kButtonDown, UIA::kButtonUp}) {
            UIA::MouseButtonRecord mouse{at.x, at.y, 0, UIA::kRightButton, click};
            view.handleEvent(UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    }
    static void Ticks(BrowserViewMonitor& view, int32_t count)
    {
        // Ticks only this view, so a test can count exactly how many ticks lie between two
        // refreshes. The fixture's Tick() is a different call, used below after a menu command.
        for (int32_t i = 0; i < count; ++i) view.onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    }
    static std::vector<std::string> Column(const MonitorListBase& list, int32_t column)
    {
        std::vector<std::string> cells;
        for (int32_t row = 0; row < list.getRowCount(); ++row) cells.push_back(list.getCellText(row, column));
        return cells;
    }
    // Gives a reference into the loaded program without any check, so the group must exist. It is
    // looked up anew on each call, so nothing is held across the adding of groups.
    BGroup& Group(int32_t g) { return *Program().GetGroup(g); }
    // A page's list as the view draws it, against its reference.
    void ExpectListPicture(BrowserViewMonitor& view, int32_t page, const char* name)
    {
        // A hidden page is refused before the comparison, so a picture can't pass for a page the
        // user would not be seeing.
        ASSERT_TRUE(view.GetListHost(page)->isVisible());
        ExpectControlGolden(*view.GetListHost(page), name);
    }

    int32_t savedView_ = 0;
    // Borrowed from the manager and found again in each SetUp; the fixture never deletes it.
    BrowserContainerForm* container_ = nullptr;
};

TEST_F(ExpertTabTest, TheTabOpensOnTheGroupsOfTheSelectedInstrument)
{
    EXPECT_EQ(container_->GetViewControl(BrowserContainerForm::kExpert)->GetView(), nullptr)
        << "the tab is built when first chosen";
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetPage(), BrowserViewMonitor::kGroupsPage);
    EXPECT_EQ(view->findControl(BrowserViewMonitor::kCreateLibButtonId)->isVisible(), false)
        << "library creation only with the authors' switch";
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    EXPECT_TRUE(view->GetListHost(BrowserViewMonitor::kGroupsPage)->isVisible());
    EXPECT_FALSE(view->GetListHost(BrowserViewMonitor::kZonesPage)->isVisible());
    EXPECT_EQ(groups.getColumnTitle(MonitorListGroups::kNameColumn), "Ensemble Groups");
    EXPECT_EQ(Column(groups, MonitorListGroups::kNameColumn), (std::vector<std::string>{"Orchestra", "Chord", "Bass"}));
    EXPECT_EQ(Column(groups, MonitorListGroups::kIndexColumn), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(groups.GetCurrentRow(), Program().activeGroupIdx);

    // A group added in the engine shows on the fifth tick, not before (the
    // first tick after the tab opened refreshes).
    Ticks(*view, 1);
    Program().GetGroup(Program().AddGroup())->name = "Pads";
    // One tick fewer than a full period must leave the old three rows. The single tick after it
    // completes the period and brings the fourth row. This pins the refresh to that very tick,
    // neither earlier nor later.
    Ticks(*view, BrowserViewMonitor::kRefreshTicks - 1);
    EXPECT_EQ(groups.getRowCount(), 3);
    Ticks(*view, 1);
    EXPECT_EQ(groups.getRowCount(), 4);

    // No instrument selected: an empty list under blank headers.
    engine->GetRack()->selectedSlot = -1;
    // The slot was changed directly in the engine, which tells the view nothing, so a whole
    // refresh period has to pass before the list can notice.
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.getRowCount(), 0);
    EXPECT_EQ(groups.getColumnTitle(MonitorListGroups::kNameColumn), "");
}

// The text depends on whether an instrument is selected, not on whether the list is empty. The
// test separates the two by going from no instrument, to an instrument without a current group (no
// zones, yet no text), to one with a current group.
TEST_F(ExpertTabTest, WithNoInstrumentSelectedTheGroupsAndZonesPagesSaySoInPlaceOfTheirRows)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    MonitorListBase& zones = *view->GetList(BrowserViewMonitor::kZonesPage);
    EXPECT_FALSE(groups.ShowsNoInstrumentText());

    engine->GetRack()->selectedSlot = -1;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.getRowCount(), 0);
    EXPECT_TRUE(groups.ShowsNoInstrumentText());
    ExpectListPicture(*view, BrowserViewMonitor::kGroupsPage, "expert-tab-groups-no-instrument");

    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kZonesButtonId));
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(zones.getRowCount(), 0);
    EXPECT_TRUE(zones.ShowsNoInstrumentText());
    ExpectListPicture(*view, BrowserViewMonitor::kZonesPage, "expert-tab-zones-no-instrument");

    // An instrument without a current group lists no zones, but one is selected.
    engine->GetRack()->selectedSlot = 0;
    Program().activeGroupIdx = -1;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(zones.getRowCount(), 0);
    EXPECT_FALSE(zones.ShowsNoInstrumentText());

    Program().activeGroupIdx = 0;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    // All three zones are listed although only group 0 is current: a current group is needed for
    // the page to list zones at all, but it doesn't narrow the list to its own.
    EXPECT_EQ(zones.getRowCount(), 3);
    EXPECT_FALSE(zones.ShowsNoInstrumentText());
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kGroupsButtonId));
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(Column(groups, MonitorListGroups::kNameColumn), (std::vector<std::string>{"Orchestra", "Chord", "Bass"}));
    EXPECT_FALSE(groups.ShowsNoInstrumentText());
    ExpectListPicture(*view, BrowserViewMonitor::kGroupsPage, "expert-tab-groups-listed");
}

// Follows two separate things through a series of clicks: which group is current, held by the
// program, and which groups are selected, a flag in each group. Each click starts from the state
// the one before left behind.
TEST_F(ExpertTabTest, ClicksOnGroupRowsChooseTheCurrentGroupAndHandItOnWhenDeselected)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    Program().activeGroupIdx = 0;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);

    Click(groups, 2, MonitorListGroups::kNameColumn);
    EXPECT_EQ(Program().activeGroupIdx, 2) << "a plain click makes the group current";
    // The info bar sums the new current group up.
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    const InfoBarFileInfo& info = *manager->GetInfoBar()->GetFileInfo();
    EXPECT_EQ(info.GetTitle(), "Bass");
    const std::vector<std::string> summary{info.GetLine(0), info.GetLine(1), info.GetLine(2),
                                           info.GetLine(3), info.GetLine(4), info.GetLine(5)};
    // The lines are fixed by their position in the info bar. The count is written as "1 Zones"
    // without a singular form, and the sixth line stays empty.
    EXPECT_EQ(summary, (std::vector<std::string>{"This Group includes: ", "1 Zones in Total", "Volume: -6.0 dB",
                                                 "Panning: center ", "Tune: 0.00 st.", ""}));
    Click(groups, 0, MonitorListGroups::kNameColumn, UIA::kKeyCtrl);
    EXPECT_EQ(Program().activeGroupIdx, 0) << "so does a Ctrl click";
    // Ctrl adds to the selection, so group 2 is still selected from the plain click while group 0
    // has become the current one.
    EXPECT_TRUE(Group(0).selectedInGroupEditor != 0 && Group(2).selectedInGroupEditor != 0);
    EXPECT_EQ(Group(1).selectedInGroupEditor, 0);

    // The current group deselected by Ctrl: the next selected group,
    // counting on past the end, becomes current.
    Program().activeGroupIdx = 2;
    // Groups 0 and 2 are selected and 2 is current. Deselecting 2 looks for the next selected
    // group from 3 on, passes the end, and finds group 0. Group 1 is not selected and couldn't be
    // chosen.
    Click(groups, 2, MonitorListGroups::kNameColumn, UIA::kKeyCtrl);
    EXPECT_EQ(Group(2).selectedInGroupEditor, 0);
    EXPECT_EQ(Program().activeGroupIdx, 0);
    // The engine has the new current group at once, but the list's marked row is checked only
    // after a refresh period.
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.GetCurrentRow(), 0);
}

// The name cell is editable only between the double click and the commit: the test looks at
// isCellEditable before the first and after the second, so that an ordinary click can't start an
// edit by accident.
TEST_F(ExpertTabTest, ADoubleClickOnAGroupsNameRenamesItInTheEngine)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    Ticks(*view, 1);
    EXPECT_FALSE(groups.isCellEditable(1, MonitorListGroups::kNameColumn)) << "a single click renames nothing";
    Click(groups, 1, MonitorListGroups::kNameColumn, 0, true);
    ASSERT_TRUE(groups.isEditing());
    EXPECT_EQ(groups.getEditRow(), 1);
    // The editor commits its text, as Return does.
    OV::VUX::TextEditCommitRecord record{{UIA::WindowEvent::kKeyDown, nullptr}, "Strings"};
    // The record carries the text and the info names the cell it belongs to, row 1 and the name
    // column. The list takes the value from the notification, and endEditing then closes the
    // editor. The new name is in the engine directly after, while the cell is checked a refresh
    // later.
    OV::VUX::ListEventInfo info{0, &record, 1, MonitorListGroups::kNameColumn};
    groups.notify(OV::VUX::ControlNotice::kValueChanged, info);
    groups.endEditing(true);
    EXPECT_EQ(Group(1).name, "Strings");
    EXPECT_FALSE(groups.isCellEditable(1, MonitorListGroups::kNameColumn));
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.getCellText(1, MonitorListGroups::kNameColumn), "Strings");
}

TEST_F(ExpertTabTest, EachListsSearchTextFiltersItByNameInAnyCase)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListForm& form = *view->GetListHost(BrowserViewMonitor::kGroupsPage)->GetForm();
    MonitorListBase& groups = *form.getList();
    auto* field = dynamic_cast<OV::VUX::TextEditControl*>(form.findControl(MonitorListForm::kSearchFieldId));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible()) << "the field shows in search mode only";
    // Kept as the position without a search bar. The last check of the test compares the zones
    // list with it too, which works because both pages place their list at the same height when
    // the bar is closed.
    const int32_t plainTop = groups.getRect().top;
    ASSERT_NO_FATAL_FAILURE(PressButton(form, MonitorListForm::kShowSearchId));
    ASSERT_TRUE(field->isVisible());
    EXPECT_GT(groups.getRect().top, plainTop) << "the list moves down under the bar";

    struct Case {
        const char* typed;
        std::vector<std::string> groups;
    };
    // "OR" is found in "Orchestra" and inside "Chord" whatever the case. The prompt text "Enter
    // Search" counts as no search, the same as an empty field; taken literally it would match none
    // of the names and empty the list.
    const Case cases[] = {
        {"OR", {"Orchestra", "Chord"}},
        {"bass", {"Bass"}},
        {"xyz", {}},
        {"Enter Search", {"Orchestra", "Chord", "Bass"}},
        {"", {"Orchestra", "Chord", "Bass"}},
    };
    for (const Case& c : cases) {
        field->setText(c.typed);
        // A changed search text takes effect on the next tick, without waiting for a whole refresh
        // period.
        Ticks(*view, 1);
        EXPECT_EQ(Column(groups, MonitorListGroups::kNameColumn), c.groups) << c.typed;
    }

    // A plain click among the filtered groups deselects the hidden ones; a
    // Ctrl click leaves them selected.
    for (const uint32_t modifiers : {uint32_t(UIA::kKeyCtrl), uint32_t(0)}) {
        // All three groups are selected afresh in each round, as the click of the round before has
        // changed the flags. With "OR" in the field, row 1 is Chord and Bass is hidden, so only
        // the modifier decides whether Bass keeps its flag: 1 with Ctrl, 0 without.
        for (int32_t g = 0; g < 3; ++g) Group(g).selectedInGroupEditor = 1;
        field->setText("OR");
        Ticks(*view, 1);
        Click(groups, 1, MonitorListGroups::kNameColumn, modifiers);
        const int hidden = modifiers != 0 ? 1 : 0;
        EXPECT_EQ(Group(2).selectedInGroupEditor, hidden) << "Bass, hidden, modifiers " << modifiers;
    }

    // The zones have a search of their own; its close switch shows every
    // zone again at once and moves the list back up.
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kZonesButtonId));
    MonitorListForm& zonesForm = *view->GetListHost(BrowserViewMonitor::kZonesPage)->GetForm();
    MonitorListBase& zones = *zonesForm.getList();
    EXPECT_EQ(zones.getRowCount(), 3) << "the groups' search filters no zone";
    ASSERT_NO_FATAL_FAILURE(PressButton(zonesForm, MonitorListForm::kShowSearchId));
    auto* zoneField = dynamic_cast<OV::VUX::TextEditControl*>(zonesForm.findControl(MonitorListForm::kSearchFieldId));
    ASSERT_NE(zoneField, nullptr);
    zoneField->setText("sub");
    Ticks(*view, 1);
    EXPECT_EQ(Column(zones, MonitorListZones::kNameColumn), (std::vector<std::string>{"Sub"}));
    ASSERT_NO_FATAL_FAILURE(PressButton(zonesForm, MonitorListForm::kHideSearchId));
    EXPECT_FALSE(zoneField->isVisible());
    // No tick lies between the press and this check, which is what shows that closing the search
    // refilters immediately.
    EXPECT_EQ(zones.getRowCount(), 3);
    EXPECT_EQ(zones.getRect().top, plainTop);
}

TEST_F(ExpertTabTest, ARebuildThatChangesNothingKeepsTheScrollPosition)
{
    // Sixty groups on top of the instrument's three make 63 rows, enough for the list to have
    // something to scroll. They are added before the tab is opened, so its first filling already
    // has them.
    for (int32_t g = 0; g < 60; ++g) Program().GetGroup(Program().AddGroup())->name = fmt::format("Layer {}", g);
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    ASSERT_EQ(groups.getRowCount(), 63);
    groups.setScrollPosition({0, 400}, true);
    // The offset is read back instead of assumed to be 400, since the list may settle on another
    // value. It must be above 0, or a list that jumped to its top on every refresh would pass the
    // comparisons below.
    const OV::GP::Point scrolled = groups.getScrollOffset();
    ASSERT_GT(scrolled.y, 0);
    Ticks(*view, 2 * BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.getScrollOffset(), scrolled);
    // A renamed group is written in place; the rows stay where they were.
    Group(40).name = "Renamed";
    // The three original groups come first, so group 40 is the one named "Layer 37" until the line
    // above renames it. The number of rows is unchanged, which is the case where the list must
    // keep its offset.
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(groups.getCellText(40, MonitorListGroups::kNameColumn), "Renamed");
    EXPECT_EQ(groups.getScrollOffset(), scrolled);
}

// A right click over the groups list opens the groups' commands where the
// pointer is; a command taken from it works on the instrument.
TEST_F(ExpertTabTest, ARightClickOnTheGroupsListOpensTheGroupCommands)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    auto* holder = dynamic_cast<ButtonMenuControl2*>(view->findControl(BrowserViewMonitor::kGroupsMenuId));
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->isVisible() && holder->getRect().width() > 0) << "the holder itself is never seen";
    EasyPopupMenuControl& menu = holder->getMenu();
    Ticks(*view, 1);
    const auto inRow = [&](int32_t page, int32_t row) { return InRow(*view, page, row); };
    const auto rightClick = [&](OV::GP::Point at) { RightClick(*view, at); };
    // Over the page buttons, or on another page: no menu.
    rightClick({20, 40});
    EXPECT_FALSE(menu.isAttached());
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kParameterButtonId));
    // The point lies where the list would be, but the parameter page is showing. The same click on
    // the groups page is meant to open the menu, so this checks the page and not the position.
    rightClick({100, 150});
    EXPECT_FALSE(menu.isAttached());
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kGroupsButtonId));

    // The flags are noted first because a left click on the same row would change them. Comparing
    // before and after the right click shows that the menu will act on the selection the user
    // already had.
    const std::vector<int32_t> selectedBefore{Group(0).selectedInGroupEditor, Group(1).selectedInGroupEditor,
                                              Group(2).selectedInGroupEditor};
    rightClick(inRow(BrowserViewMonitor::kGroupsPage, 1));
    ASSERT_TRUE(menu.isAttached());
    EXPECT_EQ((std::vector<int32_t>{Group(0).selectedInGroupEditor, Group(1).selectedInGroupEditor,
                                    Group(2).selectedInGroupEditor}),
              selectedBefore)
        << "the right press selects nothing";
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu.levelPage(0), "expert-tab-groups-menu"));
    // The entry is looked for by its command, so its position in the menu may change without
    // breaking the test. An entry can be null, hence the check before its command is read. If the
    // command is missing the index stays -1 and the next ASSERT stops the test.
    int32_t duplicate = -1;
    for (int32_t i = 0; i < menu.entryCount({}); ++i)
        if (menu.entryAt({i}) != nullptr && menu.entryAt({i})->getCommandId() == kDuplicateSelectedGroups)
            duplicate = i;
    ASSERT_GE(duplicate, 0);
    menu.activateEntry({duplicate});
    Tick();
    EXPECT_EQ(Program().GetGroupCount(), 4) << "the edited group duplicated";
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(view->GetList(BrowserViewMonitor::kGroupsPage)->getRowCount(), 4);
}

// The zones' commands, the mapping editor's, list the instrument's groups as
// they are when the menu opens; a move taken from it moves the selected zone.
TEST_F(ExpertTabTest, ARightClickOnTheZonesListOpensTheZoneCommandsWithTheGroups)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kZonesButtonId));
    MonitorListBase& zones = *view->GetList(BrowserViewMonitor::kZonesPage);
    auto* holder = dynamic_cast<ButtonMenuControl2*>(view->findControl(BrowserViewMonitor::kZonesMenuId));
    ASSERT_NE(holder, nullptr);
    EasyPopupMenuControl& menu = holder->getMenu();
    // Every zone is deselected first, so that the right click meets an empty selection and must
    // open nothing. The click on row 0 that follows provides the one selected zone the menu needs.
    for (int32_t z = 0; z < Program().GetZoneCount(); ++z) Program().GetZone(z)->selected = 0;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    RightClick(*view, InRow(*view, BrowserViewMonitor::kZonesPage, 0));
    EXPECT_FALSE(menu.isAttached()) << "no zone selected";

    Click(zones, 0, MonitorListZones::kNameColumn);
    ASSERT_EQ(Program().GetZone(0)->selected, 1);
    // The instrument gains a group after the menu was last filled.
    Program().GetGroup(Program().AddGroup())->name = "Pads";
    RightClick(*view, InRow(*view, BrowserViewMonitor::kZonesPage, 0));
    ASSERT_TRUE(menu.isAttached());
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPageGolden(*menu.levelPage(0), "expert-tab-zones-menu"));
    int32_t moves = -1;
    for (int32_t i = 0; i < menu.entryCount({}); ++i)
        if (menu.entryAt({i}) != nullptr && menu.entryAt({i})->getCommandId() == kMoveToExistingGroupMenu) moves = i;
    ASSERT_GE(moves, 0);
    std::vector<int32_t> targets;
    // Entries are addressed by a path of indices: {} is the top level, {moves} the submenu's
    // entries and {moves, i} the i-th of them.
    for (int32_t i = 0; i < menu.entryCount({moves}); ++i) targets.push_back(menu.entryAt({moves, i})->getCommandId());
    // The commands run on from kFirstExistingGroup by group index. Four of them prove that the
    // menu was filled when it opened, as the fourth group was added after the last refresh.
    EXPECT_EQ(targets, (std::vector<int32_t>{kFirstExistingGroup, kFirstExistingGroup + 1, kFirstExistingGroup + 2,
                                             kFirstExistingGroup + 3}));
    menu.activateEntry({moves, 2});
    Tick();
    EXPECT_EQ(Program().GetZone(0)->groupIndex, 2) << "the selected zone moved to Bass";
    // Bass already held "Sub" and now has "Violin Sustain" as well, making two. Orchestra has lost
    // its only zone but remains as an empty group, so the group indices don't shift.
    EXPECT_EQ(Group(2).zoneCount, 2);
    EXPECT_EQ(Group(0).zoneCount, 0);
}

// The edit flag is separate from both the selection and the current group. The rule tested is that
// the current group's own flag can't be turned off by a click, with or without Alt, and that
// clicks in this column never change which group is current.
TEST_F(ExpertTabTest, TheEditColumnTogglesFlagsAndTheCurrentGroupStaysEdited)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    MonitorListBase& groups = *view->GetList(BrowserViewMonitor::kGroupsPage);
    Program().activeGroupIdx = 1;
    for (int32_t g = 0; g < 3; ++g) Group(g).selectedForEdit = 1;
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    const auto flags = [&] {
        return std::vector<int>{Group(0).selectedForEdit, Group(1).selectedForEdit, Group(2).selectedForEdit};
    };
    struct Case {
        int32_t row;
        uint32_t modifiers;
        std::vector<int> after;
    };
    // The cases run in sequence and each starts from the flags the one before left, so they can't
    // be reordered. From 1,1,1 the click on row 0 gives 0,1,1 and the next gives 1,1,1 again; Alt
    // then leaves 0,1,0, and a second Alt, finding some flag off, sets all three.
    const Case cases[] = {
        {1, 0, {1, 1, 1}},                 // the current group's flag stays on
        {0, 0, {0, 1, 1}},                 // another's is inverted
        {0, 0, {1, 1, 1}},                 // and back
        {2, UIA::kKeyAlt, {0, 1, 0}},      // all on: Alt leaves only the current group's
        {0, UIA::kKeyAlt, {1, 1, 1}},      // one off: Alt turns all on
    };
    for (const Case& c : cases) {
        Click(groups, c.row, MonitorListGroups::kEditColumn, c.modifiers);
        EXPECT_EQ(flags(), c.after) << "row " << c.row << " modifiers " << c.modifiers;
        EXPECT_EQ(Program().activeGroupIdx, 1) << "the edit column chooses no group";
    }
    EXPECT_EQ(Column(groups, MonitorListGroups::kEditColumn), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(ExpertTabTest, TheZonesPageListsZonesAndKeepsThoseOutsideTheSelectedGroupsFromBeingChosen)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kZonesButtonId));
    ASSERT_EQ(view->GetPage(), BrowserViewMonitor::kZonesPage);
    EXPECT_FALSE(view->GetListHost(BrowserViewMonitor::kGroupsPage)->isVisible());
    MonitorListBase& zones = *view->GetList(BrowserViewMonitor::kZonesPage);
    EXPECT_EQ(zones.getColumnTitle(MonitorListZones::kNameColumn), "Ensemble Zones");
    EXPECT_EQ(Column(zones, MonitorListZones::kNameColumn),
              (std::vector<std::string>{"Violin Sustain", "Piano C3", "Sub"}));

    // Only the current group and the selected ones are in the mapping
    // editor's view: the other zones are disabled and a click leaves them.
    Program().mapEditSelGroupsOnly = 1;
    Program().activeGroupIdx = 0;
    // Group 0 is in view as the current group and group 2 as a selected one. Group 1 is neither,
    // so its zone, row 1, is the disabled row. With no zone current at the start, a click wrongly
    // accepted there would show in selectedZoneIndex.
    Group(2).selectedInGroupEditor = 1;
    Program().selectedZoneIndex = -1;
    // Refreshes directly, so the rows' enabled state can be checked without counting ticks.
    view->RefreshFromEngine();
    EXPECT_FALSE(zones.isRowEnabled(1));
    EXPECT_TRUE(zones.isRowEnabled(0) && zones.isRowEnabled(2));
    Click(zones, 1, MonitorListZones::kNameColumn);
    EXPECT_EQ(Program().GetZone(1)->selected, 0);
    EXPECT_EQ(Program().selectedZoneIndex, -1);

    // Both values are moved off their defaults so that the info bar's text can be told from that
    // of an untouched zone: 0.5 reads as -6.00 dB and -0.5 as -50 Left.
    Program().GetZone(2)->zoneVolume = 0.5f;
    Program().GetZone(2)->zonePan = -0.5f;
    Click(zones, 2, MonitorListZones::kNameColumn);
    EXPECT_EQ(Program().GetZone(2)->selected, 1);
    EXPECT_EQ(Program().selectedZoneIndex, 2) << "the clicked zone becomes current";
    // The info bar tells of it.
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    // The reference is kept and read again further down, after the current zone has been
    // deselected, to see that the same panel has been emptied.
    const InfoBarFileInfo& info = *manager->GetInfoBar()->GetFileInfo();
    EXPECT_EQ(info.GetTitle(), "Sub");
    EXPECT_EQ(info.GetLine(1), "Note: C3 - MIDI: 60");
    EXPECT_EQ(info.GetLine(3), "-6.00 dB\nPanning: -50 Left");
    EXPECT_EQ(info.GetLine(5), "0.00 St.");
    Click(zones, 0, MonitorListZones::kNameColumn);
    EXPECT_EQ(Program().GetZone(0)->selected, 1);
    // A plain click replaces the selection, so zone 2, selected a moment ago, is dropped when zone
    // 0 is taken.
    EXPECT_EQ(Program().GetZone(2)->selected, 0);
    EXPECT_EQ(Program().selectedZoneIndex, 0);
    view->RefreshFromEngine();
    EXPECT_EQ(zones.GetCurrentRow(), 0);

    // The current zone deselected (Ctrl): none is current, the info bar empties.
    Click(zones, 0, MonitorListZones::kNameColumn, UIA::kKeyCtrl);
    EXPECT_EQ(Program().GetZone(0)->selected, 0);
    // Unlike with groups, deselecting the current zone doesn't pass the role on to another one:
    // the index goes to -1.
    EXPECT_EQ(Program().selectedZoneIndex, -1);
    EXPECT_EQ(info.GetTitle(), "");

    // A double click turns the instrument's editor to the sample editor.
    Program().editorOpenMap = 1;
    // The two flags start out opposite to the expected result, so both have to change. The first
    // half of the double click selects zone 0 again, which the Ctrl click had deselected.
    Program().editorOpenSample = 0;
    Click(zones, 0, MonitorListZones::kNameColumn, 0, true);
    EXPECT_EQ(Program().editorOpenMap, 0);
    EXPECT_EQ(Program().editorOpenSample, 1);
}

// Group 1's pan written as an editor writes it: the parameter touched last.
constexpr int32_t kPanId = 412;
// Written below with group -1, which makes it the instrument's own value. The page then lists
// instruments instead of groups, and its title is the bare "Volume" without an instrument's name.
constexpr int32_t kVolumeId = 411;

TEST_F(ExpertTabTest, TheParameterPageShowsTheTouchedValueInEachGroupAndADragSetsIt)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(PressPageButton(*view, BrowserViewMonitor::kParameterButtonId));
    ASSERT_EQ(view->GetPage(), BrowserViewMonitor::kParameterPage);
    auto& parameters = dynamic_cast<MonitorListParameters&>(*view->GetList(BrowserViewMonitor::kParameterPage));
    EXPECT_TRUE(view->GetListHost(BrowserViewMonitor::kParameterPage)->isVisible());
    EXPECT_EQ(parameters.getRowCount(), 0);
    EXPECT_EQ(parameters.getColumnTitle(MonitorListParameters::kNameColumn), "No Parameter Touched");

    // Writes through the engine's parameter interface rather than into the group, as it is such a
    // write that makes pan the last touched parameter the page follows.
    const auto setPan = [&](int32_t group, float value) {
        const BParameterCell cell = BParameterCell::Float(value);
        engine->SetEngineParameter(0, kPanId, kValueNormalized, &cell, -1, group, 0, true, false, true, false);
    };
    const auto pan = [&](int32_t group) {
        BParameterCell cell;
        engine->GetEngineParameter(&cell, 0, kPanId, kValueNormalized, -1, group, 0);
        return cell.GetFloat();
    };
    // All groups are brought to 0.5 first so that they are known to be equal, then group 0 is set
    // apart. Group 1 is written last, with the value it already has, so that the last touch is in
    // group 1.
    for (int32_t g = 0; g < 3; ++g) setPan(g, 0.5f);
    setPan(0, 0.25f);
    setPan(1, 0.5f);
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(parameters.getColumnTitle(MonitorListParameters::kNameColumn), "Ensemble Pan");
    EXPECT_EQ(Column(parameters, MonitorListParameters::kNameColumn),
              (std::vector<std::string>{"Orchestra", "Chord", "Bass"}));
    const std::vector<std::string> values = Column(parameters, MonitorListParameters::kValueColumn);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NE(values[0], values[1]) << "each group shows its own value";
    EXPECT_EQ(values[1], values[2]);

    // A drag on Chord's row: up 100 pixels from 0.5 is 0.7, with Shift 0.52;
    // past the range it stops at the end. Read back from the engine.
    struct Case {
        int32_t rise;
        uint32_t modifiers;
        float expected;
    };
    // Five hundred pixels cover the whole range, so 100 pixels add 0.2, and Shift makes that a
    // tenth, 0.02. Down 400 would reach -0.3 and stops at 0; up 300 would reach 1.1 and stops at
    // 1.
    const Case cases[] = {{100, 0, 0.7f}, {100, UIA::kKeyShift, 0.52f}, {-400, 0, 0.0f}, {300, 0, 1.0f}};
    for (const Case& c : cases) {
        // Each case starts from 0.5 again, otherwise the expected values would depend on the drag
        // before.
        setPan(1, 0.5f);
        const OV::GP::Rect cell = parameters.getCellScreenRect(1, MonitorListParameters::kNameColumn);
        const int32_t x = (cell.left + cell.right) / 2;
        const int32_t y = (cell.top + cell.bottom) / 2;
        UIA::MouseButtonRecord press{x, y, 0, UIA::kLeftButton, UIA::kButtonDown};
        parameters.handleEvent(UIA::WindowEvent::kMouseButton, &press, 0);
        EXPECT_EQ(parameters.GetDragRow(), 1);
        // The modifier is given on the move only, so the list has to read it there and not at the
        // press. The y axis points down, so a rise is subtracted.
        UIA::MouseMoveRecord move{x, y - c.rise, c.modifiers};
        parameters.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0);
        UIA::MouseButtonRecord release{x, y - c.rise, 0, UIA::kLeftButton, UIA::kButtonUp};
        parameters.handleEvent(UIA::WindowEvent::kMouseButton, &release, 0);
        // The drag row is 1 between press and release and returns to -1 afterwards, which means no
        // drag is under way.
        EXPECT_EQ(parameters.GetDragRow(), -1);
        EXPECT_NEAR(pan(1), c.expected, 1e-4f) << c.rise << " px, modifiers " << c.modifiers;
        EXPECT_NEAR(pan(0), 0.25f, 1e-4f) << "the other groups keep theirs";
        EXPECT_TRUE(parameters.isRowSelected(1));
        // The address has to name the same parameter, instrument 0 and group 1. Comparing with the
        // formatter keeps the test free of the exact text and checks that the row already shows
        // the dragged value without a further tick.
        EXPECT_EQ(parameters.getCellText(1, MonitorListParameters::kValueColumn),
                  MonitorListParameters::FormatParameterValue(FaceOf(engine), {kPanId, 0, 1, -1, 0}));
    }

    // An instrument's own parameter lists every loaded instrument.
    ASSERT_EQ(engine->LoadInstrument(BBank::kProgramsPerSlot, 0, instrumentFile, 1), 0);
    // The second copy comes from the same file and so has the same name; it is renamed so that the
    // two rows can be told apart.
    engine->GetProgram(BBank::kProgramsPerSlot)->name = "Second";
    const BParameterCell loud = BParameterCell::Float(0.9f);
    engine->SetEngineParameter(0, kVolumeId, kValueNormalized, &loud, -1, -1, 0, false, false, true, false);
    Ticks(*view, BrowserViewMonitor::kRefreshTicks);
    EXPECT_EQ(parameters.getColumnTitle(MonitorListParameters::kNameColumn), "Volume");
    EXPECT_EQ(Column(parameters, MonitorListParameters::kNameColumn),
              (std::vector<std::string>{"Ensemble", "Second"}));
}

// Each bad address fails for a different reason: an id that is no parameter, an instrument index
// with nothing loaded, and a module parameter where the group has no module. The answer is
// compared whole, with its leading space, so an existing value must give any other text.
TEST_F(ExpertTabTest, AValueThatDoesNotExistThereShowsNA)
{
    struct Case {
        MonitorListParameters::Address address;
        bool exists;
    };
    const Case cases[] = {
        {{kPanId, 0, 1, -1, 0}, true},
        {{0, 0, 1, -1, 0}, false},        // no parameter
        {{kPanId, 300, 0, -1, 0}, false}, // no such instrument
        {{25, 0, 0, 0, 0}, false},        // a filter's cutoff where no module sits
    };
    for (const Case& c : cases) {
        const std::string text = MonitorListParameters::FormatParameterValue(FaceOf(engine), c.address);
        EXPECT_EQ(text == " NA", !c.exists) << c.address.id << " in group " << c.address.group << ": " << text;
    }
    // Without an engine to ask, even an address that exists gives the same answer, so the page can
    // be drawn before an engine is there.
    EXPECT_EQ(MonitorListParameters::FormatParameterValue(nullptr, cases[0].address), " NA");
}

TEST_F(ExpertTabTest, TheEnginePageShowsTheEnginesFiguresOnItsTicks)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    PressPageButton(*view, BrowserViewMonitor::kEngineButtonId);
    ASSERT_EQ(view->GetPage(), BrowserViewMonitor::kEnginePage);
    BrowserEngine* page = view->GetEnginePage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(view->findControl(BrowserViewMonitor::kEnginePageId)->isVisible());
    EXPECT_FALSE(view->GetListHost(BrowserViewMonitor::kGroupsPage)->isVisible());
    EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), 0);
    EXPECT_EQ(page->GetValueText(BrowserEngine::kSampleMemoryCaptionId), "Sample managm. mem.:");
    // The number of cores differs between machines, so it is read from the engine and the expected
    // caption is made from it, with a wording of its own for a single core.
    const int32_t cores = StatisticsOf(FaceOf(*engine)).ReadFigures(false).coresUsed;
    EXPECT_EQ(page->GetValueText(BrowserEngine::kCpuCaptionId),
              cores == 1 ? std::string("CPU load (1 core used):") : fmt::format("CPU load ({} cores used):", cores));

    Ticks(*view, 1);
    const BPoolMem& objects = *engine->GetEnginePool();
    // The bare numbers passed to GetValueText are control ids on the page. The expected texts are
    // computed from the engine's own counters through the page's formatter, so the checks hold
    // whatever the sizes are.
    EXPECT_EQ(page->GetValueText(26), BrowserEngine::FormatByteSize(int64_t(objects.GetTotalBytes())));
    EXPECT_EQ(page->GetValueText(30), BrowserEngine::FormatByteSize(int64_t(engine->GetVoicePool().GetPoolSize()) *
                                                                    BVoicePool::kVoiceRecordBytes));
    EXPECT_EQ(page->GetValueText(31), "0") << "no voice sounds";
    EXPECT_EQ(page->GetValueText(32), BrowserEngine::FormatByteSize(GetStreamedBytes()))
        << "the direct-from-disk pages in memory";
    EXPECT_EQ(page->GetValueText(33), fmt::format("{} / 8192", BrowserEngine::kMissingText));
    EXPECT_EQ(page->GetValueText(45), fmt::format("{} samples", engine->GetRenderState().maxBlockFrames));

    // Profiling switched on the page is the engine's, and back.
    for (const bool on : {true, false}) {
        PressButton(*page, BrowserEngine::kProfilingId);
        // Pressed twice, once for on and once for off, so the timing is off again when the next
        // part of the test sets it behind the page's back.
        EXPECT_EQ(engine->IsProcessTimingOn(true), on);
    }

    // The next refresh is seven ticks on, and only while the page is shown.
    engine->GetVoiceRenderer().SetProcessTiming(true);
    // The timing was changed in the engine, not by the switch, so the switch can only follow at a
    // refresh. After kRefreshPeriod ticks it still shows the old state, and the one tick more
    // brings the new one.
    Ticks(*view, BrowserEngine::kRefreshPeriod);
    EXPECT_EQ(static_cast<OV::VUX::SwitchControl*>(page->findControl(BrowserEngine::kProfilingId))->getState(), 0);
    Ticks(*view, 1);
    EXPECT_EQ(static_cast<OV::VUX::SwitchControl*>(page->findControl(BrowserEngine::kProfilingId))->getState(), 1);
    engine->GetVoiceRenderer().SetProcessTiming(false);
    PressPageButton(*view, BrowserViewMonitor::kGroupsButtonId);
    // Enough ticks for two refreshes, but the page is hidden, so the switch keeps showing 1
    // although the engine's timing is now off.
    Ticks(*view, 2 * (BrowserEngine::kRefreshPeriod + 1));
    EXPECT_EQ(static_cast<OV::VUX::SwitchControl*>(page->findControl(BrowserEngine::kProfilingId))->getState(), 1);
}

// Two direct-from-disk pages of 512 KiB of a 16-bit stereo sample in a file
// of the test's own, loaded and dropped as the streaming side serves them.
class StreamedPages {
public:
    static constexpr int32_t kBlocksPerPage = 256;
    // 256 blocks of 512 frames, each frame 4 bytes (two channels of 16 bits): 524288 bytes.
    static constexpr int64_t kPageBytes = int64_t(kBlocksPerPage) * 512 * 4;

    StreamedPages()
    {
        const std::filesystem::path file = folder_.path() / "streamed.raw";
        // The file is exactly two pages long, 1048576 bytes. Only the amount loaded matters to the
        // tests, so silence will do.
        const std::string zeros(size_t(2 * kPageBytes), '\0');
        std::ofstream(file, std::ios::binary).write(zeros.data(), std::streamsize(zeros.size()));
        sample_.path = BPath::FromFileSystemPath(file);
        sample_.info.formatCode = 2;
        sample_.info.channelCount = 2;
        // 2 * 256 * 512 = 262144 frames, which at 4 bytes each gives the data length set below.
        // The two have to stay in step with the file's size.
        sample_.info.frameCount = 2 * kBlocksPerPage * 512;
        sample_.info.dataLength = 2 * kPageBytes;
        sample_.info.valid = 1;
        for (int32_t i = 0; i < 2; ++i) {
            pages_[i].sample = &sample_;
            // Page 0 starts at block 0 and page 1 at block 256, so together they cover the sample
            // without a gap or an overlap.
            pages_[i].firstBlock = i * kBlocksPerPage;
            pages_[i].blockCount = kBlocksPerPage;
        }
        // The sample is lent an array that belongs to this object; the destructor has to take it
        // back.
        sample_.streamPages = pages_;
        sample_.streamPageCount = 2;
    }
    ~StreamedPages()
    {
        // Loaded pages are given up while the sample still knows them, and only then are the
        // pointers cleared. Members are destroyed in reverse order, so pages_ goes before sample_,
        // which must not be left pointing at it.
        UnloadStreamPages(sample_);
        sample_.streamPages = nullptr;
        sample_.streamPageCount = 0;
    }

    // A voice's reference on the page taken or given back, served at once.
    void Hold(int32_t page, bool held)
    {
        // The count is set before the request is made, so that when the requests are served the
        // page's wish to be loaded or dropped can be read from it. Serving them here, on the
        // caller's thread of control, lets a test check Loaded straight afterwards.
        pages_[page].refCount.store(held ? 1 : 0);
        pages_[page].Request(false);
        ServeStreamRequestsNow(&sample_);
    }
    bool Loaded(int32_t page) const { return pages_[page].data != nullptr; }

private:
    // Declared first and so destroyed last: the file stays in place until the sample and its pages
    // are gone.
    testing_support::TempFolder folder_;
    BSample sample_{BPath(), BSample::kFileWav};
    BStreamPage pages_[2];
};

// The engine page shows the streamed pages in memory; the instance overview
// shows them with their peak, which a resetting refresh answers and then
// starts again from 0.
TEST_F(ExpertTabTest, TheStreamedPagesInMemoryShowOnTheEnginePageAndInTheOverview)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    PressPageButton(*view, BrowserViewMonitor::kEngineButtonId);
    BrowserEngine& page = *view->GetEnginePage();
    StreamedPages streamed;
    // Starts the peak again, so that pages streamed by earlier tests in the same process don't
    // count. The present amount is noted next, and all expectations are made relative to it.
    GetPeakStreamedBytes(true);
    const int64_t before = GetStreamedBytes();
    constexpr int64_t kPage = StreamedPages::kPageBytes;
    streamed.Hold(0, true);
    streamed.Hold(1, true);
    ASSERT_TRUE(streamed.Loaded(0) && streamed.Loaded(1));
    // One tick more than the period is enough to pass one refresh from wherever the page's count
    // stands.
    Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
    EXPECT_EQ(page.GetValueText(32), BrowserEngine::FormatByteSize(before + 2 * kPage));
    streamed.Hold(1, false);
    ASSERT_FALSE(streamed.Loaded(1));
    Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
    EXPECT_EQ(page.GetValueText(32), BrowserEngine::FormatByteSize(before + kPage));

    auto* overview = dynamic_cast<OV::VUX::TextEditControl*>(page.findControl(BrowserEngine::kOverviewId));
    ASSERT_NE(overview, nullptr);
    // Figures are in units of 1048576 bytes, so one page alone shows as 0.50 MB. The peak stands
    // in parentheses.
    const auto dfdLine = [](int64_t now, int64_t peak) {
        return fmt::format("DFD memory: {:.2f} MB ({:.2f} MB)\n", double(now) / 1048576.0, double(peak) / 1048576.0);
    };
    const auto shows = [&](const std::string& line) {
        Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
        EXPECT_NE(overview->getText().find(line), std::string::npos) << line << " in\n" << overview->getText();
    };
    PressButton(*view, BrowserViewMonitor::kEngineButtonId, UIA::kKeyAlt);
    // Both pages had been loaded before the second was dropped, so the peak is one page above the
    // present amount.
    shows(dfdLine(before + kPage, before + 2 * kPage));
    PressButton(*view, BrowserViewMonitor::kEngineButtonId, UIA::kKeyAlt);
    // The second Alt-click raised the level to 2. The refresh it brings still shows the old peak,
    // resets it afterwards and lowers the level to 1.
    shows(dfdLine(before + kPage, before + 2 * kPage));
    EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), 1) << "the resetting refresh is done";
    // The peak reads 0 although one page is still in memory: a reset doesn't start from the
    // present amount, and the peak rises again only when another page is loaded, as the next step
    // shows.
    shows(dfdLine(before + kPage, 0));
    streamed.Hold(1, true);
    shows(dfdLine(before + 2 * kPage, before + 2 * kPage));
    // The level is read through a static method and so isn't tied to this view. A plain click
    // brings it back to 0, which the engine page test expects to find at its start.
    PressButton(*view, BrowserViewMonitor::kEngineButtonId);
    EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), 0);
}

// The page's two lines of the link to the authoring tool, as a peer serving
// the tool's debugging service in one version or another makes them.
TEST_F(ExpertTabTest, TheEnginePageTellsWhetherTheAuthoringToolIsConnectedOrWhichSideToUpdate)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    PressPageButton(*view, BrowserViewMonitor::kEngineButtonId);
    BrowserEngine& page = *view->GetEnginePage();
    ov::scrivo::ScrivoDebuggingClient& client = *engine->GetDebuggingClient();
    // Waits for a refresh, then collects only those of the two lines that are visible. A hidden
    // line may still hold old text, so an empty result means that nothing is shown, not that the
    // text is empty.
    const auto shownLines = [&] {
        Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
        std::vector<std::string> lines;
        for (const int32_t id : {BrowserEngine::kLinkLineId, BrowserEngine::kLinkDetailId})
            if (page.findControl(id)->isVisible()) lines.push_back(page.GetValueText(id));
        return lines;
    };
    EXPECT_EQ(shownLines(), std::vector<std::string>{}) << "no link while the tool does not run";

    // Version 5 is the one that matches. With an older tool, 4, the tool is named as the side to
    // update; with a newer one, 6, it is this program.
    const struct {
        int major;
        std::vector<std::string> lines;
    } cases[] = {
        {5, {"Quillo Tools connected."}},
        {4, {"Tessaro and Quillo Tools versions don't match:", "Please update Quillo Tools."}},
        {6, {"Tessaro and Quillo Tools versions don't match:", "Please update Tessaro."}},
    };
    for (const auto& c : cases) {
        // A fresh peer for each version, living only for one round. The client's link is stopped
        // before the peer is destroyed at the end of the round.
        rack_test::ToolLinkPeer tool;
        ASSERT_TRUE(tool.Link(client, c.major)) << c.major;
        EXPECT_EQ(shownLines(), c.lines) << c.major;
        client.stopLink();
        EXPECT_EQ(shownLines(), std::vector<std::string>{}) << "the link stopped";
    }
}

TEST_F(ExpertTabTest, AltClicksOnTheEngineButtonListEveryEngineAndResetTheirCounters)
{
    BrowserViewMonitor* view = OpenTab();
    ASSERT_NE(view, nullptr);
    // A second engine, empty and outside the rack, gives the overview a "#02" entry. It has to
    // live until the text has been read, and there must be no third, as the check for "#03:"
    // shows.
    BInstrument second(nullptr);
    // A kill counted before the resets: the resets start it again from 0.
    engine->GetRenderState().overloadKills.fetch_add(5);
    // Going to level 3 asks for two resetting refreshes, so the countdown can be followed over
    // more than one step. The page stays the engine page throughout, since an Alt-click on its
    // button doesn't leave it.
    for (int32_t click = 1; click <= 3; ++click) {
        PressButton(*view, BrowserViewMonitor::kEngineButtonId, UIA::kKeyAlt);
        EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), click) << "each Alt-click raises it by one";
        EXPECT_EQ(view->GetPage(), BrowserViewMonitor::kEnginePage);
    }
    BrowserEngine& page = *view->GetEnginePage();
    auto* overview = dynamic_cast<OV::VUX::TextEditControl*>(page.findControl(BrowserEngine::kOverviewId));
    ASSERT_NE(overview, nullptr);
    // Level 3: two refreshes reset, then the level stays at 1.
    for (const int32_t after : {2, 1, 1}) {
        // The level goes 3 to 2 and 2 to 1, one step for each resetting refresh. The third refresh
        // leaves it at 1, so the overview stays open without resetting any further.
        Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
        EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), after);
    }
    EXPECT_TRUE(overview->isVisible());
    const std::string text = overview->getText();
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the heading and the first engine's line.
    EXPECT_EQ(text.rfind("Instance Overview:\n\n#01: CPU: ", 0), 0u) << text;
    // The 0 for killed voices shows that the resets worked, as 5 were added to the counter before.
    // What follows the slash is left open.
    for (const char* line : {"#01: Voices: 0\n", "#02: Voices: 0\n", "#01: Voices killed (CPU / DFD overload): 0 / ",
                             "#02: Process Buffer: ", "\nTotal:\n\nVoices: 0\n", "DFD requests: 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("#03:"), std::string::npos);

    // A plain click shows the figures again.
    PressButton(*view, BrowserViewMonitor::kEngineButtonId);
    EXPECT_EQ(BrowserEngine::InstanceOverviewLevel(), 0);
    Ticks(*view, BrowserEngine::kRefreshPeriod + 1);
    EXPECT_FALSE(overview->isVisible());
}

// Each boundary is tested at the value itself and one byte past it, since the value itself still
// belongs to the smaller unit.
TEST(ExpertTabEnginePage, ByteSizesTurnToLargerUnitsPastEachBoundary)
{
    // A unit is left at 512 of it, except that plain bytes go up to 1024: 1025 bytes become 1.00
    // kB, and 524289 bytes become 0.50 MB. Gigabytes are the largest unit, so three times 2^40
    // bytes stay 3072.00 GB.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {1024, "1024"},
        {1025, "1.00 kB"},
        {int64_t(1) << 19, "512.00 kB"},
        {(int64_t(1) << 19) + 1, "0.50 MB"},
        {int64_t(1) << 29, "512.00 MB"},
        {(int64_t(1) << 29) + 1, "0.50 GB"},
        {int64_t(3) << 40, "3072.00 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(BrowserEngine::FormatByteSize(bytes), text) << bytes;
}

TEST(ExpertTabZoneInfo, TheInfoBarLinesGiveLevelPanningAndTuneOfTheZone)
{
    struct Case {
        float volume, pan, tune;
        int16_t key;
        const char* note;
        const char* level;
        const char* tuneText;
    };
    // Key 60 is C3, so 61 is C#3, 0 is C-2 and 127 is G8. Tune is a frequency ratio shown in
    // semitones: 1 gives 0.00, 2 gives 12.00 and 0.5 gives -12.00. Pan is shown in hundredths with
    // its side, 0.25 as "25 Right", and 0 has a word of its own.
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 0, "Note: C-2 - MIDI: 0", "0.00 dB\nPanning: CENTERED", "0.00 St."},
        {0.5f, -0.5f, 2.0f, 61, "Note: C#3 - MIDI: 61", "-6.00 dB\nPanning: -50 Left", "12.00 St."},
        {2.0f, 0.25f, 0.5f, 127, "Note: G8 - MIDI: 127", "6.00 dB\nPanning: 25 Right", "-12.00 St."},
    };
    for (const Case& c : cases) {
        BZone zone;
        zone.zoneVolume = c.volume;
        zone.zonePan = c.pan;
        zone.zoneTune = c.tune;
        zone.rootKey = c.key;
        // Called on a zone that belongs to no instrument, so the lines depend on the zone's own
        // fields. The texts tested are at the odd indices, the same places the info bar is read at
        // in the zones page test.
        const auto lines = BrowserViewMonitor::ZoneInfoLines(zone);
        EXPECT_EQ(lines[1], c.note);
        EXPECT_EQ(lines[3], c.level);
        EXPECT_EQ(lines[5], c.tuneText);
    }
}

// Covers the names of a zone that has no sample. The name taken from a sample is covered by the
// zones page test, which expects "Violin Sustain" and the others.
TEST(ExpertTabZoneNames, AZoneShowsItsSampleNameOrWhatItIs)
{
    BZone zone;
    EXPECT_EQ(MonitorListZones::GetZoneDisplayName(zone), "Empty User Zone");
    // The flag only puts "(User) " in front; the rest of the text is the same for both kinds.
    zone.userZone = 1;
    EXPECT_EQ(MonitorListZones::GetZoneDisplayName(zone), "(User) Empty User Zone");
}

} // namespace
} // namespace expert_tab_test
