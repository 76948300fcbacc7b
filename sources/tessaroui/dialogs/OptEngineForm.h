#pragma once
// The Engine page of the "Options" dialog: new instruments' default volume
// and the processing threads (both in force at the next start, so a change
// asks for a restart), voice killing on CPU overload, what MIDI goes out,
// the offline interpolation quality, and where edited samples are stored
// on session save. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class BPath;

class OptEngineForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptEngineForm";
    static constexpr int32_t kFormId = 185;
    static constexpr int32_t kMinus6dBId = 37;
    static constexpr int32_t kZerodBId = 38;
    static constexpr int32_t kOverloadMenuId = 40;
    static constexpr int32_t kCoresMenuId = 44;
    static constexpr int32_t kCoresLabelId = 31;
    static constexpr int32_t kMidiOutMenuId = 41;
    static constexpr int32_t kOfflineQualityMenuId = 35;
    static constexpr int32_t kSaveEditedSamplesId = 45;
    static constexpr int32_t kEditedSamplesPathId = 47;
    static constexpr int32_t kChooseEditedSamplesId = 48;
    // "defaultVolume" of the two buttons.
    static constexpr int32_t kMinus6dB = 600;
    static constexpr int32_t kMaxCores = 16;
    static constexpr const char* kChooseTitle = "Choose folder for saving edited samples";

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // "off  " and 2 to min(processors, 16) cores, the stored count selected;
    // with one processor or none the row goes.
    void FillCoresMenu(int32_t processors);
    void UpdateDefaultVolumeButtons();
    void UpdateEditedSamplesPath();
    // The stored folder while it exists, else the default one.
    static BPath EditedSamplesFolder();

private:
    void chooseDefaultVolume(int32_t volume);
    void chooseEditedSamplesFolder();
    void storeMidiOutMode();
};
