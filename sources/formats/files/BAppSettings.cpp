/*
 * Loads the stored settings into the one BAppSettings object, turns stored step values into gains
 * and ratios, and writes the kept values back at exit. Loading opens the store, tells the user
 * about a damaged or unreadable one, then expands the header's tables into one read per row;
 * values that depend on a row, such as the thread count or the recent-file list, are worked out
 * after it. Saving expands the same tables, encodes level and tuning values again from their
 * gains, and ends with one flush whose result is returned. Small helpers at the top supply
 * defaults, limits and the roots to read and write.
 */
#include "formats/files/BAppSettings.h"

#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/InstalledProducts.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/MakerRegistryKey.h"
#include "formats/files/RecentFiles.h"
#include "formats/files/UserFolders.h"
#include "gp/MessageBox.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "memory/SampleMemory.h"
#include "platform/MachineFacts.h"
#include "platform/SettingsStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Bounds both the computed and the directly set thread count, so processingThreadCount_ cannot
// pass 16 by either way.
constexpr int32_t kMaxProcessingThreads = 16;
// The limit columns of the settings tables.
constexpr int32_t kNoLimitLow = BAppSettings::kNoLimitLow;
// The table rows name their limits without a class prefix. LoadApplicationSettings is a free
// function, so the rows expanded there compile only because these two names exist at namespace
// scope.
constexpr int32_t kNoLimitHigh = BAppSettings::kNoLimitHigh;
// Reads try the user's key, then the machine's key and its 32-bit view.
constexpr int32_t kReadRoot = 2;
// ReportSettingsNotSaved asks root 0 for its file path because that is the root written here; the
// two have to change together.
constexpr int32_t kWriteRoot = 0;
// Used to open the store, to reopen it and to find the key that holds "InstallDir". A different
// text in one of these places would read and write under different keys.
constexpr const char* kApplicationName = "Tessaro Application";
// Taken when no folder count is stored: up to 100 numbered entries are then tried, and the first
// one that cannot be read ends the list.
constexpr int32_t kDefaultSearchDbFolderCount = 100;

// In double: a stored number may be any 32-bit value.
float levelGain(int32_t value)
{
    // 600 steps double the gain and 3600 is unity: 2400 gives 2^-2 = 0.25, and 4200 gives 2.0. The
    // result does not reach zero, since 0 still gives 2^-6.
    return static_cast<float>(std::exp2((static_cast<double>(value) - 3600.0) / 600.0));
}

