// Sound-information documents and old sound-pack files. The first input byte
// picks the reader: 0 the document reader (the rest is the document's text),
// 1 the chunk walker (the rest is a sound-pack file).

#include "FuzzHarness.h"

#include "gp/FilePath.h"
#include "gp/MemoryStream.h"
#include "tslibs/soundconverter/ChunkWalker.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include <fstream>

namespace {

// Set by Prepare(); SoundPack() writes its input file here.
std::filesystem::path gFolder;

// Returns the record in the form the writer produces now. Failing to open the stream or to write
// counts as a finding, so use it only on records that are expected to be writable.
std::string Written(const OV::SND::SoundInfo& info)
{
    OV::GP::MemoryStream stream;
    fuzz::Require(stream.open(3, 1024, 1.5f), "a memory stream opens");
    fuzz::Require(info.writeDocument(stream), "a record read is written");
    const auto& memory = stream.memory();
    // The length comes from the write position, not from the memory block, which may reach past
    // the last byte written.
    return std::string(reinterpret_cast<const char*>(memory.data()), size_t(stream.storage()->tell()));
}

// The stream is opened on the caller's text and ends with this call, so a temporary string is
// enough as the argument.
bool ReadText(OV::SND::SoundInfo& info, const std::string& text)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(text.data(), text.size());
    return info.readDocument(stream, uint32_t(text.size()));
}

void Document(const uint8_t* data, size_t size)
{
    OV::SND::SoundInfo info;
    bool read = false;
    {
        // The bound covers the first read alone; the round trips below allocate outside it.
        fuzz::AllocationBound bound(size, 256, 8 << 20);
        read = ReadText(info, std::string(reinterpret_cast<const char*>(data), size));
    }
    if (!read) return;
    // What was read is written in the current form, which reads back; after
    // that first trip the form is settled.
    OV::SND::SoundInfo again;
    fuzz::Require(ReadText(again, Written(info)), "a written document reads back");
    // Comparison starts with the second writing. The first may differ from the input, which can be
    // in an older form or spaced differently.
    const std::string settled = Written(again);
    OV::SND::SoundInfo third;
    fuzz::Require(ReadText(third, settled) && Written(third) == settled, "a settled document reads as written");
}

// Reads each chunk's value; the value's low bits pick the verdict, so that
// every path of the walk is taken.
class CountingReader : public OV::SND::ISoundFileReader {
public:
    // An info tag is accepted without reading. For other tags four bytes are read, and the file is
    // refused when the low four bits are all set: 15 and 31 refuse it, 16 does not.
    bool begin(uint32_t tag, OV::GP::Stream& stream, int32_t) override
    {
        uint32_t value = 0;
        if (tag != OV::SND::chunkTag("info")) OV::SND::readTag(value, stream);
        return (value & 0xF) != 0xF;
    }
    void enter(int32_t) override { ++entered; }
    // Reads at most four bytes and leaves the rest of the chunk to the walker. A chunk shorter
    // than four bytes keeps the value 0 and goes on. Only the low three bits count: 9 gives 1 and
    // skips the chunk, 10 gives 2 and stops the walk.
    int32_t chunk(uint32_t, OV::GP::Stream& stream, uint32_t size) override
    {
        ++chunks;
        uint32_t value = 0;
        if (size >= 4) OV::SND::readTag(value, stream);
        switch (value & 0x7) {
        case 1: return kSkipChunk;
        case 2: return kStop;
        case 3: return 0;
        default: return kGoOn;
        }
    }
    void end(bool) override { ++ended; }

    // The three counters are read by SoundPack() after the walk to check how often the walker
    // called back.
    size_t chunks = 0;
    int entered = 0;
    int ended = 0;
};

