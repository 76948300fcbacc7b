#include "usagedata/UsageEvents.h"

#include "gp/Digest.h"
#include "usagedata/BUsageData.h"

#include <ctime>
#include <filesystem>

namespace BusinessAnalytics::event {

void Event::send() const
{
    ov::zelk::Event event(name(), true);
    for (const auto& [key, value] : properties())
        std::visit([&, &key = key](const auto& v) { event.property(key) = ov::zelk::Value(v); }, value);
    BUsageData::track(std::move(event));
}

std::string minuteTimestamp(int64_t nanosecondsSince1970)
{
    if (nanosecondsSince1970 <= 0)
        return {};
    const std::time_t seconds = std::time_t(nanosecondsSince1970 / 1000000000);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min);
    return text;
}

std::string fileNameHash(const std::string& path)
{
    if (path.empty())
        return {};
    return OV::GP::digestHexOfText(std::filesystem::path(path).filename().string(), OV::GP::kDigestMD5);
}

std::map<std::string, EventValue> InstrumentLoadedEvent::properties() const
{
    return {{"Has custom GUI", uint64_t(hasCustomGui_ ? 1 : 0)},
            {"Library ID", libraryId_},
            {"Resource container name hash", nameHash_},
            {"Resource container modification timestamp", minuteTimestamp(modifiedNs_)}};
}

int InstrumentLoadedEventRegistry::registerPending(int slot, uint32_t libraryId, const std::string& nameHash,
                                                   int64_t modifiedNs)
{
    if (slot < 0)
        return 1;
    const bool replaced = pending_.count(slot) != 0;
    pending_[slot] = {libraryId, nameHash, modifiedNs};
    return replaced ? 2 : 0;
}

int InstrumentLoadedEventRegistry::sendPending(int slot, bool hasCustomGui)
{
    if (slot < 0)
        return 1;
    const auto found = pending_.find(slot);
    if (found == pending_.end())
        return 2;
    PendingInstrumentLoad load = std::move(found->second);
    pending_.erase(found);
    sender_->send(InstrumentLoadedEvent(hasCustomGui, load.libraryId, std::move(load.nameHash), load.modifiedNs));
    return 0;
}

InstrumentLoadedEventRegistry& instrumentLoadedEventRegistry()
{
    static InstrumentLoadedEventRegistry registry;
    return registry;
}

void parkInstrumentRead(int32_t slot, uint32_t libraryId, const std::string& path, int64_t modifiedNs)
{
    instrumentLoadedEventRegistry().registerPending(slot, libraryId, fileNameHash(path), modifiedNs);
}

} // namespace BusinessAnalytics::event
