// The rack as the program loads it from its resources, driven through the
// toolkit's event path: drops of real files onto its slots, the quick-load
// separator, the list pages' stacking and the edit and minimised views.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/SlotFileIO.h"
#include "formats/patch/SnapshotFiles.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBigSFC.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/Picture.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/WindowEvents.h"
#include "usagedata/UsageTimeTracker.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rack_test {
namespace {

// Height and width that OpenRack gives the rack. The separator test computes its bounds from the
// 760, and the picture tests keep the width but shrink the height to 240.
constexpr int32_t kRackWidth = 664;
constexpr int32_t kRackHeight = 760;
// Headers are stacked with 2 pixels between them, so the tops in a full page run 0, 70, 140 and so
// on. The tests write that step as kHeaderHeight + 2.
constexpr int32_t kHeaderHeight = 68;

// Drives a rack built on an engine without a host. SetUp stops short of building the main frame: a
// test first writes its files and sets the manager's panel flags, then calls OpenRack. Until then
// `rack` and `multi` are null, so Load, OverSlot and ClickOn need an open rack.
class RackTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // An ASSERT inside a helper returns from that helper alone. The wrapper makes SetUp stop
        // as well, so that nothing below runs on a toolkit that failed to start.
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        OV::UIA::installDragDropDelegate(std::make_unique<OV::UIA::WindowingDragDropDelegate>());
        // The handler answers OK without waiting for a user and keeps the text for the test to
        // look at. It captures this fixture, so TearDown has to replace it before the fixture
        // goes.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        ASSERT_TRUE(resources.load(1, 1));
        // A test that ends in the minimised view leaves it stored for the run.
        BAppSettings::Get().ts2PMiniView = false;
        // The manager gets plain pointers to the engine and the resources, which the fixture owns.
        // Both are set here, before OpenRack asks it to build the main frame.
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
    }

    // Runs even when SetUp stopped at a failed assertion, hence the null check on the manager. The
    // order is forms, manager, engine: the manager was given the engine's bare pointer, so the
    // engine must outlive it.
    void TearDown() override
    {
        // The forms go before the manager's host that they were made in.
        if (manager != nullptr) manager->removeAllForms();
        manager.reset();
        engine.reset();
        // An empty handler takes out the lambda that captured this fixture. Left in place, a
        // message box in a later test would write into a destroyed `messages`.
        OV::GP::setMessageBoxHandler({});
        OV::UIA::installDragDropDelegate(nullptr);
        EngineTest::TearDown();
    }

    // The rack as the form manager builds it into the main frame.
    void OpenRack()
    {
        // The result is kept and checked after the container has been fetched, so `rack` holds
        // whatever the manager has even when building reports failure.
        const bool built = manager->BuildMainFrame();
        rack = manager->GetRackContainer();
        ASSERT_TRUE(built);
        ASSERT_NE(rack, nullptr);
        rack->setSize({kRackWidth, kRackHeight});
        multi = rack->GetMulti();
        ASSERT_NE(multi, nullptr);
        // Page 0 and the edit view are checked once here, which lets the tests call through
        // GetList(0) and GetEditView() without checks of their own.
        ASSERT_NE(multi->GetList(0), nullptr);
        ASSERT_NE(multi->GetEditView(), nullptr);
    }

    // A real instrument file, made in a slot of the engine and saved; a
    // loaded instrument is named after its file.
    BPath WriteInstrument(const std::string& name)
    {
        const std::string file = name + ".qzi";
        // Slot 63 is the rack's last one and serves as a workbench. NewDefaultInstrument and
        // GetProgram take a program index, the slot times kProgramsPerSlot, while SaveProgram and
        // ClearSlot take the slot number itself; mixing the two up would address another slot.
        const int32_t scratch = 63;
        engine->NewDefaultInstrument(scratch * BBank::kProgramsPerSlot);
        BProgram* program = engine->GetProgram(scratch * BBank::kProgramsPerSlot);
        EXPECT_NE(program, nullptr);
        // ASSERT macros need a function that returns void, and this one returns a path. The
        // failure is therefore recorded with EXPECT and the null pointer is stepped around by
        // hand.
        if (program != nullptr) program->name = name;
        const BPath path = BPath::FromFileSystemPath(folder.path() / file);
        EXPECT_EQ(engine->SaveProgram(scratch, path, BPath(), 0, 0, -1, 0, 0), 0);
        // Empties the slot again, so that later counts of occupied slots and drops that reach slot
        // 63 do not meet the leftover.
        engine->ClearSlot(scratch);
        return path;
    }

    // The rack open with Alpha in slot 0 and Beta in `betaSlot`, the pages not yet updated.
    void OpenRackWithAlphaAndBeta(int32_t betaSlot)
    {
        const BPath a = WriteInstrument("Alpha");
        const BPath b = WriteInstrument("Beta");
        ASSERT_NO_FATAL_FAILURE(OpenRack());
        ASSERT_EQ(engine->LoadInstrument(0, 0, a, 1), 0);
        ASSERT_EQ(engine->LoadInstrument(betaSlot * BBank::kProgramsPerSlot, 0, b, 1), 0);
    }

    // Loads through the engine, then brings the forms up to date: UpdateInstLists gives the slot
    // its header and Layout places it. OverSlot depends on both, so a test loads a slot before it
    // asks for a point over it.
    void Load(int32_t slot, const BPath& path)
    {
        ASSERT_EQ(engine->LoadInstrument(slot * BBank::kProgramsPerSlot, 0, path, 1), 0);
        multi->UpdateInstLists();
        multi->Layout();
    }

    // An empty slot and an instrument without a name both give the empty string. The tests give
    // their instruments names, so "" stands for an empty slot in them.
    std::string NameIn(int32_t slot) const
    {
        const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string();
    }

    // A drag of the files from another program, over the point of the multi.
    OV::UIA::Event FileDrag(const std::vector<BPath>& files, OV::GP::Point inMulti)
    {
        // The point is in the multi's coordinates because the tests hand the event to the multi
        // directly. The same event object is often used for the drag-over and the drop after it,
        // so what the first wrote into it, such as acceptedEffect, is still there for the second.
        OV::UIA::FileListClipBoardFormat list;
        for (const BPath& file : files) list.files.emplace_back(file.ToFileSystemPath().string());
        OV::UIA::Event drag;
        drag.x = inMulti.x;
        drag.y = inMulti.y;
        drag.offeredEffects = OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove;
        drag.data = OV::UIA::DETAIL::DirectDataObject::create(list);
        return drag;
    }

    // Where slot `index` of page 0 shows, in the multi's coordinates.
    OV::GP::Point OverSlot(int32_t index)
    {
        // A slot has a header only while it is occupied. For an empty one the expectation fails
        // and the point falls back to 10 pixels below the page's top, so the test goes on without
        // following a null pointer.
        const OV::VUX::Control* header = multi->GetList(0)->GetHeader(index);
        EXPECT_NE(header, nullptr);
        // The host's rectangle is in the multi's coordinates and the header's in the page's, so
        // the two tops add up. With slot 5 as the only occupied one its header lies at 0, and the
        // point is 10 pixels under the page's top.
        const OV::GP::Rect page = multi->findControl(Multi::kPageHostIds[0])->getRect();
        return {page.left + 20, page.top + (header != nullptr ? header->getRect().top : 0) + 10};
    }

    // A left click on the control of a panel inside the rack, sent to the rack.
    void ClickOn(OV::VUX::Form& panel, int32_t controlId)
    {
        const OV::VUX::Control* control = panel.findControl(controlId);
        ASSERT_NE(control, nullptr);
        // The point starts in the panel's coordinates, goes to the window's through
        // formPointToWindow, and has the rack's own window origin taken off again. That leaves
        // rack coordinates, which rack->onEvent is given. Four pixels in from the corner keeps it
        // inside the control.
        OV::GP::Point at{control->getRect().left + 4, control->getRect().top + 4};
        panel.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        OV::UIA::MouseButtonRecord press{at.x - origin.x, at.y - origin.y, 0, OV::UIA::kLeftButton,
                                         OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        // The release copies the press, so both halves of the click lie on the same point.
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    }

    BPath WriteSample(const std::string& file)
    {
        const std::filesystem::path path = folder.path() / file;
        sample_signals::WriteWav(path, sample_signals::MakeSignal(4410), 44100);
        return BPath::FromFileSystemPath(path);
    }

    // The view settings the form manager reads and writes stay in here.
    FolderTestEnvironment environment;
    testing_support::TempFolder folder;
    std::vector<std::string> messages;
    std::unique_ptr<BInstrument> engine;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    // Both point into forms that the manager builds; the fixture does not own them. They are set
    // by OpenRack and are not to be used after removeAllForms.
    RackContainerForm* rack = nullptr;
    Multi* multi = nullptr;
};

