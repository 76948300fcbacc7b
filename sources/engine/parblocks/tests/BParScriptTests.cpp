#include "engine/parblocks/BParScript.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const BParScript::Digest& digest)
{
    std::string text;
    char byte[3];
    for (uint8_t value : digest)
    {
        std::snprintf(byte, sizeof(byte), "%02x", value);
        text += byte;
    }
    return text;
}

// What a reader does around the body of a stored script block.
void SimulateRead(BParScript& script, uint16_t version, const BParScript::Digest& storedDigest,
    const char* storedPassword = nullptr)
{
    script.OnBeforeRead(nullptr);
    script.passwordDigest = storedDigest;
    if (storedPassword != nullptr)
        script.password = storedPassword;
    script.OnAfterRead(version, nullptr);
}

TEST(BParScript, DigestIsTheMD5OfThePassword)
{
    EXPECT_EQ(Hex(BParScript::ComputeDigest("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(BParScript::ComputeDigest("password")), "5f4dcc3b5aa765d61d8327deb882cf99");

    BParScript script;
    EXPECT_FALSE(script.IsLocked());
    EXPECT_TRUE(script.MatchesPassword("anything"));
    script.SetPassword("password");
    EXPECT_TRUE(script.IsLocked());
    EXPECT_EQ(script.passwordDigest.size(), BParScript::kDigestSize);
    EXPECT_EQ(Hex(script.passwordDigest), "5f4dcc3b5aa765d61d8327deb882cf99");
    EXPECT_STREQ(script.password.c_str(), "password");
    EXPECT_TRUE(script.MatchesPassword("password"));
    EXPECT_FALSE(script.MatchesPassword("Password"));
    EXPECT_FALSE(script.MatchesPassword(nullptr));

    script.SetPassword("");
    EXPECT_FALSE(script.IsLocked());
    EXPECT_TRUE(script.password.IsEmpty());
}

TEST(BParScript, ALockedScriptClearsItsFlagBeforeWriting)
{
    BParScript script;
    script.storedFlagC = true;
    script.OnBeforeWrite(nullptr);
    EXPECT_TRUE(script.storedFlagC);

    script.SetPassword("key");
    script.OnBeforeWrite(nullptr);
    EXPECT_FALSE(script.storedFlagC);
}

TEST(BParScript, OlderFilesTurnTheirPasswordIntoItsDigest)
{
    BParScript script;
    script.textList.emplace_back("left over");
    SimulateRead(script, BParScript::kPasswordVersion, {}, "secret");
    EXPECT_EQ(script.passwordDigest, BParScript::ComputeDigest("secret"));
    EXPECT_TRUE(script.readMarker);
    EXPECT_TRUE(script.savedDigest.empty());
    EXPECT_TRUE(script.textList.empty());

    // A one-character password is not taken as a lock.
    BParScript shortPassword;
    SimulateRead(shortPassword, BParScript::kPasswordVersion, {}, "x");
    EXPECT_FALSE(shortPassword.IsLocked());
}

TEST(BParScript, ANewerReadKeepsTheDigestItRead)
{
    // A password still held from an earlier session must not override the
    // digest that the file carries.
    BParScript script;
    script.SetPassword("old");
    const BParScript::Digest stored = BParScript::ComputeDigest("new");
    SimulateRead(script, BParScript::kVersion, stored);
    EXPECT_EQ(script.passwordDigest, stored);
}

TEST(BParScript, AChangedDigestInvalidatesTheState)
{
    BParScript script;
    script.SetPassword("one");
    script.stateValid = true;
    SimulateRead(script, BParScript::kVersion, BParScript::ComputeDigest("one"));
    EXPECT_TRUE(script.stateValid);

    SimulateRead(script, BParScript::kVersion, BParScript::ComputeDigest("two"));
    EXPECT_FALSE(script.stateValid);

    // An unlocked script keeps its state.
    BParScript unlocked;
    unlocked.stateValid = true;
    SimulateRead(unlocked, BParScript::kVersion, {});
    EXPECT_TRUE(unlocked.stateValid);
}

TEST(BParScript, ReadsItsTwoVersions)
{
    BParScript script;
    EXPECT_EQ(script.GetChunkId(), 6);
    EXPECT_EQ(script.GetVersion(), 96);
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 2.0f));
    EXPECT_NO_THROW(script.Read(stream, 80, nullptr));
    EXPECT_NO_THROW(script.Read(stream, 96, nullptr));
    EXPECT_THROW(script.Read(stream, 97, nullptr), SER::BUnknownVersion);
}

TEST(BParScriptSlots, OnlyTheFirstFiveAreStoredAndAddressed)
{
    BParScriptSlots slots;
    for (int32_t i = 0; i < BParScriptSlots::kCount; ++i)
    {
        ASSERT_NE(slots.Get(i), nullptr);
        EXPECT_EQ(slots.GetStored(i) != nullptr, i < 5) << i;
        EXPECT_EQ(BParScriptSlots::IsStoredSlot(i), i < 5) << i;
    }
    EXPECT_EQ(slots.Get(8), nullptr);
    EXPECT_EQ(slots.GetStored(-1), nullptr);
    EXPECT_EQ(slots.GetStored(3), slots.Get(3));

    slots.Get(4)->text = "on init\nend on";
    slots.Get(4)->SetPassword("pw");
    slots.Get(6)->text = "x";
    slots.Reset();
    for (int32_t i = 0; i < BParScriptSlots::kCount; ++i)
    {
        EXPECT_TRUE(slots.Get(i)->text.IsEmpty()) << i;
        EXPECT_FALSE(slots.Get(i)->IsLocked()) << i;
    }
}

} // namespace
