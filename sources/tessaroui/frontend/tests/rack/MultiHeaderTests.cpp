// The rack's list header, its slots' aux strips and the entry table of an
// expanded bank as the program builds them from its resources, over a real
// engine and real multi and instrument files: the pages, the neighbour
// multis of the folder, the page's aux sends and small headers, and the
// bank's entries picked, dropped on and removed.

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/frontend/InstAuxLevelsModule.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstTableSubForm.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/MultiControlsEditForm.h"
#include "tessaroui/frontend/MultiControlsNonEditForm.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "tessaroui/browser/QLFolderListControl.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "tessaroui/frontend/Header.h"
#include "formats/files/UserFolders.h"
#include <filesystem>
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/Picture.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace multi_header_test {
namespace {

// Drives the rack's list header, slot headers and bank table through the real form manager, and
// checks both what the engine holds and what the controls show. SetUp builds engine, resources,
// manager and frame in that order and picks out the multi and its strip. A test then changes the
// engine or the folder, lets the multi rebuild its lists, sends a control notice or mouse event,
// and ticks the manager so that postponed work is done. The message box handler records each
// question and returns the preset answer, so a test sets that answer before it acts. A derived
// fixture puts the same rack into the edit view.
class MultiStripTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        // The delegate and the message box handler are installed for the whole process and would
        // outlive the fixture, so TearDown takes both out again.
        OV::UIA::installDragDropDelegate(std::make_unique<OV::UIA::WindowingDragDropDelegate>());
        // The handler captures this and reads the answer at the moment of the call, so a test can
        // change its reply between two actions without installing a new handler.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            asked.emplace_back(text);
            // A box while the engine is held would freeze the sound behind it.
            heldWhileAsked.push_back(engine->GetProcessingLocks().GetProcessingLockDepth());
            return answer;
        });
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        ASSERT_TRUE(resources.load(1, 1));
        // Set before BuildMainFrame, so the forms are built with this view already off.
        BAppSettings::Get().ts2PMiniView = false;
        manager = std::make_unique<TessaroFormManager>();
        // The manager gets only raw pointers to the engine and the resources. Both must be set
        // before BuildMainFrame and must live until the manager is gone.
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
        // A window frame for the popup layer, where the quick-load popup opens.
        frame = std::make_unique<container_test::RecordingFrame>(manager.get());
        frame->setResourceManager(&resources);
        ASSERT_TRUE(manager->BuildMainFrame());
        rack = manager->GetRackContainer();
        ASSERT_NE(rack, nullptr);
        // The width is the one the golden pictures are painted with: the canvas of the header test
        // is 664 wide too.
        rack->setSize({664, 760});
        multi = rack->GetMulti();
        ASSERT_NE(multi, nullptr);
        // Control 1 of the multi hosts the strip of the rack view; control 2 hosts the strip of
        // the edit view, which the derived fixture looks up.
        auto* host = dynamic_cast<OV::VUX::SubFormControl*>(multi->findControl(1));
        ASSERT_NE(host, nullptr);
        strip = dynamic_cast<MultiControlsNonEditForm*>(host->getSubForm());
        ASSERT_NE(strip, nullptr);
    }

    // Runs even when SetUp stopped half way, hence the null check. The forms go first, then the
    // frame that was built over the manager, then the manager, and the engine last, because the
    // manager still points to it. From here on rack, multi and strip dangle.
    void TearDown() override
    {
        if (manager != nullptr) manager->removeAllForms();
        frame.reset();
        manager.reset();
        engine.reset();
        OV::GP::setMessageBoxHandler({});
        OV::UIA::installDragDropDelegate(nullptr);
        EngineTest::TearDown();
    }

    // A multi file holding one instrument named after it, in slot 0.
    BPath WriteMulti(const std::string& name) { return rack_test::WriteNamedMulti(*engine, folder.path(), name); }
    // Loads a multi and leaves the rack looking unchanged, so that the next neighbour step asks
    // nothing. A failed ASSERT returns only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void LoadMulti(const BPath& path)
    {
        ASSERT_EQ(engine->LoadInstrument(-1, 0, path, 0), 0);
        // Clears the flag of the first program of each slot: slot 3, for example, is reached at 3
        // * kProgramsPerSlot. Further entries of a bank keep their flags.
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (BProgram* program = engine->GetProgram(s * BBank::kProgramsPerSlot)) program->modified = 0;
        multi->UpdateInstLists();
        multi->RefreshFromEngine();
    }
    // Stands in for a click on a switch of the strip: it sets the state, sends the notice straight
    // to the strip and runs one tick. No mouse event is involved, so hit testing and pointer
    // capture are not covered here.
    void Press(int32_t id)
    {
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(strip->findControl(id));
        ASSERT_NE(button, nullptr) << id;
        // The notice alone does not move the switch, so its state is flipped beforehand. Two
        // presses of a toggling switch therefore go 0, 1, 0, which the tests use to turn something
        // on and off again; a switch that does not toggle keeps its state.
        if (button->toggles()) button->setState(button->getState() != 0 ? 0 : 1);
        strip->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
        // Work that the notice leaves to the timer is done before the caller looks at the result.
        manager->OnTimer(nullptr);
    }
    // An empty slot and an unnamed program both give an empty string, so callers compare with a
    // real name.
    std::string Slot0Name() const
    {
        const BProgram* program = engine->GetProgram(0);
        return program != nullptr ? program->name : std::string();
    }

    BPath WriteInstrument(const std::string& name)
    {
        return rack_test::WriteNamedInstrument(*engine, folder.path(), name);
    }
    // A bank in slot 1 with "First" at entry 0 and "Third" at entry 2, its table open.
    InstContainer* OpenBank()
    {
        // This local rack is the engine's bank of slots and hides the fixture's rack, which is the
        // form.
        BBank& rack = *engine->GetRack();
        rack.MakeBankSlot(1);
        // Entries of slot 1 start at program address kProgramsPerSlot, so entry 2 is
        // kProgramsPerSlot + 2. Entry 1 stays empty between the two used ones; several tests
        // depend on that gap.
        for (const int32_t entry : {0, 2}) {
            BProgram* member = rack.CreateProgram(BBank::kProgramsPerSlot + entry);
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value. Callers check the returned pointer themselves.
            EXPECT_NE(member, nullptr);
            if (member != nullptr) member->name = entry == 0 ? "First" : "Third";
        }
        engine->SetBankEntry(1, 0);
        // Set before the lists are updated, so the header is laid out with its table open.
        rack.GetSlot(1)->tableOpen = 1;
        multi->UpdateInstLists();
        multi->Layout();
        multi->RefreshFromEngine();
        // The header is looked up only after UpdateInstLists, which brings the list in line with
        // the new bank slot.
        const auto* host = dynamic_cast<const InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(1));
        auto* bank = host != nullptr ? dynamic_cast<InstContainer*>(host->GetModule()) : nullptr;
        EXPECT_NE(bank, nullptr);
        if (bank != nullptr) bank->RefreshFromEngine();
        return bank;
    }
    // The centre of entry's cell in the window, and in the multi.
    OV::GP::Point CellInWindow(InstTableSubForm& table, int32_t entry)
    {
        // The cell's rectangle is in the table's coordinates; formPointToWindow changes the point
        // in place. The control is not checked for null, so the entry must be one the table has a
        // cell for, such as 0 to 127.
        const OV::GP::Rect r = table.findControl(InstTableSubForm::CellId(entry))->getRect();
        OV::GP::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        table.formPointToWindow(at);
        return at;
    }
    // Sends the click through the rack form, so that it finds its way down to the cell as a real
    // one would. The defaults give a plain left click, press and release.
    void ClickCell(InstTableSubForm& table, int32_t entry, int32_t click = OV::UIA::kButtonDown,
                   int32_t button = OV::UIA::kLeftButton)
    {
        OV::GP::Point at = CellInWindow(table, entry);
        OV::GP::Point origin{0, 0};
        // The rack expects points relative to itself. Its own origin in the window is subtracted:
        // with the origin at (0, 30), a cell at window y 130 is sent as y 100.
        rack->formPointToWindow(origin);
        OV::UIA::MouseButtonRecord press{at.x - origin.x, at.y - origin.y, 0, button, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        // A double click is sent as one event without a release after it.
        if (click != OV::UIA::kButtonDown) return;
        // The release is a copy of the press and so falls on the same point; a release over
        // another cell would be a drag, which swaps entries.
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    }
    // A cell's centre as the multi sees it.
    OV::GP::Point CellInMulti(InstTableSubForm& table, int32_t entry)
    {
        // Drag events go to the multi and not to the rack, so this subtracts the multi's origin
        // where ClickCell subtracts the rack's.
        const OV::GP::Point at = CellInWindow(table, entry);
        OV::GP::Point origin{0, 0};
        multi->formPointToWindow(origin);
        return {at.x - origin.x, at.y - origin.y};
    }
    // Builds a new drag of files at a point in the multi's coordinates. Both copy and move are
    // offered, and the target chooses between them. The order of the files matters, since a drop
    // fills the bank's rows in that order.
    OV::UIA::Event FileDrag(const std::vector<BPath>& files, OV::GP::Point inMulti)
    {
        OV::UIA::FileListClipBoardFormat list;
        for (const BPath& file : files) list.files.emplace_back(file.ToFileSystemPath().string());
        OV::UIA::Event drag;
        drag.x = inMulti.x;
        drag.y = inMulti.y;
        drag.offeredEffects = OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove;
        drag.data = OV::UIA::DETAIL::DirectDataObject::create(list);
        return drag;
    }
    // Reads entries of slot 1, where OpenBank puts its bank. The dash tells a missing program from
    // one whose name is empty.
    std::string EntryName(int32_t entry) const
    {
        const BProgram* program = engine->GetProgram(BBank::kProgramsPerSlot + entry);
        return program != nullptr ? program->name : std::string("-");
    }

    // Members are destroyed in reverse order, so the environment and the folder outlast the engine
    // and the forms that work with files in them, even if TearDown had nothing to reset.
    FolderTestEnvironment environment;
    testing_support::TempFolder folder;
    // Grows by one text for each box shown, side by side with heldWhileAsked: the entries at the
    // same index belong to the same box. Tests that compare the whole list clear it between steps.
    std::vector<std::string> asked;
    // The depth of the engine's processing lock when each box appeared; 0 means that the engine
    // was not held.
    std::vector<int32_t> heldWhileAsked;
    int32_t answer = OV::GP::kButtonOK;
    std::unique_ptr<BInstrument> engine;
    // Declared before the manager and the frame, which both keep a pointer to it.
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    std::unique_ptr<container_test::RecordingFrame> frame;
    // This and the two pointers below are borrowed from the manager's forms and are valid only
    // between SetUp and TearDown.
    RackContainerForm* rack = nullptr;
    Multi* multi = nullptr;
    MultiControlsNonEditForm* strip = nullptr;
};

