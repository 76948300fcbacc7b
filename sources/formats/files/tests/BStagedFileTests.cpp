// Staged writes: the target's name appears only with the whole file, the
// temporary is listed in a journal while it exists, and the start-up clean
// deletes what journals of ended processes still list.

#include "FolderTestEnvironment.h"

#include "formats/files/BStagedFile.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// non-empty text also proves that the file exists.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is destroyed at the end of the statement, so the bytes are written out and
// the file closed before the caller goes on.
void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class StagedFile : public ::testing::Test {
protected:
    // Spelled out here, not asked of BStagedFile. If the two differed, the checks for no journals
    // would pass on the wrong folder; the check for exactly one journal during a write would catch
    // it.
    fs::path JournalFolder() const { return env.Root() / "data/Orvelle/Tessaro/Staging"; }
    std::vector<fs::path> Journals() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        // With the error code, a folder that does not exist yet gives an empty range instead of an
        // exception.
        for (const fs::directory_entry& e : fs::directory_iterator(JournalFolder(), error))
            found.push_back(e.path());
        return found;
    }
    // A journal record as a writer leaves it.
    static std::string Record(char mark, const fs::path& path)
    {
        // The byte count comes before the path, so a path may itself contain a newline: '+' with
        // "/t/a" gives "+4:/t/a" and a line end.
        return mark + std::to_string(path.string().size()) + ":" + path.string() + "\n";
    }

    FolderTestEnvironment env;
};

TEST_F(StagedFile, TheTargetAppearsOnlyWholeAndTheJournalOnlyWhileWriting)
{
    const fs::path target = env.Root() / "take.wav";
    const fs::path temporary = env.Root() / "take.wav.~tmp__";
    {
        BStagedFile staged(BPath::FromFileSystemPath(target), false);
        ASSERT_TRUE(staged.Open());
        ASSERT_EQ(staged.File().Write("abcdef", 6), 6u);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::exists(temporary));
        const std::vector<fs::path> journals = Journals();
        ASSERT_EQ(journals.size(), 1u);
        // Read while the write is still open, so the record must have reached the file by now and
        // not sit in a buffer.
        EXPECT_EQ(ReadText(journals[0]), Record('+', temporary));
        ASSERT_TRUE(staged.Commit());
    }
    EXPECT_EQ(ReadText(target), "abcdef");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(Journals().empty());

    // Given up, or refused because the name was taken meanwhile: the target
    // stays as it was and nothing else remains.
    {
        // Replacing is allowed here, but without a Commit the end of the scope drops the temporary
        // and leaves the target alone.
        BStagedFile abandoned(BPath::FromFileSystemPath(target), true);
        ASSERT_TRUE(abandoned.Open());
        abandoned.File().Write("x", 1);
    }
    // This object lives to the end of the test, so the checks below show that the failed Commit
    // itself cleans up, not the destructor.
    BStagedFile refused(BPath::FromFileSystemPath(target), false);
    ASSERT_TRUE(refused.Open());
    refused.File().Write("ghijkl", 6);
    EXPECT_FALSE(refused.Commit());
    EXPECT_EQ(ReadText(target), "abcdef");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(Journals().empty());

    BStagedFile replacing(BPath::FromFileSystemPath(target), true);
    ASSERT_TRUE(replacing.Open());
    replacing.File().Write("mn", 2);
    ASSERT_TRUE(replacing.Commit());
    EXPECT_EQ(ReadText(target), "mn");
}

TEST_F(StagedFile, AFolderThatTakesNoFileFailsToOpenAndLeavesNoJournal)
{
    BStagedFile staged(BPath::FromFileSystemPath(env.Root() / "missing/take.wav"), false);
    EXPECT_FALSE(staged.Open());
    EXPECT_FALSE(staged.Commit());
    EXPECT_TRUE(Journals().empty());
}

TEST_F(StagedFile, TheCleanDeletesWhatEndedProcessesLeftAndSparesTheRunningOnes)
{
    fs::create_directories(JournalFolder());
    const fs::path left = env.Root() / "a_edit001.wav.~tmp__";
    // Its '+' record is followed by a '-' record, which takes it off the list although the file is
    // still on disk.
    const fs::path finished = env.Root() / "a_edit002.wav.~tmp__";
    const fs::path notOurs = env.Root() / "a.wav";
    const fs::path stillWritten = env.Root() / "b_edit001.wav.~tmp__";
    const fs::path newline = env.Root() / "c\nd.wav.~tmp__";
    for (const fs::path& p : {left, finished, notOurs, stillWritten, newline})
        WriteText(p, "bytes");
    // The crash came while the last record was written.
    WriteText(JournalFolder() / "journal-ended.journal",
              Record('+', left) + Record('+', finished) + Record('-', finished) + Record('+', notOurs) +
                  Record('+', newline) + "+99:" + env.Root().string());
    WriteText(JournalFolder() / "journal-running.journal", Record('+', stillWritten));
    // Append mode keeps the record just written; "w" would empty the journal.
    std::FILE* running = std::fopen((JournalFolder() / "journal-running.journal").c_str(), "a");
    ASSERT_NE(running, nullptr);
    // The held lock marks the journal's writer as running. RemoveStale runs in this same process,
    // so the lock has to conflict between two separate opens of one file.
    ASSERT_TRUE(platform::lockWholeFile(platform::descriptorOf(running), false));

    BStagedFile::RemoveStale();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(newline));
    // Unlisted, or not named as a temporary: never deleted.
    EXPECT_TRUE(fs::exists(finished));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(stillWritten));
    EXPECT_EQ(Journals(), std::vector<fs::path>{JournalFolder() / "journal-running.journal"});

    // Closing the file releases the lock, so the unchanged journal now counts as one of an ended
    // process.
    std::fclose(running);
    BStagedFile::RemoveStale();
    EXPECT_FALSE(fs::exists(stillWritten));
    EXPECT_TRUE(Journals().empty());
}

} // namespace
