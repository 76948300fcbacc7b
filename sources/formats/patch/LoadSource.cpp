#include "formats/patch/LoadSource.h"

#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/MonolithIndex.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"
#include "tslibs/ovsound/Item.h"
#include "tslibs/ovsound/Repository.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// Enough for every probe: the largest patch header and a container's first
// metadata block.
constexpr size_t kProbeSize = 256;

bool ExtensionIn(const std::string& ext, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&ext](const char* item) { return ext == item; });
}

int32_t KindOfExtension(const std::string& ext)
{
    if (ext == "QZM")
        return kLoadKindMulti;
    if (ext == "QZB")
        return kLoadKindBank;
    if (ExtensionIn(ext, {"QZG", "CEL", "CL3", "QJCL"}))
        return kLoadKindGroup;
    return kLoadKindInstrument;
}

bool IsLoadableExtension(const std::string& ext)
{
    return ExtensionIn(ext, {"QZI", "QZM", "QZB", "QZG", "KIT", "KT2", "KT3", "QJKT", "CEL", "CL3", "QJCL"});
}

// Reads `size` bytes at the file's position when a reader may hold them in
// memory, else only the first probe bytes (content not complete). The first
// `got` of them, read already into `head` (the file stands behind them), are
// not read again.
bool ReadContent(BFile& file, uint64_t size, LoadSource& source, const uint8_t* head = nullptr, size_t got = 0)
{
    source.contentComplete = size <= OV::SOUND::Repository::kInMemoryLimit;
    const uint64_t wanted = source.contentComplete ? size : kProbeSize;
    source.content.resize(static_cast<size_t>(wanted));
    const size_t kept = std::min<size_t>(got, source.content.size());
    if (kept != 0)
        std::memcpy(source.content.data(), head, kept);
    const uint64_t rest = wanted - kept;
    return rest == 0 || file.Read(source.content.data() + kept, rest) == rest;
}

// The patch item of the monolith behind the file's header: its path and its
// bytes, read from the file already open.
bool ReadMonolithPatch(BFile& file, uint64_t start, int32_t headerForm, LoadSource& source)
{
    std::string name;
    uint32_t offset = static_cast<uint32_t>(PatchHeaderSizeOfForm(headerForm));
    if (file.Seek(static_cast<int64_t>(start), kFileSeekBegin) != kFileOK ||
        !BMonolith::FindFirstItemOfKind(file, BMonolith::kKindPatch, name, offset))
        return false;
    const BPath inner(name.c_str(), false);
    BPath itemPath;
    if (!itemPath.MakeMonolithPath(source.askedPath, inner))
        return false;
    std::unique_ptr<BMonolith::MonolithBase> reader = BMonolith::CreateMonolithReader();
    if (reader == nullptr)
        return false;
    reader->SetContainerPath(source.askedPath);
    uint32_t dataOffset = static_cast<uint32_t>(PatchHeaderSizeOfForm(headerForm));
    if (!reader->ReadHeader27(file, inner, dataOffset) || file.Seek(dataOffset, kFileSeekBegin) != kFileOK)
        return false;
    source.readPath = itemPath;
    return ReadContent(file, reader->GetHeader27().dataSize, source);
}

// The "patch.<ext>" part of a file container (the extension in its stored case).
// The part may lie in another part file: it is read through the file layer.
bool ReadContainerPatch(LoadSource& source)
{
    const std::string innerName = "patch." + source.askedPath.GetExtension(false);
    BPath partPath;
    if (!partPath.MakeContainerPath(source.askedPath, BPath(innerName.c_str(), false)))
        partPath = source.askedPath;
    BFile part;
    uint64_t size = 0;
    if (part.Open(partPath, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK)
        return false;
    source.readPath = partPath;
    return ReadContent(part, size, source);
}

BPath SampleRootOf(const BPath& readPath)
{
    BPath root;
    if (readPath.GetType() == BPath::kTypeMonolith || readPath.GetType() == BPath::kTypeContainer) {
        const bool made = readPath.GetType() == BPath::kTypeMonolith
                              ? root.MakeMonolithPath(readPath.GetContainerFilePath(), BPath())
                              : root.MakeContainerPath(readPath.GetContainerFilePath(), BPath());
        if (made)
            return root;
    }
    return readPath.GetFolder();
}

} // namespace

