#pragma once
// The "Instrument Options" dialog: a column of tabs and one page of one
// loaded instrument's settings at a time, made by its form type inside the
// page host. Each page writes a change to the instrument at once; there is
// no Apply or Cancel. The last page shown is opened again next time. UI
// thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>

class BEngine;
class BProgram;

namespace OV::VUX {
class ResourceManager;
class SwitchControl;
} // namespace OV::VUX

// The base of the pages: the instrument they edit, handed to them by the
// page host before their form is read in.
class InstPropertyPage : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    // Fills the controls from the instrument.
    virtual void UpdateFromInstrument() {}
    virtual void SetInstrument(BEngine* engine, int32_t programIndex);
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }

protected:
    // Null while no instrument is set or its slot is empty.
    BProgram* GetProgram() const;

    BEngine* engine_ = nullptr;
    int32_t programIndex_ = -1;
};

// The page host: hands the instrument to each page it creates.
class InstPropertyPageSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstPropertyPageSubFormCtrl";

    OV::VUX::Form* createForm() override;
    // Also to the page it holds.
    void SetInstrument(BEngine* engine, int32_t programIndex);
    InstPropertyPage* GetPage() const { return dynamic_cast<InstPropertyPage*>(getSubForm()); }
    // Replaces the page when the form type or id differ from the held one.
    void ShowForm(const char* formType, int32_t formId);

private:
    BEngine* engine_ = nullptr;
    int32_t programIndex_ = -1;
};

class InstPropertiesDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 65;
    static constexpr int32_t kPageHostId = 1;
    static constexpr int32_t kPageCount = 6;
    struct Page {
        int32_t tabId;
        // Null for a page this program does not have: its tab is hidden.
        const char* formType;
        int32_t formId;
    };
    // An instrument of a library shows the library's infos page instead.
    static constexpr int32_t kInfosPage = 3;
    // By page number: instrument, DFD, controller, infos, snapshots, voice handling.
    static constexpr Page kPages[kPageCount] = {{3, "InstPropertyPageInst", 66},
                                                {6, "InstPropertyPageDFD", 78},
                                                {4, "InstPropertyPageController", 94},
                                                {8, "InstPropertyPageInfo", 103},
                                                {9, "InstPropertyPageSnapshot", 90},
                                                {5, "InstPropertyPageVoiceHandling", 20}};

    InstPropertiesDialogForm(BEngine* engine, int32_t programIndex) : engine_(engine), programIndex_(programIndex) {}

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The remembered page becomes n; a page the program does not have shows
    // page 0. Nothing when n is shown already.
    void ShowPage(int32_t n);
    int32_t GetCurrentPage() const { return currentPage_; }
    InstPropertyPage* GetPage() const;

private:
    BEngine* engine_;
    int32_t programIndex_;
    int32_t currentPage_ = -1;
};

class InstPropertiesDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Instrument Options";
    static constexpr int32_t kCloseId = 30;

    InstPropertiesDialog(OV::VUX::ResourceManager* resources, BEngine* engine, int32_t programIndex);
    ~InstPropertiesDialog() override;

    bool IsReady() const { return formLoaded_; }
    InstPropertiesDialogForm& form() { return form_; }
    // Close ends the dialog.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    InstPropertiesDialogForm form_;
    bool formLoaded_ = false;
};

// Runs the dialog modally for the instrument; nothing for a missing one.
void ShowInstrumentOptionsDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t programIndex);

// The page host's control type and the page form types.
void RegisterInstPropertyTypes();
