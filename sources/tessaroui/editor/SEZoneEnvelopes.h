#pragma once
// The wave editor's zone envelopes page: the selected zone's envelopes in a
// menu (the one chosen shows and is edited), envelopes added for volume, pan
// or the group's parameter moved last, the shown one deleted after a
// question; the shown one's loop (the current sample loop's, or switched on
// and off), whether it follows the playback speed, randomised over the
// grid's slices, cut, copied and pasted at the selection, and the pen that
// draws whole slices; and the envelope editor over the zone's sample, with
// the bar over it that drags the envelope's loop. Each
// edit goes to the engine at once as one undo step and plays from the next
// note on. UI thread only.

#include "tessaroui/editor/SESubFormBase.h"

#include <cstdint>

class BZone;
class ButtonMenuControlWrapper;
class SampleEditorModule;
class ZLEnvEditor;
class ZoneEnvTransport;

class SEZoneEnvelopes : public SESubFormBase {
public:
    static constexpr const char* kTypeName = "SEZoneEnvelopes";
    static constexpr int32_t kFormId = 204;
    static constexpr int32_t kEnvelopeMenuId = 27;
    static constexpr int32_t kAddLastTouchedId = 1100;
    static constexpr int32_t kAddVolumeId = 1101;
    static constexpr int32_t kAddPanId = 1102;
    static constexpr int32_t kDeleteId = 1103;
    static constexpr int32_t kCopySampleLoopId = 1104;
    static constexpr int32_t kFollowsSpeedId = 1105;
    static constexpr int32_t kEnvLoopId = 1106;
    static constexpr int32_t kRandomizeId = 1107;
    static constexpr int32_t kCutId = 1108;
    static constexpr int32_t kCopyId = 1109;
    static constexpr int32_t kPasteId = 1110;
    static constexpr int32_t kPenId = 1111;
    static constexpr int32_t kEditorId = 30;
    static constexpr int32_t kTransportId = 41;
    // The menu's entry without an envelope to show.
    static constexpr int32_t kNoEnvelopeEntry = -1;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The menu, the editor's sample and its curve from the selected zone.
    void RefreshFromEngine() override;
    ZLEnvEditor* GetEditor() const { return editor_; }
    ZoneEnvTransport* GetTransport() const { return transport_; }

private:
    BZone* zone() const;
    void buildEnvelopeMenu();
    void addEnvelope(int32_t kind);
    void deleteShownEnvelope();
    void chooseEnvelope();
    // The tools that work on the shown envelope; false when there is none.
    bool editShownEnvelope(int32_t controlId);
    void copySampleLoop(int32_t envelope);
    void switchLoop(int32_t envelope, bool on);
    void switchPen(int32_t envelope, bool on);
    int32_t switchState(int32_t controlId);
    void showSwitch(int32_t controlId, bool on, bool enabled);

    ButtonMenuControlWrapper* envelopeMenu_ = nullptr;
    ZLEnvEditor* editor_ = nullptr;
    ZoneEnvTransport* transport_ = nullptr;
    // What the editor's waveform was read for: another zone or sample reads it again.
    const void* shownSample_ = nullptr;
};
