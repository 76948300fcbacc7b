// The database tab's results area over instruments saved by the application
// and brought in by the file search, built from the program's resources: the
// Edit command shows one item's form or the several items' list, the one
// item's edits reach the database only when editing ends with them kept, and
// then only for the fields it showed or the user edited; the edits of
// several items reach their patch files when kept; results dragged onto the
// rack fill consecutive slots and leave pending edits out of the files.

#include "tessaroui/browser/BrowserResultsListStackForm.h"
#include "tessaroui/browser/BrowserSingleSaveForm.h"
#include "tessaroui/browser/DatabaseResultsActions.h"
#include "tessaroui/database/ItemSelectionManager.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/database/tests/SavedPatchesDatabase.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/widgets/BrowserMultisaveList.h"
#include "tessaroui/widgets/BrowserResultsList.h"
#include "tessaroui/widgets/DropFormats.h"
#include "tessaroui/widgets/GroupDropData.h"
#include "tessaroui/widgets/PresetDropData.h"

#include "GoldenPicture.h"
#include "testing/BesideProgram.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace database_edit_pages_test {

using BRWS::BrowserResultsListStackForm;
using BRWS::BrowserSingleSaveForm;
using database_test::AttributeValue;

// The one rectangle the stack is added with, sized to and painted into, so a control's rectangle
// can serve both as a mouse position and as a place in the picture.
constexpr OV::GP::Rect kArea{0, 0, 300, 250};

// Three saved instruments and the results stack over them. items[i] is the database item of
// relative(i), so items[1] is s1 with vendor Zeta; the tests count on these pairs. The stack is
// driven through its own calls and events, without a window.
class DatabaseEditPages : public database_test::SavedPatchesDatabase {
protected:
    void SetUp() override
    {
        // The base comes first, since its folder and database are used below. A fatal failure
        // inside a helper ends only that helper, so the wrapping macro is what stops this SetUp as
        // well.
        SavedPatchesDatabase::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        ASSERT_TRUE(resources.load(1, 1));
        openHere();
        // Each instrument gets its own vendor, so a test can tell which item a form or file
        // belongs to. The author is the same for all three.
        const char* vendors[] = {"Acme", "Zeta", "Nord"};
        for (int i = 0; i < 3; ++i)
            saveInstrument(relative(i), [&](OV::SOUND::SoundInfo& info) {
                info.vendor = vendors[i];
                info.author = "Ann";
            });
        // The search must find exactly the three files just saved. The ids are then looked up by
        // path, so their order in items follows the index and not the order in which the search
        // met the files.
        ASSERT_EQ(searchAll(), 3u);
        for (int i = 0; i < 3; ++i)
            items.push_back(db.findFileItem(folder_.file(relative(i))));
        stack.setResourceManager(&resources);
        outer.addForm(&stack, kArea, true);
        stack.initialize();
        // As the tab's sub-form control sizes its form to the area.
        outer.resizeForm(&stack, kArea.width(), kArea.height());
        // editItems() and form() dereference these pointers without a check, so set-up ends here
        // if one is missing.
        ASSERT_NE(stack.GetResultsList(), nullptr);
        ASSERT_NE(stack.GetMultisaveList(), nullptr);
        ASSERT_NE(stack.GetSingleSaveForm(), nullptr);
    }
    // The stack is a member declared after outer and is destroyed before it. Taking it out here
    // leaves outer without a form that is already gone.
    void TearDown() override
    {
        outer.removeAllForms();
        SavedPatchesDatabase::TearDown();
    }
    static std::string relative(int i) { return "sounds/s" + std::to_string(i) + ".qzi"; }

    // The results list shows these items, all selected, and Edit is chosen.
    void editItems(const std::vector<int32_t>& edited)
    {
        // The number of selected items decides the page: none leaves the first results page, one
        // opens the form, several open the list of names. The ids are copied into a worker the
        // list shares, so the caller's vector may be a temporary.
        BRWS::BrowserResultsList& list = *stack.GetResultsList();
        list.SetResults(std::make_shared<OV::DB::VectorWorker>(edited, false));
        list.SelectAll();
        stack.ShowItemEditor();
    }
    BrowserSingleSaveForm& form() { return *stack.GetSingleSaveForm(); }