// The fixed text buffers hold 319 bytes; a longer text is cut at a character
// boundary rather than overflowing.
std::string fitTextBuffer(std::string text)
{
    // One byte of the 320 is the terminator's, which leaves 319 for text.
    constexpr size_t limit = BAppSettings::kTextBufferBytes - 1;
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut would split a character, so it moves back to that character's lead byte. A
    // three-byte character at bytes 318 to 320 gives cut = 318 and is dropped whole.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// A stored number other than 0 reads as true, so a 2 counts as set and is written back as 1 if the
// flag is saved.
bool readFlag(const char* key, bool defaultValue)
{
    int32_t value = defaultValue ? 1 : 0;
    // The same variable can be default and output because the default is passed by value, before
    // the output is assigned.
    ReadSettingInt(key, value, value);
    return value != 0;
}

// The limits are applied to the default as well as to a stored number, so a table default has to
// lie inside its own range. A stored kbOffsetOct of 9 comes back as 3.
int32_t readNumber(const char* key, int32_t defaultValue, int32_t low = BAppSettings::kNoLimitLow,
                   int32_t high = BAppSettings::kNoLimitHigh)
{
    int32_t value = defaultValue;
    ReadSettingInt(key, defaultValue, value);
    return std::clamp(value, low, high);
}

// Paths keep their persistent text; the empty path's form is "@".
std::string readPath(const char* key)
{
    std::string text;
    ReadSettingText(key, "@", text);
    return text;
}

// Each value is attempted on its own: a refused write loses that value only.
void WriteSettingDWord(const char* key, int32_t value)
{
    OV::GP::writeRegistryInt(key, value, kWriteRoot);
}

void WriteSettingString(const char* key, const std::string& text)
{
    OV::GP::writeRegistryString(key, text, kWriteRoot);
}

// Rounded half away from zero, limited to +-range, shifted by +range: a level
// (600 steps an octave, range 3600) or a tuning (12000, range 2000) as stored.
int32_t encodeLog2Setting(float value, double stepsPerOctave, double range)
{
    // Inverse of levelGain and of the tune ratio. A gain of 0.25 gives log2 = -2, times 600 =
    // -1200, and shifted by 3600 is stored as 2400.
    double offset = std::log2(static_cast<double>(value)) * stepsPerOctave;
    // A gain of 0 gives minus infinity, which the clamp turns into -range and so a stored 0. A
    // negative gain gives NaN, which a clamp would let through, so it is tested first and becomes
    // offset 0, the middle of the scale.
    offset = std::isnan(offset) ? 0.0 : std::clamp(offset, -range, range);
    return static_cast<int32_t>(std::lround(offset + range));
}

// Truncated toward zero and kept within 32 bits, for a value that an absurd
// stored number may have blown up.
int32_t truncatedSetting(double value)
{
    // The clamp has to come before the cast: converting a double outside the int32_t range is
    // undefined behaviour.
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void showSettingsMessage(const std::string& text, int32_t icon)
{
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, icon, nullptr);
}

// A store that could not be read gives defaults; the user learns why, and a
// damaged file stays where the message says. A store not written yet (the
// first start) gives the defaults without a word: the exit writes every
// value, so the next start finds them.
void reportStoreState(int32_t root)
{
    // The store is reached by reference, so the registry lock is held while its state and paths
    // are read.
    std::lock_guard lock(OV::GP::registryMutex());
    const platform::SettingsStore& store = OV::GP::DETAIL::registryStore(root);
    switch (store.loadState()) {
    case platform::SettingsStore::LoadState::kMissing: break;
    case platform::SettingsStore::LoadState::kCorrupt:
        // An empty set-aside path means that the damaged file is still in its place, and this
        // picks the message that says so.
        if (!store.setAsidePath().empty())
            showSettingsMessage(fmt::format("The settings file \"{}\" is damaged. It was kept as \"{}\" and the "
                                            "default settings are used.",
                                            store.filePath(), store.setAsidePath()),
                                OV::GP::kIconWarning);
        else
            showSettingsMessage(fmt::format("The settings file \"{}\" is damaged and could not be moved aside. The "
                                            "default settings are used and the file is left unchanged.",
                                            store.filePath()),
                                OV::GP::kIconWarning);
        break;
    case platform::SettingsStore::LoadState::kUnreadable:
        showSettingsMessage(fmt::format("The settings file \"{}\" cannot be read. The default settings are used and "
                                        "the file is left unchanged.",
                                        store.filePath()),
                            OV::GP::kIconWarning);
        break;
    default:
        break;
    }
}

} // namespace

// The object is built on the first call, and the language makes that construction thread-safe.
// Later access to the plain fields is not synchronised by it.
BAppSettings& BAppSettings::Get()
{
    static BAppSettings settings;
    return settings;
}

// The table defaults are already in the fields when this body runs. It adds what depends on the
// machine (processors, memory) and the "@" marks of the path arrays.
BAppSettings::BAppSettings()
{
    const MemoryLockState& memory = GetMemoryLockState();
    // multiProcessorSupport still has its table default here, not a stored value;
    // LoadApplicationSettings decides again once the flag has been read.
    numCPUs = multiProcessorSupport ? ProcessorCount() : 1;
    sampleMemoryBarrier = DefaultSampleMemoryBarrier(memory.pageSize * memory.physicalPages, memory.pageSize);
    // "@" marks an unused entry. Filled by count: GCC 12 warns falsely about
    // assigning the literal in an optimised build.
    for (std::string& path : recentFileNameNr)
        path.assign(1, '@');
    for (std::string& path : lastBrowserPathFiles)
        path.assign(1, '@');
    for (std::string& path : lastBrowserPathFav)
        path.assign(1, '@');
    // Needs numCPUs, so it has to stay after the assignment above.
    ApplyProcessingThreadCount(ProcessorCount());
}

