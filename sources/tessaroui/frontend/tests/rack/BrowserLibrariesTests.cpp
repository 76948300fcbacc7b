// The libraries tab as the program builds it from its resources, over
// libraries registered in the test's settings store: which records get a
// box, the filter, reordering by the pointer and its persistence, a box's
// file list loading into the rack, the options menu and hiding.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "gp/Registry.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserLibraries.h"
#include "tessaroui/browser/BrowserTypes.h"
#include "tessaroui/browser/BrowserView.h"
#include "tessaroui/browser/BrowserViewLibraries.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "tessaroui/frontend/InstrumentIconPictures.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/browser/LibraryItem.h"
#include "tessaroui/browser/LibraryPictureCache.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "testing/PngFile.h"
#include "RecordingOpener.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"
#include "uia/Picture.h"
#include "vux/resource/PictureManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/LibraryList.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/resource/ResourceManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace library_tab_test {

// The icon index every new instrument has.
constexpr int32_t kNewInstrumentIconIndex = 28;
namespace {

namespace fs = std::filesystem;
using OV::GP::Registry;

// One library registration as Install() writes it. The name is registry key and content folder
// name at once, so two records with one name share both, and the later one writes over the earlier
// one's values. In these tests visibility 3 gives a box and 2 gives none. A null company means
// that no Company value is written.
struct TestLibrary {
    uint32_t number;
    const char* name;
    uint32_t visibility;
    bool removed;
    const char* company;
};

// Opens the key for the current user, creating it if needed. The ASSERT macros return from this
// helper alone; the calling function goes on unless it checks for fatal failures itself.
void WriteRegistry(const std::string& key, const std::string& name, const std::string& text)
{
    Registry registry;
    ASSERT_TRUE(registry.open(key, Registry::KeyWrite | Registry::KeyCreate | Registry::KeyCurrentUser));
    ASSERT_TRUE(registry.writeString(name, text));
}

// The overload for numbers. String literals and const char* values go to the text overload above,
// because a pointer does not convert to uint32_t.
void WriteRegistry(const std::string& key, const std::string& name, uint32_t value)
{
    Registry registry;
    ASSERT_TRUE(registry.open(key, Registry::KeyWrite | Registry::KeyCreate | Registry::KeyCurrentUser));
    ASSERT_TRUE(registry.writeDWord(name, value));
}

// If the key does not open, the result stays 0xFFFFFFFF, so a missing key cannot pass for a stored
// 0, 1 or 2 in the tests' comparisons.
uint32_t ReadRegistryNumber(const std::string& key, const std::string& name)
{
    Registry registry;
    uint32_t value = 0xFFFFFFFF;
    if (registry.open(key, Registry::KeyRead | Registry::KeyCurrentUser)) registry.readDWord(name, value);
    return value;
}

// Makes the parent folders too, so a test can name a file in a folder that does not exist yet. An
// existing file is replaced.
void Touch(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Fixture that runs the real frame without a window system's events. A test first calls Install()
// for its libraries, then OpenLibraries(), which reads the registry and builds the tab; libraries
// installed later show up after a refresh. From there Press(), Move(), Tick() and direct control
// events drive the tab, and Shown() and Box() read back what it holds.
class LibraryTabTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the front end, the engine and the manager below build on
        // it.
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        // Needed before anything posts deferred calls. The tests run those calls themselves
        // through ProcessPending(), which lets them look at the state before and after.
        OV::UIA::InvokeInGuiThread::create();
        // Answers OK to message boxes and keeps their text, so that no test waits for a user. The
        // handler captures this fixture, which is why TearDown() has to take it out again.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        ASSERT_TRUE(resources.load(1, 1));
        // The settings object is shared by the tests of one process, and the first test leaves A-Z
        // sorting on. Without these resets the outcome would depend on the order in which the
        // tests run.
        BAppSettings::Get().ts2PMiniView = false;
        BAppSettings::Get().lastBrowserView = 0;
        BAppSettings::Get().browserLibsAZSort = false;
        manager = std::make_unique<TessaroFormManager>();
        // The manager gets a plain pointer; the fixture keeps ownership, so the engine has to live
        // longer than the manager.
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
    }

    void TearDown() override
    {
        // TearDown() also runs when SetUp() stopped at a failed ASSERT, and then there may be no
        // manager yet.
        if (manager != nullptr) manager->removeAllForms();
        // The manager goes before the engine it points to.
        manager.reset();
        engine.reset();
        ClearLibraryRegistry();
        OV::UIA::InvokeInGuiThread::destroy();
        // An empty handler replaces the lambda, which would otherwise keep a pointer to a
        // destroyed fixture.
        OV::GP::setMessageBoxHandler({});
        EngineTest::TearDown();
    }

    // Gives the path alone and creates nothing. It lies under the test environment's root, away
    // from the user's own libraries.
    fs::path ContentOf(const std::string& name) const { return environment.Root() / "libraries" / name; }

    // Registered the way an installer does, with its content folder made.
    void Install(const TestLibrary& library, bool withContent = true)
    {
        // The number is padded to four digits: 120 becomes "ts2lib0120", ten characters and the
        // terminator, which fits the 16 bytes.
        char value[16];
        std::snprintf(value, sizeof(value), "ts2lib%04u", library.number);
        WriteRegistry("Software\\Orvelle\\Content", value, library.name);
        const std::string key = std::string("Software\\Orvelle\\") + library.name;
        // The slash at the end is part of the stored value; the options menu test finds it again
        // in the folder that is handed to the opener.
        WriteRegistry(key, "ContentDir", ContentOf(library.name).string() + "/");
        WriteRegistry(key, "Visibility", library.visibility);
        WriteRegistry(key, "UserRemoved", library.removed ? 1u : 0u);
        // Without a company nothing is written, so a value left under the same name by an earlier
        // record stays. A null pointer must not reach the std::string parameter.
        if (library.company != nullptr) WriteRegistry(key, "Company", library.company);
        // Passing false leaves the content folder missing, which gives a library that is
        // registered but has no files.
        if (withContent) fs::create_directories(ContentOf(library.name) / "Instruments");
    }

