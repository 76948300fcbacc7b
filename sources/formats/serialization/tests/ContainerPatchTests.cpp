/*
 * Writes instrument containers into a temporary folder or a memory stream, then checks that
 * reading returns what was saved and that damaged input is refused. All tests but the header item
 * one start from writeInstrument, which saves a container and returns the contents it put in, so a
 * test can compare them with what a reader reports. Damage is made by taking the finished bytes,
 * cutting or changing them, and reading the result as a new container. The expected bytes come
 * from chunkStream, so they can be rebuilt at will.
 */
#include "formats/serialization/ContainerPatchData.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "formats/files/LibraryFolders.h"
#include "gp/FileStream.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/SoundInfo.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The pattern repeats every 251 bytes, and the XOR with the 4096-byte block number makes blocks
// differ, so swapped or shifted blocks show up in a comparison. Byte 1000 is 247 ^ 0 = 247, and
// byte 5000 is 231 ^ 1 = 230.
Bytes chunkStream(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i % 251) ^ (i / 4096));
    return bytes;
}

// What a test expects to read back. The data is filled by its initializer, 70000 bytes reaching
// into an 18th block of 4096, while the other members stay empty or zero until writeInstrument
// sets them.
struct WrittenInstrument {
    Bytes data = chunkStream(70000);
    OV::SOUND::SoundInfo info;
    OV::SOUND::ControllerAssignmentList pages;
    std::array<uint8_t, 16> identifier{};
};

// An instrument saved the way the savers do: patch item, chunk data written
// through its write stream, header completed into the container.
WrittenInstrument writeInstrument(const std::string& file, uint16_t libraryNumber = 0, uint32_t headerFlags = 0)
{
    WrittenInstrument written;
    // In the form the container gives back: a typed record this library wrote last.
    PatchInfo patch;
    patch.name = "Strings";
    patch.bankPath = {"Tessaro", "Strings"};
    patch.deviceType = 1;
    patch.deviceTypeFlags = 1;
    patch.lastWriterVersion = OV::SOUND::soundLibraryVersion();
    patch.highestWriterVersion = OV::SOUND::soundLibraryVersion();
    written.info.fromPatchInfo(patch);
    written.pages.pages.push_back({"Page 1", {{"Attack", 0.0f, 1.0f, 1, 2}}});
    // Sixteen different bytes, 0xA0 to 0xAF, so that a reordered or partly copied identifier
    // cannot compare equal.
    for (size_t i = 0; i < written.identifier.size(); ++i) written.identifier[i] = uint8_t(0xA0 + i);

    BOVSRepository repository;
    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain));
    // The checks in this helper are EXPECT ones because the ASSERT macros return without a value,
    // which a function returning WrittenInstrument does not allow.
    EXPECT_NE(preset, nullptr);
    EXPECT_NE(preset->GetSoundHeader(), nullptr);
    OV::GP::MemoryStream& out = repository.getPresetChunkData()->getWriteStream(false);
    out.writeBytes(written.data.data(), written.data.size());
    EXPECT_TRUE(repository.getPresetChunkData()->updateLength());
    *repository.GetControllerPages() = written.pages;
    EXPECT_TRUE(repository.SetIdentifier(written.identifier));

    BinPatchHeader header;
    header.InitInstrument();
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, libraryNumber);
    header.SetU32(BinPatchHeader::kOffsetFlags, headerFlags);
    // This has to follow the chunk data: the header carries a CRC that is checked against those
    // bytes on reading, so data written afterwards would no longer match it.
    EXPECT_TRUE(SER::CompleteContainerHeader(nullptr, repository, header, &written.info));
    EXPECT_TRUE(repository.Write(OV::GP::FilePath(file)));
    return written;
}

} // namespace

