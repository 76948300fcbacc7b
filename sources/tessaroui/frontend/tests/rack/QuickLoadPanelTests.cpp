// The quick-load side panel on the program's own forms: its tabs over the
// three lists, the folder columns, loading into the rack, the lock, the
// context menu's edits mirrored on disk, and files dropped in.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "gp/MessageBox.h"
#include "gp/Registry.h"
#include "tessaroui/browser/QLFolderListControl.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/SteppedTimers.h"
#include "testing/TempFolder.h"
#include "uia/Application.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropData.h"
#include "uia/DragDropSupport.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/resource/Font.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quick_load_panel_test {
namespace {

namespace fs = std::filesystem;

class QuickLoadPanel : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        OV::UIA::installDragDropDelegate(std::make_unique<OV::UIA::WindowingDragDropDelegate>());
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            asked.emplace_back(text);
            return answer;
        });
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        BAppSettings::Get().ts2PMiniView = false;
        BAppSettings::Get().quickloadLocked = false;
        // Instr holds the folder Pads (with Warm) and the link Solo; Multi one multi.
        lists = QL::quickLoadFolder().ToFileSystemPath();
        fs::create_directories(lists / "Instr" / "Pads");
        fs::create_directories(lists / "Multi");
        fs::create_directories(lists / "Bank");
        warm = WriteInstrument("Warm");
        solo = WriteInstrument("Solo");
        fs::create_symlink(warm.ToFileSystemPath(), lists / "Instr" / "Pads" / "Warm.qzi");
        fs::create_symlink(solo.ToFileSystemPath(), lists / "Instr" / "Solo.qzi");
        fs::create_symlink(WriteMulti("Evening").ToFileSystemPath(), lists / "Multi" / "Evening.qzm");
        ASSERT_TRUE(resources.load(1, 1));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    void TearDown() override
    {
        Stop();
        if (ownQueue) OV::UIA::InvokeInGuiThread::destroy();
        engine.reset();
        OV::GP::setMessageBoxHandler({});
        OV::UIA::installDragDropDelegate(nullptr);
        EngineTest::TearDown();
    }
    // Without the panel shown the rack has not made it.
    void Start(bool panelShown = true)
    {
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
        // The side panel is made where the rack first shows it.
        manager->quickloadVisible = panelShown ? 1 : 0;
        frame = std::make_unique<container_test::RecordingFrame>(manager.get());
        frame->setResourceManager(&resources);
        ASSERT_TRUE(manager->BuildMainFrame());
        rack = manager->GetRackContainer();
        ASSERT_NE(rack, nullptr);
        rack->setSize({664, 760});
        panel = dynamic_cast<QuickLoadModule*>(rack->GetQuickLoadForm());
        if (!panelShown) return;
        ASSERT_NE(panel, nullptr);
        folders = panel->GetFoldersForm();
        ASSERT_NE(folders, nullptr);
    }
    // The program's way: the lists are read on a thread of their own.
    void RestartWithJobQueue(bool panelShown = true)
    {
        Stop();
        ownQueue = true;
        OV::UIA::InvokeInGuiThread::create();
        ASSERT_NO_FATAL_FAILURE(Start(panelShown));
    }
    void Stop()
    {
        if (manager != nullptr) manager->removeAllForms();
        frame.reset();
        manager.reset();
        panel = nullptr;
        folders = nullptr;
    }

    BPath WriteInstrument(const std::string& name)
    {
        return rack_test::WriteNamedInstrument(*engine, folder.path(), name);
    }
    BPath WriteMulti(const std::string& name)
    {
        const BPath path = rack_test::WriteNamedMulti(*engine, folder.path(), name);
        engine->EraseMulti();
        return path;
    }
    std::string SlotName(int32_t slot) const
    {
        const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string("-");
    }
    std::vector<std::string> Rows(int32_t column) const
    {
        std::vector<std::string> rows;
        const QL::QLFolderListControl* list = folders->getColumn(column);
        if (list == nullptr || list->getFolder() == nullptr) return rows;
        for (int32_t row = 0; row < list->getRowCount(); ++row) rows.push_back(list->getCellText(row, QL::QLFolderListControl::kNameColumn));
        return rows;
    }
    int32_t SwitchState(int32_t id) const
    {
        const auto* control = dynamic_cast<const OV::VUX::SwitchControl*>(panel->findControl(id));
        return control != nullptr ? control->getState() : -1;
    }
    void Press(int32_t id)
    {
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(panel->findControl(id));
        ASSERT_NE(button, nullptr) << id;
        if (button->toggles()) button->setState(button->getState() != 0 ? 0 : 1);
        panel->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    void Select(int32_t column, int32_t row)
    {
        QL::QLFolderListControl* list = folders->getColumn(column);
        ASSERT_NE(list, nullptr);
        list->clearSelection(false);
        list->setRowSelected(row, true, true);
    }
    void DoubleClick(int32_t column, int32_t row)
    {
        OV::UIA::MouseButtonRecord twice{};
        twice.button = OV::UIA::kLeftButton;
        twice.click = OV::UIA::kDoubleClick;
        OV::VUX::ListEventInfo pressed{OV::UIA::WindowEvent::kMouseButton, &twice, row, 0};
        folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId + column, OV::VUX::ListNotice::kCellPressed,
                                &pressed);
    }
    // A right press on the row (or below the rows) of the column, as the form gets it.
    bool RightClick(int32_t column, int32_t row)
    {
        const QL::QLFolderListControl* list = folders->getColumn(column);
        const OV::GP::Rect area = list->getRect();
        const int32_t rowHeight = list->getRowCount() > 0 ? list->getRowHeight(0) + list->getRowSpacing() : 16;
        OV::UIA::MouseButtonRecord press{};
        press.button = OV::UIA::kRightButton;
        press.click = OV::UIA::kButtonDown;
        press.x = area.left + 10;
        press.y = area.top + (row >= 0 ? row : list->getRowCount()) * rowHeight + rowHeight / 2;
        return folders->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
    }
    std::vector<std::string> MenuTexts(const OV::VUX::DETAIL::MenuPath& path = {})
    {
        EasyPopupMenuControl& menu = folders->getPopup();
        std::vector<std::string> shown;
        for (int32_t i = 0; i < menu.entryCount(path); ++i) {
            OV::VUX::DETAIL::MenuPath at = path;
            at.push_back(i);
            const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(at));
            shown.push_back(entry != nullptr ? entry->label : std::string("-"));
        }
        return shown;
    }
    // Chooses the menu entry by its text, as the menu tells the form.
    void Choose(const std::string& text)
    {
        const std::vector<std::string> shown = MenuTexts();
        const auto found = std::find(shown.begin(), shown.end(), text);
        ASSERT_NE(found, shown.end()) << text;
        const OV::VUX::DETAIL::MenuPath path{static_cast<int32_t>(found - shown.begin())};
        OV::VUX::MenuPathNoticeRecord chosen{{}, &path, nullptr};
        folders->getPopup().close();
        folders->onControlEvent(QL::QLFoldersForm::kPopupId, OV::VUX::ControlNotice::kValueChanged, &chosen);
    }
    // The in-place edit of the column ends with the text.
    void CommitRename(int32_t column, int32_t row, const std::string& text)
    {
        QL::QLFolderListControl* list = folders->getColumn(column);
        OV::VUX::TextEditCommitRecord record{{OV::UIA::WindowEvent::kKeyDown, nullptr}, text.c_str()};
        OV::VUX::ListEventInfo info{0, &record, row, QL::QLFolderListControl::kNameColumn};
        list->notify(OV::VUX::ControlNotice::kValueChanged, info);
        list->endEditing(false);
    }
    OV::UIA::Event FileDrag(const std::vector<fs::path>& files)
    {
        OV::UIA::FileListClipBoardFormat list;
        for (const fs::path& file : files) list.files.emplace_back(file.string());
        OV::UIA::Event drag;
        drag.offeredEffects = OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove;
        drag.data = OV::UIA::DETAIL::DirectDataObject::create(list);
        return drag;
    }
    // The panel's last drag as the window carries it, over the point of the rack's multi.
    // The panel's last drag over its own columns, with the modifiers held.
    OV::UIA::Event OwnDrag(uint32_t modifiers)
    {
        OV::UIA::Event drag = PanelDrag({0, 0});
        drag.offeredEffects = OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove;
        drag.modifiers = modifiers;
        return drag;
    }
    // The drag over (or dropped on) the row of the column; true when the column took it.
    bool DragOnto(int32_t column, int32_t row, OV::UIA::Event& drag, bool drop)
    {
        OV::VUX::ListEventInfo info{drop ? OV::UIA::DragEvent::kDrop : OV::UIA::DragEvent::kOver, &drag, row, 0};
        return folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId + column,
                                       drop ? OV::VUX::ListNotice::kDrop : OV::VUX::ListNotice::kDragOver, &info);
    }
    void FinishDrag(uint32_t effect) { folders->onEvent(OV::UIA::DragEvent::kFinished, &effect, 0); }
    void Tick() { folders->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); }
    // Shown labels of the panel and its folders form that read "loading...".
    int32_t VisibleLoadingTexts() const
    {
        int32_t count = 0;
        for (const OV::VUX::Form* form : {static_cast<const OV::VUX::Form*>(panel), static_cast<const OV::VUX::Form*>(folders)})
            for (const OV::VUX::Control* control : form->controls()) {
                const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(control);
                if (label != nullptr && label->isVisible() && label->getText().find("loading") != std::string::npos)
                    ++count;
            }
        return count;
    }
    // The panel as the rack paints it; its texts come from the font rasteriser.
    void ExpectPanelMatchesGolden(const std::string& name)
    {
        OV::GP::Point origin{0, 0};
        panel->formPointToWindow(origin);
        OV::GP::Point rackOrigin{0, 0};
        rack->formPointToWindow(rackOrigin);
        const OV::GP::Rect area{origin.x - rackOrigin.x, origin.y - rackOrigin.y,
                                origin.x - rackOrigin.x + panel->getSize().width,
                                origin.y - rackOrigin.y + panel->getSize().height};
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(rack->getSize().width, rack->getSize().height, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(area));
        std::vector<uint32_t> shown;
        for (int32_t y = area.top; y < area.bottom; ++y)
            shown.insert(shown.end(), canvas.pixels() + size_t(y) * size_t(canvas.width()) + size_t(area.left),
                         canvas.pixels() + size_t(y) * size_t(canvas.width()) + size_t(area.right));
        testing_support::expectMatchesGoldenPicture(shown.data(), area.width(), area.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 200);
    }
    OV::UIA::Event PanelDrag(OV::GP::Point inMulti)
    {
        OV::UIA::InternalClipBoardFormat internal;
        internal.dragObject = OV::UIA::addLiveDragObject(folders->getDropData());
        OV::UIA::Event drag;
        drag.x = inMulti.x;
        drag.y = inMulti.y;
        drag.offeredEffects = OV::UIA::Event::kDropCopy;
        drag.data = OV::UIA::DETAIL::DirectDataObject::create(internal);
        return drag;
    }
    // A left press on the row of the column and a move along it, as the form gets them.
    void PressAndCarry(int32_t column, int32_t row)
    {
        const QL::QLFolderListControl* list = folders->getColumn(column);
        ASSERT_NE(list, nullptr);
        const OV::GP::Rect area = list->getRect();
        const int32_t rowHeight = list->getRowHeight(0) + list->getRowSpacing();
        OV::UIA::MouseButtonRecord press{};
        press.button = OV::UIA::kLeftButton;
        press.click = OV::UIA::kButtonDown;
        press.x = area.left + 30;
        press.y = area.top + row * rowHeight + rowHeight / 2;
        folders->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        OV::UIA::MouseMoveRecord move{press.x + 10, press.y, 0};
        folders->onEvent(OV::UIA::WindowEvent::kMouseDrag, &move, 0);
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        release.x = move.x;
        folders->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    }
    bool Type(uint32_t key)
    {
        OV::UIA::KeyRecord record{};
        record.key = key;
        return folders->onEvent(OV::UIA::WindowEvent::kKeyDown, &record, 0);
    }

    FolderTestEnvironment environment;
    testing_support::TempFolder folder;
    fs::path lists;
    BPath warm;
    BPath solo;
    std::vector<std::string> asked;
    int32_t answer = OV::GP::kButtonYes;
    bool ownQueue = false;
    std::unique_ptr<BInstrument> engine;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    std::unique_ptr<container_test::RecordingFrame> frame;
    RackContainerForm* rack = nullptr;
    QuickLoadModule* panel = nullptr;
    QL::QLFoldersForm* folders = nullptr;
};

