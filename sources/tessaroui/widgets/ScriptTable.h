#pragma once
// The script panel's table: a row of columns, each a bar from the zero line
// to its value in the table's range. A press sets the column under the
// pointer to the pointer's height; a drag draws across columns, filling the
// ones it skips on a straight line. Each change names the columns it set.

#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

// The payload of the table's value notice: columns first..last changed.
struct TableNotice {
    int32_t first = 0;
    int32_t last = 0;
    bool released = false;
};

class ScriptTable : public OV::VUX::Control {
public:
    static constexpr uint32_t kFieldColour = 0xFF24282C;
    static constexpr uint32_t kZeroLineColour = 0xFF6A7076;
    static constexpr uint32_t kBarColour = 0xFF8CB4D2;
    static constexpr uint32_t kActiveColour = 0xFFFFB000;

    ScriptTable() { setTypeName("ScriptTable"); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    // The shown columns and the range (a negative range: -range..range, else
    // 0..range); a drag in progress keeps its own values.
    void SetColumns(std::vector<int32_t> values, int32_t range, int32_t active);
    const std::vector<int32_t>& GetColumns() const { return values_; }
    int32_t Low() const { return range_ >= 0 ? 0 : range_; }
    int32_t High() const { return range_ >= 0 ? range_ : -range_; }
    bool IsDragging() const { return lastColumn_ >= 0; }

private:
    int32_t columnAt(int32_t x) const;
    int32_t valueAt(int32_t y) const;
    int32_t barY(int32_t value) const;
    void drawTo(int32_t x, int32_t y, bool released);

    std::vector<int32_t> values_;
    int32_t range_ = 100;
    int32_t active_ = 0;
    int32_t lastColumn_ = -1;
    int32_t lastValue_ = 0;
};
