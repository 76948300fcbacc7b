#pragma once
// The layer the full instrument header and the expanded bank header share:
// MIDI channel, output and purge menus, voice and memory read-outs, the
// sample load-state lamps and the voice limit.

#include "tessaroui/frontend/InstHeaderBase.h"

#include <string>

class ButtonMenuControl2;

namespace OV::VUX {
class LevelMonitorControl;
class PopupMenu;
} // namespace OV::VUX

class InstHeaderBigBase : public InstHeaderBase {
public:
    static constexpr int32_t kMidiChannelMenuId = 17;
    static constexpr int32_t kOutputMenuId = 23;
    static constexpr int32_t kPurgeMenuId = 25;
    static constexpr int32_t kVoicesLabelId = 14;
    static constexpr int32_t kMemoryLabelId = 49;
    static constexpr int32_t kLoadedLampId = 22;
    static constexpr int32_t kMidiInLampId = 24;
    static constexpr int32_t kPartlyLoadedLampId = 33;
    static constexpr int32_t kPurgeLampId = 34;
    static constexpr int32_t kMaxVoicesId = 60;
    // The purge menu's commands.
    static constexpr int32_t kResetMarkers = 0;
    static constexpr int32_t kUpdateSamplePool = 1;
    static constexpr int32_t kPurgeAllSamples = 2;
    static constexpr int32_t kReloadAllSamples = 3;
    // Ticks a lamp shows a purge before the load state shows again.
    static constexpr int32_t kPurgeFlashTicks = 5;

    InstHeaderBigBase();

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // While off (the snapshot view), the MIDI-in lamp and the output follow-up rest.
    bool IsInfoViewOn() const { return infoViewOn_; }

protected:
    ButtonMenuControl2* FindMenu(int32_t id) const;
    OV::VUX::LevelMonitorControl* FindLamp(int32_t id) const;

    bool infoViewOn_ = true;

private:
    void RefillMidiChannelMenu();
    void RefreshRoutingMenus();
    // Makes the entry with the id the menu's current one and the caption; false when it has none.
    static bool SelectMenuEntry(ButtonMenuControl2& button, int32_t id, const std::string& caption);
    // " + Groups" and "+ Groups" when a group plays elsewhere than the slot.
    void MarkGroupRouting(ButtonMenuControl2* output, ButtonMenuControl2* midi);
    void RunPurgeCommand(int32_t command);
    void UpdateReadOuts();
    void UpdateLamps();
    int32_t ChosenEntryId(ButtonMenuControl2& button, void* data) const;

    int32_t purgeCountdown_ = 0;
    int32_t tickCounter_ = 0;
};