TEST_F(QuickLoadPanel, TheFirstStartShowsTheInstrumentsAndTheTabChosenIsTheNextStartsToo)
{
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kInstruments);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Solo.qzi"})) << "folders above links";
    EXPECT_EQ(SwitchState(QuickLoadModule::kInstrumentsTabId), 1);
    EXPECT_EQ(SwitchState(QuickLoadModule::kMultisTabId), 0);

    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kMultisTabId));
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kMultis);
    EXPECT_EQ(Rows(0), std::vector<std::string>{"Evening.qzm"});
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kBanksTabId));
    EXPECT_EQ(Rows(0), std::vector<std::string>{});
    // Only the current tab's switch is on, also the one pressed twice.
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kBanksTabId));
    EXPECT_EQ(SwitchState(QuickLoadModule::kBanksTabId), 1);
    EXPECT_EQ(SwitchState(QuickLoadModule::kMultisTabId), 0);
    EXPECT_EQ(SwitchState(QuickLoadModule::kInstrumentsTabId), 0);

    Stop();
    OV::GP::Registry key;
    uint32_t stored = 9;
    ASSERT_TRUE(key.open(TessaroFormManager::kViewSettingsKey,
                         OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser));
    ASSERT_TRUE(key.readDWord(QuickLoadModule::kTabValue, stored));
    EXPECT_EQ(stored, 1u);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kBanks);
}

// Each tab left behind keeps its columns' current rows in the settings under
// its list's kind; a column without one keeps -1.
TEST_F(QuickLoadPanel, ATabLeftKeepsItsColumnsCurrentRowsInTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_NO_FATAL_FAILURE(Select(1, 0));
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kMultisTabId));
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kBanksTabId));

    OV::GP::Registry key;
    ASSERT_TRUE(key.open(TessaroFormManager::kViewSettingsKey,
                         OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser));
    const struct {
        const char* name;
        const char* state;
    } kept[] = {{"quickloadsel2", "1 2 0 0 "}, {"quickloadsel0", "1 1 -1 "}};
    for (const auto& k : kept) {
        std::string state;
        EXPECT_TRUE(key.readString(k.name, state)) << k.name;
        EXPECT_EQ(state, k.state) << k.name;
    }
    EXPECT_FALSE(key.hasValue("quickloadsel1")) << "the banks' tab is still shown";
}

// The rows kept when the panel goes open the columns again at the next
// start, also when the lists arrive from their reading thread later.
TEST_F(QuickLoadPanel, TheKeptRowsOpenTheColumnsAgainAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_NO_FATAL_FAILURE(Select(1, 0));
    for (const bool threaded : {false, true}) {
        if (threaded) {
            ASSERT_NO_FATAL_FAILURE(RestartWithJobQueue());
            QL::finishQuickLoadReading();
            EXPECT_EQ(Rows(0), std::vector<std::string>{});
            OV::UIA::InvokeInGuiThread::ProcessPending();
        } else {
            Stop();
            ASSERT_NO_FATAL_FAILURE(Start());
        }
        EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"}) << threaded;
        EXPECT_EQ(folders->getColumn(0)->getSelectedRow(), 0) << threaded;
        EXPECT_EQ(folders->getColumn(1)->getSelectedRow(), 0) << threaded;
    }
}

