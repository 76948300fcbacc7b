#pragma once
// The cells of a scripted panel: 6 columns by up to 16 rows, each free (0) or
// holding the tag of the control that occupies it (kind base + index).
// Requested positions are taken first, then the controls that did not get
// theirs go to the first free area, searching rows from the top and within
// a row columns from the left.

#include <array>
#include <cstdint>

class ScriptUIGrid {
public:
    static constexpr int32_t kColumns = 6;
    static constexpr int32_t kMaxRows = 16;
    static constexpr int32_t kColumnWidth = 92;
    static constexpr int32_t kRowHeight = 21;

    // The script's row setting (-1 none): 2 grid rows per setting up to 8, else 6.
    void Reset(int32_t rowSetting);
    int32_t GetRows() const { return rows_; }
    int32_t GetTag(int32_t column, int32_t row) const;
    // Every cell inside the grid and free. A width below 1 holds exactly
    // when the height is below 1 too; a height below 1 with a width holds.
    bool IsAreaFree(int32_t column, int32_t row, int32_t width, int32_t height) const;
    bool FindFreeArea(int32_t width, int32_t height, int32_t& column, int32_t& row) const;
    void Fill(int32_t column, int32_t row, int32_t width, int32_t height, int32_t tag);
    void Clear(int32_t column, int32_t row, int32_t width, int32_t height);
    // The grid row below the last occupied one, in UI rows (2 grid rows
    // each), at least 1 and at most 8.
    int32_t UsedUIRows() const;

private:
    std::array<int32_t, kColumns * kMaxRows> cells_{};
    int32_t rows_ = 6;
};
