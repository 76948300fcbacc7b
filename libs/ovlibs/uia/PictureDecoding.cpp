#include "uia/Picture.h"

#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <new>

namespace OV::UIA {

namespace {

// The decoders allocate through C libraries and our own buffers; running short of memory
// fails the one reader rather than the caller.
template <class Reader>
bool pictureDecodingAttempt(Reader&& reader)
{
    try {
        return reader();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool Picture::load(GP::Stream& stream, bool detectAlpha)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr) return false;
    const int64_t start = storage->tell();
    if (pictureDecodingAttempt([&] { return loadPNG(stream, detectAlpha); })) return true;
    storage->seekImpl(start, GP::kSeekBegin);
    if (pictureDecodingAttempt([&] { return loadJPEG(stream, detectAlpha); })) return true;
    storage->seekImpl(start, GP::kSeekBegin);
    return pictureDecodingAttempt([&] { return loadTGA(stream, detectAlpha); });
}

void Picture::detectAlphaFromPixels()
{
    const size_t count = size_t(width()) * size_t(height());
    const uint32_t* pixel = pixels();
    for (size_t i = 0; i < count; ++i) {
        if ((pixel[i] >> 24) != 0xFF) {
            setHasAlpha(true);
            return;
        }
    }
    setHasAlpha(false);
}

} // namespace OV::UIA