TEST(ContainerPatchTest, InstrumentWrittenThroughTheContainerReadsBack)
{
    testing_support::TempFolder folder;
    const WrittenInstrument written = writeInstrument(folder.file("strings.qzi"));

    OV::SOUND::SoundInfo info;
    // The constructor does the whole load, so the status is final on the next line. It is handed a
    // pointer to info, which is declared first and therefore outlives the reader.
    SER::Ts43ContainerPatchData reader(nullptr, BPath::FromFileSystemPath(folder.file("strings.qzi")), &info);
    ASSERT_EQ(reader.GetStatus(), SER::kPatchReadable);
    ASSERT_TRUE(reader.IsOpen());
    OV::GP::Stream* stream = reader.GetStream();
    ASSERT_NE(stream, nullptr);
    Bytes read(written.data.size());
    ASSERT_EQ(stream->readBytes(read.data(), read.size()), read.size());
    EXPECT_EQ(read, written.data);
    EXPECT_EQ(info, written.info);
    ASSERT_NE(reader.GetControllerAssignments(), nullptr);
    EXPECT_EQ(*reader.GetControllerAssignments(), written.pages);
    ASSERT_NE(reader.GetIdentifier(), nullptr);
    EXPECT_EQ(0, std::memcmp(reader.GetIdentifier(), written.identifier.data(), 16));
    EXPECT_EQ(reader.GetHeader().GetU32(BinPatchHeader::kOffsetNeededVersion), SER::kPatchRequiredVersion);
    EXPECT_EQ(reader.GetRepository().GetRepositoryType(), BOVSRepository::kTypeFromFile);
}

TEST(ContainerPatchTest, DamagedContainersAreNotOpened)
{
    testing_support::TempFolder folder;
    writeInstrument(folder.file("good.qzi"));
    const std::string bytes = folder.read("good.qzi");

    // Truncated: the container itself cannot be read.
    folder.write("cut.qzi", bytes.substr(0, bytes.size() / 2));
    SER::Ts43ContainerPatchData cut(nullptr, BPath::FromFileSystemPath(folder.file("cut.qzi")), nullptr);
    EXPECT_EQ(cut.GetStatus(), SER::kPatchUnreadable);
    EXPECT_FALSE(cut.IsOpen());

    // One byte of the chunk data changed: the container reads, the header's CRC does not match.
    std::string flipped = bytes;
    const Bytes data = chunkStream(70000);
    // The searched bytes are 247 to 250 followed by 0 to 59. Because the pattern repeats every 251
    // bytes within the first block, the same run already occurs at data offset 247, so the match
    // need not be offset 1000. Either position lies in the chunk data, which is all the test
    // needs.
    const size_t at = flipped.find(std::string(data.begin() + 1000, data.begin() + 1064));
    ASSERT_NE(at, std::string::npos);
    flipped[at] = char(flipped[at] ^ 0x40);
    folder.write("flipped.qzi", flipped);
    SER::Ts43ContainerPatchData damaged(nullptr, BPath::FromFileSystemPath(folder.file("flipped.qzi")), nullptr);
    // The status differs from that of the cut file: here the container parses and only its
    // contents disagree with the header. No stream is handed out in that case.
    EXPECT_EQ(damaged.GetStatus(), SER::kPatchInconsistent);
    EXPECT_EQ(damaged.GetStream(), nullptr);

    SER::Ts43ContainerPatchData missing(nullptr, BPath::FromFileSystemPath(folder.file("none.qzi")), nullptr);
    EXPECT_EQ(missing.GetStatus(), SER::kPatchUnreadable);
}

TEST(ContainerPatchTest, ContainerTestTellsContainersFromPlainPatches)
{
    testing_support::TempFolder folder;
    writeInstrument(folder.file("container.qzi"));
    {
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(folder.file("plain.qzi")), true, true, BFileBase::kAnyType,
                            nullptr, nullptr),
                  0);
        BinPatchHeader header;
        header.InitInstrument();
        const Bytes data = chunkStream(5000);
        ASSERT_TRUE(SER::WritePlainPatch(file, header, data.data(), data.size()));
        // Closed before the loop below opens the same path through another stream, so that the
        // plain patch is complete on disk by then.
        file.Close();
    }
    // Twenty bytes of a real container: its beginning is genuine, but too little follows for it to
    // be recognised.
    folder.write("short.qzi", folder.read("container.qzi").substr(0, 20));

    const struct {
        const char* name;
        bool container;
    } cases[] = {{"container.qzi", true}, {"plain.qzi", false}, {"short.qzi", false}};
    for (const auto& c : cases) {
        OV::GP::FileStream stream;
        ASSERT_TRUE(stream.open(OV::GP::FilePath(folder.file(c.name)), OV::GP::kModeRead)) << c.name;
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
        EXPECT_EQ(OV::SOUND::isItemStream(stream), c.container) << c.name;
        // The test for a container must only peek. A caller goes on to read the same stream from
        // its start, so the position has to be 0 again and a failed short read must leave no error
        // behind, even for the 20-byte file.
        EXPECT_EQ(stream.storage()->tell(), 0) << c.name;
        EXPECT_TRUE(stream.isGood()) << c.name;
    }
}