// Three files over slot 5 fill 5, 6 and 7 in the order they were dragged. The first replaces the
// instrument already there, and slot 8 stays empty because there is no fourth file.
TEST_F(RackTest, DroppedInstrumentFilesFillTheSlotAndTheOnesAfterIt)
{
    const BPath a = WriteInstrument("Alpha");
    const BPath b = WriteInstrument("Beta");
    const BPath c = WriteInstrument("Gamma");
    const BPath old = WriteInstrument("Old");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(5, old));
    // Taken after Load, since the point is worked out from the header that Load creates.
    OV::UIA::Event drag = FileDrag({a, b, c}, OverSlot(5));
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_NE(drag.acceptedEffect, 0u);
    EXPECT_EQ(NameIn(5), "Old") << "a drag over loads nothing";
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(5), "Alpha");
    EXPECT_EQ(NameIn(6), "Beta");
    EXPECT_EQ(NameIn(7), "Gamma");
    EXPECT_EQ(NameIn(8), "");
}

// Two instrument rows of the browser dragged onto slot 5, which holds one:
// they replace it and fill slot 6; a sample row beside them is no part of
// an instrument drop.
TEST_F(RackTest, TwoBrowserInstrumentRowsDroppedOnSlotFiveFillFiveAndSix)
{
    const BPath a = WriteInstrument("Alpha");
    const BPath b = WriteInstrument("Beta");
    const BPath old = WriteInstrument("Old");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(5, old));
    OV::UIA::InternalClipBoardFormat internal;
    // The browser's drag travels as a live object inside the internal clipboard format, not as a
    // file list, so this goes through another path of the drop code than FileDrag does. The sample
    // row stands last, where a wrongly accepted row would show up in slot 7.
    internal.dragObject = OV::UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(
        std::vector<BrowserListDropItem>{{a, 17}, {b, 17}, {WriteSample("tone.wav"), 2}}));
    OV::UIA::Event drag;
    const OV::GP::Point at = OverSlot(5);
    drag.x = at.x;
    drag.y = at.y;
    drag.offeredEffects = OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove;
    drag.data = OV::UIA::DETAIL::DirectDataObject::create(internal);
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_NE(drag.acceptedEffect, 0u);
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(5), "Alpha");
    EXPECT_EQ(NameIn(6), "Beta");
    EXPECT_EQ(NameIn(7), "");
}

// A drop runs out of slots at the end of the rack: from slot 62 the first two files take 62 and
// 63, and the third is dropped from the load, not wrapped round to a lower slot.
TEST_F(RackTest, InstrumentsDroppedNearTheLastSlotStopThere)
{
    const BPath a = WriteInstrument("Alpha");
    const BPath b = WriteInstrument("Beta");
    const BPath c = WriteInstrument("Gamma");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    OV::UIA::Event drag = FileDrag({a, b, c}, {100, 100});
    // The steps of a drop are called one by one, since slot 62 is empty and has no header to point
    // at. ClassifyDrop takes the files in, the target is then set by hand over the one the point
    // {100, 100} would give, and LoadDroppedFiles runs last.
    ASSERT_TRUE(multi->ClassifyDrop(drag, false, false));
    multi->SetDropTargetSlot(62);
    multi->LoadDroppedFiles();
    EXPECT_EQ(NameIn(62), "Alpha");
    EXPECT_EQ(NameIn(63), "Beta");
    // Two occupied slots in the whole rack show that Gamma did not land anywhere else.
    EXPECT_EQ(engine->GetRack()->GetOccupiedSlotCount(), 2);
}

TEST_F(RackTest, AMultiDroppedWithInstrumentsLoadsOnlyTheMulti)
{
    const BPath piano = WriteInstrument("Piano");
    const BPath extra = WriteInstrument("Extra");
    // Piano goes into slot 2 so that its place can be recognised later. The slot number -1 then
    // means the whole rack, both for saving the multi and for clearing it, and the rack must be
    // empty again before the drop.
    ASSERT_EQ(engine->LoadInstrument(2 * BBank::kProgramsPerSlot, 0, piano, 1), 0);
    const BPath set = BPath::FromFileSystemPath(folder.path() / "set.qzm");
    ASSERT_EQ(engine->SaveProgram(-1, set, BPath(), 0, 0, -1, 0, 0), 0);
    engine->ClearSlot(-1);
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    // The multi stands between two instruments, so it has to be found wherever it is in the list.
    // No drag-over comes first here: the drop alone must sort the files out.
    OV::UIA::Event drag = FileDrag({extra, set, extra}, {100, 100});
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(2), "Piano");
    // Slots 0 and 1 would be the first free ones and 3 the one after Piano; Extra in any of them
    // would mean that it was loaded beside the multi.
    for (int32_t slot : {0, 1, 3}) EXPECT_EQ(NameIn(slot), "") << slot;
}

