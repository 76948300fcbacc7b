/*
 * Fills a page of labels with the engine's statistics and can lay a text about all engine
 * instances over it. Tick counts timer ticks down and calls Refresh, which takes one of two paths
 * according to the shared overview level: the instance list, or the single engine's figures,
 * switches and link state. Labels are looked up by number at each write, and one that is missing
 * is skipped. Without an engine a refresh does nothing.
 */
#include "tessaroui/browser/BrowserEngine.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BEngineStatistics.h"
#include "engine/face/BHostTransport.h"
#include "engine/patch/BBank.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <fmt/format.h>

#include <numeric>

namespace {

std::string countOrMissing(int64_t value)
{
    // kMissing marks a figure without a count, so it is tested before formatting and does not
    // appear as a number.
    return value == BEngineFigures::kMissing ? std::string(BrowserEngine::kMissingText) : fmt::format("{}", value);
}

std::string bytesOrMissing(int64_t bytes)
{
    return bytes == BEngineFigures::kMissing ? std::string(BrowserEngine::kMissingText)
                                             : BrowserEngine::FormatByteSize(bytes);
}

// Stays in megabytes whatever the size, unlike FormatByteSize: 1572864 bytes give "1.50 MB" and
// 1024 bytes give "0.00 MB".
std::string megabytesOrMissing(int64_t bytes)
{
    return bytes == BEngineFigures::kMissing ? std::string(BrowserEngine::kMissingText)
                                             : fmt::format("{:.2f} MB", double(bytes) / double(1 << 20));
}

} // namespace

// Returns a reference to a function-local static, so a caller changes the level for all pages by
// assigning to the result.
int32_t& BrowserEngine::InstanceOverviewLevel()
{
    static int32_t level = 0;
    return level;
}

void BrowserEngine::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    // A local is enough, since the button's state is not touched later and its click is recognised
    // by id in onControlEvent.
    OV::VUX::SwitchControl* restart = nullptr;
    AttachControl(restart, kRestartId);
    AttachControl(offline_, kOfflineId);
    AttachControl(profiling_, kProfilingId);
    AttachControl(overview_, kOverviewId);
    // The switch is hidden and takes no input; Refresh still keeps its state in step with the
    // engine.
    if (offline_ != nullptr) {
        offline_->setState(0);
        offline_->setVisible(false);
        offline_->setEnabled(false);
    }
    if (overview_ != nullptr) {
        overview_->setWordWrap(true);
        overview_->setEnabled(false);
    }
    ShowOverview(false);
    ShowValue(kSampleMemoryCaptionId, "Sample managm. mem.:");
    // The core count is read once for the caption, which Refresh does not rewrite; without an
    // engine it is taken as 1.
    const int32_t cores = GetEngine() != nullptr ? StatisticsOf(*GetEngine()).ReadFigures(false).coresUsed : 1;
    ShowValue(kCpuCaptionId, cores == 1 ? std::string("CPU load (1 core used):")
                                        : fmt::format("CPU load ({} cores used):", cores));
    // Both link lines stay hidden until ShowLink has a state to report.
    for (const int32_t id : {kLinkLineId, kLinkDetailId})
        if (OV::VUX::Control* line = findControl(id)) line->setVisible(false);
}

void BrowserEngine::Tick()
{
    // The counter starts at 0, so the first tick takes it to -1 and refreshes. It is then set to
    // 6: the next six ticks bring it from 5 down to 0 and return here, and the seventh refreshes
    // again.
    if (--refreshCountdown_ >= 0) return;
    refreshCountdown_ = kRefreshPeriod;
    Refresh();
}

void BrowserEngine::Refresh()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    BEngineStatistics& statistics = StatisticsOf(*engine);
    // A reference, so the decrement below changes the level shared by the process.
    int32_t& level = InstanceOverviewLevel();
    ShowOverview(level != 0);
    if (level != 0) {
        const std::vector<BEngineFigures> every = statistics.ReadEveryInstance(level > 1);
        // Levels above 1 wear off by one per refresh. From 3, this refresh and the next pass true
        // to ReadEveryInstance and leave 2 and then 1; at 1 the overview stays up and false is
        // passed.
        if (level > 1) --level;
        if (overview_ != nullptr) overview_->setText(OverviewText(every));
        return;
    }
    // Reached only at level 0 or below; while the overview is up, the labels keep the values of
    // their last refresh.
    ShowFigures(statistics.ReadFigures(false));
    if (offline_ != nullptr) offline_->setState(statistics.IsOffline() ? 1 : 0);
    if (profiling_ != nullptr) profiling_->setState(statistics.IsCpuProfilingOn() ? 1 : 0);
    ShowLink(statistics.ReadAuthoringToolLink());
}

