// The private clipboard formats: blobs kept per format, replaced, cleared.

#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Clipboard, FormatsHoldTheirOwnBlobsUntilReplacedOrCleared)
{
    namespace cb = platform::clipboard;
    cb::clear("");
    // Starts filled, so the check below shows that a failed read empties the vector instead of
    // leaving old bytes.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(cb::getData("tessaro.sample", out));
    EXPECT_TRUE(out.empty());

    const std::string wav = "RIFF\0\0\0\0WAVE";
    cb::setData("tessaro.sample", wav.data(), wav.size());
    cb::setData("tessaro.zones", "z", 1);
    cb::setData("tessaro.zenvs", nullptr, 0);
    ASSERT_TRUE(cb::getData("tessaro.sample", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), wav);
    // An empty blob is data all the same.
    EXPECT_TRUE(cb::getData("tessaro.zenvs", out));
    // The vector still held the sample's bytes from the read before, so this shows that an empty
    // blob replaces them.
    EXPECT_TRUE(out.empty());

    cb::setData("tessaro.sample", "new", 3);
    ASSERT_TRUE(cb::getData("tessaro.sample", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "new");

    cb::clear("tessaro.sample");
    EXPECT_FALSE(cb::hasData("tessaro.sample"));
    EXPECT_TRUE(cb::hasData("tessaro.zones"));
    cb::clear("");
    EXPECT_FALSE(cb::hasData("tessaro.zones"));
}

// Editors on several threads copy and paste at once: every read sees one
// whole blob.
TEST(Clipboard, ConcurrentCopiesNeverShowAMixedBlob)
{
    namespace cb = platform::clipboard;
    const std::string a(4096, 'a');
    // The two blobs differ in both letter and length, so a read that took the size of one and
    // bytes of the other equals neither.
    const std::string b(8192, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string& s = i % 2 == 0 ? a : b;
            cb::setData("tessaro.groups", s.data(), s.size());
        }
    });
    std::vector<uint8_t> out;
    // Reads that come before the first write may find nothing; those passes check nothing and
    // still count towards the 2000.
    for (int i = 0; i < 2000; ++i)
        if (cb::getData("tessaro.groups", out)) {
            const std::string got(out.begin(), out.end());
            ASSERT_TRUE(got == a || got == b);
        }
    // The writer uses both strings by reference, so it has to end before they go out of scope.
    writer.join();
    cb::clear("");
}

} // namespace