int32_t InstrumentFileVersionOfBytes(const uint8_t* bytes, size_t length)
{
    const size_t head = std::min<size_t>(length, BinPatchHeader::kSize);
    if (bytes == nullptr || head == 0)
        return 0;
    {
        OV::GP::MemoryStream stream;
        if (stream.openConstBuffer(bytes, head)) {
            stream.setByteOrder(OV::GP::Stream::kNativeOrder);
            if (OV::SOUND::isItemStream(stream))
                return 4;
        }
    }
    const int32_t form = PatchHeaderFormOfBytes(bytes, head);
    if (form == 0)
        return 0;
    uint16_t version = 0;
    std::memcpy(&version, bytes + BinPatchHeader::kOffsetHeaderVersion, sizeof version);
    if (BinPatchHeader::NeedsByteSwap(bytes) != 0)
        version = static_cast<uint16_t>((version >> 8) | (version << 8));
    if (version >= 0x110)
        return 3;
    return version >= 0x100 ? 2 : 1;
}

bool IsLoadSourceUnchanged(const LoadSource& source)
{
    platform::FileIdentity now;
    return source.hasIdentity && GetFileIdentity(source.askedPath, now) && now == source.identity;
}

namespace {

// The file opened once and judged by its bytes alone; `forLoad` empties the
// container registry before a monolith or container is looked into.
void ClassifyBytes(LoadSource& source, bool forLoad)
{
    const BPath& path = source.askedPath;
    const int32_t type = path.GetType();
    source.road = LoadRoad::kUnreadable;
    source.hasIdentity = GetFileIdentity(path, source.identity);
    BFile file;
    uint64_t size = 0;
    if (!source.hasIdentity || file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK)
        return;
    const uint64_t start = file.Tell();
    uint8_t head[kProbeSize] = {};
    const size_t got = static_cast<size_t>(file.Read(head, std::min<uint64_t>(sizeof head, size)));
    const int32_t headerForm = PatchHeaderFormOfBytes(head, got);

    if (source.extension == "KIT" || (type == BPath::kTypePlain && headerForm == 1)) {
        // The kit reader parses the file itself, by its path.
        source.road = LoadRoad::kKit;
        source.versionClass = headerForm == 1 ? 1 : 0;
        source.headerSize = PatchHeaderSizeOfForm(headerForm);
        source.content.assign(head, head + got);
        source.contentComplete = got == size;
    } else {
        if (forLoad)
            ClearContainerPaths();
        bool read = false;
        if (IsMonolithPatchBytes(head, got)) {
            source.monolith = true;
            read = ReadMonolithPatch(file, start, headerForm, source);
        } else if (type == BPath::kTypePlain && IsFileContainerBytes(head, got)) {
            source.container = true;
            read = ReadContainerPatch(source);
        } else {
            read = ReadContent(file, size, source, head, got);
        }
        if (!read)
            return;
        source.versionClass = InstrumentFileVersionOfBytes(source.content.data(), source.content.size());
        source.headerSize = source.versionClass == 4 ? int32_t(BinPatchHeader::kSize)
                                                     : PatchHeaderSizeOfForm(source.versionClass);
        source.road = source.versionClass >= 3 ? LoadRoad::kCurrent : LoadRoad::kSecondGeneration;
    }
    source.sampleRoot = SampleRootOf(source.readPath);
    // A file written while it was read is neither the old nor the new one.
    if (!IsLoadSourceUnchanged(source))
        source.road = LoadRoad::kUnreadable;
}

// The paths that name a file of their own (plain or inside a monolith);
// false leaves the source as a road of its own.
bool StartSource(const BPath& path, LoadSource& source)
{
    source.askedPath = path;
    source.readPath = path;
    const int32_t type = path.GetType();
    if (type == BPath::kTypeConverter) {
        source.road = LoadRoad::kForeign;
        return false;
    }
    if (type != BPath::kTypePlain && type != BPath::kTypeMonolith)
        return false;
    source.extension = path.GetExtensionUpper();
    source.sampleRoot = path.GetFolder();
    return true;
}

} // namespace

LoadSource ClassifyLoadSource(const BPath& path)
{
    LoadSource source;
    if (!StartSource(path, source))
        return source;
    source.kind = KindOfExtension(source.extension);
    if (!IsLoadableExtension(source.extension)) {
        source.road = LoadRoad::kWrongType;
        return source;
    }
    ClassifyBytes(source, true);
    return source;
}

LoadSource ClassifyFileSource(const BPath& path)
{
    LoadSource source;
    if (StartSource(path, source))
        ClassifyBytes(source, false);
    return source;
}
