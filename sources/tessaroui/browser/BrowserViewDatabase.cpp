/*
 * Runs the browser's database tab: a kind from 0 to 3 picks the vocabulary, the search setup and
 * the type buttons that may be on, and the buttons, attribute columns and search text narrow the
 * query whose result fills the list. SetKind empties the set containers and has them reloaded, on
 * the database thread if there is one; finishKindChange then brings back the kind's columns once
 * no reload is pending. Ticks drive the delayed text search. The flag initialised gates most
 * handlers, and Relayout places the panes and applies the info setting. Kind and button states are
 * kept in the registry between sessions.
 */
#include "tessaroui/browser/BrowserViewDatabase.h"

#include "tessaroui/browser/BrowserAttributesForm.h"
#include "tessaroui/browser/BrowserResultsListStackForm.h"
#include "tessaroui/browser/BrowserSaveAttributesForm.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/BrowserResultsList.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "gp/FileURL.h"
#include "gp/Registry.h"
#include "gp/TextConversion.h"
#include "tslibs/attributedb/Database.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace {

// Ties a type button to its kind and to the attribute its filter asks for. Kind 0 has three
// buttons that can be on together; kinds 1, 2 and 3 have one each.
struct TypeButtonSpec {
    int32_t kind;
    const char* typeName;
};
// In the order of kTypeButtonIds: Multi, Bank, Instr, Group, Sample, Preset.
constexpr TypeButtonSpec kTypeButtonSpecs[] = {{0, "TessaroMulti"},      {0, "TessaroBank"}, {0, "TessaroInstrument"},
                                               {3, "TessaroGroup"},      {1, "TypeSample"},  {2, "TessaroPreset"}};
// First number of the stored text; ReadKindState takes nothing from a text with a higher one.
constexpr int32_t kKindStateVersion = 1;
// The exit waits this long for the view's database jobs.
constexpr auto kJobWaitStep = std::chrono::milliseconds(25);
// 400 steps of 25 ms bound the wait to about 10 seconds.
constexpr int32_t kJobWaitSteps = 400;

// A null control or one that is no label is skipped by the cast, so callers pass what findControl
// gave them unchecked.
void showText(OV::VUX::Control* control, const std::string& text)
{
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(control)) label->setText(text);
}

void placeSeparator(OV::VUX::Control* separator, int32_t top)
{
    OV::GP::Rect rect = separator->getRect();
    // The bottom is set while the rect still has its old top, as height() depends on both: a rect
    // from 100 to 105 moved to 200 gets bottom 205, then top 200.
    rect.bottom = top + rect.height();
    rect.top = top;
    separator->setRect(rect);
}

// Every item the database ever had is dead: none is left.
bool databaseHoldsNoFile()
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t rows = db.itemRowCount();
    // Dead items keep their rows, so the two counts are compared: 10 rows with 10 dead ones hold
    // no file, 10 with 9 still hold one. The test for zero or less comes first, which makes the
    // cast to an unsigned type sound.
    return rows <= 0 || static_cast<size_t>(rows) <= db.deadItems().size();
}

// The default covers kind 0; kinds 0, 1 and 3 share the first name and differ only in the second.
BRWS::VocabularySelection selectionOfKind(int32_t kind)
{
    switch (kind) {
    case 1: return {"Sound", {"TypeSample"}};
    case 2: return {"TessaroPreset", {"TessaroPreset"}};
    case 3: return {"Sound", {"TessaroGroup"}};
    default: return {"Sound", {"Instrument"}};
    }
}

} // namespace

BrowserViewDatabase::~BrowserViewDatabase()
{
    // Calls that jobStarted posted to the UI thread hold only a weak pointer to this; from here on
    // their lock yields null and they do nothing.
    self.reset();
    selectionManager.removeListener(this);
    if (callbackRegistered) UnregisterDbBGJobCallback(this);
    // The columns' lists reach the query result and the selection: they go while both stand.
    if (editForm != nullptr) {
        editForm->DetachFromDatabase();
        editForm->RemoveAllColumns();
    }
    if (attributesForm != nullptr) {
        // A negative kind means SetKind has not run, so there is no setup to store. The store
        // comes before Close, while the form still has its columns.
        if (currentKind >= 0) attributesForm->StoreSearchSetup(setupOfKind(currentKind));
        attributesForm->Close();
    }
    // release() has already written the state and cleared the flag if it ran first, so the state
    // is written here only when it did not.
    if (initialised && currentKind >= 0) WriteKindState();
    // A reload still running reaches the containers: bounded, the exit never hangs on it.
    for (int32_t step = 0; *pendingJobs > 0 && step < kJobWaitSteps; ++step)
        std::this_thread::sleep_for(kJobWaitStep);
}

