// The audio file probes and chunk finders: what they report found is in the
// file where they say it is. The first input byte picks the byte order and
// alignment of the chunk finders; the rest is the file.

#include "FuzzHarness.h"

#include "formats/files/AudioFileProbes.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BPath.h"

#include <cstring>
#include <fstream>
#include <string_view>

namespace {

// Compares what the probes and finders claim with the raw bytes they were given. The path probes
// read the input from this file, while the chunk finders work on the same bytes in memory. Small
// builders assemble the seed files chunk by chunk. Prepare must set the path before an input is
// handled.
std::filesystem::path gFile;

// Packs the first character highest, so "RIFF" becomes 0x52494646. The cast to an unsigned byte
// keeps a character above 0x7F from spreading its sign over the others, and the array type accepts
// only four-character literals.
constexpr uint32_t FourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

bool HasIdAt(const uint8_t* data, size_t size, int64_t offset, uint32_t id)
{
    // Rejects negative offsets, which arise when a header length is taken from a small position,
    // before any pointer is formed. In 12 bytes, offset 8 is the last that fits.
    if (offset < 0 || offset + 4 > int64_t(size))
        return false;
    const uint8_t* p = data + offset;
    // Ids are compared in file order, whatever byte order the finder used for sizes.
    return (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3])) == id;
}

bool Contains(std::string_view bytes, std::string_view what) { return bytes.find(what) != std::string_view::npos; }

// Writes the id, a four-byte size and the data. The size leaves out the padding byte: seven bytes
// of data are stored as 07 00 00 00, or 00 00 00 07 in big-endian order, and a zero follows if
// padding is asked for.
std::string Chunk(const std::string& id, const std::string& data, bool pad, bool bigEndian = false)
{
    std::string out = id;
    for (int i = 0; i < 4; ++i)
        out += char(data.size() >> (8 * (bigEndian ? 3 - i : i)) & 0xFF);
    out += data;
    if (pad && data.size() % 2 == 1)
        out += '\0';
    return out;
}

std::string Riff(const std::string& form, const std::string& body)
{
    // The form type is part of the chunk's data, so the size covers it as well as the body.
    return Chunk("RIFF", form + body, false);
}

void Probes(const uint8_t* data, size_t size)
{
    std::ofstream(gFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const BPath path = BPath::FromFileSystemPath(gFile);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Checked one way only: a reported chunk needs these ids somewhere in the file, but a file
    // with all of them may still be turned down. The text probe further down must agree both ways.
    if (WavHasSliceChunk(path))
        fuzz::Require(Contains(bytes, "RIFF") && Contains(bytes, "WAVE") && Contains(bytes, "strc"),
                      "a slice chunk is found only in a file that has one");
    if (AiffHasTransientChunk(path))
        fuzz::Require(Contains(bytes, "FORM") && Contains(bytes, "AIFF") && Contains(bytes, "trns"),
                      "a transient chunk is found only in a file that has one");
    // The length test comes first, so the comparison never runs past a short input.
    const bool vst = size >= 12 && std::memcmp(data, "vst samples,", 12) == 0;
    fuzz::Require(FileStartsWithVstSamples(path) == vst, "the text start is read as the file has it");
}

void Finders(uint8_t choice, const uint8_t* data, size_t size)
{
    // Bit 0 picks the byte order and bit 1 the alignment: 2 means no swap and alignment 2.
    const bool swap = (choice & 1) != 0;
    const int32_t alignment = (choice >> 1 & 1) != 0 ? 2 : 1;
    BFileMem file;
    if (size == 0 || file.OpenMemory(data, static_cast<uint32_t>(size), false) != 0)
        return;
    BFileBase::ChunkQuery form;
    form.id = FourCC("RIFF");
    form.formType = FourCC("WAVE");
    if (!file.FindFormChunk(form, swap, alignment))
        return;
    // The position lies just after the id, size and form type. For a form at the start of the file
    // it is 12, so the id is looked for at 0 and the type at 8.
    fuzz::Require(HasIdAt(data, size, int64_t(form.position) - 12, form.id) &&
                      HasIdAt(data, size, int64_t(form.position) - 4, form.formType),
                  "a found form chunk has its id and form type where it is said to be");
    for (const uint32_t id : {FourCC("fmt "), FourCC("strc"), FourCC("LIST")}) {
        // Each search starts from a fresh copy of the found form, so a hit for one id does not
        // move the start of the next.
        BFileBase::ChunkQuery chunk = form;
        chunk.id = id;
        chunk.formType = FourCC("INFO");
        const bool asForm = id == FourCC("LIST");
        if (file.FindChunk(chunk, swap, asForm, alignment))
            fuzz::Require(HasIdAt(data, size, int64_t(chunk.position) - (asForm ? 12 : 8), id),
                          "a found chunk has its id where it is said to be");
    }
}

} // namespace

void fuzz::Prepare() { gFile = ScratchFolder("probes") / "input"; }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    const std::string fmt = Chunk("fmt ", std::string(16, 'f'), true);
    const std::string odd = Chunk("LIST", "INFOabc", true);
    return {
        {"wav-with-slices", Prefixed(1, Riff("WAVE", fmt + odd + Chunk("strc", "ssss", true)))},
        {"wav-unpadded", Prefixed(3, Riff("WAVE", fmt + Chunk("LIST", "INFOabc", false) + Chunk("strc", "s", false)))},
        {"aiff-with-transients", Prefixed(0, Chunk("FORM", "AIFF" + Chunk("trns", "tt", true, true), false, true))},
        {"vst-samples", Prefixed(0, BytesOf("vst samples,0,1"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Covers the probes and the finders alike, as it lasts until the return.
    fuzz::AllocationBound bound(size, 16, 64 * 1024);
    Probes(data + 1, size - 1);
    Finders(data[0], data + 1, size - 1);
    return 0;
}