    // A default instrument; with a library id it is saved as that library's.
    BPath WriteInstrument(const fs::path& file, const std::string& name, uint32_t libraryId = 0)
    {
        // The instrument is built in slot 63, far from slots 0 to 2, whose contents the tests
        // check. A slot number times kProgramsPerSlot is the index of the slot's first program.
        const int32_t scratch = 63;
        engine->NewDefaultInstrument(scratch * BBank::kProgramsPerSlot);
        BProgram* program = engine->GetProgram(scratch * BBank::kProgramsPerSlot);
        EXPECT_NE(program, nullptr);
        if (program != nullptr) {
            program->name = name;
            program->libraryID = libraryId;
            // The id stored as it is, not as decimal digits.
            if (libraryId != 0) program->loadingFlags = BinPatchHeader::kFlagLibraryCodeAsIs;
        }
        // The target folder may not exist yet, for example "Soft" below Instruments.
        fs::create_directories(file.parent_path());
        const BPath path = BPath::FromFileSystemPath(file);
        EXPECT_EQ(engine->SaveProgram(scratch, path, BPath(), 0, 0, -1, 0, 0), 0);
        // Leaves the slot empty again, so that writing test files does not change which slots are
        // free when a test loads one.
        engine->ClearSlot(scratch);
        return path;
    }

    // Looks at the slot's first program. An empty string stands for an empty slot, so a program
    // without a name would look the same.
    std::string NameIn(int32_t slot) const
    {
        const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string();
    }

    // Reads the registry anew, builds the main frame, selects the libraries view and only then
    // asks for its control. It fills container, tab and list, which the other helpers use without
    // a check, so it has to run before them.
    void OpenLibraries()
    {
        RefreshLibraryRegistry(true);
        ASSERT_TRUE(manager->BuildMainFrame());
        container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
        ASSERT_NE(container, nullptr);
        container->SelectView(BrowserContainerForm::kLibraries);
        ASSERT_NE(container->GetViewControl(BrowserContainerForm::kLibraries), nullptr);
        tab = dynamic_cast<BrowserViewLibraries*>(container->GetViewControl(BrowserContainerForm::kLibraries)->GetView());
        ASSERT_NE(tab, nullptr);
        list = tab->GetList();
        ASSERT_NE(list, nullptr);
    }

    // Names in the order the list shows them. A box without a library appears as "?" rather than
    // being left out, so it makes a comparison fail.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> names;
        for (LibraryItemSFC* box : list->GetShownBoxes())
            names.push_back(box->box != nullptr && box->box->GetLibrary() != nullptr ? box->box->GetLibrary()->GetName() : "?");
        return names;
    }

    // Searches all boxes, not just those the filter leaves, and returns null when no box has the
    // name. The pointer belongs to the list and must be fetched again after the frame is rebuilt.
    LibraryItem* Box(const std::string& name) const
    {
        for (LibraryItemSFC* box : list->GetAllBoxes())
            if (box->box != nullptr && box->box->GetLibrary() != nullptr && box->box->GetLibrary()->GetName() == name)
                return box->box;
        return nullptr;
    }

    // Stands in for the timer: one round gives a tick to the tab, then the list, then the boxes.
    // Filter changes take effect on a tick and animations advance by them, so the tests call
    // Tick(40) where a movement has to run to its end.
    void Tick(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i) {
            tab->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
            list->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
            for (LibraryItemSFC* box : list->GetAllBoxes())
                if (box->box != nullptr) box->box->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        }
    }

    // Pointer events on the list, in its view's coordinates.
    bool Press(int32_t x, int32_t y, int32_t click = OV::UIA::kButtonDown)
    {
        // One helper for pressing and letting go: the last argument selects the kind of click, and
        // kButtonUp ends a drag.
        OV::UIA::MouseButtonRecord mouse{x, y, 0, OV::UIA::kLeftButton, click};
        return list->onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
    }
    // Sends a drag, that is a move with the button held, so it belongs after a Press(). The
    // coordinates are positions, not distances from the last event.
    bool Move(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveRecord move{x, y, 0};
        return list->onEvent(OV::UIA::WindowEvent::kMouseDrag, &move, 0);
    }

    // Declared first and therefore destroyed last, after the members that may still use files
    // below its root.
    FolderTestEnvironment environment;
    std::vector<std::string> messages;
    // Stands before the manager, so that destruction in reverse order would also drop the manager
    // first.
    std::unique_ptr<BInstrument> engine;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    // These three point into the frame that the manager owns. OpenLibraries() sets them, and they
    // are invalid once the forms are removed.
    BrowserContainerForm* container = nullptr;
    BrowserViewLibraries* tab = nullptr;
    BrowserLibraries* list = nullptr;
};

