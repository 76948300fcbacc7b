#include "uia/DeviceContext.h"

#include "uia/Picture.h"

#include <cstring>

namespace OV::UIA {

void DeviceContext::setHandle(void* handle)
{
    handle_ = handle;
    *currentHandle_ = handle;
}

void DeviceContext::beginPaint(void* handle, const Rect* paintRect, float pixelScale, float exactScale)
{
    paintValue_ = 0;
    setHandle(handle);
    paintRect_ = paintRect;
    pixelScale_ = pixelScale;
    exactScale_ = exactScale;
}

void DeviceContext::endPaint()
{
    *currentHandle_ = nullptr;
    paintRect_ = nullptr;
}

PictureDC::PictureDC(int32_t width, int32_t height) : bitmap_(std::make_unique<Picture>()), width_(width), height_(height)
{
    if (!bitmap_->setSize(width, height, true)) {
        bitmap_.reset();
        return;
    }
    setHandle(bitmap_.get());
}

PictureDC::~PictureDC() { releaseBitmap(); }

std::unique_ptr<Picture> PictureDC::releaseBitmap()
{
    if (bitmap_) setHandle(nullptr);
    return std::move(bitmap_);
}

bool PictureDC::transferPixels(Picture& picture)
{
    if (!bitmap_ || !picture.pixels() || picture.width() != width_ || picture.height() != height_) return false;
    picture.writeBitmapHeader();
    std::memcpy(bitmap_->pixels(), picture.pixels(), size_t(width_) * size_t(height_) * 4);
    return true;
}

} // namespace OV::UIA
