/*
 * Checks how a patch file is sorted onto a load road, and that a later load keeps to that result.
 * The fixture builds patch bytes of four header generations and stores them plain, inside a
 * monolith or inside a file container; the tests then compare what ClassifyLoadSource reports with
 * what was written. The last test passes a stored LoadSource to LoadPatchFromSource after the file
 * on disk has been replaced. Files go through the fixture's folder_ under reused names, so each
 * write has to come before the classification that reads it.
 */
#include "formats/patch/LoadSource.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/patch/LoadPatch.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Wrap { kPlain, kMonolith, kContainer };

// The part of a LoadSource that depends on generation and wrapping. The remaining fields are
// checked directly in the loop, because they follow from the path, the extension or the wrapping
// alone.
struct Classified {
    LoadRoad road;
    int32_t versionClass;
    int32_t headerSize;
};

class LoadSourceTest : public PatchFileTest {
protected:
    // The patch of each header generation as the project writes it: a sound
    // container (4), a binary header with a compressed body (3), a version-2
    // text patch (2) and the oldest 36-byte header (1).
    std::string PatchBytes(int32_t generation, uint16_t headerKind)
    {
        switch (generation) {
        case 4: {
            // Built on first use and then reused. headerKind plays no part here: the same
            // instrument bytes are stored under all four extensions, so for this generation the
            // kind the test expects can only come from the extension. The wave tone.wav is written
            // by the test before the first call.
            if (containerPatch_.empty()) {
                WriteOneZoneInstrument("seed.qzi", "tone.wav", "seed");
                containerPatch_ = folder_.read("seed.qzi");
            }
            return containerPatch_;
        }
        case 3: {
            BFileMem file;
            // EXPECT is used here because the ASSERT macros return without a value, which does not
            // compile in a function that returns a string.
            EXPECT_EQ(file.OpenMemory(nullptr, 0, true), 0);
            BinPatchHeader header;
            header.Init();
            header.SetU16(BinPatchHeader::kOffsetKind, headerKind);
            // Filler is enough for the body: the tests classify these bytes and compare them, but
            // never load them as a program.
            const std::string body(64, 'x');
            EXPECT_TRUE(SER::WritePlainPatch(file, header, body.data(), body.size()));
            // Copies the bytes out, since the memory file is gone once this case returns.
            return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetContentSize());
        }
        case 2: {
            Ts2FileOptions options;
            options.kind = headerKind;
            return Ts2PatchFileBytes("<?xml version=\"1.0\"?>\n", options);
        }
        default: {
            // Magic and a header version below 0x100, the rest of the 36 bytes empty.
            std::string header(BinPatchHeader::kSizeForm1, '\0');
            const uint32_t magic = 0x7FA89012;
            // Stores the magic lowest byte first, whatever the byte order of the machine:
            // 0x7FA89012 becomes 12 90 A8 7F.
            for (int i = 0; i < 4; ++i)
                header[size_t(i)] = char(magic >> (8 * i));
            header[8] = char(0x90);
            return header + "OvSS_Kit\n";
        }
        }
    }

    // The patch written as `name`: the file itself, the patch item of a
    // monolith behind a header, or the "patch.<ext>" part of a file container.
    void Write(const std::string& name, Wrap wrap, const std::string& patch)
    {
        const fs::path target = folder_.path() / name;
        // The name must have an extension. Both wrapped forms below drop its dot with substr(1),
        // so "case.qzi" gives "qzi", while an empty extension would make substr throw.
        if (wrap == Wrap::kPlain) {
            folder_.write(name, patch);
            return;
        }
        // The monolith writer takes its item from a file on disk, so the patch is put there first.
        // The container branch reads the bytes from memory instead.
        folder_.write("item.bin", patch);
        if (wrap == Wrap::kMonolith) {
            BMonolithWriter writer;
            // A failed ASSERT leaves only this function, not the test that called it; the test
            // would go on with whatever the target then holds.
            ASSERT_NE(writer.Root().AddItem(BMonolith::kKindPatch, "inner." + fs::path(name).extension().string().substr(1),
                                            folder_.path() / "item.bin"),
                      nullptr);
            BinPatchHeader prefix;
            prefix.Init();
            // The header in front of the monolith carries the mark but no kind or generation of
            // the wrapped patch. What the test expects for those has to come from the extension
            // and the inner item.
            prefix.SetU32(BinPatchHeader::kOffsetMonolithMark, 1);
            ASSERT_EQ(writer.Write(target, prefix.Data(), BinPatchHeader::kSize), BMonolithWriter::kOk);
            return;
        }
        OV::GP::FileContainerContentSource part;
        part.name = "patch." + fs::path(name).extension().string().substr(1);
        part.size = patch.size();
        part.data = patch.data();
        OV::GP::FileContainerStorage container;
        ASSERT_TRUE(container.open(OV::GP::utf8ToWide(target.string()), std::string(), OV::GP::kModeWrite, 0,
                                   OV::GP::FileContainerStorage::kUnlimited));
        ASSERT_FALSE(container.appendContentList({part}, false, true).empty());
        // The storage is closed before the function returns, and the test opens the target only
        // after that.
        container.closeAll();
    }

    // Bytes of the generation 4 patch, empty until PatchBytes first needs them. Each test has its
    // own fixture object, so nothing carries over between tests.
    std::string containerPatch_;
};

