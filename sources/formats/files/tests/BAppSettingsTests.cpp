/*
 * Tests how the application's settings are derived, loaded, limited, written and recovered from
 * damage. The settings object is shared by the whole process and the registry keeps its stores in
 * memory, so both fixtures save and restore the object and reset the stores around each test.
 * Values are planted and checked either through the registry's store, under its mutex, or through
 * a separate SettingsStore on the same file. After a change to the file behind an already loaded
 * registry, resetRegistryStores has to come before the next load. One test starts this executable
 * again to read the values in a second process.
 */
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"

#include "FolderTestEnvironment.h"
#include "formats/files/RecentFiles.h"

#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/SettingsStore.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <string_view>
#include <thread>

namespace {

// Environment variable that carries the parent's store folder to the child process. Its presence
// also tells SurviveARestart that it is running in the child.
constexpr const char* kChildFlag = "TESSARO_SETTINGS_CHILD";
// The key under which the application's values lie in the user's store. In the file itself the
// space is written as %20, as the damaged text further down shows.
const std::string kUserKey = "Software\\Orvelle\\Tessaro Application";

TEST(BAppSettings, ProcessingThreadCountFromTheSettings)
{
    struct Case {
        int32_t numCPUs;
        int32_t processors;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 8, 8}, // below 1: all processors
        {-3, 8, 8},
        {4, 8, 4},
        {32, 24, 16}, // never more than 16
        {12, 4, 4},   // never more than the processors
        {1, 8, 1},    // the default without multiprocessor support
        {0, 0, 1},    // an unknown processor count still gives one thread
    };
    for (const Case& c : cases)
        EXPECT_EQ(BAppSettings::ProcessingThreadCountFor(c.numCPUs, c.processors), c.expected)
            << c.numCPUs << " " << c.processors;
}

TEST(BAppSettings, DerivedGainsAndTempo)
{
    BAppSettings& settings = BAppSettings::Get();
    // The object is shared with the other tests, so this one starts from the defaults and returns
    // to them before its last checks.
    settings.ResetToDefaults();
    EXPECT_FLOAT_EQ(settings.GetPreviewGain(), 1.0f);
    settings.previewVolume = 600;
    EXPECT_FLOAT_EQ(settings.GetPreviewGain(), 0.5f);
    // Tuning runs at ten steps a cent with 2000 as neutral, so 14000 is 12000 steps or 1200 cents
    // up, one octave, and the ratio is 2.
    settings.masterTune = 14000;
    EXPECT_FLOAT_EQ(settings.GetMasterTuneRatio(), 2.0f);
    // On this scale 3600 is a gain of 1 and every 600 steps down halve it: 3000 gives 0.5 and 2400
    // gives 0.25.
    settings.masterVolume = 3000;
    EXPECT_FLOAT_EQ(settings.GetMasterVolumeGain(), 0.5f);
    EXPECT_FLOAT_EQ(settings.GetMetronomeGain(), 0.25f); // default 2400
    EXPECT_FLOAT_EQ(GetDefaultVolumeGain(), 0.5f);        // default 600
    // Tempo is held in thousandths of a BPM. Assigning the field does not limit it; the getter
    // does, to 20000 through 400000, so 10000 reads as 20 BPM and 500000 as 400 BPM.
    settings.masterTempo = 10000;
    EXPECT_EQ(settings.GetMasterTempo(), 20000);
    settings.masterTempo = 500000;
    EXPECT_EQ(settings.GetMasterTempo(), 400000);

    // The setter is expected to stop at 16 whatever machine the test runs on, so this bound does
    // not depend on the number of processors.
    settings.SetProcessingThreadCount(40);
    EXPECT_EQ(settings.GetProcessingThreadCount(), 16);
    settings.SetProcessingThreadCount(0);
    EXPECT_EQ(settings.GetProcessingThreadCount(), 1);
    settings.ResetToDefaults();
    EXPECT_EQ(settings.numCPUs, BAppSettings::ProcessorCount());
    // Passing 0 asks for all processors, which is what the default setting amounts to, still with
    // the ceiling of 16.
    EXPECT_EQ(settings.GetProcessingThreadCount(), BAppSettings::ProcessingThreadCountFor(0, BAppSettings::ProcessorCount()));

    // The barrier is not proportional to the memory: eight times as much raises it sevenfold, from
    // 65536 to 458752.
    const uint64_t gib = 1ull << 30;
    EXPECT_EQ(BAppSettings::DefaultSampleMemoryBarrier(8 * gib, 4096), 458752);
    EXPECT_EQ(BAppSettings::DefaultSampleMemoryBarrier(gib, 4096), 65536);
}

