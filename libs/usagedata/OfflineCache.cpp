/*
 * Carries unsent payloads from one run to the next through a JSON file. Saving takes them out of
 * the queue and replaces the file whole; reloading checks each entry, marks it as cached and
 * queues it again. Both do nothing without a path or with a limit of 0, and both swallow file
 * errors, so the helpers' exceptions end here.
 */
#include "usagedata/OfflineCache.h"

#include "usagedata/TrackingClient.h"
#include "usagedata/UsageVocabulary.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace ov::zelk {

Value readJsonFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error) || error)
        throw std::invalid_argument("file: " + path + " does not exist.");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Value parsed;
    if (!in || !parseJson(text.str(), parsed))
        throw std::runtime_error("stream: contains invalid data.");
    return parsed;
}

void writeJsonFile(const std::string& path, const Value& value)
{
    const std::filesystem::path target(path);
    if (!target.is_absolute() || !target.has_filename())
        throw std::invalid_argument(path + " is not a valid filename.");
    // The temporary file sits in the target's own folder, which keeps the rename within one file
    // system: "/a/offlineCache" is written as "/a/offlineCache.writing".
    const std::filesystem::path temporary = target.string() + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << writeJson(value);
        // Flushing first brings a late write error, such as a full disk, into the stream's state
        // before it is tested.
        out.flush();
        if (!out)
            throw std::runtime_error("could not write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("could not replace " + path);
    }
}

void QueueState::reloadOfflineCache()
{
    std::string path;
    {
        // The lock covers only the copying of the path, not the file work or the queue calls that
        // follow.
        std::lock_guard lock(mutex_);
        if (offlineCachePath_.empty() || offlineCacheLimit_ == 0)
            return;
        path = offlineCachePath_;
    }
    // No cache is the usual start: asked first rather than thrown and caught.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return;
    try {
        Value content = readJsonFile(path);
        ValueVector* entries = content.get<ValueVector>();
        if (entries == nullptr)
            return;
        for (Value& entry : *entries) {
            // An invalid entry is skipped alone; the valid ones around it are still queued.
            if (!isValidPayload(entry))
                continue;
            setPayloadProperty(entry, vocabulary::kWasCached, Value(uint64_t(1)));
            enqueuePayload(std::move(entry));
        }
    } catch (const std::exception&) {
        // A missing or broken file queues nothing.
    }
}

void QueueState::saveOfflineCache()
{
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (offlineCachePath_.empty() || offlineCacheLimit_ == 0)
            return;
        path = offlineCachePath_;
    }
    try {
        // The file is rewritten even when nothing is left, so payloads from an earlier save are
        // not read back again.
        writeJsonFile(path, Value(ValueVector(takeForOfflineCache())));
    } catch (const std::exception&) {
        // Nothing to report: usage data never troubles the user.
    }
}

} // namespace ov::zelk
