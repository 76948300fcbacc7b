/*
 * Draws a modulation curve with marks for its points and handles, and turns mouse gestures into
 * edits of it. The curve itself stays in the engine: SetTarget() stores the indices by which
 * curve() finds it, edits go straight to the engine, and rebuildValues() then samples the curve
 * again for the graph. A left press picks a mark and sets dragMode_, moves apply the edits, and a
 * release, a lost capture or the mouse leaving runs endGesture(), which tells the engine that the
 * gesture is over. A right release removes or inserts a point.
 */
#include "tessaroui/widgets/CurveEditor.h"

#include "engine/editing/ModulatorEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModCurveEvaluate.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Levels keep a little room at the bottom of the graph.
constexpr float kCurveLevelScale = 0.935f;
// Together with the scale this makes 1, so before Scaled() level 0 lies at 0.065 and level 1 at
// 1.0.
constexpr float kCurveLevelFloor = 0.065f;
// Points and handles are hit five pixels around them, and kept three
// pixels inside the edges.
constexpr int32_t kHitReach = 5;
constexpr int32_t kEdgeMargin = 3;
// A full height of travel bends a segment by 1.25.
constexpr float kCurvaturePerHeight = 1.25f;

// The clamp keeps the cast within int32_t, as converting a float beyond the integer's range is
// undefined; NaN and infinities give 0.
int32_t roundToPixel(double value)
{
    return std::isfinite(value) ? int32_t(std::clamp(std::nearbyint(value), -1e6, 1e6)) : 0;
}

// Into [low, high], low winning where a tiny editor has no room between them.
int32_t keepInside(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

// The square is half open: a mark at 100 is hit from 95 to 104.
bool hitsMark(int32_t x, int32_t y, int32_t atX, int32_t atY)
{
    return x >= atX - kHitReach && x < atX + kHitReach && y >= atY - kHitReach && y < atY + kHitReach;
}

} // namespace

// Looked up afresh on each call, so no pointer into the engine is held between events. Null
// without an engine, and callers also allow for a target that has no curve.
const BModCurve* CurveEditor::curve() const
{
    if (engine_ == nullptr || engine_->GetOwnerEngine() == nullptr) return nullptr;
    return FindModulationCurve(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, sourceIndex_,
                               assignmentIndex_);
}

// The clamp bounds the loops that index the curve's points; without a curve they do not run at
// all.
int32_t CurveEditor::pointCount() const
{
    const BModCurve* c = curve();
    return c != nullptr ? std::clamp(c->pointCount, 0, BModCurve::kMaxPoints) : 0;
}

float CurveEditor::levelFraction(float level) const { return Scaled(kCurveLevelScale * level + kCurveLevelFloor); }

void CurveEditor::SetTarget(BEngineOperations* engine, int32_t programIndex, int32_t groupIndex,
                            int32_t sourceIndex, int32_t assignmentIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
    groupIndex_ = groupIndex;
    sourceIndex_ = sourceIndex;
    assignmentIndex_ = assignmentIndex;
    rebuildValues();
}

// Before the control is attached there is no font manager to pass; attach() resolves the font
// then.
void CurveEditor::SetFontId(uint32_t id)
{
    font_.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    invalidate(0);
}

void CurveEditor::attach(OV::VUX::ControlParent* parent)
{
    GraphDisplay::attach(parent);
    if (parent != nullptr && font_.id() != 0 && font_.get() == nullptr) font_.resolve(parent->getFontManager());
}

void CurveEditor::detach()
{
    font_.release();
    GraphDisplay::detach();
}

void CurveEditor::allocateBuffers()
{
    GraphDisplay::allocateBuffers();
    // A resize clears the values: the curve is drawn anew at the new size.
    rebuildValues();
}

// Value j is the curve at j / count, so 200 values sample 0 to 0.995 and never 1 itself. One cache
// serves the whole pass, whose positions only rise. Without a curve all values are 0.
void CurveEditor::rebuildValues()
{
    std::vector<float>& values = Values();
    const BModCurve* c = curve();
    BModCurveCache cache;
    const double count = double(values.size());
    for (size_t j = 0; j < values.size(); ++j)
        values[j] = c != nullptr ? levelFraction(EvaluateEnvelopeCurve(*c, float(double(j) / count), &cache)) : 0.0f;
    invalidate(0);
}

// The marks of the end points would be cut by the edges, so they are moved inwards: in a graph
// from 0 to 200, position 0 gives pixel 3 and position 1 gives 197. Hit tests and drawing both use
// this pixel, so a point is caught where it is seen.
bool CurveEditor::PointPixel(int32_t point, int32_t& x, int32_t& y) const
{
    const BModCurve* c = curve();
    if (c == nullptr || point < 0 || point >= pointCount()) return false;
    const OV::GP::Rect& g = GraphRect();
    x = keepInside(g.left + roundToPixel(double(g.width()) * c->points[point].x), g.left + kEdgeMargin,
                   g.right - kEdgeMargin);
    y = keepInside(g.bottom - roundToPixel(double(g.height()) * levelFraction(c->points[point].y)),
                   g.top + kEdgeMargin, g.bottom - kEdgeMargin);
    return true;
}

