/*
 * Paints loudspeakers and sources on a field and lets the mouse drag the sources. A left press
 * picks a source by its drawn rectangle; each move then turns the pointer into field fractions,
 * applyLinkRule places the sources, notifyAll reports them and the control repaints. cellOrigin
 * places speakers and sources alike, with margins taken from the speaker picture, and the mouse
 * code and the guide use the same margins. Fonts and pictures are held by reference from
 * SetResources or attach until detach or destruction.
 */
#include "tessaroui/widgets/SurroundEditor.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kGuideColour = 0xff2c4f55;
// Without its picture a speaker or source takes a cell of this size.
constexpr int32_t kFallbackCell = 12;
constexpr float kPi = 3.14159265358979f;

// A NaN passes through unchanged, since the comparisons inside std::clamp are false for it.
float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Labels count from 1, so index 0 reads "1".
std::string numberText(int32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", i + 1);
    return text;
}

// Text wider than the box sticks out on both sides: in a box at 100 that is 12 wide, a text of 20
// starts at 100 + 6 - 10 + 1 = 97. Without a font nothing is drawn.
void drawCentred(const OV::VUX::Font* font, OV::UIA::Picture& picture, const OV::GP::Rect& box,
                 const std::string& text)
{
    if (font == nullptr) return;
    const int32_t x = box.left + box.width() / 2 - font->getTextWidth(text) / 2 + 1;
    const int32_t y = box.top + box.height() / 2 - font->getLineHeight() / 2;
    font->drawText(picture, x, y, box.width() + 4, font->getLineHeight(), text);
}

} // namespace

SurroundEditor::SurroundEditor()
{
    setTypeName(TypeName());
}

// Releases the same references as detach, for an editor destroyed while it still holds them.
SurroundEditor::~SurroundEditor()
{
    for (FontRef* font : {&speakerFont_, &sourceFont_}) font->release();
    for (PictureRef* picture : {&speakerPicture_, &sourcePicture_, &secondPicture_}) picture->release();
}

// Before the control has a parent there are no managers to load from; attach later resolves the
// references that have an id but no resource.
void SurroundEditor::SetResources(uint32_t speakerFont, uint32_t sourceFont, uint32_t speakerPicture,
                                  uint32_t sourcePicture, uint32_t secondPicture)
{
    OV::VUX::FontManager* fonts = parent_ != nullptr ? parent_->getFontManager() : nullptr;
    OV::VUX::PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    speakerFont_.set(speakerFont, fonts);
    sourceFont_.set(sourceFont, fonts);
    speakerPicture_.set(speakerPicture, pictures);
    sourcePicture_.set(sourcePicture, pictures);
    secondPicture_.set(secondPicture, pictures);
    invalidate(0);
}

void SurroundEditor::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    for (FontRef* font : {&speakerFont_, &sourceFont_})
        if (font->id() != 0 && font->get() == nullptr) font->resolve(parent->getFontManager());
    for (PictureRef* picture : {&speakerPicture_, &sourcePicture_, &secondPicture_}) {
        // Skips pictures without an id and those already loaded, so attaching again does not
        // resolve them twice.
        if (picture->id() == 0 || picture->get() != nullptr) continue;
        picture->resolve(parent->getPictureManager());
        // resolve may leave the reference empty, so it is tested again before the alpha mode is
        // set.
        if (picture->get() != nullptr) picture->get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
    }
}

void SurroundEditor::detach()
{
    // The references are released before Control::detach, while the control is still attached to
    // its parent.
    for (FontRef* font : {&speakerFont_, &sourceFont_}) font->release();
    for (PictureRef* picture : {&speakerPicture_, &sourcePicture_, &secondPicture_}) picture->release();
    Control::detach();
}

void SurroundEditor::SetSpeakerCount(int32_t count)
{
    // The upper limit keeps the loops over speakerCount_ inside the fixed arrays.
    speakerCount_ = std::clamp(count, 0, kMaxPoints);
}

// Any index from 0 to 15 is accepted whatever the current count, so speakers may be set before the
// count. Nothing is repainted here.
void SurroundEditor::SetSpeaker(int32_t index, float x, float y, const std::string& name, bool shown)
{
    if (index < 0 || index >= kMaxPoints) return;
    speakerX_[index] = x;
    speakerY_[index] = y;
    speakerNames_[index] = name;
    speakerShown_[index] = shown;
}

