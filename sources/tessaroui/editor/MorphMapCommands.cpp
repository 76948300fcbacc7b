/*
 * Runs the morph dialogs and carries their results to the engine's morph layers. Each command
 * first checks through EditedProgram that there is an instrument to work on. Creating a layer and
 * adding the velocity morph are single calls after a dialog or question, whereas the map editor
 * loops: it works on copies of layers and maps, leaves its dialog to reanalyse a layer and opens
 * it again with the same copies. The index of the zone with the longest sample is handed to the
 * layer dialogs together with the zone count.
 */
#include "tessaroui/editor/MorphMapCommands.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BMorphLayers.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/MorphGroupDialog.h"
#include "tessaroui/dialogs/MorphMapDialog.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/BMessage.h"
#include "uia/WindowProperties.h"

#include <algorithm>
#include <vector>

namespace morph_map_commands {

void TellError(const std::string& text)
{
    BMessage::ShowMessageBox("", text, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

// The zones that `belongs` takes and that have a sample, and the one with the
// longest sample (the first of equal lengths); -1 for none.
template <typename Belongs>
int32_t ZonesWithSamples(const BProgram& program, Belongs belongs, int32_t& count)
{
    count = 0;
    int32_t shown = -1;
    // Starts below zero so that even a sample of 0 frames can be chosen.
    int64_t longest = -1;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        if (zone == nullptr || !belongs(*zone) || zone->GetSample() == nullptr) continue;
        ++count;
        // Strictly greater, so the first of equals stays: lengths of 500, 900 and 900 frames give
        // a count of 3 and the second zone.
        if (zone->GetSample()->info.frameCount > longest) {
            longest = zone->GetSample()->info.frameCount;
            shown = z;
        }
    }
    return shown;
}

// Whether the working layers say what the instrument's do: the settings the
// dialogs edit, in order.
bool SameLayers(const std::vector<BDyxMorphGroup>& working, const std::vector<BDyxMorphGroup>& held)
{
    // Lists of different length are unequal, and so are the same layers in another order. Only
    // these settings are compared; a difference in other data of a layer goes unnoticed here.
    return std::equal(working.begin(), working.end(), held.begin(), held.end(),
                      [](const BDyxMorphGroup& a, const BDyxMorphGroup& b) {
                          return a.id == b.id && a.name == b.name && a.tonal == b.tonal &&
                                 a.rootKeyShift == b.rootKeyShift && a.smoothing == b.smoothing &&
                                 a.left == b.left && a.right == b.right;
                      });
}

// The edited instrument, or null without an engine or an instrument.
BProgram* EditedProgram(Module& from)
{
    BEngineOperations* e = from.GetEngine();
    const int32_t index = from.GetProgramIndex();
    // The index is tested before it is used to ask for the slot.
    if (e == nullptr || index < 0 || !e->IsProgramSlotUsed(index)) return nullptr;
    return e->GetProgram(index);
}

// The layer dialog for the working layer; true when it ended with OK, the
// chosen settings then in the layer.
bool Reanalysis(Module& from, const BProgram& program, BDyxMorphGroup& layer)
{
    // Counts the zones that belong to the layer by its id; whether they are selected in the editor
    // plays no part. A layer without any such zone is refused before a dialog opens.
    int32_t zones = 0;
    const int32_t shown = ZonesWithSamples(
        program, [&](const BZone& zone) { return zone.morphGroupIdx == layer.id; }, zones);
    if (zones == 0) {
        TellError("no zones selected");
        return false;
    }
    MorphGroupSettings settings{zones, layer.tonal, layer.smoothing, layer.name,
                                layer.left, layer.right, layer.rootKeyShift};
    MorphGroupDialog dialog(from.getResourceManager(), settings, from.GetProgramIndex(), shown, from.GetEngine());
    if (!dialog.IsReady()) return false;
    OV::UIA::WindowProperties properties;
    properties.setTitle(MorphGroupDialog::kReanalyzeTitle);
    RunDialogModalCounted(dialog, properties);
    if (dialog.GetResult() != MorphGroupDialog::kOk) return false;
    // Reached only after OK, so a cancelled dialog leaves `layer` untouched. Its id must stay the
    // same, since OpenMorphMapEditor uses it to find the layer again after the analysis.
    const MorphGroupSettings& chosen = dialog.GetSettings();
    layer.smoothing = chosen.smoothing;
    layer.tonal = chosen.tonal;
    layer.rootKeyShift = int16_t(chosen.rootKeyShift);
    layer.left = chosen.rangeStart;
    layer.right = chosen.rangeEnd;
    return true;
}

} // namespace morph_map_commands

// Offers the layer dialog for the selected zones and has the engine build the layer from the
// settings chosen. Without a selected zone that has a sample, it ends with a message instead.
void CreateMorphLayer(Module& from)
{
    using namespace morph_map_commands;
    const BProgram* p = EditedProgram(from);
    if (p == nullptr) return;
    MorphGroupSettings settings;
    // The count is written straight into the settings, which the dialog is then built from.
    const int32_t shown =
        ZonesWithSamples(*p, [](const BZone& zone) { return zone.selected != 0; }, settings.zoneCount);
    if (settings.zoneCount == 0) return TellError("no zones selected");
    BEngineOperations* e = from.GetEngine();
    MorphGroupDialog dialog(from.getResourceManager(), settings, from.GetProgramIndex(), shown, e);
    if (!dialog.IsReady()) return;
    dialog.form().FocusName();
    OV::UIA::WindowProperties properties;
    properties.setTitle(MorphGroupDialog::kCreateTitle);
    RunDialogModalCounted(dialog, properties);
    if (dialog.GetResult() != MorphGroupDialog::kOk) return;
    const MorphGroupSettings& chosen = dialog.GetSettings();
    std::string error;
    const int32_t result =
        e->MorphLayers().CreateMorphLayer(from.GetProgramIndex(), chosen.tonal, int16_t(chosen.rootKeyShift),
                                          chosen.smoothing, chosen.rangeStart, chosen.rangeEnd, chosen.name, error);
    // A negative result is shown as an error, a positive one as a warning, and 0 passes without a
    // message.
    if (result != 0)
        BMessage::ShowMessageBox("", error, result < 0 ? OV::GP::kIconError : OV::GP::kIconWarning,
                                 OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

// Each round of the loop shows the map dialog once. Asking to edit a layer runs Reanalysis and
// starts another round; any other result leaves the loop, and only OK writes the working copies
// back at the end.
void OpenMorphMapEditor(Module& from)
{
    using namespace morph_map_commands;
    const BProgram* p = EditedProgram(from);
    if (p == nullptr) return;
    BEngineOperations* e = from.GetEngine();
    const int32_t index = from.GetProgramIndex();
    std::vector<BDyxMorphGroup> layers;
    std::vector<BDyxMorphMap> maps;
    e->MorphLayers().GetMorphLayers(index, layers);
    e->MorphLayers().GetMorphMaps(index, maps);
    // Holds a map's id, not its position, and carries the current map from one round into the next
    // dialog; -1 stands for none.
    int32_t preselect = -1;
    int32_t result = 0;
    for (;;) {
        int32_t layerId = -1;
        {
            // The inner braces destroy this dialog before Reanalysis opens its own, so what is
            // needed later is copied out to `result`, `preselect` and `layerId`.
            MorphMapDialog dialog(from.getResourceManager(), layers, maps, preselect);
            if (!dialog.IsReady()) return;
            OV::UIA::WindowProperties properties;
            properties.setTitle(MorphMapDialog::kTitle);
            RunDialogModalCounted(dialog, properties);
            result = dialog.GetResult();
            const int32_t current = dialog.GetCurrentMap();
            preselect = current >= 0 && current < int32_t(maps.size()) ? maps[size_t(current)].id : -1;
            layerId = dialog.GetLayerId();
        }
        if (result != MorphMapDialog::kEditLayer) break;
        const auto layer =
            std::find_if(layers.begin(), layers.end(), [layerId](const BDyxMorphGroup& l) { return l.id == layerId; });
        // A layer that is not found, or whose dialog was not confirmed, just brings the map dialog
        // back with the copies as they were.
        if (layer == layers.end() || !Reanalysis(from, *p, *layer)) continue;
        // Goes to the engine at once, so that the layers read back below contain the new analysis.
        e->MorphLayers().RecreateMorphLayer(index, false, *layer);
        e->MorphLayers().SetMorphMaps(index, maps);
        // The working layer takes the analysis just made, so that OK does
        // not hand the instrument an older one.
        std::vector<BDyxMorphGroup> held;
        e->MorphLayers().GetMorphLayers(index, held);
        const auto analysed =
            std::find_if(held.begin(), held.end(), [layerId](const BDyxMorphGroup& l) { return l.id == layerId; });
        if (analysed != held.end()) *layer = *analysed;
    }
    if (result == MorphMapDialog::kOk) {
        // Read again, because a reanalysis in the loop may have changed the engine's layers since
        // the copies were made.
        std::vector<BDyxMorphGroup> held;
        e->MorphLayers().GetMorphLayers(index, held);
        // Any change is written: a deleted layer as well as one edited in place.
        if (!SameLayers(layers, held)) e->MorphLayers().SetMorphGroups(index, layers);
        // The maps are written on every OK, without a comparison, and before the analysis that
        // follows.
        e->MorphLayers().SetMorphMaps(index, maps);
        // Layers whose zones moved since their analysis are analysed again,
        // so that what the dialog accepted plays as it is mapped now.
        e->MorphLayers().AnalyzeAllMorphGroups(index);
    }
    // Sent after OK and cancel alike, since a reanalysis may already have changed the instrument.
    const ModuleNotification entry{index, 0};
    from.NotifyFormManager(&entry, true);
}

// Needs an instrument and the user's OK; the engine does the work, and any result other than 0
// shows its error text.
void AddAutoVelocityMorph(Module& from)
{
    using namespace morph_map_commands;
    if (EditedProgram(from) == nullptr) return;
    if (BMessage::ShowMessageBox("", "really add velocity morph?", OV::GP::kIconQuestion, OV::GP::kButtonsOKCancel,
                                 OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    std::string error;
    if (from.GetEngine()->MorphLayers().AddAutoVelocityMorph(from.GetProgramIndex(), error) != 0) TellError(error);
}
