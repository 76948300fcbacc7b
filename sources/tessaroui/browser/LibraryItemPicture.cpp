// The library box's picture, and the cache that spares opening the
// library's containers at every start.

#include "tessaroui/browser/LibraryItem.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BPath.h"
#include "formats/files/InstalledProducts.h"
#include "gp/MemoryStream.h"
#include "tessaroui/browser/LibraryPictureCache.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/LabelControl.h"

#include "gp/FileStream.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Whether the file holds a picture our decoders read whole: the registry
// takes an undecodable file as an empty picture, and a reader that fails
// midway leaves part of one.
bool libraryPictureDecodes(const BPath& file, OV::UIA::Picture& picture)
{
    const std::unique_ptr<OV::GP::FileStream> stream = file.OpenReadStream();
    return stream != nullptr && picture.load(*stream, false) && picture.width() > 0 && picture.height() > 0;
}

} // namespace

void LibraryItem::UpdatePicture()
{
    pictureId = -1;
    if (library == nullptr) return;
    if (LoadLoosePicture() || LoadContainerPicture(true) || LoadProductPicture()) return;
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(background)) label->setPictureId(kDefaultPicture);
}

bool LibraryItem::showPicture(const BPath& file)
{
    DynamicPictureRegistry* registry = DynamicPictureRegistry::installed();
    OV::VUX::PictureManager* manager = getPictureManager();
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(pictureLabel);
    OV::UIA::Picture decoded;
    if (file.IsEmpty() || registry == nullptr || manager == nullptr || label == nullptr ||
        !libraryPictureDecodes(file, decoded))
        return false;
    const int32_t id = registry->loadPicture(file, *manager, false);
    if (id < 0) return false;
    label->setBackgroundMode(3);
    label->setPictureId(static_cast<uint32_t>(id));
    pictureId = id;
    return true;
}

bool LibraryItem::LoadLoosePicture()
{
    return library != nullptr && showPicture(FindLoosePicture(library->GetContentFolder()));
}

bool LibraryItem::LoadContainerPicture(bool useCache)
{
    if (library == nullptr) return false;
    std::error_code error;
    if (useCache) {
        const fs::path cache = GetPictureCachePath(*library, false);
        // A cache file that does not decode (cut short, damaged) is written anew below.
        if (!cache.empty() && fs::is_regular_file(cache, error) && showPicture(BPath::FromFileSystemPath(cache)))
            return true;
    }
    const BPath source = FindContainerPicture(*library);
    if (source.IsEmpty()) return false;
    if (useCache) {
        // The box shows the cache file once written: its name changes with the
        // container, so a replaced container never shows the old picture.
        OV::UIA::Picture picture;
        const fs::path cache = GetPictureCachePath(*library, true);
        if (!cache.empty() && libraryPictureDecodes(source, picture) && WritePictureCache(picture, cache) &&
            showPicture(BPath::FromFileSystemPath(cache)))
            return true;
    }
    return showPicture(source);
}

bool LibraryItem::LoadProductPicture()
{
    if (library == nullptr) return false;
    std::vector<uint8_t> png = ProductInfoService::Get().ProductPicturePng(library->GetLibraryId());
    if (png.empty()) return false;
    const fs::path cache = GetProductPictureCachePath(*library, png, true);
    std::error_code error;
    if (cache.empty()) return false;
    if (fs::is_regular_file(cache, error) && showPicture(BPath::FromFileSystemPath(cache))) return true;
    // The registry checks only that the bytes begin a PNG file; decoding is ours.
    OV::UIA::Picture picture;
    OV::GP::MemoryStream stream;
    return stream.openBuffer(OV::GP::kModeRead, png.data(), png.size()) && picture.loadPNG(stream, false) &&
           WritePictureCache(picture, cache) && showPicture(BPath::FromFileSystemPath(cache));
}
