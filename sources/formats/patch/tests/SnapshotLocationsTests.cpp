// Where a loaded instrument's snapshots are listed and saved: an instrument
// loaded from a packed library folder (its qzlb file in the root) keeps them
// in the library's "Snapshots" folder below its name; an instrument of no
// library in the user-content folder below "Tessaro".

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/FileLibraries.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace snapshot_locations_tests {

class SnapshotLocations : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(441, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
        WriteOneZoneInstrument("Cello.qzi", "tone.wav", "Cello");
    }
    void TearDown() override
    {
        ClearFileLibraries();
        PatchFileTest::TearDown();
    }

    // A packed library's folder as the packer leaves it, with the instrument in it.
    void MakeLibrary(const std::string& root, const char* libraryFile)
    {
        std::filesystem::create_directories(folder_.path() / root / "Instruments" / "Solo");
        std::filesystem::create_directories(folder_.path() / root / "Snapshots");
        folder_.write(root + "/" + libraryFile, "library");
        std::filesystem::copy_file(folder_.path() / "Cello.qzi", folder_.path() / root / "Instruments/Solo/Cello.qzi");
    }

    BProgram* Load(const std::filesystem::path& relative)
    {
        EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf(relative), true, false, false, false, false, nullptr), 0);
        return engine_->GetRack()->GetProgram(0);
    }

    static BPath Under(BPath base, std::initializer_list<const char*> folders)
    {
        for (const char* folder : folders)
            EXPECT_TRUE(base.Append(BPath(folder, true)));
        return base;
    }
};

TEST_F(SnapshotLocations, APackedLibrarysInstrumentKeepsItsSnapshotsInTheLibraryUntilTheLibraryMoves)
{
    FolderTestEnvironment env;
    MakeLibrary("Strings", "Strings.QZLB");
    // A folder named like a library file is no library file.
    std::filesystem::create_directories(folder_.path() / "Strings" / "Decoy.qzlb");
    BProgram* program = Load("Strings/Instruments/Solo/Cello.qzi");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->libraryFilePath, PathOf("Strings/Strings.QZLB"));
    const BSnapshot& snapshot = program->GetSnapshot();
    EXPECT_EQ(snapshot.GetLibraryName(), "Strings");
    BPath folder;
    ASSERT_TRUE(snapshot.GetSnapshotFolder(folder));
    const BPath library = BPath::FromFileSystemPath(folder_.path() / "Strings", true);
    EXPECT_EQ(folder.ToString(), Under(library, {"Snapshots", "Cello"}).ToString());
    program->snapshotFolderName = "a\\b";
    ASSERT_TRUE(snapshot.GetSnapshotFolder(folder));
    EXPECT_EQ(folder.ToString(), Under(library, {"Snapshots", "a", "b"}).ToString());

    // Moved away: no folder, and the call says so.
    std::filesystem::rename(folder_.path() / "Strings", folder_.path() / "Moved");
    EXPECT_FALSE(snapshot.GetSnapshotFolder(folder));
    EXPECT_TRUE(folder.IsEmpty());
}

TEST_F(SnapshotLocations, AnInstrumentOfNoLibraryKeepsItsSnapshotsInTheUserFolderBelowTessaro)
{
    FolderTestEnvironment env;
    // A library file in a folder the instrument does not reach through
    // "Instruments" makes no library of it.
    folder_.write("Loose.qzlb", "library");
    BProgram* program = Load("Cello.qzi");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->libraryFilePath.IsEmpty());
    EXPECT_EQ(program->GetSnapshot().GetLibraryName(), "Tessaro");
    BPath folder;
    ASSERT_TRUE(program->GetSnapshot().GetSnapshotFolder(folder));
    EXPECT_EQ(folder.ToString(), Under(GetUserContentFolder(), {"Tessaro", "Cello"}).ToString());
}

} // namespace snapshot_locations_tests
