// The program's usage data from its real start to its exit, against a
// usage-data service of the test's own: nothing leaves before the user
// allowed it, and once allowed the start, the instrument it loads and the
// end reach the service.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramJackClients.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/UsageTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using app_test::PianoPath;
using app_test::ProgramRun;
using ov::zelk::Value;
using ov::zelk::ValueMap;
using ov::zelk::ValueVector;

// Runs the real program against a local usage service and reads back the events it posted. Each
// test writes the settings into a temporary home before the program starts, lets it run, and ends
// it with SIGTERM so that it sends or caches its end event. PostedEvents turns the service's
// recorded requests into one flat list, from which EventName and PropertyOf pick what is compared.
// Most tests wait until the last event is "Application end" before they look, because the earlier
// events have then arrived as well. The home is declared before the service and the program, so it
// is destroyed after both.
constexpr const char* kShared = "Software\\Orvelle\\Shared";

// Every event the service was sent, in the order it arrived.
std::vector<ValueMap> PostedEvents(const testing_support::UsageTestServer& server)
{
    // Built afresh from the recorded requests on each call, so a polling wait sees new arrivals,
    // and a list already taken does not change.
    std::vector<ValueMap> events;
    for (const testing_support::UsageRequest& request : server.requests()) {
        // The same server also has the configuration's address, /tracking.cfg; only posts to
        // /track carry events.
        if (request.path != "/track")
            continue;
        Value parsed;
        // A body that does not parse is passed over, as is one whose top level is not an array.
        // The elements of an array are taken to be objects without a check.
        if (!ov::zelk::parseJson(testing_support::decodeUploadBody(request.body), parsed))
            continue;
        if (const ValueVector* batch = parsed.get<ValueVector>())
            for (const Value& event : *batch)
                events.push_back(*event.get<ValueMap>());
    }
    return events;
}

std::string EventName(const ValueMap& event)
{
    // An event whose name is not a string gives an empty name, which equals none of the names the
    // tests look for. The "event" key itself has to be present.
    const std::string* name = event.at("event").get<std::string>();
    return name != nullptr ? *name : std::string();
}

const Value& PropertyOf(const ValueMap& event, const std::string& key)
{
    // Static because the function returns a reference: a missing key must still refer to something
    // that outlives the call. A key that is found refers into the caller's event, so that event
    // has to stay alive while the result is used.
    static const Value none;
    const ValueMap& properties = *event.at("properties").get<ValueMap>();
    const auto found = properties.find(key);
    return found == properties.end() ? none : found->second;
}

TEST(UsageDataOfTheProgram, OnceAllowedTheStartAndTheEndReachTheService)
{
    testing_support::TempFolder home;
    testing_support::UsageTestServer server(home.path() / "service");
    // Stored before the program is launched, so the permission and the service's address are in
    // place when it starts. The permission goes under the program's own key, the address under the
    // shared one.
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
        store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
    }));
    ProgramRun run(home.path(), {PianoPath()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    // The program is stopped only after something has been posted, so the start event is shown to
    // leave during the run and not just at the exit.
    ASSERT_TRUE(testing_support::waitForUsage([&] { return !PostedEvents(server).empty(); })) << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();

    const std::vector<ValueMap> events = PostedEvents(server);
    // A lower bound, as the instrument's load adds an event between the two. With at least two
    // events, front() and back() are different ones.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(EventName(events.front()), "Application start");
    // The home is new, so no earlier run can have left a mark of an unfinished session.
    EXPECT_EQ(PropertyOf(events.front(), "Abnormal termination"), Value(int64_t(0)));
    EXPECT_EQ(PropertyOf(events.front(), "OS name"), Value("linux"));
    EXPECT_EQ(PropertyOf(events.front(), "token"), Value("c3e85a17d90b4f62e1a7c5d38b046f29"));
    // Counted before anything was done: the start itself, and no host.
    const struct {
        // Each row is a property of the start event and its exact expected value. The kinds matter
        // as well as the contents: the product list is an empty array, while the product numbers
        // are an empty object.
        const char* key;
        Value value;
    } atStart[] = {
        {"Editors open count", int64_t(1)}, {"Received MIDI input", int64_t(0)}, {"Panel:Master:Clicks", int64_t(0)},
        {"Samples dropped count", int64_t(0)}, {"Host name", ""}, {"Host version", ""},
        {"Library:Products:List", ValueVector{}}, {"Library:Products:ListSNPID", ValueMap{}},
    };
    // The key is added to the failure message because every row shares this one check.
    for (const auto& property : atStart)
        EXPECT_EQ(PropertyOf(events.front(), property.key), property.value) << property.key;
    EXPECT_EQ(EventName(events.back()), "Application end");
    // The instrument named on the command line, once its load ended.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const ValueMap& event) { return EventName(event) == "Instrument loaded"; }),
              1);
    // A clean exit clears the running marker.
    EXPECT_EQ(app_test::StoredProgramNumber(home.path(), "zelk-init"), std::optional<uint64_t>(0));
}

