/*
 * Loads pictures from the toolkit's resources and puts the entry's stored display properties on
 * them. The base manager's acquire calls loadResource and then setResource, which copies the
 * properties over before the entry takes the picture; propertiesChanged copies them again to a
 * picture already held.
 */
#include "vux/resource/PictureManager.h"

#include "gp/Stream.h"
#include "vux/resource/DefaultAlphaMode.h"

namespace OV::VUX {

namespace DETAIL {

void PictureEntry::setResource(std::unique_ptr<UIA::Picture> picture)
{
    if (picture != nullptr) {
        passOn(*picture);
        picture->setAlphaMode(getDefaultAlphaMode());
    }
    ResourceEntry<UIA::Picture>::setResource(std::move(picture));
}

bool PictureEntry::readProperties(GP::Stream& stream)
{
    // Cleared before reading, so even after a failed read loadResource no longer takes over the
    // picture's own alpha finding.
    propertiesPending = false;
    return read(stream) && stream.isGood();
}

bool PictureEntry::writeProperties(GP::Stream& stream) const
{
    return write(stream) && stream.isGood();
}

void PictureEntry::propertiesChanged()
{
    if (resource() != nullptr) passOn(*resource());
}

void PictureEntry::passOn(UIA::Picture& picture) const
{
    picture.setHasAlpha(hasAlpha());
    picture.setFrameLayout(static_cast<int32_t>(frameLayout()));
    picture.setFrameCount(static_cast<int32_t>(frameCount()));
    picture.setVerticalSlicing((sliceFlags() & kSliceTopBottom) != 0);
    picture.setHorizontalSlicing((sliceFlags() & kSliceLeftRight) != 0);
    picture.setTopMargin(topMargin());
    picture.setBottomMargin(bottomMargin());
    picture.setLeftMargin(leftMargin());
    picture.setRightMargin(rightMargin());
}

} // namespace DETAIL

std::unique_ptr<UIA::Picture> PictureManager::loadResource(DETAIL::PictureEntry& entry, uint32_t id,
                                                           int32_t /*flag*/)
{
    auto picture = std::make_unique<UIA::Picture>();
    auto stream = DETAIL::openToolkitResource(id, "PICTURE");
    if (stream == nullptr || !picture->load(*stream, entry.propertiesPending)) return nullptr;
    // Must be stored before setResource runs, because passOn writes the entry's alpha value over
    // the picture's. A failed load returns earlier and leaves the flag set, so the next attempt
    // looks again.
    if (entry.propertiesPending) {
        // The decoder's finding is kept, so a later reload needs no second look.
        entry.setHasAlpha(picture->hasAlpha());
        entry.propertiesPending = false;
    }
    picture->setAlphaMode(getDefaultAlphaMode());
    return picture;
}

} // namespace OV::VUX
