#include "tessaroui/editor/ZoneMapForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/SampleEditorDropData.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "uia/DragDropSupport.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr size_t kMostDroppedZones = 127;

// The browser's kinds of sample files.
bool zoneMapFormIsSampleKind(uint16_t kind) { return (kind >= 2 && kind <= 8) || (kind >= 11 && kind <= 14); }

// What the drag carries that can become zones: a file list's samples, or
// else the browser's sample rows.
std::vector<BPath> zoneMapFormDroppedSamples(const OV::UIA::Event& drag)
{
    std::vector<BPath> samples;
    if (const auto files = OV::UIA::dragDropDelegate().getDragFileList(drag)) {
        for (const OV::GP::FilePath& file : *files) {
            const BPath path = BPath::FromFileSystemPath(std::filesystem::path(file.text()));
            if (IsSampleFile(path, false)) samples.push_back(path);
        }
    } else if (const auto* rows = dynamic_cast<const BrowserListDropData*>(
                   OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()))) {
        for (const BrowserListDropItem& item : rows->items)
            if (zoneMapFormIsSampleKind(item.kind)) samples.push_back(item.path);
    }
    if (samples.size() > kMostDroppedZones) samples.resize(kMostDroppedZones);
    return samples;
}

// Slices dragged from the sample editor: as many zones as the current zone
// has selected slices (the end marker starts none).
int32_t zoneMapFormDroppedSlices(const OV::UIA::Event& drag, const BProgram& program)
{
    if (OV::UIA::getInternalDragObject(drag, SampleEditorDropData::FormatTag()) == nullptr) return 0;
    const BZone* zone = program.GetZone(program.selectedZoneIndex);
    if (zone == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < zone->slices.GetCount(); ++i)
        if ((zone->slices[size_t(i)].flags & BEngineTypes::kSliceSelected) != 0) ++count;
    return count;
}

} // namespace

bool ZoneMapForm::HandleDrop(const OV::UIA::Event& drag, OV::GP::Point point, bool preview)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* program = engine != nullptr && slot() >= 0 ? engine->GetProgram(slot()) : nullptr;
    if (zoneMap_ == nullptr || program == nullptr || program->mapEditListMode != 0 || dropping_) return false;
    const std::vector<BPath> samples = zoneMapFormDroppedSamples(drag);
    const int32_t slices = samples.empty() ? zoneMapFormDroppedSlices(drag, *program) : 0;
    if (samples.empty() && slices == 0) {
        zoneMap_->SetDropPreview(-1, 0.0f, 0, false);
        return false;
    }
    // The map's visible part: a pointer over the strip below it layers the
    // samples in velocity on one key.
    const OV::GP::Rect map = zoneMap_->getRect();
    const int32_t top = std::max(-getScrollOffset().y, 0);
    const int32_t visible = std::max(getSize().height - kBarThickness - kStripHeight, 1);
    const int32_t line = std::min(map.bottom, top + visible);
    const bool layered = point.y >= line;
    const float fraction = layered ? 0.0f : float(line - point.y) / float(std::max(line - top, 1));
    const int32_t count = slices > 0 ? slices : int32_t(samples.size());
    zoneMap_->SetDropPreview(std::max(point.x - map.left, 0), std::clamp(fraction, 0.0f, 1.0f), count, layered);
    if (preview) return true;
    // A tick while the zones are made (a message box's loop runs one) does
    // no panel work on a half-made zone list.
    const ModuleHost::BusyScope busy(owner_ != nullptr ? owner_->GetHost() : nullptr);
    dropping_ = true;
    if (slices > 0)
        zoneMap_->DropSlices();
    else {
        UsageTimeTracker::instance().addSamplesDropped(samples.size());
        zoneMap_->DropSamples(samples, program->activeGroupIdx);
    }
    dropping_ = false;
    return true;
}