// The instrument named on the command line sends its four facts once its
// load ended, numbers as numbers; a file that does not load sends nothing.
TEST(UsageDataOfTheProgram, AnInstrumentsLoadSendsItsFactsAndAFailedLoadNothing)
{
    // Each pass has its own home and service, so the failing load cannot be credited with the
    // event of the good one.
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads);
        testing_support::TempFolder home;
        testing_support::UsageTestServer server(home.path() / "service");
        ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store,
                                                                    const std::string& key) {
            store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
            store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
        }));
        // The missing file lies in the temporary home and is never created there, so its load is
        // certain to fail on any machine.
        const std::string file = loads ? PianoPath() : (home.path() / "Missing.qzi").string();
        ProgramRun run(home.path(), {file});
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
        // Waiting for the end event is what gives the zero count below its meaning: a load event
        // would have been posted before it, so its absence is not just a late delivery.
        ASSERT_TRUE(testing_support::waitForUsage([&] {
            const std::vector<ValueMap> events = PostedEvents(server);
            return !events.empty() && EventName(events.back()) == "Application end";
        })) << run.err();

        std::vector<ValueMap> loaded;
        for (const ValueMap& event : PostedEvents(server))
            if (EventName(event) == "Instrument loaded")
                loaded.push_back(event);
        // Fatal, because the checks below index loaded[0]. The failing pass expects zero and
        // leaves the loop body right after.
        ASSERT_EQ(loaded.size(), loads ? 1u : 0u);
        if (!loads)
            continue;
        // get() gives null when the value is of another type, so this checks only that the fact is
        // present as an integer. The hash and the timestamp below are checked the same way as
        // strings, since their contents depend on the instrument file.
        EXPECT_NE(PropertyOf(loaded[0], "Has custom GUI").get<int64_t>(), nullptr);
        EXPECT_EQ(PropertyOf(loaded[0], "Library ID"), Value(int64_t(0)));
        EXPECT_NE(PropertyOf(loaded[0], "Resource container name hash").get<std::string>(), nullptr);
        EXPECT_NE(PropertyOf(loaded[0], "Resource container modification timestamp").get<std::string>(), nullptr);
        EXPECT_EQ(PropertyOf(loaded[0], "OS name"), Value("linux"));
    }
}

