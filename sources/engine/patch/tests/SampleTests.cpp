/*
 * Tests what a sample holds from construction to destruction: its starting values, the path and
 * type it settles on, the memory it owns and the users linked to a pooled one. The memory tests
 * note the used bytes of the pools before a sample exists and compare them after its scope has
 * ended, so a pool block that is not given back shows as a difference. The grid tests write real
 * files into a temporary folder, because the path a grid turns into depends on what lies beside
 * it.
 */
#include "engine/patch/BSamplePoolItem.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"
#include "TempFolder.h"
#include "ZeroXGridTestFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Builds the path element by element: "/samples/piano/C4.wav" becomes a root, the folders samples
// and piano, and the file C4.wav.
BPath PathOf(const std::filesystem::path& file)
{
    BPath path;
    for (const std::filesystem::path& part : file.parent_path()) {
        // Iterating an absolute path yields "/" as its first part, which a BPath holds as a root
        // element with an empty name.
        if (part == "/") {
            path.AddElement("", kPathRoot);
        } else {
            path.AddElement(part.string(), kPathFolder);
        }
    }
    // Only an element marked as a file has an extension, so the last part must not go in as a
    // folder.
    path.AddElement(file.filename().string(), kPathFile);
    return path;
}

using Sample = WithSamplePools;

TEST_F(Sample, NewSampleDefaults)
{
    const BPath path = PathOf("/samples/piano/C4.wav");
    BSample sample(path, BSample::kFileWav);

    EXPECT_TRUE(sample.path.IsEqual(path, false));
    EXPECT_TRUE(sample.secondPath.IsEmpty());
    EXPECT_EQ(sample.sampleType, BSample::kFileWav);
    EXPECT_EQ(sample.sampleRate, 44100.0f);
    EXPECT_EQ(sample.flags, 0u);
    EXPECT_EQ(sample.isVolatile, 0);
    EXPECT_TRUE(sample.modificationTime.is_not_a_date_time());
    EXPECT_FALSE(sample.audioMemory.IsAllocated());
    EXPECT_EQ(sample.preloadBuffer, nullptr);
    EXPECT_EQ(sample.workBuffer, nullptr);
    EXPECT_EQ(sample.editData, nullptr);
    for (void* block : sample.workBuffers) EXPECT_EQ(block, nullptr);
    EXPECT_EQ(sample.alignedBlock.data, nullptr);
    EXPECT_TRUE(sample.alignedVectors[0].empty());
    EXPECT_EQ(sample.info.formatCode, -1);
    EXPECT_EQ(sample.info.rootKey, 60);
    EXPECT_EQ(sample.info.tuneFactor, 1.0f);
    EXPECT_EQ(sample.info.readAheadSize, 0);
    EXPECT_EQ(sample.runIndex, -1);

    // Each buffer draws on the engine pool from the start, so the tests can allocate its storage
    // without setting an allocator.
    for (int i = 0; i < BSample::kBufferCount; ++i) {
        SCOPED_TRACE(i);
        BSampleBuffer* buffer = sample.GetBuffer(i);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->sampleRate, 44100.0f);
        for (int32_t index : buffer->indexes) EXPECT_EQ(index, -1);
        EXPECT_FALSE(buffer->storage.IsAllocated());
        EXPECT_EQ(buffer->storage.GetAllocator(), GetGlobalEnginePool());
        EXPECT_EQ(buffer->loops.GetGlobalTune(), 1.0f);
    }
    // An index outside the buffers gives null and not an address beyond the array.
    EXPECT_EQ(sample.GetBuffer(7), nullptr);
    EXPECT_EQ(sample.GetBuffer(-1), nullptr);

    EXPECT_EQ(sample.GetChunkId(), 42);
    EXPECT_EQ(sample.GetVersion(), 16);
    EXPECT_FALSE(sample.IsStructured());
    // A plain sample answers null here, while a BSamplePoolItem answers with itself, so callers
    // can tell them apart through a BSample pointer.
    EXPECT_EQ(sample.AsPoolItem(), nullptr);
}

