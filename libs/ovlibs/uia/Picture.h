#pragma once
// The software canvas of the user interface: 32-bit 0xAARRGGBB pixels (straight alpha),
// rows top down without padding, with a drawing origin, an optional clip and an alpha mode.

#include "uia/Geometry.h"
#include "uia/PictureProperties.h"

#include <cstdint>
#include <memory>
#include <vector>

struct jpeg_decompress_struct;

namespace OV::UIA {

class Picture : public PictureProperties {
public:
    // Room for the system's bitmap header, written in place before pixels go to the system.
    static constexpr int32_t kHeaderSize = 40;
    // Keeps every size and TGA field in range; larger requests are refused.
    static constexpr int32_t kMaxDimension = 32767;

    Picture();
    ~Picture() override;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // False (and the picture without storage when the old block had to go) for a size out of
    // range or memory that cannot be had.
    virtual bool allocate(int32_t width, int32_t height, bool force);
    bool setSize(int32_t width, int32_t height, bool force);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t* pixels() { return pixels_; }
    const uint32_t* pixels() const { return pixels_; }
    uint64_t blockSize() const { return blockSize_; }
    // Describes the pixels as a top-down 32-bit bitmap in the header area.
    void writeBitmapHeader();
    const uint8_t* bitmapHeader() const { return block_.get(); }

    int32_t getFrameWidth() const;
    int32_t getFrameHeight() const;
    uint32_t sliceMask(int32_t frame) const;
    void setSliceMask(int32_t frame, uint32_t mask);

    void setClipRect(const Rect& rect);
    void resetClipRect();
    bool isClipping() const { return clipping_; }
    const Rect& clip() const { return clip_; }
    void setOrigin(const Point& origin);
    const Point& origin() const { return origin_; }
    bool getAlphaMode() const { return alphaMode_; }
    void setAlphaMode(bool fast) { alphaMode_ = fast; }

    void clear(uint32_t value);
    void flipVertically();
    void invertRect(int32_t x, int32_t y, int32_t width, int32_t height);
    uint64_t writeTGA(GP::Stream& stream) const;

    // Decoding (UI thread or a loader's thread, one picture at a time). Tries PNG, JPEG, then
    // TGA from the stream's position. A failed reader leaves the picture sized, its pixels
    // partly decoded; with `detectAlpha` has-alpha tells whether any pixel is see-through.
    bool load(GP::Stream& stream, bool detectAlpha);
    bool loadPNG(GP::Stream& stream, bool detectAlpha);
    bool loadJPEG(GP::Stream& stream, bool detectAlpha);
    bool loadTGA(GP::Stream& stream, bool detectAlpha);
    // The ICC profile from the APP2 markers the decompressor saved, chunks in sequence order.
    static bool readICCProfile(jpeg_decompress_struct* decompressor, std::vector<uint8_t>& profile);

    // Drawing, in drawing coordinates, limited to the drawing bounds.
    void blendPixel(int32_t x, int32_t y, uint32_t colour);
    void drawHLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
    void drawVLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
    void drawRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    void drawLineAA(float x0, float y0, float x1, float y1, uint32_t colour);
    bool clipRect(Rect& rect) const;
    // The toolkit's names for the same primitives.
    void hline(int32_t x, int32_t y, int32_t length, uint32_t colour) { drawHLine(x, y, length, colour); }
    void vline(int32_t x, int32_t y, int32_t length, uint32_t colour) { drawVLine(x, y, length, colour); }
    void frameRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) { drawRect(x, y, w, h, colour); }

    // With clipping on the clip, otherwise the picture's area, in drawing coordinates.
    Rect drawingBounds() const;

    // Copies a block without clipping; it never leaves either picture's pixels.
    void blitFrom(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source, int32_t sourceX,
                  int32_t sourceY);
    // `area` may be null: the whole frame.
    static void copyPicture(Picture& target, int32_t x, int32_t y, const Picture& source, int32_t frame,
                            const Rect* area = nullptr);
    static void copyPictureRect(Picture& target, int32_t x, int32_t y, int32_t width, int32_t height,
                                const Picture& source, int32_t sourceX, int32_t sourceY);
    static void drawPictureSliced(Picture& target, const Rect& rect, const Picture& source, int32_t frame,
                                  const Rect* clip);

private:
    friend class PictureStateGuard;

    Rect area() const;
    void paintRun(uint32_t* run, int32_t count, uint32_t colour) const;
    void plot(int32_t x, int32_t y, uint32_t colour, const Rect& bounds);
    void releaseStorage();
    // Has-alpha from the pixels: true at the first one with alpha below 255.
    void detectAlphaFromPixels();

    std::unique_ptr<uint8_t[]> block_;
    uint32_t* pixels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint64_t blockSize_ = 0;
    bool alphaMode_ = false;
    bool clipping_ = false;
    Rect clip_;
    Point origin_;
    std::vector<uint32_t> sliceMasks_;
};

// Narrows a picture's clip for a scope and gives back its origin and clip state afterwards.
class PictureStateGuard {
public:
    PictureStateGuard(Picture& picture, const Rect& rect);
    ~PictureStateGuard();
    PictureStateGuard(const PictureStateGuard&) = delete;
    PictureStateGuard& operator=(const PictureStateGuard&) = delete;

private:
    Picture& picture_;
    Point origin_;
    bool clipping_;
    Rect clip_;
};

} // namespace OV::UIA
