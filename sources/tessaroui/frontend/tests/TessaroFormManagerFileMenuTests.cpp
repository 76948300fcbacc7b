// The file menu's entries and the help menu's documents in the main window's
// menu bar, each chosen as the window would (the menu opened, its item's
// command sent) on a real engine with instruments on disk: what each entry
// does to the rack and the files, the recent files' order, the questions
// asked before the multi is erased, and the documents opened by the desktop.

#include "engine/control/BAuthoringLink.h"
#include "engine/control/DeveloperServices.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/RecentFiles.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "memory/SampleMemory.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "formats/files/UserFolders.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "uia/Application.h"
#include "uia/Menu.h"
#include "uia/NestedLoop.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"
#include "RecordingOpener.h"
// The link's services run under a table of this test program's own, removed at its end.
#include "scrivo-common/ipc/tests/LinkTestSupport.h"
#include "testing/AuthoringToolProcess.h"
#include "testing/EnvironmentScope.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaro_file_menu_test {

namespace E = OV::UIA::WindowEvent;
namespace fs = std::filesystem;

// The least a module needs to carry the menu: it supplies the host and the resource manager the
// commands work through, and claims no control event.
class MenuPanel : public Module {
public:
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
};

class FileMenuFromTheBar : public PatchFileTest {
protected:
    // Everything the bar refers to is wired before it is built: the host goes into the module
    // before the module goes into the form manager, and the documentation folder is named first
    // because the help menu lists its documents while the bar is being built. The folder named
    // here does not exist, so no documents of the machine get in.
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        ClearRecentFiles();
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
        folder_.write("low.wav", Pcm16WavBytes(2205, 1, 44100, [](int i, int) { return 6000.0 * std::sin(i * 0.02); }));
        WriteOneZoneInstrument("one.qzi", "tone.wav", "One");
        WriteOneZoneInstrument("two.qzi", "low.wav", "Two");
        module_.SetHost(&forms_.GetModuleHost());
        forms_.SetEngine(engine_.get());
        forms_.SetDocumentModule(&module_);
        forms_.SetDocumentationFolder(PathOf("no such folder"));
        bar_.createMenuBar();
        ASSERT_EQ(forms_.BuildMenuBar(bar_), 3);

