/*
 * Tests how script blocks lock with a password digest, how they are written and read, and how the
 * array of script slots treats its stored and unstored members. Chunks are either written by a
 * real block or put together by hand for old and damaged forms, then read into a block whose
 * earlier contents matter to the result. Reading compares the stored digest with the one already
 * in the block, which decides whether the block's state stays valid. A lock also changes what is
 * written, because a flag is cleared first.
 */
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "formats/serialization/SerializeFields.h"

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
    // Room for two hex digits and the terminating zero. The format pads to two digits, so a byte
    // of 0x0D gives 0d and each digest byte takes up exactly two characters.
    char byte[3];
    for (uint8_t value : digest)
    {
        std::snprintf(byte, sizeof(byte), "%02x", value);
        text += byte;
    }
    return text;
}

// A version-80 block: the password is stored in clear text.
chunk_test::Bytes Version80(const char* password, const char* scriptText = "on init\nend on")
{
    return chunk_test::PlainChunk(BParScript::kChunkId, BParScript::kPasswordVersion, [&](OV::GP::Stream& s) {
        SER::WritePoolString(s, BPoolString(scriptText));
        s.writeUInt8(1);
        // The three flag bytes 1, 1, 0 come back as storedFlagC and storedFlagA set and
        // storedFlagB clear. Their place between the text and the password is part of the format.
        s.writeUInt8(1);
        s.writeUInt8(0);
        SER::WritePoolString(s, BPoolString(password));
        SER::WritePoolString(s, BPoolString("a"));
        SER::WritePoolString(s, BPoolString());
        const std::vector<BPoolString> list = {BPoolString("x"), BPoolString("y")};
        SER::WritePoolStringList(s, list, nullptr);
    });
}

// A current block carrying the given digest.
chunk_test::Bytes WithDigest(const BParScript::Digest& digest)
{
    BParScript stored;
    // Sets the digest directly and not through SetPassword, so an empty digest can be stored too.
    // That gives the chunk of an unlocked script.
    stored.passwordDigest = digest;
    return chunk_test::WriteAsChunk(stored);
}

