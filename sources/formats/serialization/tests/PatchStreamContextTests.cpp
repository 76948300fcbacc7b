/*
 * Checks how a patch's references to other files are stored, read back and repaired when files are
 * gone. A writing context puts an index into the patch stream for each reference and collects the
 * files themselves in tables, which are saved as a separate chunk; a reading context must load
 * that chunk before it can turn indices into files. The later tests follow a loaded context
 * through collecting missing files, letting a resolver or the test fill in replacements, and
 * applying them to the tables. Those tests use real files on disk, because existence and
 * modification time decide the outcome.
 */
#include "SerializeTestObjects.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "gp/MemoryStream.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

class WriteStream : public OV::GP::MemoryStream {
public:
    // Starts with a small buffer of 16 bytes, so the tests also write past the initial size and
    // make the stream grow.
    WriteStream() { open(OV::GP::kModeUpdate, 16, 2.0f); }
    // Takes the write position as the length, so it gives the full output only while the stream
    // still stands at its end.
    Bytes bytes() { return Bytes(memory().data(), memory().data() + memory().tell()); }
};

class BufferReadStream : public OV::GP::MemoryStream {
public:
    // The buffer is opened on the member, not on the parameter, which has been moved from by then.
    // Owning the bytes lets a test pass a temporary and still read from it later.
    explicit BufferReadStream(Bytes data) : data_(std::move(data)) { openConstBuffer(data_.data(), data_.size()); }

private:
    Bytes data_;
};

using sertest::textPath;

// File times in these tests are in microseconds, so this is one second.
constexpr int64_t kSecond = 1000000;

// A writer in a mode, its index stream and its table chunk; a reader built from both.
struct Written {
    Bytes indices;
    Bytes table;
};

TEST(PatchStreamContext, TablesRoundTripWithIndicesTimesAndValues)
{
    auto writer = PatchStreamContext::ForWriting(nullptr, textPath("/patches"), 0, 0, PatchStreamContext::kPathUnchanged);
    WriteStream indices;
    writer->AddPath(indices, textPath("/a/one.qzi"));
    writer->AddPath(indices, BPath());
    // The extra 123 microseconds are there to be lost: the time reads back as the whole second
    // below.
    writer->AddSampleFile(indices, textPath("/s/kick.wav"), 1700000000 * kSecond + 123, 7);
    // The same sample twice makes two entries; no time stores 0.
    writer->AddSampleFile(indices, textPath("/s/kick.wav"), PatchFileTime::kNoTime, -2);
    writer->AddProgramFile(indices, textPath("/ir/hall.wav"), 1);
    writer->AddProgramFile(indices, textPath("/ir/room.wav"), -1);
    WriteStream table;
    table.writeUInt16(3); // an unrelated chunk before the table is skipped
    table.writeUInt32(2);
    table.writeUInt16(0xBEEF);
    // The tables can only be written once every reference has been added, since the adds are what
    // fill them.
    writer->WriteFileReferences(table);

    auto reader = PatchStreamContext::ForReading(nullptr, textPath("/patches"), 0, 0, 0x06060000);
    BufferReadStream tableIn(table.bytes());
    ASSERT_TRUE(reader->ReadFileReferences(tableIn));
    EXPECT_EQ(tableIn.memory().tell(), 0); // back where it started

    // Indices are read in the order in which they were added, with the matching kind of call. The
    // stream holds bare references, and a call of another kind would look its index up in the
    // wrong table.
    BufferReadStream in(indices.bytes());
    BPath path;
    reader->ReadPathRef(in, path);
    EXPECT_EQ(path.ToString(), "/a/one.qzi");
    EXPECT_TRUE(path.IsHashValid());
    reader->ReadPathRef(in, path);
    EXPECT_TRUE(path.IsEmpty());
    const auto* first = reader->ReadSampleFileRef(in);
    const auto* second = reader->ReadSampleFileRef(in);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The entries differ although the path is the same, so each reference keeps its own time and
    // value: 7 for the first and -2 for the second.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->path.ToString(), "/s/kick.wav");
    EXPECT_EQ(first->fileTime, 1700000000 * kSecond);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(second->fileTime, PatchFileTime::kNoTime);
    EXPECT_EQ(second->value, -2);
    int32_t flag = 0;
    reader->ReadProgramFileRef(in, path, flag);
    EXPECT_EQ(path.ToString(), "/ir/hall.wav");
    EXPECT_EQ(flag, 1);
    reader->ReadProgramFileRef(in, path, flag);
    EXPECT_EQ(flag, -1);

    // An index past the table is a damaged file.
    WriteStream bad;
    // Both indices are the first ones past their table. The empty path took no entry, so the path
    // table holds one item and 1 is out of range; the two sample entries make 2 out of range. The
    // first call has to consume its index before throwing, or the second would read 1, which is
    // valid for samples.
    bad.writeInt32(1);
    bad.writeInt32(2);
    BufferReadStream badIn(bad.bytes());
    EXPECT_THROW(reader->ReadPathRef(badIn, path), SER::BWrongValue);
    EXPECT_THROW(reader->ReadSampleFileRef(badIn), SER::BWrongValue);
}

