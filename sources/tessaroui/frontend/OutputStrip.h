#pragma once
// The strip area of the output section and its channel strips: each strip
// shows one output channel's name, level, meters, device routing and insert
// slots and writes what the user changes to the engine. UI thread only.

#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/panels/Module.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <string>

class ComboFader;
class LevelMeter3;
class OutputModule;
class OutputChannel;

// The rack's host of the section, which makes it when the rack first shows it.
class OutputModuleSubFormControl : public DeferredSubFormControl {
public:
    static constexpr const char* kTypeName = "OutputModuleSubFormControl";
};

class OutputsSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "OutputsSubFormControl";
};

// Hosts one strip and hands it its channel when the strip's form is made.
class OutputChannelSubFormCtrl : public OV::VUX::SubFormControl {
public:
    explicit OutputChannelSubFormCtrl(int32_t channel = -1) : channel_(channel) {}
    OV::VUX::Form* createForm() override;
    int32_t GetChannel() const { return channel_; }
    OutputChannel* GetStrip() const;

private:
    int32_t channel_;
};

// Scrolls sideways when the strips are wider than the section.
class Outputs : public OV::VUX::ScrollableForm {
public:
    static constexpr const char* kTypeName = "Outputs";
    static constexpr int32_t kStripCount = 128;
    // Strips of regular and aux channels, with and without insert slots.
    static constexpr int32_t kRegularInsertsForm = 77;
    static constexpr int32_t kRegularForm = 89;
    static constexpr int32_t kAuxInsertsForm = 154;
    static constexpr int32_t kAuxForm = 88;
    static constexpr int32_t kMinimumStripWidth = 58;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    void SetOwner(OutputModule* owner) { section_ = owner; }
    OutputModule* GetOwner() const { return section_; }
    // Rebuilt when the insert view or any channel count changed; then laid
    // out and refreshed.
    void RebuildStrips();
    void LayoutStrips();
    void RefreshStrips();
    OutputChannel* GetStrip(int32_t output) const;
    // The first marked strip's channel, or -1.
    int32_t MarkedChannel() const;
    // Marks the strip (regular channels only) and unmarks the others.
    void MarkStrip(int32_t output);
    int32_t ContentWidth() const { return contentWidth_; }

    bool channelDeleted = false;
    bool messageShown = false;

private:
    OutputModule* section_ = nullptr;
    OutputChannelSubFormCtrl* strips_[kStripCount] = {};
    int32_t contentWidth_ = 0;
    // The device outputs the strips were last refreshed for.
    int32_t shownDevices_ = -1;
};

class OutputChannel : public Module {
public:
    static constexpr const char* kTypeName = "OutputChannel";
    static constexpr int32_t kLevelTextId = 1;
    static constexpr int32_t kFaderId = 2;
    static constexpr int32_t kNameId = 5;
    static constexpr int32_t kFirstMeterId = 7;
    static constexpr int32_t kMeterCount = 16;
    static constexpr int32_t kRoutingId = 29;
    static constexpr int32_t kSlotButtonIds[4] = {4, 6, 28, 30};
    static constexpr int32_t kSlotMenuIds[4] = {33, 34, 35, 36};
    static constexpr int32_t kClearSlotEntry = -100;
    // 0 dB on the fader: level = position^3 x 4.
    static constexpr float kUnityPosition = 0.62996054f;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetChannel(int32_t channel) { channel_ = channel; }
    int32_t GetChannel() const { return channel_; }
    void SetOwnerArea(Outputs* area) { area_ = area; }
    bool HasInsertSlots() const;
    bool IsAux() const;
    // Meters shown, leading ones.
    int32_t VisibleMeterCount() const;
    void UpdateLevelText();
    void UpdateInsertSlots();
    // Each meter follows its audio channel's level (cube root).
    void UpdateMeters();
    void SelectInsertSlot(int32_t slot);
    void ApplySlotChoice(int32_t slot, int32_t value);
    void OpenOutputConfiguration();
    // Level from a fader position and back.
    static float LevelOfPosition(float position) { return position * position * position * 4.0f; }
    static float PositionOfLevel(float level);
    // "%+4.1f" of 6 x log2(level), " dB" from four channels on (strips that
    // wide have room for it); "-oo" for silence.
    static constexpr int32_t kChannelsShowingUnit = 4;
    static std::string FormatLevel(float level, int32_t channels);

private:
    void fillSlotMenu(ButtonMenuControlWrapper& menu);
    int32_t channel_ = -1;
    Outputs* area_ = nullptr;
    ComboFader* fader_ = nullptr;
    // Found once: the tick moves them all.
    LevelMeter3* meters_[kMeterCount] = {};
};