TEST_F(LibraryTabTest, OnlyShownLibrariesGetABoxOnePerNameAndTheFilterMatchesNameOrCompany)
{
    // Six records give three boxes: 122 repeats the name of 120, 123 has visibility 2 and 124 is
    // marked as removed. The boxes come in the order of registration, not by name.
    const TestLibrary libraries[] = {
        {120, "Strings", 3, false, "Orvelle"},   {121, "Brass", 3, false, "Hornworks"}, {122, "Strings", 3, false, nullptr},
        {123, "Hidden Piano", 2, false, nullptr}, {124, "Removed Organ", 3, true, nullptr}, {125, "Choir", 3, false, nullptr},
    };
    for (const TestLibrary& library : libraries) Install(library);
    OpenLibraries();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Strings", "Brass", "Choir"}));
    EXPECT_TRUE(list->IsReorderAllowed());

    // The filter follows the text at the next tick, by name or by company.
    OV::VUX::TextEditControl* search = tab->GetSearchEdit();
    ASSERT_NE(search, nullptr);
    // "horn" occurs only in Brass's company, "Hornworks"; "CHO" shows that case does not count;
    // "r" is in all three names. The empty text comes last and brings back the full list that the
    // steps below start from.
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    } cases[] = {{"horn", {"Brass"}}, {"CHO", {"Choir"}}, {"r", {"Strings", "Brass", "Choir"}}, {"zzz", {}}, {"", {"Strings", "Brass", "Choir"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        search->setText(c.text);
        Tick();
        EXPECT_EQ(Shown(), c.shown);
        // Any filter text turns reordering off, even "r", which hides no box.
        EXPECT_EQ(list->IsReorderAllowed(), std::string(c.text).empty());
    }
    // Typed and taken back before a tick: nothing happens.
    search->setText("horn");
    search->setText("");
    Tick();
    EXPECT_EQ(Shown().size(), 3u);
    EXPECT_TRUE(tab->GetPlaceholder()->isVisible());

    // A-Z orders by name and stops reordering.
    tab->GetAlphabeticalSwitch()->setState(1);
    // The test sets the switch and then hands the notice to the tab itself, since no pointer event
    // is involved here.
    EXPECT_TRUE(tab->onControlEvent(BrowserViewLibraries::kAlphabeticalId, OV::VUX::ControlNotice::kValueChanged, nullptr));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Brass", "Choir", "Strings"}));
    EXPECT_FALSE(list->IsReorderAllowed());
    EXPECT_TRUE(BAppSettings::Get().browserLibsAZSort);

    // A library installed meanwhile shows after Refresh.
    Install({126, "Bells", 3, false, nullptr});
    EXPECT_TRUE(tab->onControlEvent(BrowserViewLibraries::kRefreshId, OV::VUX::ControlNotice::kValueChanged, nullptr));
    // Taken from the tab again, so that Shown() reads the list the tab holds after the refresh.
    list = tab->GetList();
    // A-Z is still on, so the newly installed Bells comes first although it was registered last.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bells", "Brass", "Choir", "Strings"}));
    // Manage Libraries opens the settings on their libraries page.
    EXPECT_TRUE(tab->onControlEvent(BrowserViewLibraries::kManageId, OV::VUX::ControlNotice::kValueChanged, nullptr));
    EXPECT_EQ(BAppSettings::Get().idxCurOptionPane, 9);
}

TEST_F(LibraryTabTest, ABoxDraggedSixPixelsMovesAndTheOrderSurvivesARestart)
{
    for (const TestLibrary& library : {TestLibrary{130, "Alpha", 3, false, nullptr}, TestLibrary{131, "Beta", 3, false, nullptr},
                                       TestLibrary{132, "Gamma", 3, false, nullptr}})
        Install(library);
    OpenLibraries();
    ASSERT_EQ(Shown(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // Positions are derived from the boxes' own rectangles, so the test does not depend on their
    // height. Twelve pixels below the top lies within the first box.
    const OV::GP::Rect first = list->GetShownBoxes()[0]->getRect();
    const int32_t x = 40;
    const int32_t y = first.top + 12;

    // Five pixels lift nothing; six do.
    Press(x, y);
    // Five pixels on both axes is a diagonal of about 7, yet nothing lifts: neither the straight
    // distance nor the sum of the axes is what counts.
    Move(x + 5, y + 5);
    EXPECT_FALSE(list->IsDragging());
    // The distance is measured from the press. Compared with the previous position the pointer
    // went down by one pixel, but from the press it is six.
    Move(x, y + 6);
    ASSERT_TRUE(list->IsDragging());
    // The lifted box leaves the shown ones while it is carried, so back() below is Gamma.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Gamma"}));
    // Carried below the last box and let go on the list.
    const int32_t bottom = list->GetShownBoxes().back()->getRect().bottom;
    Move(x, bottom + 10);
    // The index counts the remaining boxes: Beta is 0, Gamma is 1, so a drop below Gamma inserts
    // at 2.
    EXPECT_EQ(list->GetInsertionIndex(), 2);
    Press(x, bottom + 10, OV::UIA::kButtonUp);
    // Lets the boxes slide to their places before order and rectangles are checked.
    Tick(40);
    EXPECT_FALSE(list->IsAnimating());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    // A move renumbers the whole list from 0, not just the dragged box: Alpha goes from first to
    // index 2, and the other two move up.
    for (const auto& [name, index] : {std::pair{"Beta", 0u}, std::pair{"Gamma", 1u}, std::pair{"Alpha", 2u}})
        EXPECT_EQ(Box(name)->GetLibrary()->GetUserListIndex(), index) << name;
    // The boxes lie one below the other again.
    for (size_t i = 1; i < list->GetShownBoxes().size(); ++i)
        EXPECT_EQ(list->GetShownBoxes()[i]->getRect().top, list->GetShownBoxes()[i - 1]->getRect().bottom) << i;

    // Dropped outside the list, the box goes back where it was.
    Press(x, list->GetShownBoxes()[0]->getRect().top + 12);
    // From 12 to 40 pixels below the top is a move of 28, well past the six that lift a box.
    Move(x, list->GetShownBoxes()[0]->getRect().top + 40);
    ASSERT_TRUE(list->IsDragging());
    // A y of -50 lies above the list, so letting go there cancels the move.
    Press(x, -50, OV::UIA::kButtonUp);
    Tick(40);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));

    // The pointer taken away mid-drag puts the box back too.
    Press(x, list->GetShownBoxes()[0]->getRect().top + 12);
    Move(x, list->GetShownBoxes()[0]->getRect().top + 60);
    ASSERT_TRUE(list->IsDragging());
    // No button release follows in this case; losing the capture has to end the drag by itself.
    list->onEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0);
    Tick(40);
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));

    // The next run reads the stored order.
    for (const auto& library : ListLibraries()) library->StoreState();
    // Alpha was registered first but stored as 2, so the order after the refresh can be told apart
    // from the order of registration.
    EXPECT_EQ(ReadRegistryNumber("Software\\Orvelle\\Alpha", "UserListIndex"), 2u);
    tab->RefreshLibraries();
    list = tab->GetList();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));

    // One box alone never lifts.
    tab->GetSearchEdit()->setText("alp");
    Tick();
    // "alp" leaves Alpha as the one shown box. A filter text also makes IsReorderAllowed() false,
    // so both conditions hold at this point.
    EXPECT_FALSE(list->StartDrag(0));
}