// Kept values that do not fit the lists, and a tab number past the three,
// leave the panel at its start: the instruments, nothing opened.
TEST_F(QuickLoadPanel, KeptValuesThatDoNotFitAreIgnored)
{
    const char* const kept[] = {"2 2 0 0 ", "1 2 7 0 ", "1 ", "garbage", "1 2147483647 0 0 0 0 0 ", "1 -3 0 ",
                                "1 2 0 x "};
    for (const char* state : kept) {
        Stop();
        OV::GP::Registry key;
        ASSERT_TRUE(key.open(TessaroFormManager::kViewSettingsKey, OV::GP::Registry::KeyWrite |
                                                                       OV::GP::Registry::KeyCreate |
                                                                       OV::GP::Registry::KeyCurrentUser));
        ASSERT_TRUE(key.writeString("quickloadsel2", state));
        ASSERT_TRUE(key.writeDWord(QuickLoadModule::kTabValue, 7));
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kInstruments) << state;
        EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Solo.qzi"})) << state;
        const bool opened = std::string(state) == "1 2147483647 0 0 0 0 0 " || std::string(state) == "1 2 0 x ";
        EXPECT_EQ(Rows(1), opened ? std::vector<std::string>{"Warm.qzi"} : std::vector<std::string>{}) << state;
    }
}

// Names that are not UTF-8 are listed and sorted like any other, and links
// that run in a circle, or to a folder, are left out.
TEST_F(QuickLoadPanel, NamesThatAreNotUtf8AndLinksInACircleAreListedWithoutHarm)
{
    Stop();
    const fs::path odd = folder.path() / "Caf\xe9 \xff\xfe.qzi";
    fs::copy_file(solo.ToFileSystemPath(), odd);
    fs::create_symlink(odd, lists / "Instr" / "Odd.qzi");
    fs::create_directory(lists / "Instr" / "\xc3(\x80");
    fs::create_symlink(lists / "Instr" / "Round2.qzi", lists / "Instr" / "Round1.qzi");
    fs::create_symlink(lists / "Instr" / "Round1.qzi", lists / "Instr" / "Round2.qzi");
    fs::create_symlink(lists / "Instr", lists / "Instr" / "Pads" / "Back.qzi");
    // A relative link to a link: the leaf is the file at the end.
    fs::create_symlink("../Solo.qzi", lists / "Instr" / "Pads" / "Again.qzi");
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "\xc3(\x80", "Caf\xe9 \xff\xfe.qzi", "Solo.qzi"}));
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Solo.qzi", "Warm.qzi"}));
    const auto* again = dynamic_cast<const QL::Leaf*>(folders->getColumn(1)->getRowItem(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->target.ToFileSystemPath(), fs::canonical(solo.ToFileSystemPath()));
    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    EXPECT_EQ(Rows(1), std::vector<std::string>{});

    // A one-byte name in the header's list is padded to stay clickable.
    folders->getColumn(0)->clearSelection(false);
    ASSERT_TRUE(RightClick(0, -1));
    ASSERT_NO_FATAL_FAILURE(Choose("Add new folder"));
    ASSERT_NO_FATAL_FAILURE(CommitRename(0, 0, "X"));
    EasyPopupMenuControl& popup = *manager->GetQuickLoadViews()->getPopup(QuickLoadViews::kInstrumentsPopup);
    std::vector<std::string> labels;
    for (int32_t i = 0; i < popup.entryCount({}); ++i)
        if (const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(popup.entryAt({i})))
            labels.push_back(entry->label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "X    "), labels.end());
}

TEST_F(QuickLoadPanel, AFolderOpensInTheNextColumnAndADoubleClickOrEnterLoadsTheLinks)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"});
    // A double click on a folder loads nothing.
    DoubleClick(0, 0);
    EXPECT_EQ(SlotName(0), "-");
    DoubleClick(1, 0);
    EXPECT_EQ(SlotName(0), "Warm");
    // A link selected in the first column empties the second.
    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    EXPECT_EQ(Rows(1), std::vector<std::string>{});
    // Enter loads the selected links of the column last chosen in, each into a free slot.
    OV::UIA::KeyRecord enter{};
    enter.key = OV::UIA::kKeyEnter;
    EXPECT_TRUE(folders->onEvent(OV::UIA::WindowEvent::kKeyDown, &enter, 0));
    EXPECT_EQ(SlotName(1), "Solo");
}

// Right on a folder steps into the column that shows it and selects its first
// row, where Enter loads; Left steps back, leaving no row chosen there; Right
// on a link and Left in the first column are not taken.
TEST_F(QuickLoadPanel, TheArrowKeysStepBetweenTheColumns)
{
    const auto key = [&](uint32_t code) {
        OV::UIA::KeyRecord record{};
        record.key = code;
        return folders->onEvent(OV::UIA::WindowEvent::kKeyDown, &record, 0);
    };
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    EXPECT_TRUE(key(OV::UIA::kKeyRight));
    EXPECT_TRUE(folders->getColumn(1)->isRowSelected(0));
    EXPECT_TRUE(key(OV::UIA::kKeyEnter));
    EXPECT_EQ(SlotName(0), "Warm");
    EXPECT_FALSE(key(OV::UIA::kKeyRight)) << "a link opens nothing";
    EXPECT_TRUE(key(OV::UIA::kKeyLeft));
    EXPECT_FALSE(folders->getColumn(1)->isRowSelected(0));
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"}) << "the folder chosen on the left stays shown";
    EXPECT_FALSE(key(OV::UIA::kKeyLeft)) << "nothing left of the first column";
}

TEST_F(QuickLoadPanel, OnTheMultisTabADoubleClickLoadsTheMultiAfterTheReplaceQuestion)
{
    engine->NewDefaultInstrument(0);
    engine->GetProgram(0)->name = "Kept";
    engine->GetProgram(0)->modified = 0;
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kMultisTabId));
    answer = OV::GP::kButtonCancel;
    DoubleClick(0, 0);
    EXPECT_EQ(SlotName(0), "Kept");
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find("Replace Multi"), std::string::npos);
    answer = OV::GP::kButtonYes;
    DoubleClick(0, 0);
    EXPECT_EQ(SlotName(0), "Evening");
}

// Folders come first, so a letter finds a folder from it on before the links;
// past every name the last row is chosen, and a name that starts with a
// multi-byte character is never a match. Other keys, and shortcuts, choose nothing.
TEST_F(QuickLoadPanel, ATypedLetterOrDigitSelectsTheFirstRowFromItOn)
{
    Stop();
    fs::create_directories(lists / "Instr" / "Drums");
    for (const char* name : {"Bass", "Mallets", "\xc3\x96lung"}) {
        const BPath file = WriteInstrument(name);
        fs::create_symlink(file.ToFileSystemPath(), lists / "Instr" / file.ToFileSystemPath().filename());
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"Drums", "Pads", "Bass.qzi", "Mallets.qzi", "Solo.qzi",
                                                 "\xc3\x96lung.qzi"}));
    ASSERT_NO_FATAL_FAILURE(Select(0, 2));
    const QL::QLFolderListControl* column = folders->getColumn(0);
    const struct {
        uint32_t key;
        int32_t row;
    } typed[] = {{'M', 1}, {'D', 0}, {'1', 0}, {'B', 0}, {'Q', 4}, {'E', 1}, {'Z', 5}, {'T', 5},
                 {'M' | OV::UIA::kKeyShift, 1}};
    for (const auto& each : typed) {
        ASSERT_NO_FATAL_FAILURE(Select(0, 3));
        EXPECT_FALSE(Type(each.key)) << "the key goes on";
        EXPECT_EQ(column->getSelectedRow(), each.row) << char(each.key);
        EXPECT_EQ(column->getSelectedRowCount(), 1);
    }
    // The chosen folder opens beside it.
    EXPECT_FALSE(Type('P'));
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"});
    for (const uint32_t ignored : {uint32_t(' '), uint32_t('.'), uint32_t('m'), 'M' | OV::UIA::kKeyCtrl,
                                   'D' | OV::UIA::kKeyAlt}) {
        EXPECT_FALSE(Type(ignored));
        EXPECT_EQ(column->getSelectedRow(), 1) << ignored;
    }
}

