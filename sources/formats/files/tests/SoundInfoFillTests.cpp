/*
 * Converts sound information between the in-memory form, the database record and the block stored
 * behind a patch body, and checks what each step keeps, derives or refuses. The library id steers
 * both conversions: it decides how the bank chain starts and which of its entries becomes the
 * record's bank. The block tests write a patch to disk, read its header and body to reach the
 * block, and then read the block into a record. Libraries live in a registry outside the fixture,
 * so it is set up and cleared around each test.
 */
#include "formats/files/SoundInfoFill.h"

#include "FolderTestEnvironment.h"
#include "formats/files/BFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/SoundInfoBlock.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Chain = std::vector<std::string>;

// The registry outlasts a test object, so TearDown clears it to keep one test's libraries out of
// the next. env_ is a member, so its folders exist before SetUp runs and until after TearDown.
class SoundInfoFillTest : public ::testing::Test {
protected:
    void SetUp() override { RefreshLibraryRegistry(true); }
    void TearDown() override { ClearLibraryRegistry(); }

    FolderTestEnvironment env_;
};

TEST_F(SoundInfoFillTest, BankChainNamesTheLibrary)
{
    // The four names test how the product name is recognized: "Tessaro Foo" is shortened to
    // "Tessaro" in the chain, while "TessaroBar", without a space, and the lower-case "tessaro
    // baz" stay whole.
    ASSERT_TRUE(AddUserLibrary(0x0101, "", "Tessaro Foo", env_.Path("foo", true)));
    ASSERT_TRUE(AddUserLibrary(0x0102, "", "TessaroBar", env_.Path("bar", true)));
    ASSERT_TRUE(AddUserLibrary(0x0103, "", "tessaro baz", env_.Path("baz", true)));
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", env_.Path("strings", true)));

    struct Case {
        int32_t id;
        std::string name;
        Chain chain;
    };
    // Id 0 counts as "Tessaro", and 0x0999 is not registered, so it adds no library entry. A patch
    // named like its library is not repeated: 0x0104 with "Strings" gives one entry, not two.
    const Case cases[] = {
        {0, "Pad", {"Tessaro", "Pad"}},
        {0, "", {"Tessaro"}},
        {0x0101, "Pad", {"Tessaro", "Pad"}},
        {0x0101, "Tessaro", {"Tessaro"}},
        {0x0102, "Pad", {"TessaroBar", "Pad"}},
        {0x0103, "Pad", {"tessaro baz", "Pad"}},
        {0x0104, "Strings", {"Strings"}},
        {0x0999, "Pad", {"Pad"}},
        {0x0999, "", {}},
    };
    for (const Case& c : cases) {
        SoundInfoRecord record;
        record.name = c.name;
        record.author = "Ann";
        OV::SOUND::SoundInfo target;
        // A leftover entry shows that the chain is replaced and not extended, even where the
        // expected chain is empty.
        target.bankPath = {"old"};
        EXPECT_EQ(SER::FillSoundInfo(c.id, record, target), 1);
        EXPECT_EQ(target.bankPath, c.chain) << c.id << " " << c.name;
        EXPECT_EQ(target.author, "Ann");
    }
    OV::SOUND::SoundInfo target;
    // With an unknown id and an empty record there is nothing to fill in, and the result is 0. In
    // the table above the author alone is enough for 1.
    EXPECT_EQ(SER::FillSoundInfo(0x0999, SoundInfoRecord(), target), 0);
}

