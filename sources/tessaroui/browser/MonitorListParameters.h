#pragma once
// The expert tab's parameter page: the parameter an editor touched last,
// with its value in every group of its instrument (a group parameter) or in
// every loaded instrument (an instrument parameter). Dragging a row up or
// down sets the value there: 500 pixels cover the range, 5000 with Shift.
// UI thread only; the touched address is read from the engine on each
// rebuild.

#include "tessaroui/browser/MonitorListBase.h"

#include <string>

class MonitorListParameters : public MonitorListBase {
public:
    static constexpr int32_t kNameColumn = 0;
    static constexpr int32_t kValueColumn = 1;
    static constexpr int32_t kValueWidth = 80;
    static constexpr float kDragSensitivity = 0.002f;
    static constexpr float kFineFactor = 0.1f;

    // Where a value lives: the parameter id and the object's address.
    struct Address {
        int32_t id = -1;
        int32_t program = -1;
        int32_t group = -1;
        int32_t slot = -1;
        int32_t generic = -1;
        bool Known() const { return id > 0; }
    };

    void attach(OV::VUX::ControlParent* parent) override;
    bool isCellEditable(int32_t, int32_t) const override { return false; }
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void Rebuild() override;
    void FitColumns() override;

    // " NA" where the parameter does not exist, else its text and unit
    // (`withoutUnit` for a parameter that has none).
    static std::string FormatParameterValue(BEngineOperations* engine, const Address& address,
                                            const char* withoutUnit = "units  ");
    int32_t GetDragRow() const { return dragRow_; }

private:
    bool FillGroupRows(BEngineOperations& engine, bool changed, int32_t& filled);
    bool FillInstrumentRows(BEngineOperations& engine, bool changed, int32_t& filled);
    // The list's address with the row's group or instrument.
    Address RowAddress(int32_t row) const;
    // The data row under a point of the list's parent; -1 for none.
    int32_t RowAt(OV::GP::Point point) const;
    void StartValueDrag(int32_t row, OV::GP::Point start);
    void DragValue(int32_t y, bool fine);
    void EndValueDrag();

    Address shown_;
    int32_t dragRow_ = -1;
    OV::GP::Point dragStart_;
    float dragStartValue_ = 0.0f;
    bool dragMoved_ = false;
};