// Columns past the panel's width scroll under a bar, gliding on the ticks
// until the last folder opened is whole at the right edge; a folder chosen in
// the first column again scrolls back, and the bar goes.
TEST_F(QuickLoadPanel, ColumnsPastThePanelsWidthScrollToKeepTheLastOpenedWhole)
{
    Stop();
    fs::path deep = lists / "Instr" / "Deep";
    for (const char* level : {"A", "B", "C", "D", "E"}) deep /= level;
    fs::create_directories(deep);
    fs::create_symlink(solo.ToFileSystemPath(), deep / "Solo.qzi");
    ASSERT_NO_FATAL_FAILURE(Start());
    testing_support::SteppedClock clock;
    OV::UIA::Application application{clock};
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"Deep", "Pads", "Solo.qzi"}));
    const int32_t width = folders->getSize().width;
    EXPECT_FALSE(folders->isHorizontalShown());
    for (int32_t column = 0; column < 6; ++column) ASSERT_NO_FATAL_FAILURE(Select(column, 0));
    EXPECT_EQ(Rows(6), std::vector<std::string>{"Solo.qzi"});
    EXPECT_EQ(folders->getScrollOffset().x, 0) << "no jump: the glide moves on the ticks";
    EXPECT_TRUE(folders->isScrolling());
    clock.advanceMs(QL::QLFoldersForm::kGlideMs);
    Tick();
    EXPECT_FALSE(folders->isScrolling());
    const OV::GP::Rect last = folders->getColumn(6)->getRect();
    const int32_t offset = folders->getScrollOffset().x;
    EXPECT_LT(offset, 0);
    EXPECT_LE(last.right + offset, width);
    EXPECT_GT(last.right + offset, width - 8) << "at the right edge";
    EXPECT_TRUE(folders->isHorizontalShown());
    EXPECT_EQ(last.height(), folders->getView().height()) << "the bar below the columns";
    EXPECT_LT(last.height(), folders->getSize().height);

    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"});
    EXPECT_EQ(folders->getScrollOffset().x, 0);
    EXPECT_FALSE(folders->isHorizontalShown());
    EXPECT_EQ(folders->getColumn(0)->getRect().height(), folders->getSize().height - folders->getColumn(0)->getRect().top);
}

// On the application's clock, stepped here: a folder opened in the fourth
// column makes a fifth that does not fit, and the columns glide left eased
// out, half the way after 50 ms (a fifth of the half second) and whole at
// the right edge once it is over.
TEST_F(QuickLoadPanel, ColumnsGlideToTheFolderOpenedOverHalfASecond)
{
    Stop();
    fs::path deep = lists / "Instr" / "Deep";
    for (const char* level : {"A", "B", "C", "D"}) deep /= level;
    fs::create_directories(deep);
    fs::create_symlink(solo.ToFileSystemPath(), deep / "Solo.qzi");
    ASSERT_NO_FATAL_FAILURE(Start());
    testing_support::SteppedClock clock;
    OV::UIA::Application application{clock};
    for (int32_t column = 0; column < 3; ++column) ASSERT_NO_FATAL_FAILURE(Select(column, 0));
    EXPECT_FALSE(folders->isScrolling()) << "four columns fit";
    ASSERT_NO_FATAL_FAILURE(Select(3, 0));
    ASSERT_EQ(folders->getColumnCount(), 5);
    const int32_t width = folders->getView().width();
    const int32_t target = width - (folders->getColumn(4)->getRect().right + folders->getColumn(0)->getRect().left);
    ASSERT_LT(target, 0);
    Tick();
    EXPECT_EQ(folders->getScrollOffset().x, 0);
    clock.advanceMs(50);
    Tick();
    EXPECT_EQ(folders->getScrollOffset().x, target / 2);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelMatchesGolden("quick-load-columns-gliding"));
    clock.advanceMs(QL::QLFoldersForm::kGlideMs - 50);
    Tick();
    EXPECT_EQ(folders->getScrollOffset().x, target);
    EXPECT_FALSE(folders->isScrolling());
    ASSERT_NO_FATAL_FAILURE(ExpectPanelMatchesGolden("quick-load-columns-glided"));
}

// A link dragged out of a column carries its file as the browser's lists do,
// and the rack loads it into the slot it is let go on; a folder is not
// dragged out; a multi goes as a multi.
TEST_F(QuickLoadPanel, ALinkDraggedOutOfAColumnLoadsIntoTheSlotItIsLetGoOn)
{
    for (int32_t slot = 0; slot < 2; ++slot) {
        engine->NewDefaultInstrument(slot * BBank::kProgramsPerSlot);
        engine->GetProgram(slot * BBank::kProgramsPerSlot)->name = slot == 0 ? "First" : "Second";
        engine->GetProgram(slot * BBank::kProgramsPerSlot)->modified = 0;
    }
    Multi* multi = rack->GetMulti();
    ASSERT_NE(multi, nullptr);
    multi->UpdateInstLists();
    multi->Layout();
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 0));
    EXPECT_TRUE(folders->getDropData() == nullptr || folders->getDropData()->items.empty()) << "a folder";
    EXPECT_FALSE(folders->startDrag(0, 7)) << "below the rows";
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 1));
    const std::shared_ptr<BrowserListDropData> payload = folders->getDropData();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->source, BrowserListDropData::kSourceQuickLoad);
    ASSERT_EQ(payload->items.size(), 1u);
    EXPECT_EQ(payload->items[0].path.ToFileSystemPath(), solo.ToFileSystemPath());
    EXPECT_EQ(payload->items[0].kind, 17);
    EXPECT_TRUE(folders->getColumn(0)->isRowSelected(1)) << "the pressed row is the one dragged";

    const OV::VUX::Control* second = multi->GetList(0)->GetHeader(1);
    ASSERT_NE(second, nullptr);
    const OV::GP::Rect page = multi->findControl(Multi::kPageHostIds[0])->getRect();
    OV::UIA::Event drag = PanelDrag({page.left + 20, page.top + second->getRect().top + 10});
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_NE(drag.acceptedEffect, 0u);
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(SlotName(0), "First");
    EXPECT_EQ(SlotName(1), "Solo");
    // Its own rows dropped back on their own folder make no links.
    OV::UIA::Event back = PanelDrag({0, 0});
    OV::VUX::ListEventInfo over{OV::UIA::DragEvent::kOver, &back, 1, 0};
    EXPECT_FALSE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDragOver, &over));

    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kMultisTabId));
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 0));
    ASSERT_EQ(folders->getDropData()->items.size(), 1u);
    EXPECT_EQ(folders->getDropData()->items[0].kind, 51);
}

// A picture's size and pixels.
struct Shot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Shot&) const = default;
};

Shot ShotOf(const OV::UIA::Picture& picture)
{
    Shot shot{picture.width(), picture.height(), {}};
    if (picture.pixels() != nullptr)
        shot.pixels.assign(picture.pixels(), picture.pixels() + size_t(picture.width()) * size_t(picture.height()));
    return shot;
}

// Keeps the picture of the drag the form starts, in place of running it.
class PictureKeepingDragDelegate : public OV::UIA::WindowingDragDropDelegate {
public:
    void startInternalDragFrom(OV::UIA::EventTarget*, std::shared_ptr<OV::UIA::DragDropData>, uint32_t,
                               OV::UIA::WindowBase*, OV::UIA::DragDropSupport::DragImageRef image,
                               OV::UIA::DragFinishedCallback) override
    {
        kept = image != nullptr && image->picture != nullptr ? ShotOf(*image->picture) : Shot{};
        hotspot = image != nullptr ? OV::GP::Point{image->x, image->y} : OV::GP::Point{-1, -1};
    }
    Shot kept;
    OV::GP::Point hotspot;
};

