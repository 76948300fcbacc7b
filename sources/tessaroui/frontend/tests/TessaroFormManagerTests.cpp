// The form manager's heart: notification passes and coalescing, busy phases,
// the help commands, the engine threads that only count and queue, locate
// requests from several threads and the computer keyboard's notes.

#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "engine/core/EngineMessageBoxes.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "gp/MessageBox.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Recording panels take the place of the header, the rack and a module, so a test can queue work
// or send an event, run a tick by hand and compare what was heard. The first tests drive
// ModuleHost by itself through QueueNotification and ProcessQueue; the later ones go through the
// manager, whose kTick event or OnTimer does the waiting work on the calling thread. The keyboard
// tests add a small engine and read the notes back from its queue. Settings, the message box
// handler and the sample file access are shared by the whole process, so a test that replaces one
// puts it back or clears it.
struct TessaroFormManagerTestAccess {
    // Writes the private mode directly, so a busy phase can be tested in mode 2, where it hides
    // the header and rack, without building a real view.
    static void SetViewMode(TessaroFormManager& manager, int32_t mode) { manager.viewMode_ = mode; }
};

namespace tessaro_form_manager_test {
namespace {

namespace E = OV::UIA::WindowEvent;

// A panel that writes down what it hears, and on which thread.
class Listener : public Module {
public:
    // With a null log the panel still counts and notes its threads, but writes no text. A log line
    // reads name, id and pass, so "panel -1/1" is entry -1 heard in pass 1.
    Listener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    void OnNotification(const ModuleNotification& entry, int32_t pass) override
    {
        threads.push_back(std::this_thread::get_id());
        if (log_ != nullptr) log_->push_back(name_ + " " + std::to_string(entry.id) + "/" + std::to_string(pass));
        // The callback comes after the log line, so a test may queue, register or delete other
        // panels from it and still find this call recorded first.
        if (onHear) onHear(entry, pass);
    }
    void RefreshFromEngine() override
    {
        threads.push_back(std::this_thread::get_id());
        ++refreshes;
    }
    void setActive(bool active) override
    {
        threads.push_back(std::this_thread::get_id());
        // Counts calls that hide, not changes of state: a second hide of an already hidden panel
        // would show up as 2.
        if (!active) ++hides;
        Module::setActive(active);
    }

    std::function<void(const ModuleNotification&, int32_t)> onHear;
    std::vector<std::thread::id> threads;
    int32_t refreshes = 0;
    int32_t hides = 0;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// Of the four calls three entries stay: the second {5, 0} is dropped, {5, 1} differs in its second
// value, and {5, 0} from a sender is kept because that sender must be left out when it is
// dispatched.
TEST(ModuleHostQueue, AnEntryWithoutSenderIsQueuedOnceAndWithASenderAgain)
{
    ModuleHost host;
    Listener sender("s", nullptr);
    host.QueueNotification({5, 0}, nullptr);
    host.QueueNotification({5, 0}, nullptr);
    host.QueueNotification({5, 1}, nullptr);
    host.QueueNotification({5, 0}, &sender);
    const std::vector<ModuleHost::QueuedNotification> queued = host.QueuedNotifications();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[2].sender, &sender);
    // A sender's entry already waiting also absorbs a later one without sender.
    host.TakeNotifications();
    // The order matters: with the sender's entry first one entry remains, while the opposite order
    // above left two.
    host.QueueNotification({7, 0}, &sender);
    host.QueueNotification({7, 0}, nullptr);
    EXPECT_EQ(host.QueuedNotifications().size(), 1u);
}

// The host keeps plain pointers to the listeners. Holding them through unique_ptr keeps their
// addresses fixed while the vector grows.
struct DispatchFixture : testing::Test {
    std::vector<std::string> log;
    ModuleHost host;
    std::vector<std::unique_ptr<Listener>> listeners;

    Listener& add(const std::string& name, int32_t pass)
    {
        listeners.push_back(std::make_unique<Listener>(name, &log));
        host.AddListener(listeners.back().get(), pass);
        return *listeners.back();
    }
};

// Registration order is a, b, c, d. Pass 0 holds b and d and is walked backwards, giving d then b;
// c follows in pass 3 and a in pass 7.
TEST_F(DispatchFixture, PassesRunFromZeroToSevenAndEachWalksFromTheLastRegistered)
{
    add("a", 7);
    add("b", 0);
    add("c", 3);
    add("d", 0);
    host.QueueNotification({-1, 0}, nullptr);
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"d -1/0", "b -1/0", "c -1/3", "a -1/7"}));
}

