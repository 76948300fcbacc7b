// An item opened inside a monolith is a file of its own size: reads, the end
// and the size stop where the item stops, before its neighbour's bytes.
#include "formats/files/BFile.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

TEST(BFileItemTest, AMonolithItemEndsWhereItsOwnBytesEnd)
{
    // The index is reached without an object, so what it holds outlasts a single test. It is
    // cleared here and again at the end, to keep entries from passing between tests.
    MonolithIndex::Clear();
    testing_support::TempFolder folder;
    folder.write("a", std::string(100, 'a'));
    folder.write("b", std::string(300, 'b'));
    folder.write("p", "instrument");
    {
        BMonolithWriter writer;
        auto* samples = writer.Root().AddFolder("Samples");
        ASSERT_NE(samples, nullptr);
        ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "A.wav", folder.file("a"), BMonolith::kRecordWav), nullptr);
        ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "B.wav", folder.file("b"), BMonolith::kRecordWav), nullptr);
        ASSERT_NE(writer.Root().AddItem(BMonolith::kKindPatch, "Piano.qzi", folder.file("p")), nullptr);
        ASSERT_EQ(writer.Write(folder.file("lib.qzx"), nullptr, 0), BMonolithWriter::kOk);
    }
    struct Case {
        const char* folderName;
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"Samples", "A.wav", std::string(100, 'a')},
        {"Samples", "B.wav", std::string(300, 'b')},
        {nullptr, "Piano.qzi", "instrument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BPath inner;
        // Piano.qzi lies at the root of the container, so its inner path has no folder element.
        if (c.folderName != nullptr) inner.AddElement(c.folderName, kPathFolder);
        inner.AddElement(c.name, kPathFile);
        BPath item;
        ASSERT_TRUE(item.MakeMonolithPath(BPath::FromFileSystemPath(folder.file("lib.qzx")), inner));

        BFile file;
        uint64_t size = 0;
        ASSERT_EQ(file.Open(item, false, false, BFileBase::kAnyType, &size, nullptr), kFileOK);
        EXPECT_EQ(size, c.bytes.size());
        // Tell counts from the start of the container, not of the item. GetSize follows the same
        // count and answers start plus 100 for A.wav, whereas the size handed out by Open is the
        // 100 bytes of the item alone.
        const uint64_t start = file.Tell();
        ASSERT_GT(start, 0u);
        EXPECT_EQ(file.GetSize(), start + c.bytes.size());

        // The request of 1000 bytes is larger than the largest item, 300 bytes, so only the item's
        // own end can stop the read.
        std::string read(1000, '\0');
        EXPECT_EQ(file.Read(read.data(), read.size()), c.bytes.size());
        read.resize(c.bytes.size());
        EXPECT_EQ(read, c.bytes);
        EXPECT_TRUE(file.IsEOF());
        EXPECT_EQ(file.Read(read.data(), 1), 0u);

        // The end is the item's end: for A.wav this seek lands at start + 97, and a request for 10
        // bytes then gets the 3 that remain.
        ASSERT_EQ(file.Seek(-3, kFileSeekEnd), kFileOK);
        EXPECT_EQ(file.Tell(), start + c.bytes.size() - 3);
        EXPECT_EQ(file.Read(read.data(), 10), 3u);
        EXPECT_EQ(file.Seek(INT64_MIN, kFileSeekEnd), kFileSeekFailed);
        EXPECT_EQ(file.Seek(INT64_MAX, kFileSeekEnd), kFileSeekFailed);
    }
    MonolithIndex::Clear();
}