// A program pinned to one processor starts no helper threads: they would
// only take that processor's time from the audio thread.
TEST(BAppSettings, APinnedProgramCountsOneProcessor)
{
    int32_t processors = 0;
    int32_t threads = 0;
    // Runs in a thread of its own because, on Linux, process id 0 means the calling thread for the
    // affinity calls. The pinning ends with that thread and the rest of the test program keeps its
    // processors.
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // An early return leaves both counts at 0, so the checks after the join fail instead of
        // passing without having tested anything.
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return;
        int first = 0;
        // Picks the first processor this thread may already use, since processor 0 can be excluded
        // by a container or a parent process. The set filled by a successful call has at least one
        // member, so the loop ends.
        while (!CPU_ISSET(first, &set))
            ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return;
        processors = BAppSettings::ProcessorCount();
        BAppSettings& settings = BAppSettings::Get();
        // The defaults have to be taken while pinned, because the processor count goes into
        // numCPUs. The copy then puts the shared object back before the thread ends.
        const BAppSettings saved = settings;
        settings.ResetToDefaults();
        EXPECT_EQ(settings.numCPUs, 1);
        threads = settings.GetProcessingThreadCount();
        settings = saved;
    }).join();
    // Read after the join, so the thread's writes to both counters are complete.
    EXPECT_EQ(processors, 1);
    EXPECT_EQ(threads, 1);
}

// Settings stores in a temporary folder, message boxes recorded.
class AppSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings_ = BAppSettings::Get();
        BAppSettings::Get().ResetToDefaults();
        useFolder(folder_.path().string());
        // Keeps each message's text for the tests and answers with the default button. The lambda
        // captures the fixture, so TearDown has to replace it before the fixture is destroyed.
        platform::setConsoleMessageBoxAnswer([this](const platform::ConsoleMessageBoxRequest& request) {
            messages_.emplace_back(request.text);
            return request.buttons[request.defaultIndex].code;
        });
    }
    void TearDown() override
    {
        // The registry is shut down while the overrides still point into the temporary folder, so
        // that whatever it may still write lands there and not in the real user's settings.
        OV::GP::shutdownRegistry();
        platform::setConsoleMessageBoxAnswer({});
        platform::SettingsStore::setFolderOverrides("", "");
        // Drops the in-memory stores as well; otherwise the next test could find this one's values
        // without reading a file.
        OV::GP::DETAIL::resetRegistryStores();
        BAppSettings::Get() = savedSettings_;
    }
    // Moves the registry to the stores below another base folder. The stores are dropped last, so
    // that the next access opens them in the new place. ChildReadsBack uses this to switch to its
    // parent's folder.
    static void useFolder(const std::string& base)
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(base + "/user", base + "/machine");
        OV::GP::DETAIL::resetRegistryStores();
    }
    // The tests that damage or inspect the file name this same location relative to folder_, so
    // the two spellings have to change together.
    std::string userFile() const { return folder_.file("user/Orvelle/registry/user.settings"); }

    testing_support::TempFolder folder_;
    std::vector<std::string> messages_;
    BAppSettings savedSettings_ = BAppSettings::Get();
};

// A first start: nothing stored yet is no fault to tell of.
TEST_F(AppSettingsStoreTest, MissingStoreGivesDefaultsWithoutAMessage)
{
    BAppSettings& s = BAppSettings::Get();
    // SetUp has already set the defaults, so two fields are moved away from them; otherwise a load
    // that did nothing would pass too.
    s.saveDlgMode = 7;
    s.numVoicesDFD = 1;
    LoadApplicationSettings(true);
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(s.saveDlgMode, 1);
    EXPECT_EQ(s.bufferSizeVoiceDFD, 393216);
    EXPECT_EQ(s.numVoicesDFD, 64);
    EXPECT_EQ(s.bufferSizeDFD, 196608);
    EXPECT_EQ(s.overloadVoiceKillMode, 0);
    EXPECT_FALSE(s.disableOVKM);
    EXPECT_EQ(s.numCPUs, BAppSettings::ProcessorCount());
    EXPECT_EQ(s.defInstAuthor, "Tessaro");
    EXPECT_EQ(s.recentFileNameNr[19], "@");
    EXPECT_TRUE(s.searchDbCustomFolders.empty());
    EXPECT_EQ(s.windowPos_X, -100000);
}

