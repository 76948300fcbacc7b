/*
 * Lays out, draws and operates the scroll bars around a view inside a rectangle that belongs to
 * the host. updateLayout divides that rectangle into view, tracks, buttons and corner from the bar
 * modes and the content size, and placeThumb derives the thumbs from the scroll offset. Mouse
 * events start a gesture, recorded in stepKind, which moves and ticks continue and endStep
 * finishes. Scrolling by gesture or wheel goes through setScrollPosition, which clamps, moves the
 * thumbs and repaints. Offsets run from 0 down to view minus content, so scrolling towards the end
 * makes them more negative.
 */
#include "vux/core/src/detail/ScrollablePane.h"

#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>
#include <cmath>

namespace OV::VUX::DETAIL {

namespace pane_detail {

// The right and bottom edges are outside: a rectangle from 10 to 20 holds 10 to 19. Parts that
// touch therefore never both claim a point.
bool contains(const GP::Rect& rect, GP::Point point)
{
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

GP::Rect sized(const GP::Rect& rect, int32_t width, int32_t height)
{
    return {rect.left, rect.top, rect.left + width, rect.top + height};
}

// Keeps the size, puts the near edge at `start` along the axis and aligns across with `across`.
GP::Rect placedAt(const GP::Rect& button, bool vertical, int32_t start, int32_t across)
{
    if (vertical) return {across, start, across + button.width(), start + button.height()};
    return {start, across, start + button.width(), across + button.height()};
}

int32_t lengthOf(const GP::Rect& rect, bool vertical)
{
    return vertical ? rect.height() : rect.width();
}

// A one-pixel frame just inside the rectangle, with or without its corner pixels.
void outline(UIA::Picture& picture, const GP::Rect& rect, uint32_t colour, bool corners)
{
    const int32_t width = rect.width();
    const int32_t height = rect.height();
    if (width < 2 || height < 2) return;
    // The vertical lines leave out the top and bottom rows, so the corner pixels depend on the
    // horizontal ones alone. At width 10 these are 10 pixels long with corners, or 8 pixels
    // starting one further in without.
    const int32_t skip = corners ? 0 : 1;
    picture.hline(rect.left + skip, rect.top, width - 2 * skip, colour);
    picture.hline(rect.left + skip, rect.bottom - 1, width - 2 * skip, colour);
    picture.vline(rect.left, rect.top + 1, height - 2, colour);
    picture.vline(rect.right - 1, rect.top + 1, height - 2, colour);
}

void forEachRect(const GP::Region& region, auto visit)
{
    // A region without nodes is described by its bounds alone, which are visited once unless
    // empty.
    if (region.first() == nullptr) {
        if (!region.bounds().isEmpty()) visit(region.bounds());
        return;
    }
    for (const GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        visit(node->rect);
}

// Unless exact: into [view - content, 0] when the content is larger, else 0.
int32_t clampOffset(int32_t offset, int32_t viewExtent, int32_t contentExtent)
{
    // With a view of 100 and content of 250 the range is -150 to 0. The comparison also keeps the
    // lower limit below the upper one, as std::clamp requires.
    if (viewExtent < contentExtent) return std::clamp(offset, viewExtent - contentExtent, 0);
    return 0;
}

// Only the id: the picture is acquired when the host is attached.
void copyItemLook(PanelItem& item, const PanelItem& source)
{
    item.releasePicture();
    item.setPictureId(source.pictureId(), nullptr, false);
    item.setFillMode(source.fillMode());
    item.setColour(source.colour());
}

} // namespace pane_detail

using pane_detail::contains;

// The host's rectangle is held by pointer and read again at each layout, so it must outlive the
// pane. Only looks and sizes are set here; the places come from the first updateLayout.
ScrollablePane::ScrollablePane(const GP::Rect* hostRect) : host(hostRect)
{
    for (int32_t index = 0; index < kPartCount; ++index) {
        const bool track = index == kHorizontalTrack || index == kVerticalTrack;
        itemOf(index).setFillMode(track ? PanelItem::kNoFill : PanelItem::kColourFill);
        itemOf(index).setColour(kTrackColour);
    }
    for (Item& button : lineButtons)
        button.item.setFillMode(PanelItem::kColourFill);
    // Replaces the track colour that the loop gave to the thumbs and buttons. The tracks and the
    // corner keep it.
    setColor(kThumbColour);
    setBarThickness(kDefaultBarThickness);
}

int32_t ScrollablePane::getTopInset(bool /*horizontalShown*/, bool /*verticalShown*/)
{
    return margins.top;
}

int32_t ScrollablePane::getBottomInset()
{
    return margins.bottom;
}

int32_t ScrollablePane::getLeftInset()
{
    return margins.left;
}

int32_t ScrollablePane::getRightInset()
{
    return margins.right;
}

// An exact position skips the clamp and may put the content beyond its ends.
void ScrollablePane::setScrollPosition(GP::Point offset, bool exact)
{
    if (!exact) {
        int32_t contentWidth = 0;
        int32_t contentHeight = 0;
        getContentSize(contentWidth, contentHeight);
        offset.x = pane_detail::clampOffset(offset.x, view.width(), contentWidth);
        offset.y = pane_detail::clampOffset(offset.y, view.height(), contentHeight);
    }
    // Compared after clamping, so a step against the end of the content causes no repaint.
    if (offset == scrollOffset) return;
    scrollOffset = offset;
    updateThumbs();
    invalidatePane();
}

// Decides which bars are shown, gives the view what they leave, then places tracks, corner,
// buttons and thumbs in that order, since each builds on the ones before. It does not repaint; a
// caller that changed something does that itself.
void ScrollablePane::updateLayout()
{
    const GP::Rect area = *host;
    // Mode 2 shows a bar whatever the content, mode 1 shows it by need, and other values leave it
    // hidden.
    verticalShown = verticalBarMode == 2;
    horizontalShown = horizontalBarMode == 2;
    // The flags passed here cover the bars of mode 2 alone, as the need for the others is not
    // known yet.
    const int32_t marginTop = getTopInset(horizontalShown, verticalShown);
    const int32_t marginBottom = getBottomInset();
    const int32_t marginLeft = getLeftInset();
    const int32_t marginRight = getRightInset();
    int32_t viewHeight = area.height() - viewInsets.top - viewInsets.bottom - marginTop - marginBottom;
    int32_t viewWidth = area.width() - viewInsets.left - viewInsets.right - marginLeft - marginRight;
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    int32_t trackWidth = area.width() - barEndInsets.left - barEndInsets.right - marginLeft - marginRight;
    int32_t trackHeight = area.height() - barEndInsets.top - barEndInsets.bottom - marginTop - marginBottom;
    // The track rectangles also store the bar thickness, so whatever rewrites them must keep their
    // extent across the bar.
    const int32_t verticalThickness = rectOf(kVerticalTrack).width();
    const int32_t horizontalThickness = rectOf(kHorizontalTrack).height();

    bool shownByNeed = false;
    if (verticalBarMode == 1) {
        verticalShown = viewHeight < contentHeight;
        shownByNeed |= verticalShown;
    }
    // A bar always shown takes its room as one shown by need does.
    if (verticalShown) {
        trackWidth -= verticalThickness;
        viewWidth -= verticalThickness;
    }
    // Tested after the vertical bar took its width. In a view of 200 by 100 with bars of 10,
    // content of 195 by 150 needs the vertical bar, and the remaining 190 then needs the
    // horizontal one too.
    if (horizontalBarMode == 1) {
        horizontalShown = viewWidth < contentWidth;
        shownByNeed |= horizontalShown;
    }
    if (horizontalShown) {
        trackHeight -= horizontalThickness;
        viewHeight -= horizontalThickness;
    }
    // The horizontal bar may have taken height the content needed: 95 fits into 100 but not into
    // the 90 left by a bar of 10. The horizontal bar is already shown at this point, so narrowing
    // the view raises no further question.
    if (verticalBarMode == 1 && horizontalShown && !verticalShown) {
        verticalShown = viewHeight < contentHeight;
        if (verticalShown) {
            shownByNeed = true;
            trackWidth -= verticalThickness;
            viewWidth -= verticalThickness;
        }
    }
    // Corner mode 2 keeps the corner free even beside a single bar, whose track ends one thickness
    // earlier. With both bars shown that room is already taken off.
    if (cornerMode == 2 && verticalShown != horizontalShown) {
        if (verticalShown)
            trackHeight -= horizontalThickness;
        else
            trackWidth -= verticalThickness;
    }

    // The page steps equal the view's size, so the cached step vector is dropped and built anew at
    // its next use.
    if (view.width() != viewWidth || view.height() != viewHeight) vectorKind = kNoVectorKind; // pages changed
    view.left = area.left + viewInsets.left + marginLeft;
    view.top = area.top + viewInsets.top + marginTop;
    view.right = view.left + viewWidth;
    view.bottom = view.top + viewHeight;

    if (verticalShown) {
        const int32_t left = area.right - marginRight - verticalThickness;
        const int32_t top = area.top + marginTop + barEndInsets.top;
        rectOf(kVerticalTrack) = {left, top, left + verticalThickness, top + trackHeight};
    }
    if (horizontalShown) {
        const int32_t left = area.left + marginLeft + barEndInsets.left;
        const int32_t top = area.bottom - marginBottom - horizontalThickness;
        rectOf(kHorizontalTrack) = {left, top, left + trackWidth, top + horizontalThickness};
    }
    // Placed even while no corner is shown; paintBars and pressAt decide whether it counts.
    const int32_t cornerLeft = area.right - marginRight - verticalThickness;
    const int32_t cornerTop = area.bottom - marginBottom - horizontalThickness;
    rectOf(kCorner) = {cornerLeft, cornerTop, cornerLeft + verticalThickness, cornerTop + horizontalThickness};

    // The buttons cut their room out of the tracks, so these must already have their full length.
    if (buttonLayout != 0) {
        if (verticalShown) placeButtons(true);
        if (horizontalShown) placeButtons(false);
    }

    // Content whose size depends on the view may have changed now that a bar narrowed it. The
    // decision about the bars is not taken again.
    if (shownByNeed) getContentSize(contentWidth, contentHeight);
    // After the content shrank or the view grew, the far end is pulled back in: with a view of 100
    // and content of 250, an offset of -200 becomes -150. Content smaller than the view goes back
    // to 0.
    if (scrollOffset.x < view.width() - contentWidth)
        scrollOffset.x = view.width() < contentWidth ? view.width() - contentWidth : 0;
    if (scrollOffset.y < view.height() - contentHeight)
        scrollOffset.y = view.height() < contentHeight ? view.height() - contentHeight : 0;
    updateThumbs();
}

// Places the buttons along one bar and shortens its track to what they leave. It must follow a
// fresh placing of the track, because a second call would cut the room off again.
void ScrollablePane::placeButtons(bool vertical)
{
    GP::Rect& track = rectOf(vertical ? kVerticalTrack : kHorizontalTrack);
    Item& first = parts[vertical ? kUpButton : kLeftButton];
    Item& second = parts[vertical ? kDownButton : kRightButton];
    Item& lineFirst = lineButtons[vertical ? kLineUp : kLineLeft];
    Item& lineSecond = lineButtons[vertical ? kLineDown : kLineRight];

    // A button takes its length along the bar from its picture's frame, while its extent across
    // stays the bar's thickness. Buttons without an acquired picture keep the size they had.
    if (buttonsFromPictures) {
        for (Item* button : {&first, &second, &lineFirst, &lineSecond}) {
            const int32_t mode = button->item.fillMode();
            const UIA::Picture* picture = button->item.picture();
            if ((mode != PanelItem::kPictureFill && mode != PanelItem::kStretchedPictureFill) || picture == nullptr)
                continue;
            if (vertical)
                button->rect.bottom = button->rect.top + picture->getFrameHeight();
            else
                button->rect.right = button->rect.left + picture->getFrameWidth();
        }
    }

    const int32_t gap = buttonGap;
    const int32_t across = vertical ? track.left : track.top;
    int32_t start = vertical ? track.top : track.left;
    int32_t end = vertical ? track.bottom : track.right;
    // Puts a button at the start (moving the start past it) or at the end (moving the end before it).
    auto atStart = [&](Item& button) {
        button.rect = pane_detail::placedAt(button.rect, vertical, start, across);
        start += pane_detail::lengthOf(button.rect, vertical);
    };
    auto atEnd = [&](Item& button) {
        end -= pane_detail::lengthOf(button.rect, vertical);
        button.rect = pane_detail::placedAt(button.rect, vertical, end, across);
    };

    // Style 0 defers to the toolkit's own style. The style matters in layouts other than 2 and 3,
    // which fix the arrangement themselves.
    const int32_t style = buttonStyle == 0 ? kToolkitButtonStyle : buttonStyle;
    // One line button opens the bar, while the other sits before the pair at the end. On a track
    // from 0 to 200 with buttons of 10 and a gap of 2, they lie at 0, 168, 178 and 190, and the
    // track keeps 12 to 166.
    if (buttonLayout == 3) {
        atStart(lineFirst);
        start += gap;
        atEnd(second);
        end -= gap;
        atEnd(first);
        atEnd(lineSecond);
        end -= gap;
    } else if (buttonLayout == 2 || style == 2) {
        // Filled from the end backwards, so the second button goes first and ends up outermost.
        // The same numbers give 178 and 190 for the buttons and 0 to 176 for the track.
        atEnd(second);
        end -= gap;
        atEnd(first);
        end -= gap;
    } else if (style == 1) {
        atStart(first);
        start += gap;
        atStart(second);
        start += gap;
    } else {
        atStart(first);
        start += gap;
        atEnd(second);
        end -= gap;
    }
    // The shortened track bounds the thumb and is tested first for presses, so it must not reach
    // under the buttons.
    if (vertical) {
        track.top = start;
        track.bottom = end;
    } else {
        track.left = start;
        track.right = end;
    }
}

// A hidden bar's thumb keeps its last rectangle, so code that uses a thumb must ask first whether
// its bar is shown.
void ScrollablePane::updateThumbs()
{
    if (verticalShown) placeThumb(true);
    if (horizontalShown) placeThumb(false);
}

// Sizes the thumb by the share of the content in view and places it by the share already scrolled.
// A track of 200 for a view of 100 and content of 400 gives a length of 50; at offset -150 the
// start is 150 * 150 / 300 = 75.
void ScrollablePane::placeThumb(bool vertical)
{
    const GP::Rect& track = rectOf(vertical ? kVerticalTrack : kHorizontalTrack);
    GP::Rect& thumb = rectOf(vertical ? kVerticalThumb : kHorizontalThumb);
    GP::Rect area = track;
    if (vertical) {
        area = {track.left + thumbInsetAcross, track.top + thumbInsetAlong, track.right - thumbInsetAcross,
                track.bottom - thumbInsetAlong};
    } else {
        area = {track.left + thumbInsetAlong, track.top + thumbInsetAcross, track.right - thumbInsetAlong,
                track.bottom - thumbInsetAcross};
    }
    // Held in 64 bits, because the products of track length, view and offset below can exceed 32.
    const int64_t viewExtent = pane_detail::lengthOf(view, vertical);
    // A view without extent has no meaningful ratio, so the thumb fills its area.
    if (viewExtent <= 0) {
        thumb = area;
        return;
    }
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    const int64_t content = vertical ? contentHeight : contentWidth;
    const int64_t offset = vertical ? scrollOffset.y : scrollOffset.x;
    const int32_t minimum = vertical ? minThumbHeight : minThumbWidth;
    const int64_t along = pane_detail::lengthOf(area, vertical);
    int64_t length = 0;
    // A track shorter than the minimum thumb gets length 0. The thumb is then empty and is not
    // drawn, and a press on the track pages instead of dragging.
    if (along >= minimum) {
        length = content > 0 ? along * viewExtent / content : along;
        length = std::min(std::max(length, int64_t{minimum}), along);
    }
    // The offset is negative, hence the sign. At the far end the fraction is 1 and the thumb
    // touches the end of its area.
    const int64_t start = content > viewExtent ? (along - length) * -offset / (content - viewExtent) : 0;
    const auto near = static_cast<int32_t>((vertical ? area.top : area.left) + start);
    const auto far = static_cast<int32_t>(near + length);
    if (vertical)
        thumb = {area.left, near, area.right, far};
    else
        thumb = {near, area.top, far, area.bottom};
}

// Receives a Ctrl drag as a fraction of the view instead of scrolling. Answering true asks dragTo
// for a repaint; here nothing is done with it.
bool ScrollablePane::dragHorizontal(float /*fraction*/, int32_t /*axis*/)
{
    return false;
}

bool ScrollablePane::dragVertical(float /*fraction*/, int32_t /*axis*/)
{
    return false;
}

// Answers the cached vector, so makeStepCurrent must have run for the same kind, as it has in both
// takeStep and wheel.
GP::Point ScrollablePane::getStepFor(int32_t /*kind*/)
{
    return stepVector;
}

// Acquires the pictures first, since the sizes of the parts, the shortest thumbs and then the
// layout are derived from them.
void ScrollablePane::attachResources(PictureManager* /*manager*/)
{
    // The host resolves through its own manager and alpha mode.
    auto acquire = [this](Item& part) {
        if (part.item.pictureId() != 0 && part.item.picture() == nullptr) setPartPicture(part.item, part.item.pictureId());
    };
    auto fit = [](Item& part) {
        int32_t width = part.rect.width();
        int32_t height = part.rect.height();
        part.item.fitSize(width, height);
        part.rect = pane_detail::sized(part.rect, width, height);
    };
    for (Item& part : parts)
        acquire(part);
    for (Item& button : lineButtons)
        acquire(button);
    // The corner takes its size from the two tracks, so they must come before it in the order of
    // the parts. Fitting by its own picture may then change it.
    for (int32_t index = 0; index < kPartCount; ++index) {
        if (index == kCorner)
            rectOf(kCorner) = pane_detail::sized(rectOf(kCorner), rectOf(kVerticalTrack).width(),
                                                 rectOf(kHorizontalTrack).height());
        fit(parts[static_cast<size_t>(index)]);
    }
    for (Item& button : lineButtons)
        fit(button);
    // Needed before the layout, which places the thumbs with these minimums.
    updateMinThumbSizes();
    updateLayout();
}

void ScrollablePane::releaseResources(PictureManager* /*manager*/)
{
    // Each reference knows the manager it came from.
    for (Item& part : parts)
        part.item.releasePicture();
    for (Item& button : lineButtons)
        button.item.releasePicture();
}

// Answers whether the pane took the event, so that the host can pass the others on.
bool ScrollablePane::handleEvent(int32_t code, void* record)
{
    switch (code) {
    case ToolkitEvent::kTick: onTick(); return true;
    case UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse == nullptr || mouse->button != UIA::kLeftButton) return false;
        // A release with no gesture under way answers false and is left to others.
        if (mouse->click == UIA::kButtonUp) return endStep(false);
        return pressAt({mouse->x, mouse->y}, mouse->modifiers);
    }
    case UIA::WindowEvent::kMouseMove: {
        // Moves are taken only during a gesture. Stepping and held buttons take them without
        // acting on them.
        if (stepKind == kNoStep) return false;
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        if ((stepKind == kHorizontalThumbDrag || stepKind == kVerticalThumbDrag) && move != nullptr)
            dragTo({move->x, move->y}, move->modifiers);
        return true;
    }
    case UIA::WindowEvent::kMouseWheel:
        if (wheelMode == 0 || record == nullptr) return false;
        wheel(record);
        return true;
    case ToolkitEvent::kCaptureLost: endStep(true); return true;
    default: return false;
    }
}

// Repeats a held step once the countdown has run out. With a delay of 3 ticks the first repeat
// comes on the third tick; the countdown is then set to 1, so further repeats come on every tick.
void ScrollablePane::onTick()
{
    // Held at 0 while idle rather than counting down for ever.
    const int32_t was = repeatCountdown;
    if (repeatCountdown > 0) --repeatCountdown;
    // Only the stepping kinds repeat. The test relies on their being numbered without gaps from
    // the left line step to the down page step.
    if (was != 1 || stepKind < kLineLeftStep || stepKind > kPageDownStep) return;
    // Paging pauses while the thumb has reached the pressed point. The countdown is still renewed,
    // so it goes on if the thumb falls short again.
    if (!pageReachedTarget()) takeStep(stepKind);
    repeatCountdown = 1;
}

// Compares the thumb's leading edge with the pressed point: paging down to 150 goes on while the
// thumb ends at 149 and stops at 150. Line steps have no target and so never reach one.
bool ScrollablePane::pageReachedTarget() const
{
    const GP::Rect& horizontal = part(kHorizontalThumb).rect;
    const GP::Rect& vertical = part(kVerticalThumb).rect;
    switch (stepKind) {
    case kPageLeftStep: return !(target.x < horizontal.left);
    case kPageRightStep: return !(horizontal.right < target.x);
    case kPageUpStep: return !(target.y < vertical.top);
    case kPageDownStep: return !(vertical.bottom < target.y);
    default: return false;
    }
}

void ScrollablePane::makeStepCurrent(int32_t kind)
{
    // The vector is kept for as long as the kind stays the same, so a change of view size must
    // reset vectorKind for the page steps to follow.
    if (kind == vectorKind) return;
    const int32_t lineX = getHorizontalLineStep();
    const int32_t lineY = getVerticalLineStep();
    switch (kind) {
    // Left and up are positive because offsets are negative: in a view 300 wide, a page to the
    // right adds -300.
    case kLineLeftStep: stepVector = {lineX, 0}; break;
    case kLineRightStep: stepVector = {-lineX, 0}; break;
    case kLineUpStep: stepVector = {0, lineY}; break;
    case kLineDownStep: stepVector = {0, -lineY}; break;
    case kPageLeftStep: stepVector = {view.width(), 0}; break;
    case kPageRightStep: stepVector = {-view.width(), 0}; break;
    case kPageUpStep: stepVector = {0, view.height()}; break;
    case kPageDownStep: stepVector = {0, -view.height()}; break;
    default: stepVector = {}; break;
    }
    vectorKind = kind;
}

void ScrollablePane::takeStep(int32_t kind)
{
    // The wheel may have taken the vector for a kind of its own meanwhile.
    makeStepCurrent(kind);
    const GP::Point step = getStepFor(kind);
    setScrollPosition({scrollOffset.x + step.x, scrollOffset.y + step.y}, false);
}

// Takes the first step at once and leaves the repeats to onTick. The start is announced before
// anything moves, and the kind is set before that so callbacks see the running gesture.
void ScrollablePane::startStepping(int32_t kind)
{
    stepKind = kind;
    makeStepCurrent(kind);
    scrollStarted(kind);
    takeStep(kind);
    // Captured so that a release outside the pane still arrives and ends the stepping.
    captureMouse();
    repeatCountdown = kRepeatDelayTicks;
    // The same timer number is cancelled in endStep, which closes stepping gestures.
    addTimer(0, 1);
}

// Widens a short thumb evenly around its middle for grabbing, without changing what is drawn. Were
// the grab length 16, a thumb from 40 to 50 could be grabbed from 37 to 53. An empty thumb is not
// widened and cannot be grabbed.
void ScrollablePane::grabArea(bool vertical, int32_t& start, int32_t& end) const
{
    const GP::Rect& thumb = part(vertical ? kVerticalThumb : kHorizontalThumb).rect;
    start = vertical ? thumb.top : thumb.left;
    end = vertical ? thumb.bottom : thumb.right;
    const int32_t length = end - start;
    if (length <= 0 || length >= kThumbGrabLength) return;
    start -= (kThumbGrabLength - length) / 2;
    end = start + kThumbGrabLength;
}

bool ScrollablePane::pressAt(GP::Point point, uint32_t modifiers)
{
    if (verticalShown && pressOnBar(point, modifiers, true)) return true;
    if (horizontalShown && pressOnBar(point, modifiers, false)) return true;
    // A press in the corner between two bars is taken without effect, so it does not go on to the
    // content.
    return verticalShown && horizontalShown && contains(part(kCorner).rect, point);
}

// Tries the track first, where a press grabs the thumb or pages towards the point, and then the
// buttons at its ends.
bool ScrollablePane::pressOnBar(GP::Point point, uint32_t modifiers, bool vertical)
{
    if (contains(part(vertical ? kVerticalTrack : kHorizontalTrack).rect, point)) {
        int32_t start = 0;
        int32_t end = 0;
        grabArea(vertical, start, end);
        const int32_t along = vertical ? point.y : point.x;
        if (start < end && start <= along && along < end) {
            startThumbDrag(vertical, point, modifiers);
        } else {
            // Set before stepping starts, since onTick compares the thumb with it to know when
            // paging should pause.
            target = point;
            const bool after = along >= end;
            startStepping(vertical ? (after ? kPageDownStep : kPageUpStep) : (after ? kPageRightStep : kPageLeftStep));
        }
        return true;
    }
    if (buttonLayout == 0) return false;
    struct Button {
        const Item& item;
        int32_t steppingKind;
        int32_t heldKind; // 0: the button always steps
    };
    // The order decides which button takes a press where two rectangles overlap. The kind 0 marks
    // a line button, so no held kind may have that value.
    const Button buttons[] = {
        {part(vertical ? kDownButton : kRightButton), vertical ? kLineDownStep : kLineRightStep,
         vertical ? kDownButtonHeld : kRightButtonHeld},
        {lineButton(vertical ? kLineDown : kLineRight), vertical ? kLineDownStep : kLineRightStep, 0},
        {part(vertical ? kUpButton : kLeftButton), vertical ? kLineUpStep : kLineLeftStep,
         vertical ? kUpButtonHeld : kLeftButtonHeld},
        {lineButton(vertical ? kLineUp : kLineLeft), vertical ? kLineUpStep : kLineLeftStep, 0},
    };
    for (const Button& button : buttons) {
        const bool isLine = button.heldKind == 0;
        // Line buttons are placed in layout 3 alone; in other layouts their rectangles mean
        // nothing and must not take presses.
        if ((isLine && buttonLayout != 3) || !contains(button.item.rect, point)) continue;
        if (isLine || !holdsButtons()) {
            startStepping(button.steppingKind);
        } else {
            // A held button does not scroll here. It stays pressed until endStep reports the
            // click.
            stepKind = button.heldKind;
            captureMouse();
        }
        invalidatePane();
        return true;
    }
    return false;
}

// Remembers where the drag began and the offset at that moment. dragTo measures from there rather
// than from the previous move, so rounding does not add up.
void ScrollablePane::startThumbDrag(bool vertical, GP::Point point, uint32_t modifiers)
{
    stepKind = vertical ? kVerticalThumbDrag : kHorizontalThumbDrag;
    if (vertical)
        pressY = point.y;
    else
        pressX = point.x;
    dragStartOffset = scrollOffset;
    captureMouse();
    // Ctrl at the press decides the sort of drag for its whole length: the travel goes to the drag
    // functions, no scroll start is announced, and the end is reported by dragEnded instead of
    // scrollEnded.
    if ((modifiers & UIA::kKeyCtrl) != 0)
        immediate = true;
    else
        scrollStarted(stepKind);
    fine = (modifiers & UIA::kKeyShift) != 0;
}

void ScrollablePane::dragTo(GP::Point point, uint32_t modifiers)
{
    const bool vertical = stepKind == kVerticalThumbDrag;
    const bool shift = (modifiers & UIA::kKeyShift) != 0;
    // Pressing or letting go of Shift in mid-drag starts measuring afresh from here. Otherwise the
    // new factor would apply to the whole travel so far and the content would jump.
    if (shift != fine && !immediate) {
        dragStartOffset = scrollOffset;
        if (vertical)
            pressY = point.y;
        else
            pressX = point.x;
    }
    fine = shift;
    // Pressed minus current, so moving down or right gives a negative travel, matching the sign of
    // the offsets.
    const int32_t travel = vertical ? pressY - point.y : pressX - point.x;
    const int32_t viewExtent = pane_detail::lengthOf(view, vertical);
    if (immediate) {
        // The travel as a share of the view: 50 pixels down in a view of 200 give -0.25, and with
        // Shift a twentieth of that, -0.0125.
        const float share = viewExtent > 0 ? static_cast<float>(travel) / static_cast<float>(viewExtent) : 0.0f;
        const float fraction = share * (shift ? 0.05f : 1.0f);
        const bool repaint = vertical ? dragVertical(fraction, 1) : dragHorizontal(fraction, 0);
        if (repaint) invalidatePane();
        return;
    }
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    const int32_t content = vertical ? contentHeight : contentWidth;
    // travel / (view / content), without the rounding of the ratio.
    double moved = travel;
    // A thumb moves less than its content, so the travel is scaled up: 10 pixels down with a view
    // of 100 and content of 400 change the offset by -40. The product is a double and cannot
    // overflow an integer.
    if (content > viewExtent && viewExtent > 0) moved = moved * content / viewExtent;
    if (shift) moved *= vertical ? fineFactorY : fineFactorX;
    const auto whole = static_cast<int32_t>(moved);
    GP::Point offset = dragStartOffset;
    if (vertical)
        offset.y += whole;
    else
        offset.x += whole;
    // Clamped here while the start offset stays untouched, so pulling the pointer past the end and
    // back resumes at the same place.
    setScrollPosition(offset, false);
}

void ScrollablePane::wheel(const void* record)
{
    if (wheelMode != 1 && wheelMode != 2) return; // taken, but nothing scrolls
    const auto& wheel = *static_cast<const UIA::WheelRecord*>(record);
    // Mode 1 lets each wheel scroll its own axis, and mode 2 exchanges them, so that a vertical
    // wheel scrolls sideways.
    const bool alongY = (wheel.vertical != 0) == (wheelMode == 1);
    int32_t kind = alongY ? (wheel.delta > 0 ? kLineUpStep : kLineDownStep)
                          : (wheel.delta > 0 ? kLineLeftStep : kLineRightStep);
    // Ctrl turns a line step into the page step of the same direction. This needs the page kinds
    // to follow the same order as the line kinds.
    if ((wheel.modifiers & UIA::kKeyCtrl) != 0) kind += kPageLeftStep - kLineLeftStep;
    makeStepCurrent(kind);
    const GP::Point step = getStepFor(kind);
    // A notch counts as 120. The direction is already in the kind and so in the step, hence the
    // absolute value.
    const float notches = std::fabs(static_cast<float>(wheel.delta)) / 120.0f;
    const float x = static_cast<float>(step.x) * notches + wheelRest.x;
    const float y = static_cast<float>(step.y) * notches + wheelRest.y;
    const float wholeX = std::round(x);
    const float wholeY = std::round(y);
    // The rounded-off part is carried into the next event, so fine wheels lose nothing. A step of
    // 10 at a delta of 40 moves 3, 4 and 3 pixels, which makes 10 for a full notch.
    wheelRest = {x - wholeX, y - wholeY};
    setScrollPosition({scrollOffset.x + static_cast<int32_t>(wholeX), scrollOffset.y + static_cast<int32_t>(wholeY)},
                      false);
}

// Ends whichever gesture is running and tells the host in the way that gesture began. With none
// running it answers true just for a lost capture.
bool ScrollablePane::endStep(bool captureLost)
{
    const int32_t kind = stepKind;
    if (kind == kNoStep) return captureLost;
    // Cleared first: releasing the mouse may bring the capture loss back here.
    stepKind = kNoStep;
    // After a capture loss there may be nothing left to release.
    if (hasCapture()) releaseMouse();
    switch (kind) {
    case kHorizontalThumbDrag:
    case kVerticalThumbDrag:
        // The flag is reset before the callback, so the next drag starts as an ordinary one unless
        // Ctrl is held again.
        if (immediate) {
            immediate = false;
            dragEnded();
        } else {
            scrollEnded();
        }
        break;
    case kLeftButtonHeld:
    case kRightButtonHeld:
    case kUpButtonHeld:
    case kDownButtonHeld:
        // Held buttons report their click now, at the end of the hold, and scroll only if the
        // callback does so. The repaint also removes the pressed look, as the kind is already
        // cleared.
        if (kind == kLeftButtonHeld) leftArrowClicked();
        if (kind == kRightButtonHeld) rightArrowClicked();
        if (kind == kUpButtonHeld) upArrowClicked();
        if (kind == kDownButtonHeld) downArrowClicked();
        updateThumbs();
        invalidatePane();
        break;
    // The stepping kinds end here, and they are the ones that started the repeat timer.
    default:
        cancelTimer(0);
        scrollEnded();
        updateThumbs();
        invalidatePane();
        break;
    }
    return true;
}

// Draws, for each rectangle to be repainted, the parts that meet it, clipped to that rectangle. A
// part that meets several is drawn once for each, so drawing must not depend on how often it
// happens.
void ScrollablePane::paintBars(UIA::Picture& picture, const GP::Region& region)
{
    auto meets = [](const GP::Rect& a, const GP::Rect& b) { return GP::Rect::overlap(a, b); };
    pane_detail::forEachRect(region, [&](const GP::Rect& rect) {
        UIA::PictureStateGuard guard(picture, rect);
        if (verticalShown && meets(part(kVerticalTrack).rect, rect)) drawBar(picture, true);
        if (verticalShown && buttonLayout != 0 &&
            (meets(part(kUpButton).rect, rect) || meets(part(kDownButton).rect, rect) ||
             (buttonLayout == 3 &&
              (meets(lineButton(kLineUp).rect, rect) || meets(lineButton(kLineDown).rect, rect)))))
            drawArrows(picture, true);
        if (horizontalShown && meets(part(kHorizontalTrack).rect, rect)) drawBar(picture, false);
        if (horizontalShown && buttonLayout != 0 &&
            (meets(part(kLeftButton).rect, rect) || meets(part(kRightButton).rect, rect) ||
             (buttonLayout == 3 &&
              (meets(lineButton(kLineLeft).rect, rect) || meets(lineButton(kLineRight).rect, rect)))))
            drawArrows(picture, false);
        // Besides the case of two bars, the corner is drawn beside a single one in corner mode 2,
        // where updateLayout left its room free.
        const bool cornerShown =
            (verticalShown && horizontalShown) || (cornerMode == 2 && (verticalShown || horizontalShown));
        if (cornerShown && meets(part(kCorner).rect, rect)) drawCorner(picture);
    });
}

void ScrollablePane::drawBar(UIA::Picture& picture, bool vertical)
{
    const Item& track = part(vertical ? kVerticalTrack : kHorizontalTrack);
    const Item& thumb = part(vertical ? kVerticalThumb : kHorizontalThumb);
    track.item.draw(picture, track.rect, 0, track.rect);
    // A thumb filled with colour also puts a frame of that colour around its track, even when the
    // thumb itself is empty. Other fill modes bring no frame.
    if (thumb.item.fillMode() == PanelItem::kColourFill) {
        pane_detail::outline(picture, track.rect, thumb.item.colour(), false);
        if (!thumb.rect.isEmpty())
            picture.fillRect(thumb.rect.left, thumb.rect.top, thumb.rect.width(), thumb.rect.height(),
                             thumb.item.colour());
    } else if (!thumb.rect.isEmpty()) {
        thumb.item.draw(picture, thumb.rect, 0, thumb.rect);
    }
}

void ScrollablePane::drawButton(UIA::Picture& picture, const Item& button, const Item& track, bool sign, bool plus,
                                bool swapped, bool pressed) const
{
    // Without a colour fill the item draws itself, using frame 1 of its picture while pressed and
    // frame 0 otherwise.
    if (button.item.fillMode() != PanelItem::kColourFill) {
        if (!button.rect.isEmpty()) button.item.draw(picture, button.rect, pressed ? 1 : 0, button.rect);
        return;
    }
    const GP::Rect& rect = button.rect;
    // The signs sit on the horizontal track's colour on both bars.
    const Item& ground = sign ? part(kHorizontalTrack) : track;
    // The button's own colour is that of the lines, and the ground gives the fill. Over a track
    // without a colour fill, an idle button shows its lines alone.
    uint32_t fill = ground.item.colour();
    uint32_t line = button.item.colour();
    bool filled = ground.item.fillMode() == PanelItem::kColourFill;
    // Exchanging the colours marks the active button. It must then be filled even over an empty
    // ground, or the ground's colour used for the lines would have nothing to stand against.
    if (swapped) {
        std::swap(fill, line);
        filled = true;
    }
    if (filled && !rect.isEmpty()) picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), fill);
    if (sign) {
        const int32_t width = rect.width();
        const int32_t height = rect.height();
        // The sign keeps 3 pixels free on either side, so 6 or fewer leave nothing to draw. At a
        // size of 10 it is 4 pixels long and fills the middle rows 4 and 5.
        if (width > 6) {
            picture.hline(rect.left + 3, rect.top + height / 2 - 1, width - 6, line);
            picture.hline(rect.left + 3, rect.top + height / 2, width - 6, line);
        }
        if (plus && height > 6) {
            picture.vline(rect.left + width / 2 - 1, rect.top + 3, height - 6, line);
            picture.vline(rect.left + width / 2, rect.top + 3, height - 6, line);
        }
    }
    pane_detail::outline(picture, rect, line, true);
}

