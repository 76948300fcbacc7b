/*
 * Runs the missing-samples search without any dialog, on its real thread and over real files in a
 * temporary folder. A test lists lost files in a table, hands the table to the search and starts a
 * run with a mode number: 0 asks the database, 1 walks the volumes, 2 asks the desktop search and
 * 3 walks one folder. The search writes found paths back into that same table and keeps its own
 * state per entry, so the tests check both. A table of prepared answers stands in for the
 * database, the volumes and the desktop search, except where the real walk of the home is tested.
 * Results are read only after the thread has been joined.
 */
#include "tessaroui/dialogs/MissingSamplesSearch.h"
#include "tessaroui/dialogs/MissingSamplesSearchThread.h"

#include "platform/ThreadName.h"
#include "testing/EnvironmentScope.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A short real 16-bit mono WAV file.
std::string missingTestWav()
{
    // The highest sample is 63 * 300 = 18900, which fits into 16 bits.
    return Pcm16WavBytes(64, 1, 44100, [](int i, int) { return i * 300; });
}

// Answers the database and the desktop search from tables and counts the queries.
class MissingTestSources : public MissingSamplesSources {
public:
    std::vector<MissingSamplesVolume> GetVolumes() const override { return volumes; }
    std::vector<BPath> FindSampleFolders(const std::string& name) const override
    {
        queries.push_back(name);
        auto it = sampleFolders.find(name);
        return it == sampleFolders.end() ? std::vector<BPath>{} : it->second;
    }
    std::vector<BPath> QueryDesktopSearch(const std::string& name, const std::atomic<bool>&) const override
    {
        queries.push_back(name);
        // Notes which thread asked, so that a test can tell the search thread from its own.
        threadName = platform::getCurrentThreadName();
        auto it = desktopResults.find(name);
        return it == desktopResults.end() ? std::vector<BPath>{} : it->second;
    }

    std::vector<MissingSamplesVolume> volumes;
    std::map<std::string, std::vector<BPath>> sampleFolders;
    std::map<std::string, std::vector<BPath>> desktopResults;
    mutable std::vector<std::string> queries;
    mutable std::string threadName;
};

class MissingSamplesSearchTest : public ::testing::Test {
protected:
    BPath Path(const std::string& relative, bool folder = false) const
    {
        return BPath::FromFileSystemPath(temp_.path() / relative, folder);
    }
    // Returns the path of the new file, spelled as on disk, for comparison with what the search
    // found.
    BPath Write(const std::string& relative) const
    {
        fs::create_directories((temp_.path() / relative).parent_path());
        std::ofstream(temp_.path() / relative, std::ios::binary) << missingTestWav();
        return Path(relative);
    }
    void Missing(const std::string& relative) { table_.emplace(Path(relative), PathMapEntry(Path(relative))); }
    const PathMapEntry& Element(const std::string& relative) const { return table_.at(Path(relative)); }
    // Reads the table, not the search's entries: this is what a load would get. Empty means not
    // found; a name that is not listed throws.
    BPath Found(const std::string& relative) const { return Element(relative).resolvedPath; }

    // One run on the search thread, as the dialog starts it.
    void Run(int32_t mode, const BPath& first, const BPath& second, bool checkDuplicates)
    {
        // Builds fresh entries from table_, so flags and candidate folders of an earlier run are
        // dropped, while paths already in the table stay and count as found. It must be called
        // again whenever the table was cleared or refilled.
        search_.SetEntries(table_);
        RunAgain(mode, first, second, checkDuplicates);
    }
    // A further run over the same entries, as the dialog starts one after another.
    void RunAgain(int32_t mode, const BPath& first, const BPath& second, bool checkDuplicates)
    {
        // The caller sets the flag before the start and the run clears it at its end, which is
        // checked after the join.
        search_.searching = true;
        MissingSamplesSearchThread thread(&search_, mode, first, second, checkDuplicates);
        ASSERT_TRUE(thread.Start());
        // A thread object serves one run: a second start is refused, whether or not the first is
        // still going.
        EXPECT_FALSE(thread.Start());
        thread.Join();
        EXPECT_FALSE(search_.searching);
    }
    const MissingSampleEntry& Entry(const std::string& relative) const
    {
        for (const MissingSampleEntry& entry : search_.Entries())
            if (*entry.key == Path(relative))
                return entry;
        // Throws instead of returning something empty, so that a misspelled name in a test cannot
        // pass as an unresolved entry.
        throw std::runtime_error("no entry " + relative);
    }