TEST_F(AppSettingsStoreTest, StoredValuesAreLimitedAndOlderFormsRead)
{
    {
        // Direct access to the store needs the registry's mutex. The enclosing block releases it
        // before the stores are reset and loaded.
        std::lock_guard lock(OV::GP::registryMutex());
        platform::SettingsStore& store = OV::GP::DETAIL::registryStore(0);
        // Mostly values outside their limits. On loading, refTone 127 becomes 120, recentFileCount
        // 25 becomes 20, mapPopupWidth_A 5000 becomes 1600 and a kbOffsetOct of -1 becomes 0.
        // midiOutMode 0x25 loses its 0x20 bit and reads as 5, and numCPUs 0 turns into the
        // processor count.
        const std::pair<const char*, uint32_t> numbers[] = {
            {"masterTempo", 10000}, {"refTone", 127}, {"recentFileCount", 25}, {"midiOutMode", 0x25},
            {"numCPUs", 0},          {"mapPopupWidth_A", 5000}, {"kbOffsetOct", static_cast<uint32_t>(-1)},
            {"disableOVKM", 0},      {"overloadVoiceKillMode", 2}, {"numSearchDBCustomFolders", 3},
        };
        for (const auto& [name, value] : numbers)
            store.set(kUserKey, name, platform::SettingsValue::uint32(value));
        // The older single entry and the numbered one get different texts, so that the result
        // shows which of them was used.
        store.set(kUserKey, "lastBrowserPathFiles", platform::SettingsValue::text("@old"));
        store.set(kUserKey, "lastBrowserPathFiles_000", platform::SettingsValue::text("@new"));
        store.set(kUserKey, "searchDBFolderCustom_0000", platform::SettingsValue::text("@a"));
        store.set(kUserKey, "searchDBFolderCustom_0001", platform::SettingsValue::text("@b"));
        // The stored count of 3 covers entries 0000 to 0002. Entry 0002 is missing and 0003 lies
        // beyond the count, so two folders are left.
        store.set(kUserKey, "searchDBFolderCustom_0003", platform::SettingsValue::text("@d"));
        ASSERT_TRUE(store.save());
    }
    OV::GP::DETAIL::resetRegistryStores(); // read the file as at start-up
    LoadApplicationSettings(true);
    const BAppSettings& s = BAppSettings::Get();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(s.masterTempo, 20000);
    EXPECT_EQ(s.refTone, 120);
    EXPECT_EQ(s.recentFileCount, 20);
    EXPECT_EQ(s.midiOutMode, 5);
    EXPECT_EQ(s.numCPUs, BAppSettings::ProcessorCount());
    EXPECT_EQ(s.mapPopupWidth_A, 1600);
    EXPECT_EQ(s.kbOffsetOct, 0);
    EXPECT_EQ(s.overloadVoiceKillMode, 2); // no reset once the flag is stored cleared
    EXPECT_EQ(s.lastBrowserPathFiles[0], "@old"); // no stored position: the older single entry
    EXPECT_EQ(s.searchDbCustomFolders, (std::vector<std::string>{"@a", "@b"}));
    EXPECT_EQ(GetActiveDatabaseFolders().size(), 2u); // loading applies the configured list
}

TEST_F(AppSettingsStoreTest, CorruptStoreGivesDefaultsAndIsKeptAside)
{
    std::filesystem::create_directories(std::filesystem::path(userFile()).parent_path());
    // The text names a saveDlgMode of 4. Finding the default 1 after loading shows that nothing is
    // taken over from a damaged file, not even a line that looks whole.
    const std::string damaged = "TessaroSettings 1\nkey :Software\\Orvelle\\Tessaro%20Application\nu32 :saveDlgMode 4\n";
    folder_.write("user/Orvelle/registry/user.settings", damaged);
    LoadApplicationSettings(true);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("damaged"), std::string::npos);
    EXPECT_NE(messages_[0].find(userFile() + ".corrupt"), std::string::npos);
    EXPECT_EQ(BAppSettings::Get().saveDlgMode, 1);

    // Saving afterwards has to produce a readable new file and leave the copy that was set aside
    // byte for byte as it was.
    BAppSettings::Get().saveDlgMode = 3;
    ASSERT_TRUE(WriteApplicationSettings(false));
    EXPECT_EQ(folder_.read("user/Orvelle/registry/user.settings.corrupt"), damaged);
    // A separate store object reads the file from disk, so the check does not rest on what the
    // registry holds in memory.
    platform::SettingsStore fresh(userFile());
    ASSERT_EQ(fresh.load(), platform::SettingsStore::LoadState::kLoaded);
    ASSERT_NE(fresh.find(kUserKey, "saveDlgMode"), nullptr);
    EXPECT_EQ(fresh.find(kUserKey, "saveDlgMode")->number, 3u);
}

TEST_F(AppSettingsStoreTest, FlippedByteInAStoredValueGivesDefaultsNotAnotherValue)
{
    {
        // Written through a store of its own before the registry has opened the file, so that the
        // load below meets the altered bytes first.
        platform::SettingsStore store(userFile());
        store.load();
        store.set(kUserKey, "masterTempo", platform::SettingsValue::uint32(250000));
        ASSERT_TRUE(store.save());
    }
    std::string text = folder_.read("user/Orvelle/registry/user.settings");
    // Turns 250000 into 350000, which lies inside the tempo limits of 20000 to 400000, so limiting
    // the value could not reveal the change.
    text[text.find("250000")] = '3'; // still in range: only the checksum tells
    folder_.write("user/Orvelle/registry/user.settings", text);
    LoadApplicationSettings(true);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("is damaged. It was kept as \"" + userFile() + ".corrupt\""), std::string::npos)
        << messages_[0];
    // Neither the written nor the altered tempo may appear: the whole store is given up and the
    // default of 120 BPM applies.
    EXPECT_EQ(BAppSettings::Get().masterTempo, 120000);
    EXPECT_EQ(folder_.read("user/Orvelle/registry/user.settings.corrupt"), text);
}

// The limit columns of the settings tables.
constexpr int32_t kNoLimitLow = BAppSettings::kNoLimitLow;
constexpr int32_t kNoLimitHigh = BAppSettings::kNoLimitHigh;

