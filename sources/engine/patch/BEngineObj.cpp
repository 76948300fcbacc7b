#include "engine/patch/BEngineObj.h"

#include "engine/core/BEngine.h"
#include "formats/files/BAppSettings.h"

int32_t BEngineObj::GetProcessingThreadCount() const
{
    return engine_ != nullptr ? engine_->GetProcessingThreadCount() : BAppSettings::Get().GetProcessingThreadCount();
}