// Draws the two buttons of a bar and, in layout 3, its two line buttons. When the buttons are held
// rather than stepping, they carry signs, a plus on the first and a minus on the second, and their
// colours follow the held kind.
void ScrollablePane::drawArrows(UIA::Picture& picture, bool vertical)
{
    const Item& track = part(vertical ? kVerticalTrack : kHorizontalTrack);
    const int32_t firstLine = vertical ? kLineUpStep : kLineLeftStep;
    const int32_t secondLine = vertical ? kLineDownStep : kLineRightStep;
    const int32_t firstHeld = vertical ? kUpButtonHeld : kLeftButtonHeld;
    const int32_t secondHeld = vertical ? kDownButtonHeld : kRightButtonHeld;
    const bool signs = holdsButtons();
    const bool lineButtonsShown = buttonLayout == 3;
    // Layout 3 steps with its line buttons, so buttons 4 to 7 only look pressed while held.
    const bool firstPressed = stepKind == firstHeld || (stepKind == firstLine && !lineButtonsShown);
    const bool secondPressed = stepKind == secondHeld || (stepKind == secondLine && !lineButtonsShown);
    drawButton(picture, part(vertical ? kUpButton : kLeftButton), track, signs, true,
               signs ? stepKind == firstHeld : stepKind == firstLine, firstPressed);
    drawButton(picture, part(vertical ? kDownButton : kRightButton), track, signs, false,
               signs ? stepKind == secondHeld : stepKind == secondLine, secondPressed);
    if (!lineButtonsShown) return;
    drawButton(picture, lineButton(vertical ? kLineUp : kLineLeft), track, false, false, stepKind == firstLine,
               stepKind == firstLine);
    drawButton(picture, lineButton(vertical ? kLineDown : kLineRight), track, false, false, stepKind == secondLine,
               stepKind == secondLine);
}