TEST_F(DispatchFixture, TheSenderIsNotToldOfItsOwnEntry)
{
    Listener& sender = add("sender", 2);
    add("other", 2);
    host.QueueNotification({9, 0}, &sender);
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"other 9/2"}));
    // The sender is known only while its entry is being dispatched; afterwards it is null again.
    EXPECT_EQ(host.GetCurrentSender(), nullptr);
}

// Both panels are added while pass 2 runs. "late" joins pass 2 and is still reached; "early"
// belongs to pass 1, which is already over, so it first hears the second entry.
TEST_F(DispatchFixture, AListenerRegisteredDuringAPassHearsItInThatPassOnlyWhenItIsItsPass)
{
    Listener& first = add("first", 2);
    Listener late("late", &log);
    Listener early("early", &log);
    first.onHear = [&](const ModuleNotification&, int32_t) {
        // Stops the callback from registering the two panels again when the second entry arrives.
        if (host.ListenerCount() > 1) return;
        host.AddListener(&late, 2);
        host.AddListener(&early, 1);
    };
    host.QueueNotification({4, 0}, nullptr);
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"first 4/2", "late 4/2"}));
    log.clear();
    host.QueueNotification({4, 0}, nullptr);
    host.ProcessQueue();
    // In the second round pass 1 comes first, and within pass 2 "late" precedes "first" because it
    // was registered last.
    EXPECT_EQ(log, (std::vector<std::string>{"early 4/1", "late 4/2", "first 4/2"}));
}

// One ProcessQueue call handles the entries that were waiting when it began. A panel that answers
// a notification with another one therefore cannot keep a single tick running forever.
TEST_F(DispatchFixture, AnEntryQueuedDuringDispatchWaitsForTheNextTick)
{
    Listener& relay = add("relay", 0);
    relay.onHear = [&](const ModuleNotification& entry, int32_t) {
        if (entry.id == 1) host.QueueNotification({2, 0}, nullptr);
    };
    host.QueueNotification({1, 0}, nullptr);
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"relay 1/0"}));
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"relay 1/0", "relay 2/0"}));
}

// The killer is registered last and so walked first in pass 0, which destroys the victim just
// before its own turn. Both of the victim's registrations, in passes 0 and 5, must vanish; the one
// left is the killer's.
TEST_F(DispatchFixture, APanelDeletedDuringDispatchIsNotCalledAndItsRegistrationGoes)
{
    auto victim = std::make_unique<Listener>("victim", &log);
    victim->SetHost(&host);
    host.AddListener(victim.get(), 0);
    host.AddListener(victim.get(), 5);
    Listener& killer = add("killer", 0);
    killer.onHear = [&](const ModuleNotification&, int32_t) { victim.reset(); };
    host.QueueNotification({3, 0}, nullptr);
    host.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"killer 3/0"}));
    EXPECT_EQ(host.ListenerCount(), 1u);
}

// Clearing changes what is shown, not who takes part: both panels remain in the host's selection
// list, including b, whose frame was never shown.
TEST(ModuleHostSelection, ClearingHidesEveryShownFrame)
{
    ModuleHost host;
    Listener a("a", nullptr);
    Listener b("b", nullptr);
    for (Listener* panel : {&a, &b}) {
        panel->SetHost(&host);
        panel->setSize({100, 50});
        panel->EnableSelectionFrame(true);
    }
    a.SetSelectionFrame(true);
    ASSERT_TRUE(a.IsSelectionFrameShown());
    host.ClearSelection();
    EXPECT_FALSE(a.IsSelectionFrameShown());
    EXPECT_FALSE(b.IsSelectionFrameShown());
    EXPECT_EQ(host.SelectionModules().size(), 2u);
}

// If the count could fall to -1, the next hold would bring it to 0 and the host would not count as
// busy.
TEST(ModuleHostBusy, AReleaseWithoutAStartLeavesTheCountAtZero)
{
    ModuleHost host;
    host.HoldNotifications(false);
    EXPECT_EQ(host.GetBusyCount(), 0);
    host.HoldNotifications(true);
    EXPECT_EQ(host.GetBusyCount(), 1);
}

