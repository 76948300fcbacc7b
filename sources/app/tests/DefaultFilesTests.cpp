// The user's folders made and filled from the installation at start: what
// is missing is copied, what the user has stays as it is, and without the
// installation's folder nothing is made.

#include "app/DefaultFiles.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace default_files_tests {

namespace fs = std::filesystem;

// Creates the parent folders first, because an ofstream does not make them. An existing file is
// truncated, so the same helper also serves to edit one. The temporary stream closes at the end of
// its statement, so the text is written out before the caller goes on.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string Read(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new fixture in which only the installation's side is filled; the documents and
// data folders do not exist until a test or PrepareDefaultFiles makes them.
class DefaultFiles : public testing::Test {
protected:
    void SetUp() override
    {
        Write(folders_.sharedData / "presets" / "Shared.qzp", "shared preset");
        Write(folders_.sharedData / "scripts" / "Arp.txt", "shared script");
        Write(folders_.sharedData / "scripts" / "more" / "Chords.txt", "nested script");
        Write(folders_.sharedData / "default" / "tessaro_def.qzm", "shared multi");
        Write(folders_.sharedData / "default" / "outputs_sta.cfg", "shared outputs");
    }

    testing_support::TempFolder home_;
    // Built from home_, which must stay declared above it.
    DefaultFileFolders folders_{home_.path() / "shared", home_.path() / "documents", home_.path() / "data"};
};

TEST_F(DefaultFiles, WhatIsMissingIsCopiedAndWhatTheUserHasStays)
{
    Write(folders_.documents / "presets" / "Mine.qzp", "my preset");
    // One of the two defaults is already present, so the data folder is checked file by file: this
    // one keeps its text while tessaro_def.qzm beside it is filled in.
    Write(folders_.userData / "default" / "outputs_sta.cfg", "my outputs");
    PrepareDefaultFiles(folders_);

    // The user's presets folder is theirs: nothing is added to it.
    EXPECT_EQ(Read(folders_.documents / "presets" / "Mine.qzp"), "my preset");
    EXPECT_FALSE(fs::exists(folders_.documents / "presets" / "Shared.qzp"));
    EXPECT_EQ(Read(folders_.documents / "scripts" / "Arp.txt"), "shared script");
    EXPECT_EQ(Read(folders_.documents / "scripts" / "more" / "Chords.txt"), "nested script");
    // Not in the installation: not made.
    EXPECT_FALSE(fs::exists(folders_.documents / "pictures"));
    // SetUp puts no ir_samples or logging in the installation, yet both folders are expected.
    EXPECT_TRUE(fs::is_directory(folders_.documents / "ir_samples"));
    EXPECT_TRUE(fs::is_directory(folders_.userData / "logging"));
    EXPECT_EQ(Read(folders_.userData / "default" / "tessaro_def.qzm"), "shared multi");
    EXPECT_EQ(Read(folders_.userData / "default" / "outputs_sta.cfg"), "my outputs");
}

TEST_F(DefaultFiles, ADeletedDefaultIsBackAtTheNextStartAnEditedOneStaysEdited)
{
    PrepareDefaultFiles(folders_);
    fs::remove(folders_.userData / "default" / "tessaro_def.qzm");
    Write(folders_.userData / "default" / "outputs_sta.cfg", "edited outputs");
    // The second call stands for the next start.
    PrepareDefaultFiles(folders_);
    EXPECT_EQ(Read(folders_.userData / "default" / "tessaro_def.qzm"), "shared multi");
    EXPECT_EQ(Read(folders_.userData / "default" / "outputs_sta.cfg"), "edited outputs");
}

TEST_F(DefaultFiles, WithoutTheInstallationsFolderOrAKnownFolderNothingIsMade)
{
    DefaultFileFolders noInstallation = folders_;
    noInstallation.sharedData = home_.path() / "not-installed";
    DefaultFileFolders unknownDocuments = folders_;
    unknownDocuments.documents.clear();
    for (const DefaultFileFolders& folders : {noInstallation, unknownDocuments}) {
        PrepareDefaultFiles(folders);
        // Checked through folders_, which keeps the full paths, since one case has its documents
        // path cleared. That case must leave the data folder unmade too.
        EXPECT_FALSE(fs::exists(folders_.documents));
        EXPECT_FALSE(fs::exists(folders_.userData));
    }
}

} // namespace default_files_tests