void SurroundEditor::SetSourceCount(int32_t count)
{
    sourceCount_ = std::clamp(count, 0, kMaxPoints);
}

// Stores the position as given, without clamping, reporting or repainting; applyLinkRule clamps
// before it calls this.
void SurroundEditor::SetSource(int32_t index, float x, float y)
{
    if (index < 0 || index >= kMaxPoints) return;
    sourceX_[index] = x;
    sourceY_[index] = y;
}

void SurroundEditor::SetSecondPosition(int32_t index, float x, float y)
{
    // A position that is not finite is dropped and the previous one stays.
    if (index < 0 || index >= kMaxPoints || !std::isfinite(x) || !std::isfinite(y)) return;
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    // The comparison follows the clamping, so 1.2 after 1.3 is still 1.0 and causes no repaint.
    if (secondX_[index] == x && secondY_[index] == y) return;
    secondX_[index] = x;
    secondY_[index] = y;
    invalidate(0);
}

int32_t SurroundEditor::pictureWidth() const
{
    return speakerPicture_.get() != nullptr ? speakerPicture_.get()->width() : kFallbackCell;
}

int32_t SurroundEditor::pictureHeight() const
{
    return speakerPicture_.get() != nullptr ? speakerPicture_.get()->getFrameHeight() : kFallbackCell;
}

// Gives the top left corner of a speaker-sized cell. For a width of 200 and a 12 pixel cell the
// span is 200 - 12 - 4 = 184, so x = 0.5 gives left + 2 + 92 = 94, and the cell's centre falls on
// 100, the middle of the field. A field smaller than the margins has a span of 0, which puts all
// positions in one place.
OV::GP::Point SurroundEditor::cellOrigin(float x, float y) const
{
    const int32_t pw = pictureWidth();
    const int32_t ph = pictureHeight();
    const auto spanX = float(std::max(rect_.width() - 2 * ((pw + 1) / 2) - 4, 0));
    const auto spanY = float(std::max(rect_.height() - 2 * ((ph + 1) / 2) - 4, 0));
    return {rect_.left + 2 + int32_t(std::trunc(spanX * x + 0.5f)), rect_.top + 2 + int32_t(std::trunc(spanY * y + 0.5f))};
}

// Centres the source picture on the speaker cell, so a source and a speaker at equal fractions
// share a centre even when their pictures differ in size: a 12 pixel source in a 20 pixel cell is
// shifted by 4.
OV::GP::Rect SurroundEditor::sourceRect(float x, float y) const
{
    const OV::GP::Point cell = cellOrigin(x, y);
    const OV::UIA::Picture* picture = sourcePicture_.get();
    const int32_t sw = picture != nullptr ? picture->width() : kFallbackCell;
    const int32_t sh = picture != nullptr ? picture->getFrameHeight() : kFallbackCell;
    const int32_t left = cell.x + (pictureWidth() - sw) / 2;
    const int32_t top = cell.y + (pictureHeight() - sh) / 2;
    return {left, top, left + sw, top + sh};
}

// At scale 1 the frame encloses the area that cell centres can reach: half a speaker picture plus
// 2 pixels is left free on each side, as in cellOrigin. Other scales grow or shrink it around the
// same centre.
void SurroundEditor::drawGuide(OV::UIA::Picture& picture) const
{
    const int32_t mx = (pictureWidth() + 1) / 2 + 2;
    const int32_t my = (pictureHeight() + 1) / 2 + 2;
    const int32_t wi = rect_.width() - 2 * mx;
    const int32_t hi = rect_.height() - 2 * my;
    if (wi <= 0 || hi <= 0) return;
    // A size factor past the field draws its frame clipped, never beyond.
    const float scale = std::clamp(guideScale_, 0.0f, 4.0f);
    const auto w = int32_t(std::trunc(float(wi) * scale + 0.5f));
    const auto h = int32_t(std::trunc(float(hi) * scale + 0.5f));
    const int32_t x0 = rect_.left + mx + (wi - w) / 2;
    const int32_t y0 = rect_.top + my + (hi - h) / 2;
    // Steps of two give a dotted line, which runs one pixel outside the w by h area.
    for (int32_t x = x0 - 1; x <= x0 + w; x += 2) {
        picture.fillRect(x, y0 - 1, 1, 1, kGuideColour);
        picture.fillRect(x, y0 + h, 1, 1, kGuideColour);
    }
    for (int32_t y = y0 - 1; y <= y0 + h; y += 2) {
        picture.fillRect(x0 - 1, y, 1, 1, kGuideColour);
        picture.fillRect(x0 + w, y, 1, 1, kGuideColour);
    }
}