// Any kind outside 1 to 3 maps to setup 0, a negative one too. Callers that store therefore test
// currentKind first, or they would overwrite the setup of kind 0.
int32_t BrowserViewDatabase::setupOfKind(int32_t kind)
{
    switch (kind) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    default: return 0;
    }
}

void BrowserViewDatabase::initialize()
{
    if (isInitialised()) return;
    BrowserViewFilesAndDB::initialize();
    // Returning without this field leaves initialised false, which keeps Activate, Relayout,
    // showBusy and the tick work from touching controls that were never found.
    searchEdit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kSearchEditId));
    // Not built yet: the tab shows the empty background until it is first shown.
    if (searchEdit == nullptr) return;
    searchEdit->addListener(this);
    searchEdit->setText({});
    // One index runs through typeButtons, kTypeButtonIds and kTypeButtonSpecs, so the three must
    // keep the same order. A button missing from the form keeps a null control, which later loops
    // skip.
    for (size_t index = 0; index < typeButtons.size(); ++index) {
        TypeButton& button = typeButtons[index];
        button.control = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTypeButtonIds[index]));
        button.kind = kTypeButtonSpecs[index].kind;
        button.typeName = kTypeButtonSpecs[index].typeName;
        if (button.control == nullptr) continue;
        button.control->addListener(this);
        // Only a starting state: the first Activate replaces it with the stored one.
        button.control->setState(button.kind == 0 ? 1 : 0);
        topRow.push_back(button.control);
    }
    infoToggle = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kInfoToggleId));
    if (infoToggle != nullptr) {
        infoToggle->addListener(this);
        infoToggle->setState(BAppSettings::Get().browserViewDB_InfoVisible ? 1 : 0);
        topRow.push_back(infoToggle);
    }
    // Right-aligned after the row.
    trailingControl = findControl(kDbOptionsId);
    if (trailingControl != nullptr) trailingControl->addListener(this);
    // Comes after topRow and trailingControl are filled, so the layout taken covers the whole row.
    CaptureRowLayout();
    statusLabel = findControl(kStatusLabelId);
    showText(statusLabel, "initializing");
    dbStateLabel = findControl(kDbStateLabelId);
    showText(dbStateLabel, IsDatabaseReady() && IsDatabaseReadOnly() ? "Readonly Database" : "");
    clearButton = findControl(kClearButtonId);
    if (clearButton != nullptr) clearButton->addListener(this);
    // The last element of emptyNote is kept for the switch, the ones before it for the lines of
    // text; placeEmptyNote relies on this when it sets the switch apart.
    for (size_t line = 0; line < kEmptyNoteIds.size(); ++line) emptyNote[line] = findControl(kEmptyNoteIds[line]);
    emptyNote.back() = findControl(kEmptyNoteSwitchId);
    if (emptyNote.back() != nullptr) emptyNote.back()->addListener(this);
    for (OV::VUX::Control* part : emptyNote)
        if (part != nullptr) part->setVisible(false);
    editButton = findControl(kEditButtonId);
    if (editButton != nullptr) editButton->setEnabled(false);
    showCancelButton(false);
    resultsControl = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kResultsId));
    if (resultsControl != nullptr)
        if (auto* stack = dynamic_cast<BRWS::BrowserResultsListStackForm*>(resultsControl->getSubForm()))
            wireResults(*stack);
    attributesControl = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kAttributesId));
    if (attributesControl != nullptr)
        attributesForm = dynamic_cast<BRWS::BrowserAttributesForm*>(attributesControl->getSubForm());
    if (attributesForm != nullptr) {
        attributesForm->SetQueryResult(this);
        attributesForm->SetResultsActions(this);
    }
    wireEditPage();
    DatabaseQueryResult::initialize();
    seenLibraryImports = LibraryDatabaseImportCount();
    initialised = true;
    selectionManager.addListener(this);
}

