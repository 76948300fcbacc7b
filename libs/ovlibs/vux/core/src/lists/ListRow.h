#pragma once
// One row of a data list: its cells, selection and enable state, two icons
// and a value of the user's.

#include "vux/core/src/controls/AlphaNumericalValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX::DETAIL {

class ListRow {
public:
    class Cell : public AlphaNumericalValue {
    public:
        // A new cell is an empty text.
        Cell() { setText({}); }
        // How the cell was last written (a column kind).
        int32_t kind = 1;
    };

    virtual ~ListRow() = default;

    void setCellText(int32_t column, const std::string& text, int32_t kind);
    void setCellFlag(int32_t column, uint8_t flag, int32_t kind);

    int64_t userData = 0;
    int32_t iconA = -1;
    int32_t iconB = -1;
    uint8_t selected = 0;
    uint8_t enabled = 1;
    std::vector<Cell> cells;
};

} // namespace OV::VUX::DETAIL