TEST_F(LibraryTabTest, ABoxListsItsInstrumentsAndLoadsADoubleClickedOne)
{
    Install({140, "Keys", 3, false, nullptr});
    const fs::path content = ContentOf("Keys");
    // Piano and Felt are real instruments saved by the engine, since Piano is loaded later. For
    // notes.txt and Set.qzm the name is enough, as they are only listed or left out.
    WriteInstrument(content / "Instruments" / "Piano.qzi", "Piano");
    WriteInstrument(content / "Instruments" / "Soft" / "Felt.qzi", "Felt");
    Touch(content / "Instruments" / "notes.txt");
    Touch(content / "Multis" / "Set.qzm");
    OpenLibraries();
    LibraryItem* box = Box("Keys");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsContentFound());
    auto* instruments = dynamic_cast<OV::VUX::SwitchControl*>(box->findControl(LibraryItem::kInstrumentsId));
    auto* multis = dynamic_cast<OV::VUX::SwitchControl*>(box->findControl(LibraryItem::kMultisId));
    ASSERT_NE(instruments, nullptr);
    ASSERT_NE(multis, nullptr);
    EXPECT_TRUE(multis->isVisible());
    // Kept so that the end of the test can check that collapsing gives back exactly this height.
    const int32_t collapsed = box->getSize().height;

    // The handler goes by the switch's state, so the state has to be set before the notice is
    // sent. The same notice with state 0 collapses the box further down.
    instruments->setState(1);
    box->onControlEvent(LibraryItem::kInstrumentsId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_TRUE(box->IsExpanded());
    // The box counts as expanded at once, but its height grows over the ticks.
    Tick(40);
    EXPECT_GT(box->getSize().height, collapsed);
    LibraryList* files = box->GetFileList();
    ASSERT_NE(files, nullptr);
    // At the top of the instruments folder: no up row; the text file has no row.
    ASSERT_EQ(files->getRowCount(), 2);
    // Folders come before files: "Soft" stands above "Piano.qzi" although P sorts before S.
    EXPECT_EQ(files->getCellText(0, 0), "Soft");
    EXPECT_EQ(files->getRowValue(0), LibraryList::kFolderIcon);
    EXPECT_EQ(files->getCellText(1, 0), "Piano.qzi");
    EXPECT_EQ(files->getRowValue(1), LibraryList::kInstrumentIcon);

    // A double click on the file's row loads it into the first free slot.
    const auto doubleClick = [&](int32_t row) {
        const OV::GP::Rect view = files->getView();
        // Aims at the middle of a row, with two pixels between rows. With rows 16 high, row 1 is
        // hit 18 + 8 = 26 pixels below the header.
        const int32_t y = view.top + files->getHeaderHeight() + row * (files->getRowHeight() + 2) + files->getRowHeight() / 2;
        // The full sequence of a double click: press and release, then the double click in place
        // of the second press, and its release.
        for (const int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp, OV::UIA::kDoubleClick, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord mouse{view.left + 30, y, 0, OV::UIA::kLeftButton, click};
            files->handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    };
    doubleClick(1);
    // Runs what the double click has queued; the slot is looked at only after that.
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(NameIn(0), "Piano");

    // A selected folder row shows the highlighted icon; entering it adds the up row.
    files->setRowSelected(0, true, true, false);
    EXPECT_EQ(files->getRowValue(0), LibraryList::kFolderSelectedIcon);
    doubleClick(0);
    ASSERT_EQ(files->getRowCount(), 2);
    // Again two rows, as before entering the folder, so the texts have to show that the contents
    // changed: the up row and Felt.qzi.
    EXPECT_EQ(files->getCellText(0, 0), "Soft\\..");
    EXPECT_EQ(files->getRowValue(0), LibraryList::kUpIcon);
    EXPECT_EQ(files->getCellText(1, 0), "Felt.qzi");
    files->HighlightRow(0, true);
    EXPECT_EQ(files->getRowValue(0), LibraryList::kUpSelectedIcon);
    files->HighlightRow(0, false);
    EXPECT_EQ(files->getRowValue(0), LibraryList::kUpIcon);
    files->HighlightRow(1, true);
    // Highlighting changes the icon of the up row, but an instrument's row keeps its icon.
    EXPECT_EQ(files->getRowValue(1), LibraryList::kInstrumentIcon);
    // The folder is remembered for the next run.
    EXPECT_EQ(box->GetLibrary()->GetRememberedFolder(0).ToFileSystemPath(),
              BPath::FromFileSystemPath(content / "Instruments" / "Soft", true).ToFileSystemPath());

    // The rows dragged out carry their kinds.
    files->setRowSelected(1, true, true, false);
    ASSERT_TRUE(box->StartFileDrag());
    ASSERT_EQ(box->GetDragPayload()->items.size(), 1u);
    EXPECT_EQ(box->GetDragPayload()->items[0].kind, 17);
    // The list's menu shows the selected file in its folder.
    {
        // Records the arguments meant for dbus-send while this block lasts, so no file manager
        // opens.
        testing_support::RecordingOpener bus("dbus-send", 0);
        EXPECT_TRUE(box->onControlEvent(LibraryItem::kContextMenuId, ButtonMenuControl2::kChoiceNotice, nullptr));
        const std::string asked = bus.arguments();
        const std::string item = "/Instruments/Soft/Felt.qzi\nstring:\n";
        // Compares only the end, since the part before it depends on the test's root folder. The
        // min keeps the start within the string: a recording shorter than the expected text then
        // compares unequal, where substr would otherwise throw.
        EXPECT_EQ(asked.substr(asked.size() - std::min(asked.size(), item.size())), item);
    }

    // Multis switches the list without collapsing; the lit Multis collapses it.
    multis->setState(1);
    box->onControlEvent(LibraryItem::kMultisId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_TRUE(box->IsExpanded());
    ASSERT_EQ(files->getRowCount(), 1);
    EXPECT_EQ(files->getCellText(0, 0), "Set.qzm");
    EXPECT_EQ(files->getRowValue(0), LibraryList::kMultiIcon);
    // The box turns the Instruments switch off by itself when Multis is chosen; the test never
    // touched it.
    EXPECT_EQ(instruments->getState(), 0);
    multis->setState(0);
    box->onControlEvent(LibraryItem::kMultisId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_FALSE(box->IsExpanded());
    Tick(40);
    // The collapse is animated too, hence the ticks before the height is compared.
    EXPECT_EQ(box->getSize().height, collapsed);

    // What the list loads, by extension.
    const struct {
        const char* name;
        bool loads;
    } loads[] = {{"Piano.QZI", true}, {"Piano.qzix", false}, {"Piano", false}};
    // A copy of a real instrument, so the upper-case extension is the one difference. The other
    // two files show that a longer extension and a missing one are refused.
    fs::copy_file(content / "Instruments" / "Piano.qzi", content / "Piano.QZI");
    Touch(content / "Piano.qzix");
    Touch(content / "Piano");
    for (const auto& c : loads) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->LoadLibraryFile(BPath::FromFileSystemPath(content / c.name)), c.loads);
    }
    // A result of true says that the file was accepted; the load is finished by running the queue.
    OV::UIA::InvokeInGuiThread::ProcessPending();
    // Slot 0 still holds the double-clicked Piano, so this one goes to slot 1. An empty slot 2
    // shows that the refused files loaded nothing.
    EXPECT_EQ(NameIn(1), "Piano");
    EXPECT_TRUE(NameIn(2).empty());
    EXPECT_FALSE(list->LoadLibraryFile(BPath()));
}

// A selected instrument row shows its header's information in the info bar,
// its library by name; a folder row changes nothing, a damaged file has no
// information.
TEST_F(LibraryTabTest, ASelectedInstrumentShowsItsInformationInTheInfoBar)
{
    Install({141, "Keys", 3, false, nullptr});
    const fs::path content = ContentOf("Keys");
    // This file is there to make the "Soft" folder exist, which gives the test its folder row.
    Touch(content / "Instruments" / "Soft" / "Felt.qzi");
    Touch(content / "Instruments" / "Broken.qzi", "not an instrument");
    OpenLibraries();
    LibraryItem* box = Box("Keys");
    ASSERT_NE(box, nullptr);
    // Written after the tab is open because the library id is taken from the box. The file still
    // gets its row, as the Instruments switch is turned on later.
    WriteInstrument(content / "Instruments" / "Piano.qzi", "Piano", box->GetLibrary()->GetLibraryId());
    InfoBar* bar = manager->GetInfoBar();
    ASSERT_NE(bar, nullptr);
    InfoBarFileInfo* info = bar->GetFileInfo();
    ASSERT_NE(info, nullptr);
    // Reads the info bar anew on each call, so the same comparison can be made before and after a
    // selection.
    const auto lines = [&] { return rack_test::InfoBarLines(*info); };
    auto* instruments = dynamic_cast<OV::VUX::SwitchControl*>(box->findControl(LibraryItem::kInstrumentsId));
    ASSERT_NE(instruments, nullptr);
    instruments->setState(1);
    box->onControlEvent(LibraryItem::kInstrumentsId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    LibraryList* files = box->GetFileList();
    ASSERT_NE(files, nullptr);
    // The folder comes first, then the files by name: Soft, Broken.qzi, Piano.qzi.
    ASSERT_EQ(files->getRowCount(), 3);
    ASSERT_EQ(files->getCellText(2, 0), "Piano.qzi");

    files->setRowSelected(2, true, true, false);
    // The id saved with the instrument comes back as the library's name, "Keys".
    const std::vector<std::string> piano{"Piano.qzi",          "Format: Instrument",
                                         "Total Sample Size: 0", "Library: Keys",
                                         "Created By: Tessaro V6.6.0.139", "Num Groups: 1",
                                         "Num Zones: ???"};
    EXPECT_EQ(lines(), piano);
    EXPECT_EQ(bar->GetIcon()->getPictureId(), uint32_t(InstrumentIconPicture(kNewInstrumentIconIndex)));
    // Row 0 is the folder, so the information about Piano has to stay as it was.
    files->setRowSelected(0, true, true, false);
    EXPECT_EQ(lines(), piano);
    ASSERT_EQ(files->getCellText(1, 0), "Broken.qzi");
    // The file has the right extension but no valid contents, so the earlier information must give
    // way to the notice instead of remaining.
    files->setRowSelected(1, true, true, false);
    EXPECT_EQ(info->GetTitle(), "no info available");
    EXPECT_EQ(bar->GetIcon()->getPictureId(), uint32_t(InfoBar::kNothingPicture));
}

TEST_F(LibraryTabTest, TheOptionsMenuListsDocumentsOnlyAndHideLastsAcrossARefresh)
{
    Install({150, "Docs", 3, false, nullptr});
    Install({151, "Other", 3, false, nullptr});
    const fs::path documentation = ContentOf("Docs") / "Documentation";
    // Two PDFs, a text file and a PDF in a subfolder are to be listed; the desktop entry and the
    // script are not. Touch() creates the Guides folder along the way.
    for (const char* name : {"b.pdf", "a.PDF", "readme.txt", "Guides/guide.pdf", "launch.desktop", "setup.sh"})
        Touch(documentation / name);
    // Makes the script really executable, so its absence from the menu does not come from a
    // missing permission.
    fs::permissions(documentation / "setup.sh", fs::perms::owner_all);
    OpenLibraries();
    LibraryItem* box = Box("Docs");
    ASSERT_NE(box, nullptr);
    // 0 means that the menu was built; the test of a library without content gets -1.
    ASSERT_EQ(box->BuildOptionsMenu(), 0);
    OV::VUX::PopupMenuControl& menu = box->GetOptionsMenu()->getMenu();
    std::vector<std::string> texts;
    // The empty path names the top level, so entries inside the Guides submenu are not counted.
    for (int32_t i = 0; i < menu.entryCount({}); ++i) {
        const OV::VUX::DETAIL::MenuEntry* entry = menu.entryAt({i});
        // Separators are not CommonMenuEntry objects, so the cast gives null and they are noted as
        // "-".
        const auto* common = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(entry);
        texts.push_back(common != nullptr ? common->label : "-");
    }
    // Trailing blanks pad the texts.
    for (std::string& text : texts) text.erase(text.find_last_not_of(' ') + 1);
    // The PDFs form a group of their own; the subfolder and the other documents follow below a
    // separator.
    EXPECT_EQ(texts, (std::vector<std::string>{"Open containing folder", "Hide library", "-", "a.PDF", "b.pdf", "-",
                                               "Guides", "readme.txt"}));
    std::vector<std::string> files;
    for (const fs::path& file : box->GetDocumentationFiles()) files.push_back(file.filename().string());
    // The flat list goes into subfolders: guide.pdf is in it, while the Guides folder itself is
    // not.
    EXPECT_EQ(files, (std::vector<std::string>{"a.PDF", "b.pdf", "guide.pdf", "readme.txt"}));
    // There are four documents, so 99 lies past the end and has to be refused without opening
    // anything.
    EXPECT_FALSE(box->OpenDocumentation(99));
    {
        testing_support::RecordingOpener opener;
        // Path {0} is the first entry, "Open containing folder". The notice keeps a pointer to
        // this path, so it has to stay alive until the event has been handled.
        const OV::VUX::DETAIL::MenuPath first{0};
        OV::VUX::MenuPathNoticeRecord notice{{}, &first, nullptr};
        ButtonMenuChoiceRecord choice{{OV::VUX::ControlNotice::kValueChanged, &notice}, 0};
        EXPECT_TRUE(box->onControlEvent(LibraryItem::kOptionsMenuId, ButtonMenuControl2::kChoiceNotice, &choice));
        EXPECT_EQ(opener.arguments(), ContentOf("Docs").string() + "/\n") << "the content folder opens";
    }

    // Hide runs after the event, removes the box and is kept.
    box->Hide();
    // Both boxes are still there: Hide() has only queued the removal, which runs in
    // ProcessPending().
    EXPECT_EQ(Shown().size(), 2u);
    OV::UIA::InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(ReadRegistryNumber("Software\\Orvelle\\Docs", "UserRemoved"), 1u);
    // The refresh must not bring the box back, now that UserRemoved is stored as 1.
    tab->RefreshLibraries();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Other"}));
}

TEST_F(LibraryTabTest, ALibraryWithoutContentOffersLocateAndHide)
{
    // Neither library gets a content folder from Install(). Gone stays without one, while the
    // Touch() calls below create Flat's, without an Instruments folder in it.
    Install({160, "Gone", 3, false, nullptr}, false);
    Install({161, "Flat", 3, false, nullptr}, false);
    Touch(ContentOf("Flat") / "Lead.qzi");
    // A Multis folder that holds no multi; the Multis switch has to stay hidden all the same.
    Touch(ContentOf("Flat") / "Multis" / ".keep");
    OpenLibraries();
    LibraryItem* gone = Box("Gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->IsContentFound());
    for (const int32_t id : {LibraryItem::kLocateId, LibraryItem::kHideId}) EXPECT_TRUE(gone->findControl(id)->isVisible()) << id;
    for (const int32_t id : {LibraryItem::kInstrumentsId, LibraryItem::kMultisId})
        EXPECT_FALSE(gone->findControl(id)->isVisible()) << id;
    // Without content there is nothing to open, so no menu is built.
    EXPECT_EQ(gone->BuildOptionsMenu(), -1);

    // Without an Instruments folder the box browses its whole content.
    LibraryItem* flat = Box("Flat");
    ASSERT_NE(flat, nullptr);
    auto* browse = dynamic_cast<OV::VUX::SwitchControl*>(flat->findControl(LibraryItem::kInstrumentsId));
    EXPECT_EQ(browse->getText(), "Browse");
    EXPECT_FALSE(flat->findControl(LibraryItem::kMultisId)->isVisible());
    browse->setState(1);
    flat->onControlEvent(LibraryItem::kInstrumentsId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    ASSERT_TRUE(flat->IsExpanded());
    // Folders come first in a list, as the Keys test shows, yet Lead.qzi is row 0 here: the Multis
    // folder gets no row above it.
    EXPECT_EQ(flat->GetFileList()->getCellText(0, 0), "Lead.qzi");
}

// Adds what pictures need: a cache folder of the test's own and a picture registry. A test puts a
// container or loose PNG files into a library's content, opens the tab, and compares the colour
// shown and the cache files. Each source gets its own colour, so the pixel tells where the picture
// came from.
class LibraryPictureTest : public LibraryTabTest {
protected:
    void SetUp() override
    {
        LibraryTabTest::SetUp();
        // Has to be set before the tab opens. The cache then lies below the test's root, where
        // CacheFiles() finds just this test's files.
        environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string());
        DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>());
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the base closes the forms that use the pictures, and only then
        // is the registry taken away.
        LibraryTabTest::TearDown();
        DynamicPictureRegistry::install(nullptr);
    }

    // The frame built anew with a fresh picture registry, as at the next start.
    void Restart()
    {
        // Fetched before the forms go, because the list it is asked from is destroyed with them.
        OV::VUX::PictureManager* pictures = list->getPictureManager();
        manager->removeAllForms();
        if (pictures != nullptr) {
            // The uses have to be dropped first; releaseUnused() can then let go of the pictures
            // in the old picture manager.
            DynamicPictureRegistry::installed()->releaseAllUses(*pictures);
            DynamicPictureRegistry::installed()->releaseUnused(*pictures);
        }
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
        // With an empty registry no picture is carried over in memory, so whatever the boxes show
        // next was read from a file again. It has to be in place before OpenLibraries() builds
        // them.
        DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>());
        ASSERT_NO_FATAL_FAILURE(OpenLibraries());
    }

    // Encodes a picture of one colour by writing it to the scratch path and reading it back; the
    // scratch file is gone afterwards, so the path can be used again.
    static std::string PngBytes(const fs::path& scratch, int width, int height, uint32_t colour)
    {
        testing_support::PngImage image;
        image.width = width;
        image.height = height;
        image.pixels.assign(size_t(width) * size_t(height), colour);
        EXPECT_TRUE(testing_support::writePng(scratch.string(), image));
        std::ifstream in(scratch, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(scratch);
        return bytes;
    }

    // The library's resource container holding its picture.
    void WriteContainer(const std::string& name, uint32_t colour)
    {
        // Five by three pixels; the size check on the cache file counts on these numbers.
        const std::string bytes = PngBytes(environment.Root() / "scratch.png", 5, 3, colour);
        // An old container is deleted first, so the new one holds this picture and nothing from
        // before.
        fs::remove(ContentOf(name) / (name + ".ovcnt"));
        OV::GP::FileContainerContentSource part;
        part.name = ".LibBrowser.png";
        part.size = bytes.size();
        // The part only points to the bytes, so the string has to live until the content has been
        // appended.
        part.data = bytes.data();
        OV::GP::FileContainerStorage container;
        ASSERT_TRUE(container.open(OV::GP::utf8ToWide((ContentOf(name) / (name + ".ovcnt")).string()), std::string(),
                                   OV::GP::kModeWrite, 0, OV::GP::FileContainerStorage::kUnlimited));
        ASSERT_FALSE(container.appendContentList({part}, false, true).empty());
        // Closes the file here, because the tests then change its time or have it read.
        container.closeAll();
    }

    // The first pixel of the picture the box shows; 0 when it shows none.
    uint32_t ShownColour(const LibraryItem& box) const
    {
        // Follows the box's picture id to the loaded pixels and gives 0 at any step that is
        // missing. The colours used in the tests start with 0xFF, so a real picture never reads as
        // 0.
        const OV::VUX::PictureManager* pictures = box.getPictureManager();
        const auto* entry = box.GetPictureId() >= 0 && pictures != nullptr
                                ? pictures->findEntry(static_cast<uint32_t>(box.GetPictureId()))
                                : nullptr;
        const OV::UIA::Picture* picture = entry != nullptr ? entry->resource() : nullptr;
        return picture != nullptr && picture->width() > 0 ? picture->pixels()[0] : 0;
    }

    std::vector<fs::path> CacheFiles() const
    {
        std::vector<fs::path> out;
        // With an error code a missing cache folder gives an empty list instead of an exception;
        // that is the expected state when nothing was cached.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(environment.Root() / "cache" / "LibrariesCache", error))
            out.push_back(entry.path().filename());
        // A directory is read in no particular order; sorting makes the result repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(LibraryPictureTest, AContainersPictureIsCachedAReplacedContainerWritesASecondFile)
{
    Install({170, "Harp", 3, false, nullptr});
    ASSERT_NO_FATAL_FAILURE(WriteContainer("Harp", 0xFF336699));
    OpenLibraries();
    LibraryItem* box = Box("Harp");
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->GetPictureId(), DynamicPictureRegistry::kFirstId);
    EXPECT_EQ(ShownColour(*box), 0xFF336699u);
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(box->findControl(6));
    ASSERT_NE(label, nullptr);
    // The label has to show the very picture the box reports, not merely some picture.
    EXPECT_EQ(label->getPictureId(), static_cast<uint32_t>(box->GetPictureId()));
    const std::vector<fs::path> first = CacheFiles();
    ASSERT_EQ(first.size(), 1u);
    const fs::path cache = GetPictureCachePath(*box->GetLibrary(), false);
    EXPECT_EQ(cache.filename(), first[0]);

    // The next start shows the cache without reading the container.
    const auto containerTime = fs::last_write_time(ContentOf("Harp") / "Harp.ovcnt");
    // The container becomes unreadable but gets its old time back, so it passes for unchanged. The
    // right colour after the restart can then come from the cache alone.
    std::ofstream(ContentOf("Harp") / "Harp.ovcnt", std::ios::binary | std::ios::trunc) << "damaged";
    fs::last_write_time(ContentOf("Harp") / "Harp.ovcnt", containerTime);
    ASSERT_NO_FATAL_FAILURE(Restart());
    box = Box("Harp");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ShownColour(*box), 0xFF336699u) << "from the cache";

    // A cache file cut short does not count: the container is read again and the file written whole.
    fs::resize_file(cache, 30);
    // Puts back a readable container in place of the damaged one, and the next line gives it the
    // old time, so the same cache file is the one to be repaired.
    ASSERT_NO_FATAL_FAILURE(WriteContainer("Harp", 0xFF336699));
    fs::last_write_time(ContentOf("Harp") / "Harp.ovcnt", containerTime);
    ASSERT_NO_FATAL_FAILURE(Restart());
    box = Box("Harp");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ShownColour(*box), 0xFF336699u);
    // The full size is 78 bytes: 15 pixels of 4 bytes make 60, and 18 more come with them. The
    // file cut to 30 was therefore rewritten.
    EXPECT_EQ(fs::file_size(cache), 18u + 5 * 3 * 4);

    // A newer container: a second cache file, and the new picture.
    ASSERT_NO_FATAL_FAILURE(WriteContainer("Harp", 0xFF993366));
    // The time is set ten seconds ahead explicitly, so the result does not depend on how fast the
    // test runs or how finely the file system keeps times.
    fs::last_write_time(ContentOf("Harp") / "Harp.ovcnt", containerTime + std::chrono::seconds(10));
    ASSERT_NO_FATAL_FAILURE(Restart());
    box = Box("Harp");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ShownColour(*box), 0xFF993366u);
    // The file for the older container stays beside the new one.
    EXPECT_EQ(CacheFiles().size(), 2u);
}