// Control 4 steps forward and control 2 steps back. From Alpha the steps give Beta, Gamma and,
// past the end, Alpha again; going back from Alpha wraps to Gamma and then gives Beta.
TEST_F(MultiStripTest, NeighbourMultisFollowTheFoldersOrderRoundItsEnds)
{
    const BPath a = WriteMulti("Alpha");
    WriteMulti("Beta");
    WriteMulti("Gamma");
    // By name this file would follow Gamma, so if it counted as a neighbour the third step would
    // land on it and not on Alpha.
    std::ofstream(folder.path() / "Notes.txt") << "not a multi";
    ASSERT_NO_FATAL_FAILURE(LoadMulti(a));
    const struct {
        int32_t control;
        const char* loaded;
    } steps[] = {{4, "Beta"}, {4, "Gamma"}, {4, "Alpha"}, {2, "Gamma"}, {2, "Beta"}};
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(Press(step.control));
        EXPECT_EQ(engine->GetMultiName(), step.loaded) << step.control;
        // The file's instrument carries the file's name, so this shows that the content was loaded
        // and not merely the multi's name changed.
        EXPECT_EQ(Slot0Name(), step.loaded);
    }
    // Covers all five steps: a multi just loaded must not count as modified, or the second step
    // would already have asked.
    EXPECT_TRUE(asked.empty()) << "an unchanged rack is not asked about";
    EXPECT_EQ(engine->GetProcessingLocks().GetProcessingLockDepth(), 0);
}

TEST_F(MultiStripTest, AModifiedRackIsAskedAboutFirstAndNoKeepsIt)
{
    const BPath a = WriteMulti("Alpha");
    WriteMulti("Beta");
    ASSERT_NO_FATAL_FAILURE(LoadMulti(a));
    // LoadMulti has cleared the flag, so this one program alone makes the rack count as changed.
    engine->GetProgram(0)->modified = 1;
    answer = OV::GP::kButtonNo;
    ASSERT_NO_FATAL_FAILURE(Press(4));
    ASSERT_EQ(asked, std::vector<std::string>{"Really replace? (changes will be lost)"});
    // A depth of 0 shows that the question came while processing was free to go on.
    EXPECT_EQ(heldWhileAsked, std::vector<int32_t>{0}) << "asked before the engine is held";
    EXPECT_EQ(engine->GetMultiName(), "Alpha");
    EXPECT_EQ(engine->GetProgram(0)->modified, 1) << "the changes are kept";
    // The refusal left the flag at 1, so the second press asks once more, and this time the load
    // goes ahead.
    answer = OV::GP::kButtonYes;
    ASSERT_NO_FATAL_FAILURE(Press(4));
    EXPECT_EQ(engine->GetMultiName(), "Beta");
}

