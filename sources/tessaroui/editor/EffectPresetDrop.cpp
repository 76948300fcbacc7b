// A preset file dropped onto an effect panel: taken when it lies in the
// preset folders of the panel's kind, refused otherwise.

#include "tessaroui/editor/EffectBaseModule.h"

#include "engine/face/BEngineOperations.h"
#include "formats/patch/PresetFile.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/DragDropSupport.h"

#include <filesystem>
#include <optional>
#include <vector>

bool EffectBaseModule::AcceptsPresetKey(int32_t key) const
{
    return key == EffectModuleTypeCode(effectType_);
}

BPath EffectBaseModule::DroppablePreset(const OV::UIA::Event& drag) const
{
    const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(drag);
    if (!files || files->size() != 1) return {};
    const BPath file = BPath::FromFileSystemPath(std::filesystem::path(files->front().text()));
    if (file.GetExtensionUpper() != "QZP") return {};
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
