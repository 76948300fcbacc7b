/*
 * Holds plain property values behind inline getters, while the setters, read and write are
 * virtual. A derived class can react to changes by overriding propertiesChanged, or redirect the
 * calls by overriding the setters; the getters are not virtual and report this object's own
 * fields.
 */
#pragma once
// What the resources say about a bitmap: transparency, animation frames and nine-slice margins.

#include <cstdint>

namespace OV::GP {
class Stream;
}

namespace OV::UIA {

class PictureProperties {
public:
    static constexpr uint32_t kSliceTopBottom = 0x1;
    static constexpr uint32_t kSliceLeftRight = 0x2;

    PictureProperties() = default;
    virtual ~PictureProperties() = default;

    // Virtual so that a picture entry can pass them on.
    virtual void setHasAlpha(bool hasAlpha);
    virtual void setHorizontalFrames(bool horizontal);
    virtual void setFrameLayout(int32_t layout);
    virtual void setFrameCount(int32_t count);
    virtual void setVerticalSlicing(bool on);
    virtual void setHorizontalSlicing(bool on);
    virtual void setTopMargin(int32_t rows);
    virtual void setBottomMargin(int32_t rows);
    virtual void setLeftMargin(int32_t columns);
    virtual void setRightMargin(int32_t columns);
    virtual bool read(GP::Stream& stream);
    virtual bool write(GP::Stream& stream) const;
    // Runs after the base setters and read have stored their values, so an override sees the new
    // state; an override that calls a base setter would re-enter itself.
    virtual void propertiesChanged() {}

    bool hasAlpha() const { return hasAlpha_; }
    uint32_t frameLayout() const { return frameLayout_; }
    // Values other than 1 and 2 can come from setFrameLayout or read; they count as not vertical.
    bool hasVerticalFrames() const { return frameLayout_ == 1; }
    uint32_t frameCount() const { return frameCount_; }
    // Frame arithmetic counts 0 frames as 1.
    uint32_t effectiveFrameCount() const { return frameCount_ == 0 ? 1 : frameCount_; }
    uint32_t sliceFlags() const { return sliceFlags_; }
    int32_t topMargin() const { return topMargin_; }
    int32_t bottomMargin() const { return bottomMargin_; }
    int32_t leftMargin() const { return leftMargin_; }
    int32_t rightMargin() const { return rightMargin_; }

private:
    bool hasAlpha_ = false;
    uint32_t frameLayout_ = 1;
    uint32_t frameCount_ = 0;
    uint32_t sliceFlags_ = 0;
    int32_t topMargin_ = 0;
    int32_t bottomMargin_ = 0;
    int32_t leftMargin_ = 0;
    int32_t rightMargin_ = 0;
};

} // namespace OV::UIA
