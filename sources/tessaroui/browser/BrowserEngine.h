#pragma once
// The expert tab's engine page: the engine's memory, event queues, latency,
// loads and buffer, the authoring tool's link, and the switches to restart
// the engine and to time the effects. While the instance overview level is
// above 0 a text over the page lists every engine of the process instead;
// a level above 1 starts their peaks and counters again at each refresh
// and counts down. The expert tab ticks it while the page is shown.

#include "tessaroui/panels/Module.h"

#include <string>
#include <vector>

struct BEngineFigures;
enum class AuthoringToolLinkState;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class BrowserEngine : public Module {
public:
    static constexpr const char* kTypeName = "BrowserEngine";
    static constexpr int32_t kFormId = 123;
    static constexpr int32_t kOverviewId = 3;
    static constexpr int32_t kOverviewBackgroundId = 10;
    static constexpr int32_t kRestartId = 1001;
    static constexpr int32_t kOfflineId = 1002;
    static constexpr int32_t kProfilingId = 1003;
    static constexpr int32_t kSampleMemoryCaptionId = 18;
    static constexpr int32_t kCpuCaptionId = 38;
    static constexpr int32_t kLinkLineId = 42;
    static constexpr int32_t kLinkDetailId = 43;
    // The first tick refreshes, then every seventh.
    static constexpr int32_t kRefreshPeriod = 6;
    // What a figure the engine keeps no count of shows.
    static constexpr const char* kMissingText = " NA";

    // Process-wide: the expert tab's Alt-clicks raise it, a plain click clears it.
    static int32_t& InstanceOverviewLevel();

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // A timer tick while the page is shown.
    void Tick();
    void Refresh();

    // Whole bytes up to 1024, then kB, MB and GB with two decimals.
    static std::string FormatByteSize(int64_t bytes);
    static std::string OverviewText(const std::vector<BEngineFigures>& instances);
    std::string GetValueText(int32_t labelId) const;

private:
    void ShowFigures(const BEngineFigures& figures);
    void ShowValue(int32_t labelId, const std::string& text);
    void ToggleProfiling();
    void ShowOverview(bool shown);
    // The two lines of the link: connected, or which side to update.
    void ShowLink(AuthoringToolLinkState state);

    OV::VUX::TextEditControl* overview_ = nullptr;
    OV::VUX::SwitchControl* offline_ = nullptr;
    OV::VUX::SwitchControl* profiling_ = nullptr;
    int32_t refreshCountdown_ = 0;
};
