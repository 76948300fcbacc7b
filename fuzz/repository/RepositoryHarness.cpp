// The sound container repository read from a stream: a failed read leaves the
// tree it had, and a read tree is written, read and written again to the same
// bytes.

#include "FuzzHarness.h"

#include "formats/serialization/BOVSRepository.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/LibraryItems.h"


namespace {

// Serializes repositories to memory so that whole trees can be compared as byte vectors. The input
// is read into a repository that already has content: on failure its bytes must equal those taken
// beforehand, and on success they become the reference for a second repository. An empty vector
// means that the stream did not open or the write failed. Prepare has to run before a repository
// is built.
std::vector<uint8_t> Bytes(BOVSRepository& repository)
{
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 1024, 2.0f) || !repository.Write(stream))
        return {};
    const auto* begin = stream.memory().data();
    // Takes only what was written, up to the stream's position, and copies it out before the
    // stream goes.
    return {begin, begin + stream.memory().tell()};
}

bool Read(BOVSRepository& repository, const uint8_t* data, size_t size)
{
    OV::GP::MemoryStream stream;
    return stream.openConstBuffer(data, size) && repository.Read(stream);
}

// A preset with its header, chunk data, controller pages and identifier.
void Fill(BOVSRepository& repository, bool withData)
{
    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain));
    // The cast gives null for an item of another type as well, so the run stops here rather than
    // testing with a poor seed.
    if (preset == nullptr || preset->GetSoundHeader() == nullptr)
        fuzz::Fail("the seed repository cannot be built");
    for (size_t i = 0; i < BOVSoundHeader::kSize; ++i)
        preset->GetSoundHeader()->header[i] = uint8_t(i);
    if (!withData)
        return;
    const std::string data = "chunk data of the instrument";
    OV::GP::MemoryStream& out = repository.getPresetChunkData()->getWriteStream(false);
    out.writeBytes(data.data(), data.size());
    // Comes after the bytes are in the stream, so that the length takes them in.
    repository.getPresetChunkData()->updateLength();
    repository.GetControllerPages()->pages.push_back({"Page 1", {{"Attack", 0.0f, 1.0f, 1, 2}}});
    std::array<uint8_t, 16> identifier{};
    for (size_t i = 0; i < identifier.size(); ++i)
        identifier[i] = uint8_t(0xA0 + i);
    repository.SetIdentifier(identifier);
}

} // namespace

void fuzz::Prepare() { BOVSRepository::InstallItemFactory(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    // Two seeds: a preset with just its header, and one with all the optional data.
    for (bool withData : {false, true}) {
        BOVSRepository repository;
        Fill(repository, withData);
        seeds.push_back({withData ? "preset" : "header", Bytes(repository)});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BOVSRepository repository;
    // Filled with everything Fill can add, so that a failed read has something to damage.
    Fill(repository, true);
    const std::vector<uint8_t> before = Bytes(repository);
    bool read = false;
    {
        fuzz::AllocationBound bound(size, 64, 1 << 20);
        read = Read(repository, data, size);
    }
    if (!read) {
        fuzz::Require(Bytes(repository) == before, "a failed read leaves the tree as it was");
        return 0;
    }
    const std::vector<uint8_t> first = Bytes(repository);
    fuzz::Require(!first.empty(), "a read tree can be written");
    // Starts empty, unlike the first repository, so whatever it writes must have come from the
    // bytes just read.
    BOVSRepository again;
    fuzz::Require(Read(again, first.data(), first.size()), "a written tree reads");
    fuzz::Require(Bytes(again) == first, "write-read-write gives the same bytes");
    return 0;
}
