#pragma once
// The "Options" dialog: a column of ten page buttons and one page at a time
// in the page holder beside them; the close button and Escape end it. There
// is no OK or Cancel: the pages change the settings at once, so however the
// dialog ends it returns the result flags of every page shown while it ran.
// The page shown last is opened again next time ("idxCurOptionPane").
// UI thread only.

#include "tessaroui/dialogs/OptSubForm.h"
#include "vux/core/src/frames/Dialog.h"

#include <array>
#include <cstdint>

class BEngineOperations;
class OptDialog;

namespace OV::UIA {
struct WindowProperties;
}
namespace OV::VUX {
class ResourceManager;
class SwitchControl;
} // namespace OV::VUX

class OptDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 183;
    static constexpr int32_t kPageHolderId = 1;
    static constexpr int32_t kPageCount = 10;
    // An index outside the table shows this page.
    static constexpr int32_t kFallbackPage = 1;
    struct Page {
        const char* formType;
        int32_t formId;
        int32_t buttonId;
    };
    // By page index: interface, engine, handling, load / import, search DB,
    // DFD, usage data, audio, MIDI, libraries.
    static constexpr std::array<Page, kPageCount> kPages{{{"OptAppearanceForm", 184, 3},
                                                         {"OptEngineForm", 185, 6},
                                                         {"OptHandlingForm", 186, 4},
                                                         {"OptLoadSaveForm", 188, 5},
                                                         {"OptSearchDBForm", 57, 7},
                                                         {"OptDFDForm", 118, 8},
                                                         {"OptUsageDataForm", 120, 11},
                                                         {"OptAudioForm", 50, 9},
                                                         {"OptMIDIForm", 5, 10},
                                                         {"OptLibrariesForm", 147, 12}}};

    OptDialogForm(OptDialog& dialog, BEngineOperations* context) : dialog_(dialog), context_(context) {}

    void initialize() override;
    // A page button shows its page, the shown one's too (it stays lit).
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // Escape, when nothing on the form took it, closes the dialog.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Remembers the index; outside the table the fallback page shows with no
    // button lit. The shown page is not made anew.
    void ShowPage(int32_t index);

    OptSubForm* GetPage() const;
    OV::VUX::SwitchControl* GetPageButton(int32_t index) const;

private:
    OptDialog& dialog_;
    BEngineOperations* context_;
    OptSubFormControl* holder_ = nullptr;
    std::array<OV::VUX::SwitchControl*, kPageCount> buttons_{};
};

class OptDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Options";
    static constexpr int32_t kCloseId = 30;
    // The host's forms on the Audio and MIDI pages take their pictures and fonts from these.
    static constexpr uint32_t kPageSet = 5000;

    // The resources hold the program's sets; the pages' set is added to them.
    OptDialog(OV::VUX::ResourceManager* resources, BEngineOperations* context);
    ~OptDialog() override;

    bool IsReady() const { return formLoaded_; }
    OptDialogForm& form() { return form_; }
    // Counted among the modal dialogs while it runs; the result flags.
    int32_t RunModal(const OV::UIA::WindowProperties& properties);
    // What the pages shown so far and the shown one ask for.
    int32_t GetResultFlags() const;
    void SetResultFlags(int32_t flags) { resultFlags_ = flags; }
    // Before a page goes: its flags stay in the result.
    void KeepPageFlags(const OptSubForm& page) { resultFlags_ |= page.GetResultFlags(); }
    // The close button ends the dialog.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    OptDialogForm form_;
    int32_t resultFlags_ = 0;
    bool formLoaded_ = false;
};

// The pages' close callback: the result joins the dialog's flags and the dialog ends.
void CloseOptionsDialog(int32_t result, void* dialog);

// After a change that takes effect only at the next start.
void ShowRestartNotice();

// The page holder, the page types and the host's embedded Audio and MIDI controls.
void RegisterOptionsDialogTypes();
