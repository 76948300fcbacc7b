#pragma once
// The up/down mix matrix of the edited group: a row per group channel with
// its name, a column per output channel of the instrument, and a cell per
// pair coloured and captioned by its gain. A left press sets 0 dB on an
// open cell and clears a set one, a right press lowers a set cell's gain
// (-36 dB wraps to +12 dB). The matrix keeps no state: every cell is read
// back from the engine after each change. A meter per row shows the group
// channel's level into the matrix, a meter per column the level it sends to
// that output. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>

class BEngine;
class LevelMeter2;
class Module;

namespace OV::VUX {
class LabelControl;
}

class UpDownMixSubForm : public OV::VUX::ScrollableForm {
public:
    static constexpr const char* kTypeName = "UpDownMixSubForm";
    static constexpr int32_t kFormId = 96;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr uint32_t kBackgroundColour = 0xFF3F3F3F;
    static constexpr int32_t kFirstOutputMeterId = 202;
    static constexpr int32_t kFirstInputMeterId = 218;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The panel whose instrument and group the matrix shows and edits.
    void SetOwner(Module* owner) { owner_ = owner; }
    // Rows, columns and cells from the engine; the content fits the cells shown.
    void Refresh();

    // Form ids of the cell (row, column), the row's name and the column's number.
    static int32_t CellId(int32_t row, int32_t column);
    static int32_t RowNameId(int32_t row);
    static int32_t ColumnNumberId(int32_t column);
    // The caption and colour of a gain step 1..6; empty and 0 for the others.
    static const char* StepCaption(int32_t step);
    static uint32_t StepColour(int32_t step);
    OV::VUX::LabelControl* GetCell(int32_t row, int32_t column) const;
    LevelMeter2* GetInputMeter(int32_t row) const;
    LevelMeter2* GetOutputMeter(int32_t column) const;
    // The linear peaks since the last tick (16 each, 1 full scale) onto the
    // meters of the rows and columns shown.
    void ShowLevels(const float* inputs, const float* outputs);
    // The cell of the matrix shown whose rectangle holds the point (view
    // coordinates): false on a miss.
    bool HitTestCell(OV::GP::Point point, int32_t& row, int32_t& column) const;

private:
    // The owner's group and the matrix's extent; nothing shown without an engine or instrument.
    struct Shape {
        BEngine* engine = nullptr;
        int32_t program = -1;
        int32_t group = -1;
        int32_t rows = 0;
        int32_t columns = 0;
    };
    Shape shape() const;
    // A press of a mouse button on a cell: false when it changes nothing there.
    bool pressCell(const Shape& at, int32_t row, int32_t column, int32_t button);

    Module* owner_ = nullptr;
    OV::VUX::LabelControl* cells_[kMaxChannels][kMaxChannels] = {};
    LevelMeter2* inputMeters_[kMaxChannels] = {};
    LevelMeter2* outputMeters_[kMaxChannels] = {};
};

// The host of the matrix: the matrix's view follows the control's rectangle.
class UpDownMixSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "UpDownMixSubFormControl";

    OV::VUX::Form* createForm() override;
    void setRect(const OV::GP::Rect& rect) override;
    UpDownMixSubForm* GetMatrix() const { return matrix_; }
    // Attaching sizes the control to the matrix's form; this puts it back
    // where its own form placed it, the matrix scrolling inside.
    void RestorePlacedRect() { setRect(placed_); }

private:
    UpDownMixSubForm* matrix_ = nullptr;
    OV::GP::Rect placed_;
};
