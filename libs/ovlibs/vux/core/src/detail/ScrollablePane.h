#pragma once
// A scrolled view on a larger content for a host (a control or a form): two
// scroll bars with thumbs, optional buttons and a corner, all panel items, and
// the offset the host draws its content by. The pane never draws the content;
// whatever it needs of the host (rectangle, content size, capture, timer,
// repaint, pictures) it asks through its virtual operations. UI thread only.

#include "gp/Region.h"
#include "platform/Rect.h"
#include "vux/core/src/detail/PanelItem.h"

#include <array>
#include <cstdint>

namespace OV::GP {
class Stream;
}
namespace OV::UIA {
class Picture;
}

namespace OV::VUX::DETAIL {

class ScrollablePane {
public:
    // The parts, by index.
    enum Part : int32_t {
        kHorizontalThumb = 0,
        kHorizontalTrack = 1,
        kVerticalThumb = 2,
        kVerticalTrack = 3,
        kLeftButton = 4,
        kRightButton = 5,
        kUpButton = 6,
        kDownButton = 7,
        kCorner = 8,
        kPartCount = 9,
    };
    enum LineButton : int32_t { kLineLeft = 0, kLineRight = 1, kLineUp = 2, kLineDown = 3, kLineButtonCount = 4 };

    // What a held left button is doing.
    enum StepKind : int32_t {
        kNoStep = 0,
        kHorizontalThumbDrag = 1,
        kVerticalThumbDrag = 2,
        kLineLeftStep = 3,
        kLineRightStep = 4,
        kLineUpStep = 5,
        kLineDownStep = 6,
        kPageLeftStep = 7,
        kPageRightStep = 8,
        kPageUpStep = 9,
        kPageDownStep = 10,
        kLeftButtonHeld = 11,
        kRightButtonHeld = 12,
        kUpButtonHeld = 13,
        kDownButtonHeld = 14,
    };
    static constexpr int32_t kNoVectorKind = 15;

    static constexpr uint32_t kThumbColour = 0xFF516861;
    static constexpr uint32_t kTrackColour = 0xFFB0B0B0;
    static constexpr int32_t kDefaultBarThickness = 12;
    // What button style 0 stands for.
    static constexpr int32_t kToolkitButtonStyle = 3;
    // A shorter thumb is still grabbed over this length, centred on it.
    static constexpr int32_t kThumbGrabLength = 16;
    static constexpr int32_t kRepeatDelayTicks = 10;

    struct Item {
        PanelItem item;
        GP::Rect rect;
    };
    struct Edges {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool operator==(const Edges&) const = default;
    };
    struct Fraction {
        float x = 0;
        float y = 0;
    };

    explicit ScrollablePane(const GP::Rect* hostRect);
    ScrollablePane(const ScrollablePane&) = delete;
    ScrollablePane& operator=(const ScrollablePane&) = delete;
    virtual ~ScrollablePane() = default;

    // The margins; a host may add to the top one (a list's header).
    virtual int32_t getTopInset(bool horizontalShown, bool verticalShown);
    virtual int32_t getBottomInset();
    virtual int32_t getLeftInset();
    virtual int32_t getRightInset();
    // Clamped into [view - content, 0] per axis unless exact.
    virtual void setScrollPosition(GP::Point offset, bool exact);
    virtual void captureMouse() = 0;
    virtual bool hasCapture() const = 0;
    virtual void releaseMouse() = 0;
    virtual void addTimer(int32_t timerId, int32_t skip) = 0;
    virtual void cancelTimer(int32_t timerId) = 0;
    virtual void getContentSize(int32_t& width, int32_t& height) = 0;
    virtual int32_t getVerticalLineStep() { return 10; }
    virtual int32_t getHorizontalLineStep() { return 10; }
    virtual void updateLayout();
    virtual void updateThumbs();
    virtual void invalidatePane() = 0;
    // True when the item's picture id changed.
    virtual bool setPartPicture(PanelItem& item, uint32_t pictureId) = 0;
    virtual void drawBar(UIA::Picture& picture, bool vertical);
    virtual void drawArrows(UIA::Picture& picture, bool vertical);
    virtual void drawCorner(UIA::Picture& picture);
    // A Ctrl thumb drag hands its travel to the host; true asks for a repaint.
    virtual bool dragHorizontal(float fraction, int32_t axis);
    virtual bool dragVertical(float fraction, int32_t axis);
    // Releases of the plus and minus buttons of layouts 2 and 3.
    virtual void leftArrowClicked() {}
    virtual void rightArrowClicked() {}
    virtual void upArrowClicked() {}
    virtual void downArrowClicked() {}
    virtual void dragEnded() {}
    virtual GP::Point getStepFor(int32_t kind);
    virtual void scrollStarted(int32_t /*kind*/) {}
    virtual void scrollEnded() {}
    virtual void attachResources(PictureManager* manager);
    virtual void releaseResources(PictureManager* manager);