// What one value of the user's key holds as stored: its number, or its text.
std::optional<uint64_t> storedNumber(const std::string& name)
{
    // Holds the mutex while looking at the store and returns a copy, so the result stays usable
    // after the lock is gone. A missing value and a text both give nullopt, which compares unequal
    // to every number.
    std::lock_guard lock(OV::GP::registryMutex());
    const platform::SettingsValue* value = OV::GP::DETAIL::registryStore(0).find(kUserKey, name);
    if (value == nullptr || value->type == platform::SettingsValueType::kString)
        return std::nullopt;
    return value->number;
}

std::optional<std::string> storedText(const std::string& name)
{
    std::lock_guard lock(OV::GP::registryMutex());
    const platform::SettingsValue* value = OV::GP::DETAIL::registryStore(0).find(kUserKey, name);
    // The counterpart for texts: a number stored under the name counts as absent, so a value
    // written with the wrong type fails the comparison.
    if (value == nullptr || value->type != platform::SettingsValueType::kString)
        return std::nullopt;
    return value->bytes;
}

// Every value the reader reads back as written gets another value than its
// default (within its limits), the writer writes them, a fresh start reads
// them: all equal.
TEST_F(AppSettingsStoreTest, EveryWrittenValueReadsBackEqual)
{
    LoadApplicationSettings(true);
    BAppSettings& s = BAppSettings::Get();
    int32_t step = 0;
    // Chooses a value other than the default. With both limits set it is the upper one, or the
    // lower one where the default already is the upper. Otherwise a step that grows with each call
    // is added, so that different settings get different offsets and a mix-up between two of them
    // is likely to show.
    const auto otherNumber = [&step](int32_t def, int32_t low, int32_t high) {
        ++step;
        if (low != BAppSettings::kNoLimitLow && high != BAppSettings::kNoLimitHigh)
            return def != high ? high : low;
        return def + step;
    };
// Flags that are not saved are left alone, as a changed one would come back as its default and the
// comparison would fail.
#define TESSARO_TEST_FLAG(key, def, saved)                                                                             \
    if (saved)                                                                                                         \
        s.key = !(def);
    TESSARO_APP_SETTING_FLAGS(TESSARO_TEST_FLAG)
#undef TESSARO_TEST_FLAG
#define TESSARO_TEST_NUMBER(key, def, low, high, saved) s.key = otherNumber(def, low, high);
    TESSARO_APP_SETTING_NUMBERS(TESSARO_TEST_NUMBER)
#undef TESSARO_TEST_NUMBER
#define TESSARO_TEST_PATH(key) s.key = "@" #key;
    TESSARO_APP_SETTING_PATHS(TESSARO_TEST_PATH)
#undef TESSARO_TEST_PATH
    // The reader clears the voice-kill reset and mends an empty voice buffer
    // size at once: the stored values that survive are these.
    s.disableOVKM = false;
    // The table's generic choice can lie outside what these encodings keep, as a volume of 7800 is
    // stored as 7200. They get values here that return unchanged.
    s.masterTune = 1000;
    s.masterVolume = 3000;
    s.refToneVolume = 6000;
    s.metronomeVolume = 0;
    s.pitchBendRange = 24;
    s.numCPUs = 2;
    s.sampleMemoryBarrier = 1234;
    s.midiOutMode = 9;
    // Loading sets both widths from the second list's entry, so they have to be equal for the
    // round trip to compare equal.
    s.browserAuto_widthParameter = 55;
    s.browserAuto_widthParameterList2 = 55;
    // The space and the two-byte UTF-8 character check that the text passes through the store
    // unaltered.
    s.waveEditorAppPath = "/opt/editor \xc3\xa9";
    s.defInstAuthor = "Someone";
    // Each slot of the arrays gets contents of its own, so a value stored under a neighbour's
    // index is noticed.
    for (int32_t i = 0; i < BAppSettings::kRecentFiles; ++i)
        s.recentFileNameNr[i] = "@recent" + std::to_string(i);
    for (int32_t i = 0; i < BAppSettings::kBrowserHistory; ++i)
        s.lastBrowserPathFiles[i] = "@history" + std::to_string(i);
    for (int32_t i = 0; i < BAppSettings::kBrowserFavourites; ++i)
        s.lastBrowserPathFav[i] = "@fav" + std::to_string(i);
    for (int32_t i = 0; i < BAppSettings::kAutomapTokens; ++i)
        s.automapToken[i] = 40 + i;
    s.searchDbCustomFolders = {"@first", "@second", "@third"};
    // A copy is needed because s refers to the shared object, which is reset and filled again
    // below.
    const BAppSettings written = s;
    ASSERT_TRUE(WriteApplicationSettings(true));

    OV::GP::shutdownRegistry();
    OV::GP::DETAIL::resetRegistryStores();
    // Clears what is still in memory. Without this, a value that was not read back would equal the
    // written one and the loss would go unseen.
    s.ResetToDefaults();
    messages_.clear();
    LoadApplicationSettings(true);
    EXPECT_TRUE(messages_.empty());
#define TESSARO_CHECK_FLAG(key, def, saved)                                                                            \
    if (saved) {                                                                                                       \
        EXPECT_EQ(s.key, written.key) << #key;                                                                         \
    }
    TESSARO_APP_SETTING_FLAGS(TESSARO_CHECK_FLAG)
#undef TESSARO_CHECK_FLAG
    // Those read at start-up only keep their defaults.
    EXPECT_EQ(s.dfdBlockSize, 307200);
    EXPECT_EQ(s.crashDumpMode, 0);
// The table expansion above changed these two as well, yet they read back as defaults. Comparing
// the row's name as text is how single rows are left out of an expansion that covers the whole
// table.
#define TESSARO_CHECK_NUMBER(key, def, low, high, saved)                                                               \
    if (std::string_view(#key) != "dfdBlockSize" && std::string_view(#key) != "crashDumpMode") {                       \
        EXPECT_EQ(s.key, written.key) << #key;                                                                         \
    }
    TESSARO_APP_SETTING_NUMBERS(TESSARO_CHECK_NUMBER)
#undef TESSARO_CHECK_NUMBER
#define TESSARO_CHECK_PATH(key) EXPECT_EQ(s.key, written.key) << #key;
    TESSARO_APP_SETTING_PATHS(TESSARO_CHECK_PATH)
#undef TESSARO_CHECK_PATH
    EXPECT_EQ(s.numCPUs, 2);
    EXPECT_EQ(s.sampleMemoryBarrier, 1234);
    EXPECT_EQ(s.midiOutMode, 9);
    EXPECT_EQ(s.browserAuto_widthParameter, 55);
    EXPECT_EQ(s.waveEditorAppPath, written.waveEditorAppPath);
    EXPECT_EQ(s.defInstAuthor, "Someone");
    EXPECT_EQ(s.recentFileNameNr, written.recentFileNameNr);
    EXPECT_EQ(s.lastBrowserPathFiles, written.lastBrowserPathFiles);
    EXPECT_EQ(s.lastBrowserPathFav, written.lastBrowserPathFav);
    EXPECT_EQ(s.automapToken, written.automapToken);
    EXPECT_EQ(s.searchDbCustomFolders, written.searchDbCustomFolders);
}

// How the level and tuning values, paths, folders, range and tempo are stored.
TEST_F(AppSettingsStoreTest, ValuesAreWrittenInTheirEncodings)
{
    struct Case {
        const char* what;
        std::function<void(BAppSettings&)> set;
        const char* name;
        uint64_t stored;
    };
    // Tuning is kept within 0 to 4000, which is 200 cents either side of 2000 at ten steps a cent,
    // so 14000 is stored as 4000 and -10000 as 0. Volumes are kept within 0 to 7200: 7200 lies
    // 3600 steps above unity, six doublings or a gain of 2^6, and 7800 would be 2^7. The other
    // rows lie inside their limits and are stored as they are.
    const Case cases[] = {
        {"tune factor 2 (an octave) keeps +200 cents", [](BAppSettings& s) { s.masterTune = 14000; }, "masterTune", 4000},
        {"tune factor 0.5 keeps -200 cents", [](BAppSettings& s) { s.masterTune = -10000; }, "masterTune", 0},
        {"tune of +1 cent", [](BAppSettings& s) { s.masterTune = 2010; }, "masterTune", 2010},
        {"gain 0.5", [](BAppSettings& s) { s.masterVolume = 3000; }, "masterVolume", 3000},
        {"gain 2^7 keeps 2^6", [](BAppSettings& s) { s.masterVolume = 7800; }, "masterVolume", 7200},
        {"gain 0 keeps the lowest", [](BAppSettings& s) { s.masterVolume = INT32_MIN; }, "masterVolume", 0},
        {"reference tone gain 0.25", [](BAppSettings& s) { s.refToneVolume = 2400; }, "refToneVolume", 2400},
        {"metronome gain 1", [](BAppSettings& s) { s.metronomeVolume = 3600; }, "metronomeVolume", 3600},
        {"pitch-bend range of an octave", [](BAppSettings& s) { s.pitchBendRange = 12; }, "pitchBendRange", 12},
        {"pitch-bend range of 7 semitones", [](BAppSettings& s) { s.pitchBendRange = 7; }, "pitchBendRange", 7},
        {"tempo 97.5 BPM", [](BAppSettings& s) { s.masterTempo = 97500; }, "masterTempo", 97500},
        {"no custom search folders", [](BAppSettings& s) { s.searchDbCustomFolders.clear(); },
         "numSearchDBCustomFolders", 0},
    };
    // This test does not load first, so the store has to be opened explicitly before the first
    // write.
    OpenApplicationSettingsStore();
    for (const Case& c : cases) {
        // Each case starts from the defaults again, so the extreme value of the previous one is
        // not written along with it.
        BAppSettings::Get().ResetToDefaults();
        c.set(BAppSettings::Get());
        ASSERT_TRUE(WriteApplicationSettings(false));
        EXPECT_EQ(storedNumber(c.name), std::optional<uint64_t>(c.stored)) << c.what;
    }
    // The list ends with its count: no folder entry is written.
    EXPECT_FALSE(storedText("searchDBFolderCustom_0000").has_value());
    // An empty path is stored as a bare "@" and not left out, so an unused slot overwrites
    // whatever an earlier save put there.
    EXPECT_EQ(storedText("recentFileNameNr7"), std::optional<std::string>("@"));
    EXPECT_EQ(storedText("lastLoadPath"), std::optional<std::string>("@"));
}

// Absurd numbers in the store (a hand-edited file, another program's) are
// read, limited and written back without harm.
TEST_F(AppSettingsStoreTest, AbsurdStoredNumbersAreWrittenBackWithinTheirEncodings)
{
    {
        std::lock_guard lock(OV::GP::registryMutex());
        platform::SettingsStore& store = OV::GP::DETAIL::registryStore(0);
        // 0x7FFFFFFF is the largest int32_t, so arithmetic on it before limiting could overflow.
        // It is also far more than the number of folder entries present.
        for (const char* name : {"masterTune", "masterVolume", "refToneVolume", "metronomeVolume", "pitchBendRange",
                                 "masterTempo", "numCPUs", "recentFileCount", "numSearchDBCustomFolders"})
            store.set(kUserKey, name, platform::SettingsValue::uint32(0x7FFFFFFFu));
        // Taken as an int32_t, these bits are the lowest value, the opposite extreme to the names
        // above.
        store.set(kUserKey, "defaultVolume", platform::SettingsValue::uint32(0x80000000u));
        ASSERT_TRUE(store.save());
    }
    OV::GP::DETAIL::resetRegistryStores();
    LoadApplicationSettings(true);
    ASSERT_TRUE(WriteApplicationSettings(true));
    EXPECT_EQ(storedNumber("masterTune"), std::optional<uint64_t>(4000));
    EXPECT_EQ(storedNumber("masterVolume"), std::optional<uint64_t>(7200));
    EXPECT_EQ(storedNumber("metronomeVolume"), std::optional<uint64_t>(7200));
    // The bend range has no upper limit on this path and comes back unchanged, while tuning, the
    // volumes and the file count are cut to 4000, 7200 and 20.
    EXPECT_EQ(storedNumber("pitchBendRange"), std::optional<uint64_t>(0x7FFFFFFFu));
    EXPECT_EQ(storedNumber("recentFileCount"), std::optional<uint64_t>(20));
    // The count is written from the list itself. No folder entries were stored, so the list is
    // empty and the huge count gives way to 0.
    EXPECT_EQ(storedNumber("numSearchDBCustomFolders"), std::optional<uint64_t>(0));
}

// The settings store under XDG_CONFIG_HOME of a temporary HOME.
class SettingsOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings_ = BAppSettings::Get();
        BAppSettings::Get().ResetToDefaults();
        env_.Set("TESSARO_CONFIG_HOME", ""); // the XDG folder decides
        // Resets the registry after env_ has redirected the folders, so that the stores are opened
        // below the temporary home.
        OV::GP::shutdownRegistry();
        OV::GP::DETAIL::resetRegistryStores();
        platform::setConsoleMessageBoxAnswer([](const platform::ConsoleMessageBoxRequest& request) {
            return request.buttons[request.defaultIndex].code;
        });
        // The recent files are a second piece of state shared by the process, next to the settings
        // object, and are emptied before and after each test.
        ClearRecentFiles();
    }
    void TearDown() override
    {
        OV::GP::shutdownRegistry();
        platform::setConsoleMessageBoxAnswer({});
        ClearRecentFiles();
        BAppSettings::Get() = savedSettings_;
    }
    std::string storeFile() const { return (env_.Root() / "config/Orvelle/registry/user.settings").string(); }
    // Edits the file directly and bypasses the registry. Once the registry has loaded its store,
    // it has to be reset before it sees these texts.
    void storeTexts(const std::vector<std::pair<std::string, std::string>>& texts) const
    {
        platform::SettingsStore store(storeFile());
        // Loaded first, so that values already in the file are saved again together with the new
        // ones.
        store.load();
        for (const auto& [name, text] : texts)
            store.set(kUserKey, name, platform::SettingsValue::text(text));
        ASSERT_TRUE(store.save());
    }
    // Inside this fixture the name hides the free function storedText. This one reads the file
    // from disk, so it shows what was really saved, and a missing entry gives a marker text that
    // differs from an empty value.
    std::string storedText(const std::string& name) const
    {
        platform::SettingsStore store(storeFile());
        store.load();
        const platform::SettingsValue* value = store.find(kUserKey, name);
        return value != nullptr ? value->bytes : "<missing>";
    }

    FolderTestEnvironment env_;
    BAppSettings savedSettings_ = BAppSettings::Get();
};

