/*
 * Paints a ruler over the waveform, in time labels or in bars and beats, and reports presses on
 * it. draw fills the background, then adds the modulation range and finally the labels for the
 * current mode. All three take the frames per pixel from the zone, so they share one horizontal
 * scale. Mouse events change nothing here: from press to release the control holds the capture and
 * passes the positions on as notices.
 */
#include "tessaroui/widgets/SampleTimeScale.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/Font.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Applied in turn they lead from 1 ms to 2, 5 and 10 ms, and then start over.
constexpr double kStepFactors[] = {2.0, 2.5, 2.0};
constexpr int32_t kTicksPerStep = 10;

} // namespace

void SampleTimeScale::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    // The font manager comes from the parent, so a font chosen earlier by SetFont can be resolved
    // only now.
    if (parent != nullptr) font_.resolve(parent->getFontManager());
}

void SampleTimeScale::detach()
{
    font_.release();
    Control::detach();
}

void SampleTimeScale::SetFont(uint32_t id) { font_.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr); }

// Ten seconds with at most 8 labels gives 2 s: a step of 1 s would need 10 labels, 2 s needs 5.
double SampleTimeScale::LabelStep(double seconds, int32_t maxLabels)
{
    double step = 0.001;
    // Bounded: past a day of view every label step would do.
    for (int32_t k = 0; seconds / step > maxLabels && k < 64; ++k) step *= kStepFactors[k % 3];
    return step;
}

std::string SampleTimeScale::LabelText(double t, double step)
{
    if (t < 0.5) return fmt::format("{:.1f}ms", t * 1000.0);
    if (t < 60.0) {
        // Single precision limits: a 5 ms step counts as wider than 5 ms.
        if (step <= double(0.005f)) return fmt::format("{:.3f}s", t);
        // Unlike 0.005f, 0.05f lies just above its decimal value, so a 50 ms step still gets two
        // decimals.
        if (step <= double(0.05f)) return fmt::format("{:.2f}s", t);
        return fmt::format("{:.1f}s", t);
    }
    const auto minutes = int32_t(t / 60.0);
    const double rest = t - minutes * 60.0;
    // The small margin absorbs the rounding that the repeated multiplication in LabelStep leaves
    // in the step.
    if (step <= 0.05 + 1e-9) return fmt::format("{}m{:.2f}s", minutes, rest);
    if (step <= 0.5 + 1e-9) return fmt::format("{}m{:.1f}s", minutes, rest);
    return fmt::format("{}m{}s", minutes, int32_t(rest));
}

void SampleTimeScale::draw(OV::UIA::Picture& picture)
{
    const int32_t upper = rect_.height() - bandHeight;
    picture.fillRect(rect_.left, rect_.top, rect_.width(), upper, kFillColour);
    picture.drawHLine(rect_.left, rect_.top + upper - 1, rect_.width(), kTickColour);
    picture.fillRect(rect_.left, rect_.top + upper, rect_.width(), bandHeight, kFillColour);
    picture.drawHLine(rect_.left, rect_.bottom - 1, rect_.width(), kBandLineColour);
    const BZone* zone = binding.zone();
    if (zone == nullptr) return;
    // Must follow the band line, since it draws on the same bottom row and would otherwise be
    // painted over.
    drawRange(picture, *zone);
    if (mode == kBarsAndBeats)
        drawBeats(picture, rect_, *zone);
    else
        drawLabels(picture, rect_, *zone);
}

// Doubles until the labels fit: with 10 pixels per beat and labels 35 wide it goes 1, 2, 4, as 4
// beats give 40 pixels. A width of 0 labels each beat.
int32_t SampleTimeScale::BeatLabelEvery(double pixelsPerBeat, int32_t labelWidth)
{
    int32_t every = 1;
    // Bounded: a beat of no width labels one beat in a billion.
    while (every * pixelsPerBeat < labelWidth && every < (1 << 30)) every *= 2;
    return every;
}

void SampleTimeScale::drawBeats(OV::UIA::Picture& picture, const OV::GP::Rect& clip, const BZone& zone) const
{
    BEngineOperations* engine = binding.engine();
    int32_t zoneIndex = -1;
    if (engine == nullptr || binding.zone(&zoneIndex) == nullptr) return;
    float tempo = engine->HostTransport().GetTempoBpm();
    int32_t beatsPerBar = 4;
    // A zone with a grid brings its own tempo and time signature, and if either call fails no
    // beats are drawn. Without a grid the host's tempo applies, with 4 beats to the bar.
    if (zone.gridMode != BZone::kGridNone) {
        int32_t denominator = 0;
        if (engine->ZoneOperations().GetZoneTempo(binding.slot(), zoneIndex, tempo) != 0 ||
            engine->ZoneOperations().GetZoneTimeSignature(binding.slot(), zoneIndex, beatsPerBar, denominator) != 0)
            return;
    }
    const double rate = zone.GetSample()->GetFileRate();
    if (tempo <= 0.0f || beatsPerBar <= 0 || rate <= 0.0) return;
    // At 44100 Hz, 120 bpm and 441 frames per pixel a beat has 22050 frames and is 50 pixels wide.
    const double pixelsPerBeat = double(float(rate * 60.0 / tempo / WaveViewBinding::FramesPerPixel(zone)));
    if (pixelsPerBeat <= 0.0) return;
    const OV::VUX::Font* font = font_.get();
    // Without a font the label width is 0, so each beat gets its line but no text.
    const int32_t every = BeatLabelEvery(pixelsPerBeat, font != nullptr ? font->getTextWidth("00.00", 4) : 0);
    const double end = clip.right - rect_.left;
    // From the first beat in the clip: a long sample zoomed in has millions.
    auto k = int64_t(std::max(0.0, std::floor((clip.left - rect_.left) / pixelsPerBeat)));
    // Rounds down to a multiple of every, so the same beats are labelled wherever the clip begins:
    // beat 13 with every 4 becomes 12.
    k -= k % every;
    for (double x = double(k) * pixelsPerBeat; x < end; x += pixelsPerBeat * every, k += every) {
        const auto left = int32_t(std::floor(x)) + rect_.left;
        picture.drawVLine(left, rect_.top + 6, rect_.height() - 6, kTickColour);
        if (font != nullptr)
            font->drawText(picture, left + 3, rect_.top, 1000, rect_.height() - 4,
                           fmt::format("{}.{}", k / beatsPerBar + 1, k % beatsPerBar + 1));
    }
}

