/*
 * Runs the naming of a new value in place for lists whose derived class says which row creates and
 * what text each row has. startEditing sets the creating flag, getCell then hands the editor an
 * empty text, and notify clears the flag and passes a name that is not empty to OnNameTyped. Two
 * helpers used by such lists show a refusal and paint the tick mark.
 */
#include "tessaroui/browser/BrowserAttributeRowsList.h"

#include "tessaroui/database/ItemAttributesMap.h"

#include "gp/MessageBox.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListEvents.h"

namespace BRWS {

void BrowserAttributeRowsList::getCell(int32_t row, int32_t, OV::VUX::AlphaNumericalValue& value) const
{
    value.type = OV::VUX::AlphaNumericalValue::kText;
    // The editor starts from the cell's text: naming starts empty.
    value.text = creating && IsCreateRow(row) ? std::string() : RowText(row);
}

void BrowserAttributeRowsList::updateLayout()
{
    ListControlDefImpl::updateLayout();
    if (layoutDepth > 0) return;
    // Setting the width may lay the list out again; the nested call then stops after the base
    // layout instead of recursing.
    ++layoutDepth;
    setColumnWidth(0, std::max(1, getView().width()));
    --layoutDepth;
}

bool BrowserAttributeRowsList::startEditing(int32_t row, int32_t column)
{
    // Every way into the editor (a click, a key) names on the create row only.
    if (!IsCreateRow(row)) return false;
    // Set before the base call, so that getCell already gives an empty text when the editor reads
    // the cell. The result then replaces it, and a failed start leaves the flag clear.
    creating = true;
    creating = ListControlDefImpl::startEditing(row, column) && isEditing();
    invalidate(kAllDirty);
    return creating;
}

bool BrowserAttributeRowsList::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    if (code == OV::VUX::ListNotice::kEditCommitted || code == OV::VUX::ListNotice::kEditCancelled) {
        creating = false;
        invalidate(kAllDirty);
    } else if (code == OV::VUX::ControlNotice::kValueChanged && creating && info.data != nullptr) {
        // Escape cancels without a value; an empty name makes nothing.
        const auto* edited = static_cast<const OV::VUX::TextEditCommitRecord*>(info.data);
        // Cleared before OnNameTyped, which may refill the rows, so the create row shows its own
        // text again.
        creating = false;
        const std::string name = edited->text != nullptr ? edited->text : "";
        if (!name.empty()) OnNameTyped(name);
        invalidate(kAllDirty);
    }
    return ListControlDefImpl::notify(code, info);
}

void ShowRefusal(const std::string& text)
{
    // The text is captured by value, because the call may run after this function has returned.
    OV::UIA::InvokeInGuiThread::Invoke(
        [text] {
            OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                                   OV::GP::kIconWarning, nullptr);
        },
        false);
}

void PaintTickMark(OV::UIA::Picture& picture, const OV::GP::Rect& row, int32_t tick)
{
    if (tick != ItemAttributesMap::kTickAll && tick != ItemAttributesMap::kTickSome) return;
    constexpr int32_t kSide = 6;
    constexpr uint32_t kColour = 0xFFD8DCE0;
    // The mark needs a row at least 10 wide and 6 high; smaller rows get none.
    if (row.width() < kSide + 4 || row.height() < kSide) return;
    // With a right edge of 200 the mark starts at 191 and leaves 3 pixels free. A row 18 high with
    // its top at 20 puts it at 26.
    const int32_t left = row.right - kSide - 3;
    const int32_t top = row.top + (row.height() - kSide) / 2;
    if (tick == ItemAttributesMap::kTickAll) picture.fillRect(left, top, kSide, kSide, kColour);
    else picture.drawRect(left, top, kSide, kSide, kColour);
}

} // namespace BRWS
