#pragma once
// The expert tab's lists: rows rebuilt from the engine on each refresh,
// writing only cells that differ (so an idle refresh repaints nothing and
// keeps the scroll position), picture columns drawn from a hidden switch's
// frames, and rows drawn disabled that cannot be clicked. UI thread only;
// the engine's objects are read on each rebuild and never kept.

#include "tessaroui/widgets/List2ControlEx.h"

#include <string>
#include <utility>
#include <vector>

class BEngineOperations;
class BProgram;
class BrowserViewMonitor;
class MonitorListForm;

namespace OV::VUX {
class SwitchControl;
}

class MonitorListBase : public List2ControlEx {
public:
    static constexpr int32_t kRowHeight = 18;
    // What the groups and zones lists show in place of their rows while no
    // instrument is selected.
    static constexpr const char* kNoInstrumentText = "No Instrument selected for editing";

    struct PictureColumn {
        OV::VUX::SwitchControl* source = nullptr;
        OV::GP::Point offset;
        int32_t column = -1;
    };

    void attach(OV::VUX::ControlParent* parent) override;
    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;
    bool isRowEnabled(int32_t row) const override;
    // The rows, then the no-instrument line over the empty body.
    void draw(OV::UIA::Picture& picture) override;

    // Fills the rows from the engine.
    virtual void Rebuild() = 0;
    // Sets the column widths from the list's width.
    virtual void FitColumns() = 0;

    void SetOwner(BrowserViewMonitor* owner) { owner_ = owner; }
    // The form whose search text filters the rows.
    void SetForm(MonitorListForm* form) { form_ = form; }
    bool MatchesFilter(const std::string& name) const;
    void SetPictureColumns(const PictureColumn& a, const PictureColumn& b);
    int32_t GetCurrentRow() const { return currentRow_; }
    bool ShowsNoInstrumentText() const { return noInstrumentColumn_ >= 0; }
    // The engine index the row shows; -1 past the rows.
    int32_t RowObject(int32_t row) const;

    // The instrument the rack has selected (the edited one first) as its
    // program index; -1 when none.
    int32_t SelectedProgram() const;

protected:
    BEngineOperations* Engine() const;
    BProgram* SelectedInstrument() const;
    // The width left for text columns beside the vertical scroll bar.
    int32_t InnerWidth() const;

    // Rebuild steps: the scroll offset kept (FinishRebuild puts it back);
    // row `row` (appended when missing) gets the texts and
    // the object; true when anything was written.
    void SaveScrollPosition();
    bool FillRow(int32_t row, const std::vector<std::string>& cells, int32_t object, bool selected);
    bool StoreHeader(int32_t column, const std::string& title);
    void FinishRebuild(bool changed, int32_t rowCount, int32_t current);
    // Rebuild step of the groups and zones lists: with `shown` the
    // no-instrument line is drawn in the look of `column`'s cells.
    void ShowNoInstrumentText(bool shown, int32_t column);
    void RestoreScrollPosition();
    // Asks the front end to redraw the instrument's panels.
    void NotifyInstrumentChanged(int32_t programIndex);

    std::vector<int32_t> disabledRows;
    BrowserViewMonitor* owner_ = nullptr;

private:
    MonitorListForm* form_ = nullptr;
    int32_t currentRow_ = -1;
    int32_t noInstrumentColumn_ = -1;
    std::pair<int64_t, int64_t> savedScroll_{0, 0};
    PictureColumn pictures_[2];
};
