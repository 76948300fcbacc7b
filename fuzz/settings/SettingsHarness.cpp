// The settings store's file and the application settings read from it. A
// text the store refuses leaves what it held; one it takes is written, read
// and written again to the same text, and the application settings read
// from it save and read back to the same file.

#include "FuzzHarness.h"

#include "formats/files/BAppSettings.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Prepare() sets this before anything else may run: the user file, the seeds and the scratch
// stores all take their paths from it.
std::filesystem::path gFolder;

// Its first part is the user folder that Prepare() hands to the store. If the rest did not match
// the file the application settings are saved to, LoadAndSave() would return the bytes WriteFile()
// left, twice, and the last comparison would pass without testing anything.
std::filesystem::path UserFile() { return gFolder / "user/Orvelle/registry/user.settings"; }

void KnownContents(platform::SettingsStore& store)
{
    store.set("Software\\Orvelle\\Kept", "text", platform::SettingsValue::text("a \"quoted\"\nline"));
    store.set("Software\\Orvelle\\Kept", "u32", platform::SettingsValue::uint32(0xFFFFFFFFu));
    store.set("Software\\Orvelle\\Kept\\Below", "u64", platform::SettingsValue::uint64(1ull << 40));
    // The length is given because the first byte is a NUL: built from the literal alone, the
    // string would be empty.
    store.set("Software\\Orvelle\\Kept\\Below", "bytes", platform::SettingsValue::binary(std::string("\0\x01\xff", 3)));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, not as an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The application's settings from the user file, saved back; the file
// afterwards. The back end is closed again, as at the program's exit.
std::string LoadAndSave()
{
    OV::GP::DETAIL::resetRegistryStores();
    // The settings object is shared by all inputs. Without the reset, a value left by an earlier
    // load would be saved again as if it had come from this file.
    BAppSettings::Get().ResetToDefaults();
    LoadApplicationSettings(false);
    WriteApplicationSettings(false);
    OV::GP::shutdownRegistry();
    return ReadFile(UserFile());
}

} // namespace

void fuzz::Prepare()
{
    gFolder = ScratchFolder("settings");
    platform::SettingsStore::setFolderOverrides((gFolder / "user").string(), (gFolder / "machine").string());
    // Every message box is answered with its default button, so a load that asks something does
    // not wait for a person.
    platform::setConsoleMessageBoxAnswer(
        [](const platform::ConsoleMessageBoxRequest& request) { return request.buttons[request.defaultIndex].code; });
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    platform::SettingsStore store((gFolder / "seed.settings").string());
    KnownContents(store);
    std::vector<Seed> seeds{{"store", BytesOf(store.serialize())}};
    // Clears the user folder so that the application seed is written without an earlier user file
    // beneath it.
    std::filesystem::remove_all(gFolder / "user");
    BAppSettings& settings = BAppSettings::Get();
    settings.ResetToDefaults();
    settings.masterTempo = 12345;
    settings.defInstAuthor = "Someone \xc3\xa9";
    settings.recentFileNameNr[0] = "@C1ab";
    {
        // The block ends, with the registry shut down and the lock released, before the file is
        // read for the seed.
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::initRegistry("Tessaro Application");
        WriteApplicationSettings(false);
        OV::GP::shutdownRegistry();
    }
    seeds.push_back({"application", BytesOf(ReadFile(UserFile()))});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::SettingsStore store((gFolder / "unused.settings").string());
    KnownContents(store);
    // Taken before the parse, as the only record of what a refused text has to leave behind.
    const std::string known = store.serialize();
    bool parsed = false;
    {
        fuzz::AllocationBound bound(size, 64, 64 * 1024);
        parsed = store.parse(text);
    }
    if (!parsed) {
        fuzz::Require(store.serialize() == known, "a refused file leaves the store as it was");
        return 0;
    }
    // The input is not compared with this text, since it may spell the same contents differently;
    // only the store's own output has to repeat exactly.
    const std::string first = store.serialize();
    platform::SettingsStore again((gFolder / "unused.settings").string());
    fuzz::Require(again.parse(first), "a written store reads");
    fuzz::Require(again.serialize() == first, "write-read-write gives the same text");

    // The raw input is written, not the store's rewritten text, so the application settings meet
    // the file as it came.
    WriteFile(UserFile(), text);
    std::lock_guard lock(OV::GP::registryMutex());
    const std::string saved = LoadAndSave();
    // The second call starts from the file the first one saved, so whatever the first load changed
    // in the input has to be stable by now.
    fuzz::Require(LoadAndSave() == saved, "settings read from a saved file save to the same file");
    return 0;
}
