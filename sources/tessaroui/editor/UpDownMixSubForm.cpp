/*
 * Draws and edits the routing matrix straight from the engine's cells. Refresh asks shape() for
 * the extent, shows the rows, columns and set cells inside it and sizes the scrolled content to
 * them. A mouse press goes through HitTestCell to pressCell, which writes the new step to the
 * engine and refreshes again, so the labels never run ahead of the engine. Controls are looked up
 * by id once in initialize and may be null, so they are tested before use. The host control at the
 * end creates the matrix and keeps it at the size of its own rectangle.
 */
#include "tessaroui/editor/UpDownMixSubForm.h"

#include "engine/editing/GroupRoutingEdits.h"
#include "engine/face/BEngineOperations.h"
#include "dsp/BLevelMeter.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kRowNameIds[UpDownMixSubForm::kMaxChannels] = {25,  164, 165, 166, 167, 168, 169, 170,
                                                                  171, 172, 173, 174, 192, 193, 194, 195};
constexpr int32_t kFirstRowNumberId = 26;
constexpr int32_t kFirstColumnNumberId = 9;
// Rows 4 to 16 hold their base, base + 8 to base + 15, then base + 1 to base + 7.
constexpr int32_t kRowBases[] = {100, 116, 132, 148, 548, 648, 748, 848, 948, 1048, 1148, 1248, 1348};
// Ids of the first three rows by column. They do not fit the base and offset pattern of the later
// rows, so they are looked up one by one.
constexpr int32_t kFirstRows[3][UpDownMixSubForm::kMaxChannels] = {
    {1, 2, 3, 4, 5, 6, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51},
    {52, 60, 62, 63, 64, 65, 66, 67, 68, 53, 54, 55, 56, 57, 58, 59},
    {69, 92, 93, 94, 95, 96, 97, 98, 99, 70, 71, 72, 87, 88, 89, 91},
};
// The room the content keeps below and right of the last cell shown.
constexpr int32_t kContentMargin = 4;

struct StepLook {
    const char* caption;
    uint32_t colour;
};
// Indexed by step minus one: step 1 shows -36, step 4 shows 0 and step 6 shows +12. Step 0 is an
// open cell and has no entry, so a step must be checked before it is used as an index.
constexpr StepLook kStepLooks[] = {{"-36", 0xFF0000FF}, {"-24", 0xFF4040FF}, {"-12", 0xFF40B040},
                                   {"0", 0xFFFFB000},   {"+6", 0xFFFF4000},  {"+12", 0xFFFF0000}};

void show(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

} // namespace

// Indices count from 0, and a pair outside the matrix gives -1. Row 3 has base 100: column 0 is
// 100, columns 1 to 8 are 108 to 115, and columns 9 to 15 are 101 to 107.
int32_t UpDownMixSubForm::CellId(int32_t row, int32_t column)
{
    if (row < 0 || row >= kMaxChannels || column < 0 || column >= kMaxChannels) return -1;
    if (row < 3) return kFirstRows[row][column];
    const int32_t base = kRowBases[row - 3];
    if (column == 0) return base;
    return column <= 8 ? base + 7 + column : base + column - 8;
}

int32_t UpDownMixSubForm::RowNameId(int32_t row)
{
    return row >= 0 && row < kMaxChannels ? kRowNameIds[row] : -1;
}

int32_t UpDownMixSubForm::ColumnNumberId(int32_t column)
{
    return column >= 0 && column < kMaxChannels ? kFirstColumnNumberId + column : -1;
}

const char* UpDownMixSubForm::StepCaption(int32_t step)
{
    return step >= 1 && step <= 6 ? kStepLooks[step - 1].caption : "";
}

uint32_t UpDownMixSubForm::StepColour(int32_t step)
{
    return step >= 1 && step <= 6 ? kStepLooks[step - 1].colour : 0;
}