        // The driver in use is kept only when the variable is set. TearDown tells the two cases
        // apart by the optional: it puts the old value back or removes the variable, rather than
        // leaving it set to an empty text.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
        ASSERT_TRUE(resources_.load(1, 1));
        module_.setResourceManager(&resources_);
        // Stands in for the window's own loop when a dialog waits for its end. The answer is given
        // once, before the first pass, so a dialog it closes ends the loop at once; otherwise
        // passes run without waiting until the condition holds.
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition& done) {
            if (CustomFileDialog* dialog = CustomFileDialog::Showing())
                if (answerDialog_) answerDialog_(*dialog);
            while (!done()) application_.runPass(std::chrono::milliseconds(0));
        });
        // Tests that install no message box handler of their own get OK for each question unless
        // they change this.
        answer_ = OV::GP::kButtonOK;
    }
    // The dialogs and the loop runner are global and hold references to this test or its locals,
    // so they go first. The manager and the module then let go of the bar, the engine and the host
    // before the base takes the engine down.
    void TearDown() override
    {
        FileMenu::SetDialogs({});
        OV::UIA::setNestedLoopRunner({});
        module_.setResourceManager(nullptr);
        application_.close();
        if (savedDriver_)
            setenv("SDL_VIDEODRIVER", savedDriver_->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        OV::UIA::destroyMenu(bar_.handle());
        forms_.SetDocumentModule(nullptr);
        forms_.SetEngine(nullptr);
        module_.SetHost(nullptr);
        ClearRecentFiles();
        PatchFileTest::TearDown();
        ASSERT_EQ(InitSampleMemory(), 0);
    }

    // Sends the opening event before the handle is handed out, because the manager fills the menu
    // while it handles that event. Items read before an opening describe the previous contents.
    OV::UIA::HMenu Opened(int32_t position)
    {
        OV::UIA::HMenu menu(bar_.item(position)->subMenu);
        OV::UIA::MenuRecord opening{-1, &menu};
        EXPECT_TRUE(forms_.handleEvent(E::kMenuOpening, &opening));
        return menu;
    }
    // The texts of a menu's items ("-" a separator, "name >" a submenu).
    static std::vector<std::string> Texts(const OV::UIA::HMenu& menu)
    {
        // Shortcuts are part of an item's text, behind a tab, so the expected texts carry them as
        // in "Load...\tCtrl+O". A submenu that the manager replaced by a greyed plain item loses
        // its " >" here, which is how the tests notice the change.
        std::vector<std::string> texts;
        for (int32_t i = 0; i < menu.itemCount(); ++i) {
            const OV::UIA::MenuItem item = *menu.item(i);
            texts.push_back(item.kind == OV::UIA::MenuItem::Kind::kSeparator ? std::string("-")
                            : item.kind == OV::UIA::MenuItem::Kind::kSubMenu ? item.text + " >"
                                                                             : item.text);
        }
        return texts;
    }
    // The item along the texts, from File or Help freshly opened.
    std::optional<OV::UIA::MenuItem> Find(int32_t barPosition, const std::vector<std::string>& path)
    {
        // Walks down one menu for each text and returns nothing as soon as a text is missing.
        // {"Save as", "Instrument #4 - two..."} first finds the submenu, moves into it, then looks
        // for the second text there.
        OV::UIA::HMenu menu = Opened(barPosition);
        std::optional<OV::UIA::MenuItem> found;
        for (const std::string& text : path) {
            // Cleared at each level, since the search below stops while an item is held: the match
            // of the level above would otherwise pass for this one.
            found.reset();
            for (int32_t i = 0; i < menu.itemCount() && !found; ++i)
                if (menu.item(i)->text == text) found = menu.item(i);
            if (!found) return std::nullopt;
            if (found->kind == OV::UIA::MenuItem::Kind::kSubMenu) menu = OV::UIA::HMenu(found->subMenu);
        }
        return found;
    }
    // Chooses the item as the window does; false when it is not there or greyed.
    bool Choose(const std::vector<std::string>& path, int32_t barPosition = 0)
    {
        // A submenu or a separator is refused as well as a greyed item, because neither sends a
        // command. A true result says only that the command was handled; what it did has to be
        // checked on the rack, the messages or the files.
        const std::optional<OV::UIA::MenuItem> item = Find(barPosition, path);
        if (!item || !item->isEnabled() || item->kind != OV::UIA::MenuItem::Kind::kString) return false;
        OV::UIA::CommandRecord record{item->command};
        return forms_.handleEvent(E::kCommand, &record);
    }
    void Fill(int32_t slot, const std::string& file = "one.qzi")
    {
        // The engine counts programs, 128 to a slot, so slot 3 starts at program 384. Slots count
        // from 0 here, while the menu shows them from 1.
        ASSERT_EQ(engine_->LoadInstrument(slot * 128, 0, PathOf(file), 1), kLoadOk) << slot;
    }
    std::string NameAt(int32_t slot)
    {
        // A loaded instrument takes its name from its file: "one.qzi" was written with the name
        // "One" but is found here as "one". An empty text may mean an empty slot or a nameless
        // program, so tests that need the difference ask for the program itself.
        const BProgram* program = engine_->GetProgram(slot * 128);
        return program != nullptr ? program->name : std::string();
    }
    int32_t UsedSlots()
    {
        // Counts banks and instruments without a file too, so a slot taken by a failed load and
        // never given back would show up here.
        int32_t used = 0;
        for (int32_t s = 0; s < BBank::kSlotCount; ++s) used += engine_->GetRack()->GetSlot(s)->IsInUse() ? 1 : 0;
        return used;
    }

    TessaroFormManager forms_;
    MenuPanel module_;
    OV::UIA::HMenuBar bar_;
    OV::UIA::Application application_;
    OV::VUX::ResourceManager resources_;
    std::function<void(CustomFileDialog&)> answerDialog_;
    std::optional<std::string> savedDriver_;
};

