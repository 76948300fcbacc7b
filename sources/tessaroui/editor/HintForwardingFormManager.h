#pragma once
// The form manager of a window the program opens beside its main window: the
// help texts of its controls show where the main window shows its own, in the
// info bar, and go from there again. UI thread.

#include "vux/core/src/containers/FormManager.h"

#include <string>

class HintForwardingFormManager : public OV::VUX::FormManager {
public:
    // The main form manager must outlive this one. Help tags start switched on.
    explicit HintForwardingFormManager(OV::VUX::FormManager* mainFormManager);

    void showHelpTag(const std::string& tag, OV::UIA::Point position, bool first) override;
    void clearHelpTag() override;

private:
    OV::VUX::FormManager* mainFormManager_;
};