TEST_F(SettingsOperationsTest, InstallFolderAndWaveEditorComeFromTheirTexts)
{
    storeTexts({{"InstallDir", "/opt/Orvelle/Tessaro"}, {"waveEditorAppPath", "/usr/bin/wave edit"}});
    LoadApplicationSettings(true);
    // The install text is taken as a folder and gains a trailing slash, while the editor's text
    // below is taken as a file and gains none.
    EXPECT_EQ(GetInstallFolderPath().ToString(BPath::kStyleSlash), "/opt/Orvelle/Tessaro/");
    EXPECT_EQ(BAppSettings::Get().installFolderSlashText, "/opt/Orvelle/Tessaro/");
    const BPath editor = GetWaveEditorPath();
    EXPECT_TRUE(editor.IsFile());
    EXPECT_EQ(editor.ToString(BPath::kStyleNative), "/usr/bin/wave edit");

    BAppSettings::Get().InstallDir = "";
    StoreInstallFolderText();
    EXPECT_EQ(BAppSettings::Get().installFolderSlashText, "");
    BAppSettings::Get().InstallDir = "/" + std::string(400, 'i') + "/x";
    StoreInstallFolderText();
    // The text would have 404 characters with its closing slash; it is cut to 319.
    EXPECT_EQ(BAppSettings::Get().installFolderSlashText.size(), 319u);

    SetWaveEditorAppPath(env_.Path("bin/other editor", false));
    ASSERT_TRUE(WriteApplicationSettings(false));
    // The editor is stored as a plain native path, unlike the recent files and browser paths,
    // which use the persistent form that starts with "@".
    EXPECT_EQ(storedText("waveEditorAppPath"), (env_.Root() / "bin/other editor").string());
    SetWaveEditorAppPath(env_.Path(std::string(400, 'w'), false));
    EXPECT_EQ(BAppSettings::Get().waveEditorAppPath.size(), 319u);
}