void ScrollablePane::drawCorner(UIA::Picture& picture)
{
    const Item& corner = part(kCorner);
    corner.item.draw(picture, corner.rect, 0, corner.rect);
}

void ScrollablePane::setHorizontalScrollBarMode(int32_t mode)
{
    setAndRelayout(horizontalBarMode, mode);
}

void ScrollablePane::setVerticalScrollBarMode(int32_t mode)
{
    setAndRelayout(verticalBarMode, mode);
}

void ScrollablePane::setButtonLayout(int32_t layout)
{
    setAndRelayout(buttonLayout, layout);
}

void ScrollablePane::setPartFillMode(int32_t index, int32_t mode)
{
    // An unchanged mode ends here and spares the layout and the repaint.
    if (!itemOf(index).setFillMode(mode)) return;
    updateLayout();
    invalidatePane();
}

// Changes the tracks alone and neither lays out nor repaints, unlike setPartFillMode; the caller
// has to see to that.
void ScrollablePane::setBarsFillMode(int32_t mode)
{
    itemOf(kHorizontalTrack).setFillMode(mode);
    itemOf(kVerticalTrack).setFillMode(mode);
}

// Covers the thumbs and the buttons; the tracks and the corner keep their modes. No layout or
// repaint follows.
void ScrollablePane::setPartsFillMode(int32_t mode)
{
    for (int32_t index : {kHorizontalThumb, kVerticalThumb, kLeftButton, kRightButton, kUpButton, kDownButton})
        itemOf(index).setFillMode(mode);
    for (Item& button : lineButtons)
        button.item.setFillMode(mode);
}