    // Clicks into the field, types over its text and leaves it with Enter.
    void typeInto(int32_t id, const std::string& text)
    {
        // The cast fails for a control that is not a text edit. The assertion then leaves only
        // this helper: the test counts as failed, but its next lines still run.
        auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(form().findControl(id));
        ASSERT_NE(edit, nullptr);
        const OV::GP::Rect r = edit->getRect();
        // The point lies just inside the left edge, at half the field's height.
        ASSERT_TRUE(edit->startEditingAt({r.left + 3, (r.top + r.bottom) / 2}));
        // Without selecting everything first, the typed text would join the old one: Moog typed
        // into Zeta has to give Moog alone.
        edit->selectAll();
        // The event takes a non-const pointer, hence the cast. The string outlives the call, which
        // is all the pointer needs.
        edit->handleEvent(OV::UIA::WindowEvent::kTextInput, const_cast<char*>(text.c_str()), 0);
        OV::UIA::KeyRecord enter{OV::UIA::kKeyEnter, -1, 1};
        edit->handleEvent(OV::UIA::WindowEvent::kKeyDown, &enter, 0);
    }
    // A press and release on the tempo's clearing switch, through the results area.
    void clickTempoClear()
    {
        // The press goes to the stack and not straight to the switch, so finding the control under
        // the pointer is tested too. The switch's rectangle is used unchanged as stack
        // coordinates.
        const OV::GP::Rect r = form().findControl(BrowserSingleSaveForm::kTempoClearId)->getRect();
        for (const int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            // Both halves of the click arrive as the same window event at the same point; only the
            // last field tells the press from the release.
            OV::UIA::MouseButtonRecord mouse{(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, OV::UIA::kLeftButton,
                                             click};
            stack.onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    }
    void expectAreaLooksLike(const char* golden)
    {
        // The canvas is cleared before painting so that pixels the stack leaves alone have a fixed
        // value and the comparison gives the same result on each run.
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kArea.width(), kArea.height(), true));
        canvas.clear(0xFF000000);
        stack.paint(canvas, OV::GP::Region(kArea));
        // The path is the test folder's, which differs from run to run.
        if (stack.GetPage() == BrowserResultsListStackForm::kSingleItem) {
            // This has to follow the painting, which would otherwise draw the path over the
            // blanked field. The other pages do not show the form, so nothing is blanked there.
            const OV::GP::Rect path = form().findControl(BrowserSingleSaveForm::kPathId)->getRect();
            canvas.fillRect(path.left, path.top, path.width(), path.height(), 0xFF000000);
        }
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), golden,
                                                    "tessarorack_tests", 8, 40);
    }

    // Members are destroyed in reverse order, so the resources outlive the stack, which was given
    // a pointer to them.
    OV::VUX::ResourceManager resources;
    container_test::PlainContainer outer;
    BrowserResultsListStackForm stack;
    std::vector<int32_t> items;
};

