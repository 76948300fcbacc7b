#pragma once
// "Collect samples / Batch compress": the source and destination folders of
// a batch collect, the folder strategy (mirror the source's folders, or
// collect and make new ones) and the destination's sample format
// (compressed or not). It edits the caller's choices in place; Start ends
// with 0, Cancel and the close box with 1. UI thread.

#include "formats/files/BPath.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>

namespace OV::VUX {
class ResourceManager;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

struct BatchCollectChoices {
    BPath source;
    BPath destination;
    bool compress = true;
    bool mirror = true;
};

class BatchCollectDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 178;
    static constexpr int32_t kDescriptionId = 44;
    static constexpr int32_t kSourceId = 3;
    static constexpr int32_t kChooseSourceId = 43;
    static constexpr int32_t kDestinationId = 4;
    static constexpr int32_t kChooseDestinationId = 48;
    static constexpr int32_t kMirrorId = 38;
    static constexpr int32_t kCollectId = 40;
    static constexpr int32_t kCompressedId = 31;
    static constexpr int32_t kUncompressedId = 28;
    static constexpr int32_t kStartId = 30;
    static constexpr int32_t kCancelId = 34;
    static constexpr const char* kNotSet = "< not set >";
    static constexpr const char* kSubpathMessage = "The destination path may not be a subpath of the source path!";

    // The folder the user picks (empty: cancelled), by the field's title.
    using FolderChooser = std::function<BPath(const std::string& title)>;

    BatchCollectDialogForm(BatchCollectChoices& choices, FolderChooser chooser)
        : choices_(choices), chooser_(std::move(chooser))
    {
    }
    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void ShowSettings();
    // By path element; the same folder counts.
    static bool IsInside(const BPath& path, const BPath& folder);

private:
    BatchCollectChoices& choices_;
    FolderChooser chooser_;
};

class BatchCollectDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Collect samples / Batch compress";
    static constexpr int32_t kStart = 0;
    static constexpr int32_t kCancel = 1;

    BatchCollectDialog(OV::VUX::ResourceManager* resources, BatchCollectChoices& choices,
                       BatchCollectDialogForm::FolderChooser chooser);
    ~BatchCollectDialog() override;

    bool IsReady() const { return formLoaded_; }
    int32_t GetResult() const { return result_; }
    BatchCollectDialogForm& form() { return form_; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    BatchCollectDialogForm form_;
    int32_t result_ = kCancel;
    bool formLoaded_ = false;
};