void ScrollablePane::setHorizontalBarColor(uint32_t colour)
{
    if (!itemOf(kHorizontalTrack).setColour(colour)) return;
    updateLayout();
    invalidatePane();
}

void ScrollablePane::setVerticalBarColor(uint32_t colour)
{
    if (!itemOf(kVerticalTrack).setColour(colour)) return;
    updateLayout();
    invalidatePane();
}

void ScrollablePane::setPictureOfPart(int32_t index, uint32_t id)
{
    if (!setPartPicture(itemOf(index), id)) return;
    updateLayout();
    invalidatePane();
}

void ScrollablePane::setBarEndInsets(int32_t value)
{
    const Edges all{value, value, value, value};
    // Negative insets are refused, which leaves the present ones in force.
    if (value < 0 || barEndInsets == all) return;
    barEndInsets = all;
    updateLayout();
    invalidatePane();
}

void ScrollablePane::setThumbInsets(int32_t along, int32_t across)
{
    if (along == thumbInsetAlong && across == thumbInsetAcross) return;
    thumbInsetAlong = along;
    thumbInsetAcross = across;
    // The insets move nothing but the thumbs within their tracks, so a full layout is not needed.
    updateThumbs();
    invalidatePane();
}

// Stores the thickness as the extent across tracks and thumbs, and makes the buttons and the
// corner squares of that size. Nothing is placed, so it can run before the first layout;
// applyBarThickness is the form that takes effect at once.
void ScrollablePane::setBarThickness(int32_t thickness)
{
    GP::Rect& horizontalThumb = rectOf(kHorizontalThumb);
    GP::Rect& horizontalTrack = rectOf(kHorizontalTrack);
    GP::Rect& verticalThumb = rectOf(kVerticalThumb);
    GP::Rect& verticalTrack = rectOf(kVerticalTrack);
    horizontalThumb.bottom = horizontalThumb.top + thickness;
    horizontalTrack.bottom = horizontalTrack.top + thickness;
    verticalThumb.right = verticalThumb.left + thickness;
    verticalTrack.right = verticalTrack.left + thickness;
    for (int32_t index = kLeftButton; index <= kCorner; ++index)
        rectOf(index) = pane_detail::sized(rectOf(index), thickness, thickness);
    for (Item& button : lineButtons)
        button.rect = pane_detail::sized(button.rect, thickness, thickness);
}