TEST(SampleTypes, ExtensionsNameTheirFileTypes)
{
    struct Case {
        const char* extension;
        int32_t type;
    };
    // The comparison is by case and by the whole text: "wav" and "WAVE" both give 6, the answer
    // for anything not known. Callers therefore pass upper case, which is what GetExtensionUpper
    // returns. A grid has no type of its own.
    const Case cases[] = {{"WAV", 0}, {"AIF", 1}, {"AIFF", 1}, {"QCW", 2}, {"REX", 3}, {"RX2", 3}, {"RCY", 3},
                          {"SND", 4}, {"wav", 6}, {"ZGR", 6}, {"", 6},   {"WAVE", 6}};
    for (const Case& c : cases) EXPECT_EQ(BSample::GetFileKindFromExtension(c.extension), c.type) << c.extension;

    // Only the part after the last dot counts.
    EXPECT_EQ(PathOf("/a/b.tar.gz").GetExtensionUpper(), "GZ");
    EXPECT_EQ(PathOf("/a/loop.ZgR").GetExtensionUpper(), "ZGR");
    EXPECT_EQ(PathOf("/a/noext").GetExtensionUpper(), "");
    BPath folder;
    // A folder has no extension, even when its name looks like that of a file.
    folder.AddElement("x.wav", kPathFolder);
    EXPECT_EQ(folder.GetExtensionUpper(), "");
    EXPECT_EQ(BPath().GetExtensionUpper(), "");
}

class SampleGrid : public WithSamplePools {
protected:
    // The name is that of the grid file alone; the content names beat.wav each time.
    std::filesystem::path WriteGrid(const std::string& name)
    {
        folder_.write(name, ZeroXGridTestFile().Bytes()); // refers to beat.wav
        return folder_.path() / name;
    }
    testing_support::TempFolder folder_;
};

