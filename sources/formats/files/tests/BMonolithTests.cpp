#include "formats/files/BFile.h"
#include "formats/files/BFolderIterator.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/FolderOperations.h"
#include "formats/files/MonolithIndex.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace BMonolith;

namespace {

BPath plainPath(const std::string& text)
{
    BPath path;
    path.SetFromString(text);
    return path;
}

// "a/b/c.wav" as an inner path: folders, then a file name.
BPath innerPath(const std::string& text)
{
    BPath path;
    size_t start = 0;
    while (true) {
        const size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            path.AddElement(text.substr(start), kPathFile);
            return path;
        }
        path.AddElement(text.substr(start, slash - start), kPathFolder);
        start = slash + 1;
    }
}

std::string readItem(BFileBase& file, uint32_t dataOffset, uint32_t size)
{
    std::string bytes(size, '\0');
    if (file.Seek(dataOffset, kFileSeekBegin) != kFileOK || file.Read(bytes.data(), size) != size)
        return "<unreadable>";
    return bytes;
}

// Little- or big-endian bytes of a hand-made container.
struct ContainerBytes {
    bool big = false;
    std::string data;
    void u8(uint8_t v) { data.push_back(static_cast<char>(v)); }
    void u16(uint16_t v)
    {
        big ? (u8(v >> 8), u8(v & 0xFF)) : (u8(v & 0xFF), u8(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
    }
    void directory(uint16_t version, uint32_t count, uint32_t flags = 0)
    {
        u32(kDirectoryMagic);
        u16(version);
        u32(7);
        u32(kCoding);
        u32(count);
        u32(flags);
    }
    void entry(uint16_t kind, uint32_t offset, const std::string& asciiName)
    {
        u16(static_cast<uint16_t>(8 + 2 * (asciiName.size() + 1)));
        u32(kind == kKindSample ? offset ^ kSampleOffsetXor : offset);
        u16(kind);
        for (char c : asciiName)
            u16(static_cast<uint8_t>(c));
        u16(0);
    }
    void sampleHeader(uint32_t dataSize)
    {
        u32(kSampleItemMagic);
        u16(kFormatVersion);
        u32(7);
        u32(kCoding);
        u8(kRecordWav);
        u32(0);
        u32(dataSize);
        u32(0);
        u32(0);
    }
};

class MonolithTest : public ::testing::Test {
protected:
    void SetUp() override { MonolithIndex::Clear(); }
    void TearDown() override { MonolithIndex::Clear(); }

    std::string source(const std::string& name, const std::string& bytes)
    {
        temp.write(name, bytes);
        return temp.file(name);
    }

    // Samples/{A.wav, B.aif, Sub/C.qcw}, Empty-named items refused, Piano.qzi, notes.txt.
    BMonolithWriter::Result writeLibrary(const std::string& target)
    {
        BMonolithWriter writer;
        writer.SetCollection(42);
        writer.SetDirectoryFlags(0);
        auto* samples = writer.Root().AddFolder("Samples");
        EXPECT_NE(samples, nullptr);
        EXPECT_NE(samples->AddItem(kKindSample, "A.wav", source("a", std::string(100, 'a')), kRecordWav), nullptr);
        EXPECT_NE(samples->AddItem(kKindSample, "B.aif", source("b", std::string(3, 'b')), kRecordAiff), nullptr);
        auto* sub = samples->AddFolder("Sub");
        EXPECT_NE(sub->AddItem(kKindSample, "C.qcw", source("c", "ccccc"), kRecordQcw), nullptr);
        EXPECT_NE(writer.Root().AddItem(kKindPatch, "Piano.qzi", source("p", "instrument")), nullptr);
        EXPECT_NE(writer.Root().AddItem(kKindOther, "notes.txt", source("n", "hello")), nullptr);
        return writer.Write(target, nullptr, 0);
    }

    testing_support::TempFolder temp;
};

TEST_F(MonolithTest, WrittenContainerReadsBack)
{
    const std::string target = temp.file("lib.qzx");
    ASSERT_EQ(writeLibrary(target), BMonolithWriter::kOk);

    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    struct Case {
        const char* inner;
        uint16_t kind;
        std::string bytes;
        uint8_t record;
    };
    const Case cases[] = {
        {"Samples/A.wav", kKindSample, std::string(100, 'a'), kRecordWav},
        {"SAMPLES/b.AIF", kKindSample, "bbb", kRecordAiff},
        {"samples/sub/c.qcw", kKindSample, "ccccc", kRecordQcw},
        {"Piano.qzi", kKindPatch, "instrument", 0},
        {"notes.txt", kKindOther, "hello", 0},
    };
    // The scanning reader, and the index reader that container files get.
    for (bool indexed : {false, true}) {
        std::unique_ptr<MonolithBase> reader = indexed ? CreateMonolith() : std::make_unique<MonolithBase>();
        reader->SetContainerPath(plainPath(target));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.inner) + (indexed ? " indexed" : " scanned"));
            uint32_t offset = 0;
            if (c.kind == kKindSample) {
                ASSERT_TRUE(reader->ReadHeader(file, innerPath(c.inner), offset));
                EXPECT_EQ(reader->GetHeader().format, c.record);
                EXPECT_EQ(reader->GetHeader().collection, 42u);
                EXPECT_EQ(readItem(file, offset, reader->GetHeader().dataSize), c.bytes);
            } else if (c.kind == kKindPatch) {
                ASSERT_TRUE(reader->ReadHeader27(file, innerPath(c.inner), offset));
                EXPECT_EQ(readItem(file, offset, reader->GetHeader27().dataSize), c.bytes);
            } else {
                ASSERT_TRUE(reader->ReadHeader22(file, innerPath(c.inner), offset));
                EXPECT_EQ(readItem(file, offset, reader->GetHeader22().dataSize), c.bytes);
            }
        }
        uint32_t offset = 0;
        EXPECT_FALSE(reader->Locate(file, innerPath("Samples/missing.wav"), offset));
        // An item is no folder to descend into.
        offset = 0;
        EXPECT_FALSE(reader->Locate(file, innerPath("Piano.qzi/A.wav"), offset));
        offset = 0;
        EXPECT_FALSE(reader->CanLocate(file, BPath(), offset));
    }
    EXPECT_TRUE(MonolithIndex::HasFile(plainPath(target)));

    // The instrument is found by kind.
    std::string name;
    uint32_t offset = 0;
    ASSERT_TRUE(FindFirstItemOfKind(file, kKindPatch, name, offset));
    EXPECT_EQ(name, "Piano.qzi");

    // The directory listings, scanned and from the index, agree.
    std::vector<DirectoryEntry> scanned;
    uint32_t at = 0;
    MonolithBase scanner;
    ASSERT_TRUE(ListMonolithDirectory(scanner, file, innerPath("Samples"), scanned, at, true, nullptr));
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[0].name, "Sub");
    EXPECT_EQ(scanned[0].kind, kKindFolder);
    EXPECT_EQ(scanned[1].name, "A.wav");
    EXPECT_EQ(scanned[1].size, 100u);
    EXPECT_EQ(scanned[2].size, 3u);

    Monolith indexed;
    indexed.SetContainerPath(plainPath(target));
    std::vector<DirectoryEntry> listed;
    uint32_t listedAt = 0;
    ASSERT_TRUE(indexed.ListDirectory(file, innerPath("samples"), listed, listedAt));
    EXPECT_EQ(listedAt, at);
    ASSERT_EQ(listed.size(), scanned.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, scanned[i].name);
        EXPECT_EQ(listed[i].kind, scanned[i].kind);
        EXPECT_EQ(listed[i].offset, scanned[i].offset);
        EXPECT_EQ(listed[i].size, scanned[i].size);
    }
}