// The drag shows the one entry's name, or how many entries there are, in the
// rows' font, held at its centre.
TEST_F(QuickLoadPanel, ADragShowsTheEntrysNameOrHowManyThereAre)
{
    auto keeping = std::make_unique<PictureKeepingDragDelegate>();
    PictureKeepingDragDelegate& drag = *keeping;
    OV::UIA::installDragDropDelegate(std::move(keeping));
    const OV::VUX::Font* font = folders->getColumn(0)->getCellItem(QL::QLFolderListControl::kNameColumn).getFont();
    ASSERT_NE(font, nullptr);
    const int32_t rowHeight = folders->getColumn(0)->getRowHeight(0);
    const auto expected = [&](const std::string& label) {
        OV::UIA::Picture picture;
        picture.setSize(font->getTextWidth(label), rowHeight, true);
        picture.clear(0);
        font->drawText(picture, 0, 0, picture.width(), picture.height(), label);
        return ShotOf(picture);
    };

    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 1));
    const Shot one = expected("Solo.qzi");
    EXPECT_TRUE(drag.kept == one);
    EXPECT_TRUE(std::any_of(one.pixels.begin(), one.pixels.end(), [](uint32_t pixel) { return pixel != 0; }))
        << "the label is drawn";
    EXPECT_EQ(drag.hotspot.x, one.width / 2);
    EXPECT_EQ(drag.hotspot.y, rowHeight / 2);

    folders->getColumn(0)->setRowSelected(0, true, true);
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 1));
    EXPECT_TRUE(drag.kept == expected("2 items"));
}

TEST_F(QuickLoadPanel, TheContextMenuOffersWhatTheRowAndTheLockAllow)
{
    engine->NewDefaultInstrument(2 * BBank::kProgramsPerSlot);
    engine->GetProgram(2 * BBank::kProgramsPerSlot)->name = "Third";
    ASSERT_TRUE(RightClick(0, 1));
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Load", "Load into slot", "Delete from Quick Load",
                                                      "Add new folder"}));
    EXPECT_EQ(MenuTexts({1}), std::vector<std::string>{"3 - Third"});
    ASSERT_NO_FATAL_FAILURE(Choose("Load into slot"));
    const OV::VUX::DETAIL::MenuPath intoThird{1, 0};
    OV::VUX::MenuPathNoticeRecord chosen{{}, &intoThird, nullptr};
    folders->onControlEvent(QL::QLFoldersForm::kPopupId, OV::VUX::ControlNotice::kValueChanged, &chosen);
    EXPECT_EQ(SlotName(2), "Solo");

    ASSERT_TRUE(RightClick(0, 0));
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Delete from Quick Load", "Rename folder", "Add new folder"}));
    ASSERT_TRUE(RightClick(0, -1));
    EXPECT_EQ(MenuTexts(), std::vector<std::string>{"Add new folder"});

    // Locked, the lists offer loading only, and the setting is kept.
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
    EXPECT_TRUE(BAppSettings::Get().quickloadLocked);
    for (int32_t kind = 0; kind < 3; ++kind) EXPECT_TRUE(QL::getQuickLoadTree(kind)->isLocked()) << kind;
    ASSERT_TRUE(RightClick(0, 1));
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Load", "Load into slot"}));
    ASSERT_TRUE(RightClick(0, 0));
    EXPECT_EQ(MenuTexts(), std::vector<std::string>{});
    EXPECT_FALSE(folders->getColumn(0)->beginRename(0));
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
    EXPECT_FALSE(BAppSettings::Get().quickloadLocked);
    folders->getPopup().close();
}

TEST_F(QuickLoadPanel, NewFolderRenameAndDeleteChangeTheFoldersOnDiskAndTheHeaderLists)
{
    ASSERT_TRUE(RightClick(0, -1));
    ASSERT_NO_FATAL_FAILURE(Choose("Add new folder"));
    EXPECT_TRUE(fs::is_directory(lists / "Instr" / "new folder"));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"new folder", "Pads", "Solo.qzi"}));
    QL::QLFolderListControl* column = folders->getColumn(0);
    EXPECT_TRUE(column->isEditing()) << "the new folder's name is open for editing";
    ASSERT_NO_FATAL_FAILURE(CommitRename(0, 0, "Strings"));
    EXPECT_TRUE(fs::is_directory(lists / "Instr" / "Strings"));
    EXPECT_FALSE(fs::exists(lists / "Instr" / "new folder"));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Strings", "Solo.qzi"}));

    // A taken name, or one that leaves the folder, keeps the old name; so
    // does a name taken on disk only, which the move never replaces.
    fs::create_directory(lists / "Instr" / "Outside");
    for (const char* refused : {"Pads", "..", "a/b", "", "Outside"}) {
        ASSERT_TRUE(column->beginRename(1)) << refused;
        ASSERT_NO_FATAL_FAILURE(CommitRename(0, 1, refused));
        EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Strings", "Solo.qzi"})) << refused;
    }
    EXPECT_TRUE(fs::is_directory(lists / "Instr" / "Strings"));
    // The disk refusing what the lists allowed is told, once.
    const std::vector<std::string> warned{"Some links could not be created, the Quickload may be incomplete"};
    EXPECT_EQ(asked, warned);

    // The header's instruments list follows the change.
    EasyPopupMenuControl& popup = *manager->GetQuickLoadViews()->getPopup(QuickLoadViews::kInstrumentsPopup);
    const auto* third = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(popup.entryAt({2}));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->label, "Strings");

    // Deleted entries go to the Trash; while it cannot be made nothing goes.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    { std::ofstream(trash) << "not a folder"; }
    ASSERT_TRUE(RightClick(0, 2));
    ASSERT_NO_FATAL_FAILURE(Choose("Delete from Quick Load"));
    EXPECT_TRUE(fs::is_symlink(lists / "Instr" / "Solo.qzi"));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Strings", "Solo.qzi"}));
    EXPECT_EQ(asked, warned);
    fs::remove(trash);

    // A link goes to the Trash as a link, never the file it names.
    ASSERT_TRUE(RightClick(0, 2));
    ASSERT_NO_FATAL_FAILURE(Choose("Delete from Quick Load"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lists / "Instr" / "Solo.qzi")));
    EXPECT_EQ(fs::read_symlink(trash / "files" / "Solo.qzi"), solo.ToFileSystemPath());
    EXPECT_TRUE(fs::exists(solo.ToFileSystemPath()));
    // A folder goes whole: its links, and a plain patch file lying in it,
    // are kept there; the columns it filled empty.
    { std::ofstream(lists / "Instr" / "Pads" / "Kept.qzi") << "patch"; }
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_TRUE(RightClick(0, 0));
    ASSERT_NO_FATAL_FAILURE(Choose("Delete from Quick Load"));
    EXPECT_FALSE(fs::exists(lists / "Instr" / "Pads"));
    EXPECT_TRUE(fs::is_regular_file(trash / "files" / "Pads" / "Kept.qzi"));
    EXPECT_EQ(fs::read_symlink(trash / "files" / "Pads" / "Warm.qzi"), warm.ToFileSystemPath());
    EXPECT_TRUE(fs::exists(trash / "info" / "Pads.trashinfo"));
    EXPECT_TRUE(fs::exists(warm.ToFileSystemPath()));
    EXPECT_EQ(Rows(0), std::vector<std::string>{"Strings"});
    EXPECT_EQ(Rows(1), std::vector<std::string>{});
}

// A folder renamed takes its links along: they are found at the new place.
TEST_F(QuickLoadPanel, AFolderRenamedKeepsItsLinksReachable)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_TRUE(folders->getColumn(0)->beginRename(0));
    ASSERT_NO_FATAL_FAILURE(CommitRename(0, 0, "Keys"));
    EXPECT_EQ(fs::read_symlink(lists / "Instr" / "Keys" / "Warm.qzi"), warm.ToFileSystemPath());
    ASSERT_TRUE(RightClick(1, 0));
    ASSERT_NO_FATAL_FAILURE(Choose("Delete from Quick Load"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lists / "Instr" / "Keys" / "Warm.qzi")));
    EXPECT_EQ(Rows(1), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(warm.ToFileSystemPath()));
}