TEST(PatchStreamContext, EmptyTableAndVersionsAndDamage)
{
    PatchStreamContext writer;
    WriteStream out;
    writer.WriteFileReferences(out);
    // id 75, length 14, version 2, three zero counts.
    EXPECT_EQ(out.bytes(), (Bytes{75, 0, 14, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    auto withVersion = [](uint16_t version) {
        // Byte 6 is the low byte of the version, after a two-byte id and a four-byte length. The
        // length of 14 covers the version and three four-byte counts, 2 + 3 * 4.
        Bytes b{75, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        b[6] = static_cast<uint8_t>(version);
        return b;
    };
    PatchStreamContext reader;
    // A newer version gets an exception of its own, so a caller can tell a file from a later
    // program apart from a damaged one; version 1 is refused as a wrong value.
    BufferReadStream future(withVersion(3));
    EXPECT_THROW(reader.ReadFileReferences(future), SER::BFutureVersion);
    BufferReadStream old(withVersion(1));
    EXPECT_THROW(reader.ReadFileReferences(old), SER::BWrongValue);
    // A count larger than the chunk can hold is refused before anything is made.
    Bytes lying = withVersion(2);
    // Bytes 8 to 11 are the first count, lowest byte first, so this makes it 0x00FFFF00, or
    // 16776960 entries, in a chunk with only eight bytes left after that count.
    lying[9] = 0xFF;
    lying[10] = 0xFF;
    BufferReadStream lyingIn(lying);
    EXPECT_THROW(reader.ReadFileReferences(lyingIn), SER::BStreamBadRead);
    // A single empty chunk with id 3: reaching the end without a table is reported by the return
    // value, not by an exception.
    BufferReadStream noTable(Bytes{3, 0, 0, 0, 0, 0});
    EXPECT_FALSE(reader.ReadFileReferences(noTable));
}

TEST(PatchStreamContext, PathModesStoreAndResolve)
{
    const BPath sample = textPath("/lib/patches/sub/a.wav");
    struct Case {
        int32_t mode;
        const char* stored;
    } cases[] = {{PatchStreamContext::kPathUnchanged, "/lib/patches/sub/a.wav"},
                 {PatchStreamContext::kPathRelative, "sub/a.wav"},
                 {PatchStreamContext::kPathFileNameOnly, "a.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto writer = PatchStreamContext::ForWriting(nullptr, textPath("/lib/patches/"), 0, 0, c.mode);
        EXPECT_EQ(writer->TransformPath(sample).ToString(), c.stored);
        WriteStream indices;
        // Stores the path in the transformed form checked above, so the table holds for example
        // "sub/a.wav" in relative mode.
        writer->AddPathWithMode(indices, sample);
        WriteStream table;
        writer->WriteFileReferences(table);
        // Relative paths come back against the reader's patch folder.
        auto reader = PatchStreamContext::ForReading(nullptr, textPath("/lib/patches/"), 0, 0, 0);
        BufferReadStream tableIn(table.bytes());
        ASSERT_TRUE(reader->ReadFileReferences(tableIn));
        BufferReadStream in(indices.bytes());
        BPath back;
        reader->ReadPathRef(in, back);
        // With the file name only, the "sub" folder is lost on saving, so the name resolves
        // directly in the patch folder. The other two modes lead back to the original path.
        EXPECT_EQ(back.ToString(), c.mode == PatchStreamContext::kPathFileNameOnly ? "/lib/patches/a.wav"
                                                                                    : "/lib/patches/sub/a.wav");
    }
    // Library-relative without an installed library stores paths unchanged.
    auto library = PatchStreamContext::ForWriting(nullptr, BPath(), 99999, 0, PatchStreamContext::kPathLibraryRelative);
    EXPECT_EQ(library->TransformPath(sample).ToString(), "/lib/patches/sub/a.wav");
}

// A patch folder on disk with the samples and impulse responses a patch refers to.
class MissingFiles : public ::testing::Test {
protected:
    // The temporary ofstream is closed at the end of its statement, so the contents are written
    // before a test asks for the file's time.
    BPath makeFile(const char* name)
    {
        const auto file = folder.path() / name;
        std::ofstream(file) << "data";
        return BPath::FromFileSystemPath(file);
    }
    BPath absent(const char* name) { return BPath::FromFileSystemPath(folder.path() / name); }
    // Converts the nanoseconds from GetFileTime to the microseconds that the tables use, dropping
    // the remainder.
    static int64_t timeOf(const BPath& path)
    {
        int64_t ns = 0;
        EXPECT_TRUE(path.GetFileTime(ns, 2));
        return ns / 1000;
    }

    // Writes the given references and reads them back into a fresh context.
    std::unique_ptr<PatchStreamContext> roundTrip(const std::function<void(PatchStreamContext&, OV::GP::Stream&)>& add)
    {
        PatchStreamContext writer;
        // The indices are written because the add calls need a stream, then dropped: these tests
        // look at the reader's tables and never resolve a reference by index.
        WriteStream indices;
        add(writer, indices);
        WriteStream table;
        writer.WriteFileReferences(table);
        // The patch folder is empty, which suffices because the tests add full paths that need
        // nothing to be resolved against.
        auto reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0);
        BufferReadStream in(table.bytes());
        EXPECT_TRUE(reader->ReadFileReferences(in));
        return reader;
    }

    testing_support::TempFolder folder;
};

TEST_F(MissingFiles, CollectListsWhatIsGoneOrChanged)
{
    const BPath same = makeFile("same.wav");
    const BPath near = makeFile("near.wav");
    const BPath shifted = makeFile("shifted.wav");
    const BPath untimed = makeFile("untimed.wav");
    const BPath gone = absent("gone.wav");
    const BPath irGone = absent("gone-ir.wav");
    const BPath irOptional = absent("optional-ir.wav");
    const BPath otherGone = absent("other.dat");
    const BPath irPresent = makeFile("ir.wav");
    auto context = roundTrip([&](PatchStreamContext& w, OV::GP::Stream& s) {
        w.AddPath(s, otherGone);
        w.AddSampleFile(s, same, timeOf(same), 0);
        // A difference of 3 seconds still counts as the same file, whereas the next one, 7205
        // seconds or two hours and five seconds, counts as a change.
        w.AddSampleFile(s, near, timeOf(near) - 3 * kSecond, 0);
        w.AddSampleFile(s, shifted, timeOf(shifted) + 7205 * kSecond, 0);
        w.AddSampleFile(s, untimed, PatchFileTime::kNoTime, 0);
        w.AddSampleFile(s, gone, timeOf(same), 0);
        w.AddProgramFile(s, irGone, 0);
        // The flag of 1 makes this missing file acceptable, so it stays out of the table below,
        // while the one added with 0 is reported.
        w.AddProgramFile(s, irOptional, 1);
        w.AddProgramFile(s, irPresent, 0);
    });

    // Every reference is listed, impulse responses included.
    EXPECT_EQ(context->GetReferencedFiles(),
              (std::vector<BPath>{otherGone, same, near, shifted, untimed, gone, irGone, irOptional, irPresent}));

    MissingFileTable table;
    context->CollectMissingFiles(table);
    // Keyed by file name so that the expected list needs no temporary folder path and does not
    // depend on the order of the table.
    std::map<std::string, int32_t> states;
    for (const auto& [key, entry] : table)
        states[key.GetFileName().ToString()] = entry.state;
    // State 3 means the file is gone and 2 that it exists but cannot be taken as the same one. The
    // file without a stored time falls under 2, as there is nothing to compare. Files that match,
    // and the impulse response that is present, are not listed.
    EXPECT_EQ(states, (std::map<std::string, int32_t>{{"other.dat", 3},
                                                      {"shifted.wav", 2},
                                                      {"untimed.wav", 2},
                                                      {"gone.wav", 3},
                                                      {"gone-ir.wav", 3}}));
    const auto& samples = context->GetSampleTable();
    // Sample indices count samples only: the plain path added first lives in another table, so 0
    // is same.wav and 4 is gone.wav.
    EXPECT_EQ(samples[0].status, PatchStreamContext::kSampleUnchanged);
    EXPECT_EQ(samples[1].status, PatchStreamContext::kSampleUnchanged);
    EXPECT_EQ(samples[4].status, PatchStreamContext::kSampleMissing);
    // A changed file still exists, so its entry arrives already resolved to itself, with the time
    // found on disk and not the one stored in the patch.
    EXPECT_EQ(table.at(shifted).resolvedPath, shifted);
    EXPECT_EQ(table.at(shifted).fileTime, timeOf(shifted));
}

TEST_F(MissingFiles, ApplyTakesResolutionsButNotIgnoredOrUnfoundEntries)
{
    const BPath gone = absent("gone.wav");
    const BPath ignored = absent("ignored.wav");
    const BPath unfound = absent("unfound.wav");
    const BPath unfoundFile = absent("unfound.dat");
    const BPath found = makeFile("found.wav");
    auto context = roundTrip([&](PatchStreamContext& w, OV::GP::Stream& s) {
        w.AddSampleFile(s, gone, 5 * kSecond, 0);
        w.AddSampleFile(s, ignored, 5 * kSecond, 0);
        w.AddSampleFile(s, unfound, 5 * kSecond, 0);
        w.AddPath(s, unfoundFile);
    });
    MissingFileTable table;
    context->CollectMissingFiles(table);
    ASSERT_EQ(table.size(), 4u);
    // Entries are looked up by the path the patch refers to; the replacement goes into the entry,
    // and the key stays as it is.
    table.at(gone).resolvedPath = found;
    table.at(ignored).resolvedPath = found;
    // This entry has a usable replacement too, so the unchanged path below shows that the ignored
    // state wins over it.
    table.at(ignored).state = PathMapEntry::kStateIgnored;
    context->ApplyFileResolutions(table);
    const auto& samples = context->GetSampleTable();
    EXPECT_EQ(samples[0].path, found);
    // The stored time was 5 seconds after zero, far from that of the new file, so the sample is
    // marked changed and takes over the new file's time.
    EXPECT_EQ(samples[0].status, PatchStreamContext::kSampleChanged);
    EXPECT_EQ(samples[0].fileTime, timeOf(found));
    EXPECT_EQ(samples[1].path, ignored);
    // Found by nobody: the reference still names the file, which is missing.
    EXPECT_EQ(samples[2].path, unfound);
    EXPECT_EQ(samples[2].status, PatchStreamContext::kSampleMissing);
    EXPECT_EQ(context->GetPathTable().at(0), unfoundFile);
}

TEST_F(MissingFiles, ResolutionsIntoContainersTakeTheContainerFileTime)
{
    const BPath gone = absent("gone.wav");
    const BPath kit = makeFile("kit.qzi");
    BPath inside;
    // The replacement lies inside kit.qzi, which holds just the text "data", so the outcome cannot
    // depend on reading the entry itself; the time compared is that of the container.
    ASSERT_TRUE(inside.MakeContainerPath(kit, BPath("gone.wav", false)));
    ASSERT_EQ(inside.GetType(), BPath::kTypeContainer);
    // A container moved across a time-zone change is the same file.
    auto context = roundTrip([&](PatchStreamContext& w, OV::GP::Stream& s) {
        // Exactly one hour away from the container's time. That still ends as unchanged below,
        // unlike the replacement in the previous test.
        w.AddSampleFile(s, gone, timeOf(kit) + 3600 * kSecond, 0);
    });
    MissingFileTable table;
    context->CollectMissingFiles(table);
    ASSERT_EQ(table.size(), 1u);
    table.at(gone).resolvedPath = inside;
    context->ApplyFileResolutions(table);
    const auto& samples = context->GetSampleTable();
    EXPECT_EQ(samples[0].path, inside);
    EXPECT_EQ(samples[0].status, PatchStreamContext::kSampleUnchanged);
}

// Stands in for the user: a test sets beforehand whether a dialog may appear, what it answers and
// whether it is cancelled, and afterwards reads what was called.
class Resolver : public MissingFileResolver {
public:
    bool MayShowDialog() override { return mayShow; }
    bool ShowMissingFileDialog(const BPath&, MissingFileTable& table) override
    {
        ++shown;
        // The answer is filled in even when the dialog is going to be cancelled, so a test can
        // tell that the caller discards it.
        for (auto& [key, entry] : table)
            entry.resolvedPath = answer;
        return !cancel;
    }
    void SetLoadCancelled() override { cancelled = true; }

    bool mayShow = true;
    bool cancel = false;
    bool cancelled = false;
    int shown = 0;
    BPath answer;
};

TEST_F(MissingFiles, ResolveHonoursCancelAndDialogRules)
{
    const BPath gone = absent("gone.wav");
    const BPath found = makeFile("found.wav");
    auto add = [&](PatchStreamContext& w, OV::GP::Stream& s) { w.AddPath(s, gone); };

    Resolver cancelling;
    cancelling.cancel = true;
    cancelling.answer = found;
    auto context = roundTrip(add);
    MissingFileTable table;
    // The table already contains found.wav when the dialog returns false, yet the context must
    // keep its old path, so the return value has to be checked before anything is applied.
    EXPECT_FALSE(context->ResolveMissingFiles(table, &cancelling));
    EXPECT_EQ(cancelling.shown, 1);
    EXPECT_EQ(context->GetPathTable()[0], gone); // nothing applied

    Resolver silent;
    // When no dialog may be shown, missing files end the load, and the resolver is told so through
    // SetLoadCancelled. Without a resolver the result is the same failure, with nobody to tell.
    silent.mayShow = false;
    MissingFileTable table2;
    EXPECT_FALSE(roundTrip(add)->ResolveMissingFiles(table2, &silent));
    EXPECT_TRUE(silent.cancelled);
    MissingFileTable table3;
    EXPECT_FALSE(roundTrip(add)->ResolveMissingFiles(table3, nullptr));

    Resolver answering;
    answering.answer = found;
    auto resolved = roundTrip(add);
    MissingFileTable table4;
    EXPECT_TRUE(resolved->ResolveMissingFiles(table4, &answering));
    EXPECT_EQ(resolved->GetPathTable()[0], found);
}

TEST(PatchStreamContext, ClassifiesSpecialTimes)
{
    EXPECT_EQ(ClassifyDurationSpecial(PatchFileTime::kNoTime), 0);
    EXPECT_EQ(ClassifyDurationSpecial(PatchFileTime::kMinusInfinity), 1);
    EXPECT_EQ(ClassifyDurationSpecial(PatchFileTime::kPlusInfinity), 2);
    // An ordinary time of 0 is classed as 5 and so stays distinct from the no-time marker, even
    // though that marker is stored as 0 in a file.
    EXPECT_EQ(ClassifyDurationSpecial(0), 5);
}

} // namespace

TEST(PatchStreamContext, ReaderKeepsVersionAndTargetsWriterKeepsPathMode)
{
    auto reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0x050500FF);
    EXPECT_FALSE(reader->IsWriting());
    EXPECT_EQ(reader->GetAppVersion(), 0x050500FFu);
    EXPECT_EQ(reader->GetPathMode(), PatchStreamContext::kPathUnchanged);
    EXPECT_FALSE(reader->resourceFlag);
    // A new context belongs to no container, slot, program or group yet; -1 says so, because 0
    // would be a valid index.
    EXPECT_EQ(reader->containerIndex, -1);
    EXPECT_EQ(reader->slotIndex, -1);
    EXPECT_EQ(reader->programIndex, -1);
    EXPECT_EQ(reader->groupIndex, -1);
    reader->SetAppVersion(0x06040000);
    EXPECT_EQ(reader->GetAppVersion(), 0x06040000u);

    // A version handed to a writer must not turn into a path mode.
    auto writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathFileNameOnly);
    // The call has no effect on a writer: the version still reads as 0 afterwards and the path
    // mode given at creation stays.
    writer->SetAppVersion(0x050500FF);
    EXPECT_EQ(writer->GetPathMode(), PatchStreamContext::kPathFileNameOnly);
    EXPECT_EQ(writer->GetAppVersion(), 0u);
}
