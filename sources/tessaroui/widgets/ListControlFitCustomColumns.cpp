/*
 * updateLayout computes the free width and writes it to the fit column, while notify tells a
 * user's resize from the program's own. The two share fitGuard: updateLayout raises it around its
 * write, so a width notice arriving meanwhile is not taken for the user's, and a nested layout
 * pass returns at once. Once userSized is set, layout passes leave the fit column alone.
 */
#include "tessaroui/widgets/ListControlFitCustomColumns.h"

#include "vux/core/src/lists/ListEvents.h"

namespace BRWS {

int32_t ListControlFitCustomColumns::ComputeFitWidth() const
{
    const int32_t fit = fitColumnId >= 0 ? viewColumnFromData(fitColumnId) : -1;
    if (fit < 0) return 0;
    int32_t width = getView().width();
    // A view 500 wide with other columns of 120 and 80 and gaps of 1 leaves 500 - 121 - 81 = 298.
    // Neighbours wider than the view give a negative result, which both callers discard.
    for (int32_t column = 0; column < getColumnCount(); ++column)
        if (column != fit) width -= getColumnWidth(column) + getColumnSpacing();
    return width;
}

int32_t ListControlFitCustomColumns::getOptimalColumnWidth(int32_t column)
{
    if (fitColumnId >= 0 && column == viewColumnFromData(fitColumnId)) {
        const int32_t fit = ComputeFitWidth();
        if (fit > 0) return fit;
    }
    return ListControlCustomColumns::getOptimalColumnWidth(column);
}

void ListControlFitCustomColumns::updateLayout()
{
    ListControlCustomColumns::updateLayout();
    if (userSized || fitColumnId < 0 || parent_ == nullptr || fitGuard > 0) return;
    ++fitGuard;
    const int32_t fit = ComputeFitWidth();
    const int32_t column = viewColumnFromData(fitColumnId);
    if (fit > 0 && column >= 0 && fit != getColumnWidth(column)) setColumnWidth(column, fit);
    --fitGuard;
}

bool ListControlFitCustomColumns::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    const bool resizedByUser = code == OV::VUX::ListNotice::kColumnWidthChanged && fitGuard < 1;
    if (resizedByUser && fitSuspend < 1) userSized = true;
    const bool handled = ListControlCustomColumns::notify(code, info);
    const int32_t fit = fitColumnId >= 0 ? viewColumnFromData(fitColumnId) : -1;
    if (resizedByUser && fit >= 0 && info.column == fit) {
        // The fit column dragged to exactly its fitting width follows the list again.
        ++fitGuard;
        userSized = getOptimalColumnWidth(fit) != getColumnWidth(fit);
        --fitGuard;
    }
    return handled;
}

} // namespace BRWS