// The folder holds just two multis, so either direction leads from Alpha to the damaged one. The
// rack is unmodified, which leaves the error as the only box to expect.
TEST_F(MultiStripTest, ADamagedNeighbourIsReportedAfterTheEngineRuns)
{
    const BPath a = WriteMulti("Alpha");
    std::ofstream(folder.path() / "Broken.qzm") << "not a multi at all";
    ASSERT_NO_FATAL_FAILURE(LoadMulti(a));
    // Called directly and not through Press, because the return value is part of the check: false
    // when the neighbour could not be loaded.
    EXPECT_FALSE(strip->LoadNeighbourMulti(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "\"Broken.qzm\" could not be loaded.\n\nThe file format is not supported or corrupt.");
    EXPECT_EQ(heldWhileAsked, std::vector<int32_t>{0});
    // The failed load must release the engine as well; a lock left behind would show here as a
    // depth above 0.
    EXPECT_EQ(engine->GetProcessingLocks().GetProcessingLockDepth(), 0);
}

TEST_F(MultiStripTest, PageSwitchesShowTheirPageAndLightOnlyItsSwitch)
{
    // Goes forward, back and forward again, so the second and third steps must also put out the
    // switch and hide the page of the step before.
    for (const int32_t page : {2, 0, 3}) {
        ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kFirstPageId + page));
        EXPECT_EQ(multi->GetPage(), page);
        // The page is kept in the engine's rack as well as in the multi, and the two must agree.
        EXPECT_EQ(engine->GetRack()->rackPage, page);
        for (int32_t p = 0; p < Multi::kPageCount; ++p) {
            auto* button = dynamic_cast<OV::VUX::SwitchControl*>(strip->findControl(MultiControlsNonEditForm::kFirstPageId + p));
            EXPECT_EQ(button->getState(), p == page ? 1 : 0) << page << " " << p;
            // The page hosts stay in place and only their visibility changes; kPageHostIds gives
            // the host's control id for each page index.
            EXPECT_EQ(multi->findControl(Multi::kPageHostIds[p])->isVisible(), p == page);
        }
    }
}

// An instrument in slot 1 and a bank in slot 2: the strips take ids 49 and 50,
// the bank's clear of the full header's 17, and sit under their headers.
TEST_F(MultiStripTest, TheAuxSwitchGivesEveryUsedSlotAStripBelowItsHeaderInItsOwnIdRange)
{
    // A program address is the slot index times kProgramsPerSlot, so this fills slot 1. Slot 0 is
    // left alone.
    engine->NewDefaultInstrument(1 * BBank::kProgramsPerSlot);
    BBank& bank = *engine->GetRack();
    bank.MakeBankSlot(2);
    ASSERT_NE(bank.CreateProgram(2 * BBank::kProgramsPerSlot), nullptr);
    multi->UpdateInstLists();
    multi->RefreshFromEngine();
    auto* aux = dynamic_cast<OV::VUX::SwitchControl*>(strip->findControl(MultiControlsNonEditForm::kAuxSendsId));
    ASSERT_NE(aux, nullptr);
    EXPECT_TRUE(aux->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kAuxSendsId));
    // The press has only set the slots' flags for certain; the lists are brought up to date and
    // laid out before strips and rectangles are read.
    multi->UpdateInstLists();
    multi->Layout();
    InstList* page = multi->GetList(0);
    for (const int32_t index : {1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(bank.GetSlot(index)->auxSendsVisible, 1);
        const OV::VUX::Control* header = page->GetHeader(index);
        const OV::VUX::Control* auxStrip = page->GetAuxStrip(index);
        ASSERT_NE(header, nullptr);
        ASSERT_NE(auxStrip, nullptr);
        // With the base at 48, slots 1 and 2 get ids 49 and 50. The lookup below must return this
        // very strip, which it could not if another control had the same id and came first.
        EXPECT_EQ(auxStrip->getId(), InstList::kAuxStripIdBase + index);
        EXPECT_EQ(page->findControl(auxStrip->getId()), auxStrip);
        EXPECT_EQ(auxStrip->getRect().top, header->getRect().bottom);
        EXPECT_EQ(auxStrip->getRect().width(), header->getRect().width());
        auto* module = static_cast<const InstAuxLevelsSubFormControl*>(auxStrip)->GetModule();
        ASSERT_NE(module, nullptr);
        // Each strip is tied to the first program address of its slot: strip 2 to 2 *
        // kProgramsPerSlot.
        EXPECT_EQ(module->GetProgramIndex(), index * BBank::kProgramsPerSlot);
    }
    // The two kinds of header number themselves differently: the instrument's full header in slot
    // 1 has the base plus the index, 17, while the bank's header in slot 2 has the bare index, 2.
    EXPECT_EQ(page->GetHeader(1)->getId(), InstList::kFullHeaderIdBase + 1);
    EXPECT_EQ(page->GetHeader(2)->getId(), 2);
    EXPECT_EQ(page->findControl(InstList::kFullHeaderIdBase + 2), nullptr) << "no control shares the bank strip's old id";
    EXPECT_EQ(aux->getState(), 1);

    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kAuxSendsId));
    multi->UpdateInstLists();
    // Switched off, the strips are gone from the list altogether and not just hidden, so the
    // getter gives null.
    EXPECT_EQ(page->GetAuxStrip(1), nullptr);
    EXPECT_EQ(page->GetAuxStrip(2), nullptr);
}

// Uses slots 0 and 3 so that empty slots lie between the used ones. Form 148 is the small header
// and form 160 the full one.
TEST_F(MultiStripTest, TheSmallHeadersSwitchMinimisesEveryUsedSlotOfThePage)
{
    engine->NewDefaultInstrument(0);
    engine->NewDefaultInstrument(3 * BBank::kProgramsPerSlot);
    multi->UpdateInstLists();
    multi->RefreshFromEngine();
    InstList* page = multi->GetList(0);
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kSmallHeadersId));
    for (const int32_t index : {0, 3}) {
        EXPECT_EQ(engine->GetRack()->GetSlot(index)->smallRackUnit, 1);
        // The header is fetched anew each time, since the switch exchanges the form behind it. The
        // tick inside Press is enough here, with no further call to UpdateInstLists.
        EXPECT_EQ(dynamic_cast<const InstHeaderBaseSFC*>(page->GetHeader(index))->getFormId(), 148);
    }
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kSmallHeadersId));
    for (const int32_t index : {0, 3})
        EXPECT_EQ(dynamic_cast<const InstHeaderBaseSFC*>(page->GetHeader(index))->getFormId(), 160);
}