void BrowserViewDatabase::release()
{
    if (initialised) {
        selectionManager.removeListener(this);
        // The columns and button states are saved before the base class releases the view, since
        // KindStateText reads the buttons.
        if (attributesForm != nullptr && currentKind >= 0) attributesForm->StoreSearchSetup(setupOfKind(currentKind));
        if (currentKind >= 0) WriteKindState();
        DatabaseQueryResult::release();
        // The source is registered by the address of the member, so it has to be taken out by the
        // same address; it may be absent, as applyTypeFilter adds it only when a button is on.
        if (hasQuerySource(&typeFilterQuery)) removeQuerySource(&typeFilterQuery);
        if (resultsList != nullptr) resultsList->SetSelectionTarget({});
        resultsActions.reset();
        resultsList = nullptr;
        initialised = false;
    }
    BrowserViewFilesAndDB::release();
}

void BrowserViewDatabase::Activate()
{
    BrowserViewFilesAndDB::Activate();
    if (!initialised) return;
    // Registered on the first activation and not again; the flag also tells the destructor whether
    // there is something to unregister.
    if (!callbackRegistered) {
        RegisterDbBGJobCallback(this);
        callbackRegistered = true;
    }
    // The stored state is read once, so coming back to the tab later keeps the kind the user has
    // chosen since.
    if (!kindStateLoaded) {
        kindStateLoaded = true;
        ReadKindState();
    }
}

void BrowserViewDatabase::ReadKindState()
{
    OV::GP::Registry key;
    std::string text;
    if (!key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) ||
        !key.readString(kKindStateValue, text)) {
        // With nothing stored the tab starts as kind 0 with its three buttons on.
        for (TypeButton& button : typeButtons)
            if (button.control != nullptr) button.control->setState(button.kind == 0 ? 1 : 0);
        SetKind(0);
        return;
    }
    // The text holds the version, the kind and one flag for each button in the order of
    // kTypeButtonIds. "1 0 1 1 0 0 0 0 " means version 1, kind 0, with Multi and Bank on.
    std::istringstream values(text);
    int32_t version = 0;
    int32_t kind = 0;
    if (!(values >> version) || version > kKindStateVersion || !(values >> kind)) return;
    for (TypeButton& button : typeButtons) {
        int32_t on = 0;
        if (!(values >> on)) return;
        if (button.control != nullptr) button.control->setState(on == 1 ? 1 : 0);
    }
    // The buttons are set first because SetKind corrects them: with kind 2 stored but only Multi
    // on, it turns Multi off, finds none on and turns Preset on. A kind outside 0 to 3 becomes 0.
    SetKind(kind >= 0 && kind <= 3 ? kind : 0);
}

// Writes the format ReadKindState parses. A missing button is written as 0 so the later flags keep
// their places.
std::string BrowserViewDatabase::KindStateText() const
{
    std::string text = std::to_string(kKindStateVersion) + " " + std::to_string(currentKind) + " ";
    for (const TypeButton& button : typeButtons)
        text += std::string(button.control != nullptr && button.control->getState() != 0 ? "1" : "0") + " ";
    return text;
}

void BrowserViewDatabase::WriteKindState() const
{
    OV::GP::Registry key;
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                          OV::GP::Registry::KeyCreate |
                                                          OV::GP::Registry::KeyCurrentUser))
        key.writeString(kKindStateValue, KindStateText());
}