    // The host offers every event here first; true when the pane used it.
    bool handleEvent(int32_t code, void* record);
    // After the host's content, over the region, in host coordinates.
    void paintBars(UIA::Picture& picture, const GP::Region& region);

    void setHorizontalScrollBarMode(int32_t mode);
    void setVerticalScrollBarMode(int32_t mode);
    void setButtonLayout(int32_t layout);
    void setPart0FillMode(int32_t mode) { setPartFillMode(kHorizontalThumb, mode); }
    void setHorizontalBarFillMode(int32_t mode) { setPartFillMode(kHorizontalTrack, mode); }
    void setPart2FillMode(int32_t mode) { setPartFillMode(kVerticalThumb, mode); }
    void setVerticalBarFillMode(int32_t mode) { setPartFillMode(kVerticalTrack, mode); }
    void setPart4FillMode(int32_t mode) { setPartFillMode(kLeftButton, mode); }
    void setPart5FillMode(int32_t mode) { setPartFillMode(kRightButton, mode); }
    void setPart6FillMode(int32_t mode) { setPartFillMode(kUpButton, mode); }
    void setPart7FillMode(int32_t mode) { setPartFillMode(kDownButton, mode); }
    // Store only: no layout, no repaint.
    void setBarsFillMode(int32_t mode);
    void setPartsFillMode(int32_t mode);
    void setHorizontalBarColor(uint32_t colour);
    void setVerticalBarColor(uint32_t colour);
    void setPart0PictureId(uint32_t id) { setPictureOfPart(kHorizontalThumb, id); }
    void setHorizontalBarPictureId(uint32_t id) { setPictureOfPart(kHorizontalTrack, id); }
    void setPart2PictureId(uint32_t id) { setPictureOfPart(kVerticalThumb, id); }
    void setVerticalBarPictureId(uint32_t id) { setPictureOfPart(kVerticalTrack, id); }
    void setPart4PictureId(uint32_t id) { setPictureOfPart(kLeftButton, id); }
    void setPart5PictureId(uint32_t id) { setPictureOfPart(kRightButton, id); }
    void setPart6PictureId(uint32_t id) { setPictureOfPart(kUpButton, id); }
    void setPart7PictureId(uint32_t id) { setPictureOfPart(kDownButton, id); }
    void setPart8PictureId(uint32_t id) { setPictureOfPart(kCorner, id); }
    // Negative values are ignored by these.
    void setBarEndInsetLeft(int32_t value) { setNonNegative(barEndInsets.left, value); }
    void setBarEndInsetTop(int32_t value) { setNonNegative(barEndInsets.top, value); }
    void setBarEndInsetRight(int32_t value) { setNonNegative(barEndInsets.right, value); }
    void setBarEndInsetBottom(int32_t value) { setNonNegative(barEndInsets.bottom, value); }
    void setBarEndInsets(int32_t value);
    void setButtonGap(int32_t value) { setNonNegative(buttonGap, value); }
    void setMarginLeft(int32_t value) { setNonNegative(margins.left, value); }
    void setMarginTop(int32_t value) { setNonNegative(margins.top, value); }
    void setMarginRight(int32_t value) { setNonNegative(margins.right, value); }
    void setMarginBottom(int32_t value) { setNonNegative(margins.bottom, value); }
    void setViewInsetLeft(int32_t value) { setNonNegative(viewInsets.left, value); }
    void setViewInsetTop(int32_t value) { setNonNegative(viewInsets.top, value); }
    void setViewInsetRight(int32_t value) { setNonNegative(viewInsets.right, value); }
    void setViewInsetBottom(int32_t value) { setNonNegative(viewInsets.bottom, value); }
    void setThumbInsets(int32_t along, int32_t across);
    // Part sizes only, each part keeping its top-left corner.
    void setBarThickness(int32_t thickness);
    void setButtonsFromPictures(bool on) { setAndRelayout(buttonsFromPictures, on); }
    void applyBarThickness(int32_t thickness);
    // Thumbs and buttons; the tracks and the corner keep theirs.
    void setColor(uint32_t colour);
    void updateMinThumbSizes();
    // The look of the template: ids (pictures come at attach), fills, colours,
    // sizes, modes, margins and insets; the offset and step state stay.
    void copyLookFrom(const ScrollablePane& source);
    // The pane's record inside its owner's: only version 1 is read, anything
    // else fails without a report. Values are stored as read, without the
    // setters' checks and without a layout; the owner lays out on attach.
    bool load(GP::Stream& stream);
    bool save(GP::Stream& stream) const;