// A sample added without a record type takes its extension's (case aside);
// one given is kept whatever the name says.
TEST_F(MonolithTest, SampleRecordTypesComeFromTheExtensionWhenNoneIsGiven)
{
    struct Case {
        const char* name;
        uint8_t given;
        uint8_t read;
    };
    const Case cases[] = {
        {"d.wav", kRecordOther, kRecordWav},   {"e.AIFF", kRecordOther, kRecordAiff},
        {"f.Aif", kRecordOther, kRecordAiff},  {"g.qcw", kRecordOther, kRecordQcw},
        {"h.flac", kRecordOther, kRecordOther}, {"noextension", kRecordOther, kRecordOther},
        {"i.qcw", kRecordWav, kRecordWav},     {"j.wav", kRecordQcw, kRecordQcw},
    };
    BMonolithWriter writer;
    for (const Case& c : cases)
        ASSERT_NE(writer.Root().AddItem(kKindSample, c.name, source(c.name, "sss"), c.given), nullptr) << c.name;
    const std::string target = temp.file("records.qzx");
    ASSERT_EQ(writer.Write(target, nullptr, 0), BMonolithWriter::kOk);

    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    MonolithBase reader;
    for (const Case& c : cases) {
        uint32_t offset = 0;
        ASSERT_TRUE(reader.ReadHeader(file, innerPath(c.name), offset)) << c.name;
        EXPECT_EQ(reader.GetHeader().format, c.read) << c.name;
        EXPECT_EQ(readItem(file, offset, reader.GetHeader().dataSize), "sss") << c.name;
    }
}