void BrowserEngine::ShowLink(AuthoringToolLinkState state)
{
    // Doubles as the mismatch flag: it stays empty unless one side is outdated, and both the
    // heading and the second line's visibility depend on it.
    std::string detail;
    switch (state) {
    case AuthoringToolLinkState::kConnected: ShowValue(kLinkLineId, "Quillo Tools connected."); break;
    case AuthoringToolLinkState::kSamplerOutdated: detail = "Please update Tessaro."; break;
    case AuthoringToolLinkState::kToolOutdated: detail = "Please update Quillo Tools."; break;
    case AuthoringToolLinkState::kNone: break;
    }
    if (!detail.empty()) {
        ShowValue(kLinkLineId, "Tessaro and Quillo Tools versions don't match:");
        ShowValue(kLinkDetailId, detail);
    }
    // With no link the old text stays in the label and the line is merely hidden; the next state
    // writes its text before showing it.
    if (OV::VUX::Control* line = findControl(kLinkLineId)) line->setVisible(state != AuthoringToolLinkState::kNone);
    if (OV::VUX::Control* line = findControl(kLinkDetailId)) line->setVisible(!detail.empty());
}

void BrowserEngine::ShowFigures(const BEngineFigures& figures)
{
    // The plain numbers here and below are label ids and have to match the page's form; a wrong
    // one shows nothing and reports nothing.
    ShowValue(26, bytesOrMissing(figures.objectMemoryTotal));
    ShowValue(27, bytesOrMissing(figures.objectMemoryUsed));
    ShowValue(28, bytesOrMissing(figures.sampleMemoryTotal));
    ShowValue(29, bytesOrMissing(figures.sampleMemoryUsed));
    ShowValue(30, bytesOrMissing(figures.voiceMemoryTotal));
    ShowValue(31, bytesOrMissing(figures.voiceMemoryUsed));
    ShowValue(32, bytesOrMissing(figures.streamingMemory));
    ShowValue(47, bytesOrMissing(figures.timeMachineMemory));
    // Only the used count can be missing, which gives " NA / " followed by the capacity.
    ShowValue(33, fmt::format("{} / {}", countOrMissing(figures.noteEventsUsed), figures.noteEventCapacity));
    ShowValue(34,
              fmt::format("{} / {}", countOrMissing(figures.controllerEventsUsed), figures.controllerEventCapacity));
    ShowValue(37, fmt::format("{:.3f} ms", figures.additionalLatencyMs));
    // The cast cuts the fraction off instead of rounding: 12.9 shows as "12 %".
    ShowValue(39, fmt::format("{} %", int32_t(figures.cpuLoadPercent)));
    // The disk load is a fraction of 1, so 0.375 becomes 37.5 and shows as "37 %".
    ShowValue(41, fmt::format("{} %", int32_t(figures.diskLoad * 100.0f)));
    ShowValue(45, fmt::format("{} samples", figures.processBufferFrames));
}

void BrowserEngine::ShowOverview(bool shown)
{
    // The text and its background are switched together, so neither is left over the page alone.
    if (overview_ != nullptr) overview_->setVisible(shown);
    if (OV::VUX::Control* background = findControl(kOverviewBackgroundId)) background->setVisible(shown);
}