void BrowserViewDatabase::SetKind(int32_t kind)
{
    // Must run before currentKind changes, or the columns of the kind being left would be stored
    // under the new one. The first call has no kind to leave and stores nothing.
    if (attributesForm != nullptr && currentKind >= 0) attributesForm->StoreSearchSetup(setupOfKind(currentKind));
    currentKind = kind;
    // Each kind keeps its own columns: the one left keeps what the user made of it.
    if (resultsList != nullptr) resultsList->SelectLayoutSet(setupOfKind(kind));
    bool anyOn = false;
    for (TypeButton& button : typeButtons) {
        if (button.control == nullptr) continue;
        // Buttons of two kinds are never left on together; those of the chosen kind keep their
        // state, so a stored mix survives.
        if (button.kind != kind) button.control->setState(0);
        anyOn = anyOn || button.control->getState() != 0;
    }
    // A kind chosen without its buttons (a stored state) turns them all on.
    if (!anyOn)
        for (TypeButton& button : typeButtons)
            if (button.control != nullptr && button.kind == kind) button.control->setState(1);
    vocabularySelection = selectionOfKind(kind);
    {
        // The braces end the suspension once the containers are emptied, before applyTypeFilter
        // sets the new filter.
        BRWS::QuerySuspension batch(*this, true);
        // The columns let go of the containers before they are rebuilt elsewhere.
        if (attributesForm != nullptr) attributesForm->RemoveAllColumns();
        getSetContainers().removeClassContainers();
        getSetContainers().removeTreeContainers();
        getSetContainers().notifyListeners();
    }
    applyTypeFilter();
    // The job works on a copy, since another SetKind may replace vocabularySelection while it is
    // queued. The containers go in by pointer, which is why the destructor waits for pendingJobs.
    const BRWS::VocabularySelection selection = vocabularySelection;
    BRWS::SetContainers* containers = &getSetContainers();
    // Without a database thread the reload runs right here and no callback is relied on. The
    // pending flag is set before finishKindChange, which returns at once without it.
    if (DatabaseThread() == nullptr) {
        containers->reloadFromDatabase(selection, false);
        kindChangePending = true;
        finishKindChange();
        return;
    }
    // Counted before posting, so the count cannot read zero while the reload is still queued.
    ++*pendingJobs;
    std::shared_ptr<std::atomic<int32_t>> pending = pendingJobs;
    PostDatabaseJob([containers, selection, pending] {
        containers->reloadFromDatabase(selection, false);
        --*pending;
    });
    kindChangePending = true;
}

void BrowserViewDatabase::jobStarted()
{
    // A job posted off the UI thread shows on it.
    if (OV::UIA::InvokeInGuiThread::instance() != nullptr && !OV::UIA::InvokeInGuiThread::isGuiThread()) {
        // The posted call looks the view up again through the weak pointer, as the view may be
        // destroyed before the UI thread gets to it.
        std::weak_ptr<BrowserViewDatabase*> view = self;
        OV::UIA::InvokeInGuiThread::Invoke(
            [view] {
                if (const std::shared_ptr<BrowserViewDatabase*> shown = view.lock()) (*shown)->jobStarted();
            },
            false);
        return;
    }
    // Overlapping jobs show as one busy period: the count going from 0 to 1 turns it on, 1 to 2
    // changes nothing, and only the return to 0 in jobFinished turns it off.
    if (jobNesting++ == 0) showBusy(true);
}

void BrowserViewDatabase::jobFinished()
{
    // Jobs queued before the view counted them end uncounted.
    if (jobNesting > 0 && --jobNesting == 0) showBusy(false);
    // Also tried after uncounted jobs; finishKindChange itself checks whether there is anything to
    // do.
    finishKindChange();
}

void BrowserViewDatabase::showBusy(bool busy)
{
    if (!initialised) return;
    // Editing keeps the kind buttons and the search off.
    const bool idle = !busy && (resultsActions == nullptr || !resultsActions->IsEditing());
    for (const TypeButton& button : typeButtons)
        if (button.control != nullptr) button.control->setEnabled(idle);
    if (clearButton != nullptr) clearButton->setEnabled(idle);
    // The search field takes keys meanwhile, and the results stay, selected as
    // they were: every query run is a job too.
    if (busy) showText(statusLabel, "loading");
    else showResultCount();
}

void BrowserViewDatabase::finishKindChange()
{
    // After two quick kind changes the count can be 2; a callback that still finds 1 left returns
    // here, so the columns are rebuilt only when the last reload has filled the containers.
    if (!kindChangePending || *pendingJobs > 0 || !initialised) return;
    // Cleared before update, whose query is a job too: its end calls this method again, which must
    // then find nothing to do.
    kindChangePending = false;
    BRWS::QuerySuspension batch(*this, true);
    // SetKind removed the columns, so they come back here, from the setup of the kind and on the
    // reloaded containers.
    if (attributesForm != nullptr) attributesForm->SelectSearchSetup(setupOfKind(currentKind));
    getSetContainers().recomputeColumns();
    update(true);
}

