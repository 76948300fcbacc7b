// The REX binding with stand-in libraries in a folder of their own: which file
// wins, which versions are refused, the load count, and the wrappers' answers
// with and without a library.

#include "platform/RexLibrary.h"

#include "BesideProgram.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The libraries are built beside the test program: "1_7_3" becomes librex_stand_in_1_7_3.so in the
// folder TESSARO_REX_STAND_INS names.
fs::path rexStandIn(const std::string& name)
{
    return testing_support::besideProgram(TESSARO_REX_STAND_INS) / ("librex_stand_in_" + name + ".so");
}

// One slot for each file name the binding looks for. The cases below fill it by position, so the
// order debug, beta, plain matters.
struct RexFiles {
    const char* debug = nullptr; // stand-in names, or null for no such file
    const char* beta = nullptr;
    const char* plain = nullptr;
};

void placeRexFiles(const testing_support::TempFolder& folder, const RexFiles& files)
{
    const auto place = [&](const char* name, const fs::path& target) {
        // A null name leaves the candidate missing. A failed copy throws, so a test cannot go on
        // with a file that was never placed.
        if (name != nullptr)
            fs::copy_file(rexStandIn(name), target, fs::copy_options::overwrite_existing);
    };
    place(files.debug, platform::GetRexLibraryPathDebug(folder.path()));
    place(files.beta, platform::GetRexLibraryPathBeta(folder.path()));
    place(files.plain, platform::GetRexLibraryPath(folder.path()));
}

// Holds both before any successful load and after the last unload. The handle has to stay null
// throughout, RexDelete has to accept a pointer to it, and a reason for the missing library has to
// be available.
void expectEveryWrapperNotLoaded()
{
    platform::RexHandle handle = nullptr;
    platform::RexLoopInfo info;
    platform::RexSliceInfo slice;
    float left[4] = {};
    EXPECT_EQ(platform::RexCreate(&handle, "REX2", 4), platform::kRexNotLoaded);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(platform::RexGetInfo(handle, info), platform::kRexNotLoaded);
    EXPECT_EQ(platform::RexGetSliceInfo(handle, 0, slice), platform::kRexNotLoaded);
    EXPECT_EQ(platform::RexSetOutputSampleRate(handle, 44100), platform::kRexNotLoaded);
    EXPECT_EQ(platform::RexRenderSlice(handle, 0, 4, left, nullptr), platform::kRexNotLoaded);
    platform::RexDelete(&handle);
    EXPECT_FALSE(platform::rexLibraryUnavailableReason().empty());
}

} // namespace

