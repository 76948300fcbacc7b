// The multi-part file container: its tables of contents, contents found by id
// and name and read through the container, and its metadata. What it holds
// is written into a fresh container and reads back the same.

#include "FuzzHarness.h"

#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using OV::GP::FileContainerStorage;

std::filesystem::path gFolder;

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReadOpened(FileContainerStorage& container)
{
    const OV::GP::FileContainerContentInfo* content = container.openedContent();
    if (content == nullptr)
        return {};
    std::string bytes(content->size, '\0');
    // The seek goes to the content's start as the container records it, and the string is then cut
    // to the bytes really read. A short read therefore shows up as a size below `content->size`,
    // which `Contents` tests for.
    container.seekImpl(static_cast<int64_t>(content->dataPosition), OV::GP::kSeekBegin);
    bytes.resize(container.read(bytes.data(), bytes.size()));
    return bytes;
}

// Contents by name (the newest revision a lookup finds); empty when none read.
std::map<std::string, std::string> Contents(const std::filesystem::path& path, uint64_t fileSize)
{
    std::map<std::string, std::string> contents;
    FileContainerStorage container;
    if (!container.open(OV::GP::utf8ToWide(path.string()), "", OV::GP::kModeRead, 0, FileContainerStorage::kUnlimited))
        return contents;
    std::vector<uint8_t> metadata;
    container.readMetadata(metadata, false);
    container.containerName();
    // Ids are looked up one by one: the first ones, or up to the highest the
    // container names, within a bound that keeps each input quick.
    const uint32_t lastId = std::min<uint32_t>(std::max<uint32_t>(container.highestId(), 16), 256);
    for (uint32_t id = 0; id <= lastId; ++id) {
        OV::GP::FileContainerContentInfo info;
        if (!container.findContentById(id, FileContainerStorage::kAnyRevision, info))
            continue;
        // The position is tested first so that the subtraction cannot wrap, and subtracting avoids
        // a sum that could overflow. In a file of 100 bytes, position 90 with size 10 passes and
        // size 11 fails; position 101 fails before its size is looked at.
        fuzz::Require(info.dataPosition <= fileSize && info.size <= fileSize - info.dataPosition,
                      "a content found lies within the file");
        // `openContent` stands last so that it runs only for a new, named content; entries skipped
        // by the earlier tests have nothing to close. A name already collected is not read again,
        // even if another id carries it.
        if (info.name.empty() || contents.count(info.name) != 0 || !container.openContent(info.name))
            continue;
        const std::string bytes = ReadOpened(container);
        const OV::GP::FileContainerContentInfo* opened = container.openedContent();
        // Contents that read short are left out, since they could not be expected back whole from
        // the copy. An empty content has 0 bytes read for size 0 and is kept.
        if (opened != nullptr && bytes.size() == opened->size)
            contents[info.name] = bytes;
        container.closeContent();
    }
    return contents;
}

bool Create(const std::filesystem::path& path, const std::map<std::string, std::string>& contents)
{
    // An existing file would be opened for update with its old contents still in it, and those
    // would turn up in the comparison.
    std::filesystem::remove(path);
    std::vector<OV::GP::FileContainerContentSource> list;
    for (const auto& [name, bytes] : contents) {
        OV::GP::FileContainerContentSource source;
        source.name = name;
        source.size = bytes.size();
        // The pointer refers to the map's own string, so `contents` must stay unchanged until
        // `appendContentList` has returned.
        source.data = bytes.data();
        list.push_back(source);
    }
    FileContainerStorage container;
    return container.open(OV::GP::utf8ToWide(path.string()), "", OV::GP::kModeUpdate, 0,
                          FileContainerStorage::kUnlimited) &&
           container.appendContentList(list, true, true).size() == list.size();
}

} // namespace

void fuzz::Prepare()
{
    gFolder = ScratchFolder("container");
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    const std::filesystem::path path = gFolder / "seed.qzr";
    Create(path, {{"info", "metadata-like"}, {"a.wav", std::string(300, 'a')}, {"empty", ""}});
    seeds.push_back({"three", ReadFile(path)});
    {
        // A second revision appended behind the first.
        FileContainerStorage container;
        const std::string bytes = "second revision";
        OV::GP::FileContainerContentSource source;
        source.name = "a.wav";
        // The first revision, written by `Create`, leaves this field at its default; the name is
        // the same, so lookups by name now meet two candidates.
        source.revision = 1;
        source.size = bytes.size();
        source.data = bytes.data();
        if (container.open(OV::GP::utf8ToWide(path.string()), "", OV::GP::kModeUpdate, 0,
                           FileContainerStorage::kUnlimited)) {
            container.appendContentList({source}, false, true);
            container.setContainerName("Named");
            container.writeMetadata(BytesOf("payload"), true);
        }
    }
    // The container above has gone out of scope by now, so its file is read only after the object
    // is destroyed.
    seeds.push_back({"revisions", ReadFile(path)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path input = gFolder / "input.qzr";
    std::filesystem::remove(input);
    WriteFile(input, data, size);
    std::map<std::string, std::string> contents;
    {
        fuzz::AllocationBound bound(size, 16, 1 << 20);
        contents = Contents(input, size);
    }
    if (contents.empty())
        return 0;
    const std::filesystem::path copy = gFolder / "copy.qzr";
    fuzz::Require(Create(copy, contents), "what a container holds can be written");
    // Map equality covers names and bytes alike, so a lost, added or altered content fails. The
    // size passed is the copy's own, against which its positions are checked.
    fuzz::Require(Contents(copy, std::filesystem::file_size(copy)) == contents, "a written container reads back the same");
    return 0;
}
