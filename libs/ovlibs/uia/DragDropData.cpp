#include "uia/DragDropData.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace OV::UIA {

namespace drag_drop_data_detail {

struct FormatTags {
    std::mutex mutex;
    std::map<std::string, int32_t> tags;
    int32_t last = 0x3F3F3F3F;
};

struct LiveObjects {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<DragDropData>> objects;
    uint64_t last = 0;
};

FormatTags& formatTags()
{
    static auto* tags = new FormatTags;
    return *tags;
}

LiveObjects& liveObjects()
{
    static auto* objects = new LiveObjects;
    return *objects;
}

} // namespace drag_drop_data_detail

int32_t DETAIL::dragFormatTag(const std::string& name)
{
    drag_drop_data_detail::FormatTags& table = drag_drop_data_detail::formatTags();
    std::lock_guard<std::mutex> guard(table.mutex);
    const auto [entry, added] = table.tags.try_emplace(name, table.last + 1);
    if (added)
        ++table.last;
    return entry->second;
}

uint64_t addLiveDragObject(std::shared_ptr<DragDropData> payload)
{
    if (!payload)
        return 0;
    drag_drop_data_detail::LiveObjects& table = drag_drop_data_detail::liveObjects();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.objects.emplace(++table.last, std::move(payload));
    return table.last;
}

std::shared_ptr<DragDropData> findLiveDragObject(uint64_t handle)
{
    drag_drop_data_detail::LiveObjects& table = drag_drop_data_detail::liveObjects();
    std::lock_guard<std::mutex> guard(table.mutex);
    const auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second;
}

void removeLiveDragObject(uint64_t handle)
{
    drag_drop_data_detail::LiveObjects& table = drag_drop_data_detail::liveObjects();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.objects.erase(handle);
}

} // namespace OV::UIA