// Captions count from 1 with three digits: entry 0 reads 001 and entry 127 reads 128. An empty
// entry keeps its number and shows no name.
TEST_F(MultiStripTest, AnOpenBankListsItsEntriesAndAClickPicksTheCurrentOne)
{
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_FALSE(bank->IsCollapsed());
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(multi->GetList(0)->GetHeader(1)->getRect().height(), 220) << "the header makes room for the table";
    const auto caption = [&](int32_t entry) {
        return dynamic_cast<const OV::VUX::LabelControl*>(table->findControl(InstTableSubForm::CellId(entry)))->getText();
    };
    EXPECT_EQ(caption(0), "001 - First");
    EXPECT_EQ(caption(1), "002 - ");
    EXPECT_EQ(caption(2), "003 - Third");
    EXPECT_EQ(caption(127), "128 - ");
    EXPECT_EQ(table->CellColour(0), InstTableSubForm::kCurrentColour);

    // The pick moves the highlight: entry 2 takes the current colour and entry 0 falls back to the
    // plain one, without any refresh by the test.
    ASSERT_NO_FATAL_FAILURE(ClickCell(*table, 2));
    EXPECT_EQ(engine->GetBankEntry(1), 2);
    EXPECT_EQ(table->CellColour(2), InstTableSubForm::kCurrentColour);
    EXPECT_EQ(table->CellColour(0), InstTableSubForm::kCellColour);
    ASSERT_NO_FATAL_FAILURE(ClickCell(*table, 2, OV::UIA::kDoubleClick));
    EXPECT_EQ(engine->GetEditedProgram(), BBank::kProgramsPerSlot + 2) << "a double click opens the entry";

    // Closed, the header is its controls' height again.
    engine->SetEditedProgram(-1);
    // No program is being edited any more, so the multi is back in the rack view when the table
    // closes. The bank pointer stays in use after the update: the header shrinks in place and is
    // not built anew.
    engine->GetRack()->GetSlot(1)->tableOpen = 0;
    multi->UpdateInstLists();
    EXPECT_TRUE(bank->IsCollapsed());
    EXPECT_EQ(multi->GetList(0)->GetHeader(1)->getRect().height(), InstContainer::kCollapsedHeight);
}

// A program change played to the rack picks the bank's entry on the audio
// thread; the rack's next ticks show it in the header and its table.
TEST_F(MultiStripTest, AProgramChangePlayedToABankShowsItsEntryAtTheNextTicks)
{
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    // Both lambdas look up their control at each call, so they give what the header shows at that
    // moment.
    const auto number = [&] {
        return dynamic_cast<const OV::VUX::LabelControl*>(bank->findControl(InstContainer::kEntryLabelId))->getText();
    };
    const auto name = [&] { return dynamic_cast<const OV::VUX::TextEditControl*>(bank->findControl(6))->getText(); };
    EXPECT_EQ(number(), "001");
    // Gets work left over from opening the bank out of the way, so that the later ticks have only
    // the program change to show.
    manager->OnTimer(nullptr);

    // The slot's channel counts from 1, while the low four bits of a MIDI status byte count from
    // 0: channel 1 gives 0xC0 and channel 2 gives 0xC1.
    const int32_t channel = engine->GetSlotMidiChannel(1);
    ASSERT_GE(channel, 1);
    // Status 0xC0 is a program change. Its number 2 counts from 0 and picks entry 2, which the
    // header shows as 003.
    engine->QueueMidiEvent(0xC0 | ((channel - 1) & 15), 2, 0, 0, 0);
    std::vector<float> left(256), right(256);
    // Only the first two outputs have buffers of 256 samples; the remaining pointers are null.
    float* outputs[128] = {left.data(), right.data()};
    // The queued event takes effect while the block is processed, so the entry changes here and
    // not when it is queued.
    engine->ProcessBlock(outputs, 256);
    ASSERT_EQ(engine->GetBankEntry(1), 2);
    EXPECT_EQ(number(), "001") << "the audio thread draws nothing";
    // The first tick sees the change, the second refreshes what asked for it.
    manager->OnTimer(nullptr);
    manager->OnTimer(nullptr);
    EXPECT_EQ(number(), "003");
    EXPECT_EQ(name(), "Third");
    EXPECT_EQ(table->CellColour(2), InstTableSubForm::kCurrentColour);
    EXPECT_EQ(table->CellColour(0), InstTableSubForm::kCellColour);
    // The header's own previous switch shows its step the same way.
    bank->onControlEvent(40, OV::VUX::ControlNotice::kValueChanged, nullptr);
    // Entry 1 is empty, so the step back from entry 2 passes over it and lands on 0. This change
    // comes from the header itself, and a single tick is enough to show it.
    ASSERT_EQ(engine->GetBankEntry(1), 0);
    manager->OnTimer(nullptr);
    EXPECT_EQ(number(), "001");
    EXPECT_EQ(name(), "First");
}

// Three files dropped on used row 0 of a bank whose row 2 is used go to rows
// 0, 1 and 3 once the replacement is confirmed.
TEST_F(MultiStripTest, FilesDroppedOnAUsedBankRowReplaceItOnlyOnYes)
{
    // These files are written before the bank is opened. Their order decides the rows they get.
    const std::vector<BPath> files = {WriteInstrument("Piano"), WriteInstrument("Organ"), WriteInstrument("Harp")};
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    OV::UIA::Event over = FileDrag(files, CellInMulti(*table, 0));
    // Hovering over a used row is accepted and marks the row; the question comes only with the
    // drop.
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &over, 0));
    EXPECT_EQ(over.acceptingTarget, static_cast<OV::UIA::EventTarget*>(table));
    EXPECT_EQ(table->GetDropRow(), 0);
    EXPECT_EQ(table->CellColour(0), InstTableSubForm::kDropColour);
    table->onEvent(OV::UIA::DragEvent::kLeave, nullptr, 0);

    answer = OV::GP::kButtonNo;
    // A refused drop reports false. The three files lead to one question for the whole drop, not
    // one for each file.
    EXPECT_FALSE(rack_test::DragAndDrop(*multi, FileDrag(files, CellInMulti(*table, 0))));
    ASSERT_EQ(asked, std::vector<std::string>{"Really replace? (changes will be lost)"});
    EXPECT_EQ(EntryName(0), "First");
    EXPECT_EQ(EntryName(1), "-") << "nothing loaded on No";

    answer = OV::GP::kButtonYes;
    EXPECT_TRUE(rack_test::DragAndDrop(*multi, FileDrag(files, CellInMulti(*table, 0))));
    // Piano replaces row 0, Organ takes the empty row 1, row 2 is used and passed over, and Harp
    // goes to row 3. Only the row under the pointer is ever replaced.
    EXPECT_EQ(EntryName(0), "Piano");
    EXPECT_EQ(EntryName(1), "Organ");
    EXPECT_EQ(EntryName(2), "Third");
    EXPECT_EQ(EntryName(3), "Harp");

    // On an empty row nothing is asked.
    asked.clear();
    // Row 9 has no program, so there is nothing to lose and the file loads without a box.
    EXPECT_TRUE(rack_test::DragAndDrop(*multi, FileDrag({files[0]}, CellInMulti(*table, 9))));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(EntryName(9), "Piano");
}