TEST_F(SettingsOperationsTest, EmptySampleBasePathBecomesTheDocumentsFolder)
{
    LoadApplicationSettings(true);
    BPath base;
    // The setting holds persistent text, so it is parsed into a path before it can be compared
    // with a file system location.
    ASSERT_TRUE(base.SetFromPersistentText(BAppSettings::Get().defaultSampleBasePath.c_str()));
    EXPECT_EQ(base.ToFileSystemPath(), env_.Root() / "Documents/Orvelle/Tessaro/");
    EXPECT_FALSE(std::filesystem::exists(env_.Root() / "Documents/Orvelle/Tessaro")); // nothing is created

    const std::string chosen = env_.Path("samples", true).GetPersistentText().c_str();
    storeTexts({{"defaultSampleBasePath", chosen}});
    // The registry still holds the store from the first load. Without the reset it would not
    // notice the entry that storeTexts put into the file.
    OV::GP::DETAIL::resetRegistryStores();
    LoadApplicationSettings(true);
    EXPECT_EQ(BAppSettings::Get().defaultSampleBasePath, chosen);
}

TEST_F(SettingsOperationsTest, RecentFilesComeFromAndGoToTheSettings)
{
    const BPath first = env_.Path("a.qzp", false);
    const BPath second = env_.Path("b.qzp", false);
    storeTexts({{"recentFileNameNr0", first.GetPersistentText().c_str()},
                {"recentFileNameNr1", second.GetPersistentText().c_str()}});
    {
        // storeTexts writes texts, so the count, a number, is stored separately. It tells the load
        // that two of the slots are in use.
        platform::SettingsStore store(storeFile());
        store.load();
        store.set(kUserKey, "recentFileCount", platform::SettingsValue::uint32(2));
        ASSERT_TRUE(store.save());
    }
    LoadApplicationSettings(true);
    ASSERT_EQ(GetRecentFileCount(), 2);
    EXPECT_TRUE(GetRecentFile(0)->IsEqual(first, false));
    EXPECT_TRUE(GetRecentFile(1)->IsEqual(second, false));

    const BPath third = env_.Path("c.qzp", false);
    // New files go to the front, and adding a known one moves it there without a duplicate. From
    // a, b the list becomes c, a, b and then b, c, a, so the stored count is 3 and slot 3 is
    // empty.
    AddToRecentFiles(third);
    AddToRecentFiles(second);
    ASSERT_TRUE(WriteApplicationSettings(false));
    EXPECT_EQ(storedText("recentFileNameNr0"), second.GetPersistentText().c_str());
    EXPECT_EQ(storedText("recentFileNameNr1"), third.GetPersistentText().c_str());
    EXPECT_EQ(storedText("recentFileNameNr2"), first.GetPersistentText().c_str());
    EXPECT_EQ(storedText("recentFileNameNr3"), "@");
    {
        platform::SettingsStore store(storeFile());
        store.load();
        ASSERT_NE(store.find(kUserKey, "recentFileCount"), nullptr);
        EXPECT_EQ(store.find(kUserKey, "recentFileCount")->number, 3u);
    }

    // A library path keeps its library number through the store: the 'C'
    // token is read on the scale it is written on.
    BPath library;
    library.AddElement("", kPathLibraryCoded, 0x0123);
    library.AddElement("Instruments", kPathFolder);
    // The name exercises the escapes of the persistent text: the accented letter is written as
    // %00e9 and the percent sign is doubled.
    library.AddElement("Caf\xC3\xA9 100%.qzi", kPathFile);
    AddToRecentFiles(library);
    ASSERT_TRUE(WriteApplicationSettings(false));
    EXPECT_EQ(storedText("recentFileNameNr0"), "@C123d011InstrumentsF00000018000Caf%00e9 100%%.qzi");
    LoadApplicationSettings(true);
    // The library path joins the three files already listed, and its number must come back as
    // 0x0123, written as 123 after the C.
    ASSERT_EQ(GetRecentFileCount(), 4);
    EXPECT_TRUE(GetRecentFile(0)->IsEqual(library, false));
    EXPECT_EQ(GetRecentFile(0)->GetElement(0)->GetExtra(), 0x0123);
}

