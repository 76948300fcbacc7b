#pragma once
// A list of columns picked from a table, one of which (the fit column) takes
// the width the others leave free. Once the user resizes another column the
// fit column keeps its width; dragging the fit column back to exactly the
// width it would get lets it follow the list again.

#include "vux/core/src/lists/ListControlCustomColumns.h"

namespace BRWS {

class ListControlFitCustomColumns : public OV::VUX::DETAIL::ListControlCustomColumns {
public:
    explicit ListControlFitCustomColumns(int32_t dataColumns) : ListControlCustomColumns(dataColumns) {}

    void updateLayout() override;
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;
    // The fit column's width when it fits, else the list's own answer.
    int32_t getOptimalColumnWidth(int32_t column) override;

    // The column id (data column) that fits; -1 for none.
    void SetFitColumn(int32_t columnId) { fitColumnId = columnId; }
    int32_t GetFitColumn() const { return fitColumnId; }
    // The visible width less every other shown column and its gap; 0 while
    // the fit column is hidden.
    int32_t ComputeFitWidth() const;
    bool IsUserSized() const { return userSized; }
    void SetUserSized(bool sized) { userSized = sized; }
    // While held, resizes are the program's own: they neither fit nor count
    // as the user's.
    void HoldFitGuard(bool hold) { fitGuard += hold ? 1 : -1; }
    // While suspended, a resize does not mark the layout as the user's.
    void SuspendFit(bool suspend) { fitSuspend += suspend ? 1 : -1; }

private:
    int32_t fitColumnId = -1;
    int32_t fitGuard = 0;
    int32_t fitSuspend = 0;
    bool userSized = false;
};

} // namespace BRWS
