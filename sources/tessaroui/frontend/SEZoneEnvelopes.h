#pragma once
// The wave editor's zone envelopes page: the selected zone's envelopes in a
// menu (the one chosen shows and is edited), envelopes added for volume, pan
// or the group's parameter moved last, the shown one deleted after a
// question, and the envelope editor over the zone's sample. Each edit goes to
// the engine at once as one undo step and plays from the next note on. UI
// thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class BZone;
class ButtonMenuControlWrapper;
class SampleEditorModule;
class ZLEnvEditor;

class SEZoneEnvelopes : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "SEZoneEnvelopes";
    static constexpr int32_t kFormId = 204;
    static constexpr int32_t kEnvelopeMenuId = 27;
    static constexpr int32_t kAddLastTouchedId = 1100;
    static constexpr int32_t kAddVolumeId = 1101;
    static constexpr int32_t kAddPanId = 1102;
    static constexpr int32_t kDeleteId = 1103;
    static constexpr int32_t kEditorId = 30;
    // The menu's entry without an envelope to show.
    static constexpr int32_t kNoEnvelopeEntry = -1;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(SampleEditorModule* owner);
    // The menu, the editor's sample and its curve from the selected zone.
    void RefreshFromEngine();
    ZLEnvEditor* GetEditor() const { return editor_; }

private:
    BZone* zone() const;
    void buildEnvelopeMenu();
    void addEnvelope(int32_t kind);
    void deleteShownEnvelope();
    void chooseEnvelope();

    SampleEditorModule* owner_ = nullptr;
    ButtonMenuControlWrapper* envelopeMenu_ = nullptr;
    ZLEnvEditor* editor_ = nullptr;
    // What the editor's waveform was read for: another zone or sample reads it again.
    const void* shownSample_ = nullptr;
};
