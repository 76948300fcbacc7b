#pragma once
// The convolution panel's picture of its impulse response: the response as
// the engine built it, under the volume envelope's eight handles, in a pane
// that scrolls sideways and zooms in powers of two (its panel's '+' and
// '-' keys).
// A handle let go writes the envelope back to the engine. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>

class IREnvelope;
class Module;
class SimpleWaveFormDisplay;

class IRWaveFormForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "IRWaveFormForm";
    static constexpr int32_t kFormId = 92;
    static constexpr int32_t kWaveId = 49;
    static constexpr int32_t kEnvelopeId = 55;
    static constexpr int32_t kMaxZoom = 64;
    // The envelope's levels 0..1 span this many dB below 0 dB.
    static constexpr float kEnvelopeRangeDb = 96.0f;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    void setViewSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The panel whose effect slot the pane shows and edits.
    void SetOwner(Module* owner) { owner_ = owner; }
    // The response's columns at the display's width, from the engine.
    void UpdateWaveform();
    // The envelope's handles from the slot's stored points; shown and
    // editable only while the envelope is switched on.
    void ShowEnvelope(const float (&positions)[8], const float (&levelsDb)[8], bool on);

    // False at the limit, nothing changed then.
    bool ZoomIn();
    bool ZoomOut();
    int32_t GetZoom() const { return zoom_; }
    // The response's length in frames as last read; -1 without one.
    int64_t GetImpulseLength() const { return impulseLength_; }
    SimpleWaveFormDisplay* GetWave() const { return wave_; }
    IREnvelope* GetEnvelope() const { return envelope_; }

private:
    void applyZoom(int32_t zoom);
    void writeEnvelope();

    Module* owner_ = nullptr;
    SimpleWaveFormDisplay* wave_ = nullptr;
    IREnvelope* envelope_ = nullptr;
    int32_t zoom_ = 1;
    int64_t impulseLength_ = -1;
};

// The host of the pane in the panel's form: the pane's view follows the
// control's rectangle.
class IRWaveFormSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "IRWaveFormSubFormCtrl";

    OV::VUX::Form* createForm() override;
    void setRect(const OV::GP::Rect& rect) override;
    IRWaveFormForm* GetPane() const { return pane_; }
    // Attaching sizes the control to the pane's form; this puts it back
    // where the panel's form placed it.
    void RestorePlacedRect() { setRect(placed_); }

private:
    IRWaveFormForm* pane_ = nullptr;
    OV::GP::Rect placed_;
};

void RegisterImpulseWaveformTypes();
