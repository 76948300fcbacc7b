#pragma once
// The pictures of a window's forms by resource id, with the display properties
// the picture index gives each. UI thread only.

#include "uia/Picture.h"
#include "uia/PictureProperties.h"
#include "vux/resource/ResourceManagerBase.h"

namespace OV::VUX {

namespace DETAIL {

// Keeps the index's properties while the picture comes and goes, and hands
// them on whenever there is a picture.
class PictureEntry : public ResourceEntry<UIA::Picture>, public UIA::PictureProperties {
public:
    void setResource(std::unique_ptr<UIA::Picture> picture) override;
    bool readProperties(GP::Stream& stream) override;
    bool writeProperties(GP::Stream& stream) const override;
    void propertiesChanged() override;

    // Until the index describes the picture, its own pixels decide its transparency.
    bool propertiesPending = true;

private:
    void passOn(UIA::Picture& picture) const;
};

} // namespace DETAIL

class PictureManager : public DETAIL::ResourceManagerBase<DETAIL::PictureEntry> {
public:
    // The flag (the form's alpha setting) is not used: every picture takes the toolkit default.
    std::unique_ptr<UIA::Picture> loadResource(DETAIL::PictureEntry& entry, uint32_t id, int32_t flag) override;
    std::string indexType() const override { return "PM"; }
};

} // namespace OV::VUX
