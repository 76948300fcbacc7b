#pragma once
// The pages of the "Options" dialog and the holder that makes them. A page
// writes every change to the application settings at once; what the front
// end must do after the dialog it reports in its result flags, which the
// dialog returns when it is closed with the page shown. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class BEngineOperations;

// Ends the dialog with the result; the argument is the dialog.
using OptCloseCallback = void (*)(int32_t result, void* argument);

class OptSubForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    // The result flags a page sets for the front end.
    static constexpr int32_t kRefreshBrowserViews = 2;
    static constexpr int32_t kRefreshInstruments = 4;
    static constexpr int32_t kApplySampleRate = 8;
    static constexpr int32_t kShowDatabaseTab = 16;

    // After every page switch.
    virtual void onActivate() {}
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }

    BEngineOperations* GetContext() const { return context_; }
    void SetContext(BEngineOperations* context) { context_ = context; }
    void SetCloseCallback(OptCloseCallback callback, void* argument)
    {
        closeCallback_ = callback;
        closeArgument_ = argument;
    }
    // The dialog ends with the result; nothing without a callback.
    void Close(int32_t result) const
    {
        if (closeCallback_ != nullptr) closeCallback_(result, closeArgument_);
    }
    int32_t GetResultFlags() const { return resultFlags_; }

protected:
    void AddResultFlags(int32_t flags) { resultFlags_ |= flags; }

private:
    BEngineOperations* context_ = nullptr;
    OptCloseCallback closeCallback_ = nullptr;
    void* closeArgument_ = nullptr;
    int32_t resultFlags_ = 0;
};

// The page holder: makes the page by its form type name and hands it the context.
class OptSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "OptSubFormControl";

    OV::VUX::Form* createForm() override;
    void SetContext(BEngineOperations* context) { context_ = context; }
    // The page made last; null before the first.
    OptSubForm* GetPage() const { return dynamic_cast<OptSubForm*>(getSubForm()); }

private:
    BEngineOperations* context_ = nullptr;
};