// A used entry dragged onto another cell changes places with it, and its
// undo history goes along: onto an empty cell the instrument moves, onto a
// used one the two swap.
TEST_F(MultiStripTest, AnEntryDraggedOntoAnotherCellSwapsWithItAndTakesItsUndoHistory)
{
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    // The store is one shared instance that outlasts the fixture, so the test takes its history
    // out again at the end.
    BUndoBufferStore& undo = BUndoBufferStore::Instance();
    folder.write("state.qzi", "the first entry's state");
    // Histories are kept by program address, which is why moving an entry has to move its history
    // too. Only First gets one here; Third has none.
    undo.Start(BBank::kProgramsPerSlot + 0, BPath::FromFileSystemPath(folder.path() / "state.qzi"));
    ASSERT_TRUE(undo.HasHistory(BBank::kProgramsPerSlot + 0));
    const auto caption = [&](int32_t entry) {
        return dynamic_cast<const OV::VUX::LabelControl*>(table->findControl(InstTableSubForm::CellId(entry)))->getText();
    };
    // Plays the whole gesture through the rack: press on one cell, one move straight to the other,
    // release there. Both cell centres are worked out beforehand and turned into the rack's
    // coordinates.
    const auto drag = [&](int32_t from, int32_t to) {
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        const OV::GP::Point start = CellInWindow(*table, from), end = CellInWindow(*table, to);
        OV::UIA::MouseButtonRecord press{start.x - origin.x, start.y - origin.y, 0, OV::UIA::kLeftButton,
                                         OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        OV::UIA::MouseMoveRecord move{end.x - origin.x, end.y - origin.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        OV::UIA::MouseButtonRecord release{move.x, move.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    };

    // The target is empty, so First moves to entry 1 and entry 0 is left without a program.
    ASSERT_NO_FATAL_FAILURE(drag(0, 1));
    EXPECT_EQ(EntryName(0), "-");
    EXPECT_EQ(EntryName(1), "First");
    EXPECT_EQ(caption(0), "001 - ");
    EXPECT_EQ(caption(1), "002 - First");
    EXPECT_FALSE(undo.HasHistory(BBank::kProgramsPerSlot + 0));
    EXPECT_TRUE(undo.HasHistory(BBank::kProgramsPerSlot + 1));
    // The history's file must follow as well as the store's record, since its path is derived from
    // the program address.
    EXPECT_FALSE(GetUndoBufferPath(BBank::kProgramsPerSlot + 0).Exists());
    EXPECT_TRUE(GetUndoBufferPath(BBank::kProgramsPerSlot + 1).Exists());

    // Third goes to entry 1 and First to entry 2. First's history goes with it to 2, and entry 1
    // ends with none because Third never had one.
    ASSERT_NO_FATAL_FAILURE(drag(2, 1));
    EXPECT_EQ(EntryName(1), "Third");
    EXPECT_EQ(EntryName(2), "First");
    EXPECT_EQ(caption(2), "003 - First");
    EXPECT_TRUE(undo.HasHistory(BBank::kProgramsPerSlot + 2));
    EXPECT_FALSE(undo.HasHistory(BBank::kProgramsPerSlot + 1));

    // An empty cell has nothing to drag.
    ASSERT_NO_FATAL_FAILURE(drag(5, 1));
    // Had the empty cell been dragged, entry 1 would have lost Third to entry 5.
    EXPECT_EQ(EntryName(1), "Third");
    EXPECT_EQ(EntryName(5), "-");
    undo.Remove(-1);
}

// Runs both keys on the same entry. Cancel comes first because it must leave the entry, and its
// modified flag, in place for the second round, where No discards the changes and deletes.
TEST_F(MultiStripTest, DeleteOnAPressedEntryAsksAboutUnsavedChangesFirst)
{
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    engine->GetProgram(BBank::kProgramsPerSlot + 2)->modified = 1;
    // The click makes entry 2 the one that the keys act on; the key events themselves carry no
    // cell.
    ASSERT_NO_FATAL_FAILURE(ClickCell(*table, 2));
    const struct {
        uint32_t key;
        int32_t answer;
        bool kept;
    } cases[] = {{OV::UIA::kKeyDelete, OV::GP::kButtonCancel, true}, {OV::UIA::kKeyBackspace, OV::GP::kButtonNo, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        asked.clear();
        answer = c.answer;
        OV::UIA::KeyRecord key{c.key, -1, 1};
        // The table reports the key as handled even when the user cancels, so it is not passed on
        // to anything else.
        EXPECT_TRUE(table->onEvent(OV::UIA::WindowEvent::kKeyDown, &key, 0));
        ASSERT_EQ(asked, std::vector<std::string>{"Save changes to instrument?"});
        EXPECT_EQ(EntryName(2), c.kept ? "Third" : "-");
    }
    EXPECT_EQ(EntryName(0), "First");
    const auto* cell = dynamic_cast<const OV::VUX::LabelControl*>(table->findControl(InstTableSubForm::CellId(2)));
    // The number stays and the name goes; the table has renewed its caption without a refresh by
    // the test.
    EXPECT_EQ(cell->getText(), "003 - ");
}

// Cancel is tried before No for the same reason as with the keys: the entry must still be there
// for the second round.
TEST_F(MultiStripTest, TheRightButtonOnAUsedEntryOffersDeleteWhichAsksAboutUnsavedChangesFirst)
{
    InstContainer* bank = OpenBank();
    ASSERT_NE(bank, nullptr);
    InstTableSubForm* table = bank->GetTable();
    ASSERT_NE(table, nullptr);
    engine->GetProgram(BBank::kProgramsPerSlot + 2)->modified = 1;
    EasyPopupMenuControl& menu = table->GetContextMenu();
    // An empty entry offers nothing.
    ASSERT_NO_FATAL_FAILURE(ClickCell(*table, 9, OV::UIA::kButtonDown, OV::UIA::kRightButton));
    EXPECT_FALSE(menu.isAttached());
    // The loop's answer hides the fixture's member of that name, hence the this-> when it is
    // passed on to the message box handler.
    for (const int32_t answer : {int32_t(OV::GP::kButtonCancel), int32_t(OV::GP::kButtonNo)}) {
        SCOPED_TRACE(answer);
        ASSERT_NO_FATAL_FAILURE(ClickCell(*table, 2, OV::UIA::kButtonDown, OV::UIA::kRightButton));
        ASSERT_TRUE(menu.isAttached());
        ASSERT_EQ(menu.entryCount({}), 1);
        // A menu path lists an index for each level, so {0} is the first entry of the top level.
        // The notice below holds a pointer to it, so it must live until the event has been
        // handled.
        const OV::VUX::DETAIL::MenuPath row{0};
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(row));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->label, "  Delete  ");
        asked.clear();
        this->answer = answer;
        OV::VUX::MenuPathNoticeRecord chosen{{}, &row};
        // The choice is sent by hand, so the menu is closed by hand too. Without this the attached
        // check of the second round would pass on the menu left open by the first.
        menu.close();
        EXPECT_TRUE(table->onControlEvent(InstTableSubForm::kContextMenuId, OV::VUX::ControlNotice::kValueChanged, &chosen));
        ASSERT_EQ(asked, std::vector<std::string>{"Save changes to instrument?"});
        EXPECT_EQ(EntryName(2), answer == OV::GP::kButtonCancel ? "Third" : "-");
    }
    EXPECT_EQ(EntryName(0), "First");
}

// The full header's minimise switch, clicked, gives the slot the one-line
// header on the next tick, and that header's switch gives the full one back.
TEST_F(MultiStripTest, TheHeadersOwnSwitchTurnsItIntoTheSmallHeaderAndBack)
{
    engine->NewDefaultInstrument(0);
    engine->GetProgram(0)->name = "Alpha";
    multi->UpdateInstLists();
    multi->Layout();
    multi->RefreshFromEngine();
    InstList* page = multi->GetList(0);
    const char* const looks[] = {"rack-header-minimised", "rack-header-full-again"};
    // The numbers are the forms expected after each click: the first click turns the full header
    // into 148, the second turns that into 160.
    for (const int32_t form : {148, 160}) {
        // Host, header and switch are looked up again in each round, because the tick replaces the
        // header. Pointers from the round before must not be used.
        auto* host = dynamic_cast<InstHeaderBaseSFC*>(page->GetHeader(0));
        ASSERT_NE(host, nullptr);
        InstHeaderBase* header = host->GetModule();
        ASSERT_NE(header, nullptr);
        // Control 18 is the minimise switch in both the full and the small header, so the same
        // steps serve both rounds.
        const OV::VUX::Control* minimise = header->findControl(18);
        ASSERT_NE(minimise, nullptr);
        OV::GP::Point at{(minimise->getRect().left + minimise->getRect().right) / 2,
                         (minimise->getRect().top + minimise->getRect().bottom) / 2};
        header->formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        OV::UIA::MouseButtonRecord press{at.x - origin.x, at.y - origin.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
        // The click is handled inside the header that is to be replaced; the exchange itself waits
        // for this tick.
        manager->OnTimer(nullptr);
        multi->Layout();
        multi->RefreshFromEngine();
        ASSERT_NE(page->GetHeader(0), nullptr);
        EXPECT_EQ(dynamic_cast<const InstHeaderBaseSFC*>(page->GetHeader(0))->getFormId(), form);
        EXPECT_EQ(engine->GetRack()->GetSlot(0)->smallRackUnit, form == 148 ? 1 : 0);
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(664, 120, true));
        // The picture starts as opaque black, so any pixel the rack leaves unpainted is the same
        // in every run.
        canvas.clear(0xFF000000);
        // Only the top 120 rows of the rack are painted, which is the part compared.
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 664, 120}));
        // The header's texts come from the font rasteriser.
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                    looks[form == 148 ? 0 : 1], "tessarorack_tests", 8, 200);
    }
}

} // namespace
} // namespace multi_header_test

