#include "tessaroui/editor/HintForwardingFormManager.h"

HintForwardingFormManager::HintForwardingFormManager(OV::VUX::FormManager* mainFormManager)
    : mainFormManager_(mainFormManager)
{
    // The hint machinery finds the control under the pointer; its tag is the help tag.
    setHintsEnabled(true);
    setHelpTagsEnabled(true);
}

void HintForwardingFormManager::showHelpTag(const std::string& tag, OV::UIA::Point position, bool first)
{
    if (mainFormManager_ != nullptr) mainFormManager_->showHelpTag(tag, position, first);
}

void HintForwardingFormManager::clearHelpTag()
{
    if (mainFormManager_ != nullptr) mainFormManager_->clearHelpTag();
}