void SampleTimeScale::drawRange(OV::UIA::Picture& picture, const BZone& zone) const
{
    const int64_t frames = zone.GetSample()->info.frameCount;
    const int64_t z = WaveViewBinding::FramesPerPixel(zone);
    // A negative range stands for the whole sample.
    const int64_t range = zone.sampleStartModRange >= 0 ? zone.sampleStartModRange : frames;
    const int64_t base = zone.sampleStart;
    // With start 1000, range 500 and 10 frames per pixel the line runs from pixel 50 to 150. Both
    // ends are held within the sample here and within the control below.
    const int64_t from = std::max<int64_t>(base - range, 0) / z;
    const int64_t to = std::min<int64_t>(frames, base + range) / z;
    const int64_t left = std::max<int64_t>(rect_.left + from, rect_.left);
    const int64_t right = std::min<int64_t>(rect_.left + to, rect_.right);
    if (left < right) picture.drawHLine(int32_t(left), rect_.bottom - 1, int32_t(right - left), kRangeColour);
}

void SampleTimeScale::drawLabels(OV::UIA::Picture& picture, const OV::GP::Rect& clip, const BZone& zone) const
{
    const double rate = zone.GetSample()->GetFileRate();
    // The step follows from the visible width, not the control's own, so the label limit holds for
    // what is in view.
    const int32_t width = std::max(visibleWidth, 1);
    if (rate <= 0.0) return;
    const double h = WaveViewBinding::FramesPerPixel(zone);
    const double seconds = double(width) * h / rate;
    const double step = LabelStep(seconds, kMaxLabels);
    const double x0 = clip.left - rect_.left;
    // The first label is the last multiple of the step at or before the clip's left edge, so
    // labels keep their times whatever part is drawn.
    double t = std::floor(x0 * h / rate / step) * step;
    double x = rate * t / h;
    // A width of 1000 pixels showing 10 s with a 2 s step puts labels 200 pixels apart.
    const double perStep = double(width) / (seconds / step);
    const OV::VUX::Font* font = font_.get();
    const int32_t right = clip.right - rect_.left;
    // A step narrower than a pixel would put every tick on one column.
    if (perStep < 1.0) return;
    while (x <= right) {
        const auto left = int32_t(x) + rect_.left;
        if (font != nullptr) font->drawText(picture, left + 2, rect_.top, 1000, rect_.height() - 4, LabelText(t, step));
        t += step;
        double tick = x;
        for (int32_t k = 0; k < kTicksPerStep && tick <= right; ++k, tick += perStep * 0.1) {
            // The tick at the label is the longest, the one halfway is next, and the others are
            // short.
            const int32_t reach = k == 0 ? 4 : k == 5 ? 6 : 10;
            picture.drawVLine(int32_t(tick) + rect_.left, rect_.top + reach, rect_.height() - reach, kTickColour);
        }
        x += perStep;
    }
}

void SampleTimeScale::notify(int32_t event, int32_t kind, OV::GP::Point point)
{
    Notice notice{event, 0, kind, point};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool SampleTimeScale::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse == nullptr || mouse->button != OV::UIA::kLeftButton || !isEnabled()) break;
        if (mouse->click == OV::UIA::kButtonUp) {
            // A release without a press taken here goes to the base class and is not reported.
            if (!hasCapture()) break;
            releaseMouse();
            notify(event, kReleased, {mouse->x, mouse->y});
            return true;
        }
        // The limit lies 2 pixels above the band: with height 30 and band 5, rows 0 to 22 take the
        // press.
        if (mouse->y - rect_.top >= rect_.height() - bandHeight - 2) break;
        captureMouse();
        notify(event, kPressed, {mouse->x, mouse->y});
        return true;
    }
    case OV::UIA::WindowEvent::kMouseMove: {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        // Moves are reported only between a press and its release.
        if (move == nullptr || !hasCapture()) break;
        notify(event, kDragged, {move->x, move->y});
        return true;
    }
    case OV::VUX::ToolkitEvent::kCaptureLost:
        releaseMouse();
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}
