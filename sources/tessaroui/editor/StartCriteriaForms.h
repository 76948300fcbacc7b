#pragma once
// The rows of a group's start criteria in the group editor (form 32): what
// starts the group, the criterion's values in a sub-form that follows its
// kind (forms 70 to 74), and how it joins the next criterion. A row and its
// sub-form address criterion GetSlotIndex() of the current group; every
// value is an engine parameter (544 to 554) with that criterion as its slot.
// UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;

class StartCritRouterForm : public InstEditModule {
public:
    static constexpr const char* kTypeName = "StartCritRouterForm";
    static constexpr int32_t kFormId = 32;
    static constexpr int32_t kSubFormId = 16;
    static constexpr int32_t kModeMenuId = 23;
    static constexpr int32_t kConnectorFrameId = 25;
    static constexpr int32_t kConnectorMenuId = 26;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The sub-form's class and form for a criterion kind.
    struct SubFormChoice {
        const char* className;
        int32_t formId;
    };
    static SubFormChoice SubFormFor(int32_t kind);
    // The sub-form shown, null while none.
    InstEditModule* GetSubForm() const;

private:
    int32_t kind() const;
    void showSubForm(int32_t kind);
};

// The values of one criterion kind: its value edits (each an engine
// parameter, shown with an offset) and, for slices, the zone and slice menus.
class StartCriteriaSubForm : public InstEditModule {
public:
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // A value edit of the form: its control, shown range and what the shown
    // number adds to the stored one.
    struct ValueField {
        int32_t controlId;
        int32_t minimum;
        int32_t maximum;
        int32_t shownOffset;
    };

protected:
    StartCriteriaSubForm(const ValueField* fields, int32_t count) : fields_(fields), fieldCount_(count) {}
    const ValueField* fields_;
    int32_t fieldCount_;
};

class StartCriteriaSubForm_Default : public StartCriteriaSubForm {
public:
    static constexpr const char* kTypeName = "StartCriteriaSubForm_Default";
    static constexpr int32_t kFormId = 74;
    StartCriteriaSubForm_Default() : StartCriteriaSubForm(nullptr, 0) {}
};

class StartCriteriaSubForm_Key : public StartCriteriaSubForm {
public:
    static constexpr const char* kTypeName = "StartCriteriaSubForm_Key";
    static constexpr int32_t kFormId = 71;
    static constexpr int32_t kLowKeyId = 61;
    static constexpr int32_t kHighKeyId = 60;
    StartCriteriaSubForm_Key();
};

class StartCriteriaSubForm_CC : public StartCriteriaSubForm {
public:
    static constexpr const char* kTypeName = "StartCriteriaSubForm_CC";
    static constexpr int32_t kFormId = 70;
    static constexpr int32_t kControllerId = 62;
    static constexpr int32_t kLowValueId = 61;
    static constexpr int32_t kHighValueId = 60;
    StartCriteriaSubForm_CC();
};

class StartCriteriaSubForm_RoundRobin : public StartCriteriaSubForm {
public:
    static constexpr const char* kTypeName = "StartCriteriaSubForm_RoundRobin";
    static constexpr int32_t kFormId = 72;
    static constexpr int32_t kPositionId = 60;
    StartCriteriaSubForm_RoundRobin();
};

class StartCriteriaSubForm_Slice : public StartCriteriaSubForm {
public:
    static constexpr const char* kTypeName = "StartCriteriaSubForm_Slice";
    static constexpr int32_t kFormId = 73;
    static constexpr int32_t kZoneMenuId = 1;
    static constexpr int32_t kSliceMenuId = 3;
    static constexpr int32_t kInternalOnlyId = 20;
    StartCriteriaSubForm_Slice() : StartCriteriaSubForm(nullptr, 0) {}

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // "no zone", then every zone with a slice grid outside this group.
    void FillZoneMenu();
    // "no slice", then the slices of the trigger zone.
    void FillSliceMenu();

private:
    ButtonMenuControlWrapper* zoneMenu_ = nullptr;
    ButtonMenuControlWrapper* sliceMenu_ = nullptr;
};

void RegisterStartCriteriaTypes();