void ScrollablePane::applyBarThickness(int32_t thickness)
{
    setBarThickness(thickness);
    updateLayout();
    invalidatePane();
}

// Colours what moves or is pressed, leaving tracks and corner alone. The caller repaints.
void ScrollablePane::setColor(uint32_t colour)
{
    for (int32_t index : {kHorizontalThumb, kVerticalThumb, kLeftButton, kRightButton, kUpButton, kDownButton})
        itemOf(index).setColour(colour);
    for (Item& button : lineButtons)
        button.item.setColour(colour);
}

// A thumb must be at least as long as the two end margins of its picture, so margins of 6 and 6
// give 12. Without a picture, or with smaller margins, it is 4.
void ScrollablePane::updateMinThumbSizes()
{
    const UIA::Picture* horizontal = part(kHorizontalThumb).item.picture();
    const UIA::Picture* vertical = part(kVerticalThumb).item.picture();
    minThumbWidth = horizontal != nullptr ? std::max(4, horizontal->leftMargin() + horizontal->rightMargin()) : 4;
    minThumbHeight = vertical != nullptr ? std::max(4, vertical->topMargin() + vertical->bottomMargin()) : 4;
}

// Takes over looks and settings but not the scroll offset or the places of the parts. The pictures
// come over as ids, so attachResources has to follow, and its layout puts the new margins and
// insets to use.
void ScrollablePane::copyLookFrom(const ScrollablePane& source)
{
    for (int32_t index = 0; index < kPartCount; ++index)
        pane_detail::copyItemLook(itemOf(index), source.part(index).item);
    for (int32_t index = 0; index < kLineButtonCount; ++index)
        pane_detail::copyItemLook(lineButtons[static_cast<size_t>(index)].item, source.lineButton(index).item);
    barEndInsets = source.barEndInsets;
    buttonGap = source.buttonGap;
    buttonLayout = source.buttonLayout;
    verticalBarMode = source.verticalBarMode;
    horizontalBarMode = source.horizontalBarMode;
    cornerMode = source.cornerMode;
    buttonStyle = source.buttonStyle;
    wheelMode = source.wheelMode;
    fineFactorX = source.fineFactorX;
    fineFactorY = source.fineFactorY;
    setBarThickness(source.part(kVerticalTrack).rect.width());
    setColor(source.part(kVerticalThumb).item.colour());
    setThumbInsets(source.thumbInsetAlong, source.thumbInsetAcross);
    margins = source.margins;
    viewInsets = source.viewInsets;
}

