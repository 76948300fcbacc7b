#pragma once
// The expert tab's library-creation page: the source and destination
// folders, the library and monolith names, and "CREATE", which packs the
// library on a thread of its own. The status line shows the step under way
// and, at the end, the outcome and the first thing that failed; "Cancel"
// stops a packing and leaves the destination as it was. "Save" and "Load"
// keep the four settings in a settings file; a file that is refused leaves
// the fields as they were and the status line says why.

#include "formats/patch/LibraryPackJob.h"
#include "tessaroui/panels/Module.h"

#include <string>

class BPath;

namespace OV::VUX {
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class BrowserCreateLib : public Module {
public:
    static constexpr const char* kTypeName = "BrowserCreateLib";
    static constexpr int32_t kFormId = 250;
    static constexpr int32_t kSourceEditId = 10;
    static constexpr int32_t kClearSourceId = 11;
    static constexpr int32_t kChooseSourceId = 13;
    static constexpr int32_t kDestinationEditId = 20;
    static constexpr int32_t kClearDestinationId = 21;
    static constexpr int32_t kChooseDestinationId = 23;
    static constexpr int32_t kMonolithNameId = 36;
    static constexpr int32_t kStatusId = 41;
    static constexpr int32_t kLibraryNameId = 50;
    static constexpr int32_t kCreateId = 1002;
    static constexpr int32_t kSaveSettingsId = 1003;
    static constexpr int32_t kLoadSettingsId = 1004;
    static constexpr int32_t kCancelId = 1008;

    ~BrowserCreateLib() override;
    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The settings into the four fields.
    void ShowSettings();
    // Starts a packing of the shown settings; false while one runs.
    bool Create();
    void Cancel();
    // The settings as shown into the file, or the file's into the fields;
    // false (the status line saying why) when that failed.
    bool SaveSettingsTo(const BPath& file);
    bool LoadSettingsFrom(const BPath& file);
    const packaging::LibraryCreationSettings& GetSettings() const { return settings_; }
    // What the status line says.
    std::string StatusText() const;

private:
    // The fields as they are now, a text still being typed too.
    void TakeFields();
    void ChooseFolder(std::string& folder, const char* title);
    // The file the user names in the text-file dialog of `kind`; empty when
    // cancelled.
    BPath ChooseSettingsFile(int32_t kind);
    void ShowProgress();

    packaging::LibraryCreationSettings settings_;
    packaging::LibraryPackJob job_;
    OV::VUX::TextEditControl* sourceEdit_ = nullptr;
    OV::VUX::TextEditControl* destinationEdit_ = nullptr;
    OV::VUX::TextEditControl* libraryNameEdit_ = nullptr;
    OV::VUX::TextEditControl* monolithNameEdit_ = nullptr;
    OV::VUX::TextEditControl* status_ = nullptr;
    OV::VUX::SwitchControl* create_ = nullptr;
    OV::VUX::SwitchControl* cancel_ = nullptr;
    std::string shownStatus_;
    // What the last save or load of the settings said; shown while no
    // packing runs, until the next one starts.
    std::string note_;
};