TEST_F(QuickLoadPanel, FilesOfTheTabsKindDroppedOnAColumnBecomeLinksInItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    const fs::path sample = folder.path() / "tone.wav";
    { std::ofstream(sample) << "RIFF"; }
    // Over the folder row of column 0, into Pads.
    OV::UIA::Event refused = FileDrag({sample});
    OV::VUX::ListEventInfo over{OV::UIA::DragEvent::kOver, &refused, 0, 0};
    EXPECT_FALSE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDragOver, &over));
    // Names that are no entry of a folder are refused too.
    OV::UIA::Event unnamed = FileDrag({folder.path() / "..", fs::path(), fs::path("/")});
    OV::VUX::ListEventInfo dropUnnamed{OV::UIA::DragEvent::kDrop, &unnamed, 0, 0};
    EXPECT_FALSE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDrop, &dropUnnamed));
    const BPath extra = WriteInstrument("Brass");
    OV::UIA::Event drag = FileDrag({extra.ToFileSystemPath(), sample});
    OV::VUX::ListEventInfo onFolder{OV::UIA::DragEvent::kOver, &drag, 0, 0};
    EXPECT_TRUE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDragOver, &onFolder));
    EXPECT_EQ(drag.acceptedEffect, OV::UIA::Event::kDropCopy);
    EXPECT_TRUE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDrop, &onFolder));
    EXPECT_EQ(fs::read_symlink(lists / "Instr" / "Pads" / "Brass.qzi"), extra.ToFileSystemPath());
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Brass.qzi", "Warm.qzi"}));
    EXPECT_FALSE(fs::exists(lists / "Instr" / "Pads" / "tone.wav"));
    // The same name again is refused; on a link row the column's own folder takes it.
    EXPECT_FALSE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDrop, &onFolder));
    OV::VUX::ListEventInfo onLink{OV::UIA::DragEvent::kDrop, &drag, 1, 0};
    EXPECT_TRUE(folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDrop, &onLink));
    EXPECT_TRUE(fs::is_symlink(lists / "Instr" / "Brass.qzi"));
}

// A folder dropped from the desktop becomes a folder of links to the files of
// the tab's kind in its whole tree; folders that hold none are left out, and
// so is a folder reached through a link.
TEST_F(QuickLoadPanel, AFolderDroppedBecomesAFolderOfLinksToItsFiles)
{
    const fs::path library = folder.path() / "Library";
    fs::create_directories(library / "Strings" / "Empty");
    fs::create_directories(library / "Docs");
    { std::ofstream(library / "Docs" / "readme.txt") << "text"; }
    { std::ofstream(library / "Strings" / "Empty" / "notes.txt") << "text"; }
    const BPath violin = WriteInstrument("Violin");
    fs::rename(violin.ToFileSystemPath(), library / "Strings" / "Violin.qzi");
    const BPath top = WriteInstrument("Top");
    fs::rename(top.ToFileSystemPath(), library / "Top.qzi");
    fs::create_symlink(library, library / "Strings" / "Around");
    fs::create_directories(folder.path() / "Nothing");

    OV::UIA::Event refused = FileDrag({folder.path() / "Nothing"});
    EXPECT_FALSE(DragOnto(0, 1, refused, false));
    OV::UIA::Event drag = FileDrag({library.string() + "/"});
    EXPECT_TRUE(DragOnto(0, 1, drag, false));
    EXPECT_TRUE(DragOnto(0, 1, drag, true));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Library", "Pads", "Solo.qzi"}));
    const fs::path made = lists / "Instr" / "Library";
    EXPECT_EQ(fs::read_symlink(made / "Top.qzi"), library / "Top.qzi");
    EXPECT_EQ(fs::read_symlink(made / "Strings" / "Violin.qzi"), library / "Strings" / "Violin.qzi");
    for (const char* left : {"Docs", "Strings/Empty", "Strings/Around"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(made / left))) << left;
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Strings", "Top.qzi"}));
    // Its name is taken now: the same folder again adds nothing.
    EXPECT_FALSE(DragOnto(0, 2, drag, true));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Library", "Pads", "Solo.qzi"}));
}

// With the UI thread's job queue the lists are read on a thread of their own:
// until the UI thread runs its jobs the panel shows its turning busy picture
// (and no "loading..." text beside it), lists no rows and offers no edits,
// and the header's list says "loading..."; then the rows and the header's
// lists are there. Readings still queued when the lists are freed are dropped.
TEST_F(QuickLoadPanel, TheListsAreReadOffTheUiThreadAndShownOnceItTakesThem)
{
    ASSERT_NO_FATAL_FAILURE(RestartWithJobQueue());
    QL::finishQuickLoadReading();
    EXPECT_EQ(VisibleLoadingTexts(), 0) << "the busy picture alone says the list is being read";
    // Over the first column the busy picture turns backwards, a frame every
    // second tick, on its panel.
    const auto* busy = dynamic_cast<const OV::VUX::LabelControl*>(folders->findControl(QL::QLFoldersForm::kBusyId));
    const OV::VUX::Control* busyPanel = folders->findControl(QL::QLFoldersForm::kBusyPanelId);
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(busyPanel, nullptr);
    ASSERT_NE(busy->getPicture(), nullptr);
    const auto frames = static_cast<int32_t>(busy->getPicture()->effectiveFrameCount());
    EXPECT_GT(frames, 2);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busyPanel->isVisible());
    const OV::GP::Rect column = folders->getColumn(0)->getRect();
    EXPECT_EQ(busyPanel->getRect(), column);
    EXPECT_EQ(busy->getRect().left, column.left + (column.width() - busy->getRect().width()) / 2);
    EXPECT_EQ(busy->getRect().top, column.top + (column.height() - busy->getRect().height()) / 2);
    std::vector<int32_t> turned;
    for (int32_t tick = 0; tick < 4; ++tick) {
        Tick();
        turned.push_back(busy->getFrame());
    }
    EXPECT_EQ(turned, (std::vector<int32_t>{frames - 1, frames - 1, frames - 2, frames - 2}));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelMatchesGolden("quick-load-panel-reading"));
    for (int32_t kind = 0; kind < 3; ++kind) EXPECT_FALSE(QL::getQuickLoadTree(kind)->isLoaded()) << kind;
    EXPECT_EQ(Rows(0), std::vector<std::string>{});
    ASSERT_TRUE(RightClick(0, -1));
    EXPECT_EQ(MenuTexts(), std::vector<std::string>{}) << "nothing to edit while loading";
    const auto firstHeaderEntry = [&] {
        EasyPopupMenuControl& popup = *manager->GetQuickLoadViews()->getPopup(QuickLoadViews::kInstrumentsPopup);
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(popup.entryAt({0}));
        return entry != nullptr ? entry->label : std::string("-");
    };
    EXPECT_EQ(firstHeaderEntry(), "loading...");

    // The lists arrive one after another: multis, banks, instruments.
    struct OrderListener : QL::TreeListener {
        void loadComplete() override { order->push_back(kind); }
        std::vector<int32_t>* order = nullptr;
        int32_t kind = 0;
    };
    std::vector<int32_t> order;
    std::array<OrderListener, 3> listeners;
    for (int32_t kind = 0; kind < 3; ++kind) {
        listeners[size_t(kind)].order = &order;
        listeners[size_t(kind)].kind = kind;
        QL::getQuickLoadTree(kind)->addListener(&listeners[size_t(kind)]);
    }
    OV::UIA::InvokeInGuiThread::ProcessPending();
    for (int32_t kind = 0; kind < 3; ++kind) QL::getQuickLoadTree(kind)->removeListener(&listeners[size_t(kind)]);
    EXPECT_EQ(order, (std::vector<int32_t>{QL::Tree::kMultis, QL::Tree::kBanks, QL::Tree::kInstruments}));
    for (int32_t kind = 0; kind < 3; ++kind) EXPECT_TRUE(QL::getQuickLoadTree(kind)->isLoaded()) << kind;
    Tick();
    EXPECT_FALSE(busy->isVisible()) << "gone on the tick after the list came";
    EXPECT_FALSE(busyPanel->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectPanelMatchesGolden("quick-load-panel-read"));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Solo.qzi"}));
    EXPECT_EQ(firstHeaderEntry(), "Pads");
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kMultisTabId));
    EXPECT_EQ(Rows(0), std::vector<std::string>{"Evening.qzm"});
    ASSERT_TRUE(RightClick(0, -1));
    EXPECT_EQ(MenuTexts(), std::vector<std::string>{"Add new folder"});
    folders->getPopup().close();

    // Freed before the UI thread took the readings: they are dropped, also
    // when new lists are made before it runs them.
    Stop();
    ASSERT_NO_FATAL_FAILURE(Start());
    QL::finishQuickLoadReading();
    Stop();
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(QL::getQuickLoadTree(QL::Tree::kInstruments), nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    QL::finishQuickLoadReading();
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(Rows(0), std::vector<std::string>{"Evening.qzm"});
}