TEST_F(RackTest, AudioFilesMakeOneNewInstrumentOverEmptySpaceAndAreRefusedOnAnOccupiedSlot)
{
    const BPath old = WriteInstrument("Old");
    const BPath one = WriteSample("one.wav");
    const BPath two = WriteSample("two.wav");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, old));

    OV::UIA::Event onSlot = FileDrag({one, two}, OverSlot(0));
    // The refusal must come at the drag-over already and again at the drop, which is sent even
    // though the drag-over was turned down. The old instrument and the count of one show that
    // nothing was made elsewhere either.
    EXPECT_FALSE(multi->onEvent(OV::UIA::DragEvent::kOver, &onSlot, 0));
    EXPECT_FALSE(multi->onEvent(OV::UIA::DragEvent::kDrop, &onSlot, 0));
    EXPECT_EQ(NameIn(0), "Old");
    EXPECT_EQ(engine->GetRack()->GetOccupiedSlotCount(), 1);

    // Below the only header: empty space of the page.
    OV::UIA::Event onSpace = FileDrag({one, two}, {100, OverSlot(0).y + kHeaderHeight + 20});
    // OverSlot lies 10 pixels into the header, so adding 68 and 20 puts the point 98 pixels under
    // the header's top, 30 below its lower edge.
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &onSpace, 0));
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &onSpace, 0));
    const BProgram* made = engine->GetProgram(1 * BBank::kProgramsPerSlot);
    ASSERT_NE(made, nullptr) << "the first free slot of the page";
    // Two files give two zones in one instrument, not two instruments. Slot 1 is the first free
    // one, as slot 0 holds Old.
    EXPECT_EQ(made->GetZoneCount(), 2);
    EXPECT_EQ(engine->GetRack()->GetOccupiedSlotCount(), 2);
}

// Page 2 shown with slots 32 and 33 in use: the page's first free slot is
// 34, where samples dropped on the page's empty space make their
// instrument; with the page full there is none.
TEST_F(RackTest, ThePageShownsFirstFreeSlotFollowsItsUsedSlots)
{
    const BPath old = WriteInstrument("Old");
    const BPath one = WriteSample("one.wav");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    // The page is switched before loading, because FindFreeSlotOnPage answers for the page that is
    // shown. A page has 16 slots, so page 2 covers 32 to 47.
    multi->SetPage(2);
    ASSERT_NO_FATAL_FAILURE(Load(32, old));
    ASSERT_NO_FATAL_FAILURE(Load(33, old));
    EXPECT_EQ(multi->FindFreeSlotOnPage(), 34);

    // GetHeader counts within its page: index 1 on page 2 is slot 33, the lower of the two
    // headers. The drop goes 20 pixels below it.
    const OV::VUX::Control* second = multi->GetList(2)->GetHeader(1);
    ASSERT_NE(second, nullptr);
    const OV::GP::Rect page = multi->findControl(Multi::kPageHostIds[2])->getRect();
    OV::UIA::Event onSpace = FileDrag({one}, {100, page.top + second->getRect().bottom + 20});
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &onSpace, 0));
    EXPECT_NE(engine->GetProgram(34 * BBank::kProgramsPerSlot), nullptr);
    EXPECT_EQ(multi->FindFreeSlotOnPage(), 35);

    // Fills 35 to 47, the rest of page 2. With no slot left the answer is -1 and not 48, which
    // belongs to page 3 and is found once that page is shown.
    for (int32_t slot = 35; slot < 48; ++slot) engine->NewDefaultInstrument(slot * BBank::kProgramsPerSlot);
    EXPECT_EQ(multi->FindFreeSlotOnPage(), -1);
    multi->SetPage(3);
    EXPECT_EQ(multi->FindFreeSlotOnPage(), 48);
}

// A snapshot leads back to the instrument it was taken from. Dropped on a slot that holds Other,
// it brings Piano into that slot.
TEST_F(RackTest, ASnapshotDroppedOnAnotherInstrumentLoadsItsOwnInstrumentFirst)
{
    const BPath piano = WriteInstrument("Piano");
    const BPath other = WriteInstrument("Other");
    ASSERT_EQ(engine->LoadInstrument(10 * BBank::kProgramsPerSlot, 0, piano, 1), 0);
    const BPath snapshot = BPath::FromFileSystemPath(folder.path() / "soft.qzsn");
    ASSERT_EQ(SaveSnapshot(*engine, snapshot, 10 * BBank::kProgramsPerSlot), 0);
    ASSERT_TRUE(snapshot.Exists());
    // Piano must be gone from the rack before the drop, so that the name found in slot 0 can come
    // from its file alone. That file stays in the test's folder until the end.
    engine->ClearSlot(10);
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, other));
    OV::UIA::Event drag = FileDrag({snapshot}, OverSlot(0));
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(0), "Piano");
}

TEST_F(RackTest, ADamagedInstrumentDroppedOnAnOccupiedSlotLeavesTheOldOne)
{
    const BPath old = WriteInstrument("Old");
    const BPath damaged = WriteInstrument("Damaged");
    // Half the file is left: it still exists and has its extension, so the drop accepts it and the
    // failure comes during loading.
    std::filesystem::resize_file(damaged.ToFileSystemPath(), std::filesystem::file_size(damaged.ToFileSystemPath()) / 2);
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(4, old));
    OV::UIA::Event drag = FileDrag({damaged}, OverSlot(4));
    // The drop reports true because it was taken up; whether the load succeeded shows in the slot
    // and in the recorded messages.
    EXPECT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(4), "Old");
    EXPECT_FALSE(messages.empty()) << "the engine says why";
}

// Two states in which a drop over a slot is turned down: the edit view being open, and the slot
// being a bank whose table is open. Slot 0 keeps its instrument in both.
TEST_F(RackTest, ADropIsRefusedInEditModeAndOnABankWithItsTableOpen)
{
    const BPath a = WriteInstrument("Alpha");
    const BPath old = WriteInstrument("Old");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, old));
    multi->SetEditMode(true);
    OV::UIA::Event drag = FileDrag({a}, OverSlot(0));
    EXPECT_FALSE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(0), "Old");
    multi->SetEditMode(false);

    BProgramContainer* container = engine->GetRack()->GetSlot(0);
    // The slot is made a bank with an open table by setting its fields, without loading a bank.
    // Both fields are put back before the name is read and the rack is taken down.
    container->slotKind = BProgramContainer::kKindBank;
    container->tableOpen = 1;
    EXPECT_FALSE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_FALSE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    container->slotKind = BProgramContainer::kKindInstrument;
    container->tableOpen = 0;
    EXPECT_EQ(NameIn(0), "Old");
}

