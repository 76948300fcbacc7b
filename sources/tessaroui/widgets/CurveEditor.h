#pragma once
// The shaping curve of one modulation target of a group, drawn filled over
// the width (position 0 to 1) and height (level 0 to 1). A left drag moves a
// point (the first and the last only up and down, an inner one no nearer
// than a pixel to its neighbours) or bends the segment whose handle sits at
// its middle; a right click removes an inner point, or adds one where no
// point is. A label shows the dragged values. The curve is read from the
// engine and changed only through its edits; the end of a gesture tells the
// engine the curve changed, so that it plays it. UI thread only.

#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>

class BEngineOperations;
class BModCurve;

class CurveEditor : public GraphDisplay {
public:
    static constexpr const char* kTypeName = "CurveEditor";
    static const char* TypeName() { return kTypeName; }
    static constexpr uint32_t kLabelColour = 0xA0202020;

    enum DragMode : int32_t { kIdle = 0, kDraggingPoint = 1, kDraggingCurve = 2, kInserted = 3, kRemoved = 4 };

    CurveEditor() { setTypeName(kTypeName); }
    ~CurveEditor() override { font_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    void allocateBuffers() override;

    // The target shown and edited: its curve is looked up afresh and drawn.
    // The panel calls it on every refresh while the target plays a curve.
    void SetTarget(BEngineOperations* engine, int32_t programIndex, int32_t groupIndex, int32_t sourceIndex,
                   int32_t assignmentIndex);
    // Resolved at once while attached, else on attach.
    void SetFontId(uint32_t id);

    int32_t GetDragMode() const { return dragMode_; }
    int32_t GetDragIndex() const { return dragIndex_; }
    // Where point i and the handle of segment i are drawn; false without them.
    bool PointPixel(int32_t point, int32_t& x, int32_t& y) const;
    bool HandlePixel(int32_t segment, int32_t& x, int32_t& y) const;
    // The text of the drag label, empty when none shows.
    std::string LabelText() const;

private:
    // The target's curve, looked up afresh: null when it plays none.
    const BModCurve* curve() const;
    int32_t pointCount() const;
    // The height of a level on the graph, as a fraction.
    float levelFraction(float level) const;
    void rebuildValues();
    bool onPress(int32_t x, int32_t y);
    void onDrag(int32_t x, int32_t y);
    void onRightClick(int32_t x, int32_t y);
    // The end of a drag or click that edited the curve: the engine plays it.
    void endGesture();
    void setPoint(int32_t point, int32_t field, float value);
    void drawMarks(OV::UIA::Picture& picture) const;
    void drawLabel(OV::UIA::Picture& picture) const;

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> font_;
    BEngineOperations* engine_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t groupIndex_ = -1;
    int32_t sourceIndex_ = -1;
    int32_t assignmentIndex_ = -1;
    int32_t dragMode_ = kIdle;
    int32_t dragIndex_ = -1;
    float savedCurvature_ = 0.0f;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    float labelX_ = 0.0f;
    float labelY_ = 0.0f;
    float minPosition_ = 0.0f;
    float maxPosition_ = 1.0f;
};