TEST_F(FileMenuFromTheBar, TheRackFormListsItsEntriesInOrderAroundTheProgramsOwn)
{
    // The rack must hold something, or "Save as" would be a greyed item instead of the submenu
    // expected below. Slot 3 also shows that the submenu's numbers follow the slot and not the
    // count of instruments.
    Fill(3, "two.qzi");
    const std::vector<std::string> expected = {"New (default)", "Load...\tCtrl+O", "Save instrument\tCtrl+S",
                                               "Save instrument as...\tCtrl+Shift+S", "Save multi as...", "-",
                                               "New instrument", "New instrument bank", "Load recent >", "-",
                                               "Save as >", "Save as default multi", "-", "Reset multi", "-",
                                               "Batch re-save", "Collect samples/Batch compress", "-",
                                               "Global purge >", "-", "Audio and MIDI Settings...",
                                               "Use computer keyboard for MIDI playback", "Options...", "-", "Exit"};
    EXPECT_EQ(Texts(Opened(0)), expected);
    // Opening again rebuilds, never adds.
    EXPECT_EQ(Texts(Opened(0)), expected);
    ASSERT_TRUE(Find(0, {"Save as", "Instrument #4 - two..."}));
    // Emptied so that the submenu has nothing to offer; it then stays in the menu with a single
    // greyed line instead of disappearing.
    ClearRecentFiles();
    const std::optional<OV::UIA::MenuItem> none = Find(0, {"Load recent", "no history available!"});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isEnabled());
    // An empty rack has nothing to save one by one.
    engine_->EraseMulti();
    // In the bar it stays in its place, greyed.
    const std::optional<OV::UIA::MenuItem> saveAs = Find(0, {"Save as"});
    ASSERT_TRUE(saveAs);
    // The item keeps its text but is no longer a submenu, so nothing can be opened from it.
    EXPECT_EQ(saveAs->kind, OV::UIA::MenuItem::Kind::kString);
    EXPECT_FALSE(saveAs->isEnabled());
    // While an instrument is edited the bar keeps the rack form: a new
    // instrument, the loads and the batch commands stay at hand.
    Fill(0);
    const std::vector<std::string> rack = Texts(Opened(0));
    // Program 0 is the instrument just loaded into slot 0, and -1 ends the editing again. The
    // comparison is with the texts taken a moment before, as the rack has changed since the first
    // list.
    engine_->SetEditedProgram(0);
    EXPECT_EQ(Texts(Opened(0)), rack);
    engine_->SetEditedProgram(-1);
}

