/*
 * Lays out where dropped samples or slices will go, then makes zones there. SetDropPreview
 * rebuilds dropPreview from the pointer position; DropSamples and DropSlices take their places
 * from it and clear it, so a drop needs a preview made beforehand. DropSamples wants exactly one
 * place per path. The rectangles count velocity from the top, so DropSamples turns them over while
 * DropSlices hands them on as they are.
 */
#include "tessaroui/widgets/ZoneMap.h"

#include "engine/core/BEngineTypes.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneFromFile.h"
#include "engine/editing/ZoneSelection.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/ZoneSliceMapping.h"

#include <cmath>

namespace {

bool zoneMapIsBlackKey(int32_t key)
{
    switch (key % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return true;
    default: return false;
    }
}

// Semitones up to the next black key, 0 to 2, as no more than two white keys are neighbours. Key
// 64 gives 2, since 65 is white and 66 black.
int32_t zoneMapDistanceToBlackKey(int32_t key)
{
    if (zoneMapIsBlackKey(key)) return 0;
    return zoneMapIsBlackKey(key + 1) ? 1 : 2;
}

} // namespace

void ZoneMap::SetDropPreview(int32_t x, float fraction, int32_t count, bool layered)
{
    // Ahead of the early returns, so that clearing an old preview repaints too.
    invalidate(kAllDirty);
    dropPreview.clear();
    const int32_t w = keyWidth();
    if (x < 0 || count <= 0 || w < 1) return;
    // Pixels left over by the whole-pixel key width would give keys past 127: at 5 pixels a key, x
    // 660 gives 132.
    const int32_t key = std::min(x / w, 127);
    if (layered) {
        const float step = 127.0f / float(count);
        float sum = 0.0f;
        int32_t top = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum += step;
            // Rounding the running sum leaves no gap: three samples end at 42, 85 and 127.
            const int32_t bottom = int32_t(sum + 0.5f);
            // Built from the top down, so the first path lies softest.
            dropPreview.insert(dropPreview.begin(), PreviewRect{key, top, key, bottom});
            top = bottom + 1;
        }
        return;
    }
    // Below about 1/26 of the height this rounds to 0 and nothing is previewed.
    int32_t keys = mapMode() ? int32_t(fraction * 13.0f + 0.5f) : 1;
    if (keys < 1) return;
    int32_t a = key;
    int32_t stepKeys = keys;
    const int32_t firstMode = BAppSettings::Get().mapEditMapMode;
    // Modes 1 and 2 give a sample one key and find the next white or black key in the loop.
    if (firstMode == 1 || firstMode == 2) stepKeys = 1;
    if (keys == 13) {
        if (firstMode != 0) {
            keys = 12;
            if (firstMode != 1 && firstMode != 2) stepKeys = 12;
        } else {
            a = 0;
            keys = 128;
            stepKeys = 0;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t mode = BAppSettings::Get().mapEditMapMode;
        int32_t low = a;
        int32_t high = a + keys - 1;
        switch (mode) {
        case 1:
            if (zoneMapIsBlackKey(a)) ++a;
            low = high = a;
            break;
        case 2:
            a += zoneMapDistanceToBlackKey(a);
            low = high = a;
            break;
        case 3: {
            // Three keys from 60 give 60 to 63, then 64 to 66: the next sample starts on the black
            // key already taken in and steps past it.
            const bool black = zoneMapIsBlackKey(a);
            if (black) ++a;
            low = a;
            high = low + keys - 1;
            if (zoneMapIsBlackKey(high + 1)) ++high;
            break;
        }
        case 4: {
            // Three keys from 60 give 61 to 65, then 66 to 69.
            a += zoneMapDistanceToBlackKey(a);
            low = a;
            const int32_t g = low + keys;
            high = g + zoneMapDistanceToBlackKey(g) - 1;
            break;
        }
        default: break;
        }
        dropPreview.push_back(PreviewRect{low, 0, high, 127});
        a += stepKeys;
    }
}

int32_t ZoneMap::DropSamples(const std::vector<BPath>& paths, int32_t groupIndex)
{
    BEngineOperations* e = engine();
    const int32_t index = slot();
    if (e == nullptr || index < 0 || paths.empty() || paths.size() != dropPreview.size()) return 0;
    DeselectZones(*e->GetOwnerEngine(), index, false);
    int32_t made = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const PreviewRect& place = dropPreview[i];
        ZonePlacement placement;
        placement.lowKey = place.lowKey;
        placement.highKey = place.highKey;
        placement.lowVelocity = 127 - place.bottom;
        placement.highVelocity = 127 - place.top;
        // A place over the whole keyboard has its root at 60, a narrower one at its lowest key.
        placement.rootKey = place.lowKey == 0 && place.highKey >= 127 ? 60 : place.lowKey;
        const int32_t zone = AddZoneFromFile(*e->GetOwnerEngine(), index, paths[i], groupIndex, placement);
        if (zone < 0) continue;
        // Counts zones, not paths, so the first zone made starts the selection even when earlier
        // files were skipped.
        if (made++ == 0)
            SelectZone(*e->GetOwnerEngine(), index, zone, false);
        else
            ToggleZoneSelection(*e->GetOwnerEngine(), index, zone);
    }
    dropPreview.clear();
    // Told even when no file gave a zone; the scripts and the undo step wait for at least one.
    notify(0, nullptr, kSamplesDropped, {0, 0});
    invalidate(kAllDirty);
    if (made > 0) {
        e->UpdateScripts(index);
        // Closed: the next zone edit of the same action is a step of its own.
        e->RecordGestureEndUndoStep(index, BEngineTypes::kUndoZonesModified, 0, 0);
    }
    return made;
}

int32_t ZoneMap::DropSlices()
{
    BEngineOperations* e = engine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr || p->GetZone(p->selectedZoneIndex) == nullptr) return -1;
    std::vector<SlicePlacement> rects;
    // Copied first, because the preview is cleared before the slices are mapped.
    for (const PreviewRect& place : dropPreview) rects.push_back({place.lowKey, place.top, place.highKey, place.bottom});
    dropPreview.clear();
    invalidate(kAllDirty);
    // Milliseconds, as the engine takes them; the setting holds microseconds.
    const auto fadeMs = float(double(BAppSettings::Get().defMapFadeTime) / kMapFadeSettingPerMs);
    const int32_t result = MapSlicesToRects(*e->GetOwnerEngine(), slot(), p->selectedZoneIndex, fadeMs, rects);
    if (result == 0) notify(0, nullptr, kSamplesDropped, {0, 0});
    return result;
}