// Builds a fresh object and assigns it over this one, so processor count and memory reserve are
// worked out again and references from Get() stay valid. The settings store is not touched.
void BAppSettings::ResetToDefaults()
{
    *this = BAppSettings();
}

// previewVolume counts steps of attenuation, unlike the 3600-based levels: 0 gives 1.0 and 600
// gives 0.5.
float BAppSettings::GetPreviewGain() const
{
    return static_cast<float>(std::exp2(-static_cast<double>(previewVolume) / 600.0));
}

float BAppSettings::GetMetronomeGain() const
{
    return levelGain(metronomeVolume);
}

float BAppSettings::GetReferenceToneGain() const
{
    return levelGain(refToneVolume);
}

// std::atomic_ref needs a non-const object, hence the const_cast; the value is only read. Relaxed
// order is enough for a number that stands alone and announces no other data.
int32_t BAppSettings::LoadMasterTune() const
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(masterTune)).load(std::memory_order_relaxed);
}

void BAppSettings::StoreMasterTune(int32_t steps)
{
    std::atomic_ref<int32_t>(masterTune).store(steps, std::memory_order_relaxed);
}

void BAppSettings::StoreMasterVolume(int32_t steps)
{
    std::atomic_ref<int32_t>(masterVolume).store(steps, std::memory_order_relaxed);
}

float BAppSettings::GetMasterTuneRatio() const
{
    return static_cast<float>(std::exp2((static_cast<double>(LoadMasterTune()) - 2000.0) / 12000.0));
}

float BAppSettings::GetMasterVolumeGain() const
{
    return levelGain(std::atomic_ref<int32_t>(const_cast<int32_t&>(masterVolume)).load(std::memory_order_relaxed));
}

float BAppSettings::GetPitchBendOctaves() const
{
    return static_cast<float>(pitchBendRange / 12.0);
}

float BAppSettings::GetDefaultVolumeGain() const
{
    return static_cast<float>(std::exp2(-static_cast<double>(defaultVolume) / 600.0));
}

int32_t BAppSettings::GetMasterTempo() const
{
    return std::clamp(masterTempo, 20000, 400000);
}

void BAppSettings::ApplyProcessingThreadCount(int32_t processorCount)
{
    processingThreadCount_ = ProcessingThreadCountFor(numCPUs, processorCount);
}

// Ignores numCPUs and the processor count. A later ApplyProcessingThreadCount replaces the value
// set here.
void BAppSettings::SetProcessingThreadCount(int32_t count)
{
    processingThreadCount_ = std::clamp(count, 1, kMaxProcessingThreads);
}

int32_t BAppSettings::ProcessingThreadCountFor(int32_t numCPUs, int32_t processorCount)
{
    // A processor count below 1 is raised to 1, so the result is at least 1. With numCPUs 0 and 24
    // processors, wanted is 24 and the result 16; with numCPUs 4 on 2 processors it is 2.
    const int32_t processors = std::max(processorCount, 1);
    const int32_t wanted = numCPUs < 1 ? processors : numCPUs;
    return std::min({wanted, processors, kMaxProcessingThreads});
}

int32_t BAppSettings::ProcessorCount()
{
    // The processors the program may run on: pinned to one, it starts no
    // helper threads to compete with the audio thread there.
    return static_cast<int32_t>(std::min<uint32_t>(platform::usableProcessorCount(), 1024));
}

