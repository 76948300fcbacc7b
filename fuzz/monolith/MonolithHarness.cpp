// Monolith containers: every folder listed, every item located and its header
// and bytes read, by the plain and the indexed reader. The tree read is
// written again by the writer and reads back the same.

#include "FuzzHarness.h"

#include "formats/files/BFile.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace BMonolith;

// Turns container bytes into an in-memory tree and that tree back into a container. An input is
// saved in this folder and read by both readers, but only the plain reader's tree is kept, written
// to a second file and compared after another read. Tree keys are full name paths in sorted order,
// which puts a folder before its contents; the writing step depends on that. The folder also holds
// the item bytes on their way to the writer, and Prepare must set it before seeds or inputs are
// handled.
std::filesystem::path gFolder;
// Listing stops here, so that a wide or deep (or cyclic) tree stays quick:
// every lookup walks the directories from the root again.
constexpr size_t kMaxNodes = 64;
// The longest key has eight names: a folder at that depth is recorded, but its entries are not.
constexpr size_t kMaxDepth = 8;

// What is compared after the round trip. Folders keep empty bytes and a zero record.
struct Node {
    uint16_t kind = 0;
    std::string bytes;
    // Taken from the header for samples only; patches and other items leave it 0, so it cannot
    // make them differ.
    uint8_t record = 0;
    bool operator==(const Node&) const = default;
};
using Tree = std::map<std::vector<std::string>, Node>;

// Each name becomes a folder element except, for a file, the last: "Samples", "A.wav" gives a
// folder and then a file. No names give an empty path, which List uses for the root.
BPath Inner(const std::vector<std::string>& names, bool file)
{
    BPath path;
    for (size_t i = 0; i < names.size(); ++i)
        path.AddElement(names[i], file && i + 1 == names.size() ? kPathFile : kPathFolder);
    return path;
}

// Each kind has its own header call, and that call also yields the offset of the data. False means
// the header did not read, the kind is none of the three, or the bytes are not all in the file;
// the node may be half filled by then, and List drops it.
bool ReadItem(MonolithBase& reader, BFileBase& file, const BPath& inner, uint16_t kind, uint64_t fileSize, Node& node)
{
    uint32_t offset = 0;
    uint32_t dataSize = 0;
    if (kind == kKindSample && reader.ReadHeader(file, inner, offset)) {
        dataSize = reader.GetHeader().dataSize;
        node.record = reader.GetHeader().format;
    } else if (kind == kKindPatch && reader.ReadHeader27(file, inner, offset)) {
        dataSize = reader.GetHeader27().dataSize;
    } else if (kind == kKindOther && reader.ReadHeader22(file, inner, offset)) {
        dataSize = reader.GetHeader22().dataSize;
    } else {
        return false;
    }
    // Testing the offset first keeps the subtraction from going below zero, and no sum can wrap.
    // With a file of 100 bytes and offset 90, a size of 20 fails because only 10 remain. This must
    // come before the buffer is sized, or a false size in the header would decide the allocation.
    if (offset > fileSize || dataSize > fileSize - offset)
        return false;
    node.bytes.assign(dataSize, '\0');
    return file.Seek(offset, kFileSeekBegin) == kFileOK && file.Read(node.bytes.data(), dataSize) == dataSize;
}

// Walks depth first with one shared name path: each entry is pushed, handled and popped, and the
// early return comes before the push, so the caller finds its path unchanged. Items that do not
// read are left out. Entries with equal names share a key, so the later one replaces the earlier.
void List(MonolithBase& reader, BFileBase& file, uint64_t fileSize, std::vector<std::string>& at, Tree& tree)
{
    std::vector<DirectoryEntry> entries;
    uint32_t offset = 0;
    if (!ListMonolithDirectory(reader, file, Inner(at, false), entries, offset, false, nullptr)) {
        fuzz::Require(entries.empty(), "a folder that cannot be listed lists nothing");
        return;
    }
    for (const DirectoryEntry& entry : entries) {
        if (tree.size() >= kMaxNodes || at.size() >= kMaxDepth)
            return;
        at.push_back(entry.name);
        Node node;
        node.kind = entry.kind;
        if (entry.kind == kKindFolder) {
            tree[at] = node;
            List(reader, file, fileSize, at, tree);
        } else if (ReadItem(reader, file, Inner(at, true), entry.kind, fileSize, node)) {
            tree[at] = node;
        }
        at.pop_back();
    }
}