TEST(BParScript, DigestIsTheMD5OfThePassword)
{
    // The empty password does have an MD5, but SetPassword with an empty string unlocks the script
    // and does not lock it with this value.
    EXPECT_EQ(Hex(BParScript::ComputeDigest("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(BParScript::ComputeDigest("password")), "5f933566e6a228758725650790720349");

    BParScript script;
    EXPECT_FALSE(script.IsLocked());
    // Without a lock every password is accepted. Code that wants to know whether a password is
    // needed has to ask IsLocked first.
    EXPECT_TRUE(script.MatchesPassword("anything"));
    script.SetPassword("password");
    EXPECT_TRUE(script.IsLocked());
    EXPECT_EQ(script.passwordDigest.size(), BParScript::kDigestSize);
    EXPECT_EQ(Hex(script.passwordDigest), "5f933566e6a228758725650790720349");
    EXPECT_TRUE(script.MatchesPassword("password"));
    EXPECT_FALSE(script.MatchesPassword("Password"));
    EXPECT_FALSE(script.MatchesPassword(nullptr));
    // A stored digest cut short by a damaged file matches nothing.
    script.passwordDigest.pop_back();
    EXPECT_FALSE(script.MatchesPassword("password"));
    // Brings back a full digest, so that the empty password below has a complete lock to remove.
    script.SetPassword("password");

    script.SetPassword("");
    EXPECT_FALSE(script.IsLocked());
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

TEST(BParScript, RoundTripsEveryField)
{
    BParScript script;
    script.text = "on note\nend on";
    script.SetPassword("lock");
    script.textA = "first";
    script.textB = "";
    script.storedFlagA = true;
    script.storedFlagB = true;
    script.storedFlagC = true;
    script.textList = {BPoolString("one"), BPoolString(), BPoolString("three")};
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(script);
    EXPECT_FALSE(script.storedFlagC);  // locked: cleared before writing
    // The first write has already cleared the flag in the block itself, so writing again finds
    // nothing more to change and gives the same bytes.
    EXPECT_EQ(bytes, chunk_test::WriteAsChunk(script));

    BParScript back;
    // Reading must replace the list and not add to it: three entries are expected afterwards, not
    // four.
    back.textList.emplace_back("left over");
    back.stateValid = true;
    chunk_test::ReadAsChunk(bytes, back);
    EXPECT_STREQ(back.text.c_str(), "on note\nend on");
    EXPECT_EQ(back.passwordDigest, BParScript::ComputeDigest("lock"));
    EXPECT_STREQ(back.textA.c_str(), "first");
    EXPECT_TRUE(back.textB.IsEmpty());
    EXPECT_TRUE(back.storedFlagA);
    EXPECT_TRUE(back.storedFlagB);
    EXPECT_FALSE(back.storedFlagC);
    ASSERT_EQ(back.textList.size(), 3u);
    EXPECT_STREQ(back.textList[0].c_str(), "one");
    EXPECT_STREQ(back.textList[2].c_str(), "three");
    EXPECT_TRUE(back.readMarker);
    EXPECT_TRUE(back.savedDigest.empty());
    // The slot held no digest before: a new one invalidates the state.
    EXPECT_FALSE(back.stateValid);
    EXPECT_TRUE(back.MatchesPassword("lock"));
}

TEST(BParScript, OlderFilesKeepOnlyTheDigestOfTheirPassword)
{
    BParScript script;
    chunk_test::ReadAsChunk(Version80("secret"), script);
    EXPECT_EQ(script.passwordDigest, BParScript::ComputeDigest("secret"));
    EXPECT_STREQ(script.text.c_str(), "on init\nend on");
    EXPECT_TRUE(script.storedFlagC);
    EXPECT_TRUE(script.storedFlagA);
    EXPECT_FALSE(script.storedFlagB);
    EXPECT_STREQ(script.textA.c_str(), "a");
    EXPECT_EQ(script.textList.size(), 2u);
    EXPECT_TRUE(script.readMarker);

    // Written back in the digest form: the clear password is gone.
    const chunk_test::Bytes rewritten = chunk_test::WriteAsChunk(script);
    const std::string asText(rewritten.begin(), rewritten.end());
    // Searches the raw bytes of the whole chunk, so the password would be found in whichever field
    // it had been left.
    EXPECT_EQ(asText.find("secret"), std::string::npos);
    BParScript back;
    chunk_test::ReadAsChunk(rewritten, back);
    EXPECT_TRUE(back.MatchesPassword("secret"));

    // An empty or one-character password is no lock.
    for (const char* password : {"", "x"})
    {
        BParScript open;
        chunk_test::ReadAsChunk(Version80(password), open);
        EXPECT_FALSE(open.IsLocked()) << password;
    }
}

TEST(BParScript, AChangedDigestInvalidatesTheState)
{
    BParScript script;
    script.SetPassword("one");
    script.stateValid = true;
    // The digest read equals the one the block already holds, so the state stays valid. Only the
    // next read, with a different digest, clears it.
    chunk_test::ReadAsChunk(WithDigest(BParScript::ComputeDigest("one")), script);
    EXPECT_TRUE(script.stateValid);

    chunk_test::ReadAsChunk(WithDigest(BParScript::ComputeDigest("two")), script);
    EXPECT_FALSE(script.stateValid);
    EXPECT_TRUE(script.MatchesPassword("two"));

    // An unlocked script keeps its state.
    BParScript unlocked;
    unlocked.stateValid = true;
    chunk_test::ReadAsChunk(WithDigest({}), unlocked);
    EXPECT_TRUE(unlocked.stateValid);
}

TEST(BParScript, BadInputIsRefused)
{
    BParScript script;
    EXPECT_EQ(script.GetChunkId(), 6);
    EXPECT_EQ(script.GetVersion(), 96);
    // Valid as far as the three flags. Each case below adds its own ending: a digest count of
    // 1000, a count of 16 followed by just four bytes, or a list count of 3 with no entries after
    // it.
    const auto body = [](OV::GP::Stream& s) {
        SER::WritePoolString(s, BPoolString("t"));
        s.writeUInt8(0);
        s.writeUInt8(0);
        s.writeUInt8(0);
    };
    // Unknown version, a digest longer than any digest, a digest count past
    // the data, a truncated list.
    const chunk_test::Bytes cases[] = {
        chunk_test::PlainChunk(6, 81, [](OV::GP::Stream&) {}),
        chunk_test::PlainChunk(6, 96, [&](OV::GP::Stream& s) { body(s); s.writeUInt32(1000); }),
        chunk_test::PlainChunk(6, 96, [&](OV::GP::Stream& s) { body(s); s.writeUInt32(16); s.writeUInt32(0); }),
        chunk_test::PlainChunk(6, 96, [&](OV::GP::Stream& s) {
            body(s); s.writeUInt32(0); s.writeInt32(-1); s.writeInt32(-1); s.writeUInt32(3); }),
    };
    for (const chunk_test::Bytes& bytes : cases)
    {
        BParScript target;
        target.text = "kept";
        EXPECT_THROW(chunk_test::ReadAsChunk(bytes, target), SER::BSerError);
        // In the version 96 cases the text "t" is readable and comes before the bad part, yet the
        // old text remains. A read therefore must not change the block until the whole body has
        // been accepted.
        EXPECT_STREQ(target.text.c_str(), "kept");
    }
    BParScript wrongId;
    // The chunk id is 7 where 6 is expected. That is reported with its own exception type, so a
    // caller can tell a foreign chunk from a damaged one.
    EXPECT_THROW(chunk_test::ReadAsChunk(chunk_test::PlainChunk(7, 96, body), wrongId), SER::BWrongChunk);
}

TEST(BParScriptSlots, OnlyTheFirstFiveAreStoredAndAddressed)
{
    BParScriptSlots slots;
    for (int32_t i = 0; i < BParScriptSlots::kCount; ++i)
    {
        ASSERT_NE(slots.Get(i), nullptr);
        // Slots 5 and up exist and can be used through Get, but GetStored gives null for them, so
        // code that saves scripts passes them over.
        EXPECT_EQ(slots.GetStored(i) != nullptr, i < 5) << i;
        EXPECT_EQ(BParScriptSlots::IsStoredSlot(i), i < 5) << i;
    }
    EXPECT_EQ(slots.Get(8), nullptr);
    EXPECT_EQ(slots.GetStored(-1), nullptr);
    EXPECT_EQ(slots.GetStored(3), slots.Get(3));

    slots.Get(4)->text = "on init\nend on";
    slots.Get(4)->SetPassword("pw");
    // Slot 4 is the last stored one and slot 6 is not stored. Filling both shows that Reset clears
    // the whole array and not just the stored part.
    slots.Get(6)->text = "x";
    slots.Reset();
    for (int32_t i = 0; i < BParScriptSlots::kCount; ++i)
    {
        EXPECT_TRUE(slots.Get(i)->text.IsEmpty()) << i;
        EXPECT_FALSE(slots.Get(i)->IsLocked()) << i;
    }
}

} // namespace
