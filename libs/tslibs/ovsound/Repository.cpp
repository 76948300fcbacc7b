#include "tslibs/ovsound/Repository.h"

#include "gp/FileStream.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/ItemFactory.h"

#include <fmt/format.h>

#include <vector>

namespace OV::SOUND {

namespace {

// A root of the installed factory's class, or the library's own.
std::unique_ptr<RepositoryRoot> makeRoot()
{
    Item* item = installedFactory().create(kTypeRepositoryRoot, kDomain);
    std::unique_ptr<RepositoryRoot> root(dynamic_cast<RepositoryRoot*>(item));
    if (!root) {
        delete item;
        root = std::make_unique<RepositoryRoot>();
    }
    return root;
}

} // namespace

Repository::Repository() : root_(makeRoot()) { ++root_->referenceCount; }

Repository::~Repository()
{
    // Another holder keeps the tree alive.
    if (--root_->referenceCount > 0) (void)root_.release();
}

Status Repository::save(GP::Stream& stream, WriteContext& context) { return writeItem(*root_, stream, context); }

Status Repository::save(GP::FilePath path, WriteContext& context)
{
    // Written beside the target and renamed over it once complete: a failed
    // save leaves the file that was there.
    if (path.isEmpty() || !path.subPath().empty()) return kStatusFile;
    const Uuid salt = newRandomUuid();
    GP::FilePath temporary(fmt::format("{}.tmp{:02x}{:02x}{:02x}{:02x}", path.fullPath(), salt[0], salt[1], salt[2],
                                       salt[3]));
    Status status = kStatusFile;
    {
        GP::FileStream stream;
        if (!stream.open(temporary, GP::kModeWrite)) return kStatusFile;
        stream.setByteOrder(GP::Stream::kNativeOrder);
        status = save(stream, context);
        stream.fileStorage().flush();
        if (isOk(status) && !stream.isGood()) status = kStatusFile;
        stream.close();
    }
    if (isOk(status) && !temporary.renameFile(path)) status = kStatusFile;
    if (!isOk(status)) temporary.deleteFile();
    return status;
}

Status Repository::save(GP::Stream& stream)
{
    WriteContext context;
    return save(stream, context);
}

Status Repository::save(const GP::FilePath& path)
{
    WriteContext context;
    return save(path, context);
}

Status Repository::load(GP::Stream& stream, ReadContext& context)
{
    // The root object is reused, so the first item must be a repository root:
    // any other class would be read through the root's levels.
    const HeaderEntries entries = peekHeaderEntries(stream);
    if (!entries.empty() && (entries.front().typeId != kTypeRepositoryRoot || entries.front().domain != kDomain))
        return kStatusWrongTag;
    // Read whole, then take over: a failed load leaves the tree it had, and the
    // records of what that tree still has to load.
    std::unique_ptr<RepositoryRoot> loaded = makeRoot();
    DeferredMap records;
    DeferredMap* const kept = context.deferredItems;
    if (kept != nullptr) context.deferredItems = &records;
    const Status status = readItem(*loaded, stream, context);
    context.deferredItems = kept;
    if (!isOk(status)) return status;
    root_->takeContentOf(*loaded);
    if (kept != nullptr) {
        // The root's own record names the object it was read into.
        if (auto node = records.extract(loaded.get())) {
            node.key() = root_.get();
            node.mapped().item = root_.get();
            records.insert(std::move(node));
        }
        *kept = std::move(records);
    }
    return status;
}

Status Repository::load(const GP::FilePath& path, ReadContext& context)
{
    GP::FileStream file;
    if (!file.open(path, GP::kModeRead)) return kStatusFile;
    file.setByteOrder(GP::Stream::kNativeOrder);
    GP::IStorage* storage = file.storage();
    storage->seekImpl(0, GP::kSeekEnd);
    const int64_t size = storage->tell();
    storage->seekImpl(0, GP::kSeekBegin);
    if (size < 0) return kStatusFile;
    if (uint64_t(size) > kInMemoryLimit) return load(file, context);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size != 0 && file.readBytes(bytes.data(), uint64_t(size)) != uint64_t(size)) return kStatusFile;
    file.close();
    GP::MemoryStream memory;
    if (!memory.openConstBuffer(bytes.data(), bytes.size())) return kStatusFile;
    memory.setByteOrder(GP::Stream::kNativeOrder);
    return load(memory, context);
}

Status Repository::load(GP::Stream& stream)
{
    ReadContext context;
    return load(stream, context);
}

Status Repository::load(const GP::FilePath& path)
{
    ReadContext context;
    return load(path, context);
}

bool Repository::loadDeferred(const HItem& item, GP::Stream& stream, ReadContext& context, int32_t depth)
{
    if (!item.isValid()) return false;
    // Presets, modules and the root carry what their items need: the nearest one loads first.
    Item* holder = item.get();
    while (holder != nullptr && !holder->isKindOf(kTypeOpaqueBlockItem, kDomain)) holder = holder->getParent();
    if (holder == nullptr) return false;
    if (!holder->isLoaded()) {
        if (context.deferredItems == nullptr) return false;
        DeferredMap copy = *context.deferredItems;
        ReadContext alone(&copy);
        alone.setFilter(kTypeOpaqueBlockItem, kDomain, 2);
        if (!isOk(readDeferred(*holder, stream, alone, 0))) return false;
    }
    return isOk(readDeferred(*item.get(), stream, context, depth));
}

bool Repository::loadDeferred(const HItem& item, GP::Stream& stream, const DeferredMap& deferred, int32_t depth)
{
    if (!item.isValid()) return false;
    DeferredMap copy = deferred;
    ReadContext context(&copy);
    return loadDeferred(item, stream, context, depth);
}

bool Repository::loadDeferred(const HItem& item, const GP::FilePath& path, ReadContext& context, int32_t depth)
{
    GP::FileStream file;
    if (!file.open(path, GP::kModeRead)) return false;
    file.setByteOrder(GP::Stream::kNativeOrder);
    return loadDeferred(item, file, context, depth);
}

bool Repository::loadDeferred(const HItem& item, const GP::FilePath& path, const DeferredMap& deferred, int32_t depth)
{
    if (!item.isValid()) return false;
    DeferredMap copy = deferred;
    ReadContext context(&copy);
    return loadDeferred(item, path, context, depth);
}

PresetChunk* Repository::getPresetChunkData() const
{
    Item* item = root_->findFirstOfKind(kTypePresetChunkItem, kDomain);
    auto* chunkItem = dynamic_cast<PresetChunkItem*>(item);
    return chunkItem != nullptr ? &chunkItem->chunk : nullptr;
}

// ---- the hold on the root ----

uint32_t Repository::getRepositoryType() const { return root_->isLoaded() ? root_->repositoryType : 0; }

bool Repository::getReferencedRepository(GP::FilePath& out) const
{
    const Reference& reference = root_->reference;
    if (!root_->isLoaded() || reference.value == 0 || reference.text1.empty()) return false;
    // Only a reference to a plain file resolves here; one into a product's content needs the product registry.
    return reference.value == 1 && out.setPathChecked(reference.text1);
}

} // namespace OV::SOUND
