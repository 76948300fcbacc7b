#pragma once
// "Surround Panner Options": the LFE cut-off and the air absorption,
// Doppler and delay panning amounts of one surround panner, with its input
// and output channel counts. Each edit is written to the engine at once.
// UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>

class BEngineOperations;
class BParFX;

namespace OV::VUX {
class ResourceManager;
}

// Where the panner sits: a group's insert slot (group >= 0), else the
// instrument's insert chain (bus < 0) or a bus's chain.
struct SurroundEffectPlace {
    int32_t program = -1;
    int32_t group = -1;
    int32_t bus = -1;
    int32_t slot = -1;
};

class SurroundDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 180;
    static constexpr int32_t kInputCaptionId = 8;
    static constexpr int32_t kInputCountId = 4;
    static constexpr int32_t kOutputCaptionId = 9;
    static constexpr int32_t kOutputCountId = 5;
    static constexpr int32_t kLfeCutoffId = 61;
    static constexpr int32_t kAirAbsorptionId = 62;
    static constexpr int32_t kDopplerId = 63;
    static constexpr int32_t kDelayPanningId = 65;
    static constexpr int32_t kCloseId = 30;
    static constexpr int32_t kShowRoutingId = 35;

    SurroundDialogForm(BEngineOperations* engine, const SurroundEffectPlace& place) : engine_(engine), place_(place) {}
    // Counts, captions and the four edits from the effect; without one the
    // output count reads "???" and the edits are disabled.
    void initialize() override;
    // An edit's new value to its parameter.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    // Null when the place holds no surround panner.
    const BParFX* effect() const;

    BEngineOperations* engine_;
    SurroundEffectPlace place_;
};

class SurroundDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Surround Panner Options";
    static constexpr int32_t kClosed = 1;
    static constexpr int32_t kShowRouting = 2;

    SurroundDialog(OV::VUX::ResourceManager* resources, BEngineOperations* engine, const SurroundEffectPlace& place,
                   bool showRouting);
    ~SurroundDialog() override;

    bool IsReady() const { return formLoaded_; }
    SurroundDialogForm& form() { return form_; }
    // 0 while open or after the close box; then kClosed or kShowRouting.
    int32_t GetResult() const { return result_; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    int32_t result_ = 0;
    SurroundDialogForm form_;
    bool formLoaded_ = false;
};

// Runs the dialog modally; its result, -1 when it could not open.
int32_t ShowSurroundOptions(OV::VUX::ResourceManager* resources, BEngineOperations* engine,
                            const SurroundEffectPlace& place, bool showRouting);
// The dialog ShowSurroundOptions runs now; null while none is open.
SurroundDialog* OpenSurroundDialog();