void UpDownMixSubForm::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    setBackgroundColor(kBackgroundColour);
    setVerticalBarColor(kBackgroundColour);
    setVerticalScrollBarMode(1);
    setHorizontalScrollBarMode(0);
    setBaseSize({0, 0});
    // A cell that is absent or is not a label stays null in the table; Refresh and HitTestCell
    // pass over it.
    for (int32_t row = 0; row < kMaxChannels; ++row)
        for (int32_t column = 0; column < kMaxChannels; ++column)
            cells_[row][column] = dynamic_cast<OV::VUX::LabelControl*>(findControl(CellId(row, column)));
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        inputMeters_[i] = dynamic_cast<LevelMeter2*>(findControl(kFirstInputMeterId + i));
        outputMeters_[i] = dynamic_cast<LevelMeter2*>(findControl(kFirstOutputMeterId + i));
        for (LevelMeter2* meter : {inputMeters_[i], outputMeters_[i]})
            if (meter != nullptr) meter->vertical = 1;
    }
}

LevelMeter2* UpDownMixSubForm::GetInputMeter(int32_t row) const
{
    return row >= 0 && row < kMaxChannels ? inputMeters_[row] : nullptr;
}

LevelMeter2* UpDownMixSubForm::GetOutputMeter(int32_t column) const
{
    return column >= 0 && column < kMaxChannels ? outputMeters_[column] : nullptr;
}

void UpDownMixSubForm::ShowLevels(const float* inputs, const float* outputs)
{
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        // Hidden meters are skipped. The raw peak is turned into a display level here, so callers
        // pass linear values.
        if (inputMeters_[i] != nullptr && inputMeters_[i]->isVisible())
            inputMeters_[i]->ShowLevel(BLevelMeter::DisplayLevel(inputs[i]));
        if (outputMeters_[i] != nullptr && outputMeters_[i]->isVisible())
            outputMeters_[i]->ShowLevel(BLevelMeter::DisplayLevel(outputs[i]));
    }
}

OV::VUX::LabelControl* UpDownMixSubForm::GetCell(int32_t row, int32_t column) const
{
    return row >= 0 && row < kMaxChannels && column >= 0 && column < kMaxChannels ? cells_[row][column] : nullptr;
}

// Without an owner, an engine or a loaded program the default shape comes back, with a null engine
// and zero rows and columns. Callers may use at.engine only after checking that an index lies
// inside the extent, since a non-zero extent implies an engine.
UpDownMixSubForm::Shape UpDownMixSubForm::shape() const
{
    Shape at;
    BEngineOperations* face = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t program = owner_ != nullptr ? owner_->GetProgramIndex() : -1;
    if (face == nullptr || program < 0 || face->GetProgram(program) == nullptr) return at;
    at.engine = face->GetOwnerEngine();
    at.program = program;
    at.group = owner_->GetGroupIndex();
    // Rows and columns treat excess differently: 20 rows are cut to 16, while a width of 20 gives
    // no columns at all.
    at.rows = std::clamp(GetGroupRoutingRows(*at.engine, program, at.group), 0, kMaxChannels);
    // The engine keeps no matrix for a width outside 1..16.
    const int32_t width = GetGroupRoutingColumns(*at.engine, program);
    at.columns = width >= 1 && width <= kMaxChannels ? width : 0;
    return at;
}

// Works for an empty shape too: each engine call is behind a test against the extent, so with
// nothing to show every control is hidden and the null engine is never touched.
void UpDownMixSubForm::Refresh()
{
    const Shape at = shape();
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        auto* name = dynamic_cast<OV::VUX::LabelControl*>(findControl(RowNameId(i)));
        if (name != nullptr && i < at.rows) name->setText(GetGroupRoutingRowName(*at.engine, at.program, at.group, i));
        show(name, i < at.rows);
        show(findControl(kFirstRowNumberId + i), i < at.rows);
        show(inputMeters_[i], i < at.rows);
        show(findControl(ColumnNumberId(i)), i < at.columns);
        show(outputMeters_[i], i < at.columns);
    }
    int32_t right = 0, bottom = 0;
    for (int32_t row = 0; row < kMaxChannels; ++row)
        for (int32_t column = 0; column < kMaxChannels; ++column) {
            OV::VUX::LabelControl* cell = cells_[row][column];
            if (cell == nullptr) continue;
            const bool inside = row < at.rows && column < at.columns;
            const int32_t step = inside ? GetGroupRoutingCell(*at.engine, at.program, at.group, row, column) : 0;
            // An open cell keeps its old caption and colour, as it is hidden just below; both are
            // written again before it is next shown.
            if (step != 0) {
                cell->setBackgroundColor(StepColour(step));
                cell->setText(StepCaption(step));
            }
            show(cell, step != 0);
            // An open cell takes clicks too, so the content reaches it.
            if (inside) {
                // The content ends at the farthest right and bottom edges of the cells inside the
                // extent. Extra rows and columns of the form therefore add no scroll range, and an
                // empty matrix shrinks to the margin alone.
                right = std::max(right, cell->getRect().right);
                bottom = std::max(bottom, cell->getRect().bottom);
            }
        }
    setBaseSize({right + kContentMargin, bottom + kContentMargin});
}