// Each entry chosen from the bar, and what the user then finds.
TEST_F(FileMenuFromTheBar, EachEntryReachesItsCommand)
{
    // One entry to choose, with the button that answers its questions. "before" prepares an
    // already emptied rack and "check" looks at the outcome. An ASSERT inside either leaves only
    // that function, so the rest of the row and the later rows still run.
    struct Row {
        const char* what;
        std::vector<std::string> path;
        int32_t answer;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The first row has slot 0 taken, so the new instrument must appear at program 128, the start
    // of slot 1. The two batch rows are refused at a question, before a folder would be chosen,
    // and therefore need no dialogs of their own.
    const std::vector<Row> rows = {
        {"new instrument in the first free slot", {"New instrument"}, OV::GP::kButtonOK, [&] { Fill(0); },
         [&] {
             EXPECT_EQ(NameAt(0), "one");
             ASSERT_NE(engine_->GetProgram(128), nullptr);
             EXPECT_EQ(UsedSlots(), 2);
         }},
        {"new bank", {"New instrument bank"}, OV::GP::kButtonOK, [] {},
         [&] { EXPECT_EQ(engine_->GetRack()->GetSlot(0)->slotKind, BProgramContainer::kKindBank); }},
        {"recent file reopened", {"Load recent", "two.qzi"}, OV::GP::kButtonOK,
         [&] { AddToRecentFiles(PathOf("two.qzi")); }, [&] { EXPECT_EQ(NameAt(0), "two"); }},
        {"reset multi, OK", {"Reset multi"}, OV::GP::kButtonOK, [&] { Fill(2); }, [&] { EXPECT_EQ(UsedSlots(), 0); }},
        {"reset multi, Cancel", {"Reset multi"}, OV::GP::kButtonCancel, [&] { Fill(2); },
         [&] { EXPECT_EQ(NameAt(2), "one"); }},
        {"markers reset", {"Global purge", "Reset markers"}, OV::GP::kButtonOK,
         [&] {
             Fill(1);
             // Marked by hand, since nothing has been played; without it the check for 0 would
             // pass even if the command did nothing.
             engine_->GetProgram(128)->GetZone(0)->used = 1;
         },
         [&] { EXPECT_EQ(engine_->GetProgram(128)->GetZone(0)->used, 0); }},
        {"batch re-save answered No keeps the multi", {"Batch re-save"}, OV::GP::kButtonNo, [&] { Fill(5); },
         [&] { EXPECT_EQ(NameAt(5), "one"); }},
        {"collect cancelled at the erase question", {"Collect samples/Batch compress"}, OV::GP::kButtonCancel,
         [&] { Fill(6); }, [&] { EXPECT_EQ(NameAt(6), "one"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows share one engine and one history, so both are emptied first and a row cannot pass
        // on what an earlier one left. The preparation has to come after this, or its instruments
        // would be erased.
        engine_->EraseMulti();
        ClearRecentFiles();
        row.before();
        messages_.clear();
        answer_ = row.answer;
        ASSERT_TRUE(Choose(row.path));
        row.check();
    }
}

TEST_F(FileMenuFromTheBar, RecentFilesKeepTheirOrderAndLeaveOutWhatVanished)
{
    // The byte E9 followed by a dot is not valid UTF-8. The file is a copy of "one.qzi", so a name
    // of "caf\xE9" after loading can only come from the file's name.
    folder_.write("caf\xE9.qzi", folder_.read("one.qzi"));
    folder_.write("gone.qzi", folder_.read("one.qzi"));
    // Added from oldest to newest, and the menu shows the newest first: "two.qzi" leads and
    // "one.qzi" ends the list.
    for (const char* name : {"one.qzi", "gone.qzi", "caf\xE9.qzi", "two.qzi"}) AddToRecentFiles(PathOf(name));
    // Removed only after it entered the history, so it is the menu that leaves it out and not the
    // adding.
    fs::remove(folder_.path() / "gone.qzi");
    const std::optional<OV::UIA::MenuItem> recent = Find(0, {"Load recent"});
    ASSERT_TRUE(recent);
    // The unreadable byte is shown as the replacement character U+FFFD, which is EF BF BD in
    // UTF-8. The shown text therefore differs from the real name, and the command must open the
    // stored path rather than the text.
    EXPECT_EQ(Texts(OV::UIA::HMenu(recent->subMenu)),
              (std::vector<std::string>{"two.qzi", "caf\xEF\xBF\xBD.qzi", "one.qzi"}));
    // The name not in UTF-8 opens by its own bytes.
    ASSERT_TRUE(Choose({"Load recent", "caf\xEF\xBF\xBD.qzi"}));
    EXPECT_EQ(NameAt(0), "caf\xE9");
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(FileMenuFromTheBar, BatchCommandsAskBeforeTheMultiGoesAndCheckTheFolders)
{
    std::vector<std::string> asked;
    // The first function answers the folder question with an empty path, which counts as a cancel,
    // and notes its title. The second accepts the collect dialog with a destination that lies
    // inside its source.
    FileMenu::SetDialogs({[&](const std::string& title) {
                              asked.push_back(title);
                              return BPath();
                          },
                          [&](FileMenu::CollectChoice& choice) {
                              choice.source = PathOf("lib");
                              choice.destination = PathOf("lib/inside");
                              return true;
                          }});
    Fill(0);
    engine_->GetProgram(0)->modified = 1;
    // A changed multi is asked for after the re-save question; Cancel keeps it.
    std::vector<int32_t> answers = {OV::GP::kButtonYes, OV::GP::kButtonCancel};
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages_.emplace_back(text);
        // Answers are used up in order and OK follows once they run out, so a test lists only the
        // buttons that matter to it.
        const int32_t a = answers.empty() ? OV::GP::kButtonOK : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    });
    ASSERT_TRUE(Choose({"Batch re-save"}));
    // The first message is the re-save question, answered Yes, and the second the erase question,
    // answered Cancel. The empty list of titles shows that the folder is asked for only after both
    // have been agreed to.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], "Erase Multi (i.e. discard all Instruments)?");
    EXPECT_EQ(NameAt(0), "one");
    EXPECT_TRUE(asked.empty());
    // Yes and OK: the multi goes, the folder is asked for; cancelled, nothing more.
    messages_.clear();
    // The instrument kept by the Cancel above is still marked as changed, so both questions come
    // again. The multi is erased before the folder is chosen, so cancelling the folder does not
    // bring it back.
    answers = {OV::GP::kButtonYes, OV::GP::kButtonOK};
    ASSERT_TRUE(Choose({"Batch re-save"}));
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"choose base folder"}));
    // A destination inside the source is refused.
    messages_.clear();
    Fill(0);
    // Both boxes get OK here. The folders are compared after the erase question has been agreed
    // to, so the multi is gone although the collecting is refused.
    ASSERT_TRUE(Choose({"Collect samples/Batch compress"}));
    EXPECT_EQ(messages_, (std::vector<std::string>{"Erase Multi (i.e. discard all Instruments)?",
                                                   "The destination path may not be a subpath of the source path!"}));
    // The refusal comes before anything is written: neither the destination nor its parent has
    // been created.
    EXPECT_FALSE(fs::exists(folder_.path() / "lib"));
    EXPECT_EQ(UsedSlots(), 0);
}