TEST_F(MonolithTest, LayoutMatchesTheFormat)
{
    BMonolithWriter writer;
    auto* a = writer.Root().AddFolder("A");
    a->AddItem(kKindSample, "s.wav", source("s", std::string(100, 's')));
    writer.Root().AddItem(kKindOther, "x.txt", source("x", std::string(50, 'x')));
    EXPECT_EQ(writer.Root().GetDirectorySize(), 54u);
    ASSERT_EQ(writer.Write(temp.file("m.qzs"), nullptr, 0), BMonolithWriter::kOk);
    EXPECT_EQ(a->directoryOffset, 54u);
    EXPECT_EQ(a->items.front().headerOffset, 96u);
    EXPECT_EQ(writer.Root().items.front().headerOffset, 227u);
    EXPECT_EQ(temp.read("m.qzs").size(), 299u);

    BMonolithFolder sizes;
    sizes.AddFolder("a");
    sizes.AddItem(kKindOther, "bb", "unused");
    sizes.AddItem(kKindOther, "ccc", "unused");
    EXPECT_EQ(sizes.GetDirectorySize(), 64u);
}

TEST_F(MonolithTest, MonolithBehindAPatchHeader)
{
    const std::string header(170, 'H');
    BMonolithWriter writer;
    writer.Root().AddItem(kKindSample, "s.wav", source("s", "data"));
    const std::string target = temp.file("inst.qzi");
    ASSERT_EQ(writer.Write(target, header.data(), 170), BMonolithWriter::kOk);
    EXPECT_EQ(temp.read("inst.qzi").substr(0, 170), header);

    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    MonolithBase reader;
    uint32_t offset = 170;
    ASSERT_TRUE(reader.ReadHeader(file, innerPath("S.WAV"), offset));
    EXPECT_EQ(readItem(file, offset, reader.GetHeader().dataSize), "data");
    offset = 0;
    EXPECT_FALSE(reader.Locate(file, innerPath("s.wav"), offset));
}