TEST(ContainerPatchTest, HeaderItemKeepsItsBytesAndRefusesAShortPayload)
{
    BOVSRepository repository;
    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain));
    ASSERT_NE(preset, nullptr);
    for (size_t i = 0; i < BOVSoundHeader::kSize; ++i) preset->GetSoundHeader()->header[i] = uint8_t(i);

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    ASSERT_TRUE(repository.Write(stream));
    // After writing, the position stands at the end of the output, so it serves as the length; the
    // buffer itself may be larger.
    const auto n = size_t(stream.memory().tell());
    Bytes bytes(stream.memory().data(), stream.memory().data() + n);

    BOVSRepository read;
    OV::GP::MemoryStream in;
    in.openConstBuffer(bytes.data(), bytes.size());
    ASSERT_TRUE(read.Read(in));
    ASSERT_NE(read.GetHeaderItem(), nullptr);
    EXPECT_EQ(read.GetHeaderItem()->header, preset->GetSoundHeader()->header);

    // Shrink the header item's frame by one byte: its level no longer fits.
    const std::string text(bytes.begin(), bytes.end());
    const uint32_t domain = kAppItemDomain;
    std::string entry(reinterpret_cast<const char*>(&domain), 4);
    entry += std::string("\x04\0\0\0", 4);
    // An item is found by its domain followed by type 4, as eight bytes. If the first search
    // fails, npos + 1 wraps to 0 and the second search fails as well, so the assertion below still
    // catches it.
    const size_t at = text.find(entry, text.find(entry) + 1); // children block first, then the frame
    ASSERT_NE(at, std::string::npos);
    uint64_t size;
    // The frame's 64-bit size sits directly before the domain. It is copied out and back with
    // memcpy because its offset in the buffer need not be aligned for a uint64_t.
    std::memcpy(&size, bytes.data() + at - 8, 8);
    size -= 1;
    std::memcpy(bytes.data() + at - 8, &size, 8);
    BOVSRepository damaged;
    OV::GP::MemoryStream bad;
    bad.openConstBuffer(bytes.data(), bytes.size());
    EXPECT_FALSE(damaged.Read(bad));
}

TEST(ContainerPatchTest, LibraryIdsComeFromTheContainersHeaderItem)
{
    testing_support::TempFolder folder;
    const BPath path = BPath::FromFileSystemPath(folder.file("lib.qzi"));
    struct Case {
        uint32_t flags;
        uint32_t libraryId;
        uint32_t productCode;
    };
    // Outputs start at 0xAAAA to show which one is left unchanged.
    const Case cases[] = {{0, 0x0123, 0xAAAA}, {0x10, 0xAAAA, 123u << 16}, {0x20, 123, 0xAAAA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The same path is overwritten for each case, so the ids must be read from the file anew;
        // an answer remembered by path would fail the second case.
        writeInstrument(folder.file("lib.qzi"), 123, c.flags);
        uint32_t libraryId = 0xAAAA;
        uint32_t productCode = 0xAAAA;
        GetLibraryIdsOfFile(path, libraryId, productCode);
        EXPECT_EQ(libraryId, c.libraryId);
        EXPECT_EQ(productCode, c.productCode);
    }

    // A header item without a valid header, and a container cut short: nothing is set.
    {
        BOVSRepository repository;
        auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain));
        ASSERT_NE(preset, nullptr);
        preset->GetSoundHeader()->header.fill(0x5A);
        ASSERT_TRUE(repository.Write(OV::GP::FilePath(folder.file("bad.qzi"))));
    }
    writeInstrument(folder.file("whole.qzi"), 123, 0);
    const std::string whole = folder.read("whole.qzi");
    folder.write("cut.qzi", whole.substr(0, whole.size() - 100));
    for (const char* name : {"bad.qzi", "cut.qzi"}) {
        SCOPED_TRACE(name);
        // A failed read must leave both outputs alone, so they start at 7, a value that neither
        // file could supply by being cleared to 0.
        uint32_t libraryId = 7;
        uint32_t productCode = 7;
        GetLibraryIdsOfFile(BPath::FromFileSystemPath(folder.file(name)), libraryId, productCode);
        EXPECT_EQ(libraryId, 7u);
        EXPECT_EQ(productCode, 7u);
    }
}