// Two libraries registered as their installers do: the one the libraries
// tab lists (visibility 3) is named with its product number, the hidden one
// is not.
TEST(UsageDataOfTheProgram, TheListedLibrariesAreNamedWithTheirProductNumbers)
{
    testing_support::TempFolder home;
    testing_support::UsageTestServer server(home.path() / "service");
    // The two rows differ in visibility, 3 against 1, and that difference decides which library
    // the end event may name. The digits at the end of the first column are the product number, in
    // hexadecimal.
    const struct {
        const char* value;
        const char* name;
        uint32_t visibility;
    } libraries[] = {{"ts2lib0140", "Test Keys", 3}, {"ts2lib0141", "Test Pads", 1}};
    // The content folders are made before the registration points to them and before the program
    // starts.
    for (const auto& library : libraries)
        std::filesystem::create_directories(home.path() / "Libraries" / library.name / "Instruments");
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
        store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
        for (const auto& library : libraries) {
            // A registration has two halves: a value under Content that leads from the registered
            // id to the library's name, and a key of that name holding its folder and visibility.
            // For the first row, "ts2lib0140" leads to "Test Keys", whose settings are under
            // Software\Orvelle\Test Keys.
            store.set("Software\\Orvelle\\Content", library.value, platform::SettingsValue::text(library.name));
            const std::string libraryKey = std::string("Software\\Orvelle\\") + library.name;
            const std::filesystem::path content = home.path() / "Libraries" / library.name;
            // The folder is stored with a trailing slash, which the path's own string does not
            // have.
            store.set(libraryKey, "ContentDir", platform::SettingsValue::text(content.string() + "/"));
            store.set(libraryKey, "Visibility", platform::SettingsValue::uint32(library.visibility));
        }
    }));
    ProgramRun run(home.path(), {PianoPath()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    ASSERT_TRUE(testing_support::waitForUsage([&] {
        const std::vector<ValueMap> events = PostedEvents(server);
        return !events.empty() && EventName(events.back()) == "Application end";
    })) << run.err();

    const std::vector<ValueMap> events = PostedEvents(server);
    // Compared as a whole list, so the hidden "Test Pads" would fail the test by appearing
    // anywhere in it.
    EXPECT_EQ(PropertyOf(events.back(), "Library:Products:List"), Value(ValueVector{"Test Keys"}));
    // Library 0x140 (the registration's digits): three hexadecimal digits.
    EXPECT_EQ(PropertyOf(events.back(), "Library:Products:ListSNPID"), Value(ValueMap{{"Test Keys", "140"}}));
}

TEST(UsageDataOfTheProgram, WithoutTheUsersChoiceNothingLeavesAndTheExitKeepsTheEvents)
{
    testing_support::TempFolder home;
    testing_support::UsageTestServer server(home.path() / "service");
    // The permission is deliberately left unset, neither 0 nor 1, which is why the program's key
    // goes unnamed here.
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string&) {
        // The address is still given, so the silence checked below comes from the missing choice
        // and not from the lack of a service to reach.
        store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
    }));
    {
        // The inner block ends the program object's life before the requests and the cache file
        // are examined.
        ProgramRun run(home.path(), {PianoPath()});
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    }
    // Looks at the raw requests and not at PostedEvents, so even fetching the configuration would
    // count as something leaving.
    EXPECT_TRUE(server.requests().empty());
    std::ifstream in(home.path() / "data" / "Orvelle" / "Tessaro" / "UsageData" / "offlineCache");
    std::stringstream text;
    text << in.rdbuf();
    Value cached;
    ASSERT_TRUE(ov::zelk::parseJson(text.str(), cached)) << text.str();
    const ValueVector& events = *cached.get<ValueVector>();
    // Only the first and the last event are fixed; the instrument's load may stand between them.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(EventName(*events.front().get<ValueMap>()), "Application start");
    EXPECT_EQ(EventName(*events.back().get<ValueMap>()), "Application end");
}