// The header and rack have no log, so the log holds just what the panel hears, in pass 1. The
// tests run on the thread that plays the UI thread.
struct FormManagerFixture : testing::Test {
    std::vector<std::string> log;
    TessaroFormManager manager;
    Listener header{"header", nullptr};
    Listener rack{"rack", nullptr};
    Listener panel{"panel", &log};

    void SetUp() override
    {
        header.setActive(true);
        rack.setActive(true);
        manager.GetMainForms().header = &header;
        manager.GetMainForms().rack = &rack;
        manager.GetModuleHost().AddListener(&panel, 1);
    }
    // The main forms are plain pointers to the fixture's own listeners, which are destroyed before
    // the manager. They are cleared here so the manager does not keep pointers to destroyed
    // panels.
    void TearDown() override { manager.GetMainForms() = {}; }
    void tick() { EXPECT_TRUE(manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr)); }
};

// The count runs 1, 2, 1, 0. Hiding belongs to the step from 0 to 1 and the refresh to the step
// back to 0, so the inner pair touches no panel.
TEST_F(FormManagerFixture, NestedBusyPhasesHideOnceAndRefreshOnceAfterTheLast)
{
    TessaroFormManagerTestAccess::SetViewMode(manager, 2);
    manager.SetEngineBusy(true);
    manager.SetEngineBusy(true);
    EXPECT_EQ(header.hides, 1);
    EXPECT_EQ(rack.hides, 1);
    EXPECT_FALSE(header.isActive());
    manager.SetEngineBusy(false);
    EXPECT_EQ(rack.refreshes, 0);
    manager.SetEngineBusy(false);
    EXPECT_EQ(rack.refreshes, 1);
    EXPECT_TRUE(header.isActive());
    EXPECT_EQ(header.hides, 1);
    // A release without a start leaves the count at 0: the next start is busy again.
    manager.SetEngineBusy(false);
    EXPECT_EQ(manager.GetBusyCount(), 0);
    EXPECT_EQ(rack.refreshes, 1);
    manager.SetEngineBusy(true);
    EXPECT_EQ(manager.GetBusyCount(), 1);
    EXPECT_EQ(header.hides, 2);
}

// Sets no view mode and so relies on the one a new manager starts with. The queued entry must
// outlast the tick made while busy and be delivered by the first tick after the release.
TEST_F(FormManagerFixture, InViewModeOneNothingHidesAndTheTickWaitsForTheEngine)
{
    manager.SetEngineBusy(true);
    EXPECT_EQ(header.hides, 0);
    manager.GetModuleHost().QueueNotification({-1, 0}, nullptr);
    tick();
    EXPECT_TRUE(log.empty()) << "no module work while busy";
    manager.SetEngineBusy(false);
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"panel -1/1"})) << "RefreshAll's {-1, 0} joins the waiting one";
}

// Every load fails for lack of memory.
class NoMemoryAccess : public BSampleFileAccess {
public:
    // This read and the next return 0, so the shortage is reported by LoadData alone.
    int32_t ReadFileHeader(BSamplePoolItem&) override { return 0; }
    int32_t ReadDetails(BSamplePoolItem&, BSampleRequest&, void*) override { return 0; }
    int32_t LoadData(BSamplePoolItem&) override { return BSamplePool::kStatusNoMemory; }
    const char* GetStatusMessage(int32_t) const override { return nullptr; }
};