namespace multi_header_test {
namespace {

// The edit view's strip over an instrument of three groups in slot 0.
class MultiEditStripTest : public MultiStripTest {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before the engine and the multi are used.
    void SetUp() override
    {
        MultiStripTest::SetUp();
        if (HasFatalFailure()) return;
        // Read before any test changes it, since the setting is shared; TearDown puts it back.
        savedUndoOff = BAppSettings::Get().disableUndo;
        engine->NewDefaultInstrument(0);
        BProgram& program = *engine->GetProgram(0);
        while (program.GetGroupCount() < 3) ASSERT_GE(program.AddGroup(), 0);
        const char* names[] = {"Soft", "Hard", "Pedal"};
        for (int32_t g = 0; g < 3; ++g) program.GetGroup(g)->name = names[g];
        // A second instrument, in slot 5 with empty slots before it, gives the neighbour switches
        // somewhere to go.
        engine->NewDefaultInstrument(5 * BBank::kProgramsPerSlot);
        engine->SetEditedProgram(0);
        // Setting the edited program does not by itself change the view. The notification and the
        // tick bring the multi into the edit view, and only then is the strip in control 2 looked
        // up.
        manager->GetModuleHost().QueueNotification({-1, 0}, nullptr);
        manager->OnTimer(nullptr);
        auto* host = dynamic_cast<OV::VUX::SubFormControl*>(multi->findControl(2));
        ASSERT_NE(host, nullptr);
        edit = dynamic_cast<MultiControlsEditForm*>(host->getSubForm());
        ASSERT_NE(edit, nullptr);
        edit->Refresh();
    }
    void TearDown() override
    {
        BAppSettings::Get().disableUndo = savedUndoOff;
        MultiStripTest::TearDown();
    }
    // The same as Press, but for the edit view's strip; data is handed on with the notice for
    // controls that need more than their id.
    void PressEdit(int32_t id, void* data = nullptr)
    {
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(edit->findControl(id));
        ASSERT_NE(button, nullptr) << id;
        if (button->toggles()) button->setState(button->getState() != 0 ? 0 : 1);
        edit->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, data);
        manager->OnTimer(nullptr);
    }
    // The question mark stands for a missing label, so that a wrong id does not look like an empty
    // text.
    std::string Label(int32_t id) const
    {
        const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(edit->findControl(id));
        return label != nullptr ? label->getText() : std::string("?");
    }
    // Gives the indices of the groups marked for editing, in rising order, so tests can compare
    // the whole list. It reads the instrument in slot 0 whatever program is being edited.
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> on;
        const BProgram& program = *engine->GetProgram(0);
        for (int32_t g = 0; g < program.GetGroupCount(); ++g)
            if (program.GetGroup(g)->selectedForEdit != 0) on.push_back(g);
        return on;
    }

    MultiControlsEditForm* edit = nullptr;
    // Also the value TearDown writes when SetUp stopped before it could read the setting.
    bool savedUndoOff = true;
};

