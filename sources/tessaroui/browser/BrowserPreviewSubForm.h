#pragma once
// The preview bar under the browser's lists: pre-listen, automatic
// pre-listen and the preview volume on a cube-law fader. Requests wait for
// the next tick, so that a start follows the stop of the previous preview.

#include "formats/files/BPath.h"
#include "tessaroui/panels/Module.h"

#include "vux/core/src/containers/SubFormControl.h"

namespace OV::VUX {
class SwitchControl;
}
class ComboFader;

class BrowserPreviewSubForm : public Module {
public:
    static constexpr int32_t kPrelistenId = 7;
    static constexpr int32_t kAutoPrelistenId = 11;
    static constexpr int32_t kVolumeId = 4;
    enum Request : int32_t { kNone = 0, kPlay = 1, kStop = 2 };

    // The cube law of the fader (0 to 1).
    static float GainFromFader(float value);
    // "previewVolume": -600 x log2(gain), the gain kept above 2^-20 so that a
    // fader at 0 stores a finite number.
    static int32_t StoredVolumeFromGain(float gain);
    static float GainFromStoredVolume(int32_t stored);

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The fader shows the stored preview gain.
    void ShowEngineVolume();
    void SetCurrentFile(const BPath* path) { currentFile = path != nullptr ? *path : BPath(); }
    const BPath& GetCurrentFile() const { return currentFile; }
    void RequestPlay() { request = kPlay; }
    int32_t GetRequest() const { return request; }

private:
    ComboFader* volumeFader = nullptr;
    OV::VUX::SwitchControl* autoSwitch = nullptr;
    OV::VUX::SwitchControl* prelistenSwitch = nullptr;
    // A copy: the list's rows may go while the bar still names the file.
    BPath currentFile;
    int32_t request = kNone;
};

class BrowserPreviewSubFormControl : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "BrowserPreviewSubFormControl"; }
};