void SurroundEditor::draw(OV::UIA::Picture& picture)
{
    if (rect_.width() <= 0 || rect_.height() <= 0) return;
    OV::UIA::PictureStateGuard guard(picture, rect_);
    drawGuide(picture);
    const int32_t pw = pictureWidth();
    const int32_t ph = pictureHeight();
    for (int32_t i = 0; i < speakerCount_; ++i) {
        if (!speakerShown_[i]) continue;
        const OV::GP::Point cell = cellOrigin(speakerX_[i], speakerY_[i]);
        const OV::GP::Rect box{cell.x, cell.y, cell.x + pw, cell.y + ph};
        if (speakerPicture_.get() != nullptr) OV::UIA::Picture::copyPicture(picture, cell.x, cell.y, *speakerPicture_.get(), 0);
        drawCentred(speakerFont_.get(), picture, box, speakerNames_[i].empty() ? numberText(i) : speakerNames_[i]);
    }
    for (int32_t i = 0; i < sourceCount_; ++i) {
        const OV::GP::Rect box = sourceRect(sourceX_[i], sourceY_[i]);
        if (sourcePicture_.get() != nullptr) OV::UIA::Picture::copyPicture(picture, box.left, box.top, *sourcePicture_.get(), 0);
        drawCentred(sourceFont_.get(), picture, box, numberText(i));
    }
    // A loop of its own puts the second positions above all the sources. One within 3 pixels of
    // its source on both axes is left out, while 4 pixels on either axis are enough to show it.
    for (int32_t i = 0; i < sourceCount_; ++i) {
        const OV::GP::Rect first = sourceRect(sourceX_[i], sourceY_[i]);
        const OV::GP::Rect second = sourceRect(secondX_[i], secondY_[i]);
        if (std::abs(second.left - first.left) <= 3 && std::abs(second.top - first.top) <= 3) continue;
        if (secondPicture_.get() != nullptr)
            OV::UIA::Picture::copyPicture(picture, second.left, second.top, *secondPicture_.get(), 0);
        drawCentred(sourceFont_.get(), picture, second, numberText(i));
    }
}