namespace pane_detail {

constexpr uint32_t kPaneRecordVersion = 1;

// The order left, top, right, bottom must stay the same as in writeEdges. Values are bounded on
// reading, so that sums in the layout cannot overflow.
void readEdges(GP::Stream& stream, ScrollablePane::Edges& edges)
{
    edges.left = readRecordCoordinate(stream);
    edges.top = readRecordCoordinate(stream);
    edges.right = readRecordCoordinate(stream);
    edges.bottom = readRecordCoordinate(stream);
}

void writeEdges(GP::Stream& stream, const ScrollablePane::Edges& edges)
{
    stream.writeInt32(edges.left);
    stream.writeInt32(edges.top);
    stream.writeInt32(edges.right);
    stream.writeInt32(edges.bottom);
}

} // namespace pane_detail

// Reads what save wrote, in the same order, and accepts exactly one version; another one answers
// false. The parts are loaded in place, so a failure further on leaves their looks changed but the
// pane's own settings as they were.
bool ScrollablePane::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != pane_detail::kPaneRecordVersion) return false;
    for (Item& part : parts)
        if (!part.item.load(stream)) return false;
    const int32_t thickness = readRecordCoordinate(stream);
    const int32_t gap = readRecordCoordinate(stream);
    const int32_t along = readRecordCoordinate(stream);
    const int32_t across = readRecordCoordinate(stream);
    Edges ends;
    Edges readMargins;
    Edges readViewInsets;
    pane_detail::readEdges(stream, ends);
    pane_detail::readEdges(stream, readMargins);
    pane_detail::readEdges(stream, readViewInsets);
    const uint32_t layout = stream.readUInt32();
    const uint32_t verticalMode = stream.readUInt32();
    const uint32_t horizontalMode = stream.readUInt32();
    const uint32_t corner = stream.readUInt32();
    if (!stream.isGood()) return false;
    // From here on nothing can fail, so the settings change together. They take effect with the
    // next layout.
    setBarThickness(thickness);
    buttonGap = gap;
    thumbInsetAlong = along;
    thumbInsetAcross = across;
    barEndInsets = ends;
    margins = readMargins;
    viewInsets = readViewInsets;
    buttonLayout = static_cast<int32_t>(layout);
    verticalBarMode = static_cast<int32_t>(verticalMode);
    horizontalBarMode = static_cast<int32_t>(horizontalMode);
    cornerMode = static_cast<int32_t>(corner);
    return true;
}

// Writes the parts' looks and the pane's measures and modes. The looks of the line buttons, the
// button style, the wheel mode and the fine factors are not in the record, so loading leaves those
// as they are.
bool ScrollablePane::save(GP::Stream& stream) const
{
    stream.writeUInt32(pane_detail::kPaneRecordVersion);
    for (const Item& part : parts)
        if (!part.item.save(stream)) return false;
    // The vertical track stands for the bars' thickness.
    stream.writeInt32(parts[kVerticalTrack].rect.width());
    stream.writeInt32(buttonGap);
    stream.writeInt32(thumbInsetAlong);
    stream.writeInt32(thumbInsetAcross);
    pane_detail::writeEdges(stream, barEndInsets);
    pane_detail::writeEdges(stream, margins);
    pane_detail::writeEdges(stream, viewInsets);
    stream.writeUInt32(static_cast<uint32_t>(buttonLayout));
    stream.writeUInt32(static_cast<uint32_t>(verticalBarMode));
    stream.writeUInt32(static_cast<uint32_t>(horizontalBarMode));
    stream.writeUInt32(static_cast<uint32_t>(cornerMode));
    return stream.isGood();
}

} // namespace OV::VUX::DETAIL