// Looks up a reserve in bytes by memory size and returns it in pages. With 8 GiB and 4096-byte
// pages the first row matches, and 0x70000000 / 4096 gives 458752 pages.
int32_t BAppSettings::DefaultSampleMemoryBarrier(uint64_t physicalBytes, uint64_t pageSize)
{
    struct Row {
        uint64_t atLeast;
        uint64_t reserve;
    };
    // The first row that fits wins, so the thresholds have to stay in falling order. The last one,
    // 0, catches every smaller machine.
    static constexpr Row kRows[] = {
        {0x180000000ull, 0x70000000ull}, {0x100000000ull, 0x60000000ull}, {0xC0000000ull, 0x50000000ull},
        {0x80000000ull, 0x30000000ull},  {0x60000000ull, 0x20000000ull},  {0, 0x10000000ull},
    };
    // A page size of 0 would divide by zero below.
    const uint64_t page = std::max<uint64_t>(pageSize, 1);
    for (const Row& row : kRows)
        if (physicalBytes >= row.atLeast)
            return static_cast<int32_t>(row.reserve / page);
    return static_cast<int32_t>(0x10000000ull / page);
}

// The number travels as uint32_t and is cast back bit for bit, so negative values such as the
// default windowPos_X of -100000 survive.
void ReadSettingInt(const char* key, int32_t defaultValue, int32_t& out)
{
    uint32_t value = 0;
    if (OV::GP::readRegistryUInt(key, static_cast<uint32_t>(defaultValue), value, kReadRoot))
        out = static_cast<int32_t>(value);
    else
        out = defaultValue;
}

void ReadSettingText(const char* key, const char* defaultText, std::string& out)
{
    OV::GP::readRegistryString(key, defaultText != nullptr ? defaultText : "", out, kReadRoot);
}

// Empties the list first, so loading again replaces the folders rather than adding to them. A
// count of 0 or less reads none.
void LoadSearchDbCustomFolders()
{
    BAppSettings& settings = BAppSettings::Get();
    settings.searchDbCustomFolders.clear();
    int32_t count = kDefaultSearchDbFolderCount;
    ReadSettingInt("numSearchDBCustomFolders", kDefaultSearchDbFolderCount, count);
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        // The first entry that cannot be read ends the list, even when the stored count is higher,
        // so the numbering has to be without gaps.
        if (!OV::GP::readRegistryString(fmt::format("searchDBFolderCustom_{:04d}", i), "@", text, kReadRoot))
            break;
        settings.searchDbCustomFolders.push_back(std::move(text));
    }
    ApplyDatabaseFolders();
}

// Entries past the new count are not removed here. After a change from three folders to two, the
// third text stays in the store, and the count of 2 keeps the reader from it.
void WriteSearchDatabaseFolders()
{
    const BAppSettings& settings = BAppSettings::Get();
    const auto count = static_cast<int32_t>(settings.searchDbCustomFolders.size());
    for (int32_t i = 0; i < count; ++i)
        WriteSettingString(fmt::format("searchDBFolderCustom_{:04d}", i).c_str(), settings.searchDbCustomFolders[i]);
    WriteSettingDWord("numSearchDBCustomFolders", count);
}

void OpenApplicationSettingsStore()
{
    // Makes repeated calls harmless: a back end that is already there, such as one set up by a
    // caller, is kept.
    if (OV::GP::registryBackEnd() == nullptr)
        OV::GP::initRegistry(kApplicationName);
}