void SoundPack(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = gFolder / "pack.qsp";
    {
        // The inner block closes the file, so that its bytes are flushed before the walker opens
        // it by path.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fuzz::AllocationBound bound(size, 64, 1 << 20);
    OV::SND::ChunkWalker walker;
    OV::GP::CompressedFileStream stream;
    const int32_t opened = walker.open(OV::GP::FilePath(file.string()), OV::SND::ChunkWalker::kSoundPackDocumentType,
                                       OV::SND::ChunkWalker::kSoundPackHighestVersion, stream);
    fuzz::Require(opened >= 0 && opened <= 3, "open answers one of its results");
    // A file that is not opened is an ordinary outcome for arbitrary bytes, so the input ends here
    // without a walk.
    if (opened != OV::SND::ChunkWalker::kOpened) return;
    CountingReader reader;
    const int32_t result = walker.walk(stream, reader);
    fuzz::Require(result == 0 || result == 3 || result == 4, "a walk answers one of its results");
    // A chunk header is 20 bytes at least: the walk never hands out more chunks than the file holds.
    fuzz::Require(reader.chunks <= size / 20 + 1, "every chunk is handed out once");
    // A walk may enter without reaching the end, but an end without an enter fails. Both counts
    // stay 0 when the walk never gets that far.
    fuzz::Require(reader.ended <= reader.entered && reader.entered <= 1, "enter and end come once each");
    // The reader and the stream are locals of this function, so a pointer kept after the walk
    // would outlive what it points to.
    fuzz::Require(reader.walker() == nullptr && walker.stream() == nullptr, "a walk lets go when it ends");
}

// Appends the value with its lowest byte first: 325, which is 0x145, becomes 45 01 00 00.
void Put(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// Builds a 60-byte file header (4 + 4 + 16 + 32 + 4) and then 28 bytes for each chunk, whose last
// four are the value that CountingReader takes its verdict from.
std::string SoundPackBytes(const std::vector<std::pair<const char*, uint32_t>>& chunks, uint32_t version)
{
    std::string bytes;
    Put(bytes, OV::GP::fourCharCode("-ov-"));
    Put(bytes, 2);
    bytes += "#OV#CS#Document#";
    std::string kind = OV::SND::ChunkWalker::kSoundPackDocumentType;
    // The type name fills a field of exactly 32 bytes, padded with NULs; the version has to start
    // right behind it.
    kind.resize(32, '\0');
    bytes += kind;
    Put(bytes, version);
    for (const auto& [tag, value] : chunks) {
        Put(bytes, OV::GP::fourCharCode("data"));
        Put(bytes, 2);
        // The tag pointer is treated as an array of five characters, so each tag in the list must
        // be a literal of four characters plus its terminator; the spaces in "zsp " count.
        Put(bytes, OV::GP::fourCharCode(*reinterpret_cast<const char(*)[5]>(tag)));
        Put(bytes, OV::GP::fourCharCode("none"));
        Put(bytes, 4);
        Put(bytes, 4);
        Put(bytes, value);
    }
    return bytes;
}

} // namespace

void fuzz::Prepare() { gFolder = ScratchFolder("soundinfo"); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    OV::SND::SoundInfo info;
    // The ampersand and angle brackets make the writer and the reader deal with characters that
    // XML reserves.
    info.name = "Pad & <Lead>";
    info.inputs = "2";
    info.banks = {"Bank 1", "Bank 2"};
    info.setModules({"Verb", "Delay"});
    info.setComponents({"Verb"});
    info.setAttribute("Warm", "very");
    info.addAttribute("Synth Pad");
    seeds.push_back({"current", Prefixed(0, Written(info))});
    // The older layout, with its attributes spread over named elements in one info block and a
    // user-set attribute in a second one.
    seeds.push_back({"legacy",
                     Prefixed(0, std::string(
                                     "<OV_DOC_HEADER doc_version=\"306\"><doc_name>Old</doc_name><info>"
                                     "<commonAttr><a/><Author>A</Author><Vendor>V</Vendor><Bankname>B</Bankname>"
                                     "<Comment>c</Comment><s/><Prop/><Color A=\"red\"/></commonAttr>"
                                     "<TechnicalAttr><DeviceType A=\"Instrument\"/><s/>"
                                     "<TechnicalProperties NumInputs=\"2\" NumOutputs=\"4\"/>"
                                     "<Plugins><Plugin>Verb</Plugin></Plugins></TechnicalAttr>"
                                     "<MusicalAttr><Instrument A=\"Synth\"/><Type A=\"FM\"/><Timbre A=\"Warm\"/>"
                                     "<Articulation A=\"Lead\"/><Genre A=\"Rock\"/></MusicalAttr></info>"
                                     "<info><attribute><value>Tom</value><user-set>1</user-set></attribute></info>"
                                     "</OV_DOC_HEADER>"))});
    // The value 1 on the slot chunk asks for a skip, while the zeros let the walk go on.
    seeds.push_back({"pack-closed",
                     Prefixed(1, SoundPackBytes({{"zsp ", 0}, {"info", 0}, {"zsp ", 0}, {"slot", 1}, {"ZSP ", 0},
                                                 {"ssnd", 0}, {"ZSP ", 0}, {"info", 0}},
                                                325))});
    // The value 2 on chan asks the walk to stop before the closing CHAN chunk.
    seeds.push_back({"pack-open", Prefixed(1, SoundPackBytes({{"info", 0}, {"chan", 2}, {"CHAN", 0}}, 300))});
    std::string truncated = SoundPackBytes({{"zmid", 0}, {"info", 0}, {"slot", 0}, {"ZMID", 0}}, 325);
    // Four chunks make 60 + 4 * 28 = 172 bytes. Cutting 30 leaves 142, which removes the last
    // chunk whole and two bytes of the slot chunk's value, so the file ends inside a chunk.
    truncated.resize(truncated.size() - 30);
    seeds.push_back({"pack-truncated", Prefixed(1, truncated)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // First bytes other than 0 and 1 select no reader, and the input is passed over.
    if (data[0] == 0)
        Document(data + 1, size - 1);
    else if (data[0] == 1)
        SoundPack(data + 1, size - 1);
    return 0;
}