void BrowserViewDatabase::applyTypeFilter()
{
    std::vector<OV::DB::Query> types;
    for (const TypeButton& button : typeButtons)
        if (button.control != nullptr && button.control->getState() != 0)
            types.push_back(OV::DB::Query::hasAttribute(button.typeName));
    if (!types.empty()) {
        // The buttons that are on are joined with OR: Multi and Bank on finds items with either
        // attribute. The member is assigned in place, so a source already registered keeps its
        // address and is not added twice.
        typeFilterQuery = OV::DB::Query(OV::DB::Query::kOr, std::move(types));
        if (!hasQuerySource(&typeFilterQuery)) addQuerySource(&typeFilterQuery);
        getSetContainers().setBaseQuery(OV::DB::Query(OV::DB::Query::kAnd, {typeFilterQuery}));
        getSetContainers().recomputeColumns();
    } else if (hasQuerySource(&typeFilterQuery)) {
        removeQuerySource(&typeFilterQuery);
    }
    update(true);
    // The kind decides whether the preview strip or the edit row shows, so the layout follows a
    // change of filter.
    Relayout();
}

void BrowserViewDatabase::onTypeButton(size_t index)
{
    TypeButton& button = typeButtons[index];
    // The button has already changed when this runs: state 0 means the user just turned it off.
    // Turning Bank off with Multi on narrows the filter; turning off the last one puts it back on
    // and leaves the query alone.
    if (button.control->getState() == 0) {
        bool otherOn = false;
        for (const TypeButton& other : typeButtons)
            otherOn = otherOn || (other.control != nullptr && other.control->getState() != 0);
        // One button always stays on.
        if (otherOn) applyTypeFilter();
        else button.control->setState(1);
        return;
    }
    // A button of another kind switches the whole tab, and SetKind applies the filter itself; one
    // of the same kind just joins the filter.
    if (button.kind != currentKind) SetKind(button.kind);
    else applyTypeFilter();
}

bool BrowserViewDatabase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (BrowserViewFilesAndDB::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged || !initialised) return false;
    for (size_t index = 0; index < typeButtons.size(); ++index)
        if (typeButtons[index].control != nullptr && controlId == kTypeButtonIds[index]) {
            onTypeButton(index);
            return true;
        }
    if (controlId == kClearButtonId) {
        clearSearch();
        return true;
    }
    if (controlId == kDbOptionsId || controlId == kEmptyNoteSwitchId) {
        openDatabaseOptions();
        return true;
    }
    if (controlId == kInfoToggleId) {
        toggleInfo();
        return true;
    }
    // This button has two uses: outside editing it exports the results, while during editing the
    // test fails and the branch below passes it to onEditButton as a cancel.
    if (controlId == kCancelButtonId && (resultsActions == nullptr || !resultsActions->IsEditing())) {
        exportResults();
        return true;
    }
    if (controlId == kEditButtonId || controlId == kCancelButtonId) {
        onEditButton(controlId == kEditButtonId);
        return true;
    }
    return false;
}

void BrowserViewDatabase::openDatabaseOptions()
{
    // The pane is chosen before the command is sent, so it is in place when the command is
    // handled.
    BAppSettings::Get().idxCurOptionPane = kDatabaseOptionPane;
    if (PanelFormServices* forms = GetFormServices()) {
        OV::UIA::CommandRecord command{PanelFormServices::kOptionsCommand};
        forms->Forms().handleEvent(OV::UIA::WindowEvent::kCommand, &command);
    }
}

// True only if both controls exist, so code that has tested it uses separator2 and
// navigatorControl without a null check.
bool BrowserViewDatabase::wantsInfo() const
{
    return BAppSettings::Get().browserViewDB_InfoVisible && navigatorControl != nullptr && separator2 != nullptr;
}

void BrowserViewDatabase::toggleInfo()
{
    BAppSettings& settings = BAppSettings::Get();
    settings.browserViewDB_InfoVisible = !settings.browserViewDB_InfoVisible;
    // Relayout reads the setting and brings the toggle, the navigator and the separator in line
    // with it.
    Relayout();
}