// The handle sits on the curve halfway between the segment's two points: for points at 0.25 and
// 0.75 the curve is evaluated at 0.5. The last point starts no segment and answers false.
bool CurveEditor::HandlePixel(int32_t segment, int32_t& x, int32_t& y) const
{
    const BModCurve* c = curve();
    if (c == nullptr || segment < 0 || segment + 1 >= pointCount()) return false;
    const OV::GP::Rect& g = GraphRect();
    const float from = c->points[segment].x;
    const float middle = from + (c->points[segment + 1].x - from) / 2.0f;
    x = g.left + roundToPixel(double(g.width()) * middle);
    y = g.bottom - roundToPixel(double(g.height()) * levelFraction(EvaluateEnvelopeCurve(*c, middle)));
    return true;
}

// Field 0 takes the position, 1 the level and 2 the curvature, as onDrag() passes them.
void CurveEditor::setPoint(int32_t point, int32_t field, float value)
{
    SetModulationCurvePoint(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, sourceIndex_, assignmentIndex_,
                            point, field, value);
}

bool CurveEditor::onPress(int32_t x, int32_t y)
{
    const BModCurve* c = curve();
    const int32_t count = pointCount();
    int32_t px = 0;
    int32_t py = 0;
    int32_t mode = kIdle;
    // Points are tried before handles, so a point wins where the two overlap; among points the
    // lowest index wins.
    for (int32_t i = 0; mode == kIdle && i < count; ++i) {
        if (!PointPixel(i, px, py) || !hitsMark(x, y, px, py)) continue;
        mode = kDraggingPoint;
        dragIndex_ = i;
        // An inner point stays a pixel away from its neighbours, which keeps the points in order:
        // in a graph 200 wide, neighbours at 0.25 and 0.5 allow 0.255 to 0.495. End points need no
        // limits, as onDrag() fixes their positions.
        if (i > 0 && i + 1 < count) {
            const float pixel = 1.0f / float(std::max(GraphRect().width(), 1));
            minPosition_ = c->points[i - 1].x + pixel;
            maxPosition_ = c->points[i + 1].x - pixel;
        }
    }
    for (int32_t i = 0; mode == kIdle && i + 1 < count; ++i) {
        if (!HandlePixel(i, px, py) || !hitsMark(x, y, px, py)) continue;
        mode = kDraggingCurve;
        // The drag is measured from this value and from pressY_, not from the previous move, so
        // clamped or rounded steps do not add up.
        savedCurvature_ = c->points[i].c;
        dragIndex_ = i;
    }
    if (mode == kIdle) return false;
    dragMode_ = mode;
    pressX_ = x;
    pressY_ = y;
    captureMouse();
    invalidate(0);
    return true;
}

void CurveEditor::onDrag(int32_t x, int32_t y)
{
    if (dragMode_ != kDraggingPoint && dragMode_ != kDraggingCurve) return;
    const OV::GP::Rect& g = GraphRect();
    const float width = float(std::max(g.width(), 1));
    const float height = float(std::max(g.height(), 1));
    if (dragMode_ == kDraggingCurve) {
        // Downward travel raises the curvature: from 0, 40 pixels down in a height of 200 gives
        // 1.25 * 40 / 200 = 0.25.
        const float c = std::clamp(savedCurvature_ + kCurvaturePerHeight * float(y - pressY_) / height, -1.0f, 1.0f);
        labelX_ = c;
        setPoint(dragIndex_, 2, c);
    } else {
        const int32_t count = pointCount();
        const float level = std::clamp(float(g.bottom - y) / height, 0.0f, 1.0f);
        float position = 0.0f;
        // The first point keeps position 0 and the last position 1; only their levels follow the
        // mouse.
        if (dragIndex_ + 1 == count) position = 1.0f;
        else if (dragIndex_ > 0)
            position = std::clamp(float(x - g.left) / width, minPosition_, std::max(minPosition_, maxPosition_));
        labelX_ = position;
        labelY_ = level;
        setPoint(dragIndex_, 0, position);
        setPoint(dragIndex_, 1, level);
    }
    rebuildValues();
}

void CurveEditor::onRightClick(int32_t x, int32_t y)
{
    const int32_t count = pointCount();
    int32_t px = 0;
    int32_t py = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!PointPixel(i, px, py) || !hitsMark(x, y, px, py)) continue;
        // The ends stay where they are.
        if (i == 0 || i + 1 == count) return;
        // A successful removal leaves a mode other than kIdle, so that the next endGesture() still
        // notifies the engine.
        if (RemoveModulationCurvePoint(*engine_->GetOwnerEngine(), programIndex_, groupIndex_, sourceIndex_,
                                       assignmentIndex_, i)) {
            dragMode_ = kRemoved;
            dragIndex_ = i;
        }
        rebuildValues();
        return;
    }
    // Reached when no point was hit, which includes having no curve, since the count is then 0.
    if (curve() == nullptr) return;
    const OV::GP::Rect& g = GraphRect();
    const float position = std::clamp(float(x - g.left) / float(std::max(g.width(), 1)), 0.0f, 1.0f);
    const float level = std::clamp(float(g.bottom - y) / float(std::max(g.height(), 1)), 0.0f, 1.0f);
    const int32_t at = InsertModulationCurvePoint(*engine_->GetOwnerEngine(), programIndex_, groupIndex_,
                                                  sourceIndex_, assignmentIndex_, position, level);
    // A negative index means that nothing was inserted, and the mode stays as it was.
    if (at >= 0) {
        dragMode_ = kInserted;
        dragIndex_ = at;
    }
    rebuildValues();
}