Tree Read(const std::filesystem::path& path, bool indexed)
{
    Tree tree;
    BPath plain;
    plain.SetFromString(path.string());
    BFile file;
    if (file.Open(plain, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return tree;
    std::unique_ptr<MonolithBase> reader = indexed ? CreateMonolith() : std::make_unique<MonolithBase>();
    reader->SetContainerPath(plain);
    std::vector<std::string> at;
    List(*reader, file, file.GetSize(), at, tree);
    uint32_t offset = 0;
    // Also looks up a path the container will rarely have. The answer is not checked, since an
    // input may well hold such a folder.
    reader->Locate(file, Inner({"missing", "x"}, true), offset);
    return tree;
}

// Null when a name or the layout cannot be written as it was read.
bool Write(const Tree& tree, const std::filesystem::path& target)
{
    BMonolithWriter writer;
    // The empty key stands for the root, so a top-level name finds its parent like any other.
    std::map<std::vector<std::string>, BMonolithFolder*> folders{{{}, &writer.Root()}};
    int index = 0;
    for (const auto& [names, node] : tree) {
        std::vector<std::string> parentNames(names.begin(), names.end() - 1);
        auto parent = folders.find(parentNames);
        // Happens when an item has replaced a folder of the same name in the tree: the folder's
        // contents are still there, but no folder is registered for them.
        if (parent == folders.end())
            return false;
        if (node.kind == kKindFolder) {
            BMonolithFolder* folder = parent->second->AddFolder(names.back());
            if (folder == nullptr)
                return false;
            folders[names] = folder;
            continue;
        }
        // Files are numbered, so a name read from the container never becomes a path on disk. The
        // temporary stream closes at the end of the next statement, before the writer is given the
        // file.
        const std::filesystem::path source = gFolder / ("item-" + std::to_string(index++));
        std::ofstream(source, std::ios::binary).write(node.bytes.data(), static_cast<std::streamsize>(node.bytes.size()));
        if (parent->second->AddItem(node.kind, names.back(), source, node.record) == nullptr)
            return false;
    }
    return writer.Write(target, nullptr, 0) == BMonolithWriter::kOk;
}

// The tree as the writer keeps it: a sample without a record type is given
// the one its name's extension names, so "none" is kept only where the name
// names none.
Tree AsWritten(Tree tree)
{
    for (auto& [names, node] : tree) {
        if (node.kind != kKindSample || node.record != kRecordOther)
            continue;
        // A scratch folder applies the writer's own extension rule, so the expected record is not
        // worked out a second way here.
        BMonolithFolder scratch;
        if (const BMonolithItem* item = scratch.AddItem(kKindSample, names.back(), {}, kRecordOther))
            node.record = item->flags;
    }
    return tree;
}

} // namespace

void fuzz::Prepare()
{
    gFolder = ScratchFolder("monolith");
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    const Tree tree = {
        {{"Samples"}, {kKindFolder, "", 0}},
        {{"Samples", "A.wav"}, {kKindSample, std::string(100, 'a'), kRecordWav}},
        {{"Samples", "Sub"}, {kKindFolder, "", 0}},
        {{"Samples", "Sub", "C.qcw"}, {kKindSample, "ccccc", kRecordQcw}},
        {{"Piano.qzi"}, {kKindPatch, "instrument", 0}},
        {{"n\xc3\xb6tes.txt"}, {kKindOther, "hello", 0}},
    };
    const std::filesystem::path target = gFolder / "seed.qzx";
    Write(tree, target);
    std::ifstream in(target, std::ios::binary);
    return {{"library", {std::istreambuf_iterator<char>(in), {}}}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path input = gFolder / "input.qzx";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Every input uses the same file names, so the index is emptied before the file just replaced
    // is read.
    MonolithIndex::Clear();
    Tree plain;
    {
        fuzz::AllocationBound bound(size, 64, 1 << 20);
        plain = Read(input, false);
        Read(input, true);
    }
    MonolithIndex::Clear();
    bool hasItem = false;
    for (const auto& entry : plain)
        hasItem = hasItem || entry.second.kind != kKindFolder;
    const std::filesystem::path copy = gFolder / "copy.qzx";
    // A tree that reached the node limit may be cut short, and one without items is not written.
    // Trees cut by depth still go on, as their deepest folders count as empty both times.
    if (!hasItem || plain.size() >= kMaxNodes || !Write(plain, copy))
        return 0;
    fuzz::Require(Read(copy, false) == AsWritten(plain), "a written container reads back the same");
    MonolithIndex::Clear();
    return 0;
}