// With three groups the menu has rows 0 to 2 for the groups, row 3 for the separator and rows 4 to
// 16 for the 13 commands, 17 in all.
TEST_F(MultiEditStripTest, TheGroupMenuListsTheGroupsAndPicksOneAndEditAllTakesThemAll)
{
    EXPECT_TRUE(multi->IsEditMode());
    auto* menu = dynamic_cast<ButtonMenuControl2*>(edit->findControl(MultiControlsEditForm::kGroupMenuId));
    ASSERT_NE(menu, nullptr);
    // The groups, a separator and the group commands.
    ASSERT_EQ(menu->getMenu().entryCount({}), 3 + 1 + 13);
    for (int32_t g = 0; g < 3; ++g) {
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu->getMenu().entryAt({g}));
        ASSERT_NE(entry, nullptr);
        // Only the first four characters are compared, so Pedal is checked as Peda and whatever
        // follows the name in the row is left open.
        EXPECT_EQ(entry->label.substr(0, 4), std::string(g == 0 ? "Soft" : g == 1 ? "Hard" : "Peda"));
        // A group's row carries the group's index as its command id.
        EXPECT_EQ(entry->getCommandId(), g);
    }
    const auto* command = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu->getMenu().entryAt({4}));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->label, "Set Edit flag for selected group(s)");
    // The choice is nested: the path is pointed to by the notice, and the notice by the choice
    // record. All three are locals and must outlive the onControlEvent call.
    const OV::VUX::DETAIL::MenuPath pedal{2};
    OV::VUX::MenuPathNoticeRecord notice{{}, &pedal, nullptr};
    ButtonMenuChoiceRecord choice{{OV::VUX::ControlNotice::kValueChanged, &notice}, 0};
    edit->onControlEvent(MultiControlsEditForm::kGroupMenuId, OV::VUX::ControlNotice::kValueChanged, &choice);
    edit->Refresh();
    // Picking a group does two things: it becomes the active group, and it becomes the only one
    // marked for editing.
    EXPECT_EQ(engine->GetProgram(0)->activeGroupIdx, 2);
    EXPECT_EQ(Selected(), std::vector<int32_t>{2});
    EXPECT_EQ(menu->getText(), "Pedal");
    EXPECT_EQ(Label(MultiControlsEditForm::kEditedLabelId), "Group");

    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kEditAllId));
    edit->Refresh();
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Label(MultiControlsEditForm::kEditedLabelId), "All");
    // Groups 1 and 2 are still marked, neither one nor all, so the label says Multiple and the
    // switch goes out.
    engine->GetProgram(0)->GetGroup(0)->selectedForEdit = 0;
    edit->Refresh();
    EXPECT_EQ(Label(MultiControlsEditForm::kEditedLabelId), "Multiple");
    EXPECT_EQ(dynamic_cast<OV::VUX::SwitchControl*>(edit->findControl(MultiControlsEditForm::kEditAllId))->getState(), 0);
    // Off again: only the active group stays.
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kEditAllId));
    // The first press marks all three groups again, since the switch had gone out; the second
    // drops back to the active group, 2.
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kEditAllId));
    EXPECT_EQ(Selected(), std::vector<int32_t>{2});

    // A command chosen under the groups runs on the edited instrument: with
    // no group selected in the list, every edit flag goes.
    const OV::VUX::DETAIL::MenuPath setEditFlags{4};
    // Row 4 is the first row after the separator, the command that sets the edit flags from the
    // list's selection.
    OV::VUX::MenuPathNoticeRecord commandNotice{{}, &setEditFlags, nullptr};
    ButtonMenuChoiceRecord commandChoice{{OV::VUX::ControlNotice::kValueChanged, &commandNotice}, 0};
    edit->onControlEvent(MultiControlsEditForm::kGroupMenuId, OV::VUX::ControlNotice::kValueChanged, &commandChoice);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(engine->GetProgram(0)->activeGroupIdx, 2) << "a command is no group to pick";
}

// The strip has two sets of undo switches, and the setting decides which set is visible. Pressing
// either switch of the off set asks; No leaves everything as it was.
TEST_F(MultiEditStripTest, WhileUndoIsOffItsSwitchesAskToTurnItOnAndYesShowsTheUndoPairs)
{
    BAppSettings::Get().disableUndo = true;
    edit->Refresh();
    EXPECT_TRUE(edit->findControl(MultiControlsEditForm::kUndoOffId)->isVisible());
    EXPECT_FALSE(edit->findControl(MultiControlsEditForm::kUndoId)->isVisible());
    answer = OV::GP::kButtonNo;
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kUndoOffId));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], MultiControlsEditForm::kEnableUndoQuestion);
    EXPECT_TRUE(BAppSettings::Get().disableUndo);
    answer = OV::GP::kButtonYes;
    // This time the redo switch is pressed, which shows that it asks just as the undo switch does.
    // Its question is the second one counted below.
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kRedoOffId));
    EXPECT_FALSE(BAppSettings::Get().disableUndo);
    EXPECT_TRUE(edit->findControl(MultiControlsEditForm::kUndoId)->isVisible());
    EXPECT_FALSE(edit->findControl(MultiControlsEditForm::kUndoOffId)->isVisible());

    // Ctrl+Z is the strip's key too, with undo on as without.
    OV::UIA::KeyRecord key{};
    // The modifier is part of the key code, joined to the letter with a bitwise or.
    key.key = OV::UIA::kKeyCtrl | 'Z';
    EXPECT_TRUE(edit->onEvent(OV::UIA::WindowEvent::kKeyDown, &key, 0));
    EXPECT_EQ(asked.size(), 2u) << "asked only while undo is off";
}

// From slot 0 the next instrument is in slot 5, as the empty slots between are passed over. Next
// from 5 wraps to 0, and previous from 0 wraps to 5.
TEST_F(MultiEditStripTest, NeighbourInstrumentsTakeTheEditorPagesAlongAndEscapeLeavesTheEditView)
{
    engine->GetProgram(0)->editorOpenMap = 1;
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kNextInstrumentId));
    EXPECT_EQ(engine->GetEditedProgram(), 5 * BBank::kProgramsPerSlot);
    // The open editor page was set on the first instrument only, so finding it here means that the
    // step carried it over.
    EXPECT_EQ(engine->GetProgram(5 * BBank::kProgramsPerSlot)->editorOpenMap, 1);
    // Round the rack's end and back.
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kNextInstrumentId));
    EXPECT_EQ(engine->GetEditedProgram(), 0);
    ASSERT_NO_FATAL_FAILURE(PressEdit(MultiControlsEditForm::kPreviousInstrumentId));
    EXPECT_EQ(engine->GetEditedProgram(), 5 * BBank::kProgramsPerSlot);
    OV::UIA::KeyRecord escape{};
    escape.key = OV::UIA::kKeyEsc;
    EXPECT_TRUE(edit->onEvent(OV::UIA::WindowEvent::kKeyDown, &escape, 0));
    // Escape ends the editing, and the view has followed by the time this tick is done; -1 stands
    // for no edited program.
    manager->OnTimer(nullptr);
    EXPECT_EQ(engine->GetEditedProgram(), -1);
    EXPECT_FALSE(multi->IsEditMode());
}

