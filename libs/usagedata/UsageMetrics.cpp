#include "usagedata/UsageMetrics.h"

#include "usagedata/Tracking.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

std::string ProductNumberText(uint32_t productNumber)
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    if (productNumber <= 0xFFF) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (int shift = 8; shift >= 0; shift -= 4)
            text += kHex[(productNumber >> shift) & 0xF];
        return text;
    }
    for (uint32_t rest = productNumber - 4080; rest != 0; rest /= 36)
        text.insert(text.begin(), kDigits[rest % 36]);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    return text;
}

namespace {

// The client's context argument means nothing to a metric.
template <typename T>
void registerMetric(std::string name, std::function<T()> provider)
{
    ov::zelk::registerComputedProperty(std::move(name), [provider = std::move(provider)](uint64_t) {
        return ov::zelk::Value(provider());
    });
}

} // namespace

void registerCountMetric(std::string name, std::function<uint64_t()> provider)
{
    registerMetric(std::move(name), std::move(provider));
}

void registerStringMetric(std::string name, std::function<std::string()> provider)
{
    registerMetric(std::move(name), std::move(provider));
}

void registerListMetric(std::string name, std::function<ov::zelk::ValueVector()> provider)
{
    registerMetric(std::move(name), std::move(provider));
}

void registerMapMetric(std::string name, std::function<ov::zelk::ValueMap()> provider)
{
    registerMetric(std::move(name), std::move(provider));
}

namespace {

// Visits the "Content:" timers in key order with their product's name, number
// and seconds; timers of no known product, or of number 0, are passed over.
template <typename Visit>
void forEachContentProduct(const UsageTimeTracker& tracker, const UsageProductName& productName, Visit visit)
{
    static constexpr std::string_view kPrefix = "Content:";
    for (const auto& [key, seconds] : tracker.accumulatedSeconds()) {
        if (key.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        const char* digits = key.c_str() + kPrefix.size();
        char* end = nullptr;
        errno = 0;
        const unsigned long long number = std::strtoull(digits, &end, 10);
        if (end == digits || errno != 0 || number == 0 || number > UINT32_MAX)
            continue;
        const std::string name = productName(uint32_t(number));
        if (!name.empty())
            visit(name, uint32_t(number), seconds);
    }
}

} // namespace

void registerUsageMetrics(UsageTimeTracker& tracker, UsageProductName productName)
{
    const auto count = [](std::string name, auto read) { registerCountMetric(std::move(name), [read] { return uint64_t(read()); }); };
    count("Instance count", [&tracker] { return tracker.getInstanceCount(); });
    count("Editors open count", [&tracker] { return tracker.getEditorsOpenCount(); });
    count("Sample rate", [&tracker] { return tracker.getSampleRate(); });
    count("Buffer size", [&tracker] { return uint64_t(std::max(tracker.getBlockSize(), 0)); });
    count("Output channel count", [&tracker] { return uint64_t(std::max<int64_t>(tracker.getOutputTotal(), 0)); });
    for (int panel = 0; panel < 5; ++panel) {
        const std::string& key = UsagePanelKey(panel);
        count(key + ":Clicks", [&tracker, panel] { return tracker.getPanelClicks(panel); });
        count(key + ":Time", [&tracker, key] {
            const std::map<std::string, uint64_t> seconds = tracker.accumulatedSeconds();
            const auto found = seconds.find(key);
            return found == seconds.end() ? uint64_t(0) : found->second;
        });
    }
    count("Content:Products:Max count", [&tracker] { return tracker.getMaxProductCount(); });
    if (productName) {
        registerMapMetric("Content:Products:ListTime", [&tracker, productName] {
            ov::zelk::ValueMap times;
            forEachContentProduct(tracker, productName, [&](const std::string& name, uint32_t, uint64_t seconds) {
                times[name] = ov::zelk::Value(seconds);
            });
            return times;
        });
        registerListMetric("Content:Products:List", [&tracker, productName] {
            ov::zelk::ValueVector names;
            forEachContentProduct(tracker, productName,
                                  [&](const std::string& name, uint32_t, uint64_t) { names.emplace_back(name); });
            return names;
        });
        registerMapMetric("Content:Products:ListSNPID", [&tracker, productName] {
            ov::zelk::ValueMap numbers;
            forEachContentProduct(tracker, productName, [&](const std::string& name, uint32_t number, uint64_t) {
                numbers[name] = ov::zelk::Value(ProductNumberText(number));
            });
            return numbers;
        });
    }
    count("Snapshot saved count", [&tracker] { return tracker.getSnapshotSaveCount(); });
    count("Instrument saved count", [&tracker] { return tracker.getSaveCount(1); });
    count("Bank saved count", [&tracker] { return tracker.getSaveCount(2); });
    count("Multi saved count", [&tracker] { return tracker.getSaveCount(0); });
    count("DAW session saved count", [&tracker] { return tracker.getExportCount(); });
    count("Samples dropped count", [&tracker] { return tracker.getSamplesDroppedCount(); });
    count("Script file update count", [&tracker] { return tracker.getScriptFileUpdateCount(); });
    count("Received MIDI input", [&tracker] { return tracker.getMidiInputReceived() ? 1 : 0; });
}
