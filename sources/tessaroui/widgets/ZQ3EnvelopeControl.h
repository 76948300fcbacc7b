#pragma once
// The multi-stage envelope editor: a chain of stages on a time axis that
// scrolls and zooms, each stage ending in a point with a level and reached
// from the point before along a curve whose bend the user drags. A right
// click adds a stage (or deletes the one clicked), a left drag moves a point,
// bends a curve or moves a loop marker, and a drag on the ruler scrolls
// (left button) or zooms (other buttons). The control keeps its own copy of
// the stages: its owner copies the envelope in inside BeginUpdate/EndUpdate
// and copies it back when it hears a change; the control never touches the
// engine. The curve is drawn by the graph display it is built on; the rest
// it draws itself. UI thread only.

#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {
class Font;
class FontManager;
} // namespace OV::VUX

namespace OV::UIA {
struct MouseButtonRecord;
struct MouseMoveRecord;
} // namespace OV::UIA

struct ZQ3Stage {
    // Milliseconds from the previous point to this stage's point.
    float time = 0.0f;
    float level = 0.0f;
    // 0..1; 0.5 is straight, below it the curve moves slowly first.
    float curve = 0.5f;
    // The point's time cannot be dragged and the stage cannot be deleted.
    uint8_t fixed = 0;
};

class ZQ3EnvelopeControl : public GraphDisplay {
public:
    static constexpr const char* kTypeName = "ZQ3Envelope";
    static const char* TypeName() { return kTypeName; }

    enum DragMode : int32_t {
        kNoDrag = 0, kScrolling = 1, kZooming = 2, kDraggingPoint = 3, kDraggingMarker = 4, kBendingCurve = 5
    };
    enum Flag : int32_t { kShowRuler = 1, kShowLoop = 4, kFixedEnds = 8, kStartPoint = 16 };
    // Notifications besides the value change (100001).
    enum Notice : int32_t { kPressed = 10, kStageCountChanged = 11, kLoopChanged = 12, kViewChanged = 13 };
    // Every notification's record: the causing event code, its record (null
    // for none) and -1.
    struct NoticeRecord {
        int32_t event = 0;
        const void* record = nullptr;
        int32_t value = -1;
    };

    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 999999.0f;
    static constexpr float kMaxTime = 999999.0f;
    // Milliseconds of the quarter note the tempo grid divides.
    static constexpr float kBeatLength = 500.0f;
    static constexpr uint32_t kFrameColour = 0xFF808080;
    static constexpr uint32_t kPointColour = 0xFFFEFFC2;
    static constexpr uint32_t kLoopColour = 0xFFF2D649;
    static constexpr uint32_t kTickColour = 0xFF00161A;

    ZQ3EnvelopeControl() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setRect(const OV::GP::Rect& rect) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // The owner's side.
    void AddStage(const ZQ3Stage& stage);
    // With keepFollowing the removed time goes to the next stage, so later
    // points keep their place.
    void RemoveStage(int32_t index, bool keepFollowing);
    void SetStage(int32_t index, const ZQ3Stage& stage);
    // The last point onto the right edge of the curve area.
    void FitLastStage();
    void SetLoopStart(int32_t index);
    void SetLoopEnd(int32_t index);
    void SetFlags(int32_t flags);
    void SetTempoSync(bool on);
    void SetStageCountRange(int32_t minimum, int32_t maximum);
    void SetLevelRange(float minimum, float maximum);
    void SetCurveRange(float minimum, float maximum);
    void SetNewStageCurve(float curve) { newStageCurve_ = curve; }
    void SetMoveFollowing(bool on) { moveFollowing_ = on ? 1 : 0; }
    // The ruler labels' font, from the form's font manager.
    void SetFontId(uint32_t id);
    // Milliseconds per pixel, kept in [0.1, 999999].
    void SetZoom(float msPerPixel);
    // The time at the left edge in milliseconds; never negative.
    void SetScroll(float ms);
    void UpdateLayout();
    void UpdateRuler();
    // False while the control or the owner is already changing the stages.
    bool BeginUpdate();
    void EndUpdate() { busy_ = false; }

    const std::vector<ZQ3Stage>& GetStages() const { return stages_; }
    int32_t GetLoopStart() const { return loopStart_; }
    int32_t GetLoopEnd() const { return loopEnd_; }
    float GetZoom() const { return zoom_; }
    float GetScroll() const { return scroll_; }
    float GetGridStep() const { return gridStep_; }
    float GetGridDivision() const { return gridDivision_; }
    bool GetMoveFollowing() const { return moveFollowing_ != 0; }
    int32_t GetSelectedStage() const { return selectedStage_; }
    int32_t GetDragMode() const { return dragMode_; }
    int32_t GetFlags() const { return flags_; }
    // The sum of the times of stages 0..k; 0 for a negative k.
    float GetPointTime(int32_t k) const;
    const OV::GP::Rect& GetInnerRect() const { return innerRect_; }
    const OV::GP::Rect& GetRulerRect() const { return rulerRect_; }