TEST_F(FormManagerFixture, TheTickTellsOfALoadThatRanOutOfMemoryOnce)
{
    std::vector<std::string> told;
    // Records the text in place of a dialog and answers OK, so the timer call returns without a
    // user.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        told.emplace_back(text);
        return int32_t(OV::GP::kButtonOK);
    });
    // Takes away a flag an earlier test may have left set, which would otherwise bring a warning
    // this test did not cause.
    TakeLowMemoryFlag();
    // A zone that wants its sample, which the loader cannot load.
    BSamplePoolItem sample(BPath(), BSample::kFileWav);
    BZone zone;
    zone.SetSample(&sample);
    NoMemoryAccess failing;
    // The real access is kept and put back as soon as the load has been served, so later tests
    // read samples normally.
    BSampleFileAccess* real = BSamplePool::GetFileAccess();
    BSamplePool::SetFileAccess(&failing);
    ASSERT_TRUE(GetSampleLoadStack().Push(&sample));
    ServeBackgroundLoads();
    BSamplePool::SetFileAccess(real);
    // The sample is a local object, so the zone lets go of it before either is destroyed.
    zone.DetachSample();

    // The counter goes on over the whole process, so the test compares the difference and not the
    // value itself.
    const int32_t before = GetLowMemoryWarningCount();
    manager.OnTimer(nullptr);
    // The second call finds the flag already taken and must stay silent; told would hold two texts
    // otherwise.
    manager.OnTimer(nullptr);
    OV::GP::setMessageBoxHandler({});
    ASSERT_EQ(told.size(), 1u);
    // rfind with position 0 matches at the start only, so this checks the opening of the message
    // and leaves the rest open.
    EXPECT_EQ(told[0].rfind("BACKGROUND LOADING WARNING:\n\nYour memory is getting low.\n", 0), 0u) << told[0];
    EXPECT_EQ(GetLowMemoryWarningCount(), before + 1);
}

// A form of the manager's that writes down the commands that reach it.
class CommandForm : public OV::VUX::Form {
public:
    bool handleEvent(int32_t code, void* record, intptr_t extra) override
    {
        // The record is a CommandRecord only for kCommand, so the code is checked before the cast.
        if (code == E::kCommand) commands.push_back(static_cast<const OV::UIA::CommandRecord*>(record)->command);
        return OV::VUX::Form::handleEvent(code, record, extra);
    }
    std::vector<int32_t> commands;
};

TEST_F(FormManagerFixture, HelpCommandsAreHandledHereWithOrWithoutTheirAction)
{
    auto* form = new CommandForm();
    form->initialize();
    // Ownership is switched on before the form is appended: the manager then deletes the form made
    // with new above, and the test must not.
    manager.setOwnsForms(true);
    manager.appendForm(form, true);
    int32_t called = 0;
    // The index is the command's distance from 31100, so 31106 runs action 6. Command 31105 has no
    // action set, yet counts as handled and goes no further.
    manager.HelpActions()[6] = [&] { ++called; };
    OV::UIA::CommandRecord missing{31105};
    EXPECT_TRUE(manager.handleEvent(E::kCommand, &missing));
    OV::UIA::CommandRecord present{31106};
    EXPECT_TRUE(manager.handleEvent(E::kCommand, &present));
    EXPECT_EQ(called, 1);
    OV::UIA::CommandRecord other{31200};
    manager.handleEvent(E::kCommand, &other);
    EXPECT_EQ(form->commands, std::vector<int32_t>{31200}) << "only commands outside the help range reach the forms";
}

// The engine thread starts and ends busy phases while this thread ticks. In view mode 2 those
// phases hide, show and refresh panels, so a call made directly from the engine thread would leave
// its id in a panel's list.
TEST_F(FormManagerFixture, EngineThreadsOnlyCountAndQueueTheFormWorkIsTheTicks)
{
    TessaroFormManagerTestAccess::SetViewMode(manager, 2);
    tick();
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread engine([&] {
        // Each round starts and ends two nested phases, so the count is back at 0 after 200 rounds
        // however the ticks fall between them.
        for (int32_t i = 0; i < 200; ++i) {
            manager.SetEngineBusy(true);
            manager.GetModuleHost().QueueNotification({i % 7, 0}, nullptr);
            manager.SetEngineBusy(true);
            manager.RefreshAll();
            manager.SetEngineBusy(false);
            manager.SetEngineBusy(false);
        }
        done.store(true);
    });
    while (!done.load()) tick();
    engine.join();
    // Picks up what the engine thread queued after the last tick of the loop. Without it the
    // checks for an empty queue and a visible header would depend on timing.
    tick();
    for (const Listener* listener : {&header, &rack, &panel})
        for (std::thread::id thread : listener->threads) ASSERT_EQ(thread, ui);
    EXPECT_GE(rack.refreshes, 1) << "the engine's refresh reached the rack on the UI thread";
    EXPECT_TRUE(header.isActive());
    EXPECT_EQ(manager.GetBusyCount(), 0);
    EXPECT_TRUE(manager.GetModuleHost().QueuedNotifications().empty());
}