// On the main window: a panel opened and two clicks on it reach the end
// event's counter of that panel, and no other panel's. The master panel
// counts on its play switch; the edit view, opened by the rack header's edit
// switch, once on a bare place of its tab bar and once on its script editor
// switch, inside a panel of its own, which takes the press.
TEST(UsageDataOfTheProgram, ClicksOnAPanelAreCountedForItAlone)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    // The origin of the rack inside the window. Clicks are sent in window coordinates, so a rack
    // position has these two added to it.
    constexpr int kRackLeft = app_test::kBrowserWidth;
    constexpr int kRackTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
    // The cases mirror each other: the panel counted in one is the panel that must stay at zero in
    // the other.
    const struct {
        const char* counted;
        const char* notCounted;
        const char* openKey;  // or the rack header's edit switch
        // The master case presses the same switch twice. The edit case presses two different
        // places, so a press taken by a nested panel is checked along with one on the bare bar.
        std::pair<int, int> clicks[2];
    } cases[] = {
        {"Panel:Master:Clicks", "Panel:Edit:Clicks", "F4",
         {{app_test::kMasterPlaySwitchX, app_test::kMasterPlaySwitchY},
          {app_test::kMasterPlaySwitchX, app_test::kMasterPlaySwitchY}}},
        {"Panel:Edit:Clicks", "Panel:Master:Clicks", nullptr,
         {{kRackLeft + 450, kRackTop + 119}, {kRackLeft + 323, kRackTop + 119}}},
    };
    // A new home, service and program for each case, so the counters start from zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counted);
        testing_support::TempFolder home;
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
        testing_support::UsageTestServer server(home.path() / "service");
        ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
            store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
        }));
        ProgramRun run(home.path(), {"--device", platform::audio::kWavFileDeviceName, PianoPath()},
                       ProgramRun::Input::kNone, "usage", std::string(), x->display());
        std::string window;
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(run, *x, window));
        // An ASSERT inside a lambda leaves only the lambda: a failed xdotool call marks the test
        // as failed, but the steps after it still run.
        const auto xdo = [&](std::vector<std::string> command) {
            command.insert(command.begin(), "xdotool");
            ASSERT_EQ(x->run(command), 0);
        };
        // From just above first: a move to where the pointer is never syncs.
        const auto clickAt = [&](int px, int py) {
            // The second master click shows the need: the pointer already rests on the switch from
            // the first one, so moving straight to it would leave --sync waiting for a movement
            // that never comes. Going to y - 3 first makes both moves real ones.
            xdo({"mousemove", "--sync", "--window", window, std::to_string(px), std::to_string(py - 3)});
            xdo({"mousemove", "--sync", "--window", window, std::to_string(px), std::to_string(py)});
            xdo({"click", "1"});
        };
        // Keys go to the focused window, so the focus must be set before the panel's key is sent.
        xdo({"windowfocus", "--sync", window});
        if (c.openKey != nullptr)
            xdo({"key", c.openKey});
        else
            clickAt(kRackLeft + 19, kRackTop + 45);
        // The opened panel has to be in place before the clicks; sent earlier, they could land on
        // what was there before it.
        ASSERT_TRUE(run.Settle()) << run.err();
        for (const auto& [px, py] : c.clicks)
            clickAt(px, py);
        // Lets the program handle both clicks before the signal ends it, or the end event could
        // miss one.
        ASSERT_TRUE(run.Settle()) << run.err();

        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
        ASSERT_TRUE(testing_support::waitForUsage([&] {
            const std::vector<ValueMap> events = PostedEvents(server);
            return !events.empty() && EventName(events.back()) == "Application end";
        })) << run.err();

        const std::vector<ValueMap> events = PostedEvents(server);
        // Exactly two, so the opening itself must not count: the edit case makes three clicks in
        // all, but the first is on the rack header, outside the edit view.
        EXPECT_EQ(PropertyOf(events.back(), c.counted), Value(int64_t(2)));
        EXPECT_EQ(PropertyOf(events.back(), c.notCounted), Value(int64_t(0)));
        EXPECT_EQ(PropertyOf(events.back(), "Panel:Keyboard:Clicks"), Value(int64_t(0)));
        // Opening a panel inside the window does not count as opening another editor.
        EXPECT_EQ(PropertyOf(events.back(), "Editors open count"), Value(int64_t(1)));
    }
}

