// What an audio host hands back: the whole multi as a state stream, or one
// instrument as a sound container, through the load entry point's stream and
// container forms. The first input byte picks the form. A failed read leaves
// the rack as it was; a state that reads saves, reads and saves again to the
// same bytes.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/MemoryStream.h"

namespace {

std::vector<uint8_t> Taken(OV::GP::MemoryStream& stream)
{
    const auto* begin = stream.memory().data();
    return {begin, begin + stream.memory().tell()};
}

// The multi's state; empty when it cannot be written.
std::vector<uint8_t> MultiState(BInstrument& engine)
{
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 4096, 2.0f) || !engine.WriteSoundContainer(stream))
        return {};
    return Taken(stream);
}

std::vector<uint8_t> InstrumentContainer(BInstrument& engine, int32_t program)
{
    BOVSRepository repository;
    OV::GP::MemoryStream stream;
    if (!engine.BuildInstrumentRepository(program, repository) || !stream.open(OV::GP::kModeUpdate, 4096, 2.0f) ||
        !repository.Write(stream))
        return {};
    return Taken(stream);
}

bool LoadMulti(BInstrument& engine, const uint8_t* data, size_t size)
{
    OV::GP::MemoryStream stream;
    return stream.openConstBuffer(data, size) && LoadPatch(&engine, stream);
}

bool LoadInstrument(BInstrument& engine, const uint8_t* data, size_t size)
{
    BOVSRepository repository;
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(data, size) || !repository.Read(stream))
        return false;
    bool missing = false;
    return LoadPatchFromRepository(&engine, repository, &missing) == kLoadOk;
}

} // namespace

void fuzz::Prepare() { Patches(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    BInstrument& engine = fuzz::Patches().SeedEngine();
    std::vector<Seed> seeds{{"multi", Prefixed(0, MultiState(engine))},
                            {"instrument", Prefixed(1, InstrumentContainer(engine, 1))}};
    for (const Seed& seed : seeds)
        Require(seed.bytes.size() > 1, "every seed is written");
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool multi = (data[0] & 1) == 0;
    BInstrument& engine = fuzz::Patches().FreshEngine();
    bool loaded = false;
    {
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        loaded = multi ? LoadMulti(engine, data + 1, size - 1) : LoadInstrument(engine, data + 1, size - 1);
    }
    if (!loaded) {
        fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a failed read leaves the rack as it was");
        return 0;
    }
    if (!multi)
        return 0;
    fuzz::Require(!MultiState(engine).empty(), "a read multi writes");
    // The state stream's header carries the time of the save; the saver with
    // a fixed time writes the same form for the comparison.
    const std::vector<uint8_t> first = fuzz::Patches().Save("state.qzm", -1, -1);
    fuzz::Require(!first.empty(), "a read multi saves");
    BInstrument& again = fuzz::Patches().FreshEngine();
    fuzz::Require(LoadMulti(again, first.data(), first.size()), "a written multi reads");
    fuzz::Require(fuzz::Patches().Save("state.qzm", -1, -1) == first, "write-read-write gives the same bytes");
    return 0;
}
