#include "engine/sync/BPublishedName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

std::string ReadAll(const BPublishedName& name, size_t size = BPublishedName::kCapacity)
{
    char out[BPublishedName::kCapacity] = {};
    EXPECT_TRUE(name.Read(out, size));
    return out;
}

TEST(PublishedName, ReadsWhatWasSetCutToTheReadersRoomAndACharacterBoundary)
{
    BPublishedName name;
    EXPECT_EQ(ReadAll(name), "");
    name = "st. 1";
    EXPECT_EQ(ReadAll(name), "st. 1");
    EXPECT_STREQ(name.c_str(), "st. 1");
    EXPECT_EQ(ReadAll(name, 3), "st");
    char none[1] = {'x'};
    EXPECT_TRUE(name.Read(none, 1));
    EXPECT_EQ(none[0], 0);

    // 62 letters and a two-byte character: the character does not fit whole.
    const std::string longName = std::string(62, 'a') + "\xc3\xa4" + "tail";
    name = longName.c_str();
    EXPECT_EQ(ReadAll(name), std::string(62, 'a'));
    EXPECT_EQ(std::string(name.c_str()), std::string(62, 'a'));
    name = nullptr;
    EXPECT_TRUE(name.IsEmpty());

    BPublishedName other;
    other = "aux 1";
    name = "Drums";
    name.Swap(other);
    EXPECT_EQ(ReadAll(name), "aux 1");
    EXPECT_EQ(ReadAll(other), "Drums");
}

// A reader beside a writer that keeps renaming sees one of the names whole
// or, when every attempt met a change, nothing; never a mixture.
TEST(PublishedName, AReaderBesideARenameSeesAWholeNameOrNone)
{
    const std::string first(40, 'x');
    const std::string second = "Bass";
    BPublishedName name;
    name = first.c_str();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int32_t i = 0; i < 20000; ++i)
            name = (i % 2 == 0 ? second : first).c_str();
        done = true;
    });
    while (!done.load()) {
        char out[BPublishedName::kCapacity];
        if (name.Read(out, sizeof out)) {
            ASSERT_TRUE(out == first || out == second) << out;
        } else {
            ASSERT_EQ(out[0], 0);
        }
    }
    writer.join();
    EXPECT_EQ(ReadAll(name), first);
}

} // namespace