    // Geometry: a time's pixel column, the time at a column (snapped to the
    // tempo grid in tempo-sync mode unless `exact`), a level's row and the
    // level at a row, clamped to the level range.
    int32_t XOfTime(float ms) const;
    float TimeAtX(int32_t x, bool exact = false) const;
    int32_t YOfLevel(float level) const;
    float LevelAtY(int32_t y) const;
    // Point k's pixel; k = the stage count names the start point.
    OV::GP::Point PointOf(int32_t k) const;
    // The ruler's seconds labels as laid out by UpdateRuler.
    struct RulerLayout {
        float tickStep = 0.0f;
        float firstTickTime = 0.0f;
        int32_t lastTick = 0;
        int32_t ticksPerLabel = 1;
        int32_t labelPhase = 0;
        int32_t labelDecimals = 0;
        int32_t labelWidth = 0;
    };
    const RulerLayout& GetRuler() const { return ruler_; }

private:
    // The shape value 0..1 of a stage of `curve` at column j of n.
    float ShapeAt(float curve, int32_t j, int32_t n) const;
    // Hit tests: the point under the mouse (the stage count for the start
    // point), the loop marker within 3 pixels, the curve handle within 4
    // pixels of its column; -1 for none.
    int32_t pointAt(int32_t x, int32_t y) const;
    int32_t markerAt(int32_t x) const;
    int32_t handleAt(int32_t x) const;
    // The first stage whose point lies right of x (the last one when none);
    // with `nearest` the nearer of that point and the previous one.
    int32_t stageAtX(int32_t x, bool nearest) const;
    bool normaliseLoop();
    void computeAreas();

    bool onButton(const OV::UIA::MouseButtonRecord& mouse);
    void onRightPress(const OV::UIA::MouseButtonRecord& mouse);
    void onMove(const OV::UIA::MouseMoveRecord& mouse);
    void dragPoint(int32_t x, int32_t y);
    void dragMarker(const OV::UIA::MouseMoveRecord& mouse);
    void notify(int32_t code, int32_t event, const void* record);
    // Inserts a stage at time t with that level; the index.
    int32_t insertStageAt(float t, float level);
    bool deleteStageAt(int32_t index);

    // Writes the stages' curve into the graph's values; the curve handles.
    void writeSegments(std::vector<OV::GP::Point>& handles);
    void drawDottedSegment(OV::UIA::Picture& picture, OV::GP::Point from, OV::GP::Point to, float curve);
    void drawLoop(OV::UIA::Picture& picture);
    void drawMarks(OV::UIA::Picture& picture, const std::vector<OV::GP::Point>& handles);
    void drawRuler(OV::UIA::Picture& picture);
    void drawSecondsTicks(OV::UIA::Picture& picture, const OV::VUX::Font* font);
    void drawGridTicks(OV::UIA::Picture& picture, const OV::VUX::Font* font);
    void drawTick(OV::UIA::Picture& picture, const OV::VUX::Font* font, int32_t x, const std::string& label);

    std::vector<ZQ3Stage> stages_;
    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> font_;
    int32_t dragMode_ = kNoDrag;
    OV::GP::Point lastMouse_{0, 0};
    int32_t moveFollowing_ = 0;
    OV::GP::Rect innerRect_;
    OV::GP::Rect rulerRect_;
    float zoom_ = 4.0f;
    float scroll_ = 0.0f;
    int32_t selectedStage_ = 0;
    bool timeLocked_ = false;
    bool tempoSync_ = false;
    int32_t draggedMarker_ = -1;
    int32_t loopStart_ = -1;
    int32_t loopEnd_ = -1;
    float pressTime_ = 0.0f;
    float gridStep_ = 500.0f;
    float gridDivision_ = 4.0f;
    float levelMin_ = 0.0f;
    float levelMax_ = 1.0f;
    float curveMin_ = 0.0f;
    float curveMax_ = 1.0f;
    int32_t flags_ = 0;
    int32_t minStages_ = 1;
    int32_t maxStages_ = 64;
    RulerLayout ruler_;
    bool busy_ = false;
    float newStageCurve_ = 0.5f;
};
