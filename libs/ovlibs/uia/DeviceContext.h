#pragma once
// Drawing contexts of the windowing layer. A context over a window is made by the native
// window for each paint; PictureDC is a memory context whose bitmap is a picture.

#include "uia/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform {
class NativeWindow;
}

namespace OV::UIA {

class Picture;

class DeviceContext {
public:
    DeviceContext() : currentHandle_(std::make_unique<void*>(nullptr)) {}
    virtual ~DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    void* handle() const { return handle_; }
    // Other code reads the current handle through this cell; null outside painting.
    void* const* currentHandleCell() const { return currentHandle_.get(); }
    int32_t paintValue() const { return paintValue_; }
    const Rect* paintRect() const { return paintRect_; }
    float pixelScale() const { return pixelScale_; }
    float exactScale() const { return exactScale_; }

    void beginPaint(void* handle, const Rect* paintRect, float pixelScale, float exactScale);
    void endPaint();

    // While painting: copies the picture (the window's back buffer) into the
    // paint rectangle, scaled when the window's scales ask for it.
    void presentPicture(const Picture& picture);

    // Which part of a picture goes where: the target size is the picture's
    // divided by the pixel scale and multiplied by the exact scale; when that
    // is the picture's size the paint rectangle is copied in place.
    struct PresentPlan {
        Rect source;
        Rect target;
        bool scaled = false;
    };
    // Empty target: nothing to present.
    static PresentPlan planPresent(int32_t width, int32_t height, const Rect* paintRect, float pixelScale,
                                   float exactScale);

protected:
    void setHandle(void* handle);
    // Copies `source` of the picture onto `target` of the device (stretched
    // when their sizes differ). Only contexts over a device have one.
    virtual void blit(const Picture&, const Rect& /*source*/, const Rect& /*target*/) {}

private:
    void* handle_ = nullptr;
    int32_t paintValue_ = 0;
    std::unique_ptr<void*> currentHandle_;
    const Rect* paintRect_ = nullptr;
    float pixelScale_ = 1.0f;
    float exactScale_ = 1.0f;
};

// The context a native window paints through; its handle is the window.
class WindowDC : public DeviceContext {
public:
    explicit WindowDC(platform::NativeWindow& window) : window_(window) {}

protected:
    void blit(const Picture& picture, const Rect& source, const Rect& target) override;

private:
    platform::NativeWindow& window_;
};

class PictureDC : public DeviceContext {
public:
    // A bitmap of the size, selected at once; without one when the size cannot be had.
    PictureDC(int32_t width, int32_t height);
    ~PictureDC() override;

    Picture* bitmap() const { return bitmap_.get(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Hands a picture's pixels over as the system does: described by the header in front of
    // them, copied top down into the bitmap. False without a bitmap or with another size.
    bool transferPixels(Picture& picture);
    // The bitmap goes on to its new owner; the context is taken apart.
    std::unique_ptr<Picture> releaseBitmap();

private:
    std::unique_ptr<Picture> bitmap_;
    int32_t width_;
    int32_t height_;
};

} // namespace OV::UIA