// Walks one stack through no selection, two items, back to the results and then one item, so it
// also shows that a page leaves nothing behind for the next.
TEST_F(DatabaseEditPages, OneItemShowsItsFormAndSeveralTheirNames)
{
    editItems({});
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kFirstResults) << "nothing selected";

    // The middle item is left out on purpose: row 1 has to read s2, which shows that rows follow
    // the selection and not the item's place in the folder.
    editItems({items[0], items[2]});
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kSeveralItems);
    EXPECT_EQ(stack.getCurrentForm()->getResourceId(), BrowserResultsListStackForm::kMultiEditFormId);
    BRWS::BrowserMultisaveList& names = *stack.GetMultisaveList();
    // Fatal, because the next call reads row 1.
    ASSERT_EQ(names.getRowCount(), 2);
    std::string text;
    names.getCellText(1, 0, text);
    EXPECT_EQ(text, "s2");
    names.storeRowSelected(0, true);
    EXPECT_FALSE(names.isRowSelected(0)) << "rows are never selected";
    expectAreaLooksLike("database_edit_several_items");

    // Going back must also empty the list of names and the set of edited items, or a later edit
    // could act on items no longer chosen.
    stack.ShowResultsPage();
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kResults);
    EXPECT_EQ(names.getRowCount(), 0);
    EXPECT_TRUE(stack.GetEditItems().empty());

    // The database keeps the tempo in thousandths: 120500 shows as 120.5. It is stored before the
    // form opens, since the form is expected to show what the database held at that moment.
    db.setItemProperty(items[1], db.lookupPropertyKey("Tempo"), AttributeValue::integer(120500));
    editItems({items[1]});
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kSingleItem);
    EXPECT_EQ(stack.getCurrentForm()->getResourceId(), BrowserResultsListStackForm::kSingleEditFormId);
    EXPECT_EQ(form().FieldText(BrowserSingleSaveForm::kNameId), "s1");
    EXPECT_EQ(form().FieldText(BrowserSingleSaveForm::kVendorId), "Zeta");
    EXPECT_EQ(form().FieldText(BrowserSingleSaveForm::kAuthorId), "Ann");
    EXPECT_EQ(form().FieldText(BrowserSingleSaveForm::kPathId), folder_.file(relative(1)));
    EXPECT_DOUBLE_EQ(form().Tempo(), 120.5);
    for (const int32_t readOnly : {BrowserSingleSaveForm::kNameId, BrowserSingleSaveForm::kPathId})
        EXPECT_FALSE(form().findControl(readOnly)->isEnabled()) << readOnly;
    EXPECT_FALSE(form().IsChanged());
    expectAreaLooksLike("database_edit_one_item");
}

// Each row of the table sets up the same item, opens the form, edits, keeps or drops the edits,
// and then compares the database. The rows share one item, so each must first undo what the one
// before it wrote.
TEST_F(DatabaseEditPages, KeptEditsWriteWhatTheFormShowedOrTheUserEditedAndNothingElse)
{
    const int32_t tempoKey = db.lookupPropertyKey("Tempo");
    const int32_t colourKey = db.lookupPropertyKey(OV::DB::kKeyColor);
    // An empty AttributeValue in tempoAfter means that the item has no tempo at all, which is
    // different from a stored tempo of 0.
    struct Case {
        const char* what;
        bool storedTempo;
        bool editVendor;
        bool clearTempo;
        bool keep;
        const char* vendorAfter;
        AttributeValue tempoAfter;
    };
    const Case cases[] = {
        {"vendor edited", true, true, false, true, "Moog", AttributeValue::integer(120500)},
        {"no tempo stays none", false, true, false, true, "Moog", AttributeValue()},
        {"the switch clears the tempo", false, false, true, true, "Zeta", AttributeValue::integer(0)},
        {"not kept", true, true, true, false, "Zeta", AttributeValue::integer(120500)},
        {"nothing edited", true, false, false, true, "Zeta", AttributeValue::integer(120500)},
    };
    for (const Case& c : cases) {
        const int32_t item = items[1];
        // After the first row the vendor is Moog, so it is set back here. The tempo is removed and
        // then stored again only for rows that want one. All this comes before editItems(), which
        // fills the form.
        db.setItemString(item, OV::DB::kKeyVendor, "Zeta");
        db.setItemString(item, OV::DB::kKeyColor, "Red");
        db.removeKeyFromItem(item, tempoKey);
        if (c.storedTempo)
            db.setItemProperty(item, tempoKey, AttributeValue::integer(120500));
        editItems({item});
        ASSERT_EQ(stack.GetPage(), BrowserResultsListStackForm::kSingleItem) << c.what;
        if (!c.storedTempo) {
            // A missing tempo shows as -0.001, which is -1 in the database's thousandths.
            EXPECT_DOUBLE_EQ(form().Tempo(), -0.001) << c.what;
        }
        if (c.editVendor)
            typeInto(BrowserSingleSaveForm::kVendorId, "Moog");
        if (c.clearTempo) {
            clickTempoClear();
            EXPECT_DOUBLE_EQ(form().Tempo(), 0.0) << c.what;
        }
        // Opening the form alone must not count as a change, or the last row would report one.
        EXPECT_EQ(form().IsChanged(), c.editVendor || c.clearTempo) << c.what;
        EXPECT_EQ(valueOf(item, OV::DB::kKeyVendor), AttributeValue::text("Zeta")) << c.what << ": not yet";
        // Applying comes before leaving the page. Leaving alone writes nothing, which the row that
        // is not kept proves: its vendor stays Zeta although Moog was typed.
        if (c.keep)
            stack.ApplySingleItemEdits();
        stack.ShowResultsPage();
        EXPECT_EQ(valueOf(item, OV::DB::kKeyVendor), AttributeValue::text(c.vendorAfter)) << c.what;
        // A negative id means that the item has no property of this key, and it is turned into the
        // empty value the table uses. In the second row nothing was stored or cleared, so both
        // sides are empty.
        const int32_t tempo = db.getItemPropertyOfKey(item, tempoKey);
        EXPECT_EQ(tempo < 0 ? AttributeValue() : db.getPropertyValue(tempo), c.tempoAfter) << c.what;
        // No check for a negative id is needed to pass here, as each row stores a colour first. A
        // keep that rewrote the whole item from the form's fields would lose it.
        EXPECT_EQ(db.getPropertyValue(db.getItemPropertyOfKey(item, colourKey)), AttributeValue::text("Red"))
            << c.what << ": the colour the form never showed";
        EXPECT_EQ(valueOf(item, OV::DB::kKeyAuthor), AttributeValue::text("Ann")) << c.what;
    }
}

