#pragma once
// The step modulator panel of a group's modulators (form 174) on the
// modulator frame: rate, the number of steps, the steps in the step editor
// with the live value of each step's modulation, Retrigger, One Shot and
// the tools (reset, snap to twelfths). Parameter 685 addresses the step the
// panel selected last: the panel answers its location kind with it. UI
// thread only.

#include "tessaroui/editor/GroupIntModBaseModule.h"

#include <cstdint>

class StepEditor;

class GroupStepModModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupStepModModule";
    static constexpr int32_t kFormId = 174;
    static constexpr int32_t kStepCountId = 2;
    static constexpr int32_t kEditorId = 3;
    static constexpr int32_t kToolsMenuId = 19;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kOneShotId = 25;
    static constexpr int32_t kRateKnobId = 36;
    static constexpr int32_t kStepParameter = 685;
    static constexpr int32_t kStepCountParameter = 686;
    static constexpr int32_t kResetCommand = 0;
    static constexpr int32_t kSnapCommand = 1;
    static constexpr int32_t kSnapDivision = 12;
    // The modulation target of step i is kind kFirstStepTarget + i.
    static constexpr int32_t kFirstStepTarget = 131;

    GroupStepModModule() : GroupIntModBaseModule("Step Mod") {}
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t GetLocationKind() const override { return currentStep_; }
    void RefreshDisplay();
    StepEditor* GetEditor() const { return editor_; }

private:
    void onToolChosen(int32_t command);
    void refreshLiveValues();
    bool snapped();

    int32_t currentStep_ = -1;
    StepEditor* editor_ = nullptr;
};