TEST_F(LoadSourceTest, EveryKindInEveryWrappingIsClassifiedByItsPatch)
{
    folder_.write("tone.wav", Pcm16WavBytes(64, 1, 44100, [](int i, int) { return i * 100; }));
    struct KindCase {
        const char* extension;
        int32_t kind;
        uint16_t headerKind;
    };
    // Extension, expected kind and the kind number written into the binary and text headers. The
    // two agree in each row, so no case here has a header that contradicts its extension.
    const KindCase kinds[] = {
        {"qzi", kLoadKindInstrument, 1},
        {"qzm", kLoadKindMulti, 0},
        {"qzb", kLoadKindBank, 2},
        {"qzg", kLoadKindGroup, 4},
    };
    // The oldest header takes the kit road only as a plain file; inside a
    // monolith or container the outer bytes decide, and it is second generation.
    const auto expected = [](int32_t generation, Wrap wrap) -> Classified {
        switch (generation) {
        case 4: return {LoadRoad::kCurrent, 4, 222};
        case 3: return {LoadRoad::kCurrent, 3, 222};
        case 2: return {LoadRoad::kSecondGeneration, 2, 170};
        default: return {wrap == Wrap::kPlain ? LoadRoad::kKit : LoadRoad::kSecondGeneration, 1, 36};
        }
    };
    // Runs 4 kinds by 3 wrappings by 4 generations, 48 cases. The 12 cases of one extension
    // overwrite the same file, so a result remembered by path would show up as a mismatch.
    for (const KindCase& k : kinds) {
        for (Wrap wrap : {Wrap::kPlain, Wrap::kMonolith, Wrap::kContainer}) {
            for (int32_t generation : {4, 3, 2, 1}) {
                const std::string name = "case." + std::string(k.extension);
                SCOPED_TRACE(name + " wrap " + std::to_string(int(wrap)) + " generation " + std::to_string(generation));
                const std::string patch = PatchBytes(generation, k.headerKind);
                Write(name, wrap, patch);
                const BPath path = PathOf(name);
                const LoadSource source = ClassifyLoadSource(path);
                const Classified want = expected(generation, wrap);
                EXPECT_EQ(source.road, want.road);
                EXPECT_EQ(source.kind, k.kind);
                EXPECT_EQ(source.versionClass, want.versionClass);
                EXPECT_EQ(source.headerSize, want.headerSize);
                std::string upper = k.extension;
                // The extension is reported in capitals, "qzi" as "QZI". The cast keeps toupper
                // defined where char is signed, since it accepts no negative values other than
                // EOF.
                for (char& c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(source.extension, upper);
                EXPECT_EQ(source.monolith, wrap == Wrap::kMonolith);
                EXPECT_EQ(source.container, wrap == Wrap::kContainer);
                EXPECT_EQ(source.askedPath, path);
                const int32_t readType = wrap == Wrap::kPlain      ? BPath::kTypePlain
                                         : wrap == Wrap::kMonolith ? BPath::kTypeMonolith
                                                                   : BPath::kTypeContainer;
                EXPECT_EQ(source.readPath.GetType(), readType);
                // Samples are looked up from the folder for a plain file, but from inside the
                // wrapper otherwise: the empty inner path stands for the top level of the monolith
                // or container itself.
                BPath root = path.GetFolder();
                if (wrap == Wrap::kMonolith) {
                    ASSERT_TRUE(root.MakeMonolithPath(path, BPath()));
                } else if (wrap == Wrap::kContainer) {
                    ASSERT_TRUE(root.MakeContainerPath(path, BPath()));
                }
                EXPECT_EQ(source.sampleRoot, root);
                // The kit reader parses its file itself; every other road has
                // the patch's own bytes, not those of what wraps it.
                if (source.road != LoadRoad::kKit) {
                    EXPECT_TRUE(source.contentComplete);
                    EXPECT_EQ(std::string(source.content.begin(), source.content.end()), patch);
                }
            }
        }
    }
}

TEST_F(LoadSourceTest, WhatCannotBeReadIsARoadOfItsOwn)
{
    // The content is a well-formed generation 3 patch, so only the .txt extension can be the
    // reason for kWrongType.
    folder_.write("notes.txt", PatchBytes(3, 1));
    BinPatchHeader prefix;
    prefix.Init();
    prefix.SetU32(BinPatchHeader::kOffsetMonolithMark, 1);
    BMonolithWriter writer;
    folder_.write("tone.wav", Pcm16WavBytes(8, 1, 44100, [](int i, int) { return i; }));
    // The wave is the only item added, so the file opens as a monolith with a patch extension and
    // yet has nothing to load.
    ASSERT_NE(writer.Root().AddItem(2, "tone.wav", folder_.path() / "tone.wav"), nullptr);
    ASSERT_EQ(writer.Write(folder_.path() / "samples only.qzi", prefix.Data(), BinPatchHeader::kSize),
              BMonolithWriter::kOk);
    struct Case {
        BPath path;
        LoadRoad road;
    };
    // The absent file has an accepted extension, which separates kUnreadable from kWrongType: the
    // first is about the content, the second about the name.
    const Case cases[] = {
        {BPath(), LoadRoad::kNotLoadable},
        {PathOf("notes.txt"), LoadRoad::kWrongType},
        {PathOf("absent.qzi"), LoadRoad::kUnreadable},
        // A monolith without a patch item.
        {PathOf("samples only.qzi"), LoadRoad::kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.ToString());
        EXPECT_EQ(ClassifyLoadSource(c.path).road, c.road);
    }
    // The same file through the full load call: an unreadable source has to come back as
    // kLoadFailed.
    EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("samples only.qzi"), true, false, false, false, false, nullptr),
              kLoadFailed);
}