// The candidates are tried in the order debug, beta, plain. The first one that loads decides the
// outcome: if its version is refused, the load fails even when a good library stands next in line,
// as 1.6.9 before 1.7.3 shows.
TEST(RexLibraryBinding, TheFirstCandidateThatLoadsIsCheckedAndUsed)
{
    const struct {
        const char* what;
        RexFiles files;
        const char* version; // null: refused
    } cases[] = {
        {"none", {}, nullptr},
        {"plain only", {nullptr, nullptr, "1_7_3"}, "1.7.3.0"},
        {"beta over plain", {nullptr, "1_7_2", "1_7_3"}, "1.7.2.0"},
        {"debug over beta", {"1_7_1", "1_7_2", "1_7_3"}, "1.7.1.0"},
        {"1.6.9 refused, the next not tried", {nullptr, "1_6_9", "1_7_3"}, nullptr},
        {"2.0 refused", {nullptr, nullptr, "2_0_0"}, nullptr},
        {"an entry point missing", {nullptr, nullptr, "incomplete"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so no candidate from the case before can win.
        testing_support::TempFolder folder;
        placeRexFiles(folder, c.files);
        const int32_t result = platform::LoadRexLibrary(folder.path());
        if (c.version == nullptr) {
            // The exact code is left open. What counts is that a refused library leaves nothing
            // behind: no loaded state, no file name and no working wrapper.
            EXPECT_NE(result, platform::kRexOk);
            EXPECT_FALSE(platform::isRexLibraryLoaded());
            EXPECT_TRUE(platform::loadedRexLibraryFile().empty());
            expectEveryWrapperNotLoaded();
            continue;
        }
        ASSERT_EQ(result, platform::kRexOk);
        EXPECT_TRUE(platform::isRexLibraryLoaded());
        EXPECT_EQ(platform::loadedRexLibraryVersion(), c.version);
        // Brings the load count back to zero. Otherwise the next case's load would count as a
        // second one and not answer kRexOk.
        platform::UnloadRexLibrary();
        EXPECT_FALSE(platform::isRexLibraryLoaded());
    }
}

// Walks one handle through its whole life, with loads and unloads around it that have to balance:
// two loads here, so two unloads at the end.
TEST(RexLibraryBinding, LoadsAreCountedAndTheWrappersReachTheLibrary)
{
    testing_support::TempFolder folder;
    placeRexFiles(folder, {nullptr, nullptr, "1_7_3"});
    ASSERT_EQ(platform::LoadRexLibrary(folder.path()), platform::kRexOk);
    // A second load counts, but does not answer as a fresh one.
    EXPECT_NE(platform::LoadRexLibrary(folder.path()), platform::kRexOk);
    EXPECT_EQ(platform::loadedRexLibraryFile(), platform::GetRexLibraryPath(folder.path()));

    platform::RexHandle handle = nullptr;
    const std::string image = "REX2 loop";
    ASSERT_EQ(platform::RexCreate(&handle, image.data(), int32_t(image.size())), platform::kRexOk);
    ASSERT_NE(handle, nullptr);
    // This call gets the handle that is already open, and the calls below go on using it, so a
    // failed create must not spoil it.
    EXPECT_EQ(platform::RexCreate(&handle, "AIFF", 4), 100); // the library's own answer passes through
    platform::RexLoopInfo info;
    ASSERT_EQ(platform::RexGetInfo(handle, info), platform::kRexOk);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sliceCount, 2);
    EXPECT_EQ(info.loopTempo, 120000);
    EXPECT_EQ(info.ppqLength, 4 * platform::kRexPpqPerQuarter);
    EXPECT_EQ(platform::RexSetOutputSampleRate(handle, 48000), platform::kRexOk);
    // The info is read again because the struct holds the values of the earlier call and does not
    // follow a new rate by itself.
    ASSERT_EQ(platform::RexGetInfo(handle, info), platform::kRexOk);
    EXPECT_EQ(info.sampleRate, 48000);
    platform::RexSliceInfo slice;
    ASSERT_EQ(platform::RexGetSliceInfo(handle, 1, slice), platform::kRexOk);
    // The second of two slices starts two quarters in, halfway through the four-quarter loop.
    EXPECT_EQ(slice.ppqPosition, 2 * platform::kRexPpqPerQuarter);
    EXPECT_EQ(slice.frameLength, 100);
    // Exactly as long as the 17 frames asked for. Checking the last one, index 16, shows that
    // rendering reached the end, and a null right channel is accepted for this mono loop.
    std::vector<float> left(17, 0.0f);
    ASSERT_EQ(platform::RexRenderSlice(handle, 1, 17, left.data(), nullptr), platform::kRexOk);
    EXPECT_EQ(left[16], 0.25f);
    platform::RexDelete(&handle);
    EXPECT_EQ(handle, nullptr);

    // The first unload releases the second load; the last frees the library.
    platform::UnloadRexLibrary();
    EXPECT_TRUE(platform::isRexLibraryLoaded());
    platform::UnloadRexLibrary();
    EXPECT_FALSE(platform::isRexLibraryLoaded());
    expectEveryWrapperNotLoaded();
    platform::UnloadRexLibrary(); // one too many changes nothing
    EXPECT_FALSE(platform::isRexLibraryLoaded());
}
