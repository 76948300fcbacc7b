// The identifiers the tracking client sends and the system properties.

#include "usagedata/TrackingIdentity.h"
#include "usagedata/UsageVocabulary.h"

#include "TrackingTestSupport.h"

#include <fstream>

namespace {

using tracking_test::kAppKey;

class TrackingIdentityTest : public tracking_test::SettingsFixture {
protected:
    // What the openssl tool makes of a text.
    std::string opensslSha256(const std::string& text)
    {
        const std::filesystem::path input = home.path() / "digest-input";
        const std::filesystem::path output = home.path() / "digest-output";
        // The unnamed stream is destroyed at the end of this statement, so the text is on disk
        // before openssl opens the file. Binary mode keeps the bytes as given, and no newline is
        // added that would change the digest.
        std::ofstream(input, std::ios::binary) << text;
        EXPECT_EQ(testing_support::runToEnd({"openssl", "dgst", "-sha256", "-r", input.string()},
                                            testing_support::environmentWith("LC_ALL", "C"), output.string()),
                  0);
        std::ifstream in(output);
        // With -r the digest comes first on the line and the file name after it, so one read up to
        // white space takes just the digest.
        std::string digest;
        in >> digest;
        return digest;
    }
};

TEST_F(TrackingIdentityTest, TheDistinctIdHashesTheStoredIdWithTheSalt)
{
    ov::zelk::setApplicationKey(kAppKey);
    // Other programs' user names are never read.
    storeText("Portavo", "LastLoggedInUsername", "someone");
    // The id mixes ASCII capitals with a UTF-8 capital outside ASCII. The expected hash input has
    // "AbC" and "Id" in lower case but the bytes C3 84 unchanged: lower-casing that followed a
    // locale would give another id for the same stored text.
    storeText("Shared", "zelk-distinct-id", "AbC-\xC3\x84-Id");
    const ov::zelk::DistinctIdentity identity = ov::zelk::computeDistinctId();
    EXPECT_EQ(identity.hashing, "machine");
    EXPECT_EQ(identity.distinctId, "UID" + opensslSha256(std::string(ov::zelk::kDistinctIdSalt) + "abc-\xC3\x84-id"));
    // Three characters of prefix and 64 hexadecimal digits of SHA-256 make 67.
    EXPECT_EQ(identity.distinctId.size(), 67u);
}

TEST_F(TrackingIdentityTest, SharedIdentifiersAreMadeOnceAndCopiedFromTheApplicationKey)
{
    ov::zelk::setApplicationKey(kAppKey);
    storeText(kAppKey, "zelk-machine-id", "from-the-application");
    // Shared has no value yet, so the application's is taken and written to Shared, as the next
    // line reads back.
    EXPECT_EQ(ov::zelk::loadSharedIdentifier("zelk-machine-id"), "from-the-application");
    EXPECT_EQ(ov::zelk::readSettingText("Shared", "zelk-machine-id"), "from-the-application");
    // Once shared, the application key's value is not looked at.
    storeText(kAppKey, "zelk-machine-id", "another");
    EXPECT_EQ(ov::zelk::loadSharedIdentifier("zelk-machine-id"), "from-the-application");

    // Neither area holds this name, so the load makes an id and stores it. The stored text must
    // equal the returned one, or the next call would hash a different id.
    const std::string made = ov::zelk::loadSharedIdentifier("zelk-distinct-id");
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(made, ov::zelk::readSettingText("Shared", "zelk-distinct-id"));
    EXPECT_EQ(ov::zelk::computeDistinctId().distinctId, ov::zelk::hashDistinctId(made));
}

TEST_F(TrackingIdentityTest, SystemPropertiesGoWithEveryEventInTheirOrder)
{
    ov::zelk::setApplicationKey(kAppKey);
    ov::zelk::QueueState& queue = ov::zelk::Client::instance().queue;
    // Collected before the event is queued, so that its payload carries them.
    queue.collectSystemProperties({6, 6, 1, 0}, 5);
    queue.enqueue(ov::zelk::Event("e", true), 0, {});
    const ov::zelk::Value payload = queue.takeItems(1).at(0).payload;
    for (const char* key : ov::zelk::vocabulary::kSystemInformationKeys) {
        ov::zelk::Value value;
        EXPECT_TRUE(ov::zelk::payloadProperty(payload, key, value)) << key;
    }
    ov::zelk::Value value;
    ov::zelk::payloadProperty(payload, "App flavour", value);
    // A default Value is null, so equality with an empty text shows that the property is there and
    // empty, not absent.
    EXPECT_EQ(value, ov::zelk::Value(""));
    ov::zelk::payloadProperty(payload, "OS name", value);
    EXPECT_EQ(value, ov::zelk::Value("linux"));
    ov::zelk::payloadProperty(payload, "App version micro", value);
    // The third number of {6, 6, 1, 0}, held as a signed 64-bit integer and not as text.
    EXPECT_EQ(value, ov::zelk::Value(int64_t(1)));
    ov::zelk::payloadProperty(payload, "ZELK version", value);
    EXPECT_EQ(value, ov::zelk::Value("1.3.4"));
}

} // namespace