std::string BrowserEngine::OverviewText(const std::vector<BEngineFigures>& instances)
{
    std::string text = "Instance Overview:\n\n";
    // Counted up before use, so the first engine is "#01".
    int32_t n = 0;
    for (const BEngineFigures& f : instances) {
        ++n;
        text += fmt::format("#{:02d}: CPU: {:.02f} % ({:.02f} %)\n", n, f.cpuLoadPercent, f.cpuPeakPercent);
        text += fmt::format("#{:02d}: Voices: {}\n", n, f.voices);
        text += fmt::format("#{:02d}: Voices killed (CPU / DFD overload): {} / {}\n", n, f.voicesKilledByCpu,
                            countOrMissing(f.voicesKilledByDisk));
        text += fmt::format("#{:02d}: Process Buffer: {} Samples\n", n, f.processBufferFrames);
        text += fmt::format("#{:02d}: Events (Note / Ctrl): {} / {}\n\n", n, countOrMissing(f.noteEventsUsed),
                            countOrMissing(f.controllerEventsUsed));
    }
    // Takes a pointer to a member, so one lambda can add up different figures. The start value is
    // an int64_t, which makes std::accumulate add in 64 bits, and each figure is cast to a whole
    // number before adding.
    const auto sum = [&](auto field) {
        return std::accumulate(instances.begin(), instances.end(), int64_t(0),
                               [&](int64_t total, const BEngineFigures& f) { return total + int64_t(f.*field); });
    };
    text += "\nTotal:\n\n";
    text += fmt::format("Voices: {}\n", sum(&BEngineFigures::voices));
    // No total is formed for the disk side; the missing text is printed whatever the instances
    // reported.
    text += fmt::format("Voices killed (CPU / DFD overload): {} / {}\n", sum(&BEngineFigures::voicesKilledByCpu),
                        kMissingText);
    // The streaming side is one for the process: the first engine's reading.
    const BEngineFigures disk = instances.empty() ? BEngineFigures{} : instances.front();
    // With no instances this and the lines after it print the figures of a default-made record.
    text += fmt::format("DFD load: {} %\n", int32_t(disk.diskLoad * 100.0f));
    text += fmt::format("DFD memory: {} ({})\n", megabytesOrMissing(disk.streamingMemory),
                        megabytesOrMissing(disk.streamingPeakMemory));
    text += fmt::format("DFD requests: {}\n", disk.streamRequests);
    return text;
}

std::string BrowserEngine::FormatByteSize(int64_t bytes)
{
    const double count = double(bytes);
    // A unit takes over just above half its size: 536870912 bytes still give "512.00 MB" and one
    // byte more gives "0.50 GB". Likewise 524288 bytes give "512.00 kB", 1025 give "1.00 kB" and
    // 1024 stay "1024". Negative values fall through to the plain number.
    if (bytes > (int64_t(1) << 29)) return fmt::format("{:.2f} GB", count / double(int64_t(1) << 30));
    if (bytes > (int64_t(1) << 19)) return fmt::format("{:.2f} MB", count / double(1 << 20));
    if (bytes > 1024) return fmt::format("{:.2f} kB", count / 1024.0);
    return fmt::format("{}", bytes);
}

void BrowserEngine::ShowValue(int32_t labelId, const std::string& text)
{
    // The cast gives null both for a missing control and for one that is not a label, and the text
    // is then dropped.
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(labelId)); label != nullptr)
        label->setText(text);
}

std::string BrowserEngine::GetValueText(int32_t labelId) const
{
    const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(findControl(labelId));
    // An empty result can mean an empty label or no such label.
    return label != nullptr ? label->getText() : std::string();
}

void BrowserEngine::ToggleProfiling()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    BEngineStatistics& statistics = StatisticsOf(*engine);
    statistics.SetCpuProfiling(!statistics.IsCpuProfilingOn());
    // Read back from the engine, so the switch shows the engine's setting and not merely the
    // click.
    if (profiling_ != nullptr) profiling_->setState(statistics.IsCpuProfilingOn() ? 1 : 0);
    // The instrument panels show or hide their effects' timings.
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        // A slot is judged by its first program, whose index is the slot number times the programs
        // per slot; a slot where that one is unused gets no notice.
        if (!engine->IsProgramSlotUsed(slot * BBank::kProgramsPerSlot)) continue;
        const ModuleNotification entry{slot * BBank::kProgramsPerSlot, 0};
        NotifyFormManager(&entry, false);
    }
}

bool BrowserEngine::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // Restarting needs the engine check here, while ToggleProfiling makes its own.
    if (controlId == kRestartId && GetEngine() != nullptr) GetEngine()->HostTransport().RestartEngine();
    if (controlId == kProfilingId) ToggleProfiling();
    return false;
}
