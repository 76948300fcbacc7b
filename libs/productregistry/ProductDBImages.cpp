// The product images of the product database: files of the registry's
// "icons" folders and bytes inline in the product information, each kept
// under an image id for the life of the database.

#include "productregistry/ProductDB.h"

#include "gp/FilePath.h"
#include "gp/FileStream.h"
#include "productregistry/Engine.h"
#include "productregistry/ProductInfoDB.h"
#include "productregistry/ProductPicture.h"

#include <fmt/format.h>

namespace OV::VT3 {

namespace {

// Ids are never reused in a process: a picture handed out before a clear
// keeps telling the new ones apart.
uint32_t gNextImageId = 1;

// Product images are small; a larger file is no icon.
constexpr uint64_t kMaxImageFileBytes = 16u << 20;

const ProductImage* imageOfKind(const Product& entry, int32_t kind)
{
    switch (kind) {
    case 0:
        return &entry.info->icon;
    case 1:
        return &entry.info->header;
    case 2:
        return &entry.baseInfo->logo;
    default:
        return nullptr;
    }
}

// A name that stays inside the icons folder.
bool isIconName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool readWholeFile(const GP::FilePath& path, std::vector<uint8_t>& bytes)
{
    GP::FileStream stream;
    if (!stream.open(path, 1))
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    for (uint64_t got = 0; (got = stream.readBytes(chunk, sizeof(chunk))) != 0;) {
        if (bytes.size() + got > kMaxImageFileBytes)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return true;
}

} // namespace

std::shared_ptr<const ProductPicture> ProductDB::imageOf(const Uuid& upid, int32_t kind)
{
    const auto found = entries_.find(upid);
    if (found == entries_.end() || kind < 0 || kind > 2)
        return nullptr;
    const uint32_t recorded = found->second->imageIds[static_cast<size_t>(kind)];
    return recorded != 0 ? findImage(recorded) : getImage(*found->second, kind);
}

std::shared_ptr<const ProductPicture> ProductDB::getImage(Product& entry, int32_t kind)
{
    const ProductImage* own = imageOfKind(entry, kind);
    if (own == nullptr)
        return nullptr;
    const uint32_t id = loadImage(*own);
    if (std::shared_ptr<const ProductPicture> picture = findImage(id)) {
        entry.imageIds[static_cast<size_t>(kind)] = id;
        return picture;
    }
    if (kind > 1 || entry.info->type != kTypeContent || entry.info->poweredBy == 0)
        return nullptr;
    // The powering application's record: one outside any family at once,
    // else the newest family version.
    const ProductInfo* application = nullptr;
    for (const ProductInfo* record : infos_->products()) {
        if (record->applicationId != entry.info->poweredBy)
            continue;
        if (record->family.version == 0) {
            application = record;
            break;
        }
        if (application == nullptr || record->family.version > application->family.version)
            application = record;
    }
    if (application == nullptr) {
        log(fmt::format("Could not load icon (type {}) for ", kind) + entry.info->internalName, 1);
        return nullptr;
    }
    // The entry's id stays unset: the borrowed picture is looked up again next time.
    return findImage(loadImage(kind == 0 ? application->icon : application->header));
}

uint32_t ProductDB::loadImage(const ProductImage& image)
{
    if (image.kind == ProductImage::kPath && image.path() != nullptr)
        return loadImageFromFile(*image.path());
    if (image.kind == ProductImage::kData)
        return loadImageFromData(image.data);
    return 0;
}

uint32_t ProductDB::loadImageFromFile(const std::string& name)
{
    if (const auto known = imagePaths_.find(name); known != imagePaths_.end())
        return known->second;
    std::vector<uint8_t> bytes;
    bool opened = false;
    if (isIconName(name)) {
        for (const int32_t kind : {kPathSharedFolder, kPathSharedFolderX86}) {
            GP::FilePath folder;
            if (!Engine::instance().getPath(kind, folder))
                continue;
            GP::FilePath file(folder.getDirectory(true) + "icons/" + name);
            file.setExtension("png");
            // The first file that opens decides; the other folder is not tried.
            if ((opened = readWholeFile(file, bytes)))
                break;
        }
    }
    std::shared_ptr<const ProductPicture> picture = opened ? ProductPicture::fromPng(bytes) : nullptr;
    if (picture == nullptr) {
        log("Could not load image from file " + name, 6);
        std::vector<uint8_t> offered;
        NeedImageNotificationData request(offered, name);
        Engine::instance().notifyClients(kNotifyNeedImage, request);
        if (request.loaded)
            picture = ProductPicture::fromPng(std::move(offered));
        if (picture == nullptr) {
            log("Client could not load image " + name, 2);
            return 0;
        }
    }
    const uint32_t id = storeImage(std::move(picture));
    imagePaths_[name] = id;
    return id;
}

uint32_t ProductDB::loadImageFromData(const std::vector<uint8_t>& bytes)
{
    std::shared_ptr<const ProductPicture> picture = ProductPicture::fromPng(bytes);
    return picture != nullptr ? storeImage(std::move(picture)) : 0;
}

std::shared_ptr<const ProductPicture> ProductDB::findImage(uint32_t id) const
{
    const auto found = images_.find(id);
    return found != images_.end() ? found->second : nullptr;
}

uint32_t ProductDB::storeImage(std::shared_ptr<const ProductPicture> picture)
{
    const uint32_t id = gNextImageId++;
    images_[id] = std::move(picture);
    return id;
}

} // namespace OV::VT3
