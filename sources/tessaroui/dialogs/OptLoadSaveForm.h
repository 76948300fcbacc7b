#pragma once
// The Load / Import page of the "Options" dialog: the replace-multi question,
// background loading, converting other programs' samples to WAV, unwinding
// automation ids, and the content base path that host projects may store
// their paths relative to. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class BPath;

class OptLoadSaveForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptLoadSaveForm";
    static constexpr int32_t kFormId = 188;
    static constexpr int32_t kReplaceMultiDialogId = 50;
    static constexpr int32_t kReplaceMultiLabelId = 60;
    static constexpr const char* kReplaceMultiText = "Show \"Replace Multi\" dialog";
    static constexpr int32_t kBackgroundLoadingId = 33;
    static constexpr int32_t kConvertToWavId = 53;
    static constexpr int32_t kUnwindAutomationId = 51;
    static constexpr int32_t kBasePathId = 80;
    static constexpr int32_t kChooseBasePathId = 81;
    static constexpr int32_t kRelativePathsId = 86;
    static constexpr const char* kChooseTitle = "Choose folder which is the general base-path for Samples.";

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The stored base path, or the documents folder while none is stored.
    void UpdateContentBasePath();
    static BPath ContentBasePath();

private:
    void chooseContentBasePath();
};