TEST_F(SoundInfoFillTest, DatabaseRecordTakesItsBankFromTheChain)
{
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", env_.Path("strings", true)));
    OV::SOUND::SoundInfo container;
    container.soundName = "Cello";
    container.bankPath = {"Strings", "Cello"};
    container.attributes = {"Warm"};

    SoundInfoRecord record;
    ASSERT_TRUE(SER::FillDatabaseRecord(0x0104, container, record));
    // For the id of a registered library the bank is the chain's first entry; for id 0 it is the
    // second. The same record is used again, so the changed result also shows that old banks are
    // replaced.
    EXPECT_EQ(record.banks, (std::set<std::string>{"Strings"}));
    ASSERT_TRUE(SER::FillDatabaseRecord(0, container, record));
    EXPECT_EQ(record.banks, (std::set<std::string>{"Cello"}));
    // Nothing to name the bank with: the chain's entries stay.
    container.bankPath = {"Only"};
    ASSERT_TRUE(SER::FillDatabaseRecord(0, container, record));
    EXPECT_EQ(record.banks, (std::set<std::string>{"Only"}));
    EXPECT_EQ(record.attributes, (std::set<std::string>{"Warm"}));

    // The round trip of a saved and loaded patch.
    SoundInfoRecord saved;
    saved.name = "Cello";
    saved.comment = "bowed";
    saved.setAttribute("Warm", "3");
    OV::SOUND::SoundInfo written;
    ASSERT_EQ(SER::FillSoundInfo(0x0104, saved, written), 1);
    SoundInfoRecord loaded;
    ASSERT_TRUE(SER::FillDatabaseRecord(0x0104, written, loaded));
    // The bank was not part of the saved record. It comes from the library id on the way: 0x0104
    // puts "Strings" in front of "Cello", and loading takes that first entry, so the expected
    // record needs it before the comparison.
    saved.setBank("Strings");
    EXPECT_EQ(loaded, saved);
}

class SoundInfoBlockTest : public SoundInfoFillTest {
protected:
    BPath pathOf(const char* name) const { return env_.Path(name, false); }

    // The same 3000 bytes on each call, so writePatch and openAtBlock agree on the body without
    // sharing a buffer.
    std::vector<uint8_t> body() const
    {
        std::vector<uint8_t> data(3000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 7);
        return data;
    }