// Covers both ways of asking: a direct call on the UI thread, and two worker threads whose calls
// return once a timer call has run the dialog for them.
TEST(FormManagerLocate, TwoThreadsLocatingAtOnceBothGetTheirAnswers)
{
    TessaroFormManager manager;
    std::vector<std::string> asked;
    manager.SetLocateDialog([&](bool folder, const BPath& start, const BPath& name) {
        // The list has no lock; it relies on the dialog running on the thread that ticks, also for
        // requests made by the workers.
        asked.push_back(folder ? "folder " + start.ToString() : "sample " + start.ToString() + " " + name.ToString());
        BPath answer;
        answer.SetFromString(folder ? "/found/folder/" : "/found/s1.wav");
        return answer;
    });
    // On the UI thread the dialog runs at once.
    BPath direct;
    BPath start;
    // None of the folders exists, so the start climbs past C, B and "no such folder" to "/". The
    // file name is kept apart and passed to the dialog as "s1.wav".
    start.SetFromString("/no such folder/B/C/s1.wav");
    manager.LocateSample(direct, start);
    EXPECT_EQ(direct.ToString(), "/found/s1.wav");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "sample / s1.wav") << "the start walks up to a folder that exists";

    asked.clear();
    BPath sample;
    BPath folder;
    std::atomic<int32_t> answered{0};
    std::thread a([&] {
        manager.LocateSample(sample, start);
        ++answered;
    });
    std::thread b([&] {
        BPath folderStart;
        folderStart.SetFromString("/no such folder/");
        manager.LocateFolder(folder, folderStart);
        ++answered;
    });
    // The workers wait inside their calls, so this thread has to keep the timer going until both
    // are answered; joining first would leave nobody to serve them.
    for (int32_t i = 0; i < 10000000 && answered.load() < 2; ++i) {
        manager.OnTimer(nullptr);
        std::this_thread::yield();
    }
    a.join();
    b.join();
    EXPECT_EQ(sample.ToString(), "/found/s1.wav");
    EXPECT_EQ(folder.ToString(), "/found/folder/");
    // Which worker asks first is not fixed, so the number of questions is checked and not their
    // order. The two paths above show that neither got the other's answer.
    EXPECT_EQ(asked.size(), 2u);
}

// One row of the key table: "handled" is what the first key-down returns, and "note" is the MIDI
// note expected with it.
struct KeyCase {
    const char* name;
    uint32_t modifiers;
    int32_t position;
    bool handled;
    int32_t note; // -1: nothing played
};

// The TEST_F cases share this fixture but have no parameter, so GetParam may be called from the
// TEST_P case alone, and not from SetUp or the helpers.
class ComputerKeyboard : public EngineTest, public testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Both settings are saved before they are changed. The fixed velocity of 100 is what the
        // expected note-ons carry.
        saved_ = BAppSettings::Get().useKBForMIDI;
        savedVelocity_ = BAppSettings::Get().kbForMIDIVelo;
        BAppSettings::Get().useKBForMIDI = true;
        BAppSettings::Get().kbForMIDIVelo = 100;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        manager.SetEngine(engine.get());
    }
    void TearDown() override
    {
        // The manager holds a plain pointer to the engine, so it is detached before the engine is
        // destroyed.
        manager.SetEngine(nullptr);
        engine.reset();
        BAppSettings::Get().useKBForMIDI = saved_;
        BAppSettings::Get().kbForMIDIVelo = savedVelocity_;
        EngineTest::TearDown();
    }
    bool key(int32_t code, uint32_t modifiers, int32_t position, uint8_t firstPress = 1)
    {
        // The first field joins modifiers and key in one value, and the second holds the key
        // alone. A firstPress of 0 marks the repeat sent while a key is held.
        OV::UIA::KeyRecord record{modifiers | uint32_t(position), position, firstPress};
        return manager.handleEvent(code, &record);
    }
    // Note and velocity of every event on its way to the audio thread.
    std::vector<std::pair<int32_t, int32_t>> drain()
    {
        // Draining empties the queue, so each call returns just the events since the one before.
        std::vector<std::pair<int32_t, int32_t>> events;
        engine->GetRenderState().keyboardQueue.Drain(
            [&](int32_t status, int32_t data1, int32_t data2, int32_t, int32_t) {
                // A note-on, status 0x9n on any channel, keeps its velocity; other events are
                // written with 0. So 0x90, 36, 100 becomes {36, 100} and the release becomes {36,
                // 0}.
                events.emplace_back(data1, (status & 0xF0) == 0x90 ? data2 : 0);
            });
        return events;
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    TessaroFormManager manager;
    bool saved_ = false;
    int32_t savedVelocity_ = 100;
};