TEST_F(RackTest, DraggingTheSeparatorResizesTheQuickLoadPanelWithinItsBounds)
{
    // The flags are set before the main frame is built, and the master's height enters the upper
    // bound computed below.
    manager->quickloadVisible = 1;
    manager->masterVisible = 1;
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    rack->UpdateLayout();
    auto* separator = static_cast<DraggableSeparator*>(rack->findControl(6));
    const OV::VUX::Control* panel = rack->findControl(5);
    const OV::VUX::Control* master = rack->findControl(3);
    ASSERT_NE(separator, nullptr);
    ASSERT_TRUE(separator->isVisible());
    // The panel may grow until 80 pixels are left between it and the visible master panel.
    const int32_t upper = kRackHeight - master->getRect().height() - 80;

    // Presses on the separator, moves by `dy` and lets go there. The line's rectangle is read
    // afresh on each call, since the drag before has moved it.
    auto drag = [&](int32_t dy) {
        const OV::GP::Rect line = separator->getRect();
        OV::UIA::MouseButtonRecord press{line.left + 5, line.top + 2, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        OV::UIA::MouseMoveRecord move{press.x, press.y + dy, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        OV::UIA::MouseButtonRecord release{move.x, move.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    };
    const int32_t before = panel->getRect().height();
    drag(-50);
    // The panel is fixed to the rack's lower edge and its top follows the line, so moving up by 50
    // adds 50 to the height.
    EXPECT_EQ(panel->getRect().height(), before + 50) << "upward enlarges";
    EXPECT_EQ(panel->getRect().bottom, kRackHeight);
    EXPECT_EQ(separator->getRect().top, panel->getRect().top);
    drag(-2000);
    EXPECT_EQ(panel->getRect().height(), upper);
    drag(2000);
    EXPECT_EQ(panel->getRect().height(), 110);
    EXPECT_EQ(RackContainerForm::RememberedQuickLoadHeight(), 110);
    manager->masterVisible = 0;
    // With the master hidden its height no longer counts: 760 less 80 leaves 680.
    EXPECT_EQ(rack->ClampQuickLoadHeight(5000), kRackHeight - 80);
    EXPECT_EQ(rack->ClampQuickLoadHeight(0), 110);
    // A rack too short for both bounds keeps the panel's least height, never a negative one.
    rack->setSize({kRackWidth, 150});
    // At a height of 150 the upper bound would be 70, below the least height of 110. The lower
    // bound has to win in that case.
    EXPECT_EQ(rack->ClampQuickLoadHeight(300), 110);
}

// A left press on the page away from the selected slot takes its frame and
// the rack's selection away; on the selected header or on the scroll bar it
// stays; with nothing selected a press changes nothing.
TEST_F(RackTest, APressAwayFromTheSelectedSlotClearsTheSelectionUnlessOnTheScrollBar)
{
    ASSERT_NO_FATAL_FAILURE(OpenRackWithAlphaAndBeta(1));
    multi->UpdateInstLists();
    multi->Layout();
    InstList* page = multi->GetList(0);
    ASSERT_NE(page->GetHeader(1), nullptr);
    auto* second = dynamic_cast<InstHeaderBaseSFC*>(page->GetHeader(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetModule(), nullptr);
    BBank& bank = *engine->GetRack();
    // Goes to the page itself, in its own coordinates, so the points need no conversion from the
    // rack.
    const auto press = [&](OV::UIA::Point at) {
        OV::UIA::MouseButtonRecord down{at.x, at.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        page->onEvent(OV::UIA::WindowEvent::kMouseButton, &down, 0);
        OV::UIA::MouseButtonRecord up = down;
        up.click = OV::UIA::kButtonUp;
        page->onEvent(OV::UIA::WindowEvent::kMouseButton, &up, 0);
    };
    // Two headers end at 138, which puts y = 166 into the empty space 28 pixels below them.
    const OV::UIA::Point emptySpace{20, 2 * kHeaderHeight + 30};
    const OV::UIA::Point onBar{page->getView().right + 2, 10};
    // Without a scroll bar the view would reach the page's edge and the point would lie outside;
    // the bar case would then prove nothing.
    ASSERT_LT(onBar.x, page->getSize().width) << "the page shows its scroll bar";

    press(emptySpace);
    EXPECT_EQ(bank.selectedSlot, -1);
    // The selection lives in two places, the frame shown on the header and the bank's
    // selectedSlot. Both are set before each case, and both are checked after it.
    const auto select = [&] {
        second->GetModule()->SetSelectionFrame(true);
        bank.selectedSlot = 1;
    };
    // A press on the first header's background selects that one instead; on
    // the selected header's own background it takes the frame away.
    struct Case {
        const char* where;
        OV::UIA::Point at;
        int32_t selected;
    };
    // The second header starts at 70, so y = 80 is 10 pixels into it. The frame of slot 1 may
    // remain only where the expected selection is still 1, which is the scroll bar's case.
    for (const Case& c : {Case{"empty space", emptySpace, -1}, Case{"the first header", {20, 10}, 0},
                          Case{"the selected header", {20, kHeaderHeight + 12}, -1}, Case{"the scroll bar", onBar, 1}}) {
        select();
        press(c.at);
        EXPECT_EQ(bank.selectedSlot, c.selected) << c.where;
        EXPECT_EQ(second->GetModule()->IsSelectionFrameShown(), c.selected == 1) << c.where;
    }
}

// A double-click into the page's empty space makes a new default instrument
// in the page's first free slot, shown from the next tick; one on a header or
// on the scroll bar makes none.
TEST_F(RackTest, ADoubleClickIntoEmptySpaceMakesANewInstrumentInTheFirstFreeSlot)
{
    ASSERT_NO_FATAL_FAILURE(OpenRackWithAlphaAndBeta(2));
    multi->UpdateInstLists();
    multi->Layout();
    InstList* page = multi->GetList(0);
    ASSERT_NE(page->GetHeader(2), nullptr);
    const auto doubleClick = [&](OV::UIA::Point at) {
        // The order in which a window reports a double-click: a full click first, then the second
        // press as a double-click in place of a button-down, then its release.
        for (const int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp, OV::UIA::kDoubleClick, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord mouse{at.x, at.y, 0, OV::UIA::kLeftButton, click};
            page->onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    };
    const OV::UIA::Point onBar{page->getView().right + 2, 10};
    ASSERT_LT(onBar.x, page->getSize().width) << "the page shows its scroll bar";

    doubleClick({20, 10});
    doubleClick(onBar);
    EXPECT_EQ(engine->GetProgram(BBank::kProgramsPerSlot), nullptr) << "a header or the scroll bar makes nothing";

    // Alpha in slot 0 and Beta in slot 2 leave slot 1 as the first gap, though on screen the two
    // headers stand directly under each other and the click is below both.
    doubleClick({20, 2 * kHeaderHeight + 30});
    EXPECT_EQ(NameIn(1), "New (default)");
    EXPECT_EQ(NameIn(0), "Alpha");
    EXPECT_EQ(NameIn(2), "Beta");
    EXPECT_EQ(engine->GetProgram(3 * BBank::kProgramsPerSlot), nullptr) << "one instrument only";
    // The engine has the instrument at once, but the page has no header for it before the
    // manager's timer has run. Code that reads the header straight after the double-click gets
    // null.
    EXPECT_EQ(page->GetHeader(1), nullptr) << "shown once the notice is served";
    manager->OnTimer(nullptr);
    EXPECT_NE(page->GetHeader(1), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RackTest, PagesStackTheirSlotsInDisplayOrderAndHitTestThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenRackWithAlphaAndBeta(3));
    // displayOrder is indexed by page and slot and holds the slot's position. Swapping the two
    // values puts slot 3 at the top and slot 0 under it.
    engine->GetRack()->displayOrder[0][0] = 3;
    engine->GetRack()->displayOrder[0][3] = 0;
    multi->UpdateInstLists();
    multi->Layout();
    InstList* page = multi->GetList(0);
    ASSERT_NE(page->GetHeader(0), nullptr);
    ASSERT_NE(page->GetHeader(3), nullptr);
    EXPECT_EQ(page->GetHeader(3)->getRect().top, 0);
    EXPECT_EQ(page->GetHeader(0)->getRect().top, kHeaderHeight + 2);
    // Two headers and the one gap between them give 138; no gap follows the last.
    EXPECT_EQ(page->ContentHeight(), 2 * kHeaderHeight + 2);
    // Starts at a value that HitTest does not give here, so that -1 for empty space is seen to be
    // written and not just left over.
    int32_t slot = -2;
    EXPECT_TRUE(page->HitTest({20, kHeaderHeight + 10}, slot));
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(page->HitTest({20, 10}, slot));
    EXPECT_EQ(slot, 3);
    EXPECT_TRUE(page->HitTest({20, 2 * kHeaderHeight + 30}, slot));
    EXPECT_EQ(slot, -1) << "empty space";
    // A point above the page is no hit at all and returns false, unlike empty space, which returns
    // true with slot -1.
    EXPECT_FALSE(page->HitTest({20, -1}, slot));
    // The preferred height of the rack view: the list and its margins.
    EXPECT_EQ(rack->GetPreferredSize(false).height, 2 * kHeaderHeight + 2 + 12);
    EXPECT_EQ(rack->GetPreferredSize(false).width, RackContainerForm::kMinimumWidth);

    // A damaged order (two slots at one position) still shows every slot.
    engine->GetRack()->displayOrder[0][0] = 0;
    engine->GetRack()->displayOrder[0][3] = 0;
    page->Relayout();
    // On equal positions the lower slot number comes first.
    EXPECT_EQ(page->GetHeader(0)->getRect().top, 0);
    EXPECT_EQ(page->GetHeader(3)->getRect().top, kHeaderHeight + 2);

    engine->ClearSlot(3);
    multi->UpdateInstLists();
    EXPECT_EQ(page->GetHeader(3), nullptr) << "an emptied slot loses its header";
    EXPECT_EQ(page->ContentHeight(), kHeaderHeight);
}

TEST_F(RackTest, EditingAnInstrumentLeavesTheMinimisedViewAndReturnsToItWhenClosed)
{
    const BPath a = WriteInstrument("Alpha");
    manager->quickloadVisible = 1;
    manager->keyboardVisible = 1;
    manager->outputsVisible = 1;
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    const ModuleNotification all{-1, 0};
    // Hands the multi the notices directly and lays the rack out, so this test needs no timer
    // tick. The next test takes the way through the tick.
    auto broadcast = [&] {
        multi->OnNotification(all, 0);
        multi->OnNotification(all, 7);
        rack->UpdateLayout();
    };

    rack->SetMinimisedView(true);
    EXPECT_TRUE(multi->IsMinimisedView());
    EXPECT_TRUE(multi->GetList(0)->IsSingleSlot());
    // One header of 68 with its 12 pixels of margin on top of the 270 gives 350.
    EXPECT_EQ(rack->GetPreferredSize(true).height, 270 + kHeaderHeight + 12);

    // Choosing the edited program changes the engine only; the forms follow with the broadcast.
    engine->SetEditedProgram(0);
    broadcast();
    EXPECT_TRUE(multi->IsEditMode());
    EXPECT_FALSE(multi->IsMinimisedView());
    EXPECT_FALSE(multi->GetList(0)->IsSingleSlot());
    EXPECT_FALSE(multi->findControl(Multi::kPageHostIds[0])->isVisible());
    const OV::VUX::Control* editHost = multi->findControl(Multi::kEditViewHostId);
    EXPECT_TRUE(editHost->isVisible());
    EXPECT_EQ(editHost->getRect(), (OV::GP::Rect{8, 34, multi->getSize().width - 8, multi->getSize().height - 8}));
    EXPECT_EQ(dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule()->GetProgramIndex(), 0) << "the header on top";
    // While an instrument is edited the quick-load panel gives way to the keyboard and the outputs.
    EXPECT_FALSE(rack->findControl(5)->isVisible());
    EXPECT_TRUE(rack->findControl(4)->isVisible());
    EXPECT_TRUE(rack->findControl(2)->isVisible());

    engine->SetEditedProgram(-1);
    broadcast();
    EXPECT_FALSE(multi->IsEditMode());
    EXPECT_TRUE(multi->findControl(Multi::kPageHostIds[0])->isVisible());
    EXPECT_TRUE(manager->IsMiniView()) << "the minimised view is asked for again";
    // The three panel flags are untouched since the start. What is visible follows from them
    // together with the view: back in the minimised view the quick-load panel returns and the
    // keyboard and outputs go.
    EXPECT_TRUE(rack->findControl(5)->isVisible());
    EXPECT_FALSE(rack->findControl(4)->isVisible());
    EXPECT_FALSE(rack->findControl(2)->isVisible());
}

TEST_F(RackTest, TheHeadersEditSwitchOpensAndClosesTheEditViewOnTheNextTick)
{
    const BPath a = WriteInstrument("Alpha");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    rack->SetMinimisedView(true);
    auto* slotHeader = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
    ASSERT_NE(slotHeader, nullptr);
    ASSERT_NE(slotHeader->GetModule(), nullptr);
    // Control 1 is the header's edit switch. The click reaches the engine immediately, while the
    // multi changes its view on the manager's next timer call.
    ASSERT_NO_FATAL_FAILURE(ClickOn(*slotHeader->GetModule(), 1));
    EXPECT_EQ(engine->GetEditedProgram(), 0);
    EXPECT_FALSE(multi->IsEditMode()) << "the rack follows on the tick";
    manager->OnTimer(nullptr);
    EXPECT_TRUE(multi->IsEditMode());
    EXPECT_FALSE(multi->IsMinimisedView());
    EXPECT_TRUE(multi->findControl(Multi::kEditViewHostId)->isVisible());

    InstHeaderBig* editHeader = dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule();
    ASSERT_NE(editHeader, nullptr);
    // The edit view's header is brought up to date by hand before its own switch is clicked. That
    // click sets the engine's edited program back to -1.
    editHeader->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(ClickOn(*editHeader, 1));
    EXPECT_EQ(engine->GetEditedProgram(), -1);
    manager->OnTimer(nullptr);
    EXPECT_FALSE(multi->IsEditMode());
    EXPECT_TRUE(multi->IsMinimisedView()) << "back to the minimised view it came from";
    EXPECT_TRUE(manager->IsMiniView());
}

// The panel timers running in the process, by key.
std::vector<std::string> RunningPanelTimers()
{
    std::vector<std::string> panels;
    // rfind with position 0 tests for the prefix. The tracker is shared by the whole process, so a
    // panel left running by another test would turn up here too.
    for (const std::string& name : UsageTimeTracker::instance().runningTimerNames())
        if (name.rfind("Panel:", 0) == 0) panels.push_back(name);
    return panels;
}

// A shown side panel and the edit view each run their usage timer while
// shown, an instrument placed runs its content's, and a closed rack leaves
// none of its panels running.
TEST_F(RackTest, ShownPanelsTheEditViewAndPlacedInstrumentsRunTheirUsageTimers)
{
    const BPath a = WriteInstrument("Alpha");
    manager->masterVisible = 1;
    manager->keyboardVisible = 1;
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    rack->UpdateLayout();
    // The expected lists are in alphabetical order and are compared as a whole, so a panel too
    // many fails as well as one missing.
    EXPECT_EQ(RunningPanelTimers(), (std::vector<std::string>{"Panel:Keyboard", "Panel:Master"}));

    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    const std::vector<std::string> running = UsageTimeTracker::instance().runningTimerNames();
    EXPECT_NE(std::find(running.begin(), running.end(), "Content:0"), running.end()) << "an instrument of no library";

    auto* slotHeader = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
    ASSERT_NE(slotHeader, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickOn(*slotHeader->GetModule(), 1));
    manager->OnTimer(nullptr);
    ASSERT_TRUE(multi->IsEditMode());
    EXPECT_EQ(RunningPanelTimers(), (std::vector<std::string>{"Panel:Edit", "Panel:Keyboard", "Panel:Master"}));
    InstHeaderBig* editHeader = dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule();
    ASSERT_NE(editHeader, nullptr);
    editHeader->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(ClickOn(*editHeader, 1));
    manager->OnTimer(nullptr);
    ASSERT_FALSE(multi->IsEditMode());
    // The total appears once the panel's timer has stopped, which the closing of the edit view
    // brings about.
    EXPECT_EQ(UsageTimeTracker::instance().accumulatedSeconds().count("Panel:Edit"), 1u) << "its period was added";

    manager->masterVisible = 0;
    rack->UpdateLayout();
    EXPECT_EQ(RunningPanelTimers(), std::vector<std::string>{"Panel:Keyboard"});
    // Laid out again unchanged: nothing is opened twice.
    rack->UpdateLayout();
    // TearDown calls removeAllForms again after this, so a second call on a manager without forms
    // has to do no harm.
    manager->removeAllForms();
    EXPECT_EQ(RunningPanelTimers(), std::vector<std::string>{});
}

TEST_F(RackTest, TheEnginesRackFlagsQueueNoticesForTheMultiAndItsSlotsOnTheTick)
{
    const BPath a = WriteInstrument("Alpha");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    ASSERT_NO_FATAL_FAILURE(Load(2, a));
    ModuleHost& host = manager->GetModuleHost();
    // For each flag, whether a notice for the whole rack (id -1) comes ahead of those for the
    // occupied slots. The last entry raises no flag and must queue nothing.
    const struct {
        int32_t flag;
        bool whole;
    } cases[] = {{Multi::kMultiChangedFlag, true}, {Multi::kSlotsChangedFlag, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        // Empties the queue first, so that notices from loading or from the case before are not
        // counted.
        host.TakeNotifications();
        if (c.flag != 0) engine->MarkParameterChanged(-1, c.flag);
        // A marked flag has to be rolled before the multi can see it on its tick. The tick goes to
        // the multi alone, not to the manager's timer, so the notices stay in the queue to be
        // read.
        engine->RollParameterFlags();
        multi->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        std::vector<int32_t> ids;
        for (const ModuleHost::QueuedNotification& queued : host.TakeNotifications()) {
            ids.push_back(queued.entry.id);
            EXPECT_EQ(queued.sender, queued.entry.id == -1 ? nullptr : multi);
        }
        std::vector<int32_t> expected;
        if (c.whole) expected.push_back(-1);
        // The ids are program indices: slots 0 and 2 are in use, and the empty slot 1 between them
        // gets no notice.
        if (c.flag != 0) expected.insert(expected.end(), {0, 2 * BBank::kProgramsPerSlot});
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(RackTest, AnInstrumentViewShowsItsOnlyInstrumentAloneAndAsksForItsHeight)
{
    const BPath a = WriteInstrument("Alpha");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(3, a));
    ASSERT_TRUE(manager->SetViewMode(2));
    InstList* page = multi->GetList(0);
    EXPECT_TRUE(page->IsSingleSlot());
    // The single view picks the occupied slot, 3, not slot 0.
    EXPECT_EQ(engine->GetRack()->singleViewSlot, 3);
    const OV::VUX::Control* header = page->GetHeader(3);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(dynamic_cast<const InstHeaderBaseSFC*>(header)->getFormId(), 148) << "view mode 2 shows the small header";
    EXPECT_EQ(rack->GetPreferredSize(false).height, header->getRect().height()) << "no margins outside the rack view";
    EXPECT_EQ(rack->GetPreferredSize(false).width, 633);
    // The master, keyboard, outputs and quick-load panel belong to the rack view.
    manager->quickloadVisible = 1;
    rack->UpdateLayout();
    EXPECT_FALSE(rack->findControl(5)->isVisible());
    // Back in the rack view the header is another form, so it is fetched from the page again and
    // the pointer from before is left alone.
    ASSERT_TRUE(manager->SetViewMode(1));
    EXPECT_FALSE(page->IsSingleSlot());
    EXPECT_EQ(dynamic_cast<const InstHeaderBaseSFC*>(page->GetHeader(3))->getFormId(), 160);
}

// The full header shows the built-in picture of the instrument's icon in its
// frame; an index outside the set shows the first icon. A script that hides
// the icon hides both in the rack, not in the instrument editor.
TEST_F(RackTest, TheFullHeaderShowsTheInstrumentsIconUnlessItsScriptHidesIt)
{
    const BPath a = WriteInstrument("Alpha");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    auto* slotHeader = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
    ASSERT_NE(slotHeader, nullptr);
    auto* header = dynamic_cast<InstHeaderBig*>(slotHeader->GetModule());
    ASSERT_NE(header, nullptr);
    BProgram* program = engine->GetProgram(0);
    ASSERT_NE(program, nullptr);
    auto* icon = dynamic_cast<OV::VUX::LabelControl*>(header->findControl(InstHeaderBig::kIconId));
    const OV::VUX::Control* frame = header->findControl(InstHeaderBig::kIconFrameId);
    ASSERT_TRUE(icon != nullptr && frame != nullptr);
    const OV::GP::Rect place = icon->getRect();
    // Among the tested values 1, 20 and 27 map to the index plus 671, while 0 and 28 have pictures
    // outside that run. 29 and -3 lie beyond either end and fall back to 670, the picture of icon
    // 0.
    const std::pair<int32_t, uint32_t> cases[] = {{28, 762}, {0, 670}, {1, 672}, {20, 691}, {27, 698}, {29, 670}, {-3, 670}};
    for (const auto& [index, picture] : cases) {
        program->zurIconIdx = index;
        header->RefreshFromEngine();
        EXPECT_EQ(icon->getPictureId(), picture) << index;
        ASSERT_NE(icon->getPicture(), nullptr) << "picture " << picture << " is in the resources";
        // A new picture must not move or resize the control.
        EXPECT_EQ(icon->getRect(), place) << "at its own place";
        EXPECT_TRUE(icon->isVisible() && frame->isVisible());
    }

    program->SetInstrumentIconShown(false);
    header->RefreshFromEngine();
    EXPECT_FALSE(icon->isVisible());
    EXPECT_FALSE(frame->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickOn(*header, InstHeaderBase::kEditSwitchId));
    manager->OnTimer(nullptr);
    ASSERT_TRUE(multi->IsEditMode());
    InstHeaderBig* editHeader = dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule();
    ASSERT_NE(editHeader, nullptr);
    editHeader->RefreshFromEngine();
    EXPECT_TRUE(editHeader->findControl(InstHeaderBig::kIconId)->isVisible()) << "the editor shows it all the same";
    EXPECT_TRUE(editHeader->findControl(InstHeaderBig::kIconFrameId)->isVisible());
}

TEST_F(RackTest, TheRackShowsTheHeaderOfItsOneInstrument)
{
    const BPath a = WriteInstrument("Alpha");
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    // The rack is made short before the instrument is loaded, so that the layout the picture is
    // compared with already fits 240 pixels.
    rack->setSize({kRackWidth, 240});
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    multi->RefreshFromEngine();
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(kRackWidth, 240, true));
    // Opaque black beneath the painting gives pixels that no form covers a fixed value.
    canvas.clear(0xFF000000);
    rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, 240}));
    // The header's texts come from the font rasteriser.
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                "rack-one-slot", "tessarorack_tests", 8, 200);
}

// An instrument file named on another system, its name bytes that are no
// UTF-8: the rack paints it with each such byte as the replacement mark, and
// the instrument keeps the name it was loaded with.
TEST_F(RackTest, AnInstrumentNameWithBytesThatAreNoUtf8ShowsEachAsTheReplacementMark)
{
    // C3 opens a two-byte sequence, but 28 is a plain "(", so C3 gets a mark and the bracket
    // stays. FF occurs nowhere in UTF-8. E2 99 is a three-byte sequence cut short and gives two
    // marks, one for each byte.
    const std::string bytes = "Bad\xC3\x28 \xFF cut\xE2\x99";
    const BPath a = WriteInstrument(bytes);
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    rack->setSize({kRackWidth, 240});
    ASSERT_NO_FATAL_FAILURE(Load(0, a));
    ASSERT_EQ(NameIn(0), bytes);
    auto* slotHeader = dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0));
    ASSERT_NE(slotHeader, nullptr);
    auto* header = dynamic_cast<InstHeaderBig*>(slotHeader->GetModule());
    ASSERT_NE(header, nullptr);
    // Gives the program a name, refreshes the header and returns a copy of the pixels, since the
    // canvas ends with the call. Comparing two such paintings needs no stored picture.
    const auto painted = [&](const std::string& name) {
        engine->GetProgram(0)->name = name;
        header->RefreshFromEngine();
        OV::UIA::Picture canvas;
        EXPECT_TRUE(canvas.setSize(kRackWidth, 240, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, 240}));
        return std::vector<uint32_t>(canvas.pixels(), canvas.pixels() + kRackWidth * 240);
    };
    const std::vector<uint32_t> shown = painted(bytes);
    EXPECT_EQ(NameIn(0), bytes) << "showing the name leaves it as it was";
    const std::string mark = "\xEF\xBF\xBD";
    EXPECT_EQ(shown, painted("Bad" + mark + "( " + mark + " cut" + mark + mark));
    // If the mark itself were drawn as nothing, the comparison above would still hold. This one
    // fails in that case.
    EXPECT_NE(shown, painted("Bad( cut")) << "the marks are drawn, not left out";
}


