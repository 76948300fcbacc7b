// Instrument, multi, bank and group files through the load entry point. The
// first input byte picks the file's extension, the rest is the file. A failed
// load leaves the instrument the slot held (a multi may empty the rack); an
// instrument that loads saves, loads and saves again to the same bytes.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/patch/LoadPatch.h"

namespace {

const char* const kNames[] = {"input.qzi", "input.qzm", "input.qzb", "input.qzg"};
// Where each kind loads: beside the known instrument, the whole multi, the
// second container, the known instrument's group 0.
const int32_t kSlots[] = {1, -1, 128, 0};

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
    const std::vector<uint8_t> first = fuzz::Patches().Save("copy.qzi", 0, 1);
    fuzz::Require(!first.empty(), "a loaded instrument saves");
    fuzz::Patches().FreshEngine();
    // The saved instrument names the file it came from: the copy is read from a
    // file of the same name.
    fuzz::Require(fuzz::Patches().Load(kNames[0], first.data(), first.size(), 1) == kLoadOk, "a saved instrument loads");
    fuzz::Require(fuzz::Patches().Save("copy.qzi", 0, 1) == first, "load-save-load-save gives the same bytes");
    return 0;
}
