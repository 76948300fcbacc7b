// Reading a 100 MB version-2 text multi: the whole scan, parse and list building
// against inflating the same body alone, so the ratio shows what the text reader
// adds to decompression.

#include "BaselineReporter.h"
#include "formats/files/BFileCompressed.h"
#include "formats/patch/LegacyPatchReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds an XML text of at least 100 MiB, compresses it with zlib and times two ways of reading it
// back: inflating it in chunks, and parsing it in full. MultiText assembles the text from V's
// elements, Body keeps the one compressed copy, and OpenBody puts a new file object over it for
// each iteration, so every read starts at the beginning. V inserts name and value as they are, so
// a caller must escape XML characters itself.
std::string V(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// A multi of programs with two groups and many zones, grown to `bytes` of text.
std::string MultiText(size_t bytes)
{
    std::string zones;
    // Zones alternate between the two groups written below, and all ten parameters of a zone share
    // one value. Zone 19, for example, goes to group 1 with 19 * 7 = 133, wrapped to 5, which
    // keeps values within 0 to 127.
    for (int z = 0; z < 64; ++z) {
        zones += "<Ts2_Zone index=\"" + std::to_string(z) + "\" groupIdx=\"" + std::to_string(z % 2) +
                 "\" version=\"1.1\">\n<Parameters>\n";
        for (const char* name : {"lowKey", "highKey", "rootKey", "lowVelocity", "highVelocity", "volume", "pan",
                                 "tune", "sampleStart", "sampleEnd"})
            zones += V(name, std::to_string(z * 7 % 128));
        // The ampersand in the sample path is already written as an entity, because V does not
        // escape it.
        zones += "</Parameters>\n<Loops><Loop index=\"0\" version=\"1.0\">" + V("mode", "until_end") +
                 V("start", "1000") + V("length", "20000") + "</Loop></Loops>\n<Sample>" +
                 V("file_ex2", "@b1c Samples/piano &amp; keys/C" + std::to_string(z) + ".wav") + "</Sample>\n<Slices/>\n" +
                 "</Ts2_Zone>\n";
    }
    std::string group;
    // The count must match the z % 2 above, or zones would name a group that is not there.
    for (int g = 0; g < 2; ++g) {
        group += "<Ts2_Group index=\"" + std::to_string(g) + "\" name=\"layer\" version=\"1.10\">\n<Parameters>" +
                 V("volume", "1.0") + V("tune", "0") + "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n" +
                 "<LoopOffset version=\"1.0\"/>\n<GroupStart/>\n<PlaybackMode version=\"1.0\">" + V("mode", "sampler") +
                 "</PlaybackMode>\n<GroupInsertFX/>\n<IntModulators><Ts2_IntMod index=\"0\" version=\"1.0\"><Targets>" +
                 "<Target index=\"0\">" + V("par", "volume") + "</Target></Targets>" + V("rate", "2") +
                 "<Envelope type=\"ahdsr\" version=\"1.0\">" + V("attack", "0.01") +
                 "</Envelope></Ts2_IntMod></IntModulators>\n<ExtModulators/>\n</Ts2_Group>\n";
    }
    std::string text = "<?xml version=\"1.0\"?>\n<Ts2_Bank name=\"big\" version=\"1.0\">\n<Parameters/>\n<Outputs/>\n<Slots>\n";
    // The size is tested before each container and again before each program, so the text
    // overshoots the requested size by little more than one program and the closing tags.
    // Container indices start again at 0 after 63.
    for (int slot = 0; text.size() < bytes; ++slot) {
        text += "<Ts2_Container index=\"" + std::to_string(slot % 64) +
                "\" name=\"s\" type=\"multi_program\" version=\"1.0\">\n<Parameters/>\n<Polyphony/>\n<Programs>\n";
        for (int p = 0; p < 128 && text.size() < bytes; ++p)
            text += "<Ts2_Program index=\"" + std::to_string(p) + "\" name=\"p\" version=\"1.0\">\n<Parameters>" +
                    V("volume", "1") + "</Parameters>\n<Scripts/>\n<Polyphony/>\n<ProgramInsertFX/>\n" +
                    "<ProgramSendFX/>\n<Groups>\n" + group + "</Groups>\n<Zones>\n" + zones + "</Zones>\n</Ts2_Program>\n";
        text += "</Programs>\n</Ts2_Container>\n";
    }
    return text + "</Slots>\n</Ts2_Bank>\n";
}

const std::string& Body()
{
    // The lambda runs once, on the first call; later calls return the same string. The
    // uncompressed text is local to it and freed as soon as the compressed copy is made.
    static const std::string body = [] {
        const std::string text = MultiText(size_t{100} << 20);
        // compressBound gives the worst case, so the output cannot run out of room. compress2 then
        // overwrites size with the length it really used, and the resize below cuts the unused
        // tail, which would otherwise follow the stream as zero bytes.
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 6);
        out.resize(size);
        return out;
    }();
    return body;
}

std::unique_ptr<BFileCompressedMem> OpenBody()
{
    auto file = std::make_unique<BFileCompressedMem>();
    const std::string& body = Body();
    // Only a pointer and a 32-bit length are passed. The static string outlives every file opened
    // on it, and 100 MiB of text compresses to far less than the 4 GiB limit.
    file->OpenMemory(body.data(), static_cast<uint32_t>(body.size()), false);
    return file;
}

void inflateOnly(benchmark::State& state)
{
    std::vector<char> chunk(32768);
    for (auto _ : state) {
        auto file = OpenBody();
        uint64_t total = 0;
        // A read of zero bytes ends the loop. The chunk is reused, so the baseline holds no more
        // than 32 KiB of inflated text in its own buffer at a time.
        while (const uint64_t got = file->Read(chunk.data(), chunk.size()))
            total += got;
        benchmark::DoNotOptimize(total);
    }
}

void parseMulti(benchmark::State& state)
{
    for (auto _ : state) {
        // Scan mode with no engine: every list is built and dispatched, no object is made.
        BTs2PatchParser parser(nullptr);
        // Set before Parse, since it decides how the parser treats what it reads.
        parser.scanOnly = true;
        size_t lists = 0;
        // Adds up the attributes of each list it is handed, not the lists themselves; the sum
        // gives the parse a result that can be kept from being optimised away.
        parser.SetObjectBuilder([&lists](BTs2PatchParser&, int32_t, const Ts2AttrList& list, const Ts2AttrList*,
                                         const Ts2Targets*) { lists += list.attrs.size(); });
        parser.SetInput(OpenBody());
        // Anything but zero is a failure. SkipWithError does not leave the loop by itself, so the
        // return is needed.
        if (parser.Parse() != 0) {
            state.SkipWithError("the multi did not parse");
            return;
        }
        // Inside the loop, so giving up the parse state counts towards the measured time.
        parser.ReleaseParseState();
        benchmark::DoNotOptimize(lists);
    }
}

} // namespace

BENCHMARK(inflateOnly)->Name("read 100 MB text multi/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(parseMulti)->Name("read 100 MB text multi/ours")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
