// Packing a library from the command line, with no window and no audio: the
// status on the output, what failed on the error output, the exit code.

#include "app/CommandLine.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/ProgramRun.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app_test::ProgramRun;

// Checks how the arguments are read without starting the program, from a whole line with the
// optional monolith name and from one that stops too early.
TEST(PackLibraryCommandLine, ParsesTheFoldersAndNames)
{
    const char* full[] = {"tessaro", "--pack-library", "src", "dest", "Lib", "--monolith-name", "Keys"};
    // The count includes the program's name: one name, the option, its three values, then the
    // second option and its value make 7.
    const CommandLine line = CommandLine::Parse(7, full);
    EXPECT_EQ(int(line.action), int(CommandLine::Action::kPackLibrary));
    EXPECT_EQ(line.packSource, "src");
    EXPECT_EQ(line.packDestination, "dest");
    EXPECT_EQ(line.packLibraryName, "Lib");
    EXPECT_EQ(line.packMonolithName, "Keys");
    // Both folders are given but no library name, so the line counts as wrong instead of packing
    // under an empty name.
    const char* shortLine[] = {"tessaro", "--pack-library", "src", "dest"};
    EXPECT_EQ(int(CommandLine::Parse(4, shortLine).action), int(CommandLine::Action::kWrong));
    EXPECT_NE(CommandLine::Usage("tessaro").find("[--pack-library SOURCE DESTINATION NAME]"), std::string::npos);
}

// The three runs share one source and destination and build on each other, so their order matters:
// the first needs a source without instruments, and the later ones run with what it left in place.
TEST(PackLibraryCommandLine, PacksHeadlessAndSaysWhatFailed)
{
    testing_support::TempFolder home;
    const fs::path source = home.path() / "Src";
    const fs::path destination = home.path() / "Dest";
    fs::create_directories(source / "Resources" / "scripts");
    fs::create_directories(destination);
    // The unnamed stream closes at the end of this statement, so the script is on disk before the
    // program starts.
    std::ofstream(source / "Resources" / "scripts" / "main.txt") << "on init\nend on\n";

    ProgramRun packed(home.path(), {"--pack-library", source.string(), destination.string(), "Lib"},
                      ProgramRun::Input::kNone, "packed");
    EXPECT_EQ(packed.Wait(), 0) << packed.err();
    EXPECT_NE(packed.out().find("Packaging successful"), std::string::npos) << packed.out();
    EXPECT_TRUE(fs::is_regular_file(destination / "Samples" / "Lib_RC.qzr"));
    // The test made neither folder in the source, so packing has to create them itself.
    for (const char* folder : {"Instruments", "Snapshots"})
        EXPECT_TRUE(fs::is_directory(destination / folder)) << folder;

    // The example piano keeps its samples beside it, not in the library's
    // Samples folder: refused, and the sample named.
    fs::copy(app_test::ExamplesFolder() / "piano", source / "Instruments", fs::copy_options::recursive);
    ProgramRun refused(home.path(), {"--pack-library", source.string(), destination.string(), "Lib"},
                       ProgramRun::Input::kNone, "refused");
    EXPECT_EQ(refused.Wait(), 1);
    // Both refusals exit with 1, so only the error text tells which check stopped the packing.
    EXPECT_NE(refused.err().find("checkCorrectness_prePack() failed."), std::string::npos) << refused.err();
    EXPECT_NE(refused.err().find("Piano-C4.wav"), std::string::npos) << refused.err();
    // The first run already made the Instruments folder here, so the file is looked for, not the
    // folder.
    EXPECT_FALSE(fs::exists(destination / "Instruments" / "Piano.qzi"));

    // A destination inside the source.
    fs::create_directories(source / "Samples");
    // The destination exists, so it is not refused as missing. The piano is still in the source,
    // yet the error expected is the one about the folders.
    ProgramRun inside(home.path(), {"--pack-library", source.string(), (source / "Samples").string(), "Lib"},
                      ProgramRun::Input::kNone, "inside");
    EXPECT_EQ(inside.Wait(), 1);
    EXPECT_NE(inside.err().find("checkCorrectness_init() failed."), std::string::npos) << inside.err();
}
} // namespace