// While the authoring tool runs, a batch re-save stops the link's services
// for its run, so the tool neither hears from nor reads the files it loads;
// they are back when it ends.
TEST_F(FileMenuFromTheBar, ABatchResaveStopsTheAuthoringLinkForItsRun)
{
    // Declared first so that it outlives the environment and the services that watch for it; the
    // process list must contain the tool before the first scan.
    const testing_support::AuthoringToolProcess tool(folder_.path());
    ASSERT_GT(tool.pid, 0);
    testing_support::EnvironmentScope environment;
    // Has to be set before the services start, so that their watch looks for this test's process
    // under its own prefix. The scope puts the environment back at the end.
    environment.set("TESSARO_AUTHORING_TOOL_PREFIX", tool.prefix);
    BEngine& engine = *engine_->GetOwnerEngine();
    StartDeveloperServices(engine, {});
    ov::scrivo::DeveloperServices& services = *engine.AuthoringLink().Services();
    // The services follow the watch's first look at the process list.
    while (services.monitor().scans() == 0)
        std::this_thread::yield();
    services.onTick();
    ASSERT_TRUE(services.servicesRun());

    // A file that does not load has the run ask whether to go on: the moment
    // to look at the link from inside the run.
    fs::create_directories(folder_.path() / "batch");
    // The name makes it a candidate for the run and the contents make its loading fail, which
    // brings up a question in the middle of the run.
    folder_.write("batch/broken.qzi", "not an instrument");
    FileMenu::SetDialogs({[&](const std::string&) { return PathOf("batch"); }, {}});
    std::vector<bool> serving;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages_.emplace_back(text);
        // Noted at the moment each box appears, because the link is stopped and started again
        // within the one call to Choose and nothing of it could be seen afterwards.
        serving.push_back(services.servicesRun());
        // Yes starts the run at the first question; OK answers whatever comes later.
        return messages_.size() == 1 ? OV::GP::kButtonYes : OV::GP::kButtonOK;
    });
    ASSERT_TRUE(Choose({"Batch re-save"}));
    ASSERT_GE(serving.size(), 2u) << "the run asked nothing";
    // Only the first and the last box are judged, so the number of questions between them is free
    // to change. The last one belongs to the run, when the services must be down.
    EXPECT_TRUE(serving.front()) << "the question before the run";
    EXPECT_FALSE(serving.back()) << messages_.back();
    EXPECT_TRUE(services.servicesRun());
    engine.AuthoringLink().StopServices();
}

