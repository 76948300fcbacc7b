#include "tessaroui/frontend/RackContainerForm.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "tessaroui/frontend/TessaroFormManager.h"

namespace {
// Until the slot lists place their headers, the rack's content is its
// placeholder under the header strip.
constexpr int32_t kRackPlaceholderHeight = 120;
constexpr int32_t kRackHeaderStripHeight = 36;
} // namespace

void RackContainerForm::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    // The slot's width plus the list's frame; the form is never laid out narrower.
    setMinimumSize(true, {TessaroFormManager::kSlotWidth + 16, kRackPlaceholderHeight});
}

OV::UIA::Size RackContainerForm::GetPreferredSize(bool singleSlot)
{
    const TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return getSize();
    const BEngine* engine = GetEngine();
    const int32_t slot = engine != nullptr ? engine->GetRack()->singleViewSlot : 0;
    const int32_t instrument = singleSlot ? manager->GetSlotWidth(slot) : manager->GetPageWidth();
    const bool rackView = manager->GetViewMode() == 1;
    OV::UIA::Size size;
    size.width = instrument + (rackView ? getMinimumSize().width - TessaroFormManager::kSlotWidth : 0);
    size.height = rackView && manager->quickloadVisible != 0 ? 270 : 0;
    size.height += kRackHeaderStripHeight + kRackPlaceholderHeight + (rackView ? 12 : 0);
    return size;
}

void RackContainerForm::SetMinimisedView(bool)
{
    invalidateAll();
}

void RackContainerForm::OnViewModeChanged()
{
    invalidateAll();
}

void RackContainerForm::UpdateLayout()
{
    invalidateAll();
}