// Each edit has already been stored by now; this one call follows at the end of the gesture, not
// on every move. Resetting the mode makes a second call send nothing. engine_ is tested here
// because lost capture and mouse leave arrive ahead of the test in onEvent().
void CurveEditor::endGesture()
{
    if (dragMode_ != kIdle && engine_ != nullptr) {
        const BParameterCell changed = BParameterCell::Float(0.0f);
        engine_->SetEngineParameter(programIndex_, 705, kValueNormalized, &changed, sourceIndex_, groupIndex_,
                                    assignmentIndex_, false, false, false, false);
    }
    dragMode_ = kIdle;
    invalidate(0);
}

bool CurveEditor::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // This and the mouse leave below use no record, so they come before the null test and can end
    // a gesture without one.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        releaseMouse();
        endGesture();
        return true;
    }
    if (event == WindowEvent::kMouseLeave) {
        // Left with the mouse still held: what was edited stays and plays.
        if (dragMode_ != kIdle) releaseMouse();
        endGesture();
        return Control::onEvent(event, record, extra);
    }
    if (record == nullptr || engine_ == nullptr) return Control::onEvent(event, record, extra);
    if (event == WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        // The press is swallowed; the point is removed or inserted on release.
        if (mouse->button == kRightButton && mouse->click != kButtonUp) return true;
        if (mouse->button == kRightButton) {
            onRightClick(mouse->x, mouse->y);
            return true;
        }
        if (mouse->button == kLeftButton && mouse->click != kButtonUp) {
            // A further press during a drag is ignored, so the start position and saved curvature
            // stay those of the first.
            if (dragMode_ != kDraggingPoint && dragMode_ != kDraggingCurve) onPress(mouse->x, mouse->y);
            return true;
        }
        if (mouse->button == kLeftButton) {
            releaseMouse();
            endGesture();
        }
    } else if (event == WindowEvent::kMouseMove) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        onDrag(move->x, move->y);
    }
    return Control::onEvent(event, record, extra);
}

// Points are numbered from 1. The curvature's sign is turned round so that dragging up reads as
// positive: a stored 0.25 shows as -25.0%. Other modes give an empty text, and drawLabel() then
// draws nothing.
std::string CurveEditor::LabelText() const
{
    char text[64];
    if (dragMode_ == kDraggingPoint)
        std::snprintf(text, sizeof text, "#%d: x:%.1f%% y:%.1f%%", dragIndex_ + 1, double(labelX_) * 100.0,
                      double(labelY_) * 100.0);
    else if (dragMode_ == kDraggingCurve)
        std::snprintf(text, sizeof text, "#%d: %.1f%%", dragIndex_ + 1, -double(labelX_) * 100.0);
    else
        return {};
    return text;
}

void CurveEditor::drawMarks(OV::UIA::Picture& picture) const
{
    OV::GP::Rect clip = GraphRect();
    if (!picture.clipRect(clip)) return;
    const int32_t count = pointCount();
    int32_t x = 0;
    int32_t y = 0;
    for (int32_t i = 0; i < count && PointPixel(i, x, y); ++i) {
        // Points come in order of position: the rest lie right of the clip.
        if (x - 3 >= clip.right) break;
        picture.drawRect(x - 3, y - 2, 6, 6, lineColour);
        // Reuses x and y, so the point must be drawn before this; the last point has no handle to
        // draw.
        if (!HandlePixel(i, x, y)) continue;
        picture.drawHLine(x - 1, y - 2, 3, lineColour);
        for (int32_t row = -1; row <= 1; ++row) picture.drawHLine(x - 2, y + row, 5, lineColour);
        picture.drawHLine(x - 1, y + 2, 3, lineColour);
    }
}

void CurveEditor::drawLabel(OV::UIA::Picture& picture) const
{
    const std::string text = LabelText();
    const OV::VUX::Font* font = font_.get();
    if (text.empty() || font == nullptr) return;
    const OV::GP::Rect& g = GraphRect();
    const int32_t width = font->getTextWidth(text);
    const int32_t height = font->getLineHeight();
    // Two pixels of background surround the text on each side.
    picture.fillRect(g.left, g.top, width + 4, height + 4, kLabelColour);
    font->drawText(picture, g.left + 2, g.top + 2, width, height, text);
}

void CurveEditor::draw(OV::UIA::Picture& picture)
{
    // The base draws first, so that the marks and then the label lie on top.
    GraphDisplay::draw(picture);
    OV::UIA::PictureStateGuard guard(picture, GraphRect());
    drawMarks(picture);
    drawLabel(picture);
}