void BrowserViewDatabase::clearSearch()
{
    if (attributesForm != nullptr) {
        attributesForm->ClearAllSelections();
        attributesForm->ScrollToOrigin();
    }
    if (searchEdit != nullptr) searchEdit->setText({});
    // Both copies are emptied with the field: the next tick then sees no change, and a delay still
    // running applies the empty text instead of the old one.
    lastSearchText.clear();
    appliedSearchText.clear();
    setSearchText({});
}

void BrowserViewDatabase::tickSearch()
{
    // The search waits for a pause in typing. A change sets the count to 0 and each unchanged tick
    // adds one; the tick that finds it at kSearchTicks applies the text, then the count goes one
    // past and stays there, so the text is applied once.
    if (searchTicks == kSearchTicks) setSearchText(appliedSearchText);
    const std::string& text = searchEdit->getText();
    if (text != lastSearchText) {
        // The typed text is kept apart from the upper-case one: comparing the field with the
        // latter would see a change on each tick and the search would never start.
        lastSearchText = text;
        appliedSearchText = text;
        try {
            OV::GP::toUpperUTF8(appliedSearchText);
        } catch (const std::exception&) {
            // A text that is not UTF-8 is searched as typed.
        }
        searchTicks = 0;
    } else if (searchTicks <= kSearchTicks) {
        ++searchTicks;
    }
}

bool BrowserViewDatabase::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && initialised) {
        // Only the text search depends on the tab being visible; database requests and library
        // imports are followed while it is hidden too.
        if (isVisible()) tickSearch();
        takeDatabaseRequests();
        followLibraryImports();
        // The navigator's own close switch hides it as the toggle does.
        if (InstrumentNavigator* navigator = GetNavigator(); navigator != nullptr && navigator->IsCloseRequested()) {
            navigator->ClearCloseRequest();
            BAppSettings::Get().browserViewDB_InfoVisible = false;
            Relayout();
        }
    }
    return BrowserViewFilesAndDB::onEvent(event, record, extra);
}

void BrowserViewDatabase::onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>& result)
{
    ++resultGeneration;
    if (resultsList != nullptr) resultsList->SetResults(result);
    // A null result counts as none found.
    shownResults = result != nullptr ? result->size() : 0;
    showResultCount();
}

void BrowserViewDatabase::showResultCount()
{
    showText(statusLabel, shownResults > 0 ? std::to_string(shownResults) + " results" : std::string());
    updateEmptyNote();
}

void BrowserViewDatabase::updateEmptyNote()
{
    const bool editing = resultsActions != nullptr && resultsActions->IsEditing();
    // No results is not enough, as a filter may simply match nothing: the note also needs an idle,
    // ready database without files. The database is asked last, after IsDatabaseReady has held.
    const bool shown = initialised && shownResults == 0 && jobNesting == 0 && !editing && IsDatabaseReady() &&
                       databaseHoldsNoFile();
    for (OV::VUX::Control* part : emptyNote)
        if (part != nullptr && part->isVisible() != shown) {
            part->setVisible(shown);
            part->setEnabled(shown);
        }
}

void BrowserViewDatabase::placeEmptyNote(int32_t resultsTop)
{
    // Below the results' header, in the order of the resource.
    int32_t top = resultsTop + 24;
    // Parts are stacked by their own heights and missing ones take no space. With resultsTop 200
    // the first sits at 224; if it is 16 high the next goes to 240, and the switch gets 6 more
    // above it.
    for (OV::VUX::Control* part : emptyNote) {
        if (part == nullptr) continue;
        const OV::GP::Rect rect = part->getRect();
        if (part == emptyNote.back()) top += 6;
        const OV::GP::Rect placed{paneAreaLeft + 6, top, paneAreaLeft + 6 + rect.width(), top + rect.height()};
        if (placed != rect) part->setRect(placed);
        top += rect.height();
    }
}