// Six instruments on page 0 in slots 0 to 5, shown in slot order.
class RackSlotDragTest : public RackTest {
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // A fatal failure in the base SetUp returns only from there, so it is asked for here
        // before the manager is used.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OpenRack());
        for (int32_t slot = 0; slot < 6; ++slot) ASSERT_NO_FATAL_FAILURE(Load(slot, WriteInstrument("Slot" + std::to_string(slot))));
        page = multi->GetList(0);
        ASSERT_EQ(page->GetHeader(5)->getRect().top, 5 * (kHeaderHeight + 2));
    }
    void Button(OV::UIA::Point at, int32_t click)
    {
        OV::UIA::MouseButtonRecord mouse{at.x, at.y, 0, OV::UIA::kLeftButton, click};
        page->onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
    }
    // Sends a drag, the move with the button held, to the page in its own coordinates.
    void MoveTo(OV::UIA::Point at)
    {
        OV::UIA::MouseMoveRecord move{at.x, at.y, 0};
        page->onEvent(OV::UIA::WindowEvent::kMouseDrag, &move, 0);
    }
    void Tick() { page->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); }
    // Ticks until the gap under way has opened or closed; how many it took.
    int32_t TicksUntilSettled()
    {
        int32_t ticks = 0;
        // Runs while a gap has height or a slot is still marked. The limit of 100 ends the loop if
        // the animation never settles, and the count then fails the caller's comparison.
        while ((page->GetGapHeight() > 0 || page->GetMarkedSlot() >= 0) && ticks < 100) {
            Tick();
            ++ticks;
        }
        return ticks;
    }
    // On the background of the header of `slot`, 10 pixels into it.
    OV::UIA::Point OnHeader(int32_t slot) const { return {20, page->GetHeader(slot)->getRect().top + 10}; }
    std::vector<int32_t> Order() const
    {
        // The position of each of the slots 0 to 5, not the slots listed from top to bottom.
        return {std::begin(engine->GetRack()->displayOrder[0]), std::begin(engine->GetRack()->displayOrder[0]) + 6};
    }
    InstList* page = nullptr;
};