// Tests the stored rectangles rather than the visible controls, because an open cell is hidden yet
// must still be found.
bool UpDownMixSubForm::HitTestCell(OV::GP::Point point, int32_t& row, int32_t& column) const
{
    const Shape at = shape();
    const OV::GP::Point offset = getScrollOffset();
    // Scrolling makes the offset negative, so subtracting it turns view into content coordinates:
    // x 10 with an offset of -50 is content x 60.
    const OV::GP::Point content{point.x - offset.x, point.y - offset.y};
    for (int32_t r = 0; r < at.rows; ++r)
        for (int32_t c = 0; c < at.columns; ++c) {
            const OV::VUX::LabelControl* cell = cells_[r][c];
            if (cell == nullptr) continue;
            const OV::GP::Rect& rect = cell->getRect();
            // Right and bottom edges are excluded, so a point on the border of two touching cells
            // belongs to just one of them.
            if (content.x >= rect.left && content.x < rect.right && content.y >= rect.top && content.y < rect.bottom) {
                row = r;
                column = c;
                return true;
            }
        }
    return false;
}

// The cell must lie inside the given shape, which also guarantees the engine. The current step is
// read from the engine just before the change, so the new step builds on what is stored there and
// not on what the label shows.
bool UpDownMixSubForm::pressCell(const Shape& at, int32_t row, int32_t column, int32_t button)
{
    const int32_t step = GetGroupRoutingCell(*at.engine, at.program, at.group, row, column);
    // A right press has nothing to lower on an open cell; returning false lets the event go on to
    // the base form.
    if (button == OV::UIA::kRightButton && step == 0) return false;
    const int32_t next = button == OV::UIA::kLeftButton ? ToggledRoutingStep(step) : LoweredRoutingStep(step);
    SetGroupRoutingCell(*at.engine, at.program, at.group, row, column, next);
    Refresh();
    return true;
}

bool UpDownMixSubForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& press = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect& view = getViewRect();
        // A cell scrolled out of sight still has a rectangle that a point outside the view could
        // match, so the press must first lie within the view.
        const bool inView = press.x >= view.left && press.x < view.right && press.y >= view.top && press.y < view.bottom;
        // The second press of a double click counts as a press; releases change nothing.
        const bool pressed = press.click == OV::UIA::kButtonDown || press.click == OV::UIA::kDoubleClick;
        const bool button = press.button == OV::UIA::kLeftButton || press.button == OV::UIA::kRightButton;
        int32_t row = -1, column = -1;
        // HitTestCell succeeds only with at least one row and column, so the shape taken for
        // pressCell has an engine. A miss, or a press that changes nothing, falls through to the
        // scrolling form.
        if (inView && pressed && button && HitTestCell({press.x, press.y}, row, column) &&
            pressCell(shape(), row, column, press.button))
            return true;
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

OV::VUX::Form* UpDownMixSubFormControl::createForm()
{
    // The rectangle is saved here, before the form is handed back for attaching, because attaching
    // resizes the control and RestorePlacedRect needs the earlier place.
    placed_ = getRect();
    matrix_ = new UpDownMixSubForm();
    return matrix_;
}

void UpDownMixSubFormControl::setRect(const OV::GP::Rect& rect)
{
    // The matrix scrolls inside the control; the control never takes the matrix's size.
    if (matrix_ != nullptr) matrix_->setSize({rect.width(), rect.height()});
    OV::VUX::SubFormControl::setRect(rect);
}