// Gives the item's absolute local path, or an empty string if the item is negative, has no text
// location or points elsewhere. "/a/b.wav" passes, "a/b.wav" does not.
std::string BrowserViewDatabase::ItemPath(int32_t item)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t key = db.findPropertyKey(OV::DB::kKeyURL);
    if (key < 0 || item < 0) return {};
    const OV::DB::AttributeValue url = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
    if (url.kind != OV::DB::AttributeValue::kText) return {};
    // The search stores path texts; a location given as a file URL (typed into
    // the item's path, or from an older dump) is read with its escapes decoded,
    // and one on another host is none of this machine's files.
    std::string path = url.string;
    if (std::string named; OV::GP::fileURLToPath(url.string, named)) {
        if (named.rfind("//", 0) == 0) return {};
        path = std::move(named);
    }
    // Only a local file: anything else is not opened.
    return !path.empty() && path.front() == '/' && path.find("://") == std::string::npos ? path : std::string();
}

void BrowserViewDatabase::LoadItems(const std::vector<int32_t>& items)
{
    if (resultsActions != nullptr) resultsActions->LoadItems(items);
}

// Without results actions nothing is saved and the answer is false.
bool BrowserViewDatabase::SaveItems(const std::vector<int32_t>& items)
{
    return resultsActions != nullptr && resultsActions->SaveItems(items);
}

bool BrowserViewDatabase::BeginAttributeAssignment()
{
    return resultsActions != nullptr && resultsActions->BeginAttributeAssignment();
}

void BrowserViewDatabase::AssignToSelectedItems(const std::string& attribute, int32_t propertyValue)
{
    if (resultsActions != nullptr) resultsActions->AssignToSelectedItems(attribute, propertyValue);
}

void BrowserViewDatabase::DragItems(const std::vector<int32_t>& items)
{
    if (resultsActions == nullptr) return;
    // The actions get the current kind before the drag starts.
    resultsActions->SetKind(currentKind);
    resultsActions->DragItems(items);
}

void BrowserViewDatabase::ComputePaneArea()
{
    const OV::VUX::Control* first = typeButtons[0].control;
    paneAreaLeft = 8;
    // The panes start 3 below the type buttons, or at paneTop if the first button is missing.
    paneAreaTop = first != nullptr ? first->getRect().bottom + 3 : paneTop;
    paneAreaRight = getSize().width - 5;
    paneAreaBottom = getSize().height - bottomMargin;
}

void BrowserViewDatabase::OnSeparator1Dragged(int32_t delta)
{
    if (separator1 == nullptr) return;
    const int32_t height = separator1->getRect().height();
    // Relayout then keeps 128 between the separators, so this one can push the other down. With
    // both 5 high, the second at 400 and the area ending at 600, the limit is 331, and Relayout
    // moves the second to 331 + 5 + 128 = 464.
    const int32_t lowest = wantsInfo() ? separator2->getRect().top - 64 - height : paneAreaBottom - height - 128;
    placeSeparator(separator1, std::max(paneAreaTop + 64, std::min(separator1->getRect().top + delta, lowest)));
    Relayout();
}

void BrowserViewDatabase::OnSeparator2Dragged(int32_t delta)
{
    if (!wantsInfo() || separator1 == nullptr) return;
    const int32_t height = separator2->getRect().height();
    const int32_t highest = separator1->getRect().bottom + 128;
    // Leaves 64 for the navigator below. The outer max wins when the two limits cross, so the
    // distance to the first separator is kept.
    placeSeparator(separator2, std::max(highest, std::min(separator2->getRect().top + delta, paneAreaBottom - 64 - height)));
    Relayout();
}

