#pragma once
// The about box: a form of the application's with the program's version, the
// user's name (the registered one, else the account's), the processor and a
// text of the application's, and a switch (or Esc) that closes it. The application names the form and its controls. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>

namespace OV::VUX {

class AboutDialog2 : public Dialog, public ControlListener {
public:
    // "x64", and the processor features of `features` (bits 1 SSE, 3 SSE2,
    // 4 SSE3) in brackets when it has any.
    static std::string processorText(uint32_t features);

    explicit AboutDialog2(ManagerContainer* parent);
    ~AboutDialog2() override;

    // Places and fills the about form; a control missing, or of another kind,
    // is left out.
    void prepare(ResourceManager* resourceManager);

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    virtual int32_t getAboutFormId() = 0;
    virtual int32_t getVersionLabelId() = 0;
    virtual int32_t getUserNameLabelId() = 0;
    virtual int32_t getProcessorLabelId() = 0;
    virtual int32_t getCloseSwitchId() = 0;
    virtual int32_t getCustomLabelId() = 0;
    virtual void getCustomText(std::string& out) = 0;
    virtual void adjustForm(Form&) {}

    Form& aboutForm() { return form_; }

private:
    // Ctrl+Shift+I shows the custom label's other text; Esc closes the box.
    class AboutForm : public Form {
    public:
        explicit AboutForm(AboutDialog2& dialog) : dialog_(dialog) {}
        bool onEvent(int32_t event, void* record, intptr_t extra) override;

    private:
        AboutDialog2& dialog_;
    };

    AboutForm form_{*this};
    int32_t customLabelId_ = -1;
};

} // namespace OV::VUX