// Keeps what a drag carries instead of handing it to a window.
class RecordingDrags : public OV::UIA::WindowingDragDropDelegate {
public:
    // The delegate is handed over to the toolkit, so it records into a variable of the fixture.
    // That variable must live until the delegate is taken out again.
    explicit RecordingDrags(std::shared_ptr<OV::UIA::DragDropData>& last) : last(last) {}
    // The window, the image and the finishing callback are ignored. The callback is never run, so
    // code under test sees a drag that started and did not report its end.
    void startInternalDrag(std::shared_ptr<OV::UIA::DragDropData> payload, uint32_t, OV::UIA::WindowBase*,
                           OV::UIA::DragDropSupport::DragImageRef, OV::UIA::DragFinishedCallback) override
    {
        last = std::move(payload);
    }
    std::shared_ptr<OV::UIA::DragDropData>& last;
};

// Stands in for the database tab: it keeps the order of mode changes and counts reloads, so a test
// can check that each came the expected number of times.
struct RecordingTab : BRWS::DatabaseEditView {
    void editModeChanged(bool editing) override { modes.push_back(editing); }
    void reloadFromDatabase() override { ++reloads; }
    std::vector<bool> modes;
    int reloads = 0;
};

constexpr int32_t kRackWidth = 664;
constexpr int32_t kRackHeight = 760;