// A header pressed and carried more than 4 pixels lifts its slot: its place
// closes one sixth of its height a tick, the line shows where it would land,
// and the release puts it there in the page's order, which the multi keeps;
// a gap opens at the landing place and the header shows there once it is
// as tall as the slot.
TEST_F(RackSlotDragTest, ACarriedHeaderLandsBeforeThePlaceItIsDroppedAt)
{
    struct Case {
        int32_t dropBefore; // the slot whose header the pointer ends on, in its upper half
        std::vector<int32_t> order;
    };
    // Slot 2 (at position 2) before position 5 ends at 4; before position 0 at 0.
    for (const Case& c : {Case{5, {0, 1, 4, 2, 3, 5}}, Case{0, {1, 2, 0, 3, 4, 5}}}) {
        SCOPED_TRACE(c.dropBefore);
        // Both cases begin with slot order and an unmodified multi; otherwise the second would
        // start from the first one's result.
        for (int32_t slot = 0; slot < 6; ++slot) engine->GetRack()->displayOrder[0][slot] = slot;
        engine->SlotStatus().SetMultiModified(false);
        page->Relayout();
        const OV::UIA::Point press = OnHeader(2);
        Button(press, OV::UIA::kButtonDown);
        EXPECT_EQ(page->GetDragState(), InstList::kDragArmed);
        MoveTo({press.x, press.y + 4});
        EXPECT_EQ(page->GetMarkedSlot(), -1) << "4 pixels are not yet a drag";
        MoveTo({press.x, press.y + 5});
        ASSERT_EQ(page->GetDragState(), 2);
        EXPECT_FALSE(page->GetHeader(2)->isVisible());
        EXPECT_EQ(page->GetGapHeight(), kHeaderHeight + 2);
        // Header 3 still lies at 210: at the moment of lifting, the gap of 70 takes exactly the
        // room of the hidden header.
        EXPECT_EQ(page->GetHeader(3)->getRect().top, 3 * (kHeaderHeight + 2)) << "the old place stays open";
        // 70 pixels less 11 a tick: closed on the seventh tick.
        for (int32_t tick = 1; tick <= 6; ++tick) {
            Tick();
            // A sixth of 68 is 11 in whole pixels. Six ticks take 66 of the 70, and the seventh
            // closes the last 4 without going below zero.
            EXPECT_EQ(page->GetGapHeight(), kHeaderHeight + 2 - 11 * tick);
        }
        Tick();
        EXPECT_EQ(page->GetGapHeight(), 0);
        EXPECT_EQ(page->GetHeader(3)->getRect().top, 2 * (kHeaderHeight + 2));
        // Read after the gap has closed, because the headers below slot 2 have moved up by 70.
        // Slot 5 is now at 280, and slot 0 is still at 0.
        const int32_t top = page->GetHeader(c.dropBefore)->getRect().top;
        MoveTo({press.x, top + 10});
        EXPECT_EQ(page->GetInsertionY(), top);
        const OV::VUX::Control* marker = page->findControl(InstList::kInsertionMarkerId);
        ASSERT_NE(marker, nullptr);
        EXPECT_TRUE(marker->isVisible());
        // The line is 3 pixels high and centred on the landing place, so it starts one pixel above
        // it.
        EXPECT_EQ(marker->getRect().top, top - 1);
        EXPECT_EQ(marker->getRect().height(), 3);

        Button({press.x, top + 10}, OV::UIA::kButtonUp);
        // Dropped before slot 5, slot 2 takes position 4 while 3 and 4 move up to 2 and 3. Dropped
        // before slot 0, it takes position 0 while 0 and 1 move down by one.
        EXPECT_EQ(Order(), c.order);
        EXPECT_TRUE(engine->SlotStatus().IsMultiModified());
        EXPECT_EQ(page->GetDragState(), InstList::kDragIdle);
        EXPECT_FALSE(marker->isVisible());
        EXPECT_FALSE(page->GetHeader(2)->isVisible()) << "it shows once its place has opened";
        EXPECT_EQ(TicksUntilSettled(), 7);
        ASSERT_TRUE(page->GetHeader(2)->isVisible());
        EXPECT_EQ(page->GetHeader(2)->getRect().top, c.order[2] * (kHeaderHeight + 2));
    }
}