void BrowserViewDatabase::Relayout()
{
    const int32_t width = paneAreaRight - paneAreaLeft;
    if (!initialised || width <= 0 || !HasLayoutSize()) return;
    const bool info = wantsInfo();
    if (infoToggle != nullptr) infoToggle->setState(BAppSettings::Get().browserViewDB_InfoVisible ? 1 : 0);
    if (navigatorControl != nullptr && navigatorControl->isVisible() != info) navigatorControl->setVisible(info);
    if (separator2 != nullptr && separator2->isVisible() != info) separator2->setVisible(info);
    const int32_t sepHeight = separator1 != nullptr ? separator1->getRect().height() : 5;
    const int32_t infoHeight = info ? separator2->getRect().height() + 64 : 0;
    int32_t sepTop = separator1 != nullptr ? separator1->getRect().top : (paneAreaTop + paneAreaBottom) / 2;
    // Keeps 64 for the attributes above and 128 for search and results below, plus the navigator's
    // share. For an area from 30 to 600, a separator 5 high and no navigator, the top stays within
    // 94 to 467. In a view too small for both, the upper limit wins.
    sepTop = std::max(paneAreaTop + 64, std::min(sepTop, paneAreaBottom - sepHeight - 128 - infoHeight));
    if (separator1 != nullptr) separator1->setRect({paneAreaLeft - 2, sepTop, paneAreaRight + 2, sepTop + sepHeight});
    if (upperBackground != nullptr) upperBackground->setRect({paneAreaLeft - 2, paneAreaTop, paneAreaRight + 2, sepTop});
    // The attributes and the edit page get the same rectangle, one taking the other's place.
    for (OV::VUX::SubFormControl* area : {attributesControl, editPageControl})
        if (area != nullptr) area->setRect({paneAreaLeft, paneAreaTop + 2, paneAreaRight, sepTop - 2});
    int32_t y = sepTop + sepHeight;
    if (searchEdit != nullptr) {
        const int32_t height = searchEdit->getRect().height();
        searchEdit->setRect({paneAreaLeft - 2, y, paneAreaRight + 2, y + height});
        if (clearButton != nullptr) {
            const int32_t side = clearButton->getRect().height();
            // The clear button and, 4 to its left, the status label lie over the right end of the
            // search field, so both follow its top.
            clearButton->setRect({paneAreaRight + 2 - 18, y + 4, paneAreaRight + 2 - 18 + side, y + 4 + side});
        }
        if (statusLabel != nullptr) {
            const OV::GP::Rect rect = statusLabel->getRect();
            const int32_t right = paneAreaRight + 2 - 18 - 4;
            statusLabel->setRect({right - rect.width(), y + 2, right, y + 2 + rect.height()});
        }
        y += height + 3;
    }
    int32_t resultsBottom = paneAreaBottom;
    if (info) {
        const int32_t height = separator2->getRect().height();
        const int32_t top = std::max(sepTop + sepHeight + 128,
                                     std::min(separator2->getRect().top, paneAreaBottom - 64 - height));
        separator2->setRect({paneAreaLeft - 2, top, paneAreaRight + 2, top + height});
        // The max keeps the rectangle from turning upside down when the separator has been pushed
        // past the bottom of the area.
        navigatorControl->setRect({paneAreaLeft - 2, top + height, paneAreaRight + 2, std::max(top + height, paneAreaBottom)});
        resultsBottom = top;
    }
    if (middleBackground != nullptr) middleBackground->setRect({paneAreaLeft - 2, y - 2, paneAreaRight + 2, resultsBottom});
    if (resultsControl != nullptr) resultsControl->setRect({paneAreaLeft, y, paneAreaRight, resultsBottom - 2});
    placeEmptyNote(y);
    PlaceBottomRow();
    // Only kind 1 shows the preview strip; the other kinds show the database state and edit button
    // in the same band.
    const bool samples = currentKind == 1;
    if (previewControl != nullptr) {
        previewControl->setVisible(samples);
        previewControl->setEnabled(samples);
    }
    if (dbStateLabel != nullptr) dbStateLabel->setVisible(!samples);
    if (editButton != nullptr) editButton->setVisible(!samples);
}

// The preview strip and the edit row share the band below the panes: it
// follows the view's height, or the row would sit under the info bar.
void BrowserViewDatabase::PlaceBottomRow()
{
    if (previewControl == nullptr) return;
    // The shift is measured from where the strip stands now, so repeated calls do not add up: with
    // the area ending at 500 and the strip at 480 it is 21, and the next call finds 501 and
    // returns. The other controls move by the same amount and keep their places relative to the
    // strip.
    const int32_t shift = paneAreaBottom + 1 - previewControl->getRect().top;
    if (shift == 0) return;
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(previewControl), editButton,
                                      findControl(kCancelButtonId), dbStateLabel}) {
        if (control == nullptr) continue;
        OV::GP::Rect rect = control->getRect();
        rect.top += shift;
        rect.bottom += shift;
        control->setRect(rect);
    }
}