    testing_support::TempFolder temp_;
    MissingFileTable table_;
    MissingTestSources sources_;
    // Holds a pointer to sources_ and works on table_, so it is declared after both and destroyed
    // before them.
    MissingSamplesSearch search_{&sources_};
};

TEST_F(MissingSamplesSearchTest, MovedSampleIsFoundInASubfolderAndWrittenToTheMap)
{
    // Only the file name has to match: nothing of old/drums exists in the library.
    Missing("old/drums/kick.wav");
    const BPath moved = Write("library/a/b/kick.wav");
    Write("library/a/other.wav");
    Run(3, Path("library", true), BPath(), false);
    EXPECT_EQ(Found("old/drums/kick.wav"), moved);
    EXPECT_TRUE(Entry("old/drums/kick.wav").resolved);
    EXPECT_TRUE(search_.listChanged);
    EXPECT_TRUE(search_.allResolved);
}

TEST_F(MissingSamplesSearchTest, NothingFoundLeavesTheEntriesAsTheyWere)
{
    Missing("old/kick.wav");
    Write("library/a/snare.wav");
    Run(3, Path("library", true), BPath(), false);
    EXPECT_TRUE(Found("old/kick.wav").IsEmpty());
    EXPECT_FALSE(Entry("old/kick.wav").resolved);
    // `claimed` says that a run took the entry up, `resolved` that it was found. Here the first
    // holds without the second.
    EXPECT_TRUE(Entry("old/kick.wav").claimed);
    EXPECT_FALSE(search_.listChanged);
    EXPECT_FALSE(search_.allResolved);
    // Stays false although the run has ended: without the duplicate check there is no question
    // about folders to go on to.
    EXPECT_FALSE(search_.searchFinished);
}

TEST_F(MissingSamplesSearchTest, AFileInTheFolderItselfWinsOverOneFurtherDown)
{
    Missing("old/kick.wav");
    // The copy further down is written first, so the nearer one cannot win merely by being the
    // older file.
    Write("library/sub/kick.wav");
    const BPath near = Write("library/kick.wav");
    Run(3, Path("library", true), BPath(), false);
    EXPECT_EQ(Found("old/kick.wav"), near);
}

TEST_F(MissingSamplesSearchTest, TwoCandidateFoldersAskTheUserOneIsTakenWithoutAsking)
{
    Missing("old/kick.wav");
    Missing("old/hat.wav");
    Write("library/one/kick.wav");
    Write("library/two/kick.wav");
    const BPath hat = Write("library/two/hat.wav");
    // With the duplicate check on, every candidate is collected before anything is decided.
    // kick.wav has two folders and stays open for the user; hat.wav has one and is taken at once.
    // The open one keeps allResolved false.
    Run(3, Path("library", true), BPath(), true);
    EXPECT_TRUE(Found("old/kick.wav").IsEmpty());
    EXPECT_EQ(Entry("old/kick.wav").candidateFolders.size(), 2u);
    EXPECT_EQ(Found("old/hat.wav"), hat);
    EXPECT_TRUE(search_.ambiguityPending);
    EXPECT_TRUE(search_.searchFinished);
    EXPECT_FALSE(search_.allResolved);
}

TEST_F(MissingSamplesSearchTest, ANameInOtherLetterCaseIsFoundUnderItsRealName)
{
    Missing("old/Kick.wav");
    const BPath real = Write("library/sub/KICK.WAV");
    Run(3, Path("library", true), BPath(), false);
    EXPECT_EQ(Found("old/Kick.wav"), real);
    // The result must carry the name as it is on disk: on a case-sensitive file system the name
    // from the table would lead to no file.
    EXPECT_TRUE(Found("old/Kick.wav").Exists());
}

TEST_F(MissingSamplesSearchTest, AFolderThatCannotBeReadIsPassedOver)
{
    Missing("old/kick.wav");
    Missing("old/snare.wav");
    Write("library/locked/kick.wav");
    Write("library/locked/deeper/kick.wav");
    const BPath snare = Write("library/open/snare.wav");
    ASSERT_EQ(chmod((temp_.path() / "library/locked").c_str(), 0), 0);
    // Permission bits do not hold back a privileged user, so the run goes through a helper that
    // reports whether they could be made to count.
    bool ran = testing_support::RunObeyingFilePermissions([&] { Run(3, Path("library", true), BPath(), false); });
    // Put back before any check that could end the test, as the temporary folder could not be
    // cleared with a locked folder in it.
    chmod((temp_.path() / "library/locked").c_str(), 0755);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(Found("old/kick.wav").IsEmpty());
    EXPECT_EQ(Found("old/snare.wav"), snare);
}