// The order of the steps matters: the store is opened first, the flags and numbers are read before
// the values that use them, and the libraries are started last, when the settings are in place.
void LoadApplicationSettings(bool refreshLibraries)
{
    OpenApplicationSettingsStore();
    reportStoreState(0);
    reportStoreState(1);

    BAppSettings& s = BAppSettings::Get();

    {
        OV::GP::Registry registry;
        // When the key cannot be opened, InstallDir and the text derived from it keep what they
        // had.
        if (OpenMakerRegistryKey(registry, kApplicationName, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyAllRoots)) {
            std::string folder;
            if (!registry.readString("InstallDir", folder))
                folder.clear();
            // Has to be set before StoreInstallFolderText, which reads it back through Get().
            s.InstallDir = fitTextBuffer(folder);
            StoreInstallFolderText();
            registry.close();
        }
    }

    // Read here but used only further down, when no history index is stored.
    const std::string singleHistoryEntry = readPath("lastBrowserPathFiles");
    ReadSettingText("waveEditorAppPath", "", s.waveEditorAppPath);
    s.waveEditorAppPath = fitTextBuffer(s.waveEditorAppPath);
    for (int32_t i = 0; i < BAppSettings::kBrowserHistory; ++i)
        s.lastBrowserPathFiles[i] = readPath(fmt::format("lastBrowserPathFiles_{:03d}", i).c_str());
    {
        uint32_t index = 0;
        if (OV::GP::readRegistryUInt("idxLastBrowserPathFiles", 0, index, kReadRoot))
            s.idxLastBrowserPathFiles = static_cast<int32_t>(index);
        else {
            // Older settings kept a single history entry.
            s.idxLastBrowserPathFiles = 0;
            s.lastBrowserPathFiles[0] = singleHistoryEntry;
        }
    }

#define TESSARO_READ_PATH(key) s.key = readPath(#key);
    TESSARO_APP_SETTING_PATHS(TESSARO_READ_PATH)
#undef TESSARO_READ_PATH
#define TESSARO_READ_FLAG(key, def, saved) s.key = readFlag(#key, def);
    TESSARO_APP_SETTING_FLAGS(TESSARO_READ_FLAG)
#undef TESSARO_READ_FLAG
#define TESSARO_READ_NUMBER(key, def, low, high, saved) s.key = readNumber(#key, def, low, high);
    TESSARO_APP_SETTING_NUMBERS(TESSARO_READ_NUMBER)
#undef TESSARO_READ_NUMBER

    // New samples need a base folder even when none was chosen.
    if (s.defaultSampleBasePath == "@")
        s.defaultSampleBasePath = GetDocumentsFolder().GetPersistentText().c_str();

    ReadSettingText("defInstAuthor", "Tessaro", s.defInstAuthor);
    {
        std::array<BPath, BAppSettings::kRecentFiles> recent;
        for (int32_t i = 0; i < BAppSettings::kRecentFiles; ++i) {
            s.recentFileNameNr[i] = readPath(fmt::format("recentFileNameNr{}", i).c_str());
            recent[i].SetFromPersistentText(s.recentFileNameNr[i].c_str());
        }
        // recentFileCount was read with the number table above and limited to 0..20, so it cannot
        // exceed the 20 paths passed here. This call has to stay after that table.
        SetRecentFiles(recent.data(), s.recentFileCount);
    }
    for (int32_t i = 0; i < BAppSettings::kBrowserFavourites; ++i)
        s.lastBrowserPathFav[i] = readPath(fmt::format("lastBrowserPathFav_{:02d}", i).c_str());
    for (int32_t i = 0; i < BAppSettings::kAutomapTokens; ++i)
        s.automapToken[i] = readNumber(fmt::format("automapToken{}", i).c_str(), 0);

    // Higher bits are dropped rather than limited: a stored 33 becomes 1.
    s.midiOutMode = readNumber("midiOutMode", 1) & 0x1F;
    s.browserAuto_widthParameter = readNumber("browserAuto_widthParameter", 70);
    s.browserAuto_widthParameterList2 = s.browserAuto_widthParameter;

    // "multiProcessorSupport" (read above) only chooses the default.
    const int32_t processors = BAppSettings::ProcessorCount();
    s.numCPUs = readNumber("numCPUs", s.multiProcessorSupport ? processors : 1);
    // The replaced value is also what the exit writes, so a stored 0 on a machine with 8
    // processors is saved as 8.
    if (s.numCPUs < 1)
        s.numCPUs = processors;
    s.ApplyProcessingThreadCount(processors);

    MemoryLockState& memory = GetMemoryLockState();
    s.sampleMemoryBarrier = readNumber(
        "sampleMemoryBarrier",
        BAppSettings::DefaultSampleMemoryBarrier(memory.pageSize * memory.physicalPages, memory.pageSize));
    // Passes the reserve on to the shared memory state. This copy is made at load time, so
    // changing sampleMemoryBarrier alone does not alter reservePages.
    memory.reservePages = s.sampleMemoryBarrier;

    LoadSearchDbCustomFolders();

    // 0 is also the table default and counts as "not set": all three values are then replaced,
    // including a stored bufferSizeDFD or numVoicesDFD. The exit writes 393216, so the next load
    // keeps what is stored.
    if (s.bufferSizeVoiceDFD == 0) {
        s.bufferSizeDFD = 196608;
        s.bufferSizeVoiceDFD = 393216;
        s.numVoicesDFD = 64;
    }

    // Resets the overload voice-kill mode once: the flag is written back cleared.
    if (s.disableOVKM) {
        // The table default is true, so a store without this flag also gets the reset. After the
        // next save a chosen kill mode is kept.
        s.disableOVKM = false;
        s.overloadVoiceKillMode = 0;
    }

    // The installed libraries: the libraries tab and the library placeholders
    // of instrument files read them.
    if (refreshLibraries) {
        // The product registry starts before the library list is refreshed;
        // WriteApplicationSettings takes them down in the opposite order.
        StartProductRegistry();
        RefreshLibraryRegistry(true);
    }
}

