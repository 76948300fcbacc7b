#pragma once
// The morph layer dialog, "Create morph layer" and "Re-Analyze morph layer":
// the layer's name, tonal flag and root key shift, smoothing and the analysed
// part of the sample, shown over an overview of one zone's sample. It only
// collects the values; the caller has the engine analyse. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>

class BEngineOperations;

namespace OV::VUX {
class ResourceManager;
}

struct MorphGroupSettings {
    int32_t zoneCount = 0;
    bool tonal = true;
    float smoothing = 0.5f;
    // Empty for a new layer; a re-analysed layer keeps its name.
    std::string name;
    float rangeStart = 0.0f;
    float rangeEnd = 0.33f;
    int32_t rootKeyShift = 0;
};

class MorphGroupDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 165;
    static constexpr int32_t kRangeId = 1;
    static constexpr int32_t kWaveId = 2;
    static constexpr int32_t kNameId = 16;
    static constexpr int32_t kSmoothingId = 17;
    static constexpr int32_t kShiftLabelId = 19;
    static constexpr int32_t kZoneCountId = 28;
    static constexpr int32_t kTonalId = 33;
    static constexpr int32_t kShiftTextId = 37;
    static constexpr int32_t kRootKeyShiftId = 64;
    static constexpr int32_t kMinShift = -36;
    static constexpr int32_t kMaxShift = 36;

    MorphGroupDialogForm(BEngineOperations* engine, const MorphGroupSettings& settings, int32_t programIndex,
                         int32_t zoneIndex)
        : engine_(engine)
        , given_(settings)
        , programIndex_(programIndex)
        , zoneIndex_(zoneIndex)
    {
    }

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void FocusName();
    // The smoothing edit's text read as its longest leading decimal number, 0
    // without one.
    float GetSmoothing() const;
    static float SmoothingFromText(const std::string& text);
    bool IsTonal() const;
    int32_t GetRootKeyShift() const;
    std::string GetName() const;
    void GetRange(float& start, float& end) const;
    // The root key shift's controls show while the tonal switch is on.
    void UpdateTonalControls();

private:
    void FillOverview();

    BEngineOperations* engine_;
    MorphGroupSettings given_;
    int32_t programIndex_;
    int32_t zoneIndex_;
};

class MorphGroupDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kCreateTitle = "Create morph layer";
    static constexpr const char* kReanalyzeTitle = "Re-Analyze morph layer";
    static constexpr int32_t kOkId = 29;
    static constexpr int32_t kCancelId = 30;
    static constexpr int32_t kOk = 1;
    static constexpr int32_t kCancel = 2;

    MorphGroupDialog(OV::VUX::ResourceManager* resources, const MorphGroupSettings& settings, int32_t programIndex,
                     int32_t zoneIndex, BEngineOperations* engine);
    ~MorphGroupDialog() override;

    bool IsReady() const { return formLoaded_; }
    MorphGroupDialogForm& form() { return form_; }
    // kOk or kCancel; 0 until one was pressed.
    int32_t GetResult() const { return result_; }
    // What OK took: the name, tonal flag, shift, smoothing and range.
    const MorphGroupSettings& GetSettings() const { return chosen_; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The refusal OK meets with these values, or "" when they are accepted.
    static std::string CheckSettings(const std::string& name, float smoothing);

private:
    MorphGroupDialogForm form_;
    MorphGroupSettings chosen_;
    int32_t result_ = 0;
    bool formLoaded_ = false;
};