TEST_F(MissingSamplesSearchTest, CancelEndsTheWalkAtTheNextSubfolderAndKeepsWhatWasFound)
{
    Missing("a/first.wav");
    Missing("b/second.wav");
    const BPath first = Write("library/first.wav");
    Write("library/x/y/second.wav");
    // Set before the run: the walk looks at the start folder, then sees it at its first subfolder.
    search_.cancelRequested = true;
    Run(3, Path("library", true), BPath(), false);
    EXPECT_EQ(Found("a/first.wav"), first);
    EXPECT_TRUE(Found("b/second.wav").IsEmpty());
    // The run ended before it took this entry up, unlike an entry that was searched for in vain,
    // which is claimed.
    EXPECT_FALSE(Entry("b/second.wav").claimed);
    {
        // The search thread writes the progress text during a run, so it is read under the
        // search's mutex.
        const std::lock_guard lock(search_.Mutex());
        EXPECT_EQ(search_.ProgressText(), Path("library", true).ToString());
    }
    // A cancelled duplicate-checking run does not ask for the ambiguity step.
    Run(3, Path("library", true), BPath(), true);
    // The flag was set once, before the first run, and not again: this run relies on it outlasting
    // both a run and a new SetEntries.
    EXPECT_FALSE(search_.searchFinished);
    EXPECT_FALSE(search_.ambiguityPending);
}

TEST_F(MissingSamplesSearchTest, ALinkBackToAParentFolderDoesNotLoopTheWalk)
{
    Missing("old/kick.wav");
    fs::create_directories(temp_.path() / "library/a");
    fs::create_directory_symlink(temp_.path() / "library", temp_.path() / "library/a/loop");
    const BPath kick = Write("library/z/kick.wav");
    // Collecting candidates walks the whole tree: the file is seen once, through its real folder.
    Run(3, Path("library", true), BPath(), true);
    // If the link were followed, the same file would turn up again as library/a/loop/z/kick.wav.
    // That would make two candidates, and the file would be left to the user instead of being
    // taken.
    EXPECT_EQ(Entry("old/kick.wav").candidateFolders.size(), 1u);
    EXPECT_EQ(Found("old/kick.wav"), kick);
}

TEST_F(MissingSamplesSearchTest, TheWholeFileSystemSearchWalksReadyVolumesOnlyAndLibraryModeOnlyTheStartFolder)
{
    Missing("old/kick.wav");
    Write("offline/kick.wav");
    const BPath online = Write("online/deep/kick.wav");
    // The second value says whether the volume is ready. The one that is not ready holds a
    // kick.wav too and comes first, so walking it would give the wrong result.
    sources_.volumes = {{Path("offline", true), false}, {Path("empty", true), true}, {Path("online", true), true}};
    // A second folder makes mode 1 go on to the volumes. The start folder itself does not exist,
    // so the file can come only from a volume.
    Run(1, Path("start", true), Path("start", true), false);
    EXPECT_EQ(Found("old/kick.wav"), online);

    // The entry was found above and would count as resolved, so the table is set up anew. With an
    // empty second folder the volumes are left alone, and nothing is found.
    table_.clear();
    Missing("old/kick.wav");
    Run(1, Path("start", true), BPath(), false);
    EXPECT_TRUE(Found("old/kick.wav").IsEmpty());
}

