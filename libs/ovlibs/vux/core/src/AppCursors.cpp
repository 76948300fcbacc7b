/*
 * Draws six pointer shapes as 32 by 32 byte maps and maps cursor kinds to cursor numbers.
 * CreateAppCursors turns the shapes into pictures, and GetCursorForKind makes the platform cursor
 * from a picture when its kind is first wanted. Picture index, table index and drawn-cursor slot
 * are one and the same number, so they must stay in step. The pictures and the creation count live
 * in a static without a lock, so the calls must come from one thread.
 */
#include "vux/core/src/AppCursors.h"

#include "platform/NativeCursors.h"
#include "uia/Picture.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"

#include <array>
#include <vector>

namespace {

constexpr int32_t kSize = 32;
constexpr int32_t kArrowCursor = 0;
// Kinds 1..15 on the windowing layer's cursor numbers; -2 marks a drawn kind.
constexpr int32_t kDrawn = -2;
// Indexed by kind: kind 2 gives cursor 8 and kind 10 gives cursor 2. Each kind marked kDrawn needs
// an entry in kDrawnCursors, or GetCursorForKind ends in kNoCursor.
constexpr std::array<int32_t, 16> kCursorOfKind = {
    kNoCursor, 0, 8, 6, 7, 9, 5, 1, kDrawn, kDrawn, 2, 11, kDrawn, kDrawn, kDrawn, kDrawn,
};

// One byte a pixel: 0 black, 1 white, anything else clear.
using Art = std::array<uint8_t, kSize * kSize>;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 1;
constexpr uint8_t kClear = 2;

// The place in the table, not the kind, picks the slot: kind 9 is slot 0 and kind 8 is slot 1.
struct DrawnCursor {
    int32_t kind;
    int32_t hotX;
    int32_t hotY;
    Art (*draw)();
};

Art Blank()
{
    Art art;
    art.fill(kClear);
    return art;
}

// Both ends are inclusive and nothing is clipped, so callers must keep the coordinates within
// 0..31.
void Fill(Art& art, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            art[size_t(y * kSize + x)] = kBlack;
}

// An arrow head with its tip at (x, y), pointing along (dx, dy).
void Head(Art& art, int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    // Steps back from the tip, one pixel wider on each side every time: 1, 3, 5, 7 and 9 pixels
    // across.
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t cx = x - dx * i;
        const int32_t cy = y - dy * i;
        if (dx != 0)
            Fill(art, cx, cy - i, cx, cy + i);
        else
            Fill(art, cx - i, cy, cx + i, cy);
    }
}

void HorizontalArrows(Art& art, int32_t left, int32_t right, int32_t y)
{
    // The shaft is two pixels thick, so each end gets two heads one row apart; together they make
    // a blunt two-pixel tip on the shaft's middle.
    Fill(art, left, y, right, y + 1);
    Head(art, left, y, -1, 0);
    Head(art, left, y + 1, -1, 0);
    Head(art, right, y, 1, 0);
    Head(art, right, y + 1, 1, 0);
}

void VerticalArrows(Art& art, int32_t x, int32_t top, int32_t bottom)
{
    Fill(art, x, top, x + 1, bottom);
    Head(art, x, top, 0, -1);
    Head(art, x + 1, top, 0, -1);
    Head(art, x, bottom, 0, 1);
    Head(art, x + 1, bottom, 0, 1);
}

// A white rim around the black, so that each shows on dark and light alike.
Art Outlined(Art art)
{
    Art out = art;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            // Black pixels are never repainted, so the rim grows outwards only and the shape keeps
            // its size. The bounds below keep the neighbours inside the picture: at x = 0 only
            // columns 0 and 1 are looked at.
            if (art[size_t(y * kSize + x)] == kBlack)
                continue;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(kSize - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(kSize - 1, x + 1); ++nx)
                    if (art[size_t(ny * kSize + nx)] == kBlack)
                        out[size_t(y * kSize + x)] = kWhite;
        }
    return out;
}

Art ColumnSplitter()
{
    Art art = Blank();
    // Two bars with an arrow pair on either side; the last fill joins the pairs through the bars.
    Fill(art, 13, 6, 14, 25);
    Fill(art, 17, 6, 18, 25);
    HorizontalArrows(art, 3, 10, 15);
    HorizontalArrows(art, 21, 28, 15);
    Fill(art, 9, 15, 22, 16);
    return Outlined(art);
}

Art RowSplitter()
{
    Art art = Blank();
    Fill(art, 5, 14, 27, 16);
    VerticalArrows(art, 15, 3, 27);
    return Outlined(art);
}

Art Magnifier()
{
    Art art = Blank();
    // A ring round (12, 12) and a handle down to the right; the hot spot is the top left.
    for (int32_t y = 1; y < 24; ++y)
        for (int32_t x = 1; x < 24; ++x) {
            // Squared distance from the centre, which avoids a root: 64 to 100 keeps the pixels
            // between radius 8 and radius 10.
            const int32_t d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
            if (d >= 64 && d <= 100)
                art[size_t(y * kSize + x)] = kBlack;
        }
    // The handle starts on the ring, as (19, 19) has the squared distance 98. It ends at 30 so
    // that the last row and column stay free for the white rim.
    for (int32_t i = 19; i < 30; ++i)
        Fill(art, i, i, std::min(i + 2, kSize - 2), std::min(i + 2, kSize - 2));
    return Outlined(art);
}

Art HorizontalStretch()
{
    Art art = Blank();
    Fill(art, 2, 7, 3, 24);
    Fill(art, 28, 7, 29, 24);
    HorizontalArrows(art, 5, 26, 15);
    return Outlined(art);
}