// Adds an engine, a rack and the results actions to the stack of the base fixture. The results
// list reports its selection into selection, which the actions share, so selecting in the list is
// enough to prepare an edit or a drag.
class DatabaseResults : public DatabaseEditPages {
protected:
    void SetUp() override
    {
        DatabaseEditPages::SetUp();
        // The delegate is one for the whole process, so TearDown has to replace it before dragged
        // is destroyed.
        OV::UIA::installDragDropDelegate(std::make_unique<RecordingDrags>(dragged));
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(rackEngine));
        // This setting is shared by the whole process, so it is set here and not assumed, and
        // before the frame is built.
        BAppSettings::Get().ts2PMiniView = false;
        manager = std::make_unique<TessaroFormManager>();
        // The engine and the resources have to be in place before the main frame is built from
        // them.
        manager->SetEngine(rackEngine.get());
        manager->SetFrameResources(&resources);
        ASSERT_TRUE(manager->BuildMainFrame());
        RackContainerForm* rack = manager->GetRackContainer();
        ASSERT_NE(rack, nullptr);
        rack->setSize({kRackWidth, kRackHeight});
        multi = rack->GetMulti();
        ASSERT_NE(multi, nullptr);
        actions = std::make_unique<BRWS::DatabaseResultsActions>(*multi, selection, stack, tab);
        // The list asks this function for its target. It captures the fixture, so TearDown clears
        // it first.
        stack.GetResultsList()->SetSelectionTarget([this] { return &selection; });
    }
    // Undoes SetUp from the users down to what they use: the list lets go of the selection, the
    // actions go before the rack they were built on, and the manager goes before the engine it
    // points to. The base, with the stack, comes last.
    void TearDown() override
    {
        stack.GetResultsList()->SetSelectionTarget({});
        actions.reset();
        manager->removeAllForms();
        manager.reset();
        rackEngine.reset();
        OV::UIA::installDragDropDelegate(nullptr);
        DatabaseEditPages::TearDown();
    }

    // Unlike editItems() this opens no page. The count proves that the list passed its selection
    // on, without which the actions would have nothing to work with.
    void selectResults(const std::vector<int32_t>& selected)
    {
        BRWS::BrowserResultsList& list = *stack.GetResultsList();
        list.SetResults(std::make_shared<OV::DB::VectorWorker>(selected, false));
        list.SelectAll();
        ASSERT_EQ(selection.itemCount, int32_t(selected.size()));
    }
    // Looks at the first program of the slot: slot 2 is program 2 * kProgramsPerSlot. An empty
    // slot gives an empty name, which is what the tests compare with.
    std::string NameIn(int32_t slot) const
    {
        const BProgram* program = rackEngine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string();
    }
    // Whole contents, read in binary so that no byte is translated. A file that cannot be opened
    // gives an empty string and so differs from any real one.
    std::vector<std::string> fileBytes()
    {
        std::vector<std::string> bytes;
        for (int i = 0; i < 3; ++i) {
            std::ifstream in(folder_.file(relative(i)), std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return bytes;
    }
    int32_t vendorProperty(const std::string& name)
    {
        return db.findProperty(db.lookupPropertyKey(OV::DB::kKeyVendor), AttributeValue::text(name));
    }

    std::shared_ptr<OV::UIA::DragDropData> dragged;
    std::unique_ptr<BInstrument> rackEngine;
    std::unique_ptr<TessaroFormManager> manager;
    // Owned by the rack and not by the fixture; it dangles once TearDown has reset the manager.
    Multi* multi = nullptr;
    BRWS::ItemSelectionManager selection;
    RecordingTab tab;
    std::unique_ptr<BRWS::DatabaseResultsActions> actions;
};

TEST_F(DatabaseResults, ThreeResultsDraggedOntoTheRackFillConsecutiveSlotsAndLeaveTheFilesAlone)
{
    // Slot 2 is filled first so that the drop has a header to aim at. The drop must then replace
    // Old with s0 and go on to slots 3 and 4.
    const BPath old = rack_test::WriteNamedInstrument(*rackEngine, folder_.path(), "Old");
    ASSERT_EQ(rackEngine->LoadInstrument(2 * BBank::kProgramsPerSlot, 0, old, 1), 0);
    // The header and its rectangle are read below, so the lists have to know the loaded instrument
    // and be laid out by then.
    multi->UpdateInstLists();
    multi->Layout();
    selectResults(items);
    // This tick is the pending edit. It stays unsaved throughout, and the files, the database and
    // the modified flag are each checked for that.
    selection.setAttributeTicked("Organ", true);
    const std::vector<std::string> before = fileBytes();

    actions->DragItems(items);
    const auto* payload = dynamic_cast<const BrowserListDropData*>(dragged.get());
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->items.size(), 3u);
    // The clipboard format holds only a handle. Registering the payload as a live object gives
    // that handle, through which the drop finds the recorded items.
    OV::UIA::InternalClipBoardFormat internal;
    internal.dragObject = OV::UIA::addLiveDragObject(dragged);
    OV::UIA::Event drag;
    const OV::VUX::Control* header = multi->GetList(0)->GetHeader(2);
    ASSERT_NE(header, nullptr);
    // The header's top is measured within its page, so the page's own top is added: a page at 40
    // with the header at 100 gives 150, ten pixels into the header.
    const OV::GP::Rect page = multi->findControl(Multi::kPageHostIds[0])->getRect();
    drag.x = page.left + 20;
    drag.y = page.top + header->getRect().top + 10;
    drag.offeredEffects = OV::UIA::Event::kDropCopy;
    drag.data = OV::UIA::DETAIL::DirectDataObject::create(internal);
    // A drop follows a drag-over at the same point, as in a real drag, and each must report that
    // it was taken.
    ASSERT_TRUE(multi->onEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    ASSERT_TRUE(multi->onEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(NameIn(2), "s0");
    EXPECT_EQ(NameIn(3), "s1");
    EXPECT_EQ(NameIn(4), "s2");
    // Three items fill three slots and no more.
    EXPECT_EQ(NameIn(5), "");

    EXPECT_EQ(fileBytes(), before) << "a copy drag with pending edits rewrites nothing";
    for (const int32_t item : items)
        EXPECT_FALSE(db.itemHasAttribute(item, "Organ"));
    EXPECT_TRUE(selection.modified);
}

// Presets go one at a time, the first selected; groups all of them in the
// order selected; a selection without a file starts no drag. Another
// program gets the same files.
TEST_F(DatabaseResults, APresetDragCarriesTheFirstPresetAndAGroupDragEveryGroup)
{
    const int32_t url = db.findOrAddPropertyKey(OV::DB::kKeyURL);
    // Makes an item from a location and a type alone. No file is written, so the paths in the
    // drags below can only come from the stored locations.
    const auto item = [&](const std::string& relative, const char* type) {
        const int32_t made = db.findOrCreateItem(db.findOrAddStringProperty(url, folder_.file(relative), true));
        db.addAttributeToItem(made, type);
        return made;
    };
    // Soft is made before Hard and Pads before Keys, while the drags name them the other way
    // round. The payload's order therefore has to come from the request and not from the ids.
    const int32_t soft = item("presets/Soft.qzp", "TessaroPreset");
    const int32_t hard = item("presets/Hard.qzp", "TessaroPreset");
    const int32_t pads = item("groups/Pads.qzg", "TessaroGroup");
    const int32_t keys = item("groups/Keys.qzg", "TessaroGroup");
    // Its location is a web address, not a path on this machine, so there is no file to carry.
    const int32_t nowhere = db.findOrCreateItem(db.findOrAddStringProperty(url, "http://example.org/x.qzg", true));

    actions->SetKind(BRWS::DatabaseResultsActions::kPresets);
    actions->DragItems({hard, soft});
    const auto* preset = dynamic_cast<const PresetDropData*>(dragged.get());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->formatTag, DropFormatId(DropFormat::kPreset));
    EXPECT_EQ(preset->path.ToFileSystemPath(), folder_.path() / "presets" / "Hard.qzp");
    ASSERT_EQ(preset->exportedFiles.size(), 1u);
    EXPECT_EQ(preset->exportedFiles[0].text(), folder_.file("presets/Hard.qzp"));

    actions->SetKind(BRWS::DatabaseResultsActions::kGroups);
    actions->DragItems({keys, pads});
    const auto* groups = dynamic_cast<const GroupDropData*>(dragged.get());
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->formatTag, DropFormatId(DropFormat::kGroup));
    ASSERT_EQ(groups->paths.size(), 2u);
    EXPECT_EQ(groups->paths[0].ToFileSystemPath(), folder_.path() / "groups" / "Keys.qzg");
    EXPECT_EQ(groups->paths[1].ToFileSystemPath(), folder_.path() / "groups" / "Pads.qzg");
    EXPECT_EQ(groups->exportedFiles.size(), 2u);

    // The kind is still groups here. The recorder keeps the last payload, so it is cleared each
    // time; otherwise the group drag above would look like a new one.
    for (const std::vector<int32_t>& none : {std::vector<int32_t>{}, std::vector<int32_t>{nowhere}}) {
        dragged.reset();
        actions->DragItems(none);
        EXPECT_EQ(dragged, nullptr) << none.size();
    }
    actions->SetKind(BRWS::DatabaseResultsActions::kPresets);
    // The second preset has a usable file but is not taken instead of the first.
    actions->DragItems({nowhere, soft});
    EXPECT_EQ(dragged, nullptr) << "the first preset has no file";
}