TEST_P(ComputerKeyboard, PlaysTheKeysNoteOnceAndEndsItOnRelease)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(key(E::kKeyDown, c.modifiers, c.position), c.handled);
    // The repeat is taken even for Ctrl+Z, whose first press was not. The drain below then shows
    // one note-on at most for the two key-downs.
    EXPECT_TRUE(key(E::kKeyDown, c.modifiers, c.position, 0)) << "a repeat is taken";
    std::vector<std::pair<int32_t, int32_t>> expected;
    if (c.note >= 0) expected.emplace_back(c.note, 100);
    EXPECT_EQ(drain(), expected);
    key(E::kKeyUp, c.modifiers, c.position);
    expected.clear();
    if (c.note >= 0) expected.emplace_back(c.note, 0);
    EXPECT_EQ(drain(), expected);
}

// Z plays 36; Shift raises it by 24 to 60, and Ctrl with Shift lowers it by 24 to 12. Ctrl alone
// is left unhandled for shortcuts such as Ctrl+Z, while an unmapped key is taken without a note.
INSTANTIATE_TEST_SUITE_P(
    Table, ComputerKeyboard,
    testing::Values(KeyCase{"Z", 0, 'Z', true, 36}, KeyCase{"ShiftZ", OV::UIA::kKeyShift, 'Z', true, 60},
                    KeyCase{"CtrlShiftZ", OV::UIA::kKeyShift | OV::UIA::kKeyCtrl, 'Z', true, 12},
                    KeyCase{"CtrlZ", OV::UIA::kKeyCtrl, 'Z', false, -1},
                    KeyCase{"RightBracket", 0, ']', true, 67}, KeyCase{"Comma", 0, ',', true, 48},
                    KeyCase{"UnmappedTakenSilently", 0, 'A', true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComputerKeyboard, HeldNotesEndOnFocusLossAndAReleaseAfterCtrlStillEndsTheNote)
{
    key(E::kKeyDown, 0, 'Z');
    key(E::kKeyDown, 0, 'X');
    ASSERT_EQ(drain().size(), 2u);
    // A window that loses the focus may never see the key-up, so the held notes are ended here;
    // otherwise 36 and 38 would go on sounding.
    manager.handleEvent(E::kFocusLost, nullptr);
    EXPECT_EQ(drain(), (std::vector<std::pair<int32_t, int32_t>>{{36, 0}, {38, 0}}));
    key(E::kKeyUp, 0, 'Z');
    EXPECT_TRUE(drain().empty()) << "an ended note does not end twice";

    key(E::kKeyDown, 0, 'C');
    key(E::kKeyDown, OV::UIA::kKeyCtrl, 'V');
    // Ctrl blocks new notes, so V adds nothing, but it must not block a release: C went down
    // without Ctrl and its note 40 would hang.
    key(E::kKeyUp, OV::UIA::kKeyCtrl, 'C');
    EXPECT_EQ(drain(), (std::vector<std::pair<int32_t, int32_t>>{{40, 100}, {40, 0}}));
}

// The key-down is reported as not handled, which leaves the key free for other uses.
TEST_F(ComputerKeyboard, OffWithoutTheSetting)
{
    BAppSettings::Get().useKBForMIDI = false;
    EXPECT_FALSE(key(E::kKeyDown, 0, 'Z'));
    EXPECT_TRUE(drain().empty());
}

// A tempo move is brought into the instrument's blocks on the next tick of
// the interface, once: a second call finds nothing left to follow.
TEST_F(ComputerKeyboard, TheTickFollowsATempoChangeOnce)
{
    // The tick takes up 90000, so asking again returns false. After 91000 no tick follows, so the
    // direct call is the one that finds the change and returns true.
    engine->GetRack()->masterTempo = 90000;
    manager.OnTimer(nullptr);
    EXPECT_FALSE(engine->FollowTempoChange());
    engine->GetRack()->masterTempo = 91000;
    EXPECT_TRUE(engine->FollowTempoChange()) << "without a tick the move waits";
}

} // namespace
} // namespace tessaro_form_manager_test