Art EdgeMove()
{
    Art art = Blank();
    Fill(art, 15, 3, 16, 28);
    HorizontalArrows(art, 3, 28, 15);
    return Outlined(art);
}

Art VerticalResize()
{
    Art art = Blank();
    VerticalArrows(art, 15, 2, 29);
    return Outlined(art);
}

// Built in this order, each in its own slot of the windowing layer's drawn cursors.
constexpr std::array<DrawnCursor, 6> kDrawnCursors = {{
    {9, 16, 15, RowSplitter},
    {8, 15, 15, ColumnSplitter},
    {12, 0, 0, Magnifier},
    {13, 15, 15, HorizontalStretch},
    {14, 15, 15, EdgeMove},
    {15, 15, 15, VerticalResize},
}};

// The count of open creations, and the pictures in slot order. The pictures are there only while
// the count is above zero.
struct AppCursorState {
    int32_t creations = 0;
    std::vector<std::unique_ptr<OV::UIA::Picture>> pictures;
    std::array<bool, kDrawnCursors.size()> made{};
};

AppCursorState& state()
{
    static AppCursorState cursors;
    return cursors;
}

std::unique_ptr<OV::UIA::Picture> PictureOf(const Art& art)
{
    auto picture = std::make_unique<OV::UIA::Picture>();
    // A failed picture is stored as null by CreateAppCursors, which keeps the later pictures at
    // their own slots.
    if (!picture->setSize(kSize, kSize, true))
        return nullptr;
    uint32_t* pixels = picture->pixels();
    for (size_t i = 0; i < art.size(); ++i)
        pixels[i] = art[i] == kBlack ? 0xFF000000u : art[i] == kWhite ? 0xFFFFFFFFu : 0u;
    return picture;
}

// The control wins over the form. The arrow is set whatever cursor was shown before, so a guard
// ending inside another one leaves the arrow as well.
void RestoreArrow(OV::VUX::SubFormControl* control, OV::VUX::Form* form)
{
    if (control != nullptr)
        control->setCursor(kArrowCursor);
    else if (form != nullptr && form->getOwner() != nullptr)
        form->getOwner()->setCursorForm(form, kArrowCursor);
}

} // namespace

int32_t createCursorFromPicture(int32_t slot, const OV::UIA::Picture& picture, int32_t hotX, int32_t hotY)
{
    const platform::PixelView view{picture.pixels(), picture.width(), picture.height(), picture.width()};
    const int32_t cursor = platform::native_cursors::kFirstDrawnCursor + slot;
    // A negative slot is refused before the platform is asked to make anything.
    return slot >= 0 && platform::native_cursors::makeDrawnCursor(cursor, view, hotX, hotY) ? cursor : kNoCursor;
}

// System kinds are answered from the table alone and need no CreateAppCursors; drawn kinds give
// kNoCursor until it has run.
int32_t GetCursorForKind(int32_t kind)
{
    if (kind < 0 || kind >= int32_t(kCursorOfKind.size()))
        return kNoCursor;
    if (kCursorOfKind[size_t(kind)] != kDrawn)
        return kCursorOfKind[size_t(kind)];
    AppCursorState& cursors = state();
    if (cursors.pictures.empty())
        return kNoCursor;
    for (size_t slot = 0; slot < kDrawnCursors.size(); ++slot) {
        const DrawnCursor& drawn = kDrawnCursors[slot];
        if (drawn.kind != kind)
            continue;
        const int32_t number = platform::native_cursors::kFirstDrawnCursor + int32_t(slot);
        // Made when first asked for, once video runs; again after video restarted.
        if (!platform::native_cursors::isCursor(number) && cursors.pictures[slot] != nullptr)
            return createCursorFromPicture(int32_t(slot), *cursors.pictures[slot], drawn.hotX, drawn.hotY);
        return platform::native_cursors::isCursor(number) ? number : kNoCursor;
    }
    return kNoCursor;
}

// Only the pictures are made here, so this can run before there is a display; the platform cursors
// follow on demand in GetCursorForKind.
void CreateAppCursors()
{
    AppCursorState& cursors = state();
    if (cursors.creations++ > 0)
        return;
    for (const DrawnCursor& drawn : kDrawnCursors)
        cursors.pictures.push_back(PictureOf(drawn.draw()));
}

void ReleaseAppCursors()
{
    AppCursorState& cursors = state();
    // A release without a matching creation does nothing, so the count cannot go below zero.
    if (cursors.creations == 0 || --cursors.creations > 0)
        return;
    // Every slot is released, also those whose cursor was never asked for.
    for (size_t slot = 0; slot < kDrawnCursors.size(); ++slot)
        platform::native_cursors::releaseDrawnCursor(platform::native_cursors::kFirstDrawnCursor + int32_t(slot));
    cursors.pictures.clear();
}

// The guard keeps the bare pointer for its destructor, so the form must outlive it. A form without
// an owner is left alone.
BScopedCursor::BScopedCursor(int32_t kind, OV::VUX::Form* form) : form_(form)
{
    if (form_ != nullptr && form_->getOwner() != nullptr)
        form_->getOwner()->setCursorForm(form_, GetCursorForKind(kind));
}

BScopedCursor::BScopedCursor(int32_t kind, OV::VUX::SubFormControl* control) : control_(control)
{
    SetControlCursor(kind, control_);
}

BScopedCursor::~BScopedCursor() { RestoreArrow(control_, form_); }

std::unique_ptr<BScopedCursor> MakeScopedCursor(int32_t kind, OV::VUX::Form* form, bool wanted)
{
    return wanted ? std::make_unique<BScopedCursor>(kind, form) : nullptr;
}

void SetControlCursor(int32_t kind, OV::VUX::SubFormControl* control)
{
    if (control != nullptr)
        control->setCursor(GetCursorForKind(kind));
}
