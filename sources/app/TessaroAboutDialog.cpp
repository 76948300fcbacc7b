/*
 * Runs the about box modally over its owner and reshapes the toolkit's form for this program. Show
 * keeps the resource set alive around the dialog, so the form is built, run and destroyed while
 * its pictures and fonts are loaded. The overrides are hooks for the base class: one supplies the
 * custom line, the other swaps a label for scrolling credits.
 */
#include "app/TessaroAboutDialog.h"

#include "app/ScrollingText.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/ResourceManager.h"

#include <memory>

void TessaroAboutDialog::Show(OV::UIA::WindowBase* owner)
{
    if (owner == nullptr)
        return;
    auto resources = std::make_unique<OV::VUX::ResourceManager>();
    resources->load(kAboutSetId, kAboutSetId);
    {
        TessaroAboutDialog dialog;
        dialog.prepare(resources.get());
        OV::UIA::WindowProperties properties;
        properties.flags = OV::UIA::WindowProperties::kParentGiven;
        properties.parent = owner;
        // No caption and no frame: the form draws its own.
        properties.options = OV::UIA::WindowOption::kPopupStyle | OV::UIA::WindowOption::kNoCaption;
        dialog.runModal(properties);
    }
    // The form gave its pictures and fonts back with the dialog.
    resources->unload();
}

void TessaroAboutDialog::getCustomText(std::string& out) { out = "A stand-alone sampler"; }

void TessaroAboutDialog::adjustForm(OV::VUX::Form& form)
{
    if (OV::VUX::Control* hidden = form.findControl(kHiddenControlId))
        hidden->setVisible(false);
    if (auto* host = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(kHostKindLabelId)))
        host->setText(TranslateText(kHostKindText));
    // The credits label's place and font go to the scrolling credits.
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(kCreditsId));
    if (label == nullptr)
        return;
    auto* credits = new ScrollingText();
    credits->setId(kCreditsId);
    credits->setRect(label->getRect());
    credits->setLayer(label->getLayer());
    // The label's properties are read before deleteControl, after which the pointer must not be
    // used.
    const uint32_t fontId = label->getFontId();
    // Both controls carry kCreditsId, so the label goes first and a lookup by id finds just one.
    form.deleteControl(kCreditsId);
    form.addControl(credits);
    credits->setFontId(fontId);
    credits->loadTextResource(kCreditsTextId);
}
