// Instrument, multi, bank and group files through the load entry point. The
// first input byte picks the file's extension, the rest is the file. A failed
// load leaves the instrument the slot held (a multi may empty the rack); an
// instrument that loads saves, loads and saves again to the same bytes. The
// seeds carry each of the three header forms (the two older ones in both byte
// orders), so that the headers' fields are damaged as well as the bodies.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/Ts1PatchTestSupport.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

namespace {

const char* const kNames[] = {"input.qzi", "input.qzm", "input.qzb", "input.qzg"};
// Where each kind loads: beside the known instrument, the whole multi, the
// second container, the known instrument's group 0.
const int32_t kSlots[] = {1, -1, 128, 0};

// A second-form instrument with one empty group, as its writer kept it.
std::string SecondFormText()
{
    return "<?xml version=\"1.0\"?>\n<Ts2_Program index=\"0\" name=\"Second\" version=\"1.0\">\n<Parameters/>\n"
           "<Scripts/>\n<Polyphony/>\n<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n"
           "<Ts2_Group index=\"0\" name=\"g\" version=\"1.10\">\n<Parameters><V name=\"volume\" value=\"0.5\"/>"
           "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n"
           "<PlaybackMode version=\"2.0\"><V name=\"mode\" value=\"sampler\"/></PlaybackMode>\n<GroupInsertFX/>\n"
           "<IntModulators/>\n<ExtModulators/>\n</Ts2_Group>\n</Groups>\n<Zones>\n</Zones>\n</Ts2_Program>\n";
}

std::vector<uint8_t> BytesOfFile(const std::string& file) { return {file.begin(), file.end()}; }

// The oldest form's 36 bytes byte-reversed field by field, as a machine of
// the other byte order wrote them.
std::string Reversed36(std::string file)
{
    SwapPatchHeaderForm1(reinterpret_cast<uint8_t*>(file.data()));
    return file;
}

} // namespace

void fuzz::Prepare() { Patches(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    fuzz::Patches().SeedEngine();
    seeds.push_back({"instrument", Prefixed(0, fuzz::Patches().Save("seed.qzi", 0, 1))});
    seeds.push_back({"multi", Prefixed(1, fuzz::Patches().Save("seed.qzm", -1, -1))});
    seeds.push_back({"bank", Prefixed(2, fuzz::Patches().Save("seed.qzb", 0, -1))});
    seeds.push_back({"group", Prefixed(3, fuzz::Patches().Save("seed.qzg", 0, 1, 1))});
    for (const Seed& seed : seeds)
        Require(seed.bytes.size() > 1, "the saver writes every seed");
    Ts2FileOptions swapped;
    swapped.swapped = true;
    Ts2FileOptions multi;
    multi.kind = 0;
    const std::string oldest = V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {}));
    seeds.push_back({"second-form", Prefixed(0, BytesOfFile(Ts2PatchFileBytes(SecondFormText())))});
    seeds.push_back({"second-form-reversed", Prefixed(0, BytesOfFile(Ts2PatchFileBytes(SecondFormText(), swapped)))});
    seeds.push_back({"second-form-multi", Prefixed(1, BytesOfFile(Ts2PatchFileBytes(SecondFormText(), multi)))});
    seeds.push_back({"oldest-form", Prefixed(0, BytesOfFile(oldest))});
    seeds.push_back({"oldest-form-reversed", Prefixed(0, BytesOfFile(Reversed36(oldest)))});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 4;
    fuzz::Patches().FreshEngine();
    int32_t result = kLoadFailed;
    {
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        result = fuzz::Patches().Load(kNames[kind], data + 1, size - 1, kSlots[kind]);
    }
    if (result != kLoadOk) {
        if (kind != 1)
            fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a failed load leaves the instrument the rack held");
        return 0;
    }
    if (kind != 0)
        return 0;
    std::vector<uint8_t> first = fuzz::Patches().Save("copy.qzi", 0, 1);
    fuzz::Require(!first.empty(), "a loaded instrument saves");
    // An older form becomes the current one when saved; what a current-form
    // load adds (the file's own path) is in from the second save on.
    if (PatchHeaderFormOfBytes(data + 1, size - 1) != 3) {
        fuzz::Patches().FreshEngine();
        fuzz::Require(fuzz::Patches().Load(kNames[0], first.data(), first.size(), 1) == kLoadOk,
                      "a converted instrument loads");
        first = fuzz::Patches().Save("copy.qzi", 0, 1);
    }
    fuzz::Patches().FreshEngine();
    // The saved instrument names the file it came from: the copy is read from a
    // file of the same name.
    fuzz::Require(fuzz::Patches().Load(kNames[0], first.data(), first.size(), 1) == kLoadOk, "a saved instrument loads");
    fuzz::Require(fuzz::Patches().Save("copy.qzi", 0, 1) == first, "load-save-load-save gives the same bytes");
    return 0;
}