    const Item& part(int32_t index) const { return parts[static_cast<size_t>(index)]; }
    const Item& lineButton(int32_t index) const { return lineButtons[static_cast<size_t>(index)]; }
    const GP::Rect& getView() const { return view; }
    GP::Point getScrollOffset() const { return scrollOffset; }
    bool isHorizontalShown() const { return horizontalShown; }
    bool isVerticalShown() const { return verticalShown; }
    int32_t getStepKind() const { return stepKind; }
    int32_t getButtonLayout() const { return buttonLayout; }
    const Edges& getMargins() const { return margins; }
    const Edges& getBarEndInsets() const { return barEndInsets; }
    int32_t getMinThumbWidth() const { return minThumbWidth; }
    int32_t getMinThumbHeight() const { return minThumbHeight; }

protected:
    const GP::Rect* host;
    std::array<Item, kPartCount> parts;
    Edges barEndInsets{3, 3, 3, 3};
    int32_t buttonGap = 3;
    int32_t thumbInsetAlong = 2;
    int32_t thumbInsetAcross = 2;
    std::array<Item, kLineButtonCount> lineButtons;
    int32_t buttonLayout = 0;
    int32_t verticalBarMode = 1;
    int32_t horizontalBarMode = 1;
    int32_t cornerMode = 1;
    int32_t buttonStyle = 0;
    int32_t wheelMode = 1;
    float fineFactorX = 0.1f;
    float fineFactorY = 0.1f;
    GP::Rect view;
    GP::Point scrollOffset;
    Fraction wheelRest;
    int32_t stepKind = kNoStep;
    int32_t vectorKind = kNoVectorKind;
    bool horizontalShown = false;
    bool verticalShown = false;
    bool immediate = false;
    bool fine = false;
    int32_t pressX = 0;
    int32_t pressY = 0;
    GP::Point dragStartOffset;
    GP::Point stepVector;
    GP::Point target;
    int32_t repeatCountdown = 0;
    int32_t minThumbWidth = 4;
    int32_t minThumbHeight = 4;
    bool buttonsFromPictures = false;
    Edges margins;
    Edges viewInsets;

private:
    template <typename Field> void setAndRelayout(Field& field, Field value)
    {
        if (field == value) return;
        field = value;
        updateLayout();
        invalidatePane();
    }
    void setNonNegative(int32_t& field, int32_t value)
    {
        if (value >= 0) setAndRelayout(field, value);
    }
    void setPartFillMode(int32_t index, int32_t mode);
    void setPictureOfPart(int32_t index, uint32_t id);

    void placeButtons(bool vertical);
    void placeThumb(bool vertical);
    bool pressAt(GP::Point point, uint32_t modifiers);
    bool pressOnBar(GP::Point point, uint32_t modifiers, bool vertical);
    void startThumbDrag(bool vertical, GP::Point point, uint32_t modifiers);
    void startStepping(int32_t kind);
    void makeStepCurrent(int32_t kind);
    void takeStep(int32_t kind);
    bool pageReachedTarget() const;
    void onTick();
    void dragTo(GP::Point point, uint32_t modifiers);
    void wheel(const void* record);
    bool endStep(bool captureLost);
    // The thumb's extent along its bar as a press sees it.
    void grabArea(bool vertical, int32_t& start, int32_t& end) const;
    void drawButton(UIA::Picture& picture, const Item& button, const Item& track, bool sign, bool plus,
                    bool swapped, bool pressed) const;

    GP::Rect& rectOf(int32_t index) { return parts[static_cast<size_t>(index)].rect; }
    PanelItem& itemOf(int32_t index) { return parts[static_cast<size_t>(index)].item; }
    bool holdsButtons() const { return buttonLayout == 2 || buttonLayout == 3; }
};

} // namespace OV::VUX::DETAIL