TEST_F(LoadSourceTest, AFileReplacedAfterItWasClassifiedIsReadAsClassifiedOrNotAtAll)
{
    const auto wave = Pcm16WavBytes(64, 1, 44100, [](int i, int) { return i * 100; });
    folder_.write("first.wav", wave);
    folder_.write("second.wav", wave);
    // Which file was read shows in the sample its one zone plays.
    const auto sampleOf = [this](int32_t programIndex) {
        const BProgram* program = engine_->GetProgram(programIndex);
        const BZone* zone = program != nullptr ? program->GetZone(0) : nullptr;
        return zone != nullptr && zone->GetSample() != nullptr ? zone->GetSample()->path.GetFileName().ToString() : std::string();
    };
    WriteOneZoneInstrument("piano.qzi", "first.wav", "piano");
    // Taken once and used for both loads below. It holds the bytes read at this moment, which is
    // why first.wav is still expected after piano.qzi has changed twice.
    const LoadSource first = ClassifyLoadSource(PathOf("piano.qzi"));
    ASSERT_EQ(first.road, LoadRoad::kCurrent);
    // Replaced by another instrument, and then by a file of another generation.
    WriteOneZoneInstrument("piano.qzi", "second.wav", "piano");
    EXPECT_EQ(LoadPatchFromSource(engine_.get(), 0, -1, first, true, false, false, false, false, nullptr), kLoadOk);
    EXPECT_EQ(sampleOf(0), "first.wav");
    folder_.write("piano.qzi", Ts2PatchFileBytes("<?xml version=\"1.0\"?>\n"));
    // Loads to 128 rather than 0, so that first.wav found there cannot be left over from the load
    // before.
    EXPECT_EQ(LoadPatchFromSource(engine_.get(), 128, -1, first, true, false, false, false, false, nullptr), kLoadOk);
    EXPECT_EQ(sampleOf(128), "first.wav");

    // The older readers open the file again: they run only on the file classified.
    static int32_t calls = 0;
    // A static keeps its value when the test is repeated in one process, so it is reset here.
    // Being static also lets the stub below count without capturing anything.
    calls = 0;
    // The stub stands in for the second-generation reader. It only counts and returns 0, which the
    // load reports as kLoadOk, so there is no program at 256 to look at afterwards.
    SetLegacyPatchLoaders(nullptr, [](BEngine*, const BPath&, const LegacyLoadRequest&) {
        ++calls;
        return int32_t{0};
    });
    folder_.write("old.qzi", Ts2PatchFileBytes("<?xml version=\"1.0\"?>\n"));
    const LoadSource old = ClassifyLoadSource(PathOf("old.qzi"));
    ASSERT_EQ(old.road, LoadRoad::kSecondGeneration);
    EXPECT_EQ(LoadPatchFromSource(engine_.get(), 256, -1, old, true, false, false, false, false, nullptr), kLoadOk);
    EXPECT_EQ(calls, 1);
    WriteOneZoneInstrument("old.qzi", "second.wav", "newer");
    // old.qzi now holds a current instrument, which no longer matches the stored classification.
    // The load has to be refused before the reader is called, so the counter stays at 1.
    EXPECT_EQ(LoadPatchFromSource(engine_.get(), 0, -1, old, true, false, false, false, false, nullptr), kLoadFailed);
    // The loaders are set through a free function and would outlive this test, so the stub is
    // taken out again.
    SetLegacyPatchLoaders(nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    // The refused load was aimed at program 0. Finding first.wav there, not second.wav, shows that
    // it left the earlier program in place.
    EXPECT_EQ(sampleOf(0), "first.wav");
    EXPECT_TRUE(messages_.empty());
}

} // namespace