TEST_F(SampleGrid, AGridStandsForItsWav)
{
    // Four bytes are no complete WAV. The grid is resolved because the file is there, without
    // regard to its audio.
    folder_.write("beat.wav", "RIFF");
    // The extension is recognised in any mix of cases.
    for (const char* name : {"loop.zgr", "loop.ZGR", "loop.Zgr"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path grid = WriteGrid(name);
        BSample sample(PathOf(grid), BSample::kFileUnknown);
        EXPECT_TRUE(sample.path.IsEqual(PathOf(folder_.path() / "beat.wav"), false));
        EXPECT_EQ(sample.sampleType, BSample::kFileWav);
    }
}

TEST_F(SampleGrid, OnlyAnUnknownTypeIsResolved)
{
    folder_.write("beat.wav", "RIFF");
    const BPath grid = PathOf(WriteGrid("loop.zgr"));
    // The WAV does exist here, so it is the given type alone that keeps the grid from being
    // resolved.
    BSample typed(grid, BSample::kFileWav);
    EXPECT_TRUE(typed.path.IsEqual(grid, false));
    EXPECT_EQ(typed.sampleType, BSample::kFileWav);

    const BPath other = PathOf(folder_.path() / "beat.wav");
    // An unknown type is not worked out from the extension either: a path that is no grid keeps
    // both its path and the unknown type.
    BSample unknown(other, BSample::kFileUnknown);
    EXPECT_TRUE(unknown.path.IsEqual(other, false));
    EXPECT_EQ(unknown.sampleType, BSample::kFileUnknown);
}

TEST_F(SampleGrid, AnUnresolvedGridKeepsItsPath)
{
    const BPath grid = PathOf(WriteGrid("lonely.zgr")); // no beat.wav, no lonely.wav
    // A grid without its WAV is no error at construction. The unknown type is left standing, so it
    // can be told from a resolved one.
    BSample sample(grid, BSample::kFileUnknown);
    EXPECT_TRUE(sample.path.IsEqual(grid, false));
    EXPECT_EQ(sample.sampleType, BSample::kFileUnknown);
}

TEST_F(Sample, DestructionGivesEveryBlockBack)
{
    // Read before the sample exists, because its members may draw on the pools as soon as they are
    // filled.
    const uint64_t engineBefore = EngineUsed();
    const uint64_t buffersBefore = BufferUsed();
    {
        BSample sample(PathOf("/s/a.wav"), BSample::kFileWav);
        // Puts the audio memory into the engine pool, so that its release shows in EngineUsed.
        sample.audioMemory.SetAllocator(GetGlobalEnginePool());
        ASSERT_EQ(sample.audioMemory.Allocate(4096, true), 0);
        // Raw pointers from the buffer pool. The sample takes them over and has to return them in
        // its destructor.
        sample.preloadBuffer = GetGlobalBufferPool()->Allocate(1024);
        sample.workBuffer = GetGlobalBufferPool()->Allocate(1024);
        for (void*& block : sample.workBuffers) block = GetGlobalBufferPool()->Allocate(512);
        ASSERT_EQ(sample.buffers[3].storage.Allocate(2048, true), 0);
        const std::vector<int32_t> offsets(100, 0);
        ASSERT_NE(sample.info.InstallBlockOffsets(offsets.data(), 100), nullptr);
        sample.editData = std::make_unique<BSampleEditBuffer>();
        ASSERT_EQ(sample.editData->frames.Allocate(100), 0);
        ASSERT_NE(sample.editData->AddSavedBlock(64), nullptr);
        // The size passed to aligned_alloc is a multiple of the alignment, as it should be: 256 is
        // 4 times 64. This block comes from the C heap, so the pool counts do not include it.
        sample.alignedBlock.data = std::aligned_alloc(64, 256);
        sample.alignedBlock.size = 256;
        sample.alignedVectors[1].resize(33, 1.0f);
        // The last read sample is kept in a static pointer. The destructor must clear it, or it
        // would go on pointing at a dead object.
        BSample::SetLastRead(&sample);
        // Shows that the blocks really came from the pools; otherwise the equal counts after the
        // scope would prove nothing.
        EXPECT_GT(EngineUsed(), engineBefore);
        EXPECT_GT(BufferUsed(), buffersBefore);
    }
    EXPECT_EQ(EngineUsed(), engineBefore);
    EXPECT_EQ(BufferUsed(), buffersBefore);
    EXPECT_EQ(BSample::GetLastRead(), nullptr);
}

TEST_F(Sample, BuffersGoBackToThePoolThatServedThem)
{
    BPoolMemInstance<PMThreadSync::None> other;
    other.AddChunk();
    const uint64_t otherBefore = other.GetUsedBytes();
    const uint64_t buffersBefore = BufferUsed();
    {
        BSample sample(PathOf("/s/a.wav"), BSample::kFileWav);
        EXPECT_EQ(sample.bufferPool, GetGlobalBufferPool());
        // The destructor returns the blocks to the pool named here, so it has to be the one they
        // were allocated from. The new pool is set before the first block is taken.
        sample.bufferPool = &other;
        sample.preloadBuffer = other.Allocate(1024);
        sample.workBuffer = other.Allocate(1024);
        for (void*& block : sample.workBuffers) block = other.Allocate(512);
        EXPECT_GT(other.GetUsedBytes(), otherBefore);
    }
    EXPECT_EQ(other.GetUsedBytes(), otherBefore);
    // Nothing may have been returned to the global pool by mistake, which would change its count.
    EXPECT_EQ(BufferUsed(), buffersBefore);
    // Equal counts could still hide a damaged block list, so both pools are checked for
    // consistency as well.
    EXPECT_EQ(other.Check(), 0);
    EXPECT_EQ(GetGlobalBufferPool()->Check(), 0);
}

TEST_F(Sample, ReleasingAudioMemoryMarksIt)
{
    BSample sample(PathOf("/s/a.wav"), BSample::kFileWav);
    ASSERT_EQ(sample.audioMemory.Allocate(100), 0);
    sample.preloadBuffer = GetGlobalBufferPool()->Allocate(64);
    sample.flags = BSample::kFlagDataResident | BSample::kFlagInfoPresent;
    sample.ReleaseAudioMemory();
    EXPECT_FALSE(sample.audioMemory.IsAllocated());
    EXPECT_EQ(sample.preloadBuffer, nullptr);
    // The resident bit gives way to the released bit, and the info bit stays: the description of
    // the sample is still valid without its frames.
    EXPECT_EQ(sample.flags, BSample::kFlagDataReleased | BSample::kFlagInfoPresent);
}

TEST_F(Sample, ResetEmptiesTheBuffersButKeepsThePath)
{
    const BPath path = PathOf("/s/a.wav");
    BSample sample(path, BSample::kFileWav);
    // Several arbitrary bits, to show that a reset clears the whole word and not just the flags it
    // knows.
    sample.flags = 0x1234;
    sample.secondPath = PathOf("/s/b.wav");
    ASSERT_EQ(sample.buffers[0].storage.Allocate(64), 0);
    sample.buffers[0].indexes[1] = 5;
    sample.buffers[0].loops.SetLoopCount(2);
    sample.info.rootKey = 40;
    sample.runIndex = 3;
    sample.Reset();
    EXPECT_EQ(sample.flags, 0u);
    EXPECT_TRUE(sample.secondPath.IsEmpty());
    // The path says which file the sample stands for, so it survives while the second path is
    // emptied.
    EXPECT_TRUE(sample.path.IsEqual(path, false));
    EXPECT_FALSE(sample.buffers[0].storage.IsAllocated());
    // Back to -1, the value a new buffer starts with, and not to 0.
    EXPECT_EQ(sample.buffers[0].indexes[1], -1);
    EXPECT_EQ(sample.buffers[0].loops.GetLoopCount(), 0);
    EXPECT_EQ(sample.info.rootKey, 60);
    EXPECT_EQ(sample.runIndex, -1);
}

TEST_F(Sample, BodyNeedsItsVersion)
{
    BSample sample(PathOf("/s/a.wav"), BSample::kFileWav);
    const uint8_t body[8] = {};
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(body, sizeof(body)));
    // The only version accepted is 16, the one GetVersion reports. A newer body is refused just
    // like an older one.
    EXPECT_THROW(sample.Read(stream, 15, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(sample.Read(stream, 17, nullptr), SER::BUnknownVersion);
}

using SamplePoolItem = WithSamplePools;

TEST_F(SamplePoolItem, UsersAreUnlinkedNotFreed)
{
    // Declared outside the scope of the item so that the links outlive it.
    BSampleUserLink zoneA;
    BSampleUserLink zoneB;
    int ownerA = 0;
    zoneA.user = &ownerA;
    {
        auto item = std::make_unique<BSamplePoolItem>(PathOf("/s/a.wav"), BSample::kFileWav);
        EXPECT_EQ(item->AsPoolItem(), item.get());
        BSample* asSample = item.get();
        EXPECT_EQ(asSample->AsPoolItem(), item.get());
        EXPECT_EQ(item->stackNext, nullptr);
        EXPECT_EQ(item->pool, nullptr);
        EXPECT_EQ(item->GetChunkId(), 42);

        // Links are kept in the order of attachment and belong to one list at a time, so a second
        // attach is refused and the count stays at 2.
        EXPECT_TRUE(item->users.Attach(zoneA));
        EXPECT_TRUE(item->users.Attach(zoneB));
        EXPECT_FALSE(item->users.Attach(zoneA)); // already in a list
        EXPECT_EQ(item->users.GetCount(), 2);
        EXPECT_EQ(item->users.First(), &zoneA);
        EXPECT_EQ(item->users.Next(zoneA), &zoneB);
        EXPECT_EQ(item->users.Next(zoneB), nullptr);

        BSampleUserList other;
        // A list gives up only its own links. The refused call must leave zoneA where it is, which
        // the next line depends on.
        EXPECT_FALSE(other.Detach(zoneA)); // not its list
        EXPECT_TRUE(item->users.Detach(zoneA));
        EXPECT_FALSE(item->users.Detach(zoneA));
        EXPECT_EQ(item->users.GetCount(), 1);
        // Attached again so that both links are in the list when the item is destroyed.
        EXPECT_TRUE(item->users.Attach(zoneA));
    }
    // The zones outlive the item with free links.
    EXPECT_FALSE(zoneA.IsLinked());
    EXPECT_FALSE(zoneB.IsLinked());
    // The item only unlinks its users; the pointer to the owner is not its to clear.
    EXPECT_EQ(zoneA.user, &ownerA);
    BSampleUserList next;
    // A link still marked as in use would be refused, so this shows that it can be used again.
    EXPECT_TRUE(next.Attach(zoneB));
}

} // namespace
