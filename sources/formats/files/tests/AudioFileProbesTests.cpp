// The chunk probes on files laid out by hand: padded and unpadded odd chunks,
// other forms and other top-level chunks first, short files.
#include "formats/files/AudioFileProbes.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Places each byte by shifting, so the test files come out the same whatever the host's byte
// order. Little-endian 0x80000010 gives the bytes 10 00 00 80.
std::string probeU32(uint32_t v, bool bigEndian)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[bigEndian ? 3 - i : i] = char(v >> (8 * i) & 0xFF);
    return out;
}

// The size field counts the data alone, even when a pad byte follows. Seven bytes of data are
// stored with size 7 and take 15 bytes unpadded or 16 padded, header included.
std::string probeChunk(const std::string& id, const std::string& data, bool bigEndian, bool pad)
{
    std::string out = id + probeU32(uint32_t(data.size()), bigEndian) + data;
    if (pad && data.size() % 2 == 1)
        out += '\0';
    return out;
}

// The form's size includes the four bytes of the form type: a body of 24 bytes is announced as 28.
std::string probeForm(const std::string& id, const std::string& form, const std::string& body, bool bigEndian)
{
    return id + probeU32(uint32_t(body.size() + 4), bigEndian) + form + body;
}

BPath probePath(const testing_support::TempFolder& folder, const std::string& name)
{
    return BPath::FromFileSystemPath(folder.path() / name);
}

} // namespace

