#pragma once
// The form manager of a window the program opens beside its main window: the
// hints of its controls show where the main window shows its own, in the info
// bar, and go from there again. UI thread.

#include "vux/core/src/containers/FormManager.h"

#include <string>

class HintForwardingFormManager : public OV::VUX::FormManager {
public:
    // The main form manager must outlive this one. Hints start switched on.
    explicit HintForwardingFormManager(OV::VUX::FormManager* mainFormManager);

    using OV::VUX::FormManager::showHint;
    void showHint(OV::UIA::Point position, const std::string& text, bool first) override;
    void hideHint() override;
    std::string translateHint(const std::string& text) override;

private:
    OV::VUX::FormManager* mainFormManager_;
};
