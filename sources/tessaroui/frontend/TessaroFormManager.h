#pragma once
// The application's form manager: the main form of the main window, the
// busy state that keeps input off while the engine works, the close query,
// and the value overlay that knobs and faders show next to the pointer
// while they are dragged, in the manager's overlay layer. UI thread only.

#include "engine/core/BFormManager.h"
#include "formats/files/BPath.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace OV::UIA {
class HMenuBar;
}

namespace OV::VUX {
class Form;
class ResourceManager;
} // namespace OV::VUX

class Module;

class TessaroFormManager : public OV::VUX::FormManager, public BFormManager {
public:
    static constexpr int32_t kValueOverlayId = 1999999999;
    static constexpr int32_t kMainFormId = 104;
    static constexpr int32_t kNotifyEvent = 10003;
    // The menu bar's commands (event 1200).
    static constexpr int32_t kExitCommand = 30002;
    static constexpr int32_t kAboutCommand = 30003;
    static constexpr int32_t kOpenCommand = 30004;
    static constexpr int32_t kAudioSettingsCommand = 30005;

    // What the menu bar's commands need of the application, which installs them.
    struct ApplicationHooks {
        // "Audio and MIDI Settings", modal over the main window.
        std::function<void()> showAudioSetup;
        // The about box over the main window.
        std::function<void()> showAbout;
    };

    // Hints show after one tick and stay on a click; text is not dragged out of edits.
    TessaroFormManager();
    ~TessaroFormManager() override;

    // The main form loaded into `form` from the resources and placed as the
    // manager's active form, which owns it; null (the form deleted) when the
    // resources lack it. Later calls answer the form placed first.
    OV::VUX::Form* GetMainForm(OV::VUX::ResourceManager* resources, OV::VUX::Form* form);
    OV::VUX::Form* mainForm() const { return mainForm_; }

    // True: nothing is left unsaved that the user could lose.
    bool MayClose();
    // A notification with its value; false: nothing listened.
    bool Notify(uint64_t value);

    // Fills an empty menu bar: "File" and "Help". The number of its menus.
    int32_t BuildMenuBar(OV::UIA::HMenuBar& menuBar);
    void SetApplicationHooks(ApplicationHooks hooks) { hooks_ = std::move(hooks); }

    // The menu bar's commands and their update before a menu opens.
    bool handleEvent(int32_t code, void* record) override;

    // Nothing while a popup menu is open or for a null text.
    void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text);
    void HideValueOverlay();

    const OV::VUX::LabelControl& valueOverlay() const { return valueOverlay_; }
    bool isValueOverlayShown() const { return overlayShown_; }

    // --- Documents: files handed to the program, the previous and next
    // instrument of a folder, the quit question (TessaroFormManagerDocuments.cpp).
    // The commands run on the document module (the header bar once the
    // frame has one); without it nothing is opened.
    void SetDocumentModule(Module* module) { documentModule_ = module; }
    Module* GetDocumentModule() const { return documentModule_; }
    // The rack page (16 slots) that loads without a slot fill; the rack sets it.
    int32_t GetRackPage() const { return rackPage_; }
    void SetRackPage(int32_t page) { rackPage_ = page < 0 || page > 3 ? 0 : page; }
    // A multi replaces the rack without asking; an instrument, a bank or a
    // snapshot goes to the multi's first free slot. False when nothing was
    // opened (engine busy, file missing, another kind, no free slot).
    bool OpenDocument(const BPath& path);
    // 0 loaded, -1 not (the failure told).
    int32_t LoadFileIntoSlot(const BPath& path, int32_t address, bool replaceWithoutAsking);
    // Stored by the instrument header's arrows, taken by LoadAdjacentInstrument.
    void SetAdjacentInstrumentRequest(int32_t address, bool next);
    void LoadAdjacentInstrument();
    bool ConfirmQuit() override;

protected:
    void RefreshForms() override;

private:
    OV::VUX::LabelControl valueOverlay_;
    OV::VUX::Form* mainForm_ = nullptr;
    ApplicationHooks hooks_;
    bool overlayShown_ = false;
    // Documents.
    Module* documentModule_ = nullptr;
    int32_t rackPage_ = 0;
    int32_t adjacentAddress_ = -1;
    bool adjacentNext_ = false;
};
