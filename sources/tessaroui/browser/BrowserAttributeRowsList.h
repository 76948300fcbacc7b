#pragma once
// What the one-column lists of the attribute area share: a row's text is
// its only cell, the column takes the visible width, and the last row of a
// list of user values can be "(Create new ...)", which edits in place to
// name a new one. UI thread.

#include "vux/core/src/lists/ListControlDefImpl.h"

#include <string>

namespace OV::UIA {
class Picture;
}

namespace BRWS {

class BrowserAttributeRowsList : public OV::VUX::DETAIL::ListControlDefImpl {
public:
    static constexpr const char* kCreateNewText = "(Create new ...)";

    int32_t getColumnCount() const override { return 1; }
    std::string getColumnTitle(int32_t) const override { return {}; }
    void getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const override;
    // The list's editor edits the create row's text.
    int32_t getColumnKind(int32_t) const override { return kEditedText; }
    bool isCellEditable(int32_t row, int32_t) const override { return IsCreateRow(row); }
    void updateLayout() override;
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;
    // Names a new value on the create row, starting from an empty text; false elsewhere.
    bool startEditing(int32_t row, int32_t column) override;
    using ListControlDefImpl::startEditing;

    virtual bool IsCreateRow(int32_t row) const = 0;
    bool IsCreating() const { return creating; }

protected:
    // Empty outside the rows.
    virtual std::string RowText(int32_t row) const = 0;
    // A name typed into the create row and ended otherwise than with Escape; never empty.
    virtual void OnNameTyped(const std::string& name) = 0;

private:
    static constexpr int32_t kEditedText = 2;
    int32_t layoutDepth = 0;
    bool creating = false;
};

// A name the registry refused, told in a message box once the edit that
// typed it has ended.
void ShowRefusal(const std::string& text);

// The mark at a row's right end: a filled square when all selected items
// carry the value, a hollow one when some do, nothing when none does.
void PaintTickMark(OV::UIA::Picture& picture, const OV::GP::Rect& row, int32_t tick);

} // namespace BRWS