TEST_F(DatabaseResults, EditsOfSeveralItemsReachTheirFilesOnlyWhenKept)
{
    selectResults({items[0], items[1]});
    actions->EditItems();
    ASSERT_TRUE(actions->IsEditing());
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kSeveralItems);
    EXPECT_EQ(tab.modes, std::vector<bool>{true});
    // Ticks only change the selection's pending state. The vendor is chosen by the id of an
    // existing property, Nord from s2, and is to replace both Acme and Zeta.
    selection.setAttributeTicked("Organ", true);
    selection.setPropertyTicked(vendorProperty("Nord"), true);
    EXPECT_FALSE(db.itemHasAttribute(items[0], "Organ")) << "not before editing ends";

    actions->LeaveEditMode(true);
    EXPECT_FALSE(actions->IsEditing());
    EXPECT_EQ(stack.GetPage(), BrowserResultsListStackForm::kResults);
    EXPECT_EQ(tab.modes, (std::vector<bool>{true, false}));
    EXPECT_EQ(tab.reloads, 1);
    for (const int i : {0, 1}) {
        EXPECT_TRUE(db.itemHasAttribute(items[size_t(i)], "Organ")) << i;
        EXPECT_EQ(valueOf(items[size_t(i)], OV::DB::kKeyVendor), AttributeValue::text("Nord")) << i;
        // Reads the patch file itself, since the database checks above would pass even if only the
        // database had been changed.
        SoundInfoRecord read;
        ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf(relative(i)), read)) << i;
        EXPECT_EQ(read.vendor, "Nord") << i;
        EXPECT_EQ(read.attributes.count("Organ"), 1u) << i;
    }
    EXPECT_EQ(selection.attributeTick("Organ"), BRWS::ItemAttributesMap::kTickAll) << "counted from the database";
    // The message is streamed only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();

    // The same two items are still selected. The snapshot is taken after the first round, so it
    // already holds Organ and Nord, and the dropped Guitar tick must leave it as it is.
    const std::vector<std::string> before = fileBytes();
    actions->EditItems();
    selection.setAttributeTicked("Guitar", true);
    actions->LeaveEditMode(false);
    EXPECT_EQ(fileBytes(), before) << "left without keeping";
    EXPECT_FALSE(db.itemHasAttribute(items[0], "Guitar"));
    EXPECT_EQ(selection.attributeTick("Guitar"), BRWS::ItemAttributesMap::kTickNone) << "the stored state again";
    EXPECT_FALSE(selection.modified);
}

