#pragma once
// What a control that edits text offers the input methods: its selection,
// the composed part of its text and where candidates go. The window's frame
// holds the one control that takes text input. UI thread.

#include "uia/Geometry.h"

#include <cstdint>

namespace OV::UIA {

class TextInputBase {
public:
    struct Range {
        int32_t start = 0;
        int64_t length = 0;
    };

    virtual ~TextInputBase() = default;
    virtual void setSelection(Range range) = 0;
    virtual Range getSelection() const = 0;
    virtual void selectAll() = 0;
    // Window coordinates.
    virtual Rect getCompositionRect() const = 0;
    virtual void setComposition(Range range) = 0;
    virtual Range getComposition() const = 0;
};

} // namespace OV::UIA
