#include "ModulePreviews.h"

#include "PictureDrawing.h"
#include "tessaroui/browser/ModulePictures.h"

#include <cmath>

namespace {

using namespace picture_drawing;

// Panel faces of the module families, taken in turn.
constexpr uint32_t kFaces[] = {0xFF4A5A6E, 0xFF5E4A6E, 0xFF4A6E5A, 0xFF6E5E4A, 0xFF6E4A4A,
                               0xFF4A6A6E, 0xFF5A5A5A, 0xFF6A6E4A, 0xFF4E4A6E, 0xFF6E4A62};

// A panel: a title strip, one to four knobs and, along its foot, the
// module index in bits so that no two previews look alike.
PngImage drawModulePreview(int index)
{
    const int width = kModulePreviewWidth;
    const int height = kModulePreviewHeight;
    PngImage panel = blankPicture(width, height);
    const uint32_t face = kFaces[index % 10];
    fill(panel, 0, 0, width, height, 0xFF202225);
    fill(panel, 1, 1, width - 1, height - 1, face);
    fill(panel, 1, 1, width - 1, 15, 0xFF2A2D31);
    const int knobs = 1 + index % 4;
    for (int k = 0; k < knobs; ++k) {
        const double cx = width * (k + 0.5) / knobs;
        const double cy = 48.0;
        coverShape(panel, int(cx) - 18, 30, int(cx) + 18, 66, 0xFF1A1C1E,
                   [&](double x, double y) { return std::hypot(x - cx, y - cy) <= 16.0; });
        const double angle = 0.75 * 3.14159265358979323846 * (1.0 + (index + k) % 5 * 0.5);
        const double tx = cx + 12.0 * std::cos(angle);
        const double ty = cy + 12.0 * std::sin(angle);
        coverShape(panel, int(tx) - 3, int(ty) - 3, int(tx) + 4, int(ty) + 4, 0xFFE8E8E8,
                   [&](double x, double y) { return std::hypot(x - tx, y - ty) <= 2.5; });
    }
    for (int bit = 0; bit < 7; ++bit) {
        const int left = 8 + bit * 12;
        fill(panel, left, height - 14, left + 8, height - 6, (index >> bit) & 1 ? 0xFFE0B040 : 0xFF2A2D31);
    }
    return panel;
}

} // namespace

bool writeModulePreviews(const std::string& folder)
{
    for (int32_t index = 0; index < kModulePictureCount; ++index) {
        const std::string file = folder + "/PICTURE-" + std::to_string(kModulePictures[index]) + ".png";
        if (!testing_support::writePng(file, drawModulePreview(index))) return false;
    }
    return true;
}