    // A null info writes the patch without a block, which the tests use to find where the block
    // starts. A failed ASSERT leaves this helper but not the calling test.
    void writePatch(const char* name, const OV::SOUND::SoundInfo* info)
    {
        BFile file;
        ASSERT_EQ(file.Open(pathOf(name), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        BinPatchHeader header;
        header.InitInstrument();
        const std::vector<uint8_t> data = body();
        ASSERT_TRUE(SER::WritePlainPatch(file, header, data.data(), data.size(), info));
        file.Close();
    }

    std::vector<uint8_t> bytesOf(const char* name) const
    {
        std::ifstream in(pathOf(name).ToFileSystemPath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    void store(const char* name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(pathOf(name).ToFileSystemPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Opens the patch, reads header and body, and leaves the file at the block.
    void openAtBlock(BFile& file, const char* name)
    {
        ASSERT_EQ(file.Open(pathOf(name), false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        BinPatchHeader header;
        OV::GP::MemoryStream stream;
        ASSERT_EQ(SER::ReadPatchBody(file, header, stream), SER::kPatchReadable);
        EXPECT_EQ(stream.storage()->remaining(), int64_t(body().size()));
    }
};

TEST_F(SoundInfoBlockTest, WrittenPatchCarriesTheSoundInformationBlock)
{
    OV::SOUND::SoundInfo info;
    info.soundName = "Cello";
    info.author = "Ann";
    info.bankPath = {"Tessaro", "Cello"};
    info.attributes = {"Warm", "Bowed Strings"};
    info.attributeUserValues = {{"Warm", "2"}};
    info.deviceType = 1;
    writePatch("with.qzi", &info);

    BFile file;
    openAtBlock(file, "with.qzi");
    SoundInfoRecord record;
    ASSERT_TRUE(SER::ReadSoundInfoBlock(file, record));
    // Either sign of the end is accepted; both mean that the block was read to its last byte.
    EXPECT_TRUE(file.IsEOF() || file.Tell() == file.GetSize());
    EXPECT_EQ(record.name, "Cello");
    EXPECT_EQ(record.author, "Ann");
    EXPECT_EQ(record.banks, (std::set<std::string>{"Cello"})); // coded id 0: the chain's second entry
    // "Instrument" is not among the two attributes set above, yet it belongs to the record that is
    // read back.
    EXPECT_EQ(record.attributes, (std::set<std::string>{"Bowed Strings", "Instrument", "Warm"}));
    EXPECT_EQ(record.userValues.at("Warm"), "2");
    file.Close();

    // The block's header as stored: magic, the bytes 1 1 12 0, the document's length.
    const std::vector<uint8_t> bytes = bytesOf("with.qzi");
    writePatch("without.qzi", nullptr);
    // Header and body are the same in both files, so the size of the one without a block is the
    // offset of the block in the other.
    const size_t plain = bytesOf("without.qzi").size();
    // The iterators and the memcpy below reach 12 bytes past that offset, so the test has to stop
    // here if they are not there.
    ASSERT_GT(bytes.size(), plain + 12);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(plain), bytes.begin() + long(plain) + 8),
              (std::vector<uint8_t>{0xAE, 0xE1, 0x0E, 0xB0, 1, 1, 12, 0}));
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + plain + 8, 4);
    // The length counts the document alone, without the 12 bytes of the block's header.
    EXPECT_EQ(length, bytes.size() - plain - 12);
    const std::string document(bytes.begin() + long(plain) + 12, bytes.end());
    EXPECT_NE(document.find("<soundinfo version=\"400\">"), std::string::npos) << document;

    // Empty sound information writes no block.
    OV::SOUND::SoundInfo empty;
    writePatch("empty.qzi", &empty);
    EXPECT_EQ(bytesOf("empty.qzi").size(), plain);
    BFile plainFile;
    openAtBlock(plainFile, "empty.qzi");
    EXPECT_FALSE(SER::ReadSoundInfoBlock(plainFile, record));
    // The record still held "Cello" from the first read, so this shows that a read without a block
    // resets it.
    EXPECT_EQ(record, SoundInfoRecord());
}

TEST_F(SoundInfoBlockTest, DamagedBlocksAreRefused)
{
    OV::SOUND::SoundInfo info;
    info.soundName = "Cello";
    writePatch("good.qzi", &info);
    writePatch("plain.qzi", nullptr);
    const std::vector<uint8_t> good = bytesOf("good.qzi");
    const size_t at = bytesOf("plain.qzi").size();

    // Applies one change to a fresh copy of the good file, so changes do not add up, and reads it
    // back. The result is the name that was read, or "<refused>".
    auto patched = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        store("bad.qzi", bytes);
        BFile file;
        openAtBlock(file, "bad.qzi");
        SoundInfoRecord record;
        return SER::ReadSoundInfoBlock(file, record) ? record.name : std::string("<refused>");
    };
    // Stored in the other byte order: turned around and read.
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) {
                  // Turns around the three 4-byte fields of the header, at offsets 0, 4 and 8 of
                  // the block; the document behind them stays as it is.
                  for (size_t field = 0; field < 3; ++field) {
                      auto start = b.begin() + long(at + 4 * field);
                      std::reverse(start, start + 4);
                  }
              }),
              "Cello");
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) { b[at] ^= 1; }), "<refused>");
    // Ends the file inside the header's second field, so the length cannot be read.
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) { b.resize(at + 7); }), "<refused>");
    // The header is whole, but the document is three bytes shorter than its length says.
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }), "<refused>");
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) {
                  const uint32_t huge = SER::SoundInfoBlockHeader::kMaxSize;
                  std::memcpy(b.data() + at + 8, &huge, 4);
              }),
              "<refused>");
    // Magic and length still fit here, so the refusal has to come from reading the document, whose
    // closing part is broken by a stray bracket.
    EXPECT_EQ(patched([&](std::vector<uint8_t>& b) { b[b.size() - 5] = '<'; }), "<refused>");
}

} // namespace
