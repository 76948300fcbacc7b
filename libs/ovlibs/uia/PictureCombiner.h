/*
 * Declares a combiner that reduces every drawing call to rectangle copies made by its functor, so
 * another functor can change how pixels are combined without touching the clipping, tiling and
 * slicing.
 */
#pragma once
// Picture-to-picture copies into one target: rectangles, frames, tiles and nine slices.

#include "uia/Picture.h"

namespace OV::UIA {

namespace PictureCombinerFunctors {
// Plain copy through the target's core copy.
struct CopySource {
    void operator()(Picture& target, int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                    int32_t sourceX, int32_t sourceY) const
    {
        target.blitFrom(x, y, width, height, source, sourceX, sourceY);
    }
};
} // namespace PictureCombinerFunctors

template <class Functor>
class PictureCombiner {
public:
    explicit PictureCombiner(Picture& target) : target_(target) {}
    virtual ~PictureCombiner() = default;

    void copyRect(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source, int32_t sourceX,
                  int32_t sourceY);
    void tileRect(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source, int32_t tileX,
                  int32_t tileY, int32_t tileWidth, int32_t tileHeight);
    void copyFrame(int32_t x, int32_t y, const Picture& source, int32_t frame, const Rect* area);
    void drawSliced(const Rect& rect, const Picture& source, int32_t frame, const Rect* clip);

private:
    // Held by reference: the target must outlive the combiner, and changes to its clip take effect
    // on the next call.
    Picture& target_;
    Functor copy_;
};

// Keeps including files from instantiating the class themselves; PictureCombiner.cpp holds the
// instantiation.
extern template class PictureCombiner<PictureCombinerFunctors::CopySource>;

} // namespace OV::UIA