TEST_F(LibraryPictureTest, InfoPicturesComeFirstAndWithoutAnyTheBoxShowsPicture22)
{
    Install({171, "Loose", 3, false, nullptr});
    Install({172, "Plain", 3, false, nullptr});
    Install({173, "Huge", 3, false, nullptr});
    // Loose gets three sources in different colours: the container, a wallpaper in Info and
    // LibBrowser.png. Plain gets none, and Huge just an unusable one.
    ASSERT_NO_FATAL_FAILURE(WriteContainer("Loose", 0xFF336699));
    fs::create_directories(ContentOf("Loose") / "Info");
    std::ofstream(ContentOf("Loose") / "Info" / "wallpaper.png", std::ios::binary)
        << PngBytes(environment.Root() / "a.png", 4, 4, 0xFF00AA00);
    std::ofstream(ContentOf("Loose") / "LibBrowser.png", std::ios::binary)
        << PngBytes(environment.Root() / "b.png", 4, 4, 0xFFAA0000);
    // A header that claims 40,000 x 40,000 pixels is refused, not allocated.
    std::string huge = PngBytes(environment.Root() / "c.png", 1, 1, 0xFF000000);
    // In a PNG, width and height are four-byte big-endian numbers at offsets 16 and 20. 40,000 is
    // 0x9C40, so the bytes become 0, 0, 0x9C, 0x40. At four bytes a pixel such a picture would
    // need 6.4 GB.
    for (const int at : {16, 20}) {
        huge[size_t(at)] = 0;
        huge[size_t(at) + 1] = 0;
        huge[size_t(at) + 2] = char(40000 >> 8);
        huge[size_t(at) + 3] = char(40000 & 0xFF);
    }
    std::ofstream(ContentOf("Huge") / "wallpaper.png", std::ios::binary) << huge;
    OpenLibraries();

    LibraryItem* loose = Box("Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(ShownColour(*loose), 0xFF00AA00u) << "the Info folder's wallpaper, before the container";
    // The library does have a container, so an empty cache also shows that it was not used once
    // the loose picture was found.
    EXPECT_TRUE(CacheFiles().empty()) << "a loose picture is not cached";
    for (const char* name : {"Plain", "Huge"}) {
        LibraryItem* box = Box(name);
        ASSERT_NE(box, nullptr);
        // A refused picture ends like a missing one: the box has no picture of its own, and its
        // background falls back to the default.
        EXPECT_EQ(box->GetPictureId(), -1) << name;
        auto* background = dynamic_cast<OV::VUX::LabelControl*>(box->findControl(1));
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getPictureId(), LibraryItem::kDefaultPicture) << name;
        // An id alone would draw nothing, so the test also makes sure that the picture manager
        // knows the default picture.
        EXPECT_NE(box->getPictureManager()->findEntry(LibraryItem::kDefaultPicture), nullptr) << "picture 22 exists";
    }
}

} // namespace
} // namespace library_tab_test
