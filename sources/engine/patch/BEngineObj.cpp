/*
 * Stores the services pointer together with the engine taken from it, so that a null argument
 * clears both links at once.
 */
#include "engine/patch/BEngineObj.h"

#include "engine/patch/BModelServices.h"
#include "formats/files/BAppSettings.h"

void BEngineObj::SetEngine(BModelServices* services)
{
    services_ = services;
    engine_ = services != nullptr ? services->GetEngine() : nullptr;
}

int32_t BEngineObj::GetProcessingThreadCount() const
{
    return services_ != nullptr ? services_->GetProcessingThreadCount()
                                : BAppSettings::Get().GetProcessingThreadCount();
}