void SurroundEditor::applyLinkRule(int32_t d, float a, float b)
{
    const int32_t n = sourceCount_;
    if (d < 0 || d >= n) return;
    const float ca = clamp01(a);
    const float cb = clamp01(b);
    switch (linkMode_) {
    case 0:
        for (int32_t i = 0; i < n; ++i) SetSource(i, ca, cb);
        return;
    case 1: {
        // The offset is taken before any source is written. Sources at 0.2 and 0.5 with the first
        // dragged to 0.6 move to 0.6 and 0.9; dragged on to 0.9 they become 0.9 and 1.0, because
        // each one is clamped alone, and the lost spacing does not come back.
        const float dx = a - sourceX_[d];
        const float dy = b - sourceY_[d];
        for (int32_t i = 0; i < n; ++i) SetSource(i, clamp01(sourceX_[i] + dx), clamp01(sourceY_[i] + dy));
        // Sets the dragged source again from the target itself, since adding the difference back
        // can be off by a rounding error.
        SetSource(d, ca, cb);
        return;
    }
    case 6: SetSource(d, ca, cb); return;
    case 2: case 3: case 4: case 5: break;
    // SetLinkMode stores any number; with an unknown mode not even the dragged source moves.
    default: return;
    }
    SetSource(d, ca, cb);
    // Polar form around the centre, with angle 0 pointing straight up. In a corner r reaches about
    // 0.71, so points on the circle can leave the field and are clamped below.
    const float r = std::hypot(ca - 0.5f, cb - 0.5f);
    // position = (0.5 - r sin phi, 0.5 - r cos phi)
    const float phi = std::atan2(0.5f - ca, 0.5f - cb);
    constexpr float kSigns[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Counts on from the dragged source and wraps: with four sources and d = 2 the order is 3, 0,
    // 1. The arrangement therefore depends on which source is dragged.
    for (int32_t k = 1; k < n; ++k) {
        const int32_t i = (d + k) % n;
        // In modes 3 and 4 odd neighbours are mirrored and even ones share the dragged source's
        // place.
        const float s = k % 2 == 1 ? -1.0f : 1.0f;
        switch (linkMode_) {
        case 2: {
            // Four sources with the dragged one at (0.5, 0.2) have r = 0.3 and phi = 0; the others
            // land at (0.8, 0.5), (0.5, 0.8) and (0.2, 0.5), clockwise on screen.
            const float angle = phi - float(k) * 2.0f * kPi / float(n);
            SetSource(i, clamp01(0.5f - r * std::sin(angle)), clamp01(0.5f - r * std::cos(angle)));
            break;
        }
        case 3: SetSource(i, clamp01(0.5f + s * (a - 0.5f)), cb); break;
        case 4: SetSource(i, ca, clamp01(0.5f + s * (b - 0.5f))); break;
        default: {
            // With the dragged source at (0.2, 0.3) the next ones go to (0.8, 0.7), (0.2, 0.7),
            // (0.8, 0.3) and (0.2, 0.3), after which the pattern repeats.
            const float* sign = kSigns[(k - 1) % 4];
            SetSource(i, clamp01(0.5f + sign[0] * (a - 0.5f)), clamp01(0.5f + sign[1] * (b - 0.5f)));
            break;
        }
        }
    }
}

// Sends one notice per source, including those that did not move. Call it after the link rule has
// finished, so that the notices carry the final positions. A drag passes the move event's code and
// record, ApplyLinkMode 0 and null. The notice lives on the stack and is gone after the call.
void SurroundEditor::notifyAll(int32_t code, void* event)
{
    for (int32_t i = 0; i < sourceCount_; ++i) {
        SurroundEditorNotice notice{code, event, 0, i, sourceX_[i], sourceY_[i]};
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
    }
}

// Changes the stored position alone; a following ApplyLinkMode arranges the others around it,
// reports and repaints.
void SurroundEditor::PlaceFirstSource()
{
    if (sourceCount_ <= 0) return;
    SetSource(0, sourceCount_ == 1 ? 0.5f : 0.2f, 0.2f);
}

void SurroundEditor::ApplyLinkMode()
{
    if (sourceCount_ <= 0) return;
    // Source 0 is its own target, so modes 1 and 6 leave the layout as it is apart from clamping,
    // yet all sources are still reported.
    applyLinkRule(0, sourceX_[0], sourceY_[0]);
    notifyAll(0, nullptr);
    invalidate(0);
}

bool SurroundEditor::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // The base class goes first, and an event it handles does not reach the code below.
    if (Control::onEvent(event, record, extra)) return true;
    if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button == kRightButton) return true;
        if (mouse->button != kLeftButton) return false;
        if (mouse->click == kButtonUp) {
            if (dragged_ >= 0) releaseMouse();
            dragged_ = -1;
            return true;
        }
        if (mouse->click != kButtonDown) return false;
        // Stops at the first hit, so where sources overlap the lowest index is taken. A press
        // beside all sources starts no drag but still counts as handled.
        for (int32_t i = 0; i < sourceCount_ && dragged_ < 0; ++i) {
            const OV::GP::Rect box = SourceRect(i);
            if (mouse->x >= box.left && mouse->x < box.right && mouse->y >= box.top && mouse->y < box.bottom) {
                dragged_ = i;
                captureMouse();
            }
        }
        return true;
    }
    if (event == WindowEvent::kMouseMove && record != nullptr) {
        if (dragged_ < 0) return true;
        auto* move = static_cast<MouseMoveRecord*>(record);
        const int32_t mx = (pictureWidth() + 1) / 2 + 2;
        const int32_t my = (pictureHeight() + 1) / 2 + 2;
        const int32_t spanX = std::max(rect_.width() - 2 * mx, 1);
        const int32_t spanY = std::max(rect_.height() - 2 * my, 1);
        // The pointer maps to the cell's centre: in a width of 200 with a 12 pixel cell, an offset
        // of 100 gives (100 - 8) / 184 = 0.5. The cap is the full width, so the result can pass 1,
        // and applyLinkRule clamps it.
        const float fx = float(std::min(rect_.width(), std::max(0, move->x - rect_.left - mx))) / float(spanX);
        const float fy = float(std::min(rect_.height(), std::max(0, move->y - rect_.top - my))) / float(spanY);
        applyLinkRule(dragged_, fx, fy);
        notifyAll(WindowEvent::kMouseMove, move);
        invalidate(0);
        return true;
    }
    return false;
}