// A note played into the program's own Jack port is MIDI input the end
// event reports; the start event, sent before it, reports none.
TEST(UsageDataOfTheProgram, MidiPlayedIntoTheProgramIsReported)
{
    // Declared first and so destroyed last: the Jack server outlives the program that plays on it.
    testing_support::JackTestServer jack;
    ASSERT_TRUE(jack.start()) << testing_support::JackTestServer::reason();
    testing_support::TempFolder home;
    testing_support::UsageTestServer server(home.path() / "service");
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
        store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
    }));
    ProgramRun run(home.path(), {PianoPath()}, ProgramRun::Input::kNone, "midi", jack.name());
    // Waits for the line that names Jack, because the wiring below needs the program's ports on
    // this server and a start on another device would not provide them.
    ASSERT_TRUE(run.WaitForOutput("playing on Audio only (no timeline sync) (Jack)")) << run.out() << run.err();
    {
        // For the length of this block the test's own clients use the same server as the program.
        // They are gone again before the program is told to quit.
        testing_support::JackServerScope scope(jack.name());
        testing_support::JackTestClient keys("usage-keys");
        testing_support::JackTestClient ears("usage-ears", 20.0);
        ASSERT_NO_FATAL_FAILURE(app_test::WireKeysAndEarsToTheProgram(keys, "usage-keys", ears, "usage-ears"));
        ears.startRecording();
        // The recording is under way before the note is sent, so the note's frame can be counted
        // from the recording's start.
        ASSERT_TRUE(ears.waitRecorded(2048));
        // A note-on for channel 1, key 60, velocity 110. No note-off follows, as the report only
        // asks whether any MIDI came in.
        keys.sendAt(0, 0, {0x90, 60, 110});
        ASSERT_TRUE(keys.waitSent());
        // Handled once the program has played the periods after it.
        const uint32_t noteOn = keys.sent().back().frame - ears.recordingStart();
        // Goes 4800 frames beyond the note to leave the program time to receive it and sound.
        ASSERT_TRUE(ears.waitRecorded(noteOn + 4800));
        const std::vector<float> sound = ears.recording(0);
        // The start is clamped to the recording's length, so the iterator cannot pass the end.
        // From there one sample beyond a thousandth of full scale, about -60 dB, proves that the
        // note was heard and so reached the program before it is stopped.
        ASSERT_TRUE(std::any_of(sound.begin() + long(std::min<size_t>(noteOn, sound.size())), sound.end(),
                                [](float sample) { return sample > 1e-3f || sample < -1e-3f; }));
    }
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    ASSERT_TRUE(testing_support::waitForUsage([&] {
        const std::vector<ValueMap> events = PostedEvents(server);
        return !events.empty() && EventName(events.back()) == "Application end";
    })) << run.err();

    const std::vector<ValueMap> events = PostedEvents(server);
    EXPECT_EQ(PropertyOf(events.front(), "Received MIDI input"), Value(int64_t(0)));
    // A flag and not a tally, as far as one note can show: it goes from 0 in the start event to 1
    // in the end event.
    EXPECT_EQ(PropertyOf(events.back(), "Received MIDI input"), Value(int64_t(1)));
}

