#pragma once
// The channel routing panel of the edited group (form 95), shown under the
// group's amplifier while its "Channel Routing" switch is on: a legend of
// the cell gains, the hints of the mouse buttons and the matrix of the
// group's channels into the instrument's outputs with the levels of both.
// While open it holds the engine's subscription to the shown group's
// channel levels and hands them to the matrix every tick. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class BEngine;
class UpDownMixSubForm;

class UpDownMixModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "UpDownMixModule";
    static constexpr int32_t kFormId = 95;
    static constexpr int32_t kMatrixControlId = 19;

    ~UpDownMixModule() override;
    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // The matrix edits on its own; the panel has no control of its own to answer.
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    // Null before the form placed its matrix.
    UpDownMixSubForm* GetMatrix() const { return matrix_; }

private:
    UpDownMixSubForm* matrix_ = nullptr;
    // The engine this panel subscribed to the levels with; null before and after.
    BEngine* levelsFrom_ = nullptr;
};

void RegisterUpDownMixPanelTypes();