TEST_F(FileMenuFromTheBar, AFullRackRefusesANewInstrumentFromAListAndKeepsTheMulti)
{
    // Creates instruments without files, so each slot is in use but none is named "two"; a slot
    // overwritten by mistake would be recognised by that name.
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) ASSERT_NE(engine_->GetRack()->CreateProgram(s * 128), nullptr);
    const std::string multiName = engine_->GetMultiName();
    FileMenu menu(module_);
    EXPECT_EQ(menu.NewFromListItem(PathOf("two.qzi"), false), -1);
    EXPECT_EQ(menu.NewFromListItem(PathOf("two.qzi"), true), -1);
    // One message for each of the two calls, so the refusal is the same for both values of the
    // second argument.
    EXPECT_EQ(messages_, (std::vector<std::string>(2, FileMenu::kNoFreeSlotMessage)));
    EXPECT_EQ(UsedSlots(), BBank::kSlotCount);
    EXPECT_EQ(engine_->GetMultiName(), multiName);
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) EXPECT_NE(NameAt(s), "two") << s;
    // With room it lands in the new slot.
    engine_->EraseMulti();
    Fill(0);
    // The result is the program number and not the slot: with slot 0 taken, the first free slot 1
    // gives 128.
    EXPECT_EQ(menu.NewFromListItem(PathOf("two.qzi"), false), 128);
    EXPECT_EQ(NameAt(1), "two");
    EXPECT_EQ(NameAt(0), "one");
}