TEST_F(SettingsOperationsTest, ReopenedStoreReadsTheApplicationsKey)
{
    storeTexts({{"waveEditorAppPath", "/usr/bin/editor"}});
    // Switches the registry to another product's key, under which the editor entry does not exist.
    // Reopening the settings store has to lead back to the application's key without the file
    // having changed.
    OV::GP::initRegistry("Another Product");
    std::string text;
    EXPECT_FALSE(OV::GP::readRegistryString("waveEditorAppPath", "", text, 2));
    ReopenSettingsStore();
    EXPECT_TRUE(OV::GP::readRegistryString("waveEditorAppPath", "", text, 2));
    EXPECT_EQ(text, "/usr/bin/editor");
}

// Used by the parent to fill the settings it writes and by the child to build some of its
// expectations. The child also repeats many of these values literally, so a change here has to be
// made there too.
void setSampleValues(BAppSettings& s)
{
    s.useKBForMIDI = true;
    s.keyFollow = false;
    s.saveDlgMode = 0;
    s.masterTune = 2345;
    s.windowPos_X = -12;
    s.numCPUs = 3;
    s.midiOutMode = 17;
    s.lastLoadPath = "@encoded load path";
    s.waveEditorAppPath = "/usr/bin/wave editor \xe2\x82\xac";
    s.defInstAuthor = "";
    s.recentFileNameNr[19] = "@recent";
    s.lastBrowserPathFav[31] = "@fav";
    s.automapToken[5] = 9;
    s.idxLastBrowserPathFiles = 4;
    // The two widths differ on purpose: the child must find 22, the second list's width, in both.
    s.browserAuto_widthParameter = 11;
    s.browserAuto_widthParameterList2 = 22;
    s.searchDbCustomFolders = {"@one", "@two"};
    s.dfdBlockSize = 5; // not written back
}