TEST(AudioFileProbes, SliceAndTransientChunksAreFoundWithAndWithoutPadBytes)
{
    testing_support::TempFolder folder;
    const std::string fmt = probeChunk("fmt ", std::string(16, 'f'), false, true);
    // An odd length is what sets the two layouts apart: the chunk after it starts one byte later
    // when the pad byte is written.
    const std::string odd = std::string(7, 'o');
    // The rows without a hit are near misses: "strc" inside an AVI form, "trns" inside an AIFC
    // form, a form size with its top bit set, and a file that ends right after the form's id. In
    // "junk-first.wav" the wanted form is not the first thing in the file, so the probe has to
    // step over a top-level chunk.
    const struct {
        const char* name;
        std::string bytes;
        bool wavSlices;
        bool aiffTransients;
    } cases[] = {
        {"plain.wav", probeForm("RIFF", "WAVE", fmt + probeChunk("data", "dddd", false, true), false), false, false},
        {"padded.wav", probeForm("RIFF", "WAVE", fmt + probeChunk("LIST", odd, false, true) +
                                                    probeChunk("strc", "ssss", false, true), false), true, false},
        {"unpadded.wav", probeForm("RIFF", "WAVE", fmt + probeChunk("LIST", odd, false, false) +
                                                      probeChunk("strc", "ssss", false, false), false), true, false},
        {"junk-first.wav", probeChunk("JUNK", "jjjjjjjj", false, true) +
                               probeForm("RIFF", "WAVE", probeChunk("strc", "ssss", false, true), false), true, false},
        {"avi.wav", probeForm("RIFF", "AVI ", probeChunk("strc", "ssss", false, true), false), false, false},
        {"transients.aif", probeForm("FORM", "AIFF", probeChunk("COMM", std::string(18, 'c'), true, true) +
                                                        probeChunk("trns", "tt", true, true), true), false, true},
        {"no-transients.aif", probeForm("FORM", "AIFF", probeChunk("COMM", std::string(18, 'c'), true, true), true),
         false, false},
        {"aifc.aif", probeForm("FORM", "AIFC", probeChunk("trns", "tt", true, true), true), false, false},
        {"huge.wav", "RIFF" + probeU32(0x80000010u, false) + "WAVE" + probeChunk("strc", "ss", false, true), false,
         false},
        {"short.wav", "RIFF", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(c.name, c.bytes);
        // Both probes run on each file, so every WAV row also checks that the AIFF probe turns it
        // down, and the other way round.
        EXPECT_EQ(WavHasSliceChunk(probePath(folder, c.name)), c.wavSlices);
        EXPECT_EQ(AiffHasTransientChunk(probePath(folder, c.name)), c.aiffTransients);
    }
    // A file that cannot be opened counts as having no marker chunk; there is no separate error
    // result.
    EXPECT_FALSE(WavHasSliceChunk(probePath(folder, "missing.wav")));
}

// Slice markers found inside make a WAV or AIFF a slice file, which the
// sample test without slices then refuses; the loop formats need no look.
TEST(AudioFileProbes, ProbedMarkersMakeWavAndAiffFilesSliceFiles)
{
    testing_support::TempFolder folder;
    const std::string fmt = probeChunk("fmt ", std::string(16, 'f'), false, true);
    const std::string comm = probeChunk("COMM", std::string(18, 'c'), true, true);
    // The extension decides whether and how a file is probed. "named.wav" and "named.aif" each
    // hold the other format's marker and are no slice files; "sliced.qcw" holds a slice chunk that
    // does not count. "missing.rx2" and "beat.zgr" are slice files by name alone, so one needs no
    // file and the other no sensible content.
    const struct {
        const char* name;
        std::string bytes; // empty: no file
        bool slices;
    } cases[] = {
        {"sliced.wav", probeForm("RIFF", "WAVE", fmt + probeChunk("strc", "ssss", false, true), false), true},
        {"plain.wav", probeForm("RIFF", "WAVE", fmt + probeChunk("data", "dddd", false, true), false), false},
        {"marked.AIFF", probeForm("FORM", "AIFF", comm + probeChunk("trns", "tt", true, true), true), true},
        {"marked.aif", probeForm("FORM", "AIFF", comm + probeChunk("trns", "tt", true, true), true), true},
        {"unmarked.aif", probeForm("FORM", "AIFF", comm, true), false},
        // An AIFF's chunk in a file named WAV, and the other way round.
        {"named.wav", probeForm("FORM", "AIFF", comm + probeChunk("trns", "tt", true, true), true), false},
        {"named.aif", probeForm("RIFF", "WAVE", fmt + probeChunk("strc", "ssss", false, true), false), false},
        {"sliced.qcw", probeForm("RIFF", "WAVE", fmt + probeChunk("strc", "ssss", false, true), false), false},
        {"missing.wav", "", false},
        {"missing.rx2", "", true},
        {"beat.zgr", "anything", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            folder.write(c.name, c.bytes);
        const BPath path = probePath(folder, c.name);
        EXPECT_EQ(IsSliceFile(path), c.slices);
        // Each row is a sample file while slices are allowed, even one that is missing on disk.
        // With slices refused, the answer is the opposite of the slice test.
        EXPECT_TRUE(IsSampleFile(path, false));
        EXPECT_EQ(IsSampleFile(path, true), !c.slices);
    }
}

TEST(AudioFileProbes, ExtensionsAndTextStarts)
{
    // The comparison is exact and in capitals, so a caller holding an extension in another case
    // has to convert it first.
    for (const char* yes : {"REX", "RCY", "RX2"})
        EXPECT_TRUE(IsRexExtension(yes)) << yes;
    for (const char* no : {"rex", "Rx2", "REX2", "", "WAV"})
        EXPECT_FALSE(IsRexExtension(no)) << no;

    testing_support::TempFolder folder;
    // The comma belongs to the text looked for: "eleven" stops one character short of it. The
    // capital S in "other" shows that case matters.
    folder.write("bank.fxb", "vst samples, and more");
    folder.write("eleven", "vst samples");
    folder.write("other", "vst Samples,");
    EXPECT_TRUE(FileStartsWithVstSamples(probePath(folder, "bank.fxb")));
    EXPECT_FALSE(FileStartsWithVstSamples(probePath(folder, "eleven")));
    EXPECT_FALSE(FileStartsWithVstSamples(probePath(folder, "other")));
    EXPECT_FALSE(FileStartsWithVstSamples(probePath(folder, "missing")));
}

TEST(AudioFileProbes, FormAndSubChunkFindersReportSizeAndPosition)
{
    testing_support::TempFolder folder;
    // "LIST" holds three bytes and no pad byte, so it spans 11 bytes and pushes the "cue " chunk
    // to an odd offset, where a search that assumes padding does not look.
    const std::string body = probeChunk("fmt ", std::string(16, 'f'), false, true) +
                             probeChunk("LIST", "odd", false, false) + probeChunk("cue ", "cccc", false, true);
    const std::string avi = probeForm("RIFF", "AVI ", probeChunk("JUNK", "j", false, true), false);
    folder.write("a.wav", avi + probeForm("RIFF", "WAVE", body, false));
    BFile file;
    ASSERT_EQ(file.Open(probePath(folder, "a.wav"), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    BFileBase::ChunkQuery riff{0x52494646, 0x57415645};
    // Another form first: skipped whole, its size counting its form type.
    ASSERT_TRUE(file.FindFormChunk(riff, true, 2));
    // The position is that of the first byte after the form's 12-byte header. The AVI form takes
    // 12 + 10 = 22 bytes, so the WAVE body starts at 34; its 47 bytes plus the form type give a
    // size of 51.
    EXPECT_EQ(riff.position, int32_t(avi.size()) + 12);
    EXPECT_EQ(riff.size, int32_t(body.size() + 4));

    // Only the unpadded pass finds the chunk behind the odd one.
    BFileBase::ChunkQuery cue{0x63756520, 0, int32_t(body.size()), riff.position};
    ASSERT_TRUE(file.FindChunk(cue, true, false, 1));
    EXPECT_EQ(cue.size, 4);
    // 24 bytes of "fmt ", 11 of "LIST" and the chunk's own 8-byte header lead to its first data
    // byte, offset 77.
    EXPECT_EQ(cue.position, riff.position + 24 + 11 + 8);
    // Searches the same window for an id that is not in it, so the search has to end at the
    // window's end and report failure.
    BFileBase::ChunkQuery none{0x73747263, 0, int32_t(body.size()), riff.position};
    EXPECT_FALSE(file.FindChunk(none, true, false, 1));
}