TEST_F(DatabaseResults, OpeningLoadsTheInstrumentsIntoFreeSlotsAndNothingForAnItemWithoutAFile)
{
    // Slots are filled from the first free one in the order asked for, so s2 comes before s0.
    EXPECT_TRUE(actions->OpenResults({items[2], items[0]}));
    EXPECT_EQ(NameIn(0), "s2");
    EXPECT_EQ(NameIn(1), "s0");
    db.removeKeyFromItem(items[1], db.lookupPropertyKey(OV::DB::kKeyURL));
    // The second item still has its file, yet slot 2 stays empty: one item without a file stops
    // the whole request, not just its own part.
    EXPECT_FALSE(actions->OpenResults({items[1], items[2]}));
    EXPECT_EQ(NameIn(2), "") << "nothing loaded";
}

// A location held as a file URL (typed into the item's path, or from an
// older dump) names the file its escapes spell; one on another host names
// none of this machine's files.
TEST_F(DatabaseResults, AFileURLLocationOpensTheFileItsEscapesName)
{
    // The name has a space and a number sign, written %20 and %23 in the URL. Opening the text
    // without decoding it would find no such file.
    const std::filesystem::path file = folder_.file("sounds/my kit #1.qzi");
    std::filesystem::copy_file(folder_.file(relative(1)), file);
    const std::string folder = file.parent_path().string();
    db.setItemString(items[1], OV::DB::kKeyURL, "file://" + folder + "/my%20kit%20%231.qzi");
    EXPECT_TRUE(actions->OpenResults({items[1]}));
    EXPECT_EQ(NameIn(0), "my kit #1") << "an instrument is named after its file";
    // The path is the same and the file exists, so only the host name can be the reason for
    // refusing it.
    db.setItemString(items[1], OV::DB::kKeyURL, "file://elsewhere" + folder + "/my%20kit%20%231.qzi");
    EXPECT_FALSE(actions->OpenResults({items[1]}));
    // Slot 0 is taken by the first load, so a wrongly opened file would have landed here.
    EXPECT_EQ(NameIn(1), "") << "nothing loaded";
}

} // namespace database_edit_pages_test
