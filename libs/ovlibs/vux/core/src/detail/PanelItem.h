#pragma once
// A background drawn into a rectangle: nothing, a colour, or a frame of a
// picture at its own size or stretched by its nine-part margins.

#include "platform/Rect.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>

namespace OV::GP {
class Stream;
}
namespace OV::UIA {
class Picture;
}

namespace OV::VUX::DETAIL {

class PanelItem {
public:
    enum FillMode : int32_t { kNoFill = 0, kColourFill = 1, kPictureFill = 2, kStretchedPictureFill = 3 };
    static constexpr uint32_t kDefaultColour = 0xFFB0B0B0;

    PanelItem() = default;
    PanelItem(const PanelItem&) = delete;
    PanelItem& operator=(const PanelItem&) = delete;
    virtual ~PanelItem() { picture_.release(); }

    // The picture is only named here; it resolves when the owner is attached.
    virtual bool load(GP::Stream& stream);
    virtual bool save(GP::Stream& stream) const;

    // Answers whether the id changed; the picture takes the alpha mode.
    bool setPictureId(uint32_t id, PictureManager* manager, bool alphaMode);
    void releasePicture() { picture_.release(); }
    bool setFillMode(int32_t mode);
    bool setColour(uint32_t colour);

    uint32_t pictureId() const { return picture_.id(); }
    UIA::Picture* picture() const { return picture_.get(); }
    int32_t fillMode() const { return fillMode_; }
    uint32_t colour() const { return colour_; }

    // Whether what lies below shows through the background.
    bool isTransparent() const;
    // The size a control with this background takes; the given size where the fill sets none.
    void fitSize(int32_t& width, int32_t& height) const;

    void draw(UIA::Picture& picture, const GP::Rect& rect, int32_t frame, const GP::Rect& clip) const;

private:
    ResourceRef<UIA::Picture, PictureManager> picture_;
    int32_t fillMode_ = kNoFill;
    uint32_t colour_ = kDefaultColour;
};

} // namespace OV::VUX::DETAIL