// Tries the quick-load switch twice: first by its notice alone, then with real mouse events, where
// the popup and the switch both have a say in who gets the click.
TEST_F(MultiStripTest, TheMultiScriptSwitchShowsThePanelAndTheQuickLoadSwitchOpensTheMultisList)
{
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kMultiScriptId));
    EXPECT_EQ(engine->GetRack()->showMultiScript, 1);
    EXPECT_TRUE(multi->IsMultiScriptShown());
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kMultiScriptId));
    EXPECT_EQ(engine->GetRack()->showMultiScript, 0);
    EXPECT_FALSE(multi->IsMultiScriptShown());
    QuickLoadViews* views = manager->GetQuickLoadViews();
    ASSERT_NE(views, nullptr);
    ASSERT_NO_FATAL_FAILURE(Press(MultiControlsNonEditForm::kQuickLoadListId));
    EasyPopupMenuControl* list = views->getPopup(QuickLoadViews::kMultisPopup);
    EXPECT_TRUE(list->isAttached()) << "the multis' list is open";
    // Closed again so that the click below starts with no list open.
    list->close();

    // Clicked as a user does: the press opens the list, and a click beside
    // it closes it, as any menu (the switch kept the pointer and opened it again).
    const auto click = [&](OV::GP::Point at) {
        OV::UIA::MouseButtonRecord mouse{};
        mouse.button = OV::UIA::kLeftButton;
        mouse.x = at.x;
        mouse.y = at.y;
        for (const int32_t action : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            mouse.click = action;
            // Sent to the manager and not to the rack, so that the popups, which lie outside the
            // rack, get their turn. The points are therefore window coordinates.
            manager->handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse);
        }
        manager->OnTimer(nullptr);
    };
    const OV::GP::Rect button = strip->findControl(MultiControlsNonEditForm::kQuickLoadListId)->getRect();
    OV::GP::Point centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    strip->formPointToWindow(centre);
    click(centre);
    ASSERT_TRUE(list->isAttached()) << "a click on the switch opens the list";
    // Read while the list is open; the next click goes 40 beyond its lower right corner, clear of
    // the list.
    const OV::GP::Rect shown = list->getRect();
    click({shown.right + 40, shown.bottom + 40});
    EXPECT_FALSE(list->isAttached()) << "a click beside the list closes it";
    list->close();
}

// The slot header's quick-load switch opens the quick-load panel as a popup
// on the instruments' list, and the item double-clicked there replaces what
// the slot held; the popup then closes.
TEST_F(MultiStripTest, TheSlotHeadersQuickLoadSwitchLoadsTheChosenListItemIntoItsSlot)
{
    const BPath other = WriteInstrument("Listed");
    ForgetUserFolders();
    const std::filesystem::path list = folder.path() / "list";
    std::filesystem::create_directories(list);
    // The list folder holds just this link, while the instrument lies one level up, so one row is
    // expected. Loading through the link gives the program named Listed.
    std::filesystem::create_symlink(other.ToFileSystemPath(), list / "Listed.qzi");
    QL::Tree* instruments = QL::getQuickLoadTree(QL::Tree::kInstruments);
    ASSERT_NE(instruments, nullptr);
    instruments->loadFolder(BPath::FromFileSystemPath(list, true));

    engine->NewDefaultInstrument(0);
    engine->GetProgram(0)->name = "Before";
    // With the flag cleared the replacement asks nothing, and the load goes straight through.
    engine->GetProgram(0)->modified = 0;
    multi->UpdateInstLists();
    multi->RefreshFromEngine();
    const auto* host = dynamic_cast<const InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
    ASSERT_NE(host, nullptr);
    InstHeaderBase* header = host->GetModule();
    ASSERT_NE(header, nullptr);
    header->onControlEvent(InstHeaderBase::kQuickLoadListId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    ASSERT_TRUE(manager->IsQuickLoadPopupShown());
    auto* panel = dynamic_cast<QuickLoadModule*>(manager->GetQuickLoadPopup()->getSubForm());
    ASSERT_NE(panel, nullptr);
    // Address 0 is the first program of slot 0, the slot whose header was used, so the chosen item
    // will go there.
    EXPECT_EQ(panel->GetTargetAddress(), 0);
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kInstruments);
    QL::QLFoldersForm* folders = panel->GetFoldersForm();
    ASSERT_NE(folders, nullptr);
    ASSERT_NE(folders->getColumn(0), nullptr);
    ASSERT_EQ(folders->getColumn(0)->getRowCount(), 1);
    EXPECT_EQ(folders->getColumn(0)->getCellText(0, QL::QLFolderListControl::kNameColumn), "Listed.qzi");

    OV::UIA::MouseButtonRecord twice{};
    twice.button = OV::UIA::kLeftButton;
    twice.click = OV::UIA::kDoubleClick;
    // The two zeros after the mouse record address the first row and its first column, where the
    // only item is.
    OV::VUX::ListEventInfo pressed{OV::UIA::WindowEvent::kMouseButton, &twice, 0, 0};
    folders->onControlEvent(QL::QLFoldersForm::kFirstColumnId, OV::VUX::ListNotice::kCellPressed, &pressed);
    // The load is complete when the event returns; no tick is run before this check.
    EXPECT_EQ(Slot0Name(), "Listed");
    EXPECT_FALSE(manager->IsQuickLoadPopupShown());
}

// In a bank's header the switch opens the popup on the banks' list, aimed at
// the bank's own place; a press outside it or Escape closes it.
TEST_F(MultiStripTest, TheQuickLoadPopupOfABankHeaderShowsTheBanksAndClosesOnAPressOutsideOrEscape)
{
    // Opens the panel directly by address and mode, as no bank needs to exist in slot 3 for this.
    // The mode picks the tab: banks here, instruments further down.
    ASSERT_TRUE(QuickLoadModule::ShowForSlot(manager.get(), {10, 10}, 3 * BBank::kProgramsPerSlot,
                                             QuickLoadModule::kBankSlotMode));
    auto* panel = dynamic_cast<QuickLoadModule*>(manager->GetQuickLoadPopup()->getSubForm());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kBanks);
    EXPECT_EQ(panel->GetTargetAddress(), 3 * BBank::kProgramsPerSlot);
    OV::UIA::MouseButtonRecord inside{};
    inside.button = OV::UIA::kLeftButton;
    inside.click = OV::UIA::kButtonDown;
    const OV::GP::Rect area = manager->GetQuickLoadPopup()->getRect();
    inside.x = area.left + 5;
    inside.y = area.top + 5;
    // False means that the press was not used up, so it can go on to the panel, which stays open.
    EXPECT_FALSE(manager->CloseQuickLoadPopupFor(OV::UIA::WindowEvent::kMouseButton, &inside));
    EXPECT_TRUE(manager->IsQuickLoadPopupShown());
    OV::UIA::MouseButtonRecord outside = inside;
    // Only x is moved past the right edge; y still lies within the popup's height, so one
    // coordinate outside is enough to close it.
    outside.x = area.right + 5;
    manager->CloseQuickLoadPopupFor(OV::UIA::WindowEvent::kMouseButton, &outside);
    EXPECT_FALSE(manager->IsQuickLoadPopupShown());

    ASSERT_TRUE(QuickLoadModule::ShowForSlot(manager.get(), {10, 10}, 0, QuickLoadModule::kInstrumentSlotMode));
    // The panel pointer from the first opening is used again: closing hides the panel without
    // destroying it, and the new mode changes its tab.
    EXPECT_EQ(panel->GetCurrentTab(), QL::Tree::kInstruments);
    OV::UIA::KeyRecord escape{};
    escape.key = OV::UIA::kKeyEsc;
    // Escape, unlike the press inside, is used up by closing the popup, so the call returns true.
    EXPECT_TRUE(manager->CloseQuickLoadPopupFor(OV::UIA::WindowEvent::kKeyDown, &escape));
    EXPECT_FALSE(manager->IsQuickLoadPopupShown());
}

} // namespace
} // namespace multi_header_test