// The header's lists follow the reading and are there before the side panel
// is ever shown, which is only made then.
TEST_F(QuickLoadPanel, TheHeaderListsFollowTheReadingWithThePanelNeverShown)
{
    ASSERT_NO_FATAL_FAILURE(RestartWithJobQueue(false));
    EXPECT_EQ(panel, nullptr);
    QL::finishQuickLoadReading();
    EasyPopupMenuControl& popup = *manager->GetQuickLoadViews()->getPopup(QuickLoadViews::kInstrumentsPopup);
    const auto firstEntry = [&] {
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(popup.entryAt({0}));
        return entry != nullptr ? entry->label : std::string("-");
    };
    EXPECT_EQ(firstEntry(), "loading...");
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(firstEntry(), "Pads");

    manager->quickloadVisible = 1;
    manager->UpdateAfterRackChange(true, false);
    panel = dynamic_cast<QuickLoadModule*>(rack->GetQuickLoadForm());
    ASSERT_NE(panel, nullptr);
    folders = panel->GetFoldersForm();
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(VisibleLoadingTexts(), 0);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Solo.qzi"}));
}

// The multi header's list opened while the lists are still read stays open
// when they arrive; it shows them from its next opening on.
TEST_F(QuickLoadPanel, AHeaderListOpenWhileTheListsAreReadStaysOpenWhenTheyArrive)
{
    ASSERT_NO_FATAL_FAILURE(RestartWithJobQueue());
    QL::finishQuickLoadReading();
    QuickLoadViews& views = *manager->GetQuickLoadViews();
    EasyPopupMenuControl& multis = *views.getPopup(QuickLoadViews::kMultisPopup);
    const auto firstEntry = [&] {
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(multis.entryAt({0}));
        return entry != nullptr ? entry->label : std::string("-");
    };
    views.showPopup(QuickLoadViews::kMultisPopup, {20, 20}, manager.get());
    ASSERT_TRUE(multis.isAttached());
    EXPECT_EQ(firstEntry(), "loading...");

    OV::UIA::InvokeInGuiThread::ProcessPending();
    ASSERT_TRUE(QL::getQuickLoadTree(QL::Tree::kMultis)->isLoaded());
    EXPECT_TRUE(multis.isAttached()) << "closed under the pointer";
    EXPECT_TRUE(manager->isPopupShown());
    EXPECT_EQ(firstEntry(), "loading...");
    // A row of what it showed loads nothing.
    const OV::VUX::DETAIL::MenuPath first{0};
    EXPECT_TRUE(views.getChosenLeaf(QuickLoadViews::kMultisPopup, {{}, &first, nullptr}).IsEmpty());

    multis.close();
    views.showPopup(QuickLoadViews::kMultisPopup, {20, 20}, manager.get());
    EXPECT_EQ(firstEntry(), "Evening.qzm");
    EXPECT_EQ(views.getChosenLeaf(QuickLoadViews::kMultisPopup, {{}, &first, nullptr}).ToFileSystemPath().stem(), "Evening");
    multis.close();
}

// Freed while its thread still reads a large list: the reading stops and
// nothing it read reaches the freed lists.
TEST_F(QuickLoadPanel, ListsFreedWhileTheyAreReadStopTheReading)
{
    Stop();
    for (int32_t i = 0; i < 200; ++i) {
        const fs::path deep = lists / "Instr" / ("Folder " + std::to_string(i)) / "inner";
        fs::create_directories(deep);
        fs::create_symlink(solo.ToFileSystemPath(), deep / "Solo.qzi");
    }
    ownQueue = true;
    OV::UIA::InvokeInGuiThread::create();
    for (int32_t run = 0; run < 3; ++run) {
        ASSERT_NO_FATAL_FAILURE(Start());
        Stop();
        EXPECT_EQ(QL::getQuickLoadTree(QL::Tree::kInstruments), nullptr);
        OV::UIA::InvokeInGuiThread::ProcessPending();
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    QL::finishQuickLoadReading();
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(Rows(0).size(), 202u) << "read whole when left to finish";
}

// A drag resting on a folder row for three ticks opens it beside, on a link
// row it empties the columns to the right; a locked list opens nothing.
TEST_F(QuickLoadPanel, ADragRestingOnAFolderRowOpensItOnTheThirdTick)
{
    const fs::path sample = folder.path() / "tone.wav";
    { std::ofstream(sample) << "RIFF"; }
    OV::UIA::Event drag = FileDrag({sample});
    const auto over = [&](int32_t row) {
        OV::VUX::ListEventInfo info{OV::UIA::DragEvent::kOver, &drag, row, 0};
        folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kDragOver, &info);
    };
    const auto tick = [&] { folders->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); };
    over(0);
    tick();
    over(0);
    tick();
    EXPECT_EQ(Rows(1), std::vector<std::string>{}) << "not yet";
    tick();
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"});
    EXPECT_TRUE(folders->getColumn(0)->isRowSelected(0));
    tick();
    over(1);
    for (int32_t n = 0; n < 3; ++n) tick();
    EXPECT_EQ(Rows(1), std::vector<std::string>{});
    EXPECT_EQ(folders->getColumn(0)->getSelectedRowCount(), 0);

    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
    over(0);
    for (int32_t n = 0; n < 3; ++n) tick();
    EXPECT_EQ(Rows(1), std::vector<std::string>{}) << "locked";
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
}

