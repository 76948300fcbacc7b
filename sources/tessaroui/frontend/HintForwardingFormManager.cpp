/*
 * Passes hint calls on to another form manager, which it holds but does not own; without one,
 * showing does nothing, hiding still runs the base class and translation returns the text
 * unchanged.
 */
#include "tessaroui/frontend/HintForwardingFormManager.h"

HintForwardingFormManager::HintForwardingFormManager(OV::VUX::FormManager* mainFormManager)
    : mainFormManager_(mainFormManager)
{
    setHintsEnabled(true);
}

void HintForwardingFormManager::showHint(OV::UIA::Point position, const std::string& text, bool first)
{
    if (mainFormManager_ != nullptr) mainFormManager_->showHint(position, text, first);
}

void HintForwardingFormManager::hideHint()
{
    FormManager::hideHint();
    if (mainFormManager_ != nullptr) mainFormManager_->hideHint();
}

std::string HintForwardingFormManager::translateHint(const std::string& text)
{
    return mainFormManager_ != nullptr ? mainFormManager_->translateHint(text) : text;
}