// Runs in a second process started by SurviveARestart.
TEST_F(AppSettingsStoreTest, ChildReadsBack)
{
    const char* base = std::getenv(kChildFlag);
    if (base == nullptr)
        GTEST_SKIP() << "runs as the second process of SurviveARestart";
    // SetUp has given this process a fresh folder of its own, so the stores have to be moved to
    // the parent's folder before loading.
    useFolder(base);
    LoadApplicationSettings(true);
    const BAppSettings& s = BAppSettings::Get();
    BAppSettings expected = s;
    setSampleValues(expected);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(s.useKBForMIDI);
    EXPECT_FALSE(s.keyFollow);
    EXPECT_EQ(s.saveDlgMode, 0);
    EXPECT_EQ(s.masterTune, 2345);
    EXPECT_EQ(s.windowPos_X, -12);
    EXPECT_EQ(s.numCPUs, 3);
    EXPECT_EQ(s.midiOutMode, 17);
    EXPECT_EQ(s.lastLoadPath, expected.lastLoadPath);
    EXPECT_EQ(s.waveEditorAppPath, expected.waveEditorAppPath);
    EXPECT_EQ(s.defInstAuthor, "");
    EXPECT_EQ(s.recentFileNameNr[19], "@recent");
    EXPECT_EQ(s.lastBrowserPathFav[31], "@fav");
    EXPECT_EQ(s.automapToken[5], 9);
    EXPECT_EQ(s.idxLastBrowserPathFiles, 4);
    EXPECT_EQ(s.browserAuto_widthParameter, 22); // both lists start with the second list's width
    EXPECT_EQ(s.browserAuto_widthParameterList2, 22);
    EXPECT_EQ(s.searchDbCustomFolders, expected.searchDbCustomFolders);
    // The parent had set 5, but the block size is not written back, so a new process starts with
    // the default.
    EXPECT_EQ(s.dfdBlockSize, 307200);
}

TEST_F(AppSettingsStoreTest, SurviveARestart)
{
    // The child inherits the variable, so this skip keeps it from starting yet another process.
    if (std::getenv(kChildFlag) != nullptr)
        GTEST_SKIP();
    LoadApplicationSettings(true);
    setSampleValues(BAppSettings::Get());
    ASSERT_TRUE(WriteApplicationSettings(false));

    // On Linux this link names the running executable, so the child is the same program whatever
    // the working directory or the name it was started by.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child runs one test whatever shard of the suite this process runs.
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kChildFlag) + "='" +
                                folder_.path().string() + "' '" + self +
                                "' --gtest_filter=AppSettingsStoreTest.ChildReadsBack >" + folder_.file("child.log") +
                                " 2>&1";
    // Waits for the child to finish, so its store folder and log still exist while it runs and
    // when the log is read below.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << folder_.read("child.log");
    // An exit status of 0 is not enough: GoogleTest also returns 0 when the filter matches nothing
    // or the test is skipped. The log has to say that one test passed.
    EXPECT_NE(folder_.read("child.log").find("[  PASSED  ] 1 test"), std::string::npos) << folder_.read("child.log");
}

} // namespace
