/*
 * Plans where batch collection puts files and compares the result, relative to the destination
 * root, with the expected paths. GatherFiles takes the files one patch refers to, then
 * PlanDestinations gives each distinct file a path. Names already planned stay with the collector,
 * so files of later patches are numbered around them. Most planning runs on made-up paths;
 * temporary folders serve the parts that list, create or delete. DeleteNonSampleFiles is tested
 * last and needs no collector.
 */
#include "formats/files/BatchCollector.h"
#include "formats/files/FolderOperations.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

BPath At(const fs::path& path) { return BPath::FromFileSystemPath(path); }

// The destination relative to the collector's root, with "/" between elements.
std::string Below(const BatchCollect::BatchCollector& collector, const BPath& destination)
{
    return destination.ToFileSystemPath().lexically_relative(collector.GetDestinationRoot().ToFileSystemPath())
        .generic_string();
}

// One planning run with a fresh collector. A file listed twice gets a single destination, so
// expected can be shorter than sources.
struct PlacementCase {
    const char* what;
    int32_t kind;
    bool mirror;
    std::vector<const char*> sources; // below the source root unless absolute
    std::vector<const char*> expected;
};

} // namespace

TEST(BatchCollectorPlacement, FilesLandWhereTheirKindAndNameSay)
{
    const fs::path source = fs::path("/library/src");
    const fs::path destination = fs::path("/out/dst");
    // Only the folder directly above a collected file is carried over, so the three kicks all aim
    // at Drums/kick.wav, and the second and third get 1 and 2 before the extension. Mirroring
    // keeps the whole relative path of a sample below the source root; one from elsewhere still
    // goes to the collected folder.
    const std::vector<PlacementCase> cases = {
        {"two kicks of the same name", BatchCollect::kSamples, false,
         {"A/Drums/kick.wav", "B/Drums/kick.wav", "C/Drums/kick.wav"},
         {"Collected Samples/Drums/kick.wav", "Collected Samples/Drums/kick 1.wav", "Collected Samples/Drums/kick 2.wav"}},
        {"a sample in the root", BatchCollect::kSamples, false, {"/kick.wav"}, {"Collected Samples/kick.wav"}},
        {"one sample twice", BatchCollect::kSamples, false, {"A/x.wav", "A/x.wav"}, {"Collected Samples/A/x.wav"}},
        {"a wallpaper", BatchCollect::kWallpapers, false, {"Pics/bg.png"},
         {"Collected Samples/Wallpapers&IRSamples/Pics/bg.png"}},
        {"an impulse response", BatchCollect::kImpulseResponses, true, {"/elsewhere/Rooms/hall.wav"},
         {"Collected Samples/Wallpapers&IRSamples/Rooms/hall.wav"}},
        {"mirrored below the source", BatchCollect::kSamples, true, {"A/Drums/kick.wav", "/other/Drums/kick.wav"},
         {"A/Drums/kick.wav", "Collected Samples/Drums/kick.wav"}},
        {"the extension keeps its case", BatchCollect::kSamples, false, {"A/Pad.WAV", "B/A/Pad.WAV"},
         {"Collected Samples/A/Pad.WAV", "Collected Samples/A/Pad 1.WAV"}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<BatchCollect::BatchCollector> collector;
        if (c.mirror)
            collector = std::make_unique<BatchCollect::BatchCollectorKeepStructure>(At(source), At(destination), c.kind,
                                                                                    nullptr);
        else
            collector = std::make_unique<BatchCollect::BatchCollector>(At(source), At(destination), c.kind, nullptr);
        std::vector<BPath> referenced;
        // A leading slash marks a path to use as it stands; A/x.wav becomes /library/src/A/x.wav.
        for (const char* s : c.sources) referenced.push_back(At(s[0] == '/' ? fs::path(s) : source / s));
        collector->GatherFiles(referenced);
        collector->PlanDestinations();
        ASSERT_EQ(collector->GetDestinations().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Below(*collector, collector->GetDestinations()[i]), c.expected[i]);
    }
}

TEST(BatchCollectorPlacement, AFileSharedByTwoPatchesKeepsOneDestinationAcrossTheBatch)
{
    BatchCollect::BatchCollector collector(At("/s"), At("/d"), BatchCollect::kSamples, nullptr);
    collector.GatherFiles({At("/s/A/Drums/kick.wav"), At("/s/A/Drums/snare.wav")});
    collector.PlanDestinations();
    // Copied because the next round replaces the collector's current list, and the snare's first
    // path is still needed for comparison.
    const std::vector<BPath> first = collector.GetDestinations();
    // The next patch shares the snare and brings another kick.
    collector.GatherFiles({At("/s/A/Drums/snare.wav"), At("/s/B/Drums/kick.wav"), BPath()});
    collector.PlanDestinations();
    ASSERT_EQ(collector.GetDestinations().size(), 2u);
    EXPECT_TRUE(collector.GetDestinations()[0].IsEqual(first[1], false));
    EXPECT_EQ(Below(collector, collector.GetDestinations()[1]), "Collected Samples/Drums/kick 1.wav");
    // The current list holds the latest patch's two files, but the planned ones cover the whole
    // batch: kick, snare and kick 1. The empty path adds nothing to either.
    EXPECT_EQ(collector.GetPlannedDestinations().size(), 3u);
}

TEST(BatchCollectorPlacement, PicturesAndImpulseResponsesShareOneNamingRule)
{
    BatchCollect::BatchCollector pictures(At("/s"), At("/d"), BatchCollect::kWallpapers, nullptr);
    BatchCollect::BatchCollector rooms(At("/s"), At("/d"), BatchCollect::kImpulseResponses, nullptr);
    // Has to happen before rooms plans. The picture then holds Media/x.wav, and the room file,
    // which comes from another folder also called Media, must become x 1.wav.
    rooms.ShareNamesWith(&pictures);
    pictures.GatherFiles({At("/s/Media/x.wav")});
    pictures.PlanDestinations();
    rooms.GatherFiles({At("/s/Other/Media/x.wav")});
    rooms.PlanDestinations();
    EXPECT_EQ(Below(rooms, rooms.GetDestinations()[0]), "Collected Samples/Wallpapers&IRSamples/Media/x 1.wav");
}

TEST(BatchCollectorPlacement, PatchPathsAndFolders)
{
    testing_support::TempFolder folder;
    const fs::path src = folder.path() / "src";
    fs::create_directories(src / "Keys" / ".hidden");
    fs::create_directories(src / ".trash");
    // The extension counts in either case (pad.QZB), notes.txt is no patch, and a leading dot
    // rules out a file as well as what lies below a folder so named.
    for (const char* name : {"Keys/Piano.qzi", "Keys/pad.QZB", "set.qzm", "Keys/notes.txt", ".trash/old.qzi",
                             "Keys/.hidden/x.qzi", "Keys/.dot.qzi"})
        std::ofstream(src / name) << "x";
    const std::vector<BPath> files = BatchCollect::CollectPatchFiles(At(src));
    std::vector<std::string> names;
    for (const BPath& f : files) names.push_back(f.ToFileSystemPath().lexically_relative(src).generic_string());
    // Order matters here, and the checks below pick files by index. Piano comes before pad, as in
    // byte order, where capitals precede small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"Keys/Piano.qzi", "Keys/pad.QZB", "set.qzm"}));

    const fs::path dst = folder.path() / "dst";
    BatchCollect::BatchCollector collecting(At(src), At(dst), BatchCollect::kSamples, nullptr);
    BatchCollect::BatchCollectorKeepStructure mirroring(At(src), At(dst), BatchCollect::kSamples, nullptr);
    EXPECT_EQ(Below(collecting, collecting.PlanPatchPath(files[0])), "Instruments/Keys/Piano.qzi");
    EXPECT_EQ(Below(mirroring, mirroring.PlanPatchPath(files[0])), "Keys/Piano.qzi");
    EXPECT_EQ(Below(collecting, collecting.PlanPatchPath(files[2])), "Instruments/set.qzm");

    // Folders are made for the planned files; a file where a folder must go fails.
    collecting.GatherFiles({At(src / "Keys" / "a.wav")});
    collecting.PlanDestinations();
    EXPECT_TRUE(collecting.CreateDestinationFolders());
    EXPECT_TRUE(fs::is_directory(dst / "Collected Samples" / "Keys"));
    // A plain file now holds the name that b.wav needs for its folder, so creating that folder
    // must fail.
    std::ofstream(dst / "Collected Samples" / "Blocked") << "x";
    std::FILE* log = std::tmpfile();
    BatchCollect::BatchCollector blocked(At(src), At(dst), BatchCollect::kSamples, log);
    blocked.GatherFiles({At(src / "Blocked" / "b.wav")});
    blocked.PlanDestinations();
    EXPECT_FALSE(blocked.CreateDestinationFolders());
    // The log was written through this same stream, so reading needs a rewind. The zeroed buffer,
    // with one byte held back, keeps the text terminated.
    std::rewind(log);
    char text[512] = {};
    std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_NE(std::string(text).find("\nerror could not create directory:  "), std::string::npos);
    EXPECT_NE(std::string(text).find("Blocked"), std::string::npos);
}

TEST(BatchCollectorPlacement, DeletingNonSampleFilesKeepsSamplesFoldersAndWhatLinksPointAt)
{
    testing_support::TempFolder folder;
    const fs::path root = folder.path() / "set";
    fs::create_directories(root / "sub");
    fs::create_directories(folder.path() / "outside");
    for (const char* name : {"set/a.wav", "set/b.txt", "set/sub/c.qzi", "set/.notes", "outside/keep.txt"})
        std::ofstream(folder.path() / name) << "x";
    // A walk that followed this link would delete outside/keep.txt, which must survive. The second
    // link tests the same for a link to a file.
    fs::create_symlink(folder.path() / "outside", root / "linked");
    fs::create_symlink(folder.path() / "outside" / "keep.txt", root / "file-link.txt");
    EXPECT_EQ(DeleteNonSampleFiles(At(root)), 0);
    EXPECT_TRUE(fs::exists(root / "a.wav"));
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    EXPECT_FALSE(fs::exists(root / "sub" / "c.qzi"));
    EXPECT_TRUE(fs::is_directory(root / "sub"));
    EXPECT_TRUE(fs::exists(root / ".notes"));
    EXPECT_TRUE(fs::exists(folder.path() / "outside" / "keep.txt"));
    // An empty path is an error with its own code, not a folder with nothing to delete, which
    // would give 0.
    EXPECT_EQ(DeleteNonSampleFiles(BPath()), 4);
}
