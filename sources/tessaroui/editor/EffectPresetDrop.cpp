// A preset file dropped onto an effect panel, from another program or from
// the database tab's presets: taken when it lies in the preset folders of
// the panel's kind, refused otherwise.

#include "tessaroui/editor/EffectBaseModule.h"

#include "engine/face/BEngineOperations.h"
#include "formats/patch/PresetFile.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/PresetDropData.h"
#include "uia/DragDropSupport.h"

bool EffectBaseModule::AcceptsPresetKey(int32_t key) const
{
    return key == EffectModuleTypeCode(effectType_);
}

BPath EffectBaseModule::DroppablePreset(const OV::UIA::Event& drag) const
{
    const BPath file = PresetDropData::DraggedFile(drag);
    if (file.IsEmpty() || file.GetExtensionUpper() != "QZP") return {};
    return AcceptsPresetKey(GetModuleTypeOfPresetPath(file)) ? file : BPath();
}

bool EffectBaseModule::onPresetDrag(int32_t event, OV::UIA::Event& drag)
{
    BEngineOperations* engine = GetEngine();
    const BPath preset = engine != nullptr ? DroppablePreset(drag) : BPath();
    if (preset.IsEmpty()) return false;
    if (event == OV::UIA::DragEvent::kOver) {
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
        return true;
    }
    if (ApplyPreset(*engine, preset, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind(),
                    GetPresetType()) != 0)
        return false;
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
    return true;
}
