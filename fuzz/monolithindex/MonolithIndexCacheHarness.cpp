// Side-car index files of monolith containers: a tree read from any bytes is
// written again and reads back to the same bytes.

#include "FuzzHarness.h"

#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Checks that parsing and writing a side-car settle after one round. Input bytes are parsed to a
// node tree, the tree is written to disk and loaded as bytes, and those bytes go through the same
// round again. Both rounds use one file name in this folder, so the first result has to be held in
// memory before the second overwrites it.
std::filesystem::path gCacheFolder;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts the node itself and everything below it: a root with two childless children gives 3.
size_t CountNodes(const MonolithIndexNode& node)
{
    size_t count = 1;
    for (const auto& child : node.children)
        count += CountNodes(*child);
    return count;
}

// The side-car bytes the index writes for the tree.
std::vector<uint8_t> Written(const MonolithIndexNode& root)
{
    const std::filesystem::path container = gCacheFolder / "written.qzx";
    fuzz::Require(WriteMonolithIndexCache(BPath::FromFileSystemPath(container), root), "side-car written");
    // The write call is given the container's path; the side-car lies beside it with its own
    // extension.
    return ReadAll(gCacheFolder / "written.qzc");
}

} // namespace

void fuzz::Prepare()
{
    gCacheFolder = ScratchFolder("monolithindex");
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    const std::filesystem::path data = gCacheFolder / "data";
    std::ofstream(data, std::ios::binary) << std::string(32, 'd');
    BMonolithWriter writer;
    BMonolithFolder* samples = writer.Root().AddFolder("Samples");
    samples->AddItem(BMonolith::kKindSample, "a.wav", data, BMonolith::kRecordWav);
    samples->AddFolder("Sub")->AddItem(BMonolith::kKindSample, "\xC3\xA9t\xC3\xA9.wav", data, BMonolith::kRecordAiff);
    writer.Root().AddItem(BMonolith::kKindPatch, "Piano.qzi", data);
    writer.Write(gCacheFolder / "seed.qzx", nullptr, 0);
    // Writing the container is expected to have left this side-car; without it the seed would be
    // empty.
    return {{"written-by-the-index", ReadAll(gCacheFolder / "seed.qzc")}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<MonolithIndexNode> root;
    {
        fuzz::AllocationBound bound(size, 64, 64 * 1024);
        root = ReadMonolithIndexCacheBytes(data, size);
    }
    // Rejecting the bytes is a valid outcome.
    if (root == nullptr)
        return 0;
    // Ties the tree to the input's length: three nodes need at least 3 * 24 + 16 = 88 bytes, so a
    // short input cannot yield a large tree.
    fuzz::Require(CountNodes(*root) * 24 + 16 <= size, "every node claims its header bytes");
    const std::vector<uint8_t> once = Written(*root);
    const auto again = ReadMonolithIndexCacheBytes(once.data(), once.size());
    fuzz::Require(again != nullptr, "a written side-car reads");
    // The reference is the first rewrite, not the input, whose bytes need not match what the
    // writer produces.
    fuzz::Require(Written(*again) == once, "a written side-car reads back to the same bytes");
    return 0;
}
