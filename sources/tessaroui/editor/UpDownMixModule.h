#pragma once
// The channel routing panel of the edited group (form 95), shown under the
// group's amplifier while its "Channel Routing" switch is on: a legend of
// the cell gains, the hints of the mouse buttons and the matrix of the
// group's channels into the instrument's outputs. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class UpDownMixSubForm;

class UpDownMixModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "UpDownMixModule";
    static constexpr int32_t kFormId = 95;
    static constexpr int32_t kMatrixControlId = 19;

    void initialize() override;
    void RefreshFromEngine() override;
    // The matrix edits on its own; the panel has no control of its own to answer.
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    // Null before the form placed its matrix.
    UpDownMixSubForm* GetMatrix() const { return matrix_; }

private:
    UpDownMixSubForm* matrix_ = nullptr;
};

void RegisterUpDownMixPanelTypes();