// On the main window: the master panel opened and closed by its key, the
// keyboard opened and left open, and an instrument of a registered library
// in the rack. The end event gives each its time; the quick-load panel,
// never shown, has none, and the content lists name the library.
TEST(UsageDataOfTheProgram, ShownPanelsAndAPlacedLibraryInstrumentReportTheirTimes)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
    testing_support::UsageTestServer server(home.path() / "service");
    // The library's folder serves three users: the sample and the instrument are written below it,
    // and ContentDir registers it, so the instrument lies inside the library it claims by its id.
    const std::filesystem::path content = home.path() / "Libraries" / "Test Keys";
    std::filesystem::create_directories(content / "Instruments");
    // The same file as content / "tone.wav", given relative to the home. It has to exist before
    // the instrument is made from it.
    home.write("Libraries/Test Keys/tone.wav", app_test::SineBurstWav(48000, 4800, 0, 440.0, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Test Keys";
    instrument.libraryId = 0x140; // the library "ts2lib0140" registers
    // A reference into the zones vector: adding another zone could move the elements and leave it
    // dangling.
    InstrumentZoneSpec& zone = instrument.zones.emplace_back();
    zone.sample = content / "tone.wav";
    const std::filesystem::path keys = content / "Instruments" / "Keys.qzi";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(keys, instrument, error)) << error;
    ASSERT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "zelk-allow-transfer", platform::SettingsValue::uint32(1));
        store.set(kShared, "zelk-configuration-url", platform::SettingsValue::text(server.url("/tracking.cfg")));
        // The digits 0140 must agree with the instrument's libraryId of 0x140, and the name with
        // the key used in the next two lines; together they tie the loaded file to "Test Keys".
        store.set("Software\\Orvelle\\Content", "ts2lib0140", platform::SettingsValue::text("Test Keys"));
        store.set("Software\\Orvelle\\Test Keys", "ContentDir", platform::SettingsValue::text(content.string() + "/"));
        store.set("Software\\Orvelle\\Test Keys", "Visibility", platform::SettingsValue::uint32(3));
    }));
    ProgramRun run(home.path(), {"--device", platform::audio::kWavFileDeviceName, keys.string()},
                   ProgramRun::Input::kNone, "usage", std::string(), x->display());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(run, *x, window));
    ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", window}), 0);
    // F4 twice opens and closes the master panel, and F3 opens the keyboard, which stays open
    // until the exit. This covers both a finished showing and one still running when the end event
    // is made.
    for (const char* key : {"F4", "F4", "F3"}) {
        ASSERT_EQ(x->run({"xdotool", "key", key}), 0);
        // Each key is dealt with before the next is sent, so the two presses of F4 are seen as an
        // opening and a closing.
        ASSERT_TRUE(run.Settle()) << run.err();
    }
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    ASSERT_TRUE(testing_support::waitForUsage([&] {
        const std::vector<ValueMap> events = PostedEvents(server);
        return !events.empty() && EventName(events.back()) == "Application end";
    })) << run.err();

    const std::vector<ValueMap> events = PostedEvents(server);
    const ValueMap& end = events.back();
    for (const char* shown : {"Panel:Master:Time", "Panel:Keyboard:Time"}) {
        // The pointer refers into the events list, which lives to the end of the test. It is null
        // for a missing property or one that is not an integer, so it is checked before it is
        // read.
        const int64_t* seconds = PropertyOf(end, shown).get<int64_t>();
        ASSERT_NE(seconds, nullptr) << shown;
        // Zero is accepted because a panel may be shown for less than a second; the test is that a
        // time is reported, not how long it is.
        EXPECT_GE(*seconds, 0) << shown;
    }
    EXPECT_EQ(PropertyOf(end, "Panel:Quickload:Time"), Value(int64_t(0)));
    // These lists come from the instrument in the rack, unlike the "Library:" ones, which the test
    // of the registered libraries checks with an instrument from elsewhere.
    EXPECT_EQ(PropertyOf(end, "Content:Products:List"), Value(ValueVector{"Test Keys"}));
    EXPECT_EQ(PropertyOf(end, "Content:Products:ListSNPID"), Value(ValueMap{{"Test Keys", "140"}}));
    const ValueMap* times = PropertyOf(end, "Content:Products:ListTime").get<ValueMap>();
    ASSERT_NE(times, nullptr);
    // One entry and no more, so the lookup of "Test Keys" below also shows that no other product
    // was given a time.
    ASSERT_EQ(times->size(), 1u);
    // Only the type is checked, as the length of the run varies.
    EXPECT_NE(times->at("Test Keys").get<int64_t>(), nullptr);
}

} // namespace