TEST_F(MonolithTest, BothByteOrdersAndVersions)
{
    // root: one sample entry, then its header and 4 data bytes.
    auto build = [](bool big, uint16_t version) {
        ContainerBytes b;
        b.big = big;
        b.directory(version, 1);
        const uint32_t at = 22 + 8 + 2 * 6;
        b.entry(kKindSample, at, "s.wav");
        b.sampleHeader(4);
        b.data += "DATA";
        return b.data;
    };
    for (bool big : {false, true}) {
        for (uint16_t version : {uint16_t(257), uint16_t(273), uint16_t(274)}) {
            SCOPED_TRACE(std::to_string(big) + " " + std::to_string(version));
            temp.write("x.bin", build(big, version));
            BFile file;
            ASSERT_EQ(file.Open(plainPath(temp.file("x.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr),
                      kFileOK);
            MonolithBase reader;
            uint32_t offset = 0;
            const bool ok = reader.ReadHeader(file, innerPath("s.wav"), offset);
            EXPECT_EQ(ok, version <= kFormatVersion);
            if (ok) {
                EXPECT_EQ(readItem(file, offset, reader.GetHeader().dataSize), "DATA");
            }
        }
    }

    // The fixed form: 135-byte entries with ANSI names.
    ContainerBytes fixed;
    fixed.directory(kFixedEntryVersion, 2);
    auto fixedEntry = [&fixed](const std::string& name, uint16_t kind, uint32_t offset) {
        std::string raw(kFixedEntryNameSize, '\0');
        raw.replace(0, name.size(), name);
        fixed.data += raw;
        fixed.u32(kind == kKindSample ? offset ^ kSampleOffsetXor : offset);
        fixed.u16(kind);
    };
    fixedEntry("a\xE9.txt", kKindOther, 1000);
    fixedEntry("s.wav", kKindSample, 2000);
    temp.write("fixed.bin", fixed.data);
    BFile file;
    ASSERT_EQ(file.Open(plainPath(temp.file("fixed.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    MonolithBase reader;
    std::vector<DirectoryEntry> entries;
    uint32_t offset = 0;
    ASSERT_TRUE(ListMonolithDirectory(reader, file, BPath(), entries, offset, true, nullptr));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a\u00E9.txt");
    EXPECT_EQ(entries[1].offset, 2000u);
    offset = 0;
    ASSERT_TRUE(reader.Locate(file, innerPath("A\u00C9.TXT"), offset));
    EXPECT_EQ(offset, 1000u);
    // A fixed directory cut short is refused.
    temp.write("fixed.bin", fixed.data.substr(0, 22 + 200));
    BFile cut;
    ASSERT_EQ(cut.Open(plainPath(temp.file("fixed.bin")), false, false, BFileBase::kAnyType, nullptr, nullptr),
              kFileOK);
    offset = 0;
    EXPECT_FALSE(ListMonolithDirectory(reader, cut, BPath(), entries, offset, false, nullptr));
}

TEST_F(MonolithTest, LockedDirectoriesAndFlags)
{
    BMonolithWriter writer;
    writer.SetDirectoryFlags(1);
    writer.Root().AddItem(kKindOther, "x", source("x", "1"));
    const std::string target = temp.file("locked.qzr");
    ASSERT_EQ(writer.Write(target, nullptr, 0), BMonolithWriter::kOk);
    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    MonolithBase reader;
    std::vector<DirectoryEntry> entries;
    uint32_t offset = 0;
    uint32_t flags = 0;
    EXPECT_FALSE(ListMonolithDirectory(reader, file, BPath(), entries, offset, true, &flags));
    EXPECT_EQ(flags, 1u);
    EXPECT_TRUE(ListMonolithDirectory(reader, file, BPath(), entries, offset, false, nullptr));
    EXPECT_EQ(entries.size(), 1u);
}

// Listing and path operations as the folder table has them: a locked
// container lists nothing when locks are respected and its entries when not;
// a folder exists with and without its trailing separator; an item is found
// behind a 222-byte patch header; deleting a read-only or a missing file
// answers 0.
TEST_F(MonolithTest, LocksExistenceAndDeletionByTheFolderTable)
{
    BMonolithWriter locked;
    locked.SetDirectoryFlags(1);
    locked.Root().AddItem(kKindOther, "x", source("x", "1"));
    ASSERT_EQ(locked.Write(temp.file("locked.qzr"), nullptr, 0), BMonolithWriter::kOk);
    BPath lockedFolder;
    ASSERT_TRUE(lockedFolder.MakeMonolithPath(plainPath(temp.file("locked.qzr")), BPath()));
    for (const bool respect : {true, false}) {
        BFolderIterator iterator;
        std::vector<std::string> names;
        if (iterator.Start(lockedFolder, false, false, false, respect) == BFolderIterator::kOk)
            while (iterator.Next() == BFolderIterator::kOk)
                names.push_back(iterator.GetName());
        EXPECT_EQ(names, respect ? std::vector<std::string>{} : std::vector<std::string>{"x"}) << respect;
    }

    std::filesystem::create_directories(temp.file("Folder"));
    EXPECT_TRUE(BPath::FromFileSystemPath(temp.file("Folder"), true).Exists());
    EXPECT_TRUE(plainPath(temp.file("Folder") + "/").Exists());
    EXPECT_TRUE(plainPath(temp.file("Folder")).Exists());
    EXPECT_FALSE(plainPath(temp.file("Missing") + "/").Exists());

    BinPatchHeader header;
    header.InitInstrument();
    header.SetU32(BinPatchHeader::kOffsetMonolithMark, 1);
    ASSERT_TRUE(PatchHeaderWriteDigest(header.Data()));
    BMonolithWriter instrument;
    instrument.Root().AddItem(kKindSample, "s.wav", source("s", "data"));
    ASSERT_EQ(instrument.Write(temp.file("inst.qzi"), header.Data(), BinPatchHeader::kSize), BMonolithWriter::kOk);
    for (const auto& [inner, found] : {std::pair{"s.wav", true}, std::pair{"t.wav", false}}) {
        BPath item;
        ASSERT_TRUE(item.MakeMonolithPath(plainPath(temp.file("inst.qzi")), innerPath(inner)));
        EXPECT_EQ(item.Exists(), found) << inner;
    }

    temp.write("readonly.txt", "x");
    ASSERT_EQ(chmod(temp.file("readonly.txt").c_str(), 0444), 0);
    EXPECT_EQ(plainPath(temp.file("readonly.txt")).DeleteFile(), 0);
    EXPECT_FALSE(std::filesystem::exists(temp.file("readonly.txt")));
    EXPECT_EQ(plainPath(temp.file("readonly.txt")).DeleteFile(), 0);
}

TEST_F(MonolithTest, WriterRefusesUnsafeNamesAndReportsFailures)
{
    BMonolithFolder folder;
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "a\\b", "C:", "c:x", "tab\tname"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(folder.AddFolder(bad), nullptr);
        EXPECT_EQ(folder.AddItem(kKindOther, bad, "x"), nullptr);
    }
    EXPECT_NE(folder.AddFolder("...hidden"), nullptr);
    EXPECT_NE(folder.AddItem(kKindOther, "caf\xE9 \xFF\xFE.wav", "x"), nullptr); // kept byte for byte
    EXPECT_NE(folder.AddItem(kKindOther, "Grand Piano \u00E9.qzi", "x"), nullptr);
    EXPECT_EQ(folder.AddItem(kKindOther, "GRAND PIANO \u00C9.QZI", "x"), nullptr); // readers could not tell them apart
    EXPECT_EQ(folder.AddItem(kKindFolder, "kind", "x"), nullptr);

    const std::string existing = "previous contents";
    temp.write("out.qzx", existing);
    {
        BMonolithWriter writer;
        writer.Root().AddItem(kKindOther, "gone", temp.file("no-such-file"));
        EXPECT_EQ(writer.Write(temp.file("out.qzx"), nullptr, 0), BMonolithWriter::kSourceFailed);
    }
    {
        BMonolithWriter writer;
        writer.Root().AddFolder("empty");
        EXPECT_EQ(writer.Write(temp.file("out.qzx"), nullptr, 0), BMonolithWriter::kEmptyFolder);
    }
    {
        BMonolithWriter writer;
        writer.Root().AddItem(kKindOther, "x", source("x", "1"));
        EXPECT_EQ(writer.Write(temp.path() / "no-folder" / "out.qzx", nullptr, 0),
                  BMonolithWriter::kCannotOpenTarget);
    }
    {
        BMonolithWriter writer;
        BMonolithFolder* folder = &writer.Root();
        for (uint32_t i = 0; i <= kMaxFolderDepth + 1; ++i)
            folder = folder->AddFolder("d");
        folder->AddItem(kKindOther, "x", source("x", "1"));
        EXPECT_EQ(writer.Write(temp.file("out.qzx"), nullptr, 0), BMonolithWriter::kTooLarge);
    }
    // Nothing half-written replaced the old file, and no temporary is left.
    EXPECT_EQ(temp.read("out.qzx"), existing);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path()))
        ++files;
    EXPECT_EQ(files, 2u); // out.qzx and the source x
}

TEST_F(MonolithTest, DamagedDirectoriesAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        ContainerBytes b;
        b.directory(kFormatVersion, 0x0FFFFFFF); // a count the file cannot hold
        b.entry(kKindOther, 0, "x");
        cases.push_back({"huge count", b.data});
    }
    {
        ContainerBytes b;
        b.directory(kFormatVersion, 1);
        b.u16(6); // size below the entry's fixed part
        b.u32(0);
        b.u16(kKindOther);
        b.data += std::string(16, '\0');
        cases.push_back({"size below 8", b.data});
    }
    {
        ContainerBytes b;
        b.directory(kFormatVersion, 1);
        b.u16(8 + 4); // name without its zero unit
        b.u32(0);
        b.u16(kKindOther);
        b.u16('x');
        b.u16('y');
        cases.push_back({"unterminated name", b.data});
    }
    {
        ContainerBytes b;
        b.directory(kFormatVersion, 0);
        cases.push_back({"no entries", b.data});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp.write("bad.qzx", c.bytes);
        MonolithIndex::Clear();
        BFile file;
        ASSERT_EQ(file.Open(plainPath(temp.file("bad.qzx")), false, false, BFileBase::kAnyType, nullptr, nullptr),
                  kFileOK);
        for (bool indexed : {false, true}) {
            std::unique_ptr<MonolithBase> reader = indexed ? CreateMonolith() : std::make_unique<MonolithBase>();
            reader->SetContainerPath(plainPath(temp.file("bad.qzx")));
            uint32_t offset = 0;
            EXPECT_FALSE(reader->Locate(file, innerPath("x"), offset));
            std::vector<DirectoryEntry> entries;
            EXPECT_FALSE(ListMonolithDirectory(*reader, file, BPath(), entries, offset, false, nullptr));
            EXPECT_TRUE(entries.empty());
        }
        EXPECT_FALSE(MonolithIndex::HasFile(plainPath(temp.file("bad.qzx"))));
    }
}

TEST_F(MonolithTest, FolderCyclesEndQuickly)
{
    // The root holds 50 folders named "d", all pointing back at the root, and one
    // named "e" pointing at itself: a deep path must not explode into 50^depth
    // searches, and the index must not recurse for ever.
    ContainerBytes b;
    b.directory(kFormatVersion, 51);
    for (int i = 0; i < 50; ++i)
        b.entry(kKindFolder, 0, "d");
    b.entry(kKindFolder, 0, "e");
    const std::string target = temp.file("cycle.qzx");
    temp.write("cycle.qzx", b.data);
    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "d/";
    MonolithBase scanner;
    uint32_t offset = 0;
    EXPECT_FALSE(scanner.Locate(file, innerPath(deep + "missing"), offset));
    offset = 0;
    EXPECT_TRUE(scanner.Locate(file, innerPath("d/d/e"), offset)); // a legal answer, reached once

    auto tree = MonolithIndex::ScanTree(file, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->children.size(), 51u);
    for (const auto& child : tree->children)
        EXPECT_TRUE(child->children.empty());
}

TEST_F(MonolithTest, TruncatedAndBitFlippedContainers)
{
    const std::string target = temp.file("lib.qzx");
    ASSERT_EQ(writeLibrary(target), BMonolithWriter::kOk);
    const std::string original = temp.read("lib.qzx");
    const std::vector<std::string> inners = {"Samples/A.wav", "samples/sub/c.qcw", "Piano.qzi", "notes.txt"};

    // Every reader operation on the damaged bytes; the answers may be anything, but
    // the bytes of anything read must lie inside the file.
    auto exercise = [&](const std::string& bytes) {
        temp.write("damaged.qzx", bytes);
        MonolithIndex::Clear();
        BFile file;
        ASSERT_EQ(file.Open(plainPath(temp.file("damaged.qzx")), false, false, BFileBase::kAnyType, nullptr, nullptr),
                  kFileOK);
        for (bool indexed : {false, true}) {
            std::unique_ptr<MonolithBase> reader = indexed ? CreateMonolith() : std::make_unique<MonolithBase>();
            reader->SetContainerPath(plainPath(temp.file("damaged.qzx")));
            for (const auto& inner : inners) {
                uint32_t offset = 0;
                if (reader->ReadHeader(file, innerPath(inner), offset)) {
                    EXPECT_LE(offset, bytes.size());
                }
                offset = 0;
                reader->ReadHeader27(file, innerPath(inner), offset);
                offset = 0;
                reader->ReadHeader22(file, innerPath(inner), offset);
            }
            std::vector<DirectoryEntry> entries;
            uint32_t offset = 0;
            ListMonolithDirectory(*reader, file, innerPath("Samples"), entries, offset, false, nullptr);
            EXPECT_LE(entries.size(), bytes.size() / 10);
        }
        std::string name;
        uint32_t offset = 0;
        FindFirstItemOfKind(file, kKindPatch, name, offset);
    };

    for (size_t length = 0; length < original.size(); length += 3) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        exercise(original.substr(0, length));
        if (HasFatalFailure())
            return;
    }
    // The directories and headers lie in the first bytes; flip there mostly.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> position(0, 260);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = original;
        for (int flips = 0; flips < 1 + round % 3; ++flips)
            bytes[position(random) % bytes.size()] ^= static_cast<char>(1 << bit(random));
        SCOPED_TRACE("round " + std::to_string(round));
        exercise(bytes);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(MonolithTest, IndexLookupsFromManyThreads)
{
    BMonolithWriter writer;
    auto* folder = writer.Root().AddFolder("Kit");
    for (int i = 0; i < 40; ++i)
        folder->AddItem(kKindSample, "Hit" + std::to_string(i) + ".wav", source("s", "x"));
    const std::string target = temp.file("kit.qzs");
    ASSERT_EQ(writer.Write(target, nullptr, 0), BMonolithWriter::kOk);
    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    MonolithIndex::Build(file, plainPath(target));

    // The name tables are built by the first look-up, whichever thread makes it.
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::shared_lock lock(MonolithIndex::Lock());
            const MonolithIndexNode* root = MonolithIndex::FindFolder(plainPath(target), 0);
            if (root == nullptr)
                return;
            for (int i = 0; i < 40; ++i) {
                const std::string name = (t % 2 ? "KIT/HIT" : "Kit/Hit") + std::to_string(i) + ".wav";
                if (const auto* node = root->Find(innerPath(name)); node != nullptr && node->kind == kKindSample)
                    ++found;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 8 * 40);

    std::shared_lock lock(MonolithIndex::Lock());
    const MonolithIndexNode* kit = MonolithIndex::FindFolder(plainPath(target), folder->directoryOffset);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->name, "Kit");
    EXPECT_EQ(kit->Find(innerPath("hit0.WAV"))->offset, folder->items.front().headerOffset);
    EXPECT_EQ(kit->Find(BPath()), kit);
    EXPECT_EQ(MonolithIndex::FindFolder(plainPath(target), 12345), nullptr);
}

TEST_F(MonolithTest, IndexFollowsARewrittenContainer)
{
    // Kick first, then the other way round: an index of the first file points
    // the second file's Kick at Snare's header.
    const auto writeKit = [&](const std::string& target, bool kickFirst, const std::string& kick) {
        BMonolithWriter writer;
        auto* kit = writer.Root().AddFolder("Kit");
        const std::string kickSource = source("kick-" + kick, kick);
        const std::string snareSource = source("snare", "SNARE");
        if (kickFirst)
            kit->AddItem(kKindSample, "Kick.wav", kickSource);
        kit->AddItem(kKindSample, "Snare.wav", snareSource);
        if (!kickFirst)
            kit->AddItem(kKindSample, "Kick.wav", kickSource);
        return writer.Write(target, nullptr, 0);
    };
    const std::string target = temp.file("kit.qzs");
    const auto readKick = [&] {
        BFile file;
        if (file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
            return std::string("<unopened>");
        Monolith reader;
        reader.SetContainerPath(plainPath(target));
        uint32_t offset = 0;
        if (!reader.ReadHeader(file, innerPath("Kit/Kick.wav"), offset))
            return std::string("<missing>");
        return readItem(file, offset, reader.GetHeader().dataSize);
    };
    const std::string other = temp.file("other.qzs");
    struct Case {
        const char* how;
        std::function<void()> rewrite;
    };
    const Case cases[] = {
        {"the writer over the file", [&] { ASSERT_EQ(writeKit(target, false, "kick2"), BMonolithWriter::kOk); }},
        {"another file renamed over it",
         [&] {
             ASSERT_EQ(writeKit(other, false, "kick2"), BMonolithWriter::kOk);
             std::filesystem::rename(other, target);
         }},
        {"rewritten in place",
         [&] {
             ASSERT_EQ(writeKit(other, false, "kick2"), BMonolithWriter::kOk);
             std::filesystem::copy_file(other, target, std::filesystem::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(writeKit(target, true, "kick1"), BMonolithWriter::kOk);
        EXPECT_EQ(readKick(), "kick1");
        c.rewrite();
        EXPECT_EQ(readKick(), "kick2");
    }
}

TEST_F(MonolithTest, ListingInsideAMonolith)
{
    const std::string target = temp.file("lib.qzx");
    ASSERT_EQ(writeLibrary(target), BMonolithWriter::kOk);
    BFile file;
    ASSERT_EQ(file.Open(plainPath(target), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);

    // From the index and scanning the file, the same listing.
    for (bool bypass : {false, true}) {
        SCOPED_TRACE(bypass ? "scanned" : "indexed");
        Monolith reader;
        reader.SetContainerPath(plainPath(target));
        reader.SetBypassIndex(bypass);
        MonolithListing listing;
        ASSERT_TRUE(reader.ListFolder(file, innerPath("samples"), listing, 0));
        EXPECT_EQ(listing.index, 0);
        EXPECT_EQ(listing.count, 0);
        ASSERT_EQ(listing.total, 3);
        ASSERT_EQ(listing.entries.size(), 3u);
        EXPECT_EQ(listing.entries[0].name, "Sub");
        EXPECT_EQ(listing.entries[0].kind, kKindFolder);
        EXPECT_EQ(listing.entries[1].name, "A.wav");
        EXPECT_EQ(listing.entries[1].size, 100u);
        EXPECT_EQ(listing.entries[2].name, "B.aif");
        ClearMonolithListing(listing);
        EXPECT_TRUE(listing.entries.empty());
        EXPECT_EQ(listing.index, -1);
        EXPECT_EQ(listing.total, 0);

        // The root, then folders and items that cannot be listed.
        ASSERT_TRUE(reader.ListFolder(file, BPath(), listing, 0));
        EXPECT_EQ(listing.total, 3);
        for (const char* inner : {"Missing", "Piano.qzi", "Samples/A.wav"}) {
            SCOPED_TRACE(inner);
            EXPECT_FALSE(reader.ListFolder(file, innerPath(inner), listing, 0));
            EXPECT_TRUE(listing.entries.empty());
            EXPECT_EQ(listing.index, -1);
        }
    }
}

TEST_F(MonolithTest, FolderIteratorListsInsideAMonolith)
{
    const std::string target = temp.file("lib.qzx");
    ASSERT_EQ(writeLibrary(target), BMonolithWriter::kOk);
    const auto inside = [&](const std::string& inner) {
        BPath innerFolder;
        if (!inner.empty())
            innerFolder.AddElement(inner, kPathFolder);
        BPath path;
        EXPECT_TRUE(path.MakeMonolithPath(plainPath(target), innerFolder));
        return path;
    };
    struct Case {
        std::string folder;
        bool foldersOnly;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", false, {"Samples", "Piano.qzi", "notes.txt"}},
        {"Samples", false, {"Sub", "A.wav", "B.aif"}},
        {"Samples", true, {"Sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + (c.foldersOnly ? " folders" : ""));
        BFolderIterator iterator;
        ASSERT_EQ(iterator.Start(inside(c.folder), c.foldersOnly), BFolderIterator::kOk);
        std::vector<std::string> names;
        while (iterator.Next() == BFolderIterator::kOk) {
            names.push_back(iterator.GetName());
            EXPECT_EQ(iterator.IsFolder(), names.back() == "Samples" || names.back() == "Sub");
            EXPECT_EQ(iterator.GetDateText(), "???");
            uint32_t high = 1;
            uint32_t low = 1;
            iterator.GetLastWriteTime(high, low);
            EXPECT_EQ(high | low, 0u);
            if (names.back() == "A.wav") {
                EXPECT_EQ(iterator.GetFileSizeLow(), 100u);
                // The entry's path opens as the item.
                BFile item;
                uint64_t size = 0;
                ASSERT_EQ(item.Open(iterator.GetCurrentPath(), false, false, BFileBase::kAnyType, &size, nullptr),
                          kFileOK);
                EXPECT_EQ(size, 100u);
            }
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(iterator.Next(), BFolderIterator::kNoMore);
    }

    BFolderIterator iterator;
    EXPECT_EQ(iterator.Start(inside("Missing")), BFolderIterator::kCannotList);
    EXPECT_FALSE(iterator.IsSearching());

    // Listable now, but its items are not files to delete: nothing is touched.
    const std::string before = temp.read("lib.qzx");
    EXPECT_EQ(DeleteFolderContents(inside("Samples"), true), 4);
    EXPECT_EQ(DeleteFolderContents(inside(""), false), 4);
    EXPECT_TRUE(temp.read("lib.qzx") == before);
}

TEST_F(MonolithTest, ContainerRegistry)
{
    ClearContainerPaths();
    uint64_t time = 0;
    RegisterContainerPath(plainPath("/lib/a.qzx"), 77);
    RegisterContainerPath(plainPath("/lib/b.qzx"), kInvalidContainerTime);
    EXPECT_TRUE(FindKnownContainerFileTime(plainPath("/lib/a.qzx"), time));
    EXPECT_EQ(time, 77u);
    EXPECT_FALSE(FindKnownContainerFileTime(plainPath("/lib/b.qzx"), time));
    ClearContainerPaths();
    EXPECT_FALSE(FindKnownContainerFileTime(plainPath("/lib/a.qzx"), time));
}

} // namespace
