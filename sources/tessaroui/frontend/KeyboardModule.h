#pragma once
// The on-screen keyboard below the rack: it plays notes into the current
// instrument (the height of the click gives the velocity), sends pitch bend
// and modulation from its wheels, shifts by octaves, and mirrors what sounds:
// held keys light up, keys take the instrument's colours and its key names
// as hints. Notes go through the engine's keyboard queue. UI thread only.

#include "tessaroui/panels/Module.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class LabelControl;
class SelectorControl;
class SwitchControl;
} // namespace OV::VUX

class KeyboardModule : public Module {
public:
    static constexpr const char* kTypeName = "KeyboardModule";
    static constexpr const char* kHostTypeName = "KeyboardModuleSubFormControl";
    static constexpr int32_t kFormId = 26;
    static constexpr int32_t kKeyCount = 128;
    static constexpr int32_t kPreviousOctaveId = 1;
    static constexpr int32_t kNextOctaveId = 2;
    static constexpr int32_t kOctaveLabelId = 3;
    static constexpr int32_t kBackgroundId = 93;
    static constexpr int32_t kPitchBendId = 89;
    static constexpr int32_t kModulationId = 90;
    static constexpr int32_t kClosingKeyTemplateId = 139;
    // Control id of key i (0 = the leftmost C).
    static const std::array<int32_t, kKeyCount> kKeyIds;

    KeyboardModule() { usagePanel_ = 2; }
    void initialize() override;
    void RefreshFromEngine() override;
    int32_t GetProgramIndex() const override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // 127 at the key's bottom edge, 98 in its middle, 1 at its top.
    static int32_t VelocityAt(const OV::GP::Rect& key, int32_t y);
    int32_t GetOctaveOffset() const;
    int32_t GetVisibleKeys() const { return visibleKeys_; }
    int32_t GetMaximumOctaveOffset() const { return maximumOffset_; }
    bool IsKeyShownPressed(int32_t key) const { return key >= 0 && key < kKeyCount && shownPressed_[size_t(key)]; }
    OV::VUX::SwitchControl* GetKey(int32_t key) const
    {
        return key >= 0 && key < kKeyCount ? keys_[size_t(key)] : nullptr;
    }

private:
    bool hostHidden() const;
    void layoutKeys(int32_t width);
    void showPressed(int32_t key, bool pressed);
    void refreshKeys();

    std::array<OV::VUX::SwitchControl*, kKeyCount> keys_{};
    std::array<uint32_t, kKeyCount> keyColours_{};
    std::array<bool, kKeyCount> shownPressed_{};
    std::array<bool, kKeyCount> followsEngine_{};
    std::array<int32_t, kKeyCount> shownColourState_{};
    OV::VUX::SwitchControl* nextOctave_ = nullptr;
    OV::VUX::SwitchControl* previousOctave_ = nullptr;
    OV::VUX::LabelControl* octaveLabel_ = nullptr;
    OV::VUX::LabelControl* background_ = nullptr;
    OV::VUX::SelectorControl* modulationWheel_ = nullptr;
    OV::VUX::SelectorControl* pitchBendWheel_ = nullptr;
    bool modulationDragged_ = false;
    bool pitchBendDragged_ = false;
    int32_t visibleKeys_ = 0;
    int32_t maximumOffset_ = 0;
    int32_t lastProgram_ = -1;
    int32_t nameRefreshCounter_ = 0;
};