// Quick-load folders below a data home of the test's own: the instruments'
// list with a link and a folder, and an empty banks' list.
class FileMenuWithQuickLoadLists : public FileMenuFromTheBar {
protected:
    // The data home is moved into the test's folder before the quick-load folder is asked for, and
    // the remembered user folders are dropped in between, or the lists could land in the real
    // user's home.
    void SetUp() override
    {
        FileMenuFromTheBar::SetUp();
        if (const char* saved = std::getenv("XDG_DATA_HOME")) savedHome_ = saved;
        setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
        ForgetUserFolders();
        const fs::path lists = QL::quickLoadFolder().ToFileSystemPath();
        fs::create_directories(lists / "Instr" / "Keys");
        fs::create_directories(lists / "Bank");
        // List items are links to instruments elsewhere, as well as folders of such links, and
        // "Keys" gives the submenu.
        fs::create_symlink(folder_.path() / "two.qzi", lists / "Instr" / "two.qzi");
        fs::create_symlink(folder_.path() / "one.qzi", lists / "Instr" / "Keys" / "one.qzi");
        // Not an instrument, and a link to nothing: neither is listed.
        folder_.write("data/notes.txt", "x");
        fs::copy_file(folder_.path() / "data" / "notes.txt", lists / "Instr" / "notes.txt");
        fs::create_symlink(folder_.path() / "gone.qzi", lists / "Instr" / "gone.qzi");
        // Unlike the two above it does get listed: the link leads to a file and the name is right,
        // and only loading shows that the contents are damaged.
        folder_.write("bad.qzi", "not an instrument");
        fs::create_symlink(folder_.path() / "bad.qzi", lists / "Instr" / "bad.qzi");
        // Comes last, when the folders are complete, so that the data is gathered from what the
        // tests expect to see.
        QL::acquireQuickLoadData();
    }
    // The data is released while its folders still exist. The user folders are forgotten once more
    // after the variable is restored, so that later tests do not work with a path in the removed
    // folder.
    void TearDown() override
    {
        QL::releaseQuickLoadData();
        if (savedHome_)
            setenv("XDG_DATA_HOME", savedHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ForgetUserFolders();
        FileMenuFromTheBar::TearDown();
    }
    std::optional<std::string> savedHome_;
};

TEST_F(FileMenuWithQuickLoadLists, TheInstrumentsListOffersItsItemsSortedAndLoadsThemIntoANewSlot)
{
    Fill(0);
    const std::vector<std::string> top = Texts(Opened(0));
    EXPECT_NE(std::find(top.begin(), top.end(), "New instrument from list >"), top.end());
    // The banks' list is empty: no submenu of its own.
    EXPECT_EQ(std::find(top.begin(), top.end(), "New instrument bank from list >"), top.end());
    const std::optional<OV::UIA::MenuItem> list = Find(0, {"New instrument from list"});
    ASSERT_TRUE(list);
    // Sorted without regard to case, folders among the files: by bytes "Keys" would come before
    // "bad.qzi". The text file and the link to nothing are missing.
    EXPECT_EQ(Texts(OV::UIA::HMenu(list->subMenu)), (std::vector<std::string>{"bad.qzi", "Keys >", "two.qzi"}));
    ASSERT_TRUE(Choose({"New instrument from list", "two.qzi"}));
    EXPECT_EQ(NameAt(1), "two");
    ASSERT_TRUE(Choose({"New instrument from list", "Keys", "one.qzi"}));
    EXPECT_EQ(NameAt(2), "one");
    EXPECT_EQ(NameAt(0), "one");
    EXPECT_TRUE(messages_.empty());
    // A damaged file is told and leaves no empty instrument behind.
    ASSERT_TRUE(Choose({"New instrument from list", "bad.qzi"}));
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(UsedSlots(), 3);
    messages_.clear();
    // A full rack is told and keeps every slot as it was.
    for (int32_t s = 3; s < BBank::kSlotCount; ++s) ASSERT_NE(engine_->GetRack()->CreateProgram(s * 128), nullptr);
    ASSERT_TRUE(Choose({"New instrument from list", "two.qzi"}));
    EXPECT_EQ(messages_, (std::vector<std::string>{FileMenu::kNoFreeSlotMessage}));
    EXPECT_EQ(NameAt(1), "two");
    EXPECT_EQ(NameAt(2), "one");
}

TEST_F(FileMenuWithQuickLoadLists, ThePopupsListTheTreesAndNameTheChosenLeafsFile)
{
    QuickLoadViews views;
    views.buildPopups();
    // Reads one level of a popup. A path holds an index for each level: {} is the top and {1} the
    // contents of its second entry. An entry without a label of its own type is shown as "-".
    const auto texts = [](OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path) {
        std::vector<std::string> shown;
        for (int32_t i = 0; i < menu.entryCount(path); ++i) {
            OV::VUX::DETAIL::MenuPath at = path;
            at.push_back(i);
            const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(at));
            shown.push_back(entry != nullptr ? entry->label : std::string("-"));
        }
        return shown;
    };
    EasyPopupMenuControl& instruments = *views.getPopup(QuickLoadViews::kInstrumentsPopup);
    EXPECT_EQ(instruments.getId(), 110000);
    EXPECT_EQ(texts(instruments, {}), (std::vector<std::string>{"bad.qzi", "Keys", "two.qzi"}));
    EXPECT_EQ(texts(instruments, {1}), (std::vector<std::string>{"one.qzi"}));
    // The multis' list is empty but for the instruments' list as its folder.
    EasyPopupMenuControl& multis = *views.getPopup(QuickLoadViews::kMultisPopup);
    EXPECT_EQ(texts(multis, {}), (std::vector<std::string>{QuickLoadViews::kInstrumentsFolder}));
    // The instruments' tree hangs below entry 0, so "Keys", at {1} in its own popup, is found at
    // {0, 1} here.
    EXPECT_EQ(texts(multis, {0, 1}), (std::vector<std::string>{"one.qzi"}));
    struct Pick {
        int32_t popup;
        OV::VUX::DETAIL::MenuPath path;
        const char* file;
    };
    // A leaf gives its file by either popup, one level deeper through the multis. A folder such as
    // {1} gives an empty path, and so does an index into the empty banks' list.
    for (const Pick& pick : {Pick{QuickLoadViews::kInstrumentsPopup, {2}, "two.qzi"},
                             Pick{QuickLoadViews::kInstrumentsPopup, {1, 0}, "one.qzi"},
                             Pick{QuickLoadViews::kInstrumentsPopup, {1}, ""},
                             Pick{QuickLoadViews::kMultisPopup, {0, 2}, "two.qzi"},
                             Pick{QuickLoadViews::kBanksPopup, {0}, ""}}) {
        const OV::VUX::MenuPathNoticeRecord event{{}, &pick.path, nullptr};
        const BPath leaf = views.getChosenLeaf(pick.popup, event);
        EXPECT_EQ(leaf.IsEmpty() ? std::string() : leaf.ToFileSystemPath().filename().string(), pick.file)
            << pick.popup << " " << pick.path.size();
    }
}

