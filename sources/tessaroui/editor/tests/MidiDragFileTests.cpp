// The names the MIDI drags give their files: whatever an instrument calls a
// sample or an export area, one file name inside the drag's folder.

#include "tessaroui/editor/MidiDragFile.h"

#include "formats/files/tests/FolderTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace midi_drag_file_test {
namespace {

TEST(MidiDragFileName, AnyNameBecomesOneFileNameInItsFolder)
{
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"Loop 120 bpm", "Loop 120 bpm"},
        {"../../.bashrc", ".._.._.bashrc"},
        {"a\\b/c", "a_b_c"},
        {"tab\there\nnext", "tab_here_next"},
        {"t\xE9ne", "t_ne"},
        {"\xFF\xFE", "__"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"\xE2\x82", "__"},
        {"", "fallback"},
        {".", "fallback"},
        {"..", "fallback"},
        {"...", "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(midi_drag_file::FileNameOf(c.name, "fallback"), c.file) << c.name;
}

// A name of 100,000 characters is cut to the limit at a whole character.
TEST(MidiDragFileName, ALongNameIsCutAtAWholeCharacter)
{
    std::string umlauts;
    for (int32_t i = 0; i < 50000; ++i) umlauts += "\xC3\xBC";
    const std::string cut = midi_drag_file::FileNameOf(umlauts, "fallback");
    EXPECT_EQ(cut.size(), midi_drag_file::kMaxNameBytes);
    EXPECT_EQ(cut, umlauts.substr(0, midi_drag_file::kMaxNameBytes));
    const std::string odd = midi_drag_file::FileNameOf("x" + umlauts, "fallback");
    EXPECT_EQ(odd.size(), midi_drag_file::kMaxNameBytes - 1) << "no half of a character";
}

TEST(MidiDragFileFolder, TheFolderIsMadeInTheUsersCacheFolder)
{
    FolderTestEnvironment environment;
    environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string());
    const std::filesystem::path folder = midi_drag_file::Folder();
    EXPECT_EQ(folder, environment.Root() / "cache" / "Tessaro" / "MIDI");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

} // namespace
} // namespace midi_drag_file_test