// A link dragged onto a folder row moves there, on disk too; resting on the
// folder first opens it, and after the drop the columns show the link in
// its new folder. With Ctrl held a drop copies: a second link to the same
// file. Its own folder, a folder holding the name already, and a folder
// dragged into itself take nothing.
TEST_F(QuickLoadPanel, EntriesDraggedOntoAnotherFolderMoveThereOrWithCtrlAreCopied)
{
    constexpr uint32_t kCtrl = 0x20000000;
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 1));
    OV::UIA::Event drag = OwnDrag(0);
    EXPECT_FALSE(DragOnto(0, 1, drag, false)) << "its own folder";
    EXPECT_EQ(drag.acceptedEffect & 3u, 0u);
    ASSERT_TRUE(DragOnto(0, 0, drag, false));
    EXPECT_EQ(drag.acceptedEffect & 3u, uint32_t(OV::UIA::Event::kDropMove));
    OV::UIA::Event copying = OwnDrag(kCtrl);
    ASSERT_TRUE(DragOnto(0, 0, copying, false));
    EXPECT_EQ(copying.acceptedEffect & 3u, uint32_t(OV::UIA::Event::kDropCopy));
    for (int32_t tick = 0; tick < QL::QLFoldersForm::kHoverTicks; ++tick) Tick();
    EXPECT_EQ(Rows(1), std::vector<std::string>{"Warm.qzi"}) << "rested on, the folder opens";

    ASSERT_TRUE(DragOnto(0, 0, drag, true));
    FinishDrag(OV::UIA::Event::kDropMove);
    EXPECT_EQ(Rows(0), std::vector<std::string>{"Pads"});
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Solo.qzi", "Warm.qzi"}));
    EXPECT_TRUE(folders->getColumn(1)->isRowSelected(0)) << "the moved link stays chosen";
    EXPECT_FALSE(fs::exists(fs::symlink_status(lists / "Instr" / "Solo.qzi")));
    ASSERT_TRUE(fs::is_symlink(lists / "Instr" / "Pads" / "Solo.qzi"));
    EXPECT_EQ(fs::read_symlink(lists / "Instr" / "Pads" / "Solo.qzi"), solo.ToFileSystemPath());
    // It loads from there.
    DoubleClick(1, 0);
    EXPECT_EQ(SlotName(0), "Solo");

    // Copied with Ctrl below the first column's rows: into the root.
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(1, 1));
    OV::UIA::Event copy = OwnDrag(kCtrl);
    ASSERT_TRUE(DragOnto(0, -1, copy, false));
    ASSERT_TRUE(DragOnto(0, -1, copy, true));
    FinishDrag(OV::UIA::Event::kDropCopy);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Warm.qzi"}));
    EXPECT_EQ(fs::read_symlink(lists / "Instr" / "Warm.qzi"), warm.ToFileSystemPath());
    EXPECT_TRUE(fs::is_symlink(lists / "Instr" / "Pads" / "Warm.qzi")) << "a copy leaves the entry";

    // The root's Warm onto Pads, which holds one: refused.
    ASSERT_NO_FATAL_FAILURE(PressAndCarry(0, 1));
    OV::UIA::Event taken = OwnDrag(0);
    EXPECT_FALSE(DragOnto(0, 0, taken, false));
    EXPECT_FALSE(DragOnto(0, 0, taken, true)) << "a drop does not pass what the drag over refused";
    // A folder into what it holds, or onto its own folder: refused.
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_TRUE(folders->startDrag(0, 0));
    OV::UIA::Event folder = OwnDrag(0);
    EXPECT_FALSE(DragOnto(1, -1, folder, false)) << "into itself";
    EXPECT_FALSE(DragOnto(0, 1, folder, false)) << "its own folder";
    EXPECT_TRUE(fs::is_directory(lists / "Instr" / "Pads"));

    // A locked list drags links out but no folder.
    folders->getColumn(0)->setRowSelected(1, true, true);
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
    EXPECT_FALSE(folders->startDrag(0, 1)) << "a folder among them";
    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    ASSERT_TRUE(folders->startDrag(0, 1));
    OV::UIA::Event locked = OwnDrag(0);
    EXPECT_FALSE(DragOnto(0, 0, locked, false));
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kLockId));
}

// A folder dragged onto another moves with all it holds; with Ctrl a copy of
// it and its links is made, the files they name untouched.
TEST_F(QuickLoadPanel, AFolderDraggedOntoAnotherMovesOrIsCopiedWithItsLinks)
{
    Stop();
    fs::create_directories(lists / "Instr" / "Keys");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"Keys", "Pads", "Solo.qzi"}));
    constexpr uint32_t kCtrl = 0x20000000;
    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    ASSERT_TRUE(folders->startDrag(0, 1));
    OV::UIA::Event copy = OwnDrag(kCtrl);
    ASSERT_TRUE(DragOnto(0, 0, copy, true));
    FinishDrag(OV::UIA::Event::kDropCopy);
    EXPECT_EQ(fs::read_symlink(lists / "Instr" / "Keys" / "Pads" / "Warm.qzi"), warm.ToFileSystemPath());
    EXPECT_TRUE(fs::is_symlink(lists / "Instr" / "Pads" / "Warm.qzi"));
    EXPECT_TRUE(fs::is_regular_file(warm.ToFileSystemPath()));

    ASSERT_NO_FATAL_FAILURE(Select(0, 1));
    ASSERT_TRUE(folders->startDrag(0, 1));
    OV::UIA::Event move = OwnDrag(0);
    EXPECT_FALSE(DragOnto(0, 0, move, false)) << "Keys holds a Pads now";
    ASSERT_TRUE(folders->startDrag(0, 0));
    ASSERT_TRUE(DragOnto(0, 1, move, true));
    FinishDrag(OV::UIA::Event::kDropMove);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Pads", "Solo.qzi"}));
    EXPECT_TRUE(fs::is_symlink(lists / "Instr" / "Pads" / "Keys" / "Pads" / "Warm.qzi"));
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_NO_FATAL_FAILURE(Select(1, 0));
    EXPECT_EQ(Rows(2), std::vector<std::string>{"Pads"}) << "the moved folder lists what it held";
}

// The program's own end: the manager frees the lists while the panel and its
// columns, and the slot popup's panel, still show them; nothing touches them after.
TEST_F(QuickLoadPanel, TheManagerEndsWithThePanelsStillShowingTheLists)
{
    ASSERT_NO_FATAL_FAILURE(Select(0, 0));
    ASSERT_TRUE(QuickLoadModule::ShowForSlot(manager.get(), {10, 10}, 0, QuickLoadModule::kInstrumentSlotMode));
    ASSERT_EQ(folders->getColumnCount(), 2);
    frame.reset();
    manager.reset();
    EXPECT_EQ(QL::getQuickLoadTree(QL::Tree::kInstruments), nullptr);
}

TEST_F(QuickLoadPanel, TheHideSwitchClosesThePanel)
{
    manager->quickloadVisible = 1;
    manager->UpdateAfterRackChange(true, false);
    EXPECT_TRUE(rack->findControl(5)->isVisible());
    ASSERT_NO_FATAL_FAILURE(Press(QuickLoadModule::kHideId));
    EXPECT_EQ(manager->quickloadVisible, 0);
    EXPECT_FALSE(rack->findControl(5)->isVisible());
}

// A listener that leaves while it is told, and lets another join, neither
// waits on the tree nor disturbs the others: each one still listening is
// told once, in the order they joined, and the newcomer from the next
// change on.
TEST(QuickLoadTreeListeners, AListenerMayLeaveAndLetAnotherJoinWhileItIsTold)
{
    const testing_support::TempFolder folder;
    QL::Tree tree(QL::Tree::kInstruments);
    tree.loadFolder(BPath::FromFileSystemPath(folder.path(), true));
    ASSERT_TRUE(tree.isLoaded());
    std::vector<std::string> told;
    struct Named : QL::TreeListener {
        void itemAdded(const QL::Node&, const QL::Item& item) override
        {
            told->push_back(name + ":" + item.name);
            if (onAdded) onAdded();
        }
        std::string name;
        std::vector<std::string>* told = nullptr;
        std::function<void()> onAdded;
    };
    Named first, leaving, last, newcomer;
    for (auto [listener, name] : {std::pair{&first, "first"}, {&leaving, "leaving"}, {&last, "last"}, {&newcomer, "new"}}) {
        listener->name = name;
        listener->told = &told;
    }
    first.onAdded = [&] { tree.removeListener(&last); tree.addListener(&last); };
    leaving.onAdded = [&] {
        tree.removeListener(&leaving);
        tree.addListener(&newcomer);
    };
    for (Named* listener : {&first, &leaving, &last}) tree.addListener(listener);
    ASSERT_NE(tree.addNewFolder(tree.root()), nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"first:new folder", "leaving:new folder", "last:new folder"}));
    told.clear();
    first.onAdded = nullptr;
    ASSERT_NE(tree.addNewFolder(tree.root()), nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"first:new folder (1)", "last:new folder (1)", "new:new folder (1)"}));
    for (Named* listener : {&first, &last, &newcomer}) tree.removeListener(listener);
}

} // namespace
} // namespace quick_load_panel_test