TEST_F(MissingSamplesSearchTest, AlternativeTypesInTheTablesOrder)
{
    struct Case {
        const char* missing;
        std::vector<const char*> present;
        bool allowed;
        // The file under its real name; empty: not found.
        const char* expected;
    };
    // For x.wav the exact name comes first, then the same name in other letter case, then aif,
    // aiff and qcw, in whatever order the files were written. Of X.Wav and X.WAV the latter is
    // expected, which is first in byte order. The last rows show that pictures are replaced by
    // pictures only, and that no other type is taken when that is not allowed.
    const std::vector<Case> cases = {
        {"x.wav", {"x.qcw", "x.aiff", "x.aif"}, true, "x.aif"},
        {"x.wav", {"x.qcw", "x.aiff"}, true, "x.aiff"},
        {"x.wav", {"x.qcw"}, true, "x.qcw"},
        {"x.wav", {"x.aif", "x.wav"}, true, "x.wav"},
        {"x.wav", {"x.aif", "X.Wav"}, true, "X.Wav"},
        {"x.wav", {"X.Wav", "X.WAV"}, false, "X.WAV"},
        {"x.png", {"x.tga"}, true, "x.tga"},
        {"x.wav", {"x.aif"}, false, ""},
        {"x.tga", {"x.wav"}, true, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, so the files of one cannot answer for another.
        const std::string folder = "case" + std::to_string(index++);
        for (const char* name : c.present)
            Write(folder + "/" + name);
        BPath name;
        name.SetFromString(c.missing);
        BPath out;
        const bool found = search_.FileExistsIn(Path(folder, true), name.GetFileName(), c.allowed, out);
        EXPECT_EQ(found, *c.expected != 0) << folder;
        if (found) {
            EXPECT_EQ(out.GetFileName().ToString(), c.expected) << folder;
        }
    }
}

TEST_F(MissingSamplesSearchTest, OneFoundFilePlacesTheOthersUnderTheSameOldRoot)
{
    Missing("A/B/C/s1.wav");
    Missing("A/B/C/s2.wav");
    Missing("A/B/E/s3.wav");
    Missing("A/B/E/gone.wav");
    Missing("Other/B/C/s4.wav");
    const BPath s1 = Write("D/B/C/s1.wav");
    const BPath s2 = Write("D/B/C/s2.wav");
    const BPath s3 = Write("D/B/E/s3.wav");
    Write("D/B/C/s4.wav");
    search_.SetEntries(table_);
    // Called directly, without a run. A/B/C/s1.wav and D/B/C/s1.wav share the end B/C/s1.wav, so
    // the old root A now stands for D, and A/B/E/s3.wav is looked for at D/B/E/s3.wav. gone.wav
    // has no file there. s4.wav does, but its old path is not under A, so it is left alone.
    search_.ResolveRelated(Path("A/B/C/s1.wav"), s1);
    EXPECT_EQ(Found("A/B/C/s2.wav"), s2);
    EXPECT_EQ(Found("A/B/E/s3.wav"), s3);
    EXPECT_TRUE(Found("A/B/E/gone.wav").IsEmpty());
    EXPECT_TRUE(Found("Other/B/C/s4.wav").IsEmpty());
}

TEST_F(MissingSamplesSearchTest, RelatedFilesTakeTheFoundTypeWhenAlternativesAreAllowed)
{
    Missing("A/C/s1.wav");
    Missing("A/C/s2.wav");
    const BPath s1 = Write("D/C/s1.aif");
    const BPath s2 = Write("D/C/s2.aif");
    search_.allowAlternativeTypes = true;
    Run(3, Path("D", true), BPath(), false);
    EXPECT_EQ(Found("A/C/s1.wav"), s1);
    EXPECT_EQ(Found("A/C/s2.wav"), s2);
    // Not claimed, though found: s2 was placed through s1, with aif in place of wav, before the
    // run came to search for it.
    EXPECT_FALSE(Entry("A/C/s2.wav").claimed);
}

TEST_F(MissingSamplesSearchTest, AlternativeNamesOfAnEntryAreSearchedToo)
{
    Missing("old/kick.wav");
    // The table may list further names for one entry; a file found under such a name is written to
    // the entry's original key.
    table_.at(Path("old/kick.wav")).candidates.push_back(Path("old/Kick 01.wav"));
    const BPath other = Write("library/sub/Kick 01.wav");
    Run(3, Path("library", true), BPath(), false);
    EXPECT_EQ(Found("old/kick.wav"), other);
}

TEST_F(MissingSamplesSearchTest, DatabaseSearchAsksOnceForTwoEntriesOfTheSameName)
{
    Missing("a/kick.wav");
    Missing("b/kick.wav");
    Missing("c/snare.wav");
    const BPath kick = Write("db/one/kick.wav");
    // The first folder does not exist, so the search has to go on to the next one the database
    // named.
    sources_.sampleFolders["kick.wav"] = {Path("db/empty", true), Path("db/one", true)};
    Run(0, BPath(), BPath(), false);
    // Three entries but two queries: one answer serves both kick.wav entries.
    EXPECT_EQ(sources_.queries, (std::vector<std::string>{"kick.wav", "snare.wav"}));
    EXPECT_EQ(Found("a/kick.wav"), kick);
    EXPECT_EQ(Found("b/kick.wav"), kick);
    EXPECT_TRUE(Found("c/snare.wav").IsEmpty());
}

TEST_F(MissingSamplesSearchTest, ARepeatedDuplicateCheckSeesEachFolderOnce)
{
    Missing("a/kick.wav");
    Missing("b/kick.wav");
    Write("db/one/kick.wav");
    Write("db/two/kick.wav");
    sources_.sampleFolders["kick.wav"] = {Path("db/one", true), Path("db/two", true)};
    // Called once, outside the loop, so the second run meets the candidate folders left by the
    // first. It finds the same two again, and the count must stay at 2 instead of growing to 4.
    search_.SetEntries(table_);
    for (int run = 0; run < 2; ++run) {
        RunAgain(0, BPath(), BPath(), true);
        EXPECT_EQ(Entry("a/kick.wav").candidateFolders.size(), 2u);
        EXPECT_TRUE(search_.ambiguityPending);
    }
}

TEST_F(MissingSamplesSearchTest, DesktopSearchRunsOnTheSearchThreadAndTakesOnlyExistingFilesOfThatName)
{
    Missing("old/kick.wav");
    const BPath real = Write("found/kick.wav");
    // Three answers, of which one may be taken: the first names a file that does not exist, the
    // second exists under another name, and the third fits.
    sources_.desktopResults["kick.wav"] = {Path("gone/kick.wav"), Write("found/kick2.wav"), real};
    Run(2, BPath(), BPath(), false);
    EXPECT_EQ(sources_.threadName, "Search");
    EXPECT_EQ(Found("old/kick.wav"), real);
    EXPECT_TRUE(search_.allResolved);
}

// The real walk of the user's home, and Cancel pressed just as it starts: the
// walk ends there and finds nothing it has not reached.
TEST_F(MissingSamplesSearchTest, CancelDuringTheDesktopSearchEndsItsWalk)
{
    struct CancelledAsTheWalkStarts : MissingSamplesSources {
        std::vector<BPath> QueryDesktopSearch(const std::string& name, const std::atomic<bool>& cancel) const override
        {
            // Sets the flag after the run has reached the query but before the real walk begins, a
            // moment that a test on another thread could not hit reliably.
            search->cancelRequested = true;
            return MissingSamplesSources::QueryDesktopSearch(name, cancel);
        }
        MissingSamplesSearch* search = nullptr;
    };
    testing_support::EnvironmentScope environment;
    environment.set("HOME", (temp_.path() / "home").string());
    const BPath moved = Write("home/Music/Kit/kick.wav");
    Missing("old/kick.wav");
    const auto runOnTheSearchThread = [this](MissingSamplesSearch& search) {
        search.SetEntries(table_);
        search.searching = true;
        MissingSamplesSearchThread thread(&search, 2, BPath(), BPath(), false);
        ASSERT_TRUE(thread.Start());
        thread.Join();
    };
    CancelledAsTheWalkStarts cancelling;
    MissingSamplesSearch cancelled(&cancelling);
    // The source and the search need each other: the search takes the source when it is built, so
    // the source gets its pointer back afterwards, before the run uses it.
    cancelling.search = &cancelled;
    runOnTheSearchThread(cancelled);
    EXPECT_TRUE(Found("old/kick.wav").IsEmpty());

    // The counterpart: the same table and tree with the real sources and no cancel. It finds the
    // file, so the empty result above came from the cancel and not from a file out of reach.
    MissingSamplesSearch uncancelled;
    runOnTheSearchThread(uncancelled);
    EXPECT_EQ(Found("old/kick.wav"), moved);
}

TEST_F(MissingSamplesSearchTest, AnUnknownModeEndsItsRunAtOnce)
{
    Missing("old/kick.wav");
    // The modes used elsewhere here are 0 to 3. Run() also checks that `searching` is cleared, so
    // even a mode that does nothing has to end its run properly.
    Run(7, BPath(), BPath(), false);
    EXPECT_FALSE(search_.allResolved);
}

TEST_F(MissingSamplesSearchTest, EntriesAreSortedByFolderAndFoundPathsCountAsResolved)
{
    Missing("b/one.wav");
    Missing("a/two.wav");
    table_.at(Path("b/one.wav")).resolvedPath = Path("elsewhere/one.wav");
    search_.SetEntries(table_);
    ASSERT_EQ(search_.Entries().size(), 2u);
    // By file name alone one.wav would come first, and it was also added first; two.wav leads
    // because folder a sorts before folder b.
    EXPECT_EQ(search_.Entries()[0].fileName, "two.wav");
    EXPECT_FALSE(search_.Entries()[0].resolved);
    EXPECT_TRUE(search_.Entries()[1].resolved);
    search_.FinishRun();
    // One entry of the two has a path, which is not enough: allResolved needs all of them.
    EXPECT_FALSE(search_.allResolved);

    // With no entries there is nothing left to find, so an empty table counts as fully resolved.
    table_.clear();
    search_.SetEntries(table_);
    search_.FinishRun();
    EXPECT_TRUE(search_.allResolved);
}

} // namespace
