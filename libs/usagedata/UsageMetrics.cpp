#include "usagedata/UsageMetrics.h"

#include "usagedata/Tracking.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>
#include <map>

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

void registerUsageMetrics(UsageTimeTracker& tracker)
{
    const auto count = [](std::string name, auto read) {
        ov::zelk::registerComputedProperty(std::move(name), [read](uint64_t) { return ov::zelk::Value(uint64_t(read())); });
    };
    count("Instance count", [&tracker] { return tracker.getInstanceCount(); });
    count("Sample rate", [&tracker] { return tracker.getSampleRate(); });
    count("Buffer size", [&tracker] { return uint64_t(std::max(tracker.getBlockSize(), 0)); });
    count("Output channel count", [&tracker] { return uint64_t(std::max<int64_t>(tracker.getOutputTotal(), 0)); });
    for (int panel = 0; panel < 5; ++panel) {
        const std::string& key = UsagePanelKey(panel);
        count(key + ":Time", [&tracker, key] {
            const std::map<std::string, uint64_t> seconds = tracker.accumulatedSeconds();
            const auto found = seconds.find(key);
            return found == seconds.end() ? uint64_t(0) : found->second;
        });
    }
    count("Content:Products:Max count", [&tracker] { return tracker.getMaxProductCount(); });
    count("Snapshot saved count", [&tracker] { return tracker.getSnapshotSaveCount(); });
    count("Instrument saved count", [&tracker] { return tracker.getSaveCount(1); });
    count("Bank saved count", [&tracker] { return tracker.getSaveCount(2); });
    count("Multi saved count", [&tracker] { return tracker.getSaveCount(0); });
}
