#pragma once
// The pages of the instrument options dialog: the instrument's key switch,
// transpose, key and velocity range, its wallpaper and its resource
// container; its direct-from-disk preload and
// background loading; its voice stealing and time-stretch voices; how it takes the pedal, volume and all-notes-off
// controllers. Every change is written to the instrument at once.

#include "formats/files/BPath.h"
#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include <cstdint>
#include <string>

namespace OV::VUX {
class ManagerContainer;
class ValueEditControl;
} // namespace OV::VUX

class InstPropertyPageInst : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageInst";
    static constexpr int32_t kKeySwitchId = 61;
    static constexpr int32_t kTransposeId = 62;
    static constexpr int32_t kLowKeyId = 63;
    static constexpr int32_t kHighKeyId = 64;
    static constexpr int32_t kLowVelocityId = 65;
    static constexpr int32_t kHighVelocityId = 66;
    static constexpr int32_t kWallpaperTextId = 3;
    static constexpr int32_t kChooseWallpaperId = 44;
    static constexpr int32_t kClearWallpaperId = 12;
    static constexpr int32_t kContainerTextId = 4;
    static constexpr int32_t kChooseContainerId = 45;
    static constexpr int32_t kClearContainerId = 11;
    static constexpr int32_t kCreateContainerId = 46;

    static constexpr const char* kNoResourceFolderQuestion =
        "No resource folder structure found.\nWould you like to create one?";
    static constexpr const char* kOverwriteQuestion = "You are going to overwrite an existing\nResource Container "
                                                      "with the new created\nempty structure !\n\nContinue ?";
    // The folders of a new resource structure, below the container's folder.
    static constexpr const char* kResourceStructure[] = {"Resources/ir_samples", "Resources/pictures",
                                                         "Resources/scripts",    "Resources/data",
                                                         "Resources/performance_view", "Data"};

    void initialize() override;
    void UpdateFromInstrument() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void ShowWallpaper();
    void ShowResourceContainer();
    // The chosen name with the container's extension, added unless it has it.
    static BPath ContainerFileOf(const BPath& chosen);

private:
    OV::VUX::ValueEditControl* Edit(int32_t id) const;
    void ShowName(int32_t textId, const BPath& path, const std::string& note);
    OV::VUX::ManagerContainer* DialogOwner();
    void ChooseWallpaper();
    void ChooseResourceContainer();
    void CreateResourceContainer();
    // Packs the "Resources" folder beside the container, tells what was
    // packed and makes the container the instrument's.
    void PackAndUse(const BPath& container);
};

class InstPropertyPageDFD : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageDFD";
    static constexpr int32_t kSliderId = 30;
    static constexpr int32_t kSizeLabelId = 14;
    static constexpr int32_t kOverrideLabelId = 16;
    static constexpr int32_t kBackgroundLoadingId = 25;
    static constexpr int32_t kSizeStep = 6144;
    static constexpr int32_t kSteps = 40;

    void initialize() override;
    void UpdateFromInstrument() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // 6144 .. 245760 bytes in 40 steps.
    static int32_t SizeOfPosition(float position);
    static float PositionOfSize(int32_t size);
    // The size shown: the options' one size for all instruments while it is set.
    void ShowDFD();

private:
    // The samples read again with the new preload, once a drag has ended.
    void ReapplyPreload();
};

class InstPropertyPageVoiceHandling : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageVoiceHandling";
    static constexpr int32_t kStealingMenuId = 24;
    static constexpr int32_t kFadeTimeId = 60;
    static constexpr int32_t kStandardStretchVoicesId = 61;
    static constexpr int32_t kHqStretchVoicesId = 62;

    void initialize() override;
    void UpdateFromInstrument() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
};

class InstPropertyPageController : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageController";
    static constexpr int32_t kSustainMenuId = 24;
    static constexpr int32_t kAllNotesOffId = 25;
    static constexpr int32_t kVolumePanId = 21;
    static constexpr int32_t kVolumeRangeMenuId = 27;

    void initialize() override;
    void UpdateFromInstrument() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    int32_t ReadParameter(int32_t id, bool isFlag) const;
    void WriteParameter(int32_t id, int32_t value, bool isFlag);
};
