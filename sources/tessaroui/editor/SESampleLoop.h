#pragma once
// The wave editor's loop page: which of the selected zone's eight loops is
// current, whether it plays, its mode, start, end, repeat count, cross-fade
// and tuning. The owning wave editor makes loops current and switches them
// on and off; the page's edits go to the engine at once, one undo step for
// each gesture. UI thread only.

#include "tessaroui/editor/SESubFormBase.h"

#include <cstdint>

class BZone;
class ButtonMenuControlWrapper;
class SampleEditorModule;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class SESampleLoop : public SESubFormBase {
public:
    static constexpr const char* kTypeName = "SESampleLoop";
    static constexpr int32_t kFormId = 203;
    static constexpr int32_t kLoopSwitchIds[8] = {47, 80, 81, 82, 83, 84, 85, 86};
    static constexpr int32_t kActivateId = 4;
    static constexpr int32_t kModeMenuId = 26;
    static constexpr int32_t kModeFrameId = 101;
    static constexpr int32_t kStartEditId = 68;
    static constexpr int32_t kEndEditId = 69;
    static constexpr int32_t kCountEditId = 70;
    static constexpr int32_t kXfadeEditId = 73;
    static constexpr int32_t kTuneEditId = 67;
    // The zone's sample in the external wave editor.
    static constexpr int32_t kExternalEditorId = 3;
    // The waveform shows the current loop's splice; for a loop that plays
    // until the end or until the release.
    static constexpr int32_t kLoopEditId = 2;
    // Mode menu entries: the mode, plus 256 for back and forth.
    static constexpr int32_t kAlternateBit = 256;
    static constexpr int32_t kNoLoopEntry = 0;
    static constexpr int32_t kNoZoneEntry = -1;
    // A loop switch's font while its loop is active, and while not.
    static constexpr uint32_t kActiveFont = 4;
    static constexpr uint32_t kInactiveFont = 1;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The edits (but `excluded`, the one being dragged), the switches and the menu.
    void RefreshFromEngine() override;
    void UpdateLoopSwitches();
    void BuildLoopModeMenu();
    void UpdateLoopEdits(int32_t excluded);
    int32_t GetSelectedLoop() const { return selectedLoop_; }

private:
    // The owner's selected zone; null without one.
    BZone* zone() const;
    void applyEdit(int32_t controlId, bool final);
    // The mode frame's look: 0 until end, 1 until end back and forth, 2
    // until release, 3 until release back and forth, 4 one shot, 5 none.
    void setModeFrame(int32_t style);

    OV::VUX::SwitchControl* loopSwitches_[8] = {};
    ButtonMenuControlWrapper* modeMenu_ = nullptr;
    int32_t selectedLoop_ = -1;
};