void ReopenSettingsStore()
{
    OV::GP::reopenRegistry(kApplicationName);
}

BPath GetWaveEditorPath()
{
    BPath path;
    path.SetFromStoredString(BPoolString(BAppSettings::Get().waveEditorAppPath.c_str()), BPath::kStyleNative);
    return path;
}

void SetWaveEditorAppPath(const BPath& path)
{
    BAppSettings::Get().waveEditorAppPath = fitTextBuffer(path.ToString(BPath::kStyleNative));
}

BPath GetInstallFolderPath()
{
    BPath path;
    path.SetFromStoredString(BPoolString(BAppSettings::Get().InstallDir.c_str()), BPath::kStyleNative);
    path.MakeFolder();
    return path;
}

void StoreInstallFolderText()
{
    const BPath folder = GetInstallFolderPath();
    BAppSettings::Get().installFolderSlashText =
        folder.IsEmpty() ? std::string() : fitTextBuffer(folder.ToString(BPath::kStyleSlash));
}

// Returns false at once when no store was opened. Otherwise the result is that of the final flush,
// and a single refused value does not change it.
bool WriteApplicationSettings(bool alsoLibraries)
{
    if (OV::GP::registryBackEnd() == nullptr)
        return false;
    const BAppSettings& s = BAppSettings::Get();

    WriteSettingString("waveEditorAppPath", s.waveEditorAppPath);
    for (int32_t i = 0; i < BAppSettings::kBrowserHistory; ++i)
        WriteSettingString(fmt::format("lastBrowserPathFiles_{:03d}", i).c_str(), s.lastBrowserPathFiles[i]);
    WriteSettingDWord("idxLastBrowserPathFiles", s.idxLastBrowserPathFiles);

// The limits are not applied on this way out; a number outside its range is stored as it is and
// limited at the next read.
#define TESSARO_WRITE_PATH(key) WriteSettingString(#key, s.key);
    TESSARO_APP_SETTING_PATHS(TESSARO_WRITE_PATH)
#undef TESSARO_WRITE_PATH
#define TESSARO_WRITE_FLAG(key, def, saved)                                                                            \
    if (saved)                                                                                                         \
        WriteSettingDWord(#key, s.key ? 1 : 0);
    TESSARO_APP_SETTING_FLAGS(TESSARO_WRITE_FLAG)
#undef TESSARO_WRITE_FLAG
#define TESSARO_WRITE_NUMBER(key, def, low, high, saved)                                                               \
    if (saved)                                                                                                         \
        WriteSettingDWord(#key, s.key);
    TESSARO_APP_SETTING_NUMBERS(TESSARO_WRITE_NUMBER)
#undef TESSARO_WRITE_NUMBER
    // The level and tuning values go from what the engine uses; the tune
    // keeps +-200 cents, which the reader would take beyond.
    WriteSettingDWord("masterTune", encodeLog2Setting(s.GetMasterTuneRatio(), 12000.0, 2000.0));
    // The encoding limits what the plain number did not: a masterVolume of 9000 is a gain of 2^9,
    // its offset 5400 is cut to 3600, and 7200 is stored.
    WriteSettingDWord("masterVolume", encodeLog2Setting(s.GetMasterVolumeGain(), 600.0, 3600.0));
    WriteSettingDWord("refToneVolume", encodeLog2Setting(s.GetReferenceToneGain(), 600.0, 3600.0));
    WriteSettingDWord("metronomeVolume", encodeLog2Setting(s.GetMetronomeGain(), 600.0, 3600.0));
    // The 0.5 makes up for float rounding before the truncation: a range of 2 becomes about 2.5
    // and is stored as 2, where a product of 1.9999999 alone would have given 1.
    WriteSettingDWord("pitchBendRange", truncatedSetting(static_cast<double>(s.GetPitchBendOctaves()) * 12.0 + 0.5));

    WriteSettingString("defInstAuthor", s.defInstAuthor);
    for (int32_t i = 0; i < BAppSettings::kRecentFiles; ++i)
        WriteSettingString(fmt::format("recentFileNameNr{}", i).c_str(), s.recentFileNameNr[i]);
    for (int32_t i = 0; i < BAppSettings::kBrowserFavourites; ++i)
        WriteSettingString(fmt::format("lastBrowserPathFav_{:02d}", i).c_str(), s.lastBrowserPathFav[i]);
    for (int32_t i = 0; i < BAppSettings::kAutomapTokens; ++i)
        WriteSettingDWord(fmt::format("automapToken{}", i).c_str(), s.automapToken[i]);

    WriteSettingDWord("midiOutMode", s.midiOutMode);
    // One name for both lists' widths: the second list's wins.
    WriteSettingDWord("browserAuto_widthParameter", s.browserAuto_widthParameter);
    WriteSettingDWord("browserAuto_widthParameter", s.browserAuto_widthParameterList2);
    WriteSettingDWord("numCPUs", s.numCPUs);
    WriteSettingDWord("sampleMemoryBarrier", s.sampleMemoryBarrier);

    WriteSearchDatabaseFolders();

    if (alsoLibraries) {
        // The libraries have to store their state while they are still listed, so this comes
        // before the registry is cleared.
        for (const auto& library : ListLibraries())
            library->StoreState();
        ClearLibraryRegistry();
        StopProductRegistry();
        ReopenSettingsStore();
    }
    // Comes last so that the state stored by the libraries is saved together with the settings.
    return OV::GP::flushRegistry();
}

void ReportSettingsNotSaved()
{
    // The path is copied inside the inner block so that the registry lock is released before the
    // message box waits for the user.
    std::string path;
    {
        std::lock_guard lock(OV::GP::registryMutex());
        path = OV::GP::DETAIL::registryStore(0).filePath();
    }
    showSettingsMessage(path.empty() ? std::string("The settings could not be saved: no folder for them is known "
                                                   "(no home folder). The changes made in this session are lost.")
                                     : fmt::format("The settings could not be saved to \"{}\". The changes made in "
                                                   "this session are lost.",
                                                   path),
                        OV::GP::kIconWarning);
}

float GetDefaultVolumeGain()
{
    return BAppSettings::Get().GetDefaultVolumeGain();
}

int32_t GetSampleMemoryLimitPages()
{
    // With 4096-byte pages the floor is 131072 pages. A machine with 4194304 pages and a reserve
    // of 458752 gets 3735552.
    const MemoryLockState& memory = GetMemoryLockState();
    const int64_t floorPages = static_cast<int64_t>((512ull << 20) / std::max<uint64_t>(memory.pageSize, 1));
    // Signed 64-bit arithmetic lets a reserve larger than the memory give a negative number, which
    // then loses to the floor. Unsigned, it would wrap to a huge limit.
    const int64_t available =
        static_cast<int64_t>(memory.physicalPages) - static_cast<int64_t>(BAppSettings::Get().sampleMemoryBarrier);
    return static_cast<int32_t>(std::min<int64_t>(std::max(floorPages, available), INT32_MAX));
}