// What carries nothing: a release within 4 pixels, a page with one header,
// and a release before the lifted slot's old place has closed.
TEST_F(RackSlotDragTest, APressThatIsNoDragOrADropTooSoonLeavesTheOrder)
{
    const std::vector<int32_t> shown = Order();
    engine->SlotStatus().SetMultiModified(false);
    const OV::UIA::Point press = OnHeader(1);
    Button(press, OV::UIA::kButtonDown);
    // Four pixels on both axes at once are still within the limit.
    MoveTo({press.x + 4, press.y + 4});
    Button({press.x + 4, press.y + 4}, OV::UIA::kButtonUp);
    EXPECT_EQ(page->GetDragState(), InstList::kDragIdle);
    EXPECT_EQ(TicksUntilSettled(), 0) << "no animation";

    Button(press, OV::UIA::kButtonDown);
    MoveTo({press.x, press.y + 3 * (kHeaderHeight + 2)});
    // One tick takes the gap from 70 to 59, so the release comes while the old place is still
    // open. The header then returns to it at once, without an animation and without marking the
    // multi as modified.
    Tick();
    Button({press.x, press.y + 3 * (kHeaderHeight + 2)}, OV::UIA::kButtonUp);
    EXPECT_EQ(Order(), shown) << "dropped while its place was still closing";
    EXPECT_TRUE(page->GetHeader(1)->isVisible());
    EXPECT_EQ(page->GetHeader(1)->getRect().top, kHeaderHeight + 2);
    EXPECT_EQ(TicksUntilSettled(), 0);
    EXPECT_FALSE(engine->SlotStatus().IsMultiModified());

    for (int32_t slot = 1; slot < 6; ++slot) engine->ClearSlot(slot);
    multi->UpdateInstLists();
    const OV::UIA::Point only = OnHeader(0);
    Button(only, OV::UIA::kButtonDown);
    // Forty pixels would be a drag if the page had a second header.
    MoveTo({only.x, only.y + 40});
    EXPECT_EQ(page->GetMarkedSlot(), -1) << "one header alone goes nowhere";
    Button({only.x, only.y + 40}, OV::UIA::kButtonUp);
    EXPECT_EQ(Order()[0], 0);
}

} // namespace
} // namespace rack_test
