/*
 * Checks how SaveSettings is stored as a chunk and how it behaves on damaged input. Its folders do
 * not travel inside the chunk: the writing context collects them in a file-reference table, and
 * the chunk refers to entries of that table. So save returns both byte runs, and readerFor loads
 * the table into a reading context before any chunk is read with it. The tests then compare the
 * fields, the resolved table or the exception thrown.
 */
#include "SerializeTestObjects.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SaveSettings.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using sertest::textPath;

// Each field differs from its default, so a field that was not stored or not read back shows up in
// the round trip.
SaveSettings filled()
{
    SaveSettings settings;
    settings.patchFolder = textPath("/patches/strings/");
    settings.samplesFolder = textPath("/samples/strings/");
    settings.sampleMode = 2;
    settings.absoluteSamplePaths = 0;
    settings.compressSamples = 1;
    settings.valid = 1;
    return settings;
}

// The chunk and the file-reference table a writer in `mode` produces.
struct Saved {
    Bytes chunk;
    Bytes table;
};

// The chunk has to be written first, because that is what enters the folders into the writer's
// table; a table written earlier would lack them.
Saved save(SaveSettings& settings, int32_t mode)
{
    auto writer = PatchStreamContext::ForWriting(nullptr, textPath("/patches/"), 0, 0, mode);
    OV::GP::MemoryStream chunk;
    EXPECT_TRUE(chunk.open(OV::GP::kModeUpdate, 16, 2.0f));
    SER::WriteChunk(chunk, settings, writer.get());
    OV::GP::MemoryStream table;
    EXPECT_TRUE(table.open(OV::GP::kModeUpdate, 16, 2.0f));
    writer->WriteFileReferences(table);
    auto bytes = [](OV::GP::MemoryStream& s) {
        // Takes the bytes up to the current position, so the stream must stand at its end after
        // the write.
        return Bytes(s.memory().data(), s.memory().data() + s.memory().tell());
    };
    return {bytes(chunk), bytes(table)};
}

// Gives the reader the same patch folder as the writer, against which shortened names are
// resolved.
std::unique_ptr<PatchStreamContext> readerFor(const Saved& saved)
{
    auto reader = PatchStreamContext::ForReading(nullptr, textPath("/patches/"), 0, 0, 0);
    OV::GP::MemoryStream table;
    EXPECT_TRUE(table.openConstBuffer(saved.table.data(), saved.table.size()));
    EXPECT_TRUE(reader->ReadFileReferences(table));
    return reader;
}

TEST(SaveSettings, DefaultsAndRoundTripThroughAChunk)
{
    const SaveSettings fresh;
    EXPECT_EQ(fresh.GetChunkId(), 71);
    EXPECT_EQ(fresh.GetVersion(), 16);
    EXPECT_TRUE(fresh.patchFolder.IsEmpty());
    EXPECT_TRUE(fresh.samplesFolder.IsEmpty());
    EXPECT_EQ(fresh.sampleMode, 0u);
    EXPECT_EQ(fresh.absoluteSamplePaths, 1);
    EXPECT_EQ(fresh.compressSamples, 0);
    EXPECT_EQ(fresh.valid, 0);

    SaveSettings settings = filled();
    const Saved saved = save(settings, PatchStreamContext::kPathUnchanged);
    auto reader = readerFor(saved);
    SaveSettings back;
    OV::GP::MemoryStream in;
    ASSERT_TRUE(in.openConstBuffer(saved.chunk.data(), saved.chunk.size()));
    EXPECT_EQ(SER::ReadChunk(in, back, reader.get()), 71);
    EXPECT_EQ(back.patchFolder.ToString(), "/patches/strings/");
    EXPECT_EQ(back.samplesFolder.ToString(), "/samples/strings/");
    EXPECT_EQ(back.sampleMode, 2u);
    EXPECT_EQ(back.absoluteSamplePaths, 0);
    EXPECT_EQ(back.compressSamples, 1);
    EXPECT_EQ(back.valid, 1);

    // Empty folders are stored as no reference and read back empty.
    SaveSettings empty;
    const Saved none = save(empty, PatchStreamContext::kPathUnchanged);
    // No entry at all is made for an empty path, rather than an entry with empty text.
    EXPECT_EQ(readerFor(none)->GetPathTable().size(), 0u);
}

TEST(SaveSettings, FileNameModeShortensOnlyThePatchFolder)
{
    SaveSettings settings = filled();
    settings.patchFolder = textPath("/patches/strings/violin.patch");
    // The table keeps the order of writing: entry 0 is the patch folder, stored as "violin.patch"
    // and resolved to "/patches/violin.patch", and entry 1 is the samples folder, kept whole.
    const Saved saved = save(settings, PatchStreamContext::kPathFileNameOnly);
    auto reader = readerFor(saved);
    ASSERT_EQ(reader->GetPathTable().size(), 2u);
    // The reader resolves the bare name against its own patch folder.
    EXPECT_EQ(reader->GetPathTable()[0].ToString(), "/patches/violin.patch");
    EXPECT_EQ(reader->GetPathTable()[1].ToString(), "/samples/strings/");
}

TEST(SaveSettings, BadInputLeavesTheRecordAlone)
{
    SaveSettings settings = filled();
    const Saved saved = save(settings, PatchStreamContext::kPathUnchanged);
    auto reader = readerFor(saved);
    // The body without the chunk head and object record head.
    const Bytes body(saved.chunk.begin() + SER::kChunkHeadBytes + SER::kObjectRecordHeadBytes, saved.chunk.end());
    ASSERT_EQ(body.size(), 15u);

    SaveSettings target;
    // 9 is neither the default 0 nor the stored 2, so either a reset or a partial read would be
    // noticed.
    target.sampleMode = 9;
    auto expectUntouched = [&] {
        EXPECT_EQ(target.sampleMode, 9u);
        EXPECT_TRUE(target.patchFolder.IsEmpty());
    };
    // The versions on both sides of 16 are refused, the older one as well as the newer.
    for (const uint16_t version : {15, 17}) {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(body.data(), body.size()));
        EXPECT_THROW(target.Read(in, version, reader.get()), SER::BUnknownVersion);
        expectUntouched();
    }
    {
        OV::GP::MemoryStream in;
        // Only the last byte is missing, so the fields before it can be read; the target still
        // stays as it was, which means nothing may be assigned until the whole body has been read.
        ASSERT_TRUE(in.openConstBuffer(body.data(), body.size() - 1));
        EXPECT_THROW(target.Read(in, 16, reader.get()), SER::BStreamBadRead);
        expectUntouched();
    }
    {
        // An index past the table.
        Bytes bad = body;
        // The table holds two entries, so 7 points past its end.
        bad[0] = 7;
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(bad.data(), bad.size()));
        EXPECT_THROW(target.Read(in, 16, reader.get()), SER::BWrongValue);
        expectUntouched();
    }
    {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(body.data(), body.size()));
        // Without a context there is no table to look the folders up in, and that counts as a
        // wrong value rather than as empty folders.
        EXPECT_THROW(target.Read(in, 16, nullptr), SER::BWrongValue);
        expectUntouched();
    }
}

} // namespace
