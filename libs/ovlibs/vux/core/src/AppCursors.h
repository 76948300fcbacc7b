#pragma once
// The cursors the program shows, by kind: system cursors of the windowing
// layer and six the program draws itself (splitters, magnifier, stretch, edge
// move and resize arrows), and a guard that shows one on a form or a sub-form
// control for the length of an operation. UI thread only.

#include <cstdint>
#include <memory>

namespace OV::UIA {
class Picture;
}

namespace OV::VUX {
class Form;
class SubFormControl;
} // namespace OV::VUX

// No cursor: what the kinds outside 1..15 give, and the drawn ones while they
// are not created or cannot be made (no display).
inline constexpr int32_t kNoCursor = -1;

// The windowing layer's cursor number of the kind.
int32_t GetCursorForKind(int32_t kind);

// Counted: the first call builds the six drawn pictures, later ones only
// count; the last release frees their cursors.
void CreateAppCursors();
void ReleaseAppCursors();

// A cursor of the picture's pixels in drawn-cursor slot 0..15, its hot spot
// clamped into the picture ((-1, -1): the centre); kNoCursor when it cannot be made.
int32_t createCursorFromPicture(int32_t slot, const OV::UIA::Picture& picture, int32_t hotX, int32_t hotY);

// Sets a kind's cursor on the target; the arrow again when it ends.
class BScopedCursor {
public:
    BScopedCursor(int32_t kind, OV::VUX::Form* form);
    BScopedCursor(int32_t kind, OV::VUX::SubFormControl* control);
    BScopedCursor(const BScopedCursor&) = delete;
    BScopedCursor& operator=(const BScopedCursor&) = delete;
    ~BScopedCursor();

private:
    OV::VUX::SubFormControl* control_ = nullptr;
    OV::VUX::Form* form_ = nullptr;
};

// The guard on the heap when `wanted`, else null and nothing changes.
std::unique_ptr<BScopedCursor> MakeScopedCursor(int32_t kind, OV::VUX::Form* form, bool wanted);

// A kind's cursor on a sub-form control (lists and trees are such controls).
void SetControlCursor(int32_t kind, OV::VUX::SubFormControl* control);