TEST_F(FileMenuFromTheBar, TheHelpMenuListsItsActionsThenTheDocumentsPdfFirst)
{
    // Covers an ending in capitals, a file that is no PDF and a subfolder, written out of order so
    // that the sorting shows.
    for (const char* name : {"b.pdf", "a.PDF", "readme.txt", "Guides/start.pdf"}) {
        fs::create_directories((folder_.path() / "docs" / name).parent_path());
        folder_.write(std::string("docs/") + name, "x");
    }
    TessaroFormManager forms;
    forms.SetDocumentationFolder(PathOf("docs"));
    std::vector<std::string> about;
    forms.SetApplicationHooks({{}, [&] { about.push_back("about"); }, {}});
    OV::UIA::HMenuBar bar;
    bar.createMenuBar();
    forms.BuildMenuBar(bar);
    // Read without an opening event: unlike the file menu, this one is complete once the bar is
    // built.
    const OV::UIA::HMenu help(bar.item(2)->subMenu);
    EXPECT_EQ(Texts(help), (std::vector<std::string>{"Launch Portavo", "-", "Online Documentation",
                                                     "Online Knowledge Base", "-", "About Tessaro", "-", "a.PDF",
                                                     "b.pdf", "-", "Guides >", "readme.txt"}));
    // Separators count as items, so "About Tessaro" is at 5 and the first document at 7.
    EXPECT_EQ(help.item(5)->command, TessaroFormManager::kHelpCommandFirst + TessaroFormManager::kHelpAbout);
    const auto run = [&](int32_t command) {
        OV::UIA::CommandRecord record{command};
        return forms.handleEvent(E::kCommand, &record);
    };
    EXPECT_TRUE(run(help.item(5)->command));
    EXPECT_EQ(about, (std::vector<std::string>{"about"}));
    // An id without an action is handled and does nothing.
    EXPECT_TRUE(run(TessaroFormManager::kHelpCommandLast));
    // From here on the desktop's openings are recorded instead of carried out. The single recorded
    // line below also proves that the installer entry before it opened nothing.
    testing_support::RecordingOpener opener;
    // The companion installer does not exist: nothing starts for it.
    EXPECT_TRUE(run(help.item(0)->command));
    EXPECT_TRUE(run(help.item(7)->command));
    EXPECT_EQ(opener.arguments(), (folder_.path() / "docs" / "a.PDF").string() + "\n");
    // The list is flat and in menu order, with a folder's files in the folder's place: a.PDF,
    // b.pdf, start.pdf, readme.txt. The folder itself is not counted.
    ASSERT_EQ(forms.GetHelpDocuments().size(), 4u);
    EXPECT_EQ(forms.GetHelpDocuments()[2].GetFileName().ToString(), "start.pdf");
    OV::UIA::destroyMenu(bar.handle());
}

} // namespace tessaro_file_menu_test
